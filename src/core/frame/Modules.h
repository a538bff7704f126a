#pragma once
// Registry of the module windows: who builds each one and which is open now.
#include <QPointer>
#include <QWidget>
#include <functional>

namespace orv {

enum class ModuleId {
    Customer, Help, Query, Workshop, StockOut, Settings, Settlement, Item, Stocktaking, BatchItem, StockIn,
    Summary, Statistics, Backup, Inspection, Order
};

// Builds a module window; parent is the main window (large layout) or null (small layout).
using ModuleFactory = std::function<QWidget *(QWidget *parent)>;

class Modules {
public:
    static void SetFactory(ModuleId id, ModuleFactory factory);
    static bool HasFactory(ModuleId id);
    // Opens a module window: beside the owner (owner != null) or modally without owner.
    // An open one is activated and restored instead. Returns the window (null when none exists,
    // or when a modal one has closed and gone).
    static QWidget *Open(ModuleId id, QWidget *owner, bool modal);
    // Registers a window opened elsewhere (pickers) so that the exit can close it.
    static void Track(ModuleId id, QWidget *window);
    static QWidget *OpenWindow(ModuleId id);
    // Closes every open module window in the exit order.
    static void CloseAll();
};

// Called by the program and by tests: registers the factories of every subsystem.
void RegisterCoreModules();
void RegisterMovementModules();
void RegisterPartnerModules();
void RegisterReportModules();

} // namespace orv
