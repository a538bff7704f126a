/*
 * Lists stock for counting, takes counts line by line, books them under one slip and prints them.
 * The list (框) is built by ShowLines from the StocktakingLine values that orv::ListStockByItem or
 * orv::ListStockByBatch return, and LineOf reads a row back into the same struct. ConfirmCount
 * only edits the list. DirectlyUpdateQuantity and ProcessStocktaking book to the stores inside a
 * UserAction and show their messages after it closes. The item or batch mode chosen in 组合框3
 * decides how lines are checked, booked and matched. Progress callbacks from the long steps drive
 * 进度条1, which each step sets back to 0 when it ends.
 */
#include "movements/windows/StocktakingWindow.h"

#include "ui_StocktakingWindow.h"

#include "core/books/SlipNumbers.h"
#include "core/books/Stock.h"
#include "core/frame/Frame.h"
#include "core/frame/ItemForms.h"
#include "core/frame/ItemPicker.h"
#include "core/frame/Printout.h"
#include "core/state/Columns.h"
#include "core/state/Globals.h"
#include "movements/books/Stocktaking.h"
#include "movements/windows/MovementLook.h"
#include "platform/print/Printing.h"
#include "platform/store/DataSource.h"
#include "platform/store/Services.h"
#include "platform/store/Text.h"
#include "platform/store/UserAction.h"
#include "platform/ui/EntryLimit.h"

#include <QHeaderView>
#include <QStyledItemDelegate>

namespace orv {

namespace {

// The slip kind whose counter TakeSlipNumber and NextSlipNumber use for this window's slips.
const QString kSlipKind = QStringLiteral("盘存");
const QString kLayout = QStringLiteral("lib\\盘存表.grd");
const QString kByBatch = QStringLiteral("按批号盘点");
const QString kAllCategories = QStringLiteral("全部类别");
const QString kAllSeries = QStringLiteral("全部系列");

// 框 columns.
enum { LineKey, LineName, LineCategory, LineSeries, LineBook, LineCounted, LineResult, LinePrice, LineRemark, LineBatchRecord, LineColumns };
// Hidden values kept on the LineKey cell of each row, since the visible texts do not carry the
// item number, the batch or the counted-on figure.
constexpr int kItemRole = Qt::UserRole;
constexpr int kBatchRole = Qt::UserRole + 1;
constexpr int kCountedOnRole = Qt::UserRole + 2;

// Numbers are right-aligned by column, which keeps a list of many lines cheap to build.
class RightAligned : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // The base options are filled first so that the alignment set after them takes effect over any
    // alignment from the model.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->displayAlignment = Qt::AlignRight | Qt::AlignVCenter;
    }
};

} // namespace

StocktakingWindow::StocktakingWindow(QWidget *parent)
    : ModuleWindow({QStringLiteral("盘点管理"), ModuleId::Stocktaking, Placement::OnCreation}, parent),
      ui(std::make_unique<Ui::StocktakingWindow>())
{
    ui->setupUi(this);
    ApplyMovementLook(this);
    // One width per column, ten entries for LineColumns; the last column, LineBatchRecord, gets
    // width 0 and never receives text from ShowLines.
    const int widths[] = {140, 140, 60, 80, 80, 80, 80, 60, 120, 0};
    for (int c = 0; c < LineColumns; ++c) ui->框->setColumnWidth(c, widths[c]);
    auto *numbers = new RightAligned(ui->框);
    for (int c : {LineBook, LineCounted, LineResult, LinePrice}) {
        ui->框->headerItem()->setTextAlignment(c, Qt::AlignRight);
        ui->框->setItemDelegateForColumn(c, numbers);
    }
    ConnectColumnSort(ui->框, &Globals::SortStates::stocktakingSortStates);
    // The date set here is the one ProcessStocktaking books with and FillSheet prints in the
    // header.
    ui->日期框1->setDate(Today());
    MakeNumberBox(ui->编辑框2);
    RefuseOutsideGbk(ui->编辑框8);

    ui->组合框1->addItem(kAllCategories);
    const DataSource *categories = G().data.categorySource;
    for (int r = 1, n = categories->rowCount(); r <= n; ++r) ui->组合框1->addItem(categories->cell(r, CategoryCol::categoryName));
    ui->组合框2->addItem(kAllSeries);

    connect(ui->图形按钮2, &QToolButton::clicked, this, &QWidget::close);
    connect(ui->组合框1, &QComboBox::activated, this, &StocktakingWindow::ChooseCategory);
    connect(ui->组合框3, &QComboBox::activated, this, &StocktakingWindow::ChooseMode);
    connect(ui->按钮1, &QPushButton::clicked, this, &StocktakingWindow::ListStock);
    connect(ui->按钮3, &QPushButton::clicked, this, &StocktakingWindow::ConfirmCount);
    connect(ui->按钮2, &QPushButton::clicked, this, &StocktakingWindow::DirectlyUpdateQuantity);
    connect(ui->按钮6, &QPushButton::clicked, this, &StocktakingWindow::ProcessStocktaking);
    connect(ui->按钮4, &QPushButton::clicked, this, &StocktakingWindow::PrintList);
    connect(ui->框, &QTreeWidget::currentItemChanged, this, &StocktakingWindow::ShowCurrentLine);
    connect(ui->框, &QTreeWidget::itemDoubleClicked, this, &StocktakingWindow::ShowLineDetail);

    // The window opens with the item-number list, built with the filters as they stand at start,
    // which is all categories.
    ListStockByItem();
}

StocktakingWindow::~StocktakingWindow() = default;

// Checked again on every focus, so a change in the user's price right shows the next time the
// window is entered.
void StocktakingWindow::gotFocus() { ui->框->setColumnHidden(LinePrice, G().session.currentUser.priceRight != 1); }

bool StocktakingWindow::byBatch() const { return ui->组合框3->currentText() == kByBatch; }

void StocktakingWindow::setProgress(int percent)
{
    // Skips the call when the value is unchanged, since the list and booking routines report
    // progress many times.
    if (ui->进度条1->value() != percent) ui->进度条1->setValue(percent);
}

// ---- lists ---------------------------------------------------------------------------------

namespace {
StockFilter FilterOf(const QComboBox *category, const QComboBox *series)
{
    // With all categories chosen the filter is empty whatever the series box shows; otherwise an
    // all-series choice leaves the series part empty.
    if (category->currentText() == kAllCategories) return {};
    return {category->currentText(), series->currentText() == kAllSeries ? QString() : series->currentText()};
}
} // namespace

void StocktakingWindow::ShowLines(const QVector<StocktakingLine> &lines)
{
    ui->框->clear();
    // Rows are gathered first and added in one call rather than inserted one by one.
    QList<QTreeWidgetItem *> items;
    items.reserve(lines.size());
    for (const StocktakingLine &l : lines) {
        auto *line = new QTreeWidgetItem(QStringList{l.key, l.itemName, l.category, l.series, l.book, l.counted,
                                                     l.difference, l.unitPrice, l.remark});
        line->setData(LineKey, kItemRole, l.itemNumber);
        line->setData(LineKey, kBatchRole, l.batch);
        line->setData(LineKey, kCountedOnRole, l.countedOn);
        items << line;
    }
    ui->框->addTopLevelItems(items);
    // Building is finished, so the bar left by the listing callback is reset.
    setProgress(0);
}

QVector<StocktakingLine> StocktakingWindow::ListStockByItem()
{
    // Prices are passed only for a user whose priceRight is 1.
    const QVector<StocktakingLine> lines = orv::ListStockByItem(FilterOf(ui->组合框1, ui->组合框2),
                                                                G().session.currentUser.priceRight == 1,
                                                                [this](int p) { setProgress(p); });
    ShowLines(lines);
    return lines;
}

QVector<StocktakingLine> StocktakingWindow::ListStockByBatch()
{
    const QVector<StocktakingLine> lines = orv::ListStockByBatch(FilterOf(ui->组合框1, ui->组合框2),
                                                                 G().session.currentUser.priceRight == 1,
                                                                 [this](int p) { setProgress(p); });
    ShowLines(lines);
    return lines;
}

void StocktakingWindow::ListStock()
{
    // The totals of the list just built, summed from the lines it was built from.
    const StocktakingTotals totals = orv::SumStocktakingList(byBatch() ? ListStockByBatch() : ListStockByItem());
    ui->编辑框10->setText(totals.quantity);
    ui->编辑框9->setText(totals.amount);
}

StocktakingLine StocktakingWindow::LineOf(const QTreeWidgetItem *line) const
{
    // The reverse of ShowLines: texts from the columns and the three hidden values from the roles;
    // LineBatchRecord is not read.
    StocktakingLine l;
    l.key = line->text(LineKey);
    l.itemNumber = line->data(LineKey, kItemRole).toString();
    l.batch = line->data(LineKey, kBatchRole).toString();
    l.countedOn = line->data(LineKey, kCountedOnRole).toString();
    l.itemName = line->text(LineName);
    l.category = line->text(LineCategory);
    l.series = line->text(LineSeries);
    l.book = line->text(LineBook);
    l.counted = line->text(LineCounted);
    l.difference = line->text(LineResult);
    l.unitPrice = line->text(LinePrice);
    l.remark = line->text(LineRemark);
    return l;
}

QVector<StocktakingLine> StocktakingWindow::Lines() const
{
    QVector<StocktakingLine> out;
    out.reserve(ui->框->topLevelItemCount());
    for (int i = 0, n = ui->框->topLevelItemCount(); i < n; ++i) out.push_back(LineOf(ui->框->topLevelItem(i)));
    return out;
}

// ---- filters and mode ----------------------------------------------------------------------

void StocktakingWindow::ChooseCategory()
{
    // The series box is rebuilt for each category choice, with only the series whose category
    // column equals the chosen text.
    ui->组合框2->clear();
    ui->组合框2->addItem(kAllSeries);
    ui->组合框2->setCurrentIndex(0);
    const QString category = ui->组合框1->currentText();
    const DataSource *series = G().data.seriesSource;
    for (const KeyRow &r : series->rowsWhere(SeriesCol::categoryName, category)) ui->组合框2->addItem(r.cell(SeriesCol::seriesName));
}

void StocktakingWindow::ChooseMode()
{
    // The list is emptied but not rebuilt, so 按钮1 must be pressed to list stock in the new mode;
    // the filters go back to their first entries, the all choices.
    ui->框->clear();
    ui->组合框1->setCurrentIndex(0);
    ui->组合框2->setCurrentIndex(0);
    for (QLineEdit *box : {ui->编辑框1, ui->编辑框2, ui->编辑框3, ui->编辑框4, ui->编辑框8}) box->clear();
}

// ---- one line ------------------------------------------------------------------------------

void StocktakingWindow::ShowCurrentLine()
{
    const QTreeWidgetItem *line = ui->框->currentItem();
    if (!line) return;
    const QString item = line->data(LineKey, kItemRole).toString();
    ui->编辑框1->setText(item);
    ui->编辑框3->setText(line->text(LineName));
    ui->编辑框2->setText(line->text(LineBook));
    // The unit is read from the globally loaded item afterwards, so this load must come first.
    LoadCurrentItem(item);
    ui->编辑框4->setText(G().items.currentItem.unitOfMeasure);
}

void StocktakingWindow::ShowLineDetail()
{
    if (const QTreeWidgetItem *line = ui->框->currentItem()) OpenItemDetail(line->data(LineKey, kItemRole).toString());
}

void StocktakingWindow::ConfirmCount()
{
    QTreeWidgetItem *line = ui->框->currentItem();
    if (!line) return;
    // In item mode a count cannot be split over batches, so an item with more than one batch row
    // is refused and must be counted in batch mode.
    if (!byBatch() && BatchRowCount(line->data(LineKey, kItemRole).toString()) > 1) {
        MessageBox(kMultiBatch);
        return;
    }
    const QString count = ui->编辑框2->text();
    if (!count.isEmpty() && !IsPlainDecimal(count)) {
        MessageBox(QStringLiteral("记录填写不完全!"));
        return;
    }
    // An empty box leaves the line uncounted; "0" counts zero.
    line->setText(LineCounted, count.isEmpty() ? QString() : Fixed2(ToNumber(count)));
    line->setText(LineResult, count.isEmpty() ? QString() : Fixed2(ToNumber(count) - ToNumber(line->text(LineBook))));
    // The remark is always replaced, so an empty 编辑框8 clears an earlier remark.
    line->setText(LineRemark, ui->编辑框8->text());
}

void StocktakingWindow::DirectlyUpdateQuantity()
{
    QTreeWidgetItem *line = ui->框->currentItem();
    if (!line) return;
    // AskOkCancel returns 0 for OK; any other answer leaves the stock untouched.
    if (AskOkCancel(QStringLiteral("直接修改数据将会直接修改库存数量! 此操作为不可逆,确定此操作吗?")) != 0) return;
    const QString quantity = ui->编辑框2->text();
    bool booked = false;
    QString message;
    {
        // The batch and stock files are held only inside this block, and the changes are committed
        // only when something was booked; the message is shown after the block ends.
        UserAction action({G().data.batchSource, G().data.stockSource});
        if (!action.ok()) return;
        message = orv::DirectlyUpdateQuantity(byBatch(), LineOf(line), quantity, &booked);
        if (booked && !action.commit()) return;
    }
    MessageBox(message);
    if (!booked) return;
    // The book column now shows the booked quantity; the counted and result columns keep their
    // earlier texts.
    line->setText(LineBook, Fixed2(ToNumber(quantity)));
    // The row just set is the one the counts of its batch are booked on (a named batch's own
    // line, and the unnamed batch's line when it is 默认批号).
    const QString item = line->data(LineKey, kItemRole).toString(), batch = line->data(LineKey, kBatchRole).toString();
    if (!byBatch() || batch.isEmpty()) return;
    for (int i = 0, n = ui->框->topLevelItemCount(); i < n; ++i) {
        QTreeWidgetItem *other = ui->框->topLevelItem(i);
        if (other->data(LineKey, kItemRole).toString() == item && CountedBatch(other->data(LineKey, kBatchRole).toString()) == batch)
            other->setData(LineKey, kCountedOnRole, Fixed2(ToNumber(quantity)));
    }
}

// ---- processing and printing ---------------------------------------------------------------

void StocktakingWindow::ProcessStocktaking()
{
    if (AskOkCancel(QStringLiteral("确定全部盘点并保存结果吗?")) != 0) return;
    // The rows are read before the files are taken, so the checks and the booking use what the
    // list showed when OK was pressed.
    const QVector<StocktakingLine> lines = Lines();
    const bool batches = byBatch();
    const Globals &g = G();
    QString slip, refusal;
    {
        UserAction action({g.data.stocktakeSource, g.data.batchSource, g.data.stockSource, g.data.settingsSource});
        if (!action.ok()) return;
        // Every line is checked before the number is taken, so a refused count uses none.
        refusal = CheckStocktaking(batches, lines);
        if (refusal.isEmpty()) {
            slip = TakeSlipNumber(kSlipKind);
            if (slip.isEmpty()) return; // the counter could not be taken (reported); nothing is booked
            BookStocktaking(batches, slip, ui->日期框1->date(), lines, [this](int p) { setProgress(p); });
            if (!action.commit()) return;
        }
    }
    if (!refusal.isEmpty()) { // shown once the files are free again
        MessageBox(refusal);
        return;
    }
    setProgress(0);
    // Only the counted lines are printed, under the slip number just taken.
    if (g.data.printSource && LoadLayout(g.data.printSource, kLayout)) {
        ApplyPrintSettings(g.data.printSource);
        FillSheet(true, slip);
        ShowPrintPreview(g.data.printGrid);
    } else {
        MessageBox(QStringLiteral("盘点已处理，但打印格式文件 ") + kLayout + QStringLiteral(" 无法读取，盘存表未能打印！"));
    }
    // The list is emptied after a booking whether or not the printout could be made; a failed
    // commit returns earlier and keeps it.
    ui->框->clear();
    setProgress(0);
}

void StocktakingWindow::PrintList()
{
    const Globals &g = G();
    if (!g.data.printSource || !LoadLayout(g.data.printSource, kLayout)) {
        MessageBox(QStringLiteral("打印格式文件 ") + kLayout + QStringLiteral(" 无法读取！"));
        return;
    }
    ApplyPrintSettings(g.data.printSource);
    // Every line is printed under the number NextSlipNumber gives; nothing is booked here.
    FillSheet(false, NextSlipNumber(kSlipKind));
    setProgress(0);
    ShowPrintPreview(g.data.printGrid);
}

void StocktakingWindow::FillSheet(bool countedOnly, const QString &slipNumber)
{
    DataSource *sheet = G().data.printSource;
    // Header row 2: date, category, series and slip number in columns 2, 4, 6 and 8.
    sheet->setCell(2, 2, DateText(ui->日期框1->date()));
    sheet->setCell(2, 4, ui->组合框1->currentText());
    sheet->setCell(2, 6, ui->组合框2->currentText());
    sheet->setCell(2, 8, slipNumber);

    QVector<const QTreeWidgetItem *> printed;
    for (int i = 0, n = ui->框->topLevelItemCount(); i < n; ++i) {
        const QTreeWidgetItem *line = ui->框->topLevelItem(i);
        if (!countedOnly || !line->text(LineCounted).isEmpty()) printed << line;
    }
    const int m = int(printed.size());
    // The lines go in before the layout's row 4, which moves down below them.
    if (m > 0) sheet->insertRows(4, m);
    SheetFormat &format = sheet->sheet();
    for (int r = 1; r <= m; ++r) {
        const QTreeWidgetItem *line = printed[r - 1];
        const int row = r + 3;
        // Columns 7 and 8 of each row are merged for the remark, which is the seventh of the seven
        // cells written.
        format.merges.push_back(QRect(7, row, 2, 1));
        for (int c = 1; c <= 8; ++c) format.formatRef(row, c).borders = BorderAll;
        auto number = [&](int column) {
            // The processing printout copies the texts as listed; the list printout passes every
            // figure through Fixed2(ToNumber(...)), so uncounted lines get a figure as well.
            return countedOnly ? line->text(column) : Fixed2(ToNumber(line->text(column)));
        };
        const QString cells[] = {line->text(LineKey), line->text(LineName), number(LineBook), number(LineCounted),
                                 number(LineResult),
                                 Plain(ToNumber(line->text(LineResult)) * ToNumber(line->text(LinePrice))),
                                 line->text(LineRemark)};
        for (int c = 1; c <= 7; ++c) {
            sheet->setCell(row, c, cells[c - 1]);
            if (c >= 3 && c <= 6) format.formatRef(row, c).alignment = Qt::AlignRight | Qt::AlignVCenter;
        }
        // With m = 4 lines the bar goes 25, 50, 75, 100.
        setProgress(r * 100 / m);
    }
}

} // namespace orv
