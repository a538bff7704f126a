#pragma once
// Opening the main window after a successful login.
namespace orv {

// Creates MainWindowSmall (smallLayout) or MainWindowLarge and runs it modally without owner.
void RunMainWindow(bool smallLayout);

} // namespace orv
