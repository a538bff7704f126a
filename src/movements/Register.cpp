#include "core/Modules.h"

namespace orv {
// Module windows of the stock movements register their factories here.
void RegisterMovementModules() {}
} // namespace orv
