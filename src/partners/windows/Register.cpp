#include "core/frame/Modules.h"
#include "partners/windows/CustomerWindow.h"
#include "partners/windows/OrderWindow.h"
#include "partners/windows/SettlementWindow.h"

namespace orv {
// Module windows of the partners, orders and settlement register their factories here.
void RegisterPartnerModules()
{
    Modules::SetFactory(ModuleId::Customer, [](QWidget *parent) { return new CustomerWindow(parent); });
    Modules::SetFactory(ModuleId::Settlement, [](QWidget *parent) { return new SettlementWindow(parent); });
    Modules::SetFactory(ModuleId::Order, [](QWidget *parent) { return new OrderWindow(parent); });
}
} // namespace orv
