/*
 * Provides two modal windows around the stock items. BatchItemWindow lists categories and items in
 * a tree: selecting an item node copies its number into the hidden number box and shows the item
 * through ShowPickerItem, while activating the node or pressing the take button loads that number
 * as the current item and closes. ItemDetailWindow fills read-only boxes from G().items.detailItem
 * and lists that item's batch rows. InstallItemPickers registers both windows, each run modally on
 * the stack, as the pickers for PickerId::Item and PickerId::ItemDetail.
 */
#include "core/windows/ItemPickerWindows.h"

#include "core/state/Columns.h"
#include "core/frame/ItemPicker.h"
#include "core/frame/Frame.h"
#include "core/frame/Modules.h"
#include "core/books/Stock.h"
#include "platform/store/DataSource.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Keys.h"
#include "platform/store/Text.h"
#include "ui_BatchItemWindow.h"
#include "ui_ItemDetailWindow.h"

#include <QHeaderView>
#include <QShowEvent>

namespace orv {

// ---- BatchItemWindow ----

BatchItemWindow::BatchItemWindow(QWidget *parent)
    : ModuleWindow({QStringLiteral("选择库存编号"), std::nullopt, Placement::None}, parent),
      ui_(std::make_unique<Ui::BatchItemWindow>()), hooks_(new UnitHooks(this))
{
    ui_->setupUi(this);
    setWindowTitle(QStringLiteral("选择库存编号"));
    // boxes_ gathers the form's item boxes so ClearItemBoxes and FillItemBoxes can handle them
    // together.
    boxes_ = BoxesOf(*ui_);
    setAmountsRightUnits({ui_->编辑框6, ui_->编辑框12});
    auto &u = *ui_;
    // The number box stays hidden; only tree picks set its text, and ShowPickerItem and take read
    // it back.
    u.编辑框2->hide();
    u.组合框2->setEditText(QString()); // no package unit before an item is shown

    connect(u.树, &QTreeWidget::currentItemChanged, this, [this] { onTreeSelection(); });
    connect(u.树, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *n) { onTreeActivated(n); });
    // Delete is reported as handled even on a category node, where it deletes nothing; every other
    // key returns false.
    hooks_->onKeyDown(u.树, [this](int key) {
        if (key != kKeyDelete) return false;
        if (IsItemNode(ui_->树->currentItem())) deleteShownItem();
        return true;
    });
    hooks_->onLostFocus(u.编辑框2, [this] { ShowPickerItem(); });
    // The series list is refilled on each focus from the category shown at that moment, so it
    // follows a changed category.
    hooks_->onGotFocus(u.组合框3, [this] { FillSeriesList(ui_->组合框3, ui_->组合框4->currentText()); });
    connect(u.按钮1, &QPushButton::clicked, this, &BatchItemWindow::take);
    connect(u.按钮3, &QPushButton::clicked, this, &BatchItemWindow::BuildPickerTree);
    connect(u.图形按钮1, &QToolButton::clicked, this, &QWidget::close);
    CloseOnEscape(this);

    PlaceChildWindow(this);
    u.树->setFocus();
}

BatchItemWindow::~BatchItemWindow() = default;

void BatchItemWindow::showEvent(QShowEvent *e)
{
    ModuleWindow::showEvent(e);
    // A show event from the window system, such as a restore, keeps the tree and lists as they
    // are; only a show requested by the program rebuilds them.
    if (e->spontaneous()) return;
    BuildPickerTree();
    FillNameList(ui_->组合框4, G().data.categorySource);
    FillNameList(ui_->组合框1, G().data.originSource);
    FillNameList(ui_->组合框6, G().data.measureUnitSource);
    MaskSecretBoxes(ui_->编辑框5, ui_->编辑框9);
}

void BatchItemWindow::BuildPickerTree() { BuildCategoryTree(ui_->树, ui_->进度条1); }

void BatchItemWindow::ShowPickerItem()
{
    ClearItemBoxes(boxes_);
    // A missing number still refills the cleared boxes from G().items.currentItem after the
    // message.
    if (LoadCurrentItem(ui_->编辑框2->text()) == -1) MessageBox(QStringLiteral("该记录不存在!"));
    FillItemBoxes(boxes_, G().items.currentItem, true);
    MaskSecretBoxes(ui_->编辑框5, ui_->编辑框9);
}

void BatchItemWindow::onTreeSelection()
{
    QTreeWidgetItem *node = ui_->树->currentItem();
    // A category node changes nothing, so the boxes keep the item shown last.
    if (!IsItemNode(node)) return;
    ui_->编辑框2->setText(node->text(0));
    ShowPickerItem();
}

void BatchItemWindow::onTreeActivated(QTreeWidgetItem *node)
{
    // A category node only opens or closes; it is no pick.
    if (!IsItemNode(node)) return;
    ui_->编辑框2->setText(node->text(0));
    ShowPickerItem();
    LoadCurrentItem(ui_->编辑框2->text());
    close();
}

void BatchItemWindow::take()
{
    // With no item picked, the take button leaves the window open.
    if (ui_->编辑框2->text().isEmpty()) return;
    LoadCurrentItem(ui_->编辑框2->text());
    close();
}

void BatchItemWindow::deleteShownItem()
{
    // Without the item right, Delete does nothing and shows no message.
    if (!G().session.currentUser.itemRight) return;
    // The tree is rebuilt through the callback; a false return leaves the boxes and number as they
    // were.
    if (!DeleteStockItemAsked(ui_->编辑框1->text(), ui_->编辑框2->text(), [this] { BuildPickerTree(); })) return;
    // The deleted item can no longer be taken.
    ClearAllItemBoxes(boxes_);
    ui_->编辑框2->clear();
    MaskSecretBoxes(ui_->编辑框5, ui_->编辑框9);
}

// ---- ItemDetailWindow ----

ItemDetailWindow::ItemDetailWindow(QWidget *parent)
    : ModuleWindow({QStringLiteral("库存详细信息"), std::nullopt, Placement::None, QSize(580, 375)}, parent),
      ui_(std::make_unique<Ui::ItemDetailWindow>())
{
    ui_->setupUi(this);
    setWindowTitle(QStringLiteral("库存详细信息"));
    setAmountsRightUnits({ui_->编辑框6, ui_->编辑框12});
    // Opens at a fixed screen position, with the size given to ModuleWindow.
    move(50, 50);
    const QColor grey(236, 236, 236);
    // Every line edit on 画板3 becomes read-only with a grey background, as the window only shows
    // data.
    for (QLineEdit *e : ui_->画板3->findChildren<QLineEdit *>()) {
        e->setReadOnly(true);
        QPalette p = e->palette();
        p.setColor(QPalette::Base, grey);
        e->setPalette(p);
    }
    ui_->批号框->header()->setSectionsClickable(false);
    ui_->批号框->setColumnWidth(0, 200);
    ui_->批号框->setColumnWidth(1, 160);
    connect(ui_->图形按钮1, &QToolButton::clicked, this, &QWidget::close);
    CloseOnEscape(this);
    // The boxes are filled once, in the constructor, so detailItem must hold the item before the
    // window is created.
    ShowItemDetail();
}

ItemDetailWindow::~ItemDetailWindow() = default;

void ItemDetailWindow::ShowItemDetail()
{
    const StockItemRecord &d = G().items.detailItem;
    auto &u = *ui_;
    u.编辑框1->setText(d.itemNumber);
    u.编辑框17->setText(d.itemName);
    u.编辑框21->setText(d.category + QLatin1Char(' ') + d.series);
    u.编辑框19->setText(d.origin);
    // Joins size, unit and package unit: "25", "kg" and "袋" show as "25kg/袋".
    u.编辑框15->setText(d.packageSize + d.unitOfMeasure + QLatin1Char('/') + d.packageUnit);
    u.编辑框16->setText(d.density);
    u.编辑框12->setText(d.unitPrice);
    u.编辑框13->setText(d.quantity + d.unitOfMeasure);
    u.编辑框14->setText(d.description);
    u.编辑框9->setText(d.confidentialInfo1);
    u.编辑框5->setText(d.confidentialInfo2);
    u.编辑框6->setText(d.latestPrice);
    u.编辑框7->setText(d.upperStockLimit);
    u.编辑框8->setText(d.lowerStockLimit);

    u.批号框->clear();
    const QString number = u.编辑框1->text();
    // The price column is filled only when priceRight is exactly 1; otherwise each row shows an
    // empty price.
    const bool prices = G().session.currentUser.priceRight == 1;
    // Without a batch source the batch list stays empty.
    if (DataSource *b = G().data.batchSource) {
        for (const KeyRow &r : b->rowsWhere(BatchCol::itemNumber, number)) {
            const QString price =
                prices ? QStringLiteral("￥") + Fixed2(ToNumber(r.cell(BatchCol::unitPrice))) : QString();
            new QTreeWidgetItem(u.批号框, {r.cell(BatchCol::batchNumber), r.cell(BatchCol::quantity), price});
        }
    }
    MaskSecretBoxes(u.编辑框9, u.编辑框5);
    // Moves each cursor to the start, so long texts show from their beginning.
    for (QLineEdit *e : u.画板3->findChildren<QLineEdit *>()) e->setCursorPosition(0);
}

// ---- entry points ----

void InstallItemPickers()
{
    // The picker is registered with Modules under ModuleId::BatchItem while it runs; the detail
    // window is not.
    SetPicker(PickerId::Item, [] {
        BatchItemWindow picker;
        Modules::Track(ModuleId::BatchItem, &picker);
        RunModal(&picker);
    });
    SetPicker(PickerId::ItemDetail, [] {
        ItemDetailWindow detail;
        RunModal(&detail);
    });
}

} // namespace orv
