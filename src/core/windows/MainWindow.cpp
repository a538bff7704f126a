/*
 * Builds the main window in one of two layouts and turns a choice in its menu tree into an opened
 * module window. setupUnits runs once from each layout's constructor after setupUi. It styles the
 * tree, draws the title-band buttons and creates the shared data sources, which BindDataFiles then
 * publishes; the destructor withdraws those global handles again. A tree selection becomes a
 * pre-order item number, which is looked up in the layout's MenuEntries and checked against the
 * current user's right before Modules::Open. Exit asks twice, closes all modules, may back up all
 * data and ends the application's event loop.
 */
#include "core/windows/MainWindow.h"
#include "core/frame/Printout.h"

#include "core/books/Backup.h"
#include "core/state/DataFiles.h"
#include "core/frame/Frame.h"
#include "platform/print/Printing.h"
#include "platform/print/SheetView.h"
#include "core/frame/TipsCanvas.h"
#include "platform/ui/Dialogs.h"
#include "ui_MainWindowLarge.h"
#include "ui_MainWindowSmall.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPainter>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace orv {

namespace {

// Draws a 21x21 title-band picture. The exit picture is a red rounded square with a white cross;
// the other is a light square with a dark bar near the bottom. setupUnits sets the buttons' icon
// size to match.
QIcon PictureIcon(bool exit)
{
    QPixmap pm(21, 21);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(120, 130, 145), 1));
    p.setBrush(exit ? QColor(214, 48, 40) : QColor(236, 240, 245));
    p.drawRoundedRect(QRectF(0.5, 0.5, 20, 20), 3, 3);
    if (exit) {
        p.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(6, 6), QPointF(15, 15));
        p.drawLine(QPointF(15, 6), QPointF(6, 15));
    } else {
        p.setPen(QPen(QColor(40, 50, 65), 2.4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(6, 14), QPointF(15, 14));
    }
    return QIcon(pm);
}

} // namespace

// Maps each layout's pre-order tree item numbers to the module they open and the right they need.
// Numbers missing from a table, such as 0 and 3 in the large one, open nothing. Summary reuses the
// statistics right, and Backup and Help need no right. Both tables are built once, so the returned
// reference stays valid for the whole run.
const QVector<MenuEntry> &MenuEntries(bool smallLayout)
{
    using M = ModuleId;
    using U = UserRecord;
    static const QVector<MenuEntry> large = {
        {1, M::Customer, &U::customerRight},      {2, M::Item, &U::itemRight},
        {4, M::Order, &U::orderRight},            {5, M::StockIn, &U::stockInRight},
        {6, M::StockOut, &U::stockOutRight},      {7, M::Stocktaking, &U::stocktakingRight},
        {8, M::Inspection, &U::inspectionRight},  {9, M::Settlement, &U::settlementRight},
        {10, M::Workshop, &U::workshopRight},     {12, M::Query, &U::queryRight},
        {13, M::Statistics, &U::statisticsRight}, {14, M::Summary, &U::statisticsRight},
        {16, M::Backup, nullptr},                 {17, M::Settings, &U::settingsRight},
        {18, M::Help, nullptr}};
    static const QVector<MenuEntry> small = {
        {1, M::Customer, &U::customerRight},      {2, M::Item, &U::itemRight},
        {4, M::StockIn, &U::stockInRight},        {5, M::StockOut, &U::stockOutRight},
        {6, M::Workshop, &U::workshopRight},      {7, M::Stocktaking, &U::stocktakingRight},
        {8, M::Inspection, &U::inspectionRight},  {9, M::Settlement, &U::settlementRight},
        {11, M::Query, &U::queryRight},           {12, M::Statistics, &U::statisticsRight},
        {13, M::Summary, &U::statisticsRight},    {15, M::Backup, nullptr},
        {16, M::Settings, &U::settingsRight},     {17, M::Help, nullptr}};
    return smallLayout ? small : large;
}


MainWindowBase::MainWindowBase(bool small, QWidget *parent) : QWidget(parent), small_(small) {}

MainWindowBase::~MainWindowBase()
{
    // The handles published by BindDataFiles die with this window.
    Globals &g = G();
    // The handles are cleared only while the published print source is still this window's own;
    // sources published since by something else stay in place.
    if (units_ && g.data.printSource == units_->printSource()) {
        g.data.printSource = nullptr;
        g.data.printGrid = nullptr;
        for (int n = 1; n <= 20; ++n) *SharedSourceGlobal(n) = nullptr;
    }
}

void MainWindowBase::setupUnits(QTreeWidget *tree, QToolButton *minimise, QToolButton *exit, SheetView *grid, TipsCanvas *tips)
{
    // The window draws its own title band with the minimise and exit pictures.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    tree_ = tree;
    for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
        QTreeWidgetItem *heading = tree_->topLevelItem(i);
        QFont f = heading->font(0);
        f.setBold(true);
        heading->setFont(0, f);
        heading->setForeground(0, QColor(44, 86, 136));
    }
    // The tree is fully expanded and its sorting is off, so the pre-order numbers MenuEntries
    // relies on follow the order defined in the form.
    tree_->expandAll();
    tree_->setSortingEnabled(false);
    {
        // The window starts with no current item, so the first click on any entry changes the
        // selection; the blocker keeps that reset from emitting signals.
        const QSignalBlocker block(tree_);
        tree_->setCurrentItem(nullptr);
    }
    minimise->setIcon(PictureIcon(false));
    minimise->setIconSize(QSize(21, 21));
    exit->setIcon(PictureIcon(true));
    exit->setIconSize(QSize(21, 21));
    QPalette tp = tips->palette();
    tp.setColor(QPalette::Window, QColor(255, 251, 232));
    tp.setColor(QPalette::WindowText, QColor(60, 50, 20));
    tips->setPalette(tp);

    // The shared sources are parented to this window and so live exactly as long as it. The
    // destructor compares against them to tell whether the published globals are still this
    // window's.
    units_ = new SharedSources(this);
    units_->printGrid = grid;
    grid->setSource(units_->printSource());
    // The grid only carries the print source and is kept hidden.
    grid->hide();
    BindDataFiles(*units_);
    SetupPrinting();

    connect(tree_, &QTreeWidget::itemSelectionChanged, this, &MainWindowBase::OpenModuleFromTree);
    connect(minimise, &QToolButton::clicked, this, &QWidget::showMinimized);
    connect(exit, &QToolButton::clicked, this, &MainWindowBase::ExitProgram);
}

int MainWindowBase::itemNumber(const QTreeWidgetItem *item) const
{
    // Walks the tree in pre-order and counts every item, headings included. Example: for heading A
    // with children A1 and A2, followed by heading B, B gets number 3. Null or an item not in the
    // tree gives -1.
    if (!item) return -1;
    int n = 0;
    for (QTreeWidgetItemIterator it(tree_); *it; ++it, ++n)
        if (*it == item) return n;
    return -1;
}

QTreeWidgetItem *MainWindowBase::itemAt(int number) const
{
    // This is the inverse of itemNumber over the same walk; a negative or too large number gives
    // null.
    int n = 0;
    for (QTreeWidgetItemIterator it(tree_); *it; ++it, ++n)
        if (n == number) return *it;
    return nullptr;
}

void MainWindowBase::OpenModuleFromTree()
{
    const QList<QTreeWidgetItem *> selected = tree_->selectedItems();
    // clearSelection below emits itemSelectionChanged again, which re-enters this slot with
    // nothing selected and stops here.
    if (selected.isEmpty()) return;
    const int number = itemNumber(selected.first());
    for (const MenuEntry &e : MenuEntries(small_)) {
        if (e.item != number) continue;
        // An entry with no right opens for anyone; otherwise the current user's field must equal
        // exactly 1. The small layout opens modules without an owner, the large one inside this
        // window. Only the first entry with the number counts.
        if (!e.right || G().session.currentUser.*e.right == 1) Modules::Open(e.module, small_ ? nullptr : this, small_);
        break;
    }
    // No selection, so that choosing the same entry again is noticed again.
    tree_->clearSelection();
    tree_->setCurrentItem(nullptr);
}

void MainWindowBase::ExitProgram()
{
    // An answer of 1 abandons the exit. Modules are closed before the backup question is asked,
    // and only an answer of 0 to that question runs BackupAllData.
    if (AskOkCancel(QStringLiteral("是否确定退出系统？")) == 1) return;
    Modules::CloseAll();
    if (AskOkCancel(QStringLiteral("退出系统是否自动备份全部数据？")) == 0) BackupAllData();
    // close() goes through closeEvent, and exit(0) then tells the application's event loop to
    // return 0.
    close();
    QCoreApplication::exit(0);
}

void MainWindowBase::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // This runs on activation only, not on deactivation, so ShowModuleTips(0) is called each time
    // this window comes to the front again.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) ShowModuleTips(0);
}

void MainWindowBase::closeEvent(QCloseEvent *event)
{
    // Closing by any route, not only through ExitProgram, closes the open module windows first.
    Modules::CloseAll();
    QWidget::closeEvent(event);
}

void MainWindowBase::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(234, 240, 247));
    // The 29-pixel band stands in for the frame removed in setupUnits; the window title is drawn
    // in it in bold white, 10 pixels from the left.
    QLinearGradient band(0, 0, 0, 29);
    band.setColorAt(0, QColor(72, 118, 170));
    band.setColorAt(1, QColor(44, 86, 136));
    p.fillRect(QRect(0, 0, width(), 29), band);
    p.setPen(Qt::white);
    QFont f = font();
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(10, 0, 300, 29), Qt::AlignLeft | Qt::AlignVCenter, windowTitle());
    // The empty work area: where module windows open (above the tips panel), or right of the menu.
    const QRect work = small_ ? QRect(120, 29, width() - 120, height() - 29) : QRect(170, 60, 800, 570);
    // The title is drawn again at 36 points in a pale colour, centred in the work area as a
    // backdrop.
    f.setPointSize(36);
    p.setFont(f);
    p.setPen(QColor(214, 224, 236));
    p.drawText(work, Qt::AlignCenter, windowTitle());
}

MainWindowLarge::MainWindowLarge(QWidget *parent) : MainWindowBase(false, parent), ui_(std::make_unique<Ui::MainWindowLarge>())
{
    ui_->setupUi(this);
    setupUnits(ui_->主树, ui_->图形按钮1, ui_->图形按钮2, ui_->表格1, ui_->画板1);
    // Only the large layout registers its tips canvas through SetTipsPanel.
    SetTipsPanel(ui_->画板1);
}

MainWindowLarge::~MainWindowLarge() = default;

MainWindowSmall::MainWindowSmall(QWidget *parent) : MainWindowBase(true, parent), ui_(std::make_unique<Ui::MainWindowSmall>())
{
    ui_->setupUi(this);
    setupUnits(ui_->主树, ui_->图形按钮1, ui_->图形按钮2, ui_->表格1, ui_->画板1);
}

MainWindowSmall::~MainWindowSmall() = default;

void RunMainWindow(bool smallLayout)
{
    // The window lives until RunModal returns and is then destroyed, and its destructor withdraws
    // the published data handles. move(0, 0) puts it at the top-left corner of the screen.
    std::unique_ptr<MainWindowBase> window;
    if (smallLayout) window = std::make_unique<MainWindowSmall>();
    else window = std::make_unique<MainWindowLarge>();
    window->move(0, 0);
    RunModal(window.get());
}

} // namespace orv
