#include "core/Modules.h"

namespace orv {
// Core module windows (items, settings, backup, help) register their factories here.
void RegisterCoreModules() {}
} // namespace orv
