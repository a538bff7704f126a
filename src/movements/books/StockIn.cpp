/*
 * Books a stock-in slip. Each line is appended to the stock-in records, added to or withdrawn from
 * its batch, and then re-averaged into the item's stock rows. After all lines, the purchase,
 * return and other modes book the source partner's account or note. The file also reads processed
 * slips back through CalledUpSlip, finds a batch's latest receipt price, and checks that batches
 * can cover a reversal before it is booked.
 */
#include "movements/books/StockIn.h"

#include "core/books/PartnerAccounts.h"
#include "core/books/SlipNumbers.h"
#include "core/books/Stock.h"
#include "core/state/Columns.h"
#include "core/state/Globals.h"
#include "movements/books/CalledUpSlip.h"
#include "platform/store/DataSource.h"
#include "platform/store/Services.h"
#include "platform/store/Text.h"

#include <algorithm>
#include <cmath>

namespace orv {

namespace {

// The unit price of the item's stock rows after a receipt (or a withdrawal) of q at price.
void BookIntoStock(const QString &item, double q, const QString &priceText)
{
    DataSource *stock = G().data.stockSource;
    const double price = ToNumber(priceText);
    // Every stock row with the item number is updated.
    for (const KeyRow &s : stock->rowsWhere(StockCol::itemNumber, item)) {
        const double oldQuantity = ToNumber(s.cell(StockCol::quantity));
        const double oldPrice = ToNumber(s.cell(StockCol::unitPrice));
        const double newQuantity = oldQuantity + q;
        // For example, 10 at 2.00 plus 5 at 3.50 gives 2.50. A withdrawal of -4 at 2.00 from 10 at
        // 2.00 gives 12 / 6 = 2.00. A stock that ends at zero gets price 0.00.
        const QString unitPrice = std::fabs(newQuantity) <= kTolerance ? Fixed2(0) : Fixed2((oldPrice * oldQuantity + q * price) / newQuantity);
        stock->setCells(s.row(), {{StockCol::latestPrice, priceText}, {StockCol::unitPrice, unitPrice}, {StockCol::quantity, Plain(newQuantity)}});
    }
}

// The note the source's business record gets; "" for none.
QString PartnerNote(const QString &mode, double amount, int kinds, const QString &slip)
{
    const QString count = QString::number(kinds);
    // A negative amount always yields the reversal note, whatever the mode. A zero amount yields
    // no note.
    if (amount < -kTolerance) return QStringLiteral("冲红单据  入库单号：") + slip;
    if (amount <= kTolerance) return QString();
    if (mode == kStockInPurchase)
        return QStringLiteral("发生原料采购业务!采购品种为 ") + count + QStringLiteral(" 种  入库单号：") + slip;
    if (mode == kStockInReturn)
        return QStringLiteral("发生成品退货业务!退货品种为 ") + count + QStringLiteral(" 种  入库单号：") + slip;
    if (mode == kStockInOther)
        return QStringLiteral("其他原因出库（无结帐信息）。 品种共计 ") + count + QStringLiteral(" 种  入库单号：") + slip;
    return QString();
}

} // namespace

double StockInAmount(const QVector<StockInLine> &lines)
{
    double amount = 0;
    for (const StockInLine &l : lines) amount += ToNumber(l.quantity) * ToNumber(l.unitPrice);
    // The sum is rounded to two decimals by a round trip through its text form.
    return ToNumber(Fixed2(amount));
}

void BookStockIn(const StockInSlip &slip, const std::function<void(int, int)> &progress)
{
    DataSource *records = G().data.stockInSource;
    const int n = int(slip.lines.size());
    for (int i = 0; i < n; ++i) {
        const StockInLine &line = slip.lines[i];
        static_assert(StockInCol::slipNumber == 1 && StockInCol::remark == StockInCol::count);
        // The record row is written before the batch is touched, so the row stays even when the
        // batch routine refuses the line.
        records->appendRow({slip.slipNumber, slip.source, slip.date, slip.reason, line.itemNumber, line.quantity, line.unitPrice,
                            line.batchNumber, slip.voucherNumber, line.remark}); // in StockInCol order

        const double q = ToNumber(line.quantity);
        const int booked = AddToBatch(line.itemNumber, line.batchNumber, line.quantity, line.unitPrice);
        // 0: the batch could not cover a withdrawal (reported by the batch routine);
        // -1 on a withdrawal: the batch is gone, nothing was taken.
        const bool gone = booked < 0 && q < -kTolerance;
        if (gone)
            MessageBox(QStringLiteral("编号 %1 批号 %2 已无库存，该行未冲减库存！").arg(line.itemNumber, line.batchNumber));
        // Stock is skipped only for a refused line (0) or a gone withdrawal. A -1 on a positive
        // receipt still books the stock.
        if (booked != 0 && !gone) BookIntoStock(line.itemNumber, q, line.unitPrice);
        if (progress) progress(i + 1, n);
    }

    // Partner bookkeeping follows the chosen mode.
    const QString &mode = slip.mode;
    // Production receipts, and slips with no mode, have no partner bookkeeping.
    if (mode != kStockInPurchase && mode != kStockInReturn && mode != kStockInOther) return;
    const double amount = StockInAmount(slip.lines);
    const QString note = PartnerNote(mode, amount, n, slip.slipNumber);
    const int countDelta = amount < -kTolerance ? -1 : amount > kTolerance ? 1 : 0;
    // Only a purchase moves the partner's account, by the amount and by the slip count's sign.
    // Return and other slips only need the partner to exist before they get their note.
    const bool found = mode == kStockInPurchase
                           ? BookPartnerSlip(slip.source, PartnerBusiness::Purchase, amount, countDelta)
                           : PartnerExists(slip.source);
    // The note routine writes to every row of the name; once per slip.
    if (found && !note.isEmpty()) AppendPartnerNote(slip.source, note);
}

bool StockInSlipExists(const QString &slipNumber)
{
    return !G().data.stockInSource->rowsWhere(StockInCol::slipNumber, slipNumber).isEmpty();
}

bool StockInSlipReversed(const QString &slipNumber)
{
    const QVector<KeyRow> rows = G().data.stockInSource->rowsWhere(StockInCol::slipNumber, slipNumber);
    // The raw cell is tested without trimming, for a leading "-".
    return std::any_of(rows.begin(), rows.end(), [](const KeyRow &r) { return r.cell(StockInCol::quantity).startsWith(u'-'); });
}

StockInSlip ReadStockInSlip(const QString &slipNumber)
{
    // An unreadable file gives a slip that has its number and nothing else.
    return StockInSlipOf(ReadCalledUpSlip(G().data.stockInSource, slipNumber).value_or(CalledUpSlip{slipNumber, {}}));
}

StockInSlip StockInSlipOf(const CalledUpSlip &rows)
{
    StockInSlip slip;
    slip.slipNumber = rows.number;
    for (const QStringList &r : rows.rows) {
        auto cell = [&r](int col) { return CalledUpSlip::cell(r, col); };
        // Header fields are overwritten row by row, so the last row's values stand. The reason
        // comes from the mode column, and mode itself stays empty.
        slip.source = cell(StockInCol::source);
        slip.date = cell(StockInCol::date);
        slip.reason = cell(StockInCol::mode);
        slip.voucherNumber = cell(StockInCol::voucherNumber);
        slip.lines.push_back({cell(StockInCol::itemNumber), cell(StockInCol::quantity), cell(StockInCol::unitPrice),
                              cell(StockInCol::batchNumber), cell(StockInCol::remark)});
    }
    return slip;
}

std::optional<double> LatestReceiptPrice(const QString &itemNumber, const QString &batch)
{
    const QVector<KeyRow> rows = G().data.stockInSource->rowsWhere(StockInCol::itemNumber, itemNumber);
    const QString defaultBatch = GetDefaultBatch(itemNumber);
    for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
        const QString into = it->cell(StockInCol::batchNumber);
        // A line with no batch number matches when the asked batch is the item's default batch.
        if (into != batch && !(into.isEmpty() && batch == defaultBatch)) continue;
        // Rows are walked from the end, so the first positive line found is the latest receipt.
        if (ToNumber(it->cell(StockInCol::quantity)) <= kTolerance) continue; // a reversal line
        return ToNumber(it->cell(StockInCol::unitPrice));
    }
    return std::nullopt;
}

QString CheckReversalCover(const QVector<StockInLine> &lines)
{
    struct Need {
        QString item, batch;
        double quantity = 0;
    };
    QVector<Need> needs;
    for (const StockInLine &line : lines) {
        const double q = ToNumber(line.quantity);
        // Only reversal lines count. Needs are summed per item and batch, so -3 and -2 on the same
        // batch need 5.
        if (q >= -kTolerance) continue;
        const QString batch = line.batchNumber.isEmpty() ? GetDefaultBatch(line.itemNumber) : line.batchNumber;
        auto it = std::find_if(needs.begin(), needs.end(),
                               [&](const Need &x) { return x.item == line.itemNumber && x.batch == batch; });
        if (it == needs.end()) needs.push_back({line.itemNumber, batch, -q});
        else it->quantity += -q;
    }
    DataSource *batches = G().data.batchSource;
    for (const Need &need : needs) {
        double held = 0; // the first row of the batch is the one a withdrawal takes from
        for (const KeyRow &r : batches->rowsWhere(BatchCol::itemNumber, need.item)) {
            if (r.cell(BatchCol::batchNumber) == need.batch) {
                held = ToNumber(r.cell(BatchCol::quantity));
                break;
            }
        }
        // For example, a first row holding 4 against a need of 5 is refused. Later rows of the
        // same batch are not counted.
        if (held - need.quantity < -kTolerance)
            return QStringLiteral("编号 %1 批号 %2 的库存数量不足（现存 %3，需冲减 %4），冲红未处理！")
                .arg(need.item, need.batch, Plain(held), Plain(need.quantity));
    }
    // An empty string means every batch is covered, and also results when there are no reversal
    // lines.
    return QString();
}

} // namespace orv
