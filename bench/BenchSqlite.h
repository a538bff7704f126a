#pragma once
// The SQLite side of the benchmarks: a file opened as the record store opens it.
#include <QByteArray>
#include <QString>
#include <cstdio>
#include <vector>
#include <sqlite3.h>

namespace bench {

inline sqlite3 *OpenLikeTheStore(const QString &path)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_busy_timeout(db, 5000);
    sqlite3_exec(db, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL; PRAGMA cache_size=-32768;", nullptr, nullptr,
                 nullptr);
    return db;
}

// As the store reads a whole file it loads: a small page cache, no memory map.
inline void ReadLikeALoad(sqlite3 *db) { sqlite3_exec(db, "PRAGMA cache_size=-256", nullptr, nullptr, nullptr); }

inline void Exec(sqlite3 *db, const char *sql)
{
    char *err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql, err);
        sqlite3_free(err);
    }
}

// Rows straight into a record file of `fields` text fields, in one transaction, as another
// program would write them: fill(r, cells) fills row r's cells.
template <typename Fill>
void WriteRows(const QString &path, int fields, int rows, Fill &&fill, bool unsynced = false)
{
    sqlite3 *db = OpenLikeTheStore(path);
    QByteArray sql = "INSERT INTO data VALUES(";
    for (int i = 0; i < fields; ++i) sql += i ? ",?" : "?";
    sql += ')';
    if (unsynced) Exec(db, "PRAGMA synchronous=OFF");
    Exec(db, "BEGIN");
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
    std::vector<QByteArray> cells(static_cast<size_t>(fields));
    for (int r = 0; r < rows; ++r) {
        for (auto &c : cells) c.clear();
        fill(r, cells);
        for (int i = 0; i < fields; ++i)
            sqlite3_bind_text(st, i + 1, cells[size_t(i)].constData(), int(cells[size_t(i)].size()), SQLITE_STATIC);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    Exec(db, "COMMIT");
    sqlite3_close(db);
}

} // namespace bench
