#pragma once
// The base of every module window: the drawn frame (fixed size, frameless, title band), and the
// got-focus hook that places the window, writes its tips and shows or hides the units of the
// amounts right. Windows differ in when they place themselves: on creation (the first show) or
// each time they come to the front.
#include "core/frame/Modules.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

namespace orv {

class ModuleWindow : public QWidget {
    Q_OBJECT
public:
    // None: the window places itself (a picker or detail window at its own spot).
    enum class Placement { OnCreation, OnFocus, None };

    struct Frame {
        QString title;                    // drawn in the title band
        std::optional<ModuleId> tips;     // whose tips the got-focus hook writes; none for pickers
        Placement placement = Placement::OnFocus;
        QSize size = QSize(800, 570);
    };

protected:
    ModuleWindow(const Frame &frame, QWidget *parent);

    // The units shown only with the amounts right (priceRight), applied at every got focus.
    void setAmountsRightUnits(const QList<QWidget *> &units);
    // The window's own got-focus work, after placement, tips and the amounts right.
    virtual void gotFocus() {}

    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void runGotFocus();
    Frame frame_;
    QList<QPointer<QWidget>> amountsUnits_;
    bool shown_ = false;
};

} // namespace orv
