#pragma once
// Slip numbers from the counters of the settings record, and partner business notes.
#include <QString>

namespace orv {

// kind: "入库", "出库", "质检", "盘存", "结帐" or "订单".
QString NextSlipNumber(const QString &kind);
void AdvanceSlipCounter(const QString &kind);
void AppendPartnerNote(const QString &partnerShortName, const QString &note);

// At processing time, inside the caller's UserAction (or its own when none is open): reads the
// counter under the lock of 设置文件, builds the slip number from it and advances the counter.
// "null" for an unknown kind, "" when the counter could not be taken (reported).
QString TakeSlipNumber(const QString &kind);

} // namespace orv
