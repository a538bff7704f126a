#pragma once
// Stock and batch bookkeeping on stockSource (库存库) and batchSource (批号库).
#include <QString>

namespace orv {

int LoadCurrentItem(const QString &itemNumber);   // 1, or -1 when no row (itemNumber kept)
int LoadDetailItem(const QString &itemNumber);
int SaveCurrentItem(const QString &itemNumber);   // 1, or -1 and nothing written
QString GetDefaultBatch(const QString &itemNumber);
int AddToBatch(const QString &itemNumber, const QString &batch, const QString &quantity, const QString &unitPrice);
int TakeFromBatch(const QString &itemNumber, const QString &batch, const QString &quantity);
int BatchExists(const QString &itemNumber, const QString &batch);
void RecalcItemStock(const QString &itemNumber);
QString ItemBatchTotal(const QString &itemNumber);
QString BatchQuantity(const QString &itemNumber, const QString &batch);
int FindFirstBatchRow(const QString &itemNumber);

} // namespace orv
