#include "platform/ui/ProgressPacer.h"

#include <QProgressBar>

namespace orv {

void ProgressPacer::set(int value)
{
    if (!bar_ || value == bar_->value()) return;
    if (shown_.isValid() && shown_.elapsed() < kIntervalMs && value < bar_->maximum()) return;
    bar_->setValue(value);
    shown_.start();
}

} // namespace orv
