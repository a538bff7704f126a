#include "core/frame/Modules.h"

namespace orv {
void RegisterReportModules() {}
} // namespace orv
