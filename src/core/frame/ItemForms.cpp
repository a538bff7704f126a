/*
 * Holds what the item windows share: filling and clearing one item's boxes through an ItemBoxes
 * bundle, combo lists read from data sources, masking of the confidential boxes, the category tree
 * built from categorySource and stockSource, and batch row counting and deletion.
 * DeleteStockItemAsked asks first, then deletes the item row and its batches inside one UserAction
 * before it reports. UnitHooks is one event filter for many units: it keeps a list of (unit, event
 * type, handler) entries and runs the matching ones. Data rows are read 1-based from the G().data
 * sources.
 */
#include "core/frame/ItemForms.h"

#include "core/state/Columns.h"
#include "core/frame/Frame.h"
#include "platform/store/DataSource.h"
#include "platform/store/UserAction.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Keys.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QProgressBar>
#include <QStyle>
#include <QTreeWidget>
#include <algorithm>

namespace orv {

namespace {
// Shown instead of the confidential texts.
const QString kMask = QString(20, QLatin1Char('*'));
}

void ClearItemBoxes(const ItemBoxes &b)
{
    // e3, c3 and c6 are left alone here; ClearAllItemBoxes clears them too.
    for (QLineEdit *e : {b.e1, b.e17, b.e16, b.e12, b.e11, b.e15, b.e14, b.e13, b.e5, b.e6, b.e7, b.e8, b.e9})
        e->clear();
    for (QComboBox *c : {b.c4, b.c1, b.c2}) c->setEditText(QString());
}

void ClearAllItemBoxes(const ItemBoxes &b)
{
    ClearItemBoxes(b);
    b.e3->clear();
    for (QComboBox *c : {b.c3, b.c6}) c->setEditText(QString());
}

// e3 and c6 both receive unitOfMeasure. When packageUnit is empty and packageUnitAlways is false,
// c2 keeps whatever text it had.
void FillItemBoxes(const ItemBoxes &b, const StockItemRecord &it, bool packageUnitAlways)
{
    b.e1->setText(it.itemNumber);
    b.c4->setEditText(it.category);
    b.e13->setText(it.quantity);
    b.e17->setText(it.itemName);
    b.e12->setText(it.unitPrice);
    if (packageUnitAlways || !it.packageUnit.isEmpty()) b.c2->setEditText(QLatin1Char('/') + it.packageUnit);
    b.e11->setText(it.defaultBatch);
    b.c1->setEditText(it.origin);
    b.c6->setEditText(it.unitOfMeasure);
    b.e14->setText(it.description);
    b.e15->setText(it.packageSize);
    b.e16->setText(it.density);
    b.c3->setEditText(it.series);
    b.e9->setText(it.confidentialInfo1);
    b.e5->setText(it.confidentialInfo2);
    b.e6->setText(it.latestPrice);
    b.e7->setText(it.upperStockLimit);
    b.e8->setText(it.lowerStockLimit);
    b.e3->setText(it.unitOfMeasure);
    // Long texts show their beginning, not their end.
    for (QLineEdit *e : {b.e1, b.e17, b.e16, b.e12, b.e11, b.e15, b.e14, b.e13, b.e3, b.e5, b.e6, b.e7, b.e8, b.e9})
        e->setCursorPosition(0);
    for (QComboBox *c : {b.c4, b.c3, b.c1, b.c6, b.c2})
        if (c->lineEdit()) c->lineEdit()->setCursorPosition(0);
}

// Clearing an editable combo also wipes its edit text, so the shown text is saved and put back. A
// null source leaves the box untouched.
void FillNameList(QComboBox *box, DataSource *source, int column)
{
    if (!source) return;
    const QString text = box->currentText();
    QStringList names;
    for (int r = 1; r <= source->rowCount(); ++r) names << source->cell(r, column);
    box->clear();
    box->addItems(names);
    box->setEditText(text);
}

// Without a series source the list stays empty, but the shown text is still restored.
void FillSeriesList(QComboBox *box, const QString &category)
{
    const QString shown = box->currentText();
    box->clear();
    if (DataSource *s = G().data.seriesSource)
        for (const KeyRow &r : s->rowsWhere(SeriesCol::categoryName, category)) box->addItem(r.cell(SeriesCol::seriesName));
    box->setEditText(shown);
}

void MaskSecretBoxes(QLineEdit *a, QLineEdit *b)
{
    // With the right, nothing changes; boxes masked earlier are not made editable again here.
    if (G().session.currentUser.confidentialRight) return;
    for (QLineEdit *e : {a, b}) {
        e->setText(kMask);
        e->setReadOnly(true);
    }
}

bool IsItemNode(const QTreeWidgetItem *node) { return node && node->parent(); }

void BuildCategoryTree(QTreeWidget *tree, QProgressBar *progress)
{
    // Blocking the tree's signals keeps clear() and the new nodes from firing the tree's selection
    // handlers.
    const QSignalBlocker block(tree);
    // Long category names and item numbers scroll sideways instead of being cut off.
    tree->header()->setStretchLastSection(false);
    tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    tree->clear();
    DataSource *cats = G().data.categorySource;
    DataSource *stock = G().data.stockSource;
    if (!cats || !stock) return;
    const QIcon folder = tree->style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon file = tree->style()->standardIcon(QStyle::SP_FileIcon);
    QList<QTreeWidgetItem *> nodes;
    // Two categories with the same name give two nodes, and each receives every item of that name.
    for (int r = 1; r <= cats->rowCount(); ++r) {
        auto *node = new QTreeWidgetItem(tree, {cats->cell(r, CategoryCol::categoryName)});
        node->setIcon(0, folder);
        nodes << node;
    }
    const int total = stock->rowCount();
    int added = 0;
    for (QTreeWidgetItem *node : std::as_const(nodes)) {
        const QString name = node->text(0);
        // An item whose category matches no node is neither shown nor counted, so the bar can stop
        // short of 100.
        for (const KeyRow &r : stock->rowsWhere(StockCol::category, name)) {
            auto *leaf = new QTreeWidgetItem(node, {r.cell(StockCol::itemNumber)});
            leaf->setIcon(0, file);
            ++added;
            // The qint64 product avoids int overflow; for example, 3 of 8 items gives 37.
            if (progress && total > 0) progress->setValue(int(qint64(added) * 100 / total));
        }
        node->setExpanded(true);
    }
    if (!nodes.isEmpty()) nodes.first()->setExpanded(true);
    if (progress) progress->setValue(0);
}

int CountBatchRows(const QString &itemNumber)
{
    DataSource *b = G().data.batchSource;
    // A missing batch source counts as zero rows.
    return b ? int(b->rowsWhere(BatchCol::itemNumber, itemNumber).size()) : 0;
}

void DeleteItemBatches(const QString &itemNumber)
{
    DataSource *b = G().data.batchSource;
    if (!b) return;
    b->deleteWhere(BatchCol::itemNumber, itemNumber);
}

bool DeleteStockItemAsked(const QString &shownNumber, const QString &number, const std::function<void()> &rebuildTree)
{
    // An empty shown number returns false without asking.
    if (shownNumber.isEmpty()) return false;
    // Any answer other than 0 from AskOkCancel cancels the deletion.
    if (AskOkCancel(QStringLiteral("确定删除 ") + number + QStringLiteral(" 原料吗？")) != 0) return false;
    DataSource *stock = G().data.stockSource;
    int row = 0;
    {
        // The item row and its batches go together or not at all.
        UserAction action({stock, G().data.batchSource});
        // If the action cannot start, the function returns false with no message.
        if (!action.ok()) return false;
        row = number.isEmpty() || !stock ? 0 : stock->findFirst(StockCol::itemNumber, number);
        if (row) {
            stock->deleteRows(row, 1);
            DeleteItemBatches(number);
            // A failed commit returns false with no message and no tree rebuild.
            if (!action.commit()) return false;
        }
    }
    // Reached when the number is empty, the source is missing or no row matches.
    if (!row) {
        MessageBox(number + QStringLiteral("不存在，删除失败！"));
        return false;
    }
    if (rebuildTree) rebuildTree();
    MessageBox(QStringLiteral("记录已被删除！"));
    return true;
}

// ---- hooks ----
namespace {
// Focus changes caused by window activation or a popup are filtered out, so a message box or a
// dropdown does not fire the unit's handlers.
bool FromAnotherWindow(QEvent *e)
{
    const Qt::FocusReason why = static_cast<QFocusEvent *>(e)->reason();
    return why == Qt::ActiveWindowFocusReason || why == Qt::PopupFocusReason;
}
} // namespace

void UnitHooks::onLostFocus(QWidget *unit, std::function<void()> handler)
{
    unit->installEventFilter(this);
    // The focus handler returns false, so the unit still processes its own focus event.
    hooks_.append({unit, QEvent::FocusOut, [h = std::move(handler)](QEvent *e) {
                       if (!FromAnotherWindow(e)) h();
                       return false;
                   }});
}

void UnitHooks::onGotFocus(QWidget *unit, std::function<void()> handler)
{
    unit->installEventFilter(this);
    hooks_.append({unit, QEvent::FocusIn, [h = std::move(handler)](QEvent *e) {
                       if (!FromAnotherWindow(e)) h();
                       return false;
                   }});
}

void UnitHooks::onKeyDown(QWidget *unit, std::function<bool(int)> handler)
{
    unit->installEventFilter(this);
    hooks_.append({unit, QEvent::KeyPress, [h = std::move(handler)](QEvent *e) {
                       // Keys that KeyCode maps to 0 never reach the handler. A handler that
                       // returns true consumes the key, and the unit never sees it.
                       const int code = KeyCode(static_cast<QKeyEvent *>(e));
                       return code != 0 && h(code);
                   }});
}

// Hooks run in the order they were registered. Every matching focus hook runs, but the first key
// hook that takes the key stops the rest.
bool UnitHooks::eventFilter(QObject *watched, QEvent *event)
{
    // A handler that shows a message box moves the focus again: no re-entry.
    if (running_) return false;
    for (const Hook &h : std::as_const(hooks_)) {
        if (h.unit != watched || h.type != event->type()) continue;
        // The flag covers every unit of this object, so any event that arrives while a handler
        // runs goes past unhandled.
        running_ = true;
        const bool taken = h.run(event);
        running_ = false;
        if (taken) return true;
    }
    return false;
}

} // namespace orv
