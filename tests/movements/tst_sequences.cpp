// Sequences across the movement windows: what one window books, the next one lists and books over.
#include "support/Fixture.h"
#include "support/books/Snapshot.h"
#include "support/books/PeerFile.h"

#include "core/books/Stock.h"
#include "core/frame/Printout.h"
#include "core/state/Columns.h"
#include "movements/windows/InspectionWindow.h"
#include "movements/windows/StockInWindow.h"
#include "movements/windows/StockOutWindow.h"
#include "movements/windows/StocktakingWindow.h"
#include "platform/store/DataSource.h"
#include "platform/store/RecordStore.h"
#include "platform/store/Text.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

#include <sqlite3.h>

using namespace orv;

namespace {

const QString kSupplier = QStringLiteral("华东化工");
const QString kCustomer = QStringLiteral("宏达涂料");
const QString kWorkshop = QStringLiteral("一车间");

// A1 (原料, batches 0501 10 at 4.00 and 0502 10 at 2.00), AB-7 (原料, batches 2026-11 10 at
// 2.80 and 0501 5 at 3.40); a supplier, a customer, a workshop; categories 原料 and 成品.
void Seed()
{
    Globals &g = G();
    for (const char *c : {"原料", "成品"}) test::Fixture::addRow(g.data.categorySource, {QString::fromUtf8(c)});
    test::Fixture::addRow(g.data.stockSource, {"A1", "原料", "20", "钛白粉", "3.00", "", "默认批号", "", "25", "", "桶", "公斤"});
    test::Fixture::addRow(g.data.stockSource, {"AB-7", "原料", "15", "甲苯", "3.00", "", "默认批号", "", "", "", "", "升"});
    test::Fixture::addRow(g.data.batchSource, {"A1", "0501", "10.00", "4.00"});
    test::Fixture::addRow(g.data.batchSource, {"A1", "0502", "10.00", "2.00"});
    test::Fixture::addRow(g.data.batchSource, {"AB-7", "2026-11", "10.00", "2.80"});
    test::Fixture::addRow(g.data.batchSource, {"AB-7", "0501", "5.00", "3.40"});
    test::Fixture::addRow(g.data.customerSource, {kSupplier, "供应商"});
    test::Fixture::addRow(g.data.customerSource, {kCustomer, "直接客户"});
    test::Fixture::addRow(g.data.workshopSource, {kWorkshop});
    g.data.settingsSource->setCell(1, SettingsCol::stockOutCounter, "4");
    g.data.settingsSource->setCell(1, SettingsCol::stocktakeCounter, "3");
    RecordStore::CommitAll();
    SetupPrinting();
}

template <class W>
struct Window {
    W w;
    Window() { w.show(); }
    template <class T> T *get(const QString &name) const { return test::Find<T>(w, name); }
    QLineEdit *box(int n) const { return get<QLineEdit>(QStringLiteral("编辑框%1").arg(n)); }
    QComboBox *combo(int n) const { return get<QComboBox>(QStringLiteral("组合框%1").arg(n)); }
    QTreeWidget *lines() const { return get<QTreeWidget>(QStringLiteral("框")); }
    QTreeWidget *tree() const { return get<QTreeWidget>(QStringLiteral("树")); }
    void click(int n) const { get<QPushButton>(QStringLiteral("按钮%1").arg(n))->click(); }
    void pick(int n, const QString &text) const
    {
        const int i = combo(n)->findText(text);
        QVERIFY2(i >= 0, qPrintable(text));
        combo(n)->setCurrentIndex(i);
        emit combo(n)->activated(i);
    }
    void pickIndex(int n, int i) const
    {
        combo(n)->setCurrentIndex(i);
        emit combo(n)->activated(i);
    }
    void treeItem(const QString &name) const
    {
        const auto hits = tree()->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
        QVERIFY2(!hits.isEmpty(), qPrintable(name));
        tree()->setCurrentItem(hits.first());
    }
    // Types an item number and leaves the box, as the user does.
    void number(const QString &item) const
    {
        box(2)->setText(item);
        QFocusEvent out(QEvent::FocusOut);
        QCoreApplication::sendEvent(box(2), &out);
    }
    QStringList column(int c) const
    {
        QStringList out;
        for (int i = 0; i < lines()->topLevelItemCount(); ++i) out << lines()->topLevelItem(i)->text(c);
        return out;
    }
};

// Receives one line on a purchase slip and processes it.
void Receive(const QString &item, const QString &quantity, const QString &price, const QString &batch)
{
    Window<StockInWindow> in;
    in.pickIndex(1, 0);
    in.treeItem(kSupplier);
    in.box(13)->setText(QStringLiteral("SH-1"));
    in.number(item);
    in.box(12)->setText(batch);
    in.box(3)->setText(quantity);
    in.box(4)->setText(price);
    in.click(4);
    in.click(2);
}

QStringList Batches(const QString &item) { return test::Rows(G().data.batchSource, 4).filter(QRegularExpression("^" + QRegularExpression::escape(item) + "\\|")); }
QString Stock(const QString &item, int col) { return G().data.stockSource->cell(G().data.stockSource->findFirst(1, item), col); }
QString Partner(const QString &name, int col) { return G().data.customerSource->cell(G().data.customerSource->findFirst(1, name), col); }

// Another workstation writing a record file straight through SQLite.
void PeerSql(const QString &file, const QString &sql) { test::PeerExec(file, sql.toUtf8()); }

// A peer's sale of 5 of A1 batch 0502 under the given slip number at 6, its counter taken.
void PeerSale(const test::FixtureBase &fx, const QString &slip, int counterAfter, const QString &left)
{
    PeerSql(fx.path("lib/出库记录.edb"), "INSERT INTO data VALUES('" + slip + "','宏达涂料','2005年3月15日','成品销售出库','A1','5.00','6','0502','XS-9','')");
    PeerSql(fx.path("lib/批号库.edb"), "UPDATE data SET quantity='" + left + "' WHERE itemNumber='A1' AND batchNumber='0502'");
    PeerSql(fx.path("lib/库存库.edb"), "UPDATE data SET \"数量\"='" + QString::number(10 + left.toInt()) + "' WHERE \"库存编号\"='A1'");
    PeerSql(fx.path("lib/设置文件.edb"), "UPDATE data SET \"出库号\"='" + QString::number(counterAfter) + "'");
    RecordStore::NoteUserAction();
}

} // namespace

class TstSequences : public QObject {
    Q_OBJECT
private slots:
    void stocktakeByBatchAfterAReceipt_data();
    void stocktakeByBatchAfterAReceipt();
    void inspectedIntoNewNumberThenSold();
    void peerSaleReversedAndNumbersKept();
    void fifoSaleReversedThenReceived();
    void mixedBatchSoldReversedSoldAgain_data();
    void mixedBatchSoldReversedSoldAgain();
    void receiptsBookedAndReversedUnread();
};

void TstSequences::stocktakeByBatchAfterAReceipt_data()
{
    QTest::addColumn<QString>("receivedBatch");
    QTest::addColumn<QStringList>("batches"); // after processing the count
    QTest::addColumn<QString>("quantity");
    QTest::newRow("into a new batch") << "0601" << QStringList({"AB-7|2026-11|9.00|3.00", "AB-7|0501|5.00|3.40", "AB-7|0601|4.00|3.00"}) << "18";
    QTest::newRow("into an uncounted batch") << "0501" << QStringList({"AB-7|2026-11|9.00|3.00", "AB-7|0501|9.00|3.222222222222"}) << "18";
}

// Listed by batch and counted; a stock-in window then receives into another batch of the item:
// the count is booked over that batch alone and the item is the sum of all its batches.
void TstSequences::stocktakeByBatchAfterAReceipt()
{
    QFETCH(QString, receivedBatch);
    test::Fixture fx;
    Seed();
    Window<StocktakingWindow> t;
    t.pick(3, QStringLiteral("按批号盘点"));
    t.click(1);
    const auto hits = t.lines()->findItems(QStringLiteral("AB-7-2026-11"), Qt::MatchExactly);
    QVERIFY(!hits.isEmpty());
    t.lines()->setCurrentItem(hits.first());
    t.box(2)->setText("9");
    t.click(3);

    Receive("AB-7", "4", "3", receivedBatch);
    QCOMPARE(Stock("AB-7", StockCol::quantity), QStringLiteral("19"));

    t.click(6);
    QTEST(Batches("AB-7"), "batches");
    QTEST(Stock("AB-7", StockCol::quantity), "quantity");
    QCOMPARE(test::Rows(G().data.stocktakeSource, 5), QStringList{"P05031500003|2005年3月15日|AB-7-2026-11|9.00|-1.00"});
}

// Inspection moves part of a batch to a new item number; the stock-out window finds the new
// item at once, sells from that batch and reverses the sale.
void TstSequences::inspectedIntoNewNumberThenSold()
{
    test::Fixture fx;
    Seed();
    {
        Window<InspectionWindow> s;
        s.number("A1");
        s.pick(2, "0502");
        s.box(5)->setText("4");
        s.box(6)->setText("N1");
        s.pick(1, QStringLiteral("成品"));
        s.click(1);
        s.click(2);
        QCOMPARE(fx.ui().messages.last(), QStringLiteral("操作成功！"));
    }
    QCOMPARE(Batches("N1"), QStringList{"N1|0502|4.00|3.25"});
    QCOMPARE(Stock("N1", StockCol::quantity), QStringLiteral("4"));
    QCOMPARE(Stock("A1", StockCol::quantity), QStringLiteral("16"));

    Window<StockOutWindow> o;
    o.pickIndex(3, 1);
    o.treeItem(kCustomer);
    o.box(9)->setText("XS-1");
    o.number("N1");
    o.pick(1, "0502");
    o.box(8)->setText("6");
    o.box(3)->setText("3");
    o.click(44);
    QCOMPARE(o.column(5), QStringList{"0502"});
    o.get<QPushButton>(QStringLiteral("出库操作按钮"))->click();
    QCOMPARE(test::Rows(G().data.stockOutSource, 8), QStringList{"C05031500004|宏达涂料|2005年3月15日|成品销售出库|N1|3.00|6.00|0502"});
    QCOMPARE(Batches("N1"), QStringList{"N1|0502|1|3.25"});
    QCOMPARE(Stock("N1", StockCol::quantity), QStringLiteral("1"));
    QCOMPARE(Stock("N1", StockCol::unitPrice), QStringLiteral("3.25"));
    QCOMPARE(Partner(kCustomer, PartnerCol::receivable), QStringLiteral("18"));

    fx.ui().inputs << QStringLiteral("C05031500004");
    o.click(4);
    o.pickIndex(3, 1);
    o.get<QPushButton>(QStringLiteral("出库操作按钮"))->click();
    QCOMPARE(Batches("N1"), QStringList{"N1|0502|4|3.25"});
    QCOMPARE(Stock("N1", StockCol::quantity), QStringLiteral("4"));
    QCOMPARE(Stock("N1", StockCol::unitPrice), QStringLiteral("3.25"));
    QCOMPARE(Partner(kCustomer, PartnerCol::receivable), QStringLiteral("0"));
    QCOMPARE(Stock("A1", StockCol::quantity), QStringLiteral("16"));
}

// A peer books a sale before this workstation has read the stock-out file; the reversal here finds
// it, puts the batch back once; a peer sale booked while a slip is open here takes the number shown,
// so processing here takes the next one.
void TstSequences::peerSaleReversedAndNumbersKept()
{
    test::Fixture fx;
    Seed();
    QVERIFY(!G().data.stockOutSource->isLoaded());
    PeerSale(fx, "C05031500004", 5, "5");

    Window<StockOutWindow> o;
    auto process = [&] { o.get<QPushButton>(QStringLiteral("出库操作按钮"))->click(); };
    fx.ui().inputs << QStringLiteral("C05031500004");
    o.click(4);
    QCOMPARE(o.column(2), QStringList{"-5.00"});
    o.pickIndex(3, 1);
    process();
    QVERIFY(!G().data.stockOutSource->isLoaded()); // looked up, reversed and booked without reading the file
    QCOMPARE(Batches("A1"), QStringList({"A1|0501|10.00|4.00", "A1|0502|10|2.00"}));
    QCOMPARE(Stock("A1", StockCol::quantity), QStringLiteral("20"));
    QCOMPARE(Partner(kCustomer, PartnerCol::receivable), QStringLiteral("-30"));
    QCOMPARE(G().data.settingsSource->cell(1, SettingsCol::stockOutCounter), QStringLiteral("6"));
    fx.ui().inputs << QStringLiteral("C05031500004");
    o.click(4);
    QCOMPARE(fx.ui().messages.last(), QStringLiteral("该出库单已经冲红，不能重复冲红！"));

    // A slip entered here while the peer books under the number shown.
    QCOMPARE(o.get<QLabel>(QStringLiteral("标签9"))->text(), QStringLiteral("C05031500006"));
    o.pickIndex(3, 1);
    o.treeItem(kCustomer);
    o.box(9)->setText("XS-2");
    o.number("AB-7");
    o.box(3)->setText("1");
    o.click(44);
    PeerSale(fx, "C05031500006", 7, "5");
    process();
    QVERIFY(!G().data.stockOutSource->isLoaded());
    QCOMPARE(test::FileColumn(fx.path("lib/出库记录.edb")),
             QStringList({"C05031500004", "C05031500004", "C05031500006", "C05031500007"}));
    QCOMPARE(test::Column(G().data.stockOutSource, StockOutCol::slipNumber),
             QStringList({"C05031500004", "C05031500004", "C05031500006", "C05031500007"}));
    QCOMPARE(Batches("A1"), QStringList({"A1|0501|10.00|4.00", "A1|0502|5|2.00"}));
    QCOMPARE(Stock("AB-7", StockCol::quantity), QStringLiteral("14"));
    QCOMPARE(G().data.settingsSource->cell(1, SettingsCol::stockOutCounter), QStringLiteral("8"));
}

// A first-in-first-out sale empties the first batch; its reversal brings that batch back under
// its number at the price it was received at and the second batch's quantity back into it; a
// receipt into the first batch then adds to it.
void TstSequences::fifoSaleReversedThenReceived()
{
    test::Fixture fx;
    Seed();
    for (const char *line : {"0501|10.00|4", "0502|10.00|2"}) {
        const QStringList c = QString::fromUtf8(line).split('|');
        test::Fixture::addRow(G().data.stockInSource, {"R05030100001", kSupplier, "2005年3月1日", "原料采购入库", "A1", c[1], c[2], c[0], "SH-0"});
    }
    RecordStore::CommitAll();
    Window<StockOutWindow> o;
    auto process = [&] { o.get<QPushButton>(QStringLiteral("出库操作按钮"))->click(); };
    o.pickIndex(3, 1);
    o.treeItem(kCustomer);
    o.box(9)->setText("XS-1");
    o.number("A1");
    o.pick(1, QStringLiteral("< 先进先出 >"));
    o.box(8)->setText("6");
    o.box(3)->setText("15");
    o.click(44);
    QCOMPARE(o.column(5), QStringList({"0501", "0502"}));
    process();
    QCOMPARE(Batches("A1"), QStringList{"A1|0502|5|2.00"});
    QCOMPARE(Stock("A1", StockCol::unitPrice), QStringLiteral("2.00"));
    QCOMPARE(Partner(kCustomer, PartnerCol::receivable), QStringLiteral("90"));

    fx.ui().inputs << QStringLiteral("C05031500004");
    o.click(4);
    QCOMPARE(o.column(2), QStringList({"-10.00", "-5.00"}));
    o.pickIndex(3, 1);
    process();
    // 0501 comes back at its place, before 0502.
    QCOMPARE(Batches("A1"), QStringList({"A1|0501|10.00|4.00", "A1|0502|10|2.00"}));
    QCOMPARE(Stock("A1", StockCol::quantity), QStringLiteral("20"));
    QCOMPARE(Stock("A1", StockCol::unitPrice), QStringLiteral("3.00"));
    QCOMPARE(Partner(kCustomer, PartnerCol::receivable), QStringLiteral("0"));
    QCOMPARE(Partner(kCustomer, PartnerCol::salesCount), QStringLiteral("0"));

    Receive("A1", "10", "5", "0501");
    QCOMPARE(Batches("A1"), QStringList({"A1|0501|20.00|4.5", "A1|0502|10|2.00"}));
    QCOMPARE(Stock("A1", StockCol::quantity), QStringLiteral("30"));
    QCOMPARE(Stock("A1", StockCol::unitPrice), QStringLiteral("3.67"));
    QCOMPARE(Partner(kSupplier, PartnerCol::payable), QStringLiteral("50"));
}

void TstSequences::mixedBatchSoldReversedSoldAgain_data()
{
    QTest::addColumn<QString>("choice");   // the batch choice of the sale
    QTest::addColumn<QStringList>("sold"); // what the sale left of the batches

    QTest::newRow("first in first out") << QStringLiteral("< 先进先出 >") << QStringList{"C1|B2|40|3.00"};
    QTest::newRow("automatic batches") << QStringLiteral("< 自动批号 >") << QStringList{"C1|B2|40.00|3.00"};
}

// Received through the stock-in window at two prices into B1 (60 at 2.00) beside B2 (80 at
// 3.00), sold so that B1 empties and reversed: B1 comes back at 2.00 in its old place (stock
// value 360.00 as before), and the next first-in-first-out sale takes B1 first again.
void TstSequences::mixedBatchSoldReversedSoldAgain()
{
    QFETCH(QString, choice);
    QFETCH(QStringList, sold);
    test::Fixture fx;
    Seed();
    test::Fixture::addRow(G().data.stockSource, {"C1", "成品", "0", "清漆", "0.00", "", "默认批号", "", "", "", "", "公斤"});
    test::Fixture::addRow(G().data.batchSource, {"C1", "默认批号", "0.00", "0.00"});
    RecordStore::CommitAll();
    Receive("C1", "30", "1", "B1");
    Receive("C1", "30", "3", "B1");
    Receive("C1", "80", "3", "B2");
    const QStringList before{"C1|默认批号|0.00|0.00", "C1|B1|60.00|2", "C1|B2|80.00|3.00"};
    QCOMPARE(Batches("C1"), before);
    QCOMPARE(Stock("C1", StockCol::unitPrice), QStringLiteral("2.57"));

    Window<StockOutWindow> o;
    auto sale = [&](const QString &quantity, const QString &batch) {
        o.pickIndex(3, 1);
        o.treeItem(kCustomer);
        o.box(9)->setText("XS-1");
        o.number("C1");
        o.pick(1, batch);
        o.box(8)->setText("6");
        o.box(3)->setText(quantity);
        o.click(44);
        o.get<QPushButton>(QStringLiteral("出库操作按钮"))->click();
    };
    sale("100", choice);
    QCOMPARE(Batches("C1"), QStringList{"C1|默认批号|0.00|0.00"} + sold);

    fx.ui().inputs << QStringLiteral("C05031500004");
    o.click(4);
    o.get<QPushButton>(QStringLiteral("出库操作按钮"))->click();
    double value = 0;
    for (const QString &b : Batches("C1")) value += b.section('|', 2, 2).toDouble() * b.section('|', 3, 3).toDouble();
    QCOMPARE(Fixed2(value), QStringLiteral("360.00"));
    QCOMPARE(Batches("C1").at(1), QStringLiteral("C1|B1|60.00|2.00"));
    QCOMPARE(Batches("C1").at(2).section('|', 0, 1), QStringLiteral("C1|B2"));
    QCOMPARE(Stock("C1", StockCol::quantity), QStringLiteral("140"));
    QCOMPARE(Stock("C1", StockCol::unitPrice), QStringLiteral("2.57"));

    sale("70", QStringLiteral("< 先进先出 >"));
    QCOMPARE(Batches("C1").mid(1), QStringList{"C1|B2|70|3.00"});
    QCOMPARE(Stock("C1", StockCol::quantity), QStringLiteral("70"));
}

// The first slips after login never read the stock-in file whole: a receipt is booked into it
// and a peer's slip is looked up and reversed while this workstation has read none of its rows;
// the books are right, and reading the file afterwards shows every row.
void TstSequences::receiptsBookedAndReversedUnread()
{
    test::Fixture fx;
    Seed();
    G().data.settingsSource->setCell(1, SettingsCol::stockInCounter, "7");
    QVERIFY(RecordStore::CommitAll());
    const QString file = fx.path("lib/入库记录.edb");
    // A peer's receipt of A1 and AB-7 into their batches 0501, already in the batches.
    PeerSql(file, "INSERT INTO data VALUES('R05031500005','华东化工','2005年3月14日','原料采购入库','A1','5.00','4.00','0501','SH-0','');"
                  "INSERT INTO data VALUES('R05031500005','华东化工','2005年3月14日','原料采购入库','AB-7','2.00','3.40','0501','SH-0','')");
    RecordStore::NoteUserAction();
    DataSource *in = G().data.stockInSource;

    Receive("A1", "10", "3", "0601");
    QVERIFY(!in->isLoaded());
    QCOMPARE(test::FileRows(file).last(), QStringList({"R05031500007", kSupplier, "2005年3月15日", "原料采购入库", "A1", "10.00",
                                                       "3", "0601", "SH-1", ""}));
    QCOMPARE(Batches("A1"), QStringList({"A1|0501|10.00|4.00", "A1|0502|10.00|2.00", "A1|0601|10.00|3.00"}));
    QCOMPARE(Stock("A1", StockCol::quantity), QStringLiteral("30"));
    QCOMPARE(Partner(kSupplier, PartnerCol::payable), QStringLiteral("30"));
    QCOMPARE(G().data.settingsSource->cell(1, SettingsCol::stockInCounter), QStringLiteral("8"));

    Window<StockInWindow> w;
    fx.ui().inputs << QStringLiteral("R05031500005");
    w.click(5);
    QCOMPARE(w.get<QLabel>(QStringLiteral("标签9"))->text(), QStringLiteral("R05031500005"));
    QCOMPARE(w.column(0), QStringList({"A1", "AB-7"}));
    QCOMPARE(w.column(2), QStringList({"-5.00", "-2.00"}));
    QCOMPARE(w.box(13)->text(), QStringLiteral("SH-0"));
    QVERIFY(!in->isLoaded());
    w.click(2);
    QVERIFY(!in->isLoaded());
    QCOMPARE(Batches("A1"), QStringList({"A1|0501|5|4.00", "A1|0502|10.00|2.00", "A1|0601|10.00|3.00"}));
    QCOMPARE(Batches("AB-7"), QStringList({"AB-7|2026-11|10.00|2.80", "AB-7|0501|3|3.40"}));
    QCOMPARE(Stock("A1", StockCol::quantity), QStringLiteral("25"));
    QCOMPARE(Stock("AB-7", StockCol::quantity), QStringLiteral("13"));
    QCOMPARE(Partner(kSupplier, PartnerCol::payable), QStringLiteral("3.2"));
    QCOMPARE(G().data.settingsSource->cell(1, SettingsCol::stockInCounter), QStringLiteral("9"));
    // A second reversal finds the first one without reading the file either.
    fx.ui().inputs << QStringLiteral("R05031500005");
    w.click(5);
    QCOMPARE(fx.ui().messages.last(), QStringLiteral("该入库单已经冲红，不能重复冲红！"));
    QVERIFY(!in->isLoaded());

    QCOMPARE(in->rowCount(), 5);
    QCOMPARE(test::Column(in, StockInCol::slipNumber),
             QStringList({"R05031500005", "R05031500005", "R05031500007", "R05031500005", "R05031500005"}));
    QStringList disk;
    for (const QStringList &row : test::FileRows(file)) disk << row.join(u'|');
    QCOMPARE(test::Rows(in, StockInCol::count), disk);
    QVERIFY(in->isLoaded());
}

QTEST_MAIN(TstSequences)
#include "tst_sequences.moc"
