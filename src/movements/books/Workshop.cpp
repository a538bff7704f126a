/*
 * Lists, deletes and counts the holdings of one workshop in workshopStoreSource. Each holding is
 * addressed by the row it was listed from, so HoldsItem and ChangedQuantity compare that row with
 * the workshop, item and quantity the caller listed before anything is written, and a row that
 * shifted or was booked since is refused. BookWorkshopCount checks every line before its write
 * loop starts. It then sets each holding to its count, appends a loss row when the loss is not
 * zero, and puts a positive return into the item's default batch before recomputing the item.
 */
#include "movements/books/Workshop.h"

#include "core/books/Stock.h"
#include "core/state/Columns.h"
#include "core/state/Globals.h"
#include "movements/books/NumberEntry.h"
#include "platform/store/DataSource.h"
#include "platform/store/Text.h"

#include <cmath>

namespace orv {

namespace {

const QString kIncomplete = QStringLiteral("记录填写不完全!");

// Rows are 1-based; the range test comes first so cell() is never read outside the file. A
// deletion that shifts rows makes the old record number hold another item, and this then returns
// false.
bool HoldsItem(int record, const QString &workshop, const QString &itemNumber)
{
    const DataSource *s = G().data.workshopStoreSource;
    return record >= 1 && record <= s->rowCount() && s->cell(record, WorkshopStoreCol::workshopName) == workshop
           && s->cell(record, WorkshopStoreCol::itemNumber) == itemNumber;
}

// The quantity the record holds now, when it differs from the one listed; null when unchanged.
QString ChangedQuantity(int record, const QString &listed)
{
    // Compared as numbers within NearlyEqual, so "5" listed against "5.00" stored counts as
    // unchanged.
    const QString now = G().data.workshopStoreSource->cell(record, WorkshopStoreCol::quantity);
    return NearlyEqual(ToNumber(now), ToNumber(listed)) ? QString() : now;
}

// Only "-" followed by a plain decimal is negative: "-3.5" is, while "-" alone or "--1" is not.
bool IsNegativeNumber(const QString &text) { return text.startsWith(u'-') && IsPlainDecimal(text.mid(1)); }

} // namespace

QVector<WorkshopHolding> ListWorkshopHoldings(const QString &workshop, const Progress &progress)
{
    QVector<WorkshopHolding> out;
    const DataSource *s = G().data.workshopStoreSource;
    const int n = s->rowCount();
    for (int k = 1; k <= n; ++k) {
        if (s->cell(k, WorkshopStoreCol::workshopName) == workshop) {
            const QString quantity = s->cell(k, WorkshopStoreCol::quantity);
            // Holdings of zero within kTolerance are left out of the list.
            if (std::fabs(ToNumber(quantity)) > kTolerance) {
                const QString item = s->cell(k, WorkshopStoreCol::itemNumber);
                // Replaces G().items.currentItem, which then holds the last item listed.
                LoadCurrentItem(item);
                out.push_back({k, item, G().items.currentItem.series, G().items.currentItem.itemName, quantity});
            }
        }
        // The loop body runs only when n is at least 1, so the division never sees zero.
        if (progress) progress(k * 100 / n);
    }
    return out;
}

bool DeleteWorkshopHolding(int record, const QString &workshop, const QString &itemNumber, const QString &listed)
{
    // Nothing is deleted unless the row still holds the item in this workshop with the quantity
    // listed.
    if (!HoldsItem(record, workshop, itemNumber) || !ChangedQuantity(record, listed).isNull()) return false;
    return G().data.workshopStoreSource->deleteRows(record, 1);
}

QString CheckWorkshopEntry(const QString &counted, const QString &returned)
{
    // Tested before the plain-decimal test so a negative return gets its own message instead of
    // the incomplete one.
    if (IsNegativeNumber(returned)) return QStringLiteral("退库数量不能为负数，车间余料只能退回仓库！");
    if (!IsPlainDecimal(counted) || !IsPlainDecimal(returned)) return kIncomplete;
    return QString();
}

QString BookWorkshopCount(const QString &workshop, const QDate &date, const QVector<WorkshopCountLine> &lines,
                          const Progress &progress)
{
    // Every line first: the holding still there, the numbers valid, a return to a known item.
    for (const WorkshopCountLine &l : lines) {
        // Every refusal is prefixed with the line's item number, so the user can tell which line
        // failed.
        const QString name = QStringLiteral("编号 %1：").arg(l.itemNumber);
        if (!HoldsItem(l.record, workshop, l.itemNumber))
            return name + QStringLiteral("车间库存记录已变动，请重新选择车间列表后再盘点！");
        // A holding booked since it was listed is never set back to a count of the old quantity.
        if (const QString now = ChangedQuantity(l.record, l.book); !now.isNull())
            return name + QStringLiteral("车间剩余数量已由 %1 变为 %2，请重新选择车间列表后再盘点！").arg(l.book, now);
        // A line left as listed keeps its book quantity as its count.
        const QString refusal = CheckWorkshopEntry(l.counted == l.book ? QStringLiteral("0") : l.counted, l.returned);
        if (!refusal.isEmpty()) return name + refusal;
        // A return is booked into 库存库 through the item's default batch, so an item missing there
        // is refused before any write.
        if (ToNumber(l.returned) > kTolerance && G().data.stockSource->findFirst(StockCol::itemNumber, l.itemNumber) <= 0)
            return name + QStringLiteral("库存库中没有该编号，退库数量无法入库！");
    }

    DataSource *store = G().data.workshopStoreSource;
    DataSource *losses = G().data.workshopLossSource;
    const QString day = DateText(date);
    const int m = int(lines.size());
    for (int i = 0; i < m; ++i) {
        const WorkshopCountLine &l = lines[i];
        // The holding becomes the count with two decimals, zero included.
        store->setCell(l.record, WorkshopStoreCol::quantity, Fixed2(ToNumber(l.counted)));
        const double loss = ToNumber(l.loss);
        if (std::fabs(loss) > kTolerance) {
            const int r = losses->appendRows(1);
            losses->setCell(r, WorkshopLossCol::lossDate, day);
            losses->setCell(r, WorkshopLossCol::itemNumber, l.itemNumber);
            // Stored negated: book 10, counted 7, returned 1 gives loss -2, booked as a loss
            // quantity of 2.
            losses->setCell(r, WorkshopLossCol::lossQuantity, Plain(0 - loss));
        }
        if (ToNumber(l.returned) > kTolerance) {
            // Loads the item so its unit price prices the returned quantity.
            LoadCurrentItem(l.itemNumber);
            AddToBatch(l.itemNumber, GetDefaultBatch(l.itemNumber), l.returned, G().items.currentItem.unitPrice);
            // Recomputed after the batch changes so the item's total matches its batches.
            RecalcItemStock(l.itemNumber);
        }
        if (progress) progress((i + 1) * 100 / m);
    }
    return QString();
}

} // namespace orv
