/*
 * Settles stock slips with partners. Each settlement type names the slip mode it pays off and
 * whether that slip is in the stock-in or the stock-out records. Lookups sum a slip's matching
 * lines and list its earlier settlements with a running total. ConfirmSettlement checks the amount
 * first. Then, in one user action over the settlements, the partners, the settings and the slip's
 * file, it rechecks the slip and partner, takes a settlement number, appends the row, lowers the
 * partner's balance and adds a note.
 */
#include "partners/books/Settlement.h"

#include "core/books/PartnerAccounts.h"
#include "core/books/SlipNumbers.h"
#include "core/state/Columns.h"
#include "core/state/Globals.h"
#include "platform/store/DataSource.h"
#include "platform/store/Text.h"
#include "platform/store/UserAction.h"


#include <cmath>

namespace orv {

namespace {

const QString kSettlementKind = QStringLiteral("结帐");

// A settlement type's stored name and the mode of the slips it settles.
struct TypeInfo {
    SettlementType type;
    const char *name;
    const char *mode;
};

const TypeInfo kTypes[] = {
    {SettlementType::PurchasePayment, "采购付款", "原料采购入库"},
    {SettlementType::SalesReturnPayment, "销售退货付款", "成品退货入库"},
    {SettlementType::SalesReceipt, "销售收款", "成品销售出库"},
    {SettlementType::PurchaseReturnReceipt, "采购退货收款", "采购退货出库"},
};

// A type absent from kTypes falls back to the first entry.
const TypeInfo &Info(SettlementType type)
{
    for (const TypeInfo &t : kTypes)
        if (t.type == type) return t;
    return kTypes[0];
}

} // namespace

std::optional<SettlementType> SettlementTypeOf(const QString &text)
{
    // Only an exact match counts; any other text gives nullopt.
    for (const TypeInfo &t : kTypes)
        if (text == QString::fromUtf8(t.name)) return t.type;
    return std::nullopt;
}

QString SettlementTypeName(SettlementType type) { return QString::fromUtf8(Info(type).name); }
QString SettledSlipMode(SettlementType type) { return QString::fromUtf8(Info(type).mode); }

bool SettlesStockIn(SettlementType type)
{
    return type == SettlementType::PurchasePayment || type == SettlementType::SalesReturnPayment;
}

SettlingSlip LookUpSettlingSlip(SettlementType type, const QString &slipNumber, bool *ok)
{
    // 入库记录 and 出库记录 share their column layout.
    static_assert(int(StockInCol::mode) == int(StockOutCol::mode) && int(StockInCol::quantity) == int(StockOutCol::quantity)
                  && int(StockInCol::unitPrice) == int(StockOutCol::unitPrice)
                  && int(StockInCol::source) == int(StockOutCol::target)
                  && int(StockInCol::voucherNumber) == int(StockOutCol::voucherNumber));
    SettlingSlip slip;
    if (ok) *ok = true;
    // An empty number gives zero lines and leaves ok true.
    if (slipNumber.isEmpty()) return slip;
    const DataSource *slips = SettlesStockIn(type) ? G().data.stockInSource : G().data.stockOutSource;
    const QString mode = SettledSlipMode(type);
    // rowsWhere reports through ok whether the file could be read.
    for (const KeyRow &r : slips->rowsWhere(StockInCol::slipNumber, slipNumber, ok)) {
        // Lines of another mode under the same number are skipped.
        if (r.cell(StockInCol::mode) != mode) continue;
        ++slip.lines;
        slip.value += ToNumber(r.cell(StockInCol::quantity)) * ToNumber(r.cell(StockInCol::unitPrice));
        slip.partner = r.cell(StockInCol::source);
        slip.deliveryNote = r.cell(StockInCol::voucherNumber);
    }
    return slip;
}

QVector<SlipSettlement> SlipSettlements(const QString &slipNumber, bool *ok)
{
    QVector<SlipSettlement> out;
    const DataSource *settlements = G().data.settlementSource;
    double running = 0;
    for (const KeyRow &r : settlements->rowsWhere(SettlementCol::warehouseSlipNumber, slipNumber, ok)) {
        SlipSettlement s;
        s.date = r.cell(SettlementCol::settlementDate);
        s.amount = r.cell(SettlementCol::amount);
        // Example: settlements of 100 and 50 give running totals of 100, then 150.
        running += ToNumber(s.amount);
        s.running = Plain(running);
        s.number = r.cell(SettlementCol::slipNumber);
        s.remark = r.cell(SettlementCol::remark);
        out << s;
    }
    return out;
}

double SettledTotal(const QVector<SlipSettlement> &settlements)
{
    // With no settlements the total is 0.
    return settlements.isEmpty() ? 0.0 : ToNumber(settlements.last().running);
}

bool IsSettlementAmount(const QString &text)
{
    // Twelve integer digits at most: the balance stays a plain number text.
    if (!IsPlainDecimal(text, kNumberDigits, kAmountDecimals)) return false;
    const double value = ToNumber(text);
    // Zero, negative and non-finite amounts are refused, as are texts with more digits than
    // kNumberDigits or kAmountDecimals allow.
    return std::isfinite(value) && value > kTolerance;
}

QString SettlementNote(SettlementType type, const QString &slipNumber, const QString &amount)
{
    return SettlesStockIn(type) ? QStringLiteral("入库单据号:") + slipNumber + QStringLiteral("   付款金额:") + amount
                                : QStringLiteral("出库单据号:") + slipNumber + QStringLiteral("   收款金额:") + amount;
}

SettlementResult ConfirmSettlement(const SettlementEntry &entry)
{
    SettlementResult result;
    // The amount is checked before any lock is taken.
    if (!IsSettlementAmount(entry.amount)) {
        result.refusal = SettlementRefusal::BadAmount;
        return result;
    }
    Globals &g = G();
    DataSource *settlements = g.data.settlementSource;
    // The settled slip is read under its file's lock too: no workstation deletes it meanwhile.
    DataSource *slips = SettlesStockIn(entry.type) ? g.data.stockInSource : g.data.stockOutSource;
    UserAction action({settlements, g.data.customerSource, g.data.settingsSource, slips});
    if (!action.ok()) {
        result.refusal = SettlementRefusal::Failed;
        return result;
    }

    // Everything is checked against the files as they stand now, before any write.
    bool read = false;
    const SettlingSlip slip = LookUpSettlingSlip(entry.type, entry.slipNumber, &read);
    // The checks run in this order, so the first one that fails names the refusal. PartnerChanged
    // means the slip's partner no longer matches the entry's.
    if (!read) result.refusal = SettlementRefusal::Failed; // said why
    else if (slip.lines == 0) result.refusal = SettlementRefusal::UnknownSlip;
    else if (slip.partner != entry.partner) result.refusal = SettlementRefusal::PartnerChanged;
    else if (!PartnerExists(slip.partner)) result.refusal = SettlementRefusal::UnknownPartner;
    if (result.refusal != SettlementRefusal::None) return result;

    // The number is taken only after every check passes, so a refused entry uses none.
    result.number = TakeSlipNumber(kSettlementKind);
    if (result.number.isEmpty()) { // the counter could not be taken (reported)
        result.refusal = SettlementRefusal::Failed;
        return result;
    }
    static_assert(SettlementCol::slipNumber == 1 && SettlementCol::deliveryNoteNumber == SettlementCol::count);
    // The seventh column is written empty.
    bool ok = settlements->appendRow({result.number, entry.slipNumber, DateText(entry.date), SettlementTypeName(entry.type),
                                      slip.partner, entry.amount, QString(), entry.remark, entry.deliveryNote}); // in SettlementCol order

    const PartnerBusiness business = SettlesStockIn(entry.type) ? PartnerBusiness::Purchase : PartnerBusiness::Sales;
    // The amount is booked negated: a payment of 200 on a purchase slip books -200 to the
    // partner's purchase balance.
    ok = ok && BookPartnerBalance(slip.partner, business, -ToNumber(entry.amount));
    if (ok) AppendPartnerNote(slip.partner, SettlementNote(entry.type, entry.slipNumber, entry.amount));
    // result.number can be set even when the refusal is Failed, so the refusal decides the
    // outcome.
    if (!ok || !action.commit()) result.refusal = SettlementRefusal::Failed;
    return result;
}

} // namespace orv
