/*
 * Tests the main window's tree menu, how module windows are opened, owned and reused, the set-up
 * done while the main window runs, and the exit sequence with its optional backup. Fake module
 * factories, registered once per run, build plain top-level widgets named after their module
 * number and log how many were built, with which parent and in what order; init() empties that log
 * before each test and cleanup() closes and deletes every module window after it. Tests select
 * tree items through Choose and read the outcome from the log, from Modules::OpenWindow, and from
 * the fixture's ui() hooks, which capture modal runs and message texts and hand out canned
 * answers. Tests that swap in real or empty factories register the fakes again before they end.
 */
#include "support/Fixture.h"

#include "core/frame/Frame.h"
#include "core/windows/MainWindow.h"
#include "platform/print/Printing.h"
#include "platform/print/SheetView.h"
#include "core/frame/TipsCanvas.h"

#include <QDir>
#include <QWindow>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

using namespace orv;

namespace {

// Module windows made by the test factories: how many of each were built, with which parent.
struct Built {
    // Windows built per module number; a second build of an already open module shows up here as
    // 2.
    QHash<int, int> count;
    // The parent handed to the factory for each module; a later build overwrites the earlier one.
    QHash<int, QWidget *> parent;
    // Module numbers in build order, duplicates kept; an empty list means no choice opened
    // anything.
    QList<int> order;
};
// A function-local static, so the log outlives each test function; init() resets it by assigning a
// fresh Built.
Built &Log()
{
    static Built b;
    return b;
}

// Module numbers 0 to 15 get a fake factory, and exitClosesWindowsInOrder expects a window for
// each of them.
constexpr int kModules = 16;

// Calling this again replaces any factories set in between, which is how tests that install real
// or empty ones restore the fakes.
void RegisterFakeModules()
{
    for (int i = 0; i < kModules; ++i)
        Modules::SetFactory(ModuleId(i), [i](QWidget *parent) {
            // Qt::Window makes the widget top-level even with a parent, so the parent only says
            // who owns it and is logged for the ownership checks.
            auto *w = new QWidget(parent, Qt::Window);
            w->setObjectName(QString::number(i));
            w->resize(800, 570);
            // Every build is logged before the widget is returned, so a factory call that the main
            // window then discards still counts.
            Log().count[i] += 1;
            Log().parent[i] = parent;
            Log().order << i;
            return w;
        });
}

// Closing may only schedule deletion; sending the pending DeferredDelete events and processing the
// rest removes those windows, so OpenWindow stops returning them and the next choice builds anew.
void FlushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Selecting the item is all it takes: the main window reacts to the selection change, and the
// tests then expect the selection to be cleared again. QVERIFY here only leaves this helper, not
// the calling test.
void Choose(MainWindowBase &w, int item)
{
    QTreeWidgetItem *it = w.itemAt(item);
    QVERIFY(it);
    it->setSelected(true);
}

// Maps a right's name to its UserRecord member so one data table can set any right; an empty or
// unknown name yields nullptr, which menu() treats as an entry open to everyone.
int UserRecord::*RightByName(const QString &name)
{
    static const QHash<QString, int UserRecord::*> rights = {
        {"customerRight", &UserRecord::customerRight},     {"itemRight", &UserRecord::itemRight},
        {"orderRight", &UserRecord::orderRight},           {"stockInRight", &UserRecord::stockInRight},
        {"stockOutRight", &UserRecord::stockOutRight},     {"stocktakingRight", &UserRecord::stocktakingRight},
        {"inspectionRight", &UserRecord::inspectionRight}, {"settlementRight", &UserRecord::settlementRight},
        {"workshopRight", &UserRecord::workshopRight},     {"queryRight", &UserRecord::queryRight},
        {"statisticsRight", &UserRecord::statisticsRight}, {"settingsRight", &UserRecord::settingsRight}};
    return rights.value(name, nullptr);
}

} // namespace

// The test object doubles as an event filter on module windows, recording the order in which they
// receive Close.
class TstMainWindow : public QObject {
    Q_OBJECT
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only the object name is kept; the fake factories set it to the module number, so the
        // list reads as module numbers.
        if (event->type() == QEvent::Close) closeOrder_ << watched->objectName();
        // Returning false lets every close go on as normal.
        return false;
    }

private:
    // Filled by eventFilter; cleared just before the exit that is being measured.
    QStringList closeOrder_;

private slots:
    // Once per run; later tests that change factories call RegisterFakeModules again themselves.
    void initTestCase() { RegisterFakeModules(); }
    void init() { Log() = Built(); }
    // Closes every tracked module window and flushes deletions, so no window left from one test
    // changes the next test's counts or OpenWindow results.
    void cleanup()
    {
        Modules::CloseAll();
        FlushDeletes();
    }

    // One row per tree entry of each layout: its index, its text, the module it opens (or -1 for a
    // heading) and the right that guards it. Two entries share statisticsRight, and the backup and
    // help entries have no right.
    void menu_data()
    {
        QTest::addColumn<bool>("small");
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("module"); // -1: a heading
        QTest::addColumn<QString>("right");
        using M = ModuleId;
        const struct Row { int item; const char *text; int module; const char *right; } large[] = {
            {0, "基本管理", -1, ""}, {1, "客户管理", int(M::Customer), "customerRight"},
            {2, "库存管理", int(M::Item), "itemRight"}, {3, "综合管理", -1, ""},
            {4, "订单管理", int(M::Order), "orderRight"}, {5, "综合入库", int(M::StockIn), "stockInRight"},
            {6, "综合出库", int(M::StockOut), "stockOutRight"}, {7, "盘点管理", int(M::Stocktaking), "stocktakingRight"},
            {8, "分检管理", int(M::Inspection), "inspectionRight"}, {9, "结帐管理", int(M::Settlement), "settlementRight"},
            {10, "车间余料", int(M::Workshop), "workshopRight"}, {11, "查询统计", -1, ""},
            {12, "综合查询", int(M::Query), "queryRight"}, {13, "统计查询", int(M::Statistics), "statisticsRight"},
            {14, "报表输出", int(M::Summary), "statisticsRight"}, {15, "其他", -1, ""},
            {16, "数据备份", int(M::Backup), ""}, {17, "基础设置", int(M::Settings), "settingsRight"},
            {18, "帮助文档", int(M::Help), ""}};
        const Row small[] = {
            {0, "基本管理", -1, ""}, {1, "客户管理", int(M::Customer), "customerRight"},
            {2, "库存管理", int(M::Item), "itemRight"}, {3, "库存操作", -1, ""},
            {4, "入库操作", int(M::StockIn), "stockInRight"}, {5, "出库操作", int(M::StockOut), "stockOutRight"},
            {6, "车间余料", int(M::Workshop), "workshopRight"}, {7, "盘点操作", int(M::Stocktaking), "stocktakingRight"},
            {8, "质检操作", int(M::Inspection), "inspectionRight"}, {9, "结帐记录", int(M::Settlement), "settlementRight"},
            {10, "查询统计", -1, ""}, {11, "综合查询", int(M::Query), "queryRight"},
            {12, "统计查询", int(M::Statistics), "statisticsRight"}, {13, "实用报表", int(M::Summary), "statisticsRight"},
            {14, "其他", -1, ""}, {15, "系统管理", int(M::Backup), ""},
            {16, "初始设置", int(M::Settings), "settingsRight"}, {17, "帮助文档", int(M::Help), ""}};
        for (const Row &r : large)
            QTest::addRow("large %d %s", r.item, r.text) << false << r.item << QString::fromUtf8(r.text) << r.module << r.right;
        for (const Row &r : small)
            QTest::addRow("small %d %s", r.item, r.text) << true << r.item << QString::fromUtf8(r.text) << r.module << r.right;
    }
    void menu()
    {
        QFETCH(bool, small);
        QFETCH(int, item);
        QFETCH(QString, text);
        QFETCH(int, module);
        QFETCH(QString, right);
        test::Fixture fx;
        std::unique_ptr<MainWindowBase> w;
        if (small) w = std::make_unique<MainWindowSmall>();
        else w = std::make_unique<MainWindowLarge>();
        QCOMPARE(w->itemAt(item)->text(0), text);
        // The large tree has entries 0 to 18 and the small one 0 to 17, so 19 and 18 are one past
        // each end.
        QVERIFY(!w->itemAt(small ? 18 : 19)); // nothing past the last entry
        QWidget *modalWindow = nullptr;
        // Stays null when the module is shown beside the main window instead of being run modally.
        fx.ui().onModal = [&](QWidget *m) { modalWindow = m; };

        // Without the right (or with a value other than 1) nothing opens and nothing is shown.
        if (int UserRecord::*r = RightByName(right)) {
            for (int value : {0, 2}) {
                G().session.currentUser.*r = value;
                Choose(*w, item);
                QVERIFY(Log().order.isEmpty());
                QVERIFY(w->tree()->selectedItems().isEmpty());
            }
        } else {
            // With every right at 0, an entry without a right must still open.
            fx.setAllRights(0); // entries without a right open for everybody
        }
        // Grants exactly the value 1 for the guarded entries before the real choice.
        if (!right.isEmpty()) G().session.currentUser.*RightByName(right) = 1;
        Choose(*w, item);
        QVERIFY(w->tree()->selectedItems().isEmpty());
        // No message may appear on a permitted choice, including for headings.
        QCOMPARE(fx.ui().messages, QStringList());
        if (module < 0) {
            QVERIFY(Log().order.isEmpty());
            return;
        }
        // Exactly one window, of the entry's module, is built per permitted choice.
        QCOMPARE(Log().order, QList<int>{module});
        if (small) {
            QVERIFY(modalWindow); // run modally, without owner
            QCOMPARE(modalWindow->objectName(), QString::number(module));
            QCOMPARE(Log().parent.value(module), nullptr);
        } else {
            QVERIFY(!modalWindow);
            QCOMPARE(Log().parent.value(module), w.get());
            QVERIFY(Modules::OpenWindow(ModuleId(module))->isVisible());
        }
    }

    // A module already open is restored and reused rather than built again; once it has been
    // closed and deleted, choosing it builds a new one.
    void openWindowIsActivatedNotOpenedTwice()
    {
        test::Fixture fx;
        MainWindowLarge w;
        w.show();
        Choose(w, 5);
        QWidget *stockIn = Modules::OpenWindow(ModuleId::StockIn);
        QVERIFY(stockIn);
        stockIn->showMinimized();
        QVERIFY(stockIn->isMinimized());
        // Choosing the stock-out entry in between puts another window in front before the stock-in
        // entry is chosen again.
        Choose(w, 6);
        Choose(w, 5);
        QCOMPARE(Log().count.value(int(ModuleId::StockIn)), 1);
        QCOMPARE(Modules::OpenWindow(ModuleId::StockIn), stockIn);
        QVERIFY(!stockIn->isMinimized());
        QVERIFY(stockIn->isVisible());
        // Closed by its own close picture, it opens anew.
        stockIn->close();
        // Without flushing, the closed window could still be registered and the next choice would
        // reuse it instead of building a second one.
        FlushDeletes();
        Choose(w, 5);
        QCOMPARE(Log().count.value(int(ModuleId::StockIn)), 2);
    }

    void moduleWindowsOwnedByTheLargeLayout_data()
    {
        QTest::addColumn<bool>("small");
        QTest::newRow("large: beside the main window, owned") << false;
        QTest::newRow("small: modal, without owner") << true;
    }
    // What the window manager is told: a module window of the large layout names the main
    // window as its owner (on X11, WM_TRANSIENT_FOR, which is written for dialog-type windows
    // only), so it stays above it, and is not modal; the small layout's run modally, owned by none.
    void moduleWindowsOwnedByTheLargeLayout()
    {
        QFETCH(bool, small);
        test::Fixture fx;
        // Real factories replace the fakes here, so the backup and help windows are the program's
        // own; the fakes come back at the end of the test.
        RegisterCoreModules(); // real module windows: 数据备份 and 帮助文档
        std::unique_ptr<MainWindowBase> w;
        if (small) w = std::make_unique<MainWindowSmall>();
        else w = std::make_unique<MainWindowLarge>();
        w->show();
        // A window handle exists only once the window is shown, and the ownership checks read it.
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QList<QWidget *> opened;
        // Small layout: position (0, 0), application-modal, no transient parent and plain Window
        // type. Large layout: position (170, 60), non-modal, the main window's handle as transient
        // parent and Dialog type. Both are frameless.
        auto check = [&](QWidget *m) {
            QVERIFY(m->windowHandle());
            QCOMPARE(m->windowFlags() & Qt::FramelessWindowHint, Qt::FramelessWindowHint); // its drawn title band
            QCOMPARE(m->pos(), small ? QPoint(0, 0) : QPoint(170, 60));
            if (small) {
                QCOMPARE(m->windowModality(), Qt::ApplicationModal);
                QCOMPARE(m->windowHandle()->transientParent(), nullptr);
                QCOMPARE(m->windowHandle()->type(), Qt::Window);
                return;
            }
            QCOMPARE(m->windowModality(), Qt::NonModal);
            QCOMPARE(m->windowHandle()->transientParent(), w->windowHandle());
            QCOMPARE(m->windowHandle()->type(), Qt::Dialog);
        };
        fx.ui().onModal = [&](QWidget *m) {
            // The modality is set here before check, so the ApplicationModal comparison covers
            // what the real run would show.
            m->setWindowModality(Qt::ApplicationModal); // as the real modal run does
            check(m);
            opened << m;
        };
        // The screen height each layout is made for: 600 pixels for the small one, 768 for the
        // large one.
        fx.ui().height = small ? 600 : 768;
        // The backup and help entries sit at 15 and 17 in the small tree and at 16 and 18 in the
        // large one.
        for (int item : small ? QList<int>{15, 17} : QList<int>{16, 18}) {
            Choose(*w, item);
            if (!small) {
                QWidget *m = Modules::OpenWindow(item == 16 ? ModuleId::Backup : ModuleId::Help);
                QVERIFY(m && m->isVisible());
                check(m);
                opened << m;
            }
        }
        // Small-layout windows arrive through the modal hook and large-layout windows through
        // OpenWindow; either way both must have been checked.
        QCOMPARE(opened.size(), 2);
        if (!small) {
            // Both stay open beside the main window, which still takes the user's clicks.
            QVERIFY(!QApplication::activeModalWidget());
            QVERIFY(w->isEnabled());
            for (QWidget *m : opened) QVERIFY(m->isVisible());
        }
        Modules::CloseAll();
        FlushDeletes();
        RegisterFakeModules();
    }

    void entryWithoutWindowDoesNothing()
    {
        test::Fixture fx;
        // An empty factory: the order entry (index 4 in the large tree) must then open nothing and
        // still clear its selection.
        Modules::SetFactory(ModuleId::Order, {});
        MainWindowLarge w;
        Choose(w, 4);
        QVERIFY(Log().order.isEmpty());
        QVERIFY(w.tree()->selectedItems().isEmpty());
        RegisterFakeModules();
    }

    void bindsSourcesAndSetsUpPrinting_data()
    {
        QTest::addColumn<bool>("small");
        QTest::addColumn<QSize>("size");
        // The expected main-window sizes: 1024 by 738 for the large layout and 800 by 570 for the
        // small one.
        QTest::newRow("large") << false << QSize(1024, 738);
        QTest::newRow("small") << true << QSize(800, 570);
    }
    void bindsSourcesAndSetsUpPrinting()
    {
        QFETCH(bool, small);
        QFETCH(QSize, size);
        test::Fixture fx;
        // Row 1, column 2 of the settings source supplies the report unit; it comes back with a
        // leading blank as the suffix.
        G().data.settingsSource->setCell(1, 2, QStringLiteral("公斤"));
        // Reset, so the scale -2 seen inside the run must come from set-up done by the run itself.
        G().print.printSettings = PrintSettingsRecord();
        bool ran = false;
        // RunMainWindow hands the main window to the fixture's modal hook, so every check about
        // bound sources and printing runs while the window exists.
        fx.ui().onModal = [&](QWidget *m) {
            auto *w = qobject_cast<MainWindowBase *>(m);
            QVERIFY(w);
            ran = true;
            QCOMPARE(w->isSmallLayout(), small);
            QCOMPARE(w->size(), size);
            QCOMPARE(w->pos(), QPoint(0, 0));
            QCOMPARE(w->windowTitle(), QStringLiteral("Orvane"));
            QCOMPARE(G().data.printSource, w->units().printSource());
            QCOMPARE(G().data.stockSource, w->units().source(2));
            QVERIFY(G().data.stockSource->isBound());
            QVERIFY(G().data.printGrid && G().data.printGrid->objectName() == QStringLiteral("表格1"));
            QCOMPARE(G().data.printGrid->source(), G().data.printSource);
            QVERIFY(!G().data.printGrid->isVisible());
            QCOMPARE(G().print.reportUnitSuffix, QStringLiteral(" 公斤"));
            QCOMPARE(SheetPrintSettings(G().data.printSource).scale, -2);
            // Tips are drawn only on the large window's panel.
            QCOMPARE(TipsPanel() != nullptr, !small);
        };
        // Returns only after the modal hook has finished.
        RunMainWindow(small);
        QVERIFY(ran);
        QCOMPARE(G().data.printSource, nullptr); // handles die with the window
    }

    void activationShowsTipsOfModuleZero()
    {
        test::Fixture fx;
        MainWindowLarge w;
        TipsCanvas *panel = TipsPanel();
        QVERIFY(panel);
        DrawTipsPanel("x", "", "");
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // QTRY_COMPARE polls, since the redraw may follow activation through queued events.
        QTRY_COMPARE(panel->lines().value(0), QStringLiteral("1、如果被分配了权限，选择左侧的树型菜单可进入相应的模块。"));
        // Picture buttons: minimise.
        QToolButton *minimise = w.findChild<QToolButton *>(QStringLiteral("图形按钮1"));
        QVERIFY(minimise);
        // The two picture buttons sit 4 pixels from the top, 21 pixels square, the second 23
        // pixels right of the first.
        QCOMPARE(minimise->geometry(), QRect(973, 4, 21, 21));
        QCOMPARE(w.findChild<QToolButton *>(QStringLiteral("图形按钮2"))->geometry(), QRect(996, 4, 21, 21));
        minimise->click();
        QVERIFY(w.isMinimized());
    }

    void exitCancelledAtFirstQuestion()
    {
        test::Fixture fx;
        MainWindowLarge w;
        w.show();
        // Index 5 and index 1 open the stock-in and customer windows of the large tree.
        Choose(w, 5);
        Choose(w, 1);
        // An empty backup folder that must stay empty if nothing is backed up.
        QVERIFY(QDir(fx.folder()).mkdir("backup"));
        // The answer 1 to the first question cancels the exit: no second question is asked,
        // nothing closes and nothing is copied.
        fx.ui().answers = {1};
        w.findChild<QToolButton *>(QStringLiteral("图形按钮2"))->click();
        QCOMPARE(fx.ui().messages, QStringList{"是否确定退出系统？"});
        QVERIFY(w.isVisible());
        QVERIFY(Modules::OpenWindow(ModuleId::StockIn)->isVisible());
        QVERIFY(Modules::OpenWindow(ModuleId::Customer)->isVisible());
        QVERIFY(QDir(fx.path("backup")).isEmpty());
    }

    void exitWithoutBackup()
    {
        test::Fixture fx;
        MainWindowLarge w;
        w.show();
        Choose(w, 5);
        QVERIFY(QDir(fx.folder()).mkdir("backup"));
        // 0 confirms the exit and 1 declines the backup, so the second question is asked but the
        // folder stays empty.
        fx.ui().answers = {0, 1};
        w.ExitProgram();
        QCOMPARE(fx.ui().messages, (QStringList{"是否确定退出系统？", "退出系统是否自动备份全部数据？"}));
        FlushDeletes();
        QVERIFY(!Modules::OpenWindow(ModuleId::StockIn));
        QVERIFY(!w.isVisible());
        QVERIFY(QDir(fx.path("backup")).isEmpty());
    }

    // Every open module window closes, in the fixed order, before the backup question.
    void exitClosesWindowsInOrder()
    {
        test::Fixture fx;
        MainWindowLarge w;
        w.show();
        // Choosing from 18 down to 1 opens every module of the large tree in reverse order;
        // headings open nothing.
        for (int item = 18; item >= 1; --item) Choose(w, item); // opened in another order
        // The BatchItem module has no tree entry, so a window is made and tracked by hand;
        // WA_DeleteOnClose makes closing it also delete it.
        auto *picker = new QWidget(&w, Qt::Window);
        picker->setAttribute(Qt::WA_DeleteOnClose);
        Modules::Track(ModuleId::BatchItem, picker);
        picker->setObjectName(QString::number(int(ModuleId::BatchItem)));
        picker->show();
        // Every module number must now be open, and each window gets the filter that records its
        // close.
        for (int m = 0; m < kModules; ++m) {
            QWidget *win = Modules::OpenWindow(ModuleId(m));
            QVERIFY2(win, qPrintable(QString::number(m)));
            win->installEventFilter(this);
        }
        closeOrder_.clear();
        fx.ui().answers = {0, 1};
        w.ExitProgram();
        using M = ModuleId;
        QStringList expected;
        // A fixed order that differs from the order of opening, so the exit's own sequence is what
        // the comparison checks.
        for (M m : {M::Customer, M::Help, M::Query, M::Workshop, M::StockOut, M::Settings, M::Settlement, M::Item,
                    M::Stocktaking, M::BatchItem, M::StockIn, M::Summary, M::Statistics, M::Backup, M::Inspection,
                    M::Order})
            expected << QString::number(int(m));
        QCOMPARE(closeOrder_, expected);
        // Just the exit question and the backup question, which was declined.
        QCOMPARE(fx.ui().messages.size(), 2);
        FlushDeletes();
        for (int m = 0; m < kModules; ++m) QVERIFY(!Modules::OpenWindow(ModuleId(m)));
    }

    void exitWithBackup_data()
    {
        QTest::addColumn<bool>("backupFolder");
        // Exercised together with a backup folder in the other temporary folder, which must stay
        // empty: the backup goes into the fixture folder whatever the current folder is.
        QTest::addColumn<bool>("elsewhere"); // the current folder moved after the window was made
        QTest::newRow("backup folder") << true << false;
        QTest::newRow("no backup folder") << false << false;
        QTest::newRow("into workFolder's backup") << true << true;
    }
    void exitWithBackup()
    {
        QFETCH(bool, backupFolder);
        QFETCH(bool, elsewhere);
        test::Fixture fx;
        MainWindowLarge w;
        w.show();
        QTemporaryDir other;
        if (elsewhere) {
            QVERIFY(QDir(other.path()).mkdir("backup"));
            QDir::setCurrent(other.path());
        }
        // A row written just before exit, which the backup copy must contain.
        G().data.stockSource->appendRows(1);
        G().data.stockSource->setCell(1, 1, QStringLiteral("A001"));
        // A subfolder inside lib; the backup copies files only, so it must not appear in the
        // backup folder.
        QVERIFY(QDir(fx.folder()).mkpath("lib/子目录"));
        if (backupFolder) QVERIFY(QDir(fx.folder()).mkdir("backup"));
        QStringList files = QDir(fx.path("lib")).entryList(QDir::Files);
        files.removeIf([](const QString &f) { return f.endsWith("-journal"); }); // a pending write
        // The expected count is the number of files in lib, leaving out journal files.
        QVERIFY(files.size() > 20);
        // 0 twice: confirm the exit, then accept the backup.
        fx.ui().answers = {0, 0};
        w.ExitProgram();
        // The current folder is set back to the fixture folder before any check, and the relative
        // path the copy is bound with below resolves against it.
        QDir::setCurrent(fx.folder());
        QVERIFY(QDir(other.path() + "/backup").isEmpty());
        // With the folder every listed file is counted; without it the count is 0 and the message
        // names how many files were not copied and the folder's absolute path.
        const int expected = backupFolder ? int(files.size()) : 0;
        if (backupFolder) {
            QCOMPARE(fx.ui().messages.value(2), QString::number(expected) + QStringLiteral("个文件被备份！"));
        } else { // the missing folder is named
            QCOMPARE(fx.ui().messages.value(2), QStringLiteral("0个文件被备份！\n文件夹不存在，%1个文件未能备份：\n%2")
                                                    .arg(files.size()).arg(QDir(fx.path("backup")).absolutePath()));
        }
        // A missing backup folder is not created.
        QCOMPARE(QDir(fx.folder()).exists("backup"), backupFolder);
        if (backupFolder) {
            // The backup holds exactly the listed files, journals excluded.
            QCOMPARE(QDir(fx.path("backup")).entryList(QDir::Files), files);
            QVERIFY(!QDir(fx.path("backup")).exists("子目录"));
            // The copy holds the last write.
            DataSource copy;
            // Bound by a path relative to the fixture folder made current above, with a backslash
            // separator as the program's own paths use.
            QVERIFY(copy.bind(QStringLiteral("backup\\库存库.edb")));
            QCOMPARE(copy.cell(1, 1), QStringLiteral("A001"));
        }
    }
};

QTEST_MAIN(TstMainWindow)
#include "tst_mainwindow.moc"
