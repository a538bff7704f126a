#include "core/frame/Modules.h"
#include "movements/windows/StockInWindow.h"

namespace orv {
// Module windows of the stock movements register their factories here.
void RegisterMovementModules()
{
    Modules::SetFactory(ModuleId::StockIn, [](QWidget *parent) { return new StockInWindow(parent); });
}
} // namespace orv
