// Order bookkeeping: listing by state, loading, saving (a new order numbered, an old one's rows
// replaced whole), refusals that write nothing, and deleting.
#include "support/books/BooksFixture.h"

#include "core/state/Columns.h"
#include "partners/books/Orders.h"
#include "platform/store/DataSource.h"

#include <QtTest>

using namespace orv;

namespace {

const QString kCustomer = QStringLiteral("宏达涂料");

// A new order, its number empty, with two lines, the second without price or remark; passing a
// number takes the path of an existing order.
Order Sample(const QString &number = {})
{
    Order o;
    o.number = number;
    o.state = QStringLiteral("未执行");
    o.customer = kCustomer;
    o.orderDate = QStringLiteral("2005年3月15日");
    o.deliveryDate = QStringLiteral("2005年4月1日");
    o.description = QStringLiteral("二期工程");
    o.lines = {{"B2", "40.00", "12.5", "白色"}, {"A1", "1.50", "", ""}};
    return o;
}

// One entry per stored row, so an order of several lines appears several times.
QStringList Numbers() { return test::Column(G().data.orderRecordSource, OrderCol::orderNumber); }
QString Counter() { return G().data.settingsSource->cell(1, SettingsCol::orderCounter); }

} // namespace

class TstOrderBooks : public QObject {
    Q_OBJECT
private slots:
    void saveReloadResaveDelete();
    void refusedWritesNothing_data();
    void refusedWritesNothing();
    void numbersByState();
    void totals_data();
    void totals();
};

void TstOrderBooks::saveReloadResaveDelete()
{
    test::Fixture fx;
    test::Fixture::addRow(G().data.customerSource, {kCustomer, "直接客户"});
    G().data.settingsSource->setCell(1, SettingsCol::orderCounter, "4");
    // Another order's rows before and after keep their place.
    test::Fixture::addRow(G().data.orderRecordSource, {"D05031000001", "执行中", "联合化学", "", "", "", "A1", "1.00"});

    // The new number is D, the date digits 050315 and the counter 4 in five digits; the counter
    // then moves to 5.
    const OrderSaveResult first = SaveOrder(Sample());
    QCOMPARE(int(first.outcome), int(OrderSave::Saved));
    QCOMPARE(first.number, QStringLiteral("D05031500004"));
    QCOMPARE(Counter(), QStringLiteral("5"));
    DataSource *o = G().data.orderRecordSource;
    // Each order line is a row repeating the order's header fields, so the two lines add two rows
    // after the other order's row.
    QCOMPARE(o->rowCount(), 3);
    QStringList row2;
    for (int c = 1; c <= 10; ++c) row2 << o->cell(2, c);
    QCOMPARE(row2, QStringList({"D05031500004", "未执行", kCustomer, "2005年3月15日", "2005年4月1日", "二期工程", "B2", "40.00",
                                "12.5", "白色"}));
    // Saving also books a note with the order number at the end of the customer's memo.
    QVERIFY(G().data.customerSource->cell(1, PartnerCol::trackingMemo).endsWith(QStringLiteral("客户订货记录 — 订单记录号:D05031500004\r\n")));
    test::Fixture::addRow(o, {"D05031000002", "未执行", "联合化学", "", "", "", "A1", "2.00"});

    // Reloaded, one line dropped, the state changed: its rows are replaced, at the end.
    Order loaded = LoadOrder(first.number);
    QCOMPARE(loaded.customer, kCustomer);
    QCOMPARE(loaded.lines.size(), 2);
    QCOMPARE(loaded.lines[1].quantity, QStringLiteral("1.50"));
    // Dropping B2 leaves the A1 line, quantity 1.50, to resave.
    loaded.lines.removeFirst();
    loaded.state = QStringLiteral("执行中");
    const OrderSaveResult again = SaveOrder(loaded);
    QCOMPARE(again.number, first.number);
    QCOMPARE(Counter(), QStringLiteral("5")); // no number was taken
    // The order's two old rows are removed and its one remaining row appended after D05031000002.
    QCOMPARE(Numbers(), QStringList({"D05031000001", "D05031000002", "D05031500004"}));
    QCOMPARE(o->cell(3, OrderCol::orderState), QStringLiteral("执行中"));
    QCOMPARE(o->cell(3, OrderCol::itemNumber), QStringLiteral("A1"));

    // Delete returns how many rows it removed, 0 for an unknown or empty number.
    QCOMPARE(DeleteOrder(first.number), 1);
    QCOMPARE(Numbers(), QStringList({"D05031000001", "D05031000002"}));
    QCOMPARE(DeleteOrder(first.number), 0);
    QCOMPARE(DeleteOrder(QString()), 0);
    QCOMPARE(o->rowCount(), 2);
}

void TstOrderBooks::refusedWritesNothing_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("outcome");
    QTest::newRow("no customer") << "customer" << int(OrderSave::Incomplete);
    QTest::newRow("no lines") << "lines" << int(OrderSave::Incomplete);
    QTest::newRow("line without item") << "item" << int(OrderSave::Incomplete);
    QTest::newRow("delete command as state") << "state" << int(OrderSave::BadState);
}

void TstOrderBooks::refusedWritesNothing()
{
    QFETCH(QString, fault);
    QFETCH(int, outcome);
    test::Fixture fx;
    test::Fixture::addRow(G().data.customerSource, {kCustomer, "直接客户"});
    // A filled number takes the path that replaces stored rows, so a refusal here must also keep
    // the old row.
    Order o = Sample(QStringLiteral("D05031000001"));
    test::Fixture::addRow(G().data.orderRecordSource, {"D05031000001", "未执行", kCustomer, "", "", "", "A1", "1.00"});
    if (fault == u"customer") o.customer.clear();
    if (fault == u"lines") o.lines.clear();
    if (fault == u"item") o.lines[1].itemNumber.clear();
    if (fault == u"state") o.state = kDeleteOrderCommand;
    QCOMPARE(int(SaveOrder(o).outcome), outcome);
    // A refusal leaves the old row and its quantity, books no memo note and takes no number.
    QCOMPARE(Numbers(), QStringList{"D05031000001"});
    QCOMPARE(G().data.orderRecordSource->cell(1, OrderCol::quantity), QStringLiteral("1.00"));
    QCOMPARE(G().data.customerSource->cell(1, PartnerCol::trackingMemo), QString());
    QCOMPARE(Counter(), QString());
}

// One tree entry per run of consecutive rows of a number.
void TstOrderBooks::numbersByState()
{
    test::Fixture fx;
    DataSource *o = G().data.orderRecordSource;
    for (const char *row : {"D1 未执行", "D1 未执行", "D2 已执行", "D1 未执行", "D3 未执行", "D3 已取消"}) {
        const QStringList cells = QString::fromUtf8(row).split(u' ');
        test::Fixture::addRow(o, {cells[0], cells[1]});
    }
    // Rows 1-2 and row 4 are separate runs of D1, so D1 is listed twice; D3's two rows differ in
    // state, so D3 is listed under each of them.
    QCOMPARE(OrderNumbersInState(QStringLiteral("未执行")), QStringList({"D1", "D1", "D3"}));
    QCOMPARE(OrderNumbersInState(QStringLiteral("已执行")), QStringList({"D2"}));
    QCOMPARE(OrderNumbersInState(QStringLiteral("已取消")), QStringList({"D3"}));
    QCOMPARE(OrderNumbersInState(QStringLiteral("执行中")), QStringList());
    // Loading collects every row of the number across its runs: three lines for D1.
    QCOMPARE(LoadOrder(QStringLiteral("D1")).lines.size(), 3);
    // An unknown number loads an order whose number is empty.
    QVERIFY(LoadOrder(QStringLiteral("D9")).number.isEmpty());
}

void TstOrderBooks::totals_data()
{
    QTest::addColumn<QStringList>("quantities");
    QTest::addColumn<QStringList>("prices");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("amount");
    // Quantities are summed and amounts sum quantity times price, both shown with two decimals:
    // 1.50 x 2 twice gives 6.00.
    QTest::newRow("halves add up") << QStringList{"1.50", "1.50"} << QStringList{"2", "2"} << "3.00" << "6.00";
    // 0.10 + 0.20 shows as 0.30, so floating-point error does not reach the text.
    QTest::newRow("binary fractions") << QStringList{"0.10", "0.20"} << QStringList{"1", "1"} << "0.30" << "0.30";
    // A blank price counts as 0: 2 x 0 + 3 x 4.5 = 13.50.
    QTest::newRow("no price counts 0") << QStringList{"2.00", "3.00"} << QStringList{"", "4.5"} << "5.00" << "13.50";
    // With no lines both totals are 0.00, not blank.
    QTest::newRow("none") << QStringList{} << QStringList{} << "0.00" << "0.00";
}

void TstOrderBooks::totals()
{
    QFETCH(QStringList, quantities);
    QFETCH(QStringList, prices);
    QVector<OrderLine> lines;
    for (int i = 0; i < quantities.size(); ++i) lines << OrderLine{"A1", quantities[i], prices[i], ""};
    QTEST(OrderQuantityTotal(lines), "quantity");
    QTEST(OrderAmountTotal(lines), "amount");
}

QTEST_MAIN(TstOrderBooks)
#include "tst_orderbooks.moc"
