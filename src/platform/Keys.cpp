/*
 * Maps Qt key codes to Windows virtual-key numbers: Return and Enter both give kKeyEnter, and any
 * key not listed gives 0.
 */
#include "platform/Keys.h"

#include <Qt>

namespace orv {

int WindowsKeyCode(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return kKeyEnter;
    case Qt::Key_Delete: return kKeyDelete;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Tab: return 9;
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Up: return 38;
    case Qt::Key_Down: return 40;
    case Qt::Key_Left: return 37;
    case Qt::Key_Right: return 39;
    default: return 0;
    }
}

} // namespace orv
