/*
 * Installs the item pickers and then registers, with Modules, a factory for each of the item,
 * batch item, settings, backup and help windows. Each factory builds a new window under the parent
 * it receives and hands it back as a raw pointer.
 */
#include "core/frame/Modules.h"

#include "core/windows/BackupWindow.h"
#include "core/windows/HelpWindow.h"
#include "core/windows/ItemPickerWindows.h"
#include "core/windows/ItemWindow.h"
#include "core/windows/SettingsWindow.h"

namespace orv {
// Core module windows (items, settings, backup, help) register their factories here.
void RegisterCoreModules()
{
    InstallItemPickers();
    Modules::SetFactory(ModuleId::Item, [](QWidget *parent) { return new ItemWindow(parent); });
    Modules::SetFactory(ModuleId::BatchItem, [](QWidget *parent) { return new BatchItemWindow(parent); });
    Modules::SetFactory(ModuleId::Settings, [](QWidget *parent) { return new SettingsWindow(parent); });
    Modules::SetFactory(ModuleId::Backup, [](QWidget *parent) { return new BackupWindow(parent); });
    Modules::SetFactory(ModuleId::Help, [](QWidget *parent) { return new HelpWindow(parent); });
}
} // namespace orv
