// Times the processing of stock-out slips of 10, 100 and 1000 lines (run by hand):
//   bench_stockout [items=20000] [batchRows=100000] [stockOutRows=1000000]
// Each size is run on a small installation and on the large one in the same run, so that the
// cost can be seen to follow the slip and not the files. A processing is timed from opening
// its user action to its commit (durable), as the window's handler runs it: the whole-slip
// check, the slip number, the records, the batches and items, the partner account. The
// window's own processing (the list read, the slip filled for printing, the form emptied) is
// timed for the 100-line slip as well. Medians; the commit (fsync of every file written) is shown
// apart, as it depends on the disk and on what else writes to it.
#include "BenchRun.h"
#include "BenchSqlite.h"

#include "core/books/SlipNumbers.h"
#include "core/frame/Printout.h"
#include "core/state/Columns.h"
#include "core/state/DataFiles.h"
#include "core/state/Globals.h"
#include "core/state/Installation.h"
#include "core/state/Schema.h"
#include "movements/books/StockOut.h"
#include "movements/windows/StockOutWindow.h"
#include "platform/store/DataSource.h"
#include "platform/store/RecordStore.h"
#include "platform/store/UserAction.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace orv;

namespace {

QString Item(int i) { return QStringLiteral("M%1").arg(i, 6, 10, QLatin1Char('0')); }
const QString kCustomer = QStringLiteral("宏达涂料");

// Appends rows straight into a record file (before the program opens it), in one transaction.
void Fill(const QString &file, int columns, int rows, const std::function<QStringList(int)> &row)
{
    sqlite3 *db = nullptr;
    sqlite3_open(file.toUtf8().constData(), &db);
    sqlite3_exec(db, "PRAGMA synchronous=OFF; BEGIN", nullptr, nullptr, nullptr);
    QByteArray sql = "INSERT INTO data VALUES(";
    for (int c = 0; c < columns; ++c) sql += c ? ",?" : "?";
    sql += ")";
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
    for (int r = 0; r < rows; ++r) {
        const QStringList cells = row(r);
        sqlite3_reset(st);
        for (int c = 0; c < columns; ++c) {
            const QByteArray v = cells.value(c).toUtf8();
            sqlite3_bind_text(st, c + 1, v.constData(), int(v.size()), SQLITE_TRANSIENT);
        }
        sqlite3_step(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// A fresh installation of the given size in lib under the current folder.
void MakeInstallation(const QString &lib, int items, int batchRows, int outRows)
{
    CreateRecordFiles(lib, true);
    QFile::copy(InstallSourceFolder() + "/lib/出库表.grd", lib + "/出库表.grd");
    Fill(lib + "/库存库.edb", StockCol::count, items, [](int i) {
        return QStringList{Item(i), "原料", "1000", "品名" + QString::number(i), "2.50", "", "默认批号", "", "25", "", "桶", "公斤"};
    });
    // Rows of one item spread through the file; each item's first row is its default batch.
    Fill(lib + "/批号库.edb", BatchCol::count, batchRows, [items](int r) {
        return QStringList{Item(r % items), r < items ? QStringLiteral("默认批号") : "B" + QString::number(r), "1000", "2.5"};
    });
    Fill(lib + "/出库记录.edb", StockOutCol::count, outRows, [items](int r) {
        return QStringList{QStringLiteral("C0001%1").arg(r / 10, 7, 10, QLatin1Char('0')), "一车间", "2005年3月1日", "生产领料出库",
                           Item((r * 7919) % items), "1.00", "2.50", "默认批号", "SC1", ""};
    });
    Fill(lib + "/供应商.edb", PartnerCol::count, 1, [](int) { return QStringList{kCustomer, "直接客户"}; });
    Fill(lib + "/车间库.edb", WorkshopCol::count, 1, [](int) { return QStringList{"一车间"}; });
    Fill(lib + "/设置文件.edb", SettingsCol::count, 1, [](int) { return QStringList{"示范化工", "公斤", "", "1", "1"}; });
    bench::SyncPath(lib); // filled without syncing: durable before a commit is timed
}

// A sale of n lines over distinct items: named default batches and automatic batches in turn.
StockOutSlip SaleOf(int n, int items, int round)
{
    StockOutSlip s;
    s.target = kCustomer;
    s.date = QDate(2005, 3, 15);
    s.mode = s.modeText = kIssueSale;
    s.voucher = QStringLiteral("XS-1");
    for (int j = 0; j < n; ++j) {
        const QString item = Item(int((qint64(round) * 1009 + qint64(j) * 7919) % items));
        s.lines.push_back({item, QString(), QStringLiteral("1.00"), QStringLiteral("3.00"), QStringLiteral("0"),
                           j % 2 ? kAutoBatch : QStringLiteral("默认批号"), QString(), QString()});
    }
    return s;
}

struct Timing {
    double total = -1; // action opened to committed (ms)
    double commit = 0; // of which the commit
};

// One processing, from the action's opening to its commit.
Timing ProcessOnce(StockOutSlip slip)
{
    Globals &g = G();
    QElapsedTimer t;
    t.start();
    UserAction action({g.data.stockOutSource, g.data.stockSource, g.data.batchSource, g.data.customerSource, g.data.workshopStoreSource,
                       g.data.requisitionSource, g.data.settingsSource});
    if (!action.ok() || !CheckStockOutSlip(slip).isEmpty()) return {};
    slip.slipNumber = TakeSlipNumber(QStringLiteral("出库"));
    ConsumeRequisition(g.handoff.pickedRequisition, g.handoff.requisitionMark);
    WriteStockOutSlip(slip);
    const qint64 before = t.nsecsElapsed();
    if (!action.commit()) return {};
    return {t.nsecsElapsed() / 1e6, (t.nsecsElapsed() - before) / 1e6};
}

struct Figures {
    double load = 0;
    double ms[3] = {0, 0, 0};
    double commit[3] = {0, 0, 0};
    double window = 0;
};

Figures Run(int items, int batchRows, int outRows)
{
    Figures f;
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    MakeInstallation(dir.path() + "/lib", items, batchRows, outRows);
    ResetGlobals();
    QElapsedTimer t;
    t.start();
    auto units = std::make_unique<SharedSources>();
    BindDataFiles(*units);
    G().session.currentUser.userName = QStringLiteral("bench");
    G().session.currentUser.priceRight = 1;
    SetupPrinting();
    // A first slip builds the key indexes, as any use of the program does.
    ProcessOnce(SaleOf(1, items, 0));
    f.load = t.nsecsElapsed() / 1e6;

    const int sizes[] = {10, 100, 1000};
    int round = 1;
    for (int k = 0; k < 3; ++k) {
        std::vector<double> totals, commits;
        for (int i = 0; i < (sizes[k] == 1000 ? 5 : 15); ++i) {
            const Timing t = ProcessOnce(SaleOf(sizes[k], items, round++));
            totals.push_back(t.total);
            commits.push_back(t.commit);
        }
        f.ms[k] = bench::Median(totals);
        f.commit[k] = bench::Median(commits);
    }

    // The window's handler on a listed slip of 100 lines (print fill included, preview not shown).
    {
        ScopedScriptedUi ui;
        StockOutWindow w;
        w.show();
        auto *mode = w.findChild<QComboBox *>(QStringLiteral("组合框3"));
        mode->setCurrentIndex(1);
        emit mode->activated(1);
        w.findChild<QLineEdit *>(QStringLiteral("编辑框4"))->setText(kCustomer);
        w.findChild<QLineEdit *>(QStringLiteral("编辑框9"))->setText(QStringLiteral("XS-2"));
        auto *list = w.findChild<QTreeWidget *>(QStringLiteral("框"));
        for (const StockOutLine &l : SaleOf(100, items, round++).lines)
            new QTreeWidgetItem(list, {l.itemNumber, l.itemName, l.quantity, l.unitPrice, l.packages, l.batch, l.remark, l.requested});
        w.UpdateStockOutTotals();
        QElapsedTimer wt;
        wt.start();
        w.findChild<QPushButton *>(QStringLiteral("出库操作按钮"))->click();
        f.window = wt.nsecsElapsed() / 1e6;
        if (list->topLevelItemCount() != 0 || ui->messages.size() != 1) f.window = -1;
    }
    units.reset();
    ResetGlobals();
    QDir::setCurrent(QDir::tempPath());
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int items = argc > 1 ? atoi(argv[1]) : 20000;
    const int batchRows = argc > 2 ? atoi(argv[2]) : 100000;
    const int outRows = argc > 3 ? atoi(argv[3]) : 1000000;

    const Figures small = Run(2000, 10000, 10000);
    const Figures large = Run(items, batchRows, outRows);
    std::printf("installation                              small            large\n");
    std::printf("  items / batch rows / stock-out rows     2000/10000/10000 %d/%d/%d\n", items, batchRows, outRows);
    std::printf("  bind and first slip (ms)                %10.1f %16.1f\n", small.load, large.load);
    const int sizes[] = {10, 100, 1000};
    for (int k = 0; k < 3; ++k) {
        std::printf("  %4d-line slip, action to commit (ms)  %10.1f %16.1f\n", sizes[k], small.ms[k], large.ms[k]);
        std::printf("        of which the commit (ms)         %10.1f %16.1f\n", small.commit[k], large.commit[k]);
    }
    std::printf("  100-line slip through the window (ms)   %10.1f %16.1f\n", small.window, large.window);
    return 0;
}
