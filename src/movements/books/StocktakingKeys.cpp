#include "movements/books/StocktakingKeys.h"

#include "core/books/Stock.h"
#include "core/state/Columns.h"
#include "core/state/Globals.h"
#include "platform/store/DataSource.h"

namespace orv {

namespace {

struct SplitKey {
    QString item;
    QString batch;
    bool byBatch = false; // batch is the part after a "-", not the default batch
};

bool HasItem(const QString &itemNumber)
{
    const DataSource *s = G().data.stockSource;
    return s && s->findFirst(StockCol::itemNumber, itemNumber) > 0;
}

bool HasBatch(const QString &itemNumber, const QString &batch)
{
    const DataSource *b = G().data.batchSource;
    if (!b) return false;
    for (int r = b->findFirst(BatchCol::itemNumber, itemNumber); r > 0;
         r = b->findFirst(BatchCol::itemNumber, itemNumber, r + 1))
        if (b->cell(r, BatchCol::batchNumber) == batch) return true;
    return false;
}

// Item and batch numbers may themselves hold "-", so a key is read against the record files:
// first a split whose item holds that batch, then the whole key as an item, then a split
// whose item exists (its batch gone since), and only then the first "-".
SplitKey Split(const QString &key)
{
    QVector<int> dashes;
    for (int i = key.indexOf(u'-'); i >= 0; i = key.indexOf(u'-', i + 1)) dashes << i;
    auto at = [&](int dash) { return SplitKey{key.left(dash), key.mid(dash + 1), true}; };
    for (int d : dashes)
        if (HasBatch(key.left(d), key.mid(d + 1))) return at(d);
    if (dashes.isEmpty() || HasItem(key)) return {key, GetDefaultBatch(key), false};
    for (int d : dashes)
        if (HasItem(key.left(d))) return at(d);
    return at(dashes.first());
}

} // namespace

QString ItemNumberOfKey(const QString &key) { return Split(key).item; }

QString BatchOfKey(const QString &key) { return Split(key).batch; }

QString BatchKey(const QString &itemNumber, const QString &batch) { return itemNumber + u'-' + batch; }

} // namespace orv
