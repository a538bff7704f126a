#include "movements/books/StockOut.h"

#include "core/books/PartnerAccounts.h"
#include "core/books/SlipNumbers.h"
#include "core/books/Stock.h"
#include "core/state/Columns.h"
#include "core/state/Globals.h"
#include "movements/books/BatchHistory.h"
#include "movements/books/StockIn.h"
#include "platform/store/DataSource.h"
#include "platform/store/Services.h"
#include "platform/store/Text.h"

#include <QHash>

#include <algorithm>

#include <cmath>

namespace orv {

namespace {

bool IsZero(double v) { return std::fabs(v) <= kTolerance; }

// The most decimals a requested quantity of another program is read with.
constexpr int kMaxRequestDecimals = 6;

// Each item's batches as processing will find them, changed line by line without writing.
struct BatchModel {
    QHash<QString, BatchRows> items;

    BatchRows &rowsOf(const QString &item)
    {
        auto it = items.find(item);
        if (it != items.end()) return *it;
        return *items.insert(item, BatchRows::OfItem(item));
    }
};

// What a line adds to its workshop's holding of the item; 0 for a line of no workshop effect.
double WorkshopEffect(const StockOutSlip &slip, const StockOutLine &line)
{
    const double q = ToNumber(line.quantity);
    // A request of more decimals than the line's leaves a difference free of the binary remainder.
    if (slip.fromRequisition && slip.mode == kIssueProduction)
        return ToNumber(FixedN(q - ToNumber(line.requested), kMaxRequestDecimals));
    if (slip.mode == kIssueWorkshopOther) return q;
    return 0;
}

// The holding AddToWorkshopStock books on: the first row of the item and workshop; 0 when none.
double WorkshopHolding(const QString &itemNumber, const QString &workshop)
{
    for (const KeyRow &r : G().data.workshopStoreSource->rowsWhere(WorkshopStoreCol::itemNumber, itemNumber))
        if (r.cell(WorkshopStoreCol::workshopName) == workshop) return ToNumber(r.cell(WorkshopStoreCol::quantity));
    return 0;
}

// Appends the line's 出库记录 row in one write.
void WriteRecord(DataSource *records, const StockOutSlip &slip, const StockOutLine &line)
{
    static_assert(StockOutCol::slipNumber == 1 && StockOutCol::remark == StockOutCol::count);
    records->appendRow({slip.slipNumber, slip.target, DateText(slip.date), slip.modeText, line.itemNumber, line.quantity,
                        line.unitPrice, line.batch, slip.voucher, line.remark}); // in StockOutCol order
}

bool ItemHeld(const QString &itemNumber) { return G().data.stockSource->findFirst(StockCol::itemNumber, itemNumber) > 0; }

// What the first row of the item's batch holds, as stored; "" when there is no row.
QString BatchQuantityText(const QString &itemNumber, const QString &batch)
{
    for (const KeyRow &r : G().data.batchSource->rowsWhere(BatchCol::itemNumber, itemNumber))
        if (r.cell(BatchCol::batchNumber) == batch) return r.cell(BatchCol::quantity);
    return QString();
}

// The price stock comes back at into a batch that holds nothing: the batch's latest receipt,
// else the item's unit price while it holds stock, else the price of its latest receipt.
double ReturnPrice(const QString &itemNumber, const QString &batch)
{
    if (const std::optional<double> received = LatestReceiptPrice(itemNumber, batch)) return *received;
    LoadCurrentItem(itemNumber);
    const StockItemRecord &item = G().items.currentItem;
    return ToNumber(std::fabs(ToNumber(ItemBatchTotal(itemNumber))) > kTolerance ? item.unitPrice : item.latestPrice);
}

// Puts a reversal line's stock back where its slip took it, at the price it had then and in its
// old place among the item's batches, as far as the slip files tell it (takes: the reversed
// slip's lines of the item, each used once). Otherwise a named batch still there gains the
// quantity at its price, one gone since comes back before the batches the slip's later lines of
// the item name, at ReturnPrice; an automatic-batch line goes into the default batch.
void ReverseLine(const StockOutSlip &slip, int index, QVector<SlipLineTakes> &takes)
{
    const StockOutLine &line = slip.lines[index];
    const double q = -ToNumber(line.quantity);
    auto it = std::find_if(takes.begin(), takes.end(), [&](const SlipLineTakes &t) { return t.batch == line.batch; });
    if (it != takes.end()) {
        const SlipLineTakes told = *it;
        takes.erase(it);
        double sum = 0;
        for (const BatchTake &t : told.takes) sum += t.quantity;
        if (told.told && NearlyEqual(sum, q)) {
            // Later batches first, so that each earlier one finds its successor back in place.
            for (auto t = told.takes.crbegin(); t != told.takes.crend(); ++t)
                ReturnToBatch(line.itemNumber, t->batch, t->quantity, t->price, t->following);
            return;
        }
    }
    if (line.batch == kAutoBatch) {
        AutoBatchIssue(line.itemNumber, line.quantity);
        return;
    }
    const QString batch = line.batch.isEmpty() ? GetDefaultBatch(line.itemNumber) : line.batch;
    if (BatchExists(line.itemNumber, batch)) {
        TakeFromBatch(line.itemNumber, line.batch, line.quantity);
        return;
    }
    QStringList following;
    for (int k = index + 1; k < slip.lines.size(); ++k)
        if (slip.lines[k].itemNumber == line.itemNumber && slip.lines[k].batch != kAutoBatch) following << slip.lines[k].batch;
    ReturnToBatch(line.itemNumber, batch, q, ReturnPrice(line.itemNumber, batch), following);
}

void BookPartnerEffects(const StockOutSlip &slip)
{
    const double amount = ToNumber(SlipAmountTotal(slip.lines));
    const QString kinds = QString::number(slip.lines.size());
    const QString number = QStringLiteral("   出库单号：") + slip.slipNumber;
    const bool reversal = amount < -kTolerance;
    if (slip.mode == kIssueSale) {
        if (!BookPartnerSlip(slip.target, PartnerBusiness::Sales, amount, reversal ? -1 : 1)) return;
        AppendPartnerNote(slip.target, reversal ? QStringLiteral("冲红单据 ") + kinds + QStringLiteral(" 种") + number
                                                : QStringLiteral("发生成品销售业务!销售品种共计 ") + kinds + QStringLiteral(" 种"));
    } else if (slip.mode == kIssuePurchaseReturn) {
        if (!reversal)
            AppendPartnerNote(slip.target, QStringLiteral("发生原料退货业务!退货品种共计 ") + kinds + QStringLiteral(" 种") + number);
    } else if (slip.mode == kIssueOther) {
        AppendPartnerNote(slip.target, reversal ? QStringLiteral("冲红单据") + kinds + QStringLiteral(" 种") + number
                                                : QStringLiteral("其他原因出库（无结帐信息）。 品种共计 ") + kinds
                                                      + QStringLiteral(" 种") + number);
    }
}

} // namespace

qint64 PackageCount(double quantity, const QString &packageSize)
{
    const double size = ToNumber(packageSize);
    if (IsZero(size)) return 0;
    const qint64 whole = qint64(std::floor(quantity / size));
    return std::fmod(quantity, size) > kTolerance ? whole + 1 : whole;
}

QString SlipQuantityTotal(const QVector<StockOutLine> &lines)
{
    double total = 0;
    for (const StockOutLine &l : lines) total += ToNumber(l.quantity);
    return Fixed2(total);
}

QString SlipAmountTotal(const QVector<StockOutLine> &lines)
{
    double total = 0;
    for (const StockOutLine &l : lines) total += ToNumber(l.quantity) * ToNumber(l.unitPrice);
    return Fixed2(total);
}

QString CheckStockOutSlip(const StockOutSlip &slip)
{
    BatchModel model;
    QHash<QString, double> holdings; // the workshop's holding of each item as the lines leave it
    for (const StockOutLine &line : slip.lines) {
        const double q = ToNumber(line.quantity);
        BatchRows &rows = model.rowsOf(line.itemNumber);
        bool covered = true;
        // Stock never comes back to an item deleted since: its batch row would have no item.
        if (q < -kTolerance && !ItemHeld(line.itemNumber)) return DeletedItemsRefusal({line.itemNumber});
        // A reversal takes back from the workshop only what it still holds (another slip or the
        // workshop count may have moved it since).
        if (const double effect = WorkshopEffect(slip, line); !IsZero(effect)) {
            auto held = holdings.find(line.itemNumber);
            if (held == holdings.end())
                held = holdings.insert(line.itemNumber, WorkshopHolding(line.itemNumber, slip.target));
            if (q < -kTolerance && *held + effect < -kTolerance)
                return QStringLiteral("%1 现存编号 %2（%3）数量 %4，不足冲红退回的 %5，冲红未处理！")
                    .arg(slip.target, line.itemNumber, line.itemName, Plain(*held), Plain(-effect));
            *held += effect;
        }
        // A reversal puts back into its batch (a row that is gone made anew); the check needs the
        // quantities only.
        if (line.batch == kAutoBatch) {
            if (q < -kTolerance) rows.receive(GetDefaultBatch(line.itemNumber), -q, 0);
            else if (q > kTolerance) covered = rows.takeAuto(q);
        } else if (!IsZero(q)) {
            const QString name = line.batch.isEmpty() ? GetDefaultBatch(line.itemNumber) : line.batch;
            if (q < -kTolerance) rows.receive(name, -q, 0);
            else covered = rows.take(name, q);
        }
        if (!covered)
            return kStockShortage + QStringLiteral("\n编号：%1  名称：%2  批号：%3").arg(line.itemNumber, line.itemName, line.batch);
    }
    return QString();
}

QString WriteStockOutSlip(const StockOutSlip &slip, const std::function<void(int)> &progress)
{
    if (const QString refusal = CheckStockOutSlip(slip); !refusal.isEmpty()) return refusal;
    // What the reversed slip took from each item's batches, told before anything is written.
    QHash<QString, QVector<SlipLineTakes>> taken;
    for (const StockOutLine &line : slip.lines)
        if (ToNumber(line.quantity) < -kTolerance && !taken.contains(line.itemNumber))
            taken.insert(line.itemNumber, ReplaySlipTakes(line.itemNumber, slip.slipNumber));

    DataSource *records = G().data.stockOutSource;
    const int n = int(slip.lines.size());
    for (int i = 0; i < n; ++i) {
        const StockOutLine &line = slip.lines[i];
        WriteRecord(records, slip, line);
        const double q = ToNumber(line.quantity);
        if ((slip.fromRequisition && slip.mode == kIssueProduction) || slip.mode == kIssueWorkshopOther)
            AddToWorkshopStock(line.itemNumber, WorkshopEffect(slip, line), slip.target);

        if (q < -kTolerance) {
            ReverseLine(slip, i, taken[line.itemNumber]);
        } else if (line.batch == kAutoBatch) {
            AutoBatchIssue(line.itemNumber, line.quantity);
        } else {
            TakeFromBatch(line.itemNumber, line.batch, line.quantity);
        }
        RecalcItemStock(line.itemNumber);
        if (progress) progress(i + 1);
    }
    BookPartnerEffects(slip);
    return QString();
}

void AddToWorkshopStock(const QString &itemNumber, double quantity, const QString &workshop)
{
    DataSource *store = G().data.workshopStoreSource;
    for (const KeyRow &r : store->rowsWhere(WorkshopStoreCol::itemNumber, itemNumber)) {
        if (r.cell(WorkshopStoreCol::workshopName) != workshop) continue;
        store->setCell(r.row(), WorkshopStoreCol::quantity, Plain(ToNumber(r.cell(WorkshopStoreCol::quantity)) + quantity));
        return;
    }
    const int r = store->appendRows(1);
    store->setCell(r, WorkshopStoreCol::itemNumber, itemNumber);
    store->setCell(r, WorkshopStoreCol::quantity, Plain(quantity));
    store->setCell(r, WorkshopStoreCol::workshopName, workshop);
}

int AutoBatchIssue(const QString &itemNumber, const QString &quantity)
{
    double q = ToNumber(quantity);
    if (ToNumber(ItemBatchTotal(itemNumber)) - q < -kTolerance) {
        MessageBox(kStockShortage);
        return 0;
    }
    if (q < -kTolerance) {
        // The batches the line took are not recorded: it comes back into the default batch at the
        // item's unit price, or, when that batch holds nothing, at the default batch's own price.
        const QString batch = GetDefaultBatch(itemNumber);
        const bool holds = std::fabs(ToNumber(BatchQuantityText(itemNumber, batch))) > kTolerance;
        LoadCurrentItem(itemNumber);
        const double price = holds ? ToNumber(G().items.currentItem.unitPrice) : ReturnPrice(itemNumber, batch);
        return AddToBatch(itemNumber, batch, Plain(-q), Fixed2(price)) == 1 ? 1 : 0;
    }
    if (q <= kTolerance) return 1;
    DataSource *b = G().data.batchSource;
    for (int r = b->findFirst(BatchCol::itemNumber, itemNumber); r > 0;) {
        const double have = ToNumber(b->cell(r, BatchCol::quantity));
        if (have - q >= -kTolerance) {
            const QString left = Fixed2(have - q);
            if (IsZero(ToNumber(left))) b->deleteRows(r, 1);
            else b->setCell(r, BatchCol::quantity, left);
            return 1;
        }
        if (std::fabs(have) > kTolerance) {
            // Taken whole; the next row of the item moves up into its place.
            b->deleteRows(r, 1);
            q = ToNumber(Fixed2(q - have));
            r = b->findFirst(BatchCol::itemNumber, itemNumber, r);
        } else {
            r = b->findFirst(BatchCol::itemNumber, itemNumber, r + 1);
        }
    }
    return 1;
}

void ConsumeRequisition(const QString &pickedRequisition, const QString &requisitionMark)
{
    if (pickedRequisition.isEmpty() || requisitionMark != kRequisitionMark) return;
    G().data.requisitionSource->deleteWhere(RequisitionCol::productionBatch, pickedRequisition);
}

bool RequisitionOpen(const QString &pickedRequisition)
{
    return !G().data.requisitionSource->rowsWhere(RequisitionCol::productionBatch, pickedRequisition).isEmpty();
}

QString RequestedForListing(const QString &requested)
{
    const QString t = HalfWidthNumber(requested.trimmed());
    if (IsPlainDecimal(t) || !IsPlainDecimal(t, kNumberDigits, kMaxRequestDecimals)) return requested;
    return Fixed2(ToNumber(t));
}

QString DeletedItemsRefusal(const QStringList &itemNumbers)
{
    return QStringLiteral("编号 %1 的库存项目已删除，其出库记录不能冲红！").arg(itemNumbers.join(QStringLiteral("、")));
}

QString NegatedQuantity(const QString &stored)
{
    const QString t = stored.trimmed();
    return t.startsWith(u'-') ? t.mid(1) : QStringLiteral("-") + t;
}

} // namespace orv
