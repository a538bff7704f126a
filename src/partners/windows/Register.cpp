#include "core/frame/Modules.h"

namespace orv {
void RegisterPartnerModules() {}
} // namespace orv
