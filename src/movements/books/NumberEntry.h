#pragma once
// The rule for quantities typed into the count and quantity boxes of the movement windows.
#include <QString>
#include <functional>

namespace orv {

// Long runs report their progress (0 to 100) through this.
using Progress = std::function<void(int percent)>;

// Digits with at most one decimal point and at least one digit (half- or full-width), no sign,
// no blanks: "6", "6.", ".5", "12.50".
bool IsPlainDecimal(const QString &text);

} // namespace orv
