#pragma once
// Progress of a long run on a bar: a bar repaints at once on every new value, so a run that
// reports each line shows at most one value every 50 ms; the bar's maximum is always shown.
#include <QElapsedTimer>
#include <QPointer>

class QProgressBar;

namespace orv {

class ProgressPacer {
public:
    static constexpr int kIntervalMs = 50;
    // While a pacer lives, its bar shows the run's progress only: the reading of whole files
    // (ShowLoadsOnProgressBars) leaves it alone.
    explicit ProgressPacer(QProgressBar *bar);
    ~ProgressPacer();
    ProgressPacer(const ProgressPacer &) = delete;
    ProgressPacer &operator=(const ProgressPacer &) = delete;
    void set(int value);
    static bool Paces(const QProgressBar *bar);

private:
    QPointer<QProgressBar> bar_;
    QElapsedTimer shown_;
};

} // namespace orv
