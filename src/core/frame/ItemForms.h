#pragma once
#include "core/frame/ModuleWindowFrame.h"
// What the item master and the item picker share: their boxes, the category and item tree,
// the series list, the masking of the confidential boxes and the deletion of an item; plus the
// drawn frame and the focus and key hooks of the item windows.
#include "core/state/Globals.h"

#include <QObject>
#include <QString>
#include <functional>

class QComboBox;
class QEvent;
class QLineEdit;
class QPainter;
class QProgressBar;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace orv {

class DataSource;

// The boxes of one item, by unit (the same units in the master and the picker).
struct ItemBoxes {
    QLineEdit *e1, *e17, *e16, *e12, *e11, *e15, *e14, *e13, *e3, *e5, *e6, *e7, *e8, *e9;
    QComboBox *c4, *c3, *c1, *c6, *c2;
};

template <typename UiT>
ItemBoxes BoxesOf(UiT &ui)
{
    return ItemBoxes{ui.编辑框1, ui.编辑框17, ui.编辑框16, ui.编辑框12, ui.编辑框11, ui.编辑框15, ui.编辑框14,
                     ui.编辑框13, ui.编辑框3,  ui.编辑框5,  ui.编辑框6,  ui.编辑框7,  ui.编辑框8,  ui.编辑框9,
                     ui.组合框4,  ui.组合框3,  ui.组合框1,  ui.组合框6,  ui.组合框2};
}

// Empties the boxes that showing an item empties (not the series, unit of measure and 编辑框3).
void ClearItemBoxes(const ItemBoxes &b);
// Empties every box, the series, unit of measure and 编辑框3 too (after the item was deleted).
void ClearAllItemBoxes(const ItemBoxes &b);
// Writes the members into the boxes. packageUnitAlways: "/" + packageUnit even when empty.
void FillItemBoxes(const ItemBoxes &b, const StockItemRecord &item, bool packageUnitAlways);

// Fills a combo box's list with one column of every row of a data source, in file order.
void FillNameList(QComboBox *box, DataSource *source, int column = 1);
// Series list: the 系列 series of the category; the series shown stays.
void FillSeriesList(QComboBox *box, const QString &category);
// Without confidentialRight both boxes show twenty asterisks and become read-only.
void MaskSecretBoxes(QLineEdit *a, QLineEdit *b);

// Category nodes (file order of 分类) with their item numbers (file order of 库存库) below;
// the progress bar counts the items added and returns to 0.
void BuildCategoryTree(QTreeWidget *tree, QProgressBar *progress);
// An item node is one with a parent; category nodes have none.
bool IsItemNode(const QTreeWidgetItem *node);

// The number of 批号库 rows of an item.
int CountBatchRows(const QString &itemNumber);
// Deletes every 批号库 row of the item (exact item number).
void DeleteItemBatches(const QString &itemNumber);
// The delete action of the item windows: shownNumber is 编辑框1, number 编辑框2. Asks, deletes the
// first 库存库 row and the batches of the number, runs rebuildTree and reports. True when deleted.
bool DeleteStockItemAsked(const QString &shownNumber, const QString &number, const std::function<void()> &rebuildTree);

// Calls handlers on focus and key events of units. A focus change caused by another window
// (a message box, a popup list) is not a lost or got focus of the unit.
class UnitHooks : public QObject {
public:
    explicit UnitHooks(QObject *parent) : QObject(parent) {}
    void onLostFocus(QWidget *unit, std::function<void()> handler);
    void onGotFocus(QWidget *unit, std::function<void()> handler);
    // handler(Windows key code) on key down; returns true when it took the key.
    void onKeyDown(QWidget *unit, std::function<bool(int)> handler);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Hook {
        QObject *unit;
        int type;
        std::function<bool(QEvent *)> run;
    };
    QList<Hook> hooks_;
    bool running_ = false;
};

} // namespace orv
