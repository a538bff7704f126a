#include "reports/books/Accumulation.h"

#include "core/books/Stock.h"
#include "core/state/Columns.h"
#include "core/state/Globals.h"
#include "movements/books/StocktakingKeys.h"
#include "platform/store/DataSource.h"
#include "platform/store/Text.h"

#include <cmath>

namespace orv {

namespace {

const QString kPurchaseIn = QStringLiteral("原料采购入库");
const QString kProductionIn = QStringLiteral("生产成品入库");
const QString kReturnIn = QStringLiteral("成品退货入库");
const QString kSalesOut = QStringLiteral("成品销售出库");
const QString kProductionOut = QStringLiteral("生产领料出库");
const QString kPurchaseReturnOut = QStringLiteral("采购退货出库");

int Rows(const DataSource *s) { return s ? s->rowCount() : 0; }

// Calls progress with whole percents only when the figure changes.
class Meter {
public:
    Meter(const Progress &progress, qint64 total) : progress_(progress), total_(std::max<qint64>(total, 1)) {}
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

// One slip line as the passes read it: the batch and the mode only when asked for.
struct Line {
    QString item, batch, mode;
    double quantity = 0, price = 0;
};
enum LineFields { WithBatch = 1, WithMode = 2 };

// Stock-in or stock-out lines dated in the period whose item take() accepts (a non-null
// answer, handed on to fn), in file order. Both files have their columns in the same places.
template <typename Take, typename Fn>
void ForEachSlipLine(const DataSource *s, const Period &period, DateReader &dates, Meter &meter, int fields, Take &&take,
                     Fn &&fn)
{
    static_assert(int(StockInCol::date) == int(StockOutCol::date) && int(StockInCol::itemNumber) == int(StockOutCol::itemNumber)
                  && int(StockInCol::batchNumber) == int(StockOutCol::batchNumber) && int(StockInCol::mode) == int(StockOutCol::mode));
    const int n = Rows(s);
    Line line;
    for (int r = 1; r <= n; ++r, meter.advance()) {
        if (!period.contains(dates(s->cell(r, StockInCol::date)))) continue;
        line.item = s->cell(r, StockInCol::itemNumber);
        const auto taken = take(line.item);
        if (!taken) continue;
        if (fields & WithBatch) line.batch = s->cell(r, StockInCol::batchNumber);
        if (fields & WithMode) line.mode = s->cell(r, StockInCol::mode);
        line.quantity = ToNumber(s->cell(r, StockInCol::quantity));
        line.price = ToNumber(s->cell(r, StockInCol::unitPrice));
        fn(line, taken);
    }
}

} // namespace

void Sum::add(double x)
{
    const double t = sum_ + x;
    error_ += std::fabs(sum_) >= std::fabs(x) ? (sum_ - t) + x : (x - t) + sum_;
    sum_ = t;
}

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
    double *a[] = {&g.report.stockQuantity, &g.report.stockValue, &g.report.inQuantity, &g.report.inAmount, &g.report.outQuantity, &g.report.outAmount,
                   &g.report.countQuantity, &g.report.countAmount, &g.report.workshopQuantity, &g.report.workshopLossQuantity,
                   &g.report.purchaseInQuantity, &g.report.purchaseInAmount, &g.report.productionReceiptQuantity, &g.report.returnInQuantity,
                   &g.report.returnInAmount, &g.report.salesOutQuantity, &g.report.salesOutAmount, &g.report.productionIssueQuantity,
                   &g.report.purchaseReturnOutQuantity, &g.report.purchaseReturnOutAmount};
    static_assert(std::size(a) == size_t(Acc::count));
    for (size_t i = 0; i < size_t(Acc::count); ++i) *a[i] += f.sums[i].value();
}

ItemIndex::ItemIndex()
{
    const DataSource *s = G().data.stockSource;
    const int n = Rows(s);
    index_.reserve(n);
    items_.reserve(size_t(n));
    for (int r = 1; r <= n; ++r) {
        const QString number = s->cell(r, StockCol::itemNumber);
        if (index_.contains(number)) continue;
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

const ItemInfo *ItemIndex::find(const QString &itemNumber) const
{
    const auto it = index_.constFind(itemNumber);
    return it == index_.cend() ? nullptr : &items_[size_t(*it)];
}

bool Restriction::passes(const QString &itemNumber, const ItemInfo *info) const
{
    if (depth == 0) return true;
    if (!info) return false;
    return info->category == category && (depth < 2 || info->series == series) && (depth < 3 || itemNumber == item);
}

QDate DateReader::operator()(const QString &text)
{
    auto it = cache_.constFind(text);
    if (it == cache_.cend()) it = cache_.insert(text, ToDate(text));
    return *it;
}

Figures SumStatistics(const Restriction &rx, const Period &period, bool withAmounts, const Progress &progress)
{
    const Globals &g = G();
    Figures f;
    const ItemIndex items;
    DateReader dates;
    Meter none({}, 1);
    auto passes = [&](const QString &number) { return rx.depth == 0 || rx.passes(number, items.find(number)); };
    const int fields = WithMode | (rx.depth == 4 ? WithBatch : 0);
    auto amount = [&](Acc a, double value) {
        if (withAmounts) f[a].add(value);
    };

    // Stock on hand (under a batch restriction: that batch's quantity).
    if (const DataSource *s = g.data.stockSource) {
        const int n = Rows(s);
        for (int r = 1; r <= n; ++r) {
            const QString number = s->cell(r, StockCol::itemNumber);
            if (!passes(number)) continue;
            const double q = ToNumber(rx.depth == 4 ? BatchQuantity(number, rx.batch) : s->cell(r, StockCol::quantity));
            f[Acc::stockQuantity].add(q);
            amount(Acc::stockValue, q * ToNumber(s->cell(r, StockCol::unitPrice)));
        }
    }
    if (progress) progress(20);

    ForEachSlipLine(g.data.stockInSource, period, dates, none, fields, passes, [&](const Line &l, bool) {
        if (rx.depth == 4 && l.batch != rx.batch) return;
        const double value = l.quantity * l.price;
        f[Acc::inQuantity].add(l.quantity);
        amount(Acc::inAmount, value);
        if (l.mode == kPurchaseIn) {
            f[Acc::purchaseInQuantity].add(l.quantity);
            amount(Acc::purchaseInAmount, value);
        } else if (l.mode == kProductionIn) {
            f[Acc::productionReceiptQuantity].add(l.quantity);
        } else if (l.mode == kReturnIn) {
            f[Acc::returnInQuantity].add(l.quantity);
            amount(Acc::returnInAmount, value);
        }
    });
    if (progress) progress(40);

    ForEachSlipLine(g.data.stockOutSource, period, dates, none, fields, passes, [&](const Line &l, bool) {
        if (rx.depth == 4 && l.batch != rx.batch) return;
        const double value = l.quantity * l.price;
        f[Acc::outQuantity].add(l.quantity);
        amount(Acc::outAmount, value);
        if (l.mode == kSalesOut) {
            f[Acc::salesOutQuantity].add(l.quantity);
            amount(Acc::salesOutAmount, value);
        } else if (l.mode == kProductionOut) {
            f[Acc::productionIssueQuantity].add(l.quantity);
        } else if (l.mode == kPurchaseReturnOut) {
            f[Acc::purchaseReturnOutQuantity].add(l.quantity);
            amount(Acc::purchaseReturnOutAmount, value);
        }
    });
    if (progress) progress(60);

    if (const DataSource *s = g.data.stocktakeSource) {
        const int n = Rows(s);
        for (int r = 1; r <= n; ++r) {
            if (!period.contains(dates(s->cell(r, StocktakeCol::countDate)))) continue;
            const QString key = s->cell(r, StocktakeCol::countKey);
            const QString number = ItemNumberOfKey(key);
            const ItemInfo *info = items.find(number);
            if (!rx.passes(number, info) || (rx.depth == 4 && BatchOfKey(key) != rx.batch)) continue;
            const double q = ToNumber(s->cell(r, StocktakeCol::countedQuantity));
            f[Acc::countQuantity].add(q);
            amount(Acc::countAmount, q * (info ? info->unitPrice : 0.0));
        }
    }
    if (progress) progress(80);

    if (const DataSource *s = g.data.workshopStoreSource) {
        const int n = Rows(s);
        for (int r = 1; r <= n; ++r)
            if (passes(s->cell(r, WorkshopStoreCol::itemNumber)))
                f[Acc::workshopQuantity].add(ToNumber(s->cell(r, WorkshopStoreCol::quantity)));
    }
    if (progress) progress(90);

    if (const DataSource *s = g.data.workshopLossSource) {
        const int n = Rows(s);
        for (int r = 1; r <= n; ++r)
            if (period.contains(dates(s->cell(r, WorkshopLossCol::lossDate))) && passes(s->cell(r, WorkshopLossCol::itemNumber)))
                f[Acc::workshopLossQuantity].add(ToNumber(s->cell(r, WorkshopLossCol::lossQuantity)));
    }
    if (progress) progress(100);
    return f;
}

void ItemBatches::add(const QString &batch)
{
    if (find(batch)) return;
    names_.push_back(batch);
    figures_.emplace_back();
    if (names_.size() > 16) {
        if (index_.isEmpty())
            for (int i = 0; i < int(names_.size()); ++i) index_.insert(names_[size_t(i)], i);
        else
            index_.insert(batch, int(names_.size()) - 1);
    }
}

Figures *ItemBatches::find(const QString &batch)
{
    if (!index_.isEmpty()) {
        const auto it = index_.constFind(batch);
        return it == index_.cend() ? nullptr : &figures_[size_t(*it)];
    }
    for (size_t i = 0; i < names_.size(); ++i)
        if (names_[i] == batch) return &figures_[i];
    return nullptr;
}

PeriodTotals SumPeriodByItem(const ItemIndex &items, const Period &period, bool byBatch, const Progress &progress)
{
    const Globals &g = G();
    PeriodTotals t;
    t.byItem.resize(size_t(items.count()));
    DateReader dates;
    Meter meter(progress, qint64(Rows(g.data.stockInSource)) + Rows(g.data.stockOutSource) + Rows(g.data.stocktakeSource)
                              + Rows(g.data.workshopStoreSource) + Rows(g.data.workshopLossSource));
    meter.set(0);
    if (byBatch) {
        t.byBatch.resize(size_t(items.count()));
        const DataSource *b = g.data.batchSource;
        const int n = Rows(b);
        for (int r = 1; r <= n; ++r)
            if (const ItemInfo *info = items.find(b->cell(r, BatchCol::itemNumber)))
                t.byBatch[size_t(info->index)].add(b->cell(r, BatchCol::batchNumber));
    }
    auto find = [&](const QString &item) { return items.find(item); };

    auto slips = [&](const DataSource *s, Acc quantity, Acc amount) {
        ForEachSlipLine(s, period, dates, meter, byBatch ? WithBatch : 0, find, [&](const Line &l, const ItemInfo *info) {
            const double value = l.quantity * l.price;
            Figures &f = t.byItem[size_t(info->index)];
            f[quantity].add(l.quantity);
            f[amount].add(value);
            if (!byBatch) return;
            if (Figures *b = t.byBatch[size_t(info->index)].find(l.batch)) {
                (*b)[quantity].add(l.quantity);
                (*b)[amount].add(value);
            }
        });
    };
    slips(g.data.stockInSource, Acc::inQuantity, Acc::inAmount);
    slips(g.data.stockOutSource, Acc::outQuantity, Acc::outAmount);

    if (const DataSource *s = g.data.stocktakeSource) {
        const int n = Rows(s);
        for (int r = 1; r <= n; ++r, meter.advance()) {
            if (!period.contains(dates(s->cell(r, StocktakeCol::countDate)))) continue;
            const QString key = s->cell(r, StocktakeCol::countKey);
            const ItemInfo *info = items.find(ItemNumberOfKey(key));
            if (!info) continue;
            const double q = ToNumber(s->cell(r, StocktakeCol::countedQuantity));
            Figures &f = t.byItem[size_t(info->index)];
            f[Acc::countQuantity].add(q);
            f[Acc::countAmount].add(q * info->unitPrice);
            if (!byBatch) continue;
            if (Figures *b = t.byBatch[size_t(info->index)].find(BatchOfKey(key))) {
                (*b)[Acc::countQuantity].add(q);
                (*b)[Acc::countAmount].add(q * info->unitPrice);
            }
        }
    }
    if (const DataSource *s = g.data.workshopStoreSource) {
        const int n = Rows(s);
        for (int r = 1; r <= n; ++r, meter.advance())
            if (const ItemInfo *info = items.find(s->cell(r, WorkshopStoreCol::itemNumber)))
                t.byItem[size_t(info->index)][Acc::workshopQuantity].add(ToNumber(s->cell(r, WorkshopStoreCol::quantity)));
    }
    if (const DataSource *s = g.data.workshopLossSource) {
        const int n = Rows(s);
        for (int r = 1; r <= n; ++r, meter.advance()) {
            if (!period.contains(dates(s->cell(r, WorkshopLossCol::lossDate)))) continue;
            if (const ItemInfo *info = items.find(s->cell(r, WorkshopLossCol::itemNumber)))
                t.byItem[size_t(info->index)][Acc::workshopLossQuantity].add(ToNumber(s->cell(r, WorkshopLossCol::lossQuantity)));
        }
    }
    meter.set(100);
    return t;
}

} // namespace orv
