/*
 * Uses Qt Test to check the frame helpers. They cover placing a child window by the scripted
 * screen height, drawing module tips on a registered TipsCanvas, showing or hiding amounts by the
 * current user's price right, widening list columns, cursor and read-only looks of line edits, and
 * sorting lists by column with states kept in globals. Each test builds its own widgets on the
 * stack and starts from ResetGlobals, ScopedScriptedUi or test::Fixture, because the price right,
 * sort states and screen height are read from shared state. Tests that register a tips panel with
 * SetTipsPanel set it back to nullptr before the stack panel goes away.
 */
#include "support/Fixture.h"

#include "core/frame/Frame.h"
#include "core/frame/ModuleWindow.h"
#include "core/frame/TipsCanvas.h"
#include "core/windows/ItemPickerWindows.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <QtTest>

using namespace orv;

namespace {

// Builds a three-column tree with one top-level item per row; a row with fewer cells leaves the
// rest empty, and the parent owns the list, so it goes with the stack widget.
QTreeWidget *MakeList(QWidget *parent, const QList<QStringList> &rows)
{
    auto *list = new QTreeWidget(parent);
    list->setColumnCount(3);
    for (const QStringList &r : rows) list->addTopLevelItem(new QTreeWidgetItem(r));
    return list;
}

// Reads column c of every top-level item in order, so a sort can be checked as one list of
// strings.
QStringList Column(const QTreeWidget *list, int c)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i) out << list->topLevelItem(i)->text(c);
    return out;
}

// A module window with a list, a name box, a box that only shows and one row of boxes with an
// amount in its middle: 数量 [..] 单价 [..] 备注 [..].
class Form : public ModuleWindow {
public:
    // The list has four headers, with column 2 hidden and the others 60 wide, so a test can tell a
    // widened column from an untouched one. Each caption is 40 wide with its box 44 further on,
    // and x grows by 134, so quantity sits at 54, the price caption at 144, price at 188, the
    // remark caption at 278 and remark at 322.
    Form() : ModuleWindow({QStringLiteral("表"), std::nullopt, Placement::None}, nullptr)
    {
        list = new QTreeWidget(this);
        list->setGeometry(10, 200, 500, 200);
        list->setHeaderLabels({QStringLiteral("日"), QStringLiteral("类"), QStringLiteral("键"), QStringLiteral("末")});
        for (int c : {0, 1, 3}) list->setColumnWidth(c, 60);
        list->setColumnHidden(2, true); // a key column kept out of sight
        name = new QLineEdit(this);
        name->setGeometry(10, 50, 80, 24);
        shown = new QLineEdit(this);
        shown->setGeometry(100, 50, 80, 24);
        shown->setReadOnly(true);
        int x = 10;
        for (auto [caption, box] : {std::pair{&quantityCaption, &quantity}, {&priceCaption, &price}, {&remarkCaption, &remark}}) {
            *caption = new QLabel(QStringLiteral("标题"), this);
            (*caption)->setGeometry(x, 100, 40, 24);
            *box = new QLineEdit(this);
            (*box)->setGeometry(x + 44, 100, 80, 24);
            x += 134;
        }
        setAmountsRightUnits({price});
    }
    // Sends WindowActivate synchronously, so whatever the window redoes on activation runs without
    // a window manager.
    void activate()
    {
        QEvent e(QEvent::WindowActivate);
        QApplication::sendEvent(this, &e);
    }
    QTreeWidget *list;
    QLineEdit *name, *shown, *quantity, *price, *remark;
    QLabel *quantityCaption, *priceCaption, *remarkCaption;
};

} // namespace

class TstFrame : public QObject {
    Q_OBJECT
private slots:
    // At 768 and 1024 the window goes to (170, 60) and keeps dragging; at 600 it goes to (0, 0)
    // and loses it; at 480 it stays at (300, 200).
    void placeChildWindow_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<QPoint>("pos");
        QTest::addColumn<bool>("drag");
        QTest::newRow("768") << 768 << QPoint(170, 60) << true;
        QTest::newRow("1024") << 1024 << QPoint(170, 60) << true;
        QTest::newRow("600") << 600 << QPoint(0, 0) << false;
        QTest::newRow("480: untouched") << 480 << QPoint(300, 200) << true;
    }
    void placeChildWindow()
    {
        QFETCH(int, height);
        QFETCH(QPoint, pos);
        QFETCH(bool, drag);
        ScopedScriptedUi ui;
        ui->height = height;
        QWidget w(nullptr, Qt::Window | Qt::FramelessWindowHint);
        w.resize(800, 570);
        InstallBodyDrag(&w);
        w.move(300, 200);
        w.show();
        // Minimised first so the last check can tell whether placing restored it: only heights
        // above 600 do.
        w.setWindowState(Qt::WindowMinimized);
        PlaceChildWindow(&w);
        QCOMPARE(w.pos(), pos);
        QCOMPARE(BodyDragEnabled(&w), drag);
        QCOMPARE(w.isMinimized(), height <= 600); // only a taller screen restores
    }

    // Rows 15, 17 and -1 expect no change, so the panel still shows the seeded a, b, c; rows 0, 14
    // and 16 expect an empty third line.
    void tipsOfEveryModule_data()
    {
        QTest::addColumn<int>("module");
        QTest::addColumn<QStringList>("lines"); // empty: the panel keeps what it had
        QTest::newRow("0") << 0 << QStringList{"1、如果被分配了权限，选择左侧的树型菜单可进入相应的模块。",
                                              "2、可在工作时保留当前的工作状态并随时选择另一个功能模块，可以同时完成多项功能。", ""};
        QTest::newRow("2 backslashes")
            << 2 << QStringList{"1、库存管理可以建立\\修改\\删除编号，每个编号从属于类别（分仓）和某种系列，新建编号默认出现在最后建立的类别（分仓）中。",
                                "2、对库存编号的平均单价，可以动态根据财务核算的金额来修正，对多批号的管理，修正单价的方式会修正全部的批号独立单价。",
                                "3、保密字段可将真实的原料或成品名称隐藏，库存编号和名称可以采取自定代号来对技术资料、配方保密。"};
        QTest::newRow("3 quotes") << 3 << QStringList{"1、入库的编号选择可直接输入编号回车，也可快速切换到库存列表中双击选择品种。",
                                                     "2、对不同的入库方式，凭证单据号可酌情填入，如：采购入库时可填入相应的送货单号；生产成品入库时可填写入生产批号或生产单号",
                                                     "3、确认记录并不会直接修改库存的数量，当记录核对无误后经过'入库处理'才能实现入库操作"};
        QTest::newRow("14") << 14 << QStringList{"1、出现问题时和不清楚的操作管理时可参看一下帮助。", "", ""};
        QTest::newRow("16 without 2、") << 16 << QStringList{"1、订单处理是市场销售和生产管理衔接记录，应按生产实际情况来设置订单的执行状况。",
                                                           "对已执行的订单可以选择彻底删空。由于订单执行的不确定性，订单不进行统计汇总，可按需要删除。", ""};
        QTest::newRow("15 has no window") << 15 << QStringList{};
        QTest::newRow("17") << 17 << QStringList{};
        QTest::newRow("-1") << -1 << QStringList{};
    }
    void tipsOfEveryModule()
    {
        QFETCH(int, module);
        QFETCH(QStringList, lines);
        ScopedScriptedUi ui;
        TipsCanvas panel;
        SetTipsPanel(&panel);
        // Seeds known lines, so a module that draws nothing can be told apart from one that draws.
        DrawTipsPanel("a", "b", "c");
        ShowModuleTips(module);
        QCOMPARE(panel.lines(), lines.isEmpty() ? (QStringList{"a", "b", "c"}) : lines);
        SetTipsPanel(nullptr);
    }

    void everyTableModuleHasThreeNumberedLines()
    {
        ScopedScriptedUi ui;
        TipsCanvas panel;
        SetTipsPanel(&panel);
        // Module 15 has no window, so it is skipped; each other module must replace the seed with
        // a first line numbered 1、.
        for (int m = 0; m <= 16; ++m) {
            if (m == 15) continue;
            DrawTipsPanel("x", "x", "x");
            ShowModuleTips(m);
            QVERIFY2(panel.lines().value(0).startsWith("1、"), qPrintable(QString::number(m)));
            QVERIFY(panel.lines() != QStringList({"x", "x", "x"}));
        }
        SetTipsPanel(nullptr);
    }

    // With a height of 600 no module draws, so the panel, never drawn, keeps no lines at all.
    void noTipsOnSmallScreen()
    {
        ScopedScriptedUi ui;
        ui->height = 600;
        TipsCanvas panel;
        SetTipsPanel(&panel);
        for (int m = 0; m <= 16; ++m) ShowModuleTips(m);
        QVERIFY(panel.lines().isEmpty());
        SetTipsPanel(nullptr);
    }

    // On an 800 x 72 panel, pixel (28, 20) lies inside the 48 x 48 picture at (5, 5), so it must
    // change once drawn. Text is looked for just right of the picture, from x 53, and row 34,
    // which crosses the empty second line, must stay background.
    void panelDrawsPictureAndText()
    {
        TipsCanvas panel;
        panel.resize(800, 72);
        const QColor bg = panel.palette().window().color();
        QImage before = panel.grab().toImage();
        QCOMPARE(before.pixelColor(28, 20), bg);
        panel.draw("1、提示", "", "");
        const QImage after = panel.grab().toImage();
        QVERIFY(after.pixelColor(28, 20) != bg); // the picture at (5, 5), 48 x 48
        bool text = false;
        for (int x = 53; x < 120 && !text; ++x)
            for (int y = 8; y < 26 && !text; ++y) text = after.pixelColor(x, y) != bg;
        QVERIFY(text);
        for (int x = 53; x < 400; ++x) // line 2 is empty
            QCOMPARE(after.pixelColor(x, 34), bg);
    }

    // A right of 1 shows the amount, 0 hides it, and 2 leaves it as it was, shown or hidden.
    void showIfAmountsRight_data()
    {
        QTest::addColumn<int>("right");
        QTest::addColumn<bool>("wasVisible");
        QTest::addColumn<bool>("visible");
        QTest::newRow("1 shows") << 1 << false << true;
        QTest::newRow("0 hides") << 0 << true << false;
        QTest::newRow("2 leaves shown") << 2 << true << true;
        QTest::newRow("2 leaves hidden") << 2 << false << false;
    }
    void showIfAmountsRight()
    {
        QFETCH(int, right);
        QFETCH(bool, wasVisible);
        QFETCH(bool, visible);
        ResetGlobals();
        G().session.currentUser.priceRight = right;
        QWidget w;
        auto *price = new QLabel("12.00", &w);
        price->setVisible(wasVisible);
        w.show();
        // A second call must give the same result, so a repeated activation does not flip the
        // label.
        for (int i = 0; i < 2; ++i) ShowIfAmountsRight(&w, price); // every activation alike
        QCOMPARE(price->isVisible(), visible);
    }

    // A list's columns widen to what they hold (never below their own width; a hidden one stays).
    void listColumnsFitTheirContent()
    {
        ResetGlobals();
        Form f;
        f.show();
        const QString date = QStringLiteral("2026年12月31日"), category = QStringLiteral("精细化工原料第一分仓库");
        f.list->addTopLevelItem(new QTreeWidgetItem({date, QStringLiteral("甲"), QStringLiteral("键"), QStringLiteral("末")}));
        const QFontMetrics fm(f.list->font());
        // QTRY waits for the event loop, as the widening may come after the item is added.
        QTRY_VERIFY(f.list->columnWidth(0) > fm.horizontalAdvance(date));
        // The short text fits in 60, so column 1 keeps its width.
        QCOMPARE(f.list->columnWidth(1), 60);
        QVERIFY(f.list->isColumnHidden(2));
        f.list->topLevelItem(0)->setText(1, category); // changed later: widens too
        QTRY_VERIFY(f.list->columnWidth(1) > fm.horizontalAdvance(category));
        QVERIFY(f.list->isColumnHidden(2));
    }

    // A long name set by the program shows its start; typing keeps the cursor where it types.
    void boxShowsTheStartOfItsText()
    {
        ResetGlobals();
        Form f;
        f.show();
        const QString longName = QStringLiteral("双酚A型低分子量液体环氧树脂（高纯度）工业级");
        for (QLineEdit *box : {f.name, f.shown}) {
            box->setText(longName);
            // After setText the cursor is at 0, for the read-only box as well as the editable one.
            QCOMPARE(box->cursorPosition(), 0);
        }
        f.name->clear();
        QTest::keyClicks(f.name, QStringLiteral("abcdef"));
        // Six typed characters leave the cursor at 6, after the last one.
        QCOMPARE(f.name->cursorPosition(), 6);
    }

    // A box that only shows looks read-only, and gets its own colour back when it is editable.
    void readOnlyBoxesLookIt()
    {
        ResetGlobals();
        Form f;
        // A colour set before show must come back when the box turns editable again.
        const QColor own(255, 255, 224);
        QPalette p = f.quantity->palette();
        p.setColor(QPalette::Base, own);
        f.quantity->setPalette(p);
        f.show();
        const QColor grey(236, 236, 236);
        QCOMPARE(f.shown->palette().color(QPalette::Base), grey);
        QVERIFY(f.name->palette().color(QPalette::Base) != grey);
        f.quantity->setReadOnly(true);
        QCOMPARE(f.quantity->palette().color(QPalette::Base), grey);
        f.quantity->setReadOnly(false);
        QCOMPARE(f.quantity->palette().color(QPalette::Base), own);
        // Once editable, the box that only showed gets the same base as an ordinary box.
        f.shown->setReadOnly(false);
        QCOMPARE(f.shown->palette().color(QPalette::Base), f.name->palette().color(QPalette::Base));
    }

    // Without the amounts right the price and its caption leave no gap: 备注 moves into their
    // place; with the right again (or back and forth) everything is where the window put it.
    void hiddenAmountsLeaveNoGap()
    {
        ResetGlobals();
        G().session.currentUser.priceRight = 0;
        Form f;
        f.show();
        QVERIFY(f.price->isHidden() && f.priceCaption->isHidden());
        // The remark caption and box take the places 144 and 188 of the hidden price pair, one
        // step of 134 to the left; quantity stays at 54.
        QCOMPARE(f.remarkCaption->x(), 144);
        QCOMPARE(f.remark->x(), 188);
        QCOMPARE(f.quantity->x(), 54);
        G().session.currentUser.priceRight = 1;
        f.activate();
        QVERIFY(f.price->isVisible() && f.priceCaption->isVisible());
        QCOMPARE(QList<int>({f.priceCaption->x(), f.price->x(), f.remarkCaption->x(), f.remark->x()}),
                 QList<int>({144, 188, 278, 322}));
        G().session.currentUser.priceRight = 0;
        f.activate();
        // Two activations without the right must not move the remark a further 134 to the left.
        f.activate();
        QCOMPARE(f.remarkCaption->x(), 144);
        QVERIFY(f.priceCaption->isHidden());
    }

    // The item picker: its number and unit boxes only show and look it; without the amounts
    // right the latest price and its caption give their place to the upper stock limit.
    void itemPickerBoxes()
    {
        test::Fixture fx;
        G().session.currentUser.priceRight = 0;
        BatchItemWindow w;
        w.show();
        const QColor grey(236, 236, 236);
        for (const char *name : {"编辑框1", "编辑框3"})
            QCOMPARE(w.findChild<QLineEdit *>(name)->palette().color(QPalette::Base), grey);
        QVERIFY(w.findChild<QLabel *>("标签14")->isHidden());
        // Both labels sit at x 4: one moved into the hidden price's place, and the other kept its
        // row.
        QCOMPARE(w.findChild<QLabel *>("标签15")->x(), 4);
        QCOMPARE(w.findChild<QLabel *>("标签16")->x(), 4); // the next row keeps its place
    }

    void sortAlternatesPerColumn()
    {
        QWidget w;
        QTreeWidget *list = MakeList(&w, {{"10", "乙", "a"}, {"9", "甲", "b"}, {"100", "乙", "c"}, {"9", "丙", "d"}});
        // Column c's state is kept at index c + 1, so sorting column 0 sets states[1].
        QVector<int> states(4, 0);
        list->setCurrentItem(list->topLevelItem(0)); // "10" stays the chosen row
        // The first sort of a column returns 1 and sorts ascending, comparing "9", "10" and "100"
        // as numbers. The chosen row stays current and selected after the sort.
        QCOMPARE(SortListByColumn(list, 0, states), 1);
        QCOMPARE(list->currentItem()->text(0), QStringLiteral("10"));
        QCOMPARE(list->selectedItems().value(0), list->currentItem());
        QCOMPARE(Column(list, 0), (QStringList{"9", "9", "10", "100"}));
        // The two equal "9" rows keep their order, b before d.
        QCOMPARE(Column(list, 2), (QStringList{"b", "d", "a", "c"})); // stable
        QCOMPARE(states, (QVector<int>{0, 1, 0, 0}));
        // Another column starts from its own state.
        const int s1 = SortListByColumn(list, 1, states);
        QCOMPARE(s1, 1);
        QCOMPARE(Column(list, 1), (QStringList{"丙", "甲", "乙", "乙"})); // GBK (pinyin) order
        QCOMPARE(Column(list, 2), (QStringList{"d", "b", "a", "c"}));
        // The second click on column 0 hands back 1 and sorts the other way.
        QCOMPARE(SortListByColumn(list, 0, states), 2);
        QCOMPARE(Column(list, 0), (QStringList{"100", "10", "9", "9"}));
        QCOMPARE(SortListByColumn(list, 0, states), 1);
        QCOMPARE(Column(list, 0), (QStringList{"9", "9", "10", "100"}));
        QCOMPARE(states, (QVector<int>{0, 1, 1, 0}));
    }

    void sortsDatesEmptyCellsAndTexts()
    {
        QWidget w;
        QTreeWidget *list = MakeList(&w, {{"2005年10月1日"}, {""}, {"nan"}, {"2005年3月1日"}, {"2004年12月31日"}, {"-3"}});
        QVector<int> states(2, 0);
        SortListByColumn(list, 0, states);
        // Ascending puts the empty cell first, then numbers, then dates compared by their numeric
        // parts (month 3 before month 10), and non-numeric text last.
        QCOMPARE(Column(list, 0), (QStringList{"", "-3", "2004年12月31日", "2005年3月1日", "2005年10月1日", "nan"}));
        // A column past the array's end grows it instead of writing outside.
        QVector<int> shortStates(1, 0);
        // Column 2 needs index 3, so the one-element array grows to four.
        QCOMPARE(SortListByColumn(list, 2, shortStates), 1);
        QCOMPARE(shortStates.size(), 4);
    }

    void sortStateOutlivesTheWindow()
    {
        ResetGlobals();
        for (int round = 0; round < 2; ++round) {
            QWidget w;
            QTreeWidget *list = MakeList(&w, {{"1"}, {"3"}, {"2"}});
            // Sorting is switched on first, to show that ConnectColumnSort turns Qt's own sorting
            // off and leaves the order to the header click.
            list->setSortingEnabled(true);
            ConnectColumnSort(list, &Globals::SortStates::stockInSortStates);
            QVERIFY(!list->isSortingEnabled());
            // The second round uses a new window but the same global state, so its click sorts
            // descending and raises the state to 2.
            emit list->header()->sectionClicked(0);
            QCOMPARE(Column(list, 0), round == 0 ? (QStringList{"1", "2", "3"}) : (QStringList{"3", "2", "1"}));
            QCOMPARE(G().sort.stockInSortStates[1], round + 1);
        }
        // Only the state array passed in changes; the customer states stay at 0.
        QCOMPARE(G().sort.customerSortStates[1], 0);
    }
};

// Creates the application and runs every private slot, each _data slot feeding its test's rows.
QTEST_MAIN(TstFrame)
#include "tst_frame.moc"
