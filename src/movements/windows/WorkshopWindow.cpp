/*
 * Shows one workshop's stock holdings from a workshop tree, lets the user enter a counted and a
 * returned quantity per line, then books the count and prints a count sheet. Choosing a workshop,
 * or clicking the selected one again, fills the line list 框 from the store. 编辑框8 keeps the listed
 * workshop's name, which deletion, booking and printing all read back. Each line carries its store
 * record number under kRecordRole, kept in step when a holding is deleted. Edits stay in the list
 * until ProcessCount books them in one user action, prints from the list and relists the workshop
 * from the store.
 */
#include "movements/windows/WorkshopWindow.h"

#include "ui_WorkshopWindow.h"

#include "core/books/Stock.h"
#include "core/frame/Frame.h"
#include "core/frame/ItemPicker.h"
#include "core/frame/Printout.h"
#include "core/state/Columns.h"
#include "core/state/Globals.h"
#include "movements/books/Workshop.h"
#include "movements/windows/MovementLook.h"
#include "platform/print/Printing.h"
#include "platform/store/DataSource.h"
#include "platform/store/Services.h"
#include "platform/store/Text.h"
#include "platform/store/UserAction.h"
#include "platform/ui/EntryLimit.h"

#include <QHeaderView>
#include <QMouseEvent>

namespace orv {

namespace {

// The print layout ProcessCount loads; its name is also shown in the message when it cannot be
// read.
const QString kLayout = QStringLiteral("lib\\车间盘点表.grd");
const QString kRoot = QStringLiteral("车间列表");

// 框 columns.
enum { LineItem, LineSeries, LineName, LineBook, LineCounted, LineReturned, LineLoss, LineColumns };
// The role under which each line keeps the store record number of its holding, on column LineItem.
constexpr int kRecordRole = Qt::UserRole;

} // namespace

WorkshopWindow::WorkshopWindow(QWidget *parent)
    : ModuleWindow({QStringLiteral("车间余料"), ModuleId::Workshop, Placement::OnCreation}, parent),
      ui(std::make_unique<Ui::WorkshopWindow>())
{
    ui->setupUi(this);
    ApplyMovementLook(this);
    // One width per list column, in the enum's order; LineColumns is the column count, so there
    // are seven entries.
    const int widths[] = {90, 70, 130, 70, 70, 70, 66};
    for (int c = 0; c < LineColumns; ++c) ui->框->setColumnWidth(c, widths[c]);
    // Book, counted, returned and loss hold numbers, so their headers are right-aligned like the
    // cells ListWorkshop fills.
    for (int c = LineBook; c < LineColumns; ++c) ui->框->headerItem()->setTextAlignment(c, Qt::AlignRight);
    ConnectColumnSort(ui->框, &Globals::SortStates::workshopSortStates);
    ui->日期框1->setDate(Today());
    MakeNumberBox(ui->编辑框1);
    MakeNumberBox(ui->编辑框3);

    connect(ui->图形按钮2, &QToolButton::clicked, this, &QWidget::close);
    connect(ui->树, &QTreeWidget::itemSelectionChanged, this, &WorkshopWindow::ChooseWorkshop);
    // A click on the workshop already selected lists it again (after a count was refused as
    // stale); a click on another one is listed by the selection change.
    ui->树->viewport()->installEventFilter(this);
    // pressedOnSelected_ is set by eventFilter at the press, before the selection changes, so it
    // matches only an item that was already selected. It is cleared after every click, so it never
    // matches a later click.
    connect(ui->树, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
        if (item && item == pressedOnSelected_) ListWorkshop(item->text(0));
        pressedOnSelected_ = nullptr;
    });
    connect(ui->框, &QTreeWidget::currentItemChanged, this, &WorkshopWindow::ShowCurrentLine);
    connect(ui->框, &QTreeWidget::itemDoubleClicked, this, &WorkshopWindow::ShowLineDetail);
    connect(ui->编辑框3, &QLineEdit::textChanged, this, &WorkshopWindow::ProposeCount);
    connect(ui->按钮1, &QPushButton::clicked, this, &WorkshopWindow::EnterCount);
    connect(ui->按钮4, &QPushButton::clicked, this, &WorkshopWindow::DeleteHolding);
    connect(ui->按钮3, &QPushButton::clicked, this, &WorkshopWindow::ProcessCount);

    BuildTree();
    UpdateTotals();
}

WorkshopWindow::~WorkshopWindow() = default;

// The viewport's press arrives before the tree updates its selection, so hit->isSelected() still
// tells whether the pressed workshop was the selected one. The event is always passed on, so the
// tree still handles the press.
bool WorkshopWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->树->viewport() && event->type() == QEvent::MouseButtonPress) {
        QTreeWidgetItem *hit = ui->树->itemAt(static_cast<QMouseEvent *>(event)->position().toPoint());
        pressedOnSelected_ = hit && hit->isSelected() ? hit : nullptr;
    }
    return ModuleWindow::eventFilter(watched, event);
}

void WorkshopWindow::BuildTree()
{
    ui->树->clear();
    auto *root = new QTreeWidgetItem(ui->树, {kRoot});
    const QIcon icon = WorkshopPicture();
    const DataSource *workshops = G().data.workshopSource;
    // Workshop rows are numbered from 1. Each becomes a child of the single root item, in source
    // order.
    for (int r = 1, n = workshops->rowCount(); r <= n; ++r)
        (new QTreeWidgetItem(root, {workshops->cell(r, WorkshopCol::workshopName)}))->setIcon(0, icon);
    root->setExpanded(true);
}

void WorkshopWindow::setProgress(int percent)
{
    // Skipping equal values avoids repainting the bar for callbacks that report the same percent
    // again.
    if (ui->进度条1->value() != percent) ui->进度条1->setValue(percent);
}

void WorkshopWindow::ChooseWorkshop()
{
    const QList<QTreeWidgetItem *> selected = ui->树->selectedItems();
    // The selection can be empty, for example after the tree is cleared; then nothing is relisted.
    if (selected.isEmpty()) return;
    ListWorkshop(selected.first()->text(0));
}

void WorkshopWindow::ListWorkshop(const QString &workshop)
{
    // This text is set first because deleting and booking later name the workshop by 编辑框8.
    ui->编辑框8->setText(workshop);
    ui->框->clear();
    const QVector<WorkshopHolding> holdings = ListWorkshopHoldings(workshop, [this](int p) { setProgress(p); });
    for (const WorkshopHolding &h : holdings) {
        // A fresh line's counted quantity equals its book quantity, and returned and loss start at
        // 0.00, so booking an untouched line records no loss.
        auto *line = new QTreeWidgetItem(ui->框, {h.itemNumber, h.series, h.itemName, h.quantity, h.quantity,
                                                  QStringLiteral("0.00"), QStringLiteral("0.00")});
        line->setData(LineItem, kRecordRole, h.record);
        for (int c = LineBook; c < LineColumns; ++c) line->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    }
    // The bar is reset after listing, so it stays empty until the next long step reports progress.
    setProgress(0);
    UpdateTotals();
}

void WorkshopWindow::UpdateTotals()
{
    const int n = ui->框->topLevelItemCount();
    double total = 0;
    // Example: lines with book 3 and 4.5 give 2 in 编辑框5 and a total of 7.5 in 编辑框4.
    for (int i = 0; i < n; ++i) total += ToNumber(ui->框->topLevelItem(i)->text(LineBook));
    ui->编辑框5->setText(QString::number(n));
    ui->编辑框4->setText(Plain(total));
}

void WorkshopWindow::ShowCurrentLine()
{
    const QTreeWidgetItem *line = ui->框->currentItem();
    if (!line) return;
    ui->编辑框2->setText(line->text(LineItem));
    // LoadCurrentItem fills G().items.currentItem, which the next three lines read; the unit goes
    // into both 编辑框6 and 编辑框9.
    LoadCurrentItem(line->text(LineItem));
    ui->编辑框10->setText(G().items.currentItem.itemName);
    ui->编辑框6->setText(G().items.currentItem.unitOfMeasure);
    ui->编辑框9->setText(G().items.currentItem.unitOfMeasure);
    // This value is overwritten by ProposeCount below, so 编辑框1 ends as book minus returned rather
    // than the stored counted value. For book 10 and returned 2 it shows 8.
    ui->编辑框1->setText(line->text(LineCounted));
    // Writing 编辑框3 proposes book - returned in 编辑框1; an unchanged text proposes it here.
    const bool unchanged = ui->编辑框3->text() == line->text(LineReturned);
    ui->编辑框3->setText(line->text(LineReturned));
    if (unchanged) ProposeCount();
}

void WorkshopWindow::ProposeCount()
{
    const QTreeWidgetItem *line = ui->框->currentItem();
    if (!line) return;
    // Example: book 10 with 3 in 编辑框3 proposes 7.
    ui->编辑框1->setText(Plain(ToNumber(line->text(LineBook)) - ToNumber(ui->编辑框3->text())));
}

void WorkshopWindow::EnterCount()
{
    QTreeWidgetItem *line = ui->框->currentItem();
    if (!line) return;
    // CheckWorkshopEntry returns an empty text when both entries are accepted, otherwise the
    // message to show. A refused entry leaves the line unchanged.
    const QString refusal = CheckWorkshopEntry(ui->编辑框1->text(), ui->编辑框3->text());
    if (!refusal.isEmpty()) {
        MessageBox(refusal);
        return;
    }
    line->setText(LineCounted, ui->编辑框1->text());
    line->setText(LineReturned, ui->编辑框3->text());
    // Loss is counted plus returned minus book, so a shortage is negative: book 10, counted 7 and
    // returned 2 give -1.
    line->setText(LineLoss, Plain(ToNumber(line->text(LineCounted)) + ToNumber(line->text(LineReturned))
                                  - ToNumber(line->text(LineBook))));
}

void WorkshopWindow::DeleteHolding()
{
    QTreeWidgetItem *line = ui->框->currentItem();
    if (!line) return;
    const int record = line->data(LineItem, kRecordRole).toInt();
    bool deleted = false;
    {
        // The action's scope ends before any message box, so the store is released while the user
        // reads it. An action that cannot start returns without a message.
        UserAction action({G().data.workshopStoreSource});
        if (!action.ok()) return;
        // The listed workshop, item and book quantity go along with the record number. A false
        // result commits nothing and leads to the message below.
        deleted = DeleteWorkshopHolding(record, ui->编辑框8->text(), line->text(LineItem), line->text(LineBook));
        // A failed commit returns before the line is removed, so the list still shows the holding.
        if (deleted && !action.commit()) return;
    }
    if (!deleted) {
        MessageBox(QStringLiteral("该车间库存记录已变动，请重新选择车间后再删除！"));
        return;
    }
    delete line;
    // The records behind the deleted one moved up by one.
    for (int i = 0, n = ui->框->topLevelItemCount(); i < n; ++i) {
        QTreeWidgetItem *other = ui->框->topLevelItem(i);
        const int k = other->data(LineItem, kRecordRole).toInt();
        // Example: deleting record 3 turns records 4 and 5 into 3 and 4, while records 1 and 2
        // keep their numbers.
        if (k > record) other->setData(LineItem, kRecordRole, k - 1);
    }
    UpdateTotals();
}

void WorkshopWindow::ProcessCount()
{
    // Each line reaches BookWorkshopCount with its record number and its item, book, counted,
    // returned and loss texts as shown.
    QVector<WorkshopCountLine> lines;
    for (int i = 0, n = ui->框->topLevelItemCount(); i < n; ++i) {
        const QTreeWidgetItem *l = ui->框->topLevelItem(i);
        lines.push_back({l->data(LineItem, kRecordRole).toInt(), l->text(LineItem), l->text(LineBook),
                         l->text(LineCounted), l->text(LineReturned), l->text(LineLoss)});
    }
    const Globals &g = G();
    QString refusal;
    {
        // All four sources are held under one action and committed together, only when
        // BookWorkshopCount returns no refusal.
        UserAction action({g.data.workshopStoreSource, g.data.workshopLossSource, g.data.batchSource, g.data.stockSource});
        if (!action.ok()) return;
        refusal = BookWorkshopCount(ui->编辑框8->text(), ui->日期框1->date(), lines, [this](int p) { setProgress(p); });
        if (refusal.isEmpty() && !action.commit()) return;
    }
    if (!refusal.isEmpty()) { // shown once the files are free again
        MessageBox(refusal);
        return;
    }

    // Printing needs a print source and a layout that loads; the count has already been committed
    // either way.
    if (g.data.printSource && LoadLayout(g.data.printSource, kLayout)) {
        ApplyPrintSettings(g.data.printSource);
        // FillCountSheet reads the lines and totals still shown, so it must run before
        // ListWorkshop below replaces them with the store's state.
        FillCountSheet();
        ShowPrintPreview(g.data.printGrid);
    } else {
        MessageBox(QStringLiteral("车间盘点已处理，但打印格式文件 ") + kLayout + QStringLiteral(" 无法读取，盘点表未能打印！"));
    }
    setProgress(0);
    // Relisting shows the holdings as booked and resets counted, returned and loss.
    ListWorkshop(ui->编辑框8->text());
}

void WorkshopWindow::FillCountSheet()
{
    DataSource *sheet = G().data.printSource;
    // Header cells: the date and the workshop on row 2, the line count and the book total from
    // 编辑框5 and 编辑框4 on row 3, both in columns 2 and 4.
    sheet->setCell(2, 2, DateText(ui->日期框1->date()));
    sheet->setCell(2, 4, ui->编辑框8->text());
    sheet->setCell(3, 2, ui->编辑框5->text());
    sheet->setCell(3, 4, ui->编辑框4->text());
    // Each line fills the layout's open row and opens the next one below it.
    for (int i = 1, m = ui->框->topLevelItemCount(); i <= m; ++i) {
        const QTreeWidgetItem *line = ui->框->topLevelItem(i - 1);
        sheet->appendRows(1);
        for (int c = 1; c <= 5; ++c) sheet->sheet().formatRef(i + 5, c).borders = BorderAll;
        sheet->sheet().setRowHeight(i + 4, 60);
        sheet->setCell(i + 4, 1, line->text(LineItem));
        sheet->setCell(i + 4, 2, line->text(LineName));
        // Only the counted quantity is reformatted with two decimals; loss and returned are copied
        // as the list shows them.
        sheet->setCell(i + 4, 3, Fixed2(ToNumber(line->text(LineCounted))));
        sheet->setCell(i + 4, 4, line->text(LineLoss));
        sheet->setCell(i + 4, 5, line->text(LineReturned));
        for (int c = 3; c <= 5; ++c) sheet->sheet().formatRef(i + 4, c).alignment = Qt::AlignRight | Qt::AlignVCenter;
    }
}

void WorkshopWindow::ShowLineDetail()
{
    // Does nothing when no line is current.
    if (const QTreeWidgetItem *line = ui->框->currentItem()) OpenItemDetail(line->text(LineItem));
}

} // namespace orv
