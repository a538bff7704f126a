// Stock-in bookkeeping without a window: the lines of a slip into 入库记录, stock and batches,
// the source's account and note by mode, and the look-ups a reversal needs.
#include "movements/books/StockIn.h"
#include "support/books/BooksFixture.h"

#include "core/state/Columns.h"
#include "platform/store/DataSource.h"
#include "platform/store/UserAction.h"

#include <QtTest>

using namespace orv;

namespace {

const QString kSupplier = QStringLiteral("华东化工");
const QString kCustomer = QStringLiteral("宏达涂料");

// A1: 10 in the default batch at 8.00; B2: nothing yet.
void Seed()
{
    Globals &g = G();
    test::Fixture::addRow(g.data.stockSource, {"A1", "原料", "10", "钛白粉", "8.00", "", "默认批号"});
    test::Fixture::addRow(g.data.batchSource, {"A1", "默认批号", "10.00", "8.00"});
    test::Fixture::addRow(g.data.stockSource, {"B2", "成品", "0", "白色面漆", "0.00", "", "默认批号"});
    test::Fixture::addRow(g.data.customerSource, {kSupplier, "供应商"});
    test::Fixture::addRow(g.data.customerSource, {kCustomer, "直接客户"});
}

// "item|quantity|price|batch" per line.
StockInSlip Slip(const QString &number, const QString &mode, const QString &source, const QStringList &lines)
{
    // The mode fills two fields, one of which ReadStockInSlip returns as reason. The date is
    // fixed, the voucher is V1 and every line gets the remark 备注.
    StockInSlip s{number, source, QStringLiteral("2005-03-15"), mode, mode, QStringLiteral("V1"), {}};
    for (const QString &l : lines) {
        // Each line needs four fields. An empty batch field stays empty here and is left to the
        // booking.
        const QStringList c = l.split('|');
        s.lines.push_back({c[0], c[1], c[2], c[3], QStringLiteral("备注")});
    }
    return s;
}

void Book(const StockInSlip &slip)
{
    // The action covers every file a stock-in touches. The slip is booked inside it and then
    // committed, and a failed ok or commit fails the test.
    UserAction action({G().data.stockInSource, G().data.stockSource, G().data.batchSource, G().data.customerSource, G().data.settingsSource});
    QVERIFY(action.ok());
    BookStockIn(slip);
    QVERIFY(action.commit());
}

// Rows are 1-based, and the cells of the listed columns come back joined by '|' in the order
// given.
QString Cells(const DataSource *s, int row, std::initializer_list<int> cols)
{
    QStringList out;
    for (int c : cols) out << s->cell(row, c);
    return out.join('|');
}

QString StockOf(const QString &item)
{
    const DataSource *s = G().data.stockSource;
    return Cells(s, s->findFirst(StockCol::itemNumber, item), {StockCol::quantity, StockCol::unitPrice, StockCol::latestPrice});
}

QString Partner(const QString &name)
{
    const DataSource *p = G().data.customerSource;
    return Cells(p, p->findFirst(PartnerCol::shortName, name),
                 {PartnerCol::payable, PartnerCol::supplyCount, PartnerCol::supplyAmount});
}

QString Memo(const QString &name)
{
    const DataSource *p = G().data.customerSource;
    return p->cell(p->findFirst(PartnerCol::shortName, name), PartnerCol::trackingMemo);
}

} // namespace

class TstStockInBooks : public QObject {
    Q_OBJECT
private slots:
    void booking_data();
    void booking();
    void recordsEveryLineAndReportsProgress();
    void reversalLookUps_data();
    void reversalLookUps();
    void withdrawalFromGoneBatchLeavesStock();
};

void TstStockInBooks::booking_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("stockA1");  // quantity|unitPrice|latestPrice
    QTest::addColumn<QString>("account");  // source's payable|supplyCount|supplyAmount
    QTest::addColumn<QString>("memo");     // part of the note; "" for none

    // A1 receives 10 at 4.00 beside its 10 at 8.00, giving 20 at 6.00 with a latest price of 4.00.
    // The supplier is owed 10×4 + 2×3 = 46 and counts one supply.
    QTest::newRow("purchase") << kStockInPurchase << kSupplier << QStringList{"A1|10.00|4.00|", "B2|2.00|3.00|P1"}
                              << "20|6.00|4.00" << "46|1|46" << "发生原料采购业务!采购品种为 2 种  入库单号：R1";
    // A negative line lowers A1 to 5 and takes 5×8 = 40 off the supplier, bringing the supply
    // count down to -1.
    QTest::newRow("purchase reversal")
        << kStockInPurchase << kSupplier << QStringList{"A1|-5.00|8.00|默认批号"} << "5|8.00|8.00" << "-40|-1|-40"
        << "冲红单据  入库单号：R1";
    // Production, and a slip without a mode, leave both partners' account cells and notes empty.
    QTest::newRow("production books no partner")
        << kStockInProduction << QStringLiteral("一车间") << QStringList{"A1|10.00|8.00|"} << "20|8.00|8.00"
        << "||" << "";
    // A return writes the customer's note but none of the customer's account cells.
    QTest::newRow("return: note, no payable")
        << kStockInReturn << kCustomer << QStringList{"A1|10.00|8.00|"} << "20|8.00|8.00" << "||"
        << "发生成品退货业务!退货品种为 1 种  入库单号：R1";
    QTest::newRow("no mode: no partner") << QString() << kSupplier << QStringList{"A1|10.00|8.00|"} << "20|8.00|8.00"
                                         << "||" << "";
    // A line without a price still adds its quantity, so A1 becomes 20 at (80 + 0)/20 = 4.00 with
    // an empty latest price. The supplier's count stays empty while payable and amount read 0.
    QTest::newRow("zero amount: count stays")
        << kStockInPurchase << kSupplier << QStringList{"A1|10.00||"} << "20|4.00|" << "0||0" << "";
}

void TstStockInBooks::booking()
{
    QFETCH(QString, mode);
    QFETCH(QString, source);
    QFETCH(QStringList, lines);
    QFETCH(QString, stockA1);
    QFETCH(QString, account);
    QFETCH(QString, memo);
    test::Fixture fx;
    Seed();
    Book(Slip("R1", mode, source, lines));

    QCOMPARE(StockOf("A1"), stockA1);
    // Only the return row checks the customer. Every other row checks the supplier, whose account
    // must stay empty when the mode books no partner.
    const QString partner = source == kCustomer ? kCustomer : kSupplier;
    QCOMPARE(Partner(partner), account);
    if (memo.isEmpty()) QVERIFY(Memo(kSupplier).isEmpty() && Memo(kCustomer).isEmpty());
    else QVERIFY2(Memo(partner).contains(memo), qPrintable(Memo(partner)));
    // Booking shows no message in any of these cases.
    QVERIFY(fx.ui().messages.isEmpty());
}

void TstStockInBooks::recordsEveryLineAndReportsProgress()
{
    test::Fixture fx;
    Seed();
    QList<QPair<int, int>> steps;
    UserAction action({G().data.stockInSource, G().data.stockSource, G().data.batchSource, G().data.customerSource, G().data.settingsSource});
    // After each line the callback receives the number of lines done and the total number of
    // lines.
    BookStockIn(Slip("R7", kStockInPurchase, kSupplier, {"A1|10.00|4.00|", "B2|2.00|3.00|P1"}),
                [&](int done, int total) { steps.append({done, total}); });
    QVERIFY(action.commit());
    QCOMPARE(steps, (QList<QPair<int, int>>{{1, 2}, {2, 2}}));

    const DataSource *r = G().data.stockInSource;
    QCOMPARE(r->rowCount(), 2);
    const std::initializer_list<int> all = {StockInCol::slipNumber, StockInCol::source,    StockInCol::date,          StockInCol::mode,
                      StockInCol::itemNumber, StockInCol::quantity,  StockInCol::unitPrice,     StockInCol::batchNumber,
                      StockInCol::voucherNumber, StockInCol::remark};
    // The record keeps the batch field as given, empty for the first line, and repeats the slip's
    // fields on each row.
    QCOMPARE(Cells(r, 1, all), "R7|" + kSupplier + "|2005-03-15|" + kStockInPurchase + "|A1|10.00|4.00||V1|备注");
    QCOMPARE(Cells(r, 2, all), "R7|" + kSupplier + "|2005-03-15|" + kStockInPurchase + "|B2|2.00|3.00|P1|V1|备注");
    // A named batch that did not exist is made; an empty batch is the default one.
    const DataSource *b = G().data.batchSource;
    // The new batch P1 is appended as the last batch row.
    QCOMPARE(Cells(b, b->rowCount(), {BatchCol::itemNumber, BatchCol::batchNumber, BatchCol::quantity}),
             QStringLiteral("B2|P1|2.00"));
    // A1's line with an empty batch went into the default batch in row 1: the 10 seeded plus the
    // 10 received.
    QCOMPARE(Cells(b, 1, {BatchCol::batchNumber, BatchCol::quantity}), QStringLiteral("默认批号|20.00"));
    // The amount is rounded to two decimals: 0.333 x 3 is 1.00.
    QCOMPARE(StockInAmount(Slip("x", "", "", {"A1|0.333|3|", "B2|-2.00|3.00|"}).lines), -5.0);
}

void TstStockInBooks::reversalLookUps_data()
{
    QTest::addColumn<QStringList>("reversal");
    QTest::addColumn<QString>("refusal");
    // After R1, A1's default batch holds 20. An empty batch counts as the default, so -6 and -4
    // together need 10 of it.
    QTest::newRow("covered") << QStringList{"A1|-6.00|4.00|", "A1|-4.00|4.00|默认批号"} << QString();
    // The two lines need 15 + 6 = 21 of the default batch against the 20 held, and the refusal
    // names both figures.
    QTest::newRow("one batch short over two lines")
        << QStringList{"A1|-15.00|4.00|", "A1|-6.00|4.00|默认批号"}
        << QStringLiteral("编号 A1 批号 默认批号 的库存数量不足（现存 20，需冲减 21），冲红未处理！");
    // B2 never had a P9 batch, so P9 counts as holding 0.
    QTest::newRow("batch gone") << QStringList{"B2|-1.00|3.00|P9"}
                                << QStringLiteral("编号 B2 批号 P9 的库存数量不足（现存 0，需冲减 1），冲红未处理！");
}

void TstStockInBooks::reversalLookUps()
{
    QFETCH(QStringList, reversal);
    QFETCH(QString, refusal);
    test::Fixture fx;
    Seed();
    Book(Slip("R1", kStockInPurchase, kSupplier, {"A1|10.00|4.00|", "B2|2.00|3.00|P1"}));
    QVERIFY(StockInSlipExists("R1"));
    QVERIFY(!StockInSlipExists("R2"));
    QVERIFY(!StockInSlipReversed("R1"));
    const StockInSlip read = ReadStockInSlip("R1");
    QCOMPARE(read.source, kSupplier);
    QCOMPARE(read.reason, kStockInPurchase);
    QCOMPARE(read.voucherNumber, QStringLiteral("V1"));
    QCOMPARE(read.lines.size(), 2);
    QCOMPARE(read.lines[1].batchNumber, QStringLiteral("P1"));

    // CheckReversalCover answers an empty string when the stock covers the lines, and the refusal
    // text otherwise.
    QCOMPARE(CheckReversalCover(Slip("R1", kStockInPurchase, kSupplier, reversal).lines), refusal);
    // Booking a negative line under the same number R1 makes R1 count as reversed.
    Book(Slip("R1", kStockInPurchase, kSupplier, {"B2|-2.00|3.00|P1"}));
    QVERIFY(StockInSlipReversed("R1"));
}

void TstStockInBooks::withdrawalFromGoneBatchLeavesStock()
{
    test::Fixture fx;
    Seed();
    // A withdrawal from a batch that A1 does not have is recorded but moves no stock, and it shows
    // one message naming the item and the batch.
    Book(Slip("R1", kStockInProduction, QStringLiteral("一车间"), {"A1|-3.00|8.00|P9"}));
    QCOMPARE(fx.ui().messages, QStringList{QStringLiteral("编号 A1 批号 P9 已无库存，该行未冲减库存！")});
    // A1 stays at 10 and 8.00, and its latest price is still the empty seeded value.
    QCOMPARE(StockOf("A1"), QStringLiteral("10|8.00|"));
    QCOMPARE(G().data.stockInSource->rowCount(), 1); // the line is recorded all the same
}

QTEST_GUILESS_MAIN(TstStockInBooks)
#include "tst_stockinbooks.moc"
