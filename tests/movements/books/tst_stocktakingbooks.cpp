// Stocktaking bookkeeping: the key splitters against the record files, SetBatchCount, the lists
// with their filters and totals, and a count booked whole or refused whole.
#include "platform/store/Text.h"
#include "movements/books/Stocktaking.h"
#include "movements/books/StocktakingKeys.h"
#include "support/books/BooksFixture.h"
#include "support/books/Snapshot.h"

#include "core/state/Columns.h"
#include "core/books/Stock.h"
#include "platform/store/DataSource.h"
#include "platform/store/UserAction.h"

#include <QtTest>

using namespace orv;

namespace {

// "item|batch|quantity|price" per batch row.
void AddBatches(const QStringList &rows)
{
    // Each row is split on '|', so an empty field stays an empty cell: "A1||1|1" adds an A1 batch
    // row whose batch number is empty.
    for (const QString &r : rows) test::Fixture::addRow(G().data.batchSource, r.split('|'));
}

// Reads back the first four columns of every batch row, joined with '|', so a test can compare the
// whole batch file in the same form AddBatches takes.
QStringList Batches()
{
    QStringList out;
    const DataSource *b = G().data.batchSource;
    // Rows are numbered from 1 up to and including rowCount().
    for (int r = 1; r <= b->rowCount(); ++r)
        out << QStringList{b->cell(r, 1), b->cell(r, 2), b->cell(r, 3), b->cell(r, 4)}.join('|');
    return out;
}

// Item number, category, quantity, name, price, default batch, series.
void AddItem(const QString &number, const QString &category = QStringLiteral("原料"),
             const QString &series = QString(), const QString &price = QStringLiteral("2.00"))
{
    // Every item starts at quantity "0" and is named "名称" plus its number; the returned row index
    // is used for the setCell calls that follow.
    const int r = test::Fixture::addRow(G().data.stockSource, {number, category, "0", "名称" + number, price});
    // Every item gets 默认批号 as its default batch; a test that needs an empty default batch clears
    // the cell afterwards.
    G().data.stockSource->setCell(r, StockCol::defaultBatch, QStringLiteral("默认批号"));
    G().data.stockSource->setCell(r, StockCol::series, series);
}

// Joins the keys with ',' so a list's contents and order compare as one string, e.g.
// "A1-X,A1-Y,B1-默认批号".
QString Keys(const QVector<StocktakingLine> &lines)
{
    QStringList out;
    for (const StocktakingLine &l : lines) out << l.key;
    return out.join(',');
}

} // namespace

// Each test slot is paired with a _data slot that declares the columns and rows, and Qt runs the
// slot once per row.
class TstStocktakingBooks : public QObject {
    Q_OBJECT
private slots:
    void keys_data();
    void keys();
    void setBatchCount_data();
    void setBatchCount();
    void listsFilterAndTotal_data();
    void listsFilterAndTotal();
    void groupedFixed2_data();
    void groupedFixed2();
    void refusedCountWritesNothing_data();
    void refusedCountWritesNothing();
    void emptyBatchCountedOnDefaultBatch_data();
    void emptyBatchCountedOnDefaultBatch();
    void bookChangedSinceListingIsNotCountedOver_data();
    void bookChangedSinceListingIsNotCountedOver();
};

// Item and batch numbers holding "-" still resolve to the item and batch that were counted.
void TstStocktakingBooks::keys_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("batch");

    // A key with no dash names the item itself and resolves to that item's default batch.
    QTest::newRow("by item") << "A1" << "A1" << "默认批号";
    QTest::newRow("plain batch") << "A1-0501" << "A1" << "0501";
    // AB-7 exists as an item, so the split falls after "AB-7" and not at the first dash.
    QTest::newRow("dash in item") << "AB-7-0501" << "AB-7" << "0501";
    // A1 is the known item here, so everything after "A1-" is the batch, dashes included.
    QTest::newRow("dash in batch") << "A1-2026-11" << "A1" << "2026-11";
    QTest::newRow("dash in both") << "AB-7-2026-11" << "AB-7" << "2026-11";
    QTest::newRow("item with dash by item") << "AB-7" << "AB-7" << "默认批号";
    // A trailing dash keeps an empty batch number, unlike "A1", which resolves to the default
    // batch.
    QTest::newRow("empty batch") << "A1-" << "A1" << "";
    // Batch 0999 has no row, but the split still falls after the known item AB-7.
    QTest::newRow("batch gone, item known") << "AB-7-0999" << "AB-7" << "0999";
    // With no known item, the key is split at its first dash.
    QTest::newRow("unknown item") << "X9-01-02" << "X9" << "01-02";
    // An unknown item with no dash gets an empty batch, whereas the known A1 gets 默认批号.
    QTest::newRow("unknown, no dash") << "X9" << "X9" << "";
}

void TstStocktakingBooks::keys()
{
    QFETCH(QString, key);
    QFETCH(QString, item);
    QFETCH(QString, batch);
    test::Fixture fx;
    AddItem("A1");
    AddItem("AB-7");
    AddBatches({"A1|0501|1|1", "A1|2026-11|1|1", "A1||1|1", "AB-7|0501|1|1", "AB-7|2026-11|1|1"});
    QCOMPARE(ItemNumberOfKey(key), item);
    QCOMPARE(BatchOfKey(key), batch);
    // This round trip runs only for keys that carry a batch part, where BatchKey must rebuild the
    // same text, e.g. ("A1", "") gives "A1-".
    if (key.contains('-') && ItemNumberOfKey(key) != key) QCOMPARE(BatchKey(item, batch), key);
}

void TstStocktakingBooks::setBatchCount_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("batch");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("price");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("after");

    const QStringList two{"A1|B1|10.00|3.00", "A1|B2|5.00|4.00"};
    // Result 1 means the row was written: count 7 is stored as 7.00 and price 2.5 as 2.50.
    QTest::newRow("count and revalue") << two << "B2" << "7" << "2.5" << 1
                                       << QStringList{"A1|B1|10.00|3.00", "A1|B2|7.00|2.50"};
    QTest::newRow("zero sets 0.00") << two << "B1" << "0" << "2" << 1 << QStringList{"A1|B1|0.00|2.00", "A1|B2|5.00|4.00"};
    // The count is stored to two decimals (12.345 becomes 12.35); an empty price keeps the row's
    // 3.00.
    QTest::newRow("no price keeps it") << two << "B1" << "12.345" << "" << 1
                                       << QStringList{"A1|B1|12.35|3.00", "A1|B2|5.00|4.00"};
    // An unknown batch on an item that has other batch rows returns 0 and changes no row.
    QTest::newRow("batch gone") << two << "B9" << "3" << "2" << 0 << two;
    // With no batch rows at all, a row is created and the price falls back to the item's 2.00 set
    // by AddItem.
    QTest::newRow("no batch row, item price") << QStringList{} << "默认批号" << "4" << "" << 1
                                              << QStringList{"A1|默认批号|4.00|2.00"};
    QTest::newRow("no batch row, given price") << QStringList{} << "B7" << "4" << "1.5" << 1
                                               << QStringList{"A1|B7|4.00|1.50"};
    // An empty batch number is the batch named 默认批号; the unnamed row is left alone.
    const QStringList unnamed{"A1||5.00|3.00", "A1|默认批号|2.00|3.00"};
    QTest::newRow("empty batch on 默认批号") << unnamed << "" << "7" << "2" << 1
                                           << QStringList{"A1||5.00|3.00", "A1|默认批号|7.00|2.00"};
    // Batch rows exist but none is named 默认批号, so the empty batch has nowhere to go and is
    // refused.
    QTest::newRow("empty batch, no 默认批号 row") << QStringList{"A1||5.00|3.00"} << "" << "7" << "2" << 0
                                                << QStringList{"A1||5.00|3.00"};
    // With no rows at all, the empty batch creates the 默认批号 row.
    QTest::newRow("empty batch, no batch row") << QStringList{} << "" << "4" << "" << 1
                                               << QStringList{"A1|默认批号|4.00|2.00"};
}

void TstStocktakingBooks::setBatchCount()
{
    QFETCH(QStringList, before);
    QFETCH(QString, batch);
    QFETCH(QString, count);
    QFETCH(QString, price);
    QFETCH(int, result);
    QFETCH(QStringList, after);
    test::Fixture fx;
    AddItem("A1");
    AddBatches(before);
    QCOMPARE(SetBatchCount("A1", batch, count, price), result);
    QCOMPARE(Batches(), after);
}

void TstStocktakingBooks::listsFilterAndTotal_data()
{
    QTest::addColumn<bool>("byBatch");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("series");
    QTest::addColumn<bool>("prices");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("amount");

    // Unfiltered, the totals are 1000+500+10 = 1,510.00, and at 2.00 each the amount is 3,020.00.
    QTest::newRow("all items") << false << "" << "" << true << "A1,B1,C1" << "1,510.00" << "3,020.00";
    // Category 原料 drops C1 (成品), giving 1,500.00 and 3,000.00.
    QTest::newRow("category") << false << "原料" << "" << true << "A1,B1" << "1,500.00" << "3,000.00";
    // Series 溶剂 leaves B1 only: 500.00 at 2.00 gives 1,000.00.
    QTest::newRow("category and series") << false << "原料" << "溶剂" << true << "B1" << "500.00" << "1,000.00";
    // The batch list is ordered by key although the Y row was added last; C1 has no batch rows and
    // does not appear. The total is 600+500+400.
    QTest::newRow("batches") << true << "" << "" << true << "A1-X,A1-Y,B1-默认批号" << "1,500.00" << "3,000.00";
    // Without price rights the amount totals 0.00 while the quantity is still summed.
    QTest::newRow("no price right") << true << "原料" << "" << false << "A1-X,A1-Y,B1-默认批号" << "1,500.00" << "0.00";
}

void TstStocktakingBooks::listsFilterAndTotal()
{
    QFETCH(bool, byBatch);
    QFETCH(QString, category);
    QFETCH(QString, series);
    QFETCH(bool, prices);
    test::Fixture fx;
    AddItem("A1", "原料", "颜料");
    AddItem("B1", "原料", "溶剂");
    AddItem("C1", "成品");
    // Rows 1 to 3 follow the AddItem calls: A1, B1, C1.
    G().data.stockSource->setCell(1, StockCol::quantity, "1000");
    G().data.stockSource->setCell(2, StockCol::quantity, "500");
    G().data.stockSource->setCell(3, StockCol::quantity, "10");
    AddBatches({"A1|X|600|2", "B1|默认批号|500|2", "A1|Y|400|2"});
    // An empty category or series does not filter, as the "all items" row shows.
    const StockFilter filter{category, series};
    const QVector<StocktakingLine> lines = byBatch ? ListStockByBatch(filter, prices) : ListStockByItem(filter, prices);
    QTEST(Keys(lines), "keys");
    const StocktakingTotals totals = SumStocktakingList(lines);
    QTEST(totals.quantity, "quantity");
    QTEST(totals.amount, "amount");
}

void TstStocktakingBooks::groupedFixed2_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("small") << 12.0 << "12.00";
    QTest::newRow("thousand") << 1234.5 << "1,234.50";
    // Two decimals are rounded: .891 becomes .89.
    QTest::newRow("million") << 1234567.891 << "1,234,567.89";
    QTest::newRow("negative") << -123456.0 << "-123,456.00";
    // With only three integer digits, no separator is written.
    QTest::newRow("three digits negative") << -999.0 << "-999.00";
}

void TstStocktakingBooks::groupedFixed2()
{
    QFETCH(double, value);
    QTEST(Grouped(value), "text");
}

// A line that cannot be booked refuses the count before anything is written.
void TstStocktakingBooks::refusedCountWritesNothing_data()
{
    QTest::addColumn<bool>("byBatch");
    QTest::addColumn<QString>("badItem");
    QTest::addColumn<QString>("badBatch");
    QTest::addColumn<QString>("message");

    // Item A1 exists but has no batch B9.
    QTest::newRow("batch gone") << true << "A1" << "B9" << "盘点编号 A1-B9：该批号记录已不存在，盘点未处理！";
    QTest::newRow("item gone") << true << "Z1" << "B1" << "盘点编号 Z1-B1：库存库中已没有该编号，盘点未处理！";
    // By item, A1 has two batch rows (B1 and B2), so its count cannot be set on a single row.
    QTest::newRow("multi-batch by item") << false << "A1" << "" << "盘点编号 A1：该编号有多批号记录，无法直接修改！";
}

void TstStocktakingBooks::refusedCountWritesNothing()
{
    QFETCH(bool, byBatch);
    QFETCH(QString, badItem);
    QFETCH(QString, badBatch);
    test::Fixture fx;
    AddItem("A1");
    AddItem("C1");
    AddBatches({"A1|B1|10|2", "A1|B2|5|2", "C1|默认批号|3|2"});
    // Builds a counted line of 1.00 against the given book quantity; by batch the key is
    // BatchKey(item, batch), by item it is the bare item number.
    auto line = [&](const QString &item, const QString &batch, const QString &book) {
        StocktakingLine l;
        l.itemNumber = item;
        l.batch = batch;
        l.key = byBatch ? BatchKey(item, batch) : item;
        l.book = book;
        l.countedOn = book;
        l.counted = "1.00";
        l.difference = "-2.00";
        return l;
    };
    // The valid C1 line comes first and its book matches the stored value (batch 3, item 0), so
    // the unchanged snapshot proves refusal happens before C1 is written.
    const QVector<StocktakingLine> lines{line("C1", byBatch ? "默认批号" : "", byBatch ? "3" : "0"),
                                         line(badItem, badBatch, "0")};
    const QStringList before = test::RecordFilesSnapshot();
    QTEST(BookStocktaking(byBatch, "P05031500001", QDate(2005, 3, 15), lines), "message");
    QCOMPARE(test::RecordFilesSnapshot(), before);
}

// Listed, counted and processed: a line of a batch stored without a number is booked on the
// item's 默认批号 row; by item, an item without batch rows and an empty default batch gets a
// row named 默认批号.
void TstStocktakingBooks::emptyBatchCountedOnDefaultBatch_data()
{
    QTest::addColumn<bool>("byBatch");
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QString>("stock");

    // The unnamed row, listed as "A1-", is booked on 默认批号 at the item price 2.00 and leaves the
    // unnamed row as it was; the item stock becomes 5+7 = 12.
    QTest::newRow("by batch") << true << QStringList{"A1||5|3", "A1|默认批号|2|3"} << "A1-" << ""
                              << QStringList{"A1||5|3", "A1|默认批号|7.00|2.00"} << "12";
    // Refused: the rows stay as given and the item quantity keeps AddItem's "0".
    QTest::newRow("by batch, no 默认批号 row")
        << true << QStringList{"A1||5|3", "A1|B1|2|3"} << "A1-"
        << "盘点编号 A1-：空批号计入默认批号，该编号没有默认批号记录，盘点未处理！" << QStringList{"A1||5|3", "A1|B1|2|3"}
        << "0";
    // With no batch rows, the count of 7 creates a 默认批号 row and the item stock becomes 7.
    QTest::newRow("by item, no batch row") << false << QStringList{} << "A1" << "" << QStringList{"A1|默认批号|7.00|2.00"}
                                           << "7";
}

void TstStocktakingBooks::emptyBatchCountedOnDefaultBatch()
{
    QFETCH(bool, byBatch);
    QFETCH(QStringList, before);
    test::Fixture fx;
    AddItem("A1");
    // Clearing the default batch shows that the 默认批号 row name does not come from the item's
    // default batch cell.
    G().data.stockSource->setCell(1, StockCol::defaultBatch, QString());
    AddBatches(before);
    // Each row's list holds at least one line, so first() is valid; by item A1 is listed even with
    // no batch rows.
    QVector<StocktakingLine> lines = byBatch ? ListStockByBatch({}, true) : ListStockByItem({}, true);
    QTEST(lines.first().key, "key");
    lines.first().counted = "7.00";
    // The difference is measured from the listed book, e.g. book "5" gives 7-5 = 2.00.
    lines.first().difference = Fixed2(7 - ToNumber(lines.first().book));
    {
        // The writes run inside a UserAction over all three sources, and the block ends it before
        // the files are read back.
        UserAction action({G().data.stocktakeSource, G().data.batchSource, G().data.stockSource});
        QVERIFY(action.ok());
        QTEST(BookStocktaking(byBatch, "P05031500001", QDate(2005, 3, 15), lines), "message");
        QVERIFY(action.commit());
    }
    QTEST(Batches(), "after");
    QTEST(G().data.stockSource->cell(1, StockCol::quantity), "stock");
}

// Listed, counted, then another window books into the item before processing: neither the count
// nor a direct modification replaces the new book quantity. Listed again, the count is booked.
void TstStocktakingBooks::bookChangedSinceListingIsNotCountedOver_data()
{
    QTest::addColumn<bool>("byBatch");
    QTest::addColumn<bool>("direct");
    QTest::addColumn<QString>("message");
    // By item the changed quantity shows as the item cell's "16"; by batch it shows as the batch
    // row's "16.00".
    const QString item = QStringLiteral("盘点编号 A1：库存数量已由 10 变为 16，请重新清单列表后再");
    const QString batch = QStringLiteral("盘点编号 A1-B1：库存数量已由 10 变为 16.00，请重新清单列表后再");
    QTest::newRow("by item") << false << false << item + "盘点！";
    QTest::newRow("by batch") << true << false << batch + "盘点！";
    QTest::newRow("by item, direct") << false << true << item + "修改！";
    QTest::newRow("by batch, direct") << true << true << batch + "修改！";
}

void TstStocktakingBooks::bookChangedSinceListingIsNotCountedOver()
{
    QFETCH(bool, byBatch);
    QFETCH(bool, direct);
    QFETCH(QString, message);
    test::Fixture fx;
    AddItem("A1");
    G().data.stockSource->setCell(1, StockCol::quantity, "10");
    AddBatches({"A1|B1|10|2"});
    // Lists again, takes the first line and counts it at 9 against the book quantity at that
    // moment.
    auto listed = [&] {
        StocktakingLine l = (byBatch ? ListStockByBatch({}, true) : ListStockByItem({}, true)).first();
        l.counted = "9.00";
        l.difference = Fixed2(9 - ToNumber(l.book));
        return l;
    };
    // Commits only on success: the ok flag for a direct update, an empty message for
    // BookStocktaking.
    auto book = [&](const StocktakingLine &l) {
        UserAction action({G().data.stocktakeSource, G().data.batchSource, G().data.stockSource});
        bool ok = false;
        const QString said = direct ? DirectlyUpdateQuantity(byBatch, l, l.counted, &ok)
                                    : BookStocktaking(byBatch, "P05031500001", QDate(2005, 3, 15), {l});
        if (direct ? ok : said.isEmpty()) action.commit();
        return said;
    };
    // Listed while the book quantity is still 10.
    const StocktakingLine stale = listed();
    {
        UserAction stockIn({G().data.batchSource, G().data.stockSource});
        // Adding 6 to B1 and recalculating the item brings both to 16 under the stale listing.
        AddToBatch("A1", "B1", "6", "2");
        RecalcItemStock("A1");
        QVERIFY(stockIn.commit());
    }
    const QStringList before = test::RecordFilesSnapshot();
    QTEST(book(stale), "message");
    QCOMPARE(test::RecordFilesSnapshot(), before);

    // A fresh listing sees book 16, so the count of 9 is booked.
    book(listed());
    // The batch row stores two decimals, while the recalculated item quantity reads "9".
    QCOMPARE(G().data.batchSource->cell(1, BatchCol::quantity), QStringLiteral("9.00"));
    QCOMPARE(G().data.stockSource->cell(1, StockCol::quantity), QStringLiteral("9"));
}

QTEST_GUILESS_MAIN(TstStocktakingBooks)
#include "tst_stocktakingbooks.moc"
