/*
 * Keeps one callback per PickerId in a function-local static table: SetPicker installs or replaces
 * it, and the open functions run it, doing nothing when none is installed.
 */
#include "core/frame/ItemPicker.h"

#include "core/books/Stock.h"

#include <QHash>

namespace orv {

namespace {
QHash<int, std::function<void()>> &pickers()
{
    static QHash<int, std::function<void()>> p;
    return p;
}
void runPicker(PickerId id)
{
    if (const auto run = pickers().value(int(id))) run();
}
} // namespace

void SetPicker(PickerId id, std::function<void()> run) { pickers().insert(int(id), std::move(run)); }

void OpenItemPicker() { runPicker(PickerId::Item); }
void RunItemDetail() { runPicker(PickerId::ItemDetail); }

void OpenItemDetail(const QString &itemNumber)
{
    // The detail item is loaded first, so the window that runs next shows this item number.
    LoadDetailItem(itemNumber);
    RunItemDetail();
}

} // namespace orv
