// A record file used before its rows are read: rows appended, the rows of a key read and
// deleted through the file's index, and passes over every row, without reading the rest in;
// whole or nothing inside a user action; a later load, another workstation and a peer's writes
// see the file as it is.
#include "platform/store/DataSource.h"
#include "platform/store/RecordStore.h"
#include "platform/store/UserAction.h"
#include "support/books/PeerFile.h"
#include "support/books/FileIndexes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <sqlite3.h>
#include <unistd.h>

using namespace orv;

namespace {

const QVector<FieldDef> kFields{{"slip", FieldKind::Text}, {"item", FieldKind::Text}, {"quantity", FieldKind::Text}};

// The slip of row r: five consecutive rows a slip, some rows without one, some Chinese numbers.
QString Slip(int r) { return r % 97 == 3 ? QString() : r % 89 == 5 ? QStringLiteral("单%1").arg(r / 5) : QStringLiteral("S%1").arg(r / 5); }

void Fill(const QString &path, int rows)
{
    QVector<QStringList> content;
    for (int r = 0; r < rows; ++r) content << QStringList{Slip(r), QStringLiteral("物料%1").arg(r % 13), QString::number(r)};
    QVERIFY(RecordStore::Create(path, kFields, content));
}

QStringList Disk(const QString &path)
{
    QStringList out;
    for (const QStringList &row : test::FileRows(path)) out << row.join(u'|');
    return out;
}

QStringList Memory(const DataSource &s)
{
    QStringList out;
    for (int r = 1; r <= s.rowCount(); ++r) out << QStringList{s.cell(r, 1), s.cell(r, 2), s.cell(r, 3)}.join(u'|');
    return out;
}

QStringList Cells(const QVector<KeyRow> &rows)
{
    QStringList out;
    for (const KeyRow &r : rows) out << QStringList{r.cell(1), r.cell(2), r.cell(3)}.join(u'|');
    return out;
}


// Another workstation in this process: the same file under a second name (a hard link) has a
// table and a connection of its own.
QString PeerName(const QString &path)
{
    const QString peer = path + QStringLiteral(".peer");
    if (::link(QFile::encodeName(path).constData(), QFile::encodeName(peer).constData()) != 0) return QString();
    return peer;
}

} // namespace

class TstUnloaded : public QObject {
    Q_OBJECT
private slots:
    void init() { RecordStore::SetErrorReporter([](const QString &) {}); }
    void cleanup() { RecordStore::SetErrorReporter(nullptr); }

    void appendedRowsAreReadWithTheRest_data()
    {
        QTest::addColumn<bool>("readInside");
        QTest::addColumn<bool>("commit");
        QTest::newRow("committed unread") << false << true;
        QTest::newRow("read inside the action") << true << true;
        QTest::newRow("rolled back unread") << false << false;
        QTest::newRow("read inside, rolled back") << true << false;
    }
    // Rows appended to an unread file together with another file in one action, between a peer's
    // appends: the rows are read with the rest whenever the rows are first read, inside the action
    // or after; a rollback leaves nothing in either file, and the peer's next row is followed.
    void appendedRowsAreReadWithTheRest()
    {
        QFETCH(bool, readInside);
        QFETCH(bool, commit);
        QTemporaryDir dir;
        const QString path = dir.filePath("in.edb"), otherPath = dir.filePath("other.edb");
        Fill(path, 3000);
        Fill(otherPath, 10);
        DataSource s, other;
        QVERIFY(s.bindOnFirstUse(path));
        QVERIFY(other.bind(otherPath));
        test::PeerExec(path, "INSERT INTO data VALUES('P1','peer','1')");
        QStringList expected = Disk(path);
        const QStringList otherBefore = Disk(otherPath);
        RecordStore::NoteUserAction();
        {
            UserAction action({&s, &other});
            QVERIFY(action.ok());
            QVERIFY(s.appendRow({QStringLiteral("N1"), QStringLiteral("新"), QStringLiteral("5")}));
            QVERIFY(other.appendRow({QStringLiteral("N1")}));
            if (readInside) {
                QCOMPARE(s.rowCount(), int(expected.size()) + 1);
                QCOMPARE(s.cell(s.rowCount(), 2), QStringLiteral("新"));
                QCOMPARE(s.rowsWhere(1, QStringLiteral("P1")).value(0).row(), int(expected.size()));
            }
            QVERIFY(s.appendRow({QStringLiteral("N1"), QStringLiteral("二")}));
            QCOMPARE(Cells(s.rowsWhere(1, QStringLiteral("N1"))), QStringList({"N1|新|5", "N1|二|"}));
            if (commit) QVERIFY(action.commit());
        }
        // A peer writes before this process looks at the file again.
        test::PeerExec(path, "INSERT INTO data VALUES('P2','peer','2')");
        QCOMPARE(s.isLoaded(), readInside);
        if (commit) expected << "N1|新|5" << "N1|二|";
        expected << "P2|peer|2";
        QCOMPARE(Disk(path), expected);
        QCOMPARE(Disk(otherPath).size(), otherBefore.size() + (commit ? 1 : 0));
        RecordStore::NoteUserAction();
        QCOMPARE(Memory(s), expected);
        QCOMPARE(Cells(s.rowsWhere(1, QStringLiteral("N1"))), commit ? QStringList({"N1|新|5", "N1|二|"}) : QStringList());
    }

    void keyRowsAsLoaded_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("a slip of five rows") << "S17";
        QTest::newRow("a Chinese number") << "单1";
        QTest::newRow("no slip number") << "";
        QTest::newRow("unknown") << "S9999";
    }
    // The rows of a key read from an unread file are the rows the loaded file gives, with their
    // cells and row numbers, also after a peer's writes; the file gets an index on the column and
    // keeps its fields.
    void keyRowsAsLoaded()
    {
        QFETCH(QString, key);
        QTemporaryDir dir;
        const QString path = dir.filePath("in.edb");
        Fill(path, 5000);
        DataSource s;
        QVERIFY(s.bindOnFirstUse(path));
        const QVector<KeyRow> first = s.rowsWhere(1, key);
        QVERIFY(!s.isLoaded());
        QTRY_COMPARE(test::FileIndexes(path), QStringList{"data_key1"});
        QCOMPARE(RecordStore::Check(path), QString());
        QCOMPARE(RecordStore::ReadFields(path).size(), kFields.size());

        // A peer moves one row of the key away and adds one at the end.
        const QByteArray k = key.toUtf8();
        test::PeerExec(path, "UPDATE data SET slip='moved' WHERE rowid=(SELECT min(rowid) FROM data WHERE slip='" + k + "');"
                             "INSERT INTO data VALUES('" + k + "','peer','9')");
        RecordStore::NoteUserAction();
        const QVector<KeyRow> unread = s.rowsWhere(1, key);
        QVERIFY(!s.isLoaded());
        QCOMPARE(unread.size(), std::max<qsizetype>(first.size(), 1));
        QCOMPARE(Cells(unread).last(), key + QStringLiteral("|peer|9"));

        QVERIFY(s.rowCount() > 0);
        const QVector<KeyRow> loaded = s.rowsWhere(1, key);
        QCOMPARE(Cells(unread), Cells(loaded));
        for (int i = 0; i < unread.size(); ++i) {
            QCOMPARE(unread[i].row(), loaded[i].row());
            QCOMPARE(s.cell(loaded[i].row(), 1), key);
        }
    }

    void keyIndexMadeAside_data()
    {
        QTest::addColumn<bool>("peerWriting");
        QTest::newRow("file free") << false;
        QTest::newRow("another workstation's short write under way") << true;
    }
    // A file made without the index of a looked-up column (an older copy) answers the look-up at
    // once by reading the file, also while another workstation holds it for a write; the index
    // is made afterwards off this thread (once the file is free), and answers alike.
    void keyIndexMadeAside()
    {
        QFETCH(bool, peerWriting);
        QTemporaryDir dir;
        const QString path = dir.filePath("in.edb");
        Fill(path, 20000);
        QCOMPARE(test::FileIndexes(path), QStringList());
        DataSource s;
        QVERIFY(s.bindOnFirstUse(path));
        QVERIFY(RecordStore::AwaitCheck(path).isEmpty());
        sqlite3 *peer = nullptr;
        if (peerWriting) {
            QCOMPARE(sqlite3_open_v2(path.toUtf8().constData(), &peer, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
            QCOMPARE(sqlite3_exec(peer, "BEGIN IMMEDIATE; INSERT INTO data VALUES('S17','peer','0')", nullptr, nullptr, nullptr), SQLITE_OK);
        }
        QElapsedTimer clock;
        clock.start();
        const QStringList expected{"S17|物料7|85", "S17|物料8|86", "S17|物料9|87", "S17|物料10|88", "S17|物料11|89"};
        QCOMPARE(Cells(s.rowsWhere(1, QStringLiteral("S17"))), expected);
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!s.isLoaded());
        if (peerWriting) {
            QTest::qWait(1500);
            QCOMPARE(test::FileIndexes(path), QStringList());
            sqlite3_exec(peer, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(peer);
        }
        QTRY_COMPARE_WITH_TIMEOUT(test::FileIndexes(path), QStringList{"data_key1"}, 10000);
        RecordStore::NoteUserAction();
        QCOMPARE(Cells(s.rowsWhere(1, QStringLiteral("S17"))), expected);
        QCOMPARE(RecordStore::Check(path), QString());
    }

    void lookUpAsidePaints_data()
    {
        QTest::addColumn<bool>("released");
        QTest::newRow("another workstation's write ends meanwhile") << true;
        QTest::newRow("the file stays locked") << false;
    }
    // A look-up on a file without the column's index reads it on another thread: the event loop
    // runs meanwhile (here it is what ends another workstation's write, begun after the click's
    // first look at the file), and a file still locked at the end of the wait is said busy, once,
    // never answered empty.
    void lookUpAsidePaints()
    {
        QFETCH(bool, released);
        QTemporaryDir dir;
        const QString path = dir.filePath("in.edb");
        Fill(path, 20000);
        DataSource s;
        QVERIFY(s.bindOnFirstUse(path));
        QVERIFY(RecordStore::AwaitCheck(path).isEmpty());
        int painted = 0;
        RecordStore::SetKeepPainting([&] {
            ++painted;
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        });
        QStringList said;
        RecordStore::SetErrorReporter([&](const QString &text) { said << text; });
        test::ShortBusyWait wait(1000);
        RecordStore::NoteUserAction();
        QCOMPARE(Cells(s.rowsWhere(2, QStringLiteral("物料99"))), QStringList());
        sqlite3 *peer = nullptr;
        QCOMPARE(sqlite3_open_v2(path.toUtf8().constData(), &peer, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        sqlite3_busy_timeout(peer, 5000); // past a key index being made meanwhile
        QCOMPARE(sqlite3_exec(peer, "BEGIN EXCLUSIVE; INSERT INTO data VALUES('S17','peer','0')", nullptr, nullptr, nullptr), SQLITE_OK);
        if (released) QTimer::singleShot(300, [&] { sqlite3_exec(peer, "COMMIT", nullptr, nullptr, nullptr); });
        bool ok = false;
        const QStringList found = Cells(s.rowsWhere(1, QStringLiteral("S17"), &ok));
        RecordStore::SetKeepPainting({});
        RecordStore::SetErrorReporter({});
        sqlite3_exec(peer, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(peer);
        QVERIFY2(painted >= 10, qPrintable(QString::number(painted)));
        QVERIFY(!s.isLoaded());
        if (released) {
            QVERIFY(ok);
            QCOMPARE(found, (QStringList{"S17|物料7|85", "S17|物料8|86", "S17|物料9|87", "S17|物料10|88", "S17|物料11|89", "S17|peer|0"}));
            QCOMPARE(said, QStringList());
        } else {
            QVERIFY(!ok);
            QCOMPARE(found, QStringList());
            QCOMPARE(said, QStringList{QStringLiteral("数据文件正被其他工作站使用，请稍后再试！\nin.edb")});
        }
    }

    void deletedByKeyUnread_data()
    {
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<bool>("commit");
        QTest::newRow("unread") << false << true;
        QTest::newRow("loaded") << true << true;
        QTest::newRow("unread, rolled back") << false << false;
    }
    // A slip deleted by its number (and a row appended) in one action: without reading the file
    // when it is unread; another workstation that holds the file in memory follows row by row.
    void deletedByKeyUnread()
    {
        QFETCH(bool, loaded);
        QFETCH(bool, commit);
        QTemporaryDir dir;
        const QString path = dir.filePath("in.edb");
        Fill(path, 3000);
        const QString peerPath = PeerName(path);
        if (peerPath.isEmpty()) QSKIP("hard links are not possible here");
        DataSource s, peer;
        QVERIFY(loaded ? s.bind(path) : s.bindOnFirstUse(path));
        QVERIFY(peer.bind(peerPath));
        QStringList expected = Disk(path);
        RecordStore::NoteUserAction();
        {
            UserAction action({&s});
            QVERIFY(action.ok());
            QCOMPARE(s.deleteWhere(1, QStringLiteral("S17")), 5);
            QCOMPARE(s.deleteWhere(1, QStringLiteral("S17")), 0);
            QVERIFY(s.appendRow({QStringLiteral("S17"), QStringLiteral("again")}));
            if (commit) QVERIFY(action.commit());
        }
        QCOMPARE(s.isLoaded(), loaded);
        if (commit) {
            expected.erase(std::remove_if(expected.begin(), expected.end(), [](const QString &r) { return r.startsWith("S17|"); }),
                           expected.end());
            expected << "S17|again|";
        }
        QCOMPARE(Disk(path), expected);
        RecordStore::NoteUserAction();
        QCOMPARE(Memory(peer), expected);
        QCOMPARE(Memory(s), expected);
    }

    void keptKeyRowsWriteTheirOwnRows_data()
    {
        QTest::addColumn<bool>("loaded");
        QTest::newRow("unread") << false;
        QTest::newRow("loaded") << true;
    }
    // The rows of a slip kept from one user action to the next while another workstation deleted
    // a row before them, one of them and the file's last row, whose number a new row then took:
    // each kept row names its own row wherever it moved, or none when it is gone.
    void keptKeyRowsWriteTheirOwnRows()
    {
        QFETCH(bool, loaded);
        QTemporaryDir dir;
        const QString path = dir.filePath("in.edb");
        Fill(path, 3000);
        DataSource s;
        QVERIFY(loaded ? s.bind(path) : s.bindOnFirstUse(path));
        const QString key = Slip(2999);
        const QVector<KeyRow> kept = s.rowsWhere(1, key);
        QCOMPARE(kept.size(), 5);
        QCOMPARE(s.isLoaded(), loaded);
        test::PeerExec(path, "DELETE FROM data WHERE rowid IN (1, 2996, 3000); INSERT INTO data VALUES('" + key.toUtf8() + "x','new','0')");
        RecordStore::NoteUserAction();
        {
            UserAction action({&s});
            QVERIFY(action.ok());
            for (const KeyRow &k : kept)
                if (const int r = k.row()) QVERIFY(s.setCell(r, 3, QStringLiteral("kept")));
            QVERIFY(action.commit());
        }
        const QStringList disk = Disk(path);
        QCOMPARE(disk.filter(QStringLiteral("|kept")), QStringList({key + "|物料6|kept", key + "|物料7|kept", key + "|物料8|kept"}));
        QCOMPARE(disk.last(), key + QStringLiteral("x|new|0"));
        QCOMPARE(disk.size(), 2998);
    }

    // A pass over a file not read yet reads the file itself: the columns asked for (in the order
    // asked, one outside the fields empty) of every row in order, the rows left unread; as the
    // file stands after another workstation's writes; inside a user action with its own rows.
    void passedFromTheFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("in.edb");
        Fill(path, 3000);
        DataSource s;
        QVERIFY(s.bindOnFirstUse(path));
        auto pass = [&s] {
            QStringList out;
            int rows = 0;
            const bool whole = s.forEachRow({3, 1, 9}, [&](int row, const QByteArrayView *c) {
                if (row != ++rows) out << QStringLiteral("row %1 out of order").arg(row);
                out << QString::fromUtf8(c[1]) + u'|' + QString::fromUtf8(c[0]) + u'|' + QString::number(c[2].size());
            });
            if (!whole) out << QStringLiteral("short");
            return out;
        };
        auto file = [&path] {
            QStringList out;
            for (const QStringList &row : test::FileRows(path)) out << row[0] + u'|' + row[2] + QStringLiteral("|0");
            return out;
        };
        QCOMPARE(pass(), file());
        QVERIFY(!s.isLoaded());
        test::PeerExec(path, "INSERT INTO data VALUES('P1','peer','7'); UPDATE data SET quantity='改' WHERE rowid=5;"
                             " DELETE FROM data WHERE rowid=9");
        RecordStore::NoteUserAction();
        QCOMPARE(pass(), file());
        QVERIFY(pass().contains(QStringLiteral("P1|7|0")));
        QVERIFY(!s.isLoaded());
        {
            UserAction action({&s});
            QVERIFY(s.appendRow({QStringLiteral("N1"), QStringLiteral("新"), QStringLiteral("5")}));
            QCOMPARE(pass().last(), QStringLiteral("N1|5|0"));
            QVERIFY(action.commit());
        }
        QCOMPARE(pass(), file());
    }

    void damagedRowsRefusedAtTheLoad_data()
    {
        QTest::addColumn<bool>("pass");
        QTest::newRow("rows read in") << false;
        QTest::newRow("a pass over the file") << true;
    }
    // A file whose rows are damaged (past the layout) is refused when they are first read: said
    // once through the binding's handler, no rows shown, nothing written. A pass over the file
    // says it was not whole (the rows before the damage are dropped by its caller).
    void damagedRowsRefusedAtTheLoad()
    {
        QFETCH(bool, pass);
        QTemporaryDir dir;
        const QString path = dir.filePath("in.edb");
        QVector<QStringList> content;
        for (int r = 0; r < 3000; ++r) content << QStringList{Slip(r), QString(200, QLatin1Char('x')), QString::number(r)};
        QVERIFY(RecordStore::Create(path, kFields, content));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.seek(f.size() / 2));
        f.write(QByteArray(4096 * 4, '\x5a'));
        f.close();
        DataSource s;
        QStringList said;
        QVERIFY(s.bindOnFirstUse(path, [&](const QString &why) { said << why; }));
        QCOMPARE(s.fieldNames().size(), kFields.size()); // the layout is sound
        if (pass) QVERIFY(!s.forEachRow({1}, [](int, const QByteArrayView *) {}));
        QCOMPARE(s.rowCount(), 0);
        QCOMPARE(said, QStringList{QStringLiteral("文件已损坏")});
        {
            UserAction action({&s});
            QVERIFY(!action.ok());
            QVERIFY(!s.appendRow({QStringLiteral("N1")}));
        }
        QCOMPARE(said.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TstUnloaded)
#include "tst_unloaded.moc"
