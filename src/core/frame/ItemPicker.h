#pragma once
// The item picker and the item detail window, opened modally by the modules of every
// subsystem. The core windows install them (RegisterCoreModules).
#include <QString>

#include <functional>

namespace orv {

enum class PickerId { Item, ItemDetail };
void SetPicker(PickerId id, std::function<void()> run);

// Runs BatchItemWindow modally without owner; the choice comes back in G().items.currentItem.
void OpenItemPicker();
// Loads detailItem for the item number and runs ItemDetailWindow modally without owner.
void OpenItemDetail(const QString &itemNumber);
// Runs ItemDetailWindow on detailItem as it stands (the caller loaded it).
void RunItemDetail();

} // namespace orv
