// The summaries or the statistics window opened from the main window on a small stock with a
// month of movements, a report built, for screenshots (run by hand under a display):
//   bench_reports_shots [large|small] [summary|statistics] [OUTDIR] [SOURCE_DIR]
// The statistics run also prints its table to OUTDIR/statistics.pdf.
#include "core/state/DataFiles.h"
#include "core/state/Globals.h"
#include "core/state/Schema.h"
#include "core/windows/MainWindow.h"
#include "platform/print/Printing.h"
#include "platform/store/DataSource.h"
#include "platform/store/RecordStore.h"
#include "platform/store/Text.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>
#include <random>

using namespace orv;

namespace {

// Appends one row and writes cells[c] into column c + 1, so the first string lands in column 1.
// Empty strings are skipped, which leaves those cells as the new row has them.
void Add(DataSource *s, const QStringList &cells)
{
    const int r = s->appendRows(1);
    for (int c = 0; c < cells.size(); ++c)
        if (!cells[c].isEmpty()) s->setCell(r, c + 1, cells[c]);
}

// Binds the data files to the globals, then fills them with a fixed set of rows. These are the
// settings, categories, series, ten items with two batch rows each, three partners, 60 stock-in
// and 60 stock-out lines, and one stocktake, workshop-store and workshop-loss row. Everything is
// committed at the end.
void Seed()
{
    SharedSources units;
    BindDataFiles(units);
    Globals &g = G();
    // Makes sure row 1 exists before cells 1 and 2 of it are written.
    if (g.data.settingsSource->rowCount() < 1) g.data.settingsSource->appendRows(1);
    g.data.settingsSource->setCell(1, 1, QStringLiteral("东方精细化工厂"));
    g.data.settingsSource->setCell(1, 2, QStringLiteral("公斤"));
    for (const char *c : {"原料", "成品", "包装材料"}) Add(g.data.categorySource, {QString::fromUtf8(c)});
    const QList<QStringList> series = {{"原料", "颜料"}, {"原料", "溶剂"}, {"原料", "树脂"}, {"成品", "面漆"}, {"成品", "底漆"}, {"包装材料", "桶"}};
    for (const QStringList &s : series) Add(g.data.seriesSource, s);
    const QList<QStringList> items = {
        {"A101", "原料", "钛白粉", "18.20", "颜料"}, {"A102", "原料", "氧化铁红", "9.60", "颜料"},
        {"A201", "原料", "甲苯", "7.80", "溶剂"},     {"A202", "原料", "二甲苯", "8.10", "溶剂"},
        {"A301", "原料", "环氧树脂", "26.50", "树脂"}, {"A302", "原料", "醇酸树脂", "15.30", "树脂"},
        {"B101", "成品", "白色面漆", "32.00", "面漆"}, {"B102", "成品", "灰色面漆", "31.50", "面漆"},
        {"B201", "成品", "环氧底漆", "22.00", "底漆"}, {"P101", "包装材料", "铁桶 20L", "35.00", "桶"}};
    // A fixed seed gives the same quantities, partners and dates on every run, so the screenshots
    // can be repeated.
    std::mt19937 rng(3);
    for (const QStringList &i : items) {
        // The stock quantity is 100 + rng() % 5000 plus a fraction in hundredths, so it lies
        // between 100 and 5099.99. Each item also gets a "默认批号" batch row and a "20261203" batch
        // row.
        Add(g.data.stockSource, {i[0], i[1], Fixed2(100 + rng() % 5000 + (rng() % 100) / 100.0), i[2], i[3], "", "默认批号", "", "25", "", "桶", "公斤", i[4]});
        Add(g.data.batchSource, {i[0], "默认批号", Fixed2(50 + rng() % 2000), i[3]});
        Add(g.data.batchSource, {i[0], "20261203", Fixed2(50 + rng() % 2000), i[3]});
    }
    for (const QStringList &p : QList<QStringList>{{"华东化工", "供应商", "", "", "华东化工有限公司"},
                                                  {"联合化学", "客户/供应", "", "", "联合化学股份公司"},
                                                  {"宏达涂料", "直接客户", "", "", "宏达涂料厂"}})
        Add(g.data.customerSource, p);
    const QStringList inModes = {"原料采购入库", "生产成品入库", "成品退货入库", "其他入库"};
    const QStringList outModes = {"成品销售出库", "生产领料出库", "采购退货出库", "车间非生产领料"};
    const QStringList partners = {"华东化工", "联合化学", "宏达涂料"};
    for (int n = 0; n < 60; ++n) {
        // Each movement picks a random item, a day from 1 to 14 December, and one of the two
        // batches seeded for every item.
        const QStringList &i = items[int(rng() % unsigned(items.size()))];
        const QString date = DateText(QDate(2026, 12, 1 + int(rng() % 14)));
        const QString batch = rng() % 2 ? "默认批号" : "20261203";
        // Dividing n by 3 puts three lines on each slip number, padded to six digits: n = 0..2
        // gives R000100 and n = 59 gives R000119.
        Add(g.data.stockInSource, {QStringLiteral("R%1").arg(100 + n / 3, 6, 10, QLatin1Char('0')), partners[int(rng() % 3)], date,
                              inModes[int(rng() % 4)], i[0], Fixed2(10 + rng() % 400), i[3], batch, QStringLiteral("V%1").arg(n)});
        Add(g.data.stockOutSource, {QStringLiteral("C%1").arg(200 + n / 3, 6, 10, QLatin1Char('0')), partners[int(rng() % 3)], date,
                               outModes[int(rng() % 4)], i[0], Fixed2(5 + rng() % 200), i[3], batch, QStringLiteral("S%1").arg(n)});
    }
    Add(g.data.stocktakeSource, {"P000001", DateText(QDate(2026, 12, 10)), "A101-20261203", "512.50", "-2.50"});
    Add(g.data.workshopStoreSource, {"A101", "45.5", "一车间"});
    Add(g.data.workshopLossSource, {DateText(QDate(2026, 12, 11)), "A101", "1.25"});
    // Writes the seeded rows to the record files before the main window reads them.
    RecordStore::CommitAll();
}

// Returns the first visible child of type T with this object name among all top-level windows, or
// nullptr if there is none. A hidden widget with the same name is never returned.
template <class T> T *Find(const QString &name)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (T *c = w->findChild<T *>(name); c && c->isVisible()) return c;
    return nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Any first argument other than "small" selects the large window.
    const bool small = argc > 1 && QByteArray(argv[1]) == "small";
    const bool statistics = argc > 2 && QByteArray(argv[2]) == "statistics";
    const QString out = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QDir::currentPath();
    const QString src = argc > 4 ? QString::fromLocal8Bit(argv[4]) : QDir::currentPath();
    // The record files and copied .grd files live in a temporary folder that is removed when dir
    // goes out of scope. The working directory is pointed there first.
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    CreateRecordFiles(dir.path() + QStringLiteral("/lib"), true);
    for (const QString &f : QDir(src + "/install/lib").entryList({"*.grd"}, QDir::Files))
        QFile::copy(src + "/install/lib/" + f, dir.path() + "/lib/" + f);
    RegisterCoreModules();
    RegisterMovementModules();
    RegisterPartnerModules();
    RegisterReportModules();
    UserRecord &u = G().session.currentUser;
    u.userName = QStringLiteral("张会计");
    u.settingsRight = u.statisticsRight = u.queryRight = u.itemRight = u.priceRight = 1;
    Seed();

    // The tree entry to select depends on the report and the window size. In each window size the
    // statistics entry sits one before the summary entry.
    const int entry = statistics ? (small ? 12 : 13) : (small ? 13 : 14);
    // Both timers fire only once RunMainWindow starts the event loop. The first, at 1.2 s, selects
    // the entry in the visible main window. The second, at 2.5 s, works in the window that entry
    // opened.
    QTimer::singleShot(1200, [entry] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *m = qobject_cast<MainWindowBase *>(w); m && m->isVisible())
                if (QTreeWidgetItem *it = m->itemAt(entry)) it->setSelected(true);
    });
    QTimer::singleShot(2500, [statistics, out] {
        // Sets 日期框1 to 1 December and 日期框2 to 14 December, which covers every seeded movement
        // date.
        for (const char *d : {"日期框1", "日期框2"})
            if (auto *box = Find<QDateEdit>(QString::fromUtf8(d))) box->setDate(QByteArray(d).endsWith('1') ? QDate(2026, 12, 1) : QDate(2026, 12, 14));
        if (statistics) {
            if (auto *box = Find<QComboBox>(QStringLiteral("分类框"))) {
                box->setCurrentIndex(box->findText(QStringLiteral("原料")));
                // setCurrentIndex does not emit activated, so the signal is emitted by hand to
                // make the window react as if the user had chosen a category.
                emit box->activated(box->currentIndex());
            }
            if (auto *run = Find<QPushButton>(QStringLiteral("按钮1"))) run->click();
            // Each top-level window holding a DataSource named "数据" is printed to the same
            // statistics.pdf path, and that path is echoed to stdout.
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *sheet = w->findChild<DataSource *>(QStringLiteral("数据"))) {
                    PrintSheetToPdf(sheet, out + QStringLiteral("/statistics.pdf"));
                    std::printf("%s\n", qPrintable(out + QStringLiteral("/statistics.pdf")));
                }
        } else if (auto *tree = Find<QTreeWidget>(QStringLiteral("总树"))) {
            // Selects the first child of the first top-level entry in the tree, then clicks 按钮3 to
            // build the summary.
            tree->setCurrentItem(tree->topLevelItem(0)->child(0));
            if (auto *run = Find<QPushButton>(QStringLiteral("按钮3"))) run->click();
        }
    });
    // Runs the event loop until the main window closes. The exit code is 0 whatever happened in
    // the timers.
    RunMainWindow(small);
    return 0;
}
