// Login -> main window on a large installation, each run in a fresh process, against SQLite
// reading the files the login opened (found by watching the folder during an untimed login) in a
// fresh process, in interleaved rounds:
//   bench_startup [ROUNDS] [STOCK_IN_LINES] [ITEMS] [BATCHES]
// The installation (default 1,000,000 stock-in lines, 20,000 items, 100,000 batches) is built
// once and kept in the temporary folder for later runs. Run it on a display (or under xvfb-run,
// or with QT_QPA_PLATFORM=offscreen).
//
// Each login run times, inside the child: Enter in the login window -> first paint of the main
// window, and the resident memory then; then, with the main window open, the first use of the
// stock-in file and the memory after it. The parent also times the whole run from process start to the first paint.
#include "BenchRun.h"
#include "BenchSqlite.h"

#include "core/frame/Modules.h"
#include "core/state/Globals.h"
#include "core/state/Installation.h"
#include "core/windows/LoginWindow.h"
#include "core/windows/MainWindow.h"
#include "core/windows/StartUp.h"
#include "platform/store/DataSource.h"
#include "platform/store/Files.h"
#include "platform/store/RecordStore.h"
#include "platform/store/Text.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Keys.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QTimer>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace orv;

namespace {

// Resident and peak resident memory of this process, in MB.
// Inserts rows made by cells(i, out) (i from 0) into the file's data table in one transaction.
template <typename Cells>
void Fill(const QString &path, int fields, int rows, Cells cells)
{
    sqlite3 *db = bench::OpenLikeTheStore(path);
    bench::Exec(db, "BEGIN");
    QByteArray sql = "INSERT INTO data VALUES(?";
    for (int c = 1; c < fields; ++c) sql += ",?";
    sql += ")";
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
    std::vector<QByteArray> row(static_cast<size_t>(fields));
    for (int i = 0; i < rows; ++i) {
        cells(i, row);
        for (int c = 0; c < fields; ++c)
            sqlite3_bind_text(st, c + 1, row[size_t(c)].constData(), int(row[size_t(c)].size()), SQLITE_TRANSIENT);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    bench::Exec(db, "COMMIT");
    sqlite3_close(db);
}

QByteArray ItemNumber(int i) { return "I" + QByteArray::number(i).rightJustified(5, '0'); }

// A fresh installation with the big stock-in, item and batch files; the local admin remembered
// for the login window.
bool Build(const QString &folder, int lines, int items, int batches)
{
    QDir(folder).removeRecursively();
    QString error;
    if (!CreateInstallation(folder, InstallSourceFolder(), &error)) {
        std::fprintf(stderr, "installation failed: %s\n", qPrintable(error));
        return false;
    }
    const QString lib = folder + QStringLiteral("/lib/");
    QRandomGenerator rng(7);
    Fill(lib + QStringLiteral("库存库.edb"), 18, items, [](int i, std::vector<QByteArray> &r) {
        const QByteArray n = ItemNumber(i + 1);
        r = {n, i % 3 ? "原料" : "成品", QByteArray::number(i % 97), "物料" + QByteArray::number(i + 1), "12.50", "1.0",
             "默认批号", "上海", "25", "", "桶", "公斤", "系列" + QByteArray::number(i % 9), "", "", "12.50",
             i % 5 ? "" : "90", i % 7 ? "" : "10"};
    });
    Fill(lib + QStringLiteral("批号库.edb"), 4, batches, [items](int i, std::vector<QByteArray> &r) {
        r = {ItemNumber(1 + i % items), "B" + QByteArray::number(i / items).rightJustified(4, '0'), QByteArray::number(1 + i % 50),
             "12.50"};
    });
    int slip = 0, left = 0;
    QByteArray number, date, source, reason, voucher;
    const char *sources[] = {"华东化工", "联合化学", "宏达涂料", "一车间", "二车间", "东方贸易"};
    const char *reasons[] = {"原料采购入库", "生产成品入库", "成品退货入库", "其他入库"};
    Fill(lib + QStringLiteral("入库记录.edb"), 10, lines, [&](int i, std::vector<QByteArray> &r) {
        if (left == 0) { // a new slip of 1 to 5 lines, ten years of dates in file order
            left = 1 + int(rng.bounded(5));
            const QDate d = QDate(2000, 1, 1).addDays(qint64(i) * 3650 / lines);
            number = "R" + d.toString(QStringLiteral("yyMMdd")).toUtf8() + QByteArray::number(++slip).rightJustified(6, '0');
            date = DateText(d).toUtf8();
            source = sources[rng.bounded(6)];
            reason = reasons[rng.bounded(4)];
            voucher = "PZ" + QByteArray::number(slip);
        }
        --left;
        r = {number, source, date, reason, ItemNumber(1 + int(rng.bounded(quint32(items)))),
             QByteArray::number(1 + rng.bounded(500)) + ".00", "12.50", "B" + QByteArray::number(rng.bounded(20)).rightJustified(4, '0'),
             voucher, slip % 17 == 0 ? QByteArray("加急") : QByteArray()};
    });
    QDir::setCurrent(folder);
    WriteIni(QStringLiteral("username"), QStringLiteral("name"), QStringLiteral("admin"));
    WriteIni(QStringLiteral("libname"), QStringLiteral("name"), QStringLiteral("本地仓库"));
    return QFile(folder + QStringLiteral("/complete")).open(QIODevice::WriteOnly);
}

// Child: the program from its start to the main window, as main() runs it; Enter in the login
// window with the remembered user and mode.
int RunLogin(int argc, char **argv, const QString &folder)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QDir::setCurrent(folder);
    SetUi(nullptr);
    InitGlobals();
    RecordStore::WatchUserActions();
    RegisterCoreModules();
    RegisterMovementModules();
    RegisterPartnerModules();
    RegisterReportModules();
    bench::FilesOpened opened(folder + QStringLiteral("/lib"));
    LoginWindow login;
    login.show();
    QCoreApplication::processEvents();
    QStringList files;
    QElapsedTimer t;
    double shownMs = -1, shownRss = 0, useMs = -1, useRss = 0;
    int rows = 0;
    // The large window whatever the screen (the check of the screen height is not timed).
    login.mainWindowRunner = [&](bool) {
        struct FirstPaint : QObject {
            std::function<void()> onPaint;
            bool eventFilter(QObject *o, QEvent *e) override
            {
                if (e->type() == QEvent::Paint && qobject_cast<MainWindowBase *>(o) && onPaint) std::exchange(onPaint, nullptr)();
                return false;
            }
        } watch;
        watch.onPaint = [&] {
            shownMs = t.nsecsElapsed() / 1e6;
            std::printf("shown\n");
            std::fflush(stdout);
            files = opened.names();
            QTimer::singleShot(0, [&] {
                shownRss = bench::StatusMb("VmRSS:");
                QElapsedTimer use;
                use.start();
                rows = G().data.stockInSource->rowCount();
                useMs = use.nsecsElapsed() / 1e6;
                useRss = bench::StatusMb("VmRSS:");
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (qobject_cast<MainWindowBase *>(w)) w->close();
            });
        };
        qApp->installEventFilter(&watch);
        RunMainWindow(false);
        qApp->removeEventFilter(&watch);
    };
    login.findChild<QLineEdit *>(QStringLiteral("编辑框2"))->clear();
    t.start();
    login.CheckLogin(kKeyEnter);
    if (shownMs < 0 || useMs < 0) return 2;
    std::printf("files %s\n", qPrintable(files.join(QLatin1Char(','))));
    std::printf("login %.1f %.1f %.1f %.1f %d %.1f\n", shownMs, shownRss, useMs, useRss, rows, bench::StatusMb("VmHWM:"));
    return 0;
}

// Child: the files the login opened, read by SQLite as the store opens them, every cell as text.
int RunSqlite(const QString &folder, const QStringList &files)
{
    QElapsedTimer t;
    t.start();
    qint64 cells = 0, bytes = 0;
    for (const QString &name : files) {
        sqlite3 *db = bench::OpenLikeTheStore(folder + QStringLiteral("/lib/") + name + QStringLiteral(".edb"));
        bench::ReadLikeALoad(db);
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, "SELECT rowid, * FROM data ORDER BY rowid", -1, &st, nullptr);
        const int n = sqlite3_column_count(st);
        while (sqlite3_step(st) == SQLITE_ROW)
            for (int c = 1; c < n; ++c) {
                bytes += sqlite3_column_text(st, c) ? sqlite3_column_bytes(st, c) : 0;
                ++cells;
            }
        sqlite3_finalize(st);
        sqlite3_close(db);
    }
    std::printf("sqlite %.1f %.1f %lld %lld\n", t.nsecsElapsed() / 1e6, bench::StatusMb("VmRSS:"), cells, bytes);
    return 0;
}

struct Child {
    double wallMs = -1, shownWallMs = -1;
    QList<QByteArray> fields;
    QString files; // the record files the login opened, comma-separated
    QByteArray errors;
};

Child Spawn(const QStringList &args)
{
    Child out;
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(QCoreApplication::applicationFilePath(), args);
    if (!p.waitForStarted()) return out;
    QByteArray line;
    while (p.state() != QProcess::NotRunning || p.canReadLine()) {
        if (!p.canReadLine() && !p.waitForReadyRead(60000)) break;
        while (p.canReadLine()) {
            line = p.readLine().trimmed();
            if (line == "shown") out.shownWallMs = t.nsecsElapsed() / 1e6;
            else if (line.startsWith("files ")) out.files = QString::fromUtf8(line.mid(6));
            else out.fields = line.split(' ');
        }
    }
    p.waitForFinished(60000);
    out.errors = p.readAllStandardError();
    out.wallMs = t.nsecsElapsed() / 1e6;
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 3 && qstrcmp(argv[1], "--login") == 0) return RunLogin(argc, argv, QString::fromLocal8Bit(argv[2]));
    if (argc >= 4 && qstrcmp(argv[1], "--sqlite") == 0)
        return RunSqlite(QString::fromLocal8Bit(argv[2]), QString::fromUtf8(argv[3]).split(QLatin1Char(','), Qt::SkipEmptyParts));

    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 7;
    const int lines = argc > 2 ? QByteArray(argv[2]).toInt() : 1000000;
    const int items = argc > 3 ? QByteArray(argv[3]).toInt() : 20000;
    const int batches = argc > 4 ? QByteArray(argv[4]).toInt() : 100000;
    const QString folder = QDir::temp().filePath(QStringLiteral("orvane-bench-startup-%1-%2-%3").arg(lines).arg(items).arg(batches));
    if (!QFile::exists(folder + QStringLiteral("/complete"))) {
        QElapsedTimer t;
        t.start();
        if (!Build(folder, lines, items, batches)) return 1;
        std::printf("built %d stock-in lines, %d items, %d batches in %s (%.0f s)\n", lines, items, batches, qPrintable(folder),
                    t.nsecsElapsed() / 1e9);
    } else {
        std::printf("installation reused: %s\n", qPrintable(folder));
    }
    // One untimed run of each warms the page cache; the login's names the files it opens.
    const QString files = Spawn({QStringLiteral("--login"), folder}).files;
    std::printf("files the login opens (SQLite reads them whole): %s\n", qPrintable(files));
    Spawn({QStringLiteral("--sqlite"), folder, files});

    std::vector<double> login, loginRss, useMs, useRss, peak, loginWall, sqlMs, sqlRss, sqlWall;
    for (int r = 0; r < rounds; ++r) {
        for (int k = 0; k < 2; ++k) {
            if ((r + k) % 2 == 0) {
                const Child c = Spawn({QStringLiteral("--login"), folder});
                if (c.fields.size() < 7 || c.fields[0] != "login") {
                    std::fprintf(stderr, "login run failed:\n%s\n", c.errors.constData());
                    return 1;
                }
                login.push_back(c.fields[1].toDouble());
                loginRss.push_back(c.fields[2].toDouble());
                useMs.push_back(c.fields[3].toDouble());
                useRss.push_back(c.fields[4].toDouble());
                peak.push_back(c.fields[6].toDouble());
                loginWall.push_back(c.shownWallMs);
            } else {
                const Child c = Spawn({QStringLiteral("--sqlite"), folder, files});
                if (c.fields.size() < 3 || c.fields[0] != "sqlite") {
                    std::fprintf(stderr, "sqlite run failed:\n%s\n", c.errors.constData());
                    return 1;
                }
                sqlMs.push_back(c.fields[1].toDouble());
                sqlRss.push_back(c.fields[2].toDouble());
                sqlWall.push_back(c.wallMs);
            }
        }
        std::printf("round %d: login -> main %.1f ms (%.1f MB), SQLite reads the login's files %.1f ms\n", r + 1, login.back(),
                    loginRss.back(), sqlMs.back());
    }
    std::printf("\nmedians of %d interleaved rounds, each run in a fresh process\n", rounds);
    std::printf("%-52s %10s %10s %8s\n", "figure", "orvane", "SQLite", "ratio");
    std::printf("%-52s %10.1f %10.1f %8.2f\n", "login -> main window painted, in process (ms)", bench::Median(login), bench::Median(sqlMs),
                bench::Median(login) / bench::Median(sqlMs));
    std::printf("%-52s %10.1f %10.1f %8.2f\n", "process start -> main window painted (ms)", bench::Median(loginWall), bench::Median(sqlWall),
                bench::Median(loginWall) / bench::Median(sqlWall));
    std::printf("%-52s %10.1f %10.1f\n", "resident memory after login (MB)", bench::Median(loginRss), bench::Median(sqlRss));
    std::printf("%-52s %10.1f\n", "first use of the stock-in file after login (ms)", bench::Median(useMs));
    std::printf("%-52s %10.1f\n", "resident memory after that first use (MB)", bench::Median(useRss));
    std::printf("%-52s %10.1f\n", "peak resident memory of the run (MB)", bench::Median(peak));
    return 0;
}
