/*
 * Gives module windows their shared look. SetUpDrawnWindow sets the frameless flag, the fixed size
 * and body dragging once. PaintDrawnWindow, called on every paint, draws a vertical gradient body,
 * a 40-pixel title band with the title in white bold, and a one-pixel border.
 */
#include "core/frame/ModuleWindowFrame.h"

#include "core/frame/Frame.h"

#include <QLinearGradient>
#include <QPainter>
#include <QWidget>

namespace orv {

void SetUpDrawnWindow(QWidget *window, int width, int height)
{
    window->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    window->setFixedSize(width, height);
    InstallBodyDrag(window);
}

void PaintDrawnWindow(QWidget *window, QPainter &p, const QString &title)
{
    const QRect r = window->rect();
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, QColor(206, 222, 240));
    g.setColorAt(1, QColor(236, 242, 248));
    p.fillRect(r, g);
    QLinearGradient band(0, 0, 0, 40);
    band.setColorAt(0, QColor(52, 96, 150));
    band.setColorAt(1, QColor(86, 132, 186));
    p.fillRect(QRect(0, 0, r.width(), 40), band);
    QFont f = window->font();
    f.setPointSize(15);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    // The title box starts at x 16 and is width - 80 wide; in an 800-pixel window that is 720
    // pixels, ending 64 pixels short of the right edge.
    p.drawText(QRect(16, 0, r.width() - 80, 40), Qt::AlignLeft | Qt::AlignVCenter, title);
    p.setPen(QColor(52, 96, 150));
    // adjusted(0, 0, -1, -1) keeps the outline's right and bottom lines inside the widget.
    p.drawRect(r.adjusted(0, 0, -1, -1));
}

} // namespace orv
