// The combined query over a large stock-out file, against the same question asked of the file
// in SQL, in one run: bench_query [ROWS] [ITEMS] [ROUNDS]
// Builds 出库记录 with ROWS lines (slips of 1 to 5 lines, ten years of dates in file order) and
// 库存库 with ITEMS items in a temporary installation, then times the scans, the window's list
// and the SQL queries (SQLite opened as the record store opens it; the period given to SQL as
// its dates' texts). The files are bound as the main window binds them, so the first query
// reads the stock-out file: it is timed apart (wall and processor time of every thread), beside
// SQLite's first query on a fresh connection. Then each case runs ROUNDS (default 5) rounds in
// which the four take turns; the figures are the medians. bench_firstuse times the first query
// in a fresh process after login.
#include "BenchRun.h"
#include "BenchSqlite.h"

#include "core/state/DataFiles.h"
#include "core/state/Globals.h"
#include "core/state/Schema.h"
#include "platform/store/DataSource.h"
#include "platform/store/Files.h"
#include "platform/store/Text.h"
#include "platform/ui/Dialogs.h"
#include "reports/books/Query.h"
#include "reports/windows/QueryWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace orv;

namespace {

void BuildStockOut(const QString &path, int rows)
{
    sqlite3 *db = bench::OpenLikeTheStore(path);
    bench::Exec(db, "BEGIN");
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO data VALUES(?,?,?,?,?,?,?,?,?,?)", -1, &st, nullptr);
    const char *targets[] = {"华东化工", "联合化学", "宏达涂料", "一车间", "二车间", "东方贸易"};
    const char *modes[] = {"销售出库", "生产领料出库", "车间出库", "退货出库", "其他出库"};
    QRandomGenerator rng(7);
    const QDate start(2000, 1, 1);
    const int days = 3650;
    int written = 0, slip = 0;
    while (written < rows) {
        const int lines = std::min(rows - written, 1 + int(rng.bounded(5)));
        const QDate date = start.addDays(qint64(written) * days / rows);
        const QByteArray number = QStringLiteral("C%1%2")
                                      .arg(date.toString(QStringLiteral("yyMMdd")))
                                      .arg(++slip, 6, 10, QLatin1Char('0'))
                                      .toUtf8();
        const QByteArray dateText = DateText(date).toUtf8();
        const QByteArray target = targets[rng.bounded(6)];
        const QByteArray mode = modes[rng.bounded(5)];
        const QByteArray voucher = "PZ" + QByteArray::number(slip);
        const QByteArray remark = slip % 17 == 0 ? QByteArray("加急") : QByteArray();
        for (int l = 0; l < lines; ++l, ++written) {
            const QByteArray cells[10] = {number, target, dateText, mode,
                                          "I" + QByteArray::number(1 + rng.bounded(20000)).rightJustified(5, '0'),
                                          QByteArray::number(1 + rng.bounded(500)), "12.50",
                                          "B" + QByteArray::number(rng.bounded(100)), voucher, remark};
            for (int c = 0; c < 10; ++c) sqlite3_bind_text(st, c + 1, cells[c].constData(), int(cells[c].size()), SQLITE_TRANSIENT);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
    }
    sqlite3_finalize(st);
    bench::Exec(db, "COMMIT");
    sqlite3_close(db);
}

void BuildStock(const QString &path, int items)
{
    sqlite3 *db = bench::OpenLikeTheStore(path);
    bench::Exec(db, "BEGIN");
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO data VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)", -1, &st, nullptr);
    for (int i = 1; i <= items; ++i) {
        const QByteArray n = "I" + QByteArray::number(i).rightJustified(5, '0');
        const QByteArray cells[18] = {n, i % 3 ? "原料" : "成品", QByteArray::number(i % 97), "物料" + QByteArray::number(i),
                                      "12.50", "1.0", "默认批号", "上海", "25", "", "桶", "公斤", "系列" + QByteArray::number(i % 9),
                                      "", "", "12.50", i % 5 ? "" : "90", i % 7 ? "" : "10"};
        for (int c = 0; c < 18; ++c) sqlite3_bind_text(st, c + 1, cells[c].constData(), int(cells[c].size()), SQLITE_TRANSIENT);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    bench::Exec(db, "COMMIT");
    sqlite3_close(db);
}

// The period's days as date texts, the way the files write them: an IN list, so that SQL
// compares stored texts and parses no date per row.
QByteArray DateList(const QDate &from, const QDate &to)
{
    QByteArray in = "(";
    for (QDate d = from; d <= to; d = d.addDays(1)) in += (in.size() > 1 ? ",'" : "'") + DateText(d).toUtf8() + "'";
    return in + ')';
}

// The period query of the stock-out list in SQL: the first row of each slip (its number differs
// from the row above), dated in the period, the word in columns 1 to 9.
QByteArray SlipSql(const QByteArray &dates)
{
    return "SELECT c1, c3, c2, c4, c10 FROM ("
           "  SELECT \"流水号\" c1, \"出库对象\" c2, \"出库时间\" c3, \"出库方式\" c4, \"编号\" c5, \"数量\" c6, \"单价\" c7,"
           "         \"出库批号\" c8, \"凭证单号\" c9, \"备注\" c10, lag(\"流水号\") OVER (ORDER BY rowid) prev FROM data)"
           " WHERE c1 <> '' AND (prev IS NULL OR prev <> c1) AND c3 IN " + dates
        + "   AND (?1 = '' OR instr(c1 || c2 || c3 || c4 || c5 || c6 || c7 || c8 || c9, ?1) > 0)";
}

// The same with the row above looked up by rowid, only for the rows in the period.
QByteArray SlipLookupSql(const QByteArray &dates)
{
    return "SELECT \"流水号\", \"出库时间\", \"出库对象\", \"出库方式\", \"备注\" FROM data a"
           " WHERE \"出库时间\" IN " + dates
        + "   AND \"流水号\" <> ''"
          "   AND \"流水号\" IS NOT (SELECT b.\"流水号\" FROM data b WHERE b.rowid < a.rowid ORDER BY b.rowid DESC LIMIT 1)"
          "   AND (?1 = '' OR instr(\"流水号\" || \"出库对象\" || \"出库时间\" || \"出库方式\" || \"编号\" || \"数量\""
          "        || \"单价\" || \"出库批号\" || \"凭证单号\", ?1) > 0)"
          " ORDER BY a.rowid";
}

int SqlSlips(sqlite3 *db, const QByteArray &sql, const QString &word)
{
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
        return -1;
    }
    const QByteArray w = word.toUtf8();
    sqlite3_bind_text(st, 1, w.constData(), int(w.size()), SQLITE_TRANSIENT);
    QVector<QueryRow> rows;
    while (sqlite3_step(st) == SQLITE_ROW) {
        QueryRow r;
        for (int c = 0; c < 5; ++c)
            r[size_t(c)] = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, c)), sqlite3_column_bytes(st, c));
        rows.push_back(std::move(r));
    }
    sqlite3_finalize(st);
    return int(rows.size());
}

// Milliseconds of one run; the count it gave.
double Ms(const std::function<int()> &run, int *count)
{
    QElapsedTimer t;
    t.start();
    *count = run();
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? QByteArray(argv[1]).toInt() : 1000000;
    const int items = argc > 2 ? QByteArray(argv[2]).toInt() : 20000;
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    CreateRecordFiles(dir.path() + QStringLiteral("/lib"), true);
    ScopedScriptedUi ui;
    const QString stockOutFile = dir.path() + QStringLiteral("/lib/出库记录.edb");
    QElapsedTimer t;
    t.start();
    BuildStockOut(stockOutFile, rows);
    BuildStock(dir.path() + QStringLiteral("/lib/库存库.edb"), items);
    std::printf("built %d stock-out rows and %d items in %.0f ms\n", rows, items, t.nsecsElapsed() / 1e6);

    SharedSources units;
    BindDataFiles(units); // the stock-out file is read at its first use
    G().session.currentUser.queryRight = G().session.currentUser.priceRight = 1;

    struct Case {
        const char *name;
        QDate from, to;
        QString word;
    };
    const Case cases[] = {
        {"one month (2005-03)", QDate(2005, 3, 1), QDate(2005, 3, 31), QString()},
        {"one month, word 华东", QDate(2005, 3, 1), QDate(2005, 3, 31), QStringLiteral("华东")},
        {"one year (2005)", QDate(2005, 1, 1), QDate(2005, 12, 31), QString()},
        {"every slip (2000-2009)", QDate(2000, 1, 1), QDate(2009, 12, 31), QString()},
    };
    sqlite3 *db = bench::OpenLikeTheStore(stockOutFile);
    QueryWindow window;
    window.show();
    auto *type = window.findChild<QComboBox *>(QStringLiteral("组合框1"));
    auto *from = window.findChild<QDateEdit *>(QStringLiteral("日期框1"));
    auto *to = window.findChild<QDateEdit *>(QStringLiteral("日期框2"));
    auto *word = window.findChild<QLineEdit *>(QStringLiteral("编辑框1"));
    auto *go = window.findChild<QPushButton *>(QStringLiteral("按钮2"));
    auto *list = window.findChild<QTreeWidget *>(QStringLiteral("框"));

    {
        // The first query reads the file; SQLite's first on a connection of its own.
        const Case &c = cases[0];
        type->setCurrentIndex(int(QueryType::StockOut));
        from->setDate(c.from);
        to->setDate(c.to);
        word->setText(c.word);
        bench::Clock clock;
        clock.start();
        go->click();
        const double wall = clock.wall(), cpu = clock.settledCpu();
        sqlite3 *first = bench::OpenLikeTheStore(stockOutFile);
        clock.start();
        const int n = SqlSlips(first, SlipLookupSql(DateList(c.from, c.to)), c.word);
        const double sqlWall = clock.wall(), sqlCpu = clock.cpu();
        sqlite3_close(first);
        std::printf("first query, %s (the window reads the file): %.0f ms, %.0f ms processor; SQLite %.0f ms, %.0f ms (%d slips)\n\n",
                    c.name, wall, cpu, sqlWall, sqlCpu, n);
    }
    const int rounds = argc > 3 ? std::max(1, QByteArray(argv[3]).toInt()) : 5;
    std::printf("%-24s %7s %8s %10s %12s %12s %10s   (later queries, medians of %d rounds)\n", "stock-out period query", "slips", "scan ms",
                "window ms", "SQL lag ms", "SQL prev ms", "window/SQL", rounds);
    for (const Case &c : cases) {
        QueryFilter f;
        f.from = c.from;
        f.to = c.to;
        f.word = c.word;
        const QByteArray dates = DateList(c.from, c.to);
        const QByteArray lagSql = SlipSql(dates), prevSql = SlipLookupSql(dates);
        std::vector<double> scanMs, windowMs, lagMs, prevMs;
        int scanned = 0, listed = 0, sql = 0, sql2 = 0;
        for (int round = 0; round < rounds; ++round) {
            scanMs.push_back(Ms([&] { return int(RunQueryScan(QueryType::StockOut, f).size()); }, &scanned));
            windowMs.push_back(Ms(
                [&] {
                    type->setCurrentIndex(int(QueryType::StockOut));
                    from->setDate(c.from);
                    to->setDate(c.to);
                    word->setText(c.word);
                    go->click();
                    return list->topLevelItemCount();
                },
                &listed));
            lagMs.push_back(Ms([&] { return SqlSlips(db, lagSql, c.word); }, &sql));
            prevMs.push_back(Ms([&] { return SqlSlips(db, prevSql, c.word); }, &sql2));
        }
        if (scanned != sql || listed != sql || sql2 != sql)
            std::printf("  counts differ: scan %d, window %d, SQL %d and %d\n", scanned, listed, sql, sql2);
        const double sqlMs = std::min(bench::Median(lagMs), bench::Median(prevMs));
        std::printf("%-24s %7d %8.1f %10.1f %12.1f %12.1f %10.2f\n", c.name, listed, bench::Median(scanMs), bench::Median(windowMs),
                    bench::Median(lagMs), bench::Median(prevMs), bench::Median(windowMs) / sqlMs);
    }
    sqlite3_close(db);

    auto median = [&](const std::function<int()> &run, int *count) {
        std::vector<double> ms;
        for (int round = 0; round < rounds; ++round) ms.push_back(Ms(run, count));
        return bench::Median(ms);
    };
    int stockRows = 0;
    const double stockMs = median(
        [&] {
            type->setCurrentIndex(int(QueryType::Stock));
            word->clear();
            go->click();
            return list->topLevelItemCount();
        },
        &stockRows);
    int alarmRows = 0;
    const double alarmMs = median(
        [&] {
            type->setCurrentIndex(int(QueryType::StockAlarm));
            go->click();
            return list->topLevelItemCount();
        },
        &alarmRows);
    std::printf("\nstock items: %d listed in %.1f ms; stock alarm: %d listed in %.1f ms (window, medians)\n", stockRows,
                stockMs, alarmRows, alarmMs);
    return 0;
}
