// The shared files of a main window: the movement files are read at their first use, with what
// the file holds then, and followed like any other file after that.
#include "core/state/Columns.h"
#include "core/state/Schema.h"
#include "movements/books/StockIn.h"
#include "platform/store/DataSource.h"
#include "platform/store/RecordStore.h"
#include "platform/store/UserAction.h"
#include "support/books/BooksFixture.h"
#include "support/books/PeerFile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QtTest>
#include <sqlite3.h>

#include <chrono>
#include <thread>

using namespace orv;

namespace {

// Every row of the file as the file holds it, cells joined by '|'.
QStringList FileLines(const QString &path)
{
    QStringList out;
    for (const QStringList &row : test::FileRows(path)) out << row.join(u'|');
    return out;
}

const QString kStockIn = QStringLiteral("lib/入库记录.edb");

QStringList SourceRows(const DataSource *s) { return test::Rows(s, s->columnCount()); }

QStringList SlipNumbers(const DataSource *s) { return test::Column(s, StockInCol::slipNumber); }

} // namespace

class TstDataFiles : public QObject {
    Q_OBJECT
private slots:
    void movementFilesWaitForFirstUse()
    {
        test::Fixture fx;
        Globals::Data &d = G().data;
        const QList<DataSource *> movements = {d.inspectionSource,  d.stockOutSource,      d.stockInSource,
                                               d.stocktakeSource,   d.settlementSource,    d.requisitionSource,
                                               d.workshopStoreSource, d.workshopLossSource, d.orderRecordSource};
        for (int n = 1; n <= 20; ++n) {
            DataSource *s = *SharedSourceGlobal(n);
            QCOMPARE(s->fileName(), *SharedPathGlobal(n));
            QVERIFY2(s->isLoaded() != movements.contains(s), qPrintable(s->fileName()));
        }
        QVERIFY(fx.ui().messages.isEmpty());
        // Reading one movement file reads no other.
        QCOMPARE(d.stockOutSource->rowCount(), 0);
        QVERIFY(d.stockOutSource->isLoaded());
        for (DataSource *s : movements)
            if (s != d.stockOutSource) QVERIFY(!s->isLoaded());
    }

    // The first use by any way in shows what a peer wrote before it; what the peer writes after
    // it is followed as for any loaded file.
    void firstUseSeesThePeer_data()
    {
        QTest::addColumn<QString>("way");
        for (const char *way : {"rowCount", "cell", "findFirst", "rowsWhere", "fieldIndex", "isBound", "booking"})
            QTest::newRow(way) << QString::fromLatin1(way);
    }
    void firstUseSeesThePeer()
    {
        QFETCH(QString, way);
        test::Fixture fx;
        Globals::Data &d = G().data;
        test::Fixture::addRow(d.stockSource, {"A1", "原料", "10", "钛白粉", "8.00", "", "默认批号"});
        test::Fixture::addRow(d.batchSource, {"A1", "默认批号", "10.00", "8.00"});
        RecordStore::CommitAll();
        const QString file = fx.path(kStockIn);
        test::PeerExec(file, "INSERT INTO data VALUES('R1','华东化工','2005年3月1日','原料采购入库','A1','5.00','8.00','P1','V1','');"
                   "INSERT INTO data VALUES('R1','华东化工','2005年3月1日','原料采购入库','A1','2.00','8.00','P2','V1','')");
        RecordStore::NoteUserAction();
        DataSource *in = d.stockInSource;
        QVERIFY(!in->isLoaded());

        if (way == "rowCount") QCOMPARE(in->rowCount(), 2);
        else if (way == "cell") QCOMPARE(in->cell(2, StockInCol::batchNumber), QStringLiteral("P2"));
        else if (way == "findFirst") QCOMPARE(in->findFirst(StockInCol::batchNumber, QStringLiteral("P2")), 2);
        else if (way == "rowsWhere") {
            const QVector<KeyRow> rows = in->rowsWhere(StockInCol::slipNumber, QStringLiteral("R1"));
            QCOMPARE(rows.size(), 2);
            QCOMPARE(rows[1].cell(StockInCol::batchNumber), QStringLiteral("P2"));
        }
        else if (way == "fieldIndex") QCOMPARE(in->fieldIndex(QStringLiteral("入库批号")), StockInCol::batchNumber);
        else if (way == "isBound") QVERIFY(in->isBound());
        else {
            UserAction action({in, d.stockSource, d.batchSource, d.customerSource, d.settingsSource});
            QVERIFY(action.ok());
            BookStockIn({QStringLiteral("R2"), QStringLiteral("一车间"), QStringLiteral("2005年3月15日"),
                         kStockInProduction, kStockInProduction, QStringLiteral("V2"),
                         {{QStringLiteral("A1"), QStringLiteral("3.00"), QStringLiteral("8.00"), QStringLiteral("P3"), QString()}}});
            QVERIFY(action.commit());
            QCOMPARE(d.batchSource->rowCount(), 2);
        }
        // The rows of a key and a booking's appends read no other row of the file.
        QCOMPARE(in->isLoaded(), way != "rowsWhere" && way != "booking" && way != "fieldIndex" && way != "isBound");
        QCOMPARE(SlipNumbers(in), way == "booking" ? QStringList({"R1", "R1", "R2"}) : QStringList({"R1", "R1"}));
        QCOMPARE(SourceRows(in), FileLines(file));

        test::PeerExec(file, "UPDATE data SET \"数量\"='9.00' WHERE rowid=1;"
                   "INSERT INTO data VALUES('R9','宏达涂料','2005年3月20日','成品退货入库','A1','1.00','8.00','P1','V9','')");
        RecordStore::NoteUserAction();
        QCOMPARE(in->cell(1, StockInCol::quantity), QStringLiteral("9.00"));
        QCOMPARE(SlipNumbers(in).last(), QStringLiteral("R9"));
        QCOMPARE(SourceRows(in), FileLines(file));
        QVERIFY(fx.ui().messages.isEmpty());
    }

    // Another workstation's long write holds the file locked at its first use here: a write done
    // within the wait is simply there; a lock held longer is said busy once for the user action
    // (waited for once, a few seconds), keeps nothing, and the file is read at the next action.
    void lockedAtFirstUse_data()
    {
        QTest::addColumn<bool>("releasedInTime");
        QTest::newRow("released within the wait") << true;
        QTest::newRow("held") << false;
    }
    void lockedAtFirstUse()
    {
        QFETCH(bool, releasedInTime);
        test::Fixture fx;
        const QString file = fx.path(kStockIn);
        test::PeerExec(file, "INSERT INTO data(流水号) VALUES('R1')");
        RecordStore::NoteUserAction();
        DataSource *in = G().data.stockInSource;
        sqlite3 *peer = nullptr;
        QCOMPARE(sqlite3_open_v2(file.toUtf8().constData(), &peer, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        QCOMPARE(sqlite3_exec(peer, "BEGIN EXCLUSIVE; INSERT INTO data(流水号) VALUES('R2')", nullptr, nullptr, nullptr), SQLITE_OK);
        std::thread done;
        if (releasedInTime)
            done = std::thread([peer] {
                std::this_thread::sleep_for(std::chrono::milliseconds(1000));
                sqlite3_exec(peer, "COMMIT", nullptr, nullptr, nullptr);
            });
        QElapsedTimer clock;
        clock.start();
        const int rows = in->rowCount();
        const qint64 waited = clock.elapsed();
        if (done.joinable()) done.join();
        if (releasedInTime) {
            QCOMPARE(rows, 2);
            QCOMPARE(fx.ui().messages, QStringList());
            QVERIFY2(waited >= 900 && waited < 4000, qPrintable(QString::number(waited)));
            sqlite3_close(peer);
            return;
        }
        QCOMPARE(rows, 0);
        QVERIFY2(waited < 8000, qPrintable(QString::number(waited))); // one wait, not one a statement
        QCOMPARE(fx.ui().messages, QStringList{"数据文件正被其他工作站使用，请稍后再试！\n入库记录.edb"});
        QVERIFY(!in->isLoaded());
        // The rest of the action neither waits again nor says it again, and books nothing.
        clock.restart();
        QCOMPARE(in->cell(1, StockInCol::slipNumber), QString());
        QVERIFY(!in->ready());
        {
            UserAction action({in, G().data.stockSource});
            QVERIFY(!action.ok());
            QCOMPARE(in->appendRow({"R3"}), 0);
        }
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(fx.ui().messages.size(), 1);

        sqlite3_exec(peer, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(peer);
        RecordStore::NoteUserAction();
        QVERIFY(in->ready());
        QCOMPARE(SlipNumbers(in), QStringList({"R1", "R2"}));
        QCOMPARE(fx.ui().messages.size(), 1);
    }

    // A movement file that cannot be read is named to the user (at login when it is missing then,
    // at its first use when it turns out unreadable), shows no rows, keeps nothing, and is shown
    // once it can be read again.
    void unreadableMovementFile_data()
    {
        QTest::addColumn<bool>("missingAtLogin");
        QTest::newRow("missing at login") << true;
        QTest::newRow("damaged before first use") << false;
    }
    void unreadableMovementFile()
    {
        QFETCH(bool, missingAtLogin);
        test::Fixture fx(false);
        const QString file = fx.path(kStockIn);
        auto spoil = [&] {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(QByteArray(8192, 'x'));
        };
        if (missingAtLogin) QVERIFY(QFile::remove(file));
        fx.bind();
        if (!missingAtLogin) spoil();
        const QString named = missingAtLogin ? QStringLiteral("入库记录.edb") : QStringLiteral("入库记录.edb：文件已损坏");
        DataSource *in = G().data.stockInSource;
        if (missingAtLogin) QCOMPARE(fx.ui().messages.size(), 1);
        else QVERIFY(fx.ui().messages.isEmpty());
        QCOMPARE(in->rowCount(), 0);
        QCOMPARE(fx.ui().messages.size(), 1);
        QVERIFY2(fx.ui().messages[0].startsWith(QStringLiteral("以下数据文件无法打开，其中的数据不能显示和保存：\n")),
                 qPrintable(fx.ui().messages[0]));
        QVERIFY2(fx.ui().messages[0].endsWith(QLatin1Char('\n') + named), qPrintable(fx.ui().messages[0]));
        QCOMPARE(in->rowCount(), 0); // said once
        QCOMPARE(fx.ui().messages.size(), 1);

        RecordStore::NoteUserAction();
        {
            UserAction action({in});
            QCOMPARE(in->appendRows(1), 0);
        }
        QCOMPARE(fx.ui().messages.value(1), QStringLiteral("数据文件打开失败，数据未能保存！\n入库记录.edb"));

        QFile::remove(file);
        QVERIFY(RecordStore::Create(file, SharedFileSchemas()[5].fields, {{"R5", "一车间"}}));
        RecordStore::NoteUserAction();
        QCOMPARE(SlipNumbers(in), QStringList({"R5"}));
        QCOMPARE(fx.ui().messages.size(), 2);
    }
};

QTEST_GUILESS_MAIN(TstDataFiles)
#include "tst_datafiles.moc"
