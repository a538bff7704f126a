// Stock and batch bookkeeping: loads and saves of the item records, bookings into and out of
// batches, the recompute of an item and the batch sums.
#include "core/books/Stock.h"
#include "support/books/BooksFixture.h"

#include "platform/store/DataSource.h"

#include <QtTest>

using namespace orv;

namespace {

// Message expected when a withdrawal asks for more than a batch holds.
const QString kShortage = QStringLiteral("此批号库存数量不足！操作失败！");

// "item|batch|quantity|price" per batch row.
void AddBatches(const QStringList &rows)
{
    // Each row's fields go into the batch columns in order: item, batch, quantity, price.
    for (const QString &r : rows) test::Fixture::addRow(G().data.batchSource, r.split('|'));
}

QStringList Batches()
{
    QStringList out;
    DataSource *b = G().data.batchSource;
    // Rows are numbered from 1, and columns 1 to 4 are joined back into the same form AddBatches
    // takes.
    for (int r = 1; r <= b->rowCount(); ++r)
        out << QStringList{b->cell(r, 1), b->cell(r, 2), b->cell(r, 3), b->cell(r, 4)}.join('|');
    return out;
}

// A 库存库 row with number, category and default batch.
int AddItem(const QString &number, const QString &defaultBatch = QStringLiteral("默认批号"))
{
    // Only the number (column 1), the category (column 2) and the default batch (column 7) are
    // set, so the quantity in column 3 stays empty.
    const int r = test::Fixture::addRow(G().data.stockSource, {number, QStringLiteral("原料")});
    G().data.stockSource->setCell(r, 7, defaultBatch);
    return r;
}

} // namespace

class TstStock : public QObject {
    Q_OBJECT
private slots:
    void loadCopiesColumnsByMemberTable();
    void loadMissKeepsItemNumberOnly();
    void saveWritesPriceWithTwoDecimals_data();
    void saveWritesPriceWithTwoDecimals();
    void saveOfMissingItemWritesNothing();
    void lookupsTakeFirstExactMatch();

    void booking_data();
    void booking();
    void recalc_data();
    void recalc();
    void sums_data();
    void sums();
    void lookupsFollowDeletedRows();
};

// Each cell holds its own column number, so the expected list shows which column fills each
// member.
void TstStock::loadCopiesColumnsByMemberTable()
{
    test::Fixture fx;
    QStringList cells;
    for (int c = 1; c <= 18; ++c) cells << QStringLiteral("c%1").arg(c);
    test::Fixture::addRow(G().data.stockSource, cells);
    QCOMPARE(LoadCurrentItem("c1"), 1);
    const StockItemRecord &it = G().items.currentItem;
    const QStringList got{it.itemNumber, it.category, it.quantity, it.itemName, it.unitPrice, it.packageUnit,
                          it.defaultBatch, it.origin, it.unitOfMeasure, it.description, it.packageSize, it.density,
                          it.series, it.confidentialInfo1, it.confidentialInfo2, it.latestPrice,
                          it.upperStockLimit, it.lowerStockLimit};
    // The order is not column order. For example, packageUnit comes from column 11, density from
    // column 6 and packageSize from column 9.
    const QStringList want{"c1", "c2", "c3", "c4", "c5", "c11", "c7", "c8", "c12", "c10", "c9", "c6", "c13",
                           "c14", "c15", "c16", "c17", "c18"};
    QCOMPARE(got, want);

    QCOMPARE(LoadDetailItem("c1"), 1);
    QCOMPARE(G().items.detailItem.packageUnit, QStringLiteral("c11"));

    // Saved back unchanged but for the two-decimal price.
    G().items.currentItem.unitPrice = "3";
    // Saving writes each member back to the column it was loaded from. Only the price in column 5
    // is reformatted, so "3" is stored as "3.00".
    QCOMPARE(SaveCurrentItem("c1"), 1);
    for (int c = 1; c <= 18; ++c)
        QCOMPARE(G().data.stockSource->cell(1, c), c == 5 ? QStringLiteral("3.00") : QStringLiteral("c%1").arg(c));
}

void TstStock::loadMissKeepsItemNumberOnly()
{
    test::Fixture fx;
    const int r = AddItem("A1");
    G().data.stockSource->setCell(r, 4, "甲");
    QCOMPARE(LoadCurrentItem("A1"), 1);
    // A failed current-item load returns -1 and empties every member except itemNumber, which
    // keeps the previous "A1" rather than taking "B7".
    QCOMPARE(LoadCurrentItem("B7"), -1);
    const StockItemRecord &it = G().items.currentItem;
    QCOMPARE(it.itemNumber, QStringLiteral("A1"));
    QVERIFY(it.category.isEmpty() && it.itemName.isEmpty() && it.defaultBatch.isEmpty() && it.lowerStockLimit.isEmpty());

    G().items.detailItem.itemNumber = "Z";
    // A failed detail load returns -1 and leaves detailItem's number as it was. currentItem is not
    // touched either.
    QCOMPARE(LoadDetailItem("B7"), -1);
    QCOMPARE(G().items.detailItem.itemNumber, QStringLiteral("Z"));
    QCOMPARE(G().items.currentItem.itemNumber, QStringLiteral("A1"));
}

void TstStock::saveWritesPriceWithTwoDecimals_data()
{
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("stored");
    // 12.345 is stored as 12.35, and -3.254 as -3.25.
    QTest::newRow("rounds half up") << "12.345" << "12.35";
    // Text that is not a number, and an empty price, are both stored as 0.00.
    QTest::newRow("not a number") << "abc" << "0.00";
    QTest::newRow("empty") << "" << "0.00";
    QTest::newRow("negative") << "-3.254" << "-3.25";
}

void TstStock::saveWritesPriceWithTwoDecimals()
{
    QFETCH(QString, price);
    QFETCH(QString, stored);
    test::Fixture fx;
    AddItem("A1");
    LoadCurrentItem("A1");
    G().items.currentItem.unitPrice = price;
    QCOMPARE(SaveCurrentItem("A1"), 1);
    QCOMPARE(G().data.stockSource->cell(1, 5), stored);
    // Only the stored cell is formatted. The in-memory record keeps the text as given.
    QCOMPARE(G().items.currentItem.unitPrice, price); // the record itself is not reformatted
}

void TstStock::saveOfMissingItemWritesNothing()
{
    test::Fixture fx;
    AddItem("A1");
    G().items.currentItem.itemNumber = "A1";
    G().items.currentItem.itemName = "changed";
    // Item matching is case-sensitive, so "a1" misses, returns -1 and leaves the name in column 4
    // empty.
    QCOMPARE(SaveCurrentItem("a1"), -1);
    QCOMPARE(G().data.stockSource->cell(1, 4), QString());
    QCOMPARE(GetDefaultBatch("a1"), QString());
    QCOMPARE(GetDefaultBatch("A1"), QStringLiteral("默认批号"));
}

void TstStock::lookupsTakeFirstExactMatch()
{
    test::Fixture fx;
    AddItem("A1", "first");
    // A trailing space makes a distinct item number. Among the rows numbered exactly "A1", the
    // first one wins.
    AddItem("A1 ", "blank");
    AddItem("A1", "second");
    QCOMPARE(GetDefaultBatch("A1"), QStringLiteral("first"));
    QCOMPARE(GetDefaultBatch("A1 "), QStringLiteral("blank"));
    QCOMPARE(GetDefaultBatch("a1"), QString());

    AddBatches({"a1|X|1|1", "A1|X|2|2", "A1|Y|3|3"});
    // Row 1 holds "a1", so the first exact "A1" batch row is row 2. A miss gives -1.
    QCOMPARE(FindFirstBatchRow("A1"), 2);
    QCOMPARE(FindFirstBatchRow("B1"), -1);
    // BatchExists gives 1 or 0, and the batch name is matched case-sensitively as well.
    QCOMPARE(BatchExists("A1", "Y"), 1);
    QCOMPARE(BatchExists("A1", "y"), 0);
    QCOMPARE(BatchExists("B1", "X"), 0);
}

// One booking on a small batch file: the rows before and after, the result and the message.
void TstStock::booking_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QStringList>("args"); // batch, quantity[, price]
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<bool>("shortage");

    const QStringList none;
    QTest::newRow("add empty batch takes default, new row")
        << "add" << QStringList{"", "10", "2"} << none << 1 << QStringList{"A1|默认批号|10.00|2.00"} << false;
    // Price becomes (10×1 + 10×2) / 20 = 1.5. Quantity is written with two decimals ("20.00") and
    // the price as plain text ("1.5").
    QTest::newRow("add onto batch re-averages price")
        << "add" << QStringList{"B", "10", "2"} << QStringList{"A1|B|10.00|1.00"} << 1 << QStringList{"A1|B|20.00|1.5"} << false;
    // (1×0 + 2×1) / 3 is written as 0.6666666666667.
    QTest::newRow("add unrounded price as plain text")
        << "add" << QStringList{"B", "2", "1"} << QStringList{"A1|B|1.00|0"} << 1 << QStringList{"A1|B|3.00|0.6666666666667"} << false;
    // Adding zero to an existing batch leaves even its unformatted "5" as it was.
    QTest::newRow("add zero to existing changes nothing")
        << "add" << QStringList{"B", "0", "9"} << QStringList{"A1|B|5|1"} << 1 << QStringList{"A1|B|5|1"} << false;
    // Adding zero to a missing batch still appends a row, with 0.00 and the price given with two
    // decimals.
    QTest::newRow("add zero to missing appends 0.00")
        << "add" << QStringList{"C", "0", "9"} << QStringList{"A1|B|5|1"} << 1 << QStringList{"A1|B|5|1", "A1|C|0.00|9.00"} << false;
    // A negative add withdraws: 5 − 3 = 2, written plainly, and the price is not re-averaged.
    QTest::newRow("add negative withdraws, price kept")
        << "add" << QStringList{"B", "-3", "9"} << QStringList{"A1|B|5|1.25"} << 1 << QStringList{"A1|B|2|1.25"} << false;
    // Withdrawing 6 from 5 returns 0, leaves the row and shows the shortage message.
    QTest::newRow("add negative beyond batch is refused")
        << "add" << QStringList{"B", "-6", "9"} << QStringList{"A1|B|5|1.25"} << 0 << QStringList{"A1|B|5|1.25"} << true;
    // A negative add to a batch that does not exist returns -1 with no message.
    QTest::newRow("add negative to missing batch")
        << "add" << QStringList{"C", "-1", "9"} << QStringList{"A1|B|5|1"} << -1 << QStringList{"A1|B|5|1"} << false;
    // Only the first matching row receives the booking.
    QTest::newRow("add to first of duplicate rows")
        << "add" << QStringList{"B", "1", "1"} << QStringList{"A1|B|1|1", "A1|B|1|1"} << 1 << QStringList{"A1|B|2.00|1", "A1|B|1|1"} << false;
    // "a1" is another item, so the booking appends a row for "A1".
    QTest::newRow("add is exact about item case")
        << "add" << QStringList{"B", "1", "1"} << QStringList{"a1|B|1|1"} << 1 << QStringList{"a1|B|1|1", "A1|B|1.00|1.00"} << false;
    // When the new quantity is zero, the price is written as 0 rather than divided by zero.
    QTest::newRow("add bringing quantity to zero prices 0")
        << "add" << QStringList{"B", "2", "5"} << QStringList{"A1|B|-2|3"} << 1 << QStringList{"A1|B|0.00|0"} << false;
    // Quantity and price that are not numbers book as 0.
    QTest::newRow("add non-numbers book 0")
        << "add" << QStringList{"N", "x", "y"} << none << 1 << QStringList{"A1|N|0.00|0.00"} << false;

    // 5 − 1.5 leaves "3.5" as plain text, and the price stays as it was.
    QTest::newRow("take part leaves plain text")
        << "take" << QStringList{"B", "1.5"} << QStringList{"A1|B|5.00|2.00"} << 1 << QStringList{"A1|B|3.5|2.00"} << false;
    // Taking the whole quantity deletes the row. The other rows keep their order.
    QTest::newRow("take all deletes row")
        << "take" << QStringList{"B", "5"} << QStringList{"A1|B|5.00|2.00", "A1|C|1|1"} << 1 << QStringList{"A1|C|1|1"} << false;
    // A request above the held amount by a tiny margin still counts as all of it and deletes the
    // row. A slightly larger excess, as in the next row, is refused as a shortage.
    QTest::newRow("take within tolerance deletes row")
        << "take" << QStringList{"B", "5.00000005"} << QStringList{"A1|B|5|2"} << 1 << none << false;
    QTest::newRow("take just beyond tolerance refused")
        << "take" << QStringList{"B", "5.0000002"} << QStringList{"A1|B|5|2"} << 0 << QStringList{"A1|B|5|2"} << true;
    QTest::newRow("take more than held refused")
        << "take" << QStringList{"B", "6"} << QStringList{"A1|B|5|2"} << 0 << QStringList{"A1|B|5|2"} << true;
    QTest::newRow("take from missing batch silent")
        << "take" << QStringList{"Z", "1"} << QStringList{"A1|B|5|2"} << -1 << QStringList{"A1|B|5|2"} << false;
    // An amount that is effectively zero returns -1 and leaves everything alone, with no message.
    QTest::newRow("take zero silent")
        << "take" << QStringList{"B", "0.00000001"} << QStringList{"A1|B|5|2"} << -1 << QStringList{"A1|B|5|2"} << false;
    QTest::newRow("take empty batch means default")
        << "take" << QStringList{"", "1"} << QStringList{"A1|默认批号|3|2"} << 1 << QStringList{"A1|默认批号|2|2"} << false;
    // Taking −2 adds 2 to the quantity and keeps the price at 7.
    QTest::newRow("take negative adds without re-averaging")
        << "take" << QStringList{"B", "-2"} << QStringList{"A1|B|1|7"} << 1 << QStringList{"A1|B|3|7"} << false;
    // The first duplicate row is emptied and deleted. The second one keeps its 4.
    QTest::newRow("take from first of duplicate rows")
        << "take" << QStringList{"B", "1"} << QStringList{"A1|B|1|1", "A1|B|4|1"} << 1 << QStringList{"A1|B|4|1"} << false;
}

void TstStock::booking()
{
    QFETCH(QString, op);
    QFETCH(QStringList, args);
    QFETCH(QStringList, before);
    QFETCH(int, result);
    QFETCH(QStringList, after);
    QFETCH(bool, shortage);
    test::Fixture fx;
    AddItem("A1");
    AddBatches(before);
    // "take" has no price argument, so args[2] is read only for "add".
    const int got = op == "add" ? AddToBatch("A1", args[0], args[1], args[2]) : TakeFromBatch("A1", args[0], args[1]);
    QCOMPARE(got, result);
    QCOMPARE(Batches(), after);
    QCOMPARE(fx.ui().messages, shortage ? QStringList{kShortage} : QStringList());
    // AddItem leaves the quantity empty, and it is still empty after any booking.
    QCOMPARE(G().data.stockSource->cell(1, 3), QString()); // bookings never touch 库存库
}

void TstStock::recalc_data()
{
    QTest::addColumn<QStringList>("batches");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("price");
    QTest::newRow("no batches") << QStringList() << "0" << "0.00";
    // Quantity is 2 + 1 = 3. Price is (2×3 + 1×6) / 3 = 4.00.
    QTest::newRow("weighted average") << QStringList{"A1|B|2|3.00", "A1|C|1|6.00"} << "3" << "4.00";
    QTest::newRow("other items ignored")
        << QStringList{"A1|B|2|3.00", "a1|B|100|100", "A1x|B|7|7", "A1|C|1|6.00"} << "3" << "4.00";
    // The quantities sum to zero, so the price of the last matching row is taken and rounded:
    // 7.456 becomes 7.46.
    QTest::newRow("zero total takes last price") << QStringList{"A1|B|2|3", "A1|C|-2|7.456"} << "0" << "7.46";
    // The quantity sum is written as "0.3".
    QTest::newRow("plain quantity") << QStringList{"A1|B|0.1|1", "A1|C|0.2|1"} << "0.3" << "1.00";
    // "x" and "y" read as 0, giving quantity 4 and price (0×5 + 4×0) / 4 = 0.00.
    QTest::newRow("non-numbers read 0") << QStringList{"A1|B|x|5", "A1|C|4|y"} << "4" << "0.00";
}

void TstStock::recalc()
{
    QFETCH(QStringList, batches);
    QFETCH(QString, quantity);
    QFETCH(QString, price);
    test::Fixture fx;
    // A first item puts "A1" on row 2, so the check at the end can see that row 1 is untouched.
    AddItem("X0");
    const int row = AddItem("A1");
    G().data.stockSource->setCell(row, 4, "名");
    // A stale quantity that the recompute must overwrite.
    G().data.stockSource->setCell(row, 3, "99");
    AddBatches(batches);
    RecalcItemStock("A1");
    QCOMPARE(G().data.stockSource->cell(row, 3), quantity);
    QCOMPARE(G().data.stockSource->cell(row, 5), price);
    QCOMPARE(G().data.stockSource->cell(row, 4), QStringLiteral("名"));
    // After the recompute, currentItem holds "A1".
    QCOMPARE(G().items.currentItem.itemNumber, QStringLiteral("A1"));
    QCOMPARE(G().data.stockSource->cell(1, 3), QString());
}

// BatchQuantity reports "null" only for nothing left; ItemBatchTotal has no threshold.
void TstStock::sums_data()
{
    QTest::addColumn<QStringList>("batches");
    QTest::addColumn<QString>("batchQuantity"); // of batch B
    QTest::addColumn<QString>("itemTotal");
    // No rows at all give "null" for the batch and "0.00" for the item total.
    QTest::newRow("no rows") << QStringList() << "null" << "0.00";
    QTest::newRow("exactly 1") << QStringList{"A1|B|1.00|1"} << "1.00" << "1.00";
    QTest::newRow("below 1") << QStringList{"A1|B|0.8|1"} << "0.80" << "0.80";
    QTest::newRow("1.5") << QStringList{"A1|B|1.5|1"} << "1.50" << "1.50";
    // Both B rows add up to 2.00, and the total over all of A1's rows is 2.50.
    QTest::newRow("two rows of B summed") << QStringList{"A1|B|1|1", "A1|C|0.5|1", "A1|B|1|1"} << "2.00" << "2.50";
    QTest::newRow("zero") << QStringList{"A1|B|0.00|1"} << "null" << "0.00";
    QTest::newRow("within tolerance of zero") << QStringList{"A1|B|0.00000005|1"} << "null" << "0.00";
    // Just above the tolerance the batch still counts as holding something, shown as "0.00" rather
    // than "null".
    QTest::newRow("just above tolerance") << QStringList{"A1|B|0.0000002|1"} << "0.00" << "0.00";
    // A negative batch counts as nothing left, but the item total keeps the sign.
    QTest::newRow("negative") << QStringList{"A1|B|-2|1"} << "null" << "-2.00";
    QTest::newRow("quarters") << QStringList{"A1|C|0.5|1", "A1|D|0.25|1"} << "null" << "0.75";
    // "a1" and "A2" rows are skipped, and "b" is not "B", so the batch gives "null" while the
    // "A1|b" row still makes the total 5.00.
    QTest::newRow("other item and case") << QStringList{"a1|B|5|1", "A2|B|5|1", "A1|b|5|1"} << "null" << "5.00";
}

void TstStock::sums()
{
    QFETCH(QStringList, batches);
    QFETCH(QString, batchQuantity);
    QFETCH(QString, itemTotal);
    test::Fixture fx;
    AddBatches(batches);
    QCOMPARE(BatchQuantity("A1", "B"), batchQuantity);
    QCOMPARE(ItemBatchTotal("A1"), itemTotal);
}

// Rows deleted or rewritten between calls: the look-ups still give the first-match answer.
void TstStock::lookupsFollowDeletedRows()
{
    test::Fixture fx;
    AddItem("A1");
    AddBatches({"A2|B|1|1", "A1|B|1|2", "A1|C|4|1", "A1|B|3|5"});
    QCOMPARE(FindFirstBatchRow("A1"), 2);
    // Row 2 (A1|B|1) is emptied and deleted, which moves A1|C up to row 2.
    QCOMPARE(TakeFromBatch("A1", "B", "1"), 1); // deletes row 2
    QCOMPARE(FindFirstBatchRow("A1"), 2);
    // The remaining B row holds 3, formatted with two decimals.
    QCOMPARE(BatchQuantity("A1", "B"), QStringLiteral("3.00"));
    // This draws 1 from the remaining B row, leaving 2.
    QCOMPARE(TakeFromBatch("A1", "B", "1"), 1);
    QCOMPARE(Batches(), (QStringList{"A2|B|1|1", "A1|C|4|1", "A1|B|2|5"}));
    // Renaming row 1's item makes it the first A1 row.
    G().data.batchSource->setCell(1, 1, "A1");
    QCOMPARE(FindFirstBatchRow("A1"), 1);
    RecalcItemStock("A1");
    // Quantity is 1 + 4 + 2 = 7.
    QCOMPARE(G().data.stockSource->cell(1, 3), QStringLiteral("7"));
    QCOMPARE(G().data.stockSource->cell(1, 5), QStringLiteral("2.14")); // (1 + 4 + 10) / 7
    // An empty batch books into the default batch as a new row with both values at two decimals.
    QCOMPARE(AddToBatch("A1", "", "2", "1"), 1);
    QCOMPARE(Batches().last(), QStringLiteral("A1|默认批号|2.00|1.00"));
}

QTEST_MAIN(TstStock)
#include "tst_stock.moc"
