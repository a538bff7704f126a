/*
 * Sums the record files into report figures: the stock file, the stock-in and stock-out slip files
 * read side by side, the stocktake file, the workshop store file and the workshop loss file.
 * SumStatistics gives one Figures for a Restriction, and SumPeriodByItem gives per-item and
 * per-batch sums in a PeriodTotals. Both resolve each distinct date, item or key text once through
 * KeyTable caches and PeriodFilter. Both AND each file's read result into one flag telling whether
 * every file was read whole. ResetSummaryAccumulators and AddToAccumulators move Figures into the
 * globals' report fields in Acc order.
 */
#include "reports/books/Accumulation.h"

#include "core/books/Stock.h"
#include "core/state/Columns.h"
#include "core/state/Globals.h"
#include "movements/books/StocktakingKeys.h"
#include "platform/store/DataSource.h"
#include "platform/store/Text.h"

#include <array>
#include <cmath>

namespace orv {

namespace {

// Mode texts are matched exactly against a slip line's mode column; the first three go to the
// stock-in file's pass and the last three to the stock-out file's.
const QString kPurchaseIn = QStringLiteral("原料采购入库");
const QString kProductionIn = QStringLiteral("生产成品入库");
const QString kReturnIn = QStringLiteral("成品退货入库");
const QString kSalesOut = QStringLiteral("成品销售出库");
const QString kProductionOut = QStringLiteral("生产领料出库");
const QString kPurchaseReturnOut = QStringLiteral("采购退货出库");

// A null source counts as zero rows, so a loop from 1 to Rows(s) never touches it.
int Rows(const DataSource *s) { return s ? s->rowCount() : 0; }

// Both slip files have their columns in the same places.
static_assert(int(StockInCol::date) == int(StockOutCol::date) && int(StockInCol::itemNumber) == int(StockOutCol::itemNumber)
              && int(StockInCol::batchNumber) == int(StockOutCol::batchNumber) && int(StockInCol::mode) == int(StockOutCol::mode)
              && int(StockInCol::quantity) == int(StockOutCol::quantity) && int(StockInCol::unitPrice) == int(StockOutCol::unitPrice));

} // namespace

// These are the same twenty fields AddToAccumulators adds to, so a reset followed by adds leaves
// exactly the added figures.
void ResetSummaryAccumulators()
{
    Globals &g = G();
    for (double *a : {&g.report.stockQuantity, &g.report.stockValue, &g.report.inQuantity, &g.report.inAmount, &g.report.outQuantity, &g.report.outAmount,
                      &g.report.countQuantity, &g.report.countAmount, &g.report.workshopQuantity, &g.report.workshopLossQuantity,
                      &g.report.purchaseInQuantity, &g.report.purchaseInAmount, &g.report.productionReceiptQuantity, &g.report.returnInQuantity,
                      &g.report.returnInAmount, &g.report.salesOutQuantity, &g.report.salesOutAmount, &g.report.productionIssueQuantity,
                      &g.report.purchaseReturnOutQuantity, &g.report.purchaseReturnOutAmount})
        *a = 0;
}

void AddToAccumulators(const Figures &f)
{
    Globals &g = G();
    // Entry i receives f.sums[i], so this list must follow Acc's enum order; the static_assert
    // below checks only the count, not the order.
    double *a[] = {&g.report.stockQuantity, &g.report.stockValue, &g.report.inQuantity, &g.report.inAmount, &g.report.outQuantity, &g.report.outAmount,
                   &g.report.countQuantity, &g.report.countAmount, &g.report.workshopQuantity, &g.report.workshopLossQuantity,
                   &g.report.purchaseInQuantity, &g.report.purchaseInAmount, &g.report.productionReceiptQuantity, &g.report.returnInQuantity,
                   &g.report.returnInAmount, &g.report.salesOutQuantity, &g.report.salesOutAmount, &g.report.productionIssueQuantity,
                   &g.report.purchaseReturnOutQuantity, &g.report.purchaseReturnOutAmount};
    static_assert(std::size(a) == size_t(Acc::count));
    // value() includes the kept rounding error, so each field gets the compensated total.
    for (size_t i = 0; i < size_t(Acc::count); ++i) *a[i] += f.sums[i].value();
}

// Stock rows run 1-based; a repeated item number keeps only its first row. Example: numbers A, B,
// A at rows 1, 2, 3 give A index 0 row 1 and B index 1 row 2, and row 3 is skipped.
ItemIndex::ItemIndex()
{
    const DataSource *s = G().data.stockSource;
    const int n = Rows(s);
    index_ = TextKeys<int>(n);
    items_.reserve(size_t(n));
    for (int r = 1; r <= n; ++r) {
        const QString number = s->cell(r, StockCol::itemNumber);
        if (index_.find(number)) continue;
        // The number is mapped to items_.size() before emplace_back, so the stored index equals
        // the new item's position.
        index_.insert(number, int(items_.size()));
        ItemInfo &i = items_.emplace_back();
        i.index = int(items_.size()) - 1;
        i.row = r;
        i.category = s->cell(r, StockCol::category);
        i.series = s->cell(r, StockCol::series);
        i.name = s->cell(r, StockCol::itemName);
        i.defaultBatch = s->cell(r, StockCol::defaultBatch);
        i.unitPrice = ToNumber(s->cell(r, StockCol::unitPrice));
    }
}

// The pointer goes into items_, which only the constructor fills, so it stays valid while this
// ItemIndex lives.
const ItemInfo *ItemIndex::find(QStringView itemNumber) const
{
    const int i = indexOf(itemNumber);
    return i < 0 ? nullptr : &items_[size_t(i)];
}

// Depth 0 passes anything, even an item not in the stock file. Each deeper level adds a check:
// category from depth 1, series from 2, item number from 3. Depth 4's batch is checked by the
// callers, not here. Example: depth 2 with a matching category but a different series gives false.
bool Restriction::passes(const QString &itemNumber, const ItemInfo *info) const
{
    if (depth == 0) return true;
    if (!info) return false;
    return info->category == category && (depth < 2 || info->series == series) && (depth < 3 || itemNumber == item);
}

bool PeriodFilter::operator()(const QString &dateText)
{
    if (const bool *in = seen_.find(dateText)) return *in;
    // insert returns the stored answer, so a miss reads the date once and answers from the table
    // afterwards.
    return seen_.insert(dateText, period_.contains(ToDate(dateText)));
}

bool PeriodFilter::operator()(QByteArrayView dateText)
{
    // The previous text and its answer are kept, so a run of lines with the same date costs one
    // comparison and no table look-up.
    if (dateText == QByteArrayView(lastBytes_)) return lastIn_; // files keep their lines in date order
    const bool *in = seenBytes_.find(dateText);
    lastIn_ = in ? *in : seenBytes_.insert(dateText, period_.contains(ToDate(QString::fromUtf8(dateText))));
    // A copy is needed because the view's bytes are only valid during the current row's call.
    lastBytes_.assign(dateText.data(), size_t(dateText.size()));
    return lastIn_;
}

Figures SumStatistics(const Restriction &rx, const Period &period, bool withAmounts, const Progress &progress, bool *whole)
{
    const Globals &g = G();
    Figures f;
    // The item index is rebuilt from the stock file on every call.
    const ItemIndex items;
    // Each distinct item number tested once (a pass keeps a table of its own).
    auto passes = [&](const QString &number) { return rx.depth == 0 || rx.passes(number, items.find(number)); };
    // Caches each item number by the file's bytes; the conversion to QString and the test run only
    // on a miss.
    struct Tested {
        KeyTable<bool, QByteArrayView> numbers{256};
        bool operator()(QByteArrayView number, const std::function<bool(const QString &)> &test)
        {
            if (const bool *p = numbers.find(number)) return *p;
            return numbers.insert(number, test(QString::fromUtf8(number)));
        }
    };
    // Wrapped once into a std::function, so the Tested calls don't build one per line.
    const std::function<bool(const QString &)> test = passes;
    auto amount = [&](Acc a, double value) {
        if (withAmounts) f[a].add(value);
    };
    // As UTF-8 so it compares directly with the slip files' batch bytes.
    const QByteArray batch = rx.batch.toUtf8();
    // Starts true; each pass ANDs in whether its file was read whole.
    bool read = true;

    // Stock on hand (under a batch restriction: that batch's quantity).
    if (const DataSource *s = g.data.stockSource) {
        const int n = Rows(s);
        for (int r = 1; r <= n; ++r) {
            const QString number = s->cell(r, StockCol::itemNumber);
            if (!passes(number)) continue;
            // At depth 4 the quantity is that batch's, from BatchQuantity, but the value still
            // uses the row's unit price.
            const double q = ToNumber(rx.depth == 4 ? BatchQuantity(number, rx.batch) : s->cell(r, StockCol::quantity));
            f[Acc::stockQuantity].add(q);
            amount(Acc::stockValue, q * ToNumber(s->cell(r, StockCol::unitPrice)));
        }
    }
    if (progress) progress(20);

    // The two slip files side by side: each its overall sums and those of the modes named (no
    // amount: Acc::count), every one an accumulator of its own file.
    struct ModeSums {
        QString mode;
        Acc quantity, amount;
    };
    struct SlipPass {
        Acc quantity, amount;
        std::vector<ModeSums> modes;
        PeriodFilter inPeriod;
        Tested tested;
        KeyTable<int, QByteArrayView> modeOf{16}; // mode -> index into modes, -1 for the other modes
    };
    // Index 0 is the stock-in pass and index 1 the stock-out pass, matching the choice of source
    // in the loop below.
    std::array<SlipPass, 2> slips{
        SlipPass{Acc::inQuantity, Acc::inAmount,
                 {{kPurchaseIn, Acc::purchaseInQuantity, Acc::purchaseInAmount},
                  {kProductionIn, Acc::productionReceiptQuantity, Acc::count},
                  {kReturnIn, Acc::returnInQuantity, Acc::returnInAmount}},
                 PeriodFilter(period), Tested(), KeyTable<int, QByteArrayView>(16)},
        SlipPass{Acc::outQuantity, Acc::outAmount,
                 {{kSalesOut, Acc::salesOutQuantity, Acc::salesOutAmount},
                  {kProductionOut, Acc::productionIssueQuantity, Acc::count},
                  {kPurchaseReturnOut, Acc::purchaseReturnOutQuantity, Acc::purchaseReturnOutAmount}},
                 PeriodFilter(period), Tested(), KeyTable<int, QByteArrayView>(16)}};
    using C = StockInCol;
    // Absent files are left out, and passOf maps a position in files back to its pass. Example:
    // with only the stock-out file, files = {out} and passOf = {1}.
    std::vector<const DataSource *> files;
    std::vector<size_t> passOf;
    for (size_t i = 0; i < 2; ++i)
        if (const DataSource *s = i == 0 ? g.data.stockInSource : g.data.stockOutSource) {
            files.push_back(s);
            passOf.push_back(i);
        }
    // c[0] to c[5] are date, item, batch, quantity, unit price and mode. The stock-in column
    // numbers serve both files because of the static_assert above.
    read = DataSource::ForEachRowTogether(files, {C::date, C::itemNumber, C::batchNumber, C::quantity, C::unitPrice, C::mode},
                                          [&](size_t file, int, const QByteArrayView *c) {
        SlipPass &p = slips[passOf[file]];
        // The date is checked first; the item test runs only for lines inside the period.
        if (!p.inPeriod(c[0]) || !p.tested(c[1], test)) return;
        // At depth 4 only lines whose batch bytes equal the restriction's batch count.
        if (rx.depth == 4 && c[2] != QByteArrayView(batch)) return;
        const double q = ToNumber(c[3]);
        const double value = q * ToNumber(c[4]);
        f[p.quantity].add(q);
        amount(p.amount, value);
        // Each distinct mode is resolved once by a search of the named modes. It gets -1 when none
        // matches, so such lines count only in the file's overall sums.
        const int *m = p.modeOf.find(c[5]);
        if (!m) {
            const QString mode = QString::fromUtf8(c[5]);
            int i = int(p.modes.size()) - 1;
            while (i >= 0 && p.modes[size_t(i)].mode != mode) --i;
            m = &p.modeOf.insert(c[5], i);
        }
        if (*m < 0) return;
        const ModeSums &ms = p.modes[size_t(*m)];
        f[ms.quantity].add(q);
        // Acc::count marks a mode with no amount accumulator; amount() also does nothing without
        // withAmounts.
        if (ms.amount != Acc::count) amount(ms.amount, value);
    }) && read;
    if (progress) progress(60);

    // One filter serves both the stocktake and the workshop loss passes, so their date texts share
    // a cache.
    PeriodFilter inPeriod(period);
    if (const DataSource *s = g.data.stocktakeSource) {
        struct Counted {
            bool passes = false;
            double unitPrice = 0;
        };
        // Caches, per count key, whether it passes and the unit price of its item.
        KeyTable<Counted, QByteArrayView> counted(256); // by count key
        read = s->forEachRow({StocktakeCol::countDate, StocktakeCol::countKey, StocktakeCol::countedQuantity}, [&](int, const QByteArrayView *c) {
            if (!inPeriod(c[0])) return;
            const Counted *k = counted.find(c[1]);
            if (!k) {
                const QString key = QString::fromUtf8(c[1]);
                const QString number = ItemNumberOfKey(key);
                const ItemInfo *info = items.find(number);
                // At depth 0 a key whose item is not in the stock file still passes, with unit
                // price 0: its quantity counts but its amount adds nothing.
                k = &counted.insert(c[1], Counted{rx.passes(number, info) && (rx.depth != 4 || BatchOfKey(key) == rx.batch),
                                                  info ? info->unitPrice : 0.0});
            }
            if (!k->passes) return;
            const double q = ToNumber(c[2]);
            f[Acc::countQuantity].add(q);
            // The amount uses the stock file's unit price, since the count line has none.
            amount(Acc::countAmount, q * k->unitPrice);
        }) && read;
    }
    if (progress) progress(80);

    // One item cache is shared by the workshop store and loss passes.
    Tested tested;
    if (const DataSource *s = g.data.workshopStoreSource)
        read = s->forEachRow({WorkshopStoreCol::itemNumber, WorkshopStoreCol::quantity}, [&](int, const QByteArrayView *c) {
            // Workshop stock has no date column here, so every passing row counts whatever the
            // period.
            if (tested(c[0], test)) f[Acc::workshopQuantity].add(ToNumber(c[1]));
        }) && read;
    if (progress) progress(90);

    if (const DataSource *s = g.data.workshopLossSource)
        read = s->forEachRow({WorkshopLossCol::lossDate, WorkshopLossCol::itemNumber, WorkshopLossCol::lossQuantity}, [&](int, const QByteArrayView *c) {
            if (inPeriod(c[0]) && tested(c[1], test)) f[Acc::workshopLossQuantity].add(ToNumber(c[2]));
        }) && read;
    if (progress) progress(100);
    if (whole) *whole = read;
    return f;
}

// index must be below the item count of the ItemIndex the totals were built with; it isn't
// checked. Accumulators not set here stay zero.
Figures PeriodTotals::item(int index) const
{
    const size_t i = size_t(index);
    Figures f;
    f[Acc::inQuantity] = itemIn_[i].quantity;
    f[Acc::inAmount] = itemIn_[i].amount;
    f[Acc::outQuantity] = itemOut_[i].quantity;
    f[Acc::outAmount] = itemOut_[i].amount;
    f[Acc::countQuantity] = itemCount_[i].quantity;
    f[Acc::countAmount] = itemCount_[i].amount;
    f[Acc::workshopQuantity] = itemWorkshop_[i];
    f[Acc::workshopLossQuantity] = itemLoss_[i];
    return f;
}

// slot comes from slotOfBatchRow and must not be -1; workshop figures are per item only, so they
// stay zero.
Figures PeriodTotals::batch(int slot) const
{
    const size_t i = size_t(slot);
    Figures f;
    f[Acc::inQuantity] = batchIn_[i].quantity;
    f[Acc::inAmount] = batchIn_[i].amount;
    f[Acc::outQuantity] = batchOut_[i].quantity;
    f[Acc::outAmount] = batchOut_[i].amount;
    f[Acc::countQuantity] = batchCount_[i].quantity;
    f[Acc::countAmount] = batchCount_[i].amount;
    return f;
}

PeriodTotals SumPeriodByItem(const ItemIndex &items, const Period &period, bool byBatch, const Progress &progress)
{
    const Globals &g = G();
    using Pair = PeriodTotals::Pair;
    PeriodTotals t;
    const size_t itemCount = size_t(items.count());
    // One entry per item, so an ItemInfo::index addresses its sums directly.
    for (auto *v : {&t.itemIn_, &t.itemOut_, &t.itemCount_}) v->resize(itemCount);
    t.itemWorkshop_.resize(itemCount);
    t.itemLoss_.resize(itemCount);
    PeriodFilter inPeriod(period);
    // The histories not in memory are passed from their files (the two slip files side by side),
    // not read in.
    auto expected = [](const DataSource *s) { return s ? s->expectedRows() : 0; };
    // The total is the sum of expected rows, with absent files counting 0; ProgressMeter raises a
    // total of 0 to 1.
    ProgressMeter meter(progress, expected(g.data.stockInSource) + expected(g.data.stockOutSource) + expected(g.data.stocktakeSource)
                              + expected(g.data.workshopStoreSource) + expected(g.data.workshopLossSource));
    meter.set(0);

    // An item and batch number (as the files' bytes) resolved: the item's index (-1: not in the
    // stock file) and the slot of the batch (-1: none of the batch file's). Each distinct pair
    // is resolved once: the batch file's pairs first, the lines' others as they come.
    struct Key {
        int item = -1, slot = -1;
    };
    // A size hint only; the table grows on insert.
    ByteKeys<Key> keys(byBatch ? Rows(g.data.batchSource) + 1024 : items.count() + 1024);
    auto itemOf = [&](QByteArrayView number) { return items.indexOf(QString::fromUtf8(number)); };
    bool whole = true;
    // Without byBatch or a batch file, the batch vectors stay empty and keys starts empty.
    if (const DataSource *b = g.data.batchSource; byBatch && b) {
        // Rows whose item is not in the stock file keep slot -1.
        t.batchSlots_.assign(size_t(Rows(b)), -1);
        // Repeated pairs share one slot, numbered in order of first appearance. Example: rows
        // (A,b1), (A,b2), (A,b1) give slots 0, 1, 0.
        whole = b->forEachRow({BatchCol::itemNumber, BatchCol::batchNumber}, [&](int r, const QByteArrayView *c) {
            const Key *k = keys.find(c[0], c[1]);
            if (!k) {
                const int index = itemOf(c[0]);
                // No key is stored for an unknown item, so later rows with the same pair look it
                // up again.
                if (index < 0) return;
                k = &keys.insert(c[0], c[1], Key{index, int(t.slotItems_.size())});
                t.slotItems_.push_back(index);
            }
            t.batchSlots_[size_t(r - 1)] = k->slot;
        }) && whole;
        // Sized once the slots are known, so slot numbers index these directly.
        for (auto *v : {&t.batchIn_, &t.batchOut_, &t.batchCount_}) v->resize(t.slotItems_.size());
    }
    // The two slip files are passed side by side, each with its own sums, key table (the batch
    // file's pairs, then its lines' others) and date filter; the stock-out file's pass shows no
    // progress of its own (the bar moves with the stock-in file's, then the rest at once).
    // The lines are taken in groups: the look-ups and sums of a group are fetched from memory
    // together, then added in file order.
    struct Line {
        std::string item, batch; // copies: a pass from the file keeps a row's bytes only during its call
        double quantity = 0, value = 0;
        size_t hash = 0;
        Key key;
    };
    struct Pass {
        std::vector<Pair> *byItem, *byBatchSlot;
        ByteKeys<Key> keys;
        PeriodFilter inPeriod;
        ProgressMeter *meter;
        std::array<Line, 16> group{};
        size_t grouped = 0;
        qint64 rows = 0;
        void flush(const std::function<int(QByteArrayView)> &itemOf)
        {
            // prefetch was started when the line was added; now that the slot is likely in cache,
            // its key characters are loaded for every line of the group.
            for (size_t i = 0; i < grouped; ++i) keys.prefetchKey(group[i].hash);
            for (size_t i = 0; i < grouped; ++i) {
                Line &l = group[i];
                const QByteArrayView item(l.item), batch(l.batch);
                const Key *k = keys.find(item, batch, l.hash);
                // A pair not among the batch file's gets slot -1, so it counts per item only. The
                // Key is copied into the line because insert's reference holds only until the next
                // insert.
                l.key = k ? *k : keys.insert(item, batch, l.hash, Key{itemOf(item), -1});
                if (l.key.item >= 0) __builtin_prefetch(&(*byItem)[size_t(l.key.item)]);
                if (l.key.slot >= 0) __builtin_prefetch(&(*byBatchSlot)[size_t(l.key.slot)]);
            }
            // The sums are added in file order, after all look-ups, so their order matches the
            // file's.
            for (size_t i = 0; i < grouped; ++i) {
                const Line &l = group[i];
                if (l.key.item < 0) continue;
                (*byItem)[size_t(l.key.item)].add(l.quantity, l.value);
                if (l.key.slot >= 0) (*byBatchSlot)[size_t(l.key.slot)].add(l.quantity, l.value);
            }
            // Emptying the group makes the next line start at group[0].
            grouped = 0;
        }
    };
    // An empty Progress makes advance and set do nothing.
    ProgressMeter silent({}, 1);
    // Each Pass holds its own copy of keys, so the two passes grow separate tables from the same
    // batch-file pairs.
    std::array<Pass, 2> passes{Pass{&t.itemIn_, &t.batchIn_, keys, PeriodFilter(period), &meter},
                               Pass{&t.itemOut_, &t.batchOut_, keys, PeriodFilter(period), &silent}};
    const std::function<int(QByteArrayView)> itemOfLine = itemOf;
    using C = StockInCol;
    // The callback's file is the position in this list: 0 for stock-in, 1 for stock-out, matching
    // passes.
    whole = DataSource::ForEachRowTogether(
        {g.data.stockInSource, g.data.stockOutSource}, {C::date, C::itemNumber, C::batchNumber, C::quantity, C::unitPrice},
        [&](size_t file, int, const QByteArrayView *c) {
            Pass &p = passes[file];
            // Counted before the date check, so progress covers every row and not just those in
            // the period.
            p.meter->advance();
            ++p.rows;
            if (!p.inPeriod(c[0])) return;
            Line &l = p.group[p.grouped++];
            l.item.assign(c[1].data(), size_t(c[1].size()));
            // Without byBatch the batch stays empty and is hashed as empty, so all lines of an
            // item share one key.
            if (byBatch) l.batch.assign(c[2].data(), size_t(c[2].size()));
            l.quantity = ToNumber(c[3]);
            l.value = l.quantity * ToNumber(c[4]);
            l.hash = p.keys.hashOf(c[1], byBatch ? c[2] : QByteArrayView());
            p.keys.prefetch(l.hash);
            // A full group of 16 is flushed before the next line could overrun it.
            if (p.grouped == p.group.size()) p.flush(itemOfLine);
        }) && whole;
    // Flushes each pass's last partial group after reading ends.
    for (Pass &p : passes) p.flush(itemOfLine);
    // The stock-out rows reach the meter at once, after the combined pass.
    meter.advance(passes[1].rows);

    if (const DataSource *s = g.data.stocktakeSource) {
        ByteKeys<Key> counted(64); // by count key
        whole = s->forEachRow({StocktakeCol::countDate, StocktakeCol::countKey, StocktakeCol::countedQuantity}, [&](int, const QByteArrayView *c) {
            meter.advance();
            if (!inPeriod(c[0])) return;
            const Key *k = counted.find(c[1]);
            if (!k) {
                const QString key = QString::fromUtf8(c[1]);
                const QString item = ItemNumberOfKey(key);
                // The slot comes from the shared keys table, which holds the batch file's pairs,
                // so a counted batch absent from it gets slot -1.
                Key resolved{items.indexOf(item), -1};
                if (byBatch && resolved.item >= 0)
                    if (const Key *b = keys.find(item.toUtf8(), BatchOfKey(key).toUtf8())) resolved.slot = b->slot;
                k = &counted.insert(c[1], resolved);
            }
            if (k->item < 0) return;
            const double q = ToNumber(c[2]);
            // The value uses the stock file's unit price of the item.
            const double value = q * items.at(k->item).unitPrice;
            t.itemCount_[size_t(k->item)].add(q, value);
            if (k->slot >= 0) t.batchCount_[size_t(k->slot)].add(q, value);
        }) && whole;
    }
    if (const DataSource *s = g.data.workshopStoreSource)
        whole = s->forEachRow({WorkshopStoreCol::itemNumber, WorkshopStoreCol::quantity}, [&](int, const QByteArrayView *c) {
            meter.advance();
            // Workshop stock has no date filter; rows of unknown items are skipped.
            const int i = itemOf(c[0]);
            if (i >= 0) t.itemWorkshop_[size_t(i)].add(ToNumber(c[1]));
        }) && whole;
    if (const DataSource *s = g.data.workshopLossSource)
        whole = s->forEachRow({WorkshopLossCol::lossDate, WorkshopLossCol::itemNumber, WorkshopLossCol::lossQuantity}, [&](int, const QByteArrayView *c) {
            meter.advance();
            if (!inPeriod(c[0])) return;
            const int i = itemOf(c[1]);
            if (i >= 0) t.itemLoss_[size_t(i)].add(ToNumber(c[2]));
        }) && whole;
    // Shows 100 even when the expected rows were underestimated.
    meter.set(100);
    t.whole_ = whole;
    return t;
}

} // namespace orv
