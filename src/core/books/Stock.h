#pragma once
// Stock and batch bookkeeping on stockSource (库存库) and batchSource (批号库).
// Look-ups by key take the first exact match; sums run over every matching row.
#include <QString>
#include <QStringList>

namespace orv {

// The longest item number, in GBK bytes.
inline constexpr int kItemNumberBytes = 20;

int LoadCurrentItem(const QString &itemNumber);   // 1, or -1 when no row (itemNumber kept)
int LoadDetailItem(const QString &itemNumber);
int SaveCurrentItem(const QString &itemNumber);   // 1, or -1 and nothing written
QString GetDefaultBatch(const QString &itemNumber);
// Books a receipt; an empty batch is the default batch; a negative quantity is a withdrawal.
// -1 and nothing booked when a new batch row is due for an item that 库存库 does not hold.
int AddToBatch(const QString &itemNumber, const QString &batch, const QString &quantity, const QString &unitPrice);
// 1 booked, 0 refused for want of quantity (after the shortage message), -1 nothing to book.
int TakeFromBatch(const QString &itemNumber, const QString &batch, const QString &quantity);
int BatchExists(const QString &itemNumber, const QString &batch);
// Puts stock that left a batch back at the price it left at: a batch row that still holds that
// price only gains the quantity; one at another price is re-averaged; a row that is gone comes
// back before the first row of the first of `following` (the batches that came after it) the
// item still has, else after the others. 1 booked; -1 for an item 库存库 does not hold or a write
// that failed.
int ReturnToBatch(const QString &itemNumber, const QString &batch, double quantity, double unitPrice,
                  const QStringList &following);
// Quantity and weighted unit price of the item from its batches, saved through currentItem.
void RecalcItemStock(const QString &itemNumber);
QString ItemBatchTotal(const QString &itemNumber);
// Two-decimal sum of the batch's rows; "null" when nothing is left (zero or below).
QString BatchQuantity(const QString &itemNumber, const QString &batch);
int FindFirstBatchRow(const QString &itemNumber);

} // namespace orv
