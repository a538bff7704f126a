// Placeholder bodies until slip numbers and partner notes are written.
#include "core/SlipNumbers.h"

namespace orv {
QString NextSlipNumber(const QString &) { return QString(); }
void AdvanceSlipCounter(const QString &) {}
void AppendPartnerNote(const QString &, const QString &) {}
} // namespace orv
