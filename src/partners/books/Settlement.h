#pragma once
// Settlement of processed warehouse slips: what a slip is worth, what was settled on it, and
// the booking of one settlement (结帐记录 row under a J number, the partner's payable or
// receivable, the partner's note).
#include <QDate>
#include <QString>
#include <QVector>
#include <optional>

namespace orv {

enum class SettlementType { PurchasePayment, SalesReturnPayment, SalesReceipt, PurchaseReturnReceipt };

// "采购付款", "销售退货付款", "销售收款", "采购退货收款"; nullopt for any other text.
std::optional<SettlementType> SettlementTypeOf(const QString &text);
QString SettlementTypeName(SettlementType type);
// The slip mode (column 4 of the slip file) whose lines the type settles.
QString SettledSlipMode(SettlementType type);
// True for the types settled against 入库记录 (payments), false for 出库记录 (receipts).
bool SettlesStockIn(SettlementType type);

// The lines of a slip number of the type's mode: quantity x unit price summed; the partner and
// delivery note of the last such line.
struct SettlingSlip {
    int lines = 0; // 0: no line of that number and mode
    double value = 0;
    QString partner;
    QString deliveryNote;
};
// ok (when given) is false when the slip file could not be read (the user told): no lines then
// means nothing about the slip.
SettlingSlip LookUpSettlingSlip(SettlementType type, const QString &slipNumber, bool *ok = nullptr);

// The settlements booked on a slip number, in record order, with the running total.
struct SlipSettlement {
    QString date, amount, running, number, remark;
};
// ok (when given) is false when 结帐记录 could not be read (the user told).
QVector<SlipSettlement> SlipSettlements(const QString &slipNumber, bool *ok = nullptr);
// The running total of the last settlement (0 when none).
double SettledTotal(const QVector<SlipSettlement> &settlements);

// A positive plain decimal (IsPlainDecimal) of at most two decimals ("24", "24.5", "0.01").
bool IsSettlementAmount(const QString &text);

struct SettlementEntry {
    SettlementType type = SettlementType::PurchasePayment;
    QString slipNumber;
    QDate date;
    QString partner;      // as the look-up showed it: must still be the slip's own partner
    QString amount;       // as typed
    QString remark;
    QString deliveryNote;
};

enum class SettlementRefusal {
    None,
    BadAmount,      // not a positive number with at most two decimals
    UnknownSlip,    // no line of the number and the type's mode
    PartnerChanged, // the slip's partner is not the one shown
    UnknownPartner, // no 供应商 row of the slip's partner
    Failed          // the record files could not be written
};

struct SettlementResult {
    SettlementRefusal refusal = SettlementRefusal::None;
    QString number; // the J number taken
};

// Checks everything first, then in one user action takes the J number, appends the settlement,
// lowers the partner's payable (payments) or receivable (receipts) by the amount and appends the
// partner's note. A refusal writes nothing.
SettlementResult ConfirmSettlement(const SettlementEntry &entry);

// The note a settlement writes into the partner's memo.
QString SettlementNote(SettlementType type, const QString &slipNumber, const QString &amount);

} // namespace orv
