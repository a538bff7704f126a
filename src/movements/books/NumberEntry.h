#pragma once
// What the movement books share: the progress callback of long runs, and the plain-decimal rule
// of the count and quantity boxes (IsPlainDecimal in platform/store/Text.h).
#include "platform/store/Text.h"

#include <functional>

namespace orv {

// Long runs report their progress (0 to 100) through this.
using Progress = std::function<void(int percent)>;

} // namespace orv
