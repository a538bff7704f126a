// Inspection moves: BatchPrice, and a list booked in order, whole, or refused whole.
#include "movements/books/Inspection.h"
#include "support/books/BooksFixture.h"
#include "support/books/Snapshot.h"

#include "core/state/Columns.h"
#include "platform/store/DataSource.h"

#include <QtTest>

using namespace orv;

namespace {

// Each row is split on '|' and appended as one batch row, its fields in the
// item|batch|quantity|price order that Batches reads back.
void AddBatches(const QStringList &rows)
{
    for (const QString &r : rows) test::Fixture::addRow(G().data.batchSource, r.split('|'));
}

// Reads every batch row from 1 through rowCount as its first four cells joined by '|', so an
// expectation lists the whole batch file in row order.
QStringList Batches()
{
    QStringList out;
    const DataSource *b = G().data.batchSource;
    for (int r = 1; r <= b->rowCount(); ++r)
        out << QStringList{b->cell(r, 1), b->cell(r, 2), b->cell(r, 3), b->cell(r, 4)}.join('|');
    return out;
}

// "source|batch|quantity|target" per line; new items go into category 成品.
QVector<InspectionLine> Lines(const QStringList &rows)
{
    QVector<InspectionLine> out;
    for (const QString &r : rows) {
        const QStringList f = r.split('|');
        // Each row needs all four fields, because f[0] to f[3] are indexed unchecked; the line's
        // second and last fields are left empty.
        out.push_back({f[0], QString(), f[1], f[2], QStringLiteral("成品"), f[3], QString()});
    }
    return out;
}

QString Stock(const QString &item, int col)
{
    // findFirst gives 0 when no row holds the item, and Stock then answers "(none)" instead of
    // reading a cell.
    const int r = G().data.stockSource->findFirst(StockCol::itemNumber, item);
    return r ? G().data.stockSource->cell(r, col) : QStringLiteral("(none)");
}

} // namespace

class TstInspectionBooks : public QObject {
    Q_OBJECT
private slots:
    void batchPrice_data();
    void batchPrice();
    void booking_data();
    void booking();
    void refusals_data();
    void refusals();
};

void TstInspectionBooks::batchPrice_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("price");
    // BatchPrice rounds to two decimals, so 3.456 gives 3.46. It answers "null" for a zero price,
    // for a price within tolerance of zero, or when A1 has no B1 row.
    QTest::newRow("one row") << QStringList{"A1|B1|5|3.456"} << "3.46";
    QTest::newRow("price under 1 is a price") << QStringList{"A1|B1|5|0.5"} << "0.50";
    QTest::newRow("price 1") << QStringList{"A1|B1|5|1"} << "1.00";
    QTest::newRow("zero") << QStringList{"A1|B1|5|0"} << "null";
    QTest::newRow("below tolerance") << QStringList{"A1|B1|5|0.00000001"} << "null";
    // The two B1 rows give 1 + 2 = 3.00 whatever their quantities, and the B2 row is ignored.
    QTest::newRow("rows summed") << QStringList{"A1|B1|5|1", "A1|B2|5|9", "A1|B1|1|2"} << "3.00";
    QTest::newRow("no batch") << QStringList{"A1|B2|5|9"} << "null";
}

void TstInspectionBooks::batchPrice()
{
    QFETCH(QStringList, rows);
    test::Fixture fx;
    AddBatches(rows);
    QTEST(BatchPrice("A1", "B1"), "price");
}

// Moves between A1 (batches B1 at 4.00, B2 at 2.00; item price 3.00 unit 公斤 series 颜料)
// and the existing item C1 (batch B1 at 10.00).
void TstInspectionBooks::booking_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("batches");
    QTest::addColumn<QString>("a1");  // quantity|price of A1 after
    QTest::addColumn<QString>("new1"); // category|quantity|price|series|default batch of N1, "(none)"

    // Moving 5 of A1's B1 (at 4.00) into C1's B1 (5 at 10.00) makes C1 (5×10 + 5×4)/10 = 7. A1 is
    // left at 15 with (5×4 + 10×2)/15 = 2.67.
    QTest::newRow("mix into existing batch")
        << QStringList{"A1|B1|5|C1"} << QStringList{"A1|B1|5|4.00", "A1|B2|10.00|2.00", "C1|B1|10.00|7"}
        << "15|2.67" << "(none)";
    // C1 has no B2 row, so the target batch is appended at the end at B2's price 2.00. A1 is left
    // with 10×4 + 6×2 over 16, or 3.25.
    QTest::newRow("mix creates target batch")
        << QStringList{"A1|B2|4|C1"} << QStringList{"A1|B1|10.00|4.00", "A1|B2|6|2.00", "C1|B1|5.00|10.00", "C1|B2|4.00|2.00"}
        << "16|3.25" << "(none)";
    // Taking all 10 of A1's B2 removes that row, and A1 is left with only B1 at 4.00.
    QTest::newRow("mix that empties the batch keeps its price")
        << QStringList{"A1|B2|10|C1"} << QStringList{"A1|B1|10.00|4.00", "C1|B1|5.00|10.00", "C1|B2|10.00|2.00"}
        << "10|4.00" << "(none)";
    QTest::newRow("mix into itself")
        << QStringList{"A1|B1|3|A1"} << QStringList{"A1|B1|10.00|4", "A1|B2|10.00|2.00", "C1|B1|5.00|10.00"}
        << "20|3.00" << "(none)";
    // A target number not in stock becomes a new item in category 成品, with A1's series and the
    // default batch. Its price of 3.25 equals A1's price after the move, not B2's 2.00.
    QTest::newRow("renumbering")
        << QStringList{"A1|B2|4|N1"} << QStringList{"A1|B1|10.00|4.00", "A1|B2|6|2.00", "C1|B1|5.00|10.00", "N1|B2|4.00|3.25"}
        << "16|3.25" << "成品|4|3.25|颜料|默认批号";
    // B1 is emptied over two lines and drops out. C1 becomes (5×10 + 6×4)/11, and N1 takes 2.00,
    // which is A1's price once only B2 is left.
    QTest::newRow("two lines on one batch")
        << QStringList{"A1|B1|6|C1", "A1|B1|4|N1"} << QStringList{"A1|B2|10.00|2.00", "C1|B1|11.00|6.727272727273", "N1|B1|4.00|2.00"}
        << "10|2.00" << "成品|4|2.00|颜料|默认批号";
    // The first line creates N1 at A1's 3.25. The second finds N1 already there and brings 2 in at
    // B1's own 4.00, so N1 is (4×3.25 + 2×4)/6 = 3.50 and A1 is 44/14 = 3.14.
    QTest::newRow("renumbered item mixed into by a later line")
        << QStringList{"A1|B2|4|N1", "A1|B1|2|N1"}
        << QStringList{"A1|B1|8|4.00", "A1|B2|6|2.00", "C1|B1|5.00|10.00", "N1|B2|4.00|3.25", "N1|B1|2.00|4.00"}
        << "14|3.14" << "成品|6|3.50|颜料|默认批号";
}

void TstInspectionBooks::booking()
{
    QFETCH(QStringList, lines);
    test::Fixture fx;
    // A1 holds 20 at 3.00 with its unit and series set, and a renumbered item copies the series.
    // C1 fills only the first five columns.
    test::Fixture::addRow(G().data.stockSource, {"A1", "原料", "20", "钛白粉", "3.00", "", "默认批号", "", "", "", "", "公斤", "颜料"});
    test::Fixture::addRow(G().data.stockSource, {"C1", "原料", "5", "铁红", "10.00"});
    AddBatches({"A1|B1|10.00|4.00", "A1|B2|10.00|2.00", "C1|B1|5.00|10.00"});
    // BookInspection answers an empty string when every line is booked.
    QCOMPARE(BookInspection(Lines(lines)), QString());
    QTEST(Batches(), "batches");
    QTEST(Stock("A1", StockCol::quantity) + '|' + Stock("A1", StockCol::unitPrice), "a1");
    // N1's existence is told by reading its own number back, since Stock gives "(none)" for a
    // missing item.
    const QString n1 = Stock("N1", StockCol::itemNumber) == "N1"
                           ? QStringList{Stock("N1", StockCol::category), Stock("N1", StockCol::quantity),
                                         Stock("N1", StockCol::unitPrice), Stock("N1", StockCol::series),
                                         Stock("N1", StockCol::defaultBatch)}
                                 .join('|')
                           : QStringLiteral("(none)");
    QTEST(n1, "new1");
}

void TstInspectionBooks::refusals_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("message");
    // Each line is checked against the stock that earlier lines leave: after 6 of B1's 10 go to
    // C1, only 4 remain for the second line.
    QTest::newRow("second line short")
        << QStringList{"A1|B1|6|C1", "A1|B1|5|N1"} << "第 2 行（编号 A1 批号 B1）：此批号库存数量不足（现存 4.00，需 5.00），质检未处理！";
    QTest::newRow("batch emptied by an earlier line")
        << QStringList{"A1|B1|10|C1", "A1|B1|1|C1"} << "第 2 行（编号 A1 批号 B1）：此批号库存数量不足（现存 0.00，需 1.00），质检未处理！";
    QTest::newRow("zero quantity") << QStringList{"A1|B1|0.00|C1"} << "第 1 行（编号 A1 批号 B1）：质检数量必须大于 0，质检未处理！";
    QTest::newRow("source gone") << QStringList{"X1|B1|1|C1"} << "第 1 行（编号 X1 批号 B1）：库存库中已没有该编号，质检未处理！";
    // The new number has 22 characters, more than the 20 the message allows.
    QTest::newRow("new number too long")
        << QStringList{"A1|B1|1|N123456789012345678901"}
        << "第 1 行（编号 A1 批号 B1）：新编号 N123456789012345678901 不合规定（1 至 20 个字节），质检未处理！";
}

void TstInspectionBooks::refusals()
{
    QFETCH(QStringList, lines);
    test::Fixture fx;
    test::Fixture::addRow(G().data.stockSource, {"A1", "原料", "20", "钛白粉", "3.00"});
    test::Fixture::addRow(G().data.stockSource, {"C1", "原料", "5", "铁红", "10.00"});
    AddBatches({"A1|B1|10.00|4.00", "A1|B2|10.00|2.00", "C1|B1|5.00|10.00"});
    // The record files are snapshotted before booking, so the comparison afterwards shows that a
    // refused list changes nothing, including lines ahead of the refused one.
    const QStringList before = test::RecordFilesSnapshot();
    QTEST(BookInspection(Lines(lines)), "message");
    QCOMPARE(test::RecordFilesSnapshot(), before);
    // A refusal comes back as text only, and no message reaches the user interface.
    QCOMPARE(fx.ui().messages, QStringList());
}

QTEST_GUILESS_MAIN(TstInspectionBooks)
#include "tst_inspectionbooks.moc"
