// The nine summary reports and the statistics sums on records with known totals.
#include "support/books/BooksFixture.h"

#include "core/state/Columns.h"
#include "movements/books/StocktakingKeys.h"
#include "platform/store/Text.h"
#include "reports/ReportData.h"
#include "reports/books/Statistics.h"
#include "reports/books/SummaryReports.h"

#include <QtTest>
#include <sqlite3.h>

using namespace orv;
using Rows = QList<QStringList>;

namespace {

// The scratch file's rows, each without its trailing empty cells.
Rows ScratchRows()
{
    // Collects the rows the last report left in the scratch file, for comparison with the expected
    // rows of each test.
    Rows out;
    auto t = RecordStore::Open(ScratchFilePath());
    // If the scratch file cannot be opened, the result is an empty list, so the comparison that
    // follows fails instead of dereferencing nothing.
    if (!t) return out;
    // Rows and columns of the record store are numbered from 1 up to their counts, which is why
    // both loops start at 1 and include the count.
    for (int r = 1; r <= t->rowCount(); ++r) {
        QStringList row;
        for (int c = 1; c <= t->columnCount(); ++c) row << t->cell(r, c);
        while (!row.isEmpty() && row.last().isEmpty()) row.removeLast();
        // Trailing empty cells were removed above, so the expected rows can leave them out; an
        // all-empty row, such as the third row of the title block, becomes an empty list.
        out << row;
    }
    return out;
}

QStringList ScratchFields()
{
    QStringList out;
    // The field names are read from the file's own field definitions, in file order, not from any
    // table in memory.
    for (const FieldDef &f : RecordStore::ReadFields(ScratchFilePath())) out << f.name;
    return out;
}

Rows Titled(const QString &title, const Rows &rows)
{
    // Prepends the three rows that the titled reports start with: the title, the period line, and
    // an empty row. The date texts are fixed, so they only match reports built for the first to
    // the last of March 2005.
    return Rows{{title}, {"开始日期：", "2005年3月1日", "", "截止日期：", "2005年3月31日"}, {}} + rows;
}

QStringList Names(const char *const *names, int count)
{
    QStringList out;
    // Turns a C array of UTF-8 column names into the list that the fields column expects; count
    // must not exceed the array's length.
    for (int i = 0; i < count; ++i) out << QString::fromUtf8(names[i]);
    return out;
}

// The twenty accumulators as two-decimal texts, "0.00" where not given.
QStringList Sums(std::initializer_list<std::pair<Acc, const char *>> given)
{
    // One slot per accumulator, indexed by the Acc value as an int, so Acc::count sets the length
    // and every slot not given stays "0.00".
    QStringList out(int(Acc::count), QStringLiteral("0.00"));
    // Each given accumulator overwrites its slot; if an Acc is given twice, the later text wins.
    for (const auto &[a, text] : given) out[int(a)] = QString::fromUtf8(text);
    return out;
}

// The period's figures of an item (of one batch when given) read the plain way: every record
// of every file compared in file order, with the same compensated sums.
QStringList ReferenceFigures(const QString &item, const QString *batch, const Period &period)
{
    // Computes the eight figures with none of the report code's look-up tables: a full pass over
    // each file for every call. It is slow but easy to check by eye.
    const Globals &g = G();
    const DataSource *stock = g.data.stockSource;
    // Count amounts are priced with the unit price of the item's first stock row, not with any
    // price on the count record.
    const double price = ToNumber(stock->cell(stock->findFirst(StockCol::itemNumber, item), StockCol::unitPrice));
    auto inPeriod = [&](const QString &date) { return period.contains(ToDate(date)); };
    Sum sums[8]; // in, in amount, out, out amount, counted, counted amount, workshop, loss
    // f 0 reads the stock-in file and f 1 the stock-out file. Both are read with StockInCol
    // indices, so the two slip files share these column positions.
    for (int f = 0; f < 2; ++f) {
        const DataSource *s = f == 0 ? g.data.stockInSource : g.data.stockOutSource;
        for (int r = 1; r <= s->rowCount(); ++r) {
            // A line counts only if its date parses into the period and its item matches exactly.
            // When a batch is given, its batch must also match exactly, so an empty batch or the
            // automatic-batch text matches no batch row.
            if (!inPeriod(s->cell(r, StockInCol::date)) || s->cell(r, StockInCol::itemNumber) != item
                || (batch && s->cell(r, StockInCol::batchNumber) != *batch))
                continue;
            const double q = ToNumber(s->cell(r, StockInCol::quantity));
            // The even slot takes the quantity and the odd slot takes the quantity times the
            // line's own unit price. For example, a stock-in line of 2.5 at 2.50 adds 2.5 to the
            // stock-in quantity and 6.25 to the stock-in amount.
            sums[2 * f].add(q);
            sums[2 * f + 1].add(q * ToNumber(s->cell(r, StockInCol::unitPrice)));
        }
    }
    const DataSource *counts = g.data.stocktakeSource;
    for (int r = 1; r <= counts->rowCount(); ++r) {
        // The count key holds item and batch together; ItemNumberOfKey and BatchOfKey split it, so
        // keys such as "A1--x" test where that split falls.
        const QString key = counts->cell(r, StocktakeCol::countKey);
        if (!inPeriod(counts->cell(r, StocktakeCol::countDate)) || ItemNumberOfKey(key) != item
            || (batch && BatchOfKey(key) != *batch))
            continue;
        const double q = ToNumber(counts->cell(r, StocktakeCol::countedQuantity));
        sums[4].add(q);
        // A counted quantity of 2 for A1 at the stock price 2.50 adds 5.00 to the counted amount.
        sums[5].add(q * price);
    }
    const DataSource *shop = g.data.workshopStoreSource;
    // Workshop store rows are matched by item alone, with no date and no batch, so every row of
    // the item counts whatever the period.
    for (int r = 1; r <= shop->rowCount(); ++r)
        if (shop->cell(r, WorkshopStoreCol::itemNumber) == item) sums[6].add(ToNumber(shop->cell(r, WorkshopStoreCol::quantity)));
    const DataSource *loss = g.data.workshopLossSource;
    // Loss rows are filtered by period and item but not by batch.
    for (int r = 1; r <= loss->rowCount(); ++r)
        if (inPeriod(loss->cell(r, WorkshopLossCol::lossDate)) && loss->cell(r, WorkshopLossCol::itemNumber) == item)
            sums[7].add(ToNumber(loss->cell(r, WorkshopLossCol::lossQuantity)));
    QStringList out;
    // Fixed2 gives two-decimal texts in the order of the report's last eight columns, after the
    // seven detail cells.
    for (const Sum &s : sums) out << Fixed2(s.value());
    return out;
}

// Reports 1 and 3 as their definitions read: a row per stock row, and per batch row of each
// stock row's item, the item's details from its first stock row.
Rows ReferenceReport(bool byBatch, const Period &period)
{
    // Builds the data rows of report 1 or report 3 (without the title block) straight from the
    // stock and batch files.
    const DataSource *stock = G().data.stockSource;
    const DataSource *batches = G().data.batchSource;
    Rows rows;
    // Every stock row yields output, so a repeated stock row yields its rows again. The "repeated
    // rows" case checks that the report does the same.
    for (int i = 1; i <= stock->rowCount(); ++i) {
        const QString item = stock->cell(i, StockCol::itemNumber);
        // The details come from the item's first stock row. In the "repeated rows" case, the
        // second A1 row's 颜料, 别名 and price 3 never show.
        const int first = stock->findFirst(StockCol::itemNumber, item);
        const QString category = stock->cell(first, StockCol::category), series = stock->cell(first, StockCol::series),
                      name = stock->cell(first, StockCol::itemName);
        const double price = ToNumber(stock->cell(first, StockCol::unitPrice));
        if (!byBatch) {
            // The whole-item quantity is that of the first stock row. For example, A1 at 2.50 with
            // quantity 3 gives "2.50", "3.00" and "7.50", as in the first row of report 1.
            const double q = ToNumber(stock->cell(first, StockCol::quantity));
            rows << QStringList{category, series, item + "（全部批号）", name, Fixed2(price), Fixed2(q), Fixed2(q * price)}
                        + ReferenceFigures(item, nullptr, period);
            continue;
        }
        // By batch, every batch row of the item gives a row, in batch-file order.
        for (int b = 1; b <= batches->rowCount(); ++b) {
            if (batches->cell(b, BatchCol::itemNumber) != item) continue;
            const QString batch = batches->cell(b, BatchCol::batchNumber);
            // The batch's quantity comes from the batch row, but it is priced with the item's
            // price from its first stock row.
            const double q = ToNumber(batches->cell(b, BatchCol::quantity));
            QStringList figures = ReferenceFigures(item, &batch, period);
            // Slots 6 and 7 (workshop quantity and loss) hold the whole item's figures on each of
            // its batch rows.
            figures[6] = ReferenceFigures(item, nullptr, period)[6]; // workshop figures are the item's
            figures[7] = ReferenceFigures(item, nullptr, period)[7];
            // The label joins item and batch with "-". This is why ("A1", "-x") and ("A1-", "x")
            // both read "A1--x" in the key-splitting case.
            rows << QStringList{category, series, item + "-" + batch, name, Fixed2(price), Fixed2(q), Fixed2(q * price)} + figures;
        }
    }
    return rows;
}

// Another workstation appending rows to a record file directly, each padded to the file's columns.
void PeerAppend(const QString &path, const Rows &rows)
{
    // Writes rows into a record file through its own SQLite connection, bypassing the record
    // store, so the application's cached rows know nothing of them.
    sqlite3 *db = nullptr;
    // The file is opened read-write without the create flag, so a missing file fails here.
    // QCOMPARE then returns from this helper at once and records the failure for the running test.
    QCOMPARE(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // Waits up to 5000 ms for a lock held elsewhere instead of failing at once with SQLITE_BUSY.
    sqlite3_busy_timeout(db, 5000);
    int columns = 0;
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA table_info(data)", -1, &st, nullptr);
    while (st && sqlite3_step(st) == SQLITE_ROW) ++columns;
    sqlite3_finalize(st);
    QVERIFY(columns > 0);
    // All inserts go into one transaction. The 6000 lines of the large-file test commit at once,
    // and other connections see all of the rows or none.
    QString sql = QStringLiteral("BEGIN;");
    for (const QStringList &row : rows) {
        QStringList cells;
        // Each row is fitted to exactly the file's column count. value(c) gives an empty text for
        // missing cells, and cells past the count are dropped.
        for (int c = 0; c < columns; ++c) cells << "'" + row.value(c) + "'";
        sql += QStringLiteral("INSERT INTO data VALUES(%1);").arg(cells.join(','));
    }
    sql += QStringLiteral("COMMIT;");
    // sqlite3_exec runs the semicolon-separated statements in order and stops at the first error.
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
    // The handle is closed before the result is checked, because a failing QCOMPARE would return
    // from the function and skip the close.
    sqlite3_close(db);
    QCOMPARE(rc, SQLITE_OK);
}

} // namespace

// Qt Test cases. Each private slot is a test, and a slot named with _data supplies the rows that
// its namesake runs once per row. Each test builds its own test::Fixture.
class TstSummaryReports : public QObject {
    Q_OBJECT
private slots:
    void reports_data()
    {
        // The number is cast to SummaryReport in reports(), so rows 1 to 9 follow the enum's
        // numbering.
        QTest::addColumn<int>("report");
        QTest::addColumn<QStringList>("fields"); // the scratch file's fields
        QTest::addColumn<Rows>("rows");

        // For the titled reports, the expected field names come from the column-name arrays that
        // the report code uses.
        const QStringList summary = Names(SummaryCol::names, SummaryCol::count);
        const QStringList partner = Names(CustomerSummaryCol::names, CustomerSummaryCol::count);
        const QStringList production = Names(BatchSummaryCol::names, BatchSummaryCol::count);

        // A1's stock-in 2.75 is the 2.5 at 2.50 plus a 0.25 at 2.00, so 6.25 + 0.50 = 6.75. A2's
        // stock-out 1.50 includes the 1 on the automatic-batch line, which report 3 leaves out of
        // A2-默认批号 (0.50).
        QTest::newRow("1 stock summary") << 1 << summary << Titled("库存汇总表", {
            {"原料", "白色", "A1（全部批号）", "钛白粉", "2.50", "3.00", "7.50", "2.75", "6.75", "0.75", "1.88", "3.00", "7.50", "6.25", "0.50"},
            {"原料", "溶剂", "A2（全部批号）", "甲苯", "0.67", "10.50", "7.04", "1.50", "1.01", "1.50", "1.01", "0.00", "0.00", "0.00", "0.00"},
            {"成品", "白色", "B1（全部批号）", "面漆", "12.00", "4.00", "48.00", "4.50", "54.00", "1.50", "30.00", "0.00", "0.00", "0.00", "0.25"}});
        // Sorted by the GBK bytes of the category: 成品 before 原料.
        QTest::newRow("2 stock items") << 2
            << QStringList{"库存分类", "系列名", "库存编号", "名称", "数量", "单价", "默认批号", "规格重量", "包装单位", "比重", "产地", "说明"}
            << Rows{{"成品", "白色", "B1", "面漆", "4", "12", "默认批号", "20", "桶"},
                    {"原料", "白色", "A1", "钛白粉", "3", "2.50", "默认批号", "25", "袋", "4.1", "上海", "白色颜料"},
                    {"原料", "溶剂", "A2", "甲苯", "10.5", "0.67", "默认批号", "180", "桶", "0.87", "南京"}};
        // Batches in batch-file order under each item; the automatic-batch line of A2 is no batch's.
        QTest::newRow("3 by batch") << 3 << summary << Titled("库存分批号汇总表", {
            {"原料", "白色", "A1-默认批号", "钛白粉", "2.50", "1.50", "3.75", "0.25", "0.50", "0.00", "0.00", "1.00", "2.50", "6.25", "0.50"},
            {"原料", "白色", "A1-0301", "钛白粉", "2.50", "1.50", "3.75", "2.50", "6.25", "0.75", "1.88", "2.00", "5.00", "6.25", "0.50"},
            {"原料", "溶剂", "A2-默认批号", "甲苯", "0.67", "10.50", "7.04", "1.50", "1.01", "0.50", "0.34", "0.00", "0.00", "0.00", "0.00"},
            {"成品", "白色", "B1-默认批号", "面漆", "12.00", "4.00", "48.00", "4.50", "54.00", "1.50", "30.00", "0.00", "0.00", "0.00", "0.25"}});
        // X9 has no stock row, so its name cell stays empty. The remark holding markup and
        // characters outside GB2312 is the one that the spreadsheet export must escape.
        QTest::newRow("4 suppliers") << 4 << partner << Titled("供应商供应明细表", {
            {"华东化工", "华东化工有限公司", "2005年3月1日", "A1", "钛白粉", "0301", "2.5", "2.50", "V1", "首批"},
            {"华东化工", "华东化工有限公司", "2005年3月5日", "X9", "", "默认批号", "7", "3", "V7", "<旧>&\"镕€\""},
            {"联合化学", "联合化学股份公司", "2005年3月31日", "A2", "甲苯", "默认批号", "1.5", "0.67", "V2"}});
        QTest::newRow("5 customers") << 5 << partner << Titled("客户销售明细表", {
            {"联合化学", "联合化学股份公司", "2005年3月6日", "X9", "", "默认批号", "2", "5", "S6"},
            {"宏达涂料", "宏达涂料厂", "2005年3月2日", "B1", "面漆", "默认批号", "1.5", "20", "S1"}});
        // This is the single issue line C0001 of the period, A1 0.75 from batch 0301, seen from
        // the production side.
        QTest::newRow("6 production issues") << 6 << production
            << Titled("生产领料明细表", {{"S2", "2005年3月3日", "A1", "钛白粉", "0.75", "0301"}});
        // This matches stock-in line R0002, B1 4 into the default batch.
        QTest::newRow("7 production receipts") << 7 << production
            << Titled("产成品入库明细表", {{"V3", "2005年3月15日", "B1", "面漆", "4", "默认批号"}});
        // Lines of the period with a slip number, by slip number; both period ends kept.
        QTest::newRow("8 stock-in lines") << 8 << QStringList{"流水号", "凭证号", "入库来源", "入库时间", "入库原因", "编号", "入库批号", "数量", "单价", "备注"}
            << Rows{{"R0001", "V2", "联合化学", "2005年3月31日", "原料采购入库", "A2", "默认批号", "1.5", "0.67"},
                    {"R0002", "V3", "一车间", "2005年3月15日", "生产成品入库", "B1", "默认批号", "4", "12"},
                    {"R0003", "V1", "华东化工", "2005年3月1日", "原料采购入库", "A1", "0301", "2.5", "2.50", "首批"},
                    {"R0006", "V6", "宏达涂料", "2005年3月20日", "成品退货入库", "B1", "默认批号", "0.5", "12"},
                    {"R0007", "V7", "华东化工", "2005年3月5日", "原料采购入库", "X9", "默认批号", "7", "3", "<旧>&\"镕€\""}};
        // Report 9 keeps C0004 with its automatic-batch text as written. Rows follow the serial
        // number, not the date.
        QTest::newRow("9 stock-out lines") << 9 << QStringList{"流水号", "凭证单号", "出库对象", "出库时间", "出库方式", "编号", "出库批号", "数量", "单价", "备注"}
            << Rows{{"C0001", "S2", "一车间", "2005年3月3日", "生产领料出库", "A1", "0301", "0.75", "2.5"},
                    {"C0002", "S1", "宏达涂料", "2005年3月2日", "成品销售出库", "B1", "默认批号", "1.5", "20"},
                    {"C0003", "S3", "华东化工", "2005年3月4日", "采购退货出库", "A2", "默认批号", "0.5", "0.67"},
                    {"C0004", "S4", "一车间", "2005年3月5日", "车间非生产领料", "A2", "< 自动批号 >", "1", "0.67"},
                    {"C0006", "S6", "联合化学", "2005年3月6日", "成品销售出库", "X9", "默认批号", "2", "5"}};
    }
    void reports()
    {
        QFETCH(int, report);
        QFETCH(QStringList, fields);
        QFETCH(Rows, rows);
        test::Fixture fx;
        test::SeedReportData();
        // The price right is cleared so that prices and amounts are shown to every user.
        G().session.currentUser.priceRight = 0; // the summaries show prices and amounts to every user
        QList<int> progress;
        // The callback records each progress percentage that the build reports, in call order.
        QVERIFY(BuildSummaryReport(SummaryReport(report), test::kMarch, [&](int p) { progress << p; }));
        QCOMPARE(ScratchFields(), fields);
        // The whole scratch file is compared, title block included, so any extra or missing row
        // fails.
        QCOMPARE(ScratchRows(), rows);
        // Progress and left-over state are only checked for the two reports that walk items and
        // batches.
        if (report == 1 || report == 3) {
            QVERIFY(!progress.isEmpty());
            QCOMPARE(progress.last(), 100);
            // Progress must never go back, and it must end at exactly 100.
            QVERIFY(std::is_sorted(progress.begin(), progress.end()));
            // Left on the last item (B1) and its last batch.
            QCOMPARE(G().items.currentItem.itemNumber, QStringLiteral("B1"));
            // The report figures are those of the last item processed. B1's stock-in amount is 4
            // at 12 plus 0.5 at 12, that is 48 + 6 = 54.00.
            QCOMPARE(Fixed2(G().report.inAmount), QStringLiteral("54.00"));
            QCOMPARE(Fixed2(G().report.workshopLossQuantity), QStringLiteral("0.25"));
        }
    }

    // Reports 1 and 3 against their plain reading, on records whose keys, dates and figures
    // are easy to get wrong.
    void againstReference_data()
    {
        QTest::addColumn<Rows>("stock");   // number, category, quantity, name, price, ..., default batch (7), ..., series (13)
        QTest::addColumn<Rows>("batches"); // item, batch, quantity
        QTest::addColumn<Rows>("lines");   // date, item, quantity, price, batch: stock-in, then stock-out with "出"
        QTest::addColumn<Rows>("others");  // "盘" date, key, counted | "车" item, quantity | "损" date, item, quantity
        // The data cases cover every Period value except the last, March 2005; that one spans
        // 2001-06-01 to 2007-01-31.
        QTest::addColumn<Period>("period");
        QTest::addColumn<QString>("inQuantity"); // of the first batch row, when known

        // Column 7 gives each item a default batch, so that item and batch texts overlap when
        // joined with "-".
        const Rows stock{{"A1", "原料", "3", "钛白粉", "2.50", "", "B1", "", "", "", "", "", "白色"},
                         {"A1-", "原料", "1", "甲苯", "0.67", "", "x", "", "", "", "", "", "溶剂"},
                         {"A", "成品", "2", "面漆", "12", "", "1-x", "", "", "", "", "", "白色"}};
        // The same characters split between item and batch in three ways.
        QTest::newRow("keys that split alike") << stock
            << Rows{{"A1", "-x", "1"}, {"A1-", "x", "2"}, {"A", "1-x", "3"}, {"A1", "B1", "4"}}
            << Rows{{"2005年3月2日", "A1", "1.25", "2", "-x"}, {"2005年3月2日", "A1-", "2.5", "3", "x"},
                    {"2005年3月2日", "A", "5", "7", "1-x"}, {"2005年3月3日", "A1", "0.5", "2", "B1"},
                    {"出", "2005年3月4日", "A1-", "0.25", "3", "x"}, {"出", "2005年3月4日", "A1", "0.75", "2", "-x"}}
            << Rows{{"盘", "2005年3月5日", "A1--x", "4"}, {"盘", "2005年3月5日", "A1-x", "6"}, {"盘", "2005年3月5日", "A1", "8"},
                    {"盘", "2005年3月5日", "A-1-x", "9"}, {"车", "A1", "1.5"}, {"车", "A1-", "2"},
                    {"损", "2005年3月6日", "A", "0.5"}}
            << test::kMarch << "1.25";
        // A repeated stock row shows its first row's details; a repeated batch row is one batch.
        QTest::newRow("repeated rows") << Rows{stock[0], {"A1", "颜料", "9", "别名", "3"}, stock[2], stock[0]}
            << Rows{{"A1", "B1", "1"}, {"A", "1-x", "2"}, {"A1", "B1", "5"}, {"A1", "B2", "6"}}
            << Rows{{"2005年3月2日", "A1", "1", "2.5", "B1"}, {"2005年3月9日", "A1", "2", "2.5", "B2"},
                    {"出", "2005年3月9日", "A1", "0.5", "2.5", "B1"}}
            << Rows{{"盘", "2005年3月5日", "A1-B2", "3"}, {"盘", "2005年3月5日", "A1", "1"}} << test::kMarch << "1.00";
        // Lines of items gone from the stock file, of no batch's, of an empty batch.
        QTest::newRow("records outside the books") << stock
            << Rows{{"A1", "", "1"}, {"A1", "B1", "2"}, {"A", "1-x", "3"}}
            << Rows{{"2005年3月2日", "X9", "7", "1", "B1"}, {"2005年3月2日", "A1", "1", "2", "< 自动批号 >"},
                    {"2005年3月2日", "A1", "2", "2", ""}, {"2005年3月2日", "A1", "4", "2", "B1"},
                    {"出", "2005年3月3日", "X9", "1", "1", ""}, {"出", "2005年3月3日", "A1", "1", "2", ""}}
            << Rows{{"盘", "2005年3月5日", "X9-B1", "3"}, {"盘", "2005年3月5日", "A1-", "2"}, {"车", "X9", "5"},
                    {"损", "2005年3月6日", "X9", "1"}} << test::kMarch << "2.00";
        // Each spelling of a date read as a date; the period's ends kept, the days beside dropped.
        QTest::newRow("date spellings") << stock << Rows{{"A1", "B1", "1"}}
            << Rows{{"2005年3月1日", "A1", "1", "1", "B1"}, {"2005-3-31", "A1", "2", "1", "B1"},
                    {" 2005/03/15", "A1", "4", "1", "B1"}, {"2005.3.9", "A1", "8", "1", "B1"},
                    {"2005年2月28日", "A1", "16", "1", "B1"}, {"2005年4月1日", "A1", "32", "1", "B1"},
                    {"坏日期", "A1", "64", "1", "B1"}, {"", "A1", "128", "1", "B1"}, {"2005年3月1日", "A1", "256", "1", "B1"}}
            << Rows{{"盘", "2005-03-10", "A1", "1"}, {"损", "2005/3/12", "A1", "2"}, {"损", "2005年13月1日", "A1", "4"}}
            << test::kMarch << "271.00";
        // Many two-decimal figures whose plain double sum is off by more than a cent.
        Rows cents;
        // There are 3000 lines, half of quantity 0.1 and half of 1000000000.01. That gives 150 +
        // 1500000000015 = 1500000000165 for the first A1 batch row.
        for (int i = 0; i < 3000; ++i)
            cents << QStringList{"2005年3月2日", "A1", i % 2 ? "1000000000.01" : "0.1", i % 3 ? "0.7" : "3.33", "B1"};
        QTest::newRow("cents") << stock << Rows{{"A1", "B1", "1"}} << cents << Rows{} << test::kMarch << "1500000000165.00";
        // More distinct dates and item-batch pairs than the look-up tables start with.
        Rows many;
        // The dates are 2500 consecutive days from 2001-01-01, ending in November 2007. The period
        // therefore cuts off lines at both ends. Every seventh line is of item A, and the batch is
        // B1 only on every third line, otherwise a batch name used once.
        for (int i = 0; i < 2500; ++i)
            many << QStringList{DateText(QDate(2001, 1, 1).addDays(i)), i % 7 ? "A1" : "A", QString::number(i % 50 + 1) + ".5",
                                "1.1", i % 3 ? "B" + QString::number(i) : "B1"};
        QTest::newRow("many keys") << stock << Rows{{"A1", "B1", "1"}, {"A1", "B30", "1"}, {"A", "B1", "1"}} << many
            << Rows{} << Period{QDate(2001, 6, 1), QDate(2007, 1, 31)} << QString();
    }
    void againstReference()
    {
        QFETCH(Rows, stock);
        QFETCH(Rows, batches);
        QFETCH(Rows, lines);
        QFETCH(Rows, others);
        QFETCH(Period, period);
        QFETCH(QString, inQuantity);
        // No seeded records here; each case adds exactly the rows it lists.
        test::Fixture fx;
        const Globals &g = G();
        test::AddRows(g.data.stockSource, stock);
        test::AddRows(g.data.batchSource, batches);
        for (const QStringList &l : lines) {
            // The marker "出" in the first cell sends the line to the stock-out file and shifts its
            // cells by one.
            const bool out = l[0] == "出";
            const QStringList c = out ? l.mid(1) : l;
            // The slip layout puts the date in cell 2, the item in 4, quantity in 5, price in 6
            // and batch in 7; the serial and mode cells are filled with placeholders.
            test::AddRows(out ? g.data.stockOutSource : g.data.stockInSource, {{"S", "", c[0], "", c[1], c[2], c[3], c[4]}});
        }
        for (const QStringList &o : others) {
            // A stock count row holds a marker, the date, the item-batch key and the counted
            // quantity.
            if (o[0] == "盘") test::AddRows(g.data.stocktakeSource, {{"P", o[1], o[2], o[3]}});
            // A workshop store row holds only the item and the quantity.
            if (o[0] == "车") test::AddRows(g.data.workshopStoreSource, {{o[1], o[2]}});
            // A loss row holds the date, the item and the quantity.
            if (o[0] == "损") test::AddRows(g.data.workshopLossSource, {{o[1], o[2], o[3]}});
        }
        // The added rows are committed before any report is built.
        RecordStore::CommitAll();
        // Both reports are built from the same records, and each is checked against the reference
        // rows below its three title rows.
        for (bool byBatch : {false, true}) {
            QVERIFY(BuildSummaryReport(byBatch ? SummaryReport::StockByBatch : SummaryReport::Stock, period));
            QCOMPARE(ScratchRows().mid(3), ReferenceReport(byBatch, period));
        }
        // This uses the by-batch build, the last one made. In the "date spellings" case, 1 + 2 + 4
        // + 8 + 256 = 271 counts: the leading-blank and dotted spellings are accepted, while
        // February 28, April 1, the bad text and the empty date drop out.
        if (!inQuantity.isEmpty()) QCOMPARE(ScratchRows().value(3).value(7), inQuantity);
    }

    // Rows another workstation appended (before the slip files were first read, or after a report
    // read them) count in the next report by batch and in the statistics, new items and batches
    // among them.
    void peerRowsCounted_data()
    {
        // This selects whether a report has already loaded the slip files when the other
        // workstation appends its rows.
        QTest::addColumn<bool>("readBefore");
        QTest::newRow("files not read yet") << false;
        QTest::newRow("files read by a report") << true;
    }
    void peerRowsCounted()
    {
        QFETCH(bool, readBefore);
        test::Fixture fx;
        Globals &g = G();
        // The workstation's own books: one item, A1, with a single batch B1 of quantity 3.
        test::AddRows(g.data.stockSource, {{"A1", "原料", "3", "钛白粉", "2.50", "", "B1", "", "", "", "", "", "白色"}});
        test::AddRows(g.data.batchSource, {{"A1", "B1", "3"}});
        RecordStore::CommitAll();
        // A report built here loads the stock-in file, as isLoaded confirms, so the peer's rows
        // arrive after the file is in memory.
        if (readBefore) {
            test::AddRows(g.data.stockInSource, {{"S1", "", "2005年3月2日", "原料采购入库", "A1", "1", "2.5", "B1"}});
            test::AddRows(g.data.stockOutSource, {{"C1", "", "2005年3月3日", "成品销售出库", "A1", "0.5", "3", "B1"}});
            RecordStore::CommitAll();
            QVERIFY(BuildSummaryReport(SummaryReport::StockByBatch, test::kMarch));
            QVERIFY(g.data.stockInSource->isLoaded());
        } else {
            // The slip files have not been read yet, so the peer's rows will be present on the
            // first read.
            QVERIFY(!g.data.stockInSource->isLoaded());
        }
        // The peer: a new item with many batches, and lines of both items.
        Rows stock{{"A2", "原料", "7", "甲苯", "0.75", "", "P0", "", "", "", "", "", "溶剂"}}, batches, in, out;
        // This creates 400 batches of A2, P0 to P399, each of quantity 1. Every fifth stock-in
        // line is dated in April, outside the period, and every third batch has a stock-out line.
        for (int i = 0; i < 400; ++i) {
            const QString batch = "P" + QString::number(i);
            batches << QStringList{"A2", batch, "1"};
            in << QStringList{"R" + QString::number(i), "", i % 5 ? "2005年3月8日" : "2005年4月8日", "原料采购入库",
                              "A2", QString::number(i % 9 + 1) + ".25", "0.75", batch};
            if (i % 3 == 0) out << QStringList{"X" + QString::number(i), "", "2005年3月9日", "生产领料出库", "A2", "0.5", "0.75", batch};
        }
        in << QStringList{"R9", "", "2005年3月10日", "成品退货入库", "A1", "2", "2.5", "B1"};
        out << QStringList{"X9", "", "2005年3月11日", "采购退货出库", "A1", "0.25", "2.5", "B1"};
        // Each file is written directly under the fixture's lib folder, as another workstation
        // would write it.
        PeerAppend(fx.path("lib/库存库.edb"), stock);
        PeerAppend(fx.path("lib/批号库.edb"), batches);
        PeerAppend(fx.path("lib/入库记录.edb"), in);
        PeerAppend(fx.path("lib/出库记录.edb"), out);
        // The application is told of a user action after the peer's writes and before any read.
        RecordStore::NoteUserAction();

        // The peer's 401 stock-in lines, plus the workstation's own line when it added one first.
        QCOMPARE(g.data.stockInSource->rowCount(), int(in.size()) + (readBefore ? 1 : 0));
        for (bool byBatch : {false, true}) {
            QVERIFY(BuildSummaryReport(byBatch ? SummaryReport::StockByBatch : SummaryReport::Stock, test::kMarch));
            QCOMPARE(ScratchRows().mid(3), ReferenceReport(byBatch, test::kMarch));
        }
        // The count is 3 title rows, one row for A1's batch and one for each of the 400 A2
        // batches.
        QCOMPARE(ScratchRows().size(), 3 + 1 + 400);

        // The statistics over the same lines, against a plain sum of the files.
        Sum inQ, inA, outQ, outA;
        // A plain compensated sum over both slip files for the period, against which the
        // statistics are checked.
        for (int f = 0; f < 2; ++f) {
            const DataSource *s = f ? g.data.stockOutSource : g.data.stockInSource;
            for (int r = 1; r <= s->rowCount(); ++r) {
                if (!test::kMarch.contains(ToDate(s->cell(r, StockInCol::date)))) continue;
                const double q = ToNumber(s->cell(r, StockInCol::quantity));
                (f ? outQ : inQ).add(q);
                (f ? outA : inA).add(q * ToNumber(s->cell(r, StockInCol::unitPrice)));
            }
        }
        // An empty restriction selects every category, series, item and batch.
        const Figures all = SumStatistics({}, test::kMarch, true);
        QCOMPARE(Fixed2(all[Acc::inQuantity]), Fixed2(inQ.value()));
        QCOMPARE(Fixed2(all[Acc::inAmount]), Fixed2(inA.value()));
        QCOMPARE(Fixed2(all[Acc::outQuantity]), Fixed2(outQ.value()));
        QCOMPARE(Fixed2(all[Acc::outAmount]), Fixed2(outA.value()));
        // The stock quantity is A1's 3 plus A2's 7, from the stock rows.
        QCOMPARE(Fixed2(all[Acc::stockQuantity]), QStringLiteral("10.00"));
        Restriction batch{4, "原料", "溶剂", "A2", "P3"};
        // For batch P3 (i = 3), the line is dated 3月8日 with quantity 3 % 9 + 1 + 0.25 = 4.25. Its
        // stock-out of 0.5 exists because 3 % 3 == 0, and its batch row gives a stock quantity of
        // 1.
        const Figures one = SumStatistics(batch, test::kMarch, true);
        QCOMPARE(Fixed2(one[Acc::inQuantity]), QStringLiteral("4.25"));
        QCOMPARE(Fixed2(one[Acc::outQuantity]), QStringLiteral("0.50"));
        QCOMPARE(Fixed2(one[Acc::stockQuantity]), QStringLiteral("1.00"));
        // No message was shown to the user while the peer's rows were taken in.
        QVERIFY(fx.ui().messages.isEmpty());
    }

    // Reports 8 and 9 over files of many lines, read from the file or from memory: the lines of
    // the period with a slip number, by slip number (the lines of one number in file order), and
    // the progress moving while the file is passed.
    void slipLinesOfLargeFiles_data()
    {
        QTest::addColumn<int>("report");
        // Numbering restarts halfway, so numbers repeat and the sort must keep file order among
        // equal numbers.
        QTest::addColumn<bool>("restarted"); // the numbering starts again halfway through the file
        // This selects whether the report reads the rows from memory or passes the file.
        QTest::addColumn<bool>("read");      // the file's rows in memory before the report
        QTest::newRow("9, numbered in order, from the file") << 9 << false << false;
        QTest::newRow("9, numbered in order, in memory") << 9 << false << true;
        QTest::newRow("9, numbering restarted, from the file") << 9 << true << false;
        QTest::newRow("8, numbering restarted, in memory") << 8 << true << true;
    }
    void slipLinesOfLargeFiles()
    {
        QFETCH(int, report);
        QFETCH(bool, restarted);
        QFETCH(bool, read);
        test::Fixture fx;
        const bool out = report == 9;
        Rows lines; // as the slip files hold them: number, partner, date, mode, item, quantity, price, batch, voucher, remark
        for (int i = 0; i < 6000; ++i) {
            const int n = restarted && i >= 3000 ? i - 3000 : i;
            // n / 2 gives two consecutive lines the same number, zero-padded to five digits, so
            // text order equals number order. Every line with i % 11 == 5 has no number and must
            // be left out.
            const QString number = i % 11 == 5 ? QString() : QStringLiteral("C%1").arg(n / 2, 5, 10, QLatin1Char('0'));
            // Lines with i % 7 == 3 fall on April 1, outside the period; the rest spread over
            // March 1 to 31.
            const QString date = i % 7 == 3 ? QStringLiteral("2005年4月1日") : QStringLiteral("2005年3月%1日").arg(i % 31 + 1);
            lines << QStringList{number, "对象" + QString::number(i % 3), date, "成品销售出库", "A" + QString::number(i),
                                 QString::number(i % 9 + 1), "2.5", "B" + QString::number(i % 4), "V" + QString::number(i),
                                 i % 2 ? "备注" : ""};
        }
        // The lines are appended through SQLite, so the data source has not read them yet.
        PeerAppend(fx.path(out ? "lib/出库记录.edb" : "lib/入库记录.edb"), lines);
        RecordStore::NoteUserAction();
        const DataSource *source = out ? G().data.stockOutSource : G().data.stockInSource;
        // Calling rowCount is what brings the rows into memory here, as the next check shows.
        if (read) QCOMPARE(source->rowCount(), 6000);
        QCOMPARE(source->isLoaded(), read);

        QList<int> progress;
        QVERIFY(BuildSummaryReport(SummaryReport(report), test::kMarch, [&](int p) { progress << p; }));
        Rows expected;
        for (const QStringList &l : lines) {
            if (l[0].isEmpty() || l[2] == QStringLiteral("2005年4月1日")) continue;
            // The slip columns are reordered into the report's order: number, voucher, partner,
            // date, mode, item, batch, quantity, price, remark.
            QStringList row{l[0], l[8], l[1], l[2], l[3], l[4], l[7], l[5], l[6], l[9]};
            while (row.last().isEmpty()) row.removeLast();
            expected << row;
        }
        // A stable sort by number keeps lines of equal number in file order, as the report must.
        std::stable_sort(expected.begin(), expected.end(), [](const QStringList &a, const QStringList &b) { return a[0] < b[0]; });
        QCOMPARE(ScratchRows(), expected);
        // The second field's name tells the two slip reports apart.
        QCOMPARE(ScratchFields().value(1), out ? QStringLiteral("凭证单号") : QStringLiteral("凭证号"));
        QVERIFY(std::is_sorted(progress.begin(), progress.end()));
        QCOMPARE(progress.value(progress.size() - 1), 100);
        // At least four progress values strictly between 0 and 100 show that progress moved during
        // the pass, not only at its ends.
        const auto between = std::count_if(progress.begin(), progress.end(), [](int p) { return p > 0 && p < 100; });
        QVERIFY2(between >= 4, qPrintable(QString::number(between)));
        QVERIFY(fx.ui().messages.isEmpty());
    }

    // Empty record files: the title block alone, or an empty scratch file; the next report
    // replaces the earlier one whole.
    void emptyFiles_data()
    {
        QTest::addColumn<int>("report");
        QTest::addColumn<int>("rows");
        // Reports 2, 8 and 9 have no title block and leave no rows; the others leave the three
        // title rows.
        for (int r = 1; r <= 9; ++r) QTest::addRow("%d", r) << r << (r == 2 || r >= 8 ? 0 : 3);
    }
    void emptyFiles()
    {
        QFETCH(int, report);
        QFETCH(int, rows);
        test::Fixture fx;
        test::SeedReportData();
        // A report built first fills the scratch file, so the check shows that the next build
        // replaces it whole.
        QVERIFY(BuildSummaryReport(SummaryReport::StockInDetails, test::kMarch));
        // A period in 1999, which no seeded record falls in.
        const Period none{QDate(1999, 1, 1), QDate(1999, 1, 2)};
        // Every row of the stock, slip and customer files is removed.
        for (DataSource *s : {G().data.stockSource, G().data.stockInSource, G().data.stockOutSource, G().data.customerSource})
            s->deleteRows(1, s->rowCount());
        QVERIFY(BuildSummaryReport(SummaryReport(report), none));
        QCOMPARE(ScratchRows().size(), rows);
    }

    void rootBuildsNothing()
    {
        test::Fixture fx;
        test::SeedReportData();
        QVERIFY(BuildSummaryReport(SummaryReport::ProductionIssues, test::kMarch));
        // The None report builds nothing and returns false.
        QVERIFY(!BuildSummaryReport(SummaryReport::None, test::kMarch));
        // The scratch file still holds the earlier production-issues report.
        QCOMPARE(ScratchRows().value(0), QStringList{"生产领料明细表"});
    }

    void statistics_data()
    {
        QTest::addColumn<QStringList>("filters");
        QTest::addColumn<int>("priceRight");
        QTest::addColumn<QStringList>("sums"); // in Acc order

        using enum Acc;
        // All four filters are set to their "all" values.
        const QStringList all{kAllCategories, kAllSeries, kAllItems, kAllBatches};
        // Every line of the period counts, the deleted item's included; its count at price 0.
        const auto everything = Sums({{stockQuantity, "17.50"}, {stockValue, "62.54"}, {inQuantity, "15.75"},
                                      {inAmount, "82.76"}, {outQuantity, "5.75"}, {outAmount, "42.88"},
                                      {countQuantity, "6.00"}, {countAmount, "7.50"}, {workshopQuantity, "8.25"},
                                      {workshopLossQuantity, "0.75"}, {purchaseInQuantity, "11.00"},
                                      {purchaseInAmount, "28.26"}, {productionReceiptQuantity, "4.00"},
                                      {returnInQuantity, "0.50"}, {returnInAmount, "6.00"}, {salesOutQuantity, "3.50"},
                                      {salesOutAmount, "40.00"}, {productionIssueQuantity, "0.75"},
                                      {purchaseReturnOutQuantity, "0.50"}, {purchaseReturnOutAmount, "0.34"}});
        // Stock value is 7.50 + 7.04 + 48.00 = 62.54. The stock-in quantity of 15.75 includes X9's
        // 7. The counted quantity of 6.00 includes X9's count of 3, priced at 0, so the counted
        // amount stays A1's 7.50.
        QTest::newRow("all") << all << 1 << everything;
        QStringList noAmounts = everything;
        // Without the price right, the eight amount accumulators read zero while every quantity
        // stays.
        for (Acc a : {stockValue, inAmount, outAmount, countAmount, purchaseInAmount, returnInAmount, salesOutAmount,
                      purchaseReturnOutAmount})
            noAmounts[int(a)] = QStringLiteral("0.00");
        QTest::newRow("all without the price right") << all << 0 << noAmounts;
        // The 原料 stock quantity is A1's 3 plus A2's 10.5.
        QTest::newRow("category") << QStringList{"原料", kAllSeries, kAllItems, kAllBatches} << 1
            << Sums({{stockQuantity, "13.50"}, {stockValue, "14.54"}, {inQuantity, "4.25"}, {inAmount, "7.76"},
                     {outQuantity, "2.25"}, {outAmount, "2.88"}, {countQuantity, "3.00"}, {countAmount, "7.50"},
                     {workshopQuantity, "6.25"}, {workshopLossQuantity, "0.50"}, {purchaseInQuantity, "4.00"},
                     {purchaseInAmount, "7.26"}, {productionIssueQuantity, "0.75"},
                     {purchaseReturnOutQuantity, "0.50"}, {purchaseReturnOutAmount, "0.34"}});
        QTest::newRow("series") << QStringList{"原料", "白色", kAllItems, kAllBatches} << 1
            << Sums({{stockQuantity, "3.00"}, {stockValue, "7.50"}, {inQuantity, "2.75"}, {inAmount, "6.75"},
                     {outQuantity, "0.75"}, {outAmount, "1.88"}, {countQuantity, "3.00"}, {countAmount, "7.50"},
                     {workshopQuantity, "6.25"}, {workshopLossQuantity, "0.50"}, {purchaseInQuantity, "2.50"},
                     {purchaseInAmount, "6.25"}, {productionIssueQuantity, "0.75"}});
        // A2's stock-out of 1.50 includes the automatic-batch line; its default-batch row below
        // shows only 0.50.
        QTest::newRow("item") << QStringList{"原料", "溶剂", "A2", kAllBatches} << 1
            << Sums({{stockQuantity, "10.50"}, {stockValue, "7.04"}, {inQuantity, "1.50"}, {inAmount, "1.01"},
                     {outQuantity, "1.50"}, {outAmount, "1.01"}, {purchaseInQuantity, "1.50"}, {purchaseInAmount, "1.01"},
                     {purchaseReturnOutQuantity, "0.50"}, {purchaseReturnOutAmount, "0.34"}});
        // Workshop figures are never tested for the batch.
        QTest::newRow("batch") << QStringList{"原料", "白色", "A1", "0301"} << 1
            << Sums({{stockQuantity, "1.50"}, {stockValue, "3.75"}, {inQuantity, "2.50"}, {inAmount, "6.25"},
                     {outQuantity, "0.75"}, {outAmount, "1.88"}, {countQuantity, "2.00"}, {countAmount, "5.00"},
                     {workshopQuantity, "6.25"}, {workshopLossQuantity, "0.50"}, {purchaseInQuantity, "2.50"},
                     {purchaseInAmount, "6.25"}, {productionIssueQuantity, "0.75"}});
        // A count by item belongs to the item's default batch.
        QTest::newRow("default batch") << QStringList{"原料", "白色", "A1", "默认批号"} << 1
            << Sums({{stockQuantity, "1.50"}, {stockValue, "3.75"}, {inQuantity, "0.25"}, {inAmount, "0.50"},
                     {countQuantity, "1.00"}, {countAmount, "2.50"}, {workshopQuantity, "6.25"},
                     {workshopLossQuantity, "0.50"}});
        // The automatic-batch line is no batch's.
        QTest::newRow("batch without the automatic line") << QStringList{"原料", "溶剂", "A2", "默认批号"} << 1
            << Sums({{stockQuantity, "10.50"}, {stockValue, "7.04"}, {inQuantity, "1.50"}, {inAmount, "1.01"},
                     {outQuantity, "0.50"}, {outAmount, "0.34"}, {purchaseInQuantity, "1.50"},
                     {purchaseInAmount, "1.01"}, {purchaseReturnOutQuantity, "0.50"}, {purchaseReturnOutAmount, "0.34"}});
        // Filters that skip a level, or name no category, select nothing, so every accumulator is
        // zero.
        QTest::newRow("series without category") << QStringList{kAllCategories, "白色", kAllItems, kAllBatches} << 1 << Sums({});
        QTest::newRow("batch without item") << QStringList{"原料", "白色", kAllItems, "0301"} << 1 << Sums({});
        QTest::newRow("no such category") << QStringList{"颜料", kAllSeries, kAllItems, kAllBatches} << 1 << Sums({});
    }
    void statistics()
    {
        QFETCH(QStringList, filters);
        QFETCH(int, priceRight);
        QFETCH(QStringList, sums);
        test::Fixture fx;
        test::SeedReportData();
        G().session.currentUser.priceRight = priceRight;
        // If the accumulators were not reset, the stale 99 would show in the stock-in quantity.
        G().report.inQuantity = 99; // an earlier run's figures do not survive
        DataSource table;
        // A 15 by 6 data source is handed to the run before the figures are read back.
        table.resize(15, 6);
        // The filters are passed in the order category, series, item, batch.
        RunStatistics(&table, test::kMarch, {filters[0], filters[1], filters[2], filters[3]});
        const Globals &g = G();
        // The order must follow Acc, as the expected sums are built that way.
        const double values[] = {g.report.stockQuantity, g.report.stockValue, g.report.inQuantity, g.report.inAmount, g.report.outQuantity, g.report.outAmount,
                                 g.report.countQuantity, g.report.countAmount, g.report.workshopQuantity, g.report.workshopLossQuantity,
                                 g.report.purchaseInQuantity, g.report.purchaseInAmount, g.report.productionReceiptQuantity,
                                 g.report.returnInQuantity, g.report.returnInAmount, g.report.salesOutQuantity, g.report.salesOutAmount,
                                 g.report.productionIssueQuantity, g.report.purchaseReturnOutQuantity, g.report.purchaseReturnOutAmount};
        QStringList got;
        for (double v : values) got << Fixed2(v);
        QCOMPARE(got, sums);
    }

    // Sums of many two-decimal figures stay exact to the cent.
    void exactSums()
    {
        test::Fixture fx;
        // The only stock row is A1; the other columns stay empty.
        G().data.stockSource->appendRows(1);
        G().data.stockSource->setCell(1, StockCol::itemNumber, "A1");
        DataSource *in = G().data.stockInSource;
        const int n = 1000;
        in->appendRows(n);
        // There are 1000 identical lines: quantity 1000000000.01 at price 0.1.
        for (int r = 1; r <= n; ++r) {
            in->setCell(r, StockInCol::date, "2005年3月9日");
            in->setCell(r, StockInCol::itemNumber, "A1");
            in->setCell(r, StockInCol::quantity, "1000000000.01");
            in->setCell(r, StockInCol::unitPrice, "0.1");
        }
        // The edited rows are committed before the statistics are summed.
        RecordStore::CommitAll();
        const Figures f = SumStatistics({}, test::kMarch, true);
        // 1000 × 1000000000.01 = 1000000000010.00, and 1000 × 100000000.001 = 100000000001.00; a
        // plain double sum may miss these by cents.
        QCOMPARE(Fixed2(f[Acc::inQuantity]), QStringLiteral("1000000000010.00"));
        QCOMPARE(Fixed2(f[Acc::inAmount]), QStringLiteral("100000000001.00"));
    }

    void filterLists()
    {
        test::Fixture fx;
        test::SeedReportData();
        test::AddRows(G().data.seriesSource, {{"原料", "白色"}, {"成品", "白色"}, {"原料", "溶剂"}});
        QCOMPARE(SeriesOfCategory("原料"), (QStringList{"白色", "溶剂"}));
        // Across all categories, 白色 appears once per series row that names it.
        QCOMPARE(SeriesOfCategory(kAllCategories), (QStringList{"白色", "白色", "溶剂"}));
        QCOMPARE(ItemsOfSeries("原料", "白色"), QStringList{"A1"});
        QCOMPARE(ItemsOfSeries("成品", kAllSeries), (QStringList{"A1", "A2", "B1"}));
        QCOMPARE(BatchesOfItem("A1"), (QStringList{"默认批号", "0301"}));
        // Across all items, each item's default batch is listed, followed by 0301.
        QCOMPARE(BatchesOfItem(kAllItems), (QStringList{"默认批号", "默认批号", "默认批号", "0301"}));
    }

    void grouped_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "0.00";
        QTest::newRow("hundreds") << 999.5 << "999.50";
        QTest::newRow("thousands") << 4500.5 << "4,500.50";
        // Rounding to the cent can carry into a new thousands group.
        QTest::newRow("rounds up into a group") << 999.995 << "1,000.00";
        QTest::newRow("millions") << 12345678.9 << "12,345,678.90";
        // The sign goes before the grouped digits, and the value is rounded to two decimals.
        QTest::newRow("negative") << -1234567.891 << "-1,234,567.89";
        QTest::newRow("negative hundreds") << -100.0 << "-100.00";
    }
    void grouped()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(Grouped(value), text);
    }
};

// QTEST_GUILESS_MAIN runs the slots with a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TstSummaryReports)
#include "tst_summaryreports.moc"
