#include "core/Modules.h"

namespace orv {
void RegisterPartnerModules() {}
} // namespace orv
