// The item master, the item picker and the item detail window, driven through their units.
#include "core/frame/ItemPicker.h"
#include "core/windows/ItemPickerWindows.h"
#include "core/windows/ItemWindow.h"
#include "support/Fixture.h"

#include "core/state/Columns.h"
#include "platform/store/DataSource.h"

#include <QtTest>
#include <QtWidgets>

using namespace orv;
using test::Find;

namespace {

// Twenty asterisks: what the confidential boxes show when the user lacks confidentialRight.
const QString kMask(20, QLatin1Char('*'));
// The question the master must ask before giving every batch of an item the typed price.
const QString kReprice = QStringLiteral("重定单价操作可根据实际需要来重新核定库存的成本单价，重定单价后所有批号单价将自动被调整为新的单价，原始批号的单价信息将不再保留！ 还要继续吗？");

// 分类 原料, 成品; items A1 (原料) and B2 (成品) with full rows; batches per item as given.
void Seed(const QStringList &batches = {"A1|默认批号|10|2"})
{
    // Adds two category rows, three series rows each tied to a category, and two 18-field stock
    // rows. The store's cell() counts columns from 1, so cell(1, 3) is the third field of A1's
    // row: its quantity, "10". Each batch string is split on '|' into item number, batch, quantity
    // and price.
    test::Fixture::addRow(G().data.categorySource, {"原料"});
    test::Fixture::addRow(G().data.categorySource, {"成品"});
    test::Fixture::addRow(G().data.seriesSource, {"原料", "溶剂"});
    test::Fixture::addRow(G().data.seriesSource, {"成品", "涂料"});
    test::Fixture::addRow(G().data.seriesSource, {"原料", "树脂"});
    test::Fixture::addRow(G().data.stockSource, {"A1", "原料", "10", "甲苯", "2.00", "0.87", "默认批号", "上海", "25", "备注",
                                            "桶", "公斤", "溶剂", "机密一", "机密二", "2.1", "100", "5"});
    test::Fixture::addRow(G().data.stockSource, {"B2", "成品", "0", "底漆", "0.00", "", "默认批号", "", "", "", "", "", "",
                                            "", "", "", "", ""});
    for (const QString &b : batches) test::Fixture::addRow(G().data.batchSource, b.split('|'));
}

// Matches exactly and at any depth, returning the first match or nullptr; tests use the nullptr to
// check that a node has gone.
QTreeWidgetItem *Node(QTreeWidget *tree, const QString &text)
{
    const auto found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

// Sends the focus event straight to the widget, so its focus handlers run even though the window
// need not be shown or active and focus does not really move.
void Focus(QWidget *w, QEvent::Type type)
{
    QFocusEvent e(type, Qt::MouseFocusReason);
    QApplication::sendEvent(w, &e);
}

// The texts of entry boxes and combo boxes, by name.
QStringList Texts(const QWidget &window, std::initializer_list<const char *> names)
{
    // Checks for a combo box first, because a name may belong to either kind of box; the output
    // keeps the order of the names.
    QStringList out;
    for (const char *name : names) {
        const QString n = QString::fromUtf8(name);
        if (auto *box = window.findChild<QComboBox *>(n)) out << box->currentText();
        else out << Find<QLineEdit>(window, n)->text();
    }
    return out;
}

// Types text key by key, as the keyboard or an input method delivers it.
void TypeKeys(QWidget *box, const QString &text)
{
    // Sends one KeyPress per QChar with Key_unknown and the character as text, and no key release,
    // so validators and input filters judge each character as typed input.
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(box, &press);
    }
}

void PressDelete(QWidget *w)
{
    QKeyEvent e(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Shows an item in the master through 编辑框2, as typing and leaving the box does.
void Show(ItemWindow &w, const QString &number)
{
    // setText alone does not look the item up; the FocusOut that follows is what makes the master
    // show it.
    Find<QLineEdit>(w, "编辑框2")->setText(number);
    Focus(Find<QLineEdit>(w, "编辑框2"), QEvent::FocusOut);
}

} // namespace

class TstItemWindows : public QObject {
    Q_OBJECT
private slots:
    void treeListsItemsUnderTheirCategory();
    void create_data();
    void create();
    void showsItemAndMissingItem();
    void quantityBoxState_data();
    void quantityBoxState();
    void saveSingleBatchTakesTypedQuantityAndPrice();
    void saveItemWithoutBatchCreatesOne();
    void saveSeveralBatchesReprices_data();
    void saveSeveralBatchesReprices();
    void saveRefusals();
    void categoriesAddedElsewhereAppear_data();
    void categoriesAddedElsewhereAppear();
    void numberBoxes_data();
    void numberBoxes();
    void textsOutsideGbkRefused();
    void packageUnitAndSeriesBoxes();
    void confidentialMasking();
    void readOnlyBoxesLookReadOnly();
    void realFocusAndLongTexts();
    void deleteTakesExactBatches_data();
    void deleteTakesExactBatches();
    void deleteQuestionAndMissing();
    void deleteKeyOnCategoryDoesNothing();

    void pickerHandsBackItem_data();
    void pickerHandsBackItem();
    void pickerDeleteKeyNeedsItemRight();
    void detailWindow();
};

// C3 is listed as the second child of 原料 after A1, while Z9 names a category that has no 分类 row
// and so appears nowhere.
void TstItemWindows::treeListsItemsUnderTheirCategory()
{
    test::Fixture fx;
    Seed();
    test::Fixture::addRow(G().data.stockSource, {"C3", "原料"});
    test::Fixture::addRow(G().data.stockSource, {"Z9", "其他"}); // category not in 分类
    ItemWindow w;
    QTreeWidget *t = Find<QTreeWidget>(w, "树");
    QCOMPARE(t->topLevelItemCount(), 2);
    QCOMPARE(t->topLevelItem(0)->text(0), QStringLiteral("原料"));
    QCOMPARE(t->topLevelItem(0)->childCount(), 2);
    QCOMPARE(t->topLevelItem(0)->child(1)->text(0), QStringLiteral("C3"));
    QCOMPARE(t->topLevelItem(1)->child(0)->text(0), QStringLiteral("B2"));
    QVERIFY(!Node(t, "Z9"));
    // The progress bar is back at 0 once loading has finished.
    QCOMPARE(Find<QProgressBar>(w, "进度条1")->value(), 0);
    // 组合框4 lists one entry per 分类 row, so two here.
    QCOMPARE(Find<QComboBox>(w, "组合框4")->count(), 2);
    QVERIFY(Find<QComboBox>(w, "组合框2")->currentText().isEmpty()); // nothing shown yet

    // Choosing a category node shows nothing.
    t->setCurrentItem(t->topLevelItem(1));
    QVERIFY(Find<QLineEdit>(w, "编辑框1")->text().isEmpty());
    // Activating a category node must not raise any message, such as a missing-record notice.
    emit t->itemActivated(t->topLevelItem(1), 0);
    QVERIFY(fx.ui().messages.isEmpty());
    // Selecting an item node fills the boxes without the FocusOut step that Show needs.
    t->setCurrentItem(Node(t, "B2"));
    QCOMPARE(Find<QLineEdit>(w, "编辑框2")->text(), QStringLiteral("B2"));
    QCOMPARE(Find<QLineEdit>(w, "编辑框17")->text(), QStringLiteral("底漆"));
}

// Each row gives whether to Seed, the text given to the prompt, the one message expected, and the
// category the new row must get.
void TstItemWindows::create_data()
{
    QTest::addColumn<bool>("seeded");
    QTest::addColumn<QVariant>("input"); // invalid: cancel
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("category"); // of the new row; empty: no row made

    const QString refused = QStringLiteral("该编号已存在或长度超出范围");
    // With no node chosen, the new item goes into 成品, the last 分类 row seeded.
    QTest::newRow("last category") << true << QVariant("N1") << QString() << "成品";
    // The limit is counted in GBK bytes: eight Chinese characters at two bytes each make 16, plus
    // "1234" makes 20, which is accepted. Adding "5" in the next row makes 21, which is refused.
    QTest::newRow("20 bytes accepted") << true << QVariant("原料编号原料编号1234") << QString() << "成品";
    QTest::newRow("21 bytes refused") << true << QVariant("原料编号原料编号12345") << refused << "";
    // A limit of 21 ASCII bytes applies even with empty files, so the check does not depend on
    // existing rows.
    QTest::newRow("21 bytes refused, empty files") << false << QVariant("123456789012345678901") << refused << "";
    QTest::newRow("existing number") << true << QVariant("A1") << refused << "";
    const QString notGbk = QStringLiteral("文字中含有无法保存的字符（如表情符号），请重新输入！");
    QTest::newRow("outside GBK") << true << QVariant(QStringLiteral("A\U0001F600")) << notGbk << "";
    QTest::newRow("outside GBK, empty files") << false << QVariant(QStringLiteral("\U0001F600")) << notGbk << "";
    QTest::newRow("cancel") << true << QVariant() << QString() << "";
    QTest::newRow("empty number") << true << QVariant("") << QString() << "";
}

void TstItemWindows::create()
{
    QFETCH(bool, seeded);
    QFETCH(QVariant, input);
    QFETCH(QString, message);
    QFETCH(QString, category);
    test::Fixture fx;
    // Seed({}) adds the items but no batches, so the batch count after create() is only the row it
    // makes.
    if (seeded) Seed({});
    ItemWindow w;
    const int stockRows = G().data.stockSource->rowCount();
    // Queues the one answer for the input prompt; nullopt is taken as the user cancelling it.
    fx.ui().inputs << (input.isValid() ? std::optional<QString>(input.toString()) : std::nullopt);
    Find<QPushButton>(w, "按钮1")->click();
    QCOMPARE(fx.ui().prompts.size(), 1);
    QVERIFY(fx.ui().prompts[0].startsWith(QStringLiteral("请输入新增的原料编号或型号")));
    // Compares the whole list, so a case that should be silent fails on any message.
    QCOMPARE(fx.ui().messages, message.isEmpty() ? QStringList() : QStringList{message});
    if (category.isEmpty()) {
        QCOMPARE(G().data.stockSource->rowCount(), stockRows);
        // On refusal or cancel no batch row is made either.
        QCOMPARE(G().data.batchSource->rowCount(), 0);
        return;
    }
    const QString number = input.toString();
    const int r = G().data.stockSource->rowCount();
    QCOMPARE(r, stockRows + 1);
    // Eighteen empty fields; only the number, the category and the batch in field 7 are filled for
    // a new item.
    QStringList want(18);
    want[0] = number;
    want[1] = category;
    want[6] = QStringLiteral("默认批号");
    QCOMPARE(test::Rows(G().data.stockSource, 18).last(), want.join('|'));
    // A new item gets exactly one batch, named like the stock row's batch field, with quantity and
    // price both 0.00.
    QCOMPARE(test::Rows(G().data.batchSource, 4), QStringList{number + QStringLiteral("|默认批号|0.00|0.00")});
    QTreeWidgetItem *node = Node(Find<QTreeWidget>(w, "树"), number);
    QVERIFY(node);
    QCOMPARE(node->parent()->text(0), category);
    // The new node is added to the tree, but the item is not shown in the boxes.
    QVERIFY(Find<QLineEdit>(w, "编辑框1")->text().isEmpty()); // not shown
}

void TstItemWindows::showsItemAndMissingItem()
{
    test::Fixture fx;
    Seed();
    ItemWindow w;
    QWidget &u = w;
    Show(w, "A1");
    const QStringList shown = Texts(u, {"编辑框1", "编辑框17", "组合框4", "组合框3", "组合框1", "编辑框15", "组合框6", "组合框2",
                                        "编辑框14", "编辑框11", "编辑框16", "编辑框13", "编辑框3", "编辑框12", "编辑框9",
                                        "编辑框5", "编辑框6", "编辑框7", "编辑框8"});
    // The package unit "桶" is shown with a leading slash, as "/桶", in 组合框2.
    QCOMPARE(shown, (QStringList{"A1", "甲苯", "原料", "溶剂", "上海", "25", "公斤", "/桶", "备注", "默认批号", "0.87",
                                 "10", "公斤", "2.00", "机密一", "机密二", "2.1", "100", "5"}));
    Show(w, "B2");
    QCOMPARE(Find<QComboBox>(u, "组合框2")->currentText(), QString()); // no package unit: no lone "/"

    Show(w, "Q7");
    // A number with no stock row raises one message and keeps the item shown before: 编辑框1 and
    // G().items.currentItem still hold B2, while the detail boxes are cleared.
    QCOMPARE(fx.ui().messages, QStringList{QStringLiteral("该记录不存在!")});
    QCOMPARE(Find<QLineEdit>(u, "编辑框1")->text(), QStringLiteral("B2"));
    QCOMPARE(Texts(u, {"编辑框17", "编辑框13", "编辑框11"}), QStringList(3, QString()));
    QCOMPARE(G().items.currentItem.itemNumber, QStringLiteral("B2"));
}

void TstItemWindows::quantityBoxState_data()
{
    // Each row gives the batches seeded and whether A1's quantity box must be editable.
    QTest::addColumn<QStringList>("batches");
    QTest::addColumn<bool>("editable");
    QTest::newRow("no batch") << QStringList() << true;
    QTest::newRow("one batch") << QStringList{"A1|默认批号|10|2"} << true;
    QTest::newRow("two batches") << QStringList{"A1|默认批号|10|2", "A1|P2|1|1"} << false;
    // Batches are matched to the item number case-sensitively, so "a1" and B2 batches leave A1
    // with one batch.
    QTest::newRow("other item's batches") << QStringList{"A1|默认批号|10|2", "a1|P2|1|1", "B2|P|1|1"} << true;
}

void TstItemWindows::quantityBoxState()
{
    QFETCH(QStringList, batches);
    QFETCH(bool, editable);
    test::Fixture fx;
    Seed(batches);
    ItemWindow w;
    // Showing B2 before A1 checks that the state is recomputed when the shown item changes, not
    // only for the first item shown.
    Show(w, "B2");
    Show(w, "A1");
    QLineEdit *q = Find<QLineEdit>(w, "编辑框13");
    QCOMPARE(q->isReadOnly(), !editable);
    // Editable boxes are yellow and read-only ones grey, the same grey that
    // readOnlyBoxesLookReadOnly ties to read-only.
    QCOMPARE(q->palette().color(QPalette::Base), editable ? QColor(255, 255, 0) : QColor(236, 236, 236));
    if (editable) QVERIFY(q->validator());
    // After an item with several batches, a single-batch item must make the box editable again.
    Show(w, "B2"); // back to a single-batch item
    QVERIFY(!q->isReadOnly());
}

void TstItemWindows::saveSingleBatchTakesTypedQuantityAndPrice()
{
    test::Fixture fx;
    Seed({"A1|默认批号|10|2", "B2|默认批号|1|1"});
    ItemWindow w;
    QWidget &u = w;
    Show(w, "A1");
    Find<QLineEdit>(u, "编辑框13")->setText("12");
    Find<QLineEdit>(u, "编辑框12")->setText("3.5");
    Find<QLineEdit>(u, "编辑框11")->setText("P1");
    Find<QLineEdit>(u, "编辑框17")->setText("甲苯（工业）");
    Find<QLineEdit>(u, "编辑框7")->setText("200");
    Find<QPushButton>(u, "按钮4")->click();
    QCOMPARE(fx.ui().messages, QStringList{QStringLiteral("库存编号：A1  已经成功保存!")});
    // With a single batch, saving writes the typed quantity, price and batch name into that batch
    // row, keeping the price as typed ("3.5"). The other item's batch is left as it was.
    QCOMPARE(test::Rows(G().data.batchSource, 4), (QStringList{"A1|P1|12|3.5", "B2|默认批号|1|1"}));
    QCOMPARE(test::Rows(G().data.stockSource, 18).first(),
             QStringLiteral("A1|原料|12|甲苯（工业）|3.50|0.87|P1|上海|25|备注|桶|公斤|溶剂|机密一|机密二|2.1|200|5"));
    QVERIFY(Node(Find<QTreeWidget>(u, "树"), "A1"));
}

void TstItemWindows::saveItemWithoutBatchCreatesOne()
{
    test::Fixture fx;
    Seed({});
    ItemWindow w;
    Show(w, "A1");
    Find<QLineEdit>(w, "编辑框13")->setText("4");
    Find<QPushButton>(w, "按钮4")->click();
    // Two messages: a notice that the item has no batch, then the save result.
    QCOMPARE(fx.ui().messages.size(), 2);
    QVERIFY(fx.ui().messages[0].startsWith(QStringLiteral("该编号库存没有批号记录")));
    // The created batch takes the typed quantity 4 and the price from stock field 5, "2.00".
    QCOMPARE(test::Rows(G().data.batchSource, 4), QStringList{"A1|默认批号|4|2.00"});
    QCOMPARE(G().data.stockSource->cell(1, 3), QStringLiteral("4"));
    QCOMPARE(G().data.stockSource->cell(1, 5), QStringLiteral("2.00"));
}

void TstItemWindows::saveSeveralBatchesReprices_data()
{
    // Each row gives the typed price, the answer to kReprice (0 OK, 1 Cancel), the batches
    // expected, the base price in field 5 afterwards, and whether kReprice was asked.
    QTest::addColumn<QString>("typedPrice");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("batches");
    QTest::addColumn<QString>("basePrice");
    QTest::addColumn<bool>("asked");
    const QStringList untouched{"A1|P1|2|3.00", "A1|P2|1|6.00"};
    // 5.555 is rounded to two decimals, 5.56, both in every batch and in the base price.
    QTest::newRow("OK sets every batch price") << "5.555" << 0 << QStringList{"A1|P1|2|5.56", "A1|P2|1|5.56"} << "5.56" << true;
    // On Cancel the batches keep their own prices and the base price stays 4.00, although the save
    // itself still goes ahead.
    QTest::newRow("Cancel keeps batch prices") << "5.555" << 1 << untouched << "4.00" << true;
    // The question is asked only when the typed price differs from the stored 4.00.
    QTest::newRow("unchanged price, no question") << "4.00" << 0 << untouched << "4.00" << false;
}

void TstItemWindows::saveSeveralBatchesReprices()
{
    QFETCH(QString, typedPrice);
    QFETCH(int, answer);
    QFETCH(QStringList, batches);
    QFETCH(QString, basePrice);
    QFETCH(bool, asked);
    test::Fixture fx;
    Seed({"A1|P1|2|3.00", "A1|P2|1|6.00"});
    // The base price 4.00 matches neither batch price (3.00, 6.00), so the price comparison is not
    // driven by one of the batches.
    G().data.stockSource->setCell(1, 5, "4.00");
    ItemWindow w;
    Show(w, "A1");
    Find<QLineEdit>(w, "编辑框12")->setText(typedPrice);
    fx.ui().answers << answer;
    Find<QPushButton>(w, "按钮4")->click();
    QCOMPARE(fx.ui().messages.contains(kReprice), asked);
    QCOMPARE(fx.ui().messages.last(), QStringLiteral("库存编号：A1  已经成功保存!"));
    QCOMPARE(test::Rows(G().data.batchSource, 4), batches);
    QCOMPARE(G().data.stockSource->cell(1, 5), basePrice);
    // With several batches, the stock quantity is their sum, 2 + 1 = 3, whatever is in the
    // quantity box.
    QCOMPARE(G().data.stockSource->cell(1, 3), QStringLiteral("3"));
}

void TstItemWindows::saveRefusals()
{
    test::Fixture fx;
    Seed();
    ItemWindow w;
    QWidget &u = w;
    // With nothing shown, the save refuses before touching any row.
    Find<QPushButton>(u, "按钮4")->click();
    QCOMPARE(fx.ui().messages, QStringList{QStringLiteral("没有可保存的记录！")});

    Show(w, "A1");
    Find<QLineEdit>(u, "编辑框11")->clear();
    Find<QPushButton>(u, "按钮4")->click();
    // An empty batch name is refused.
    QCOMPARE(fx.ui().messages.last(), QStringLiteral("要保存必须输入一个默认批号！"));

    // No category, or one that is no 分类 row: the item would be listed nowhere in the tree.
    for (const QString &category : {QString(), QStringLiteral("辅料")}) {
        Show(w, "A1");
        Find<QComboBox>(u, "组合框4")->setEditText(category);
        Find<QLineEdit>(u, "编辑框17")->setText(QStringLiteral("改名"));
        fx.ui().messages.clear();
        Find<QPushButton>(u, "按钮4")->click();
        QCOMPARE(fx.ui().messages, QStringList{QStringLiteral("记录填写不完整，请选择库存性质！")});
        // On refusal, neither the category nor the changed name is written to the row.
        QCOMPARE(G().data.stockSource->cell(1, StockCol::category), QStringLiteral("原料"));
        QCOMPARE(G().data.stockSource->cell(1, StockCol::itemName), QStringLiteral("甲苯"));
    }

    // The shown item was deleted meanwhile (another window): nothing is booked for it.
    Show(w, "A1");
    // Removes A1's stock row and its only batch directly in the store while the window still shows
    // A1.
    G().data.stockSource->deleteRows(1, 1);
    G().data.batchSource->deleteRows(1, 1);
    fx.ui().messages.clear();
    Find<QPushButton>(u, "按钮4")->click();
    QCOMPARE(fx.ui().messages, QStringList{QStringLiteral("没有可保存的记录！")});
    // A batch count of 0 shows the save neither booked a batch nor made one as it does for an item
    // without batches.
    QCOMPARE(G().data.batchSource->rowCount(), 0);
}

void TstItemWindows::categoriesAddedElsewhereAppear_data()
{
    // Each row picks how the master is brought up to date after the other window has added rows.
    QTest::addColumn<bool>("refresh"); // 刷新列表, else the window comes to the front again
    QTest::newRow("window in front again") << false;
    QTest::newRow("刷新列表") << true;
}

// The settings window adds a category and a series while the item master is open: the item
// master's lists show them after it comes to the front again, or on 刷新列表.
void TstItemWindows::categoriesAddedElsewhereAppear()
{
    QFETCH(bool, refresh);
    test::Fixture fx;
    Seed();
    ItemWindow w;
    QWidget &u = w;
    // A second top-level window takes activation, so that activating w again is a real change of
    // the active window.
    QWidget settings;
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    Show(w, "A1");
    auto items = [](QComboBox *box) {
        QStringList out;
        for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
        return out;
    };
    auto *categories = Find<QComboBox>(u, "组合框4");
    auto *series = Find<QComboBox>(u, "组合框3");
    QCOMPARE(items(categories), QStringList({"原料", "成品"}));

    settings.show();
    settings.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&settings));
    test::Fixture::addRow(G().data.categorySource, {"辅料"});
    test::Fixture::addRow(G().data.seriesSource, {"原料", "填料"});
    if (refresh) {
        // 按钮3 also rebuilds the tree, which then holds a node for the new category.
        Find<QPushButton>(u, "按钮3")->click();
        QVERIFY(Node(Find<QTreeWidget>(u, "树"), QStringLiteral("辅料")));
    } else {
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
    }
    QCOMPARE(items(categories), QStringList({"原料", "成品", "辅料"}));
    // The series list holds only the series of the shown category 原料, in the order their rows were
    // added, including the new one.
    QCOMPARE(items(series), QStringList({"溶剂", "树脂", "填料"}));
    // The shown item keeps its texts.
    QCOMPARE(categories->currentText(), QStringLiteral("原料"));
    QCOMPARE(series->currentText(), QStringLiteral("溶剂"));

    // An item moved into the new category is saved and listed under it.
    categories->setCurrentIndex(2);
    // The new category has no series, so the series box is emptied.
    series->setEditText(QString());
    Find<QPushButton>(u, "按钮4")->click();
    QCOMPARE(fx.ui().messages.last(), QStringLiteral("库存编号：A1  已经成功保存!"));
    QCOMPARE(Node(Find<QTreeWidget>(u, "树"), "A1")->parent()->text(0), QStringLiteral("辅料"));
}

void TstItemWindows::numberBoxes_data()
{
    // Each row gives a box, the text typed into it key by key, the column the value must be saved
    // to (0 when the save must be refused), and the saved text.
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("column"); // 库存库 column saved to; 0: refused
    QTest::addColumn<QString>("saved");

    // An exponent form is refused even though it is a valid double.
    QTest::newRow("price with exponent") << "编辑框12" << "1e400" << 0 << "";
    // Thirteen integer digits are refused, as the message's limit of 12 integer digits implies.
    QTest::newRow("limit of thirteen digits") << "编辑框7" << QString(13, '9') << 0 << "";
    // Quantity takes no more than two decimals, while the latest price in the next row keeps
    // three.
    QTest::newRow("quantity of three decimals") << "编辑框13" << "1.234" << 0 << "";
    QTest::newRow("latest price of three decimals") << "编辑框6" << "3.456" << int(StockCol::latestPrice) << "3.456";
    // Full-width digits and point are saved as the ASCII "12.5".
    QTest::newRow("full-width quantity") << "编辑框13" << QStringLiteral("１２．５") << int(StockCol::quantity) << "12.5";
    // An empty limit is saved as empty, not as 0.
    QTest::newRow("empty limit") << "编辑框8" << "" << int(StockCol::lowerStockLimit) << "";
}

// Texts refuse the characters a record cannot hold as they are typed.
void TstItemWindows::textsOutsideGbkRefused()
{
    test::Fixture fx;
    Seed();
    ItemWindow w;
    Show(w, "A1");
    QLineEdit *name = Find<QLineEdit>(w, "编辑框17");
    name->setCursorPosition(name->text().size());
    // A single key event carrying a character outside the BMP, as an input method delivers it.
    QKeyEvent emoji(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("\U0001F600"));
    QApplication::sendEvent(name, &emoji);
    // The character is not inserted, so the name keeps its text.
    QCOMPARE(name->text(), QStringLiteral("甲苯"));
    // QTRY_COMPARE polls until the condition holds or it times out, so the message may be shown
    // after sendEvent returns.
    QTRY_COMPARE(fx.ui().messages, QStringList{QStringLiteral("文字中含有无法保存的字符（如表情符号），请重新输入！")});
}

void TstItemWindows::numberBoxes()
{
    QFETCH(QString, box);
    QFETCH(QString, typed);
    QFETCH(int, column);
    QFETCH(QString, saved);
    test::Fixture fx;
    Seed();
    ItemWindow w;
    Show(w, "A1");
    QLineEdit *e = Find<QLineEdit>(w, box);
    // Clearing first means only the typed keys decide the text.
    e->clear();
    TypeKeys(e, typed);
    Find<QPushButton>(w, "按钮4")->click();
    if (!column) {
        QCOMPARE(fx.ui().messages, QStringList{QStringLiteral("数字输入错误，请输入不超过12位整数的数字！")});
        // A refused value stays in the box as typed, and the stock row stays exactly as seeded.
        QCOMPARE(e->text(), typed);
        QCOMPARE(test::Rows(G().data.stockSource, 18).first(),
                 QStringLiteral("A1|原料|10|甲苯|2.00|0.87|默认批号|上海|25|备注|桶|公斤|溶剂|机密一|机密二|2.1|100|5"));
        return;
    }
    QCOMPARE(fx.ui().messages, QStringList{QStringLiteral("库存编号：A1  已经成功保存!")});
    QCOMPARE(G().data.stockSource->cell(1, column), saved);
}

void TstItemWindows::packageUnitAndSeriesBoxes()
{
    test::Fixture fx;
    Seed();
    ItemWindow w;
    QWidget &u = w;
    Show(w, "A1");
    Find<QComboBox>(u, "组合框2")->setEditText("箱");
    Focus(Find<QComboBox>(u, "组合框2"), QEvent::FocusOut);
    // Leaving the box puts a slash in front of the unit.
    QCOMPARE(Find<QComboBox>(u, "组合框2")->currentText(), QStringLiteral("/箱"));
    Find<QComboBox>(u, "组合框2")->setEditText("");
    Focus(Find<QComboBox>(u, "组合框2"), QEvent::FocusOut);
    // An empty unit is shown as a lone "/".
    QCOMPARE(Find<QComboBox>(u, "组合框2")->currentText(), QStringLiteral("/"));
    Find<QComboBox>(u, "组合框2")->setEditText("桶");
    Focus(Find<QComboBox>(u, "组合框2"), QEvent::FocusOut);

    Find<QComboBox>(u, "组合框6")->setEditText("吨");
    Focus(Find<QComboBox>(u, "组合框6"), QEvent::FocusOut);
    // Leaving 组合框6 copies the unit into the read-only 编辑框3.
    QCOMPARE(Find<QLineEdit>(u, "编辑框3")->text(), QStringLiteral("吨"));

    // Focusing the series box lists the series of the category and keeps the one shown.
    QComboBox *series = Find<QComboBox>(u, "组合框3");
    Find<QComboBox>(u, "组合框4")->setEditText("原料");
    Focus(series, QEvent::FocusIn);
    // A plain FocusIn fills the list with the category's series but keeps the text already shown.
    QCOMPARE(series->currentText(), QStringLiteral("溶剂"));
    QStringList listed;
    for (int i = 0; i < series->count(); ++i) listed << series->itemText(i);
    QCOMPARE(listed, (QStringList{"溶剂", "树脂"}));
    // Coming back from a popup list or another window keeps the choice.
    series->setEditText("树脂");
    // A FocusIn with PopupFocusReason, as on returning from the drop-down list, must not reset a
    // choice that is not in the shown item.
    QFocusEvent back(QEvent::FocusIn, Qt::PopupFocusReason);
    QApplication::sendEvent(series, &back);
    QCOMPARE(series->currentText(), QStringLiteral("树脂"));
    Focus(series, QEvent::FocusIn);
    QCOMPARE(series->currentText(), QStringLiteral("树脂"));

    Find<QPushButton>(u, "按钮4")->click();
    // The unit is saved without the slash the box shows.
    QCOMPARE(G().data.stockSource->cell(1, 11), QStringLiteral("桶"));
    QCOMPARE(G().data.stockSource->cell(1, 12), QStringLiteral("吨"));
    QCOMPARE(G().data.stockSource->cell(1, 13), QStringLiteral("树脂"));
}

// Boxes that only show look it: grey like the quantity of an item with several batches.
void TstItemWindows::readOnlyBoxesLookReadOnly()
{
    test::Fixture fx;
    Seed();
    G().session.currentUser.confidentialRight = 0;
    ItemWindow w;
    Show(w, "A1");
    for (QLineEdit *e : w.findChildren<QLineEdit *>()) {
        // Boxes that are hidden in the window are skipped.
        if (!e->isVisible() && !e->isVisibleTo(&w)) continue;
        const QColor base = e->palette().color(QPalette::Base);
        // For every box, being read-only and having the grey base must go together.
        QVERIFY2(e->isReadOnly() == (base == QColor(236, 236, 236)), qPrintable(e->objectName()));
    }
    // These four boxes are always display-only, whatever the user's rights.
    for (const char *name : {"编辑框1", "编辑框3", "编辑框5", "编辑框9"})
        QVERIFY2(Find<QLineEdit>(w, name)->isReadOnly(), name);
}

void TstItemWindows::confidentialMasking()
{
    test::Fixture fx;
    Seed();
    G().session.currentUser.confidentialRight = 0;
    ItemWindow w;
    QWidget &u = w;
    Show(w, "A1");
    for (QLineEdit *e : {Find<QLineEdit>(u, "编辑框9"), Find<QLineEdit>(u, "编辑框5")}) {
        // Without confidentialRight both confidential boxes show kMask and cannot be edited.
        QCOMPARE(e->text(), kMask);
        QVERIFY(e->isReadOnly());
    }
    Find<QPushButton>(u, "按钮4")->click();
    // Saving with masked boxes keeps the stored texts, so the mask is never written back.
    QCOMPARE(G().data.stockSource->cell(1, 14), QStringLiteral("机密一"));
    QCOMPARE(G().data.stockSource->cell(1, 15), QStringLiteral("机密二"));

    // With the right the texts are shown and saved as typed.
    G().session.currentUser.confidentialRight = 1;
    ItemWindow w2;
    Show(w2, "A1");
    QCOMPARE(Find<QLineEdit>(w2, "编辑框9")->text(), QStringLiteral("机密一"));
    // With the right, 编辑框5 becomes editable and what is typed is saved.
    QVERIFY(!Find<QLineEdit>(w2, "编辑框5")->isReadOnly());
    Find<QLineEdit>(w2, "编辑框5")->setText("新密");
    Find<QPushButton>(w2, "按钮4")->click();
    QCOMPARE(G().data.stockSource->cell(1, 15), QStringLiteral("新密"));
}

// Real focus and clicks: the window starts in the tree, leaving 编辑框2 for 保存 shows the typed
// item before it is saved, and long texts show their beginning.
void TstItemWindows::realFocusAndLongTexts()
{
    test::Fixture fx;
    Seed();
    const QString longName = QStringLiteral("双酚A型低分子量液体环氧树脂（高纯度，工业级，进口原料分装）");
    // Sets B2's name (field 4) to a text longer than the box shows.
    G().data.stockSource->setCell(2, 4, longName);
    ItemWindow w;
    QWidget &u = w;
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // After activation, focus starts in the tree and not in an entry box.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(Find<QTreeWidget>(u, "树")));

    QTest::mouseClick(Find<QLineEdit>(u, "编辑框2"), Qt::LeftButton);
    QTest::keyClicks(Find<QLineEdit>(u, "编辑框2"), "B2");
    // A real click moves focus out of 编辑框2, so B2 is looked up and shown before 按钮4 saves it; the
    // message then names B2.
    QTest::mouseClick(Find<QPushButton>(u, "按钮4"), Qt::LeftButton);
    QCOMPARE(fx.ui().messages.last(), QStringLiteral("库存编号：B2  已经成功保存!"));
    QCOMPARE(Find<QLineEdit>(u, "编辑框17")->text(), longName);
    // Cursor position 0 keeps the start of a long text in view.
    QCOMPARE(Find<QLineEdit>(u, "编辑框17")->cursorPosition(), 0);
    QCOMPARE(G().data.stockSource->cell(2, 4), longName);

    // Field 10 gets the long text too, and the detail window shows it in 编辑框14.
    G().data.stockSource->setCell(2, 10, longName);
    // onModal runs while the modal window is open, so the checks see it in its shown state.
    fx.ui().onModal = [&](QWidget *window) {
        QWidget &d = *static_cast<ItemDetailWindow *>(window);
        QCOMPARE(Find<QLineEdit>(d, "编辑框14")->text(), longName);
        QCOMPARE(Find<QLineEdit>(d, "编辑框14")->cursorPosition(), 0);
        QCOMPARE(Find<QLineEdit>(d, "编辑框17")->cursorPosition(), 0);
    };
    OpenItemDetail("B2");
}

void TstItemWindows::deleteTakesExactBatches_data()
{
    // Each row gives the number to delete, whether the Delete key or 按钮6 is used, and the stock
    // and batch numbers that must remain.
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("byKey");
    QTest::addColumn<QStringList>("stockLeft");
    QTest::addColumn<QStringList>("batchesLeft");
    // Matching is exact and case-sensitive: neither "ab1" nor "AB1x" belongs to AB1.
    const QStringList others{"ab1|Q|2|1", "AB1x|R|3|1"};
    QTest::newRow("AB1 by button") << "AB1" << false << QStringList{"ab1"} << others;
    QTest::newRow("ab1 by button") << "ab1" << false << QStringList{"AB1"}
                                   << QStringList{"AB1|默认批号|1|1", "AB1|P|5|1", "AB1x|R|3|1", "AB1|Z|1|1"};
    QTest::newRow("AB1 by Delete key") << "AB1" << true << QStringList{"ab1"} << others;
}

void TstItemWindows::deleteTakesExactBatches()
{
    QFETCH(QString, number);
    QFETCH(bool, byKey);
    QFETCH(QStringList, stockLeft);
    QFETCH(QStringList, batchesLeft);
    test::Fixture fx;
    test::Fixture::addRow(G().data.categorySource, {"原料"});
    test::Fixture::addRow(G().data.stockSource, {"AB1", "原料"});
    test::Fixture::addRow(G().data.stockSource, {"ab1", "原料"});
    for (const QString &b : {"AB1|默认批号|1|1", "AB1|P|5|1", "ab1|Q|2|1", "AB1x|R|3|1", "AB1|Z|1|1"})
        test::Fixture::addRow(G().data.batchSource, QString(b).split('|'));
    ItemWindow w;
    Find<QTreeWidget>(w, "树")->setCurrentItem(Node(Find<QTreeWidget>(w, "树"), number));
    QCOMPARE(Find<QLineEdit>(w, "编辑框1")->text(), number);
    // Editing a box before deleting checks that the boxes are cleared afterwards, even one the
    // user had changed.
    Find<QComboBox>(w, "组合框6")->setEditText(QStringLiteral("公斤"));
    if (byKey) PressDelete(Find<QTreeWidget>(w, "树"));
    else Find<QPushButton>(w, "按钮6")->click();
    QCOMPARE(fx.ui().messages,
             (QStringList{QStringLiteral("确定删除 ") + number + QStringLiteral(" 原料吗？"), QStringLiteral("记录已被删除！")}));
    QCOMPARE(test::Rows(G().data.stockSource, 1), stockLeft);
    QCOMPARE(test::Rows(G().data.batchSource, 4), batchesLeft);
    QVERIFY(!Node(Find<QTreeWidget>(w, "树"), number));
    // Nothing of the deleted item stays on show.
    const auto shown = Texts(w, {"编辑框1", "编辑框2", "编辑框3", "编辑框17", "组合框4", "组合框3", "组合框1", "编辑框15",
                                 "组合框6", "组合框2", "编辑框14", "编辑框11", "编辑框16", "编辑框13", "编辑框12", "编辑框9",
                                 "编辑框5", "编辑框6", "编辑框7", "编辑框8"});
    // QStringList(n) holds n empty strings, so every box must be empty.
    QCOMPARE(shown, QStringList(shown.size()));
    // With no item shown, the quantity box is editable again.
    QVERIFY(!Find<QLineEdit>(w, "编辑框13")->isReadOnly());
}

// The Delete key deletes the item of the node it is pressed on, and a category node has none.
void TstItemWindows::deleteKeyOnCategoryDoesNothing()
{
    test::Fixture fx;
    Seed();
    ItemWindow w;
    BatchItemWindow picker;
    picker.show(); // builds its tree
    for (QWidget *window : {static_cast<QWidget *>(&w), static_cast<QWidget *>(&picker)}) {
        QTreeWidget *tree = Find<QTreeWidget>(*window, "树");
        // Showing A1 first means an item is on show when Delete is pressed on the category node.
        tree->setCurrentItem(Node(tree, "A1"));
        QCOMPARE(Find<QLineEdit>(*window, "编辑框1")->text(), QStringLiteral("A1"));
        tree->setCurrentItem(Node(tree, "成品"));
        PressDelete(tree);
        QVERIFY(fx.ui().messages.isEmpty());
        // A1 and B2 must both remain, and no question is asked.
        QCOMPARE(test::Rows(G().data.stockSource, 1), (QStringList{"A1", "B2"}));
    }
}

void TstItemWindows::deleteQuestionAndMissing()
{
    test::Fixture fx;
    Seed({"A1|默认批号|10|2"});
    ItemWindow w;
    QWidget &u = w;
    Find<QPushButton>(u, "按钮6")->click(); // nothing shown: nothing asked
    QVERIFY(fx.ui().messages.isEmpty());
    Show(w, "A1");
    // Answers the delete question with 1, the Cancel choice, so nothing is removed.
    fx.ui().answers << 1;
    Find<QPushButton>(u, "按钮6")->click();
    QCOMPARE(G().data.stockSource->rowCount(), 2);
    QCOMPARE(G().data.batchSource->rowCount(), 1);
    // No FocusOut follows, so the window still shows A1 while 编辑框2 holds Q7; the question and the
    // failure message both name Q7.
    Find<QLineEdit>(u, "编辑框2")->setText("Q7");
    fx.ui().messages.clear();
    Find<QPushButton>(u, "按钮6")->click();
    QCOMPARE(fx.ui().messages, (QStringList{QStringLiteral("确定删除 Q7 原料吗？"), QStringLiteral("Q7不存在，删除失败！")}));
    QCOMPARE(G().data.stockSource->rowCount(), 2);
}

// What the picker hands back in currentItem.
void TstItemWindows::pickerHandsBackItem_data()
{
    // Each row gives the steps run inside the picker, the item number and name that
    // G().items.currentItem must then hold, and whether those steps closed the picker themselves.
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("handedBack"); // itemNumber of currentItem afterwards
    QTest::addColumn<QString>("name");       // its itemName
    QTest::addColumn<bool>("closedByPick");
    // currentItem is set to A1 and "stale" beforehand, so an unchanged pair shows that nothing was
    // handed back.
    QTest::newRow("close at once") << "close" << "A1" << "stale" << false;
    // Selecting an item node alone hands it back, even when the picker is closed without taking
    // it.
    QTest::newRow("select then close") << "select B2, close" << "B2" << "底漆" << false;
    // 按钮1 with nothing selected hands nothing back and leaves the picker open.
    QTest::newRow("take button before any selection") << "take" << "A1" << "stale" << false;
    QTest::newRow("select then take") << "select B2, take" << "B2" << "底漆" << true;
    // Escape after a selection closes the picker and keeps the selected item.
    QTest::newRow("select then Escape") << "select B2, escape" << "B2" << "底漆" << true;
    QTest::newRow("activate item node") << "activate B2" << "B2" << "底漆" << true;
    // A category node hands nothing back, whether selected or activated.
    QTest::newRow("category node") << "select category, activate category" << "A1" << "stale" << false;
}

void TstItemWindows::pickerHandsBackItem()
{
    QFETCH(QString, action);
    QFETCH(QString, handedBack);
    QFETCH(QString, name);
    QFETCH(bool, closedByPick);
    test::Fixture fx;
    Seed();
    G().items.currentItem.itemNumber = "A1";
    G().items.currentItem.itemName = "stale";
    bool closedInside = false;
    fx.ui().onModal = [&](QWidget *window) {
        auto *p = qobject_cast<BatchItemWindow *>(window);
        QVERIFY(p);
        QWidget &u = *p;
        // The picker hides 编辑框2 and gives 按钮1 its own text.
        QVERIFY(Find<QLineEdit>(u, "编辑框2")->isHidden());
        QCOMPARE(Find<QPushButton>(u, "按钮1")->text(), QStringLiteral("仓库数据读取"));
        QTreeWidget *t = Find<QTreeWidget>(u, "树");
        QCOMPARE(t->topLevelItemCount(), 2);
        QTreeWidgetItem *b2 = Node(t, "B2");
        QVERIFY(Find<QComboBox>(u, "组合框2")->currentText().isEmpty());
        if (action.contains("select B2")) {
            t->setCurrentItem(b2);
            QCOMPARE(Find<QLineEdit>(u, "编辑框17")->text(), QStringLiteral("底漆"));
            QCOMPARE(Find<QComboBox>(u, "组合框2")->currentText(), QStringLiteral("/")); // lone "/" for no package unit
        }
        if (action.contains("select category")) t->setCurrentItem(t->topLevelItem(0));
        if (action.contains("activate category")) emit t->itemActivated(t->topLevelItem(0), 0);
        if (action.contains("activate B2")) emit t->itemActivated(b2, 0);
        if (action.contains("take")) Find<QPushButton>(u, "按钮1")->click();
        if (action.contains("escape")) {
            // Waits for the picker to be active so that the Escape key reaches it.
            QVERIFY(QTest::qWaitForWindowActive(p));
            QTest::keyClick(p, Qt::Key_Escape);
        }
        // Recorded before onModal returns, so it tells whether the steps themselves closed the
        // picker.
        closedInside = !p->isVisible();
    };
    OpenItemPicker();
    QCOMPARE(closedInside, closedByPick);
    QCOMPARE(G().items.currentItem.itemNumber, handedBack);
    QCOMPARE(G().items.currentItem.itemName, name);
    QVERIFY(fx.ui().messages.isEmpty());
}

void TstItemWindows::pickerDeleteKeyNeedsItemRight()
{
    test::Fixture fx;
    Seed({"A1|默认批号|10|2", "B2|默认批号|1|1"});
    // Without itemRight, the Delete key in the picker asks nothing and removes nothing.
    G().session.currentUser.itemRight = 0;
    G().session.currentUser.confidentialRight = 0;
    fx.ui().onModal = [&](QWidget *window) {
        QWidget &u = *static_cast<BatchItemWindow *>(window);
        Find<QTreeWidget>(u, "树")->setCurrentItem(Node(Find<QTreeWidget>(u, "树"), "A1"));
        // The confidential mask applies in the picker as in the master.
        QCOMPARE(Find<QLineEdit>(u, "编辑框9")->text(), kMask);
        PressDelete(Find<QTreeWidget>(u, "树"));
    };
    OpenItemPicker();
    QVERIFY(fx.ui().messages.isEmpty());
    QCOMPARE(G().data.stockSource->rowCount(), 2);

    G().session.currentUser.itemRight = 1;
    fx.ui().onModal = [&](QWidget *window) {
        QWidget &u = *static_cast<BatchItemWindow *>(window);
        Find<QTreeWidget>(u, "树")->setCurrentItem(Node(Find<QTreeWidget>(u, "树"), "A1"));
        PressDelete(Find<QTreeWidget>(u, "树"));
        // With the right, the node is gone, the boxes are cleared, and 按钮1 then has nothing to
        // take, so the picker stays open.
        QVERIFY(!Node(Find<QTreeWidget>(u, "树"), "A1"));
        // The deleted item is no longer shown, nor taken.
        QCOMPARE(Texts(u, {"编辑框1", "编辑框17", "编辑框13"}), QStringList(3));
        Find<QPushButton>(u, "按钮1")->click();
        QVERIFY(u.isVisible());
    };
    OpenItemPicker();
    QCOMPARE(fx.ui().messages, (QStringList{QStringLiteral("确定删除 A1 原料吗？"), QStringLiteral("记录已被删除！")}));
    QCOMPARE(test::Rows(G().data.stockSource, 1), QStringList{"B2"});
    // Only B2's stock and batch rows remain.
    QCOMPARE(test::Rows(G().data.batchSource, 1), QStringList{"B2"});
}

void TstItemWindows::detailWindow()
{
    test::Fixture fx;
    // A1 has two batches; the second has quantity 4.5 and the price 1.255, which shows two-decimal
    // rounding below.
    Seed({"A1|默认批号|10|2", "B2|X|1|1", "A1|P2|4.5|1.255"});
    // Without priceRight, the price boxes are hidden and the batch lines carry no price.
    G().session.currentUser.priceRight = 0;
    G().session.currentUser.confidentialRight = 0;
    QStringList shown, lines;
    fx.ui().onModal = [&](QWidget *window) {
        auto *d = qobject_cast<ItemDetailWindow *>(window);
        QVERIFY(d);
        QWidget &u = *d;
        shown = Texts(u, {"编辑框1", "编辑框17", "编辑框21", "编辑框19", "编辑框15", "编辑框13", "编辑框9", "编辑框5"});
        lines.clear();
        for (int i = 0; i < Find<QTreeWidget>(u, "批号框")->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *it = Find<QTreeWidget>(u, "批号框")->topLevelItem(i);
            // Each line is batch, quantity and price, joined with '|'.
            lines << it->text(0) + '|' + it->text(1) + '|' + it->text(2);
        }
        QCOMPARE(d->size(), QSize(580, 375));
        QVERIFY(QTest::qWaitForWindowActive(d));
        QCOMPARE(Find<QLineEdit>(u, "编辑框12")->isHidden(), G().session.currentUser.priceRight != 1);
        QCOMPARE(Find<QLineEdit>(u, "编辑框6")->isHidden(), G().session.currentUser.priceRight != 1);
        // Every entry box in the detail window is read-only.
        for (QLineEdit *e : d->findChildren<QLineEdit *>()) QVERIFY(e->isReadOnly());
    };
    OpenItemDetail("A1");
    // The detail joins fields into single boxes: category and series as "原料 溶剂", and size, unit
    // and package unit as "25公斤/桶"; quantity carries the unit, "10公斤".
    QCOMPARE(shown, (QStringList{"A1", "甲苯", "原料 溶剂", "上海", "25公斤/桶", "10公斤", kMask, kMask}));
    QCOMPARE(lines, (QStringList{"默认批号|10|", "P2|4.5|"}));

    G().session.currentUser.priceRight = 1;
    G().data.stockSource->setCell(1, 11, "");
    OpenItemDetail("A1");
    // With field 11, the package unit, emptied, the size box ends in a bare slash.
    QCOMPARE(shown[4], QStringLiteral("25公斤/"));
    // With priceRight, batch prices show with "￥" and two decimals, so 1.255 becomes ￥1.26.
    QCOMPARE(lines, (QStringList{"默认批号|10|￥2.00", "P2|4.5|￥1.26"}));
    // Opening the detail also records the item in G().items.detailItem.
    QCOMPARE(G().items.detailItem.itemNumber, QStringLiteral("A1"));
}

QTEST_MAIN(TstItemWindows)
#include "tst_itemwindows.moc"
