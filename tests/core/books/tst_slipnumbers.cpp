/*
 * Tests slip numbering against settings row 1, where each kind reads its own counter column (入库 4,
 * 出库 5, 盘存 6, 结帐 7, 质检 8, 订单 11). NextSlipNumber joins the kind's letter, today's yymmdd and the
 * counter padded to five digits, and gives "null" for an unknown kind. AdvanceSlipCounter adds one
 * to that column. TakeSlipNumber rereads the file, returns the number, advances the counter and
 * commits it. AppendPartnerNote appends a dated block to memo column 22 of every customer row
 * whose name matches exactly.
 */
#include "support/books/BooksFixture.h"

#include "core/books/SlipNumbers.h"
#include "platform/store/RecordStore.h"

#include <QtTest>
#include <sqlite3.h>

using namespace orv;

namespace {
// Separator that opens every appended note: CR LF, twenty hyphens, CR LF and a bullet.
const QString kLine = QStringLiteral("\r\n--------------------\r\n●");
}

class TstSlipNumbers : public QObject {
    Q_OBJECT
private slots:
    void nextSlipNumber_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("counter");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("expected");
        // "R" + "050315" from the date + "00012" from counter 12 padded to five digits.
        QTest::newRow("stock-in") << "入库" << 4 << "12" << QDate(2005, 3, 15) << "R05031500012";
        QTest::newRow("stock-out, empty counter") << "出库" << 5 << "" << QDate(2010, 12, 1) << "C10120100000";
        // A six-digit counter is not cut to five, which gives a thirteen-character number.
        QTest::newRow("order, six digits") << "订单" << 11 << "100000" << QDate(2005, 3, 15) << "D050315100000";
        QTest::newRow("inspection") << "质检" << 8 << "7" << QDate(2005, 3, 15) << "Z05031500007";
        QTest::newRow("stocktaking") << "盘存" << 6 << "123" << QDate(2000, 1, 9) << "P00010900123";
        QTest::newRow("settlement, five digits") << "结帐" << 7 << "12345" << QDate(2019, 10, 31) << "J19103112345";
        // "007" is read as the number 7 and padded again, giving 00007.
        QTest::newRow("counter kept as text") << "入库" << 4 << "007" << QDate(2005, 3, 15) << "R05031500007";
        // Kind matching is exact, so a look-alike character in the kind yields "null".
        QTest::newRow("unknown kind") << "入庫" << 4 << "12" << QDate(2005, 3, 15) << "null";
        QTest::newRow("empty kind") << "" << 4 << "12" << QDate(2005, 3, 15) << "null";
    }
    void nextSlipNumber()
    {
        QFETCH(QString, kind);
        QFETCH(int, column);
        QFETCH(QString, counter);
        QFETCH(QDate, today);
        QFETCH(QString, expected);
        test::Fixture fx;
        fx.ui().date = today;
        G().data.settingsSource->setCell(1, column, counter);
        QCOMPARE(NextSlipNumber(kind), expected);
        // Building a number leaves the counter as it was.
        QCOMPARE(G().data.settingsSource->cell(1, column), counter); // only reads
    }

    void withoutSettingsRow()
    {
        test::Fixture fx;
        G().data.settingsSource->deleteRows(1);
        // With no settings row the counter counts as empty and gives 00000. The fixture's date
        // gives 050315.
        QCOMPARE(NextSlipNumber(QStringLiteral("入库")), QStringLiteral("R05031500000"));
        AdvanceSlipCounter(QStringLiteral("入库"));
        // Advancing with no row creates none.
        QCOMPARE(G().data.settingsSource->rowCount(), 0);
    }

    void advanceSlipCounter_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("counter");
        QTest::addColumn<QString>("expected");
        QTest::newRow("9 to 10") << "盘存" << 6 << "9" << "10";
        QTest::newRow("0 to 1") << "盘存" << 6 << "0" << "1";
        QTest::newRow("empty to 1") << "入库" << 4 << "" << "1";
        // A counter that is not a number counts as 0 and becomes 1.
        QTest::newRow("not a number to 1") << "出库" << 5 << "abc" << "1";
        QTest::newRow("12 to 13") << "订单" << 11 << "12" << "13";
        QTest::newRow("inspection column 8") << "质检" << 8 << "4" << "5";
        // The counter grows past five digits rather than wrapping.
        QTest::newRow("settlement") << "结帐" << 7 << "99999" << "100000";
        // An unknown kind writes to no column.
        QTest::newRow("unknown kind") << "其他" << 4 << "3" << "3";
    }
    void advanceSlipCounter()
    {
        QFETCH(QString, kind);
        QFETCH(int, column);
        QFETCH(QString, counter);
        QFETCH(QString, expected);
        test::Fixture fx;
        DataSource *s = G().data.settingsSource;
        // Every counter column starts at 3, so the check below catches a write into the wrong
        // column.
        for (int c = 4; c <= 11; ++c) s->setCell(1, c, QStringLiteral("3"));
        s->setCell(1, column, counter);
        AdvanceSlipCounter(kind);
        QCOMPARE(s->cell(1, column), expected);
        for (int c = 4; c <= 11; ++c)
            if (c != column) QCOMPARE(s->cell(1, c), QStringLiteral("3"));
    }

    // The counter is read as the file holds it now, even when another process wrote it.
    void takeSlipNumberReadsFileAndAdvances()
    {
        test::Fixture fx;
        // The committed 12 is then overwritten through a separate connection, so the store's own
        // copy still holds 12 while the file holds 40.
        G().data.settingsSource->setCell(1, 4, QStringLiteral("12"));
        RecordStore::CommitAll();
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open(fx.path("lib/设置文件.edb").toUtf8().constData(), &db), SQLITE_OK);
        QCOMPARE(sqlite3_exec(db, "UPDATE data SET \"入库号\"='40'", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        QCOMPARE(TakeSlipNumber(QStringLiteral("入库")), QStringLiteral("R05031500040"));
        // The store's cell shows the advanced counter, 41.
        QCOMPARE(G().data.settingsSource->cell(1, 4), QStringLiteral("41"));
        QCOMPARE(TakeSlipNumber(QStringLiteral("入库")), QStringLiteral("R05031500041"));
        // An unknown kind gives "null" and advances nothing, which is why the file holds 42 after
        // the two real takes.
        QCOMPARE(TakeSlipNumber(QStringLiteral("入库X")), QStringLiteral("null"));
        // Committed: a fresh look at the file sees the advanced counter.
        QVERIFY(sqlite3_open(fx.path("lib/设置文件.edb").toUtf8().constData(), &db) == SQLITE_OK);
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, "SELECT \"入库号\" FROM data", -1, &st, nullptr);
        QCOMPARE(sqlite3_step(st), SQLITE_ROW);
        QCOMPARE(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0))), QStringLiteral("42"));
        sqlite3_finalize(st);
        sqlite3_close(db);
    }

    void appendPartnerNote()
    {
        test::Fixture fx;
        fx.ui().date = QDate(2005, 3, 7);
        DataSource *p = G().data.customerSource;
        // Two rows with the exact name and one with a longer name that starts with it. Only exact
        // matches get the note.
        const int a = test::Fixture::addRow(p, {QStringLiteral("华东化工")});
        const int other = test::Fixture::addRow(p, {QStringLiteral("华东化工厂")});
        const int b = test::Fixture::addRow(p, {QStringLiteral("华东化工")});
        p->setCell(a, 22, QStringLiteral("旧记事"));
        p->setCell(other, 22, QStringLiteral("别人"));
        const QString note = QStringLiteral("入库 R05030700001\r\n金额 12.00");
        AppendPartnerNote(QStringLiteral("华东化工"), note);
        // The expected block is the separator, the date as 2005年3月7日 with CR LF, then the note and
        // a closing CR LF.
        const QString block = kLine + QStringLiteral("2005年3月7日\r\n") + note + QStringLiteral("\r\n");
        QCOMPARE(p->cell(a, 22), QStringLiteral("旧记事") + block);
        QCOMPARE(p->cell(b, 22), block); // empty memo: starts with CR LF and the hyphen line
        QVERIFY(p->cell(b, 22).startsWith(QStringLiteral("\r\n--------------------")));
        QCOMPARE(p->cell(other, 22), QStringLiteral("别人"));
        // A name that no row holds adds no row and changes no memo.
        AppendPartnerNote(QStringLiteral("无此客户"), note);
        QCOMPARE(p->rowCount(), 3);
        QCOMPARE(p->cell(other, 22), QStringLiteral("别人"));
    }
};

QTEST_MAIN(TstSlipNumbers)
#include "tst_slipnumbers.moc"
