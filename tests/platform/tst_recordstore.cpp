// Record files, data sources and direct access; two of the cases run a second copy of this
// program as another process (a writer that gets killed, a peer workstation).
#include "platform/store/DataSource.h"
#include "platform/ui/DataSourceModel.h"
#include "platform/ui/Dialogs.h"
#include "platform/store/RecordCursor.h"
#include "platform/store/RecordStore.h"
#include "platform/store/UserAction.h"
#include "support/books/PeerFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>
#include <sqlite3.h>

using namespace orv;

namespace {
// Makes n text fields named f1..fn. Column c of a source is field fc, counted from 1.
QVector<FieldDef> Fields(int n)
{
    QVector<FieldDef> f;
    for (int i = 1; i <= n; ++i) f.push_back({QStringLiteral("f%1").arg(i), FieldKind::Text});
    return f;
}

// Child: appends records whose cells all repeat one token, committing every `batch` records,
// until it is killed.
int RunWriter(const QString &file, int batch)
{
    auto t = RecordStore::Open(file);
    // Exit code 2 tells the parent that the file could not be opened.
    if (!t) return 2;
    // The 300-character tail makes each record long, so one commit writes a good deal of data and
    // a kill can land mid-write.
    const QString filler(300, QLatin1Char('x'));
    // There is no exit; the process ends only when the parent kills it.
    for (int i = 1;; ++i) {
        const QString token = QStringLiteral("r%1").arg(i);
        const int r = t->appendRows(1);
        // Cells 1 to 4 hold the bare token and cell 5 holds the token plus the filler. The parent
        // checks exactly this shape.
        for (int c = 1; c <= 4; ++c) t->setCell(r, c, token);
        t->setCell(r, 5, token + filler);
        if (i % batch == 0) {
            RecordStore::CommitAll();
            // Printed once, after 20 batches have been committed, so the parent knows at least
            // batch * 20 records are on disk. The flush is needed because stdout to a pipe is
            // buffered.
            if (i == batch * 20) { std::puts("ready"); std::fflush(stdout); }
        }
    }
}

// Child: a second workstation on the same file, driven by lines on stdin.
int RunPeer(const QString &file)
{
    DataSource s;
    if (!s.bind(file)) return 2;
    QTextStream in(stdin);
    QTextStream out(stdout);
    // One line per command. Any line other than "append" or "delete1" only reloads and reports.
    for (QString cmd; in.readLineInto(&cmd);) {
        // Counts as a user action, so the source picks up the other process's committed writes
        // before acting.
        RecordStore::NoteUserAction();
        if (cmd == QLatin1String("append")) {
            const int r = s.appendRows(1);
            s.setCell(r, 1, QStringLiteral("peer"));
        } else if (cmd == QLatin1String("delete1")) {
            s.deleteRows(1);
        }
        // Commits at once so the parent can see the write.
        RecordStore::CommitAll();
        QStringList keys;
        for (int r = 1; r <= s.rowCount(); ++r) keys << s.cell(r, 1);
        // Reports column 1 of every row joined by commas. Qt::endl flushes, so the parent's
        // readLine returns.
        out << keys.join(QLatin1Char(',')) << Qt::endl;
    }
    return 0;
}

QStringList Column1(const DataSource &s)
{
    QStringList out;
    for (int r = 1; r <= s.rowCount(); ++r) out << s.cell(r, 1);
    return out;
}

// Adds a trigger to a record file: the store refuses writes as a full disk or a broken file would.
void AddTrigger(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    // Opened directly through SQLite, outside the store. The trigger's RAISE then makes the
    // store's own writes fail.
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    QCOMPARE(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}
} // namespace

class TstRecordStore : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // Path inside the temporary directory shared by every test here, so each test uses its own
    // file names.
    QString file(const QString &name) const { return dir.filePath(name); }
    // Creates a record file with `fields` text fields, writes each key into column 1 of a new row,
    // and commits. Returns the path.
    QString make(const QString &name, const QStringList &keys, int fields = 3)
    {
        const QString p = file(name);
        RecordStore::Create(p, Fields(fields));
        auto t = RecordStore::Open(p);
        for (const QString &k : keys) t->setCell(t->appendRows(1), 1, k);
        t->commit();
        return p;
    }

private slots:
    void createKeepsFieldsAndKinds()
    {
        QVector<FieldDef> f = {{QStringLiteral("用户名"), FieldKind::Text},
                               {QStringLiteral("trackingMemo"), FieldKind::Memo},
                               {QStringLiteral("priceRight"), FieldKind::Logical}};
        QVERIFY(RecordStore::Create(file("kinds.edb"), f));
        // Reads the field definitions straight from the file, without binding a source.
        const auto read = RecordStore::ReadFields(file("kinds.edb"));
        QCOMPARE(read.size(), 3);
        QCOMPARE(read[0].name, QStringLiteral("用户名"));
        QCOMPARE(read[1].kind, FieldKind::Memo);
        QCOMPARE(read[2].kind, FieldKind::Logical);
        QVERIFY(RecordStore::Exists(file("kinds.edb")));
        QVERIFY(!RecordStore::Exists(file("missing.edb")));
        QVERIFY(!RecordStore::Open(file("missing.edb")));
    }

    // A file created with its rows replaces the old one whole; a source bound to it shows the new rows.
    void createWithRows()
    {
        const QString path = file("rows.edb");
        QVERIFY(RecordStore::Create(path, Fields(3), {{"a", "b", "c"}}));
        DataSource s;
        QVERIFY(s.bind(path));
        QCOMPARE(s.rowCount(), 1);
        // Replaces the bound file with 2 fields. Rows shorter than the field list leave their
        // remaining cells empty.
        QVERIFY(RecordStore::Create(path, Fields(2), {{"x", "12.00"}, {"y"}, {}}));
        // The bound source sees the replacement only once a user action is noted.
        RecordStore::NoteUserAction();
        QCOMPARE(Column1(s), QStringList({"x", "y", ""}));
        QCOMPARE(s.columnCount(), 2);
        QCOMPARE(s.cell(1, 2), QStringLiteral("12.00"));
        QCOMPARE(s.cell(2, 2), QString());
    }

    void textIsStoredAsWritten()
    {
        const QString p = make("texts.edb", {});
        DataSource s;
        QVERIFY(s.bind(p));
        s.appendRows(1);
        // "12.00" must stay text rather than become a number, the leading blank must stay, and CR
        // LF must stay.
        const QStringList values = {QStringLiteral("12.00"), QStringLiteral(" 高"), QStringLiteral("a\r\nb")};
        for (int c = 1; c <= 3; ++c) s.setCell(1, c, values[c - 1]);
        RecordStore::CommitAll();
        // Straight from the file: TEXT, never reformatted, empty rather than NULL.
        sqlite3 *db = nullptr;
        sqlite3_open(p.toUtf8().constData(), &db);
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, "SELECT f1, typeof(f1), f2, f3 FROM data", -1, &st, nullptr);
        QCOMPARE(sqlite3_step(st), SQLITE_ROW);
        QCOMPARE(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0))), values[0]);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(st, 1))), QByteArray("text"));
        QCOMPARE(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 2))), values[1]);
        QCOMPARE(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 3))), values[2]);
        sqlite3_finalize(st);
        sqlite3_prepare_v2(db, "SELECT count(*) FROM data WHERE f1 IS NULL OR f2 IS NULL OR f3 IS NULL", -1, &st, nullptr);
        sqlite3_step(st);
        QCOMPARE(sqlite3_column_int(st, 0), 0);
        sqlite3_finalize(st);
        sqlite3_close(db);
    }

    void oneUserActionIsOneTransaction()
    {
        // Writes of one handler reach the file together at the next turn of the event loop.
        const QString p = make("action.edb", {"a"});
        DataSource s;
        QVERIFY(s.bind(p));
        s.setCell(1, 2, QStringLiteral("x"));
        s.setCell(s.appendRows(1), 1, QStringLiteral("b"));
        // Uses its own read-only connection, so it counts only rows already committed to the file.
        auto countOnDisk = [&] {
            sqlite3 *db = nullptr;
            sqlite3_open_v2(p.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
            sqlite3_stmt *st = nullptr;
            sqlite3_prepare_v2(db, "SELECT count(*) FROM data", -1, &st, nullptr);
            const int n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
            sqlite3_finalize(st);
            sqlite3_close(db);
            return n;
        };
        // Neither write has reached the file before the event loop turns.
        QCOMPARE(countOnDisk(), 1);
        QCoreApplication::processEvents();
        QCOMPARE(countOnDisk(), 2);
    }

    void cellsOutsideTheTable()
    {
        DataSource s;
        QVERIFY(s.bind(make("outside.edb", {"a", "b"})));
        // Row 0, a row past the end, column 0, a column past the third field, and negatives: reads
        // give an empty string and writes are refused.
        for (auto [r, c] : {std::pair{0, 1}, {3, 1}, {1, 0}, {1, 4}, {-1, -1}}) {
            QCOMPARE(s.cell(r, c), QString());
            QVERIFY(!s.setCell(r, c, QStringLiteral("x")));
        }
        QCOMPARE(s.rowCount(), 2);
        QCOMPARE(Column1(s), QStringList({"a", "b"}));
        // A start row past the end fails, and so does a count of zero. appendRows(0) returns 0,
        // meaning no row was added.
        QVERIFY(!s.deleteRows(3));
        QVERIFY(!s.deleteRows(1, 0));
        QCOMPARE(s.appendRows(0), 0);
    }

    void deleteShiftsLaterRows()
    {
        DataSource s;
        QVERIFY(s.bind(make("shift.edb", {"r1", "r2", "r3", "r4", "r5"})));
        QSignalSpy removed(&s, &DataSource::rowsRemoved);
        // Rows r4 and r5 move up to rows 3 and 4, and the look-up index follows the move.
        QVERIFY(s.deleteRows(3));
        QCOMPARE(s.rowCount(), 4);
        QCOMPARE(s.cell(4, 1), QStringLiteral("r5"));
        QCOMPARE(s.findFirst(1, QStringLiteral("r5")), 4);
        QCOMPARE(s.findFirst(1, QStringLiteral("r3")), 0);
        // One signal for the whole call.
        QCOMPARE(removed.count(), 1);
        // A block past the end is cut at the end.
        QVERIFY(s.deleteRows(3, 10));
        QCOMPARE(Column1(s), QStringList({"r1", "r2"}));
        RecordStore::CommitAll();
        DataSource again;
        // A second source on the same file reads the committed result.
        again.bind(s.fileName());
        QCOMPARE(Column1(again), QStringList({"r1", "r2"}));
    }

    void appendAddsEmptyRowsAtTheEnd()
    {
        DataSource s;
        QVERIFY(s.bind(make("append.edb", {"a"})));
        // Returns the first new row: one row already exists, so 2. The new rows are 2 to 4.
        QCOMPARE(s.appendRows(3), 2);
        QCOMPARE(s.rowCount(), 4);
        QCOMPARE(s.cell(4, 1), QString());
        // With no count, one row is added, returning 5.
        QCOMPARE(s.appendRows(), 5);
    }

    void sourcesOnOneFileShareEveryWrite()
    {
        const QString p = make("shared.edb", {"a", "b"});
        DataSource one, two;
        QVERIFY(one.bind(p));
        QVERIFY(two.bind(p));
        QSignalSpy changed(&two, &DataSource::cellChanged);
        one.setCell(2, 2, QStringLiteral("x"));
        // The second source sees the write at once, before any commit, and signals the change
        // once.
        QCOMPARE(two.cell(2, 2), QStringLiteral("x"));
        QCOMPARE(changed.count(), 1);
        two.deleteRows(1);
        // The row holding "x" was row 2; after the other source deleted row 1 it is row 1 here.
        QCOMPARE(one.cell(1, 2), QStringLiteral("x"));
        QCOMPARE(one.rowCount(), 1);
        // Direct access sees the same table and leaves the bindings alone.
        RecordCursor cur;
        QVERIFY(cur.open(p));
        // The cursor starts on record 1, which is now the row with "x".
        QCOMPARE(cur.field(2), QStringLiteral("x"));
        cur.close();
        QVERIFY(one.isBound());
    }

    void rebindShowsTheOtherFile()
    {
        DataSource s;
        QVERIFY(s.bind(make("b1.edb", {"one"})));
        // Switching files resets the source once.
        QSignalSpy reset(&s, &DataSource::modelReset);
        QVERIFY(s.bind(make("b2.edb", {"two", "three"}, 5)));
        QCOMPARE(reset.count(), 1);
        QCOMPARE(Column1(s), QStringList({"two", "three"}));
        QCOMPARE(s.columnCount(), 5);
        // A failed bind leaves the source unbound and empty.
        QVERIFY(!s.bind(file("nothing-here.edb")));
        QVERIFY(!s.isBound());
        QCOMPARE(s.rowCount(), 0);
        // An empty name binds successfully and shows no rows.
        QVERIFY(s.bind(QString()));
        QCOMPARE(s.rowCount(), 0);
    }

    void findFirstMatchesAScan()
    {
        // Random edits, appends and deletes; the indexed look-up must agree with a plain scan.
        DataSource s;
        QVERIFY(s.bind(make("index.edb", {})));
        // The fixed seed makes the run repeatable.
        QRandomGenerator rng(7);
        // Near-miss keys (case, a trailing blank, empty) must never be taken for one another.
        const QStringList keys = {"A", "B", "C", "a", "A ", ""};
        // Plain scan: starts at from, clamped to 1, and gives 0 when no row matches.
        auto scan = [&](int col, const QString &k, int from) {
            for (int r = std::max(from, 1); r <= s.rowCount(); ++r)
                if (s.cell(r, col) == k) return r;
            return 0;
        };
        for (int step = 0; step < 3000; ++step) {
            const int op = int(rng.bounded(10));
            const int n = s.rowCount();
            // op 0-1, or an empty table: append 1-3 rows and set column 1 of the first new one. op
            // 2-5: set column 1 or 2 of a random row. op 6: delete 1-3 rows from a random row,
            // possibly past the end. op 7-9: change nothing.
            if (op < 2 || n == 0) s.setCell(s.appendRows(int(rng.bounded(3)) + 1), 1, keys[int(rng.bounded(keys.size()))]);
            else if (op < 6) s.setCell(int(rng.bounded(n)) + 1, 1 + int(rng.bounded(2)), keys[int(rng.bounded(keys.size()))]);
            else if (op < 7) s.deleteRows(int(rng.bounded(n)) + 1, int(rng.bounded(3)) + 1);
            const QString k = keys[int(rng.bounded(keys.size()))];
            const int col = 1 + int(rng.bounded(2));
            // from runs from 0 to rowCount + 1, covering both ends.
            const int from = int(rng.bounded(s.rowCount() + 2));
            QCOMPARE(s.findFirst(col, k, from), scan(col, k, from));
        }
    }

    void longCellsAndManyRewrites()
    {
        // Lengths around the one- and two-byte length marks, a memo that keeps growing, and
        // enough rewrites that the memory copy compacts itself several times.
        DataSource s;
        QVERIFY(s.bind(make("long.edb", {}, 4)));
        s.appendRows(50);
        QMap<QPair<int, int>, QString> expect;
        // The lengths straddle 127/128 and 16383/16384, and 70000 goes past 65535.
        const int lengths[] = {0, 1, 127, 128, 129, 16383, 16384, 70000};
        QRandomGenerator rng(3);
        for (int step = 0; step < 400; ++step) {
            const int r = 1 + int(rng.bounded(50)), c = 1 + int(rng.bounded(4));
            // Two steps in three add a non-ASCII character, so the stored byte length differs from
            // the character count.
            const QString v = QString(lengths[rng.bounded(8)], QChar(u'a' + step % 26)) + (step % 3 ? QStringLiteral("库") : QString());
            s.setCell(r, c, v);
            expect[{r, c}] = v;
        }
        QString memo;
        for (int i = 0; i < 200; ++i) {
            memo += QStringLiteral("2026年12月%1日 销售出库 金额 100.00\r\n").arg(i % 28 + 1);
            s.setCell(7, 4, memo);
        }
        expect[{7, 4}] = memo;
        // Rows 10 to 14 go, leaving 45. The check maps new row r >= 10 to old row r + 5; for
        // example, new row 10 was row 15.
        s.deleteRows(10, 5);
        auto check = [&](const DataSource &src) {
            QCOMPARE(src.rowCount(), 45);
            for (int r = 1; r <= 45; ++r)
                for (int c = 1; c <= 4; ++c) {
                    const int old = r >= 10 ? r + 5 : r;
                    QCOMPARE(src.cell(r, c), expect.value({old, c}));
                }
        };
        check(s);
        RecordStore::CommitAll();
        // Drops the copy held in memory, so the next bind must load from the file.
        RecordStore::Release(s.fileName());
        DataSource fresh;
        QVERIFY(fresh.bind(s.fileName())); // loaded again from the file
        check(fresh);
    }

    void memoryTable()
    {
        DataSource m;
        QVERIFY(!m.isBound());
        // An unbound source resized this way becomes an in-memory table of 3 rows and 2 columns.
        m.resize(3, 2);
        QVERIFY(m.setCell(2, 2, QStringLiteral("x")));
        QVERIFY(!m.setCell(2, 3, QStringLiteral("y")));
        m.sheet().formatRef(3, 1).borders = BorderAll;
        // QRect(x, y, w, h) with x as the column and y as the row: row 3, columns 1 and 2.
        m.sheet().merges << QRect(1, 3, 2, 1);
        // Two rows are inserted at row 2, so old rows 2 and 3 become rows 4 and 5. Cell text,
        // formats and merges all move.
        QVERIFY(m.insertRows(2, 2));
        QCOMPARE(m.cell(4, 2), QStringLiteral("x"));
        QCOMPARE(m.sheet().format(5, 1).borders, quint8(BorderAll));
        QCOMPARE(m.sheet().mergeAt(5, 2), QRect(1, 5, 2, 1));
        // Deleting rows 1 and 2 moves rows 4 and 5 up to rows 2 and 3, leaving 5 - 2 = 3 rows.
        QVERIFY(m.deleteRows(1, 2));
        QCOMPARE(m.cell(2, 2), QStringLiteral("x"));
        QCOMPARE(m.sheet().format(3, 1).borders, quint8(BorderAll));
        QCOMPARE(m.rowCount(), 3);
    }

    void itemModelShowsTheSource()
    {
        DataSource s;
        QVERIFY(s.bind(make("model.edb", {"a", "b"})));
        DataSourceModel model(&s);
        model.setEditable(true);
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.columnCount(), 3);
        QCOMPARE(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("f1"));
        // Model indexes count from 0 and the source counts from 1, so index(1, 2) is cell (2, 3).
        QVERIFY(model.setData(model.index(1, 2), QStringLiteral("z"), Qt::EditRole));
        QCOMPARE(s.cell(2, 3), QStringLiteral("z"));
        s.appendRows(1);
        // The model follows the source's appends without being set up again.
        QCOMPARE(model.rowCount(), 3);
        s.setCell(3, 1, QStringLiteral("c"));
        QCOMPARE(model.data(model.index(2, 0), Qt::DisplayRole).toString(), QStringLiteral("c"));
    }

    void directAccess()
    {
        const QString p = make("cursor.edb", {"c", "a", "b", "a"});
        {
            auto t = RecordStore::Open(p);
            // Column 2 holds the original row number, so the sorted copy shows which "a" came
            // first.
            for (int r = 1; r <= 4; ++r) t->setCell(r, 2, QString::number(r));
            t->commit();
        }
        RecordCursor cur;
        QVERIFY(cur.open(p));
        QCOMPARE(cur.recordCount(), 4);
        QCOMPARE(cur.fieldCount(), 3);
        QCOMPARE(cur.fieldName(2), QStringLiteral("f2"));
        QCOMPARE(cur.field(1), QStringLiteral("c"));
        cur.skip();
        QCOMPARE(cur.field(QStringLiteral("f1")), QStringLiteral("a"));
        // Record 4 is the last valid one. Skipping past it sets eof, and go(5) fails.
        QVERIFY(cur.go(4));
        QVERIFY(!cur.eof());
        cur.skip();
        QVERIFY(cur.eof());
        QVERIFY(!cur.go(5));

        QVERIFY(cur.writeSortedCopy(file("sorted.edb"), {QStringLiteral("f1")}));
        DataSource sorted;
        sorted.bind(file("sorted.edb"));
        QCOMPARE(Column1(sorted), QStringList({"a", "a", "b", "c"}));
        QCOMPARE(sorted.cell(1, 2), QStringLiteral("2")); // stable: the earlier "a" first
        // The new file takes its field order from the list given, not from the source.
        QVERIFY(cur.createEmptyLike(file("like.edb"), {QStringLiteral("f2"), QStringLiteral("f1")}));
        QCOMPARE(RecordStore::ReadFields(file("like.edb")).first().name, QStringLiteral("f2"));

        cur.go(2);
        cur.markDeleted();
        QVERIFY(cur.isDeleted());
        cur.go(4);
        cur.markDeleted();
        QCOMPARE(cur.recordCount(), 4); // marked, still there until packed
        // Packing removes records 2 and 4, leaving c and b in their original order.
        QVERIFY(cur.pack());
        QCOMPARE(cur.recordCount(), 2);
        cur.close();
        DataSource s;
        s.bind(p);
        QCOMPARE(Column1(s), QStringList({"c", "b"}));

        // Closing every directly opened file leaves the data sources bound.
        RecordCursor a, b;
        QVERIFY(a.open(p));
        QVERIFY(b.open(file("sorted.edb")));
        // Closes every cursor but leaves the data sources bound.
        RecordCursor::CloseAll();
        QVERIFY(!a.isOpen() && !b.isOpen());
        QVERIFY(s.isBound());
        QCOMPARE(s.rowCount(), 2);
    }

    void fileReplacedOnDiskIsReopened()
    {
        const QString p = make("replaced.edb", {"old"});
        DataSource s;
        QVERIFY(s.bind(p));
        QCOMPARE(s.cell(1, 1), QStringLiteral("old"));
        make("replacement.edb", {"new1", "new2"});
        // The file is replaced under a bound source.
        QVERIFY(QFile::remove(p));
        QVERIFY(QFile::rename(file("replacement.edb"), p));
        QSignalSpy reset(&s, &DataSource::modelReset);
        // The next user action notices the replacement, reloads, and resets the model once.
        RecordStore::NoteUserAction();
        QCOMPARE(Column1(s), QStringList({"new1", "new2"}));
        QCOMPARE(reset.count(), 1);
    }

    // A refused write never leaves memory and file apart, and takes back no more than itself.
    void refusedWrites_data()
    {
        // SQL for a trigger placed in the file before the source binds.
        QTest::addColumn<QByteArray>("trigger");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("after"); // column 1 in memory and on disk after the action
        // Every action first renames row 1 to "A" in the same transaction.
        QTest::newRow("third of five appended rows refused")
            << QByteArray("CREATE TRIGGER t BEFORE INSERT ON data WHEN (SELECT count(*) FROM data) >= 4 "
                          "BEGIN SELECT RAISE(ABORT, 'full'); END;")
            << "append5" << QStringList({"A", "b"});
        // Rows b, c and d are deleted, and the trigger refuses c. The deletes are taken back, but
        // the rename to "A" from the same transaction stays.
        QTest::newRow("second of three deleted rows refused")
            << QByteArray("CREATE TRIGGER t BEFORE DELETE ON data WHEN OLD.f1 = 'c' BEGIN SELECT RAISE(ABORT, 'no'); END;")
            << "delete3" << QStringList({"A", "b", "c", "d"});
        // RAISE(ROLLBACK) ends the whole transaction, so the earlier rename to "A" is lost as
        // well.
        QTest::newRow("write that ends the whole transaction")
            << QByteArray("CREATE TRIGGER t BEFORE UPDATE ON data WHEN NEW.f1 = 'bad' BEGIN SELECT RAISE(ROLLBACK, 'gone'); END;")
            << "setBad" << QStringList({"a", "b", "c", "d"});
    }
    void refusedWrites()
    {
        QFETCH(QByteArray, trigger);
        QFETCH(QString, action);
        QFETCH(QStringList, after);
        // The error report lands in ui->messages instead of a dialog.
        ScopedScriptedUi ui;
        // The append case starts with 2 rows, so the third of the five inserts meets the trigger's
        // count of 4.
        const QStringList rows = action == QLatin1String("append5") ? QStringList({"a", "b"}) : QStringList({"a", "b", "c", "d"});
        const QString p = make(QStringLiteral("refused-%1.edb").arg(action), rows);
        AddTrigger(p, trigger.constData());
        DataSource s;
        QVERIFY(s.bind(p));
        QVERIFY(s.setCell(1, 1, QStringLiteral("A")));
        if (action == QLatin1String("append5")) QCOMPARE(s.appendRows(5), 0);
        else if (action == QLatin1String("delete3")) QVERIFY(!s.deleteRows(2, 3));
        else QVERIFY(!s.setCell(2, 1, QStringLiteral("bad")));
        // One refused action gives exactly one message.
        QCOMPARE(ui->messages.size(), 1);
        QCOMPARE(Column1(s), after);
        QVERIFY(RecordStore::CommitAll());
        // Reads column 1 directly from the file; it must match memory.
        QCOMPARE(test::FileColumn(p), after);
        // The file takes further writes.
        QVERIFY(s.setCell(s.rowCount(), 2, QStringLiteral("z")));
        QVERIFY(RecordStore::CommitAll());
        QCOMPARE(ui->messages.size(), 1);
    }

    // The writes of a handler reach the file before it waits in a modal loop, or while it goes
    // on in a long loop that lets no event through.
    void noTransactionOutlivesTheHandlerTurn()
    {
        const QString p = make("turns.edb", {"a"});
        DataSource s;
        QVERIFY(s.bind(p));
        s.setCell(1, 1, QStringLiteral("modal"));
        QStringList seenInModal;
        QEventLoop modal;
        // This timer runs inside the nested loop. The "modal" write must already be on disk by
        // then.
        QTimer::singleShot(20, &modal, [&] { seenInModal = test::FileColumn(p); modal.quit(); });
        modal.exec();
        QCOMPARE(seenInModal, QStringList({"modal"}));

        s.setCell(1, 1, QStringLiteral("loop"));
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < RecordStore::kMaxTransactionMs + 300) s.cell(1, 1); // no events
        QCOMPARE(test::FileColumn(p), QStringList({"loop"}));
    }

    void writesIntoAFileReplacedMeanwhileAreReported()
    {
        ScopedScriptedUi ui;
        const QString p = make("swapped.edb", {"old"});
        DataSource s;
        QVERIFY(s.bind(p));
        s.setCell(1, 1, QStringLiteral("lost"));
        make("swap-in.edb", {"new"});
        // std::rename swaps the file in place while the source holds an uncommitted "lost".
        QVERIFY(std::rename(QFile::encodeName(file("swap-in.edb")).constData(), QFile::encodeName(p).constData()) == 0);
        // The commit fails with one message naming the file. Afterwards memory and file both show
        // the replacement's rows.
        QVERIFY(!RecordStore::CommitAll());
        QCOMPARE(ui->messages.size(), 1);
        QVERIFY(ui->messages[0].contains(QStringLiteral("swapped.edb")));
        QCOMPARE(Column1(s), QStringList({"new"}));
        QCOMPARE(test::FileColumn(p), QStringList({"new"}));
    }

    // A reload that meets another workstation's lock (a long write) keeps the rows it had, never
    // takes the file as damaged, and loads the file at the next look once the lock is gone.
    void reloadMeetingALockKeepsTheRows()
    {
        ScopedScriptedUi ui;
        const QString p = make("locked-reload.edb", {"a", "b"});
        DataSource s;
        QVERIFY(s.bind(p));
        sqlite3 *peer = nullptr;
        QCOMPARE(sqlite3_open_v2(p.toUtf8().constData(), &peer, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        // Another connection holds an exclusive lock with an update not yet committed.
        QCOMPARE(sqlite3_exec(peer, "BEGIN EXCLUSIVE; UPDATE data SET f1='B' WHERE f1='b'", nullptr, nullptr, nullptr), SQLITE_OK);
        // The reload cannot read the file, so it keeps the rows it had.
        RecordStore::ReloadAll();
        QCOMPARE(Column1(s), QStringList({"a", "b"}));
        QCOMPARE(sqlite3_exec(peer, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(peer);
        // With the lock gone, the next user action loads the committed "B".
        RecordStore::NoteUserAction();
        QCOMPARE(Column1(s), QStringList({"a", "B"}));
        QVERIFY(s.setCell(1, 1, QStringLiteral("A")));
        QVERIFY(RecordStore::CommitAll());
        QCOMPARE(test::FileColumn(p), QStringList({"A", "B"}));
        // Meeting the lock produces no message.
        QCOMPARE(ui->messages, QStringList());
    }

    // A read of a loaded file that fails (here its change rows cannot be read) shows no rows; once
    // the file reads again, the next look loads it whole: a booking never sees the emptied rows.
    void failedReadOfALoadedFileIsLoadedWholeAgain()
    {
        ScopedScriptedUi ui;
        const QString p = make("failed-read.edb", {"a", "b"});
        DataSource s;
        QVERIFY(s.bind(p));
        auto peer = [&](const char *sql) {
            sqlite3 *db = nullptr;
            QCOMPARE(sqlite3_open_v2(p.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
            QCOMPARE(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
        };
        // Renaming the changes table makes the store's read of the loaded file fail.
        peer("ALTER TABLE changes RENAME TO changes_away");
        RecordStore::NoteUserAction();
        QCOMPARE(Column1(s), QStringList());
        peer("ALTER TABLE changes_away RENAME TO changes");
        RecordStore::NoteUserAction();
        {
            // The reads and writes inside this scope form one user action, committed explicitly.
            UserAction action({&s});
            QCOMPARE(s.findFirst(1, QStringLiteral("b")), 2);
            QVERIFY(s.setCell(2, 2, QStringLiteral("kept")));
            QVERIFY(action.commit());
        }
        QCOMPARE(Column1(s), QStringList({"a", "b"}));
        // Row 1's column 2 stays empty and row 2's holds "kept", so the rows were not lost.
        QCOMPARE(test::FileColumn(p, 2), QStringList({"", "kept"}));
    }

    void sourceOnAMissingFileKeepsNothing()
    {
        ScopedScriptedUi ui;
        const QString p = file("later.edb");
        DataSource s;
        // A source can be created on a file that does not exist yet.
        QVERIFY(!s.bind(p));
        QCOMPARE(s.appendRows(2), 0);
        QVERIFY(!s.setCell(1, 1, QStringLiteral("x")));
        QCOMPARE(s.rowCount(), 0);
        // Both refused writes fall within one action and give one message.
        QCOMPARE(ui->messages.size(), 1); // once for the action
        QVERIFY(ui->messages[0].contains(QStringLiteral("later.edb")));
        // The file appears: the next user action sees it and writes into it.
        make("later.edb", {"k"});
        // The next user action finds the new file and binds to it.
        RecordStore::NoteUserAction();
        QVERIFY(s.isBound());
        QCOMPARE(Column1(s), QStringList({"k"}));
        QVERIFY(s.setCell(s.appendRows(1), 1, QStringLiteral("m")));
        QVERIFY(RecordStore::CommitAll());
        QCOMPARE(test::FileColumn(p), QStringList({"k", "m"}));
    }

    void killedWriterLeavesWholeRecords_data()
    {
        QTest::addColumn<int>("batch");
        QTest::newRow("one record per commit") << 1;
        QTest::newRow("25 records per commit") << 25;
    }
    void killedWriterLeavesWholeRecords()
    {
        QFETCH(int, batch);
        const QString p = file(QStringLiteral("killed%1.edb").arg(batch));
        QVERIFY(RecordStore::Create(p, Fields(5)));
        QProcess child;
        // Runs this same program as the writer child; see main.
        child.start(QCoreApplication::applicationFilePath(), {"--writer", p, QString::number(batch)});
        QVERIFY(child.waitForStarted());
        while (!child.canReadLine()) QVERIFY(child.waitForReadyRead(20000));
        // An extra random 150-250 ms makes the kill land at varying points in a batch.
        QTest::qWait(150 + QRandomGenerator::global()->bounded(100));
        child.kill();
        child.waitForFinished();

        DataSource s;
        QVERIFY(s.bind(p));
        const int n = s.rowCount();
        QVERIFY(n >= batch * 20);
        // Each commit adds batch rows, so a count that is not a multiple would mean a torn
        // transaction. With batch 1 this always holds.
        QCOMPARE(n % batch, 0); // only whole transactions
        // Rows must run in order r1..rn, each one whole.
        for (int r = 1; r <= n; ++r) {
            const QString token = QStringLiteral("r%1").arg(r);
            for (int c = 1; c <= 4; ++c) QCOMPARE(s.cell(r, c), token);
            QVERIFY(s.cell(r, 5).startsWith(token + "x"));
        }
        // Still writable after the crash.
        QVERIFY(s.appendRows(1));
        QVERIFY(RecordStore::CommitAll());
    }

    void twoProcessesSeeEachOthersWrites()
    {
        const QString p = make("peer.edb", {"k1", "k2"});
        DataSource s;
        QVERIFY(s.bind(p));
        QProcess peer;
        peer.start(QCoreApplication::applicationFilePath(), {"--peer", p});
        QVERIFY(peer.waitForStarted());
        // Sends one command and waits up to 20 s at a time for a reply line. Gives an empty string
        // on a timeout.
        auto ask = [&](const char *cmd) {
            peer.write(QByteArray(cmd) + "\n");
            while (!peer.canReadLine())
                if (!peer.waitForReadyRead(20000)) return QString();
            return QString::fromUtf8(peer.readLine()).trimmed();
        };

        QCOMPARE(ask("append"), QStringLiteral("k1,k2,peer"));
        // This source does not see the peer's row until a user action is noted here.
        QCOMPARE(s.rowCount(), 2); // not before the next user action
        RecordStore::NoteUserAction();
        QCOMPARE(Column1(s), QStringList({"k1", "k2", "peer"}));

        s.setCell(s.appendRows(1), 1, QStringLiteral("mine"));
        RecordStore::CommitAll();
        // "look" is not a known command, so the peer only reloads and reports.
        QCOMPARE(ask("look"), QStringLiteral("k1,k2,peer,mine"));

        // The peer deletes row 1 (k1), shifting "mine" to row 3 on this side.
        QCOMPARE(ask("delete1"), QStringLiteral("k2,peer,mine"));
        RecordStore::NoteUserAction();
        QCOMPARE(s.findFirst(1, QStringLiteral("mine")), 3);
        QCOMPARE(s.cell(1, 1), QStringLiteral("k2"));

        // Closing stdin ends the peer's read loop, so it exits with 0.
        peer.closeWriteChannel();
        QVERIFY(peer.waitForFinished());
        QCOMPARE(peer.exitCode(), 0);
    }
};

int main(int argc, char **argv)
{
    // Child modes used by the multi-process tests. They run without the test harness and return
    // their own exit codes.
    if (argc >= 4 && qstrcmp(argv[1], "--writer") == 0) {
        QCoreApplication app(argc, argv);
        return RunWriter(QString::fromLocal8Bit(argv[2]), atoi(argv[3]));
    }
    if (argc >= 3 && qstrcmp(argv[1], "--peer") == 0) {
        QCoreApplication app(argc, argv);
        return RunPeer(QString::fromLocal8Bit(argv[2]));
    }
    // With no mode flag, the program runs the tests.
    QCoreApplication app(argc, argv);
    TstRecordStore t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_recordstore.moc"
