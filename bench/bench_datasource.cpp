// Timed run of a data source over a large record file (run by hand, not a test):
//   bench_datasource [rows]   (default 1,000,000 rows x 10 fields)
#include "platform/store/DataSource.h"
#include "platform/store/RecordStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>

using namespace orv;

namespace {
double ProcMb(const char *file, const QByteArray &key)
{
    QFile f(QString::fromLatin1(file));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(key.size()).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}
double RssMb() { return ProcMb("/proc/self/status", "VmRSS:"); }

double Ms(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

void Fill(const QString &path, int rows)
{
    QVector<FieldDef> fields;
    for (int i = 1; i <= 10; ++i) fields.push_back({QStringLiteral("f%1").arg(i), FieldKind::Text});
    RecordStore::Create(path, fields);
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_exec(db, "PRAGMA synchronous=OFF; BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO data VALUES(?,?,?,?,?,?,?,?,?,?)", -1, &st, nullptr);
    QRandomGenerator rng(1);
    char buf[64];
    for (int r = 0; r < rows; ++r) {
        std::snprintf(buf, sizeof buf, "K%07d", r);
        sqlite3_bind_text(st, 1, buf, -1, SQLITE_TRANSIENT);
        for (int c = 2; c <= 10; ++c) {
            std::snprintf(buf, sizeof buf, c % 3 == 0 ? "%u.%02u" : "item-%u", rng.bounded(100000u), rng.bounded(100u));
            sqlite3_bind_text(st, c, buf, -1, SQLITE_TRANSIENT);
        }
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// A plain SELECT of every row; storeWay opens SQLite as the store does (no mutex, the file read
// through a memory map), else with the library's defaults (the earlier baseline).
double BareSelect(const QString &path, qint64 *bytes, bool storeWay)
{
    QElapsedTimer t;
    t.start();
    sqlite3 *db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY | (storeWay ? SQLITE_OPEN_NOMUTEX : 0), nullptr);
    if (storeWay) sqlite3_exec(db, "PRAGMA mmap_size=2147483648", nullptr, nullptr, nullptr);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, "SELECT rowid, * FROM data ORDER BY rowid", -1, &st, nullptr);
    qint64 n = 0;
    while (sqlite3_step(st) == SQLITE_ROW)
        for (int c = 1; c <= 10; ++c) {
            sqlite3_column_text(st, c);
            n += sqlite3_column_bytes(st, c);
        }
    sqlite3_finalize(st);
    sqlite3_close(db);
    *bytes = n;
    return Ms(t);
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.edb"));
    std::printf("rows x fields             : %d x 10\n", rows);
    Fill(path, rows);
    std::printf("file size                 : %.1f MB\n", double(QFile(path).size()) / 1048576.0);

    // Best of three runs each, interleaved, on a warm page cache (the machine may be shared).
    qint64 bytes = 0;
    BareSelect(path, &bytes, true);
    double plain = 1e18, bare = 1e18, load = 1e18;
    for (int run = 0; run < 3; ++run) {
        plain = std::min(plain, BareSelect(path, &bytes, false));
        bare = std::min(bare, BareSelect(path, &bytes, true));
        DataSource probe;
        QElapsedTimer t;
        t.start();
        probe.bind(path);
        load = std::min(load, Ms(t));
    }
    std::printf("bare SELECT, defaults     : %.0f ms (%.1f MB of text; the earlier baseline)\n", plain, double(bytes) / 1048576.0);
    std::printf("bare SELECT, as the store : %.0f ms (no mutex, memory map)\n", bare);

    const double rssBefore = RssMb();
    DataSource s;
    QElapsedTimer t;
    s.bind(path);
    const double rssLoaded = RssMb();
    std::printf("data source load          : %.0f ms (ratio %.2f to SELECT as the store, %.2f to defaults)\n", load, load / bare,
                load / plain);
    std::printf("memory of the loaded table: %.0f MB RSS (%.0f MB in huge pages)\n", rssLoaded - rssBefore,
                ProcMb("/proc/self/smaps_rollup", "AnonHugePages:"));

    t.restart();
    qint64 scanned = 0;
    for (int r = 1; r <= s.rowCount(); ++r) scanned += s.cell(r, 5).size();
    std::printf("scan of one column        : %.0f ms (%.0f ns a cell)\n", Ms(t), Ms(t) * 1e6 / rows);

    t.restart();
    s.findFirst(1, QStringLiteral("K0000000"));
    std::printf("first look-up (builds key index): %.0f ms\n", Ms(t));
    const int lookups = 100000;
    QRandomGenerator rng(2);
    int found = 0;
    char key[32];
    QStringList keys;
    keys.reserve(lookups);
    for (int i = 0; i < lookups; ++i) {
        std::snprintf(key, sizeof key, "K%07u", rng.bounded(unsigned(rows)));
        keys << QString::fromLatin1(key);
    }
    t.restart();
    for (const QString &k : keys) found += s.findFirst(1, k) > 0;
    std::printf("first-match look-up       : %.2f us each (%d of %d found)\n", Ms(t) * 1000.0 / lookups, found, lookups);
    std::printf("memory with the key index : %.0f MB RSS\n", RssMb() - rssBefore);

    RecordStore::NoteUserAction();
    t.restart();
    const int first = s.appendRows(10000);
    RecordStore::CommitAll();
    std::printf("append 10,000 rows        : %.0f ms (one transaction, committed)\n", Ms(t));

    RecordStore::NoteUserAction();
    t.restart();
    for (int i = 0; i < 10000; ++i)
        s.setCell(1 + int(rng.bounded(unsigned(s.rowCount()))), 2 + int(rng.bounded(9u)), QStringLiteral("v%1").arg(i));
    const double writes = Ms(t);
    RecordStore::CommitAll();
    std::printf("set 10,000 cells          : %.0f ms (one transaction: %.0f ms writing, %.0f ms commit)\n", Ms(t), writes,
                Ms(t) - writes);

    RecordStore::NoteUserAction();
    t.restart();
    for (int i = 0; i < 10000; ++i) s.setCell(first + i, 1, QStringLiteral("N%1").arg(i));
    RecordStore::CommitAll();
    std::printf("set 10,000 key cells      : %.0f ms (index kept up to date)\n", Ms(t));
    std::printf("look-up of a new key      : row %d\n", s.findFirst(1, QStringLiteral("N9999")));
    return scanned > 0 ? 0 : 1;
}
