/*
 * Works out which batches each line of a stock-out slip drew from by replaying the item's history
 * on an in-memory copy of its batch rows. BatchRows mirrors the batch routines on a list of rows
 * kept in record order. It can receive stock, take from a named batch, walk the rows
 * automatically, and put a take back where it came from. ReplaySlipTakes builds the events from
 * the stock-in and stock-out sources, applies them in date order, and records each stock-out
 * line's takes under its slip. It then compares the replayed batch totals with the live batch
 * table to decide which lines it can report as told.
 */
#include "movements/books/BatchHistory.h"

#include "core/books/Stock.h"
#include "core/state/Columns.h"
#include "core/state/Globals.h"
#include "movements/books/StockOut.h"
#include "platform/store/DataSource.h"
#include "platform/store/Text.h"

#include <QDate>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace orv {

namespace {

// Values within kTolerance of zero count as zero, so a batch rounded down to a tiny remainder
// counts as empty.
bool IsZero(double v) { return std::fabs(v) <= kTolerance; }

// Quantities and prices that were written and read back.
double AsFixed2(double v) { return ToNumber(Fixed2(v)); }
double AsPlain(double v) { return ToNumber(Plain(v)); }

struct Event {
    QDate date;
    int file = 0; // 0 stock-in, 1 stock-out: on one day the receipts come first
    QString slip, batch;
    double quantity = 0, price = 0;
};

// A stock-out line as the replay met it.
struct Taken {
    QString batch;
    // told begins true and is cleared when the take is refused or takes nothing. reversed marks a
    // line already undone, so a later reversal of the same slip and batch matches the next line.
    bool told = true;
    bool reversed = false;
    QVector<BatchTake> takes;
};

// Each batch's quantity (its rows summed) and the price of its first row.
QHash<QString, std::pair<double, double>> BatchTotals(const BatchRows &batches)
{
    QHash<QString, std::pair<double, double>> out;
    for (const BatchRows::Row &r : batches.rows) {
        auto &n = out[r.name];
        // The price is set only while the pair is still (0,0). Rows A (0, 0) then A (5, 3.2)
        // therefore give A the price 3.2.
        if (n.first == 0 && n.second == 0) n.second = r.price;
        n.first += r.quantity;
    }
    return out;
}

} // namespace

BatchRows BatchRows::OfItem(const QString &itemNumber)
{
    BatchRows out;
    for (const KeyRow &r : G().data.batchSource->rowsWhere(BatchCol::itemNumber, itemNumber))
        out.rows.push_back({r.cell(BatchCol::batchNumber), ToNumber(r.cell(BatchCol::quantity)), ToNumber(r.cell(BatchCol::unitPrice))});
    return out;
}

int BatchRows::find(const QString &name) const
{
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i].name == name) return i;
    return -1;
}

QStringList BatchRows::after(int i) const
{
    QStringList out;
    for (int k = i + 1; k < rows.size(); ++k) out << rows[k].name;
    return out;
}

// A name not yet present is appended even when q is zero. For an existing name, only its first row
// is re-averaged.
void BatchRows::receive(const QString &name, double q, double price)
{
    const int i = find(name);
    if (i < 0) {
        rows.push_back({name, AsFixed2(q), AsFixed2(price)});
        return;
    }
    if (IsZero(q)) return;
    Row &r = rows[i];
    const double now = r.quantity + q;
    // The price is weighted by quantity: 10 at 2.00 plus 5 at 3.50 gives (20 + 17.5) / 15 = 2.50.
    // A net zero quantity gives price 0.
    r.price = IsZero(now) ? 0.0 : AsPlain((r.quantity * r.price + q * price) / now);
    r.quantity = AsFixed2(now);
}

bool BatchRows::take(const QString &name, double q, QVector<BatchTake> *takes)
{
    const int i = find(name);
    if (i < 0 || IsZero(q) || rows[i].quantity - q < -kTolerance) return false;
    // The take is recorded before the row changes, so it keeps the price and the following batches
    // as they were. putBack needs both.
    if (takes) takes->push_back({name, q, rows[i].price, after(i)});
    const double left = AsPlain(rows[i].quantity - q);
    // An emptied row is dropped, as the batch routine drops it. Its place can then be rebuilt only
    // from the recorded following list.
    if (IsZero(left)) rows.remove(i);
    else rows[i].quantity = left;
    return true;
}

bool BatchRows::takeAuto(double q, QVector<BatchTake> *takes)
{
    double total = 0;
    for (const Row &r : rows) total += r.quantity;
    // A shortage across all rows is refused before any row changes.
    if (AsFixed2(total) - q < -kTolerance) return false;
    // Rows are walked in record order. Rows A 3 and B 10 with q = 5: A is drained (3, removed, q =
    // 2), then B gives 2 and keeps 8.
    for (int i = 0; i < rows.size();) {
        const double have = rows[i].quantity;
        if (have - q >= -kTolerance) {
            if (takes) takes->push_back({rows[i].name, q, rows[i].price, after(i)});
            const double left = AsFixed2(have - q);
            if (IsZero(left)) rows.remove(i);
            else rows[i].quantity = left;
            return true;
        }
        if (std::fabs(have) > kTolerance) {
            if (takes) takes->push_back({rows[i].name, have, rows[i].price, after(i)});
            rows.remove(i);
            q = AsFixed2(q - have);
            continue;
        }
        // Rows holding zero are passed over, neither taken from nor removed.
        ++i;
    }
    return true;
}

void BatchRows::putBack(const BatchTake &t)
{
    const int i = find(t.batch);
    if (i >= 0) {
        Row &r = rows[i];
        const double now = r.quantity + t.quantity;
        // With an equal price, or a sum that comes to zero, only the quantity changes. Otherwise
        // the price is re-averaged as in receive.
        if (std::fabs(r.price - t.price) <= kTolerance || IsZero(now)) {
            r.quantity = AsPlain(now);
        } else {
            r.price = AsPlain((r.quantity * r.price + t.quantity * t.price) / now);
            r.quantity = AsFixed2(now);
        }
        return;
    }
    // A missing batch goes back before the first batch of its following list that still exists, or
    // at the end if none does. This restores the order it had when it was taken.
    int at = int(rows.size());
    for (const QString &next : t.following) {
        const int k = find(next);
        if (k >= 0) {
            at = k;
            break;
        }
    }
    rows.insert(at, {t.batch, AsFixed2(t.quantity), AsPlain(t.price)});
}

QVector<SlipLineTakes> ReplaySlipTakes(const QString &itemNumber, const QString &slipNumber)
{
    Globals &g = G();
    const QString defaultBatch = GetDefaultBatch(itemNumber);
    QVector<Event> events;
    for (const KeyRow &r : g.data.stockInSource->rowsWhere(StockInCol::itemNumber, itemNumber)) {
        const QString batch = r.cell(StockInCol::batchNumber);
        // A line without a batch number went into the item's default batch.
        events.push_back({ToDate(r.cell(StockInCol::date)), 0, r.cell(StockInCol::slipNumber),
                          batch.isEmpty() ? defaultBatch : batch, ToNumber(r.cell(StockInCol::quantity)),
                          ToNumber(r.cell(StockInCol::unitPrice))});
    }
    for (const KeyRow &r : g.data.stockOutSource->rowsWhere(StockOutCol::itemNumber, itemNumber)) {
        const QString batch = r.cell(StockOutCol::batchNumber);
        events.push_back({ToDate(r.cell(StockOutCol::date)), 1, r.cell(StockOutCol::slipNumber),
                          batch.isEmpty() ? defaultBatch : batch, ToNumber(r.cell(StockOutCol::quantity)), 0});
    }
    // The sort is stable, so on the same date and the same file each source keeps its own row
    // order.
    std::stable_sort(events.begin(), events.end(),
                     [](const Event &a, const Event &b) { return a.date != b.date ? a.date < b.date : a.file < b.file; });

    BatchRows model;
    model.rows.push_back({defaultBatch, 0, 0}); // every item starts with its default batch, empty
    QSet<QString> untold;                       // batches a step of the replay could not mirror
    bool autoUntold = false;
    QHash<QString, QVector<Taken>> bySlip;
    for (const Event &e : events) {
        if (e.file == 0) {
            if (e.quantity > kTolerance) model.receive(e.batch, e.quantity, e.price);
            else if (e.quantity < -kTolerance) model.take(e.batch, -e.quantity, nullptr);
            continue;
        }
        if (e.quantity > kTolerance) {
            Taken t;
            t.batch = e.batch;
            // Automatic-batch lines walk the rows. Every other line takes only from its own batch.
            t.told = e.batch == kAutoBatch ? model.takeAuto(e.quantity, &t.takes) : model.take(e.batch, e.quantity, &t.takes);
            t.told = t.told && !t.takes.isEmpty();
            bySlip[e.slip].push_back(t);
        } else if (e.quantity < -kTolerance) {
            // A reversal puts back what the first line of its slip with this batch, not yet
            // reversed, took.
            QVector<Taken> &lines = bySlip[e.slip];
            auto it = std::find_if(lines.begin(), lines.end(), [&](const Taken &t) { return !t.reversed && t.batch == e.batch; });
            double back = 0;
            if (it != lines.end()) {
                it->reversed = true;
                for (const BatchTake &t : it->takes) back += t.quantity;
            }
            if (it != lines.end() && it->told && NearlyEqual(back, -e.quantity)) {
                // Takes go back in reverse order, so a batch's following list finds the batches
                // put back before it. Takes A then B restore B first, then A lands before B.
                for (auto t = it->takes.crbegin(); t != it->takes.crend(); ++t) model.putBack(*t);
            } else if (e.batch == kAutoBatch) {
                autoUntold = true;
                untold.insert(defaultBatch);
                model.receive(defaultBatch, -e.quantity, 0);
            } else {
                untold.insert(e.batch);
                model.receive(e.batch, -e.quantity, 0);
            }
        }
    }

    // The replay holds only where it ends in the batches as they stand.
    const QHash<QString, std::pair<double, double>> now = BatchTotals(BatchRows::OfItem(itemNumber));
    const QHash<QString, std::pair<double, double>> replayed = BatchTotals(model);
    auto holds = [&](const QString &name) {
        if (untold.contains(name)) return false;
        // value() gives (0, 0) for a batch missing on one side, so a batch existing on only one
        // side holds only if its quantity on the other side is zero.
        const auto a = now.value(name), b = replayed.value(name);
        if (std::fabs(a.first - b.first) > 1e-6) return false;
        // The price is compared only while the live batch holds stock.
        return IsZero(a.first) || std::fabs(a.second - b.second) <= 1e-6;
    };
    bool allHold = !autoUntold;
    // Batches of both sides are checked, so a batch the replay left over, or one it never saw,
    // also breaks allHold.
    for (auto it = now.cbegin(); it != now.cend(); ++it) allHold = allHold && holds(it.key());
    for (auto it = replayed.cbegin(); it != replayed.cend(); ++it) allHold = allHold && holds(it.key());

    QVector<SlipLineTakes> out;
    // Only the positive lines of the asked slip are reported, in file order. An unknown slip gives
    // an empty result.
    for (const Taken &t : bySlip.value(slipNumber)) {
        bool told = t.told;
        for (const BatchTake &b : t.takes) told = told && (t.batch == kAutoBatch ? allHold : holds(b.batch));
        out.push_back({t.batch, told, t.takes});
    }
    return out;
}

} // namespace orv
