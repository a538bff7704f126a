// The stock-in window driven through its controls on a fresh installation.
#include "support/Fixture.h"
#include "core/frame/Printout.h"

#include "core/frame/Frame.h"
#include "core/frame/ItemPicker.h"
#include "core/frame/Modules.h"
#include "core/frame/TipsCanvas.h"
#include "platform/print/Printing.h"
#include "core/books/Stock.h"
#include "movements/windows/StockInWindow.h"
#include "platform/store/DataSource.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFocusEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

using namespace orv;

namespace {

const QString kSupplier = QStringLiteral("华东化工");
const QString kCustomer = QStringLiteral("宏达涂料");
const QString kWorkshop = QStringLiteral("一车间");
const QString kCompany = QStringLiteral("东方精细化工厂");

// A fresh installation with two items, a supplier, a customer, a partner of both kinds,
// a contact, a workshop, the company name and the stock-in counter at 7.
void SeedInstallation()
{
    Globals &g = G();
    // A1: 25 kg drums; B2: no package size.
    test::Fixture::addRow(g.data.stockSource, {"A1", "原料", "0", "钛白粉", "0.00", "", "默认批号", "", "25", "", "桶", "公斤"});
    test::Fixture::addRow(g.data.batchSource, {"A1", "默认批号", "0.00", "0.00"});
    test::Fixture::addRow(g.data.stockSource, {"B2", "成品", "0", "白色面漆", "0.00", "", "默认批号", "", "", "", "", "公斤"});
    test::Fixture::addRow(g.data.batchSource, {"B2", "默认批号", "0.00", "0.00"});
    test::Fixture::addRow(g.data.customerSource, {kSupplier, "供应商"});
    test::Fixture::addRow(g.data.customerSource, {kCustomer, "直接客户"});
    test::Fixture::addRow(g.data.customerSource, {"联合化学", "客户/供应"});
    test::Fixture::addRow(g.data.customerSource, {"王经理", "亲朋好友"});
    test::Fixture::addRow(g.data.workshopSource, {kWorkshop});
    test::Fixture::addRow(g.data.workshopSource, {"二车间"});
    g.data.settingsSource->setCell(1, 1, kCompany);
    g.data.settingsSource->setCell(1, 4, "7");
    SetupPrinting();
}

// The window and its controls, by their names.
struct Slip {
    StockInWindow w;
    Slip() { w.show(); }
    template <class T> T *get(const QString &name) const { return test::Find<T>(w, name); }
    QLineEdit *box(int n) const { return get<QLineEdit>(QStringLiteral("编辑框%1").arg(n)); }
    QString label(const QString &name) const { return get<QLabel>(name)->text(); }
    QTreeWidget *lines() const { return get<QTreeWidget>(QStringLiteral("框")); }
    QTreeWidget *tree() const { return get<QTreeWidget>(QStringLiteral("树")); }
    QComboBox *modeBox() const { return get<QComboBox>(QStringLiteral("组合框1")); }
    void click(int n) const { get<QPushButton>(QStringLiteral("按钮%1").arg(n))->click(); }

    void mode(int index) const
    {
        modeBox()->setCurrentIndex(index);
        emit modeBox()->activated(index);
    }
    void source(const QString &name) const
    {
        const auto hits = tree()->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
        QVERIFY2(!hits.isEmpty(), qPrintable(name));
        tree()->setCurrentItem(hits.first());
    }
    // Types an item number and leaves the box, as the user does.
    void number(const QString &itemNumber) const
    {
        box(2)->setText(itemNumber);
        QFocusEvent out(QEvent::FocusOut);
        QCoreApplication::sendEvent(box(2), &out);
    }
    void line(const QString &itemNumber, const QString &quantity, const QString &price, const QString &batch = {}) const
    {
        number(itemNumber);
        if (!batch.isEmpty()) box(12)->setText(batch);
        box(3)->setText(quantity);
        box(4)->setText(price);
        click(4);
    }
    void header(int modeIndex, const QString &from, const QString &voucher = QStringLiteral("SH-001")) const
    {
        mode(modeIndex);
        source(from);
        box(13)->setText(voucher);
    }
    QStringList row(int i) const
    {
        QStringList out;
        if (const QTreeWidgetItem *line = lines()->topLevelItem(i))
            for (int c = 0; c < 7; ++c) out << line->text(c);
        return out;
    }
};

// Types text key by key, as the keyboard or an input method delivers it.
void TypeKeys(QWidget *box, const QString &text)
{
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(box, &press);
    }
}

QStringList Row(DataSource *s, int r)
{
    QStringList out;
    for (int c = 1; c <= s->columnCount(); ++c) out << s->cell(r, c);
    return out;
}

QString Stock(const QString &item, int col) { return G().data.stockSource->cell(G().data.stockSource->findFirst(1, item), col); }
QString Partner(const QString &name, int col) { return G().data.customerSource->cell(G().data.customerSource->findFirst(1, name), col); }
QString Counter() { return G().data.settingsSource->cell(1, 4); }

// Texts of the printout as pdftotext reads them.
// The text of a printout as laid out on the page, or with "-raw" in drawing order.
QString PrintedText(const QString &pdf, const QString &order = QStringLiteral("-layout"))
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {order, pdf, QStringLiteral("-")});
    if (!p.waitForFinished(30000)) return QString();
    // Radical forms that the extraction puts for some ideographs read as the ideographs.
    return QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
}

} // namespace

class TstStockIn : public QObject {
    Q_OBJECT
private slots:
    void opensFromModuleMenu();
    void wholeRoad();
    void modes_data();
    void modes();
    void refusedEntries_data();
    void refusedEntries();
    void numberBoxes_data();
    void numberBoxes();
    void cancelLeavesRecords();
    void withoutPriceRight();
    void totalsAndPackages();
    void longRemarkPrintsWhole();
    void lookUpAndPicker();
    void keyboardEntry();
    void tabFollowsTheLayout();
    void reversalRefused_data();
    void reversalRefused();
    void reversalShortOfStockBooksNothing();
    void lineChangeEndsReversal_data();
    void lineChangeEndsReversal();
    void sourceFollowsMode_data();
    void sourceFollowsMode();
    void numberTakenAtProcessing();
    void headerClickSortsLines();
    void pickerClosedReturnsToTheWindow_data();
    void pickerClosedReturnsToTheWindow();
};

void TstStockIn::opensFromModuleMenu()
{
    test::Fixture fx;
    RegisterMovementModules();
    QPointer<QWidget> w = Modules::Open(ModuleId::StockIn, nullptr, false);
    QVERIFY(qobject_cast<StockInWindow *>(w.data()));
    QCOMPARE(w->size(), QSize(800, 570));
    QVERIFY(w->windowFlags() & Qt::FramelessWindowHint);
    w->findChild<QToolButton *>(QStringLiteral("图形按钮2"))->click();
    QTRY_VERIFY(w.isNull());
}

// Purchase, a second receipt, the printout, the reversal and its refused repeat.
void TstStockIn::wholeRoad()
{
    test::Fixture fx;
    SeedInstallation();
    Slip s;
    QCOMPARE(s.label("标签9"), QStringLiteral("R05031500007"));

    s.header(0, kSupplier, "SH-001");
    QCOMPARE(s.box(11)->text(), QStringLiteral("原料采购入库"));
    QCOMPARE(s.box(5)->text(), kSupplier);
    s.line("A1", "10", "2.5");
    QCOMPARE(s.row(0), QStringList({"A1", "钛白粉", "10.00", "2.5", "0", "默认批号", ""}));
    QCOMPARE(s.label("标签"), QStringLiteral("25.00"));
    s.click(2);
    QCOMPARE(fx.ui().messages.last(), QStringLiteral("是否确认全部入库记录?"));

    DataSource *in = G().data.stockInSource;
    QCOMPARE(in->rowCount(), 1);
    QCOMPARE(Row(in, 1), QStringList({"R05031500007", kSupplier, "2005年3月15日", "原料采购入库", "A1", "10.00", "2.5",
                                      "默认批号", "SH-001", ""}));
    QCOMPARE(G().data.batchSource->rowCount(), 2);
    QCOMPARE(Row(G().data.batchSource, 1), QStringList({"A1", "默认批号", "10.00", "2.5"}));
    QCOMPARE(Stock("A1", 3), QStringLiteral("10"));
    QCOMPARE(Stock("A1", 5), QStringLiteral("2.50"));
    QCOMPARE(Stock("A1", 16), QStringLiteral("2.5"));
    QCOMPARE(Partner(kSupplier, 20), QStringLiteral("25"));
    QCOMPARE(Partner(kSupplier, 23), QStringLiteral("1"));
    QCOMPARE(Partner(kSupplier, 24), QStringLiteral("25"));
    QCOMPARE(Partner(kSupplier, 22), QStringLiteral("\r\n--------------------\r\n●2005年3月15日\r\n"
                                                    "发生原料采购业务!采购品种为 1 种  入库单号：R05031500007\r\n"));
    QCOMPARE(Counter(), QStringLiteral("8"));

    // The printout of the slip just processed.
    const QString pdf = fx.path("slip.pdf");
    QVERIFY(PrintSheetToPdf(G().data.printSource, pdf));
    const QString printed = PrintedText(pdf);
    for (const QString &t : {kCompany, QStringLiteral("R05031500007"), QStringLiteral("2005年3月15日"), kSupplier,
                             QStringLiteral("钛白粉"), QStringLiteral("10.00"), QStringLiteral("25.00"),
                             QStringLiteral("原料采购入库"), QStringLiteral("admin")})
        QVERIFY2(printed.contains(t), qPrintable(t + " missing in:\n" + printed));

    // The form is ready for the next slip.
    QCOMPARE(s.label("标签9"), QStringLiteral("R05031500008"));
    QCOMPARE(s.lines()->topLevelItemCount(), 0);
    QCOMPARE(s.tree()->topLevelItemCount(), 0);
    QCOMPARE(s.modeBox()->currentIndex(), -1);
    QCOMPARE(s.label("标签15"), QStringLiteral("0.00"));

    // A second receipt re-averages the price.
    s.header(0, kSupplier, "SH-002");
    s.line("A1", "10", "3.5");
    s.click(2);
    QCOMPARE(Stock("A1", 3), QStringLiteral("20"));
    QCOMPARE(Stock("A1", 5), QStringLiteral("3.00"));
    QCOMPARE(Stock("A1", 16), QStringLiteral("3.5"));
    QCOMPARE(Partner(kSupplier, 20), QStringLiteral("60"));
    QCOMPARE(Partner(kSupplier, 23), QStringLiteral("2"));
    QCOMPARE(Counter(), QStringLiteral("9"));

    // The reversal of the first slip: the mode box follows the reversed slip.
    s.mode(1); // whatever the box showed before
    fx.ui().inputs << QStringLiteral("R05031500007");
    s.click(5);
    QCOMPARE(s.label("标签9"), QStringLiteral("R05031500007"));
    QCOMPARE(s.modeBox()->currentText(), QStringLiteral("原料采购入库"));
    QCOMPARE(s.box(5)->text(), kSupplier);
    QCOMPARE(s.row(0), QStringList({"A1", "钛白粉", "-10.00", "2.5", "0", "默认批号", ""}));
    QCOMPARE(s.label("标签"), QStringLiteral("-25.00"));
    s.click(2);
    QCOMPARE(in->rowCount(), 3);
    QCOMPARE(in->cell(3, 1), QStringLiteral("R05031500007"));
    QCOMPARE(in->cell(3, 6), QStringLiteral("-10.00"));
    QCOMPARE(Stock("A1", 3), QStringLiteral("10"));
    QCOMPARE(Stock("A1", 5), QStringLiteral("3.50"));
    QCOMPARE(G().data.batchSource->cell(1, 3), QStringLiteral("10"));
    QCOMPARE(Partner(kSupplier, 20), QStringLiteral("35"));
    QCOMPARE(Partner(kSupplier, 23), QStringLiteral("1"));
    QCOMPARE(Partner(kSupplier, 24), QStringLiteral("35"));
    QVERIFY(Partner(kSupplier, 22).endsWith(QStringLiteral("冲红单据  入库单号：R05031500007\r\n")));
    QCOMPARE(Counter(), QStringLiteral("10"));
    QCOMPARE(s.label("标签9"), QStringLiteral("R05031500010"));

    // A second reversal of the same slip is refused and changes nothing.
    fx.ui().inputs << QStringLiteral("R05031500007");
    s.click(5);
    QCOMPARE(fx.ui().messages.last(), QStringLiteral("该入库单已经冲红，不能重复冲红！"));
    QCOMPARE(s.lines()->topLevelItemCount(), 0);
    QCOMPARE(s.label("标签9"), QStringLiteral("R05031500010"));
    QVERIFY(!s.w.isReversal());
}

void TstStockIn::modes_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("root");
    QTest::addColumn<QStringList>("sources");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("note"); // "" when the partner gets no note

    QTest::newRow("purchase") << 0 << "供应商列表" << QStringList{kSupplier, "联合化学"} << "联合化学"
                              << "发生原料采购业务!采购品种为 1 种  入库单号：R05031500007";
    QTest::newRow("production") << 1 << "车间列表" << QStringList{kWorkshop, "二车间"} << kWorkshop << "";
    QTest::newRow("customer return") << 2 << "客户列表" << QStringList{kCustomer, "联合化学"} << kCustomer
                                     << "发生成品退货业务!退货品种为 1 种  入库单号：R05031500007";
    QTest::newRow("other") << 3 << "全部客户列表" << QStringList{kSupplier, kCustomer, "联合化学", "王经理"} << "王经理"
                           << "其他原因出库（无结帐信息）。 品种共计 1 种  入库单号：R05031500007";
}

void TstStockIn::modes()
{
    QFETCH(int, mode);
    QFETCH(QString, root);
    QFETCH(QStringList, sources);
    QFETCH(QString, from);
    QFETCH(QString, note);
    test::Fixture fx;
    SeedInstallation();
    Slip s;
    s.mode(mode);
    QCOMPARE(s.tree()->topLevelItemCount(), 1);
    QTreeWidgetItem *top = s.tree()->topLevelItem(0);
    QCOMPARE(top->text(0), root);
    QVERIFY(top->isExpanded());
    QStringList children;
    for (int i = 0; i < top->childCount(); ++i) children << top->child(i)->text(0);
    QCOMPARE(children, sources);

    s.source(from);
    s.box(13)->setText("PB-2005-031");
    s.line("B2", "40", "12");
    s.click(2);

    QCOMPARE(G().data.stockInSource->cell(1, 2), from);
    QCOMPARE(G().data.stockInSource->cell(1, 4), s.modeBox()->itemText(mode));
    QCOMPARE(G().data.stockInSource->cell(1, 9), QStringLiteral("PB-2005-031"));
    QCOMPARE(Stock("B2", 3), QStringLiteral("40"));
    QCOMPARE(Stock("B2", 5), QStringLiteral("12.00"));
    const int partner = G().data.customerSource->findFirst(1, from);
    if (note.isEmpty()) {
        QCOMPARE(partner, 0);
    } else {
        QVERIFY(G().data.customerSource->cell(partner, 22).endsWith(note + "\r\n"));
        // Only a purchase keeps the payable and the supply figures.
        QCOMPARE(G().data.customerSource->cell(partner, 20), QString(mode == 0 ? "480" : ""));
        QCOMPARE(G().data.customerSource->cell(partner, 23), QString(mode == 0 ? "1" : ""));
    }
}

void TstStockIn::refusedEntries_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<bool>("taken");

    QTest::newRow("no number") << "" << "5" << false;
    QTest::newRow("quantity 0") << "A1" << "0" << false;
    QTest::newRow("quantity empty") << "A1" << "" << false;
    QTest::newRow("quantity 0.0") << "A1" << "0.0" << false;
    QTest::newRow("unknown item") << "X9" << "5" << false;
    QTest::newRow("quantity 0.00") << "A1" << "0.00" << false;
    QTest::newRow("quantity 00") << "A1" << "00" << false;
    QTest::newRow("quantity .") << "A1" << "." << false;
    QTest::newRow("quantity 0.001") << "A1" << "0.001" << false;
    QTest::newRow("quantity 0.01 taken") << "A1" << "0.01" << true;
}

void TstStockIn::refusedEntries()
{
    QFETCH(QString, number);
    QFETCH(QString, quantity);
    QFETCH(bool, taken);
    test::Fixture fx;
    SeedInstallation();
    Slip s;
    s.line(number, quantity, "1");
    QCOMPARE(s.lines()->topLevelItemCount(), taken ? 1 : 0);
    QCOMPARE(fx.ui().messages, taken ? QStringList() : QStringList{"记录填写不完全！"});
}

void TstStockIn::numberBoxes_data()
{
    QTest::addColumn<QString>("quantity"); // typed
    QTest::addColumn<QString>("price");
    QTest::addColumn<QStringList>("line"); // quantity, price, packages; empty: refused

    QTest::newRow("thirty nines") << QString(30, '9') << "1" << QStringList();
    QTest::newRow("exponent") << "1e400" << "1" << QStringList();
    QTest::newRow("three decimals") << "1.234" << "1" << QStringList();
    QTest::newRow("signed") << "-5" << "1" << QStringList();
    QTest::newRow("price of five decimals") << "1" << "3.45678" << QStringList();
    QTest::newRow("price with a letter") << "1" << "3,5" << QStringList();
    QTest::newRow("full-width digits") << QStringLiteral("１２．５") << QStringLiteral("３.４５６")
                                       << QStringList{"12.50", "3.456", "0"};
    QTest::newRow("largest") << "999999999999.99" << "999999999999.9999"
                             << QStringList{"999999999999.99", "999999999999.9999", "39999999999"};
}

// Quantities and prices are plain decimals of sane length; anything else is refused as typed.
void TstStockIn::numberBoxes()
{
    QFETCH(QString, quantity);
    QFETCH(QString, price);
    QFETCH(QStringList, line);
    test::Fixture fx;
    SeedInstallation();
    Slip s;
    s.number("A1");
    for (auto [n, typed] : {std::pair{3, quantity}, std::pair{4, price}}) {
        s.box(n)->clear();
        TypeKeys(s.box(n), typed);
    }
    const QString shown = s.box(3)->text();
    s.click(4);
    if (line.isEmpty()) {
        QCOMPARE(fx.ui().messages, QStringList{"记录填写不完全！"});
        QCOMPARE(s.lines()->topLevelItemCount(), 0);
        QCOMPARE(s.box(3)->text(), quantity); // nothing typed was dropped
        return;
    }
    QVERIFY(fx.ui().messages.isEmpty());
    QVERIFY(!shown.contains(QChar(0xFF11))); // converted as typed
    const QStringList row = s.row(0);
    QCOMPARE((QStringList{row[2], row[3], row[4]}), line);
}

void TstStockIn::cancelLeavesRecords()
{
    test::Fixture fx;
    SeedInstallation();
    Slip s;
    const QString incomplete = QStringLiteral("记录不全请检查输入记录，注意入库数量不能为 0 !");

    // No source, no lines, no voucher: each refused before the question.
    s.mode(0);
    s.line("A1", "5", "2");
    s.click(2);
    QCOMPARE(fx.ui().messages, QStringList{incomplete});
    s.source(kSupplier);
    s.click(2);
    QCOMPARE(fx.ui().messages.size(), 2);
    QCOMPARE(fx.ui().messages.last(), incomplete);
    s.box(13)->setText("SH-9");
    s.lines()->setCurrentItem(s.lines()->topLevelItem(0));
    s.click(3);
    QCOMPARE(s.label("标签23"), QStringLiteral("0"));
    s.click(2);
    QCOMPARE(fx.ui().messages.last(), incomplete);

    // Cancel on the question leaves the form and the records untouched.
    s.line("A1", "5", "2");
    fx.ui().answers << 1;
    s.click(2);
    QCOMPARE(fx.ui().messages.last(), QStringLiteral("是否确认全部入库记录?"));
    QCOMPARE(G().data.stockInSource->rowCount(), 0);
    QCOMPARE(Stock("A1", 3), QStringLiteral("0"));
    QCOMPARE(Counter(), QStringLiteral("7"));
    QCOMPARE(s.lines()->topLevelItemCount(), 1);
    QCOMPARE(s.label("标签9"), QStringLiteral("R05031500007"));
}

// Prices are neither shown nor entered: the line is booked at the item's unit price.
void TstStockIn::withoutPriceRight()
{
    test::Fixture fx;
    SeedInstallation();
    G().data.stockSource->setCell(1, 3, "10");
    G().data.stockSource->setCell(1, 5, "4.00");
    G().data.batchSource->setCell(1, 3, "10.00");
    G().data.batchSource->setCell(1, 4, "4.00");
    G().session.currentUser.priceRight = 0;
    Slip s;
    QVERIFY(s.box(4)->isHidden());
    QVERIFY(s.lines()->isColumnHidden(3));
    s.header(0, kSupplier);
    s.line("A1", "10", "9.99");
    QVERIFY(s.label("标签").isEmpty() || s.w.findChild<QLabel *>(QStringLiteral("标签"))->isHidden());
    s.click(2);
    QCOMPARE(G().data.stockInSource->cell(1, 7), QStringLiteral("4.00"));
    QCOMPARE(Stock("A1", 3), QStringLiteral("20"));
    QCOMPARE(Stock("A1", 5), QStringLiteral("4.00"));
    QCOMPARE(Stock("A1", 16), QStringLiteral("4.00"));
    QCOMPARE(Partner(kSupplier, 20), QStringLiteral("40"));
    QCOMPARE(Partner(kSupplier, 23), QStringLiteral("1"));
    // Nor does the printout show a price or an amount.
    QCOMPARE(G().data.printSource->cell(6, 4), QString());
    QCOMPARE(G().data.printSource->cell(4, 7), QString());
    QCOMPARE(G().data.printSource->cell(6, 3), QStringLiteral("10.00"));
}

// A remark too long for its cell at the smallest print size prints whole: its line grows.
void TstStockIn::longRemarkPrintsWhole()
{
    test::Fixture fx;
    SeedInstallation();
    Slip s;
    s.header(1, kWorkshop);
    const QString remark = QStringLiteral("开头几字") + QString(60, QChar(0x6837)) + QStringLiteral("结尾标记");
    s.number("A1");
    s.box(3)->setText("1");
    s.box(8)->setText(remark);
    s.click(4);
    s.click(2);
    const QString pdf = fx.path("slip.pdf");
    QVERIFY(PrintSheetToPdf(G().data.printSource, pdf));
    QString printed = PrintedText(pdf, QStringLiteral("-raw"));
    printed.remove(QRegularExpression(QStringLiteral("\\s")));
    QVERIFY2(printed.contains(remark), qPrintable(printed));
    QVERIFY(!printed.contains(QStringLiteral("…")) && !printed.contains(QStringLiteral("...")));
}

void TstStockIn::totalsAndPackages()
{
    test::Fixture fx;
    SeedInstallation();
    Slip s;
    s.line("A1", "1.5", "3.3");
    s.line("A1", "1.5", "3.3");
    QCOMPARE(s.label("标签23"), QStringLiteral("2"));
    QCOMPARE(s.label("标签15"), QStringLiteral("3.00"));
    QCOMPARE(s.label("标签"), QStringLiteral("9.90"));

    s.line("A1", "60", "1"); // 25 per drum
    s.line("B2", "60", "1"); // no package size
    QCOMPARE(s.row(2).at(4), QStringLiteral("2"));
    QCOMPARE(s.row(3).at(4), QStringLiteral("0"));
    QCOMPARE(s.label("标签15"), QStringLiteral("123.00"));

    s.lines()->setCurrentItem(s.lines()->topLevelItem(0));
    s.click(3);
    QCOMPARE(s.label("标签23"), QStringLiteral("3"));
    QCOMPARE(s.label("标签15"), QStringLiteral("121.50"));
    QCOMPARE(s.label("标签"), QStringLiteral("124.95"));
}

void TstStockIn::lookUpAndPicker()
{
    test::Fixture fx;
    SeedInstallation();
    G().data.stockSource->setCell(1, 5, "3.456");
    G().data.stockSource->setCell(1, 7, "B-0301");
    Slip s;
    s.number("A1");
    QCOMPARE(s.box(1)->text(), QStringLiteral("钛白粉"));
    QCOMPARE(s.box(4)->text(), QStringLiteral("3.46"));
    QCOMPARE(s.box(7)->text(), QStringLiteral("25"));
    QCOMPARE(s.box(9)->text(), QStringLiteral("公斤"));
    QCOMPARE(s.box(10)->text(), QStringLiteral("桶"));
    QCOMPARE(s.box(6)->text(), QStringLiteral("公斤"));
    QCOMPARE(s.box(12)->text(), QStringLiteral("B-0301"));

    // Leaving the box again with the same number keeps what was typed since.
    s.box(12)->setText("B-9");
    s.box(4)->setText("7");
    s.number("A1");
    QCOMPARE(s.box(12)->text(), QStringLiteral("B-9"));
    QCOMPARE(s.box(4)->text(), QStringLiteral("7"));

    s.number("A9");
    for (int n : {1, 7, 9, 10, 6, 12}) QCOMPARE(s.box(n)->text(), QString());
    QCOMPARE(s.box(4)->text(), QStringLiteral("0.00"));

    // The picker hands back whatever currentItem holds when it closes.
    fx.ui().onModal = [](QWidget *) { LoadCurrentItem(QStringLiteral("B2")); };
    s.click(1);
    QCOMPARE(s.box(2)->text(), QStringLiteral("B2"));
    QCOMPARE(s.box(1)->text(), QStringLiteral("白色面漆"));
    QCOMPARE(s.box(12)->text(), QStringLiteral("默认批号"));

    // A double click on a line shows that line's item in the detail window.
    s.line("A1", "5", "1");
    QTreeWidgetItem *line = s.lines()->topLevelItem(0);
    s.lines()->setCurrentItem(line);
    QString shown;
    fx.ui().onModal = [&shown](QWidget *) { shown = G().items.detailItem.itemName; };
    emit s.lines()->itemDoubleClicked(line, 1);
    QCOMPARE(shown, QStringLiteral("钛白粉"));
}

// A slip entered from the keyboard: Enter walks the line boxes and takes the line from the
// remark box, then the number box is ready for the next item.
void TstStockIn::keyboardEntry()
{
    test::Fixture fx;
    SeedInstallation();
    Slip s;
    s.w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&s.w));
    s.header(0, kSupplier);
    auto focused = [] { return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(); };

    s.box(13)->setFocus();
    QTest::keyClick(s.box(13), Qt::Key_Return);
    QCOMPARE(focused(), QStringLiteral("编辑框2"));
    const struct {
        const char *type, *next;
    } walk[] = {{"A1", "编辑框12"}, {"B-7", "编辑框4"}, {"2.5", "编辑框3"}, {"10", "编辑框8"}};
    for (const auto &step : walk) {
        QTest::keyClicks(QApplication::focusWidget(), QString::fromUtf8(step.type));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(focused(), QString::fromUtf8(step.next));
    }
    QCOMPARE(s.box(1)->text(), QStringLiteral("钛白粉")); // looked up on leaving the number box
    s.box(8)->insert(QStringLiteral("破损一桶"));
    QTest::keyClick(s.box(8), Qt::Key_Return);
    QCOMPARE(s.row(0), QStringList({"A1", "钛白粉", "10.00", "2.5", "0", "B-7", "破损一桶"}));
    QCOMPARE(focused(), QStringLiteral("编辑框2"));
    QVERIFY(s.box(2)->hasSelectedText()); // the next number types over this one

    // A refused line puts the caret where the entry is missing; a focused button takes Enter.
    s.box(3)->setText("0");
    QTest::keyClick(s.get<QPushButton>("按钮4"), Qt::Key_Return);
    QCOMPARE(fx.ui().messages, QStringList{"记录填写不完全！"});
    QCOMPARE(focused(), QStringLiteral("编辑框3"));
    QCOMPARE(s.lines()->topLevelItemCount(), 1);

    // After processing the next slip starts with its mode.
    QTest::keyClick(s.get<QPushButton>("按钮2"), Qt::Key_Return);
    QCOMPARE(G().data.stockInSource->rowCount(), 1);
    QCOMPARE(focused(), QStringLiteral("组合框1"));
}

// Tab walks the header and the line entry as they are laid out, past the boxes that only show.
void TstStockIn::tabFollowsTheLayout()
{
    test::Fixture fx;
    SeedInstallation();
    Slip s;
    s.w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&s.w));
    s.modeBox()->setFocus();
    QStringList walk; // the date box takes a Tab for each of its fields
    for (int i = 0; i < 20 && walk.size() < 10; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        const QString name = QApplication::focusWidget()->objectName();
        if (walk.isEmpty() || walk.last() != name) walk << name;
    }
    QCOMPARE(walk, (QStringList{"树", "日期框1", "编辑框5", "编辑框13", "编辑框2", "按钮1", "编辑框12", "编辑框4",
                                "编辑框3", "编辑框8"}));
}

void TstStockIn::reversalRefused_data()
{
    QTest::addColumn<QString>("number");
    QTest::newRow("lower case letter") << "r05031500007";
    QTest::newRow("unknown slip") << "R05031500099";
    QTest::newRow("stock-out letter") << "C05031500007";
}

// A refused number leaves the list empty and the header as it was; lines entered next make a
// new slip, not more lines of the slip called up before.
void TstStockIn::reversalRefused()
{
    QFETCH(QString, number);
    test::Fixture fx;
    SeedInstallation();
    test::Fixture::addRow(G().data.stockInSource,
                          {"R05031500003", kSupplier, "2005年3月15日", "原料采购入库", "A1", "5.00", "", "", "V-3"});
    test::Fixture::addRow(G().data.stockInSource, {"R05031500007", kSupplier, "2005年3月15日", "原料采购入库", "A1", "5.00"});
    Slip s;
    s.header(0, kSupplier, "V-1");
    s.line("A1", "5", "2");
    fx.ui().inputs << number;
    s.click(5);
    QCOMPARE(fx.ui().messages, QStringList{"所调入库单号输入错误！"});
    QCOMPARE(fx.ui().prompts, QStringList{"请输入欲冲红的入库单号：（注意大小写字母）"});
    QCOMPARE(s.lines()->topLevelItemCount(), 0);
    QCOMPARE(s.label("标签9"), QStringLiteral("R05031500007"));
    QCOMPARE(s.box(13)->text(), QStringLiteral("V-1"));
    QVERIFY(!s.w.isReversal());

    // The same after a slip was called up.
    fx.ui().inputs << QStringLiteral("R05031500003") << number;
    s.click(5);
    QVERIFY(s.w.isReversal());
    s.click(5);
    QCOMPARE(fx.ui().messages.last(), QStringLiteral("所调入库单号输入错误！"));
    QCOMPARE(s.lines()->topLevelItemCount(), 0);
    QCOMPARE(s.label("标签9"), QStringLiteral("R05031500003"));
    QCOMPARE(s.box(13)->text(), QStringLiteral("V-3"));
    QVERIFY(!s.w.isReversal());
    s.line("A1", "5", "2");
    s.click(2);
    QCOMPARE(G().data.stockInSource->rowCount(), 3);
    QCOMPARE(G().data.stockInSource->cell(3, 1), QStringLiteral("R05031500007"));
    QCOMPARE(Stock("A1", 3), QStringLiteral("5"));
}

// A reversal whose batch no longer holds the received quantity books none of its lines.
void TstStockIn::reversalShortOfStockBooksNothing()
{
    test::Fixture fx;
    SeedInstallation();
    Slip s;
    s.header(0, kSupplier);
    s.line("A1", "10", "2");
    s.line("B2", "4", "5");
    s.click(2);
    QCOMPARE(TakeFromBatch("A1", "默认批号", "8"), 1);
    RecalcItemStock("A1");

    fx.ui().inputs << QStringLiteral("R05031500007");
    s.click(5);
    QCOMPARE(s.row(1), QStringList({"B2", "白色面漆", "-4.00", "5", "0", "默认批号", ""}));
    s.click(2);
    QVERIFY(fx.ui().messages.last().contains(QStringLiteral("库存数量不足")));
    QCOMPARE(G().data.stockInSource->rowCount(), 2);
    QCOMPARE(Stock("A1", 3), QStringLiteral("2"));
    QCOMPARE(Stock("B2", 3), QStringLiteral("4"));
    QCOMPARE(Partner(kSupplier, 20), QStringLiteral("40"));
    QCOMPARE(Counter(), QStringLiteral("8"));
    QVERIFY(s.w.isReversal()); // the form stays as it was
}

void TstStockIn::lineChangeEndsReversal_data()
{
    QTest::addColumn<bool>("deleteFirst");
    QTest::newRow("line added") << false;
    QTest::newRow("line deleted, then one added") << true;
}

// A slip called up for reversal and then changed is a new slip under a new number.
void TstStockIn::lineChangeEndsReversal()
{
    QFETCH(bool, deleteFirst);
    test::Fixture fx;
    SeedInstallation();
    Slip s;
    s.header(0, kSupplier);
    s.line("A1", "10", "2");
    s.line("B2", "4", "5");
    s.click(2);

    fx.ui().inputs << QStringLiteral("R05031500007");
    s.click(5);
    QVERIFY(s.w.isReversal());
    if (deleteFirst) {
        s.lines()->setCurrentItem(s.lines()->topLevelItem(0));
        s.click(3);
        QVERIFY(!s.w.isReversal());
        QCOMPARE(s.lines()->topLevelItemCount(), 0);
        QCOMPARE(s.label("标签9"), QStringLiteral("R05031500008"));
    }
    s.line("B2", "1", "3");
    QVERIFY(!s.w.isReversal());
    QCOMPARE(s.lines()->topLevelItemCount(), 1);
    QCOMPARE(s.label("标签9"), QStringLiteral("R05031500008"));
    s.click(2);

    DataSource *in = G().data.stockInSource;
    QCOMPARE(in->rowCount(), 3);
    QCOMPARE(Row(in, 3).mid(0, 6), QStringList({"R05031500008", kSupplier, "2005年3月15日", "原料采购入库", "B2", "1.00"}));
    QCOMPARE(Stock("A1", 3), QStringLiteral("10"));
    QCOMPARE(Stock("B2", 3), QStringLiteral("5"));
    QCOMPARE(Counter(), QStringLiteral("9"));
    // The slip can still be reversed, whole.
    fx.ui().inputs << QStringLiteral("R05031500007");
    s.click(5);
    QVERIFY(s.w.isReversal());
    QCOMPARE(s.lines()->topLevelItemCount(), 2);
}

void TstStockIn::sourceFollowsMode_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("mode changed after the source") << "mode";
    QTest::newRow("tree root chosen") << "root";
    QTest::newRow("caption typed") << "typed";
}

// The source box holds a source of the chosen mode or nothing; without one nothing is booked.
void TstStockIn::sourceFollowsMode()
{
    QFETCH(QString, how);
    test::Fixture fx;
    SeedInstallation();
    Slip s;
    s.header(1, kWorkshop);
    s.mode(0);
    if (how == "root") s.source(QStringLiteral("供应商列表"));
    QCOMPARE(s.box(5)->text(), QString());
    if (how == "typed") s.box(5)->setText(QStringLiteral("供应商列表"));
    s.line("A1", "10", "2");
    s.click(2);
    QCOMPARE(fx.ui().messages, QStringList{QStringLiteral("记录不全请检查输入记录，注意入库数量不能为 0 !")});
    QCOMPARE(G().data.stockInSource->rowCount(), 0);
    QCOMPARE(Stock("A1", 3), QStringLiteral("0"));
}

// Another workstation processed a slip while this one showed the same number.
void TstStockIn::numberTakenAtProcessing()
{
    test::Fixture fx;
    SeedInstallation();
    Slip s;
    QCOMPARE(s.label("标签9"), QStringLiteral("R05031500007"));
    G().data.settingsSource->setCell(1, 4, "8");
    s.header(1, kWorkshop);
    s.line("B2", "1", "1");
    s.click(2);
    QCOMPARE(G().data.stockInSource->cell(1, 1), QStringLiteral("R05031500008"));
    QCOMPARE(G().data.printSource->cell(3, 4), QStringLiteral("R05031500008"));
    QCOMPARE(Counter(), QStringLiteral("9"));
    QCOMPARE(s.label("标签9"), QStringLiteral("R05031500009"));

    // Without its layout the slip is still booked, and the missing printout is reported.
    QVERIFY(QFile::remove(fx.path("lib/原料入库表.grd")));
    s.header(1, kWorkshop);
    s.line("B2", "1", "1");
    s.click(2);
    QCOMPARE(G().data.stockInSource->cell(2, 1), QStringLiteral("R05031500009"));
    QVERIFY(fx.ui().messages.last().contains(QStringLiteral("入库单未能打印")));
    QCOMPARE(s.lines()->topLevelItemCount(), 0);
}

void TstStockIn::headerClickSortsLines()
{
    test::Fixture fx;
    SeedInstallation();
    Slip s;
    s.line("A1", "30", "1");
    s.line("B2", "4", "1");
    s.line("A1", "200", "1");
    s.lines()->header()->sectionClicked(2);
    const int first = G().sort.stockInSortStates[3];
    QVERIFY(first != 0);
    const QStringList once = {s.row(0).at(2), s.row(1).at(2), s.row(2).at(2)};
    s.lines()->header()->sectionClicked(2);
    const QStringList twice = {s.row(0).at(2), s.row(1).at(2), s.row(2).at(2)};
    QCOMPARE(twice, QStringList(once.rbegin(), once.rend()));
    QCOMPARE(G().sort.stockInSortStates[1], 0);
}

void TstStockIn::pickerClosedReturnsToTheWindow_data()
{
    QTest::addColumn<bool>("detail");
    QTest::addColumn<bool>("escape"); // closed by the Escape key, else by its close button
    QTest::newRow("item picker") << false << false;
    QTest::newRow("item detail") << true << false;
    QTest::newRow("item detail, Escape") << true << true;
}

// Large layout: the window that opened the picker or the detail window is in front again after
// it closes, with its tips.
void TstStockIn::pickerClosedReturnsToTheWindow()
{
    QFETCH(bool, detail);
    QFETCH(bool, escape);
    test::Fixture fx;
    SeedInstallation();
    QWidget main;
    auto *tips = new TipsCanvas(&main);
    SetTipsPanel(tips);
    main.resize(1024, 768);
    main.show();
    auto *w = new StockInWindow(&main);
    w->show();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    const QStringList ownTips = tips->lines();
    QVERIFY(!ownTips.isEmpty());
    fx.ui().onModal = [&](QWidget *window) {
        QVERIFY(QTest::qWaitForWindowActive(window));
        DrawTipsPanel("", "", ""); // whatever the picker's time in front left there
        if (escape) QTest::keyClick(window, Qt::Key_Escape);
        else window->findChild<QToolButton *>(QStringLiteral("图形按钮1"))->click();
        QVERIFY(!window->isVisible());
        main.activateWindow(); // the main window comes first when the picker goes
        QVERIFY(QTest::qWaitForWindowActive(&main));
    };
    if (detail) {
        OpenItemDetail("A1");
    } else {
        w->findChild<QPushButton *>(QStringLiteral("按钮1"))->click();
    }
    QTRY_VERIFY(w->isActiveWindow());
    QCOMPARE(tips->lines(), ownTips);
    SetTipsPanel(nullptr);
}

QTEST_MAIN(TstStockIn)
#include "tst_stockin.moc"
