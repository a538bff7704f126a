#pragma once
// Slip numbers from the counters of the settings record, and partner business notes.
#include <QString>

namespace orv {

// kind: "入库", "出库", "质检", "盘存", "结帐" or "订单".
QString NextSlipNumber(const QString &kind);
void AdvanceSlipCounter(const QString &kind);
void AppendPartnerNote(const QString &partnerShortName, const QString &note);

// At processing time, in one transaction on 设置文件: reads the counter as the file holds it
// now, builds the slip number from it and advances the counter. "null" for an unknown kind.
// Inside a UserAction (which must name settingsSource) it joins that action instead.
QString TakeSlipNumber(const QString &kind);

} // namespace orv
