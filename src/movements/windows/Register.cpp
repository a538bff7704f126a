/*
 * Registers with Modules one factory per movement window: stock in, stock out, workshop,
 * stocktaking and inspection.
 */
#include "core/frame/Modules.h"
#include "movements/windows/InspectionWindow.h"
#include "movements/windows/StockInWindow.h"
#include "movements/windows/StockOutWindow.h"
#include "movements/windows/StocktakingWindow.h"
#include "movements/windows/WorkshopWindow.h"

namespace orv {
// Module windows of the stock movements register their factories here.
void RegisterMovementModules()
{
    // Nothing is built here; each window is constructed on the given parent only when its factory
    // is called.
    Modules::SetFactory(ModuleId::StockIn, [](QWidget *parent) { return new StockInWindow(parent); });
    Modules::SetFactory(ModuleId::StockOut, [](QWidget *parent) { return new StockOutWindow(parent); });
    Modules::SetFactory(ModuleId::Workshop, [](QWidget *parent) { return new WorkshopWindow(parent); });
    Modules::SetFactory(ModuleId::Stocktaking, [](QWidget *parent) { return new StocktakingWindow(parent); });
    Modules::SetFactory(ModuleId::Inspection, [](QWidget *parent) { return new InspectionWindow(parent); });
}
} // namespace orv
