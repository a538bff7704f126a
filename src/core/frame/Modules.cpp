#include "core/frame/Modules.h"

#include "platform/ui/Dialogs.h"

#include <QHash>

namespace orv {

namespace {
struct Registry {
    QHash<int, ModuleFactory> factories;
    QHash<int, QPointer<QWidget>> open;
};
Registry &R()
{
    static Registry r;
    return r;
}
} // namespace

void Modules::SetFactory(ModuleId id, ModuleFactory factory) { R().factories.insert(int(id), std::move(factory)); }
bool Modules::HasFactory(ModuleId id) { return R().factories.contains(int(id)); }

QWidget *Modules::OpenWindow(ModuleId id)
{
    QWidget *w = R().open.value(int(id));
    return w;
}

void Modules::Track(ModuleId id, QWidget *window) { R().open.insert(int(id), window); }

QWidget *Modules::Open(ModuleId id, QWidget *owner, bool modal)
{
    if (QWidget *w = OpenWindow(id)) {
        if (w->isMinimized()) w->showNormal();
        w->show();
        w->raise();
        w->activateWindow();
        return w;
    }
    const auto f = R().factories.value(int(id));
    if (!f) return nullptr;
    QWidget *w = f(modal ? nullptr : owner);
    if (!w) return nullptr;
    w->setAttribute(Qt::WA_DeleteOnClose);
    // Owned, not modal: the window manager keeps it above its owner. It is told the owner of a
    // dialog-type window only (on X11 WM_TRANSIENT_FOR), so the window takes that type, keeping
    // its other flags (frameless, its drawn title band).
    if (!modal && owner) w->setWindowFlags((w->windowFlags() & ~Qt::WindowType_Mask) | Qt::Dialog);
    Track(id, w);
    if (modal) {
        const QPointer<QWidget> guard(w);
        RunModal(w);
        return guard; // null once the closed window is gone
    } else {
        w->show();
        w->raise();
        w->activateWindow();
    }
    return w;
}

void Modules::CloseAll()
{
    static const ModuleId order[] = {ModuleId::Customer, ModuleId::Help, ModuleId::Query, ModuleId::Workshop,
                                     ModuleId::StockOut, ModuleId::Settings, ModuleId::Settlement, ModuleId::Item,
                                     ModuleId::Stocktaking, ModuleId::BatchItem, ModuleId::StockIn,
                                     ModuleId::Summary, ModuleId::Statistics, ModuleId::Backup,
                                     ModuleId::Inspection, ModuleId::Order};
    for (ModuleId id : order)
        if (QWidget *w = OpenWindow(id)) w->close();
}

} // namespace orv
