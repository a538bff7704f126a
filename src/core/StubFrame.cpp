// Placeholder bodies until the module frame is written.
#include "core/Frame.h"

namespace orv {
void PlaceChildWindow(QWidget *) {}
void ShowModuleTips(int) {}
void DrawTipsPanel(const QString &, const QString &, const QString &) {}
void ShowIfAmountsRight(QWidget *, QWidget *) {}
int SortListByColumn(QTreeWidget *, int, QVector<int> &) { return 0; }
} // namespace orv
