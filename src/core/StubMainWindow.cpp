#include "core/MainWindow.h"

namespace orv {
// Replaced by the real main windows.
void RunMainWindow(bool) {}
} // namespace orv
