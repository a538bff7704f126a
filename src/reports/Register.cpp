#include "core/Modules.h"

namespace orv {
void RegisterReportModules() {}
} // namespace orv
