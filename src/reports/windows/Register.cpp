#include "core/frame/Modules.h"
#include "reports/windows/QueryWindow.h"

namespace orv {
void RegisterReportModules()
{
    Modules::SetFactory(ModuleId::Query, [](QWidget *parent) { return new QueryWindow(parent); });
}
} // namespace orv
