#pragma once
// The item picker and the item detail window, opened modally by the modules.
#include <QString>

namespace orv {

// Runs BatchItemWindow modally without owner; the choice comes back in G().currentItem.
void OpenItemPicker();
// Loads detailItem for the item number and runs ItemDetailWindow modally without owner.
void OpenItemDetail(const QString &itemNumber);
// Runs ItemDetailWindow on detailItem as it stands (the caller loaded it).
void RunItemDetail();

} // namespace orv
