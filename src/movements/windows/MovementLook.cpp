/*
 * Styling and a small picture shared by the movement windows.
 */
#include "movements/windows/MovementLook.h"

#include <QPainter>
#include <QPixmap>
#include <QWidget>

namespace orv {

void ApplyMovementLook(QWidget *window)
{
    // Rules select children by object name, so only widgets named 图形按钮1, 图形按钮2 or 画板3 take those
    // parts; the group box and read-only rules reach every matching child.
    window->setStyleSheet(QStringLiteral(
        "QToolButton#图形按钮2, QToolButton#图形按钮1 { color: white; font-size: 14pt; font-weight: bold; border: none; }"
        "QToolButton#图形按钮2:hover { background: #c04040; }"
        "QGroupBox { font-weight: bold; color: #24507f; border: 1px solid #aab8c8; border-radius: 4px; margin-top: 8px; }"
        "QGroupBox::title { subcontrol-origin: margin; left: 10px; padding: 0 4px; }"
        "QGroupBox QLabel, QGroupBox QLineEdit { font-weight: normal; color: black; }"
        "QFrame#画板3 { background: #eef3f8; border: 1px solid #aab8c8; border-radius: 4px; }"
        "QLineEdit[readOnly=\"true\"] { background: #f1f1f1; color: #333; }"));
}

QIcon WorkshopPicture()
{
    // A 16 by 16 transparent pixmap with three outlined rectangles: a wide body and two small ones
    // above it.
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(90, 70, 40));
    p.setBrush(QColor(214, 170, 90));
    p.drawRect(2, 6, 12, 8);
    p.drawRect(4, 2, 3, 4);
    p.drawRect(9, 3, 3, 3);
    return QIcon(pm);
}

} // namespace orv
