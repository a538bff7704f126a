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
    explicit ProgressPacer(QProgressBar *bar) : bar_(bar) {}
    void set(int value);

private:
    QPointer<QProgressBar> bar_;
    QElapsedTimer shown_;
};

} // namespace orv
