#include "platform/ui/ProgressPacer.h"

#include "platform/store/RecordStore.h"
#include "platform/ui/Dialogs.h"

#include <QCoreApplication>
#include <QProgressBar>
#include <QPointer>

namespace orv {

namespace {
constexpr char kPaced[] = "orvPaced";
}

ProgressPacer::ProgressPacer(QProgressBar *bar) : bar_(bar)
{
    if (bar_) bar_->setProperty(kPaced, true);
}

ProgressPacer::~ProgressPacer()
{
    if (bar_) bar_->setProperty(kPaced, QVariant());
}

bool ProgressPacer::Paces(const QProgressBar *bar) { return bar && bar->property(kPaced).toBool(); }

void ProgressPacer::set(int value)
{
    if (!bar_ || value == bar_->value()) return;
    if (shown_.isValid() && shown_.elapsed() < kIntervalMs && value < bar_->maximum()) return;
    bar_->setValue(value);
    shown_.start();
}

void ShowLoadsOnProgressBars(int afterMs)
{
    struct Shown {
        QPointer<QProgressBar> bar;
        bool own = false; // made for the reading, gone with it
        int before = 0;   // the window's own value, given back afterwards
    };
    static Shown shown;
    RecordStore::SetLoadProgress([](int percent) {
        if (percent >= 100) {
            if (shown.own) delete shown.bar.data();
            else if (shown.bar) shown.bar->setValue(shown.before);
            shown = {};
            return;
        }
        if (!shown.bar) {
            QWidget *window = AskingWindow();
            if (!window) return;
            shown.bar = window->findChild<QProgressBar *>(QStringLiteral("进度条1"));
            if (ProgressPacer::Paces(shown.bar)) { // the run shows its own progress there
                shown = {};
                return;
            }
            if (shown.bar && shown.bar->isVisible()) {
                shown.before = shown.bar->value();
            } else {
                auto *bar = new QProgressBar(window);
                bar->setRange(0, 100);
                bar->setTextVisible(false);
                bar->setGeometry(10, window->height() - 22, window->width() - 20, 14);
                bar->show();
                shown.bar = bar;
                shown.own = true;
            }
        }
        shown.bar->setValue(percent);
        shown.bar->repaint();
    }, afterMs);
    // A look-up that scans a file on another thread: the windows paint, the user's clicks and
    // keys wait for its answer.
    RecordStore::SetKeepPainting([] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
}

} // namespace orv
