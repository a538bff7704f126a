/*
 * Runs the order window. A view chooser lists stored orders of one state in a tree, and selecting
 * one loads its header and lines into the form. The line list can then be extended, trimmed, saved
 * as a new or changed order, deleted, or printed on the 订货单 layout. loadedNumber_ holds the number
 * of the order called up from the tree (empty for a new order); it is the number a save sends and
 * the only target a delete accepts. lookedUp_ keeps the last item number looked up, so leaving the
 * item box unchanged does not overwrite a typed price. Item details pass through the shared
 * G().items.currentItem.
 */
#include "partners/windows/OrderWindow.h"

#include "ui_OrderWindow.h"

#include "core/books/SlipNumbers.h"
#include "core/books/Stock.h"
#include "core/frame/Frame.h"
#include "core/frame/ItemForms.h"
#include "core/frame/ItemPicker.h"
#include "core/frame/Printout.h"
#include "core/state/Columns.h"
#include "core/state/Globals.h"
#include "partners/books/Customers.h"
#include "partners/books/Orders.h"
#include "platform/print/Printing.h"
#include "platform/store/DataSource.h"
#include "platform/store/Services.h"
#include "platform/store/Text.h"
#include "platform/ui/EntryLimit.h"
#include "platform/ui/Keys.h"
#include "platform/ui/ProgressPacer.h"

#include <QPainter>

namespace orv {

namespace {

const QString kKind = QStringLiteral("订单");
const QString kLayout = QStringLiteral("lib\\订货单.grd");
const QString kNewOrderView = QStringLiteral("新建订单");
const QString kLineIncomplete = QStringLiteral("记录填写不完全！");
const QString kOrderIncomplete = QStringLiteral("记录填写不完整，请检查输入项目！");
const QString kNothingToDelete = QStringLiteral("请先在订单列表中选择要删除的订单！");

// Line columns of 框, in the order LinesOf and FillOrderSlip read them. A column's sheet column on
// the printout is its enum value plus one.
enum { LineItem, LineName, LineQuantity, LinePrice, LineRemark, LineColumns };

// Tree pictures: 1 an order; selected, 2 not started, 4 in progress, 3 done, 0 cancelled.
QPixmap Picture(int number)
{
    // A plain sheet with three rule lines. Every number but 1 adds a coloured dot, and any number
    // other than 2, 3 or 4 gets the grey dot.
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(90, 100, 120));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(2.5, 1.5, 10, 13));
    p.setPen(QColor(150, 160, 175));
    for (int y : {5, 8, 11}) p.drawLine(5, y, 10, y);
    if (number == 1) return pm;
    const QColor badge = number == 2 ? QColor(230, 170, 30) : number == 4 ? QColor(40, 150, 70)
                       : number == 3 ? QColor(40, 100, 190) : QColor(150, 150, 150);
    p.setPen(Qt::NoPen);
    p.setBrush(badge);
    p.drawEllipse(QRectF(8, 8, 7.5, 7.5));
    return pm;
}

QIcon OrderIcon(const QString &state)
{
    // The badge appears only in the selected mode; unselected, the icon is the plain sheet. A
    // state text other than the three known ones gets picture 0, the grey dot.
    const int selected = state == u"未执行" ? 2 : state == u"执行中" ? 4 : state == u"已执行" ? 3 : 0;
    QIcon icon(Picture(1));
    icon.addPixmap(Picture(selected), QIcon::Selected);
    return icon;
}

} // namespace

OrderWindow::OrderWindow(QWidget *parent)
    : ModuleWindow({QStringLiteral("定单管理"), ModuleId::Order, Placement::OnCreation}, parent),
      ui(std::make_unique<Ui::OrderWindow>())
{
    ui->setupUi(this);
    setStyleSheet(QStringLiteral(
        "QToolButton#图形按钮2 { color: white; font-size: 14pt; font-weight: bold; border: none; }"
        "QToolButton#图形按钮2:hover { background: #c04040; }"
        "QLineEdit[readOnly=\"true\"] { background: #f1f1f1; color: #333; }"
        "QLineEdit#编辑框2 { background: #fff7b0; }"
        "QLineEdit#编辑框11 { color: #b22222; font-weight: bold; }"
        "QLabel#标签23, QLabel#标签15, QLabel#标签 { color: #1f3d66; font-weight: bold; }"
        "QListWidget#客户列表 { border: 1px solid #52779c; }"
        "QPushButton#按钮2 { font-weight: bold; }"));

    // One width per line column; the array must keep LineColumns entries.
    const int widths[] = {120, 150, 90, 90, 168};
    for (int c = 0; c < LineColumns; ++c) ui->框->setColumnWidth(c, widths[c]);
    for (int c : {LineQuantity, LinePrice}) ui->框->headerItem()->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    ui->框->setSelectionMode(QAbstractItemView::SingleSelection);
    ConnectColumnSort(ui->框, &Globals::SortStates::orderSortStates);

    MakeNumberBox(ui->编辑框3);
    MakeNumberBox(ui->编辑框4);
    for (QLineEdit *box : {ui->编辑框5, ui->编辑框14, ui->编辑框2, ui->编辑框8}) RefuseOutsideGbk(box);

    ui->日期框1->setDate(Today());
    ui->日期框2->setDate(Today());
    ui->组合框1->setCurrentIndex(0);
    ui->组合框2->setCurrentIndex(0);
    // The form opens as a new order showing the next order number. The save itself still sends an
    // empty number, and the order is numbered then.
    ui->编辑框11->setText(NextSlipNumber(kKind));
    // The customer list is a pop-up over the form: it is raised above its siblings and stays
    // hidden until 按钮5 shows it.
    ui->客户列表->resize(ui->客户列表->width(), 300);
    ui->客户列表->hide();
    ui->客户列表->raise();
    FillCustomerList();
    setAmountsRightUnits({ui->编辑框4, ui->提示编辑框4, ui->标签, ui->提示标签});

    hooks_ = new UnitHooks(this);
    // Leaving the item number box runs the look-up, so typing a number and tabbing on fills the
    // item fields.
    hooks_->onLostFocus(ui->编辑框2, [this] { LookUpItem(); });
    hooks_->onLostFocus(ui->客户列表, [this] { ui->客户列表->hide(); });
    // Only Escape is handled here. It closes the pop-up without a pick and moves focus to the
    // customer box.
    hooks_->onKeyDown(ui->客户列表, [this](int key) {
        if (key != kKeyEscape) return false;
        ui->客户列表->hide(); // no pick
        ui->编辑框5->setFocus(Qt::OtherFocusReason);
        return true;
    });

    connect(ui->图形按钮2, &QToolButton::clicked, this, &QWidget::close);
    connect(ui->组合框1, &QComboBox::activated, this, &OrderWindow::ChooseView);
    connect(ui->树, &QTreeWidget::itemSelectionChanged, this, &OrderWindow::LoadOrder);
    connect(ui->按钮5, &QPushButton::clicked, this, &OrderWindow::ShowCustomerList);
    connect(ui->客户列表, &QListWidget::itemClicked, this, &OrderWindow::PickCustomer);
    connect(ui->客户列表, &QListWidget::itemActivated, this, &OrderWindow::PickCustomer);
    // Return steps from item number to quantity to remark, and on the remark it adds the line.
    connect(ui->编辑框2, &QLineEdit::returnPressed, this, [this] { ui->编辑框3->setFocus(Qt::TabFocusReason); });
    connect(ui->编辑框3, &QLineEdit::returnPressed, this, [this] { ui->编辑框8->setFocus(Qt::TabFocusReason); });
    connect(ui->编辑框8, &QLineEdit::returnPressed, this, &OrderWindow::AddOrderLine);
    connect(ui->按钮1, &QPushButton::clicked, this, &OrderWindow::PickItem);
    connect(ui->按钮4, &QPushButton::clicked, this, &OrderWindow::AddOrderLine);
    connect(ui->按钮3, &QPushButton::clicked, this, &OrderWindow::DeleteLine);
    connect(ui->框, &QTreeWidget::itemDoubleClicked, this, &OrderWindow::ShowLineDetail);
    connect(ui->按钮2, &QPushButton::clicked, this, &OrderWindow::SaveOrDeleteOrder);
    connect(ui->按钮6, &QPushButton::clicked, this, &OrderWindow::PrintOrderSlip);
}

OrderWindow::~OrderWindow()
{
    // No look-up from focus changes while the children are torn down.
    delete hooks_;
}

void OrderWindow::gotFocus()
{
    // This is rechecked on each focus, so the price column follows the current user's price right.
    ui->框->setColumnHidden(LinePrice, G().session.currentUser.priceRight != 1);
}

// ---- customer ------------------------------------------------------------------------------

void OrderWindow::FillCustomerList()
{
    ui->客户列表->clear();
    const DataSource *partners = G().data.customerSource;
    // Rows run from 1 to rowCount. Only partners whose type IsCustomerType accepts are offered.
    for (int r = 1, n = partners->rowCount(); r <= n; ++r)
        if (IsCustomerType(partners->cell(r, PartnerCol::partnerType)))
            ui->客户列表->addItem(partners->cell(r, PartnerCol::shortName));
}

void OrderWindow::ShowCustomerList()
{
    // The list starts with no current row, so nothing is picked until the user clicks or activates
    // an item.
    ui->客户列表->setCurrentRow(-1);
    ui->客户列表->show();
    ui->客户列表->raise();
    ui->客户列表->setFocus(Qt::OtherFocusReason);
}

void OrderWindow::PickCustomer()
{
    const QList<QListWidgetItem *> picked = ui->客户列表->selectedItems();
    ui->客户列表->hide();
    // With nothing selected, the customer box keeps its text.
    if (!picked.isEmpty()) ui->编辑框5->setText(picked.first()->text());
}

// ---- views and loading ---------------------------------------------------------------------

void OrderWindow::ChooseView(int index)
{
    ui->编辑框11->clear();
    // Any view change forgets the loaded order, so a later save or delete no longer targets it.
    loadedNumber_.clear();
    // Index 0 is the new-order view, and the others map one lower into OrderStates(). For example,
    // index 2 lists OrderStates().value(1), and an index past the end gets an empty state.
    if (index <= 0) {
        ClearOrderForm();
        ui->编辑框11->setText(NextSlipNumber(kKind));
        return;
    }
    ListOrdersByState(OrderStates().value(index - 1));
}

void OrderWindow::ListOrdersByState(const QString &state)
{
    // Blocking signals stops the tree's clearing and refilling from running LoadOrder.
    const QSignalBlocker block(ui->树);
    ui->树->clear();
    // All orders of one state share this one icon.
    const QIcon icon = OrderIcon(state);
    for (const QString &number : OrderNumbersInState(state))
        (new QTreeWidgetItem(ui->树, {number}))->setIcon(0, icon);
}

void OrderWindow::LoadOrder()
{
    ui->框->clear();
    const QList<QTreeWidgetItem *> selected = ui->树->selectedItems();
    // In the new-order view, a selection only empties the lines; in any other view, the selected
    // number is loaded.
    if (ui->组合框1->currentText() != kNewOrderView && !selected.isEmpty()) {
        const Order order = orv::LoadOrder(selected.first()->text(0));
        // This is set whether or not lines came back.
        loadedNumber_ = order.number;
        // The header is filled only for an order with lines. With none, the header boxes keep what
        // they showed.
        if (!order.lines.isEmpty()) {
            ui->编辑框11->setText(order.number);
            // A state the combo lacks gives -1 from findText and falls back to the first entry.
            ui->组合框2->setCurrentIndex(qMax(0, ui->组合框2->findText(order.state)));
            ui->编辑框5->setText(order.customer);
            ui->日期框1->setDate(ToDate(order.orderDate));
            ui->日期框2->setDate(ToDate(order.deliveryDate));
            ui->编辑框14->setText(order.description);
        }
        for (const OrderLine &l : order.lines) {
            // Each line reloads the shared current item to read its name, so after loading,
            // currentItem is the order's last item.
            LoadCurrentItem(l.itemNumber);
            auto *line = new QTreeWidgetItem(ui->框);
            const QString cells[] = {l.itemNumber, G().items.currentItem.itemName, l.quantity, l.referencePrice, l.remark};
            for (int c = 0; c < LineColumns; ++c) line->setText(c, cells[c]);
            for (int c : {LineQuantity, LinePrice}) line->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
        }
    }
    // This runs on every path, so the totals match the list whether it was filled or only emptied.
    UpdateOrderTotals();
}

// ---- line entry ----------------------------------------------------------------------------

void OrderWindow::ShowItemFields()
{
    const StockItemRecord &item = G().items.currentItem;
    ui->编辑框1->setText(item.itemName);
    // The stored unit price is shown with two decimals and stays in the box until the user types
    // another.
    ui->编辑框4->setText(Fixed2(ToNumber(item.unitPrice)));
    ui->编辑框7->setText(item.packageSize);
    ui->编辑框9->setText(item.unitOfMeasure);
    ui->编辑框10->setText(item.packageUnit);
    ui->编辑框6->setText(item.unitOfMeasure);
}

void OrderWindow::LookUpItem()
{
    const QString number = ui->编辑框2->text();
    // Passing through the box without changing the number keeps the price typed since.
    if (lookedUp_ && number == *lookedUp_) return;
    lookedUp_ = number;
    G().items.currentItem.itemNumber = number;
    LoadCurrentItem(number);
    ShowItemFields();
}

void OrderWindow::PickItem()
{
    OpenItemPicker();
    ui->编辑框2->setText(G().items.currentItem.itemNumber);
    // The picked number is recorded as looked up, so leaving the box afterwards does not look it
    // up again.
    lookedUp_ = G().items.currentItem.itemNumber;
    ShowItemFields();
    ui->编辑框3->setFocus(Qt::TabFocusReason);
}

void OrderWindow::AddOrderLine()
{
    const QString quantity = ui->编辑框3->text();
    const bool noQuantity = quantity.isEmpty() || quantity == u"0" || quantity == u"0.0" || !IsPlainDecimal(quantity);
    const QString price = ui->编辑框4->text();
    // The price is checked only for users with the price right, and an empty price passes.
    const bool badPrice = G().session.currentUser.priceRight == 1 && !price.isEmpty()
                          && !IsPlainDecimal(price, kNumberDigits, kPriceDecimals);
    // A number that is not (or no longer) in 库存库 would order under another item's number.
    if (ui->编辑框2->text().isEmpty() || noQuantity || badPrice || ui->编辑框1->text().isEmpty()
        || LoadCurrentItem(ui->编辑框2->text()) != 1) {
        MessageBox(kLineIncomplete);
        return;
    }
    // The line's number and name come from currentItem as just reloaded, not from the boxes.
    const StockItemRecord &item = G().items.currentItem;
    auto *line = new QTreeWidgetItem(ui->框);
    line->setText(LineItem, item.itemNumber);
    line->setText(LineName, item.itemName);
    line->setText(LineQuantity, Fixed2(ToNumber(quantity)));
    if (G().session.currentUser.priceRight == 1) line->setText(LinePrice, price);
    line->setText(LineRemark, ui->编辑框8->text());
    for (int c : {LineQuantity, LinePrice}) line->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    ui->框->scrollToItem(line);
    UpdateOrderTotals();
    // Ready for the next item.
    ui->编辑框2->setFocus(Qt::TabFocusReason);
    ui->编辑框2->selectAll();
}

void OrderWindow::DeleteLine()
{
    const QList<QTreeWidgetItem *> selected = ui->框->selectedItems();
    // Deleting the item removes it from the tree. With no selection only the totals are
    // recomputed.
    if (!selected.isEmpty()) delete selected.first();
    UpdateOrderTotals();
}

void OrderWindow::ShowLineDetail()
{
    const QList<QTreeWidgetItem *> selected = ui->框->selectedItems();
    if (!selected.isEmpty()) OpenItemDetail(selected.first()->text(LineItem));
}

namespace {
// Reads the lines in their current display order, which column sorting may have changed. The price
// is empty on lines added without the price right.
QVector<OrderLine> LinesOf(const QTreeWidget *list)
{
    QVector<OrderLine> lines;
    for (int i = 0, n = list->topLevelItemCount(); i < n; ++i) {
        const QTreeWidgetItem *l = list->topLevelItem(i);
        lines << OrderLine{l->text(LineItem), l->text(LineQuantity), l->text(LinePrice), l->text(LineRemark)};
    }
    return lines;
}
} // namespace

void OrderWindow::UpdateOrderTotals()
{
    const QVector<OrderLine> lines = LinesOf(ui->框);
    // The amount label is one of the units hidden without the amounts right.
    ui->标签23->setText(QString::number(lines.size()));
    ui->标签->setText(OrderAmountTotal(lines));
    ui->标签15->setText(OrderQuantityTotal(lines));
}

// ---- save, delete, print -------------------------------------------------------------------

void OrderWindow::ClearOrderEntry()
{
    ui->框->clear();
    // The description 编辑框14, the dates and the combo boxes are left as they are.
    for (QLineEdit *box : {ui->编辑框1, ui->编辑框2, ui->编辑框3, ui->编辑框4, ui->编辑框5, ui->编辑框6, ui->编辑框7,
                           ui->编辑框8, ui->编辑框9, ui->编辑框10, ui->编辑框11})
        box->clear();
    loadedNumber_.clear();
    // Forgetting the last look-up makes the next exit from the item box look up again, even for
    // the same number.
    lookedUp_.reset();
    UpdateOrderTotals();
}

void OrderWindow::ClearOrderForm()
{
    ClearOrderEntry();
    // Beyond the entry, this also empties the order tree and returns to the new-order view.
    ui->树->clear();
    ui->组合框1->setCurrentIndex(0);
}

void OrderWindow::SaveOrDeleteOrder()
{
    const QString state = ui->组合框2->currentText();
    // The state combo doubles as a command box: the entry kDeleteOrderCommand deletes instead of
    // saving.
    if (state == kDeleteOrderCommand) {
        // Only an order called up from a list can be deleted: the number box of a new order
        // shows a number no order carries yet.
        const QString number = loadedNumber_;
        if (number.isEmpty()) {
            MessageBox(kNothingToDelete);
            return;
        }
        if (AskOkCancel(QStringLiteral("是否确认删除该订单?")) != 0) return;
        // A negative result means the delete failed, and the form stays loaded.
        if (DeleteOrder(number) < 0) return;
        MessageBox(QStringLiteral("已经删除该订单！"));
        // The deleted order leaves the tree and the form; no other order is loaded in its place.
        {
            // Signals are blocked so that removing the selected item and clearing the selection do
            // not run LoadOrder.
            const QSignalBlocker block(ui->树);
            for (QTreeWidgetItem *item : ui->树->findItems(number, Qt::MatchExactly)) delete item;
            ui->树->clearSelection();
            ui->树->setCurrentItem(nullptr);
        }
        ClearOrderEntry();
        ui->编辑框14->clear();
        // Only the new-order view shows the next number; a list view leaves the number box empty.
        if (ui->组合框1->currentIndex() <= 0) ui->编辑框11->setText(NextSlipNumber(kKind));
        ui->组合框2->setCurrentIndex(0);
        return;
    }
    // A save needs at least one line and a customer name.
    if (ui->框->topLevelItemCount() == 0 || ui->编辑框5->text().isEmpty()) {
        MessageBox(kOrderIncomplete);
        return;
    }
    if (AskOkCancel(QStringLiteral("是否确认订单操作?")) != 0) return;

    Order order;
    order.number = loadedNumber_; // empty: a new order, numbered now
    order.state = state;
    order.customer = ui->编辑框5->text();
    order.orderDate = DateText(ui->日期框1->date());
    order.deliveryDate = DateText(ui->日期框2->date());
    order.description = ui->编辑框14->text();
    order.lines = LinesOf(ui->框);
    const OrderSaveResult saved = SaveOrder(order);
    // Only Incomplete is reported here. Any other outcome except Saved returns with the form
    // unchanged.
    if (saved.outcome == OrderSave::Incomplete) MessageBox(kOrderIncomplete);
    if (saved.outcome != OrderSave::Saved) return;

    // ClearOrderForm leaves the number box empty, so the next number is set after it.
    ClearOrderForm();
    ui->编辑框11->setText(NextSlipNumber(kKind));
    ui->组合框2->setCurrentIndex(0);
    ui->进度条1->setValue(0);
    MessageBox(QStringLiteral("订单已保存 ！ "));
}

void OrderWindow::PrintOrderSlip()
{
    DataSource *sheet = G().data.printSource;
    // Printing needs both the print source and its layout file. If either is missing, the message
    // is shown and nothing is printed.
    if (sheet && LoadLayout(sheet, kLayout)) {
        ApplyPrintSettings(sheet);
        FillOrderSlip();
        ShowPrintPreview(G().data.printGrid);
    } else {
        MessageBox(QStringLiteral("打印格式文件 ") + kLayout + QStringLiteral(" 无法读取，订单未能打印！"));
    }
    // The progress bar that FillOrderSlip advances is reset on both paths.
    ui->进度条1->setValue(0);
}

void OrderWindow::FillOrderSlip()
{
    DataSource *sheet = G().data.printSource;
    const bool prices = G().session.currentUser.priceRight == 1;
    // These are header cells of the layout: row 3 holds the dates and the number, row 4 the
    // customer, quantity total and amount total (blank without the price right), and row 6 the
    // user name.
    sheet->setCell(3, 2, DateText(ui->日期框1->date()));
    sheet->setCell(3, 4, DateText(ui->日期框2->date()));
    sheet->setCell(3, 7, ui->编辑框11->text());
    sheet->setCell(4, 2, ui->编辑框5->text());
    sheet->setCell(4, 4, ui->标签15->text());
    sheet->setCell(4, 7, prices ? ui->标签->text() : QString());
    sheet->setCell(6, 2, G().session.currentUser.userName);

    const int n = ui->框->topLevelItemCount();
    ProgressPacer progress(ui->进度条1);
    for (int i = 1; i <= n; ++i) {
        const QTreeWidgetItem *line = ui->框->topLevelItem(i - 1);
        // Line i goes in at row i + 5, so the lines start on row 6 and push the user name row
        // down. With 3 lines they take rows 6 to 8 and the user name ends on row 9.
        const int row = i + 5;
        sheet->insertRows(row, 1);
        // The remark cell (sheet column 5) is merged across columns 5 to 7.
        sheet->sheet().merges.append(QRect(5, row, 3, 1));
        for (int c = 1; c <= 7; ++c) {
            // Sheet column c shows line column c - 1. Columns 6 and 7 only get borders, under the
            // merged remark, and the price stays blank without the price right.
            if (c <= LineColumns && (c - 1 != LinePrice || prices)) sheet->setCell(row, c, line->text(c - 1));
            CellFormat &f = sheet->sheet().formatRef(row, c);
            f.borders = BorderAll;
            const bool numeric = c - 1 == LineQuantity || c - 1 == LinePrice;
            f.alignment = (numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
        }
        // The bar rises from just over 50 to 100. For example, 4 lines give 62, 75, 87 and 100, by
        // integer division.
        progress.set(50 + 50 * i / n);
    }
}

} // namespace orv
