/*
 * Builds stocktaking lists and books counted quantities onto 批号库, with 库存库 quantities recalculated
 * from the batch rows. Listing by item gives one line per 库存库 row that passes the filter; listing
 * by batch gives one line per 批号库 row of a passing item. Each line carries the book quantity seen
 * when the list was made. CheckStocktaking and DirectlyUpdateQuantity compare that quantity with
 * the current one and refuse any line whose quantity has changed since. BookStocktaking runs the
 * check itself and writes only when every counted line passes it.
 */
#include "movements/books/Stocktaking.h"

#include "core/books/Stock.h"
#include "core/state/Columns.h"
#include "core/state/Globals.h"
#include "movements/books/StocktakingKeys.h"
#include "platform/store/DataSource.h"
#include "platform/store/Text.h"

#include <QHash>

namespace orv {

namespace {

// An empty category lets every row through, even when a series is given; the series narrows the
// list only within a chosen category.
bool Passes(const DataSource *stock, int row, const StockFilter &f)
{
    if (f.category.isEmpty()) return true;
    if (stock->cell(row, StockCol::category) != f.category) return false;
    return f.series.isEmpty() || stock->cell(row, StockCol::series) == f.series;
}

// The key of a line by item is its item number. The price is filled in only when prices are asked
// for, and is rounded to two decimals.
StocktakingLine ItemLine(const DataSource *stock, int row, bool prices)
{
    StocktakingLine l;
    l.itemNumber = stock->cell(row, StockCol::itemNumber);
    l.key = l.itemNumber;
    l.itemName = stock->cell(row, StockCol::itemName);
    l.category = stock->cell(row, StockCol::category);
    l.series = stock->cell(row, StockCol::series);
    l.book = stock->cell(row, StockCol::quantity);
    if (prices) l.unitPrice = Fixed2(ToNumber(stock->cell(row, StockCol::unitPrice)));
    return l;
}

// First 批号库 row of the item and batch; 0 when none.
int BatchRow(const QString &itemNumber, const QString &batch)
{
    // Walks the item's rows in file order, resuming each search after the row just checked; row
    // numbers start at 1, so 0 means none.
    const DataSource *b = G().data.batchSource;
    for (int r = b->findFirst(BatchCol::itemNumber, itemNumber); r > 0;
         r = b->findFirst(BatchCol::itemNumber, itemNumber, r + 1))
        if (b->cell(r, BatchCol::batchNumber) == batch) return r;
    return 0;
}

bool ItemExists(const QString &itemNumber) { return G().data.stockSource->findFirst(StockCol::itemNumber, itemNumber) > 0; }

const QString kDefaultBatchName = QStringLiteral("默认批号");

// The book quantity of the line as it stands now (the item's quantity by item, the quantity of
// the batch row the key names by batch), when it differs from the one listed; null when not.
QString ChangedBook(bool byBatch, const StocktakingLine &l)
{
    // A row that is gone counts as "0", so a line listed with book "0" whose row has been deleted
    // shows no change.
    QString now = QStringLiteral("0");
    if (byBatch) {
        if (const int r = BatchRow(l.itemNumber, l.batch)) now = G().data.batchSource->cell(r, BatchCol::quantity);
    } else if (const int r = G().data.stockSource->findFirst(StockCol::itemNumber, l.itemNumber); r > 0) {
        now = G().data.stockSource->cell(r, StockCol::quantity);
    }
    return NearlyEqual(ToNumber(now), ToNumber(l.book)) ? QString() : now;
}

// By batch, the quantity now of the row the count is booked on, when it differs from the one
// listed; null when not. A line of a batch stored without a number is booked on 默认批号, so that
// row is the one compared, not the one the line shows.
QString ChangedCountedOn(const StocktakingLine &l)
{
    // Compares the row the count is written on, so for an empty batch it is the 默认批号 row's
    // quantity, taken from countedOn, that must still hold.
    const int r = BatchRow(l.itemNumber, CountedBatch(l.batch));
    const QString now = r ? G().data.batchSource->cell(r, BatchCol::quantity) : QStringLiteral("0");
    return NearlyEqual(ToNumber(now), ToNumber(l.countedOn)) ? QString() : now;
}

QString BookChanged(const QString &key, const QString &book, const QString &now, const QString &then)
{
    return QStringLiteral("盘点编号 %1：库存数量已由 %2 变为 %3，请重新清单列表后再%4！").arg(key, book, now, then);
}
QString BookChanged(const StocktakingLine &l, const QString &now, const QString &then)
{
    return BookChanged(l.key, l.book, now, then);
}

} // namespace

// Progress is reported in percent of 库存库 rows scanned; with no rows the loop never runs, so there
// is no division by zero.
QVector<StocktakingLine> ListStockByItem(const StockFilter &filter, bool prices, const Progress &progress)
{
    QVector<StocktakingLine> out;
    const DataSource *stock = G().data.stockSource;
    const int n = stock->rowCount();
    for (int r = 1; r <= n; ++r) {
        if (Passes(stock, r, filter)) out.push_back(ItemLine(stock, r, prices));
        if (progress) progress(r * 100 / n);
    }
    return out;
}

// An item that passes the filter but has no batch rows contributes no line.
QVector<StocktakingLine> ListStockByBatch(const StockFilter &filter, bool prices, const Progress &progress)
{
    QVector<StocktakingLine> out;
    const DataSource *stock = G().data.stockSource;
    const DataSource *b = G().data.batchSource;
    const int n = stock->rowCount();
    // The passing items, then their batch rows in one pass over 批号库 (file order kept).
    QVector<int> passing;
    QHash<QString, QVector<int>> batchRows;
    for (int r = 1; r <= n; ++r) {
        if (!Passes(stock, r, filter)) continue;
        passing << r;
        batchRows.insert(stock->cell(r, StockCol::itemNumber), {});
    }
    for (int k = 1, m = b->rowCount(); k <= m; ++k) {
        const auto it = batchRows.find(b->cell(k, BatchCol::itemNumber));
        if (it != batchRows.end()) it->push_back(k);
    }
    // All batch rows is an upper bound on the number of lines.
    out.reserve(b->rowCount());
    for (int r : passing) {
        const StocktakingLine item = ItemLine(stock, r, prices);
        const QVector<int> rows = batchRows.value(item.itemNumber);
        for (int k : rows) {
            StocktakingLine l = item;
            l.batch = b->cell(k, BatchCol::batchNumber);
            l.key = BatchKey(l.itemNumber, l.batch);
            l.book = b->cell(k, BatchCol::quantity);
            const QString counted = CountedBatch(l.batch);
            // countedOn is the first of the item's rows named by CountedBatch. For a named batch
            // this is the line's own row; for an empty batch it is the 默认批号 row. It stays empty
            // when there is no such row.
            for (int j : rows)
                if (b->cell(j, BatchCol::batchNumber) == counted) {
                    l.countedOn = b->cell(j, BatchCol::quantity);
                    break;
                }
            out.push_back(std::move(l));
        }
        // Progress advances by 库存库 row number, so it jumps over items that fail the filter.
        if (progress) progress(r * 100 / n);
    }
    return out;
}

// Book quantity times unit price per line. The totals are formatted by Grouped.
StocktakingTotals SumStocktakingList(const QVector<StocktakingLine> &lines)
{
    double q = 0, a = 0;
    for (const StocktakingLine &l : lines) {
        const double book = ToNumber(l.book);
        q += book;
        a += book * ToNumber(l.unitPrice);
    }
    return {Grouped(q), Grouped(a)};
}

QString CountedBatch(const QString &batch) { return batch.isEmpty() ? kDefaultBatchName : batch; }

int BatchRowCount(const QString &itemNumber) { return G().data.batchSource->rowsWhere(BatchCol::itemNumber, itemNumber).size(); }

// When the item has no batch rows at all, a row is appended with the counted quantity, two
// decimals. Its price is the given one, or the item's 库存库 price when none is given. Otherwise only
// the first existing row of the batch is set, and the price changes only when one is given.
// Returns 0 with nothing written when that row is missing.
int SetBatchCount(const QString &itemNumber, const QString &batchNumber, const QString &countedQuantity,
                  const QString &unitPrice)
{
    DataSource *b = G().data.batchSource;
    const QString batch = CountedBatch(batchNumber);
    const QString quantity = Fixed2(ToNumber(countedQuantity));
    if (FindFirstBatchRow(itemNumber) < 0) {
        const int s = G().data.stockSource->findFirst(StockCol::itemNumber, itemNumber);
        const QString price = unitPrice.isEmpty() && s > 0 ? G().data.stockSource->cell(s, StockCol::unitPrice) : unitPrice;
        const int r = b->appendRows(1);
        b->setCell(r, BatchCol::itemNumber, itemNumber);
        b->setCell(r, BatchCol::batchNumber, batch);
        b->setCell(r, BatchCol::quantity, quantity);
        b->setCell(r, BatchCol::unitPrice, Fixed2(ToNumber(price)));
        return 1;
    }
    const int r = BatchRow(itemNumber, batch);
    if (!r) return 0;
    b->setCell(r, BatchCol::quantity, quantity);
    if (!unitPrice.isEmpty()) b->setCell(r, BatchCol::unitPrice, Fixed2(ToNumber(unitPrice)));
    return 1;
}

// Lines without a count are skipped, and the first refusal is returned. By batch, a named batch
// must still exist and so must the row its count goes to. By item, an item with more than one
// batch row is refused, since a single count cannot be divided among its batches.
QString CheckStocktaking(bool byBatch, const QVector<StocktakingLine> &lines)
{
    for (const StocktakingLine &l : lines) {
        if (l.counted.isEmpty()) continue;
        const QString name = QStringLiteral("盘点编号 %1：").arg(l.key);
        if (!ItemExists(l.itemNumber)) return name + QStringLiteral("库存库中已没有该编号，盘点未处理！");
        if (byBatch) {
            if (!l.batch.isEmpty() && !BatchRow(l.itemNumber, l.batch))
                return name + QStringLiteral("该批号记录已不存在，盘点未处理！");
            if (!BatchRow(l.itemNumber, CountedBatch(l.batch)))
                return name + QStringLiteral("空批号计入默认批号，该编号没有默认批号记录，盘点未处理！");
        } else if (BatchRowCount(l.itemNumber) > 1) {
            return name + kMultiBatch;
        }
        // A count is never booked over a quantity that changed since the list was made.
        if (!byBatch) {
            if (const QString now = ChangedBook(false, l); !now.isNull()) return BookChanged(l, now, QStringLiteral("盘点"));
        } else if (const QString now = ChangedCountedOn(l); !now.isNull()) {
            // The message notes that an empty batch is counted into 默认批号, and shows an empty
            // countedOn as 0.
            const QString key = l.batch.isEmpty() ? l.key + QStringLiteral("（计入") + kDefaultBatchName + QStringLiteral("）") : l.key;
            return BookChanged(key, l.countedOn.isEmpty() ? QStringLiteral("0") : l.countedOn, now, QStringLiteral("盘点"));
        }
    }
    return QString();
}

QString BookStocktaking(bool byBatch, const QString &slip, const QDate &date, const QVector<StocktakingLine> &lines,
                        const Progress &progress)
{
    const QString refusal = CheckStocktaking(byBatch, lines);
    if (!refusal.isEmpty()) return refusal;

    // The check runs first, so a refused list leaves the records and batches untouched.
    DataSource *records = G().data.stocktakeSource;
    DataSource *b = G().data.batchSource;
    const QString day = DateText(date);
    const int n = int(lines.size());
    for (int i = 0; i < n; ++i) {
        const StocktakingLine &l = lines[i];
        if (l.counted.isEmpty()) continue;
        static_assert(StocktakeCol::slipNumber == 1 && StocktakeCol::remark == StocktakeCol::count);
        records->appendRow({slip, day, l.key, l.counted, l.difference, l.remark}); // in StocktakeCol order
        if (byBatch) {
            SetBatchCount(l.itemNumber, l.batch, l.counted, l.unitPrice);
        } else if (FindFirstBatchRow(l.itemNumber) < 0) {
            SetBatchCount(l.itemNumber, GetDefaultBatch(l.itemNumber), l.counted, QString());
        } else {
            // Every batch row of the item gets the count; the check allows at most one row here.
            for (const KeyRow &k : b->rowsWhere(BatchCol::itemNumber, l.itemNumber))
                b->setCell(k.row(), BatchCol::quantity, Fixed2(ToNumber(l.counted)));
        }
        RecalcItemStock(l.itemNumber);
        // By batch the lines fill 0–100; by item they fill the first half, and the recalculation
        // pass below fills the second.
        if (progress) progress((i + 1) * (byBatch ? 100 : 50) / n);
    }
    if (!byBatch) {
        // By item number every item is brought back in line with its batches.
        const DataSource *stock = G().data.stockSource;
        const int items = stock->rowCount();
        // Every 库存库 item is recalculated, not only the counted ones.
        for (int r = 1; r <= items; ++r) {
            RecalcItemStock(stock->cell(r, StockCol::itemNumber));
            if (progress) progress(50 + r * 50 / items);
        }
    }
    return QString();
}

// *ok becomes true only once the quantity is written. A message is returned either way: the
// refusal or the confirmation. The quantity must be a plain decimal and the item must still exist
// before any other check.
QString DirectlyUpdateQuantity(bool byBatch, const StocktakingLine &line, const QString &quantity, bool *ok)
{
    *ok = false;
    if (!IsPlainDecimal(quantity)) return QStringLiteral("记录填写不完全!");
    if (!ItemExists(line.itemNumber)) return QStringLiteral("库存库中已没有该编号，库存数量未修改！");
    DataSource *b = G().data.batchSource;
    const QString q = Fixed2(ToNumber(quantity));
    if (byBatch) {
        // By batch the line's own batch row is updated, not the row CountedBatch would pick.
        const int r = BatchRow(line.itemNumber, line.batch);
        if (!r) return QStringLiteral("该批号记录已不存在，库存数量未修改！");
        if (const QString now = ChangedBook(byBatch, line); !now.isNull()) return BookChanged(line, now, QStringLiteral("修改"));
        b->setCell(r, BatchCol::quantity, q);
    } else {
        const QVector<KeyRow> rows = b->rowsWhere(BatchCol::itemNumber, line.itemNumber);
        if (rows.size() > 1) return kMultiBatch;
        if (const QString now = ChangedBook(byBatch, line); !now.isNull()) return BookChanged(line, now, QStringLiteral("修改"));
        // With no batch rows, a default batch row is created; SetBatchCount then takes the item's
        // 库存库 price.
        if (rows.isEmpty()) SetBatchCount(line.itemNumber, GetDefaultBatch(line.itemNumber), q, QString());
        else b->setCell(rows.first().row(), BatchCol::quantity, q);
    }
    RecalcItemStock(line.itemNumber);
    *ok = true;
    return byBatch ? QStringLiteral("该批号库存数量已经刷新！") : QStringLiteral("该编号库存数量已经刷新！");
}

} // namespace orv
