// Placeholder bodies until the item windows are written.
#include "core/ItemPicker.h"

namespace orv {
void OpenItemPicker() {}
void OpenItemDetail(const QString &) {}
} // namespace orv
