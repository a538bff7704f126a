/*
 * A tips panel widget. draw stores three lines and asks for a repaint; paintEvent fills the
 * background and border, then shows the lines beside a bulb picture. Before the first draw, only
 * the background and border are painted. The picture is built once and shared by every canvas.
 */
#include "core/frame/TipsCanvas.h"

#include "platform/print/SheetView.h"
#include "platform/store/DataSource.h"

#include <QPainter>
#include <QPainterPath>

namespace orv {

TipsCanvas::TipsCanvas(QWidget *parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    QFont f = font();
    // The sheet's font family is used when it is not empty; otherwise the widget keeps its own
    // family, in both cases at 9 points.
    const QString family = SheetFontFamily(SheetFormat());
    if (!family.isEmpty()) f.setFamily(family);
    f.setPointSize(9);
    setFont(f);
}

void TipsCanvas::draw(const QString &line1, const QString &line2, const QString &line3)
{
    // All three lines are replaced together, so a later draw clears text from an earlier one.
    lines_ = {line1, line2, line3};
    // paintEvent draws the text and picture only once this flag is set.
    drawn_ = true;
    update();
}

QPixmap TipsCanvas::TipsPicture()
{
    // The static is initialised on the first call and returned unchanged by every later call.
    static const QPixmap picture = [] {
        QPixmap pm(48, 48);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // A light bulb: glass, glow lines and screw base.
        QRadialGradient glass(QPointF(21, 17), 18);
        glass.setColorAt(0, QColor(255, 250, 205));
        glass.setColorAt(1, QColor(245, 190, 40));
        p.setPen(QPen(QColor(170, 120, 20), 1.5));
        p.setBrush(glass);
        QPainterPath bulb;
        bulb.moveTo(17, 33);
        bulb.cubicTo(17, 27, 9, 24, 9, 16);
        bulb.cubicTo(9, 8, 16, 4, 24, 4);
        bulb.cubicTo(32, 4, 39, 8, 39, 16);
        bulb.cubicTo(39, 24, 31, 27, 31, 33);
        bulb.closeSubpath();
        p.drawPath(bulb);
        p.setPen(QPen(QColor(200, 120, 0), 1.6));
        p.drawLine(QPointF(20, 32), QPointF(22, 20));
        p.drawLine(QPointF(28, 32), QPointF(26, 20));
        p.drawLine(QPointF(22, 20), QPointF(26, 20));
        p.setPen(QPen(QColor(90, 90, 100), 1));
        p.setBrush(QColor(150, 155, 165));
        p.drawRoundedRect(QRectF(17, 34, 14, 4), 1.5, 1.5);
        p.drawRoundedRect(QRectF(17, 38.5, 14, 4), 1.5, 1.5);
        p.setBrush(QColor(90, 90, 100));
        p.drawRoundedRect(QRectF(20, 43, 8, 3), 1.5, 1.5);
        return pm;
    }();
    return picture;
}

void TipsCanvas::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    p.setPen(palette().window().color().darker(115));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    if (!drawn_) return;
    p.setPen(palette().windowText().color());
    // Rows sit at y 8, 26 and 44, each 18 pixels high, starting at x 53, just past the 48-pixel
    // picture placed at x 5.
    const int ys[3] = {8, 26, 44};
    // An empty line is skipped but keeps its row, so the lines below do not move up.
    for (int i = 0; i < 3 && i < lines_.size(); ++i)
        if (!lines_[i].isEmpty()) p.drawText(QRect(53, ys[i], width() - 53, 18), Qt::AlignLeft | Qt::AlignTop, lines_[i]);
    // The picture is drawn after the text, so it stays on top wherever the two overlap.
    p.drawPixmap(QRect(5, 5, 48, 48), TipsPicture());
}

} // namespace orv
