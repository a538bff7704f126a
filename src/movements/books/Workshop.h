#pragma once
// Workshop holdings (车间仓库): listing one workshop, deleting a holding, and booking a count
// (each holding set to its count, losses into 车间损耗库, returns into the default batch).
// Writers run inside the caller's UserAction on workshopStoreSource, workshopLossSource,
// batchSource and stockSource.
#include <QDate>
#include <QString>
#include <QVector>

#include "movements/books/NumberEntry.h" // Progress

namespace orv {

struct WorkshopHolding {
    int record = 0; // 车间仓库 row it was listed from
    QString itemNumber, series, itemName, quantity;
};

// The workshop's holdings in record order; holdings of zero are left out.
QVector<WorkshopHolding> ListWorkshopHoldings(const QString &workshop, const Progress &progress = {});

// Deletes the holding listed from record with the quantity listed; false when that record no
// longer holds the item in the workshop, or holds another quantity now (nothing deleted).
bool DeleteWorkshopHolding(int record, const QString &workshop, const QString &itemNumber, const QString &listed);

struct WorkshopCountLine {
    int record = 0;
    QString itemNumber, book, counted, returned, loss; // loss = counted + returned - book
};

// The refusal of an entered count ("" when it may be taken).
QString CheckWorkshopEntry(const QString &counted, const QString &returned);

// Books the count whole: every line is checked first (its holding still there with the book
// quantity listed, the numbers valid); a refused line leaves everything as it was and its
// message is returned. "" when booked.
QString BookWorkshopCount(const QString &workshop, const QDate &date, const QVector<WorkshopCountLine> &lines,
                          const Progress &progress = {});

} // namespace orv
