// Stocktaking bookkeeping: the key splitters against the record files, SetBatchCount, the lists
// with their filters and totals, and a count booked whole or refused whole.
#include "platform/store/Text.h"
#include "movements/books/Stocktaking.h"
#include "movements/books/StocktakingKeys.h"
#include "support/books/BooksFixture.h"
#include "support/books/Snapshot.h"

#include "core/state/Columns.h"
#include "platform/store/DataSource.h"

#include <QtTest>

using namespace orv;

namespace {

// "item|batch|quantity|price" per batch row.
void AddBatches(const QStringList &rows)
{
    for (const QString &r : rows) test::Fixture::addRow(G().data.batchSource, r.split('|'));
}

QStringList Batches()
{
    QStringList out;
    const DataSource *b = G().data.batchSource;
    for (int r = 1; r <= b->rowCount(); ++r)
        out << QStringList{b->cell(r, 1), b->cell(r, 2), b->cell(r, 3), b->cell(r, 4)}.join('|');
    return out;
}

// Item number, category, quantity, name, price, default batch, series.
void AddItem(const QString &number, const QString &category = QStringLiteral("原料"),
             const QString &series = QString(), const QString &price = QStringLiteral("2.00"))
{
    const int r = test::Fixture::addRow(G().data.stockSource, {number, category, "0", "名称" + number, price});
    G().data.stockSource->setCell(r, StockCol::defaultBatch, QStringLiteral("默认批号"));
    G().data.stockSource->setCell(r, StockCol::series, series);
}

QString Keys(const QVector<StocktakingLine> &lines)
{
    QStringList out;
    for (const StocktakingLine &l : lines) out << l.key;
    return out.join(',');
}

} // namespace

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
};

// Item and batch numbers holding "-" still resolve to the item and batch that were counted.
void TstStocktakingBooks::keys_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("batch");

    QTest::newRow("by item") << "A1" << "A1" << "默认批号";
    QTest::newRow("plain batch") << "A1-0501" << "A1" << "0501";
    QTest::newRow("dash in item") << "AB-7-0501" << "AB-7" << "0501";
    QTest::newRow("dash in batch") << "A1-2026-11" << "A1" << "2026-11";
    QTest::newRow("dash in both") << "AB-7-2026-11" << "AB-7" << "2026-11";
    QTest::newRow("item with dash by item") << "AB-7" << "AB-7" << "默认批号";
    QTest::newRow("empty batch") << "A1-" << "A1" << "";
    QTest::newRow("batch gone, item known") << "AB-7-0999" << "AB-7" << "0999";
    QTest::newRow("unknown item") << "X9-01-02" << "X9" << "01-02";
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
    QTest::newRow("count and revalue") << two << "B2" << "7" << "2.5" << 1
                                       << QStringList{"A1|B1|10.00|3.00", "A1|B2|7.00|2.50"};
    QTest::newRow("zero sets 0.00") << two << "B1" << "0" << "2" << 1 << QStringList{"A1|B1|0.00|2.00", "A1|B2|5.00|4.00"};
    QTest::newRow("no price keeps it") << two << "B1" << "12.345" << "" << 1
                                       << QStringList{"A1|B1|12.35|3.00", "A1|B2|5.00|4.00"};
    QTest::newRow("batch gone") << two << "B9" << "3" << "2" << 0 << two;
    QTest::newRow("no batch row, item price") << QStringList{} << "默认批号" << "4" << "" << 1
                                              << QStringList{"A1|默认批号|4.00|2.00"};
    QTest::newRow("no batch row, given price") << QStringList{} << "B7" << "4" << "1.5" << 1
                                               << QStringList{"A1|B7|4.00|1.50"};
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

    QTest::newRow("all items") << false << "" << "" << true << "A1,B1,C1" << "1,510.00" << "3,020.00";
    QTest::newRow("category") << false << "原料" << "" << true << "A1,B1" << "1,500.00" << "3,000.00";
    QTest::newRow("category and series") << false << "原料" << "溶剂" << true << "B1" << "500.00" << "1,000.00";
    QTest::newRow("batches") << true << "" << "" << true << "A1-X,A1-Y,B1-默认批号" << "1,500.00" << "3,000.00";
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
    G().data.stockSource->setCell(1, StockCol::quantity, "1000");
    G().data.stockSource->setCell(2, StockCol::quantity, "500");
    G().data.stockSource->setCell(3, StockCol::quantity, "10");
    AddBatches({"A1|X|600|2", "B1|默认批号|500|2", "A1|Y|400|2"});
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
    QTest::newRow("million") << 1234567.891 << "1,234,567.89";
    QTest::newRow("negative") << -123456.0 << "-123,456.00";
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

    QTest::newRow("batch gone") << true << "A1" << "B9" << "盘点编号 A1-B9：该批号记录已不存在，盘点未处理！";
    QTest::newRow("item gone") << true << "Z1" << "B1" << "盘点编号 Z1-B1：库存库中已没有该编号，盘点未处理！";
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
    auto line = [&](const QString &item, const QString &batch) {
        StocktakingLine l;
        l.itemNumber = item;
        l.batch = batch;
        l.key = byBatch ? BatchKey(item, batch) : item;
        l.counted = "1.00";
        l.difference = "-2.00";
        return l;
    };
    const QVector<StocktakingLine> lines{line("C1", byBatch ? "默认批号" : ""), line(badItem, badBatch)};
    const QStringList before = test::RecordFilesSnapshot();
    QTEST(BookStocktaking(byBatch, "P05031500001", QDate(2005, 3, 15), lines), "message");
    QCOMPARE(test::RecordFilesSnapshot(), before);
}

QTEST_GUILESS_MAIN(TstStocktakingBooks)
#include "tst_stocktakingbooks.moc"
