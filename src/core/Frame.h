#pragma once
// The frame every module window shares: placement, tips, the amounts right, the column sort.
#include <QString>
#include <QVector>

class QWidget;
class QTreeWidget;

namespace orv {

void PlaceChildWindow(QWidget *window);
void ShowModuleTips(int module);
void DrawTipsPanel(const QString &line1, const QString &line2, const QString &line3);
void ShowIfAmountsRight(QWidget *window, QWidget *unit);
// Header click on column (0-based) of a list: sorts it and keeps the state in states[column + 1].
int SortListByColumn(QTreeWidget *list, int column, QVector<int> &states);

} // namespace orv
