#include "core/Modules.h"

#include "core/ItemPickerWindows.h"
#include "core/ItemWindow.h"

namespace orv {
// Core module windows (items, settings, backup, help) register their factories here.
void RegisterCoreModules()
{
    Modules::SetFactory(ModuleId::Item, [](QWidget *parent) { return new ItemWindow(parent); });
    Modules::SetFactory(ModuleId::BatchItem, [](QWidget *parent) { return new BatchItemWindow(parent); });
}
} // namespace orv
