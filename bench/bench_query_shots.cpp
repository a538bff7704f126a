// The query window beside a main window, listing stock-in slips with one slip's detail shown,
// for screenshots (run by hand): bench_query_shots [large|small] [PDF_OUT] [SOURCE_DIR]
// With PDF_OUT the detail is also printed into that PDF file. SOURCE_DIR (default: the current
// folder) holds install/lib with the layouts.
#include "core/state/DataFiles.h"
#include "core/frame/Printout.h"
#include "core/state/Globals.h"
#include "core/state/Schema.h"
#include "core/windows/MainWindow.h"
#include "platform/print/Printing.h"
#include "platform/store/DataSource.h"
#include "platform/store/RecordStore.h"
#include "platform/ui/Dialogs.h"
#include "reports/windows/QueryWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <memory>

using namespace orv;

namespace {

// Appends one row and fills it from column 1, so cells[0] lands in column 1 and the source's
// column 0 is left untouched.
void Add(DataSource *s, const QStringList &cells)
{
    const int r = s->appendRows(1);
    for (int c = 0; c < cells.size(); ++c) s->setCell(r, c + 1, cells[c]);
}

// Writes three stock items and seven stock-in lines; the first four lines share the number
// R05030100036, so one slip has several detail lines while the other three slips have one each.
void Seed()
{
    Globals &g = G();
    Add(g.data.stockSource, {"A1", "原料", "180", "甲苯", "7.80", "0.87", "默认批号", "上海", "180", "", "桶", "公斤", "溶剂"});
    Add(g.data.stockSource, {"A3", "原料", "50", "钛白粉", "18.00", "", "默认批号", "进口", "25", "", "袋", "公斤", "颜料"});
    Add(g.data.stockSource, {"B2", "成品", "40", "环氧底漆", "22.00", "1.35", "默认批号", "", "20", "", "桶", "公斤", "底漆"});
    const QStringList slips[] = {
        {"R05030100036", "华东化工", "2005年3月1日", "原料采购入库", "A1", "360", "7.80", "T0501", "SH-1001", "月初备货"},
        {"R05030100036", "华东化工", "2005年3月1日", "原料采购入库", "A3", "100", "18.00", "TB-22", "SH-1001", "月初备货"},
        {"R05030100036", "华东化工", "2005年3月1日", "原料采购入库", "A1", "180", "7.60", "T0502", "SH-1001", "月初备货"},
        {"R05030100036", "华东化工", "2005年3月1日", "原料采购入库", "A3", "50", "18.20", "TB-23", "SH-1001", "月初备货"},
        {"R05030700037", "一车间", "2005年3月7日", "生产成品入库", "B2", "40", "22.00", "0503-01", "SC-07", ""},
        {"R05031200038", "宏达涂料", "2005年3月12日", "成品退货入库", "B2", "5", "22.00", "0502-03", "TH-02", "包装破损"},
        {"R05032000039", "联合化学", "2005年3月20日", "原料采购入库", "A1", "180", "7.90", "T0503", "SH-1013", ""},
    };
    for (const QStringList &s : slips) Add(g.data.stockInSource, s);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Only an exact "small" selects the small layout; "large", any other word or no argument gives
    // the large one.
    const bool small = argc > 1 && QByteArray(argv[1]) == "small";
    const QString pdf = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    const QString src = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QDir::currentPath();
    // The temporary folder becomes the current folder, so every file the program writes lands
    // there and is removed when dir is destroyed at the end of main.
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    CreateRecordFiles(dir.path() + QStringLiteral("/lib"), true);
    // QFile::copy does nothing when the source layout is missing or the target already exists, so
    // a wrong SOURCE_DIR only shows up later in the query window.
    for (const char *layout : {"查询表.grd", "库存查询表.grd"})
        QFile::copy(src + QStringLiteral("/install/lib/") + QString::fromUtf8(layout),
                    dir.path() + QStringLiteral("/lib/") + QString::fromUtf8(layout));
    {
        // The bindings live only for this block: the seeded rows are committed to the files while
        // they are still bound.
        SharedSources units;
        BindDataFiles(units);
        Seed();
        RecordStore::CommitAll();
    }
    UserRecord &u = G().session.currentUser;
    u.userName = QStringLiteral("admin");
    u.queryRight = u.priceRight = 1;
    RegisterCoreModules();
    RegisterMovementModules();
    RegisterPartnerModules();
    RegisterReportModules();

    // Both timers fire only once RunMainWindow runs the event loop; by 1.2 s the main window is
    // expected to be visible, and every menu entry of the query module in it is selected.
    QTimer::singleShot(1200, [small] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *m = qobject_cast<MainWindowBase *>(w); m && m->isVisible())
                for (const MenuEntry &e : MenuEntries(small))
                    if (e.module == ModuleId::Query)
                        if (QTreeWidgetItem *it = m->itemAt(e.item)) it->setSelected(true);
    });
    // At 2.4 s the last QueryWindow found is filled in; the period March 2005 covers every seeded
    // date (1st to 20th), and the first listed row is made current so its detail is shown.
    QTimer::singleShot(2400, [pdf] {
        QueryWindow *q = nullptr;
        for (QWidget *w : QApplication::allWidgets())
            if (auto *found = qobject_cast<QueryWindow *>(w)) q = found;
        if (!q) return;
        q->findChild<QComboBox *>(QStringLiteral("组合框1"))->setCurrentIndex(0);
        q->findChild<QDateEdit *>(QStringLiteral("日期框1"))->setDate(QDate(2005, 3, 1));
        q->findChild<QDateEdit *>(QStringLiteral("日期框2"))->setDate(QDate(2005, 3, 31));
        q->findChild<QPushButton *>(QStringLiteral("按钮2"))->click();
        auto *list = q->findChild<QTreeWidget *>(QStringLiteral("框"));
        list->setCurrentItem(list->topLevelItem(0));
        // As 打印明细 prints it: the program's print settings over the layout's.
        if (DataSource *sheet = q->findChild<DataSource *>(QStringLiteral("数据")); sheet && !pdf.isEmpty()) {
            ApplyPrintSettings(sheet);
            PrintSheetToPdf(sheet, pdf);
        }
    });
    // The result of RunMainWindow is dropped; the process always exits with 0.
    RunMainWindow(small);
    return 0;
}
