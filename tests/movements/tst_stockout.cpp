// The stock-out window and the requisition picker driven through their controls.
#include "support/Fixture.h"
#include "support/books/PeerFile.h"
#include "support/books/Snapshot.h"

#include "core/books/Stock.h"
#include "core/frame/ItemForms.h"
#include "core/frame/Modules.h"
#include "core/frame/Printout.h"
#include "core/state/Columns.h"
#include "core/state/Installation.h"
#include "movements/books/StockIn.h"
#include "movements/books/Workshop.h"
#include "movements/windows/PickerWindow.h"
#include "movements/windows/StockOutWindow.h"
#include "platform/print/Printing.h"
#include "platform/store/DataSource.h"
#include "platform/store/RecordStore.h"
#include "platform/store/Text.h"
#include "platform/store/UserAction.h"

#include <QComboBox>
#include <QDir>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

using namespace orv;

namespace {

const QString kCustomer = QStringLiteral("宏达涂料");
const QString kSupplier = QStringLiteral("华东化工");
const QString kWorkshop = QStringLiteral("一车间");
const QString kCompany = QStringLiteral("东方精细化工厂");
const QString kAuto = QStringLiteral("< 自动批号 >");
const QString kFifo = QStringLiteral("< 先进先出 >");
const QString kIncomplete = QStringLiteral("记录未填写完全!");
const QString kConfirm = QStringLiteral("是否确认全部出库并保存记录?");

// Items A1 (25 per drum, price 2.57), B2 (no package size, one batch of 100 at 10) and C3 (no
// batches); a customer, a supplier, a partner of both kinds, two workshops; the counter at 4.
// A1's batches are the test's own ("item|batch|quantity|price").
void Seed(const QStringList &batches = {"A1|B1|60|2", "A1|B2|80|3"})
{
    Globals &g = G();
    test::Fixture::addRow(g.data.stockSource, {"A1", "原料", "140", "钛白粉", "2.57", "", "默认批号", "", "25", "", "桶", "公斤"});
    test::Fixture::addRow(g.data.stockSource, {"B2", "成品", "100", "白色面漆", "10.00", "", "默认批号", "", "", "", "", "公斤"});
    test::Fixture::addRow(g.data.stockSource, {"C3", "原料", "0", "消泡剂", "0.00", "", "默认批号", "", "", "", "", "公斤"});
    test::Fixture::addRow(g.data.batchSource, {"B2", "默认批号", "100", "10"});
    for (const QString &b : batches) test::Fixture::addRow(g.data.batchSource, b.split('|'));
    test::Fixture::addRow(g.data.customerSource, {kCustomer, "直接客户"});
    test::Fixture::addRow(g.data.customerSource, {kSupplier, "供应商"});
    test::Fixture::addRow(g.data.customerSource, {"联合化学", "客户/供应"});
    test::Fixture::addRow(g.data.workshopSource, {kWorkshop});
    test::Fixture::addRow(g.data.workshopSource, {"二车间"});
    g.data.settingsSource->setCell(1, SettingsCol::companyName, kCompany);
    g.data.settingsSource->setCell(1, SettingsCol::stockOutCounter, "4");
    RecordStore::CommitAll();
    SetupPrinting();
}

// The window and its controls, by their names.
struct Slip {
    StockOutWindow w;
    Slip() { w.show(); }
    template <class T> T *get(const QString &name) const { return test::Find<T>(w, name); }
    QLineEdit *box(int n) const { return get<QLineEdit>(QStringLiteral("编辑框%1").arg(n)); }
    QString label(int n) const { return get<QLabel>(QStringLiteral("标签%1").arg(n))->text(); }
    QTreeWidget *lines() const { return get<QTreeWidget>(QStringLiteral("框")); }
    QTreeWidget *tree() const { return get<QTreeWidget>(QStringLiteral("树")); }
    QComboBox *combo(int n) const { return get<QComboBox>(QStringLiteral("组合框%1").arg(n)); }
    QPushButton *button(const QString &name) const { return get<QPushButton>(name); }
    void click(int n) const { button(QStringLiteral("按钮%1").arg(n))->click(); }
    void process() const { button(QStringLiteral("出库操作按钮"))->click(); }

    void mode(int index) const
    {
        combo(3)->setCurrentIndex(index);
        emit combo(3)->activated(index);
    }
    void target(const QString &name) const
    {
        const auto hits = tree()->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
        QVERIFY2(!hits.isEmpty(), qPrintable(name));
        tree()->setCurrentItem(hits.first());
    }
    void header(int modeIndex, const QString &to, const QString &voucher = QStringLiteral("V-1")) const
    {
        mode(modeIndex);
        target(to);
        box(9)->setText(voucher);
    }
    // Types an item number and leaves the box, as the user does.
    void number(const QString &itemNumber) const
    {
        box(2)->setText(itemNumber);
        QFocusEvent out(QEvent::FocusOut);
        QCoreApplication::sendEvent(box(2), &out);
    }
    void batch(const QString &text) const
    {
        const int i = combo(1)->findText(text);
        QVERIFY2(i >= 0, qPrintable(text));
        combo(1)->setCurrentIndex(i);
        emit combo(1)->activated(i);
    }
    // A line: item, quantity, batch choice (entry 0 when empty), price typed (kept when empty).
    void line(const QString &item, const QString &quantity, const QString &batchText = {}, const QString &price = {}) const
    {
        number(item);
        if (!batchText.isEmpty()) batch(batchText);
        if (!price.isEmpty()) box(8)->setText(price);
        box(3)->setText(quantity);
        click(44);
    }
    QStringList row(int i) const
    {
        QStringList out;
        if (const QTreeWidgetItem *l = lines()->topLevelItem(i))
            for (int c = 0; c < 8; ++c) out << l->text(c);
        return out;
    }
    // "quantity|packages|batch" of every line.
    QStringList brief() const
    {
        QStringList out;
        for (int i = 0; i < lines()->topLevelItemCount(); ++i) {
            const QStringList r = row(i);
            out << QStringList{r[2], r[4], r[5]}.join('|');
        }
        return out;
    }
};

QStringList Batches() { return test::Rows(G().data.batchSource, 3); }
QString Stock(const QString &item, int col) { return G().data.stockSource->cell(G().data.stockSource->findFirst(1, item), col); }
QString Partner(const QString &name, int col) { return G().data.customerSource->cell(G().data.customerSource->findFirst(1, name), col); }
QString Counter() { return G().data.settingsSource->cell(1, SettingsCol::stockOutCounter); }

// Texts of the printout as pdftotext reads them.
// The text of a printout as laid out on the page, or with "-raw" in drawing order.
QString PrintedText(const QString &pdf, const QString &order = QStringLiteral("-layout"))
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {order, pdf, QStringLiteral("-")});
    if (!p.waitForFinished(30000)) return QString();
    return QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
}

// Picks the line of a production batch in the modal requisition picker.
std::function<void(QWidget *)> PickRequisition(const QString &batch)
{
    return [batch](QWidget *w) {
        auto *list = w->findChild<QTreeWidget *>(QStringLiteral("框"));
        const auto hits = list->findItems(batch, Qt::MatchExactly);
        QVERIFY2(!hits.isEmpty(), qPrintable(batch));
        list->setCurrentItem(hits.first());
        w->findChild<QPushButton *>(QStringLiteral("按钮1"))->click();
    };
}

// A sale of 10 A1 from batch B1 and 10 B2 from the default batch (slip C05031500004), called up
// again for reversal.
void SellTwoLinesThenCallUp(Slip &s, ScriptedUi &ui)
{
    s.header(1, kCustomer, "XS-1");
    s.line("A1", "10", "B1", "5");
    s.line("B2", "10", {}, "12");
    s.process();
    ui.inputs << QStringLiteral("C05031500004");
    s.click(4);
}

} // namespace

class TstStockOut : public QObject {
    Q_OBJECT
public:
    static void initMain() { test::ServePeerWriteIfAsked(); }

private slots:
    void opensFromModuleMenu();
    void modes_data();
    void modes();
    void lookUpAndBatchChoice();
    void refusedEntries_data();
    void refusedEntries();
    void fifoSplit_data();
    void fifoSplit();
    void automaticBatches_data();
    void automaticBatches();
    void saleReversedOnce();
    void longRemarkPrintsWhole();
    void productionByRequisition();
    void looseIssueAndCancelledPick();
    void picker();
    void pickerClosedReturnsToTheWindow_data();
    void pickerClosedReturnsToTheWindow();
    void shortageBooksNothing();
    void processingRefused_data();
    void processingRefused();
    void numbersNeverShared();
    void withoutPriceRight();
    void totalsAndPackages();
    void reversalEndsWithNewLines();
    void saleAndReversalLeaveTheBooks_data();
    void saleAndReversalLeaveTheBooks();
    void reversedOnceWhateverBetween();
    void wholePackagesLeaveReversal();
    void reversalOfDeletedItem();
    void workshopIssueReversedAfterItsReturn();
    void partialReversalAsked();
    void reversedElsewhereNotCounted_data();
    void reversedElsewhereNotCounted();
    void requisitionEndsWithItsLines_data();
    void requisitionEndsWithItsLines();
    void requisitionIssuedElsewhere();
    void keyboardEntry();
    void demonstrationRequisition();
};

void TstStockOut::opensFromModuleMenu()
{
    test::Fixture fx;
    Seed();
    RegisterMovementModules();
    QPointer<QWidget> w = Modules::Open(ModuleId::StockOut, nullptr, false);
    QVERIFY(qobject_cast<StockOutWindow *>(w.data()));
    QCOMPARE(w->size(), QSize(800, 570));
    QVERIFY(w->windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(w->findChild<QLabel *>(QStringLiteral("标签9"))->text(), QStringLiteral("C05031500004"));
    QCOMPARE(w->findChild<QComboBox *>(QStringLiteral("组合框3"))->currentIndex(), -1);
    QVERIFY(w->findChild<QPushButton *>(QStringLiteral("按钮1"))->isVisible());
    w->findChild<QToolButton *>(QStringLiteral("图形按钮2"))->click();
    QTRY_VERIFY(w.isNull());
}

void TstStockOut::modes_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("root");
    QTest::addColumn<QStringList>("targets");

    QTest::newRow("production") << 0 << "车间列表" << QStringList{kWorkshop, "二车间"};
    QTest::newRow("sale") << 1 << "客户列表" << QStringList{kCustomer, "联合化学"};
    QTest::newRow("purchase return") << 2 << "供应商列表" << QStringList{kSupplier, "联合化学"};
    QTest::newRow("workshop, not production") << 3 << "车间列表" << QStringList{kWorkshop, "二车间"};
    QTest::newRow("other") << 4 << "全部客户列表" << QStringList{kCustomer, kSupplier, "联合化学"};
}

void TstStockOut::modes()
{
    QFETCH(int, mode);
    QFETCH(QString, root);
    QFETCH(QStringList, targets);
    test::Fixture fx;
    Seed();
    Slip s;
    s.mode(mode);
    QCOMPARE(s.box(14)->text(), s.combo(3)->itemText(mode));
    QCOMPARE(s.button("按钮1")->isVisible(), mode == 0);
    QCOMPARE(s.tree()->topLevelItemCount(), 1);
    QTreeWidgetItem *top = s.tree()->topLevelItem(0);
    QCOMPARE(top->text(0), root);
    QVERIFY(top->isExpanded());
    QStringList children;
    for (int i = 0; i < top->childCount(); ++i) children << top->child(i)->text(0);
    QCOMPARE(children, targets);
    s.target(targets.last());
    QCOMPARE(s.box(4)->text(), targets.last());
    s.tree()->setCurrentItem(top); // the root is the list's caption, not a target
    QCOMPARE(s.box(4)->text(), QString());
}

// The boxes of a look-up, the batch entries and what each choice shows; the line keeps the item
// it looked up when another window changes the program-wide current item.
void TstStockOut::lookUpAndBatchChoice()
{
    test::Fixture fx;
    Seed();
    test::Fixture::addRow(G().data.workshopStoreSource, {"A1", "7.5", kWorkshop});
    test::Fixture::addRow(G().data.workshopStoreSource, {"A1", "2", "二车间"});
    Slip s;
    s.header(0, kWorkshop);
    s.number("A1");
    QCOMPARE(s.box(1)->text(), QStringLiteral("钛白粉"));
    QCOMPARE(s.box(5)->text(), QStringLiteral("140"));
    for (int n : {7, 6, 12, 13}) QCOMPARE(s.box(n)->text(), QStringLiteral("公斤"));
    QCOMPARE(s.box(10)->text(), QStringLiteral("7.50"));
    QStringList entries;
    for (int i = 0; i < s.combo(1)->count(); ++i) entries << s.combo(1)->itemText(i);
    QCOMPARE(entries, QStringList({"B1", "B2", kAuto, kFifo}));
    QCOMPARE(s.box(11)->text(), QStringLiteral("60"));
    QCOMPARE(s.box(8)->text(), QStringLiteral("2.00"));
    s.batch("B2");
    QCOMPARE(s.box(11)->text(), QStringLiteral("80"));
    QCOMPARE(s.box(8)->text(), QStringLiteral("3.00"));
    s.batch(kAuto);
    QCOMPARE(s.box(11)->text(), QStringLiteral("140.00"));
    QCOMPARE(s.box(8)->text(), QStringLiteral("2.57"));

    s.number("X9");
    QCOMPARE(s.box(1)->text(), QString());
    QCOMPARE(s.box(8)->text(), QStringLiteral("0.00"));
    QCOMPARE(s.combo(1)->count(), 2);

    // The picker hands back whatever currentItem holds when it closes.
    fx.ui().onModal = [](QWidget *) { LoadCurrentItem(QStringLiteral("A1")); };
    s.click(11);
    QCOMPARE(s.box(2)->text(), QStringLiteral("A1"));
    QCOMPARE(s.box(1)->text(), QStringLiteral("钛白粉"));
    LoadCurrentItem(QStringLiteral("B2")); // another window looks up another item
    s.box(3)->setText("5");
    s.click(44);
    QCOMPARE(s.row(0), QStringList({"A1", "钛白粉", "5.00", "2.00", "1", "B1", "", ""}));

    // A double click on a line shows that line's item.
    QString shown;
    fx.ui().onModal = [&shown](QWidget *) { shown = G().items.detailItem.itemName; };
    s.lines()->setCurrentItem(s.lines()->topLevelItem(0));
    emit s.lines()->itemDoubleClicked(s.lines()->topLevelItem(0), 0);
    QCOMPARE(shown, QStringLiteral("钛白粉"));
}

void TstStockOut::refusedEntries_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("message"); // "" when the line is listed
    QTest::addColumn<QString>("listed");
    QTest::addColumn<QString>("price"); // typed over the batch's; "" keeps it

    const QString incomplete = QStringLiteral("记录填写不完整！");
    QTest::newRow("no item") << "" << "5" << incomplete << "" << "";
    QTest::newRow("unknown item") << "X9" << "0.00" << incomplete << "" << "";
    QTest::newRow("no quantity") << "A1" << "" << incomplete << "" << "";
    QTest::newRow("0") << "A1" << "0" << incomplete << "" << "";
    QTest::newRow("0.0") << "A1" << "0.0" << incomplete << "" << "";
    QTest::newRow("exponent") << "A1" << "1e400" << incomplete << "" << "";
    QTest::newRow("nan") << "A1" << "nan" << incomplete << "" << "";
    QTest::newRow("letters") << "A1" << "5kg" << incomplete << "" << "";
    QTest::newRow("negative") << "A1" << "-5" << incomplete << "" << "";
    QTest::newRow("0.00 passes") << "A1" << "0.00" << "" << "0.00" << "";
    QTest::newRow("00 passes") << "A1" << "00" << "" << "0.00" << "";
    QTest::newRow("full-width digits") << "A1" << "１２．５" << "" << "12.50" << "";
    QTest::newRow("batch exactly") << "A1" << "60" << "" << "60.00" << "";
    QTest::newRow("price with letters") << "A1" << "5" << incomplete << "" << "2元";
    QTest::newRow("price emptied") << "A1" << "5" << incomplete << "" << " ";
    QTest::newRow("full-width price") << "A1" << "5" << "" << "5.00" << "３．２";
    QTest::newRow("beyond the batch") << "A1" << "60.01" << "该批号数量不足！" << "" << "";
    // Quantities and prices take the two decimals a line keeps; more are refused, never rounded.
    QTest::newRow("quantity of three decimals") << "A1" << "50.001" << incomplete << "" << "";
    QTest::newRow("price of three decimals") << "A1" << "5" << incomplete << "" << "19.995";
    QTest::newRow("price of four decimals") << "A1" << "5" << incomplete << "" << "19.9950";
    QTest::newRow("price of two decimals") << "A1" << "5" << "" << "5.00" << "19.99";
}

void TstStockOut::refusedEntries()
{
    QFETCH(QString, item);
    QFETCH(QString, quantity);
    QFETCH(QString, message);
    QFETCH(QString, listed);
    QFETCH(QString, price);
    test::Fixture fx;
    Seed();
    Slip s;
    s.line(item, quantity, {}, price);
    QCOMPARE(fx.ui().messages, message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(s.lines()->topLevelItemCount(), listed.isEmpty() ? 0 : 1);
    if (!listed.isEmpty()) QCOMPARE(s.row(0).at(2), listed);
    if (!listed.isEmpty()) QCOMPARE(s.row(0).at(3), price.isEmpty() ? QStringLiteral("2.00") : Fixed2(ToNumber(price)));
}

void TstStockOut::fifoSplit_data()
{
    QTest::addColumn<QStringList>("batches");
    QTest::addColumn<QString>("request");
    QTest::addColumn<QStringList>("lines"); // quantity|packages|batch

    // An empty batch first, passed over.
    const QStringList batches{"A1|B0|0|1", "A1|B1|60|2", "A1|B2|80|3"};
    QTest::newRow("60: first batch") << batches << "60" << QStringList{"60.00|3|B1"};
    QTest::newRow("100: whole first, 40 of second") << batches << "100" << QStringList{"60.00|3|B1", "40.00|2|B2"};
    QTest::newRow("140: both whole") << batches << "140" << QStringList{"60.00|3|B1", "80.00|4|B2"};
    QTest::newRow("12.5 of the first") << batches << "12.5" << QStringList{"12.50|1|B1"};
    // Batches holding more decimals (a count): a whole batch is listed with two decimals, never
    // beyond what it holds, and its packages are those of the quantity listed.
    QTest::newRow("whole batch of 50.004") << QStringList{"A1|B1|50.004|2", "A1|B2|80|3"} << "60"
                                           << QStringList{"50.00|2|B1", "10.00|1|B2"};
    QTest::newRow("whole batch of 33.335") << QStringList{"A1|B1|33.335|2", "A1|B2|80|3"} << "40"
                                           << QStringList{"33.33|2|B1", "6.67|1|B2"};
}

void TstStockOut::fifoSplit()
{
    QFETCH(QStringList, batches);
    QFETCH(QString, request);
    QFETCH(QStringList, lines);
    test::Fixture fx;
    Seed(batches);
    Slip s;
    s.box(15)->setText("配料");
    s.line("A1", request, kFifo);
    QCOMPARE(s.brief(), lines);
    for (int i = 0; i < lines.size(); ++i) {
        QCOMPARE(s.row(i).at(1), QStringLiteral("钛白粉"));
        QCOMPARE(s.row(i).at(3), QStringLiteral("2.57")); // the item's price
        QCOMPARE(s.row(i).at(6), QStringLiteral("配料"));
    }
    QCOMPARE(s.label(23), QString::number(lines.size()));
    QCOMPARE(s.label(15), Fixed2(ToNumber(request)));

    // Stored and printed as listed.
    s.header(3, kWorkshop);
    s.process();
    QStringList quantities;
    for (const QString &l : lines) quantities << l.split('|').first();
    QCOMPARE(test::Column(G().data.stockOutSource, StockOutCol::quantity), quantities);
    for (int i = 0; i < lines.size(); ++i) QCOMPARE(G().data.printSource->cell(6 + i, 3), quantities[i]);
}

void TstStockOut::automaticBatches_data()
{
    QTest::addColumn<QStringList>("batches");
    QTest::addColumn<QStringList>("after"); // A1's batch rows after issuing 100

    QTest::newRow("60 and 80") << QStringList{"A1|B1|60|2", "A1|B2|80|3"} << QStringList{"A1|B2|40.00"};
    QTest::newRow("60 and 40.5") << QStringList{"A1|B1|60|2", "A1|B2|40.5|3"} << QStringList{"A1|B2|0.50"};
    QTest::newRow("60 and 40.5 default") << QStringList{"A1|B1|60|2", "A1|默认批号|40.5|3"}
                                         << QStringList{"A1|默认批号|0.50"};
}

void TstStockOut::automaticBatches()
{
    QFETCH(QStringList, batches);
    QFETCH(QStringList, after);
    test::Fixture fx;
    Seed(batches);
    Slip s;
    s.header(3, kWorkshop);
    s.line("A1", "100", kAuto);
    QCOMPARE(s.row(0).at(5), kAuto);
    s.process();
    QCOMPARE(G().data.stockOutSource->cell(1, StockOutCol::batchNumber), kAuto);
    QCOMPARE(Batches().mid(1), after);
    QCOMPARE(Stock("A1", StockCol::quantity), Plain(ToNumber(after.first().split('|').last())));
    QCOMPARE(test::Rows(G().data.workshopStoreSource, 3), QStringList{"A1|100|一车间"});
}

// A 40-character remark, more than its cell holds at the smallest print size, prints whole: the
// slip's line grows.
void TstStockOut::longRemarkPrintsWhole()
{
    test::Fixture fx;
    Seed();
    Slip s;
    s.header(1, kCustomer, "XS-1");
    const QString remark = QStringLiteral("客户加急订单，需在本周五之前送达，请仓库提前备货并电话联系收货人确认时间地点数量");
    QCOMPARE(remark.size(), 40);
    s.box(15)->setText(remark);
    s.line("B2", "1", {}, "10");
    s.process();
    QCOMPARE(G().data.stockOutSource->cell(1, StockOutCol::remark), remark);
    const QString pdf = fx.path("slip.pdf");
    QVERIFY(PrintSheetToPdf(G().data.printSource, pdf));
    QString printed = PrintedText(pdf, QStringLiteral("-raw"));
    printed.remove(QRegularExpression(QStringLiteral("\\s")));
    QVERIFY2(printed.contains(remark.normalized(QString::NormalizationForm_KC)), qPrintable(printed));
    QVERIFY(!printed.contains(QStringLiteral("…")) && !printed.contains(QStringLiteral("...")));
}

// A sale with its note and receivable, its printout, its reversal (the mode and target follow
// the reversed slip) and a refused second reversal.
void TstStockOut::saleReversedOnce()
{
    test::Fixture fx;
    Seed();
    Slip s;
    s.header(1, kCustomer, "XS-1");
    s.line("B2", "12.05", {}, "10");
    QCOMPARE(s.label(25), QStringLiteral("120.50"));
    s.process();
    QCOMPARE(fx.ui().messages, QStringList{kConfirm});
    QCOMPARE(test::Rows(G().data.stockOutSource, 10), QStringList{"C05031500004|宏达涂料|2005年3月15日|成品销售出库|B2|12.05|10.00|"
                                                       "默认批号|XS-1|"});
    QCOMPARE(Batches().first(), QStringLiteral("B2|默认批号|87.95"));
    QCOMPARE(Stock("B2", StockCol::quantity), QStringLiteral("87.95"));
    QCOMPARE(Partner(kCustomer, PartnerCol::trackingMemo),
             QStringLiteral("\r\n--------------------\r\n●2005年3月15日\r\n发生成品销售业务!销售品种共计 1 种\r\n"));
    QCOMPARE(Partner(kCustomer, PartnerCol::receivable), QStringLiteral("120.5"));
    QCOMPARE(Partner(kCustomer, PartnerCol::salesCount), QStringLiteral("1"));
    QCOMPARE(Partner(kCustomer, PartnerCol::salesAmount), QStringLiteral("120.5"));
    QCOMPARE(Counter(), QStringLiteral("5"));

    const QString pdf = fx.path("slip.pdf");
    QVERIFY(PrintSheetToPdf(G().data.printSource, pdf));
    const QString printed = PrintedText(pdf);
    for (const QString &t : {kCompany, QStringLiteral("出库单"), QStringLiteral("C05031500004"),
                             QStringLiteral("2005年3月15日"), QStringLiteral("成品销售出库"), kCustomer,
                             QStringLiteral("白色面漆"), QStringLiteral("12.05"), QStringLiteral("120.50"),
                             QStringLiteral("默认批号"), QStringLiteral("admin")})
        QVERIFY2(printed.contains(t), qPrintable(t + " missing in:\n" + printed));

    // The form is ready for the next slip.
    QCOMPARE(s.label(9), QStringLiteral("C05031500005"));
    QCOMPARE(s.lines()->topLevelItemCount(), 0);
    QCOMPARE(s.combo(3)->currentIndex(), -1);
    QCOMPARE(s.box(4)->text(), QString());

    // Two workstations call up the same slip for reversal; the second to process is refused.
    auto other = std::make_unique<Slip>();
    fx.ui().inputs << QStringLiteral("C05031500004");
    other->click(4);
    QVERIFY(other->w.isReversal());

    s.mode(3); // whatever the box shows before
    fx.ui().inputs << QStringLiteral("C05031500004");
    s.click(4);
    QCOMPARE(fx.ui().prompts.last(), QStringLiteral("请输入欲冲红的出库单号：（注意大小写字母）"));
    QVERIFY(s.w.isReversal());
    QCOMPARE(s.label(9), QStringLiteral("C05031500004"));
    QCOMPARE(s.combo(3)->currentText(), QStringLiteral("成品销售出库"));
    QCOMPARE(s.box(14)->text(), QStringLiteral("成品销售出库"));
    QCOMPARE(s.box(4)->text(), kCustomer);
    QCOMPARE(s.box(9)->text(), QStringLiteral("XS-1"));
    QCOMPARE(s.row(0), QStringList({"B2", "白色面漆", "-12.05", "10.00", "0", "默认批号", "", ""}));
    QCOMPARE(s.label(25), QStringLiteral("-120.50"));
    s.process();
    QCOMPARE(G().data.stockOutSource->rowCount(), 2);
    QCOMPARE(G().data.stockOutSource->cell(2, StockOutCol::slipNumber), QStringLiteral("C05031500004"));
    QCOMPARE(G().data.stockOutSource->cell(2, StockOutCol::quantity), QStringLiteral("-12.05"));
    QCOMPARE(Batches().first(), QStringLiteral("B2|默认批号|100"));
    QCOMPARE(Partner(kCustomer, PartnerCol::receivable), QStringLiteral("0"));
    QCOMPARE(Partner(kCustomer, PartnerCol::salesCount), QStringLiteral("0"));
    QCOMPARE(Partner(kCustomer, PartnerCol::salesAmount), QStringLiteral("0"));
    QVERIFY(Partner(kCustomer, PartnerCol::trackingMemo).endsWith(QStringLiteral("冲红单据 1 种   出库单号：C05031500004\r\n")));
    QCOMPARE(Counter(), QStringLiteral("6"));
    QCOMPARE(s.label(9), QStringLiteral("C05031500006"));

    const auto reversed = test::FileBytes(fx.path("lib"));
    other->process();
    QCOMPARE(fx.ui().messages.last(), QStringLiteral("该出库单已经冲红，不能重复冲红！"));
    QCOMPARE(test::FileBytes(fx.path("lib")), reversed);
    other.reset();

    // Once reversed, never again: refused on loading.
    fx.ui().inputs << QStringLiteral("C05031500004");
    s.click(4);
    QCOMPARE(fx.ui().messages.last(), QStringLiteral("该出库单已经冲红，不能重复冲红！"));
    QCOMPARE(s.lines()->topLevelItemCount(), 0);
    QVERIFY(!s.w.isReversal());
}

// A requisition of two rows, one processed: the call-up lists the other split first-in-first-out,
// whole packages raise what the batch allows, and what is issued beyond the request stays in
// the workshop; processing consumes both rows of the requisition.
void TstStockOut::productionByRequisition()
{
    test::Fixture fx;
    Seed();
    for (const QStringList &r : {QStringList{"SC1", "A1", "100", "P9", "未处理", "刘班长", "2005年3月1日"},
                                 QStringList{"SC1", "B2", "5", "P9", "已处理", "刘班长", "2005年3月1日"},
                                 QStringList{"SC2", "B2", "3", "P8", "未处理", "周主任", "2005年3月2日"}})
        test::Fixture::addRow(G().data.requisitionSource, r);
    Slip s;
    s.header(0, kWorkshop, "");
    fx.ui().onModal = PickRequisition("SC1");
    s.click(1);
    QCOMPARE(G().handoff.pickedRequisition, QStringLiteral("SC1"));
    QCOMPARE(G().handoff.requisitionMark, QStringLiteral("领料单"));
    QCOMPARE(s.box(9)->text(), QStringLiteral("SC1"));
    QCOMPARE(s.brief(), QStringList({"60.00|3|B1", "40.00|2|B2"}));
    QCOMPARE(s.row(0).at(7), QString());
    QCOMPARE(s.row(1).at(7), QStringLiteral("100"));

    s.click(2); // 75 would exceed B1's 60; 50 fits in B2
    QCOMPARE(s.brief(), QStringList({"60.00|3|B1", "50.00|2|B2"}));
    QCOMPARE(s.label(15), QStringLiteral("110.00"));
    s.process();
    QCOMPARE(test::Rows(G().data.workshopStoreSource, 3), QStringList{"A1|10|一车间"});
    QCOMPARE(test::Column(G().data.requisitionSource, RequisitionCol::productionBatch), QStringList{"SC2"});
    QCOMPARE(Batches().mid(1), QStringList{"A1|B2|30"});
    QCOMPARE(Stock("A1", StockCol::quantity), QStringLiteral("30"));
    QCOMPARE(G().handoff.requisitionMark, QString());
    QCOMPARE(G().handoff.pickedRequisition, QStringLiteral("SC1"));

    // The workshop's holding shows beside the next look-up.
    s.header(0, kWorkshop);
    s.number("A1");
    QCOMPARE(s.box(10)->text(), QStringLiteral("10.00"));
}

void TstStockOut::looseIssueAndCancelledPick()
{
    test::Fixture fx;
    Seed();
    for (const QStringList &r : {QStringList{"SC1", "A1", "10", "P9", "未处理"}, QStringList{"SC1", "C3", "0.00", "P9", "已处理"},
                                 QStringList{"SC1", "B2", "3", "P9", "已处理"}})
        test::Fixture::addRow(G().data.requisitionSource, r);
    Slip s;
    s.click(3); // nothing picked yet
    QCOMPARE(s.lines()->topLevelItemCount(), 0);

    s.mode(0);
    s.line("B2", "1");
    fx.ui().onModal = {}; // closed without a choice: nothing changes
    s.click(1);
    QCOMPARE(s.brief(), QStringList{"1.00|0|默认批号"});
    QCOMPARE(G().handoff.requisitionMark, QString());

    G().handoff.pickedRequisition = QStringLiteral("SC1");
    s.click(3);
    // Every row whatever its state, each with the batch the look-up selected.
    QCOMPARE(s.brief(), QStringList({"10.00|1|B1", "0.00|0|< 先进先出 >", "3.00|0|默认批号"}));
    QCOMPARE(s.row(0).at(7), QString());
    QCOMPARE(G().handoff.requisitionMark, QString());

    // Whole packages leave a line whose item has no quantity per package.
    s.click(2);
    QCOMPARE(s.brief(), QStringList({"25.00|1|B1", "0.00|0|< 先进先出 >", "3.00|0|默认批号"}));
}

void TstStockOut::picker()
{
    test::Fixture fx;
    for (const char *batch : {"", "A", "A", "B", "", "A"})
        test::Fixture::addRow(G().data.requisitionSource, {QString::fromUtf8(batch), "M1", "1", "P-" + QString::fromUtf8(batch),
                                                       "未处理", "刘", "2005年3月1日"});
    G().handoff.pickedRequisition = QStringLiteral("OLD");
    PickerWindow w;
    w.show();
    QCOMPARE(w.size(), QSize(580, 382));
    QCOMPARE(w.pos(), QPoint(50, 50));
    auto *list = w.findChild<QTreeWidget *>(QStringLiteral("框"));
    QStringList shown;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *l = list->topLevelItem(i);
        shown << QStringList{l->text(0), l->text(1), l->text(2), l->text(3), l->text(4)}.join('|');
    }
    QCOMPARE(shown, QStringList({"A|P-A|未处理|刘|2005年3月1日", "B|P-B|未处理|刘|2005年3月1日", "|P-|未处理|刘|2005年3月1日",
                                 "A|P-A|未处理|刘|2005年3月1日"}));

    auto *ok = w.findChild<QPushButton *>(QStringLiteral("按钮1"));
    ok->click(); // nothing selected
    QVERIFY(w.isVisible());
    QCOMPARE(G().handoff.pickedRequisition, QStringLiteral("OLD"));
    list->setCurrentItem(list->topLevelItem(1));
    emit list->itemDoubleClicked(list->topLevelItem(1), 0);
    QCOMPARE(G().handoff.pickedRequisition, QStringLiteral("B"));
    QVERIFY(w.picked());
    QVERIFY(!w.isVisible());
}

void TstStockOut::pickerClosedReturnsToTheWindow_data()
{
    QTest::addColumn<QString>("how");
    for (const char *how : {"close button", "Escape", "pick"}) QTest::newRow(how) << how;
}

// Large layout: however the requisition picker closes, the stock-out window is in front again
// (the window manager would give the front to the main window).
void TstStockOut::pickerClosedReturnsToTheWindow()
{
    QFETCH(QString, how);
    test::Fixture fx;
    Seed();
    test::Fixture::addRow(G().data.requisitionSource, {"SC1", "A1", "10", "P9", "未处理", "刘班长", "2005年3月1日"});
    G().handoff.pickedRequisition = QStringLiteral("OLD");
    QWidget main;
    main.resize(1024, 768);
    main.show();
    auto *w = new StockOutWindow(&main);
    w->show();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    test::Find<QComboBox>(*w, "组合框3")->setCurrentIndex(0);
    emit test::Find<QComboBox>(*w, "组合框3")->activated(0);
    fx.ui().onModal = [&](QWidget *picker) {
        QVERIFY(QTest::qWaitForWindowActive(picker));
        if (how == "Escape") QTest::keyClick(picker, Qt::Key_Escape);
        else if (how == "pick") PickRequisition("SC1")(picker);
        else picker->findChild<QToolButton *>(QStringLiteral("图形按钮1"))->click();
        QVERIFY(!picker->isVisible());
        main.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&main));
    };
    test::Find<QPushButton>(*w, "按钮1")->click();
    QTRY_VERIFY(w->isActiveWindow());
    QCOMPARE(G().handoff.pickedRequisition, how == "pick" ? QStringLiteral("SC1") : QStringLiteral("OLD"));
}

// A slip whose automatic line takes the batch a later line names is refused whole: no record
// file changes by a byte, the counter stays, the form keeps the slip.
void TstStockOut::shortageBooksNothing()
{
    test::Fixture fx;
    Seed();
    test::Fixture::addRow(G().data.requisitionSource, {"SC1", "B2", "5"});
    Slip s;
    s.header(0, kWorkshop);
    G().handoff.pickedRequisition = QStringLiteral("SC1");
    G().handoff.requisitionMark = QStringLiteral("领料单");
    s.line("B2", "5");
    s.line("A1", "100", kAuto);
    s.line("A1", "60", "B1");
    QCOMPARE(s.lines()->topLevelItemCount(), 3);
    const auto before = test::FileBytes(fx.path("lib"));
    s.process();
    QCOMPARE(fx.ui().messages.size(), 2);
    QVERIFY(fx.ui().messages.last().startsWith(QStringLiteral("此批号库存数量不足！操作失败！")));
    QVERIFY(fx.ui().messages.last().contains(QStringLiteral("A1")) && fx.ui().messages.last().contains(QStringLiteral("B1")));
    QCOMPARE(test::FileBytes(fx.path("lib")), before);
    QCOMPARE(s.lines()->topLevelItemCount(), 3);
    QCOMPARE(s.label(9), QStringLiteral("C05031500004"));
    QCOMPARE(G().data.printSource->rowCount(), 0); // nothing printed
}

void TstStockOut::processingRefused_data()
{
    QTest::addColumn<QString>("missing");
    QTest::newRow("target") << "target";
    QTest::newRow("caption typed as target") << "caption";
    QTest::newRow("voucher") << "voucher";
    QTest::newRow("mode") << "mode";
    QTest::newRow("lines") << "lines";
    QTest::newRow("cancelled") << "";
}

void TstStockOut::processingRefused()
{
    QFETCH(QString, missing);
    test::Fixture fx;
    Seed();
    Slip s;
    if (missing != "mode") s.mode(1);
    else s.box(14)->setText("成品销售出库");
    if (missing == "caption") s.box(4)->setText(QStringLiteral("客户列表"));
    else if (missing != "target") s.box(4)->setText(kCustomer);
    if (missing != "voucher") s.box(9)->setText("XS-1");
    if (missing != "lines") s.line("B2", "1");
    fx.ui().answers << 1;
    const auto before = test::FileBytes(fx.path("lib"));
    s.process();
    QCOMPARE(fx.ui().messages.last(), missing.isEmpty() ? kConfirm : kIncomplete);
    QCOMPARE(test::FileBytes(fx.path("lib")), before);
    QCOMPARE(s.lines()->topLevelItemCount(), missing == "lines" ? 0 : 1);
}

// Two windows show the same next number; each processing takes its own.
void TstStockOut::numbersNeverShared()
{
    test::Fixture fx;
    Seed();
    Slip first, second;
    for (Slip *s : {&first, &second}) {
        QCOMPARE(s->label(9), QStringLiteral("C05031500004"));
        s->header(1, kCustomer);
        s->line("B2", "1");
    }
    first.process();
    second.process();
    QCOMPARE(test::Column(G().data.stockOutSource, StockOutCol::slipNumber), QStringList({"C05031500004", "C05031500005"}));
    QCOMPARE(G().data.printSource->cell(3, 4), QStringLiteral("C05031500005"));
    QCOMPARE(Counter(), QStringLiteral("6"));
    QCOMPARE(second.label(9), QStringLiteral("C05031500006"));

    // Without its layout the slip is still booked, and the missing printout is reported.
    QVERIFY(QFile::remove(fx.path("lib/出库表.grd")));
    first.header(1, kCustomer);
    first.line("B2", "1");
    first.process();
    QCOMPARE(G().data.stockOutSource->cell(3, StockOutCol::slipNumber), QStringLiteral("C05031500006"));
    QVERIFY(fx.ui().messages.last().contains(QStringLiteral("出库单未能打印")));
}

// Without the amounts right no price is seen or typed, yet the lines carry the batch's (or the
// item's) price, so the sale is booked at its value.
void TstStockOut::withoutPriceRight()
{
    test::Fixture fx;
    Seed();
    G().session.currentUser.priceRight = 0;
    Slip s;
    QVERIFY(s.box(8)->isHidden());
    QVERIFY(s.get<QLabel>("标签25")->isHidden());
    QVERIFY(s.lines()->isColumnHidden(3));
    s.header(1, kCustomer);
    s.line("A1", "10", "B2", "99");
    s.line("A1", "10", kAuto);
    QCOMPARE(s.row(0).at(3), QStringLiteral("3.00"));
    QCOMPARE(s.row(1).at(3), QStringLiteral("2.57"));
    s.process();
    QCOMPARE(test::Column(G().data.stockOutSource, StockOutCol::unitPrice), QStringList({"3.00", "2.57"}));
    QCOMPARE(Partner(kCustomer, PartnerCol::receivable), QStringLiteral("55.7"));
    QCOMPARE(G().data.printSource->cell(6, 4), QString());
    QCOMPARE(G().data.printSource->cell(4, 6), QString());
    QCOMPARE(G().data.printSource->cell(6, 3), QStringLiteral("10.00"));
}

void TstStockOut::totalsAndPackages()
{
    test::Fixture fx;
    Seed();
    Slip s;
    s.line("A1", "1.5", "B1", "3.3");
    s.line("A1", "1.5", "B1", "3.3");
    QCOMPARE(s.label(23), QStringLiteral("2"));
    QCOMPARE(s.label(15), QStringLiteral("3.00"));
    QCOMPARE(s.label(25), QStringLiteral("9.90"));
    s.line("A1", "50", "B2");
    s.line("A1", "51", kAuto);
    s.line("C3", "0.00", kAuto); // no batches: listed first-in-first-out
    QCOMPARE(s.brief().mid(2), QStringList({"50.00|2|B2", "51.00|3|< 自动批号 >", "0.00|0|< 先进先出 >"}));
    s.lines()->setCurrentItem(s.lines()->topLevelItem(0));
    s.click(33);
    QCOMPARE(s.label(23), QStringLiteral("4"));
    QCOMPARE(s.label(15), QStringLiteral("102.50"));
}

// Lines added to a loaded reversal, or its list emptied, make a new slip under a new number;
// a line added says so.
void TstStockOut::reversalEndsWithNewLines()
{
    test::Fixture fx;
    Seed();
    test::Fixture::addRow(G().data.stockOutSource, {"C05031500002", kWorkshop, "2005年3月14日", "车间非生产领料", "B2", "4.00", "10.00",
                                               "默认批号", "V-2"});
    test::Fixture::addRow(G().data.workshopStoreSource, {"B2", "4", kWorkshop});
    Slip s;
    fx.ui().inputs << QStringLiteral("c05031500002") << QStringLiteral("C05031500002") << QStringLiteral("C05031500002");
    s.click(4);
    QCOMPARE(fx.ui().messages, QStringList{"所调出库单号输入错误！"});
    s.click(4);
    QVERIFY(s.w.isReversal());
    QCOMPARE(s.combo(3)->currentText(), QStringLiteral("车间非生产领料"));
    s.line("B2", "1");
    QVERIFY(!s.w.isReversal());
    QCOMPARE(s.label(9), QStringLiteral("C05031500004"));
    QCOMPARE(fx.ui().messages.last(), QStringLiteral("调入的冲红单已放弃，本记录开始一张新出库单！"));
    QCOMPARE(s.brief(), QStringList{"1.00|0|默认批号"});

    s.click(4);
    QVERIFY(s.w.isReversal());
    s.lines()->setCurrentItem(s.lines()->topLevelItem(0));
    s.click(33);
    QVERIFY(!s.w.isReversal());
    QCOMPARE(s.label(9), QStringLiteral("C05031500004"));

    // Processed, the reversal takes the material back from the workshop under the slip's number.
    fx.ui().inputs << QStringLiteral("C05031500002");
    s.click(4);
    QCOMPARE(s.box(4)->text(), kWorkshop);
    s.process();
    QCOMPARE(test::Rows(G().data.workshopStoreSource, 3), QStringList{"B2|0|一车间"});
    QCOMPARE(Batches().first(), QStringLiteral("B2|默认批号|104"));
    QCOMPARE(G().data.stockOutSource->cell(2, StockOutCol::slipNumber), QStringLiteral("C05031500002"));
    QCOMPARE(Counter(), QStringLiteral("5"));
}

// A slip typed from the keyboard: Enter walks voucher, item number, batch, price, quantity and
// remark, takes the line from the remark box, and the number box is ready for the next item.
void TstStockOut::keyboardEntry()
{
    test::Fixture fx;
    Seed();
    Slip s;
    s.w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&s.w));
    s.header(1, kCustomer);
    auto focused = [] { return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(); };

    s.box(9)->setFocus();
    QTest::keyClick(s.box(9), Qt::Key_Return);
    QCOMPARE(focused(), QStringLiteral("编辑框2"));
    QTest::keyClicks(s.box(2), QStringLiteral("A1"));
    QTest::keyClick(s.box(2), Qt::Key_Return);
    QCOMPARE(focused(), QStringLiteral("组合框1"));
    QCOMPARE(s.box(1)->text(), QStringLiteral("钛白粉")); // looked up on leaving the number box
    QTest::keyClick(s.combo(1), Qt::Key_Down);
    QCOMPARE(s.box(11)->text(), QStringLiteral("80"));
    QTest::keyClick(s.combo(1), Qt::Key_Return);
    const struct {
        const char *type, *next;
    } walk[] = {{"4.5", "编辑框3"}, {"10", "编辑框15"}};
    QCOMPARE(focused(), QStringLiteral("编辑框8"));
    for (const auto &step : walk) {
        QTest::keyClicks(QApplication::focusWidget(), QString::fromUtf8(step.type));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(focused(), QString::fromUtf8(step.next));
    }
    s.box(15)->insert(QStringLiteral("加急"));
    QTest::keyClick(s.box(15), Qt::Key_Return);
    QCOMPARE(s.row(0), QStringList({"A1", "钛白粉", "10.00", "4.50", "1", "B2", "加急", ""}));
    QCOMPARE(focused(), QStringLiteral("编辑框2"));
    QVERIFY(s.box(2)->hasSelectedText());

    // A focused button takes Enter; after processing the next slip starts with its mode.
    QTest::keyClick(s.button("出库操作按钮"), Qt::Key_Return);
    QCOMPARE(G().data.stockOutSource->rowCount(), 1);
    QCOMPARE(focused(), QStringLiteral("组合框3"));
}

// The requisitions shipped with the demonstration data can be called up and issued.
void TstStockOut::demonstrationRequisition()
{
    test::Fixture fx;
    const QString demo = test::InstallSourceDir() + QStringLiteral("/demo/");
    for (const char *name : {"库存库", "批号库", "车间库", "领料申请"}) {
        const QString file = QString::fromUtf8(name);
        QVERIFY(LoadRecordText(demo + file + ".tsv", fx.path("lib/" + file + ".edb")));
    }
    SetupPrinting();
    Slip s;
    s.header(0, kWorkshop, "");
    fx.ui().onModal = PickRequisition("SC2026120101");
    s.click(1);
    QCOMPARE(s.lines()->topLevelItemCount(), 4); // A001 over two batches, A002, A003
    QCOMPARE(fx.ui().messages, QStringList());
    s.process();
    QCOMPARE(G().data.stockOutSource->rowCount(), 4);
    QVERIFY(G().data.requisitionSource->findFirst(RequisitionCol::productionBatch, "SC2026120101") == 0);
    QVERIFY(G().data.requisitionSource->rowCount() > 0);
}

void TstStockOut::saleAndReversalLeaveTheBooks_data()
{
    QTest::addColumn<QStringList>("receipts"); // batch|quantity|price, each on a stock-in slip
    QTest::addColumn<QString>("batch");        // the batch choice of the sale
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("left");         // the item's quantity after the sale
    QTest::addColumn<QString>("value");

    const QStringList two{"B1|100|10", "B2|100|15"};
    const QStringList whole{"默认批号|150|12.5"};
    QTest::newRow("first in first out over two batches") << two << kFifo << "150" << "50" << "2500.00";
    QTest::newRow("a named batch taken whole") << two << "B1" << "100" << "100" << "2500.00";
    QTest::newRow("whole stock by 默认批号") << whole << "默认批号" << "150" << "0" << "1875.00";
    QTest::newRow("whole stock by 自动批号") << whole << kAuto << "150" << "0" << "1875.00";
    QTest::newRow("whole stock by 先进先出") << whole << kFifo << "150" << "0" << "1875.00";
}

// A sale at a sales price and its reversal, nothing between: every batch comes back with its
// quantity and price (one emptied and deleted comes back under its name at its receipt's price),
// and the item's quantity, unit price and stock value are as before.
void TstStockOut::saleAndReversalLeaveTheBooks()
{
    QFETCH(QStringList, receipts);
    QFETCH(QString, batch);
    QFETCH(QString, quantity);
    QFETCH(QString, left);
    QFETCH(QString, value);
    test::Fixture fx;
    Seed();
    // As the item master makes it, then received slip by slip.
    test::Fixture::addRow(G().data.stockSource, {"T1", "成品", "0", "清漆", "0.00", "", "默认批号", "", "", "", "", "公斤"});
    test::Fixture::addRow(G().data.batchSource, {"T1", "默认批号", "0.00", "0.00"});
    int n = 0;
    for (const QString &r : receipts) {
        const QStringList c = r.split('|');
        StockInSlip in{QStringLiteral("R0503140000%1").arg(++n), kSupplier, "2005年3月14日", "原料采购入库", "原料采购入库", "SH-1",
                       {{"T1", Fixed2(ToNumber(c[1])), c[2], c[0], QString()}}};
        UserAction action({G().data.stockInSource, G().data.stockSource, G().data.batchSource, G().data.customerSource});
        BookStockIn(in);
        QVERIFY(action.commit());
    }
    // Every batch of the item (quantity and price as numbers), the item's quantity and unit price,
    // and the stock value.
    auto books = [] {
        QStringList out;
        double worth = 0;
        for (const QString &row : test::Rows(G().data.batchSource, 4).filter(QRegularExpression("^T1\\|"))) {
            const QStringList c = row.split('|');
            out << QStringList{c[1], Plain(ToNumber(c[2])), Plain(ToNumber(c[3]))}.join('|');
            worth += ToNumber(c[2]) * ToNumber(c[3]);
        }
        out.sort();
        return out << "数量 " + Stock("T1", StockCol::quantity) << "单价 " + Stock("T1", StockCol::unitPrice)
                   << "value " + Fixed2(worth);
    };
    const QStringList before = books();
    QCOMPARE(before.last(), "value " + value);

    Slip s;
    s.header(1, kCustomer, "XS-9");
    s.line("T1", quantity, batch, "20");
    s.process();
    QCOMPARE(Stock("T1", StockCol::quantity), left);
    QCOMPARE(Partner(kCustomer, PartnerCol::receivable), Plain(ToNumber(quantity) * 20));

    fx.ui().inputs << QStringLiteral("C05031500004");
    s.click(4);
    s.process();
    QCOMPARE(books(), before);
    QCOMPARE(Partner(kCustomer, PartnerCol::receivable), QStringLiteral("0"));
    QCOMPARE(fx.ui().messages, QStringList({kConfirm, kConfirm}));
}

// A reversal is booked once under its own number: a line added after loading it starts a new
// slip without the negated lines, and the slip can then be reversed, once.
void TstStockOut::reversedOnceWhateverBetween()
{
    test::Fixture fx;
    Seed();
    Slip s;
    s.header(1, kCustomer, "XS-1");
    s.line("B2", "10", {}, "10");
    s.process();
    QCOMPARE(Stock("B2", StockCol::quantity), QStringLiteral("90"));

    fx.ui().inputs << QStringLiteral("C05031500004");
    s.click(4);
    QCOMPARE(s.brief(), QStringList{"-10.00|0|默认批号"});
    // A line beyond the batch is refused and leaves the reversal as loaded.
    s.line("B2", "95");
    QCOMPARE(fx.ui().messages.last(), QStringLiteral("该批号数量不足！"));
    QVERIFY(s.w.isReversal());
    QCOMPARE(s.brief(), QStringList{"-10.00|0|默认批号"});
    // A line taken ends the reversal: the new slip holds that line alone, under the next number.
    s.line("B2", "1", {}, "10");
    QVERIFY(!s.w.isReversal());
    QCOMPARE(s.brief(), QStringList{"1.00|0|默认批号"});
    QCOMPARE(s.label(9), QStringLiteral("C05031500005"));
    QCOMPARE(s.label(25), QStringLiteral("10.00"));
    s.process();
    QCOMPARE(test::Rows(G().data.stockOutSource, 6).mid(1), QStringList{"C05031500005|宏达涂料|2005年3月15日|成品销售出库|B2|1.00"});
    QCOMPARE(Stock("B2", StockCol::quantity), QStringLiteral("89"));

    for (int pass = 0; pass < 2; ++pass) {
        fx.ui().inputs << QStringLiteral("C05031500004");
        s.click(4);
        s.process();
    }
    QCOMPARE(fx.ui().messages.filter(QStringLiteral("该出库单已经冲红")).size(), 1);
    QCOMPARE(Stock("B2", StockCol::quantity), QStringLiteral("99"));
    QCOMPARE(Partner(kCustomer, PartnerCol::receivable), QStringLiteral("10"));
    QCOMPARE(G().data.stockOutSource->rowCount(), 3);
}

// Whole packages never touch the lines of a reversal: it puts back what was issued.
void TstStockOut::wholePackagesLeaveReversal()
{
    test::Fixture fx;
    Seed();
    Slip s;
    s.header(3, kWorkshop);
    s.line("A1", "10", "B1");
    s.process();
    fx.ui().inputs << QStringLiteral("C05031500004");
    s.click(4);
    QCOMPARE(s.brief(), QStringList{"-10.00|1|B1"});
    s.click(2);
    QCOMPARE(s.brief(), QStringList{"-10.00|1|B1"});
    QCOMPARE(s.label(15), QStringLiteral("-10.00"));
    s.process();
    QCOMPARE(test::Column(G().data.stockOutSource, StockOutCol::quantity), QStringList({"10.00", "-10.00"}));
    QCOMPARE(test::Column(G().data.stockOutSource, StockOutCol::slipNumber), QStringList({"C05031500004", "C05031500004"}));
    QCOMPARE(Batches().mid(1), QStringList({"A1|B1|60", "A1|B2|80"}));
    QCOMPARE(test::Rows(G().data.workshopStoreSource, 3), QStringList{"A1|0|一车间"});
}

// Loaded for reversal, then the item of one line deleted in the item master: processing is
// refused by the item's name and books nothing. Loaded again, that line is left out with the same
// word; the rest is reversed, after the question that the left-out line cannot be reversed later,
// and no batch row comes back without its item.
void TstStockOut::reversalOfDeletedItem()
{
    test::Fixture fx;
    Seed();
    Slip s;
    SellTwoLinesThenCallUp(s, fx.ui());
    QCOMPARE(s.brief(), QStringList({"-10.00|1|B1", "-10.00|0|默认批号"}));
    QVERIFY(DeleteStockItemAsked(QStringLiteral("A1"), QStringLiteral("A1"), {}));

    const QString refusal = QStringLiteral("编号 A1 的库存项目已删除，其出库记录不能冲红！");
    const auto before = test::FileBytes(fx.path("lib"));
    s.process();
    QCOMPARE(fx.ui().messages.last(), refusal);
    QCOMPARE(test::FileBytes(fx.path("lib")), before);
    QVERIFY(s.w.isReversal());

    fx.ui().messages.clear();
    fx.ui().inputs << QStringLiteral("C05031500004");
    s.click(4);
    QCOMPARE(fx.ui().messages, QStringList{refusal});
    QCOMPARE(s.brief(), QStringList{"-10.00|0|默认批号"});
    QCOMPARE(s.label(25), QStringLiteral("-120.00"));
    s.process();
    QCOMPARE(fx.ui().messages.mid(1),
             QStringList({"本冲红单只含原出库单 2 条记录中的 1 条，其余记录以后不能再冲红！是否继续？", kConfirm}));
    QCOMPARE(test::Rows(G().data.batchSource, 4), QStringList{"B2|默认批号|100|10"});
    QCOMPARE(Stock("B2", StockCol::quantity), QStringLiteral("100"));
    QCOMPARE(Partner(kCustomer, PartnerCol::receivable), QStringLiteral("50"));
    QCOMPARE(test::Column(G().data.stockOutSource, StockOutCol::quantity), QStringList({"10.00", "10.00", "-10.00"}));
}

namespace {

// The window service of the tests, but the question of a partial reversal runs a real message box.
class RealPartialQuestion : public ScriptedUi {
public:
    int messageBox(const QString &text, const QString &caption, Buttons buttons) override
    {
        if (!text.startsWith(QStringLiteral("本冲红单"))) return ScriptedUi::messageBox(text, caption, buttons);
        messages << text;
        return UiService::messageBox(text, caption, buttons);
    }
};

// Clicks the button of this text on the next message box that comes up; its text goes to shown.
void ClickOnNextBox(const QString &button, QString *shown)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, button, shown] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        *shown = box->text();
        for (QAbstractButton *b : box->buttons())
            if (b->text() == button) b->click();
    });
    timer->start();
}

} // namespace

// A reversal with some lines deleted asks, in a real message box, before it books what is left:
// Cancel books nothing and keeps the form; OK reverses those lines, and the slip never again.
void TstStockOut::partialReversalAsked()
{
    test::BasicFixture<RealPartialQuestion> fx;
    Seed();
    Slip s;
    SellTwoLinesThenCallUp(s, fx.ui());
    s.lines()->setCurrentItem(s.lines()->topLevelItem(0));
    s.click(33);
    QVERIFY(s.w.isReversal());
    QCOMPARE(s.brief(), QStringList{"-10.00|0|默认批号"});

    const QString question = QStringLiteral("本冲红单只含原出库单 2 条记录中的 1 条，其余记录以后不能再冲红！是否继续？");
    const auto before = test::FileBytes(fx.path("lib"));
    QString shown;
    ClickOnNextBox(QStringLiteral("取消"), &shown);
    s.process();
    QCOMPARE(shown, question);
    QCOMPARE(test::FileBytes(fx.path("lib")), before);
    QVERIFY(s.w.isReversal());
    QCOMPARE(s.brief(), QStringList{"-10.00|0|默认批号"});

    shown.clear();
    ClickOnNextBox(QStringLiteral("确定"), &shown);
    s.process();
    QCOMPARE(shown, question);
    QCOMPARE(fx.ui().messages.last(), kConfirm);
    QCOMPARE(Batches(), QStringList({"B2|默认批号|100", "A1|B1|50", "A1|B2|80"}));
    QCOMPARE(Partner(kCustomer, PartnerCol::receivable), QStringLiteral("50"));
    fx.ui().inputs << QStringLiteral("C05031500004");
    s.click(4);
    QCOMPARE(fx.ui().messages.last(), QStringLiteral("该出库单已经冲红，不能重复冲红！"));
}

void TstStockOut::reversedElsewhereNotCounted_data()
{
    QTest::addColumn<bool>("duringLookUp");
    QTest::newRow("reversed after the call-up") << false;
    QTest::newRow("reversal committed during the look-up") << true;
}

// Another workstation reverses the two-line slip after this one called it up with one line left,
// or while this one's look-up waits on its write: the question counts the slip's own two lines,
// never the reversal's, and the slip is refused as reversed; nothing is booked.
void TstStockOut::reversedElsewhereNotCounted()
{
    QFETCH(bool, duringLookUp);
    test::Fixture fx;
    Seed();
    Slip s;
    const QString file = fx.path("lib/出库记录.edb");
    const QByteArray reversal = "INSERT INTO data SELECT 流水号, 出库对象, 出库时间, 出库方式, 编号, '-' || 数量, 单价, 出库批号, "
                                "凭证单号, '' FROM data WHERE 流水号='C05031500004'";
    const QString reversed = QStringLiteral("该出库单已经冲红，不能重复冲红！");
    if (duringLookUp) {
        s.header(1, kCustomer, "XS-1");
        s.line("A1", "10", "B1", "5");
        s.line("B2", "10", {}, "12");
        s.process();
        fx.ui().messages.clear();
        test::ShortBusyWait wait(3000);
        test::PeerWrite peer(file, reversal, 300);
        QVERIFY(peer.locked());
        const auto books = test::FileBytes(fx.path("lib"));
        RecordStore::NoteUserAction();
        fx.ui().inputs << QStringLiteral("C05031500004");
        s.click(4);
        QVERIFY(peer.commit());
        QCOMPARE(fx.ui().messages, QStringList{reversed});
        QCOMPARE(s.lines()->topLevelItemCount(), 0);
        QVERIFY(!s.w.isReversal());
        QMap<QString, QByteArray> after = test::FileBytes(fx.path("lib"));
        after.remove(QStringLiteral("出库记录.edb")); // the other workstation's reversal
        QMap<QString, QByteArray> rest = books;
        rest.remove(QStringLiteral("出库记录.edb"));
        QCOMPARE(after, rest);
        QCOMPARE(test::FileColumn(file, StockOutCol::quantity), QStringList({"10.00", "10.00", "-10.00", "-10.00"}));
        return;
    }
    SellTwoLinesThenCallUp(s, fx.ui());
    s.lines()->setCurrentItem(s.lines()->topLevelItem(0));
    s.click(33);
    QCOMPARE(s.brief(), QStringList{"-10.00|0|默认批号"});
    {
        test::PeerWrite peer(file, reversal);
        QVERIFY(peer.locked());
        QVERIFY(peer.commit());
    }
    const auto books = test::FileBytes(fx.path("lib"));
    fx.ui().messages.clear();
    RecordStore::NoteUserAction();
    s.process();
    QCOMPARE(fx.ui().messages,
             QStringList({"本冲红单只含原出库单 2 条记录中的 1 条，其余记录以后不能再冲红！是否继续？", kConfirm, reversed}));
    QCOMPARE(test::FileBytes(fx.path("lib")), books);
    QVERIFY(s.w.isReversal());
    QCOMPARE(s.brief(), QStringList{"-10.00|0|默认批号"});
}

void TstStockOut::requisitionEndsWithItsLines_data()
{
    QTest::addColumn<QString>("then");
    QTest::addColumn<QString>("requested");    // SC1's quantity of A1
    QTest::addColumn<QStringList>("listed");   // by the call-up
    QTest::addColumn<QStringList>("requisitions"); // left after processing
    QTest::addColumn<QStringList>("workshop");

    const QStringList fifty{"50.00|2|B1"};
    QTest::newRow("reversal loaded") << "reversal" << "50" << fifty << QStringList{"SC1"} << QStringList();
    QTest::newRow("reversal number refused") << "refused" << "50" << fifty << QStringList{"SC1"} << QStringList();
    QTest::newRow("lines deleted") << "deleted" << "50" << fifty << QStringList{"SC1"} << QStringList();
    QTest::newRow("window closed") << "closed" << "50" << fifty << QStringList{"SC1"} << QStringList();
    // Nothing of it listed, or its lines deleted while another line stays: nothing of it is issued.
    QTest::newRow("listed nothing, another line") << "other line" << "500" << QStringList() << QStringList{"SC1"}
                                                  << QStringList();
    QTest::newRow("its line deleted, another stays") << "its line deleted" << "50" << fifty << QStringList{"SC1"}
                                                     << QStringList();
    // Relisted loose, the lines are still the requisition's: issued, it is consumed.
    QTest::newRow("issued loose") << "loose" << "50" << fifty << QStringList() << QStringList{"A1|50|一车间"};
    // A request of three decimals is listed to two; what is issued beyond it stays in the workshop.
    QTest::newRow("three decimals") << "processed" << "12.345" << QStringList{"12.35|1|B1"} << QStringList()
                                    << QStringList{"A1|0.005|一车间"};
    QTest::newRow("three decimals, loose") << "loose" << "12.345" << QStringList{"12.35|1|B1"} << QStringList()
                                           << QStringList{"A1|12.35|一车间"};
}

// A called-up requisition is consumed only by the slip that issues something of it: once its
// lines are replaced by another slip's, emptied or deleted, what is processed leaves the
// requisition and the workshop alone.
void TstStockOut::requisitionEndsWithItsLines()
{
    QFETCH(QString, then);
    QFETCH(QString, requested);
    QFETCH(QStringList, listed);
    QFETCH(QStringList, requisitions);
    QFETCH(QStringList, workshop);
    test::Fixture fx;
    Seed();
    test::Fixture::addRow(G().data.requisitionSource, {"SC1", "A1", requested, "P9", "未处理", "刘班长", "2005年3月1日"});
    test::Fixture::addRow(G().data.stockOutSource, {"C05031500002", kWorkshop, "2005年3月14日", "生产领料出库", "B2", "4.00",
                                                    "10.00", "默认批号", "V-2"});
    RecordStore::CommitAll();
    auto s = std::make_unique<Slip>();
    s->header(0, kWorkshop, "");
    fx.ui().onModal = PickRequisition("SC1");
    s->click(1);
    QCOMPARE(s->brief(), listed);
    QCOMPARE(fx.ui().messages, listed.isEmpty() ? QStringList{"该批号数量不足！"} : QStringList());
    if (!listed.isEmpty()) QCOMPARE(s->row(listed.size() - 1).at(7), requested);

    if (then == "loose") {
        s->click(3);
        QCOMPARE(s->brief(), listed);
    } else if (then == "reversal") {
        fx.ui().inputs << QStringLiteral("C05031500002");
        s->click(4);
        QCOMPARE(s->brief(), QStringList{"-4.00|0|默认批号"});
    } else if (then != "processed") {
        if (then == "refused") {
            fx.ui().inputs << QStringLiteral("C0503");
            s->click(4);
        } else if (then == "deleted") {
            while (s->lines()->topLevelItemCount() > 0) {
                s->lines()->setCurrentItem(s->lines()->topLevelItem(0));
                s->click(33);
            }
        } else if (then == "closed") {
            s = std::make_unique<Slip>();
            s->header(0, kWorkshop);
        }
        s->box(9)->setText("V-3");
        s->line("B2", "4");
        if (then == "its line deleted") {
            s->lines()->setCurrentItem(s->lines()->topLevelItem(0));
            s->click(33);
        }
        QCOMPARE(s->brief(), QStringList{"4.00|0|默认批号"});
    }
    s->process();
    QCOMPARE(G().data.stockOutSource->rowCount(), 2);
    QCOMPARE(test::Column(G().data.requisitionSource, RequisitionCol::productionBatch), requisitions);
    QCOMPARE(test::Rows(G().data.workshopStoreSource, 3), workshop);
    QCOMPARE(G().handoff.requisitionMark, QString());
}

// Called up here and issued meanwhile by another workstation (its rows deleted, its stock taken):
// processing here is refused and books nothing, so the requisition is never issued twice.
void TstStockOut::requisitionIssuedElsewhere()
{
    test::Fixture fx;
    Seed({"A1|B1|120|2", "A1|B2|80|3"}); // enough for both
    test::Fixture::addRow(G().data.requisitionSource, {"SC1", "A1", "50", "P9", "未处理", "刘班长", "2005年3月1日"});
    RecordStore::CommitAll();
    Slip s;
    s.header(0, kWorkshop, "");
    fx.ui().onModal = PickRequisition("SC1");
    s.click(1);
    QCOMPARE(s.brief(), QStringList{"50.00|2|B1"});

    test::PeerExec(fx.path("lib/领料申请.edb"), "DELETE FROM data WHERE productionBatch='SC1'");
    test::PeerExec(fx.path("lib/批号库.edb"), "UPDATE data SET quantity='70' WHERE itemNumber='A1' AND batchNumber='B1'");
    test::PeerExec(fx.path("lib/出库记录.edb"), "INSERT INTO data VALUES('C05031500004','一车间','2005年3月15日','生产领料出库',"
                                             "'A1','50.00','2.00','B1','SC1','')");
    test::PeerExec(fx.path("lib/设置文件.edb"), "UPDATE data SET \"出库号\"='5'");
    RecordStore::NoteUserAction();
    const auto before = test::FileBytes(fx.path("lib"));
    s.process();
    QCOMPARE(fx.ui().messages, QStringList({kConfirm, "该领料单已由其他工作站出库处理，不能重复出库！"}));
    QCOMPARE(test::FileBytes(fx.path("lib")), before);
    QCOMPARE(Batches().mid(1), QStringList({"A1|B1|70", "A1|B2|80"}));
    QCOMPARE(s.brief(), QStringList{"50.00|2|B1"});
}

// An issue to a workshop, given back through the workshop count, then reversed: the reversal
// would take from the workshop what it no longer holds, so it is refused by name and nothing of
// it is booked; the form keeps the reversal's lines.
void TstStockOut::workshopIssueReversedAfterItsReturn()
{
    test::Fixture fx;
    Seed();
    Slip s;
    s.header(3, kWorkshop, "LL-1");
    s.line("B2", "10");
    s.process();
    QCOMPARE(Batches().first(), QStringLiteral("B2|默认批号|90"));
    QCOMPARE(test::Rows(G().data.workshopStoreSource, 3), QStringList{"B2|10|一车间"});
    {
        UserAction action({G().data.workshopStoreSource, G().data.workshopLossSource, G().data.batchSource, G().data.stockSource});
        QCOMPARE(BookWorkshopCount(kWorkshop, QDate(2005, 3, 16), {{1, "B2", "10", "0", "10", "0"}}), QString());
        QVERIFY(action.commit());
    }
    QCOMPARE(Batches().first(), QStringLiteral("B2|默认批号|100.00"));
    const QStringList before = test::RecordFilesSnapshot();

    fx.ui().inputs << QStringLiteral("C05031500004");
    s.click(4);
    QCOMPARE(s.brief(), QStringList{"-10.00|0|默认批号"});
    s.process();
    QCOMPARE(fx.ui().messages.last(), QStringLiteral("一车间 现存编号 B2（白色面漆）数量 0，不足冲红退回的 10，冲红未处理！"));
    QCOMPARE(test::RecordFilesSnapshot(), before);
    QCOMPARE(Batches().first(), QStringLiteral("B2|默认批号|100.00"));
    QCOMPARE(Stock("B2", StockCol::quantity), QStringLiteral("100"));
    QCOMPARE(Stock("B2", StockCol::unitPrice), QStringLiteral("10.00"));
    QCOMPARE(test::Rows(G().data.workshopStoreSource, 3), QStringList{"B2|0.00|一车间"});
    QCOMPARE(G().data.stockOutSource->rowCount(), 1);
    QCOMPARE(s.brief(), QStringList{"-10.00|0|默认批号"});
}

QTEST_MAIN(TstStockOut)
#include "tst_stockout.moc"
