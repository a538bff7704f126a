#pragma once
// What keeps a module window's texts readable, whatever they hold: lists widen a column to its
// content, a box set by the program shows the start of its text, a box that only shows looks
// read-only, and hidden amount units leave no gap.
#include <QList>

class QWidget;

namespace orv {

// Sets up the window's lists and entry boxes (once, when the window is first shown).
void FitControls(QWidget *window);

// After the amounts right hid or showed units: the controls after a hidden unit on its row
// move left into its place, and the caption just before a hidden box hides with it; when the
// unit shows again, everything goes back to its own place.
void CloseHiddenGaps(const QList<QWidget *> &units);

} // namespace orv
