// Placeholder bodies until the stock bookkeeping is written.
#include "core/ItemPicker.h"
#include "core/Stock.h"

namespace orv {
int LoadCurrentItem(const QString &) { return -1; }
int LoadDetailItem(const QString &) { return -1; }
int SaveCurrentItem(const QString &) { return -1; }
QString GetDefaultBatch(const QString &) { return QString(); }
int AddToBatch(const QString &, const QString &, const QString &, const QString &) { return -1; }
int TakeFromBatch(const QString &, const QString &, const QString &) { return -1; }
int BatchExists(const QString &, const QString &) { return 0; }
void RecalcItemStock(const QString &) {}
QString ItemBatchTotal(const QString &) { return QStringLiteral("0.00"); }
QString BatchQuantity(const QString &, const QString &) { return QStringLiteral("null"); }
int FindFirstBatchRow(const QString &) { return -1; }
void OpenItemPicker() {}
void OpenItemDetail(const QString &) {}
} // namespace orv
