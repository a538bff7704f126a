/*
 * Window that gathers inspection lines in 框 and books them together through BookInspection. The
 * source item comes from the picker or from 编辑框2 (looked up when it loses the focus), which fills
 * the name, unit and batch list; choosing a batch shows its quantity. AddInspectionLine checks the
 * entry and, when the target number is already in 库存库, asks before mixing and takes that item's
 * category. ProcessInspectionList copies the lines and books them inside one UserAction on the
 * batch and stock files. The form is cleared only after a commit.
 */
#include "movements/windows/InspectionWindow.h"

#include "ui_InspectionWindow.h"

#include "core/books/SlipNumbers.h"
#include "core/books/Stock.h"
#include "core/frame/Frame.h"
#include "core/frame/ItemForms.h"
#include "core/frame/ItemPicker.h"
#include "core/state/Columns.h"
#include "core/state/Globals.h"
#include "movements/books/Inspection.h"
#include "movements/books/NumberEntry.h"
#include "movements/windows/MovementLook.h"
#include "platform/store/DataSource.h"
#include "platform/store/Services.h"
#include "platform/store/Text.h"
#include "platform/store/UserAction.h"
#include "platform/ui/EntryLimit.h"

#include <QHeaderView>

namespace orv {

namespace {

// 框 columns.
enum { LineItem, LineName, LineBatch, LineQuantity, LineCategory, LineTarget, LineRemark, LineColumns };

} // namespace

InspectionWindow::InspectionWindow(QWidget *parent)
    : ModuleWindow({QStringLiteral("质检管理"), ModuleId::Inspection, Placement::OnCreation}, parent),
      ui(std::make_unique<Ui::InspectionWindow>())
{
    ui->setupUi(this);
    ApplyMovementLook(this);
    // Seven widths, one per column in the enum order up to LineColumns.
    const int widths[] = {110, 140, 80, 80, 80, 80, 150};
    for (int c = 0; c < LineColumns; ++c) ui->框->setColumnWidth(c, widths[c]);
    ui->框->headerItem()->setTextAlignment(LineQuantity, Qt::AlignRight);
    ConnectColumnSort(ui->框, &Globals::SortStates::inspectionSortStates);
    ui->日期框1->setDate(Today());
    // The next 质检 slip number, shown in 编辑框1.
    ui->编辑框1->setText(NextSlipNumber(QStringLiteral("质检")));
    MakeNumberBox(ui->编辑框5);
    // The item number and remark boxes refuse characters outside GBK.
    for (QLineEdit *box : {ui->编辑框2, ui->编辑框3}) RefuseOutsideGbk(box);
    LimitEntryBytes(ui->编辑框6, kItemNumberBytes); // the new item number

    // Deleted first in the destructor, so focus changes during teardown run no look-up.
    hooks_ = new UnitHooks(this);
    hooks_->onLostFocus(ui->编辑框2, [this] { LookUpItem(); });
    connect(ui->图形按钮2, &QToolButton::clicked, this, &QWidget::close);
    connect(ui->按钮11, &QToolButton::clicked, this, &InspectionWindow::PickItem);
    connect(ui->组合框2, &QComboBox::activated, this, &InspectionWindow::ChooseBatch);
    connect(ui->按钮1, &QPushButton::clicked, this, &InspectionWindow::AddInspectionLine);
    connect(ui->按钮3, &QPushButton::clicked, this, &InspectionWindow::DeleteLine);
    connect(ui->按钮2, &QPushButton::clicked, this, &InspectionWindow::ProcessInspectionList);
}

InspectionWindow::~InspectionWindow()
{
    // No look-up from focus changes while the children are torn down.
    delete hooks_;
}

// The panel of the input boxes is repainted whenever the window comes to the front: the category
// box is refilled then, showing its first entry.
void InspectionWindow::gotFocus() { FillCategories(); }

void InspectionWindow::FillCategories()
{
    ui->组合框1->clear();
    FillNameList(ui->组合框1, G().data.categorySource, CategoryCol::categoryName);
    // The first category is selected, or none when the category file gives no names.
    ui->组合框1->setCurrentIndex(ui->组合框1->count() > 0 ? 0 : -1);
}

void InspectionWindow::FillSourceBoxes()
{
    const StockItemRecord &item = G().items.currentItem;
    ui->编辑框2->setText(item.itemNumber);
    ui->编辑框4->setText(item.itemName);
    ui->编辑框7->setText(item.unitOfMeasure);
    ui->组合框2->clear();
    const DataSource *batches = G().data.batchSource;
    // Each 批号库 row of the item in 编辑框2 adds its batch number, in row order.
    for (const KeyRow &r : batches->rowsWhere(BatchCol::itemNumber, ui->编辑框2->text()))
        ui->组合框2->addItem(r.cell(BatchCol::batchNumber));
}

void InspectionWindow::PickItem()
{
    OpenItemPicker();
    // Fills the boxes from G().items.currentItem as the picker leaves it.
    FillSourceBoxes();
}

void InspectionWindow::LookUpItem()
{
    LoadCurrentItem(ui->编辑框2->text());
    FillSourceBoxes();
}

void InspectionWindow::ChooseBatch()
{
    // The quantity shown can still be edited before the line is added.
    ui->编辑框5->setText(BatchQuantity(ui->编辑框2->text(), ui->组合框2->currentText()));
}

void InspectionWindow::AddInspectionLine()
{
    const QString quantity = ui->编辑框5->text();
    // The quantity must be a plain decimal above kTolerance, so zero and negative quantities are
    // refused along with empty boxes.
    if (ui->编辑框2->text().isEmpty() || quantity.isEmpty() || ui->编辑框6->text().isEmpty()
        || ui->组合框1->currentText().isEmpty() || ui->组合框2->currentText().isEmpty() || !IsPlainDecimal(quantity)
        || ToNumber(quantity) <= kTolerance) {
        MessageBox(QStringLiteral("记录填写不完全!"));
        return;
    }
    const QString target = ui->编辑框6->text();
    // The body runs once for each 库存库 row with the target number; with no such row the line is a
    // renumbering and keeps the chosen category.
    for (const KeyRow &r : G().data.stockSource->rowsWhere(StockCol::itemNumber, target)) {
        Q_UNUSED(r);
        if (AskOkCancel(QStringLiteral("库存编号重名,若选择确定则混合该编号的数量，对同批号则混合该批号数量，"
                                       "对无相同批号的情况则自动添加该批号! 是否确定混合？"))
            != 0)
            return;
        // After this the current item is the target, so the line's name column shows the target's
        // name.
        LoadCurrentItem(target);
        const QString category = G().items.currentItem.category;
        // The target's category is added to the box when missing, so the line can carry it.
        if (ui->组合框1->findText(category) < 0) ui->组合框1->addItem(category);
        ui->组合框1->setCurrentIndex(ui->组合框1->findText(category));
    }
    auto *line = new QTreeWidgetItem(ui->框, {ui->编辑框2->text(), G().items.currentItem.itemName, ui->组合框2->currentText(),
                                              Fixed2(ToNumber(quantity)), ui->组合框1->currentText(), target,
                                              ui->编辑框3->text()});
    line->setTextAlignment(LineQuantity, Qt::AlignRight | Qt::AlignVCenter);
    ui->框->scrollToItem(line);
}

void InspectionWindow::DeleteLine()
{
    const QList<QTreeWidgetItem *> selected = ui->框->selectedItems();
    // Only the first selected line is removed; deleting the item takes it out of the tree.
    if (!selected.isEmpty()) delete selected.first();
}

void InspectionWindow::ProcessInspectionList()
{
    const int n = ui->框->topLevelItemCount();
    if (n == 0) {
        MessageBox(QStringLiteral("没有质检验记录!"));
        return;
    }
    QVector<InspectionLine> lines;
    for (int i = 0; i < n; ++i) {
        const QTreeWidgetItem *l = ui->框->topLevelItem(i);
        lines.push_back({l->text(LineItem), l->text(LineName), l->text(LineBatch), l->text(LineQuantity),
                         l->text(LineCategory), l->text(LineTarget), l->text(LineRemark)});
    }
    QString refusal;
    {
        // The batch and stock files are held for the whole booking; when they cannot be taken,
        // nothing is booked and the form stays.
        UserAction action({G().data.batchSource, G().data.stockSource});
        if (!action.ok()) return;
        refusal = BookInspection(lines);
        // Committed only when BookInspection refused nothing; a failed commit leaves the form as
        // it was.
        if (refusal.isEmpty() && !action.commit()) return;
    }
    if (!refusal.isEmpty()) { // shown once the files are free again
        MessageBox(refusal);
        return;
    }
    // Form cleared only after a successful commit.
    ui->框->clear();
    for (QLineEdit *box : {ui->编辑框2, ui->编辑框3, ui->编辑框4, ui->编辑框5, ui->编辑框6, ui->编辑框7}) box->clear();
    ui->组合框1->setCurrentIndex(-1);
    ui->组合框2->clear();
    MessageBox(QStringLiteral("操作成功！"));
}

} // namespace orv
