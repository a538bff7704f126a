// The one input rule of every window, driven through the real controls: texts that land in a
// record refuse characters outside GBK as typed; number boxes convert full-width digits as typed,
// keep what was typed, and their handlers take plain decimals of at most 12 integer digits and
// 2 decimals for a quantity (4 for a price).
#include "support/Fixture.h"

#include "core/state/Columns.h"
#include "core/windows/ItemWindow.h"
#include "core/windows/SettingsWindow.h"
#include "movements/windows/InspectionWindow.h"
#include "movements/windows/StockOutWindow.h"
#include "movements/windows/StocktakingWindow.h"
#include "movements/windows/WorkshopWindow.h"
#include "partners/windows/CustomerWindow.h"
#include "partners/windows/OrderWindow.h"
#include "partners/windows/SettlementWindow.h"
#include "platform/store/DataSource.h"
#include "platform/store/Password.h"
#include "platform/store/RecordStore.h"
#include "platform/ui/EntryLimit.h"

#include <QComboBox>
#include <QMessageBox>
#include <QPointer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <functional>
#include <memory>

using namespace orv;
using test::Find;

namespace {

// An emoji lies outside the Basic Multilingual Plane, so it is two UTF-16 units in a QString, and
// GBK has no code for it; every refusal below relies on this one character.
const QString kEmoji = QStringLiteral("\U0001F600");

std::unique_ptr<QWidget> Open(const QString &kind)
{
    // Maps a row's window name to a constructor and is built once per process. A name not listed
    // makes value() return an empty std::function, and calling that throws std::bad_function_call,
    // so each data row must use one of these keys.
    static const QHash<QString, std::function<QWidget *()>> factories{
        {"settings", [] { return new SettingsWindow; }},     {"item", [] { return new ItemWindow; }},
        {"stock-out", [] { return new StockOutWindow; }},    {"stocktaking", [] { return new StocktakingWindow; }},
        {"workshop", [] { return new WorkshopWindow; }},     {"inspection", [] { return new InspectionWindow; }},
        {"customer", [] { return new CustomerWindow; }},     {"order", [] { return new OrderWindow; }},
        {"settlement", [] { return new SettlementWindow; }},
    };
    // The unique_ptr owns the window. Each test declares it after its Fixture, so the window is
    // destroyed before the fixture it was built on.
    std::unique_ptr<QWidget> w(factories.value(kind)());
    // Shown so that focus, key events and cell editors behave as in use; the grid test also waits
    // for it to become active.
    w->show();
    return w;
}

// One key press delivering text, as a keyboard or an input method does (an emoji comes whole).
void Type(QWidget *box, const QString &text)
{
    // Key_unknown carrying text: the control reacts only to the text, as with an input method, so
    // a string such as "甲", emoji, "乙" arrives in one event and tests refusing one character amid
    // accepted ones.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    QApplication::sendEvent(box, &press);
}

// Sends one QChar per event, which would split a surrogate pair. It is used only for text inside
// the Basic Multilingual Plane, such as full-width digits and Chinese.
void TypeKeys(QWidget *box, const QString &text)
{
    for (QChar c : text) Type(box, QString(c));
}

// Return in a grid's cell editor commits the edit and closes the editor; in the edit boxes it is
// sent directly like any key.
void PressEnter(QWidget *box)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(box, &press);
}

// A focus-out sent without moving the focus, so the window runs its leave-the-box handling, as
// when the user tabs away after typing an item number.
void LeaveBox(QWidget *box)
{
    QFocusEvent out(QEvent::FocusOut);
    QCoreApplication::sendEvent(box, &out);
}

// The text box of a control: an edit box, the edit of an editable combo box, or a memo.
QWidget *TextControl(const QWidget &w, const QString &name)
{
    // For an editable combo box the typed text goes to its lineEdit, so that is what the key
    // events and TextOf must use.
    QWidget *control = Find<QWidget>(w, name);
    if (auto *combo = qobject_cast<QComboBox *>(control)) return combo->lineEdit();
    return control;
}

QString TextOf(QWidget *control)
{
    // Anything that is not a memo is taken to be a QLineEdit; any other control type makes the
    // cast null.
    if (auto *memo = qobject_cast<QPlainTextEdit *>(control)) return memo->toPlainText();
    return qobject_cast<QLineEdit *>(control)->text();
}

QString Cell(const QString &path, int row, int col)
{
    // Reads the file through a fresh DataSource, so the check sees what was stored and not what
    // the control displays.
    DataSource s;
    s.bind(path);
    return s.cell(row, col);
}

void SeedItem()
{
    // Seeds item A1 with its default batch, its category, one workshop and a workshop stock row of
    // 4, then commits. Stock-out and order can then find A1, stocktaking has a first line, and the
    // workshop tree has a child whose count is the 4 checked later.
    Globals &g = G();
    test::Fixture::addRow(g.data.stockSource, {"A1", "原料", "100", "钛白粉", "2.00", "", "默认批号", "", "", "", "", "公斤"});
    test::Fixture::addRow(g.data.batchSource, {"A1", "默认批号", "100", "2"});
    test::Fixture::addRow(g.data.categorySource, {"原料"});
    test::Fixture::addRow(g.data.workshopSource, {"一车间"});
    test::Fixture::addRow(g.data.workshopStoreSource, {"A1", "4", "一车间"});
    RecordStore::CommitAll();
}

} // namespace

// QtTest runs each *_data slot first to fill the rows of the slot with the same name, then runs
// that slot once per row.
class TstEntryRules : public QObject {
    Q_OBJECT
private slots:
    void textsRefuseOutsideGbk_data();
    void textsRefuseOutsideGbk();
    void boundBoxAndGridCellStoreOnlyGbk();
    void gridCellRefusalSurvivesRealMessageBox_data();
    void gridCellRefusalSurvivesRealMessageBox();
    void renumberedItemKeepsItsBytes();
    void numberBoxesConvertAsTyped_data();
    void numberBoxesConvertAsTyped();
    void numbersCheckedOnUse_data();
    void numbersCheckedOnUse();
};

void TstEntryRules::textsRefuseOutsideGbk_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("control");

    // Each row names a window and a control's object name; a combo box resolves to its line edit
    // through TextControl.
    QTest::newRow("company name") << "settings" << "编辑框1";
    QTest::newRow("item origin") << "item" << "组合框1";
    QTest::newRow("stock-out remark") << "stock-out" << "编辑框15";
    QTest::newRow("stock-out voucher") << "stock-out" << "编辑框9";
    QTest::newRow("stocktaking remark") << "stocktaking" << "编辑框8";
    QTest::newRow("inspection remark") << "inspection" << "编辑框3";
    QTest::newRow("partner short name") << "customer" << "编辑框2";
    QTest::newRow("partner address") << "customer" << "编辑框5";
    QTest::newRow("partner type") << "customer" << "组合框1";
    QTest::newRow("partner memo") << "customer" << "编辑框20";
    QTest::newRow("order description") << "order" << "编辑框14";
    QTest::newRow("settlement remark") << "settlement" << "编辑框4";
}

// An emoji typed amid Chinese text is dropped at once, with the message; the rest stays.
void TstEntryRules::textsRefuseOutsideGbk()
{
    QFETCH(QString, window);
    QFETCH(QString, control);
    test::Fixture fx;
    fx.setAllRights(1);
    const auto w = Open(window);
    QWidget *box = TextControl(*w, control);
    Type(box, QStringLiteral("甲") + kEmoji + QStringLiteral("乙"));
    QCOMPARE(TextOf(box), QStringLiteral("甲乙"));
    // The refusal is immediate but the message is deferred: the text is already cut when Type
    // returns, yet the list is still empty until the event loop turns, which QTRY_COMPARE waits
    // for.
    QVERIFY(fx.ui().messages.isEmpty()); // told once the key's handling has returned
    QTRY_COMPARE(fx.ui().messages, QStringList{kNotGbkMessage});
    // A later GBK character is accepted and adds no second message, so one refusal leaves nothing
    // behind that blocks further typing.
    Type(box, QStringLiteral("丙"));
    QCoreApplication::processEvents();
    QCOMPARE(TextOf(box), QStringLiteral("甲乙丙"));
    QCOMPARE(fx.ui().messages.size(), 1);
}

// What lands in the record: the company name bound to the settings file, a grid cell of the
// origins edited in place.
void TstEntryRules::boundBoxAndGridCellStoreOnlyGbk()
{
    test::Fixture fx;
    // One origin row, so the origins grid has a cell at row 0 to edit.
    test::Fixture::addRow(G().data.originSource, {"上海"});
    RecordStore::CommitAll();
    const auto w = Open("settings");

    auto *company = Find<QLineEdit>(*w, "编辑框1");
    Type(company, QStringLiteral("东方") + kEmoji);
    QCOMPARE(company->text(), QStringLiteral("东方"));
    // The bound box writes through to the settings file as typed, already without the emoji.
    QCOMPARE(Cell(G().data.settingsPath, 1, SettingsCol::companyName), QStringLiteral("东方"));
    QTRY_COMPARE(fx.ui().messages.size(), 1);

    auto *origins = Find<QTableView>(*w, "表格2");
    const QModelIndex first = origins->model()->index(0, 0);
    origins->setCurrentIndex(first);
    origins->edit(first);
    auto *editor = origins->viewport()->findChild<QLineEdit *>();
    QVERIFY(editor);
    // Selecting all makes the typed text replace the seeded "上海".
    editor->selectAll();
    Type(editor, QStringLiteral("苏州") + kEmoji);
    QCOMPARE(editor->text(), QStringLiteral("苏州"));
    PressEnter(editor);
    QTRY_COMPARE(Cell(G().data.originPath, 1, 1), QStringLiteral("苏州")); // committed on the next turn
    // Each refusal raises its own message: one for the company name and one for the cell, two in
    // all.
    QTRY_COMPARE(fx.ui().messages, (QStringList{kNotGbkMessage, kNotGbkMessage}));
}

void TstEntryRules::gridCellRefusalSurvivesRealMessageBox_data()
{
    QTest::addColumn<QString>("grid");
    QTest::addColumn<int>("column"); // 0-based
    QTest::addColumn<QString>("typed");

    // The password row also types plain text, but it is checked differently: what is stored must
    // verify against the typed text, not equal it.
    QTest::newRow("origin") << "表格2" << 0 << QStringLiteral("苏州");
    QTest::newRow("workshop") << "表格1" << 0 << QStringLiteral("二车间");
    QTest::newRow("user name") << "表格3" << 0 << QStringLiteral("管理员");
    QTest::newRow("password") << "表格3" << 1 << QStringLiteral("ab");
}

// A character outside GBK typed into a grid's cell editor, with the real message box closed by
// its OK button: the grid closes its editor while the box is up, and nothing may run on in it.
void TstEntryRules::gridCellRefusalSurvivesRealMessageBox()
{
    QFETCH(QString, grid);
    QFETCH(int, column);
    QFETCH(QString, typed);
    test::Fixture fx;
    test::Fixture::addRow(G().data.originSource, {"上海"});
    test::Fixture::addRow(G().data.workshopSource, {"一车间"});
    test::Fixture::addRow(G().data.rightsSource, {"admin"});
    RecordStore::CommitAll();
    const auto w = Open("settings");
    auto *view = Find<QTableView>(*w, grid);
    // A grid on a hidden tab page is not visible and cannot take the focus, so the page holding
    // the view is made current.
    for (QTabWidget *tabs : w->findChildren<QTabWidget *>())
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->widget(i)->isAncestorOf(view)) tabs->setCurrentIndex(i);
    // The window must be active so that the editor can take the focus and the message box becomes
    // the active modal widget the closer looks for.
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));

    const QModelIndex cell = view->model()->index(0, column);
    view->setCurrentIndex(cell);
    view->edit(cell);
    // A QPointer, because the grid may delete its editor while the message box is up; the pointer
    // then becomes null instead of dangling.
    QPointer<QLineEdit> editor = view->viewport()->findChild<QLineEdit *>();
    QVERIFY(editor);
    editor->setFocus();
    QTRY_VERIFY(editor->hasFocus());
    editor->selectAll();

    struct RealBoxes {
        // Passing nullptr makes the windows raise real message boxes in this scope, and the
        // destructor gives back the fixture's ui even when a failed check returns early.
        explicit RealBoxes(test::Fixture &f) : fx(f) { SetUi(nullptr); }
        ~RealBoxes() { SetUi(&fx.ui()); }
        test::Fixture &fx;
    } real(fx);
    QStringList shown;
    QTimer closer;
    // Acts as the user: every 20 ms any modal message box has its text recorded and its first
    // button clicked.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            shown << box->text();
            box->buttons().value(0)->click();
        }
    });
    closer.start(20);
    Type(editor, typed + kEmoji);
    QVERIFY(editor);
    // The emoji is cut before the box appears, so the editor already holds only the typed text.
    QCOMPARE(editor->text(), typed); // refused at once, told after
    QTRY_COMPARE(shown, QStringList{kNotGbkMessage});
    // Waits over two closer periods so that a second box, had one followed, would be recorded.
    QTest::qWait(50);
    QCOMPARE(shown.size(), 1);
    closer.stop();
    // If the editor was deleted, the grid committed its text when the box took the focus, so Enter
    // is needed only if it survived.
    if (editor) PressEnter(editor); // else committed when the box took the focus
    QTRY_VERIFY(!view->viewport()->findChild<QLineEdit *>());
    const QString stored = view->model()->index(0, column).data(Qt::EditRole).toString();
    // Column 1 holds the password, stored in a form that VerifyPassword checks against the plain
    // text.
    if (column == 1) {
        DataSource rights;
        rights.bind(G().data.rightsPath);
        QVERIFY(VerifyPassword(typed, rights.cell(1, RightsCol::password)));
    } else {
        QCOMPARE(stored, typed);
    }
}

// The new item number of an inspection line takes what an item number holds.
void TstEntryRules::renumberedItemKeepsItsBytes()
{
    test::Fixture fx;
    const auto w = Open("inspection");
    auto *target = Find<QLineEdit>(*w, "编辑框6");
    Type(target, QStringLiteral("B") + kEmoji);
    QCOMPARE(target->text(), QStringLiteral("B"));
    TypeKeys(target, QStringLiteral("钛白粉二号批次一二三四五"));
    // "B" takes one byte and each Chinese character two in GBK: B plus nine characters is 19
    // bytes, and a tenth would make 21, past the limit of 20. The remaining keys are dropped
    // without a message, so only the emoji's message is expected.
    QCOMPARE(target->text(), QStringLiteral("B钛白粉二号批次一二")); // 19 of 20 bytes: no half character
    QTRY_COMPARE(fx.ui().messages, QStringList{kNotGbkMessage});
}

void TstEntryRules::numberBoxesConvertAsTyped_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");

    // Full-width digits and the full-width point become ASCII as typed; "３.４５" mixes in an ASCII
    // point. Letters are kept here and refused only when the value is used.
    QTest::newRow("stock-out quantity") << "stock-out" << "编辑框3" << QStringLiteral("１２．５") << "12.5";
    QTest::newRow("stock-out price") << "stock-out" << "编辑框8" << QStringLiteral("３.４５") << "3.45";
    QTest::newRow("stock-out letter kept") << "stock-out" << "编辑框3" << "5a" << "5a";
    QTest::newRow("workshop count") << "workshop" << "编辑框1" << QStringLiteral("４") << "4";
    QTest::newRow("workshop returned") << "workshop" << "编辑框3" << QStringLiteral("０．５") << "0.5";
    QTest::newRow("stocktaking count") << "stocktaking" << "编辑框2" << QStringLiteral("９９") << "99";
    QTest::newRow("inspection quantity") << "inspection" << "编辑框5" << QStringLiteral("１０") << "10";
    QTest::newRow("order quantity") << "order" << "编辑框3" << QStringLiteral("２０") << "20";
    QTest::newRow("order price") << "order" << "编辑框4" << QStringLiteral("１．２３４５") << "1.2345";
    QTest::newRow("order letter kept") << "order" << "编辑框3" << "2x" << "2x";
    QTest::newRow("settlement amount") << "settlement" << "编辑框2" << QStringLiteral("１００．５") << "100.5";
}

void TstEntryRules::numberBoxesConvertAsTyped()
{
    QFETCH(QString, window);
    QFETCH(QString, box);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    test::Fixture fx;
    fx.setAllRights(1);
    const auto w = Open(window);
    auto *e = Find<QLineEdit>(*w, box);
    // Cleared first, because a window may open with text already in these boxes.
    e->clear();
    TypeKeys(e, typed);
    QCOMPARE(e->text(), shown);
    QVERIFY(fx.ui().messages.isEmpty());
}

void TstEntryRules::numbersCheckedOnUse_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("price"); // empty: as the window offers it
    QTest::addColumn<bool>("taken");

    // Quantities allow 2 decimals and 12 integer digits, so "1000000000000" (13 digits) is
    // refused; prices allow 2 decimals in stock-out and 4 in an order.
    QTest::newRow("stock-out two decimals") << "stock-out" << "1.25" << "" << true;
    QTest::newRow("stock-out three decimals") << "stock-out" << "1.001" << "" << false;
    QTest::newRow("stock-out thirteen digits") << "stock-out" << "1000000000000" << "" << false;
    QTest::newRow("stock-out letter") << "stock-out" << "5a" << "" << false;
    QTest::newRow("stock-out price of two decimals") << "stock-out" << "1" << "2.12" << true;
    QTest::newRow("stock-out price of three decimals") << "stock-out" << "1" << "2.123" << false;
    QTest::newRow("order two decimals") << "order" << "1.25" << "" << true;
    QTest::newRow("order letter") << "order" << "5a" << "" << false;
    QTest::newRow("order thirteen digits") << "order" << "1000000000000" << "" << false;
    QTest::newRow("order price with a letter") << "order" << "1" << "2b" << false;
    QTest::newRow("order price of four decimals") << "order" << "1" << "2.1234" << true;
    QTest::newRow("stocktaking two decimals") << "stocktaking" << "99.5" << "" << true;
    QTest::newRow("stocktaking three decimals") << "stocktaking" << "99.505" << "" << false;
    QTest::newRow("workshop three decimals") << "workshop" << "3.125" << "" << false;
    QTest::newRow("workshop two decimals") << "workshop" << "3.12" << "" << true;
}

// The handler takes a line (or a count) only for a number of the rule, and refuses anything else.
void TstEntryRules::numbersCheckedOnUse()
{
    QFETCH(QString, window);
    QFETCH(QString, quantity);
    QFETCH(QString, price);
    QFETCH(bool, taken);
    test::Fixture fx;
    fx.setAllRights(1);
    SeedItem();
    const auto w = Open(window);
    auto box = [&](const char *name) { return Find<QLineEdit>(*w, QString::fromUtf8(name)); };
    auto lines = [&] { return Find<QTreeWidget>(*w, "框"); };
    auto click = [&](const char *name) { Find<QPushButton>(*w, QString::fromUtf8(name))->click(); };

    // Item A1 is entered and its box left so the window takes up the item; then the price if the
    // row gives one, then the quantity, then the add button. One line in the list means it was
    // taken.
    if (window == "stock-out" || window == "order") {
        box("编辑框2")->setText("A1");
        LeaveBox(box("编辑框2"));
        if (!price.isEmpty()) box(window == "order" ? "编辑框4" : "编辑框8")->setText(price);
        box("编辑框3")->setText(quantity);
        click(window == "order" ? "按钮4" : "按钮44");
        QCOMPARE(lines()->topLevelItemCount(), taken ? 1 : 0);
    } else if (window == "stocktaking") {
        lines()->setCurrentItem(lines()->topLevelItem(0));
        box("编辑框2")->setText(quantity);
        click("按钮3");
        // An accepted count is stored with two decimals, so "99.5" shows as "99.50"; a refused one
        // leaves column 5 empty.
        QCOMPARE(lines()->topLevelItem(0)->text(5), taken ? QStringLiteral("99.50") : QString());
    } else if (window == "workshop") {
        auto *tree = Find<QTreeWidget>(*w, "树");
        // Choosing the workshop's first child lists its seeded stock row, whose count column
        // starts at 4.
        tree->setCurrentItem(tree->topLevelItem(0)->child(0));
        QCOMPARE(lines()->topLevelItemCount(), 1);
        lines()->setCurrentItem(lines()->topLevelItem(0));
        box("编辑框1")->setText(quantity);
        click("按钮1");
        // A refused count leaves the seeded 4 in place; an accepted one replaces it with the text
        // as typed.
        QCOMPARE(lines()->topLevelItem(0)->text(4), taken ? quantity : QStringLiteral("4"));
    }
    // Each refusal raises a message and an accepted entry raises none, so an empty message list
    // must match taken.
    QCOMPARE(fx.ui().messages.isEmpty(), taken);
}

QTEST_MAIN(TstEntryRules)
#include "tst_entryrules.moc"
