// Settlement bookkeeping on a fresh installation: the slip look-up, the settlements of a slip,
// and the confirmation booked whole or refused with nothing written.
#include "support/books/BooksFixture.h"

#include "core/state/Columns.h"
#include "partners/books/Settlement.h"
#include "platform/store/DataSource.h"
#include "platform/store/RecordStore.h"
#include "platform/store/Text.h"

#include <QtTest>
#include <sqlite3.h>

using namespace orv;

namespace {

const QString kSupplier = QStringLiteral("华东化工");
const QString kCustomer = QStringLiteral("宏达涂料");

// A purchase slip (10 x 2.5, 4 x 1) with an earlier payment of 5, a sales slip (3 x 20) sharing
// its number with a production issue line, a supplier owed 100 and a customer owing 80.
void Seed()
{
    Globals &g = G();
    using test::Fixture;
    Fixture::addRow(g.data.customerSource, {kSupplier, "供应商"});
    // The supplier's receivable 7 lets the tests check that a payment leaves the other balance
    // alone.
    g.data.customerSource->setCell(1, PartnerCol::payable, "100");
    g.data.customerSource->setCell(1, PartnerCol::receivable, "7");
    Fixture::addRow(g.data.customerSource, {kCustomer, "直接客户"});
    g.data.customerSource->setCell(2, PartnerCol::receivable, "80");
    // R05031000002 sits between the two lines of R05031000001; the look-up sums only the matching
    // number, 10 x 2.5 + 4 x 1 = 29.
    Fixture::addRow(g.data.stockInSource, {"R05031000001", kSupplier, "2005年3月10日", "原料采购入库", "A1", "10.00", "2.5", "", "SH-1"});
    Fixture::addRow(g.data.stockInSource, {"R05031000002", kSupplier, "2005年3月10日", "原料采购入库", "A1", "99", "9", "", "SH-X"});
    Fixture::addRow(g.data.stockInSource, {"R05031000001", kSupplier, "2005年3月10日", "原料采购入库", "B2", "4.00", "1", "", "SH-2"});
    Fixture::addRow(g.data.stockOutSource, {"C05031100001", kCustomer, "2005年3月11日", "成品销售出库", "B2", "3.00", "20", "", "XS-1"});
    // This production issue line shares the sales slip's number but not its kind, so a sales
    // receipt ignores it.
    Fixture::addRow(g.data.stockOutSource, {"C05031100001", "一车间", "2005年3月11日", "生产领料出库", "A1", "50", "2", "", "LL-1"});
    // The earlier payment of 5 on the purchase slip; the settlement counter set next is 2.
    Fixture::addRow(g.data.settlementSource, {"J05031200001", "R05031000001", "2005年3月12日", "采购付款", kSupplier, "5", "", "定金", "SH-2"});
    g.data.settingsSource->setCell(1, SettingsCol::settlementCounter, "2");
}

// Joins each row's cells with '|' so two snapshots compare every cell of every row.
QStringList Rows(const DataSource *s)
{
    QStringList out;
    for (int r = 1; r <= s->rowCount(); ++r) {
        QStringList row;
        for (int c = 1; c <= s->columnCount(); ++c) row << s->cell(r, c);
        out << row.join(u'|');
    }
    return out;
}

// What a refused settlement must leave as it was.
QStringList Snapshot()
{
    // Covers the three sources a confirmation writes: the settlement rows, the partner balances
    // and memos, and the counters.
    return Rows(G().data.settlementSource) + Rows(G().data.customerSource) + Rows(G().data.settingsSource);
}

// Date, remark and delivery note are fixed; each test varies type, slip, partner and amount.
SettlementEntry Entry(SettlementType type, const QString &slip, const QString &partner, const QString &amount)
{
    SettlementEntry e;
    e.type = type;
    e.slipNumber = slip;
    e.partner = partner;
    e.amount = amount;
    e.date = QDate(2005, 3, 15);
    e.remark = QStringLiteral("电汇");
    e.deliveryNote = QStringLiteral("SH-2");
    return e;
}

} // namespace

// Registers the enum so it can be a QTest data column.
Q_DECLARE_METATYPE(orv::SettlementType)

class TstSettlementBooks : public QObject {
    Q_OBJECT
private slots:
    void lookUp_data();
    void lookUp();
    void paymentOfThePurchaseSlip();
    void typeMovesItsBalance_data();
    void typeMovesItsBalance();
    void partnerOfTwoRows();
    void refused_data();
    void refused();
    void firstActionOverUnreadFiles();
    void amounts_data();
    void amounts();
};

void TstSettlementBooks::lookUp_data()
{
    QTest::addColumn<SettlementType>("type");
    QTest::addColumn<QString>("slip");
    QTest::addColumn<int>("lines");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("partner");
    QTest::addColumn<QString>("delivery");

    // The delivery note reported is SH-2, the one on the slip's later line.
    QTest::newRow("purchase, two lines") << SettlementType::PurchasePayment << "R05031000001" << 2 << 29.0 << kSupplier << "SH-2";
    QTest::newRow("sales, issue line ignored") << SettlementType::SalesReceipt << "C05031100001" << 1 << 60.0 << kCustomer << "XS-1";
    // The slip exists but has no line of the kind a sales return payment settles, so nothing is
    // found.
    QTest::newRow("mode of another type") << SettlementType::SalesReturnPayment << "R05031000001" << 0 << 0.0 << "" << "";
    // A purchase payment looks only at stock-in slips, so a stock-out number finds nothing.
    QTest::newRow("stock-out number as a payment") << SettlementType::PurchasePayment << "C05031100001" << 0 << 0.0 << "" << "";
    QTest::newRow("unknown number") << SettlementType::PurchaseReturnReceipt << "C09999" << 0 << 0.0 << "" << "";
    QTest::newRow("empty number") << SettlementType::PurchasePayment << "" << 0 << 0.0 << "" << "";
}

void TstSettlementBooks::lookUp()
{
    QFETCH(SettlementType, type);
    QFETCH(QString, slip);
    test::Fixture fx;
    Seed();
    const SettlingSlip found = LookUpSettlingSlip(type, slip);
    QTEST(found.lines, "lines");
    QTEST(found.value, "value");
    QTEST(found.partner, "partner");
    QTEST(found.deliveryNote, "delivery");
}

// 10 x 2.5 + 4 x 1 less the earlier 5 leaves 24 due; paying it lowers the payable from 100 to 76.
void TstSettlementBooks::paymentOfThePurchaseSlip()
{
    test::Fixture fx;
    Seed();
    const QVector<SlipSettlement> before = SlipSettlements("R05031000001");
    QCOMPARE(before.size(), 1);
    // SettledTotal adds the amounts of the slip's settlements, here the one earlier payment of 5.
    QCOMPARE(SettledTotal(before), 5.0);
    QCOMPARE(LookUpSettlingSlip(SettlementType::PurchasePayment, "R05031000001").value - SettledTotal(before), 24.0);

    const SettlementResult r = ConfirmSettlement(Entry(SettlementType::PurchasePayment, "R05031000001", kSupplier, "24.00"));
    QCOMPARE(int(r.refusal), int(SettlementRefusal::None));
    // J, the date digits 050315 and the counter 2 in five digits; the counter then moves to 3.
    QCOMPARE(r.number, QStringLiteral("J05031500002"));
    DataSource *s = G().data.settlementSource;
    // The amount is stored as typed, 24.00, with a blank column between it and the remark.
    QCOMPARE(Rows(s).last(), QStringLiteral("J05031500002|R05031000001|2005年3月15日|采购付款|华东化工|24.00||电汇|SH-2"));
    QCOMPARE(G().data.settingsSource->cell(1, SettingsCol::settlementCounter), QStringLiteral("3"));
    DataSource *p = G().data.customerSource;
    // The payable is lowered as a number and written plainly: 100 - 24 gives 76, not 76.00.
    QCOMPARE(p->cell(1, PartnerCol::payable), QStringLiteral("76"));
    QCOMPARE(p->cell(1, PartnerCol::receivable), QStringLiteral("7"));
    // The empty memo gets a date entry and then the note, which names the slip and the amount as
    // typed.
    QCOMPARE(p->cell(1, PartnerCol::trackingMemo),
             QStringLiteral("\r\n--------------------\r\n●2005年3月15日\r\n入库单据号:R05031000001   付款金额:24.00\r\n"));
    // The supply and sales totals stay blank: a settlement moves only the balance.
    for (int c : {PartnerCol::supplyCount, PartnerCol::supplyAmount, PartnerCol::salesCount, PartnerCol::salesAmount})
        QCOMPARE(p->cell(1, c), QString());

    const QVector<SlipSettlement> after = SlipSettlements("R05031000001");
    QCOMPARE(after.size(), 2);
    // Each settlement carries the slip's running total so far: 5 + 24 = 29 on the new one.
    QCOMPARE(after.last().running, QStringLiteral("29"));
    QCOMPARE(after.last().number, QStringLiteral("J05031500002"));
}

void TstSettlementBooks::typeMovesItsBalance_data()
{
    QTest::addColumn<SettlementType>("type");
    QTest::addColumn<QString>("slip");
    QTest::addColumn<QString>("partner");
    QTest::addColumn<int>("lowered");
    QTest::addColumn<int>("kept");
    QTest::addColumn<QString>("note");

    // A sales receipt lowers the customer's receivable, 80 to 49.5, and leaves the payable.
    QTest::newRow("sales receipt") << SettlementType::SalesReceipt << "C05031100001" << kCustomer << int(PartnerCol::receivable)
                                   << int(PartnerCol::payable) << "出库单据号:C05031100001   收款金额:30.5";
    // A purchase return receipt lowers the supplier's receivable, 7 to -23.5, not its payable of
    // 100.
    QTest::newRow("purchase return receipt") << SettlementType::PurchaseReturnReceipt << "C05031100009" << kSupplier
                                             << int(PartnerCol::receivable) << int(PartnerCol::payable)
                                             << "出库单据号:C05031100009   收款金额:30.5";
    // A sales return payment lowers the customer's payable instead; notes name stock-out slips
    // with a receipt and stock-in slips with a payment.
    QTest::newRow("sales return payment") << SettlementType::SalesReturnPayment << "R05031300001" << kCustomer
                                          << int(PartnerCol::payable) << int(PartnerCol::receivable)
                                          << "入库单据号:R05031300001   付款金额:30.5";
}

void TstSettlementBooks::typeMovesItsBalance()
{
    QFETCH(SettlementType, type);
    QFETCH(QString, slip);
    QFETCH(QString, partner);
    QFETCH(int, lowered);
    QFETCH(int, kept);
    QFETCH(QString, note);
    test::Fixture fx;
    Seed();
    // Return slips of one line each, so their look-ups find a partner and a value.
    test::Fixture::addRow(G().data.stockOutSource, {"C05031100009", kSupplier, "2005年3月11日", "采购退货出库", "A1", "1", "40"});
    test::Fixture::addRow(G().data.stockInSource, {"R05031300001", kCustomer, "2005年3月13日", "成品退货入库", "B2", "1", "40"});
    DataSource *p = G().data.customerSource;
    const int row = p->findFirst(PartnerCol::shortName, partner);
    // The expected text is Plain of the difference, so the written balance must come out in
    // Plain's format.
    const double before = ToNumber(p->cell(row, lowered));
    const QString untouched = p->cell(row, kept);

    QCOMPARE(int(ConfirmSettlement(Entry(type, slip, partner, "30.5")).refusal), int(SettlementRefusal::None));
    QCOMPARE(p->cell(row, lowered), Plain(before - 30.5));
    QCOMPARE(p->cell(row, kept), untouched);
    // The booked note ends the memo, CR LF included.
    QVERIFY(p->cell(row, PartnerCol::trackingMemo).endsWith(note + QStringLiteral("\r\n")));
}

// A short name on two rows: each row is lowered once and gets the note once.
void TstSettlementBooks::partnerOfTwoRows()
{
    test::Fixture fx;
    Seed();
    const int second = test::Fixture::addRow(G().data.customerSource, {kSupplier, "供应商"});
    // The second row's payable 40 is lowered on its own: 100 to 90 on the first row, 40 to 30
    // here.
    G().data.customerSource->setCell(second, PartnerCol::payable, "40");
    QCOMPARE(int(ConfirmSettlement(Entry(SettlementType::PurchasePayment, "R05031000001", kSupplier, "10")).refusal),
             int(SettlementRefusal::None));
    DataSource *p = G().data.customerSource;
    QCOMPARE(p->cell(1, PartnerCol::payable), QStringLiteral("90"));
    QCOMPARE(p->cell(second, PartnerCol::payable), QStringLiteral("30"));
    for (int r : {1, second})
        QCOMPARE(p->cell(r, PartnerCol::trackingMemo).count(QStringLiteral("付款金额:10")), 1);
}

void TstSettlementBooks::refused_data()
{
    QTest::addColumn<SettlementType>("type");
    QTest::addColumn<QString>("slip");
    QTest::addColumn<QString>("partner");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<int>("refusal");

    const int badAmount = int(SettlementRefusal::BadAmount);
    const SettlementType pay = SettlementType::PurchasePayment;
    // Zero, negative, non-numeric, overflowing, empty, three-decimal, blank-led, comma and
    // exponent amounts each give BadAmount.
    for (const char *a : {"0", "0.00", "-5", "abc", "1e400", "", "24.001", " 24", "24,00", "1e3"})
        QTest::newRow(qPrintable(QStringLiteral("amount '%1'").arg(QString::fromUtf8(a))))
            << pay << "R05031000001" << kSupplier << QString::fromUtf8(a) << badAmount;
    // A slip number with no rows is refused as unknown.
    QTest::newRow("unknown slip") << pay << "R05039999999" << "" << "10" << int(SettlementRefusal::UnknownSlip);
    // A slip with no line of the chosen kind counts as unknown too.
    QTest::newRow("no line of the mode") << SettlementType::SalesReturnPayment << "R05031000001" << kSupplier << "10"
                                         << int(SettlementRefusal::UnknownSlip);
    // The entry's partner differs from the slip's supplier.
    QTest::newRow("another partner") << pay << "R05031000001" << kCustomer << "10" << int(SettlementRefusal::PartnerChanged);
    // The slip exists with partner 散户, added in refused(), but no partner row has that name.
    QTest::newRow("partner without a row") << SettlementType::SalesReceipt << "C05031200001" << "散户" << "10"
                                           << int(SettlementRefusal::UnknownPartner);
}

void TstSettlementBooks::refused()
{
    QFETCH(SettlementType, type);
    QFETCH(QString, slip);
    QFETCH(QString, partner);
    QFETCH(QString, amount);
    QFETCH(int, refusal);
    test::Fixture fx;
    Seed();
    test::Fixture::addRow(G().data.stockOutSource, {"C05031200001", "散户", "2005年3月12日", "成品销售出库", "B2", "1", "40"});
    const QStringList before = Snapshot();
    // A refusal gives no number and leaves the snapshot unchanged.
    const SettlementResult r = ConfirmSettlement(Entry(type, slip, partner, amount));
    QCOMPARE(int(r.refusal), refusal);
    QVERIFY(r.number.isEmpty());
    QCOMPARE(Snapshot(), before);
}

void TstSettlementBooks::amounts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("integer") << "24" << true;
    QTest::newRow("two decimals") << "24.05" << true;
    QTest::newRow("one decimal") << "0.5" << true;
    QTest::newRow("smallest") << "0.01" << true;
    // Up to twelve integer digits with two decimals pass; thirteen do not.
    QTest::newRow("twelve digits") << "999999999999.99" << true;
    QTest::newRow("thirteen digits") << "1000000000000" << false;
    QTest::newRow("zero") << "0" << false;
    QTest::newRow("three decimals") << "24.005" << false;
    // A trailing or leading decimal point passes, a plus sign does not.
    QTest::newRow("trailing point") << "24." << true;
    QTest::newRow("leading point") << ".5" << true;
    QTest::newRow("plus sign") << "+5" << false;
    QTest::newRow("letter") << "24a" << false;
    QTest::newRow("full-width digits") << "２４" << true;
}

void TstSettlementBooks::amounts()
{
    QFETCH(QString, text);
    QTEST(IsSettlementAmount(text), "valid");
}


// A settlement as the first action after login, over slip and settlement files another
// workstation wrote and this one has not read yet: the look-up, the running total and the
// partner's payable include the peer's rows, and the new row follows them in the file.
void TstSettlementBooks::firstActionOverUnreadFiles()
{
    test::Fixture fx;
    Globals &g = G();
    test::Fixture::addRow(g.data.customerSource, {kSupplier, "供应商"});
    g.data.customerSource->setCell(1, PartnerCol::payable, "100");
    g.data.settingsSource->setCell(1, SettingsCol::settlementCounter, "7");
    // Writes the local state to the files before the peer writes beside it.
    RecordStore::CommitAll();
    // Plays the other workstation by writing straight into a record file; the handle is closed
    // before the result is checked, so a failed statement still closes it.
    auto peer = [&](const char *file, const char *sql) {
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open_v2(fx.path(QString::fromUtf8(file)).toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
        sqlite3_close(db);
        QCOMPARE(rc, SQLITE_OK);
    };
    // The purchase slip's two lines, each with a trailing empty column, worth 29 in all.
    peer("lib/入库记录.edb", "INSERT INTO data VALUES('R05031000001','华东化工','2005年3月10日','原料采购入库','A1','10.00','2.5','','SH-1','');"
                           "INSERT INTO data VALUES('R05031000001','华东化工','2005年3月10日','原料采购入库','B2','4.00','1','','SH-2','')");
    peer("lib/结帐记录.edb", "INSERT INTO data VALUES('J05031200006','R05031000001','2005年3月12日','采购付款','华东化工','5','','定金','SH-2')");
    // After the user action the two sources are not loaded, so the reads that follow must take the
    // peer's rows from the files.
    RecordStore::NoteUserAction();
    QVERIFY(!g.data.settlementSource->isLoaded());
    QVERIFY(!g.data.stockInSource->isLoaded());

    QCOMPARE(LookUpSettlingSlip(SettlementType::PurchasePayment, "R05031000001").value, 29.0);
    const SettlementResult r = ConfirmSettlement(Entry(SettlementType::PurchasePayment, "R05031000001", kSupplier, "24.00"));
    QCOMPARE(int(r.refusal), int(SettlementRefusal::None));
    // The number uses the counter 7 committed before the peer wrote.
    QCOMPARE(r.number, QStringLiteral("J05031500007"));
    const QVector<SlipSettlement> after = SlipSettlements("R05031000001");
    QCOMPARE(after.size(), 2);
    QCOMPARE(after.first().number, QStringLiteral("J05031200006"));
    // The running total includes the peer's 5: 5 + 24 = 29.
    QCOMPARE(after.last().running, QStringLiteral("29"));
    QCOMPARE(g.data.customerSource->cell(1, PartnerCol::payable), QStringLiteral("76"));
    QVERIFY(RecordStore::CommitAll());
    // A fresh source bound to the file checks what was written, not the rows in memory.
    DataSource file;
    QVERIFY(file.bind(fx.path("lib/结帐记录.edb")));
    // The new settlement follows the peer's row in the file.
    QCOMPARE(test::Column(&file, 1), (QStringList{"J05031200006", "J05031500007"}));
    // No message reached the user along the way.
    QVERIFY(fx.ui().messages.isEmpty());
}

QTEST_MAIN(TstSettlementBooks)
#include "tst_settlementbooks.moc"
