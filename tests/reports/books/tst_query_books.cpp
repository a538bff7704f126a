// The combined query's scans, slip and item details, and the deletion of a slip.
#include "reports/books/Query.h"
#include "support/books/BooksFixture.h"

#include "core/state/Columns.h"
#include "platform/store/DataSource.h"

#include <QtTest>

using namespace orv;

// Registers QueryType so that it can serve as a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(orv::QueryType)

namespace {

// The exact first message DeleteQuerySlip shows when it asks before deleting. deleteSlip compares
// message 0 with it to tell whether the question was asked.
const QString kQuestion = QStringLiteral("删除单据将不可恢复并影响时间段内统计数据!确定删除此单据吗 ?");

// Shorthand for test::Fixture::addRow that drops the row number the helper returns.
void Add(DataSource *s, const QStringList &cells) { test::Fixture::addRow(s, cells); }

// The same slips in the stock-in and stock-out files (their columns stand in the same places):
// R1 two lines (A1 then B2), R2 and R3 in March, R4 without a date, R5 on 1 April.
void SeedMovements(DataSource *s)
{
    // R1 spans two lines, and only its first line's cells take part in word searches, as the 'word
    // of a later line' rows show.
    Add(s, {"R1", "华东化工", "2005年3月1日", "原料采购入库", "A1", "10", "5.00", "B01", "V1", "首单"});
    Add(s, {"R1", "华东化工", "2005年3月1日", "原料采购入库", "B2", "20", "6.00", "B02", "V1", "首单"});
    Add(s, {"R2", "联合化学", "2005年3月10日", "其他入库", "C3", "1", "1.00", "", "V2", "急件"});
    Add(s, {"R3", "宏达涂料", "2005年3月31日", "成品退货入库", "A1", "2", "5.00", "", "V3", ""});
    // R4's date text does not parse, so no date range lists it.
    Add(s, {"R4", "华东化工", "三月五日", "原料采购入库", "A1", "3", "5.00", "", "V4", ""});
    // R5 uses the dash form, which still parses, and falls on 1 April, just past March.
    Add(s, {"R5", "华东化工", "2005-4-1", "原料采购入库", "D4", "4", "5.00", "", "V5", ""});
}

void SeedAll()
{
    SeedMovements(G().data.stockInSource);
    SeedMovements(G().data.stockOutSource);
    // Stocktake cells are slip, date, key, counted, difference and remark. The remark on P1's
    // first line is searchable, and the remark on its second line is not.
    Add(G().data.stocktakeSource, {"P1", "2005年3月2日", "A1|默认批号", "10", "-2", "月末盘点"});
    Add(G().data.stocktakeSource, {"P1", "2005年3月2日", "B2|默认批号", "5", "1", "补盘"});
    Add(G().data.stocktakeSource, {"P2", "2005年4月2日", "A1|默认批号", "8", "0", ""});
    // J1's last cell lies in a column the word search skips. Its second cell, R1, is the value the
    // listed-columns test shows last.
    Add(G().data.settlementSource, {"J1", "R1", "2005年3月3日", "付款", "华东化工", "100.00", "", "预付", "SH-77"});
    Add(G().data.settlementSource, {"J2", "C9", "2005年3月20日", "收款", "宏达涂料", "50.00", "", "", ""});
}

// Keeps only the first cell of each result row, so the slip tests compare which slips were found
// and in what order.
QStringList Numbers(const QVector<QueryRow> &rows)
{
    QStringList out;
    for (const QueryRow &r : rows) out << r[0];
    return out;
}

// Flattens each result row into one '|'-joined string so a whole row compares as one entry; empty
// cells leave adjacent separators.
QStringList Join(const QVector<QueryRow> &rows)
{
    QStringList out;
    for (const QueryRow &r : rows) out << QStringList(r.begin(), r.end()).join('|');
    return out;
}

// The dates bound the range at both ends. Every other field keeps QueryFilter's default, which
// stockItems overrides for confidential.
QueryFilter Filter(const QDate &from, const QDate &to, const QString &word = {})
{
    QueryFilter f;
    f.from = from;
    f.to = to;
    f.word = word;
    return f;
}

const QDate kMar1(2005, 3, 1), kMar10(2005, 3, 10), kMar31(2005, 3, 31), kApr1(2005, 4, 1);

} // namespace

class TstQueryBooks : public QObject {
    Q_OBJECT
private slots:
    void slips_data();
    void slips();
    void listedColumns_data();
    void listedColumns();
    void stockItems_data();
    void stockItems();
    void alarm_data();
    void alarm();
    void slipDetail();
    void itemDetail();
    void deleteSlip_data();
    void deleteSlip();
};

// Each movement case runs for both stock-in and stock-out over the same slips. The word is matched
// against the first line's cells taken together, case-sensitively. A word can span two cells:
// '2联合' matches the end of 'R2' followed by its partner's name. Remarks are searched only for
// stocktake and settlement.
void TstQueryBooks::slips_data()
{
    QTest::addColumn<QueryType>("type");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QStringList>("expected");
    // anyFrom equals the EmptyDate value that ToDate returns for unreadable text, so R4 would fall
    // in this range by value, yet it must still be left out.
    const QDate anyFrom(100, 1, 1), anyTo(9999, 12, 31);
    for (QueryType t : {QueryType::StockIn, QueryType::StockOut}) {
        const QByteArray k = t == QueryType::StockIn ? "in " : "out ";
        QTest::newRow(k + "march") << t << kMar1 << kMar31 << "" << QStringList{"R1", "R2", "R3"};
        QTest::newRow(k + "one day") << t << kMar10 << kMar10 << "" << QStringList{"R2"};
        QTest::newRow(k + "ends included") << t << kMar31 << kApr1 << "" << QStringList{"R3", "R5"};
        // A start date after the end date matches nothing rather than being swapped.
        QTest::newRow(k + "start after end") << t << kApr1 << kMar1 << "" << QStringList{};
        QTest::newRow(k + "no date never listed") << t << anyFrom << anyTo << "" << QStringList{"R1", "R2", "R3", "R5"};
        QTest::newRow(k + "word of first line") << t << kMar1 << kApr1 << "A1" << QStringList{"R1", "R3"};
        // B2 appears only on R1's second line, so the search finds nothing.
        QTest::newRow(k + "word of a later line") << t << kMar1 << kApr1 << "B2" << QStringList{};
        QTest::newRow(k + "remark not searched") << t << kMar1 << kApr1 << "急件" << QStringList{};
        QTest::newRow(k + "across two columns") << t << kMar1 << kApr1 << "2联合" << QStringList{"R2"};
        QTest::newRow(k + "case-sensitive") << t << kMar1 << kApr1 << "a1" << QStringList{};
    }
    QTest::newRow("count march") << QueryType::Stocktake << kMar1 << kMar31 << "" << QStringList{"P1"};
    QTest::newRow("count remark searched") << QueryType::Stocktake << kMar1 << kApr1 << "月末" << QStringList{"P1"};
    QTest::newRow("count later line") << QueryType::Stocktake << kMar1 << kApr1 << "补盘" << QStringList{};
    // J1 on 3 March lies within 1 to 10 March, and J2 on 20 March does not.
    QTest::newRow("settle period") << QueryType::Settlement << kMar1 << kMar10 << "" << QStringList{"J1"};
    QTest::newRow("settle remark searched") << QueryType::Settlement << kMar1 << kMar31 << "预付" << QStringList{"J1"};
    QTest::newRow("settle delivery note not searched") << QueryType::Settlement << kMar1 << kMar31 << "SH-77" << QStringList{};
}

void TstQueryBooks::slips()
{
    QFETCH(QueryType, type);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QString, word);
    QFETCH(QStringList, expected);
    test::Fixture fx;
    SeedAll();
    QCOMPARE(Numbers(RunQueryScan(type, Filter(from, to, word))), expected);
}

// Up to 20 March each scan row has five cells. Movements show slip, date, partner, mode and
// remark, with the date ahead of the partner although the file stores it after. R3 on 31 March
// falls outside. The stocktake row shows slip, date and remark, then two empty cells.
void TstQueryBooks::listedColumns_data()
{
    QTest::addColumn<QueryType>("type");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("stock-in") << QueryType::StockIn
                              << QStringList{"R1|2005年3月1日|华东化工|原料采购入库|首单", "R2|2005年3月10日|联合化学|其他入库|急件"};
    QTest::newRow("stock-out") << QueryType::StockOut
                               << QStringList{"R1|2005年3月1日|华东化工|原料采购入库|首单", "R2|2005年3月10日|联合化学|其他入库|急件"};
    QTest::newRow("stocktaking") << QueryType::Stocktake << QStringList{"P1|2005年3月2日|月末盘点||"};
    QTest::newRow("settlement") << QueryType::Settlement
                                << QStringList{"J1|2005年3月3日|华东化工|付款|R1", "J2|2005年3月20日|宏达涂料|收款|C9"};
}

void TstQueryBooks::listedColumns()
{
    QFETCH(QueryType, type);
    QFETCH(QStringList, expected);
    test::Fixture fx;
    SeedAll();
    QCOMPARE(Join(RunQueryScan(type, Filter(kMar1, QDate(2005, 3, 20)))), expected);
    // QueryCaptions must give one heading for each listed cell, five for every type tested here.
    QCOMPARE(QueryCaptions(type).size(), 5);
}

// Stock rows list number, name, category, series and description. The word also matches cells that
// are not listed, such as the limit in column 17.
void TstQueryBooks::stockItems_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<bool>("confidential");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("all") << "" << false << QStringList{"A1|钛白粉|原料|白色系|进口", "B2|环氧底漆|成品||"};
    QTest::newRow("name") << "底漆" << false << QStringList{"B2|环氧底漆|成品||"};
    QTest::newRow("limit column searched") << "150" << false << QStringList{"A1|钛白粉|原料|白色系|进口"};
    QTest::newRow("confidential without right") << "秘方" << false << QStringList{};
    QTest::newRow("confidential with right") << "秘方" << true << QStringList{"B2|环氧底漆|成品||"};
}

void TstQueryBooks::stockItems()
{
    QFETCH(QString, word);
    QFETCH(bool, confidential);
    QFETCH(QStringList, expected);
    test::Fixture fx;
    DataSource *s = G().data.stockSource;
    Add(s, {"A1", "原料", "12", "钛白粉", "", "", "", "", "", "进口", "", "", "白色系", "", "", "", "150", "10"});
    // A stock row with an empty number is never listed, even for an empty word.
    Add(s, {"", "原料", "5", "无编号"});
    // Column 14 is searched only when the filter's confidential flag is set, and it never appears
    // among the listed cells.
    Add(s, {"B2", "成品", "3", "环氧底漆", "", "", "", "", "", "", "", "", "", "秘方甲"});
    // Dates play no part for the stock types.
    QueryFilter f = Filter(kApr1, kMar1, word);
    f.confidential = confidential;
    QCOMPARE(Join(RunQueryScan(QueryType::Stock, f)), expected);
}

// A row is listed when the quantity is below the lower limit or above the upper limit, and column
// 4 gives the signed gap: 5 against 10 is -5, and 25 against 20 is 5. Bounds, and quantities
// within tolerance of them, pass. An empty or blank limit means no limit, but 0 is a set limit.
// With upper 5 below lower 10, 8 is reported as exceeding by 3.
void TstQueryBooks::alarm_data()
{
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("lower");
    QTest::addColumn<QString>("upper");
    QTest::addColumn<QString>("expected"); // "" when not listed
    QTest::newRow("below") << "5" << "10" << "20" << "A1|名|5|-5|库存量不足！";
    QTest::newRow("inside") << "12" << "10" << "20" << "";
    QTest::newRow("at lower") << "10" << "10" << "20" << "";
    QTest::newRow("at upper") << "20.00" << "10" << "20" << "";
    QTest::newRow("above") << "25" << "10" << "20" << "A1|名|25|5|库存量超出！";
    QTest::newRow("within tolerance") << "9.99999999" << "10" << "20" << "";
    QTest::newRow("empty upper is no limit") << "30" << "10" << "" << "";
    QTest::newRow("empty upper, below lower") << "3" << "10" << "" << "A1|名|3|-7|库存量不足！";
    QTest::newRow("empty lower is no limit") << "-4" << "" << "20" << "";
    QTest::newRow("blank limits") << "7" << " " << " " << "";
    QTest::newRow("upper below lower") << "8" << "10" << "5" << "A1|名|8|3|库存量超出！";
    QTest::newRow("zero limits set") << "0.5" << "0" << "0" << "A1|名|0.5|0.5|库存量超出！";
}

void TstQueryBooks::alarm()
{
    QFETCH(QString, quantity);
    QFETCH(QString, lower);
    QFETCH(QString, upper);
    QFETCH(QString, expected);
    test::Fixture fx;
    DataSource *s = G().data.stockSource;
    const int r = test::Fixture::addRow(s, {"A1", "原料", quantity, "名"});
    // Both limits are written by column name because they lie beyond the four cells addRow was
    // given.
    s->setCell(r, StockCol::upperStockLimit, upper);
    s->setCell(r, StockCol::lowerStockLimit, lower);
    const QStringList got = Join(RunQueryScan(QueryType::StockAlarm, Filter(kMar1, kMar1)));
    QCOMPARE(got, expected.isEmpty() ? QStringList{} : QStringList{expected});
}

// A four-line slip between other slips' lines: lines on rows 3 to 6, the second and fourth grey.
void TstQueryBooks::slipDetail()
{
    test::Fixture fx;
    DataSource *in = G().data.stockInSource;
    // R8 sits between R7's first line and its other three, so the detail must gather a slip's
    // lines from anywhere in the file, in file order.
    Add(in, {"R7", "甲", "2005年3月1日", "其他入库", "A1", "1", "1.50"});
    Add(in, {"R8", "乙", "2005年3月2日", "其他入库", "X1", "9", "9.00"});
    for (const char *item : {"B2", "C3", "D4"}) Add(in, {"R7", "甲", "2005年3月1日", "其他入库", item, "1", "2.50"});
    // Runs once with the price right and once without it. Without the right, the price column
    // keeps its heading but its cells stay empty.
    for (bool prices : {true, false}) {
        G().session.currentUser.priceRight = prices ? 1 : 0;
        DataSource sheet;
        // Row 1 holds the title and row 3 a closing cell. FillSlipDetail writes the headings on
        // row 2 and inserts one row per line, so the four lines take rows 3 to 6 and the closing
        // cell moves to row 7.
        sheet.resize(3, 10);
        sheet.setCell(1, 1, QStringLiteral("明细："));
        sheet.setCell(3, 1, QStringLiteral("结尾"));
        FillSlipDetail(&sheet, G().data.stockInPath, QStringLiteral("入库记录"), QStringLiteral("R7"));
        // The title cell keeps its own text, and the file's caption and the slip number are
        // appended to it.
        QCOMPARE(sheet.cell(1, 1), QStringLiteral("明细：入库记录      单据号: R7"));
        QCOMPARE(test::Column(&sheet, 5), (QStringList{"", "编号", "A1", "B2", "C3", "D4", ""}));
        QCOMPARE(sheet.cell(2, 7), QStringLiteral("单价"));
        QCOMPARE(test::Column(&sheet, 7), (prices ? QStringList{"", "单价", "1.50", "2.50", "2.50", "2.50", ""}
                                                  : QStringList{"", "单价", "", "", "", "", ""}));
        QCOMPARE(sheet.cell(7, 1), QStringLiteral("结尾"));
        const QColor grey(236, 236, 236);
        // Rows 4 and 6 are shaded grey across columns 1 to 10, and rows 3 and 5 are not.
        for (int row = 3; row <= 6; ++row)
            for (int col : {1, 10})
                QCOMPARE(sheet.sheet().format(row, col).background == grey, row == 4 || row == 6);
        // Column 11 lies past the sheet's ten columns and gets no background.
        QVERIFY(!sheet.sheet().format(3, 11).background.isValid());
    }

    // A type without a slip file: only the title.
    DataSource sheet;
    sheet.resize(3, 10);
    // With no slip file, only the title is written, and the sheet keeps its three rows.
    FillSlipDetail(&sheet, QString(), QStringLiteral("库存报警信息"), QStringLiteral("A1"));
    QCOMPARE(sheet.cell(1, 1), QStringLiteral("库存报警信息      单据号: A1"));
    QCOMPARE(sheet.cell(2, 1), QString());
    QCOMPARE(sheet.rowCount(), 3);
}

// FillItemDetail appends the number to the row-1 label and fills rows 3 and 6 from the stock row
// in a fixed order. Without the price right it blanks both prices, and it stores the item's name
// as the current item.
void TstQueryBooks::itemDetail()
{
    test::Fixture fx;
    // Column 16 holds the second price, which is shown last on row 6.
    Add(G().data.stockSource, {"A1", "原料", "12", "钛白粉", "18.00", "0.87", "默认批号", "进口", "25", "说明", "袋", "公斤",
                          "白色系", "", "", "19.50"});
    for (bool prices : {true, false}) {
        G().session.currentUser.priceRight = prices ? 1 : 0;
        DataSource sheet;
        sheet.resize(7, 8);
        sheet.setCell(1, 1, QStringLiteral("编号："));
        FillItemDetail(&sheet, QStringLiteral("A1"));
        QCOMPARE(sheet.cell(1, 1), QStringLiteral("编号：A1"));
        QStringList row3, row6;
        for (int c = 1; c <= 8; ++c) row3 << sheet.cell(3, c);
        for (int c = 1; c <= 5; ++c) row6 << sheet.cell(6, c);
        QCOMPARE(row3, (QStringList{"A1", "钛白粉", "原料", "白色系", "12", prices ? "18.00" : "", "25", "进口"}));
        QCOMPARE(row6, (QStringList{"袋", "公斤", "默认批号", "0.87", prices ? "19.50" : ""}));
        QCOMPARE(G().items.currentItem.itemName, QStringLiteral("钛白粉"));
    }
}

// Each row seeds one file row per number and queues `answer` for the question, where 0 goes ahead
// and 1 cancels. DeleteQuerySlip returns the count of removed rows, -1 on cancel, or 0 without
// asking when the number is empty or the type lists stock rather than slips.
void TstQueryBooks::deleteSlip_data()
{
    QTest::addColumn<QueryType>("type");
    QTest::addColumn<QStringList>("numbers"); // column 1 of the file's rows, all on one date
    QTest::addColumn<QString>("number");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("remaining");
    QTest::addColumn<bool>("asked");
    const QStringList mixed{"R1", "R2", "R2", "R1", "R3", "R2"};
    // R2's three lines are scattered, and all of them go, while the other rows keep their order.
    QTest::newRow("lines apart") << QueryType::StockIn << mixed << "R2" << 0 << 3 << QStringList{"R1", "R1", "R3"} << true;
    QTest::newRow("stock-out") << QueryType::StockOut << mixed << "R1" << 0 << 2 << QStringList{"R2", "R2", "R3", "R2"}
                               << true;
    QTest::newRow("count") << QueryType::Stocktake << QStringList{"P1", "P2"} << "P2" << 0 << 1 << QStringList{"P1"} << true;
    // The empty-numbered rows are not taken as part of J1, so they stay.
    QTest::newRow("settlement beside empty numbers")
        << QueryType::Settlement << QStringList{"", "J1", "J1", "", "J2"} << "J1" << 0 << 2 << QStringList{"", "", "J2"}
        << true;
    QTest::newRow("cancelled") << QueryType::StockIn << mixed << "R2" << 1 << -1 << mixed << true;
    // An empty number returns 0 at once without a question, so blank-numbered rows can never be
    // deleted as a slip.
    QTest::newRow("no number") << QueryType::Settlement << QStringList{"", "J1"} << "" << 0 << 0 << QStringList{"", "J1"}
                               << false;
    // The stock and alarm lists have no slip file. Nothing is asked, and the stock-in file seeded
    // in its place stays whole.
    QTest::newRow("stock list") << QueryType::Stock << QStringList{"R1"} << "R1" << 0 << 0 << QStringList{"R1"} << false;
    QTest::newRow("alarm list") << QueryType::StockAlarm << QStringList{"R1"} << "R1" << 0 << 0 << QStringList{"R1"}
                                << false;
}

void TstQueryBooks::deleteSlip()
{
    QFETCH(QueryType, type);
    QFETCH(QStringList, numbers);
    QFETCH(QString, number);
    QFETCH(int, answer);
    QFETCH(int, result);
    QFETCH(QStringList, remaining);
    QFETCH(bool, asked);
    test::Fixture fx;
    // The slip file of the type; for the stock types the stock-in file must stay as it is.
    DataSource *file = IsSlipQuery(type) ? QuerySource(type) : G().data.stockInSource;
    for (const QString &n : numbers) Add(file, {n, "甲", "2005年3月1日", "乙", "丙", "丁"});
    fx.ui().answers = {answer};
    QCOMPARE(DeleteQuerySlip(type, number), result);
    QCOMPARE(test::Column(file, 1), remaining);
    QCOMPARE(fx.ui().messages.value(0) == kQuestion, asked);
    // After a deletion, the second message names the slip and the row count, for example R2 with 3
    // rows. Otherwise nothing follows the question, or, when nothing was asked, no message appears
    // at all.
    if (result > 0)
        QCOMPARE(fx.ui().messages.value(1), QStringLiteral("单据 %1 已删除，共删除 %2 行记录。").arg(number).arg(result));
    else
        QCOMPARE(fx.ui().messages.size(), asked ? 1 : 0);
}

QTEST_GUILESS_MAIN(TstQueryBooks)
#include "tst_query_books.moc"
