// Load of a record file by a data source against SQLite opened alike, each load in a fresh
// process (run by hand, not a test). The file is bound as the program binds its slip files, to be
// read at its first use, and read once its page check (made off the user's thread from the
// binding on) has answered; the check's time is shown apart.
//   bench_datasource [--rounds N] [rows ...]      default: 7 rounds, 100000 and 1000000 rows
//   bench_datasource --fill PATH ROWS | --load store|sqlite PATH | --work PATH   one step alone
// The file holds stock-in lines (10 text fields, Chinese names). Rounds interleave the store
// and SQLite; medians are shown, with resident memory and its peak. A last fresh process times
// the work on a loaded file: scans, look-ups, the first appends after the load and later ones.
#include "BenchRun.h"
#include "BenchSqlite.h"

#include "platform/store/DataSource.h"
#include "platform/store/RecordStore.h"
#include "platform/store/UserAction.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>
#include <sqlite3.h>

using namespace orv;
using bench::Ms;
using bench::Report;

namespace {

constexpr int kFields = 10;

void Fill(const QString &path, int rows)
{
    QVector<FieldDef> fields;
    for (const char *name : {"流水号", "入库来源", "入库时间", "入库原因", "编号", "数量", "单价", "入库批号", "凭证号", "备注"})
        fields.push_back({QString::fromUtf8(name), FieldKind::Text});
    RecordStore::Create(path, fields, nullptr, {1, 5}); // keyed as the program's stock-in file
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_exec(db, "PRAGMA synchronous=OFF; BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO data VALUES(?,?,?,?,?,?,?,?,?,?)", -1, &st, nullptr);
    const QByteArray sources[] = {"华东化工原料有限公司", "一车间", "二车间", "江南溶剂厂", "成品库"};
    const QByteArray reasons[] = {"原料采购入库", "生产成品入库", "成品退货入库", "其他入库"};
    QRandomGenerator rng(1);
    char buf[8][32];
    for (int r = 0; r < rows; ++r) {
        const int slip = r / 8;
        std::snprintf(buf[0], sizeof buf[0], "RK%08d", slip);
        std::snprintf(buf[1], sizeof buf[1], "20%02d-%02d-%02d", 10 + slip / 40000 % 15, 1 + slip / 3000 % 12, 1 + slip % 28);
        std::snprintf(buf[2], sizeof buf[2], "M%07u", rng.bounded(20000u));
        std::snprintf(buf[3], sizeof buf[3], "%u.%02u", rng.bounded(5000u), rng.bounded(100u));
        std::snprintf(buf[4], sizeof buf[4], "%u.%02u", rng.bounded(300u), rng.bounded(100u));
        std::snprintf(buf[5], sizeof buf[5], "B%06u", rng.bounded(100000u));
        std::snprintf(buf[6], sizeof buf[6], "P%05d", slip % 100000);
        const QByteArray &source = sources[slip % 5];
        const QByteArray &reason = reasons[slip % 4];
        sqlite3_bind_text(st, 1, buf[0], -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 2, source.constData(), int(source.size()), SQLITE_STATIC);
        sqlite3_bind_text(st, 3, buf[1], -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 4, reason.constData(), int(reason.size()), SQLITE_STATIC);
        sqlite3_bind_text(st, 5, buf[2], -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 6, buf[3], -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 7, buf[4], -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 8, buf[5], -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 9, buf[6], -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 10, r % 7 ? "" : "质检合格", -1, SQLITE_STATIC);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// One load by the store in this process, as the program reads a slip file: bound at login to be
// read at its first use (its pages checked meanwhile off the user's thread, before the timer),
// then read whole.
int ChildStore(const QString &path)
{
    QElapsedTimer t;
    t.start();
    DataSource s;
    s.bindOnFirstUse(path);
    RecordStore::AwaitCheck(path);
    Report("check_ms", Ms(t));
    bench::StartMemoryFigures();
    const double rss0 = bench::RssMb(), anon0 = bench::AnonMb();
    const double thread0 = bench::ThreadCpuMs();
    bench::Clock clock;
    clock.start();
    const int rows = s.rowCount();
    Report("load_ms", clock.wall());
    Report("thread_cpu_ms", bench::ThreadCpuMs() - thread0);
    Report("process_cpu_ms", clock.settledCpu()); // with what helper threads did after the return
    Report("rows", rows);
    Report("loaded_mb", bench::AnonMb() - anon0);
    Report("peak_mb", bench::PeakMb() - rss0);
    t.restart();
    s.findFirst(1, QStringLiteral("none"));
    Report("index_ms", Ms(t));
    Report("indexed_mb", bench::AnonMb() - anon0);
    Report("indexed_peak_mb", bench::PeakMb() - rss0);
    return rows > 0 ? 0 : 1;
}

// The same file read by SQLite opened as the store opens it and reads it: every cell's text of every row.
int ChildSqlite(const QString &path)
{
    bench::StartMemoryFigures();
    const double rss0 = bench::RssMb();
    const double thread0 = bench::ThreadCpuMs(), process0 = bench::ProcessCpuMs();
    QElapsedTimer t;
    t.start();
    sqlite3 *db = bench::OpenLikeTheStore(path);
    bench::ReadLikeALoad(db);
    bench::Exec(db, "BEGIN");
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, "SELECT rowid, * FROM data ORDER BY rowid", -1, &st, nullptr);
    qint64 bytes = 0, rows = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++rows;
        sqlite3_column_int64(st, 0);
        for (int c = 1; c <= kFields; ++c) {
            sqlite3_column_text(st, c);
            bytes += sqlite3_column_bytes(st, c);
        }
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    Report("load_ms", Ms(t));
    Report("thread_cpu_ms", bench::ThreadCpuMs() - thread0);
    Report("process_cpu_ms", bench::ProcessCpuMs() - process0);
    Report("rows", double(rows));
    Report("text_mb", double(bytes) / 1048576.0);
    Report("peak_mb", bench::PeakMb() - rss0);
    return rows > 0 ? 0 : 1;
}

// Work on a loaded file, in its own fresh process.
int ChildWork(const QString &path)
{
    DataSource s;
    s.bind(path);
    const int rows = s.rowCount();
    QElapsedTimer t;
    t.start();
    qint64 scanned = 0;
    for (int r = 1; r <= rows; ++r) scanned += s.cell(r, 5).size();
    Report("scan_ns_per_cell", Ms(t) * 1e6 / rows);

    // Appends right after the load, then later ones: 100 rows of 10 cells, before the commit.
    auto append = [&] {
        RecordStore::NoteUserAction();
        UserAction action({&s});
        QElapsedTimer a;
        a.start();
        const int first = s.appendRows(100);
        for (int r = first; r < first + 100; ++r)
            for (int c = 1; c <= kFields; ++c) s.setCell(r, c, QStringLiteral("新行%1").arg(r));
        const double ms = Ms(a);
        action.commit();
        return ms;
    };
    Report("first_append100_ms", append());
    std::vector<double> later;
    for (int i = 0; i < 9; ++i) later.push_back(append());
    Report("later_append100_ms", bench::Median(later));

    t.restart();
    s.findFirst(5, QStringLiteral("M0000000"));
    Report("first_lookup_ms", Ms(t));
    QRandomGenerator rng(2);
    QStringList keys;
    for (int i = 0; i < 100000; ++i) keys << QStringLiteral("M%1").arg(rng.bounded(20000), 7, 10, QLatin1Char('0'));
    t.restart();
    qint64 found = 0;
    for (const QString &k : keys) found += s.findFirst(5, k) > 0;
    Report("lookup_us", Ms(t) * 1000.0 / keys.size());

    RecordStore::NoteUserAction();
    {
        UserAction action({&s});
        t.restart();
        for (int i = 0; i < 10000; ++i)
            s.setCell(1 + int(rng.bounded(unsigned(s.rowCount()))), 5, QStringLiteral("M%1").arg(i, 7, 10, QLatin1Char('0')));
        Report("set10000_indexed_ms", Ms(t));
        action.commit();
    }
    return scanned > 0 && found > 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 3 && args[0] == QLatin1String("--load"))
        return args[1] == QLatin1String("store") ? ChildStore(args[2]) : ChildSqlite(args[2]);
    if (args.size() == 2 && args[0] == QLatin1String("--work")) return ChildWork(args[1]);
    if (args.size() == 3 && args[0] == QLatin1String("--fill")) { // a file to profile by hand
        Fill(args[1], args[2].toInt());
        bench::SyncPath(args[1]);
        return 0;
    }

    int rounds = 7;
    QList<int> sizes;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--rounds") && i + 1 < args.size()) rounds = args[++i].toInt();
        else sizes << args[i].toInt();
    }
    if (sizes.isEmpty()) sizes = {100000, 1000000};

    QTemporaryDir dir;
    for (int rows : sizes) {
        const QString path = dir.filePath(QStringLiteral("bench%1.edb").arg(rows));
        Fill(path, rows);
        bench::SyncPath(path);
        bench::Rounds store, sql;
        for (int r = 0; r < rounds; ++r) { // interleaved, each in a fresh process
            if (r % 2) store.add(bench::RunChild({"--load", "store", path}));
            sql.add(bench::RunChild({"--load", "sqlite", path}));
            if (r % 2 == 0) store.add(bench::RunChild({"--load", "store", path}));
        }
        const double text = sql.median("text_mb");
        std::printf("\n%d rows x %d fields: file %.1f MB, text %.1f MB; medians of %d rounds, each load in a fresh process\n",
                    rows, kFields, double(QFile(path).size()) / 1048576.0, text, rounds);
        const double ls = store.median("load_ms"), lq = sql.median("load_ms");
        std::printf("  SQLite opened alike, every cell : %7.1f ms (%.1f-%.1f)   peak RSS +%.0f MB\n", lq, sql.min("load_ms"),
                    sql.max("load_ms"), sql.median("peak_mb"));
        std::printf("  data source load                : %7.1f ms (%.1f-%.1f)   ratio %.2f\n", ls, store.min("load_ms"),
                    store.max("load_ms"), ls / lq);
        std::printf("  processor time, all threads     : %7.1f ms against %.1f ms (ratio %.2f); loading thread alone %.1f ms\n",
                    store.median("process_cpu_ms"), sql.median("process_cpu_ms"),
                    store.median("process_cpu_ms") / sql.median("process_cpu_ms"), store.median("thread_cpu_ms"));
        std::printf("  worst round                     : load %.1f ms against %.1f ms, processor %.1f ms against %.1f ms\n",
                    store.max("load_ms"), sql.max("load_ms"), store.max("process_cpu_ms"), sql.max("process_cpu_ms"));
        std::printf("  memory after load               : %7.1f MB (%.2fx text), peak RSS during load +%.0f MB (%.2fx text)\n",
                    store.median("loaded_mb"), store.median("loaded_mb") / text, store.median("peak_mb"),
                    store.median("peak_mb") / text);
        std::printf("  page check before (other thread): %7.1f ms\n", store.median("check_ms"));
        std::printf("  key index built after load      : %7.1f ms, memory with it %.1f MB (%.2fx text)\n", store.median("index_ms"),
                    store.median("indexed_mb"), store.median("indexed_mb") / text);
        const auto work = bench::RunChild({"--work", path});
        auto w = [&](const char *k) { const auto it = work.find(k); return it == work.end() ? 0.0 : it->second; };
        std::printf("  scan of one column              : %7.1f ns a cell\n", w("scan_ns_per_cell"));
        std::printf("  100 rows appended after load    : %7.2f ms the first time, %.2f ms later (median of 9; before commit)\n",
                    w("first_append100_ms"), w("later_append100_ms"));
        std::printf("  first look-up (builds an index) : %7.1f ms; then %.2f us a look-up\n", w("first_lookup_ms"), w("lookup_us"));
        std::printf("  10,000 indexed cells set        : %7.1f ms\n", w("set10000_indexed_ms"));
        std::fflush(stdout);
    }
    return 0;
}
