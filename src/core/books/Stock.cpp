/*
 * Keeps item stock in the stock source and its batches in the batch source. LoadInto and
 * SaveCurrentItem move an item row to and from a global StockItemRecord through the kMembers
 * table. AddToBatch, ReturnToBatch and TakeFromBatch each change batch rows inside a UserAction on
 * the batch source. RecalcItemStock then sums an item's batches into the item row's quantity and
 * value-weighted price. Batch rows are reached through the item-number index in file order, and
 * the first row matching both item and batch is the one that is changed.
 */
#include "core/books/Stock.h"

#include "core/state/Columns.h"
#include "core/state/Globals.h"
#include "platform/store/DataSource.h"
#include "platform/store/Services.h"
#include "platform/store/Text.h"
#include "platform/store/UserAction.h"

#include <array>
#include <cmath>

namespace orv {

namespace {

// 批号库 columns.
constexpr int kBatchItem = BatchCol::itemNumber;
constexpr int kBatchName = BatchCol::batchNumber;
constexpr int kBatchQuantity = BatchCol::quantity;
constexpr int kBatchPrice = BatchCol::unitPrice;

// StockItemRecord members in member order, each with its 库存库 column.
struct MemberColumn {
    QString StockItemRecord::*member;
    int column;
};
// Loading and saving both walk this table, so a StockItemRecord member is read or written only
// once it has an entry here.
constexpr std::array<MemberColumn, 18> kMembers{{
    {&StockItemRecord::itemNumber, StockCol::itemNumber},
    {&StockItemRecord::category, StockCol::category},
    {&StockItemRecord::quantity, StockCol::quantity},
    {&StockItemRecord::itemName, StockCol::itemName},
    {&StockItemRecord::unitPrice, StockCol::unitPrice},
    {&StockItemRecord::packageUnit, StockCol::packageUnit},
    {&StockItemRecord::defaultBatch, StockCol::defaultBatch},
    {&StockItemRecord::origin, StockCol::origin},
    {&StockItemRecord::unitOfMeasure, StockCol::unitOfMeasure},
    {&StockItemRecord::description, StockCol::description},
    {&StockItemRecord::packageSize, StockCol::packageSize},
    {&StockItemRecord::density, StockCol::density},
    {&StockItemRecord::series, StockCol::series},
    {&StockItemRecord::confidentialInfo1, StockCol::confidentialInfo1},
    {&StockItemRecord::confidentialInfo2, StockCol::confidentialInfo2},
    {&StockItemRecord::latestPrice, StockCol::latestPrice},
    {&StockItemRecord::upperStockLimit, StockCol::upperStockLimit},
    {&StockItemRecord::lowerStockLimit, StockCol::lowerStockLimit},
}};

// Values within kTolerance of zero count as zero, so rounding leftovers do not keep a batch alive
// or divide a price by almost nothing.
bool IsZero(double v) { return std::fabs(v) <= kTolerance; }

int StockRow(const QString &itemNumber)
{
    DataSource *s = G().data.stockSource;
    // A missing stock source reads as row 0, the same as a missing item.
    return s ? s->findFirst(StockCol::itemNumber, itemNumber) : 0;
}

int LoadInto(StockItemRecord &rec, const QString &itemNumber)
{
    const int row = StockRow(itemNumber);
    for (const MemberColumn &m : kMembers) {
        // For a missing item every member except itemNumber is cleared, so the record keeps
        // whatever number it held before.
        if (row) rec.*m.member = G().data.stockSource->cell(row, m.column);
        else if (m.member != &StockItemRecord::itemNumber) (rec.*m.member).clear();
    }
    // 1 when the item row was found, -1 when it was not.
    return row ? 1 : -1;
}

// Calls f(row) for every 批号库 row of the item, in file order, through the column-1 index.
template <typename F>
void ForEachBatchRow(const QString &itemNumber, F &&f)
{
    DataSource *b = G().data.batchSource;
    if (!b) return;
    // Stops at the first row for which f returns false; FindBatchRow relies on this to stop at its
    // first match.
    for (const KeyRow &r : b->rowsWhere(kBatchItem, itemNumber))
        if (!f(r.row())) return;
}

// First 批号库 row with this item and batch; 0 when none.
int FindBatchRow(const QString &itemNumber, const QString &batch)
{
    int found = 0;
    ForEachBatchRow(itemNumber, [&](int r) {
        // Returning true moves on to the next row of the item.
        if (G().data.batchSource->cell(r, kBatchName) != batch) return true;
        found = r;
        return false;
    });
    return found;
}

} // namespace

int LoadCurrentItem(const QString &itemNumber) { return LoadInto(G().items.currentItem, itemNumber); }

int LoadDetailItem(const QString &itemNumber) { return LoadInto(G().items.detailItem, itemNumber); }

int SaveCurrentItem(const QString &itemNumber)
{
    // The action is opened before the row is looked up, so the lookup and the write both happen
    // inside it.
    UserAction action({G().data.stockSource});
    if (!action.ok()) return -1;
    const int row = StockRow(itemNumber);
    if (!row) return -1;
    const StockItemRecord &rec = G().items.currentItem;
    QList<std::pair<int, QString>> cells;
    for (const MemberColumn &m : kMembers) {
        const QString &text = rec.*m.member;
        // Only unitPrice is reformatted, through Fixed2 of its number; every other member goes
        // back as its text unchanged.
        cells.push_back({m.column, m.member == &StockItemRecord::unitPrice ? Fixed2(ToNumber(text)) : text});
    }
    G().data.stockSource->setCells(row, cells);
    return action.commit() ? 1 : -1;
}

QString GetDefaultBatch(const QString &itemNumber)
{
    const int row = StockRow(itemNumber);
    return row ? G().data.stockSource->cell(row, StockCol::defaultBatch) : QString();
}

int BatchExists(const QString &itemNumber, const QString &batch) { return FindBatchRow(itemNumber, batch) ? 1 : 0; }

int AddToBatch(const QString &itemNumber, const QString &batchIn, const QString &quantity, const QString &unitPrice)
{
    DataSource *b = G().data.batchSource;
    if (!b) return -1;
    // Read under the lock: the caller's action, or one of its own.
    UserAction action({b});
    if (!action.ok()) return -1;
    // An empty batch name means the item's default batch, as it does in ReturnToBatch and
    // TakeFromBatch.
    const QString batch = batchIn.isEmpty() ? GetDefaultBatch(itemNumber) : batchIn;
    const double q = ToNumber(quantity);
    // A negative quantity withdraws its absolute value through TakeFromBatch inside this action. A
    // result of 0 (shortfall) or -1 is returned without committing; 1 becomes -1 if the commit
    // fails.
    if (q < -kTolerance) {
        const int taken = TakeFromBatch(itemNumber, batch, Plain(-q));
        return taken == 1 && !action.commit() ? -1 : taken;
    }

    const int row = FindBatchRow(itemNumber, batch);
    if (!row) {
        // Never a batch row without its item (one deleted since the caller looked).
        if (!StockRow(itemNumber)) return -1;
        static_assert(kBatchItem == 1 && kBatchName == 2 && kBatchQuantity == 3 && kBatchPrice == 4);
        // A new row's cells are positional, which the assert ties to columns 1 to 4.
        if (!b->appendRow({itemNumber, batch, Fixed2(q), Fixed2(ToNumber(unitPrice))})) return -1;
        return action.commit() ? 1 : -1;
    }
    // A zero quantity on an existing batch writes nothing and reports 1.
    if (IsZero(q)) return 1;
    const double old = ToNumber(b->cell(row, kBatchQuantity));
    const double p0 = ToNumber(b->cell(row, kBatchPrice));
    const double now = old + q;
    // Weighted average of the old and added stock. Example: 10 at 2.00 plus 5 at 3.20 gives 15 at
    // (20 + 16) / 15 = 2.4. A batch emptied to zero gets price 0.
    const double price = IsZero(now) ? 0.0 : (old * p0 + q * ToNumber(unitPrice)) / now;
    b->setCells(row, {{kBatchQuantity, Fixed2(now)}, {kBatchPrice, Plain(price)}});
    return action.commit() ? 1 : -1;
}

int ReturnToBatch(const QString &itemNumber, const QString &batchIn, double quantity, double unitPrice,
                  const QStringList &following)
{
    DataSource *b = G().data.batchSource;
    if (!b) return -1;
    UserAction action({b});
    if (!action.ok()) return -1;
    const QString batch = batchIn.isEmpty() ? GetDefaultBatch(itemNumber) : batchIn;
    if (const int row = FindBatchRow(itemNumber, batch)) {
        const double old = ToNumber(b->cell(row, kBatchQuantity));
        const double p0 = ToNumber(b->cell(row, kBatchPrice));
        const double now = old + quantity;
        // When the price is the same or the batch is emptied, only the quantity is written (Plain,
        // not Fixed2). Otherwise the quantity is written together with the weighted price.
        // Example: 4 at 1.5 plus 6 at 2.0 gives 10 at 1.8. An emptied row stays in place here.
        const bool ok = std::fabs(p0 - unitPrice) <= kTolerance || IsZero(now)
                            ? b->setCell(row, kBatchQuantity, Plain(now))
                            : b->setCells(row, {{kBatchQuantity, Fixed2(now)},
                                                {kBatchPrice, Plain((old * p0 + quantity * unitPrice) / now)}});
        return ok && action.commit() ? 1 : -1;
    }
    // A batch row is re-created only while the item still has its stock row.
    if (!StockRow(itemNumber)) return -1;
    // Rows live in record order; the row goes back before its old successor by moving the item's
    // rows from there on behind it.
    const QVector<KeyRow> rows = b->rowsWhere(kBatchItem, itemNumber);
    // from starts past the end, meaning no row moves and the returned batch goes last. The first
    // name in following that matches a present row sets from. Example: rows A, C, D with following
    // {B, C} give from 1, so C and D are removed, the batch is appended, and then C and D follow
    // it.
    int from = int(rows.size());
    for (const QString &next : following) {
        for (int i = 0; i < rows.size() && from == rows.size(); ++i)
            if (rows[i].cell(kBatchName) == next) from = i;
        if (from < rows.size()) break;
    }
    QList<QStringList> moved;
    for (int i = from; i < rows.size(); ++i)
        moved << QStringList{rows[i].cell(kBatchItem), rows[i].cell(kBatchName), rows[i].cell(kBatchQuantity),
                             rows[i].cell(kBatchPrice)};
    // Deleting from the last row backwards keeps the remaining row numbers in rows valid.
    for (int i = int(rows.size()) - 1; i >= from; --i)
        if (!b->deleteRows(rows[i].row(), 1)) return -1;
    // Two decimals as a new row has them, unless the price it left at (an average) had more.
    const QString price = std::fabs(ToNumber(Fixed2(unitPrice)) - unitPrice) <= 1e-9 ? Fixed2(unitPrice) : Plain(unitPrice);
    // Any append failure returns -1 without committing.
    if (!b->appendRow({itemNumber, batch, Fixed2(quantity), price})) return -1;
    for (const QStringList &cells : moved)
        if (!b->appendRow(cells)) return -1;
    return action.commit() ? 1 : -1;
}

int TakeFromBatch(const QString &itemNumber, const QString &batchIn, const QString &quantity)
{
    DataSource *b = G().data.batchSource;
    if (!b) return -1;
    UserAction action({b});
    if (!action.ok()) return -1;
    const QString batch = batchIn.isEmpty() ? GetDefaultBatch(itemNumber) : batchIn;
    const double q = ToNumber(quantity);
    // A zero quantity is refused with -1, so nothing is written.
    if (IsZero(q)) return -1;
    const int row = FindBatchRow(itemNumber, batch);
    if (!row) return -1;
    const double old = ToNumber(b->cell(row, kBatchQuantity));
    // A shortfall beyond tolerance, such as taking 3.5 from 3, shows a message and returns 0 with
    // nothing written.
    if (old - q < -kTolerance) {
        MessageBox(QStringLiteral("此批号库存数量不足！操作失败！"));
        return 0;
    }
    // An emptied batch goes at once; its quantity need not be written first.
    if (IsZero(ToNumber(Plain(old - q)))) b->deleteRows(row, 1);
    else b->setCell(row, kBatchQuantity, Plain(old - q));
    return action.commit() ? 1 : -1;
}

void RecalcItemStock(const QString &itemNumber)
{
    UserAction action({G().data.stockSource, G().data.batchSource});
    if (!action.ok()) return;
    // last ends as the price of the item's last batch row in file order, and becomes the item
    // price when the total is zero; otherwise the price is v / q. Example: 10 at 2 and 5 at 4 give
    // 15 at 40 / 15.
    double q = 0, v = 0, last = 0;
    ForEachBatchRow(itemNumber, [&](int r) {
        const double rq = ToNumber(G().data.batchSource->cell(r, kBatchQuantity));
        last = ToNumber(G().data.batchSource->cell(r, kBatchPrice));
        q += rq;
        v += rq * last;
        return true;
    });
    // Loading first fills the shared current item from its row, so SaveCurrentItem writes the
    // other members back unchanged; whatever the current item held before is replaced.
    LoadCurrentItem(itemNumber);
    StockItemRecord &rec = G().items.currentItem;
    rec.quantity = Plain(q);
    rec.unitPrice = IsZero(q) ? Fixed2(last) : Plain(v / q);
    SaveCurrentItem(itemNumber);
    action.commit();
}

QString ItemBatchTotal(const QString &itemNumber)
{
    double total = 0;
    ForEachBatchRow(itemNumber, [&](int r) {
        total += ToNumber(G().data.batchSource->cell(r, kBatchQuantity));
        return true;
    });
    return Fixed2(total);
}

QString BatchQuantity(const QString &itemNumber, const QString &batch)
{
    double total = 0;
    ForEachBatchRow(itemNumber, [&](int r) {
        if (G().data.batchSource->cell(r, kBatchName) == batch)
            total += ToNumber(G().data.batchSource->cell(r, kBatchQuantity));
        return true;
    });
    // Nothing left (zero or short) reads as "null", which callers take as 0.
    return total > kTolerance ? Fixed2(total) : QStringLiteral("null");
}

int FindFirstBatchRow(const QString &itemNumber)
{
    DataSource *b = G().data.batchSource;
    const int r = b ? b->findFirst(kBatchItem, itemNumber) : 0;
    // -1 rather than 0 when the item has no batch row or there is no batch source.
    return r ? r : -1;
}

} // namespace orv
