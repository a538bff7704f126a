#pragma once
// The stocktaking key of 盘点记录 (column countKey): an item number, or an item number, "-" and
// a batch number. The splitters are shared with the reports.
#include <QString>

namespace orv {

// The item number of a key; a key without "-" is the item number itself.
QString ItemNumberOfKey(const QString &key);
// The batch of a key (possibly empty); for a key without "-" the item's default batch, "" when
// there is no such item.
QString BatchOfKey(const QString &key);

// The key of a by-batch line.
QString BatchKey(const QString &itemNumber, const QString &batch);

} // namespace orv
