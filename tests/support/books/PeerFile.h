#pragma once
// A record file as another workstation sees it: written and read straight through SQLite,
// past the store.
#include "platform/store/RecordStore.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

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

// Another workstation as a process of its own (this test program started again): it opens the
// file, takes its lock ahead of every reader (a long write), runs its SQL inside that write and
// holds it until told to commit or to let go, or commits by itself after commitAfterMs (while this
// process waits on the lock). A test class that uses it serves it from its initMain:
//     static void initMain() { test::ServePeerWriteIfAsked(); }
class PeerWrite {
public:
    explicit PeerWrite(const QString &path, const QByteArray &sql = {}, int commitAfterMs = -1)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ORVANE_PEER_FILE"), path);
        env.insert(QStringLiteral("ORVANE_PEER_SQL"), QString::fromUtf8(sql));
        env.insert(QStringLiteral("ORVANE_PEER_COMMIT_AFTER"), QString::number(commitAfterMs));
        process_.setProcessEnvironment(env);
        process_.start(QCoreApplication::applicationFilePath(), QStringList());
        locked_ = process_.waitForReadyRead(10000) && process_.readLine().trimmed() == "locked";
    }
    ~PeerWrite() { release(); }
    PeerWrite(const PeerWrite &) = delete;
    PeerWrite &operator=(const PeerWrite &) = delete;
    bool locked() const { return locked_; }
    // Ends the write with its changes (or waits for it to commit by itself); true when committed.
    bool commit() { return end("commit"); }
    // Ends the write without its changes (one that committed by itself stays committed).
    void release() { end("rollback"); }

private:
    bool end(const QByteArray &how)
    {
        if (!ended_) {
            if (process_.state() != QProcess::NotRunning) {
                process_.write(how + '\n');
                process_.closeWriteChannel();
                process_.waitForFinished(10000);
            }
            ended_ = process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
        }
        return *ended_;
    }
    QProcess process_;
    bool locked_ = false;
    std::optional<bool> ended_; // committed, once ended
};

// The store's wait for another workstation's lock, shortened while a test holds one.
class ShortBusyWait {
public:
    explicit ShortBusyWait(int ms) { RecordStore::SetBusyWait(ms); }
    ~ShortBusyWait() { RecordStore::SetBusyWait(0); }
    ShortBusyWait(const ShortBusyWait &) = delete;
    ShortBusyWait &operator=(const ShortBusyWait &) = delete;
};

// In the process a PeerWrite started: serves the write and ends the process. Elsewhere nothing.
inline void ServePeerWriteIfAsked()
{
    const QByteArray path = qgetenv("ORVANE_PEER_FILE");
    if (path.isEmpty()) return;
    const QByteArray sql = "BEGIN EXCLUSIVE; " + qgetenv("ORVANE_PEER_SQL");
    const int commitAfter = std::atoi(qgetenv("ORVANE_PEER_COMMIT_AFTER").constData());
    sqlite3 *db = nullptr;
    sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_busy_timeout(db, 10000);
    if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::printf("failed: %s\n", sqlite3_errmsg(db));
        std::exit(2);
    }
    std::puts("locked");
    std::fflush(stdout);
    bool commit = true;
    if (commitAfter >= 0) {
        sqlite3_sleep(commitAfter);
    } else {
        char line[32] = {};
        commit = std::fgets(line, sizeof line, stdin) && std::strncmp(line, "commit", 6) == 0;
    }
    const bool ended = sqlite3_exec(db, commit ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    std::exit(commit && ended ? 0 : 1);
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
