// The stocktaking window driven through its controls: the lists by item number and by batch,
// counts confirmed and processed under a P number, the direct modification, the sheets.
#include "support/Fixture.h"
#include "support/books/PeerFile.h"
#include "support/books/Snapshot.h"

#include "core/books/Stock.h"
#include "core/frame/Modules.h"
#include "core/frame/Printout.h"
#include "core/state/Columns.h"
#include "movements/windows/StocktakingWindow.h"
#include "platform/print/Printing.h"
#include "platform/store/DataSource.h"
#include "platform/store/RecordStore.h"
#include "platform/store/Text.h"
#include "platform/store/UserAction.h"

#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

using namespace orv;

namespace {

// Expected user messages, compared with the entries the fixture records in fx.ui().messages:
// kMultiBatch appears when a count or direct modification by item number meets an item with more
// than one batch row (AB-7), kAskProcess is the question before processing with button 6, and
// kAskDirect is the question before a direct modification with button 2.
const QString kMultiBatch = QStringLiteral("该编号有多批号记录，无法直接修改！");
const QString kAskProcess = QStringLiteral("确定全部盘点并保存结果吗?");
const QString kAskDirect = QStringLiteral("直接修改数据将会直接修改库存数量! 此操作为不可逆,确定此操作吗?");

// A1 (原料/颜料, one batch), AB-7 (原料/溶剂, batches 2026-11 and 0501 priced apart from the
// item), C1 (成品, no batch row); the stocktaking counter at 3.
void Seed()
{
    Globals &g = G();
    // The category rows are appended in this order, which is why combo 1 later lists 全部类别, 原料, 成品
    // in exactly that order.
    for (const char *c : {"原料", "成品"}) test::Fixture::addRow(g.data.categorySource, {QString::fromUtf8(c)});
    // Each series row pairs a category with a series; picking 原料 in combo 1 later narrows combo 2
    // to 颜料 and 溶剂, in seeded order.
    test::Fixture::addRow(g.data.seriesSource, {"原料", "颜料"});
    test::Fixture::addRow(g.data.seriesSource, {"成品", "面漆"});
    test::Fixture::addRow(g.data.seriesSource, {"原料", "溶剂"});
    // The third cell is the item's book quantity and the fifth its unit price; the list shows them
    // as columns 4 and 7.
    test::Fixture::addRow(g.data.stockSource, {"A1", "原料", "30", "钛白粉", "2.00", "", "默认批号", "", "", "", "", "公斤", "颜料"});
    test::Fixture::addRow(g.data.stockSource, {"AB-7", "原料", "15", "甲苯", "3.00", "", "默认批号", "", "", "", "", "升", "溶剂"});
    // C1 has quantity 0 and no batch row, so a count or direct modification on it must create a
    // 默认批号 row at the item price 5.00.
    test::Fixture::addRow(g.data.stockSource, {"C1", "成品", "0", "白面漆", "5.00", "", "默认批号", "", "", "", "", "桶", "面漆"});
    test::Fixture::addRow(g.data.batchSource, {"A1", "默认批号", "30.00", "2.00"});
    // The AB-7 batch prices 2.80 and 3.40 differ from the item price 3.00, so the batch tests can
    // tell whether a batch was revalued at the item price.
    test::Fixture::addRow(g.data.batchSource, {"AB-7", "2026-11", "10.00", "2.80"});
    test::Fixture::addRow(g.data.batchSource, {"AB-7", "0501", "5.00", "3.40"});
    // With the counter at 3, the first processed run is numbered P05031500003 and leaves the
    // counter at 4; listing or printing alone leaves it at 3.
    g.data.settingsSource->setCell(1, SettingsCol::stocktakeCounter, "3");
    SetupPrinting();
}

// A shown StocktakingWindow whose controls are located by object name, so box(n), combo(n) and
// click(n) address the numbered edit boxes, combo boxes and push buttons.
struct Window {
    StocktakingWindow w;
    Window() { w.show(); }
    template <class T> T *get(const QString &name) const { return test::Find<T>(w, name); }
    QLineEdit *box(int n) const { return get<QLineEdit>(QStringLiteral("编辑框%1").arg(n)); }
    QComboBox *combo(int n) const { return get<QComboBox>(QStringLiteral("组合框%1").arg(n)); }
    QTreeWidget *lines() const { return get<QTreeWidget>(QStringLiteral("框")); }
    void click(int n) const { get<QPushButton>(QStringLiteral("按钮%1").arg(n))->click(); }
    // setCurrentIndex alone does not emit activated, which Qt emits only on user interaction, so
    // it is emitted by hand to make the window react as it would to a real pick. A failed QVERIFY2
    // here returns from this helper only.
    void pick(int n, const QString &text) const
    {
        const int i = combo(n)->findText(text);
        QVERIFY2(i >= 0, qPrintable(text));
        combo(n)->setCurrentIndex(i);
        emit combo(n)->activated(i);
    }
    // Combo 3 chooses the mode and button 1 lists; the list is not refreshed by the pick alone.
    void list(const QString &mode) const
    {
        pick(3, mode);
        click(1);
    }
    // findItems matches column 0, the line key, exactly; the first hit becomes current, which
    // fills the edit boxes.
    void select(const QString &key) const
    {
        const auto hits = lines()->findItems(key, Qt::MatchExactly);
        QVERIFY2(!hits.isEmpty(), qPrintable(key));
        lines()->setCurrentItem(hits.first());
    }
    // Quantity goes into box 2 and the remark into box 8, then button 3 records the count on the
    // selected line; an empty quantity takes the line back to uncounted.
    void count(const QString &key, const QString &quantity, const QString &remark = {}) const
    {
        select(key);
        box(2)->setText(quantity);
        box(8)->setText(remark);
        click(3);
    }
    // Returns the first nine columns of the line: key, name, category, series, book quantity,
    // counted quantity, difference, unit price, remark. It returns an empty list when the key is
    // absent, so a following at() fails the test.
    QStringList row(const QString &key) const
    {
        QStringList out;
        const auto hits = lines()->findItems(key, Qt::MatchExactly);
        if (!hits.isEmpty())
            for (int c = 0; c < 9; ++c) out << hits.first()->text(c);
        return out;
    }
    QStringList keys() const
    {
        QStringList out;
        // Keys in display order, which lets tests check both the filtering and the ordering of
        // lines.
        for (int i = 0; i < lines()->topLevelItemCount(); ++i) out << lines()->topLevelItem(i)->text(0);
        return out;
    }
};

// DataSource rows and columns are 1-based; each row is joined with '|' so a whole record can be
// compared against strings such as "A1|默认批号|30.00|2.00".
QStringList Rows(const DataSource *s)
{
    QStringList out;
    for (int r = 1; r <= s->rowCount(); ++r) {
        QStringList row;
        for (int c = 1; c <= s->columnCount(); ++c) row << s->cell(r, c);
        out << row.join('|');
    }
    return out;
}

// Looks up the first stock row whose column 1 equals the item number and returns the requested
// column.
QString Stock(const QString &item, int col) { return G().data.stockSource->cell(G().data.stockSource->findFirst(1, item), col); }

QString PrintedText(const QString &pdf)
{
    QProcess p;
    // -layout keeps the sheet's column arrangement and "-" sends the text to standard output
    // instead of a file.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    // Returns an empty string if pdftotext does not finish within 30 seconds, so the later
    // contains() checks fail.
    if (!p.waitForFinished(30000)) return QString();
    // NFKC folds compatibility forms such as full-width characters, so the contains() checks match
    // the plain strings used below.
    return QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
}

} // namespace

// Each slot builds its own test::Fixture and calls Seed, so no slot depends on data left by
// another.
class TstStocktaking : public QObject {
    Q_OBJECT
private slots:
    void opensAndFilters();
    void countByItem();
    void countByBatch_data();
    void countByBatch();
    void refusedProcessingWritesNothing();
    void countOverALaterBookingRefused();
    void unnamedBatchCountOverALaterBookingRefused_data();
    void unnamedBatchCountOverALaterBookingRefused();
    void directModification_data();
    void directModification();
    void printList();
};

void TstStocktaking::opensAndFilters()
{
    test::Fixture fx;
    Seed();
    RegisterMovementModules();
    // Opening through the module registry checks the registered window: its size, its default
    // mode, and that it lists all three items at creation.
    QPointer<QWidget> opened = Modules::Open(ModuleId::Stocktaking, nullptr, false);
    auto *w = qobject_cast<StocktakingWindow *>(opened.data());
    QVERIFY(w);
    QCOMPARE(w->size(), QSize(800, 570));
    auto *mode = w->findChild<QComboBox *>(QStringLiteral("组合框3"));
    QCOMPARE(mode->currentText(), QStringLiteral("按编号盘点"));
    QCOMPARE(w->findChild<QTreeWidget *>(QStringLiteral("框"))->topLevelItemCount(), 3); // listed at creation
    QCOMPARE(w->findChild<QLineEdit *>(QStringLiteral("编辑框10"))->text(), QString()); // no totals yet
    // The window is destroyed on close; QTRY_VERIFY keeps processing events until the QPointer
    // clears.
    opened->close();
    QTRY_VERIFY(opened.isNull());

    Window s;
    QStringList categories;
    for (int i = 0; i < s.combo(1)->count(); ++i) categories << s.combo(1)->itemText(i);
    QCOMPARE(categories, QStringList({"全部类别", "原料", "成品"}));
    // The category pick refills the series combo but leaves the listed lines alone, as the next
    // check shows.
    s.pick(1, "原料");
    QStringList series;
    for (int i = 0; i < s.combo(2)->count(); ++i) series << s.combo(2)->itemText(i);
    QCOMPARE(series, QStringList({"全部系列", "颜料", "溶剂"}));
    QCOMPARE(s.keys(), QStringList({"A1", "AB-7", "C1"})); // the list waits for 清单列表
    s.pick(2, "溶剂");
    // Listing with series 溶剂 keeps only AB-7; totals follow as box 10 = 15.00 for quantity and box
    // 9 = 15 × 3.00 = 45.00 for value.
    s.click(1);
    QCOMPARE(s.keys(), QStringList{"AB-7"});
    QCOMPARE(s.row("AB-7"), QStringList({"AB-7", "甲苯", "原料", "溶剂", "15", "", "", "3.00", ""}));
    QCOMPARE(s.box(10)->text(), QStringLiteral("15.00"));
    QCOMPARE(s.box(9)->text(), QStringLiteral("45.00"));
    // Selecting a line fills box 1 with the item number, box 3 with the name, box 4 with the unit,
    // and presets box 2 with the book quantity.
    s.select("AB-7");
    QCOMPARE(s.box(1)->text(), QStringLiteral("AB-7"));
    QCOMPARE(s.box(3)->text(), QStringLiteral("甲苯"));
    QCOMPARE(s.box(2)->text(), QStringLiteral("15"));
    QCOMPARE(s.box(4)->text(), QStringLiteral("升"));

    // A mode pick empties the list and the boxes and resets both filters.
    s.pick(3, "按批号盘点");
    QCOMPARE(s.lines()->topLevelItemCount(), 0);
    QCOMPARE(s.combo(1)->currentText(), QStringLiteral("全部类别"));
    QCOMPARE(s.combo(2)->currentText(), QStringLiteral("全部系列"));
    QCOMPARE(s.box(1)->text(), QString());
    s.click(1);
    // By batch, each batch row gives one line keyed item-batch, with its quantity shown to two
    // decimals.
    QCOMPARE(s.keys(), QStringList({"A1-默认批号", "AB-7-2026-11", "AB-7-0501"}));
    QCOMPARE(s.row("AB-7-0501").at(4), QStringLiteral("5.00"));
    s.select("AB-7-0501");
    // The item number comes back as AB-7, not AB, even though the item number itself holds a
    // hyphen.
    QCOMPARE(s.box(1)->text(), QStringLiteral("AB-7"));
}

// By item number: a zero count sets the one batch to 0.00; a multi-batch item is refused; an
// item without batch row gets its default batch; an empty box leaves a line uncounted.
void TstStocktaking::countByItem()
{
    test::Fixture fx;
    Seed();
    Window s;
    s.list("按编号盘点");
    // AB-7 has two batch rows, so the count is refused with kMultiBatch and the counted column
    // stays empty.
    s.count("AB-7", "12");
    QCOMPARE(fx.ui().messages, QStringList{kMultiBatch});
    QCOMPARE(s.row("AB-7").at(5), QString());
    // An empty box takes a counted line back to uncounted; "0" counts zero.
    s.count("A1", "5");
    // With book quantity 30, counting 5 gives difference 5 − 30 = −25.00.
    QCOMPARE(s.row("A1").mid(5, 2), QStringList({"5.00", "-25.00"}));
    s.count("A1", "");
    QCOMPARE(s.row("A1").mid(5, 2), QStringList({"", ""}));
    s.count("A1", "0", "受潮报废");
    QCOMPARE(s.row("A1").mid(4), QStringList({"30", "0.00", "-30.00", "2.00", "受潮报废"}));
    s.count("C1", "4");
    // C1's book quantity is 0, so its difference equals the count, 4.00.
    QCOMPARE(s.row("C1").mid(5, 2), QStringList({"4.00", "4.00"}));
    // A non-numeric quantity is refused with the incomplete-record message and the earlier count
    // 4.00 stays.
    s.count("C1", "x4");
    QCOMPARE(fx.ui().messages.last(), QStringLiteral("记录填写不完全!"));
    QCOMPARE(s.row("C1").at(5), QStringLiteral("4.00"));

    // With no queued answer the question counts as confirmed. Processing writes one stocktake
    // record per counted line only, so uncounted AB-7 is absent.
    s.click(6);
    QCOMPARE(fx.ui().messages.last(), kAskProcess);
    QCOMPARE(Rows(G().data.stocktakeSource), QStringList({"P05031500003|2005年3月15日|A1|0.00|-30.00|受潮报废",
                                                     "P05031500003|2005年3月15日|C1|4.00|4.00|"}));
    // A1's only batch is set to 0.00; C1 gets a new 默认批号 row, appended last, at the item price
    // 5.00.
    QCOMPARE(Rows(G().data.batchSource), QStringList({"A1|默认批号|0.00|2.00", "AB-7|2026-11|10.00|2.80",
                                                 "AB-7|0501|5.00|3.40", "C1|默认批号|4.00|5.00"}));
    QCOMPARE(Stock("A1", StockCol::quantity), QStringLiteral("0"));
    QCOMPARE(Stock("C1", StockCol::quantity), QStringLiteral("4"));
    QCOMPARE(Stock("C1", StockCol::unitPrice), QStringLiteral("5.00"));
    // After a run the counter has advanced, the list is emptied and the progress bar is reset to
    // 0.
    QCOMPARE(G().data.settingsSource->cell(1, SettingsCol::stocktakeCounter), QStringLiteral("4"));
    QCOMPARE(s.lines()->topLevelItemCount(), 0);
    QCOMPARE(s.get<QProgressBar>("进度条1")->value(), 0);

    // The sheet of the run carries its number and the counted lines only.
    const QString pdf = fx.path("count.pdf");
    // Processing leaves its sheet in printSource. There −60 is the value difference −30 × 2.00;
    // uncounted AB-7 (甲苯) is left out.
    QVERIFY(PrintSheetToPdf(G().data.printSource, pdf));
    const QString printed = PrintedText(pdf);
    for (const QString &t : {QStringLiteral("P05031500003"), QStringLiteral("2005年3月15日"), QStringLiteral("受潮报废"),
                             QStringLiteral("白面漆"), QStringLiteral("-30.00"), QStringLiteral("-60")})
        QVERIFY2(printed.contains(t), qPrintable(t + " missing in:\n" + printed));
    QVERIFY(!printed.contains(QStringLiteral("甲苯")));
    // The counter-signature label follows the lines: with two lines it sits in row 6, with three
    // lines (printList) in row 7.
    QCOMPARE(G().data.printSource->cell(6, 1), QStringLiteral("盘点人："));

    // A second run the same day gets the next number.
    s.list("按编号盘点");
    s.count("A1", "1");
    s.click(6);
    // Rows 1 and 2 belong to the first run, so the third record carries the next number, ending in
    // 00004.
    QCOMPARE(G().data.stocktakeSource->cell(3, StocktakeCol::slipNumber), QStringLiteral("P05031500004"));
}

// By batch, item and batch numbers holding "-" are counted under their own batch; the batch is
// revalued at the item's price only with the price right.
void TstStocktaking::countByBatch_data()
{
    // 1 grants the price right, 0 withholds it; the expected batch row shows whether the batch
    // price became the item's 3.00 or stayed at 2.80.
    QTest::addColumn<int>("priceRight");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("batch"); // the counted row after processing
    QTest::newRow("price right") << 1 << "8" << "AB-7|2026-11|8.00|3.00";
    QTest::newRow("no price right") << 0 << "8" << "AB-7|2026-11|8.00|2.80";
    QTest::newRow("zero count") << 1 << "0" << "AB-7|2026-11|0.00|3.00";
}

void TstStocktaking::countByBatch()
{
    QFETCH(int, priceRight);
    QFETCH(QString, count);
    test::Fixture fx;
    Seed();
    G().session.currentUser.priceRight = priceRight;
    Window s;
    s.list("按批号盘点");
    // Without the price right the unit-price column 7 is hidden.
    QCOMPARE(s.lines()->isColumnHidden(7), priceRight != 1);
    s.count("AB-7-2026-11", count);
    s.click(6);
    QCOMPARE(G().data.stocktakeSource->rowCount(), 1);
    // The record's count key is the line key, item and batch joined by a hyphen.
    QCOMPARE(G().data.stocktakeSource->cell(1, StocktakeCol::countKey), QStringLiteral("AB-7-2026-11"));
    QTEST(Rows(G().data.batchSource).at(1), "batch");
    QCOMPARE(Rows(G().data.batchSource).at(2), QStringLiteral("AB-7|0501|5.00|3.40"));
    // The item quantity is the count plus the untouched 0501 batch: 8 + 5 = 13 and 0 + 5 = 5.
    QCOMPARE(Stock("AB-7", StockCol::quantity), Plain(ToNumber(count) + 5));
}

// A batch removed since listing refuses the whole count: no record, no batch, no number.
void TstStocktaking::refusedProcessingWritesNothing()
{
    test::Fixture fx;
    Seed();
    Window s;
    s.list("按批号盘点");
    s.count("A1-默认批号", "29");
    s.count("AB-7-0501", "4");
    // Row 3 is AB-7|0501; removing it after listing makes that counted line stale.
    G().data.batchSource->deleteRows(3, 1);
    // Comparing the record files before and after shows that the valid A1 count is not written
    // either.
    const QStringList before = test::RecordFilesSnapshot();
    s.click(6);
    QCOMPARE(fx.ui().messages, QStringList({kAskProcess, "盘点编号 AB-7-0501：该批号记录已不存在，盘点未处理！"}));
    QCOMPARE(test::RecordFilesSnapshot(), before);
    // The lines stay listed so they can be corrected and processed again.
    QCOMPARE(s.lines()->topLevelItemCount(), 3);

    // Cancel on the question changes nothing either.
    fx.ui().answers << 1;
    s.click(6);
    QCOMPARE(test::RecordFilesSnapshot(), before);
}

// Listed and counted; a stock-in window then books 6 into A1: processing refuses the stale count
// and says so; listed again, the count is booked over the new quantity.
void TstStocktaking::countOverALaterBookingRefused()
{
    test::Fixture fx;
    Seed();
    Window s;
    s.list("按编号盘点");
    s.count("A1", "29");
    {
        // The UserAction groups the batch and stock writes of a stock-in of 6 at 2 into A1,
        // standing in for another window; commit writes them.
        UserAction stockIn({G().data.batchSource, G().data.stockSource});
        AddToBatch("A1", "默认批号", "6", "2");
        RecalcItemStock("A1");
        QVERIFY(stockIn.commit());
    }
    const QStringList before = test::RecordFilesSnapshot();
    s.click(6);
    // The refusal names the line and its book quantity as listed and as now, 30 and 36.
    QCOMPARE(fx.ui().messages, QStringList({kAskProcess, "盘点编号 A1：库存数量已由 30 变为 36，请重新清单列表后再盘点！"}));
    QCOMPARE(test::RecordFilesSnapshot(), before);

    s.list("按编号盘点");
    QCOMPARE(s.row("A1").at(4), QStringLiteral("36"));
    s.count("A1", "35");
    s.click(6);
    // The refused run did not use the counter, so this run still gets 00003; its difference is 35
    // − 36 = −1.00.
    QCOMPARE(Rows(G().data.stocktakeSource), QStringList{"P05031500003|2005年3月15日|A1|35.00|-1.00|"});
    QCOMPARE(Stock("A1", StockCol::quantity), QStringLiteral("35"));
}

// U1 holds a batch stored without a number (10 at 2.00) beside 默认批号 (20 at 3.00). The U1-
// line is counted; 5 at 3.00 then come into 默认批号 from another window or workstation. The
// count is booked on 默认批号, so that is the row whose change refuses it; listed again, it is
// booked over the new quantity and the unnamed row stays as it was.
void TstStocktaking::unnamedBatchCountOverALaterBookingRefused_data()
{
    QTest::addColumn<bool>("otherWorkstation");
    QTest::newRow("another window") << false;
    QTest::newRow("another workstation") << true;
}

void TstStocktaking::unnamedBatchCountOverALaterBookingRefused()
{
    QFETCH(bool, otherWorkstation);
    test::Fixture fx;
    Seed();
    Globals &g = G();
    // U1's unit price 2.67 matches its batches: (10 × 2.00 + 20 × 3.00) / 30 = 80 / 30.
    test::Fixture::addRow(g.data.stockSource, {"U1", "原料", "30", "钛白粉", "2.67", "", "默认批号", "", "", "", "", "公斤", "颜料"});
    test::Fixture::addRow(g.data.batchSource, {"U1", "", "10.00", "2.00"});
    test::Fixture::addRow(g.data.batchSource, {"U1", "默认批号", "20.00", "3.00"});
    // The books of U1: its batches, its quantity and unit price, its stock value.
    auto books = [&g] {
        QStringList out;
        double value = 0;
        for (const KeyRow &r : g.data.batchSource->rowsWhere(BatchCol::itemNumber, "U1")) {
            out << r.cell(BatchCol::batchNumber) + "|" + r.cell(BatchCol::quantity) + "|" + r.cell(BatchCol::unitPrice);
            value += ToNumber(r.cell(BatchCol::quantity)) * ToNumber(r.cell(BatchCol::unitPrice));
        }
        return out << Stock("U1", StockCol::quantity) << Stock("U1", StockCol::unitPrice) << Fixed2(value);
    };
    QCOMPARE(books(), QStringList({"|10.00|2.00", "默认批号|20.00|3.00", "30", "2.67", "80.00"}));

    Window s;
    s.list("按批号盘点");
    // The unnamed batch lists under key "U1-" with quantity 10.00 and the item price 2.67 in the
    // price column, not the batch's 2.00.
    QCOMPARE(s.row("U1-").mid(4, 4), QStringList({"10.00", "", "", "2.67"}));
    s.count("U1-", "15");
    if (otherWorkstation) {
        // The seeded rows are first written to the record files so that the peer's SQL updates
        // apply to them.
        QVERIFY(RecordStore::CommitAll()); // the seeded rows, written outside a user action
        // The peer writes what the other branch computes: 20 + 5 = 25 at 3, and the stock 35 at 95
        // / 35 ≈ 2.71.
        test::PeerExec(fx.path("lib/批号库.edb"),
                       "UPDATE data SET quantity='25.00', unitPrice='3' WHERE itemNumber='U1' AND batchNumber='默认批号'");
        test::PeerExec(fx.path("lib/库存库.edb"), "UPDATE data SET 数量='35', 单价='2.71' WHERE 库存编号='U1'");
        RecordStore::NoteUserAction();
    } else {
        UserAction stockIn({g.data.batchSource, g.data.stockSource});
        AddToBatch("U1", "默认批号", "5", "3");
        RecalcItemStock("U1");
        QVERIFY(stockIn.commit());
    }
    // Value after receipt: 10 × 2.00 + 25 × 3 = 95.00.
    const QStringList received{"|10.00|2.00", "默认批号|25.00|3", "35", "2.71", "95.00"};
    const QStringList before = test::RecordFilesSnapshot();
    QCOMPARE(books(), received);
    s.click(6);
    QCOMPARE(fx.ui().messages,
             QStringList({kAskProcess, "盘点编号 U1-（计入默认批号）：库存数量已由 20.00 变为 25.00，请重新清单列表后再盘点！"}));
    QCOMPARE(test::RecordFilesSnapshot(), before);
    QCOMPARE(books(), received);

    s.list("按批号盘点");
    QCOMPARE(s.row("U1-默认批号").mid(4, 4), QStringList({"25.00", "", "", "2.71"}));
    // A direct modification of 默认批号 in this window is what the U1- count is then booked over.
    s.select("U1-默认批号");
    s.box(2)->setText("24");
    // Messages 3 and 4 are the direct-modification question and its confirmation; this sets 默认批号
    // to 24.
    s.click(2);
    QCOMPARE(fx.ui().messages.mid(2), QStringList({kAskDirect, "该批号库存数量已经刷新！"}));
    s.count("U1-", "15");
    s.click(6);
    // Five messages means processing added only its question: the direct modification in this
    // window does not make the count stale.
    QCOMPARE(fx.ui().messages.size(), 5);
    // The difference uses the U1- line's book quantity: 15 − 10 = 5.00.
    QCOMPARE(Rows(g.data.stocktakeSource), QStringList{"P05031500003|2005年3月15日|U1-|15.00|5.00|"});
    // 默认批号 takes the count at the listed unit price; the unnamed row keeps its 10 at 2.00.
    QCOMPARE(books(), QStringList({"|10.00|2.00", "默认批号|15.00|2.71", "25", "2.43", "60.65"}));
    QCOMPARE(Rows(g.data.batchSource).mid(0, 3), QStringList({"A1|默认批号|30.00|2.00", "AB-7|2026-11|10.00|2.80",
                                                            "AB-7|0501|5.00|3.40"}));
}

void TstStocktaking::directModification_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("message"); // after the question; "" for none
    QTest::addColumn<QStringList>("batches");
    QTest::addColumn<QString>("book"); // the line's book quantity after

    const QStringList seeded{"A1|默认批号|30.00|2.00", "AB-7|2026-11|10.00|2.80", "AB-7|0501|5.00|3.40"};
    // Answer 0 confirms and 1 cancels; book is column 4 of the line after the call, reformatted to
    // two decimals only when the modification went through.
    QTest::newRow("by item") << "按编号盘点" << "A1" << "27.5" << 0 << "该编号库存数量已经刷新！"
                             << QStringList{"A1|默认批号|27.50|2.00", seeded[1], seeded[2]} << "27.50";
    QTest::newRow("by item, zero") << "按编号盘点" << "A1" << "0" << 0 << "该编号库存数量已经刷新！"
                                   << QStringList{"A1|默认批号|0.00|2.00", seeded[1], seeded[2]} << "0.00";
    QTest::newRow("by item, no batch row") << "按编号盘点" << "C1" << "2" << 0 << "该编号库存数量已经刷新！"
                                           << seeded + QStringList{"C1|默认批号|2.00|5.00"} << "2.00";
    // The multi-batch item is refused after the question, leaving the batches and the unformatted
    // book "15" unchanged.
    QTest::newRow("by item, multi-batch") << "按编号盘点" << "AB-7" << "2" << 0 << kMultiBatch << seeded << "15";
    QTest::newRow("by batch") << "按批号盘点" << "AB-7-0501" << "6" << 0 << "该批号库存数量已经刷新！"
                              << QStringList{seeded[0], seeded[1], "AB-7|0501|6.00|3.40"} << "6.00";
    QTest::newRow("cancelled") << "按批号盘点" << "AB-7-0501" << "6" << 1 << "" << seeded << "5.00";
    // A negative quantity is refused with the same message as a non-numeric one.
    QTest::newRow("not a number") << "按批号盘点" << "AB-7-0501" << "-6" << 0 << "记录填写不完全!" << seeded << "5.00";
}

void TstStocktaking::directModification()
{
    QFETCH(QString, mode);
    QFETCH(QString, key);
    QFETCH(int, answer);
    QFETCH(QString, message);
    test::Fixture fx;
    Seed();
    Window s;
    s.list(mode);
    s.select(key);
    QFETCH(QString, quantity);
    s.box(2)->setText(quantity);
    fx.ui().answers << answer;
    s.click(2);
    const QStringList shown = message.isEmpty() ? QStringList{kAskDirect} : QStringList{kAskDirect, message};
    QCOMPARE(fx.ui().messages, shown);
    QTEST(Rows(G().data.batchSource), "batches");
    QTEST(s.row(key).at(4), "book");
    // A direct modification never writes a stocktake record or advances the counter, whether it
    // succeeds or not.
    QCOMPARE(G().data.stocktakeSource->rowCount(), 0);
    QCOMPARE(G().data.settingsSource->cell(1, SettingsCol::stocktakeCounter), QStringLiteral("3"));
}

// The list printout: every line, uncounted ones with 0.00, under the number the next run gets.
void TstStocktaking::printList()
{
    test::Fixture fx;
    Seed();
    Window s;
    s.list("按批号盘点");
    s.count("AB-7-0501", "4.5", "少一桶");
    // Button 4 builds the list sheet; it writes no record and leaves the counter at 3, yet the
    // sheet shows the number the next run will get.
    s.click(4);
    const QString pdf = fx.path("list.pdf");
    QVERIFY(PrintSheetToPdf(G().data.printSource, pdf));
    const QString printed = PrintedText(pdf);
    for (const QString &t : {QStringLiteral("P05031500003"), QStringLiteral("全部类别"), QStringLiteral("A1-默认批号"),
                             QStringLiteral("AB-7-2026-11"), QStringLiteral("少一桶"), QStringLiteral("-1.5")})
        QVERIFY2(printed.contains(t), qPrintable(t + " missing in:\n" + printed));
    const DataSource *sheet = G().data.printSource;
    // Row 4 holds the first line, A1-默认批号: uncounted, it prints 0.00 counted, 0.00 difference and
    // value 0.
    QCOMPARE(QStringList({sheet->cell(4, 3), sheet->cell(4, 4), sheet->cell(4, 5), sheet->cell(4, 6)}),
             QStringList({"30.00", "0.00", "0.00", "0"}));
    // The third line lands in row 6: 4.5 − 5.00 = −0.50, valued at the item price 3.00 rather than
    // the batch's 3.40.
    QCOMPARE(sheet->cell(6, 5), QStringLiteral("-0.50"));
    QCOMPARE(sheet->cell(6, 6), QStringLiteral("-1.5")); // -0.50 x 3.00
    // Column 8 of row 6 belongs to a merge starting at column 7, two columns wide and one row
    // high, which holds the remark.
    QCOMPARE(sheet->sheet().mergeAt(6, 8), QRect(7, 6, 2, 1));
    QCOMPARE(sheet->cell(7, 1), QStringLiteral("盘点人："));
    QCOMPARE(G().data.settingsSource->cell(1, SettingsCol::stocktakeCounter), QStringLiteral("3"));
    QCOMPARE(G().data.stocktakeSource->rowCount(), 0);
}

QTEST_MAIN(TstStocktaking)
#include "tst_stocktaking.moc"
