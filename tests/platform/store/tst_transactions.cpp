// One user action as one transaction over several record files: whole or nothing (also when the
// process is killed or the disk fills), no lost update between workstations, a peer's change
// picked up row by row, damaged files refused. Other processes are copies of this program
// started with --book (a workstation booking slips until killed or done).
#include "support/books/BooksFixture.h"
#include "support/books/PeerFile.h"

#include "core/books/PartnerAccounts.h"
#include "core/books/SlipNumbers.h"
#include "core/books/Stock.h"
#include "core/state/Columns.h"
#include "platform/store/DataSource.h"
#include "platform/store/RecordStore.h"
#include "platform/store/Text.h"
#include "platform/store/UserAction.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QtTest>
#include <sqlite3.h>
#include <sys/mount.h>

#include <cmath>

using namespace orv;

namespace {
const QString kSlipKind = QStringLiteral("入库");
const QStringList kItems{"I1", "I2", "I3"};

// One stock-in slip of three lines over five files: slip rows, batches, item stock, the
// supplier's account and the slip counter; every third one (when reversing) takes one back from
// a batch that holds some, which may empty and delete the batch row. False when the action did
// not commit.
bool BookSlip(QRandomGenerator &rng, bool reversing = false)
{
    Globals &g = G();
    UserAction action({g.data.stockInSource, g.data.batchSource, g.data.stockSource, g.data.customerSource, g.data.settingsSource});
    if (!action.ok()) return false;
    const QString number = TakeSlipNumber(kSlipKind);
    if (number.isEmpty()) return false;
    const bool reversal = reversing && rng.bounded(3) == 0;
    double amount = 0;
    for (int line = 0; line < 3; ++line) {
        const QString item = kItems[int(rng.bounded(qint64(kItems.size())))];
        const QString batch = QStringLiteral("B%1").arg(rng.bounded(3));
        int quantity = 1 + int(rng.bounded(5));
        if (reversal) // read under the action's lock: what the batch holds now
            quantity = BatchQuantity(item, batch) == QLatin1String("null") || TakeFromBatch(item, batch, "1") != 1 ? 0 : -1;
        else
            AddToBatch(item, batch, QString::number(quantity), QStringLiteral("2"));
        RecalcItemStock(item);
        // Appended as the booking appends, without reading the slip file.
        QStringList cells(StockInCol::count);
        cells[StockInCol::slipNumber - 1] = number;
        cells[StockInCol::itemNumber - 1] = item;
        cells[StockInCol::quantity - 1] = QString::number(quantity);
        cells[StockInCol::batchNumber - 1] = batch;
        if (!g.data.stockInSource->appendRow(cells)) return false;
        amount += quantity * 2;
    }
    BookPartnerSlip(QStringLiteral("供方"), PartnerBusiness::Purchase, amount, 1);
    return action.commit();
}

double Sum(DataSource *s, int col, int keyCol = 0, const QString &key = QString())
{
    double total = 0;
    for (int r = 1; r <= s->rowCount(); ++r)
        if (!keyCol || s->cell(r, keyCol) == key) total += ToNumber(s->cell(r, col));
    return total;
}

// Every slip has all of its effects or none: each item's stock is the sum of its batches, the
// batches hold what the slip lines brought, the supplier's count, payable and the counter follow
// the slips. The number of whole slips.
int CheckBooks()
{
    Globals &g = G();
    RecordStore::NoteUserAction();
    for (const QString &item : kItems) {
        const int row = g.data.stockSource->findFirst(StockCol::itemNumber, item);
        if (std::fabs(ToNumber(g.data.stockSource->cell(row, StockCol::quantity)) - Sum(g.data.batchSource, BatchCol::quantity, BatchCol::itemNumber, item)) > 1e-6)
            return -1;
        if (std::fabs(Sum(g.data.stockInSource, StockInCol::quantity, StockInCol::itemNumber, item)
                      - Sum(g.data.batchSource, BatchCol::quantity, BatchCol::itemNumber, item)) > 1e-6)
            return -2;
    }
    QSet<QString> numbers;
    for (int r = 1; r <= g.data.stockInSource->rowCount(); ++r) numbers << g.data.stockInSource->cell(r, StockInCol::slipNumber);
    if (g.data.stockInSource->rowCount() != 3 * numbers.size()) return -3; // a slip with lines missing, or a number shared
    const int partner = g.data.customerSource->findFirst(PartnerCol::shortName, QStringLiteral("供方"));
    if (ToNumber(g.data.customerSource->cell(partner, PartnerCol::supplyCount)) != numbers.size()) return -4;
    if (std::fabs(ToNumber(g.data.customerSource->cell(partner, PartnerCol::payable)) - 2 * Sum(g.data.stockInSource, StockInCol::quantity)) > 1e-6)
        return -5;
    if (ToNumber(g.data.settingsSource->cell(1, SettingsCol::stockInCounter)) != numbers.size()) return -6;
    return int(numbers.size());
}

// Child: a workstation on the folder booking `count` slips (0: until killed).
int RunBooker(const QString &folder, int count, quint32 seed)
{
    QDir::setCurrent(folder);
    ResetGlobals();
    SharedSources units;
    BindDataFiles(units);
    ScopedScriptedPrompts prompts;
    QRandomGenerator rng(seed);
    std::puts("ready");
    std::fflush(stdout);
    int booked = 0;
    for (int i = 0; count == 0 || i < count; ++i) {
        RecordStore::NoteUserAction();
        if (BookSlip(rng, true)) ++booked;
    }
    return booked == count ? 0 : 3;
}

QString LibPath(const QString &name) { return QDir::current().filePath(QStringLiteral("lib/") + name); }
} // namespace

class TstTransactions : public QObject {
    Q_OBJECT

    // Items, their stock rows and the supplier of the slips.
    static void SeedBooks()
    {
        for (const QString &item : kItems) test::Fixture::addRow(G().data.stockSource, {item});
        test::Fixture::addRow(G().data.customerSource, {QStringLiteral("供方")});
        QVERIFY(RecordStore::CommitAll());
    }

private slots:
    void actionIsWholeOrNothing_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<bool>("booked");
        QTest::newRow("committed") << "commit" << true;
        QTest::newRow("scope left without commit") << "leave" << false;
        QTest::newRow("a write refused midway") << "refused" << false;
    }
    void actionIsWholeOrNothing()
    {
        QFETCH(QString, ending);
        QFETCH(bool, booked);
        test::Fixture fx;
        SeedBooks();
        if (ending == QLatin1String("refused"))
            test::PeerExec(LibPath("供应商.edb"), "CREATE TRIGGER full BEFORE UPDATE ON data BEGIN SELECT RAISE(ABORT, 'full'); END;");
        Globals &g = G();
        QSignalSpy resets(g.data.batchSource, &DataSource::modelReset);
        {
            UserAction action({g.data.stockInSource, g.data.batchSource, g.data.stockSource, g.data.customerSource, g.data.settingsSource});
            QVERIFY(action.ok());
            QCOMPARE(TakeSlipNumber(kSlipKind), QStringLiteral("R050315") + QStringLiteral("00000"));
            QCOMPARE(AddToBatch("I1", "B1", "5", "2"), 1);
            RecalcItemStock("I1");
            const int r = g.data.stockInSource->appendRows(3);
            for (int line = 0; line < 3; ++line) {
                g.data.stockInSource->setCell(r + line, StockInCol::slipNumber, "R1");
                g.data.stockInSource->setCell(r + line, StockInCol::itemNumber, kItems[line]);
                g.data.stockInSource->setCell(r + line, StockInCol::quantity, "0");
            }
            {
                // A nested scope joins the outer action; leaving it decides nothing.
                UserAction inner({g.data.batchSource});
                QCOMPARE(TakeFromBatch("I1", "B1", "5"), 1); // empties the batch: its row goes
                QCOMPARE(AddToBatch("I1", "B2", "4", "2"), 1);
            }
            RecalcItemStock("I1");
            g.data.stockInSource->setCell(r, StockInCol::quantity, "4");
            BookPartnerSlip(QStringLiteral("供方"), PartnerBusiness::Purchase, 8, 1);
            if (ending != QLatin1String("leave")) QCOMPARE(action.commit(), booked);
        }
        QCOMPARE(fx.ui().messages.size(), ending == QLatin1String("refused") ? 1 : 0);
        if (ending == QLatin1String("refused")) QVERIFY(fx.ui().messages[0].contains(QStringLiteral("供应商.edb")));
        QCOMPARE(resets.count(), 0); // rolled back row by row
        QCOMPARE(CheckBooks(), booked ? 1 : 0);
        // The files as another process reads them.
        QCOMPARE(test::FileCell(LibPath("库存库.edb"), 1, StockCol::quantity), booked ? QStringLiteral("4") : QString());
        QCOMPARE(test::FileCell(LibPath("设置文件.edb"), 1, SettingsCol::stockInCounter), booked ? QStringLiteral("1") : QString());
        QCOMPARE(test::FileCell(LibPath("批号库.edb"), 1, BatchCol::batchNumber), booked ? QStringLiteral("B2") : QString());
        QCOMPARE(G().data.batchSource->rowCount(), booked ? 1 : 0);
        // The files take the next action.
        QRandomGenerator rng(1);
        if (ending == QLatin1String("refused")) test::PeerExec(LibPath("供应商.edb"), "DROP TRIGGER full;");
        QVERIFY(BookSlip(rng));
        QCOMPARE(CheckBooks(), booked ? 2 : 1);
    }

    // A peer's commit just before our action, and just after our commit, both reach memory.
    void peerCommitsAroundAnActionAreKept()
    {
        test::Fixture fx;
        SeedBooks();
        DataSource *s = G().data.stockSource;
        const QString file = LibPath("库存库.edb");
        RecordStore::NoteUserAction();
        QCOMPARE(s->cell(1, StockCol::quantity), QString());
        test::PeerExec(file, "UPDATE data SET 数量='10' WHERE rowid=1");
        {
            // No user action noted: only taking the lock brings the peer's 10.
            UserAction action({s});
            QVERIFY(action.ok());
            s->setCell(1, StockCol::quantity, Plain(ToNumber(s->cell(1, StockCol::quantity)) + 1));
            QVERIFY(action.commit());
        }
        test::PeerExec(file, "UPDATE data SET 名称='peer' WHERE rowid=1");
        QCOMPARE(test::FileCell(file, 1, StockCol::quantity), QStringLiteral("11"));
        RecordStore::NoteUserAction();
        QCOMPARE(s->cell(1, StockCol::itemName), QStringLiteral("peer"));
        QCOMPARE(s->cell(1, StockCol::quantity), QStringLiteral("11"));
        // A write outside any action (committed at the next turn) also writes on the peer's state.
        test::PeerExec(file, "DELETE FROM data WHERE rowid=1");
        QVERIFY(!s->setCell(1, StockCol::quantity, "5")); // the row the caller saw is gone: refused
        QCOMPARE(fx.ui().messages.size(), 1);
        QVERIFY(RecordStore::CommitAll());
        QCOMPARE(s->rowCount(), 2);
        QCOMPARE(s->cell(1, StockCol::itemNumber), QStringLiteral("I2"));
    }

    // A peer's change reaches memory as the rows it changed; the view is not reset.
    void peerChangesArriveRowByRow()
    {
        test::Fixture fx;
        SeedBooks();
        DataSource *s = G().data.stockSource;
        const QString file = LibPath("库存库.edb");
        RecordStore::NoteUserAction();
        QCOMPARE(s->findFirst(StockCol::itemNumber, "I3"), 3);
        QSignalSpy resets(s, &DataSource::modelReset), cells(s, &DataSource::cellChanged),
            removed(s, &DataSource::rowsRemoved), added(s, &DataSource::rowsInserted);
        test::PeerExec(file, "UPDATE data SET 数量='7' WHERE rowid=3; DELETE FROM data WHERE rowid=1;"
                       "INSERT INTO data(库存编号) VALUES('I4'); UPDATE data SET 名称='x' WHERE rowid=2");
        RecordStore::NoteUserAction();
        QCOMPARE(test::Column(s, StockCol::itemNumber), (QStringList{"I2", "I3", "I4"}));
        QCOMPARE(s->cell(2, StockCol::quantity), QStringLiteral("7"));
        QCOMPARE(s->findFirst(StockCol::itemNumber, "I3"), 2);
        QCOMPARE(s->findFirst(StockCol::itemNumber, "I4"), 3);
        QCOMPARE(s->findFirst(StockCol::itemNumber, "I1"), 0);
        QCOMPARE(resets.count(), 0);
        QCOMPARE(removed.count(), 1);
        QCOMPARE(added.count(), 1);
        QCOMPARE(cells.count(), 3);
        // A content copied in wholesale (a restore) is loaded whole.
        test::PeerExec(file, "DELETE FROM data; UPDATE epoch SET v = v + 1; INSERT INTO data(库存编号) VALUES('R')");
        RecordStore::NoteUserAction();
        QCOMPARE(test::Column(s, StockCol::itemNumber), QStringList{"R"});
    }

    // Killed at random moments, a workstation leaves every file as before or as after each slip.
    void killedBookerLeavesWholeSlips()
    {
        test::Fixture fx;
        SeedBooks();
        int slips = 0;
        for (int round = 0; round < 12; ++round) {
            QProcess child;
            child.start(QCoreApplication::applicationFilePath(), {"--book", fx.folder(), "0", QString::number(round + 1)});
            QVERIFY(child.waitForStarted());
            QVERIFY(child.waitForReadyRead(20000));
            QTest::qWait(20 + QRandomGenerator::global()->bounded(100));
            child.kill();
            child.waitForFinished();
            const int now = CheckBooks();
            QVERIFY2(now >= slips, qPrintable(QStringLiteral("round %1: check %2").arg(round).arg(now)));
            slips = now;
        }
        QVERIFY(slips > 0);
        QRandomGenerator rng(7);
        QVERIFY(BookSlip(rng)); // the files take writes after the kills
        QCOMPARE(CheckBooks(), slips + 1);
    }

    // Two workstations booking and reversing at once: no slip lost, no number shared.
    void twoBookersLoseNothing()
    {
        test::Fixture fx;
        SeedBooks();
        constexpr int kEach = 25;
        QProcess a, b;
        a.start(QCoreApplication::applicationFilePath(), {"--book", fx.folder(), QString::number(kEach), "11"});
        b.start(QCoreApplication::applicationFilePath(), {"--book", fx.folder(), QString::number(kEach), "12"});
        QVERIFY(a.waitForFinished(60000));
        QVERIFY(b.waitForFinished(60000));
        QCOMPARE(a.exitCode(), 0);
        QCOMPARE(b.exitCode(), 0);
        QCOMPARE(CheckBooks(), 2 * kEach);
    }

    void damagedFileIsRefused_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("pages overwritten") << "pages";
        QTest::newRow("empty file") << "empty";
        QTest::newRow("no record file") << "text";
        QTest::newRow("another layout") << "layout";
    }
    void damagedFileIsRefused()
    {
        QFETCH(QString, damage);
        QTemporaryDir dir;
        const QString p = dir.filePath("x.edb");
        QVERIFY(RecordStore::Create(p, {{"f1", FieldKind::Text}, {"f2", FieldKind::Text}}));
        {
            auto t = RecordStore::Open(p);
            const QString filler(200, QLatin1Char('y'));
            for (int i = 0; i < 600; ++i) t->setCell(t->appendRows(1), 2, filler + QString::number(i));
            QVERIFY(t->commit());
        }
        QFile f(p);
        if (damage == QLatin1String("pages")) {
            QVERIFY(f.open(QIODevice::ReadWrite));
            f.seek(f.size() / 2);
            f.write(QByteArray(4096 * 3, '\x5a'));
        } else if (damage == QLatin1String("empty")) {
            QVERIFY(f.resize(0));
        } else if (damage == QLatin1String("text")) {
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("not a record file\n");
        } else {
            test::PeerExec(p, "ALTER TABLE data ADD COLUMN extra TEXT");
        }
        f.close();
        QVERIFY(!RecordStore::Check(p).isEmpty());
        QString why;
        QVERIFY(!RecordStore::Open(p, &why));
        QVERIFY(!why.isEmpty());
        DataSource s;
        QVERIFY(!s.bind(p));
        QCOMPARE(s.rowCount(), 0);
    }

    // A disk that fills (or is read-only) during an action: reported once, nothing booked.
    void fullOrReadOnlyDiskRollsBackWhole_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("full") << false;
        QTest::newRow("read-only") << true;
    }
    void fullOrReadOnlyDiskRollsBackWhole()
    {
        QFETCH(bool, readOnly);
        QTemporaryDir mountPoint;
        const QByteArray mp = QFile::encodeName(mountPoint.path());
        if (::mount("orvane-test", mp.constData(), "tmpfs", 0, "size=2m") != 0)
            QSKIP("mounting a small tmpfs is not permitted here; full-disk case not run");
        struct Unmount {
            QByteArray at;
            ~Unmount() { ::umount2(at.constData(), MNT_DETACH); }
        } unmount{mp};
        {
            test::Fixture fx;
            SeedBooks();
            // The installation onto the small disk.
            QVERIFY(QDir().mkpath(mountPoint.filePath("lib")));
            for (const QString &name : QDir(fx.path("lib")).entryList({"*.edb"}, QDir::Files))
                QVERIFY(QFile::copy(fx.path("lib/" + name), mountPoint.filePath("lib/" + name)));
            QDir::setCurrent(mountPoint.path());
            if (readOnly) {
                QCOMPARE(::mount("orvane-test", mp.constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=2m"), 0);
                fx.bind(); // said when bound, and again when an action would write
                QCOMPARE(fx.ui().messages.size(), 1);
                QVERIFY(fx.ui().messages.takeFirst().contains(QStringLiteral("只读")));
            } else {
                fx.bind(); // leave a few pages free
                QFile fill(mountPoint.filePath("fill"));
                QVERIFY(fill.open(QIODevice::WriteOnly));
                const QByteArray block(4096, 'f');
                while (fill.write(block) == block.size() && fill.flush()) {}
                fill.close();
                fill.resize(std::max<qint64>(0, fill.size() - 6 * 4096));
            }
            Globals &g = G();
            {
                UserAction action({g.data.stockInSource, g.data.batchSource, g.data.stockSource, g.data.customerSource, g.data.settingsSource});
                if (action.ok()) {
                    TakeSlipNumber(kSlipKind);
                    const QString filler(500, QLatin1Char('z'));
                    for (int i = 0; i < 200; ++i) {
                        AddToBatch(kItems[i % 3], "B" + QString::number(i), "1", "2");
                        const int r = g.data.stockInSource->appendRows(1);
                        g.data.stockInSource->setCell(r, StockInCol::remark, filler);
                    }
                    for (const QString &item : kItems) RecalcItemStock(item);
                    QVERIFY(!action.commit());
                }
            }
            QCOMPARE(fx.ui().messages.size(), 1);
            QVERIFY2(fx.ui().messages[0].contains(readOnly ? QStringLiteral("（文件夹只读）") : QStringLiteral("磁盘已满")),
                     qPrintable(fx.ui().messages[0]));
            QCOMPARE(CheckBooks(), 0);
            QCOMPARE(g.data.batchSource->rowCount(), 0);
            QCOMPARE(test::FileCell(LibPath("设置文件.edb"), 1, SettingsCol::stockInCounter), QString());
            for (const QString &name : QDir("lib").entryList({"*.edb"}, QDir::Files)) QVERIFY(RecordStore::Check(LibPath(name)).isEmpty());
        }
    }

    // A record file that is itself read-only, in a folder that can be written: the action is
    // refused whole and the message names that file as read-only, not the folder.
    void readOnlyFileIsNamedAsSuch()
    {
        test::Fixture fx(false);
        const QByteArray file = QFile::encodeName(QFileInfo(LibPath("批号库.edb")).absoluteFilePath());
        if (::mount(file.constData(), file.constData(), nullptr, MS_BIND, nullptr) != 0)
            QSKIP("bind mounts are not permitted here; read-only file case not run");
        struct Unmount {
            QByteArray at;
            ~Unmount() { ::umount2(at.constData(), MNT_DETACH); }
        } unmount{file};
        QCOMPARE(::mount(nullptr, file.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0);
        fx.bind();
        QCOMPARE(fx.ui().messages, QStringList()); // the folder can be written
        SeedBooks();
        Globals &g = G();
        {
            UserAction action({g.data.stockSource, g.data.batchSource, g.data.stockInSource});
            if (action.ok()) {
                AddToBatch("I1", "B1", "5", "2");
                RecalcItemStock("I1");
                g.data.stockInSource->setCell(g.data.stockInSource->appendRows(1), StockInCol::itemNumber, "I1");
                QVERIFY(!action.commit());
            }
        }
        QCOMPARE(fx.ui().messages, QStringList{"数据文件不能写入（文件只读），数据未能保存！\n批号库.edb"});
        QCOMPARE(g.data.batchSource->rowCount(), 0);
        QCOMPARE(g.data.stockInSource->rowCount(), 0);
        QCOMPARE(test::FileCell(LibPath("库存库.edb"), 1, StockCol::quantity), QString());
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc >= 5 && qstrcmp(argv[1], "--book") == 0)
        return RunBooker(QString::fromLocal8Bit(argv[2]), atoi(argv[3]), quint32(atoi(argv[4])));
    TstTransactions t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_transactions.moc"
