#include "support/books/BooksFixture.h"
#include "support/books/PeerFile.h"

#include "core/books/Backup.h"
#include "core/state/Columns.h"
#include "core/state/Schema.h"
#include "platform/store/Files.h"
#include "platform/store/RecordStore.h"

#include <QtTest>
#include <sqlite3.h>
#include <sys/mount.h>

#include <iostream>

using namespace orv;

namespace {

// Every file of a folder with its bytes (hidden files and folders apart).
QMap<QString, QByteArray> Snapshot(const QString &folder)
{
    RecordStore::CommitAll();
    QMap<QString, QByteArray> out;
    for (const QString &name : QDir(folder).entryList(QDir::Files)) {
        QFile f(QDir(folder).filePath(name));
        if (f.open(QIODevice::ReadOnly)) out.insert(name, f.readAll());
    }
    return out;
}

// What a folder holds besides its files: nothing once a backup or restore is over.
QStringList Leftovers(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
        .filter(QRegularExpression(QStringLiteral("^\\.")));
}

// Rows of a long last cell into a record file, through another connection (pages of old rows).
void FillRows(const QString &path, const QByteArray &key, int rows)
{
    const auto &fields = FindSchema(QFileInfo(path).completeBaseName())->fields;
    test::PeerExec(path, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + QByteArray::number(rows)
                             + ") INSERT INTO data(\"" + fields.first().name.toUtf8() + "\", \"" + fields.last().name.toUtf8()
                             + "\") SELECT '" + key + "', printf('%0400d', i) FROM n");
}

qint64 FolderBytes(const QString &folder)
{
    qint64 n = 0;
    for (const QFileInfo &f : QDir(folder).entryInfoList(QDir::Files)) n += f.size();
    return n;
}

QString StockQuantityField() { return FindSchema(QStringLiteral("库存库"))->fields[StockCol::quantity - 1].name; }

// Child process: another workstation booking a slip every few milliseconds, each one stock-in line and the
// stock of I1 set to the count of lines, in one commit over the two files.
int KeepBooking(const QString &lib)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QDir(lib).filePath(QStringLiteral("入库记录.edb")).toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return 2;
    sqlite3_busy_timeout(db, 20000);
    const QByteArray attach = "ATTACH DATABASE '" + QDir(lib).filePath(QStringLiteral("库存库.edb")).toUtf8() + "' AS s";
    if (sqlite3_exec(db, attach.constData(), nullptr, nullptr, nullptr) != SQLITE_OK) return 3;
    const QByteArray book = "BEGIN IMMEDIATE; INSERT INTO main.data(流水号) VALUES('R1');"
                            "UPDATE s.data SET \"" + StockQuantityField().toUtf8() + "\"=(SELECT count(*) FROM main.data) WHERE 库存编号='I1';"
                            "COMMIT;";
    for (int n = 0;; ++n) {
        if (sqlite3_exec(db, book.constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            continue;
        }
        if (n == 0) std::cout << "ready" << std::endl;
        QThread::msleep(5);
    }
}

// Child process: the quick backup of the program in folder, to be killed on its way.
int Backup(const QString &folder)
{
    QDir::setCurrent(folder);
    G().session.workFolder = CurrentFolder();
    const CopyCount c = BackupLibFiles();
    return c.failed == 0 ? 0 : 1;
}

} // namespace

class TstBackupCopies : public QObject {
    Q_OBJECT
private slots:
    // Another workstation books slips (a line and the stock it moves, in one commit) all through
    // the backup: the backup holds the stock of exactly the lines it holds.
    void backupIsOfOneMomentWhileAnotherWorkstationWrites()
    {
        test::Fixture fx;
        test::Fixture::addRow(G().data.stockSource, {"I1", "A", "0"});
        RecordStore::CommitAll();
        QVERIFY(QDir().mkdir(fx.path("backup")));
        FillRows(fx.path("lib/入库记录.edb"), "R0", 3000); // a slip file that takes a while to copy
        test::PeerExec(fx.path("lib/库存库.edb"), "UPDATE data SET \"" + StockQuantityField().toUtf8() + "\"='3000' WHERE 库存编号='I1'");
        QProcess peer;
        const auto stop = qScopeGuard([&] {
            peer.kill();
            peer.waitForFinished();
        });
        peer.start(QCoreApplication::applicationFilePath(), {"--keep-booking", fx.path("lib")});
        QVERIFY(peer.waitForReadyRead(10000));

        for (int i = 0; i < 3; ++i) {
            const CopyCount c = BackupLibFiles();
            QVERIFY2(c.failures.isEmpty(), qPrintable(c.failures.join(" / ")));
            QCOMPARE(c.copied, int(FindFiles(fx.path("lib"), "*").size()));
            const int lines = int(test::FileColumn(fx.path("backup/入库记录.edb")).size());
            QVERIFY(lines > 3000);
            QCOMPARE(test::FileCell(fx.path("backup/库存库.edb"), 1, StockCol::quantity), QString::number(lines));
            QCOMPARE(Leftovers(fx.path("backup")), QStringList());
        }
    }

    // Killed while copying: the previous backup stays as it was, byte for byte, and the next
    // backup (or restore) clears what the killed one left.
    void killedBackupLeavesThePreviousWhole()
    {
        test::Fixture fx;
        QVERIFY(QDir().mkdir(fx.path("backup")));
        QCOMPARE(BackupLibFiles().failed, 0);
        const auto before = Snapshot(fx.path("backup"));
        // The last file in name order large, so that the copying lasts.
        FillRows(fx.path("lib/领料申请.edb"), "L1", 60000);
        test::PeerExec(fx.path("lib/入库记录.edb"), "INSERT INTO data(流水号) VALUES('R9')");

        QProcess backup;
        backup.start(QCoreApplication::applicationFilePath(), {"--backup", fx.folder()});
        QVERIFY(backup.waitForStarted());
        QElapsedTimer wait;
        wait.start();
        const QDir stage(fx.path("backup/.orvane-staging"));
        while (stage.entryList(QDir::Files).size() < 2 && wait.elapsed() < 20000) QThread::usleep(200);
        backup.kill();
        QVERIFY(backup.waitForFinished());
        QCOMPARE(backup.exitStatus(), QProcess::CrashExit);
        QVERIFY(stage.exists() && !stage.exists(".whole")); // killed while copying
        QCOMPARE(Snapshot(fx.path("backup")), before);

        const CopyCount c = BackupLibFiles();
        QCOMPARE(c.failed, 0);
        QCOMPARE(Leftovers(fx.path("backup")), QStringList());
        QCOMPARE(test::FileColumn(fx.path("backup/入库记录.edb")), QStringList{"R9"});
        QCOMPARE(test::FileColumn(fx.path("backup/领料申请.edb")).size(), 60000);
    }

    // Killed after every copy was staged sound, while moving them in: the next use of the folder
    // (a restore here) moves in the rest first, and restores that backup whole.
    void killedWhileMovingInIsFinishedAtNextUse()
    {
        test::Fixture fx;
        QVERIFY(QDir().mkdir(fx.path("backup")));
        test::Fixture::addRow(G().data.stockSource, {"I1"});
        QCOMPARE(BackupLibFiles().failed, 0);
        const auto whole = Snapshot(fx.path("backup"));
        // What the kill left: two copies still staged (and marked whole), the others moved in over
        // an older backup's.
        const QDir stage(fx.path("backup/.orvane-staging"));
        QVERIFY(QDir().mkdir(stage.path()));
        for (const char *name : {"入库记录.edb", "库存库.edb"}) QVERIFY(QFile::rename(fx.path("backup/") + name, stage.filePath(name)));
        QFile(fx.path("backup/库存库.edb")).open(QIODevice::WriteOnly); // the older backup's copy
        QFile(stage.filePath(".whole")).open(QIODevice::WriteOnly);
        test::Fixture::addRow(G().data.stockSource, {"I2"});
        RecordStore::CommitAll();

        const CopyCount c = RestoreLibFiles();
        QCOMPARE(c.failures, QStringList());
        QCOMPARE(Snapshot(fx.path("backup")), whole);
        QCOMPARE(Leftovers(fx.path("backup")), QStringList());
        QCOMPARE(test::Column(G().data.stockSource, 1), QStringList{"I1"});
    }

    // The new copies need room beside the old ones: without it nothing is copied, the previous
    // backup stays whole and the message says so.
    void fullDiskLeavesThePreviousWhole()
    {
        test::Fixture fx;
        const QString backup = fx.path("backup");
        QVERIFY(QDir().mkdir(backup));
        const QByteArray mp = QFile::encodeName(backup);
        const QByteArray size = "size=" + QByteArray::number(FolderBytes(fx.path("lib")) * 2 + (1 << 20));
        if (::mount("orvane-test", mp.constData(), "tmpfs", 0, size.constData()) != 0)
            QSKIP("mounting a small tmpfs is not permitted here; full-disk case not run");
        struct Unmount {
            QByteArray at;
            ~Unmount() { ::umount2(at.constData(), MNT_DETACH); }
        } unmount{mp};
        QCOMPARE(BackupLibFiles().failed, 0);
        const auto before = Snapshot(backup);
        // The lib grown past the room left beside the old copies.
        FillRows(fx.path("lib/入库记录.edb"), "R1", int(DiskFreeKb(backup) * 1024 / 300));
        QVERIFY(FolderBytes(fx.path("lib")) > DiskFreeKb(backup) * 1024);

        BackupAllData();
        QCOMPARE(fx.ui().messages.size(), 1);
        QVERIFY2(fx.ui().messages[0].startsWith(QStringLiteral("0个文件被备份！\n磁盘空间不足：")), qPrintable(fx.ui().messages[0]));
        QVERIFY(fx.ui().messages[0].endsWith(QStringLiteral("原有的备份没有改动，仍是上次备份时的全部文件。")));
        QCOMPARE(Snapshot(backup), before);
        QCOMPARE(Leftovers(backup), QStringList());
    }

    // The super-journal of a multi-file commit killed midway is no record file: never copied into
    // a backup, never restored from a history folder.
    void superJournalsStayOut()
    {
        test::Fixture fx;
        QVERIFY(QDir().mkdir(fx.path("backup")));
        QVERIFY(QDir().mkdir(fx.path("hist")));
        const int files = int(QDir(fx.path("lib")).entryList(QDir::Files).size());
        for (const char *name : {"lib/入库记录.edb-mj0A1B2C93F", "hist/出库记录.edb-mj5D4E3F922"}) {
            QFile mj(fx.path(name));
            QVERIFY(mj.open(QIODevice::WriteOnly));
            mj.write(QFile::encodeName(fx.path("lib/入库记录.edb")) + '\0');
        }
        const CopyCount c = BackupLibFiles();
        QCOMPARE(c.copied, files);
        QVERIFY(!QFile::exists(fx.path("backup/入库记录.edb-mj0A1B2C93F")));

        QCOMPARE(CopyLibFilesInto(fx.path("hist"), true).copied, files);
        QVERIFY(RestoreHistoryFiles(fx.path("hist"), fx.path("lib")).ok);
        QVERIFY(!QFile::exists(fx.path("lib/出库记录.edb-mj5D4E3F922")));
    }
};

int main(int argc, char **argv)
{
    if (argc == 3 && QByteArray(argv[1]) == "--keep-booking") {
        QCoreApplication app(argc, argv);
        return KeepBooking(QString::fromLocal8Bit(argv[2]));
    }
    if (argc == 3 && QByteArray(argv[1]) == "--backup") {
        QCoreApplication app(argc, argv);
        return Backup(QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication app(argc, argv);
    TstBackupCopies test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_backupcopies.moc"
