#pragma once
// The look every module window shares: 800 x 570, frameless, its own drawn title and close button.
class QPainter;
class QString;
class QWidget;

namespace orv {

// Frameless window of a fixed size, dragged by its body (not on a 600-pixel screen).
void SetUpDrawnWindow(QWidget *window, int width, int height);
// The drawn background and title band of such a window (from its paintEvent).
void PaintDrawnWindow(QWidget *window, QPainter &painter, const QString &title);

} // namespace orv
