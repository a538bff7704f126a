#pragma once
// The look every module window shares: 800 x 570, frameless, its own drawn title and close button.
class QWidget;

namespace orv {

// Call after setupUi (the form's object name styles the background).
void MakeModuleWindow(QWidget *window);

} // namespace orv
