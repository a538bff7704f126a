#pragma once
// The report accumulators and the accumulation pass shared by the summaries and the
// statistics: one pass over each record file, each record's keys resolved once to integer
// indexes, the sums kept in contiguous arrays by those indexes, so the cost grows with the
// number of records, not with items times records.
#include <QByteArrayView>
#include <string>
#include <QDate>
#include <QHashFunctions>
#include <QString>
#include <QStringView>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

namespace orv {

// Progress of a long build in percent (0 to 100); may be empty.
using Progress = std::function<void(int percent)>;

// Progress through a count of steps (rows of a pass): progress gets whole percents, only when
// the figure changes, looked at every 1024 steps.
class ProgressMeter {
public:
    ProgressMeter(const Progress &progress, qint64 total) : progress_(progress), total_(std::max<qint64>(total, 1)) {}
    void advance(qint64 n = 1)
    {
        done_ += n;
        if (!progress_ || (done_ & 1023) != 0) return;
        set(int(100 * done_ / total_));
    }
    void set(int percent)
    {
        if (!progress_ || percent == last_) return;
        last_ = percent;
        progress_(percent);
    }

private:
    Progress progress_;
    qint64 total_, done_ = 0;
    int last_ = -1;
};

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
    void add(double x)
    {
        const double t = sum_ + x;
        error_ += std::fabs(sum_) >= std::fabs(x) ? (sum_ - t) + x : (x - t) + sum_;
        sum_ = t;
    }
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

// Texts (QStringView) or UTF-8 bytes (QByteArrayView), or pairs of them, to values: an
// open-addressed table over one pool of characters, for the look-ups of every record of a pass.
// A pair (a, b) is another key than (a + b, "").
template <typename Value, typename View = QStringView>
class KeyTable {
public:
    using Char = std::remove_cv_t<std::remove_pointer_t<decltype(std::declval<View>().data())>>;
    explicit KeyTable(int expected = 16) { rehash(size_t(std::max(expected, 8)) * 2); }
    int count() const { return count_; }
    // The value of the key; null when absent. h, when given, is hashOf(a, b).
    Value *find(View a, View b = {}) { return find(a, b, hashOf(a, b)); }
    Value *find(View a, View b, size_t h)
    {
        Slot &s = slots_[probe(a, b, h)];
        return s.used ? &s.value : nullptr;
    }
    const Value *find(View a, View b = {}) const { return const_cast<KeyTable *>(this)->find(a, b); }
    // Adds the key with the value unless present; the key's value either way (valid up to the
    // next insert).
    Value &insert(View a, View b, const Value &value) { return insert(a, b, hashOf(a, b), value); }
    Value &insert(View a, View b, size_t h, const Value &value)
    {
        size_t i = probe(a, b, h);
        if (slots_[i].used) return slots_[i].value;
        if (size_t(count_ + 1) * 2 > slots_.size()) {
            rehash(slots_.size() * 2);
            i = probe(a, b, h);
        }
        slots_[i] = {h, quint32(pool_.size()), quint32(a.size()), quint32(b.size()), true, value};
        pool_.insert(pool_.end(), a.data(), a.data() + a.size());
        pool_.insert(pool_.end(), b.data(), b.data() + b.size());
        ++count_;
        return slots_[i].value;
    }
    Value &insert(View a, const Value &value) { return insert(a, {}, value); }

    // Unseeded: a seed given to qHashBits costs several times the hash itself.
    static size_t hashOf(View a, View b = {})
    {
        const size_t h = qHashBits(a.data(), size_t(a.size()) * sizeof(Char));
        if (b.isEmpty()) return h;
        return (h ^ (h >> 29)) * 0x9e3779b97f4a7c15ull + qHashBits(b.data(), size_t(b.size()) * sizeof(Char));
    }
    // Starts loading the first slot of a hash from memory, for a look-up a few records later.
    void prefetch(size_t h) const { __builtin_prefetch(&slots_[h & (slots_.size() - 1)]); }
    // Once that slot is in cache: starts loading the characters of the key it holds.
    void prefetchKey(size_t h) const
    {
        const Slot &s = slots_[h & (slots_.size() - 1)];
        if (s.used) __builtin_prefetch(pool_.data() + s.offset);
    }

private:
    // A key and its value in one place: a look-up reads the slot and the key's characters.
    struct Slot {
        size_t hash = 0;
        quint32 offset = 0; // of the key's characters in pool_
        quint32 a = 0, b = 0; // lengths
        bool used = false;
        Value value{};
    };
    static bool same(const Char *p, View v)
    {
        const Char *q = v.data();
        for (qsizetype i = 0, n = v.size(); i < n; ++i)
            if (p[i] != q[i]) return false;
        return true;
    }
    // The slot of the key, or the empty slot where it belongs.
    size_t probe(View a, View b, size_t h) const
    {
        const size_t mask = slots_.size() - 1;
        for (size_t i = h & mask;; i = (i + 1) & mask) {
            const Slot &s = slots_[i];
            if (!s.used) return i;
            if (s.hash == h && s.a == quint32(a.size()) && s.b == quint32(b.size()) && same(pool_.data() + s.offset, a)
                && same(pool_.data() + s.offset + s.a, b))
                return i;
        }
    }
    void rehash(size_t minimum)
    {
        size_t n = 16;
        while (n < minimum) n *= 2;
        std::vector<Slot> old(n);
        old.swap(slots_);
        for (const Slot &s : old) {
            if (!s.used) continue;
            size_t i = s.hash & (n - 1);
            while (slots_[i].used) i = (i + 1) & (n - 1);
            slots_[i] = s;
        }
    }
    std::vector<Slot> slots_;
    std::vector<Char> pool_;
    int count_ = 0;
};

template <typename Value>
using TextKeys = KeyTable<Value, QStringView>;
template <typename Value>
using ByteKeys = KeyTable<Value, QByteArrayView>;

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
    const ItemInfo *find(QStringView itemNumber) const;
    // ItemInfo::index of the number, -1 when not in the stock file.
    int indexOf(QStringView itemNumber) const
    {
        const int *i = index_.find(itemNumber);
        return i ? *i : -1;
    }
    int count() const { return int(items_.size()); }
    const ItemInfo &at(int index) const { return items_[size_t(index)]; }

private:
    TextKeys<int> index_;
    std::vector<ItemInfo> items_;
};

// Which records count: none, a category, and a series, and an item, and a batch.
struct Restriction {
    int depth = 0; // 0 to 4
    QString category, series, item, batch;
    bool passes(const QString &itemNumber, const ItemInfo *info) const;
};

// Whether date texts lie in a period, each distinct text read once (the slip files repeat a
// few dates over many lines); the text as such or as its UTF-8 bytes.
class PeriodFilter {
public:
    explicit PeriodFilter(const Period &period) : period_(period) {}
    bool operator()(const QString &dateText);
    bool operator()(QByteArrayView dateText);

private:
    Period period_;
    TextKeys<bool> seen_{1024};
    ByteKeys<bool> seenBytes_{1024};
    std::string lastBytes_ = "\x01"; // the text read last (none yet) and its answer; its room kept
    bool lastIn_ = false;
};

// The statistics: the six passes (stock, stock-in, stock-out, stocktaking, workshop stock,
// workshop loss) under one restriction, every accumulator filled; amounts only with
// withAmounts. progress gets 20, 60, 80, 90 and 100 after the passes. whole (when given) is
// false when a file could not be read whole (the user told): the figures are short then.
Figures SumStatistics(const Restriction &restriction, const Period &period, bool withAmounts,
                      const Progress &progress = {}, bool *whole = nullptr);

// The summaries' figures of a period per item and per batch of the batch file (stock-in,
// stock-out and stocktaking; workshop figures are per item only), amounts always added;
// records of items not in the stock file are left out. One pass over each file; progress runs
// from 0 to 100 over the files' rows.
class PeriodTotals;
PeriodTotals SumPeriodByItem(const ItemIndex &items, const Period &period, bool byBatch,
                             const Progress &progress = {});
class PeriodTotals {
public:
    Figures item(int index) const; // by ItemInfo::index
    // One slot per distinct item and batch number of the batch file, in the order of its rows.
    Figures batch(int slot) const;
    // The slot of a batch-file row (1-based), -1 when its item is not in the stock file.
    int slotOfBatchRow(int row) const { return row >= 1 && row <= int(batchSlots_.size()) ? batchSlots_[size_t(row - 1)] : -1; }
    int itemOfSlot(int slot) const { return slotItems_[size_t(slot)]; }
    // Whether every file was read whole; when not (the user told), the figures are short.
    bool whole() const { return whole_; }

private:
    friend PeriodTotals SumPeriodByItem(const ItemIndex &, const Period &, bool, const Progress &);
    struct Pair {
        Sum quantity, amount;
        void add(double q, double value)
        {
            quantity.add(q);
            amount.add(value);
        }
    };
    std::vector<Pair> itemIn_, itemOut_, itemCount_;
    std::vector<Sum> itemWorkshop_, itemLoss_;
    std::vector<Pair> batchIn_, batchOut_, batchCount_;
    std::vector<int> batchSlots_; // by batch-file row
    std::vector<int> slotItems_;  // by slot: ItemInfo::index
    bool whole_ = true;
};

} // namespace orv
