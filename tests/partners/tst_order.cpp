// The order window driven through its controls on a fresh installation.
#include "support/Fixture.h"

#include "core/frame/Modules.h"
#include "core/frame/Printout.h"
#include "core/state/Columns.h"
#include "partners/windows/OrderWindow.h"
#include "platform/print/Printing.h"
#include "platform/store/DataSource.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFocusEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

using namespace orv;

namespace {

// Seeded second among the customers, so its stored row is 2 when the memo is checked after saving.
const QString kCustomer = QStringLiteral("宏达涂料");

void Seed()
{
    Globals &g = G();
    // A1 has a three-decimal price, a packing figure and two units, so the rounding and the filled
    // boxes can be checked; B2 lacks most of these.
    test::Fixture::addRow(g.data.stockSource, {"A1", "原料", "0", "钛白粉", "3.456", "", "默认批号", "", "25", "", "桶", "公斤"});
    test::Fixture::addRow(g.data.stockSource, {"B2", "成品", "0", "白色面漆", "12.00", "", "默认批号", "", "", "", "", "公斤"});
    // Of these three partners, the drop list shows two when the window opens; the 供应商 partner is
    // the one left out.
    test::Fixture::addRow(g.data.customerSource, {"华东化工", "供应商"});
    test::Fixture::addRow(g.data.customerSource, {kCustomer, "直接客户"});
    test::Fixture::addRow(g.data.customerSource, {"联合化学", "客户/供应"});
    // Counter 4 makes the first new order number end in 00004; the date part follows the fixture's
    // day.
    g.data.settingsSource->setCell(1, SettingsCol::orderCounter, "4");
    // Prepares printing for the print sheet test.
    SetupPrinting();
}

struct Form {
    OrderWindow w;
    Form() { w.show(); }
    template <class T> T *get(const QString &name) const { return test::Find<T>(w, name); }
    QLineEdit *box(int n) const { return get<QLineEdit>(QStringLiteral("编辑框%1").arg(n)); }
    QString label(const QString &name) const { return get<QLabel>(name)->text(); }
    QTreeWidget *lines() const { return get<QTreeWidget>(QStringLiteral("框")); }
    QTreeWidget *tree() const { return get<QTreeWidget>(QStringLiteral("树")); }
    QComboBox *view() const { return get<QComboBox>(QStringLiteral("组合框1")); }
    QComboBox *state() const { return get<QComboBox>(QStringLiteral("组合框2")); }
    void click(int n) const { get<QPushButton>(QStringLiteral("按钮%1").arg(n))->click(); }
    // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so the signal
    // is emitted here as a user would trigger it.
    void chooseView(int index) const
    {
        view()->setCurrentIndex(index);
        emit view()->activated(index);
    }
    void customer(const QString &name) const
    {
        // Button 5 opens the customer drop list, and clicking an item both picks it and closes the
        // list.
        click(5);
        auto *list = get<QListWidget>(QStringLiteral("客户列表"));
        QVERIFY(list->isVisible());
        const auto hits = list->findItems(name, Qt::MatchExactly);
        QVERIFY(!hits.isEmpty());
        list->setCurrentItem(hits.first());
        emit list->itemClicked(hits.first());
        QVERIFY(!list->isVisible());
    }
    void line(const QString &item, const QString &quantity, const QString &price = {}, const QString &remark = {}) const
    {
        box(2)->setText(item);
        // Leaving the number box makes the window fill in the item's name, price, units and
        // packing, as totalsAndPriceRight shows. A given price then overrides the filled one, an
        // empty one keeps it, and button 4 adds the line.
        QFocusEvent out(QEvent::FocusOut);
        QCoreApplication::sendEvent(box(2), &out);
        box(3)->setText(quantity);
        if (!price.isEmpty()) box(4)->setText(price);
        box(8)->setText(remark);
        click(4);
    }
    void pick(const QString &number) const
    {
        // Making a number current in the tree loads that order into the form.
        const auto hits = tree()->findItems(number, Qt::MatchExactly);
        QVERIFY(!hits.isEmpty());
        tree()->setCurrentItem(hits.first());
    }
    // The first five columns of line i: number, name, quantity, price and remark; an empty list if
    // there is no such line.
    QStringList row(int i) const
    {
        QStringList out;
        if (const QTreeWidgetItem *l = lines()->topLevelItem(i))
            for (int c = 0; c < 5; ++c) out << l->text(c);
        return out;
    }
    QStringList treeItems() const
    {
        QStringList out;
        for (int i = 0; i < tree()->topLevelItemCount(); ++i) out << tree()->topLevelItem(i)->text(0);
        return out;
    }
};

// Columns 1 to 10 of stored order row r: number, state, customer, date, delivery date, order
// remark, then the line's item, quantity, price and line remark.
QStringList Row(int r)
{
    QStringList out;
    for (int c = 1; c <= 10; ++c) out << G().data.orderRecordSource->cell(r, c);
    return out;
}

QString Counter() { return G().data.settingsSource->cell(1, SettingsCol::orderCounter); }

QString PrintedText(const QString &pdf)
{
    QProcess p;
    // pdftotext writes to standard output ("-") in layout mode. On a 30 s timeout the result is
    // empty, so every later check fails. NFKC folds full-width forms, so the expected texts can be
    // compared directly.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(30000)) return QString();
    return QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
}

} // namespace

class TstOrder : public QObject {
    Q_OBJECT
private slots:
    void opensFromModuleMenu();
    void customerListClosesOnEscape();
    void savedReloadedResavedDeleted();
    void deleteNeedsALoadedOrder();
    void refusedLines_data();
    void refusedLines();
    void totalsAndPriceRight();
    void printedSlip();
};

void TstOrder::opensFromModuleMenu()
{
    test::Fixture fx;
    Seed();
    RegisterPartnerModules();
    QPointer<QWidget> w = Modules::Open(ModuleId::Order, nullptr, false);
    QVERIFY(qobject_cast<OrderWindow *>(w.data()));
    QCOMPARE(w->size(), QSize(800, 570));
    // The customer drop list holds the customers present when the window opened.
    auto *list = w->findChild<QListWidget *>(QStringLiteral("客户列表"));
    // Two of the three seeded partners are in the drop list, which is 300 pixels high.
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->height(), 300);
    w->findChild<QToolButton *>(QStringLiteral("图形按钮2"))->click();
    QTRY_VERIFY(w.isNull());
}

// Escape closes the customer drop list without a pick; the list opens and picks again after.
void TstOrder::customerListClosesOnEscape()
{
    test::Fixture fx;
    Seed();
    Form f;
    // The window is made active and waited for, so the Escape key and the focus check act on it.
    f.w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.w));
    auto *list = f.get<QListWidget>(QStringLiteral("客户列表"));
    f.click(5);
    QVERIFY(list->isVisible());
    list->setCurrentRow(0);
    QTest::keyClick(list, Qt::Key_Escape);
    // The current row set before Escape is not taken; box 5 stays empty and gets the focus back.
    QVERIFY(!list->isVisible());
    QVERIFY(f.w.isVisible());
    QVERIFY(f.box(5)->text().isEmpty());
    QVERIFY(f.box(5)->hasFocus());
    f.customer(kCustomer);
    QCOMPARE(f.box(5)->text(), kCustomer);
    QVERIFY(fx.ui().messages.isEmpty());
}

void TstOrder::savedReloadedResavedDeleted()
{
    test::Fixture fx;
    Seed();
    Form f;
    QCOMPARE(f.box(11)->text(), QStringLiteral("D05031500004"));
    QCOMPARE(f.view()->currentText(), QStringLiteral("新建订单"));
    f.customer(kCustomer);
    QCOMPARE(f.box(5)->text(), kCustomer);
    f.get<QDateEdit>("日期框2")->setDate(QDate(2005, 4, 1));
    f.box(14)->setText(QStringLiteral("二期工程"));
    f.line("A1", "10", "3.5", QStringLiteral("加急"));
    f.line("B2", "2.5");
    QCOMPARE(f.row(0), QStringList({"A1", "钛白粉", "10.00", "3.5", "加急"}));
    QCOMPARE(f.row(1), QStringList({"B2", "白色面漆", "2.50", "12.00", ""}));
    // 标签15 totals the quantities, 10 + 2.5 = 12.50, and 标签 the amounts, 10 × 3.5 + 2.5 × 12.00 =
    // 35 + 30 = 65.00.
    QCOMPARE(f.label("标签15"), QStringLiteral("12.50"));
    QCOMPARE(f.label("标签"), QStringLiteral("65.00"));

    // Another workstation saved an order meanwhile: this one takes the next number at saving.
    G().data.settingsSource->setCell(1, SettingsCol::orderCounter, "5");
    f.click(2);
    QCOMPARE(fx.ui().messages, QStringList({"是否确认订单操作?", "订单已保存 ！ "}));
    // Each line is a stored row that repeats the order's header fields, so two lines make two
    // rows.
    QCOMPARE(G().data.orderRecordSource->rowCount(), 2);
    QCOMPARE(Row(1), QStringList({"D05031500005", "未执行", kCustomer, "2005年3月15日", "2005年4月1日", "二期工程", "A1", "10.00",
                                  "3.5", "加急"}));
    QCOMPARE(Row(2).mid(6), QStringList({"B2", "2.50", "12.00", ""}));
    QCOMPARE(Counter(), QStringLiteral("6"));
    // Row 2 of the customer source is kCustomer; its memo ends with the order note and a CR LF.
    QVERIFY(G().data.customerSource->cell(2, PartnerCol::trackingMemo).endsWith(QStringLiteral("客户订货记录 — 订单记录号:D05031500005\r\n")));
    // After saving, the form is emptied and shows the next number, 00006, with a line count of 0.
    QCOMPARE(f.lines()->topLevelItemCount(), 0);
    QCOMPARE(f.box(5)->text(), QString());
    QCOMPARE(f.box(11)->text(), QStringLiteral("D05031500006"));
    QCOMPARE(f.label("标签23"), QStringLiteral("0"));

    // Reloaded from the list of its state, changed and saved again under its own number.
    f.chooseView(1);
    QCOMPARE(f.box(11)->text(), QString());
    QCOMPARE(f.treeItems(), QStringList{"D05031500005"});
    f.pick("D05031500005");
    QCOMPARE(f.box(11)->text(), QStringLiteral("D05031500005"));
    QCOMPARE(f.box(5)->text(), kCustomer);
    QCOMPARE(f.get<QDateEdit>("日期框2")->date(), QDate(2005, 4, 1));
    QCOMPARE(f.row(1), QStringList({"B2", "白色面漆", "2.50", "12.00", ""}));
    // Another order's row is added while this one is loaded, so the resave must leave it alone.
    test::Fixture::addRow(G().data.orderRecordSource, {"D05031000001", "执行中", "联合化学", "", "", "", "B2", "1.00"});
    f.lines()->setCurrentItem(f.lines()->topLevelItem(0));
    // Button 3 removes the current line (A1), and A1 is then added again with quantity 1.5.
    f.click(3);
    f.line("A1", "1.5");
    f.state()->setCurrentIndex(1); // 执行中
    f.click(2);
    // The resaved order's old rows are dropped and its new rows follow the other order: 1 + 2 = 3
    // rows. It keeps its own number, so the counter stays at 6.
    QCOMPARE(G().data.orderRecordSource->rowCount(), 3);
    QCOMPARE(Row(1).at(0), QStringLiteral("D05031000001"));
    QCOMPARE(Row(2).mid(0, 2), QStringList({"D05031500005", "执行中"}));
    QCOMPARE(Row(2).mid(6, 2), QStringList({"B2", "2.50"}));
    QCOMPARE(Row(3).mid(6, 2), QStringList({"A1", "1.50"}));
    QCOMPARE(Counter(), QStringLiteral("6"));
    // After saving, the state box goes back to 未执行 and the view to 新建订单.
    QCOMPARE(f.state()->currentText(), QStringLiteral("未执行"));
    QCOMPARE(f.view()->currentText(), QStringLiteral("新建订单"));

    // Deleted for good: gone from the file, the form and the tree.
    f.chooseView(2);
    // View 2 lists both orders, now both in the 执行中 state.
    QCOMPARE(f.treeItems(), QStringList({"D05031000001", "D05031500005"}));
    f.pick("D05031500005");
    f.state()->setCurrentIndex(f.state()->findText(QStringLiteral("彻底删除")));
    // Answer 1 turns down the delete question; the next click deletes the order.
    fx.ui().answers << 1;
    f.click(2);
    QCOMPARE(fx.ui().messages.last(), QStringLiteral("是否确认删除该订单?"));
    QCOMPARE(G().data.orderRecordSource->rowCount(), 3);
    f.click(2);
    QCOMPARE(fx.ui().messages.last(), QStringLiteral("已经删除该订单！"));
    QCOMPARE(test::Column(G().data.orderRecordSource, 1), QStringList{"D05031000001"});
    QCOMPARE(f.treeItems(), QStringList{"D05031000001"});
    QCOMPARE(f.lines()->topLevelItemCount(), 0);
    QCOMPARE(f.box(11)->text(), QString());
    QCOMPARE(f.state()->currentText(), QStringLiteral("未执行"));
    // A following click never deletes.
    f.click(2);
    // The emptied form's state is back to 未执行, so the click is a save of an incomplete form and
    // deletes nothing.
    QCOMPARE(fx.ui().messages.last(), QStringLiteral("记录填写不完整，请检查输入项目！"));
    QCOMPARE(G().data.orderRecordSource->rowCount(), 1);
}

// A new order's number box shows a number no order carries yet: nothing to delete.
void TstOrder::deleteNeedsALoadedOrder()
{
    test::Fixture fx;
    Seed();
    // One row with no number and one carrying the number the new form shows; neither may be
    // deleted.
    test::Fixture::addRow(G().data.orderRecordSource, {"", "未执行", kCustomer, "", "", "", "A1", "1.00"});
    test::Fixture::addRow(G().data.orderRecordSource, {"D05031500004", "未执行", kCustomer, "", "", "", "A1", "1.00"});
    Form f;
    // Index 4 of the state box is the delete choice, as the message about picking an order to
    // delete shows.
    f.state()->setCurrentIndex(4);
    f.click(2);
    QCOMPARE(fx.ui().messages, QStringList{"请先在订单列表中选择要删除的订单！"});
    // In a state list the number box is empty, so the second click is refused too: a second
    // message, still 2 rows.
    f.chooseView(1); // the number box is empty in a state list
    f.click(2);
    QCOMPARE(fx.ui().messages.size(), 2);
    QCOMPARE(G().data.orderRecordSource->rowCount(), 2);
}

void TstOrder::refusedLines_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<bool>("taken");
    // A line is refused for no number, an unknown item, or a quantity that is empty, 0 or 0.0; the
    // quantity text 0.00 is taken.
    QTest::newRow("no number") << "" << "5" << false;
    QTest::newRow("quantity 0") << "A1" << "0" << false;
    QTest::newRow("quantity empty") << "A1" << "" << false;
    QTest::newRow("quantity 0.0") << "A1" << "0.0" << false;
    QTest::newRow("unknown item") << "X9" << "5" << false;
    QTest::newRow("quantity 0.00 passes") << "A1" << "0.00" << true;
}

void TstOrder::refusedLines()
{
    QFETCH(QString, number);
    QFETCH(QString, quantity);
    QFETCH(bool, taken);
    test::Fixture fx;
    Seed();
    Form f;
    // Each case enters a line at price 1; a refused line shows one message and adds nothing.
    f.line(number, quantity, "1");
    QCOMPARE(f.lines()->topLevelItemCount(), taken ? 1 : 0);
    QCOMPARE(fx.ui().messages, taken ? QStringList() : QStringList{"记录填写不完全！"});
}

void TstOrder::totalsAndPriceRight()
{
    test::Fixture fx;
    Seed();
    {
        Form f;
        f.box(2)->setText("A1");
        QFocusEvent out(QEvent::FocusOut);
        QCoreApplication::sendEvent(f.box(2), &out);
        QCOMPARE(f.box(1)->text(), QStringLiteral("钛白粉"));
        // The stored price 3.456 is shown rounded to 3.46; box 7 takes the packing figure 25, box
        // 9 the unit 公斤 and box 10 the unit 桶.
        QCOMPARE(f.box(4)->text(), QStringLiteral("3.46"));
        QCOMPARE(f.box(7)->text(), QStringLiteral("25"));
        QCOMPARE(f.box(9)->text(), QStringLiteral("公斤"));
        QCOMPARE(f.box(10)->text(), QStringLiteral("桶"));
        f.line("A1", "1.5", "2");
        f.line("A1", "1.5", "2");
        f.line("B2", "0.1", "1");
        // Three lines: quantities 1.5 + 1.5 + 0.1 = 3.10, amounts 1.5 × 2 × 2 + 0.1 × 1 = 6.10.
        QCOMPARE(f.label("标签23"), QStringLiteral("3"));
        QCOMPARE(f.label("标签15"), QStringLiteral("3.10"));
        QCOMPARE(f.label("标签"), QStringLiteral("6.10"));
        // Clicking column 2 records state 1 at index 3 of orderSortStates and sorts by quantity,
        // so 0.10 comes first.
        f.lines()->header()->sectionClicked(2);
        QCOMPARE(G().sort.orderSortStates[3], 1);
        QCOMPARE(f.row(0).at(2), QStringLiteral("0.10"));
        f.lines()->setCurrentItem(f.lines()->topLevelItem(2));
        f.click(3);
        QCOMPARE(f.label("标签15"), QStringLiteral("1.60"));
    }
    // Without the price right no reference price is entered, shown or stored.
    G().session.currentUser.priceRight = 0;
    Form f;
    QVERIFY(f.box(4)->isHidden());
    QVERIFY(f.lines()->isColumnHidden(3));
    f.customer(kCustomer);
    // The 9.99 typed into the hidden price box is dropped: the line shows no price, the amount
    // total is 0.00, and the stored price is empty.
    f.line("A1", "2", "9.99");
    QCOMPARE(f.row(0).at(3), QString());
    QCOMPARE(f.label("标签"), QStringLiteral("0.00"));
    f.click(2);
    QCOMPARE(G().data.orderRecordSource->cell(1, OrderCol::referencePrice), QString());
    QCOMPARE(G().data.orderRecordSource->cell(1, OrderCol::quantity), QStringLiteral("2.00"));
}

void TstOrder::printedSlip()
{
    test::Fixture fx;
    Seed();
    G().session.currentUser.userName = QStringLiteral("张会计");
    Form f;
    f.customer(kCustomer);
    f.get<QDateEdit>("日期框2")->setDate(QDate(2005, 4, 1));
    f.line("A1", "10", "3.5", QStringLiteral("加急送货"));
    f.line("B2", "2.5");
    // Button 6 fills the print sheet rather than saving the order.
    f.click(6);
    DataSource *sheet = G().data.printSource;
    QCOMPARE(sheet->cell(6, 1), QStringLiteral("A1"));
    QCOMPARE(sheet->cell(8, 1), QStringLiteral("制单人："));
    QCOMPARE(sheet->cell(8, 2), QStringLiteral("张会计"));
    // QRect gives the merged range as x, y, width and height.
    QVERIFY(sheet->sheet().merges.contains(QRect(5, 6, 3, 1)));

    const QString pdf = fx.path("order.pdf");
    QVERIFY(PrintSheetToPdf(sheet, pdf));
    const QString printed = PrintedText(pdf);
    // The title is checked with spaces removed, so spaces the layout puts between its characters
    // do not matter.
    QVERIFY(QString(printed).remove(u' ').contains(QStringLiteral("订货单")));
    for (const QString &t : {QStringLiteral("D05031500004"), QStringLiteral("2005年3月15日"),
                             QStringLiteral("2005年4月1日"), kCustomer, QStringLiteral("钛白粉"), QStringLiteral("白色面漆"),
                             QStringLiteral("10.00"), QStringLiteral("12.50"), QStringLiteral("65.00"),
                             QStringLiteral("加急送货"), QStringLiteral("张会计")})
        QVERIFY2(printed.contains(t), qPrintable(t + " missing in:\n" + printed));
    // Printing writes no record.
    QCOMPARE(G().data.orderRecordSource->rowCount(), 0);
    // The counter stays at 4 because only a save advances it.
    QCOMPARE(Counter(), QStringLiteral("4"));
}

QTEST_MAIN(TstOrder)
#include "tst_order.moc"
