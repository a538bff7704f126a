#pragma once
// A record file as another workstation sees it: written and read straight through SQLite,
// past the store.
#include "platform/store/RecordStore.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTest>
#include <sqlite3.h>

namespace orv::test {

// Another workstation's SQL on the file, through a connection of its own; fails the test on an error.
inline void PeerExec(const QString &path, const QByteArray &sql)
{
    sqlite3 *db = nullptr;
    const int opened = sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_busy_timeout(db, 5000);
    char *err = nullptr;
    const int rc = opened == SQLITE_OK ? sqlite3_exec(db, sql.constData(), nullptr, nullptr, &err) : opened;
    const QByteArray why = err ? QByteArray(err) : QByteArray(sqlite3_errstr(rc));
    sqlite3_free(err);
    sqlite3_close(db);
    QVERIFY2(rc == SQLITE_OK, why.constData());
}

// Every row of the file as it holds it (what is committed), in record order, each cell as text.
inline QList<QStringList> FileRows(const QString &path)
{
    QList<QStringList> out;
    sqlite3 *db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM data ORDER BY rowid", -1, &st, nullptr);
    while (st && sqlite3_step(st) == SQLITE_ROW) {
        QStringList cells;
        for (int c = 0, n = sqlite3_column_count(st); c < n; ++c)
            cells << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, c)));
        out << cells;
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

// Column c (from 1) of every row of the file as it holds it.
inline QStringList FileColumn(const QString &path, int c = 1)
{
    QStringList out;
    for (const QStringList &row : FileRows(path)) out << row.value(c - 1);
    return out;
}

// The cell at row and column c (both from 1) of the file as it holds it; "" past its end.
inline QString FileCell(const QString &path, int row, int c) { return FileRows(path).value(row - 1).value(c - 1); }

// Every record file's bytes in the folder, by name, after the store's pending writes.
inline QMap<QString, QByteArray> FileBytes(const QString &lib)
{
    RecordStore::CommitAll();
    QMap<QString, QByteArray> out;
    for (const QString &f : QDir(lib).entryList({"*.edb"}, QDir::Files)) {
        QFile file(QDir(lib).filePath(f));
        file.open(QIODevice::ReadOnly);
        out.insert(f, file.readAll());
    }
    return out;
}

} // namespace orv::test
