#include "core/frame/Modules.h"
#include "movements/windows/StockInWindow.h"
#include "movements/windows/StockOutWindow.h"

namespace orv {
// Module windows of the stock movements register their factories here.
void RegisterMovementModules()
{
    Modules::SetFactory(ModuleId::StockIn, [](QWidget *parent) { return new StockInWindow(parent); });
    Modules::SetFactory(ModuleId::StockOut, [](QWidget *parent) { return new StockOutWindow(parent); });
}
} // namespace orv
