/*
 * Implements the settings module. A tree of pages drives a tab widget; entry boxes bound to the
 * settings file hold company data and slip counters; editable grids show users with their rights,
 * origins and workshops. The window binds its own sources to the rights, settings, origin and
 * workshop paths, while categories, series, stock items and batches are changed through the shared
 * global sources. Each change spanning several files runs inside one UserAction, which must report
 * ok() before anything is changed and is committed at the end. The category and series lists are
 * refilled after each change.
 */
#include "core/windows/SettingsWindow.h"

#include "core/frame/Frame.h"
#include "core/state/Columns.h"
#include "core/state/Globals.h"
#include "core/frame/ItemForms.h"
#include "platform/ui/BoundEntryBox.h"
#include "platform/store/DataSource.h"
#include "platform/ui/DataSourceModel.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/EntryLimit.h"
#include "platform/store/Password.h"
#include "platform/ui/PasswordBox.h"
#include "platform/store/RecordCursor.h"
#include "platform/store/Text.h"
#include "platform/store/UserAction.h"
#include "ui_SettingsWindow.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QStyledItemDelegate>

namespace orv {

namespace {

constexpr int kPasswordColumn = RightsCol::password;
constexpr int kFirstRightColumn = RightsCol::settingsRight; // the fourteen rights from here on
constexpr int kPasswordMaxBytes = 8;   // what the login's password box takes
constexpr int kNameBytes = 20;         // category and series names
// CheckFieldText shows this message when a category or series name is longer than kNameBytes.
const QString kNameTooLong = QStringLiteral("名称不能超过20个字节（10个汉字），请重新输入！");

// 用户权限 in the grid: the password masked and replaced only by a newly typed one (stored
// protected), the rights as check cells; row 1 keeps its rights.
class UsersModel : public DataSourceModel {
public:
    using DataSourceModel::DataSourceModel;

    // The data source is 1-based, so view index (0, 0) is cell (1, 1). A stored password displays
    // as eight asterisks and an empty one as blank. The editor always opens empty, so the stored
    // text never reaches the view.
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!source() || !index.isValid()) return {};
        const int r = index.row() + 1, c = index.column() + 1;
        if (c == kPasswordColumn) {
            if (role == Qt::DisplayRole) return source()->cell(r, c).isEmpty() ? QString() : QStringLiteral("********");
            if (role == Qt::EditRole) return QString();
            return {};
        }
        // Right cells hold text that IsTrueText turns into a check state; they display no text of
        // their own.
        if (c >= kFirstRightColumn) {
            if (role == Qt::CheckStateRole) return IsTrueText(source()->cell(r, c)) ? Qt::Checked : Qt::Unchecked;
            if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
            return {};
        }
        return DataSourceModel::data(index, role);
    }

    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        if (!source() || !index.isValid()) return false;
        const int r = index.row() + 1, c = index.column() + 1;
        if (c == kPasswordColumn) {
            // The typed text is cut to its first kPasswordMaxBytes bytes by GbkLeft before
            // hashing, matching what the login's box accepts.
            const QString typed = GbkLeft(value.toString(), kPasswordMaxBytes);
            if (role != Qt::EditRole || typed.isEmpty()) return false; // nothing typed: unchanged
            // Only the result of HashPassword is written, never the typed text.
            return source()->setCell(r, c, HashPassword(typed));
        }
        if (c >= kFirstRightColumn) {
            // Only check-state changes are taken, and row 1 is never changed. A tick is stored as
            // "1" and a cleared box as "0".
            if (role != Qt::CheckStateRole || r == 1) return false;
            const bool yes = Qt::CheckState(value.toInt()) == Qt::Checked;
            return source()->setCell(r, c, yes ? QStringLiteral("1") : QStringLiteral("0"));
        }
        return DataSourceModel::setData(index, value, role);
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        // Right cells can be selected but not edited as text. In view row 0 (the first user) they
        // also get no check box, which matches setData's refusal for that row.
        if (index.column() + 1 >= kFirstRightColumn) {
            Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
            if (index.row() > 0) f |= Qt::ItemIsUserCheckable;
            return f;
        }
        return DataSourceModel::flags(index);
    }
};

// Password cells are typed hidden, at most the login's length.
class PasswordDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The editor's byte limit equals setData's cut, so what can be typed is exactly what gets
    // hashed.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        auto *e = new QLineEdit(parent);
        MakePasswordBox(e);
        LimitEntryBytes(e, kPasswordMaxBytes);
        return e;
    }
};

// Returns the text of the first selected item, or an empty string when nothing is selected.
QString SelectedText(const QListWidget *list)
{
    const auto sel = list->selectedItems();
    return sel.isEmpty() ? QString() : sel.first()->text();
}

void DeleteRowsWhere(DataSource *source, int col, const QString &value)
{
    source->deleteWhere(col, value);
}

// rowsWhere collects the matching rows before any change, so rewriting the searched column cannot
// skip or revisit a row. Example: two rows with category A both become B.
void ReplaceWhere(DataSource *source, int col, const QString &from, const QString &to)
{
    for (const KeyRow &r : source->rowsWhere(col, from)) source->setCell(r.row(), col, to);
}

// Each grid is edited in place one cell at a time, with single selection and 24-pixel rows.
// Editing starts on a double click, the edit key, any typed key, or a click on the already
// selected cell.
void SetupGrid(QTableView *grid, DataSourceModel *model, const QStringList &headers)
{
    model->setEditable(true);
    model->setHeaders(headers);
    grid->setModel(model);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                          | QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    grid->verticalHeader()->setDefaultSectionSize(24);
    RefuseOutsideGbk(grid);
}

// Deletes the row of the grid's current cell. The 1-based row must lie between firstDeletable and
// the row count, otherwise nothing happens. With firstDeletable 2, as DeleteUser passes, row 1 is
// never deleted.
void DeleteCurrentRow(QTableView *grid, DataSource *source, int firstDeletable = 1)
{
    const QModelIndex cur = grid->currentIndex();
    if (!cur.isValid()) return;
    const int r = cur.row() + 1;
    if (r < firstDeletable || r > source->rowCount()) return;
    source->deleteRows(r);
}

} // namespace

// Returns at once when no stock source is published. Matching rows are collected first and deleted
// from last to first, so each deletion leaves the recorded numbers of the rows still to go in
// place. Each item's batches are removed before its stock row.
void DeleteStockItemsWhere(int col, const QString &value)
{
    DataSource *stock = G().data.stockSource;
    if (!stock) return;
    const QVector<KeyRow> rows = stock->rowsWhere(col, value);
    for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
        DeleteItemBatches(it->cell(StockCol::itemNumber));
        stock->deleteRows(it->row());
    }
}

SettingsWindow::SettingsWindow(QWidget *parent)
    : ModuleWindow({QStringLiteral("基本设置"), ModuleId::Settings, Placement::OnCreation}, parent),
      ui_(std::make_unique<Ui::SettingsWindow>())
{
    ui_->setupUi(this);
    Ui::SettingsWindow &u = *ui_;

    auto *tree = u.树型框1;
    // The root comes first, then six pages in this order. The page opened depends on a child's
    // position, so reordering these changes which tab each item shows.
    auto *root = new QTreeWidgetItem(tree, {QStringLiteral("设置")});
    for (const char *t : {"初始设置", "用户权限设置", "类别系列设置", "产地设置", "车间设置", "其他数据设置"})
        new QTreeWidgetItem(root, {QString::fromUtf8(t)});
    tree->expandAll();
    connect(tree, &QTreeWidget::currentItemChanged, this, [this, tree](QTreeWidgetItem *item) {
        if (!item) return;
        // Pre-order number over the whole tree: the root is 0, its children 1..6.
        ShowSettingsPage(item->parent() ? tree->topLevelItem(0)->indexOfChild(item) + 1 : 0);
    });

    const Globals &g = G();
    // The four sources are parented to this window and are released with it.
    数据源1 = new DataSource(this);
    数据源4 = new DataSource(this);
    数据源5 = new DataSource(this);
    数据源7 = new DataSource(this);
    数据源1->bind(g.data.rightsPath);
    数据源4->bind(g.data.settingsPath);
    数据源5->bind(g.data.originPath);
    数据源7->bind(g.data.workshopPath);

    // Each box is bound to a named field of the settings file with a byte limit and an input mode.
    // The slip counter boxes cannot be typed into here; ClearSlipCounter resets them.
    struct Box { QLineEdit *box; const char *field; int maxBytes; InputMode mode; };
    const Box boxes[] = {
        {u.编辑框1, "使用单位", 40, InputMode::Free},     {u.编辑框2, "单位地址", 40, InputMode::Free},
        {u.编辑框3, "单位电话", 40, InputMode::Free},     {u.编辑框7, "网络路径", 0, InputMode::Free},
        {u.编辑框12, "计量单位", 4, InputMode::Free},     {u.入库编辑框, "入库号", 4, InputMode::ReadOnly},
        {u.出库编辑框, "出库号", 4, InputMode::ReadOnly}, {u.盘存编辑框, "盘存号", 4, InputMode::ReadOnly},
        {u.结帐编辑框, "结帐号", 4, InputMode::ReadOnly}, {u.质检编辑框, "分检号", 4, InputMode::ReadOnly},
        {u.订单编辑框, "订单号", 4, InputMode::ReadOnly},
    };
    for (const Box &b : boxes) new FieldBinding(b.box, 数据源4, QString::fromUtf8(b.field), b.maxBytes, b.mode);

    // Each clear button pairs a counter box with the global record source that counter numbers. A
    // source that was never published arrives as null, which ClearSlipCounter allows for.
    const std::pair<QPushButton *, std::pair<QLineEdit *, DataSource *>> clears[] = {
        {u.按钮14, {u.入库编辑框, g.data.stockInSource}},    {u.按钮15, {u.出库编辑框, g.data.stockOutSource}},
        {u.按钮16, {u.盘存编辑框, g.data.stocktakeSource}},  {u.按钮17, {u.结帐编辑框, g.data.settlementSource}},
        {u.按钮18, {u.质检编辑框, g.data.inspectionSource}}, {u.按钮13, {u.订单编辑框, g.data.orderRecordSource}},
    };
    for (const auto &[button, target] : clears) {
        const auto [box, records] = target;
        connect(button, &QPushButton::clicked, this, [this, box, records] { ClearSlipCounter(box, records); });
    }

    // usersModel_ is kept because GuardFirstUserRow needs indexes from it.
    usersModel_ = new UsersModel(数据源1, this);
    SetupGrid(u.表格3, usersModel_,
              {"用户名", "密码", "基本设置", "库存管理", "结帐管理", "入库操作", "出库操作", "盘点管理", "车间仓库",
               "分检管理", "综合查询", "统计报表", "保密资料", "客户管理", "价格金额", "订单管理"});
    // The delegate goes on view column kPasswordColumn - 1 because view columns are 0-based and
    // source columns are 1-based.
    u.表格3->setItemDelegateForColumn(kPasswordColumn - 1, new PasswordDelegate(u.表格3));
    u.表格3->horizontalHeader()->setDefaultSectionSize(64);
    u.表格3->setColumnWidth(0, 90);
    u.表格3->setColumnWidth(1, 80);
    connect(u.表格3, &QTableView::pressed, this, &SettingsWindow::GuardFirstUserRow);
    connect(u.按钮2, &QPushButton::clicked, this, &SettingsWindow::AddUser);
    connect(u.按钮4, &QPushButton::clicked, this, &SettingsWindow::DeleteUser);

    SetupGrid(u.表格2, new DataSourceModel(数据源5, this), {"产地名称"});
    SetupGrid(u.表格1, new DataSourceModel(数据源7, this), {"车间名称"});
    u.表格2->horizontalHeader()->setStretchLastSection(true);
    u.表格1->horizontalHeader()->setStretchLastSection(true);
    connect(u.按钮9, &QPushButton::clicked, this, &SettingsWindow::AddOrigin);
    connect(u.按钮10, &QPushButton::clicked, this, &SettingsWindow::DeleteOrigin);
    connect(u.按钮11, &QPushButton::clicked, this, &SettingsWindow::AddWorkshop);
    connect(u.按钮12, &QPushButton::clicked, this, &SettingsWindow::DeleteWorkshop);

    // setMaxLength caps characters and LimitEntryBytes caps encoded bytes, so both limits apply.
    // That allows 20 ASCII characters or 10 Chinese ones, as the kNameTooLong message states.
    u.类别编辑框->setMaxLength(kNameBytes);
    u.系列编辑框->setMaxLength(kNameBytes);
    LimitEntryBytes(u.类别编辑框, kNameBytes);
    LimitEntryBytes(u.系列编辑框, kNameBytes);
    connect(u.分类框, &QListWidget::itemSelectionChanged, this, [this] {
        if (!ui_->分类框->selectedItems().isEmpty()) ShowCategorySeries();
    });
    connect(u.系列框, &QListWidget::itemSelectionChanged, this, [this] {
        // Picking a series copies its name into the series box, where RenameSeries and
        // DeleteSeries read it.
        if (!ui_->系列框->selectedItems().isEmpty()) ui_->系列编辑框->setText(SelectedText(ui_->系列框));
    });
    connect(u.按钮6, &QPushButton::clicked, this, &SettingsWindow::AddCategory);
    connect(u.按钮7, &QPushButton::clicked, this, &SettingsWindow::DeleteCategory);
    connect(u.按钮1, &QPushButton::clicked, this, &SettingsWindow::RenameCategory);
    connect(u.按钮5, &QPushButton::clicked, this, &SettingsWindow::AddSeries);
    connect(u.按钮8, &QPushButton::clicked, this, &SettingsWindow::DeleteSeries);
    connect(u.按钮3, &QPushButton::clicked, this, &SettingsWindow::RenameSeries);

    // The category list is filled whenever its page comes to the front.
    connect(u.选择夹1, &QTabWidget::currentChanged, this, [this](int page) {
        // The category page is found through its page widget, the parent of 画板4, not through a tab
        // index.
        if (ui_->选择夹1->widget(page) == ui_->画板4->parentWidget()) FillCategoryList();
    });
    connect(u.图形按钮1, &QToolButton::clicked, this, &QWidget::close);
}

SettingsWindow::~SettingsWindow() = default;

void SettingsWindow::ShowSettingsPage(int treeItem)
{
    // Tree item 1 opens tab 0, and the root, item 0, is clamped to tab 0 as well.
    ui_->选择夹1->setCurrentIndex(std::clamp(treeItem - 1, 0, 4));
}

void SettingsWindow::FillCategoryList()
{
    QListWidget *list = ui_->分类框;
    // Signals are blocked so that clearing and refilling the list does not run ShowCategorySeries.
    // Each item keeps its 1-based row, which DeleteCategory checks. With no category source the
    // list stays empty.
    const QSignalBlocker block(list);
    list->clear();
    const DataSource *cat = G().data.categorySource;
    if (!cat) return;
    for (int r = 1; r <= cat->rowCount(); ++r) {
        auto *item = new QListWidgetItem(cat->cell(r, CategoryCol::categoryName), list);
        item->setData(Qt::UserRole, r);
    }
}

void SettingsWindow::FillSeriesList(const QString &category)
{
    QListWidget *list = ui_->系列框;
    const QSignalBlocker block(list);
    list->clear();
    const DataSource *series = G().data.seriesSource;
    if (!series) return;
    // Only the series of the given category are listed, each carrying its source row.
    for (const KeyRow &r : series->rowsWhere(SeriesCol::categoryName, category)) {
        auto *item = new QListWidgetItem(r.cell(SeriesCol::seriesName), list);
        item->setData(Qt::UserRole, r.row());
    }
}

void SettingsWindow::ShowCategorySeries()
{
    // The selected category's name goes into the category box, which AddSeries, DeleteSeries and
    // RenameCategory then read.
    ui_->类别编辑框->setText(SelectedText(ui_->分类框));
    FillSeriesList(ui_->类别编辑框->text());
}

void SettingsWindow::AddCategory()
{
    const auto name = InputBox(QStringLiteral("请输入新增的类别名称，类别名称指分类或分仓的种类："));
    // Nothing is added when there is no value, the name is empty, or it is over 20 bytes. A name
    // already in the file is refused with a message.
    if (!name || name->isEmpty() || !CheckFieldText(*name, kNameBytes, kNameTooLong)) return;
    DataSource *cat = G().data.categorySource;
    if (cat->findFirst(CategoryCol::categoryName, *name)) {
        MessageBox(QStringLiteral("分类信息已存在，请重新输入！"));
        return;
    }
    // The row is written only when appendRows returns a non-zero row number.
    const int r = cat->appendRows(1);
    if (r) cat->setCell(r, CategoryCol::categoryName, *name);
    FillCategoryList();
}

void SettingsWindow::AddSeries()
{
    const auto name = InputBox(QStringLiteral("请输入新增的系列名称，系列名称指某种分类下的产品系列：注意系列名不要有重复！"));
    const QString category = ui_->类别编辑框->text();
    // A series needs a category in the category box. Its name is checked against every series of
    // every category, which keeps series names unique across the file; DeleteSeries and
    // RenameSeries match stock rows by series name alone.
    if (!name || name->isEmpty() || category.isEmpty() || !CheckFieldText(*name, kNameBytes, kNameTooLong)) return;
    DataSource *series = G().data.seriesSource;
    if (series->findFirst(SeriesCol::seriesName, *name)) {
        MessageBox(QStringLiteral("分类信息已存在，请重新输入！"));
        return;
    }
    const int r = series->appendRows(1);
    if (r) {
        series->setCell(r, SeriesCol::categoryName, category);
        series->setCell(r, SeriesCol::seriesName, *name);
    }
    FillSeriesList(category);
    ui_->系列编辑框->clear();
}

void SettingsWindow::DeleteCategory()
{
    // Only an answer of 0 goes on. Nothing is touched until the UserAction reports ok.
    if (AskOkCancel(QStringLiteral("删除分类将删除这个分类下的所有库存编号以及相关信息，但这个分类的所有流水记录不会被清除！还要继续吗？")) != 0)
        return;
    const auto sel = ui_->分类框->selectedItems();
    if (sel.isEmpty()) return;
    const QString name = sel.first()->text();
    DataSource *cat = G().data.categorySource;
    {
        // The category, its series, items and batches go together or not at all.
        UserAction action({cat, G().data.seriesSource, G().data.stockSource, G().data.batchSource});
        if (!action.ok()) return;
        // The row recorded in the list may have moved since (another workstation): check it.
        int row = sel.first()->data(Qt::UserRole).toInt();
        if (cat->cell(row, CategoryCol::categoryName) != name) row = cat->findFirst(CategoryCol::categoryName, name);
        // When the name is no longer found, findFirst gives 0 and no category row is deleted, but
        // the category's series and stock items are still removed.
        if (row) cat->deleteRows(row);
        DeleteRowsWhere(G().data.seriesSource, SeriesCol::categoryName, name);
        DeleteStockItemsWhere(StockCol::category, name);
        // When the commit fails, the method returns before the lists and boxes are refreshed.
        if (!action.commit()) return;
    }
    FillCategoryList();
    // Nothing of the deleted category stays on show (a new series would land in no category).
    ui_->类别编辑框->clear();
    ui_->系列框->clear();
    ui_->系列编辑框->clear();
}

void SettingsWindow::DeleteSeries()
{
    if (AskOkCancel(QStringLiteral("删除系列将删除这个系列下的所有库存编号以及相关信息，但这个系列的所有流水记录不会被清除！还要继续吗？")) != 0)
        return;
    // The series comes from the series box, not from the list selection; an empty box deletes
    // nothing.
    const QString name = ui_->系列编辑框->text();
    if (name.isEmpty()) return;
    const QString category = ui_->类别编辑框->text();
    DataSource *series = G().data.seriesSource;
    {
        UserAction action({series, G().data.stockSource, G().data.batchSource});
        if (!action.ok()) return;
        // Rows are removed from last to first, and only those of the category in the category box.
        // Stock items are removed by series name alone.
        const QVector<KeyRow> rows = series->rowsWhere(SeriesCol::seriesName, name);
        for (auto it = rows.crbegin(); it != rows.crend(); ++it)
            if (it->cell(SeriesCol::categoryName) == category) series->deleteRows(it->row());
        DeleteStockItemsWhere(StockCol::series, name);
        if (!action.commit()) return;
    }
    FillSeriesList(category);
    ui_->系列编辑框->clear();
}

void SettingsWindow::RenameCategory()
{
    const QString oldName = SelectedText(ui_->分类框);
    const QString newName = ui_->类别编辑框->text();
    // When the names are equal, both empty included, nothing is asked and nothing changes.
    if (oldName == newName) return;
    if (AskOkCancel(QStringLiteral("是否确认修改库存分类信息？")) != 0) return;
    DataSource *cat = G().data.categorySource;
    bool taken = false;
    {
        UserAction action({cat, G().data.seriesSource, G().data.stockSource});
        if (!action.ok()) return;
        // The check and the changes happen inside the same action. A taken or empty new name
        // changes nothing and commits nothing.
        taken = cat->findFirst(CategoryCol::categoryName, newName) > 0;
        if (!taken && !newName.isEmpty()) {
            ReplaceWhere(cat, CategoryCol::categoryName, oldName, newName);
            // The category's series and items follow the new name.
            if (!oldName.isEmpty()) {
                ReplaceWhere(G().data.seriesSource, SeriesCol::categoryName, oldName, newName);
                ReplaceWhere(G().data.stockSource, StockCol::category, oldName, newName);
            }
            if (!action.commit()) return;
        }
    }
    // The message is shown only after the action's scope has closed.
    if (taken) {
        MessageBox(QStringLiteral("该分类名已经存在，请重新输入！"));
        return;
    }
    FillCategoryList();
    // The renamed entry is made current again in the refilled list.
    const auto renamed = ui_->分类框->findItems(newName, Qt::MatchExactly);
    if (!newName.isEmpty() && !renamed.isEmpty()) ui_->分类框->setCurrentItem(renamed.first());
}

void SettingsWindow::RenameSeries()
{
    const QString oldName = SelectedText(ui_->系列框);
    const QString newName = ui_->系列编辑框->text();
    if (oldName == newName) return;
    if (AskOkCancel(QStringLiteral("是否确认修改库存系列信息？")) != 0) return;
    DataSource *series = G().data.seriesSource;
    bool taken = false;
    int r = 0;
    {
        UserAction action({series, G().data.stockSource});
        if (!action.ok()) return;
        taken = series->findFirst(SeriesCol::seriesName, newName) > 0;
        // r stays 0 when the new name is taken or empty or the old name is not found, and then
        // nothing is written. Only the first row with the old name is renamed.
        if (!taken && !newName.isEmpty()) r = series->findFirst(SeriesCol::seriesName, oldName);
        if (r) {
            series->setCell(r, SeriesCol::seriesName, newName);
            if (!oldName.isEmpty()) ReplaceWhere(G().data.stockSource, StockCol::series, oldName, newName);
            if (!action.commit()) return;
        }
    }
    if (taken) {
        MessageBox(QStringLiteral("该系列名已经存在，请重新输入！"));
        return;
    }
    if (r) {
        // The list keeps its order and selection and shows the new name.
        const auto sel = ui_->系列框->selectedItems();
        if (!sel.isEmpty() && sel.first()->text() == oldName) {
            const QSignalBlocker block(ui_->系列框);
            sel.first()->setText(newName);
        }
    }
}

void SettingsWindow::ClearSlipCounter(QLineEdit *counterBox, DataSource *records)
{
    // records may be null; then only the counter is reset.
    if (AskOkCancel(QStringLiteral("清空流水号将初始化流水单据号至号码初始状态， 并清除所有流水记录！还要继续吗？")) != 0)
        return;
    // The counter and the records it numbered are cleared together.
    UserAction action({G().data.settingsSource, records});
    if (!action.ok()) return;
    // The counter is reset by setting its bound box to 0.
    counterBox->setText(QStringLiteral("0"));
    // Removes rows 1 through rowCount, that is every record; an empty file is left alone.
    if (records && records->rowCount() > 0) records->deleteRows(1, records->rowCount());
    action.commit();
}

void SettingsWindow::AddUser() { 数据源1->appendRows(1); }
// Deletion starts at row 2, so the first user always stays.
void SettingsWindow::DeleteUser() { DeleteCurrentRow(ui_->表格3, 数据源1, 2); }

void SettingsWindow::GuardFirstUserRow()
{
    QTableView *grid = ui_->表格3;
    const QModelIndex cur = grid->currentIndex();
    // A press on row 0 at the password column or further right moves the current cell to the
    // password cell, so row 0's current cell never rests on a rights column.
    if (cur.isValid() && cur.row() == 0 && cur.column() + 1 >= kPasswordColumn)
        grid->setCurrentIndex(usersModel_->index(0, kPasswordColumn - 1));
}

void SettingsWindow::AddOrigin() { 数据源5->appendRows(1); }
// Origins and workshops have no protected rows: any current row can be deleted.
void SettingsWindow::DeleteOrigin() { DeleteCurrentRow(ui_->表格2, 数据源5); }
void SettingsWindow::AddWorkshop() { 数据源7->appendRows(1); }
void SettingsWindow::DeleteWorkshop() { DeleteCurrentRow(ui_->表格1, 数据源7); }

} // namespace orv
