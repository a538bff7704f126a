#pragma once
// Stocktaking: the lists by item number and by batch, their totals, the count booking under one
// P slip number, SetBatchCount and the direct modification. Writers run inside the caller's
// UserAction on stocktakeSource, batchSource and stockSource (and settingsSource for the number).
#include "movements/books/NumberEntry.h" // Progress

#include <QDate>
#include <QString>
#include <QVector>

namespace orv {

// The category and series boxes: an empty text means "all".
struct StockFilter {
    QString category;
    QString series;
};

struct StocktakingLine {
    QString key;           // item number, or item number "-" batch
    QString itemNumber;    // the item and batch the key stands for
    QString batch;         // by batch only
    QString itemName, category, series;
    QString book;          // quantity as stored
    QString countedOn;     // by batch: the quantity, as listed, of the row a count is booked on (the
                           // first row of the batch; 默认批号 for a batch stored without a number);
                           // "" when there was none
    QString counted;       // "" while not counted
    QString difference;
    QString unitPrice;     // "" without the price right
    QString remark;
};

QVector<StocktakingLine> ListStockByItem(const StockFilter &filter, bool prices, const Progress &progress = {});
QVector<StocktakingLine> ListStockByBatch(const StockFilter &filter, bool prices, const Progress &progress = {});

// Totals of the book quantities and amounts, two decimals with thousands separators.
struct StocktakingTotals {
    QString quantity, amount;
};
StocktakingTotals SumStocktakingList(const QVector<StocktakingLine> &lines);


// The batch a by-batch count is booked on: an empty batch number counts as "默认批号".
QString CountedBatch(const QString &batch);

// Number of 批号库 rows of an item.
int BatchRowCount(const QString &itemNumber);

// Sets one counted batch: quantity := the count with two decimals (zero included); the unit price
// changes only when one is given. An empty batch number counts as the batch "默认批号". An item
// without any batch row gets the row, priced at the given price or else the item's own. 1 when
// booked; 0 when the item has rows but not this batch.
int SetBatchCount(const QString &itemNumber, const QString &batchNumber, const QString &countedQuantity,
                  const QString &unitPrice);

inline const QString kMultiBatch = QStringLiteral("该编号有多批号记录，无法直接修改！");

// Books the counted lines (counted != "") under slip, whole: every line is checked first (its
// item and batch still there, the quantity it is booked over as listed) and a refusal (naming
// the line) leaves everything as it was. "" when booked.
QString CheckStocktaking(bool byBatch, const QVector<StocktakingLine> &lines);
QString BookStocktaking(bool byBatch, const QString &slip, const QDate &date, const QVector<StocktakingLine> &lines,
                        const Progress &progress = {});

// Sets the quantity of the line's batch (by batch) or of the item's one batch (by item), then
// recomputes the item; refused when the book quantity changed since listing. Returns the
// message to show; ok tells whether it was booked.
QString DirectlyUpdateQuantity(bool byBatch, const StocktakingLine &line, const QString &quantity, bool *ok);

} // namespace orv
