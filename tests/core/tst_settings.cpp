/*
 * Drives SettingsWindow through its widgets, found by object name, and checks what each action
 * writes into the record files behind them. Each test builds a test::Fixture before the window, so
 * the shared data sources exist when the window is constructed. Stores adds a small catalogue of
 * categories, series, items, batches and one slip line, then opens page 3. Prompts and
 * confirmations are scripted through the fixture's ui() queues: inputs answers text prompts,
 * answers answers confirmations (1 cancels), and messages records what was shown. Each queue must
 * therefore be filled before the click that reads it.
 */
#include "core/state/Schema.h"
#include "core/windows/SettingsWindow.h"
#include "platform/ui/DataSourceModel.h"
#include "platform/store/Password.h"
#include "platform/store/Text.h"
#include "support/Fixture.h"

#include <QtTest>
#include <QtWidgets>

using namespace orv;
using test::Find;

namespace {
// Message expected when a name needs more than the 20 bytes its field holds; the category and
// series tests both compare against it.
const QString kTooLong = QStringLiteral("名称不能超过20个字节（10个汉字），请重新输入！");
// Message expected when text holds a character GBK cannot encode, such as the emoji the tests
// type.
const QString kNotGbk = QStringLiteral("文字中含有无法保存的字符（如表情符号），请重新输入！");
} // namespace
using orv::test::Column;

namespace {

// Types text as key presses (QTest::keyClicks takes only ASCII).
void Type(QWidget *w, const QString &text)
{
    // One key event per QChar carries the character as event text, so a character outside the BMP,
    // like U+1F600, arrives as two events holding its surrogate halves.
    for (const QChar ch : text) QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

// Collects the item texts in row order, so the list widget can be compared with a data source
// column.
QStringList ListTexts(const QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
}

// Two categories with series, items and batches, and one slip line of item I1.
struct Stores {
    // Declared before w, so the fixture and the sources it binds are built before the window and
    // destroyed after it.
    test::Fixture fx;
    SettingsWindow w;
    QWidget &u = w;

    Stores()
    {
        const Globals &g = G();
        // Record rows count from 1: categories A and B land in rows 1 and 2, and series s1, s2
        // (under A) and s3 (under B) in rows 1 to 3.
        for (const char *c : {"A", "B"}) test::Fixture::addRow(g.data.categorySource, {c});
        for (auto [c, s] : {std::pair{"A", "s1"}, {"A", "s2"}, {"B", "s3"}}) test::Fixture::addRow(g.data.seriesSource, {c, s});
        // 库存库: number, category, ..., column 13 the series.
        auto item = [&](const char *no, const char *cat, const char *series) {
            // addRow returns the new row number, which is then used to set column 13, the series,
            // out of reach of the four-value list; the name becomes 名称 followed by the number,
            // e.g. 名称I1.
            const int r = test::Fixture::addRow(g.data.stockSource, {no, cat, "10", QStringLiteral("名称") + no});
            g.data.stockSource->setCell(r, 13, series);
        };
        item("I1", "A", "s1");
        item("I2", "A", "s2");
        item("I3", "B", "s3");
        // I4 lies in category B but carries series s1 of A, so a series delete that reaches across
        // categories shows on it.
        item("I4", "B", "s1");
        // Two batches for I1 and one for each other item; batch column 1 holds the item number
        // that the cascade tests compare.
        for (auto [i, b] : {std::pair{"I1", "b1"}, {"I1", "b2"}, {"I2", "b1"}, {"I3", "b1"}, {"I4", "b1"}})
            test::Fixture::addRow(g.data.batchSource, {i, b, "5", "1.00"});
        // A slip line for I1 that the delete tests expect to survive the deletion of I1 itself.
        test::Fixture::addRow(g.data.stockOutSource, {"C0000", "客户", "2005年3月1日", "销售出库", "I1", "5"});
        w.ShowSettingsPage(3); // 类别系列设置 fills the category list
    }
    // Selects by exact text; a missing name fails the test, and QVERIFY returns only from this
    // helper. Selecting also loads the category box and the series list, as the tests below rely
    // on.
    void selectCategory(const QString &name)
    {
        const auto found = Find<QListWidget>(u, "分类框")->findItems(name, Qt::MatchExactly);
        QVERIFY(!found.isEmpty());
        Find<QListWidget>(u, "分类框")->setCurrentItem(found.first());
    }
    // The series list holds only the series of the chosen category, so selectCategory must come
    // first.
    void selectSeries(const QString &name)
    {
        const auto found = Find<QListWidget>(u, "系列框")->findItems(name, Qt::MatchExactly);
        QVERIFY(!found.isEmpty());
        Find<QListWidget>(u, "系列框")->setCurrentItem(found.first());
    }
};

} // namespace

// Each slot builds its own fixture and window, so no test depends on data left by another.
class TstSettings : public QObject {
    Q_OBJECT
private slots:
    // Item 0 is the root, item n > 0 the root's child n-1; several items share a tab, e.g.
    // children 5 and 6 both open tab 4.
    void treeSelectsPage_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<int>("page");
        QTest::newRow("root 设置") << 0 << 0;
        QTest::newRow("初始设置") << 1 << 0;
        QTest::newRow("类别系列设置") << 3 << 2;
        QTest::newRow("车间设置") << 5 << 4;
        QTest::newRow("其他数据设置") << 6 << 4;
    }
    void treeSelectsPage()
    {
        QFETCH(int, item);
        QFETCH(int, page);
        test::Fixture fx;
        SettingsWindow w;
        // Starts on tab 1 so the check cannot pass merely because the tab never moved.
        Find<QTabWidget>(w, "选择夹1")->setCurrentIndex(1);
        QTreeWidgetItem *root = Find<QTreeWidget>(w, "树型框1")->topLevelItem(0);
        // Tree item 1 is child 0, hence item - 1.
        Find<QTreeWidget>(w, "树型框1")->setCurrentItem(item == 0 ? root : root->child(item - 1));
        QCOMPARE(Find<QTabWidget>(w, "选择夹1")->currentIndex(), page);
    }

    // Entry boxes read and write row 1 of the settings file through the field named in each box,
    // and other open windows follow the writes.
    void entryBoxesStoreRowOneByFieldName()
    {
        test::Fixture fx;
        SettingsWindow w;
        QWidget &u = w;
        DataSource *set = G().data.settingsSource;
        // Written before shown is built, so shown loads these values at construction; w was built
        // earlier and is the window typed into.
        set->setCell(1, set->fieldIndex("出库号"), "17");
        set->setCell(1, set->fieldIndex("网络路径"), "10.0.0.5");
        SettingsWindow shown;
        QCOMPARE(Find<QLineEdit>(shown, "出库编辑框")->text(), QStringLiteral("17"));
        QCOMPARE(Find<QLineEdit>(shown, "编辑框7")->text(), QStringLiteral("10.0.0.5"));
        // The slip counter box cannot be typed into, while the company name box can.
        QVERIFY(Find<QLineEdit>(shown, "出库编辑框")->isReadOnly());
        QVERIFY(!Find<QLineEdit>(shown, "编辑框1")->isReadOnly());

        Type(Find<QLineEdit>(u, "编辑框1"), QStringLiteral("华东化工"));
        QCOMPARE(set->cell(1, "使用单位"), QStringLiteral("华东化工"));
        QCOMPARE(Find<QLineEdit>(shown, "编辑框1")->text(), QStringLiteral("华东化工")); // every view of the file follows
        // Longest entries in GBK bytes: 40 for the company data, 4 for the report unit.
        Find<QLineEdit>(u, "编辑框2")->clear();
        // Each of these characters takes 2 GBK bytes, as the expectation shows: 25 typed make 50
        // bytes, and the 40-byte limit keeps the first 20.
        Type(Find<QLineEdit>(u, "编辑框2"), QString(25, QChar(0x8DEF)));
        QCOMPARE(set->cell(1, "单位地址"), QString(20, QChar(0x8DEF)));
        // 公斤 already fills the 4-byte limit of the report unit, so the ASCII kg typed after it is
        // dropped.
        Type(Find<QLineEdit>(u, "编辑框12"), QStringLiteral("公斤kg"));
        QCOMPARE(set->cell(1, "计量单位"), QStringLiteral("公斤"));
        // 60 bytes, beyond both limits above, yet the network path is stored whole.
        const QString longHost(60, QLatin1Char('h'));
        // setText rather than Type: a change made by program reaches the file too.
        Find<QLineEdit>(u, "编辑框7")->setText(longHost);
        QCOMPARE(set->cell(1, "网络路径"), longHost);
    }

    // With the demonstration data folder lib\, the window's workshop source opens lib\lib\车间库.edb,
    // while its user source opens the rights path kept in the globals.
    void ownSourcesFollowTheDataFolder()
    {
        // Built with false, then bound by bind() only after the data folder is set.
        test::Fixture fx(false);
        CreateRecordFiles(fx.path("lib/lib"), false);
        G().session.dataFolder = QStringLiteral("lib\\");
        fx.bind();
        test::Fixture::addRow(G().data.workshopSource, {"演示车间"});
        SettingsWindow w;
        QCOMPARE(w.数据源7->fileName(), QStringLiteral("lib\\lib\\车间库.edb"));
        QCOMPARE(w.数据源7->cell(1, 1), QStringLiteral("演示车间"));
        QCOMPARE(w.数据源1->fileName(), G().data.rightsPath);
    }

    // Each row pairs a clear button with the counter box it resets, the settings field it writes
    // and the shared file whose rows it deletes.
    void clearSlipCounter_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("file"); // shared file number
        QTest::newRow("入库") << "按钮14" << "入库编辑框" << "入库号" << 6;
        QTest::newRow("出库") << "按钮15" << "出库编辑框" << "出库号" << 5;
        QTest::newRow("盘存") << "按钮16" << "盘存编辑框" << "盘存号" << 7;
        QTest::newRow("结帐") << "按钮17" << "结帐编辑框" << "结帐号" << 11;
        QTest::newRow("分检") << "按钮18" << "质检编辑框" << "分检号" << 4;
        QTest::newRow("订单") << "按钮13" << "订单编辑框" << "订单号" << 20;
    }
    void clearSlipCounter()
    {
        QFETCH(QString, button);
        QFETCH(QString, box);
        QFETCH(QString, field);
        QFETCH(int, file);
        Stores s;
        // Three rows in every slip file, so clearing the wrong file shows as a count change.
        const QList<int> slipFiles = {6, 5, 7, 11, 4, 20};
        for (int f : slipFiles)
            for (int i = 0; i < 3; ++i) test::Fixture::addRow(*SharedSourceGlobal(f), {"X0000" + QString::number(i)});
        DataSource *set = G().data.settingsSource;
        // Every counter starts at 12, so the final checks can tell the reset counter from the
        // others.
        for (const char *c : {"入库号", "出库号", "盘存号", "结帐号", "分检号", "订单号"}) set->setCell(1, set->fieldIndex(c), "12");
        QMap<int, int> before;
        // Row counts of all 20 shared files, kept to show that only the chosen file is emptied.
        for (int n = 1; n <= 20; ++n) before[n] = (*SharedSourceGlobal(n))->rowCount();

        // Cancel changes nothing.
        fx_answer(s, 1);
        // The queued answer 1 cancels the confirmation this click asks for.
        s.w.findChild<QPushButton *>(button)->click();
        QCOMPARE(set->cell(1, field), QStringLiteral("12"));
        QCOMPARE((*SharedSourceGlobal(file))->rowCount(), before[file]);

        // The answer queue is now empty, and the click goes ahead, as the checks below show.
        s.w.findChild<QPushButton *>(button)->click();
        QCOMPARE(s.fx.ui().messages.last(), QStringLiteral("清空流水号将初始化流水单据号至号码初始状态， 并清除所有流水记录！还要继续吗？"));
        QCOMPARE(s.w.findChild<QLineEdit *>(box)->text(), QStringLiteral("0"));
        QCOMPARE(set->cell(1, field), QStringLiteral("0"));
        for (int n = 1; n <= 20; ++n) {
            // File 12 is the settings file, whose counters are checked field by field below
            // instead.
            if (n == 12) continue;
            QCOMPARE((*SharedSourceGlobal(n))->rowCount(), n == file ? 0 : before[n]);
        }
        // Only the chosen counter drops to 0; the other five keep 12.
        for (const char *c : {"入库号", "出库号", "盘存号", "结帐号", "分检号", "订单号"})
            if (field != QString::fromUtf8(c)) QCOMPARE(set->cell(1, c), QStringLiteral("12"));
    }

    // Of these rows only the new, case-different and 20-byte names add a category; every other row
    // leaves the lists as they were.
    void addCategory_data()
    {
        QTest::addColumn<QVariant>("typed"); // invalid: cancelled
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QString>("message");
        QTest::newRow("new") << QVariant("C") << QStringList{"A", "B", "C"} << "";
        QTest::newRow("exists") << QVariant("A") << QStringList{"A", "B"} << "分类信息已存在，请重新输入！";
        // Duplicates are matched case-sensitively, so a is accepted beside A.
        QTest::newRow("other case") << QVariant("a") << QStringList{"A", "B", "a"} << "";
        QTest::newRow("empty") << QVariant("") << QStringList{"A", "B"} << "";
        QTest::newRow("cancel") << QVariant() << QStringList{"A", "B"} << "";
        // Ten of these characters fill the 20 bytes exactly; the next row adds one ASCII byte,
        // making 21, and is refused.
        const QString twenty = QString(10, QChar(0x6599));
        QTest::newRow("twenty bytes") << QVariant(twenty) << QStringList{"A", "B", twenty} << "";
        QTest::newRow("longer than the field") << QVariant(twenty + "x") << QStringList{"A", "B"} << kTooLong;
        QTest::newRow("outside GBK") << QVariant(QStringLiteral("原料\U0001F600")) << QStringList{"A", "B"} << kNotGbk;
    }
    void addCategory()
    {
        QFETCH(QVariant, typed);
        QFETCH(QStringList, after);
        QFETCH(QString, message);
        Stores s;
        // A cancelled prompt is queued as std::nullopt and leaves the lists unchanged, just like
        // empty input.
        s.fx.ui().inputs << (typed.isValid() ? std::optional<QString>(typed.toString()) : std::nullopt);
        Find<QPushButton>(s.u, "按钮6")->click();
        QCOMPARE(s.fx.ui().prompts.value(0), QStringLiteral("请输入新增的类别名称，类别名称指分类或分仓的种类："));
        // Both the file and the list widget are compared, so an add that updates only one of them
        // fails.
        QCOMPARE(Column(G().data.categorySource, 1), after);
        QCOMPARE(ListTexts(Find<QListWidget>(s.u, "分类框")), after);
        // value(0) gives an empty string when no message was shown, which matches the rows that
        // expect none.
        QCOMPARE(s.fx.ui().messages.value(0), message);
    }

    void addSeries()
    {
        Stores s;
        // No category chosen: nothing.
        s.fx.ui().inputs << QString("s9");
        Find<QPushButton>(s.u, "按钮5")->click();
        QCOMPARE(G().data.seriesSource->rowCount(), 3);
        s.selectCategory("B");
        // Choosing B fills the series list with B's series only.
        QCOMPARE(ListTexts(Find<QListWidget>(s.u, "系列框")), QStringList{"s3"});
        // A name used by another category is refused.
        s.fx.ui().inputs << QString("s1");
        // s1 belongs to A, yet it is refused under B: series names are unique across all
        // categories.
        Find<QPushButton>(s.u, "按钮5")->click();
        QCOMPARE(s.fx.ui().messages.value(0), QStringLiteral("分类信息已存在，请重新输入！"));
        QCOMPARE(G().data.seriesSource->rowCount(), 3);
        // Text left in the series box does not replace the prompted name, and the box is cleared
        // after a successful add.
        Find<QLineEdit>(s.u, "系列编辑框")->setText("x");
        s.fx.ui().inputs << QString("s4");
        Find<QPushButton>(s.u, "按钮5")->click();
        // Row 4 is the new series: column 1 holds the chosen category B and column 2 the name.
        QCOMPARE(G().data.seriesSource->cell(4, 1), QStringLiteral("B"));
        QCOMPARE(G().data.seriesSource->cell(4, 2), QStringLiteral("s4"));
        QCOMPARE(ListTexts(Find<QListWidget>(s.u, "系列框")), (QStringList{"s3", "s4"}));
        QVERIFY(Find<QLineEdit>(s.u, "系列编辑框")->text().isEmpty());
        // A name the field cannot hold is refused.
        s.fx.ui().inputs << QString(21, 'n');
        Find<QPushButton>(s.u, "按钮5")->click();
        QCOMPARE(s.fx.ui().messages.last(), kTooLong);
        QCOMPARE(G().data.seriesSource->rowCount(), 4);
    }

    // The line edit filters keys as they arrive: the emoji is dropped while the C after it goes
    // in. The warning may come later, hence QTRY_COMPARE, which lets the event loop run until the
    // messages match or the wait times out.
    void textOutsideGbkRefusedAsTyped()
    {
        Stores s;
        QLineEdit *box = Find<QLineEdit>(s.u, "类别编辑框");
        box->setText("AB");
        // Cursor at the end, so accepted keys append.
        box->setCursorPosition(2);
        for (const QString &key : {QStringLiteral("\U0001F600"), QStringLiteral("C")}) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, key);
            QApplication::sendEvent(box, &press);
        }
        QCOMPARE(box->text(), QStringLiteral("ABC"));
        QTRY_COMPARE(s.fx.ui().messages, QStringList{kNotGbk});
    }

    void deleteCategoryCascades()
    {
        Stores s;
        // Nothing selected: nothing deleted.
        Find<QPushButton>(s.u, "按钮7")->click();
        QCOMPARE(G().data.categorySource->rowCount(), 2);
        s.selectCategory("A");
        QCOMPARE(Find<QLineEdit>(s.u, "类别编辑框")->text(), QStringLiteral("A"));
        s.fx.ui().answers << 1; // cancel
        Find<QPushButton>(s.u, "按钮7")->click();
        // Cancelled, so all four items remain.
        QCOMPARE(G().data.stockSource->rowCount(), 4);
        // The second click has no answer queued and deletes A with everything under it.
        Find<QPushButton>(s.u, "按钮7")->click();
        QCOMPARE(Column(G().data.categorySource, 1), QStringList{"B"});
        QCOMPARE(ListTexts(Find<QListWidget>(s.u, "分类框")), QStringList{"B"});
        // A's series s1 and s2 go; s3 of B remains.
        QCOMPARE(Column(G().data.seriesSource, 2), QStringList{"s3"});
        // I1 and I2 of A go with their batches; I4 stays despite carrying series s1, because this
        // cascade follows the category column.
        QCOMPARE(Column(G().data.stockSource, 1), (QStringList{"I3", "I4"}));
        QCOMPARE(Column(G().data.batchSource, 1), (QStringList{"I3", "I4"}));
        QCOMPARE(G().data.stockOutSource->rowCount(), 1); // slips stay
        // Nothing of A stays on show: a series added now would belong to no category.
        QVERIFY(Find<QLineEdit>(s.u, "类别编辑框")->text().isEmpty());
        QCOMPARE(Find<QListWidget>(s.u, "系列框")->count(), 0);
        s.fx.ui().inputs << QString("s9");
        Find<QPushButton>(s.u, "按钮5")->click();
        // The prompted s9 adds no row, so only s3 is left.
        QCOMPARE(G().data.seriesSource->rowCount(), 1);
    }

    void deleteSeriesCascades()
    {
        Stores s;
        s.selectCategory("A");
        // Empty series box with no series chosen.
        Find<QLineEdit>(s.u, "系列编辑框")->clear();
        Find<QPushButton>(s.u, "按钮8")->click(); // empty name: nothing
        QCOMPARE(G().data.seriesSource->rowCount(), 3);
        // Choosing s1 puts its name into the series box that the delete reads.
        s.selectSeries("s1");
        Find<QPushButton>(s.u, "按钮8")->click();
        QCOMPARE(Column(G().data.seriesSource, 2), (QStringList{"s2", "s3"}));
        QCOMPARE(ListTexts(Find<QListWidget>(s.u, "系列框")), QStringList{"s2"});
        QVERIFY(Find<QLineEdit>(s.u, "系列编辑框")->text().isEmpty());
        // Items of the series in any category go, with their batches.
        QCOMPARE(Column(G().data.stockSource, 1), (QStringList{"I2", "I3"}));
        QCOMPARE(Column(G().data.batchSource, 1), (QStringList{"I2", "I3"}));
        // The slip line of the deleted I1 stays.
        QCOMPARE(G().data.stockOutSource->rowCount(), 1);
    }

    void renameCategoryCarriesIntoSeriesAndItems()
    {
        Stores s;
        s.selectCategory("A");
        Find<QPushButton>(s.u, "按钮1")->click(); // same name: nothing asked
        QVERIFY(s.fx.ui().messages.isEmpty());
        Find<QLineEdit>(s.u, "类别编辑框")->setText("B");
        Find<QPushButton>(s.u, "按钮1")->click();
        QCOMPARE(s.fx.ui().messages.value(1), QStringLiteral("该分类名已经存在，请重新输入！"));
        // Selecting A again reloads the category box with A before it is changed to C.
        s.selectCategory("A");
        Find<QLineEdit>(s.u, "类别编辑框")->setText("C");
        // The confirmation is the last message shown; the rename then proceeds into series column
        // 1 and item column 2.
        Find<QPushButton>(s.u, "按钮1")->click();
        QCOMPARE(s.fx.ui().messages.last(), QStringLiteral("是否确认修改库存分类信息？"));
        QCOMPARE(Column(G().data.categorySource, 1), (QStringList{"C", "B"}));
        QCOMPARE(Column(G().data.seriesSource, 1), (QStringList{"C", "C", "B"}));
        // Item column 2 is the category; the first two items were in A.
        QCOMPARE(Column(G().data.stockSource, 2), (QStringList{"C", "C", "B", "B"}));
        // The selection is restored to the renamed category.
        QCOMPARE(Find<QListWidget>(s.u, "分类框")->currentItem()->text(), QStringLiteral("C")); // the renamed category stays chosen
        QCOMPARE(ListTexts(Find<QListWidget>(s.u, "系列框")), (QStringList{"s1", "s2"}));
        // An empty new name changes nothing.
        Find<QLineEdit>(s.u, "类别编辑框")->clear();
        Find<QPushButton>(s.u, "按钮1")->click();
        QCOMPARE(Column(G().data.categorySource, 1), (QStringList{"C", "B"}));
    }

    void renameSeriesCarriesIntoItems()
    {
        Stores s;
        s.selectCategory("A");
        s.selectSeries("s1");
        // s3 belongs to B, yet renaming A's s1 to it is refused: series names are checked across
        // categories.
        Find<QLineEdit>(s.u, "系列编辑框")->setText("s3");
        Find<QPushButton>(s.u, "按钮3")->click();
        QCOMPARE(s.fx.ui().messages.last(), QStringLiteral("该系列名已经存在，请重新输入！"));
        Find<QLineEdit>(s.u, "系列编辑框")->setText("t1");
        Find<QPushButton>(s.u, "按钮3")->click();
        QCOMPARE(Column(G().data.seriesSource, 2), (QStringList{"t1", "s2", "s3"}));
        QCOMPARE(ListTexts(Find<QListWidget>(s.u, "系列框")), (QStringList{"t1", "s2"}));
        QCOMPARE(Find<QListWidget>(s.u, "系列框")->currentItem()->text(), QStringLiteral("t1"));
        QStringList series;
        // Column 13 of each item holds its series; I1 (A) and I4 (B) both carried s1 and now carry
        // t1.
        for (int r = 1; r <= 4; ++r) series << G().data.stockSource->cell(r, 13);
        QCOMPARE(series, (QStringList{"t1", "s2", "s3", "t1"}));
    }

    void usersAddDeleteFirstRowProtected()
    {
        test::Fixture fx;
        SettingsWindow w;
        QWidget &u = w;
        // Added to the window's own user source; row 1, admin, is the protected first user.
        for (const char *n : {"admin", "li", "wang", "zhao"}) test::Fixture::addRow(w.数据源1, {n});
        QTableView *grid = Find<QTableView>(u, "表格3");
        // Cursor on row 1: the delete of 按钮4 leaves that row in place.
        grid->setCurrentIndex(grid->model()->index(0, 0));
        Find<QPushButton>(u, "按钮4")->click();
        QCOMPARE(Column(w.数据源1, 1), (QStringList{"admin", "li", "wang", "zhao"}));
        // Model row 2 is wang; the column does not matter to the delete.
        grid->setCurrentIndex(grid->model()->index(2, 5));
        Find<QPushButton>(u, "按钮4")->click();
        QCOMPARE(Column(w.数据源1, 1), (QStringList{"admin", "li", "zhao"}));
        // 按钮2 appends a row, bringing the count back to 4.
        Find<QPushButton>(u, "按钮2")->click();
        QCOMPARE(w.数据源1->rowCount(), 4);
        QCOMPARE(G().data.rightsSource->rowCount(), 4); // the main window's source sees it
        // The cursor of row 1 stays out of the rights.
        grid->setCurrentIndex(grid->model()->index(0, 6));
        w.GuardFirstUserRow();
        QCOMPARE(grid->currentIndex(), grid->model()->index(0, 1));
    }

    void passwordsStoredProtectedAndMasked()
    {
        test::Fixture fx;
        SettingsWindow w;
        for (const char *n : {"admin", "li"}) test::Fixture::addRow(w.数据源1, {n});
        QAbstractItemModel *m = Find<QTableView>(w, "表格3")->model();
        const QModelIndex pw = m->index(1, 1);
        // Model index (1, 1) is file row 2, field 2: model rows and columns start at 0, file ones
        // at 1.
        QVERIFY(m->setData(pw, "secret", Qt::EditRole));
        const QString stored = w.数据源1->cell(2, 2);
        // The file keeps a protected form that verifies against secret without holding it in
        // clear.
        QVERIFY(IsProtectedPassword(stored));
        QVERIFY(VerifyPassword("secret", stored));
        QVERIFY(!stored.contains("secret"));
        // Display shows a fixed mask and the editor starts empty, so the stored form never reaches
        // the screen.
        QCOMPARE(m->data(pw, Qt::DisplayRole).toString(), QStringLiteral("********"));
        QVERIFY(m->data(pw, Qt::EditRole).toString().isEmpty());
        // An editor closed without typing leaves the password as it was.
        m->setData(pw, QString(), Qt::EditRole);
        QCOMPARE(w.数据源1->cell(2, 2), stored);
        // Longer than the login box takes: its first 8 bytes count.
        m->setData(pw, "abcdefghij", Qt::EditRole);
        // abcdefghij is 10 bytes; only its first 8 are stored, so abcdefgh verifies.
        QVERIFY(VerifyPassword("abcdefgh", w.数据源1->cell(2, 2)));
        // The editor never shows what is typed.
        QStyleOptionViewItem opt;
        // The editor is made without a parent, so the unique_ptr owns and frees it.
        std::unique_ptr<QWidget> editor(Find<QTableView>(w, "表格3")->itemDelegateForColumn(1)->createEditor(nullptr, opt, pw));
        QCOMPARE(qobject_cast<QLineEdit *>(editor.get())->echoMode(), QLineEdit::Password);
    }

    void rightsAreCheckCells()
    {
        test::Fixture fx;
        SettingsWindow w;
        for (const char *n : {"admin", "li"}) test::Fixture::addRow(w.数据源1, {n});
        // File field 3 is model column 2, the first rights column; row 1 gets 1 there and row 2
        // stays empty.
        w.数据源1->setCell(1, 3, "1");
        QAbstractItemModel *m = Find<QTableView>(w, "表格3")->model();
        QCOMPARE(m->data(m->index(0, 2), Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QCOMPARE(m->data(m->index(1, 2), Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        // Model column 15 is file field 16, the last rights column; checking writes 1 and
        // unchecking writes 0.
        QVERIFY(m->setData(m->index(1, 15), Qt::Checked, Qt::CheckStateRole));
        QCOMPARE(w.数据源1->cell(2, 16), QStringLiteral("1"));
        QVERIFY(m->setData(m->index(1, 15), Qt::Unchecked, Qt::CheckStateRole));
        QCOMPARE(w.数据源1->cell(2, 16), QStringLiteral("0"));
        // Row 1 keeps its rights.
        QVERIFY(!(m->flags(m->index(0, 2)) & Qt::ItemIsUserCheckable));
        QVERIFY(!m->setData(m->index(0, 2), Qt::Unchecked, Qt::CheckStateRole));
        QCOMPARE(w.数据源1->cell(1, 3), QStringLiteral("1"));
    }

    void originsAndWorkshops()
    {
        test::Fixture fx;
        SettingsWindow w;
        QWidget &u = w;
        // Two adds give origin rows 1 and 2; the first is named and the still-empty second is
        // deleted.
        Find<QPushButton>(u, "按钮9")->click();
        Find<QPushButton>(u, "按钮9")->click();
        Find<QTableView>(u, "表格2")->model()->setData(Find<QTableView>(u, "表格2")->model()->index(0, 0), "上海", Qt::EditRole);
        QCOMPARE(G().data.originSource->cell(1, 1), QStringLiteral("上海"));
        Find<QTableView>(u, "表格2")->setCurrentIndex(Find<QTableView>(u, "表格2")->model()->index(1, 0));
        Find<QPushButton>(u, "按钮10")->click();
        QCOMPARE(Column(G().data.originSource, 1), QStringList{"上海"});
        Find<QPushButton>(u, "按钮12")->click(); // empty file: nothing
        // 按钮11 adds a row to the empty workshop file.
        Find<QPushButton>(u, "按钮11")->click();
        QCOMPARE(G().data.workshopSource->rowCount(), 1);
    }

private:
    // Queues the answer to the next confirmation; clearSlipCounter uses 1 to cancel.
    static void fx_answer(Stores &s, int answer) { s.fx.ui().answers << answer; }
};

QTEST_MAIN(TstSettings)
#include "tst_settings.moc"
