#include "core/ModuleWindowFrame.h"

#include "core/Frame.h"

#include <QWidget>

namespace orv {

void MakeModuleWindow(QWidget *window)
{
    window->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    window->setFixedSize(800, 570);
    window->setAttribute(Qt::WA_StyledBackground, true);
    window->setStyleSheet(QStringLiteral("#%1 { background: #eef3fa; border: 1px solid #6f8db5; }").arg(window->objectName()));
    InstallBodyDrag(window); // frameless: moved by its body (not on a 600-pixel screen)
}

} // namespace orv
