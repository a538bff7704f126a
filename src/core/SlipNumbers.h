#pragma once
// Slip numbers from the counters of the settings record, and partner business notes.
#include <QString>

namespace orv {

// kind: "入库", "出库", "质检", "盘存", "结帐" or "订单".
QString NextSlipNumber(const QString &kind);
void AdvanceSlipCounter(const QString &kind);
void AppendPartnerNote(const QString &partnerShortName, const QString &note);

} // namespace orv
