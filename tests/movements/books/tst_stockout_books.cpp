// Stock-out bookkeeping without a window: automatic batches, the whole-slip check, the records,
// workshop and partner effects of a slip, requisitions and the reversal helpers.
#include "movements/books/StockOut.h"
#include "support/books/BooksFixture.h"
#include "support/books/Snapshot.h"

#include "core/books/Stock.h"
#include "movements/books/StockIn.h"
#include "core/state/Columns.h"
#include "platform/store/DataSource.h"
#include "platform/store/Text.h"
#include "platform/store/UserAction.h"

#include <QtTest>

using namespace orv;

namespace {

// "item|batch|quantity|price" per 批号库 row.
void AddBatches(const QStringList &rows)
{
    // Rows go in exactly as given, so expectations can hold raw quantities such as 60 beside
    // booked ones such as 40.00.
    for (const QString &r : rows) test::Fixture::addRow(G().data.batchSource, r.split('|'));
}

// The whole batch file, compared as four '|'-joined fields per row in row order.
QStringList Batches() { return test::Rows(G().data.batchSource, 4); }

// Items A (default batch 默认批号, unit price 2.00) and Z, a customer, a supplier and a workshop.
void Seed()
{
    Globals &g = G();
    test::Fixture::addRow(g.data.stockSource, {"A", "原料", "0", "钛白粉", "2.00", "", "默认批号", "", "25", "", "桶", "公斤"});
    test::Fixture::addRow(g.data.stockSource, {"Z", "原料", "0", "二甲苯", "1.00", "", "默认批号"});
    test::Fixture::addRow(g.data.customerSource, {"宏达涂料", "直接客户"});
    test::Fixture::addRow(g.data.customerSource, {"华东化工", "供应商"});
    test::Fixture::addRow(g.data.workshopSource, {"一车间"});
}

// "item|quantity|price|batch|requested" per line.
StockOutSlip Slip(const QString &mode, const QString &target, const QStringList &lines)
{
    StockOutSlip s;
    // The fixed slip number and date reappear in the expected notes and records, with the date
    // written as 2005年3月15日.
    s.slipNumber = QStringLiteral("C05031500004");
    s.target = target;
    s.date = QDate(2005, 3, 15);
    s.mode = s.modeText = mode;
    s.voucher = QStringLiteral("V-1");
    for (const QString &l : lines) {
        const QStringList c = l.split('|');
        // The requested quantity is optional: value(4) gives an empty string when a line has only
        // four fields, while fields 0 to 3 must be present.
        s.lines.push_back({c[0], QString(), c[1], c[2], QString(), c[3], QString(), c.value(4)});
    }
    return s;
}

// Item T as the item master makes it (its default batch empty), then received slip by slip.
void SeedReceivedItem(const QStringList &receipts)
{
    // T starts with an empty default batch row, so its received batches follow that row in arrival
    // order.
    test::Fixture::addRow(G().data.stockSource, {"T", "成品", "0", "清漆", "0.00", "", "默认批号"});
    test::Fixture::addRow(G().data.batchSource, {"T", "默认批号", "0.00", "0.00"});
    int n = 0;
    for (const QString &r : receipts) {
        const QStringList c = r.split('|'); // batch|quantity|price
        // Each receipt is booked as its own purchase slip, numbered through arg(++n) from 1, with
        // its quantity written to two decimals.
        StockInSlip in{QStringLiteral("R0503140000%1").arg(++n), "华东化工", "2005年3月14日", kStockInPurchase, kStockInPurchase,
                       "SH-1", {{"T", Fixed2(ToNumber(c[1])), c[2], c[0], QString()}}};
        UserAction action({G().data.stockInSource, G().data.stockSource, G().data.batchSource, G().data.customerSource});
        BookStockIn(in);
        QVERIFY(action.commit());
    }
}

// Books a slip whole as processing does, in one action; the refusal, "" when booked.
QString Book(const StockOutSlip &slip)
{
    Globals &g = G();
    // One action covers every file a stock-out slip may write, and it is committed only when
    // WriteStockOutSlip refuses nothing.
    UserAction action({g.data.stockOutSource, g.data.stockSource, g.data.batchSource, g.data.customerSource,
                       g.data.workshopStoreSource, g.data.stockInSource});
    const QString refusal = WriteStockOutSlip(slip);
    // A booked slip must also commit; otherwise "not committed" makes the caller's comparison with
    // "" fail.
    if (refusal.isEmpty() && !action.commit()) return QStringLiteral("not committed");
    return refusal;
}

// The processed slip called up for reversal: its lines negated, under its number.
StockOutSlip Reversal(const QString &number, const QString &mode)
{
    StockOutSlip s = Slip(mode, QString(), {});
    s.slipNumber = number;
    // Each record of the slip becomes a line with its quantity negated and its own price and
    // batch. The target is read from the records, and the last one read wins.
    for (const KeyRow &r : G().data.stockOutSource->rowsWhere(StockOutCol::slipNumber, number)) {
        s.target = r.cell(StockOutCol::target);
        s.lines.push_back({r.cell(StockOutCol::itemNumber), QString(), NegatedQuantity(r.cell(StockOutCol::quantity)),
                           r.cell(StockOutCol::unitPrice), QString(), r.cell(StockOutCol::batchNumber), QString(), QString()});
    }
    return s;
}

// The item's batches in record order (batch|quantity|price as numbers), its 数量 and 单价, and
// the stock value.
QStringList Books(const QString &item)
{
    QStringList out;
    double value = 0;
    // Batches are listed in record order with quantity and price formatted by Plain. The value
    // sums quantity × price in doubles and is shown to two decimals.
    for (const KeyRow &r : G().data.batchSource->rowsWhere(BatchCol::itemNumber, item)) {
        const double q = ToNumber(r.cell(BatchCol::quantity)), p = ToNumber(r.cell(BatchCol::unitPrice));
        out << QStringList{r.cell(BatchCol::batchNumber), Plain(q), Plain(p)}.join('|');
        value += q * p;
    }
    // 数量 and 单价 are the item's stock cells as stored, so their text format is part of the
    // comparison.
    const int row = G().data.stockSource->findFirst(StockCol::itemNumber, item);
    return out << "数量 " + G().data.stockSource->cell(row, StockCol::quantity)
               << "单价 " + G().data.stockSource->cell(row, StockCol::unitPrice) << "value " + Fixed2(value);
}

QString Partner(const QString &name, int col)
{
    return G().data.customerSource->cell(G().data.customerSource->findFirst(PartnerCol::shortName, name), col);
}

} // namespace

class TstStockOutBooks : public QObject {
    Q_OBJECT
private slots:
    void autoBatchIssue_data();
    void autoBatchIssue();
    void wholeSlipCheck_data();
    void wholeSlipCheck();
    void slipEffects_data();
    void slipEffects();
    void reversalPrices_data();
    void reversalPrices();
    void reversalOfDeletedItem();
    void reversalRestoresBatches_data();
    void reversalRestoresBatches();
    void reversalFromWorkshop_data();
    void reversalFromWorkshop();
    void workshopStock();
    void consumeRequisition_data();
    void consumeRequisition();
    void packagesTotalsAndNegation();
};

void TstStockOutBooks::autoBatchIssue_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("after");

    const QString z = QStringLiteral("Z|默认批号|9|1");
    // Issuing 100 of A takes B1's 60 whole, removing its row, then 40 of B2's 80. Z's row is
    // untouched and keeps its place.
    QTest::newRow("first whole, second left 40") << QStringList{"A|B1|60|2", z, "A|B2|80|3"} << "100" << 1
                                                 << QStringList{z, "A|B2|40.00|3"};
    // A remnant of 0.50 is kept as a row, for a named batch and for the default batch alike.
    QTest::newRow("remnant 0.50 of a batch stays") << QStringList{"A|B1|60|2", "A|B2|40.5|3"} << "100" << 1
                                                   << QStringList{"A|B2|0.50|3"};
    QTest::newRow("remnant of the default batch stays") << QStringList{"A|B1|60|2", "A|默认批号|40.5|3"} << "100" << 1
                                                        << QStringList{"A|默认批号|0.50|3"};
    // Taking exactly 140 empties both batches and removes both rows.
    QTest::newRow("emptied to zero goes") << QStringList{"A|B1|60|2", "A|B2|80|3"} << "140" << 1 << QStringList{};
    // A batch already at 0 is passed over and kept, while the 30 come from B1.
    QTest::newRow("zero batch passed over") << QStringList{"A|B0|0|1", "A|B1|60|2"} << "30" << 1
                                            << QStringList{"A|B0|0|1", "A|B1|30.00|2"};
    // Asking 0.01 more than the 140 held returns 0, changes no batch and shows the shortage
    // message.
    QTest::newRow("shortage takes nothing") << QStringList{"A|B1|60|2", "A|B2|80|3"} << "140.01" << 0
                                            << QStringList{"A|B1|60|2", "A|B2|80|3"};
    // A negative quantity is put back as a new default batch row appended at the end, priced 2.00,
    // rather than into B1.
    QTest::newRow("reversal into the default batch") << QStringList{"A|B1|60|2"} << "-25" << 1
                                                     << QStringList{"A|B1|60|2", "A|默认批号|25.00|2.00"};
    // Zero returns 1 and changes nothing.
    QTest::newRow("zero takes nothing") << QStringList{"A|B1|60|2"} << "0.00" << 1 << QStringList{"A|B1|60|2"};
}

void TstStockOutBooks::autoBatchIssue()
{
    QFETCH(QStringList, before);
    QFETCH(QString, quantity);
    QFETCH(int, result);
    QFETCH(QStringList, after);
    test::Fixture fx;
    Seed();
    AddBatches(before);
    // The action is never committed, and the batch file is read while the action is still open.
    UserAction action({G().data.batchSource});
    QCOMPARE(AutoBatchIssue("A", quantity), result);
    QCOMPARE(Batches(), after);
    // The message list holds exactly the shortage text when AutoBatchIssue returns 0, and nothing
    // otherwise.
    QCOMPARE(fx.ui().messages, result ? QStringList() : QStringList{kStockShortage});
}

void TstStockOutBooks::wholeSlipCheck_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("refused"); // batch named in the refusal, "" when covered

    // Against B1 (60 at 2) and B2 (80 at 3), the lines are checked in order, each against what the
    // earlier lines leave.
    const QString automatic = kAutoBatch;
    QTest::newRow("named batch exactly") << QStringList{"A|60|2|B1"} << "";
    // 30 + 30.01 = 60.01 of B1 is more than its 60.
    QTest::newRow("lines of one batch add up") << QStringList{"A|30|2|B1", "A|30.01|2|B1"} << "B1";
    // Once B1 is named for 60, the automatic batch can draw only B2's remaining 80, so a request
    // of 80.01 is refused under the automatic marker.
    QTest::newRow("named then automatic") << QStringList{"A|60|2|B1", "A|80|2|" + automatic} << "";
    QTest::newRow("automatic beyond the rest") << QStringList{"A|60|2|B1", "A|80.01|2|" + automatic} << automatic;
    // The automatic 100 takes B1's 60 and 40 of B2, leaving exactly the 40 the named line asks for
    // but nothing of B1 for the next row.
    QTest::newRow("automatic before named") << QStringList{"A|100|2|" + automatic, "A|40|2|B2"} << "";
    QTest::newRow("automatic took the named batch") << QStringList{"A|100|2|" + automatic, "A|1|2|B1"} << "B1";
    QTest::newRow("batch gone") << QStringList{"A|1|2|B9"} << "B9";
    // Z has no batch rows, so even 1 of its default batch is short, and the refusal names that
    // batch.
    QTest::newRow("other item short") << QStringList{"A|1|2|B1", "Z|1|1|默认批号"} << "默认批号";
    // The negative line puts 10 back into B1 before the 70 is checked, so 60 + 10 covers it.
    QTest::newRow("reversal puts back first") << QStringList{"A|-10|2|B1", "A|70|2|B1"} << "";
    // Putting stock back into a batch that does not exist is not refused.
    QTest::newRow("reversal of a gone batch") << QStringList{"A|-5|2|B9"} << "";
    // For an item without batches, the first-in-first-out marker passes for 0.00 but is refused
    // for 5.
    QTest::newRow("item without batches, 0.00") << QStringList{"Z|0.00|1|" + kFifoBatch} << "";
    QTest::newRow("item without batches, 5") << QStringList{"Z|5|1|" + kFifoBatch} << kFifoBatch;
}

void TstStockOutBooks::wholeSlipCheck()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, refused);
    test::Fixture fx;
    Seed();
    AddBatches({"A|B1|60|2", "A|B2|80|3"});
    const QStringList before = Batches();
    const QString answer = CheckStockOutSlip(Slip(kIssueOther, "一车间", lines));
    // The check leaves the batch file exactly as it was.
    QCOMPARE(Batches(), before);
    if (refused.isEmpty()) {
        QCOMPARE(answer, QString());
    } else {
        QVERIFY2(answer.startsWith(kStockShortage), qPrintable(answer));
        // A refusal starts with the shortage text and ends with 批号： followed by the batch that ran
        // short.
        QVERIFY2(answer.endsWith(QStringLiteral("批号：") + refused), qPrintable(answer));
    }
}

void TstStockOutBooks::slipEffects_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("fromRequisition");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("note");        // the note appended, "" for none
    QTest::addColumn<QStringList>("accounts"); // receivable, salesCount, salesAmount
    QTest::addColumn<QStringList>("workshop"); // 车间仓库 rows after

    const QString none;
    const QStringList untouched{"", "", ""};
    // 40 × 3.0125 = 120.5 goes to the customer's receivable and sales amount, and the sales count
    // rises by 1.
    QTest::newRow("sale") << kIssueSale << "宏达涂料" << false << QStringList{"A|40|3.0125|B1"}
                          << "发生成品销售业务!销售品种共计 1 种" << QStringList{"120.5", "1", "120.5"} << QStringList{};
    // The note counts both negative lines (2), and the -0.00 line adds nothing, so the account
    // loses 120.5 and one sale.
    QTest::newRow("sale reversed") << kIssueSale << "宏达涂料" << false << QStringList{"A|-40|3.0125|B1", "A|-0.00|1|B1"}
                                   << "冲红单据 2 种   出库单号：C05031500004" << QStringList{"-120.5", "-1", "-120.5"}
                                   << QStringList{};
    // A purchase return and an other-reason issue write only a note, each in its own wording, and
    // leave the three account cells empty.
    QTest::newRow("purchase return") << kIssuePurchaseReturn << "华东化工" << false << QStringList{"A|10|2|B1"}
                                     << "发生原料退货业务!退货品种共计 1 种   出库单号：C05031500004" << untouched
                                     << QStringList{};
    QTest::newRow("other") << kIssueOther << "华东化工" << false << QStringList{"A|10|2|B1"}
                           << "其他原因出库（无结帐信息）。 品种共计 1 种   出库单号：C05031500004" << untouched
                           << QStringList{};
    QTest::newRow("other reversed") << kIssueOther << "华东化工" << false << QStringList{"A|-10|2|B1"}
                                    << "冲红单据1 种   出库单号：C05031500004" << untouched << QStringList{};
    // Production writes no note and changes no partner.
    QTest::newRow("production") << kIssueProduction << "一车间" << false << QStringList{"A|10|2|B1"} << none
                                << untouched << QStringList{};
    // Issued by requisition, the workshop holds 10 afterwards, which is the 110 issued less the
    // 100 requested.
    QTest::newRow("production by requisition") << kIssueProduction << "一车间" << true
                                               << QStringList{"A|60|2|B1", "A|50|3|B2|100"} << none << untouched
                                               << QStringList{"A|10|一车间"};
    // For a workshop mode other than production, the workshop holds all 65 issued, whatever was
    // requested.
    QTest::newRow("workshop, not production") << kIssueWorkshopOther << "一车间" << true
                                              << QStringList{"A|60|2|B1", "A|5|3|B2|4"} << none << untouched
                                              << QStringList{"A|65|一车间"};
}

void TstStockOutBooks::slipEffects()
{
    QFETCH(QString, mode);
    QFETCH(QString, target);
    QFETCH(bool, fromRequisition);
    QFETCH(QStringList, lines);
    QFETCH(QString, note);
    QFETCH(QStringList, accounts);
    QFETCH(QStringList, workshop);
    test::Fixture fx;
    Seed();
    AddBatches({"A|B1|60|2", "A|B2|80|3"});
    StockOutSlip slip = Slip(mode, target, lines);
    slip.fromRequisition = fromRequisition;
    {
        UserAction action({G().data.stockOutSource, G().data.stockSource, G().data.batchSource, G().data.customerSource,
                           G().data.workshopStoreSource});
        // The check must pass before the slip is written inside the same action.
        QCOMPARE(CheckStockOutSlip(slip), QString());
        WriteStockOutSlip(slip);
        QVERIFY(action.commit());
    }
    // One record per line, in list order.
    DataSource *records = G().data.stockOutSource;
    QCOMPARE(records->rowCount(), lines.size());
    for (int i = 0; i < lines.size(); ++i) {
        const QStringList c = lines[i].split('|');
        // Each record carries the slip's number, target, date, mode and voucher, plus the line's
        // item, quantity, price and batch as typed, and ends with an empty field.
        QCOMPARE(test::Rows(records, 10).at(i), QStringList({"C05031500004", target, "2005年3月15日", mode, c[0], c[1], c[2],
                                                       c[3], "V-1", ""}).join('|'));
    }
    // The batches and the item follow the lines.
    double left = 140;
    // A's quantity ends as its batches' 140 minus the lines, so the reversed sale leaves 180.
    for (const QString &l : lines) left -= ToNumber(l.split('|')[1]);
    QCOMPARE(G().data.stockSource->cell(1, StockCol::quantity), Plain(left));

    const QString memo = Partner(target, PartnerCol::trackingMemo);
    // A note is appended after a separator line and a dated heading, and each piece ends in CRLF.
    QCOMPARE(memo, note.isEmpty() ? QString() : "\r\n--------------------\r\n●2005年3月15日\r\n" + note + "\r\n");
    // Accounts are compared only when the target is a partner, and 一车间 is not one.
    if (G().data.customerSource->findFirst(PartnerCol::shortName, target) > 0)
        QCOMPARE((QStringList{Partner(target, PartnerCol::receivable), Partner(target, PartnerCol::salesCount),
                              Partner(target, PartnerCol::salesAmount)}),
                 accounts);
    QCOMPARE(test::Rows(G().data.workshopStoreSource, 3), workshop);
}

void TstStockOutBooks::reversalPrices_data()
{
    QTest::addColumn<QStringList>("before");   // A's batches
    QTest::addColumn<QStringList>("receipts"); // 入库记录 lines of A: quantity|price|batch
    QTest::addColumn<QString>("latestPrice");  // A's 库存库 latestPrice
    QTest::addColumn<QString>("line");         // the reversal line: quantity|price|batch
    QTest::addColumn<QStringList>("after");

    const QString automatic = kAutoBatch;
    const QStringList b1{"A|B1|60|2"};
    // The returned 10 join B1 at B1's price of 2, not at the line's 20.
    QTest::newRow("batch still there keeps its price") << b1 << QStringList{"60|9|B1"} << "" << "-10|20|B1"
                                                       << QStringList{"A|B1|70|2"};
    // B7 has no row, so it comes back appended at 7.00, the price of its later receipts, rather
    // than the first receipt's 9.
    QTest::newRow("gone batch at its latest receipt") << b1 << QStringList{"100.00|9|B7", "50.00|7|B7", "-50.00|7|B7", "10|5|B1"}
                                                      << "5" << "-30|20|B7" << QStringList{"A|B1|60|2", "A|B7|30.00|7.00"};
    // A receipt without a batch counted toward the default batch, so the reversal into that batch
    // is priced at the receipt's 4.
    QTest::newRow("receipt without a batch went to the default") << QStringList{} << QStringList{"100.00|4|"} << "4"
                                                                 << "-100|20|默认批号"
                                                                 << QStringList{"A|默认批号|100.00|4.00"};
    // With no receipt of B7, the reversal uses the item's price, which is 2 from B1 alone.
    QTest::newRow("never received: the item's price") << b1 << QStringList{} << "" << "-30|20|B7"
                                                      << QStringList{"A|B1|60|2", "A|B7|30.00|2.00"};
    // With no receipt and no batch held, the reversal uses the latestPrice cell, 3.5.
    QTest::newRow("never received, nothing held: latest receipt price") << QStringList{} << QStringList{} << "3.5"
                                                                        << "-30|20|B7" << QStringList{"A|B7|30.00|3.50"};
    // A reversal to the automatic batch goes into the default batch. The 20 come in at the item's
    // price, (10×4 + 30×1)/40 = 1.75, which makes the default batch (40 + 35)/30 = 2.5.
    QTest::newRow("automatic, default batch holding: the item's price")
        << QStringList{"A|默认批号|10|4", "A|B1|30|1"} << QStringList{"10|4|默认批号"} << "4" << "-20|20|" + automatic
        << QStringList{"A|默认批号|30.00|2.5", "A|B1|30|1"};
    // The default batch row is gone, so it is appended holding 20 at 4.00, the price of its latest
    // receipt.
    QTest::newRow("automatic, default batch gone: its latest receipt")
        << QStringList{"A|B1|30|1"} << QStringList{"20|4|默认批号", "30|1|B1"} << "1" << "-20|20|" + automatic
        << QStringList{"A|B1|30|1", "A|默认批号|20.00|4.00"};
    // Nothing is held, so the 30 go into the empty default batch at 6, the latest receipt price.
    QTest::newRow("automatic, item holding nothing: latest receipt price")
        << QStringList{"A|默认批号|0.00|0.00"} << QStringList{"30|6|B1"} << "6" << "-30|20|" + automatic
        << QStringList{"A|默认批号|30.00|6"};
}

// A reversal line comes back into the batch it left at that batch's price, never the line's (a
// sales price): a batch row deleted since comes back under its name, priced by its receipts.
void TstStockOutBooks::reversalPrices()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, receipts);
    QFETCH(QString, latestPrice);
    QFETCH(QString, line);
    QFETCH(QStringList, after);
    test::Fixture fx;
    Seed();
    AddBatches(before);
    for (const QString &r : receipts) {
        const QStringList c = r.split('|');
        // The receipts are written straight into the stock-in file as nine-field records of item
        // A, without being booked.
        test::Fixture::addRow(G().data.stockInSource, {"R05031400001", "华东化工", "2005年3月14日", "原料采购入库", "A", c[0], c[1], c[2], "SH-1"});
    }
    // latestPrice is set before RecalcItemStock, which brings A's quantity and price in line with
    // the seeded batches.
    G().data.stockSource->setCell(1, StockCol::latestPrice, latestPrice);
    {
        UserAction action({G().data.stockSource, G().data.batchSource});
        RecalcItemStock("A");
        QVERIFY(action.commit());
    }
    {
        UserAction action({G().data.stockOutSource, G().data.stockSource, G().data.batchSource, G().data.customerSource,
                           G().data.workshopStoreSource});
        const StockOutSlip slip = Slip(kIssueSale, "宏达涂料", {"A|" + line});
        QCOMPARE(CheckStockOutSlip(slip), QString());
        WriteStockOutSlip(slip);
        QVERIFY(action.commit());
    }
    QCOMPARE(Batches(), after);
    // The item is its batches: quantity and weighted price.
    double quantity = 0, value = 0;
    for (const QString &b : after) {
        const QStringList c = b.split('|');
        quantity += ToNumber(c[2]);
        value += ToNumber(c[2]) * ToNumber(c[3]);
    }
    QCOMPARE(G().data.stockSource->cell(1, StockCol::quantity), Plain(quantity));
    // Every expected list holds some stock, so the quantity divided by is never zero.
    QCOMPARE(G().data.stockSource->cell(1, StockCol::unitPrice), Fixed2(value / quantity));
    QCOMPARE(fx.ui().messages, QStringList());
}

// A reversal line of an item deleted since is refused by name and books nothing; the batch
// routines never make a batch row for an item 库存库 does not hold.
void TstStockOutBooks::reversalOfDeletedItem()
{
    test::Fixture fx;
    Seed();
    AddBatches({"A|B1|60|2"});
    const QStringList before = Batches();
    UserAction action({G().data.stockOutSource, G().data.stockSource, G().data.batchSource, G().data.customerSource});
    // Two lines name the missing item Y1, yet the refusal lists it only once, as
    // DeletedItemsRefusal builds it.
    const QString refusal = CheckStockOutSlip(Slip(kIssueSale, "宏达涂料", {"A|-5|2|B1", "Y1|-10|10|B1", "Y1|-1|10|" + kAutoBatch}));
    QCOMPARE(refusal, DeletedItemsRefusal({"Y1"}));
    QVERIFY(refusal.contains(QStringLiteral("Y1")));
    // For an item not in stock, AutoBatchIssue returns 0 and AddToBatch returns -1 with either a
    // named or an empty batch, and the batch file stays as it was.
    QCOMPARE(AutoBatchIssue("Y1", "-10"), 0);
    QCOMPARE(AddToBatch("Y1", "B1", "10", "10"), -1);
    QCOMPARE(AddToBatch("Y1", "", "10", "10"), -1);
    QCOMPARE(Batches(), before);
}

void TstStockOutBooks::reversalRestoresBatches_data()
{
    QTest::addColumn<QStringList>("receipts"); // batch|quantity|price, a stock-in slip each
    QTest::addColumn<QStringList>("sold");     // slip|batch|quantity, slips booked in order
    QTest::addColumn<QStringList>("between");  // batch|quantity|price received after the sales
    QTest::addColumn<QString>("reversed");     // the slip reversed last
    QTest::addColumn<QStringList>("after");    // T's books after the reversal

    const QString c1 = QStringLiteral("C05031500001"), c2 = QStringLiteral("C05031500002");
    // B1 comes from two receipts, 30 at 1 and 30 at 3, so its row holds 60 at 2.00 while the
    // stock-in file shows two different prices.
    const QStringList mixed{"B1|30|1", "B1|30|3", "B2|80|3"}; // B1 60 at 2.00 beside B2 80 at 3.00
    // The value 60×2 + 80×3 = 360 over 140 gives the price 2.57.
    const QStringList asBefore{"默认批号|0|0", "B1|60|2", "B2|80|3", "数量 140", "单价 2.57", "value 360.00"};
    QTest::newRow("first in first out empties a mixed batch") << mixed << QStringList{c1 + "|B1|60", c1 + "|B2|40"}
                                                              << QStringList{} << c1 << asBefore;
    QTest::newRow("mixed batch named and taken whole") << mixed << QStringList{c1 + "|B1|60"} << QStringList{} << c1
                                                       << asBefore;
    QTest::newRow("automatic batch over both") << mixed << QStringList{c1 + "|" + kAutoBatch + "|100"} << QStringList{}
                                               << c1 << asBefore;
    // B1 is 30×1.11 + 17×2.37 = 73.59 over 47, kept unrounded as 1.565744680851. With B2's 166.5
    // the value is 240.09, and the price is 240.09/97 = 2.48.
    QTest::newRow("automatic batch, prices of four decimals")
        << QStringList{"B1|30|1.11", "B1|17|2.37", "B2|50|3.33"} << QStringList{c1 + "|" + kAutoBatch + "|60"}
        << QStringList{} << c1
        << QStringList{"默认批号|0|0", "B1|47|1.565744680851", "B2|50|3.33", "数量 97", "单价 2.48", "value 240.09"};
    // The reversal of a later slip must give the same books even though an earlier sale of the
    // same batch was sold and reversed.
    QTest::newRow("a reversed earlier sale in the history") << mixed << QStringList{c1 + "|B1|60", "-" + c1, c2 + "|B1|60"}
                                                            << QStringList{} << c2 << asBefore;
    // Received again after the sale, the batch takes the returned stock at the price it left at.
    QTest::newRow("batch received again since") << mixed << QStringList{c1 + "|B1|60"} << QStringList{"B1|20|5"} << c1
                                                << QStringList{"默认批号|0|0", "B2|80|3", "B1|80|2.75", "数量 160",
                                                               "单价 2.88", "value 460.00"};
}

// A sale and its reversal leave the item's batches as they were: quantity, price (to the cent of
// the stock value) and order, as far as the stock-in and stock-out files tell the batches' history.
void TstStockOutBooks::reversalRestoresBatches()
{
    QFETCH(QStringList, receipts);
    QFETCH(QStringList, sold);
    QFETCH(QStringList, between);
    QFETCH(QString, reversed);
    QFETCH(QStringList, after);
    test::Fixture fx;
    Seed();
    SeedReceivedItem(receipts);
    // Sales lines by slip, in order; "-slip" reverses that slip.
    QStringList order;
    QHash<QString, QStringList> lines;
    for (const QString &s : sold) {
        const QStringList c = s.split('|');
        // Slips keep the order of their first mention. A "-slip" entry has only one field and adds
        // no line.
        if (!order.contains(c[0])) order << c[0];
        // Every sale line is priced at 20, far from any batch price, so a reversal priced from the
        // line would show in the books.
        if (c.size() > 1) lines[c[0]] << "T|" + c[2] + "|20|" + c[1];
    }
    for (const QString &number : order) {
        if (number.startsWith('-')) {
            QCOMPARE(Book(Reversal(number.mid(1), kIssueSale)), QString());
            continue;
        }
        StockOutSlip slip = Slip(kIssueSale, "宏达涂料", lines[number]);
        slip.slipNumber = number;
        QCOMPARE(Book(slip), QString());
    }
    for (const QString &r : between) {
        const QStringList c = r.split('|');
        // Every receipt received after the sales shares one slip number and date.
        StockInSlip in{QStringLiteral("R05031600001"), "华东化工", "2005年3月16日", kStockInPurchase, kStockInPurchase, "SH-2",
                       {{"T", Fixed2(ToNumber(c[1])), c[2], c[0], QString()}}};
        UserAction action({G().data.stockInSource, G().data.stockSource, G().data.batchSource, G().data.customerSource});
        BookStockIn(in);
        QVERIFY(action.commit());
    }
    QCOMPARE(Book(Reversal(reversed, kIssueSale)), QString());
    QCOMPARE(Books("T"), after);
    QCOMPARE(fx.ui().messages, QStringList());
}

void TstStockOutBooks::reversalFromWorkshop_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("fromRequisition");
    QTest::addColumn<QStringList>("holdings"); // 车间仓库 rows before: item|quantity|workshop
    QTest::addColumn<QStringList>("lines");    // item|quantity|price|batch|requested
    QTest::addColumn<QString>("refusal");      // "" when booked

    // The reversal returns 10 of A from B1 out of workshop 一车间, and the workshop must hold 10 of
    // A.
    const QStringList reversal{"A|-10|2|B1"};
    const QString none = QStringLiteral("一车间 现存编号 A（钛白粉）数量 0，不足冲红退回的 10，冲红未处理！");
    QTest::newRow("given back by the workshop") << kIssueWorkshopOther << false << QStringList{"A|0|一车间"} << reversal << none;
    QTest::newRow("no holding at all") << kIssueWorkshopOther << false << QStringList{} << reversal << none;
    // Only 一车间's holding counts, so another workshop's 30 does not cover the reversal.
    QTest::newRow("only another workshop holds it") << kIssueWorkshopOther << false << QStringList{"A|30|二车间"} << reversal
                                                    << none;
    QTest::newRow("partly given back") << kIssueWorkshopOther << false << QStringList{"A|4|一车间"} << reversal
                                       << QStringLiteral("一车间 现存编号 A（钛白粉）数量 4，不足冲红退回的 10，冲红未处理！");
    // Two lines of -10 meet a holding of 15: the first leaves 5, and the second is refused naming
    // that 5.
    QTest::newRow("two lines beyond the holding") << kIssueWorkshopOther << false << QStringList{"A|15|一车间"}
                                                  << QStringList{"A|-10|2|B1", "A|-10|3|B2"}
                                                  << QStringLiteral("一车间 现存编号 A（钛白粉）数量 5，不足冲红退回的 10，冲红未处理！");
    // For production by requisition with 0 requested, the whole 10 returned counts as excess and
    // needs to be held.
    QTest::newRow("requisition excess beyond the holding") << kIssueProduction << true << QStringList{"A|4|一车间"}
                                                           << QStringList{"A|-10|2|B1|0"}
                                                           << QStringLiteral("一车间 现存编号 A（钛白粉）数量 4，不足冲红退回的 10，冲红未处理！");
    QTest::newRow("held whole") << kIssueWorkshopOther << false << QStringList{"A|10|一车间"} << reversal << "";
    // A sales reversal neither checks nor changes the workshop store.
    QTest::newRow("sales reversal leaves the workshop") << kIssueSale << false << QStringList{} << reversal << "";
}

// A reversal never takes from a workshop more than it holds of the item: the slip is refused
// by the check and by the writing itself, naming the item, the workshop and its holding, and
// nothing of it is written.
void TstStockOutBooks::reversalFromWorkshop()
{
    QFETCH(QString, mode);
    QFETCH(bool, fromRequisition);
    QFETCH(QStringList, holdings);
    QFETCH(QStringList, lines);
    QFETCH(QString, refusal);
    test::Fixture fx;
    Seed();
    test::Fixture::addRow(G().data.workshopSource, {"二车间"});
    AddBatches({"A|B1|50|2", "A|B2|80|3"});
    for (const QString &h : holdings) test::Fixture::addRow(G().data.workshopStoreSource, h.split('|'));
    StockOutSlip slip = Slip(mode, "一车间", lines);
    slip.fromRequisition = fromRequisition;
    // Each line gets an item name because the refusal names the item.
    for (StockOutLine &l : slip.lines) l.itemName = QStringLiteral("钛白粉");
    const QStringList before = test::RecordFilesSnapshot();
    QCOMPARE(CheckStockOutSlip(slip), refusal);
    // Writing refuses with the same text, so Book commits nothing, and the snapshot shows that no
    // file changed.
    QCOMPARE(Book(slip), refusal);
    if (!refusal.isEmpty()) {
        QCOMPARE(test::RecordFilesSnapshot(), before);
        return;
    }
    // When booked, 10 return to B1 (50 to 60), A totals 140, and the workshop holding drops to 0.
    QCOMPARE(Batches(), QStringList({"A|B1|60|2", "A|B2|80|3"}));
    QCOMPARE(G().data.stockSource->cell(1, StockCol::quantity), QStringLiteral("140"));
    QCOMPARE(test::Rows(G().data.workshopStoreSource, 3), mode == kIssueSale ? QStringList{} : QStringList{"A|0|一车间"});
}

void TstStockOutBooks::workshopStock()
{
    test::Fixture fx;
    test::Fixture::addRow(G().data.workshopStoreSource, {"A", "10", "一车间"});
    test::Fixture::addRow(G().data.workshopStoreSource, {"A", "3", "二车间"});
    UserAction action({G().data.workshopStoreSource});
    // Amounts are added to the row of that item and workshop, here 3 + 2.5 and 10 - 12, and the
    // result may go below zero.
    AddToWorkshopStock("A", 2.5, "二车间");
    AddToWorkshopStock("A", -12, "一车间");
    // An item and workshop without a row get a new row appended, even for an amount of 0.
    AddToWorkshopStock("B", 0, "一车间");
    QCOMPARE(test::Rows(G().data.workshopStoreSource, 3), QStringList({"A|-2|一车间", "A|5.5|二车间", "B|0|一车间"}));
}

void TstStockOutBooks::consumeRequisition_data()
{
    QTest::addColumn<QString>("picked");
    QTest::addColumn<QString>("mark");
    QTest::addColumn<QStringList>("left");

    // Rows are removed only when a batch is picked and the mark is given, and then every row of
    // that batch goes.
    QTest::newRow("picked, called up") << "SC1" << kRequisitionMark << QStringList{"SC2"};
    QTest::newRow("not called up") << "SC1" << "" << QStringList{"SC1", "SC2", "SC1", "SC1"};
    QTest::newRow("nothing picked") << "" << kRequisitionMark << QStringList{"SC1", "SC2", "SC1", "SC1"};
}

void TstStockOutBooks::consumeRequisition()
{
    QFETCH(QString, picked);
    QFETCH(QString, mark);
    QFETCH(QStringList, left);
    test::Fixture fx;
    for (const char *batch : {"SC1", "SC2", "SC1", "SC1"})
        test::Fixture::addRow(G().data.requisitionSource, {QString::fromUtf8(batch), "A", "5"});
    UserAction action({G().data.requisitionSource});
    ConsumeRequisition(picked, mark);
    QCOMPARE(test::Column(G().data.requisitionSource, RequisitionCol::productionBatch), left);
}

void TstStockOutBooks::packagesTotalsAndNegation()
{
    const struct {
        double quantity;
        const char *size;
        qint64 packages;
    } packages[] = {{50, "25", 2}, {51, "25", 3}, {0.5, "25", 1}, {50.00000005, "25", 2}, {60, "", 0}, {60, "0", 0}};
    // PackageCount rounds up to whole packages of the given size: 51/25 gives 3, 0.5 gives 1 and
    // 50.00000005 stays 2, while an empty or zero size gives 0.
    for (const auto &p : packages) QCOMPARE(PackageCount(p.quantity, QString::fromUtf8(p.size)), p.packages);

    const StockOutSlip slip = Slip(kIssueOther, "x", {"A|1.5|3.3|B1", "A|1.5|3.3|B1", "A|0.5||B1"});
    // The line without a price adds its quantity to the total, 1.5 + 1.5 + 0.5 = 3.50, but no
    // amount, so the amount is 2 × 1.5 × 3.3 = 9.90.
    QCOMPARE(SlipQuantityTotal(slip.lines), QStringLiteral("3.50"));
    QCOMPARE(SlipAmountTotal(slip.lines), QStringLiteral("9.90"));

    // The negation keeps the decimals as written and only adds or removes the minus sign.
    QCOMPARE(NegatedQuantity("100.00"), QStringLiteral("-100.00"));
    QCOMPARE(NegatedQuantity("40"), QStringLiteral("-40"));
    QCOMPARE(NegatedQuantity("-5.00"), QStringLiteral("5.00"));
}

QTEST_GUILESS_MAIN(TstStockOutBooks)
#include "tst_stockout_books.moc"
