#pragma once
// The frame every module window shares: placement, tips, the amounts right, the column sort.
#include "core/state/Globals.h"

#include <QString>
#include <QVector>

class QWidget;
class QTreeWidget;

namespace orv {

class TipsCanvas;

void PlaceChildWindow(QWidget *window);
void ShowModuleTips(int module);
enum class ModuleId;
// The tips of a module window (its number in the tips table).
void ShowModuleTips(ModuleId module);
void DrawTipsPanel(const QString &line1, const QString &line2, const QString &line3);
void ShowIfAmountsRight(QWidget *window, QWidget *unit);
// Header click on column (0-based) of a list: sorts it and keeps the state in states[column + 1].
int SortListByColumn(QTreeWidget *list, int column, QVector<int> &states);

// Connects a list's header clicks to SortListByColumn with one of the sort-state arrays of
// the globals (e.g. &Globals::SortStates::stockInSortStates), and turns Qt's own sorting off.
void ConnectColumnSort(QTreeWidget *list, QVector<int> Globals::SortStates::*states);

// The tips panel ShowModuleTips draws on (the large main window's 画板1); null when none.
void SetTipsPanel(TipsCanvas *panel);
TipsCanvas *TipsPanel();

// Lets a frameless module window be dragged by its body (not by its controls) with the left
// button. PlaceChildWindow turns this off on a 600-pixel screen.
void InstallBodyDrag(QWidget *window);
bool BodyDragEnabled(const QWidget *window);

// The Escape key closes the window as its close button does (pickers and detail windows).
void CloseOnEscape(QWidget *window);

} // namespace orv
