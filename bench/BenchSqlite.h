#pragma once
// The SQLite side of the benchmarks: a file opened as the record store opens it.
#include <QString>
#include <cstdio>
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

} // namespace bench
