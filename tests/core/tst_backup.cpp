#include "core/books/Backup.h"
#include "core/state/Columns.h"
#include "core/state/Schema.h"
#include "core/windows/BackupWindow.h"
#include "core/windows/SettingsWindow.h"
#include "platform/ui/DataSourceModel.h"
#include "platform/ui/DriveBox.h"
#include "platform/store/Files.h"
#include "platform/store/RecordStore.h"
#include "support/Fixture.h"
#include "support/books/PeerFile.h"

#include <QtTest>
#include <QtWidgets>
#include <cstdio>
#include <iostream>
#include <sqlite3.h>

using namespace orv;
using test::Find;
using orv::test::Column;

namespace {

const QString kRestoreQuestion = QStringLiteral("历史记录恢复将使数据库恢复到从前的记录，当前的数据库将彻底被刷新，还要继续吗？");

void WriteBytes(const QString &path, qint64 size, char fill = 'x')
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(size, fill));
}

// Every file of a folder with its bytes.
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

// A window over a fixture whose stock holds I1 and I2; the accepted restore does not end the test.
struct Window {
    test::Fixture fx;
    BackupWindow w;
    QWidget &u = w;
    int ended = 0;
    Window()
    {
        w.endProgram = [this] { ++ended; };
        for (const char *no : {"I1", "I2"}) test::Fixture::addRow(G().data.stockSource, {no, "A"});
        RecordStore::CommitAll();
    }
    int libFileCount() const { return QDir(fx.path("lib")).entryList(QDir::Files).size(); }
};

// Child process: opens a record file, prints its item numbers, waits for a line, prints them again.
int WatchRecordFile(const QString &path)
{
    DataSource source;
    if (!source.bind(path)) return 2;
    auto print = [&] { std::cout << Column(&source, 1).join(',').toStdString() << std::endl; };
    print();
    std::string line;
    std::getline(std::cin, line);
    RecordStore::NoteUserAction();
    print();
    return 0;
}


// Child process: a workstation that dies in the middle of a long write to a record file: it
// writes rows through a small page cache (so that pages of the unfinished write reach the file
// beside their journal) and waits to be killed.
int DieWriting(const QString &path)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return 2;
    const char *sql = "PRAGMA cache_size=8; BEGIN;"
                      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)"
                      " INSERT INTO data(流水号, 备注) SELECT 'C9', printf('%0400d', i) FROM n;";
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) return 3;
    std::cout << "ready" << std::endl;
    for (;;) QThread::sleep(1);
}
} // namespace

class TstBackup : public QObject {
    Q_OBJECT
private slots:
    void statisticsCountFilesAndBytes()
    {
        test::Fixture fx(false);
        QTemporaryDir other;
        QDir::setCurrent(other.path());
        QDir().mkdir("lib");
        for (const char *n : {"lib/a.edb", "lib/b.edb", "lib/c.edb"}) WriteBytes(n, 100);
        WriteBytes("lib/a.edt", 50);
        BackupWindow w;
        QWidget &u = w;
        QCOMPARE(Find<QLabel>(u, "标签1")->text(), "软件安装路径 = " + QDir::currentPath());
        QCOMPARE(Find<QLabel>(u, "标签3")->text(), QStringLiteral("数据库文件总数量 = 3 个"));
        QCOMPARE(Find<QLabel>(u, "标签4")->text(), QStringLiteral("数据库索引文件总数量 = 1 个"));
        QCOMPARE(Find<QLabel>(u, "标签5")->text(), QStringLiteral("数据报表文件总数量 = 0 个"));
        QCOMPARE(Find<QLabel>(u, "标签8")->text(), QStringLiteral("备份所需磁盘空间 = 350字节"));
        QCOMPARE(Find<QLabel>(u, "标签6")->text(), QStringLiteral("磁盘总空间 = %1 字节").arg(DiskTotalKb(".") * 1024));
        QVERIFY(Find<QLabel>(u, "标签7")->text().startsWith(QStringLiteral("磁盘剩余空间 = ")));
        QCOMPARE(G().backup.backupStartFolder, QDir::currentPath());
        QDir::setCurrent(fx.folder());
    }

    void quickBackup()
    {
        Window s;
        Find<QPushButton>(s.u, "按钮1")->click(); // no backup folder: nothing copied, the folder named
        QCOMPARE(s.fx.ui().messages.last(), QStringLiteral("0个文件被备份！\n文件夹不存在，%1个文件未能备份：\n%2")
                                                .arg(s.libFileCount()).arg(QDir(s.fx.path("backup")).absolutePath()));
        QDir().mkdir(s.fx.path("backup"));
        Find<QPushButton>(s.u, "按钮1")->click();
        QCOMPARE(s.fx.ui().messages.last(), QString::number(s.libFileCount()) + QStringLiteral("个文件被备份！"));
        DataSource copy;
        QVERIFY(copy.bind(s.fx.path("backup/库存库.edb")));
        QCOMPARE(Column(&copy, 1), (QStringList{"I1", "I2"}));
    }

    void quickRestoreShowsRestoredDataEverywhere()
    {
        Window s;
        QDir().mkdir(s.fx.path("backup"));
        G().data.settingsSource->setCell(1, 1, "旧单位");
        Find<QPushButton>(s.u, "按钮1")->click();
        SettingsWindow settings; // an open window with providers of its own
        Find<QLineEdit>(settings, "编辑框1")->setText("新单位");
        QFile::remove(s.fx.path("backup/车间库.edb"));          // missing from backup: skipped
        WriteBytes(s.fx.path("backup/产地.edb"), 300, '?');     // no record file: skipped
        WriteBytes(s.fx.path("backup/只在备份.edb"), 10);
        for (const char *no : {"I3", "I4"}) test::Fixture::addRow(G().data.stockSource, {no, "B"});
        test::Fixture::addRow(G().data.workshopSource, {"一车间"});
        test::Fixture::addRow(G().data.originSource, {"上海"});
        RecordStore::CommitAll();
        DataSourceModel view(G().data.stockSource); // what a grid of an open window shows
        QCOMPARE(view.rowCount(), 4);

        // A second program instance with the stock file open.
        QProcess other;
        other.start(QCoreApplication::applicationFilePath(), {"--watch", s.fx.path("lib/库存库.edb")});
        QVERIFY(other.waitForStarted());
        QVERIFY(other.waitForReadyRead(10000));
        QCOMPARE(other.readLine().trimmed(), QByteArray("I1,I2,I3,I4"));

        s.fx.ui().answers << 1;
        Find<QPushButton>(s.u, "按钮2")->click();
        QCOMPARE(s.fx.ui().captions.last(), QStringLiteral("提示"));
        QCOMPARE(G().data.stockSource->rowCount(), 4);

        QSignalSpy reset(&view, &QAbstractItemModel::modelReset);
        Find<QPushButton>(s.u, "按钮2")->click();
        // The copy that is no record file is refused and named; the live file stays.
        QCOMPARE(s.fx.ui().messages.last(), QString::number(s.libFileCount() - 2) + QStringLiteral("个文件被恢复！")
                                                + QStringLiteral("\n以下1个文件未能恢复（当前的文件保持不变）：\n产地.edb：文件已损坏"));
        QVERIFY(!reset.isEmpty());
        QCOMPARE(view.rowCount(), 2);
        QCOMPARE(Column(G().data.stockSource, 1), (QStringList{"I1", "I2"}));
        QCOMPARE(Find<QLineEdit>(settings, "编辑框1")->text(), QStringLiteral("旧单位"));
        QCOMPARE(Column(G().data.workshopSource, 1), QStringList{"一车间"});
        QCOMPARE(Column(G().data.originSource, 1), QStringList{"上海"});
        QVERIFY(!QFile::exists(s.fx.path("lib/只在备份.edb")));

        other.write("\n");
        QVERIFY(other.waitForReadyRead(10000));
        QCOMPARE(other.readLine().trimmed(), QByteArray("I1,I2"));
        QVERIFY(other.waitForFinished(10000));
        QCOMPARE(other.exitCode(), 0);

        // The restored file takes new writes as before.
        test::Fixture::addRow(G().data.stockSource, {"I5"});
        RecordStore::CommitAll();
        DataSource fresh;
        QVERIFY(fresh.bind(s.fx.path("lib/库存库.edb")));
        QCOMPARE(Column(&fresh, 1), (QStringList{"I1", "I2", "I5"}));
    }

    // A restore while some movement files were read and others never were: every source shows
    // the backup's rows from then on (read or first read after it), and later rows land in the
    // restored files.
    void quickRestoreOfReadAndUnreadMovementFiles()
    {
        Window s;
        QDir().mkdir(s.fx.path("backup"));
        Globals::Data &d = G().data;
        test::Fixture::addRow(d.stockInSource, {"R1"});
        QVERIFY(d.stockInSource->isLoaded());
        {
            DataSource other; // another window of this program: the settlement source stays unread
            QVERIFY(other.bind(s.fx.path("lib/结帐记录.edb")));
            test::Fixture::addRow(&other, {"J1"});
        }
        Find<QPushButton>(s.u, "按钮1")->click();

        test::Fixture::addRow(d.stockInSource, {"R2"});
        test::Fixture::addRow(d.stockOutSource, {"C2"});
        {
            DataSource other;
            QVERIFY(other.bind(s.fx.path("lib/结帐记录.edb")));
            test::Fixture::addRow(&other, {"J2"});
            QVERIFY(other.bind(s.fx.path("lib/订货记录.edb")));
            test::Fixture::addRow(&other, {"D2"});
        }
        RecordStore::CommitAll();
        QVERIFY(!d.settlementSource->isLoaded());
        QVERIFY(!d.orderRecordSource->isLoaded());
        QVERIFY(!d.requisitionSource->isLoaded());

        Find<QPushButton>(s.u, "按钮2")->click();
        QCOMPARE(s.fx.ui().messages.last(), QString::number(s.libFileCount()) + QStringLiteral("个文件被恢复！"));
        RecordStore::NoteUserAction();
        QCOMPARE(Column(d.stockInSource, 1), QStringList{"R1"});
        QCOMPARE(Column(d.stockOutSource, 1), QStringList{});
        QCOMPARE(Column(d.settlementSource, 1), QStringList{"J1"});
        QCOMPARE(Column(d.orderRecordSource, 1), QStringList{});

        test::Fixture::addRow(d.stockInSource, {"R3"});
        test::Fixture::addRow(d.stockOutSource, {"C3"});
        test::Fixture::addRow(d.settlementSource, {"J3"});
        test::Fixture::addRow(d.requisitionSource, {"L3"});
        QVERIFY(RecordStore::CommitAll());
        QCOMPARE(test::FileColumn(s.fx.path("lib/入库记录.edb")), (QStringList{"R1", "R3"}));
        QCOMPARE(test::FileColumn(s.fx.path("lib/出库记录.edb")), QStringList{"C3"});
        QCOMPARE(test::FileColumn(s.fx.path("lib/结帐记录.edb")), (QStringList{"J1", "J3"}));
        QCOMPARE(test::FileColumn(s.fx.path("lib/订货记录.edb")), QStringList{});
        QCOMPARE(test::FileColumn(s.fx.path("lib/领料申请.edb")), QStringList{"L3"});
        QCOMPARE(s.fx.ui().messages.size(), 3); // backup, question, restore: no file named unreadable
    }

    // A damaged or emptied live file never replaces its good copy; the others are copied.
    // In network mode the backup holds the host's record files, the data the user worked on.
    void networkBackupCopiesTheHostsFiles()
    {
        test::Fixture fx;
        const QString hostLib = fx.path("net/srv1/orvane/lib");
        QVERIFY(QDir().mkpath(hostLib));
        WriteIni(QStringLiteral("network"), QStringLiteral("root"), fx.path("net"));
        QVERIFY(RecordStore::Create(hostLib + "/库存库.edb", FindSchema(QStringLiteral("库存库"))->fields));
        {
            DataSource host;
            QVERIFY(host.bind(hostLib + "/库存库.edb"));
            test::Fixture::addRow(&host, {"H1"});
            RecordStore::CommitAll();
        }
        test::Fixture::addRow(G().data.stockSource, {"L1"}); // the local file, not in use in network mode
        RecordStore::CommitAll();
        G().session.dataFolder = QStringLiteral("\\\\srv1\\orvane\\");
        QVERIFY(QDir().mkdir(fx.path("backup")));

        const CopyCount c = BackupLibFiles();
        QCOMPARE(c.failed, 0);
        QCOMPARE(c.copied, QDir(fx.path("lib")).entryList(QDir::Files).size());
        DataSource copy;
        QVERIFY(copy.bind(fx.path("backup/库存库.edb")));
        QCOMPARE(test::Column(&copy, 1), QStringList{"H1"});
    }

    // A movement file not read yet holds the journal of a workstation that died mid-write: the
    // quick backup rolls it back as a first use would and copies every file, the copy holding
    // what was committed.
    void quickBackupOfFileLeftMidWrite()
    {
        Window s;
        QDir().mkdir(s.fx.path("backup"));
        const QString file = s.fx.path("lib/出库记录.edb");
        test::PeerExec(file, "INSERT INTO data(流水号) VALUES('C1')");
        const int files = s.libFileCount();
        QVERIFY(!G().data.stockOutSource->isLoaded());
        QProcess writer;
        writer.start(QCoreApplication::applicationFilePath(), {"--die-writing", file});
        QVERIFY(writer.waitForReadyRead(20000));
        writer.kill();
        QVERIFY(writer.waitForFinished(10000));
        QVERIFY(QFileInfo(file + "-journal").size() > 0);
        QVERIFY(QFileInfo(file).size() > 100 * 1024); // the unfinished write's pages are in the file

        Find<QPushButton>(s.u, "按钮1")->click();
        QCOMPARE(s.fx.ui().messages.last(), QString::number(files) + QStringLiteral("个文件被备份！"));
        QCOMPARE(test::FileColumn(s.fx.path("backup/出库记录.edb")), QStringList{"C1"});
        QVERIFY(RecordStore::Check(s.fx.path("backup/出库记录.edb")).isEmpty());
        QVERIFY(!QFile::exists(s.fx.path("backup/出库记录.edb-journal")));
        QCOMPARE(Column(G().data.stockOutSource, 1), QStringList{"C1"});
    }

    // A file that cannot be copied sound stops the whole backup: every earlier copy stays as it
    // was, byte for byte (also the stock and batches that slips since have moved), and the
    // message names the file and what to do. The history copy alike; into a folder made for it,
    // no folder stays.
    void refusedBackupLeavesThePreviousWhole_data()
    {
        QTest::addColumn<bool>("history");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("damage");
        QTest::newRow("quick, slip file damaged in old rows") << false << "入库记录.edb" << "pages";
        QTest::newRow("quick, stock file emptied") << false << "库存库.edb" << "empty";
        QTest::newRow("history, slip file damaged in old rows") << true << "入库记录.edb" << "pages";
        QTest::newRow("history, stock file emptied") << true << "库存库.edb" << "empty";
    }
    void refusedBackupLeavesThePreviousWhole()
    {
        QFETCH(bool, history);
        QFETCH(QString, file);
        QFETCH(QString, damage);
        Window s;
        Globals::Data &d = G().data;
        test::PeerExec(s.fx.path("lib/入库记录.edb"), // years of slips: many pages of old rows
                       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)"
                       " INSERT INTO data(流水号, 备注) SELECT 'R' || i, printf('%0400d', i) FROM n");
        const QString folder = s.fx.path(history ? "hist/20050315" : "backup");
        QVERIFY(QDir().mkpath(folder));
        auto backUp = [&] {
            s.fx.ui().answers << 0; // the history folder exists: go on
            Find<QPushButton>(s.u, history ? "按钮4" : "按钮1")->click();
        };
        if (history) {
            Find<orv::DirectoryBox>(s.u, "目录框1")->setPath(s.fx.path("hist"));
            Find<QPushButton>(s.u, "按钮3")->click();
        }
        backUp();
        const auto before = Snapshot(folder);
        QCOMPARE(before.size(), s.libFileCount() + (history ? 1 : 0));

        // A slip since: its line, the item's stock and the batch it moved.
        test::Fixture::addRow(d.stockInSource, {"R9", "单位1", "", "", "I1", "5"});
        d.stockSource->setCell(1, StockCol::quantity, "5");
        test::Fixture::addRow(d.batchSource, {"I1", "B1", "5", "2.00"});
        RecordStore::CommitAll();
        const QString path = s.fx.path("lib/" + file);
        RecordStore::Release(path);
        QFile live(path);
        QVERIFY(live.open(QIODevice::ReadWrite));
        if (damage == QLatin1String("empty")) {
            QVERIFY(live.resize(0));
        } else {
            const QByteArray header = live.read(18);
            const qint64 page = (quint8(header[16]) << 8 | quint8(header[17])) == 1 ? 65536 : (quint8(header[16]) << 8 | quint8(header[17]));
            QVERIFY(live.size() / page > 20);
            live.seek(live.size() / page / 2 * page); // pages of the old rows
            live.write(QByteArray(3 * page, '\x33'));
        }
        live.close();
        QVERIFY(!RecordStore::Check(path).isEmpty());

        s.fx.ui().messages.clear();
        backUp();
        const QString kept = history ? QStringLiteral("该目录原有的文件没有改动。") : QStringLiteral("原有的备份没有改动，仍是上次备份时的全部文件。");
        QCOMPARE(s.fx.ui().messages.last(), (history ? QStringLiteral("历史记录没有保存！\n") : QStringLiteral("0个文件被备份！\n"))
                                                + QStringLiteral("以下文件未能复制：\n") + file + QStringLiteral("：文件已损坏\n") + kept
                                                + QStringLiteral("\n请先恢复或修复上面的文件（可用“快速恢复”或“恢复历史记录”，恢复后补录此后的单据），再重新备份。"));
        QCOMPARE(Snapshot(folder), before);
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList(before.keys()));
        if (history) { // a new day's folder: none made
            s.fx.ui().date = QDate(2005, 3, 16);
            Find<QPushButton>(s.u, "按钮3")->click();
            backUp();
            QVERIFY(s.fx.ui().messages.last().startsWith(QStringLiteral("历史记录没有保存！")));
            QVERIFY(!QFileInfo::exists(s.fx.path("hist/20050316")));
        }
    }

    void historyFolderName_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("folder");
        QTest::newRow("1 November") << QDate(2005, 11, 1) << "20051101";
        QTest::newRow("11 January") << QDate(2005, 1, 11) << "20050111";
        QTest::newRow("7 March") << QDate(2005, 3, 7) << "20050307";
    }
    void historyFolderName()
    {
        QFETCH(QDate, today);
        QFETCH(QString, folder);
        Window s;
        s.fx.ui().date = today;
        Find<orv::DirectoryBox>(s.u, "目录框1")->setPath(s.fx.path("hist"));
        Find<QPushButton>(s.u, "按钮3")->click();
        QCOMPARE(Find<QLineEdit>(s.u, "编辑框1")->text(), s.fx.path("hist/" + folder + "/"));
    }

    void historySave()
    {
        Window s;
        QDir().mkdir(s.fx.path("hist"));
        Find<orv::DirectoryBox>(s.u, "目录框1")->setPath(s.fx.path("hist"));
        Find<QPushButton>(s.u, "按钮3")->click();
        const QString folder = s.fx.path("hist/20050315");
        QCOMPARE(Find<QLineEdit>(s.u, "编辑框1")->text(), folder + "/");
        Find<QPushButton>(s.u, "按钮4")->click();
        QCOMPARE(s.fx.ui().messages, QStringList{"历史记录已备份!"});
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), s.libFileCount() + 1);
        QVERIFY(QFile::exists(folder + "/" + kHistoryMarker));
        DataSource copy;
        QVERIFY(copy.bind(folder + "/库存库.edb"));
        QCOMPARE(Column(&copy, 1), (QStringList{"I1", "I2"}));
        QVERIFY(!Find<orv::DirectoryBox>(s.u, "目录框1")->findItems("20050315", Qt::MatchExactly).isEmpty());

        // The same day again meets the question; Cancel ends there.
        s.fx.ui().answers << 1;
        Find<QPushButton>(s.u, "按钮4")->click();
        QCOMPARE(s.fx.ui().messages.last(), QStringLiteral("此目录已经存在！是否继续保存？"));
        QCOMPARE(s.fx.ui().messages.size(), 2);
        Find<QPushButton>(s.u, "按钮4")->click();
        QCOMPARE(s.fx.ui().messages.mid(2), (QStringList{"此目录已经存在！是否继续保存？", "历史记录已备份!"}));
    }

    // Save a history copy, go to the restore panel: the new folder is listed there; a click on
    // it, or opening it, takes it as the folder to restore from. A click on a folder that holds
    // no history copy is refused before the restore question.
    void savedHistoryFolderListedForRestore()
    {
        Window s;
        QDir().mkdir(s.fx.path("hist"));
        auto *restoreBox = Find<orv::DirectoryBox>(s.u, "目录框2");
        QVERIFY(restoreBox->findItems("20050315", Qt::MatchExactly).isEmpty());
        Find<orv::DirectoryBox>(s.u, "目录框1")->setPath(s.fx.path("hist"));
        Find<QPushButton>(s.u, "按钮3")->click();
        Find<QPushButton>(s.u, "按钮4")->click();
        QCOMPARE(s.fx.ui().messages, QStringList{"历史记录已备份!"});
        Find<QPushButton>(s.u, "按钮5")->click();
        const auto listed = restoreBox->findItems("20050315", Qt::MatchExactly);
        QCOMPARE(listed.size(), 1);
        const QString shown = restoreBox->path();
        auto click = [&](QListWidgetItem *item) {
            QTest::mouseClick(restoreBox->viewport(), Qt::LeftButton, Qt::NoModifier,
                              restoreBox->visualItemRect(item).center());
        };
        auto *box = Find<QLineEdit>(s.u, "编辑框2");

        click(listed.first());
        QCOMPARE(box->text(), s.fx.path("hist/20050315"));
        QCOMPARE(restoreBox->path(), shown); // a click opens nothing
        s.fx.ui().answers << 1; // the restore question is asked; cancel
        Find<QPushButton>(s.u, "按钮6")->click();
        QCOMPARE(s.fx.ui().messages.mid(1), QStringList{kRestoreQuestion});

        click(restoreBox->item(0)); // the folder that holds the history folders
        QCOMPARE(box->text(), s.fx.path("hist"));
        s.fx.ui().messages.clear();
        Find<QPushButton>(s.u, "按钮6")->click();
        QCOMPARE(s.fx.ui().messages, QStringList{"该目录不是历史记录数据库目录！"});

        emit restoreBox->itemActivated(restoreBox->findItems("20050315", Qt::MatchExactly).first());
        QCOMPARE(restoreBox->path(), s.fx.path("hist/20050315"));
        QCOMPARE(box->text(), s.fx.path("hist/20050315"));
        QCOMPARE(s.ended, 0);
    }

    // No folder chosen: refused before the restore question.
    void restoreWithoutFolderRefused()
    {
        Window s;
        const auto before = Snapshot(s.fx.path("lib"));
        Find<QLineEdit>(s.u, "编辑框2")->clear();
        Find<QPushButton>(s.u, "按钮6")->click();
        QCOMPARE(s.fx.ui().messages, QStringList{"请先在目录框中选择要恢复的历史记录目录！"});
        QCOMPARE(Snapshot(s.fx.path("lib")), before);
        QCOMPARE(s.ended, 0);
    }

    void historySaveIntoMissingParentIsReported()
    {
        Window s;
        Find<QLineEdit>(s.u, "编辑框1")->setText(s.fx.path("nowhere/20050315/"));
        Find<QPushButton>(s.u, "按钮4")->click();
        QCOMPARE(s.fx.ui().messages, QStringList{"无法建立历史记录目录，数据没有备份！"});
        QVERIFY(!QFileInfo::exists(s.fx.path("nowhere")));
    }

    void refusedRestoreFolders_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("marker");
        QTest::newRow("ends in lib") << "backup/lib" << true;
        QTest::newRow("no marker") << "20050315" << false;
    }
    void refusedRestoreFolders()
    {
        QFETCH(QString, folder);
        QFETCH(bool, marker);
        Window s;
        QDir().mkpath(s.fx.path(folder));
        for (const QString &name : QDir(s.fx.path("lib")).entryList({"*.edb"}, QDir::Files))
            QFile::copy(s.fx.path("lib/" + name), s.fx.path(folder + "/" + name));
        if (marker) WriteBytes(s.fx.path(folder + "/" + kHistoryMarker), 10);
        const auto before = Snapshot(s.fx.path("lib"));
        Find<QLineEdit>(s.u, "编辑框2")->setText(s.fx.path(folder));
        Find<QPushButton>(s.u, "按钮6")->click();
        // Refused before the restore question.
        QCOMPARE(s.fx.ui().messages, QStringList{"该目录不是历史记录数据库目录！"});
        QCOMPARE(Snapshot(s.fx.path("lib")), before);
        QCOMPARE(s.ended, 0);
    }

    void restoreHistoryCopy()
    {
        Window s;
        // A history copy in a folder ending in LIB (passes the lib test: the comparison is exact).
        QDir().mkdir(s.fx.path("OLDLIB"));
        Find<QLineEdit>(s.u, "编辑框1")->setText(s.fx.path("OLDLIB/"));
        s.fx.ui().answers << 0;
        Find<QPushButton>(s.u, "按钮4")->click();
        for (const char *no : {"I3", "I4"}) test::Fixture::addRow(G().data.stockSource, {no, "B"});
        RecordStore::CommitAll();

        Find<QLineEdit>(s.u, "编辑框2")->setText(s.fx.path("OLDLIB"));
        s.fx.ui().messages.clear();
        s.fx.ui().answers << 1; // cancel
        Find<QPushButton>(s.u, "按钮6")->click();
        QCOMPARE(G().data.stockSource->rowCount(), 4);
        Find<QPushButton>(s.u, "按钮6")->click();
        QCOMPARE(s.fx.ui().messages.last(), QStringLiteral("数据库已安全恢复，系统需重新运行！"));
        QCOMPARE(s.ended, 1);
        QCOMPARE(Column(G().data.stockSource, 1), (QStringList{"I1", "I2"}));
        QVERIFY(!QFile::exists(s.fx.path("lib/" + kHistoryMarker)));
        QCOMPARE(QDir(s.fx.folder()).entryList({".restore-*"}, QDir::Dirs | QDir::Hidden), QStringList{});
    }

    void restoreWithUnreadableFileLeavesLiveFiles()
    {
        Window s;
        QDir().mkdir(s.fx.path("hist"));
        Find<QLineEdit>(s.u, "编辑框1")->setText(s.fx.path("hist/"));
        s.fx.ui().answers << 0;
        Find<QPushButton>(s.u, "按钮4")->click();
        WriteBytes(s.fx.path("hist/系列.edb"), 2048, '#'); // not a record file any more
        test::Fixture::addRow(G().data.stockSource, {"I3", "B"});
        const auto before = Snapshot(s.fx.path("lib"));

        Find<QLineEdit>(s.u, "编辑框2")->setText(s.fx.path("hist"));
        Find<QPushButton>(s.u, "按钮6")->click();
        QVERIFY(s.fx.ui().messages.last().startsWith(QStringLiteral("历史记录文件无法读取，数据库没有恢复")));
        QVERIFY(s.fx.ui().messages.last().contains(QStringLiteral("系列.edb")));
        QCOMPARE(s.ended, 0);
        QCOMPARE(Snapshot(s.fx.path("lib")), before);
        QCOMPARE(Column(G().data.stockSource, 1), (QStringList{"I1", "I2", "I3"}));
    }

    void restoreFailingMidwayPutsBackReplacedFiles()
    {
        Window s;
        QDir().mkdir(s.fx.path("hist"));
        Find<QLineEdit>(s.u, "编辑框1")->setText(s.fx.path("hist/"));
        s.fx.ui().answers << 0;
        Find<QPushButton>(s.u, "按钮4")->click();
        WriteBytes(s.fx.path("hist/zz.edt"), 20); // sorts last; its place in lib is taken by a folder
        QDir().mkdir(s.fx.path("lib/zz.edt"));
        test::Fixture::addRow(G().data.stockSource, {"I3", "B"});
        const auto before = Snapshot(s.fx.path("lib"));

        Find<QLineEdit>(s.u, "编辑框2")->setText(s.fx.path("hist"));
        Find<QPushButton>(s.u, "按钮6")->click();
        QVERIFY(s.fx.ui().messages.last().startsWith(QStringLiteral("数据库恢复失败，当前数据保持不变")));
        QCOMPARE(s.ended, 0);
        QCOMPARE(Snapshot(s.fx.path("lib")), before);
        QCOMPARE(Column(G().data.stockSource, 1), (QStringList{"I1", "I2", "I3"}));
    }
};

int main(int argc, char **argv)
{
    if (argc == 3 && QByteArray(argv[1]) == "--die-writing") {
        QCoreApplication app(argc, argv);
        return DieWriting(QString::fromLocal8Bit(argv[2]));
    }
    if (argc == 3 && QByteArray(argv[1]) == "--watch") {
        QCoreApplication app(argc, argv);
        return WatchRecordFile(QString::fromLocal8Bit(argv[2]));
    }
    QApplication app(argc, argv);
    TstBackup test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_backup.moc"
