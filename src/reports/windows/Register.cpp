/*
 * Binds each of the three report module ids to a factory that builds its window on the parent it
 * is given, so Modules can create these windows by id.
 */
#include "core/frame/Modules.h"
#include "reports/windows/QueryWindow.h"
#include "reports/windows/StatisticsWindow.h"
#include "reports/windows/SummaryWindow.h"

namespace orv {
void RegisterReportModules()
{
    Modules::SetFactory(ModuleId::Query, [](QWidget *parent) { return new QueryWindow(parent); });
    Modules::SetFactory(ModuleId::Summary, [](QWidget *parent) { return new SummaryWindow(parent); });
    Modules::SetFactory(ModuleId::Statistics, [](QWidget *parent) { return new StatisticsWindow(parent); });
}
} // namespace orv
