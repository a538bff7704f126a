#include "core/frame/ModuleWindow.h"

#include "core/frame/FittingControls.h"
#include "core/frame/Frame.h"
#include "core/frame/ModuleWindowFrame.h"

#include <QEvent>
#include <QPainter>

namespace orv {

ModuleWindow::ModuleWindow(const Frame &frame, QWidget *parent) : QWidget(parent), frame_(frame)
{
    SetUpDrawnWindow(this, frame_.size.width(), frame_.size.height());
    setWindowTitle(frame_.title);
    // Windows placed at each activation take their place now too: a place the window already
    // holds when it first shows would reach no window manager, which then puts it where it likes.
    if (frame_.placement != Placement::None) PlaceChildWindow(this);
}

void ModuleWindow::setAmountsRightUnits(const QList<QWidget *> &units)
{
    amountsUnits_.clear();
    for (QWidget *u : units) amountsUnits_ << u;
}

void ModuleWindow::runGotFocus()
{
    if (frame_.placement == Placement::OnFocus) PlaceChildWindow(this);
    if (frame_.tips) ShowModuleTips(*frame_.tips);
    QList<QWidget *> units;
    for (const QPointer<QWidget> &u : amountsUnits_) {
        ShowIfAmountsRight(this, u);
        if (u) units << u;
    }
    CloseHiddenGaps(units);
    gotFocus();
}

bool ModuleWindow::event(QEvent *e)
{
    if (e->type() == QEvent::WindowActivate) runGotFocus();
    return QWidget::event(e);
}

void ModuleWindow::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    if (!shown_) {
        FitControls(this);
        runGotFocus();
    }
    shown_ = true;
}

void ModuleWindow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    PaintDrawnWindow(this, p, frame_.title);
}

} // namespace orv
