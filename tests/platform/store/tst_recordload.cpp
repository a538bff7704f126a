// A record file loaded into memory holds what the file holds: any text (multi-byte characters,
// long cells), rows appended, changed (a cell or several at once) and taken back after the load,
// a fresh load of the result;
// its key indexes answer as a scan does after the load and after a peer's changes; a damaged file
// is refused whichever of its parts is damaged.
#include "platform/store/DataSource.h"
#include "platform/store/RecordStore.h"
#include "platform/store/Services.h"
#include "platform/store/UserAction.h"
#include "support/books/DamagedFile.h"
#include "support/books/PeerFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <sqlite3.h>

using namespace orv;
using test::Damage;
using test::InnerPage;
using test::RootPage;

namespace {

const QVector<FieldDef> kFields{{"key", FieldKind::Text}, {"name", FieldKind::Text}, {"note", FieldKind::Memo}};

// Text of every kind a cell may hold: empty, ASCII, Chinese, characters outside the BMP, and
// lengths that take one, two and three bytes to write down.
QString Text(int i)
{
    switch (i % 6) {
    case 0: return QString();
    case 1: return QStringLiteral("item-%1").arg(i);
    case 2: return QStringLiteral("华东化工原料有限公司%1").arg(i);
    case 3: return QStringLiteral("乙醇 \U0001F9EA 99.5% ") + QString::number(i);
    case 4: return QString(130, QChar(u'批')) + QString::number(i);
    default: return i % 60 == 5 ? QString(17000, QLatin1Char('x')) + QString::number(i) : QString::number(i);
    }
}

QString Key(int i) { return QStringLiteral("K%1").arg(i % 37); }

// Rows straight into the file, as another program writes them.
void Exec(const QString &path, const QByteArray &sql, const std::function<void(sqlite3_stmt *, int)> &bind = {}, int rows = 1)
{
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_busy_timeout(db, 5000);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *st = nullptr;
    QCOMPARE(sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr), SQLITE_OK);
    for (int r = 0; r < rows; ++r) {
        if (bind) bind(st, r);
        QCOMPARE(sqlite3_step(st), SQLITE_DONE);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    QCOMPARE(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

void BindText(sqlite3_stmt *st, int i, const QString &text)
{
    const QByteArray u = text.toUtf8();
    sqlite3_bind_text(st, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
}

void Fill(const QString &path, int rows)
{
    QVERIFY(RecordStore::Create(path, kFields));
    Exec(path, "INSERT INTO data VALUES(?,?,?)", [](sqlite3_stmt *st, int r) {
        BindText(st, 1, Key(r));
        BindText(st, 2, Text(r));
        BindText(st, 3, Text(r + 1));
    }, rows);
}

// Every row of the file as the file holds it.
QList<QStringList> Disk(const QString &path)
{
    QList<QStringList> out;
    for (const QStringList &row : test::FileRows(path)) out << row.mid(0, 3);
    return out;
}

QList<QStringList> Memory(const DataSource &s)
{
    QList<QStringList> out;
    for (int r = 1; r <= s.rowCount(); ++r) out << QStringList{s.cell(r, 1), s.cell(r, 2), s.cell(r, 3)};
    return out;
}

// The rows findFirst walks to for the key are the rows a scan finds.
void CheckIndex(const DataSource &s, int col, const QStringList &keys)
{
    for (const QString &k : keys) {
        QList<int> scan, walk;
        for (int r = 1; r <= s.rowCount(); ++r)
            if (s.cell(r, col) == k) scan << r;
        for (int r = s.findFirst(col, k); r; r = s.findFirst(col, k, r + 1)) walk << r;
        QCOMPARE(walk, scan);
    }
}

QStringList Keys()
{
    QStringList keys;
    for (int i = 0; i < 40; ++i) keys << Key(i);
    return keys << QStringLiteral("新") << QString();
}

} // namespace

class TstRecordLoad : public QObject {
    Q_OBJECT
private slots:
    void init() { RecordStore::SetErrorReporter([](const QString &) {}); }
    void cleanup() { RecordStore::SetErrorReporter(nullptr); }

    void loadAppendReload_data()
    {
        QTest::addColumn<int>("rows");
        QTest::newRow("a few rows") << 10;
        QTest::newRow("many rows") << 9000;
    }
    // Load, append (row by row, whole rows), change cells to longer and shorter text, take an
    // action back, then load the file afresh: memory is the file at every step.
    void loadAppendReload()
    {
        QFETCH(int, rows);
        QTemporaryDir dir;
        const QString path = dir.filePath("x.edb");
        Fill(path, rows);
        DataSource s;
        QVERIFY(s.bind(path));
        QCOMPARE(Memory(s), Disk(path));

        for (int i = 0; i < 50; ++i) {
            RecordStore::NoteUserAction();
            UserAction action({&s});
            if (i % 2) {
                QVERIFY(s.appendRow({Key(i), Text(i + 3)}) > 0); // the last cell left empty
            } else {
                const int r = s.appendRows(2);
                QVERIFY(r > 0);
                QVERIFY(s.setCell(r, 1, QStringLiteral("新")));
                QVERIFY(s.setCell(r + 1, 3, Text(i + 4)));
            }
            QVERIFY(s.setCell(1 + i % s.rowCount(), 2, Text(i + 5)));
            // Several cells of a row in one write, the key among them (given twice: the last counts).
            QVERIFY(s.setCells(1 + (i * 7) % s.rowCount(), {{1, Key(i + 1)}, {3, Text(i + 2)}, {1, Key(i + 2)}}));
            QVERIFY(action.commit());
        }
        const QList<QStringList> before = Memory(s);
        {
            RecordStore::NoteUserAction();
            UserAction action({&s}); // left without commit
            QVERIFY(s.appendRow({QStringLiteral("新"), QStringLiteral("gone")}));
            QVERIFY(s.setCell(1, 1, QStringLiteral("新")));
            QVERIFY(s.setCells(3, {{2, QStringLiteral("gone")}, {1, QStringLiteral("新")}}));
            QVERIFY(s.deleteRows(2, 1));
        }
        QCOMPARE(Memory(s), before);
        const QList<QStringList> disk = Disk(path);
        QCOMPARE(Memory(s), disk);
        CheckIndex(s, 1, Keys());

        RecordStore::Release(path); // the next access loads the file afresh
        RecordStore::NoteUserAction();
        QCOMPARE(s.rowCount(), int(disk.size()));
        QCOMPARE(Memory(s), disk);
        CheckIndex(s, 1, Keys());
    }

    void anyWidthLoads_data()
    {
        QTest::addColumn<int>("fields");
        QTest::newRow("a few fields") << 4;
        QTest::newRow("more fields than one call of the load takes") << 140;
    }
    // A file loads cell for cell as it holds them whatever its width (a wide one is read by its
    // columns); cells another program wrote as a number or as bytes read as their text.
    void anyWidthLoads()
    {
        QFETCH(int, fields);
        QTemporaryDir dir;
        const QString path = dir.filePath("x.edb");
        QVector<FieldDef> defs;
        for (int f = 1; f <= fields; ++f) defs.push_back({QStringLiteral("f%1").arg(f), FieldKind::Text});
        QVERIFY(RecordStore::Create(path, defs));
        QByteArray insert = "INSERT INTO data VALUES(?";
        for (int f = 2; f <= fields; ++f) insert += ",?";
        Exec(path, insert + ')', [fields](sqlite3_stmt *st, int r) {
            for (int f = 1; f <= fields; ++f) BindText(st, f, Text(r + f));
            sqlite3_bind_int(st, 1, r * 7 - 300);
            sqlite3_bind_double(st, 2, r / 4.0);
            const QByteArray bytes = QStringLiteral("批号%1").arg(r).toUtf8();
            sqlite3_bind_blob(st, fields, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        }, 400);
        DataSource s;
        QVERIFY(s.bind(path));
        const QList<QStringList> disk = test::FileRows(path);
        QCOMPARE(s.rowCount(), 400);
        QCOMPARE(s.cell(3, 1), QStringLiteral("-286"));
        QCOMPARE(s.cell(3, fields), QStringLiteral("批号2"));
        for (int r = 1; r <= s.rowCount(); ++r)
            for (int c = 1; c <= fields; ++c) QCOMPARE(s.cell(r, c), disk[r - 1][c - 1]);
    }

    void indexesFollowPeers_data()
    {
        QTest::addColumn<QByteArray>("peer");
        QTest::newRow("a few rows changed") << QByteArray("UPDATE data SET key='新', name='K3' WHERE rowid % 997 = 5;"
                                                          "DELETE FROM data WHERE rowid % 1009 = 7;"
                                                          "INSERT INTO data VALUES('K3', '新', '');");
        QTest::newRow("most rows changed") << QByteArray("UPDATE data SET key=name, name=key WHERE rowid % 3 = 0;"
                                                         "DELETE FROM data WHERE rowid % 5 = 1;"
                                                         "INSERT INTO data SELECT name, key, note FROM data WHERE rowid < 500;");
        QTest::newRow("file replaced") << QByteArray("DELETE FROM data WHERE rowid > 2000; UPDATE epoch SET v = v + 1;");
    }
    // The key index built with the load and one built at a look-up both answer as a scan after
    // another workstation's writes, picked up row by row or by a whole load.
    void indexesFollowPeers()
    {
        QFETCH(QByteArray, peer);
        QTemporaryDir dir;
        const QString path = dir.filePath("x.edb");
        QVERIFY(RecordStore::Create(path, kFields));
        Exec(path, "INSERT INTO data VALUES(?,?,'')", [](sqlite3_stmt *st, int r) {
            BindText(st, 1, Key(r));
            BindText(st, 2, Key(r * 7));
        }, 6000);
        DataSource s;
        QVERIFY(s.bind(path));
        CheckIndex(s, 1, Keys());
        CheckIndex(s, 2, Keys());

        Exec(path, peer);
        RecordStore::NoteUserAction();
        QCOMPARE(Memory(s), Disk(path));
        CheckIndex(s, 1, Keys());
        CheckIndex(s, 2, Keys());

        RecordStore::NoteUserAction(); // and writes of our own after it
        {
            UserAction action({&s});
            QVERIFY(s.appendRow({QStringLiteral("K5"), QStringLiteral("K6")}));
            QVERIFY(s.setCell(3, 2, QStringLiteral("K5")));
            QVERIFY(s.deleteRows(4, 2));
            QVERIFY(action.commit());
        }
        QCOMPARE(Memory(s), Disk(path));
        CheckIndex(s, 1, Keys());
        CheckIndex(s, 2, Keys());
    }

    // A file whose writer died mid-write (its journal left behind) opens as it was before the write.
    void filesReadTogether_data()
    {
        QTest::addColumn<bool>("readIn");
        QTest::newRow("read in together, then passed") << true;
        QTest::newRow("passed from the files together") << false;
    }
    // Files read together (the large ones each on a thread of its own) hold what each file holds
    // and keep their indexes; a damaged one among them is refused as at its first use alone.
    // Passed side by side, from memory or from the files, each file's rows come as they are, in
    // order, after a peer's write; a damaged file among them makes the pass short.
    void filesReadTogether()
    {
        QFETCH(bool, readIn);
        QTemporaryDir dir;
        const int rows[] = {40000, 30000, 200, 40000};
        QStringList paths;
        for (int i = 0; i < 4; ++i) {
            paths << dir.filePath(QStringLiteral("f%1.edb").arg(i));
            Fill(paths.last(), rows[i]);
        }
        Damage(paths[3], InnerPage(paths[3], RootPage(paths[3], "data")));
        DataSource s[4];
        QString refused;
        for (int i = 0; i < 4; ++i) QVERIFY(s[i].bindOnFirstUse(paths[i], [&refused](const QString &why) { refused = why; }));
        if (readIn) {
            DataSource::LoadTogether({&s[0], &s[1], &s[2], &s[3]});
            for (int i = 0; i < 3; ++i) {
                QVERIFY(s[i].isLoaded());
                QCOMPARE(Memory(s[i]), Disk(paths[i]));
                CheckIndex(s[i], 1, Keys());
            }
            QVERIFY(!refused.isEmpty());
        }
        Exec(paths[1], "INSERT INTO data VALUES('new','行','')");
        RecordStore::NoteUserAction();
        QList<QStringList> passed[4];
        const bool whole = DataSource::ForEachRowTogether({&s[0], &s[1], &s[2], &s[3]}, {1, 2, 3}, [&](size_t i, int row, const QByteArrayView *c) {
            if (row == passed[i].size() + 1)
                passed[i] << QStringList{QString::fromUtf8(c[0]), QString::fromUtf8(c[1]), QString::fromUtf8(c[2])};
        });
        QVERIFY(!whole);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(passed[i], Disk(paths[i]));
            QCOMPARE(s[i].isLoaded(), readIn);
        }
        QVERIFY(!s[3].isLoaded());
        QVERIFY(!refused.isEmpty());
        QCOMPARE(s[3].rowCount(), 0);
        QVERIFY(DataSource::ForEachRowTogether({&s[0], &s[1]}, {1}, [](size_t, int, const QByteArrayView *) {}));
    }

    // A reading that takes a while shows its progress: rising percents on the main thread, then
    // 100 when it ends; alone or several files at once.
    void readingShowsProgress_data()
    {
        QTest::addColumn<int>("files");
        QTest::newRow("one file") << 1;
        QTest::newRow("files read together") << 3;
    }
    void readingShowsProgress()
    {
        QFETCH(int, files);
        QTemporaryDir dir;
        std::vector<std::unique_ptr<DataSource>> sources;
        for (int i = 0; i < files; ++i) {
            const QString path = dir.filePath(QStringLiteral("f%1.edb").arg(i));
            Fill(path, 40000);
            sources.push_back(std::make_unique<DataSource>());
            QVERIFY(sources.back()->bindOnFirstUse(path));
        }
        QList<int> shown;
        bool offThread = false;
        RecordStore::SetLoadProgress([&](int percent) {
            shown << percent;
            offThread = offThread || QThread::currentThread() != qApp->thread();
        }, 0);
        if (files == 1) sources[0]->rowCount();
        else DataSource::LoadTogether({sources[0].get(), sources[1].get(), sources[2].get()});
        RecordStore::SetLoadProgress({});
        QVERIFY(!offThread);
        QVERIFY(shown.size() >= 2);
        QCOMPARE(shown.last(), 100);
        QVERIFY(std::is_sorted(shown.begin(), shown.end()));
        for (int i = 0; i < files; ++i) QCOMPARE(sources[size_t(i)]->rowCount(), 40000);
    }

    // A file written whole shows its progress too: rising percents as its rows go in, 100 only
    // once it is in place.
    void writingShowsProgress()
    {
        QTemporaryDir dir;
        const QVector<FieldDef> fields{{QStringLiteral("k"), FieldKind::Text}, {QStringLiteral("v"), FieldKind::Text}};
        CellRows rows(2);
        for (int r = 0; r < 40000; ++r) rows.addRow({QStringLiteral("K%1").arg(r), QStringLiteral("值")});
        QList<int> shown;
        const auto note = [&](int percent) { shown << percent; };
        QVERIFY(RecordStore::Create(dir.filePath("w.edb"), fields, rows, nullptr, {1}, note));
        QVERIFY(std::is_sorted(shown.begin(), shown.end()));
        QVERIFY(std::any_of(shown.begin(), shown.end(), [](int p) { return p > 0 && p < 90; }));
        QCOMPARE(shown.last(), 100);
        QCOMPARE(test::FileRows(dir.filePath("w.edb")).size(), 40000);
        shown.clear();
        QVERIFY(!RecordStore::Create(dir.filePath("no-such-folder/w.edb"), fields, rows, nullptr, {}, note));
        QVERIFY(!shown.contains(100));
    }

    void fileLeftMidWriteOpensAsBefore()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("x.edb"), left = dir.filePath("left.edb");
        Fill(path, 3000);
        const QList<QStringList> before = Disk(path);
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        // A cache too small for the write: changed pages reach the file before the commit.
        QCOMPARE(sqlite3_exec(db, "PRAGMA cache_size=10; BEGIN; UPDATE data SET name='changed', note='changed';", nullptr, nullptr, nullptr),
                 SQLITE_OK);
        QVERIFY(QFile::copy(path, left));
        QVERIFY(QFile::copy(path + "-journal", left + "-journal"));
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        DataSource s;
        QVERIFY(s.bind(left));
        QCOMPARE(Memory(s), before);
    }

    void damagedPartIsRefused_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QByteArray>("table");
        QTest::addColumn<QString>("where"); // its root, a page inside the tree, the cells of its first leaf
        QTest::newRow("small file, its rows") << 300 << QByteArray("data") << "root";
        QTest::newRow("small file, its change rows") << 300 << QByteArray("changes") << "root";
        QTest::newRow("large file, its rows") << 40000 << QByteArray("data") << "root";
        QTest::newRow("large file, its change rows") << 40000 << QByteArray("changes") << "root";
        QTest::newRow("large file, a page inside its rows") << 40000 << QByteArray("data") << "inner";
        QTest::newRow("large file, a page inside its change rows") << 40000 << QByteArray("changes") << "inner";
        QTest::newRow("large file, a page inside the change rows' key") << 40000 << QByteArray("sqlite_autoindex_changes_1") << "inner";
        // Its header whole: a walk over the tree's pages passes it, its cells do not read.
        QTest::newRow("large file, the cells of a page of its change rows") << 40000 << QByteArray("changes") << "cells";
    }
    void damagedPartIsRefused()
    {
        QFETCH(int, rows);
        QFETCH(QByteArray, table);
        QFETCH(QString, where);
        QTemporaryDir dir;
        const QString path = dir.filePath("x.edb");
        QVERIFY(RecordStore::Create(path, kFields));
        Exec(path, "INSERT INTO data VALUES(?,?,?)", [](sqlite3_stmt *st, int r) {
            BindText(st, 1, Key(r));
            BindText(st, 2, Text(r % 5));
            BindText(st, 3, QString(100, QLatin1Char('n')));
        }, rows);
        if (rows > 1000) QVERIFY(QFile(path).size() > 4 << 20); // past the size whose every page is checked when opened
        const int root = RootPage(path, table.constData());
        QVERIFY(root > 0);
        const int page = where == "inner" ? InnerPage(path, root) : root;
        QVERIFY(page != root || where != "inner");
        if (where == "cells") test::DamageCells(path, test::FirstLeaf(path, root));
        else Damage(path, page);
        QVERIFY(!RecordStore::Check(path).isEmpty());
        QString why;
        QVERIFY(!RecordStore::Open(path, &why));
        QVERIFY(!why.isEmpty());
        DataSource s;
        QVERIFY(!s.bind(path));
        QCOMPARE(s.rowCount(), 0);
    }
};

QTEST_GUILESS_MAIN(TstRecordLoad)
#include "tst_recordload.moc"
