/*
 * Builds one outgoing slip (kind 出库) from line entry through booking and printout, and reverses
 * (冲红) a booked slip when one is called up. The mode combo picks the target tree. An item looked
 * up or picked fills item_ and the batch combo, and AddStockOutLine checks each line against batch
 * stock before listing it in 框, splitting FIFO quantities across batches. ProcessStockOut rechecks
 * everything while UserAction holds the data sources, then writes, prints and clears the form.
 * reversal_ and calledUp_ hold a called-up slip, and the global handoff mark holds a called-up
 * requisition. Replacing or emptying the listed lines ends both.
 */
#include "movements/windows/StockOutWindow.h"

#include "ui_StockOutWindow.h"

#include "core/books/SlipNumbers.h"
#include "core/books/Stock.h"
#include "core/frame/Frame.h"
#include "core/frame/ItemForms.h"
#include "core/frame/ItemPicker.h"
#include "core/books/PartnerAccounts.h"
#include "core/frame/PartnerTree.h"
#include "core/frame/Printout.h"
#include "core/state/Columns.h"
#include "movements/books/StockOut.h"
#include "movements/windows/PickerWindow.h"
#include "platform/print/Printing.h"
#include "platform/store/DataSource.h"
#include "platform/store/Text.h"
#include "platform/store/UserAction.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/EntryLimit.h"
#include "platform/ui/Keys.h"
#include "platform/ui/ProgressPacer.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace orv {

namespace {

const QString kSlipKind = QStringLiteral("出库");
const QString kLayout = QStringLiteral("lib\\出库表.grd");
const QString kModeCaption = QStringLiteral("出库方式选择");
const QString kLineIncomplete = QStringLiteral("记录填写不完整！");
const QString kBatchShort = QStringLiteral("该批号数量不足！");
const QString kSlipIncomplete = QStringLiteral("记录未填写完全!");
const QString kBadReversalNumber = QStringLiteral("所调出库单号输入错误！");
const QString kAlreadyReversed = QStringLiteral("该出库单已经冲红，不能重复冲红！");
const QString kProcessed = QStringLiteral("已处理");
const QString kReversalDropped = QStringLiteral("调入的冲红单已放弃，本记录开始一张新出库单！");
const QString kPartialReversal = QStringLiteral("本冲红单只含原出库单 %1 条记录中的 %2 条，其余记录以后不能再冲红！是否继续？");
// Data of a line listed from the called-up requisition (column 编号).
constexpr int kRequisitionLineRole = Qt::UserRole + 1;

// 框 columns.
enum { LineItem, LineName, LineQuantity, LinePrice, LinePackages, LineBatch, LineRemark, LineRequested, LineColumns };

// A quantity (or, with kLinePriceDecimals, a price) as the number boxes take it (IsPlainDecimal).
// nullopt for anything else ("1e400", "nan", "-1", "1.234").
std::optional<double> PlainDecimal(const QString &text, int decimals = kQuantityDecimals)
{
    // The text is trimmed and passed through HalfWidthNumber before the format check, so the check
    // and the conversion see the same string.
    const QString t = HalfWidthNumber(text.trimmed());
    if (!IsPlainDecimal(t, kNumberDigits, decimals)) return std::nullopt;
    const double v = ToNumber(t);
    // Text that passes the format check is still refused if it converts to infinity or NaN.
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

// 库存库 cell of an item; "" when the item is not there.
QString StockCell(const QString &itemNumber, int column)
{
    DataSource *stock = G().data.stockSource;
    // Rows are numbered from 1. A findFirst result of 0 or less means the item is absent, which
    // gives the empty string.
    const int r = stock->findFirst(StockCol::itemNumber, itemNumber);
    return r > 0 ? stock->cell(r, column) : QString();
}

// The first 批号库 row of the item's batch; 0 when none.
int BatchRow(const QString &itemNumber, const QString &batch)
{
    DataSource *b = G().data.batchSource;
    // The item's rows are scanned in file order, so when a batch number appears twice the earlier
    // row is used.
    for (const KeyRow &r : b->rowsWhere(BatchCol::itemNumber, itemNumber))
        if (r.cell(BatchCol::batchNumber) == batch) return r.row();
    return 0;
}


} // namespace

StockOutWindow::StockOutWindow(QWidget *parent)
    : ModuleWindow({QStringLiteral("出库管理"), ModuleId::StockOut, Placement::OnFocus}, parent),
      ui(std::make_unique<Ui::StockOutWindow>())
{
    // The form is built before the style sheet is applied, because the sheet selects widgets by
    // their object names.
    ui->setupUi(this);
    ApplyStyle();
    setAmountsRightUnits({ui->编辑框8, ui->单价标题, ui->标签25, ui->金额标题});

    // There is one width per column, eight in all, matching LineColumns.
    const int widths[] = {90, 160, 84, 74, 74, 110, 100, 70};
    for (int c = 0; c < LineColumns; ++c) ui->框->setColumnWidth(c, widths[c]);
    ui->框->setSelectionMode(QAbstractItemView::SingleSelection);
    for (int c : {LineQuantity, LinePrice, LinePackages, LineRequested})
        ui->框->headerItem()->setTextAlignment(c, Qt::AlignRight);
    // These two combos are never shown. FifoSplit uses them as scratch lists of batch quantities
    // and batch numbers.
    ui->组合框2->hide();
    ui->组合框4->hide();

    MakeNumberBox(ui->编辑框3);
    MakeNumberBox(ui->编辑框8);
    // These are the free-text boxes: target, voucher, item number and remark.
    for (QLineEdit *box : {ui->编辑框4, ui->编辑框9, ui->编辑框2, ui->编辑框15}) RefuseOutsideGbk(box);

    // hooks_ is deleted first in the destructor, so a focus loss during teardown cannot start a
    // look-up.
    hooks_ = new UnitHooks(this);
    hooks_->onLostFocus(ui->编辑框2, [this] { LookUpItem(); });
    // Enter in the batch combo skips the price box when it is hidden. Returning true consumes the
    // key; any other key returns false and is handled as usual.
    hooks_->onKeyDown(ui->组合框1, [this](int key) {
        if (key != kKeyEnter) return false;
        (ui->编辑框8->isVisible() ? ui->编辑框8 : ui->编辑框3)->setFocus(Qt::TabFocusReason);
        return true;
    });

    ui->日期框1->setDate(Today());
    // No mode is chosen at first, so ModeText returns the caption and ProcessStockOut refuses the
    // slip until a mode is picked.
    ui->组合框3->setCurrentIndex(-1);
    // This only shows the next number. The number is taken from the counter only when the slip is
    // booked.
    ui->标签9->setText(NextSlipNumber(kSlipKind));

    connect(ui->图形按钮2, &QToolButton::clicked, this, &QWidget::close);
    connect(ui->组合框3, &QComboBox::activated, this, &StockOutWindow::ChooseMode);
    connect(ui->树, &QTreeWidget::itemSelectionChanged, this, &StockOutWindow::ChooseTarget);
    connect(ui->组合框1, &QComboBox::activated, this, [this] { ShowBatchChoice(); });
    // Enter walks the line entry: voucher, item number, batch, price, quantity, remark; Enter in
    // the remark takes the line. A focused button answers Enter too.
    connect(ui->编辑框9, &QLineEdit::returnPressed, this, [this] { ui->编辑框2->setFocus(Qt::TabFocusReason); });
    connect(ui->编辑框2, &QLineEdit::returnPressed, this, [this] { ui->组合框1->setFocus(Qt::TabFocusReason); });
    connect(ui->编辑框8, &QLineEdit::returnPressed, this, [this] { ui->编辑框3->setFocus(Qt::TabFocusReason); });
    connect(ui->编辑框3, &QLineEdit::returnPressed, this, [this] { ui->编辑框15->setFocus(Qt::TabFocusReason); });
    connect(ui->编辑框15, &QLineEdit::returnPressed, this, [this] { AddStockOutLine(); });
    // With auto-default set, Enter presses whichever of these buttons has focus.
    for (QPushButton *button : {ui->按钮1, ui->按钮2, ui->按钮3, ui->按钮4, ui->按钮11, ui->按钮33, ui->按钮44,
                                ui->出库操作按钮})
        button->setAutoDefault(true);
    connect(ui->按钮11, &QPushButton::clicked, this, &StockOutWindow::PickItem);
    connect(ui->按钮44, &QPushButton::clicked, this, [this] { AddStockOutLine(); });
    connect(ui->按钮33, &QPushButton::clicked, this, &StockOutWindow::DeleteLine);
    connect(ui->框, &QTreeWidget::itemDoubleClicked, this, &StockOutWindow::ShowLineDetail);
    connect(ui->出库操作按钮, &QPushButton::clicked, this, &StockOutWindow::ProcessStockOut);
    connect(ui->按钮1, &QPushButton::clicked, this, &StockOutWindow::CallUpRequisition);
    connect(ui->按钮3, &QPushButton::clicked, this, &StockOutWindow::IssueLooseMaterial);
    connect(ui->按钮2, &QPushButton::clicked, this, &StockOutWindow::RoundToWholePackages);
    connect(ui->按钮4, &QPushButton::clicked, this, &StockOutWindow::LoadStockOutReversal);
}

StockOutWindow::~StockOutWindow()
{
    // No look-up from focus changes while the children are torn down.
    delete hooks_;
    // Closing discards the slip, and with it a requisition called up.
    G().handoff.requisitionMark.clear();
}

void StockOutWindow::ApplyStyle()
{
    setStyleSheet(QStringLiteral(
        "QToolButton#图形按钮2 { color: white; font-size: 14pt; font-weight: bold; border: none; }"
        "QToolButton#图形按钮2:hover { background: #c04040; }"
        "QGroupBox { font-weight: bold; color: #24507f; border: 1px solid #aab8c8; border-radius: 4px; margin-top: 8px; }"
        "QGroupBox::title { subcontrol-origin: margin; left: 10px; padding: 0 4px; }"
        "QGroupBox QLabel, QGroupBox QLineEdit, QGroupBox QComboBox { font-weight: normal; color: black; }"
        "QLineEdit[readOnly=\"true\"] { background: #f1f1f1; color: #333; }"
        "QLineEdit#编辑框2 { background: #fff7b0; }"
        "QLabel#标签9 { color: #b22222; font-weight: bold; font-size: 14px; }"
        "QFrame#画板3, QFrame#画板2 { background: #f8fafc; }"
        "QLabel#标签23, QLabel#标签15, QLabel#标签25 { color: #1f3d66; font-weight: bold; }"
        "QPushButton#出库操作按钮 { font-weight: bold; }"
        "QPushButton#按钮4 { color: #b22222; font-weight: bold; }"));
}

// The price column is shown only to users whose priceRight is 1. It is rechecked each time the
// window gets focus, so a change of user takes effect.
void StockOutWindow::gotFocus() { ui->框->setColumnHidden(LinePrice, G().session.currentUser.priceRight != 1); }

// ---- mode and target -----------------------------------------------------------------------

void StockOutWindow::ChooseMode(int index)
{
    // Only mode 0 offers the requisition call-up button.
    ui->按钮1->setVisible(index == 0);
    ui->编辑框14->setText(ui->组合框3->itemText(index));
    FillTargetTree(index);
}

void StockOutWindow::FillTargetTree(int modeIndex)
{
    QTreeWidget *tree = ui->树;
    tree->clear();
    // There are five captions, one per mode index. Any other index, such as -1 after a reset,
    // leaves the tree empty.
    static const char16_t *const captions[] = {u"车间列表", u"客户列表", u"供应商列表", u"车间列表", u"全部客户列表"};
    if (modeIndex < 0 || modeIndex > 4) return;
    auto *root = new QTreeWidgetItem(tree, {QString::fromUtf16(captions[modeIndex])});
    // Modes 0 and 3 list workshops. Mode 1 lists customers, mode 2 suppliers, and mode 4 every
    // partner.
    if (modeIndex == 0 || modeIndex == 3) {
        AddWorkshopNodes(root);
    } else {
        AddPartnerNodes(root, [modeIndex](const QString &type) {
            return modeIndex == 4 || (modeIndex == 1 ? IsCustomerType(type) : IsSupplierType(type));
        });
    }
    root->setExpanded(true);
}

void StockOutWindow::ChooseTarget()
{
    // The workshop remainder follows the target, so choosing a workshop shows only that workshop's
    // holding of the current item.
    const QList<QTreeWidgetItem *> selected = ui->树->selectedItems();
    if (selected.isEmpty()) return;
    // The root is the list's caption, not a target.
    ui->编辑框4->setText(selected.first()->parent() ? selected.first()->text(0) : QString());
    // The workshop's holding of the item shown follows the target.
    if (!item_.itemNumber.isEmpty()) ui->编辑框10->setText(WorkshopRemainder(ui->编辑框4->text(), item_.itemNumber));
    UpdateStockOutTotals();
}

QString StockOutWindow::ModeText() const
{
    // With nothing chosen (index -1), the caption text stands in for the mode.
    return ui->组合框3->currentIndex() < 0 ? kModeCaption : ui->组合框3->currentText();
}

// ---- item and batch ------------------------------------------------------------------------

void StockOutWindow::LookUpItem()
{
    const QString number = ui->编辑框2->text();
    // Passing through the box without changing the number keeps the batch and price chosen since.
    if (!item_.itemNumber.isNull() && number == item_.itemNumber) return;
    // The number goes into the global current item. LoadCurrentItem fills that record, and
    // ShowStockOutItem copies it into item_.
    G().items.currentItem.itemNumber = number;
    LoadCurrentItem(number);
    ShowStockOutItem();
}

void StockOutWindow::PickItem()
{
    // ShowStockOutItem reads the item from G().items.currentItem, where the picker leaves it.
    OpenItemPicker();
    ShowStockOutItem();
    ui->组合框1->setFocus(Qt::TabFocusReason);
}

void StockOutWindow::ShowStockOutItem()
{
    item_ = G().items.currentItem;
    if (item_.itemNumber.isNull()) item_.itemNumber = QLatin1String("");
    ui->编辑框2->setText(item_.itemNumber);
    ui->编辑框1->setText(item_.itemName);
    ui->编辑框8->setText(Fixed2(ToNumber(item_.unitPrice)));
    for (QLineEdit *box : {ui->编辑框7, ui->编辑框6, ui->编辑框12, ui->编辑框13}) box->setText(item_.unitOfMeasure);
    ui->编辑框5->setText(item_.quantity);
    ui->编辑框10->setText(WorkshopRemainder(ui->编辑框4->text(), item_.itemNumber));

    QComboBox *batches = ui->组合框1;
    batches->clear();
    DataSource *b = G().data.batchSource;
    // Each real batch carries its 批号库 row as data. The two automatic choices follow with data 0,
    // so real batches occupy indexes 0 to count-3.
    for (const KeyRow &r : b->rowsWhere(BatchCol::itemNumber, item_.itemNumber)) batches->addItem(r.cell(BatchCol::batchNumber), r.row());
    batches->addItem(kAutoBatch, 0);
    batches->addItem(kFifoBatch, 0);
    // Index 0 is the first real batch, or the automatic choice when the item has no batches.
    batches->setCurrentIndex(0);
    ShowBatchChoice();
}

void StockOutWindow::ShowBatchChoice()
{
    QComboBox *batches = ui->组合框1;
    const int index = batches->currentIndex();
    if (index < 0) return;
    const QString number = ui->编辑框2->text();
    // For the last two entries (the automatic choices), the quantity shown is the item's total
    // over all batches, and the price is the item's own, reloaded from its record.
    if (index >= batches->count() - 2) {
        ui->编辑框11->setText(ItemBatchTotal(number));
        LoadCurrentItem(number);
        // item_ is replaced only when the reloaded record is still the same item.
        if (G().items.currentItem.itemNumber == item_.itemNumber) item_ = G().items.currentItem;
        ui->编辑框8->setText(Fixed2(ToNumber(item_.unitPrice)));
        return;
    }
    // The row the entry was filled from, or the batch's first row when the file moved since.
    DataSource *b = G().data.batchSource;
    int r = batches->currentData().toInt();
    // The stored row is trusted only while its item and batch still match. Otherwise the batch is
    // searched for afresh.
    if (r < 1 || r > b->rowCount() || b->cell(r, BatchCol::itemNumber) != number
        || b->cell(r, BatchCol::batchNumber) != batches->currentText())
        r = BatchRow(number, batches->currentText());
    // When the batch is gone, the available box is left empty and the price shows as 0.00.
    ui->编辑框11->setText(r > 0 ? b->cell(r, BatchCol::quantity) : QString());
    ui->编辑框8->setText(Fixed2(r > 0 ? ToNumber(b->cell(r, BatchCol::unitPrice)) : 0.0));
}

QString StockOutWindow::WorkshopRemainder(const QString &workshop, const QString &itemNumber) const
{
    DataSource *store = G().data.workshopStoreSource;
    double total = 0;
    // An empty workshop name sums every workshop. For example, rows of 3 in workshop A and 2.5 in
    // workshop B give 5.50 for "" and 3.00 for "A".
    for (const KeyRow &r : store->rowsWhere(WorkshopStoreCol::itemNumber, itemNumber))
        if (workshop.isEmpty() || r.cell(WorkshopStoreCol::workshopName) == workshop)
            total += ToNumber(r.cell(WorkshopStoreCol::quantity));
    return Fixed2(total);
}

// ---- lines ---------------------------------------------------------------------------------

double StockOutWindow::ListedQuantity(const QString &itemNumber, const QString &batch) const
{
    double total = 0;
    // Only lines with exactly the same item number and batch text count toward the total.
    for (int i = 0, n = ui->框->topLevelItemCount(); i < n; ++i) {
        const QTreeWidgetItem *line = ui->框->topLevelItem(i);
        if (line->text(LineItem) == itemNumber && line->text(LineBatch) == batch) total += ToNumber(line->text(LineQuantity));
    }
    return total;
}

bool StockOutWindow::AddStockOutLine()
{
    // This covers a number that was typed but whose box has not lost focus, such as when a line is
    // taken with Enter.
    if (ui->编辑框2->text() != item_.itemNumber) LookUpItem();
    const QString number = item_.itemNumber;
    const QString quantityText = ui->编辑框3->text();
    const std::optional<double> quantity = PlainDecimal(quantityText);
    const bool prices = G().session.currentUser.priceRight == 1;
    const std::optional<double> typedPrice = PlainDecimal(ui->编辑框8->text(), kLinePriceDecimals);
    const bool known = !number.isEmpty() && G().data.stockSource->findFirst(StockCol::itemNumber, number) > 0;
    const bool badQuantity = quantityText == u"0" || quantityText == u"0.0" || !quantity;
    if (!known || badQuantity || (prices && !typedPrice)) {
        MessageBox(kLineIncomplete);
        (!known ? ui->编辑框2 : badQuantity ? ui->编辑框3 : ui->编辑框8)->setFocus(Qt::TabFocusReason);
        return false;
    }

    const QString batch = ui->组合框1->currentText();
    const bool automatic = batch == kAutoBatch || batch == kFifoBatch;
    // An automatic batch may draw on the item's whole batch stock. A named batch may draw only on
    // its own row, or on 0 if the row is gone.
    const double available = automatic ? ToNumber(ItemBatchTotal(number))
                                       : [&] {
                                             const int r = BatchRow(number, batch);
                                             return r > 0 ? ToNumber(G().data.batchSource->cell(r, BatchCol::quantity)) : 0.0;
                                         }();
    // The negated lines of a reversal go when a line is taken, so they free nothing.
    const double listed = reversal_ ? 0.0 : ListedQuantity(number, batch);
    // Example: a batch holds 10 and 6 of it is already listed. A new line of 5 gives 6+5-10 = 1,
    // which is over the tolerance, so the line is refused.
    if (listed + *quantity - available > kTolerance) {
        MessageBox(kBatchShort);
        ui->编辑框3->setFocus(Qt::TabFocusReason);
        return false;
    }

    // The line carries the batch's price, or the item's for automatic batches; one who holds
    // the amounts right may have typed another (a sales price).
    QString price;
    // A price typed by someone without the price right is ignored in favour of the stock price.
    if (prices) price = Fixed2(*typedPrice);
    else if (automatic) price = Fixed2(ToNumber(StockCell(number, StockCol::unitPrice)));
    else price = Fixed2(ToNumber(G().data.batchSource->cell(BatchRow(number, batch), BatchCol::unitPrice)));

    // Taking a line drops the called-up reversal: its negated lines are cleared, and a fresh slip
    // number is shown before the new line is listed.
    if (reversal_) {
        EndReversal();
        MessageBox(kReversalDropped);
    }
    const QString quantityFixed = Fixed2(*quantity);
    if (batch == kFifoBatch) {
        FifoSplit(number, quantityFixed, price);
    } else {
        // An item with no batches at all is listed under the FIFO text instead of the automatic
        // text.
        const bool hasBatches = !G().data.batchSource->rowsWhere(BatchCol::itemNumber, number).isEmpty();
        AppendLine({number, item_.itemName, quantityFixed, price,
                    QString::number(PackageCount(ToNumber(quantityFixed), item_.packageSize)), hasBatches ? batch : kFifoBatch,
                    ui->编辑框15->text(), QString()});
        UpdateStockOutTotals();
    }
    // Ready for the next item.
    ui->编辑框2->setFocus(Qt::TabFocusReason);
    // The number is selected so that the next item number typed replaces it.
    ui->编辑框2->selectAll();
    return true;
}

void StockOutWindow::AppendLine(const StockOutLine &l)
{
    auto *line = new QTreeWidgetItem(ui->框, {l.itemNumber, l.itemName, l.quantity, l.unitPrice, l.packages, l.batch,
                                              l.remark, l.requested});
    for (int c : {LineQuantity, LinePrice, LinePackages, LineRequested}) line->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    ui->框->scrollToItem(line);
}

// Batches are consumed in 批号库 row order. A batch that covers the rest takes all of it and ends the
// split. Any other batch gives up what it holds, cut to hundredths. Example: batches 3.005, 0 and
// 10 against a quantity of 5 list 3.00 and then 2.00, and the empty batch is skipped.
void StockOutWindow::FifoSplit(const QString &itemNumber, const QString &quantity, const QString &price)
{
    ui->组合框2->clear();
    ui->组合框4->clear();
    DataSource *b = G().data.batchSource;
    for (const KeyRow &r : b->rowsWhere(BatchCol::itemNumber, itemNumber)) {
        ui->组合框2->addItem(r.cell(BatchCol::quantity));
        ui->组合框4->addItem(r.cell(BatchCol::batchNumber));
    }
    double rest = ToNumber(quantity);
    for (int k = 0, n = ui->组合框2->count(); k < n; ++k) {
        const double have = ToNumber(ui->组合框2->itemText(k));
        if (std::fabs(have) <= kTolerance) continue;
        const bool covers = have - rest >= -kTolerance;
        // Lines list two decimals; a whole batch is listed at most at what it holds.
        const QString take = Fixed2(covers ? rest : std::trunc(have * 100 + (have < 0 ? -1e-6 : 1e-6)) / 100);
        const double taken = ToNumber(take);
        // A batch holding under a hundredth would list 0.00, so it is passed over and does not
        // reduce rest.
        if (!covers && std::fabs(taken) <= kTolerance) continue; // less than a hundredth left
        AppendLine({itemNumber, item_.itemName, take, price, QString::number(PackageCount(taken, item_.packageSize)),
                    ui->组合框4->itemText(k), ui->编辑框15->text(), QString()});
        if (covers) break;
        // rest is re-rounded to two decimals after each take, so float drift cannot leave a
        // phantom remainder.
        rest = ToNumber(Fixed2(rest - taken));
    }
    UpdateStockOutTotals();
}

QVector<StockOutLine> StockOutWindow::Lines() const
{
    QVector<StockOutLine> lines;
    // The slip is always read back from the tree's text, so edits made directly to the lines, such
    // as package rounding, reach both booking and printing.
    for (int i = 0, n = ui->框->topLevelItemCount(); i < n; ++i) {
        const QTreeWidgetItem *l = ui->框->topLevelItem(i);
        lines.push_back({l->text(LineItem), l->text(LineName), l->text(LineQuantity), l->text(LinePrice),
                         l->text(LinePackages), l->text(LineBatch), l->text(LineRemark), l->text(LineRequested)});
    }
    return lines;
}

void StockOutWindow::UpdateStockOutTotals()
{
    const QVector<StockOutLine> lines = Lines();
    ui->标签23->setText(QString::number(lines.size()));
    ui->标签15->setText(SlipQuantityTotal(lines));
    ui->标签25->setText(SlipAmountTotal(lines));
}

void StockOutWindow::DeleteLine()
{
    if (QTreeWidgetItem *line = ui->框->currentItem()) delete line;
    // Deleting the last line counts as emptying the list, which ends any reversal or requisition
    // call-up.
    if (ui->框->topLevelItemCount() == 0) EmptyList();
    UpdateStockOutTotals();
}

// Lines replaced or emptied end a reversal and a requisition call-up: neither is issued by
// what is listed next.
void StockOutWindow::EmptyList()
{
    ui->框->clear();
    G().handoff.requisitionMark.clear();
    if (reversal_) EndReversal();
}

// What is entered after a reversal is a new slip, under a number of its own, without the
// reversal's negated lines.
void StockOutWindow::EndReversal()
{
    reversal_ = false;
    // calledUp_ is reset so that ProcessStockOut no longer checks the slip against a stale copy.
    calledUp_ = {};
    ui->框->clear();
    ui->标签9->setText(NextSlipNumber(kSlipKind));
}

void StockOutWindow::MarkRequisitionLines(int from)
{
    // Every line from index from to the end is flagged, which covers all the lines of a FIFO
    // split.
    for (int i = from, n = ui->框->topLevelItemCount(); i < n; ++i) ui->框->topLevelItem(i)->setData(LineItem, kRequisitionLineRole, true);
}

bool StockOutWindow::ListsRequisitionLines() const
{
    for (int i = 0, n = ui->框->topLevelItemCount(); i < n; ++i)
        if (ui->框->topLevelItem(i)->data(LineItem, kRequisitionLineRole).toBool()) return true;
    return false;
}

void StockOutWindow::ShowLineDetail()
{
    if (const QTreeWidgetItem *line = ui->框->currentItem()) OpenItemDetail(line->text(LineItem));
}

// ---- processing ----------------------------------------------------------------------------

void StockOutWindow::ProcessStockOut()
{
    // Booking needs a real target (not a caption), at least one line, a voucher and a chosen mode.
    // The line count being at least 1 also keeps the progress division below from dividing by
    // zero.
    if (ui->编辑框4->text().isEmpty() || IsTreeCaption(ui->编辑框4->text()) || ui->框->topLevelItemCount() == 0 || ui->编辑框9->text().isEmpty()
        || ui->组合框3->currentIndex() < 0) {
        MessageBox(kSlipIncomplete);
        return;
    }
    if (reversal_) {
        // The slip's own lines as its file holds them now: a reversal another workstation booked
        // meanwhile is none of them (and is refused below).
        const std::optional<CalledUpSlip> now = ReadCalledUpSlip(G().data.stockOutSource, calledUp_.number);
        if (!now) return; // the file cannot be read now (said why): the form stays
        const int slipLines = OriginalLineCount(*now);
        const int listed = ui->框->topLevelItemCount();
        // Example: the original slip has 5 lines and 3 are listed, so the question reads "3 of 5".
        // Any answer other than 0 leaves the form unchanged.
        if (listed < slipLines && AskOkCancel(kPartialReversal.arg(slipLines).arg(listed)) != 0) return;
    }
    if (AskOkCancel(QStringLiteral("是否确认全部出库并保存记录?")) != 0) return;

    StockOutSlip slip;
    slip.target = ui->编辑框4->text();
    slip.date = ui->日期框1->date();
    slip.modeText = ui->编辑框14->text();
    slip.mode = ModeText();
    slip.voucher = ui->编辑框9->text();
    // A requisition is issued, and consumed, only by lines listed from it.
    slip.fromRequisition = !G().handoff.requisitionMark.isEmpty() && ListsRequisitionLines();
    slip.lines = Lines();

    Globals &g = G();
    QString refusal;
    {
        // Nothing is read or written unless UserAction reports ok() for all of these sources. What
        // is written becomes final only at commit().
        std::vector<DataSource *> sources{g.data.stockOutSource, g.data.stockSource,        g.data.batchSource,
                                          g.data.customerSource, g.data.workshopStoreSource, g.data.requisitionSource,
                                          g.data.settingsSource};
        // A reversal prices a batch that is gone since by its receipts: read under the lock.
        if (reversal_) sources.push_back(g.data.stockInSource);
        UserAction action(sources);
        if (!action.ok()) return;
        // The called-up slip as another workstation may have left it since.
        const CalledUpCheck calledUp = reversal_ ? CheckCalledUpSlip(g.data.stockOutSource, calledUp_) : CalledUpCheck::Unchanged;
        if (calledUp == CalledUpCheck::Unreadable) return; // said why
        if (calledUp == CalledUpCheck::Reversed) refusal = kAlreadyReversed;
        else if (calledUp == CalledUpCheck::Changed) refusal = SlipChangedRefusal(QStringLiteral("出库单"), calledUp_.number);
        else if (slip.fromRequisition && !RequisitionOpen(g.handoff.pickedRequisition)) refusal = kRequisitionIssued;
        else refusal = CheckStockOutSlip(slip);
        if (refusal.isEmpty()) {
            // A reversal goes under the number it reverses and still moves the counter on.
            slip.slipNumber = reversal_ ? ui->标签9->text() : TakeSlipNumber(kSlipKind);
            if (slip.slipNumber.isEmpty()) return; // the counter could not be taken (reported)
            if (reversal_) AdvanceSlipCounter(kSlipKind);
            if (slip.fromRequisition) ConsumeRequisition(g.handoff.pickedRequisition, g.handoff.requisitionMark);
            const int n = int(slip.lines.size());
            ProgressPacer progress(ui->进度条1);
            // Writing fills the first half of the bar, and FillStockOutSlip fills the second half.
            WriteStockOutSlip(slip, [&progress, n](int i) { progress.set(50 * i / n); });
            // If the commit fails, the form keeps the slip as entered.
            if (!action.commit()) return;
        }
    }
    // The refusal is shown only after the block ends, so no message box waits while UserAction
    // holds the sources.
    if (!refusal.isEmpty()) {
        MessageBox(refusal);
        return;
    }
    // The label must show the booked number before the printout is filled, because
    // FillStockOutSlip reads it from the label.
    ui->标签9->setText(slip.slipNumber);

    DataSource *sheet = g.data.printSource;
    if (sheet && LoadLayout(sheet, kLayout)) {
        ApplyPrintSettings(sheet);
        FillStockOutSlip();
        ShowPrintPreview(g.data.printGrid);
    } else {
        // The slip is booked; only its printout is missing.
        MessageBox(QStringLiteral("出库单已处理，但打印格式文件 ") + kLayout + QStringLiteral(" 无法读取，出库单未能打印！"));
    }

    ClearStockOutForm();
    ui->标签9->setText(NextSlipNumber(kSlipKind));
    ui->进度条1->setValue(0);
    ui->组合框3->setFocus(Qt::TabFocusReason); // the next slip starts with its mode
}

// Header cells sit at fixed positions. Line i is inserted at row i+5, which pushes the rows below
// it down. Example: with two lines, inserts at rows 6 and 7 move the user-name row, written at row
// 6, to row 8. Without the price right, the price and amount cells stay blank.
void StockOutWindow::FillStockOutSlip()
{
    DataSource *sheet = G().data.printSource;
    const bool prices = G().session.currentUser.priceRight == 1;
    const QString company = G().data.settingsSource ? G().data.settingsSource->cell(1, SettingsCol::companyName) : QString();
    if (!company.isEmpty()) sheet->setCell(1, 1, company);
    sheet->setCell(3, 2, DateText(ui->日期框1->date()));
    sheet->setCell(3, 4, ui->标签9->text());
    sheet->setCell(3, 6, ui->编辑框14->text());
    sheet->setCell(4, 2, ui->编辑框4->text());
    sheet->setCell(4, 4, ui->标签15->text());
    sheet->setCell(4, 6, prices ? ui->标签25->text() : QString());
    sheet->setCell(6, 2, G().session.currentUser.userName);

    const QVector<StockOutLine> lines = Lines();
    const int n = int(lines.size());
    ProgressPacer progress(ui->进度条1);
    for (int i = 1; i <= n; ++i) {
        const StockOutLine &l = lines[i - 1];
        const int row = i + 5;
        sheet->insertRows(row, 1);
        const QString cells[] = {l.itemNumber, l.itemName, l.quantity, prices ? l.unitPrice : QString(), l.batch, l.remark};
        for (int c = 1; c <= 6; ++c) {
            sheet->setCell(row, c, cells[c - 1]);
            CellFormat &f = sheet->sheet().formatRef(row, c);
            f.borders = BorderAll;
            // Columns 3 and 4 (quantity and price) are right-aligned.
            f.alignment = (c == 3 || c == 4 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
        }
        progress.set(50 + 50 * i / n);
    }
}

void StockOutWindow::ClearStockOutForm()
{
    ui->框->clear();
    ui->树->clear();
    for (QLineEdit *box : {ui->编辑框9, ui->编辑框4, ui->编辑框14, ui->编辑框1, ui->编辑框2, ui->编辑框3, ui->编辑框5,
                           ui->编辑框6, ui->编辑框7, ui->编辑框8, ui->编辑框10, ui->编辑框13, ui->编辑框15})
        box->clear();
    ui->组合框3->setCurrentIndex(-1);
    UpdateStockOutTotals();
    ui->组合框1->clear();
    G().handoff.requisitionMark.clear();
    // Resetting item_ to default makes the next look-up run even for the same item number.
    reversal_ = false;
    calledUp_ = {};
    item_ = StockItemRecord();
}

// ---- requisitions --------------------------------------------------------------------------

void StockOutWindow::CallUpRequisition()
{
    // The list, and any reversal, is emptied only after a requisition has actually been picked, so
    // cancelling the picker keeps the current lines.
    PickerWindow picker;
    RunModal(&picker);
    if (!picker.picked()) return;
    EmptyList();
    Globals &g = G();
    g.handoff.requisitionMark = kRequisitionMark;
    const QString picked = g.handoff.pickedRequisition;
    DataSource *requisitions = g.data.requisitionSource;
    for (const KeyRow &r : requisitions->rowsWhere(RequisitionCol::productionBatch, picked)) {
        // Rows already marked 已处理 are not listed again.
        if (r.cell(RequisitionCol::requisitionState) == kProcessed) continue;
        const QString material = r.cell(RequisitionCol::materialItemNumber);
        const QString requested = r.cell(RequisitionCol::requestedQuantity);
        ui->编辑框9->setText(picked);
        ui->编辑框2->setText(material);
        // item_ is reset so that LookUpItem does not skip a material equal to the previous row's.
        item_ = StockItemRecord(); // looked up afresh
        LookUpItem();
        ui->编辑框3->setText(RequestedForListing(requested));
        // The last entry is the FIFO choice, so each material is split across its batches.
        ui->组合框1->setCurrentIndex(ui->组合框1->count() - 1); // "< 先进先出 >"
        ShowBatchChoice();
        const int before = ui->框->topLevelItemCount();
        // A line that AddStockOutLine refused has already reported why. It is skipped, and the
        // call-up goes on with the next row.
        if (!AddStockOutLine() || ui->框->topLevelItemCount() == before) continue;
        MarkRequisitionLines(before);
        // The last line of the split carries the request, so the excess goes to the workshop.
        QTreeWidgetItem *last = ui->框->topLevelItem(ui->框->topLevelItemCount() - 1);
        // The check on the item number keeps the request off a line that belongs to another
        // material.
        if (last->text(LineItem) == material) last->setText(LineRequested, requested);
    }
    UpdateStockOutTotals();
}

void StockOutWindow::IssueLooseMaterial()
{
    const QString picked = G().handoff.pickedRequisition;
    if (picked.isEmpty()) return;
    // The lines are the called-up requisition's own, issued loose: a call-up goes on.
    const QString mark = G().handoff.requisitionMark;
    EmptyList();
    G().handoff.requisitionMark = mark;
    DataSource *requisitions = G().data.requisitionSource;
    for (const KeyRow &r : requisitions->rowsWhere(RequisitionCol::productionBatch, picked)) {
        ui->编辑框2->setText(r.cell(RequisitionCol::materialItemNumber));
        item_ = StockItemRecord();
        LookUpItem();
        ui->编辑框3->setText(RequestedForListing(r.cell(RequisitionCol::requestedQuantity)));
        const int before = ui->框->topLevelItemCount();
        // Lines are flagged as requisition lines only when a call-up mark was present.
        if (AddStockOutLine() && !mark.isEmpty()) MarkRequisitionLines(before);
    }
    UpdateStockOutTotals();
}

void StockOutWindow::RoundToWholePackages()
{
    // A reversal puts back exactly what was issued.
    if (reversal_) return;
    for (int i = 0, n = ui->框->topLevelItemCount(); i < n; ++i) {
        QTreeWidgetItem *line = ui->框->topLevelItem(i);
        const QString item = line->text(LineItem);
        // Each line's quantity becomes package size × package count, provided its batch holds that
        // much. Example: a size of 12 with 3 packages gives 36.
        const double size = ToNumber(StockCell(item, StockCol::packageSize));
        if (std::fabs(size) <= kTolerance) continue; // no packages to round to
        const double whole = size * ToNumber(line->text(LinePackages));
        const QString batch = line->text(LineBatch);
        // The automatic text checks the item's total over all batches. Any other text checks that
        // batch alone.
        const double available = ToNumber(batch == kAutoBatch ? ItemBatchTotal(item) : BatchQuantity(item, batch));
        if (whole - available <= kTolerance) line->setText(LineQuantity, Fixed2(whole));
    }
    UpdateStockOutTotals();
}

// ---- reversal ------------------------------------------------------------------------------

void StockOutWindow::LoadStockOutReversal()
{
    // Only numbers starting with an uppercase C are read. Anything else, or a number with no rows,
    // is reported as a wrong number.
    const std::optional<QString> answer = InputBox(QStringLiteral("请输入欲冲红的出库单号：（注意大小写字母）"));
    if (!answer) return;
    const QString number = *answer;
    DataSource *records = G().data.stockOutSource;
    // A file that cannot be read now (said why) leaves the form as it was.
    if (!records->ready()) return;
    // The slip in one read: whether it is there, reversed, and its lines, all as of one moment.
    std::optional<CalledUpSlip> slip;
    if (number.startsWith(u'C')) {
        slip = ReadCalledUpSlip(records, number);
        // A failed read returns before EmptyList, so the form stays as it was.
        if (!slip) return;
    }
    // From here on, the previous lines are dropped even if the called-up slip is then refused.
    EmptyList();
    if (!slip || slip->rows.isEmpty()) {
        MessageBox(kBadReversalNumber);
        UpdateStockOutTotals();
        return;
    }
    if (IsReversed(*slip)) {
        MessageBox(kAlreadyReversed);
        UpdateStockOutTotals();
        return;
    }

    QString target, mode;
    QStringList deleted;
    // Each remaining row is listed with its quantity negated. Packages are counted from the stored
    // quantity, and each deleted item is reported only once.
    for (const QStringList &r : std::as_const(slip->rows)) {
        auto cell = [&r](int col) { return CalledUpSlip::cell(r, col); };
        const QString item = cell(StockOutCol::itemNumber);
        // An item deleted since gets nothing back: its line is not listed.
        if (G().data.stockSource->findFirst(StockCol::itemNumber, item) == 0) {
            if (!deleted.contains(item)) deleted << item;
            continue;
        }
        // The target and mode are taken from the last row that is listed.
        target = cell(StockOutCol::target);
        mode = cell(StockOutCol::mode);
        ui->编辑框9->setText(cell(StockOutCol::voucherNumber));
        const QString stored = cell(StockOutCol::quantity);
        AppendLine({item, StockCell(item, StockCol::itemName), NegatedQuantity(stored), cell(StockOutCol::unitPrice),
                    QString::number(PackageCount(ToNumber(stored), StockCell(item, StockCol::packageSize))),
                    cell(StockOutCol::batchNumber), QString(), QString()});
    }
    if (!deleted.isEmpty()) MessageBox(DeletedItemsRefusal(deleted));
    // When every item has been deleted, nothing is listed and no reversal begins.
    if (ui->框->topLevelItemCount() == 0) {
        UpdateStockOutTotals();
        return;
    }
    ui->标签9->setText(number);

    // The reversed slip's mode and target, whose workshop and partner effects the reversal undoes.
    const int index = ui->组合框3->findText(mode);
    ui->组合框3->setCurrentIndex(index);
    ui->按钮1->setVisible(index == 0);
    ui->编辑框14->setText(mode);
    {
        // Signals are blocked so that selecting the target does not run ChooseTarget. The target
        // box is set directly below.
        const QSignalBlocker block(ui->树);
        FillTargetTree(index);
        const QList<QTreeWidgetItem *> hits = ui->树->findItems(target, Qt::MatchExactly | Qt::MatchRecursive);
        if (!hits.isEmpty()) ui->树->setCurrentItem(hits.first());
    }
    ui->编辑框4->setText(target);
    // The called-up copy is kept so that ProcessStockOut can detect changes another workstation
    // makes in the meantime.
    calledUp_ = *slip;
    reversal_ = true;
    UpdateStockOutTotals();
}

} // namespace orv
