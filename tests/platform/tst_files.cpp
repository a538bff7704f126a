/*
 * Exercises the file-level helpers: turning backslash and network paths into native paths,
 * checking host names, reading and writing the ini settings file, copying files (including over a
 * record file that a data source has loaded or another connection is reading), making folders and
 * wildcard search, disk space, writing text lines, and the dialog service in both its scripted and
 * real forms. QtTest runs init before and cleanup after each test function. init makes the
 * temporary directory the working directory and deletes the ini file, so relative names land there
 * and every case starts from default settings. cleanup restores the previous directory.
 */
#include "platform/store/DataSource.h"
#include "platform/ui/Dialogs.h"
#include "platform/store/Files.h"
#include "platform/store/RecordStore.h"
#include "platform/store/Text.h"
#include "support/books/PeerFile.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace orv;

class TstFiles : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // Working directory from before the test, put back in cleanup.
    QString previous;

private slots:
    void init()
    {
        previous = QDir::currentPath();
        // From here relative names such as "a.txt", "live.edb" and the ini path resolve inside the
        // temporary directory.
        QDir::setCurrent(dir.path());
        // A root written by one nativePaths row must not reach the next row, which may expect the
        // default root.
        QFile::remove(IniPath());
    }
    void cleanup() { QDir::setCurrent(previous); }

    void nativePaths_data()
    {
        QTest::addColumn<QString>("root"); // orlib.ini [network] root; "" leaves the default
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("native");
        // Backslashes become forward slashes. A leading double backslash marks host and share,
        // which are placed under the network root. Rows expecting an empty result are refused
        // outright rather than mapped.
        QTest::newRow("local") << "" << QStringLiteral("lib\\用户权限.edb") << QStringLiteral("lib/用户权限.edb");
        QTest::newRow("demo") << "" << QStringLiteral("lib\\lib\\库存库.edb") << QStringLiteral("lib/lib/库存库.edb");
        QTest::newRow("absolute work folder") << "" << QStringLiteral("/opt/orvane\\lib\\临时库.edb") << QStringLiteral("/opt/orvane/lib/临时库.edb");
        QTest::newRow("work folder at the root") << "" << QStringLiteral("/\\lib\\临时库.edb") << QStringLiteral("/lib/临时库.edb");
        // With no root in the ini, network paths go under /net, so host server1 gives
        // /net/server1/...
        QTest::newRow("network, default root") << "" << QStringLiteral("\\\\server1\\orvane\\lib\\库存库.edb") << QStringLiteral("/net/server1/orvane/lib/库存库.edb");
        QTest::newRow("network, address") << "" << QStringLiteral("\\\\192.168.1.20\\orvane\\lib\\x.edb") << "/net/192.168.1.20/orvane/lib/x.edb";
        QTest::newRow("network, own root") << "/mnt/shares" << QStringLiteral("\\\\host\\orvane\\lib\\x.edb") << "/mnt/shares/host/orvane/lib/x.edb";
        // A trailing separator stays, so a folder path still reads as a folder.
        QTest::newRow("network folder keeps its slash") << "" << QStringLiteral("\\\\host\\orvane\\") << "/net/host/orvane/";
        // A host of "..", a host holding a slash, ".." right after the host, or an empty host all
        // give an empty path, never one that leaves the network root.
        QTest::newRow("host climbing out") << "" << QStringLiteral("\\\\..\\orvane\\lib\\x.edb") << "";
        QTest::newRow("host with a slash") << "" << QStringLiteral("\\\\a/../..\\orvane\\x") << "";
        QTest::newRow("path climbing out of the host") << "" << QStringLiteral("\\\\host\\..\\other\\x") << "";
        QTest::newRow("empty host") << "" << QStringLiteral("\\\\\\orvane\\x") << "";
    }
    void nativePaths()
    {
        QFETCH(QString, root);
        QFETCH(QString, path);
        QFETCH(QString, native);
        // Only rows with a root write the ini. Other rows rely on init having deleted it.
        if (!root.isEmpty()) WriteIni(QStringLiteral("network"), QStringLiteral("root"), root);
        QCOMPARE(NativePath(path), native);
    }

    void hostNames_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("valid");
        // Accepted: letters, digits, dots, hyphens, underscores, IPv4 and IPv6 addresses. Refused:
        // separators, blanks, a leading hyphen, shell punctuation and non-ASCII text.
        QTest::newRow("name") << "server1" << true;
        QTest::newRow("dotted name") << "files.works.local" << true;
        QTest::newRow("hyphen") << "store-01" << true;
        QTest::newRow("underscore") << "file_server" << true;
        QTest::newRow("ipv4") << "10.0.0.254" << true;
        QTest::newRow("ipv6") << "fe80::1" << true;
        QTest::newRow("empty") << "" << false;
        // All-digit dotted text is checked as an address, so an octet above 255 fails even though
        // it would pass as a name.
        QTest::newRow("octet too big") << "10.0.0.256" << false;
        QTest::newRow("parent") << ".." << false;
        QTest::newRow("slash") << "a/b" << false;
        QTest::newRow("backslash") << "a\\b" << false;
        QTest::newRow("blank") << "my host" << false;
        QTest::newRow("leading hyphen") << "-x" << false;
        QTest::newRow("semicolon") << "x;rm" << false;
        QTest::newRow("chinese") << QStringLiteral("服务器") << false;
    }
    void hostNames()
    {
        QFETCH(QString, host);
        QFETCH(bool, valid);
        QCOMPARE(IsValidHostName(host), valid);
    }

    void settingsFile()
    {
        // A missing file reads as an empty string for any key.
        QCOMPARE(ReadIni(QStringLiteral("username"), QStringLiteral("name")), QString());
        QVERIFY(!QFile::exists(IniPath())); // reading creates nothing
        QVERIFY(WriteIni(QStringLiteral("username"), QStringLiteral("name"), QStringLiteral("张三")));
        QVERIFY(WriteIni(QStringLiteral("libname"), QStringLiteral("name"), QStringLiteral("范例演示")));
        // Commas, a semicolon and an equals sign in a value must survive the write and the read
        // back.
        QVERIFY(WriteIni(QStringLiteral("login"), QStringLiteral("hint"), QStringLiteral("用户 a, 密码 1; 其他=x")));
        QCOMPARE(ReadIni(QStringLiteral("username"), QStringLiteral("name")), QStringLiteral("张三"));
        QCOMPARE(ReadIni(QStringLiteral("libname"), QStringLiteral("name")), QStringLiteral("范例演示"));
        QCOMPARE(ReadIni(QStringLiteral("login"), QStringLiteral("hint")), QStringLiteral("用户 a, 密码 1; 其他=x"));
        QCOMPARE(ReadIni(QStringLiteral("libname"), QStringLiteral("other")), QString());
        // The ini is orlib.ini in the current working directory.
        QCOMPARE(IniPath(), QDir(dir.path()).filePath(QStringLiteral("orlib.ini")));

        // Written by hand, values with a comma are read as written.
        QFile ini(IniPath());
        QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Values are written unquoted, as a text editor would leave them. The check is that a
        // comma does not split the value on reading.
        ini.write("[login]\nhint=用户 admin, 密码为空\n[libname]\nname=本地仓库\n");
        ini.close();
        QCOMPARE(ReadIni(QStringLiteral("login"), QStringLiteral("hint")), QStringLiteral("用户 admin, 密码为空"));
        QCOMPARE(ReadIni(QStringLiteral("libname"), QStringLiteral("name")), QStringLiteral("本地仓库"));
    }

    void copyOverwrites()
    {
        QFile a(QStringLiteral("a.txt"));
        QVERIFY(a.open(QIODevice::WriteOnly));
        a.write("new content");
        a.close();
        QFile b(QStringLiteral("b.txt"));
        QVERIFY(b.open(QIODevice::WriteOnly));
        // The target starts out longer than the source, so a copy that did not truncate would
        // leave a tail after "new content".
        b.write("an older and longer content");
        b.close();
        QVERIFY(CopyFileOver(QStringLiteral("a.txt"), QStringLiteral("b.txt")));
        QVERIFY(b.open(QIODevice::ReadOnly));
        QCOMPARE(b.readAll(), QByteArray("new content"));
        // A missing source fails and leaves the target as it was. A missing target folder fails
        // and is not created.
        QVERIFY(!CopyFileOver(QStringLiteral("missing.txt"), QStringLiteral("b.txt")));
        QVERIFY(!CopyFileOver(QStringLiteral("a.txt"), QStringLiteral("no-such-folder/b.txt")));
    }

    void copyOverAnOpenRecordFile()
    {
        const QVector<FieldDef> f = {{QStringLiteral("k"), FieldKind::Text}};
        QVERIFY(RecordStore::Create(QStringLiteral("live.edb"), f));
        QVERIFY(RecordStore::Create(QStringLiteral("saved.edb"), f));
        {
            auto t = RecordStore::Open(QStringLiteral("saved.edb"));
            // appendRows returns the number of the first new row, so column 1 of that row is set.
            // The store t is released when this block ends.
            t->setCell(t->appendRows(1), 1, QStringLiteral("restored"));
            t->commit();
        }
        DataSource live;
        QVERIFY(live.bind(QStringLiteral("live.edb")));
        // The pending row is never committed before the copy.
        live.setCell(live.appendRows(1), 1, QStringLiteral("pending"));
        // Copying over the bound file makes the source show the copied file: one row, "restored".
        // The pending row is gone.
        QVERIFY(CopyFileOver(QStringLiteral("saved.edb"), QStringLiteral("live.edb")));
        QCOMPARE(live.rowCount(), 1);
        QCOMPARE(live.cell(1, 1), QStringLiteral("restored"));

        // A copy that is no record file: the source shows no rows, never the old ones.
        QFile junk(QStringLiteral("junk.edb"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("not a record file");
        junk.close();
        QVERIFY(CopyFileOver(QStringLiteral("junk.edb"), QStringLiteral("live.edb")));
        // After a copy that is not a record file, the source reports zero rows.
        QCOMPARE(live.rowCount(), 0);
        QCOMPARE(live.cell(1, 1), QString());
        // Restored again, it shows the file's rows.
        QVERIFY(CopyFileOver(QStringLiteral("saved.edb"), QStringLiteral("live.edb")));
        QCOMPARE(live.cell(1, 1), QStringLiteral("restored"));
    }

    // Copying from or over a record file leaves this process's locks on it in place: another
    // process still cannot take a file for writing while a connection here reads it.
    void copyKeepsTheLocks()
    {
        const QVector<FieldDef> f = {{QStringLiteral("k"), FieldKind::Text}};
        QVERIFY(RecordStore::Create(QStringLiteral("live.edb"), f, {{QStringLiteral("row")}}));
        // A separate SQLite connection in this process. BEGIN plus a SELECT holds a shared lock on
        // live.edb until COMMIT.
        sqlite3 *reader = nullptr;
        QCOMPARE(sqlite3_open_v2("live.edb", &reader, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        QCOMPARE(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM data", nullptr, nullptr, nullptr), SQLITE_OK);
        // Runs the sqlite3 command line tool to take an exclusive lock. Returns 1 if it succeeded,
        // 0 if it was refused, and -1 if it did not finish within 10 s (which includes the tool
        // being absent).
        const auto otherProcessWrites = [] {
            QProcess p;
            p.start(QStringLiteral("sqlite3"), {QStringLiteral("live.edb"), QStringLiteral("BEGIN EXCLUSIVE; ROLLBACK;")});
            if (!p.waitForFinished(10000)) return -1;
            return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 ? 1 : 0;
        };
        // The copy opens and reads live.edb while the reader's lock is held.
        QVERIFY(CopyFileOver(QStringLiteral("live.edb"), QStringLiteral("copy.edb")));
        const int whileRead = otherProcessWrites();
        if (whileRead < 0) QSKIP("no sqlite3 command here");
        // A refusal here shows the reader's shared lock survived the copy's own opening and
        // closing of the file.
        QCOMPARE(whileRead, 0);
        // FileStamp also touches live.edb; the following check shows the lock survived that as
        // well.
        QVERIFY(!FileStamp(QStringLiteral("live.edb")).isEmpty());
        QCOMPARE(otherProcessWrites(), 0);
        sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(reader);
        // With the reader committed and closed, the same command succeeds, so the earlier refusals
        // came from that lock.
        QCOMPARE(otherProcessWrites(), 1);
        QCOMPARE(test::FileRows(QStringLiteral("copy.edb")), (QList<QStringList>{{QStringLiteral("row")}}));
    }

    void wildcardSearchAndFolders()
    {
        QVERIFY(MakeFolder(QStringLiteral("w")));
        QVERIFY(MakeFolder(QStringLiteral("w"))); // already there
        // Only the last level is made: the parent "x" does not exist, so this fails.
        QVERIFY(!MakeFolder(QStringLiteral("x/y"))); // one level only
        // A journal of a transaction in progress is no file of the program.
        for (const char *n : {"b.edb", "a.EDB", "c.grd", "d.edb.bak", "b.edb-journal"}) {
            QFile f(QStringLiteral("w/") + n);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // A folder whose name matches the pattern must not be listed.
        QVERIFY(MakeFolder(QStringLiteral("w/sub.edb")));
        // Matching ignores case, results come back sorted, and the backup and the journal file
        // fall outside "*.edb".
        QCOMPARE(FindFiles(QStringLiteral("w"), QStringLiteral("*.edb")), QStringList({"a.EDB", "b.edb"}));
        // Four entries: the two record files, c.grd and d.edb.bak. The journal and the sub folder
        // are left out.
        QCOMPARE(FindFiles(QStringLiteral("w"), QStringLiteral("*.*")).size(), 4);
        QCOMPARE(FindFiles(QStringLiteral("w"), QStringLiteral("?.grd")), QStringList({"c.grd"}));
        QCOMPARE(FindFiles(QStringLiteral("nowhere"), QStringLiteral("*")), QStringList());
    }

    void diskSpace()
    {
        // Both values are in kilobytes for the volume holding the temporary directory.
        const qint64 total = DiskTotalKb(dir.path()), free = DiskFreeKb(dir.path());
        QVERIFY(total > 0);
        QVERIFY(free >= 0 && free <= total);
    }

    void gbkLines()
    {
        QVERIFY(WriteGbkLines(QStringLiteral("notes.txt"), {QStringLiteral("客户"), QString(), QStringLiteral("a")}));
        QFile f(QStringLiteral("notes.txt"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Each line ends in CR LF, including the last one. The empty entry still yields an empty
        // line.
        QCOMPARE(f.readAll(), QByteArray("\xBF\xCD\xBB\xA7\r\n\r\na\r\n"));
    }

    void scriptedService()
    {
        // For this scope, dialogs are not shown. Answers and inputs are taken from the queues
        // below, and every prompt and caption is recorded.
        ScopedScriptedUi ui;
        ui->answers = {1};
        ui->inputs = {std::optional<QString>(QStringLiteral("5"))};
        ui->height = 600;
        // MessageBox takes nothing from the answer queue, so the single queued 1 goes to the first
        // AskOkCancel.
        QCOMPARE(MessageBox(QStringLiteral("a")), 0);
        QCOMPARE(AskOkCancel(QStringLiteral("b")), 1);
        QCOMPARE(AskOkCancel(QStringLiteral("c")), 0); // queue empty: OK
        QCOMPARE(ui->messages, QStringList({"a", "b", "c"}));
        QCOMPARE(ui->captions.first(), QStringLiteral("信息："));
        QCOMPARE(InputBox(QStringLiteral("数量")), std::optional<QString>(QStringLiteral("5")));
        // The input queue is used up, which reads as a cancelled box. An empty answer queue, by
        // contrast, reads as OK (0).
        QCOMPARE(InputBox(QStringLiteral("数量")), std::nullopt);
        QCOMPARE(ScreenHeight(), 600);
        // The scripted service reports a fixed date, not the clock.
        QCOMPARE(Today(), QDate(2005, 3, 15));
    }

    void realMessageBox()
    {
        QString caption;
        QStringList buttons;
        // AskOkCancel blocks in the box's modal loop. The timer fires inside that loop, inspects
        // the box and presses the reject-role button, which must come back as 1.
        QTimer::singleShot(50, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            caption = box->windowTitle();
            for (QAbstractButton *b : box->buttons()) buttons << b->text();
            for (QAbstractButton *b : box->buttons())
                if (box->buttonRole(b) == QMessageBox::RejectRole) b->click();
        });
        QCOMPARE(AskOkCancel(QStringLiteral("是否确定退出系统？")), 1);
        QCOMPARE(caption, QStringLiteral("信息："));
        QCOMPARE(buttons.size(), 2);
    }

    void realInputBox()
    {
        QString title;
        QStringList buttons;
        QTimer::singleShot(50, [&] {
            auto *dlg = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
            QVERIFY(dlg);
            title = dlg->windowTitle();
            // findChildren gives no fixed order, so the captions are sorted before comparing.
            for (QPushButton *b : dlg->findChildren<QPushButton *>()) buttons << b->text();
            dlg->setTextValue(QStringLiteral("12"));
            dlg->accept();
        });
        QCOMPARE(InputBox(QStringLiteral("数量")), std::optional<QString>(QStringLiteral("12")));
        QCOMPARE(title, QStringLiteral("请输入："));
        buttons.sort();
        // Both captions carry & mnemonics for keyboard access.
        QCOMPARE(buttons, QStringList({QStringLiteral("取消(&C)"), QStringLiteral("确认输入(&O)")}));
    }

    // A long prompt wraps: the box and both its buttons fit an 800 x 600 screen.
    void longPromptFitsSmallScreen()
    {
        const QString prompt = QStringLiteral(
            "请输入新增的原料编号或型号，注意不要重复新增相同的名称编号。同种编号的原料或成品对应统一的包装规格和产地，"
            "即使对同种原料或成品，应使用不同的编号。");
        // Clears any scripted service, so InputBox shows the real dialog.
        SetUi(nullptr); // the real dialogs
        QRect box;
        QList<QRect> buttons;
        QTimer::singleShot(50, [&] {
            auto *dlg = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
            QVERIFY(dlg);
            box = dlg->frameGeometry();
            for (QPushButton *b : dlg->findChildren<QPushButton *>())
                buttons << QRect(b->mapToGlobal(QPoint(0, 0)), b->size());
            dlg->reject();
        });
        QCOMPARE(InputBox(prompt), std::nullopt);
        // At most 760 pixels wide, leaving a margin inside an 800-pixel screen. The message prints
        // the actual width.
        QVERIFY2(box.width() <= 760, qPrintable(QString::number(box.width())));
        QCOMPARE(buttons.size(), 2);
        for (const QRect &b : buttons) QVERIFY(QRect(0, 0, 800, 600).contains(b));
    }
};

QTEST_MAIN(TstFiles)
#include "tst_files.moc"
