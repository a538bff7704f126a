#pragma once
// The report accumulators and the accumulation pass shared by the summaries and the
// statistics: one pass over each record file, each record looked up by key in hash maps,
// so the cost grows with the number of records, not with items times records.
#include <QDate>
#include <QHash>
#include <QString>

#include <array>
#include <functional>
#include <vector>

namespace orv {

// Progress of a long build in percent (0 to 100); may be empty.
using Progress = std::function<void(int percent)>;

// Both ends included; dates compare by their date part. A text that is not a date reads as the
// empty date and lies in no ordinary period.
struct Period {
    QDate start, end;
    bool contains(const QDate &d) const { return start <= d && d <= end; }
};

// An unrounded sum that keeps the rounding error of each addition (Neumaier), so that many
// two-decimal figures add up to their exact two-decimal total.
class Sum {
public:
    void add(double x);
    double value() const { return sum_ + error_; }

private:
    double sum_ = 0, error_ = 0;
};

// The twenty accumulators, in this order.
enum class Acc {
    stockQuantity, stockValue, inQuantity, inAmount, outQuantity, outAmount, countQuantity, countAmount,
    workshopQuantity, workshopLossQuantity, purchaseInQuantity, purchaseInAmount, productionReceiptQuantity,
    returnInQuantity, returnInAmount, salesOutQuantity, salesOutAmount, productionIssueQuantity,
    purchaseReturnOutQuantity, purchaseReturnOutAmount, count
};

struct Figures {
    std::array<Sum, size_t(Acc::count)> sums;
    Sum &operator[](Acc a) { return sums[size_t(a)]; }
    double operator[](Acc a) const { return sums[size_t(a)].value(); }
};

// Sets the twenty accumulators of the globals to 0.
void ResetSummaryAccumulators();
// Adds figures to the accumulators of the globals.
void AddToAccumulators(const Figures &figures);

// The stock file's items by number (the first row of a number, as LoadCurrentItem finds it).
struct ItemInfo {
    int index = 0; // 0-based, in the order of first appearance
    int row = 0;
    QString category, series, name, defaultBatch;
    double unitPrice = 0;
};
class ItemIndex {
public:
    ItemIndex(); // reads stockSource
    const ItemInfo *find(const QString &itemNumber) const;
    int count() const { return int(items_.size()); }

private:
    QHash<QString, int> index_; // small entries: the look-up of every record stays in cache
    std::vector<ItemInfo> items_;
};

// Which records count: none, a category, and a series, and an item, and a batch.
struct Restriction {
    int depth = 0; // 0 to 4
    QString category, series, item, batch;
    bool passes(const QString &itemNumber, const ItemInfo *info) const;
};

// Reads date texts with a cache (the slip files repeat a few dates over many lines).
class DateReader {
public:
    QDate operator()(const QString &text);

private:
    QHash<QString, QDate> cache_;
};

// The statistics: the six passes (stock, stock-in, stock-out, stocktaking, workshop stock,
// workshop loss) under one restriction, every accumulator filled; amounts only with
// withAmounts. progress gets 20, 40, 60, 80, 90 and 100 after the passes.
Figures SumStatistics(const Restriction &restriction, const Period &period, bool withAmounts,
                      const Progress &progress = {});

// The figures of the batches of one item, one entry per distinct batch number of the batch
// file, in the order of its rows.
class ItemBatches {
public:
    void add(const QString &batch);
    Figures *find(const QString &batch);
    const Figures *find(const QString &batch) const { return const_cast<ItemBatches *>(this)->find(batch); }

private:
    std::vector<QString> names_;
    std::vector<Figures> figures_;
    QHash<QString, int> index_; // for items with many batches
};

// The summaries' figures of a period, per item and per batch of the batch file (stock-in,
// stock-out and stocktaking; workshop figures are per item only), amounts always added;
// records of items not in the stock file are left out. One pass over each file; progress runs
// from 0 to 100 over the files' rows.
struct PeriodTotals {
    std::vector<Figures> byItem;         // by ItemInfo::index
    std::vector<ItemBatches> byBatch;    // by ItemInfo::index (when asked for)
};
PeriodTotals SumPeriodByItem(const ItemIndex &items, const Period &period, bool byBatch,
                             const Progress &progress = {});

} // namespace orv
