#pragma once
// Inspection moves: a quantity of one batch of an item goes either into the same-numbered batch
// of another existing item (a mix) or into a new item made from the source (a renumbering).
// Writers run inside the caller's UserAction on batchSource and stockSource.
#include <QString>
#include <QVector>

namespace orv {

// 1 when some 库存库 row has exactly this item number, else 0.
int ItemNumberExists(const QString &itemNumber);

// The summed unit price of the item's rows of this batch with two decimals; "null" when it is
// zero (within 1e-7), which callers read as 0.
QString BatchPrice(const QString &itemNumber, const QString &batch);

struct InspectionLine {
    QString itemNumber; // source
    QString itemName;
    QString batch;
    QString quantity;   // two decimals
    QString category;   // of a new item
    QString target;     // existing item (mix) or new item number (renumbering)
    QString remark;
};

// Books every line in order, whole: each line is checked first against what the lines before
// it leave (source present, quantity above zero and covered by the batch, new number valid);
// a refused line leaves everything as it was and its message is returned. "" when booked.
QString BookInspection(const QVector<InspectionLine> &lines);

} // namespace orv
