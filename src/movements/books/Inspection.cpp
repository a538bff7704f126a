#include "movements/books/Inspection.h"

#include "core/books/Stock.h"
#include "core/state/Columns.h"
#include "core/state/Globals.h"
#include "platform/store/DataSource.h"
#include "platform/store/Text.h"

#include <QHash>
#include <QSet>

#include <cmath>

namespace orv {

namespace {

// Quantity of the first row of the batch, the row a take draws on; 0 when there is none.
double FirstRowQuantity(const QString &item, const QString &batch)
{
    const DataSource *b = G().data.batchSource;
    for (int r = b->findFirst(BatchCol::itemNumber, item); r > 0; r = b->findFirst(BatchCol::itemNumber, item, r + 1))
        if (b->cell(r, BatchCol::batchNumber) == batch) return ToNumber(b->cell(r, BatchCol::quantity));
    return 0;
}

// The batch quantities as the lines before leave them, keyed by item and batch.
class BatchBook {
public:
    double held(const QString &item, const QString &batch)
    {
        const QString k = key(item, batch);
        auto it = held_.find(k);
        if (it == held_.end()) it = held_.insert(k, FirstRowQuantity(item, batch));
        return *it;
    }
    void move(const QString &item, const QString &batch, double delta) { held_[key(item, batch)] = held(item, batch) + delta; }

private:
    static QString key(const QString &item, const QString &batch) { return item + QChar(0) + batch; }
    QHash<QString, double> held_;
};

QString Check(const QVector<InspectionLine> &lines)
{
    BatchBook book;
    QSet<QString> created; // new items made by earlier lines
    auto exists = [&](const QString &item) { return created.contains(item) || ItemNumberExists(item); };
    for (int i = 0; i < lines.size(); ++i) {
        const InspectionLine &l = lines[i];
        const QString name = QStringLiteral("第 %1 行（编号 %2 批号 %3）：").arg(i + 1).arg(l.itemNumber, l.batch);
        const double q = ToNumber(l.quantity);
        if (q <= kTolerance) return name + QStringLiteral("质检数量必须大于 0，质检未处理！");
        if (!exists(l.itemNumber)) return name + QStringLiteral("库存库中已没有该编号，质检未处理！");
        const double held = book.held(l.itemNumber, l.batch);
        if (held - q < -kTolerance)
            return name + QStringLiteral("此批号库存数量不足（现存 %1，需 %2），质检未处理！").arg(Fixed2(held), Fixed2(q));
        if (!exists(l.target)) {
            if (l.target.isEmpty() || GbkLength(l.target) > kItemNumberBytes || !IsGbkText(l.target))
                return name + QStringLiteral("新编号 %1 不合规定（1 至 %2 个字节），质检未处理！").arg(l.target).arg(kItemNumberBytes);
            created.insert(l.target);
        }
        book.move(l.itemNumber, l.batch, -q);
        book.move(l.target, l.batch, q);
    }
    return QString();
}

} // namespace

int ItemNumberExists(const QString &itemNumber)
{
    return G().data.stockSource->findFirst(StockCol::itemNumber, itemNumber) > 0 ? 1 : 0;
}

QString BatchPrice(const QString &itemNumber, const QString &batch)
{
    const DataSource *b = G().data.batchSource;
    double sum = 0;
    for (int r = b->findFirst(BatchCol::itemNumber, itemNumber); r > 0;
         r = b->findFirst(BatchCol::itemNumber, itemNumber, r + 1))
        if (b->cell(r, BatchCol::batchNumber) == batch) sum += ToNumber(b->cell(r, BatchCol::unitPrice));
    return std::fabs(sum) > kTolerance ? Fixed2(sum) : QStringLiteral("null");
}

QString BookInspection(const QVector<InspectionLine> &lines)
{
    const QString refusal = Check(lines);
    if (!refusal.isEmpty()) return refusal;

    Globals &g = G();
    for (const InspectionLine &l : lines) {
        // The moved quantity carries its batch's price as it was before the take, which may
        // empty (and delete) the batch.
        const QString batchPrice = Fixed2(ToNumber(BatchPrice(l.itemNumber, l.batch)));
        LoadCurrentItem(l.itemNumber);
        const QString priceBefore = g.items.currentItem.unitPrice;
        const bool mix = ItemNumberExists(l.target) == 1;
        TakeFromBatch(l.itemNumber, l.batch, l.quantity);
        RecalcItemStock(l.itemNumber);
        if (mix) {
            AddToBatch(l.target, l.batch, l.quantity, batchPrice);
        } else {
            // The new item is the source item under its new number and category, priced at the
            // source's average after the take (before it, when the take emptied the item).
            StockItemRecord item = g.items.currentItem;
            const QString price = std::fabs(ToNumber(item.quantity)) > kTolerance ? item.unitPrice : priceBefore;
            const int r = g.data.stockSource->appendRows(1);
            g.data.stockSource->setCell(r, StockCol::itemNumber, l.target);
            item.itemNumber = l.target;
            item.category = l.category;
            item.quantity = l.quantity;
            item.unitPrice = price;
            g.items.currentItem = item;
            SaveCurrentItem(l.target);
            AddToBatch(l.target, l.batch, l.quantity, price);
        }
        RecalcItemStock(l.target);
    }
    return QString();
}

} // namespace orv
