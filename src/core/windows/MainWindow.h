#pragma once
// The main window after a successful login: the module menu, minimise and exit with backup.
#include "core/state/Globals.h"
#include "core/frame/Modules.h"

#include <QVector>
#include <QWidget>

class QTreeWidget;
class QTreeWidgetItem;
class QToolButton;

namespace Ui {
class MainWindowLarge;
class MainWindowSmall;
} // namespace Ui

namespace orv {

class SharedSources;
class SheetView;
class TipsCanvas;

// Creates MainWindowSmall (smallLayout) or MainWindowLarge and runs it modally without owner.
void RunMainWindow(bool smallLayout);

// One entry of the module menu: its item number, the window it opens, the right it needs
// (null: none).
struct MenuEntry {
    int item;
    ModuleId module;
    int UserRecord::*right;
};
const QVector<MenuEntry> &MenuEntries(bool smallLayout);

// What both layouts share; the layouts differ in their form and their menu.
class MainWindowBase : public QWidget {
    Q_OBJECT
public:
    ~MainWindowBase() override;
    bool isSmallLayout() const { return small_; }
    QTreeWidget *tree() const { return tree_; }
    SharedSources &units() const { return *units_; }
    // 0-based pre-order number of a tree item (headings included); -1 for none.
    int itemNumber(const QTreeWidgetItem *item) const;
    QTreeWidgetItem *itemAt(int number) const;

    void OpenModuleFromTree();
    void ExitProgram();

protected:
    MainWindowBase(bool small, QWidget *parent);
    void setupUnits(QTreeWidget *tree, QToolButton *minimise, QToolButton *exit, SheetView *grid, TipsCanvas *tips);
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool small_;
    QTreeWidget *tree_ = nullptr;
    SharedSources *units_ = nullptr;
};

class MainWindowLarge : public MainWindowBase {
    Q_OBJECT
public:
    explicit MainWindowLarge(QWidget *parent = nullptr);
    ~MainWindowLarge() override;
    Ui::MainWindowLarge &form() { return *ui_; }

private:
    std::unique_ptr<Ui::MainWindowLarge> ui_;
};

class MainWindowSmall : public MainWindowBase {
    Q_OBJECT
public:
    explicit MainWindowSmall(QWidget *parent = nullptr);
    ~MainWindowSmall() override;
    Ui::MainWindowSmall &form() { return *ui_; }

private:
    std::unique_ptr<Ui::MainWindowSmall> ui_;
};

} // namespace orv
