/*
 * Edits the stock item master: a category tree, a form for one item, and buttons to create, save
 * and delete items. Picking a tree item puts its number in 编辑框2, and ShowStockItem loads it into
 * G().items.currentItem and fills the form. The quantity box is editable only while the item has
 * at most one batch row. CreateStockItem and SaveStockItem check their input and ask their
 * questions first, then write the stock and batch sources inside one UserAction, which they
 * commit. Deleting clears the form so that a later save cannot write the item back.
 */
#include "core/windows/ItemWindow.h"

#include "core/frame/Frame.h"
#include "core/state/Columns.h"
#include "core/books/Stock.h"
#include "platform/store/DataSource.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/EntryLimit.h"
#include "platform/ui/Keys.h"
#include "platform/store/Text.h"
#include "platform/store/UserAction.h"
#include "ui_ItemWindow.h"


namespace orv {

namespace {

// Background colours: light yellow marks the number box, green the price box, yellow an editable
// quantity, light grey any read-only box.
const QColor kLightYellow(255, 255, 224);
const QColor kGreen(170, 240, 170);
const QColor kYellow(255, 255, 0);
const QColor kLightGrey(236, 236, 236);

// Changes only the Base role, the background of the entry area, and keeps the rest of the widget's
// palette.
void SetBase(QWidget *w, const QColor &c)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Base, c);
    w->setPalette(p);
}

// Both messages are shown by SaveStockItem's checks.
const QString kIncomplete = QStringLiteral("记录填写不完整，请选择库存性质！");
const QString kBadNumber = QStringLiteral("数字输入错误，请输入不超过12位整数的数字！");

} // namespace

ItemWindow::ItemWindow(QWidget *parent)
    : ModuleWindow({QStringLiteral("库存管理"), ModuleId::Item, Placement::OnCreation}, parent),
      ui_(std::make_unique<Ui::ItemWindow>()), hooks_(new UnitHooks(this))
{
    ui_->setupUi(this);
    setWindowTitle(QStringLiteral("库存管理"));
    boxes_ = BoxesOf(*ui_);
    setAmountsRightUnits({ui_->编辑框12, ui_->编辑框6});

    auto &u = *ui_;
    // Price, package size, latest price and the stock limits accept numbers only.
    for (QLineEdit *e : {u.编辑框12, u.编辑框15, u.编辑框6, u.编辑框7, u.编辑框8}) MakeNumberBox(e);
    // The item number has its 20 bytes; the other texts only the characters a record can hold.
    LimitEntryBytes(u.编辑框2, kItemNumberBytes);
    for (QLineEdit *e : {u.编辑框17, u.编辑框16, u.编辑框11, u.编辑框14, u.编辑框9, u.编辑框5}) RefuseOutsideGbk(e);
    for (QComboBox *c : {u.组合框4, u.组合框3, u.组合框1, u.组合框6, u.组合框2}) RefuseOutsideGbk(c);
    u.组合框2->setEditText(QString()); // no package unit before an item is shown
    SetBase(u.编辑框2, kLightYellow);
    SetBase(u.编辑框12, kGreen);
    // No item is shown yet, so the quantity box starts editable.
    setQuantityEditable(true);

    connect(u.树, &QTreeWidget::currentItemChanged, this, [this] { onTreeSelection(); });
    connect(u.树, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *n) { onTreeActivated(n); });
    hooks_->onKeyDown(u.树, [this](int key) {
        if (key != kKeyDelete) return false;
        // On a category node the key deletes nothing (the item shown is not the one under it).
        if (IsItemNode(ui_->树->currentItem())) DeleteStockItem();
        return true;
    });
    hooks_->onLostFocus(u.编辑框2, [this] { ShowStockItem(); });
    hooks_->onGotFocus(u.组合框3, [this] { FillSeriesList(ui_->组合框3, ui_->组合框4->currentText()); });
    // On leaving, the package unit gets a leading '/' if it has none; SaveStockItem stores the
    // text without its first character, so "袋" becomes "/袋" on screen and "袋" in the record.
    hooks_->onLostFocus(u.组合框2, [this] {
        if (!ui_->组合框2->currentText().contains(QLatin1Char('/')))
            ui_->组合框2->setEditText(QLatin1Char('/') + ui_->组合框2->currentText());
    });
    // The unit of measure chosen is copied into 编辑框3.
    hooks_->onLostFocus(u.组合框6, [this] { ui_->编辑框3->setText(ui_->组合框6->currentText()); });
    // The refresh button rebuilds the tree and reloads the category and series lists.
    connect(u.按钮3, &QPushButton::clicked, this, [this] {
        BuildItemTree();
        FillCategoryLists();
    });
    connect(u.按钮1, &QPushButton::clicked, this, &ItemWindow::CreateStockItem);
    connect(u.按钮4, &QPushButton::clicked, this, &ItemWindow::SaveStockItem);
    connect(u.按钮6, &QPushButton::clicked, this, &ItemWindow::DeleteStockItem);
    connect(u.图形按钮1, &QToolButton::clicked, this, &QWidget::close);

    // Window created.
    BuildItemTree();
    FillNameList(u.组合框4, G().data.categorySource);
    FillNameList(u.组合框1, G().data.originSource);
    FillNameList(u.组合框6, G().data.measureUnitSource);
    MaskSecretFields();
    // The window opens with the keyboard in the tree rather than on its close button.
    u.树->setFocus();
}

ItemWindow::~ItemWindow() = default;

// Whenever the window regains focus, the category and series lists are read again.
void ItemWindow::gotFocus() { FillCategoryLists(); }

void ItemWindow::FillCategoryLists()
{
    FillNameList(ui_->组合框4, G().data.categorySource);
    FillSeriesList(ui_->组合框3, ui_->组合框4->currentText());
}

void ItemWindow::onTreeSelection()
{
    QTreeWidgetItem *node = ui_->树->currentItem();
    if (!IsItemNode(node)) return;
    ui_->编辑框2->setText(node->text(0));
    ShowStockItem();
}

void ItemWindow::onTreeActivated(QTreeWidgetItem *node)
{
    // A category node only opens or closes.
    if (!IsItemNode(node)) return;
    ui_->编辑框2->setText(node->text(0));
    ShowStockItem();
}

// Read-only turns the box light grey; the number validator is added the first time the box becomes
// editable and is kept afterwards.
void ItemWindow::setQuantityEditable(bool editable)
{
    QLineEdit *q = ui_->编辑框13;
    q->setReadOnly(!editable);
    SetBase(q, editable ? kYellow : kLightGrey);
    if (editable && !q->validator()) MakeNumberBox(q);
}

void ItemWindow::ShowStockItem()
{
    ClearItemBoxes(boxes_);
    const QString number = ui_->编辑框2->text();
    if (LoadCurrentItem(number) == -1) MessageBox(QStringLiteral("该记录不存在!"));
    FillItemBoxes(boxes_, G().items.currentItem, false);
    // The quantity can be typed only for zero or one batch rows, because a save writes the typed
    // quantity into a batch only when exactly one exists.
    setQuantityEditable(CountBatchRows(number) <= 1);
    MaskSecretFields();
}

void ItemWindow::BuildItemTree() { BuildCategoryTree(ui_->树, ui_->进度条1); }

void ItemWindow::CreateStockItem()
{
    const auto answer = InputBox(QStringLiteral(
        "请输入新增的原料编号或型号，注意不要重复新增相同的名称编号。同种编号的原料或成品对应统一的包装规格和产地，即使对同种原料或成品，应使用不同的编号。"));
    // An empty number would make an item that can be neither shown nor deleted.
    if (!answer || answer->isEmpty()) return;
    const QString number = *answer;
    const QString refusedText = QStringLiteral("该编号已存在或长度超出范围");
    // The length is checked against kItemNumberBytes before any lock is taken; a duplicate number
    // is checked under the lock.
    if (!CheckFieldText(number, kItemNumberBytes, refusedText)) return;
    DataSource *stock = G().data.stockSource;
    DataSource *batches = G().data.batchSource;
    bool refused = false;
    {
        // The number is checked under the lock, so two workstations cannot both add it.
        UserAction action({stock, batches});
        if (!action.ok()) return;
        refused = stock->findFirst(StockCol::itemNumber, number);
        if (!refused) {
            DataSource *cats = G().data.categorySource;
            // Rows count from 1, so rowCount() is the last category row; the new item takes that
            // name, or no category when the table is empty.
            const QString category =
                cats->rowCount() ? cats->cell(cats->rowCount(), CategoryCol::categoryName) : QString();
            const int r = stock->appendRows(1);
            stock->setCell(r, StockCol::itemNumber, number);
            stock->setCell(r, StockCol::category, category);
            // The item is created with a matching batch row, "默认批号" with quantity and price 0.00,
            // so it has exactly one batch and its quantity stays editable.
            stock->setCell(r, StockCol::defaultBatch, QStringLiteral("默认批号"));
            const int b = batches->appendRows(1);
            batches->setCell(b, BatchCol::itemNumber, number);
            batches->setCell(b, BatchCol::batchNumber, QStringLiteral("默认批号"));
            batches->setCell(b, BatchCol::quantity, QStringLiteral("0.00"));
            batches->setCell(b, BatchCol::unitPrice, QStringLiteral("0.00"));
            // If the commit fails, the tree is not rebuilt.
            if (!action.commit()) return;
        }
    }
    // The refusal is shown after the action's scope has ended, so the lock is released before the
    // user must answer.
    if (refused) {
        MessageBox(refusedText);
        return;
    }
    BuildItemTree();
}

void ItemWindow::SaveStockItem()
{
    auto &u = *ui_;
    const QString number = u.编辑框2->text();
    // Nothing shown, or the number is no longer an item: saving would book batches for nothing.
    if (u.编辑框1->text().isEmpty() || LoadCurrentItem(number) == -1) {
        MessageBox(QStringLiteral("没有可保存的记录！"));
        return;
    }
    // An item outside every category would be listed nowhere in the tree.
    const QString category = u.组合框4->currentText();
    if (category.isEmpty() || !G().data.categorySource->findFirst(CategoryCol::categoryName, category)) {
        MessageBox(kIncomplete);
        u.组合框4->setFocus(Qt::TabFocusReason);
        return;
    }
    // Number boxes hold plain decimals (or nothing): quantities two decimals, prices four.
    const std::pair<QLineEdit *, int> numbers[] = {{u.编辑框13, kQuantityDecimals}, {u.编辑框12, kPriceDecimals},
                                                   {u.编辑框15, kQuantityDecimals}, {u.编辑框6, kPriceDecimals},
                                                   {u.编辑框7, kQuantityDecimals},  {u.编辑框8, kQuantityDecimals}};
    for (const auto &[box, decimals] : numbers) {
        // A read-only quantity box, as with two or more batches, is not checked, and its text is
        // left unchanged.
        if (box->isReadOnly()) continue;
        // The half-width text is written back into the box even when the check that follows fails.
        box->setText(HalfWidthNumber(box->text()));
        if (box->text().isEmpty() || IsPlainDecimal(box->text(), kNumberDigits, decimals)) continue;
        MessageBox(kBadNumber);
        box->setFocus(Qt::TabFocusReason);
        return;
    }
    if (u.编辑框11->text().isEmpty()) {
        MessageBox(QStringLiteral("要保存必须输入一个默认批号！"));
        return;
    }
    // Questions and notices come before the action, so no lock waits on the user.
    const bool noBatch = FindFirstBatchRow(number) == -1;
    if (noBatch)
        MessageBox(QStringLiteral(
            "该编号库存没有批号记录，设置默认批号将自动创建一个默认的批号记录，该批号库存的数量将设置为 0 !"));
    // Because of &&, the reprice question appears only with two or more batches and a price that
    // differs from the loaded unitPrice.
    const bool reprice = !noBatch && CountBatchRows(number) >= 2
                         && G().items.currentItem.unitPrice != u.编辑框12->text() && AskReprice();

    DataSource *batches = G().data.batchSource;
    DataSource *stock = G().data.stockSource;
    // If the lock cannot be taken, nothing is written.
    UserAction action({stock, batches});
    if (!action.ok()) return;
    // The batch rows are checked again under the lock; a row added here has quantity 0.00, then
    // count is 1, and the next branch sets the typed quantity.
    if (FindFirstBatchRow(number) == -1) {
        const int r = batches->appendRows(1);
        batches->setCell(r, BatchCol::itemNumber, number);
        batches->setCell(r, BatchCol::batchNumber, u.编辑框11->text());
        batches->setCell(r, BatchCol::quantity, QStringLiteral("0.00"));
        batches->setCell(r, BatchCol::unitPrice, u.编辑框12->text());
    }
    const int count = CountBatchRows(number);
    // A single batch mirrors the form. A batch "默认批号" with quantity 0.00, saved with 编辑框11 "A01"
    // and 编辑框13 "5", becomes batch "A01" with quantity 5.
    if (count == 1) {
        const int r = FindFirstBatchRow(number);
        batches->setCell(r, BatchCol::batchNumber, u.编辑框11->text());
        batches->setCell(r, BatchCol::quantity, u.编辑框13->text());
        batches->setCell(r, BatchCol::unitPrice, u.编辑框12->text());
    } else if (count >= 2 && reprice) {
        RepriceAllBatches();
    }

    // Without the confidential right, the two confidential columns keep their stored values.
    const bool secrets = G().session.currentUser.confidentialRight;
    const QString packageUnit = u.组合框2->currentText().mid(1);
    // Every stock row carrying this number is overwritten with the form.
    for (const KeyRow &found : stock->rowsWhere(StockCol::itemNumber, number)) {
        const int r = found.row();
        stock->setCell(r, StockCol::category, u.组合框4->currentText());
        stock->setCell(r, StockCol::itemName, u.编辑框17->text());
        stock->setCell(r, StockCol::density, u.编辑框16->text());
        stock->setCell(r, StockCol::unitPrice, u.编辑框12->text());
        stock->setCell(r, StockCol::defaultBatch, u.编辑框11->text());
        stock->setCell(r, StockCol::origin, u.组合框1->currentText());
        stock->setCell(r, StockCol::packageSize, u.编辑框15->text());
        stock->setCell(r, StockCol::description, u.编辑框14->text());
        stock->setCell(r, StockCol::packageUnit, packageUnit);
        stock->setCell(r, StockCol::quantity, u.编辑框13->text());
        stock->setCell(r, StockCol::series, u.组合框3->currentText());
        stock->setCell(r, StockCol::unitOfMeasure, u.组合框6->currentText());
        if (secrets) {
            stock->setCell(r, StockCol::confidentialInfo1, u.编辑框9->text());
            stock->setCell(r, StockCol::confidentialInfo2, u.编辑框5->text());
        }
        stock->setCell(r, StockCol::latestPrice, u.编辑框6->text());
        stock->setCell(r, StockCol::upperStockLimit, u.编辑框7->text());
        stock->setCell(r, StockCol::lowerStockLimit, u.编辑框8->text());
    }
    // The stock is recalculated before the commit, inside the same action.
    RecalcItemStock(number);
    if (!action.commit()) return;
    MessageBox(QStringLiteral("库存编号：") + number + QStringLiteral("  已经成功保存!"));
    BuildItemTree();
}

bool ItemWindow::AskReprice() const
{
    // With no item shown, the question is skipped and the answer is no; otherwise only the first
    // button of AskOkCancel (result 0) counts as yes.
    return !ui_->编辑框1->text().isEmpty()
           && AskOkCancel(QStringLiteral("重定单价操作可根据实际需要来重新核定库存的成本单价，重定单价后所有批号单价将自动被调整为新的单价，原始批号的单价信息将不再保留！ 还要继续吗？")) == 0;
}

void ItemWindow::RepriceAllBatches()
{
    // Uses the number in 编辑框1, not 编辑框2, and does nothing when it is empty; it opens no UserAction
    // of its own.
    const QString number = ui_->编辑框1->text();
    if (number.isEmpty()) return;
    DataSource *b = G().data.batchSource;
    // The price is written with two decimals to every batch row of the item.
    const QString price = Fixed2(ToNumber(ui_->编辑框12->text()));
    for (const KeyRow &r : b->rowsWhere(BatchCol::itemNumber, number)) b->setCell(r.row(), BatchCol::unitPrice, price);
    RecalcItemStock(number);
}

void ItemWindow::DeleteStockItem()
{
    // The tree is rebuilt through the callback; if the deletion is not carried out, the form stays
    // as it is.
    if (!DeleteStockItemAsked(ui_->编辑框1->text(), ui_->编辑框2->text(), [this] { BuildItemTree(); })) return;
    // Nothing of the deleted item stays on show: a save would write it back.
    ClearAllItemBoxes(boxes_);
    ui_->编辑框2->clear();
    // With no item shown, the quantity box returns to its editable state.
    setQuantityEditable(true);
    MaskSecretFields();
}

void ItemWindow::MaskSecretFields()
{
    MaskSecretBoxes(ui_->编辑框5, ui_->编辑框9);
    // Boxes that only show look it (the quantity box follows its own state).
    for (QLineEdit *e : findChildren<QLineEdit *>())
        if (e->isReadOnly() && e != ui_->编辑框13) SetBase(e, kLightGrey);
}

} // namespace orv
