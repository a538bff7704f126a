// The inspection window driven through its controls: lines added, mixed and renumbered stock
// booked whole, refused lists leaving the record files unchanged.
#include "support/Fixture.h"
#include "support/books/Snapshot.h"

#include "core/books/Stock.h"
#include "core/frame/Modules.h"
#include "core/state/Columns.h"
#include "movements/windows/InspectionWindow.h"
#include "platform/store/DataSource.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

using namespace orv;

namespace {

const QString kIncomplete = QStringLiteral("记录填写不完全!");
const QString kAskMix = QStringLiteral("库存编号重名,若选择确定则混合该编号的数量，对同批号则混合该批号数量，"
                                       "对无相同批号的情况则自动添加该批号! 是否确定混合？");

// A1 (原料/颜料, batches 0501 at 4.00 and 0502 at 2.00), C1 (成品, batch 0501 at 10.00);
// categories 原料, 成品, 包装; the inspection counter at 9.
void Seed()
{
    Globals &g = G();
    for (const char *c : {"原料", "成品", "包装"}) test::Fixture::addRow(g.data.categorySource, {QString::fromUtf8(c)});
    test::Fixture::addRow(g.data.stockSource, {"A1", "原料", "20", "钛白粉", "3.00", "0.9", "默认批号", "进口", "25", "", "袋", "公斤", "颜料"});
    test::Fixture::addRow(g.data.stockSource, {"C1", "成品", "5", "白面漆", "10.00", "", "默认批号", "", "", "", "", "桶"});
    test::Fixture::addRow(g.data.batchSource, {"A1", "0501", "10.00", "4.00"});
    test::Fixture::addRow(g.data.batchSource, {"A1", "0502", "10.00", "2.00"});
    test::Fixture::addRow(g.data.batchSource, {"C1", "0501", "5.00", "10.00"});
    g.data.settingsSource->setCell(1, SettingsCol::inspectionCounter, "9");
}

struct Window {
    InspectionWindow w;
    Window() { w.show(); }
    template <class T> T *get(const QString &name) const { return test::Find<T>(w, name); }
    QLineEdit *box(int n) const { return get<QLineEdit>(QStringLiteral("编辑框%1").arg(n)); }
    QComboBox *combo(int n) const { return get<QComboBox>(QStringLiteral("组合框%1").arg(n)); }
    QTreeWidget *lines() const { return get<QTreeWidget>(QStringLiteral("框")); }
    void click(int n) const { get<QPushButton>(QStringLiteral("按钮%1").arg(n))->click(); }
    void number(const QString &item) const
    {
        box(2)->setText(item);
        QFocusEvent out(QEvent::FocusOut);
        QCoreApplication::sendEvent(box(2), &out);
    }
    void batch(const QString &b) const
    {
        const int i = combo(2)->findText(b);
        QVERIFY2(i >= 0, qPrintable(b));
        combo(2)->setCurrentIndex(i);
        emit combo(2)->activated(i);
    }
    void line(const QString &item, const QString &b, const QString &quantity, const QString &target,
              const QString &category = QStringLiteral("成品")) const
    {
        number(item);
        batch(b);
        box(5)->setText(quantity);
        box(6)->setText(target);
        combo(1)->setCurrentIndex(combo(1)->findText(category));
        click(1);
    }
    QStringList row(int i) const
    {
        QStringList out;
        if (const QTreeWidgetItem *l = lines()->topLevelItem(i))
            for (int c = 0; c < 7; ++c) out << l->text(c);
        return out;
    }
};

QStringList Batches()
{
    QStringList out;
    const DataSource *b = G().data.batchSource;
    for (int r = 1; r <= b->rowCount(); ++r)
        out << QStringList{b->cell(r, 1), b->cell(r, 2), b->cell(r, 3), b->cell(r, 4)}.join('|');
    return out;
}

QStringList Item(const QString &number)
{
    const DataSource *s = G().data.stockSource;
    const int r = s->findFirst(StockCol::itemNumber, number);
    QStringList out;
    if (r)
        for (int c = 1; c <= StockCol::count; ++c) out << s->cell(r, c);
    return out;
}

} // namespace

class TstInspection : public QObject {
    Q_OBJECT
private slots:
    void opensWithSlipNumberAndCategories();
    void sourceBoxes();
    void mixAndRenumber();
    void addRefused_data();
    void addRefused();
    void refusedListWritesNothing();
};

void TstInspection::opensWithSlipNumberAndCategories()
{
    test::Fixture fx;
    Seed();
    RegisterMovementModules();
    QPointer<QWidget> w = Modules::Open(ModuleId::Inspection, nullptr, false);
    QVERIFY(qobject_cast<InspectionWindow *>(w.data()));
    QCOMPARE(w->size(), QSize(800, 570));
    QCOMPARE(w->findChild<QLineEdit *>(QStringLiteral("编辑框1"))->text(), QStringLiteral("Z05031500009"));
    auto *categories = w->findChild<QComboBox *>(QStringLiteral("组合框1"));
    QCOMPARE(categories->count(), 3);
    QCOMPARE(categories->currentText(), QStringLiteral("原料"));
    // Nothing of the inspection is stored: the number is shown, never taken.
    w->findChild<QPushButton *>(QStringLiteral("按钮2"))->click();
    QCOMPARE(fx.ui().messages, QStringList{"没有质检验记录!"});
    QCOMPARE(G().data.settingsSource->cell(1, SettingsCol::inspectionCounter), QStringLiteral("9"));
    w->findChild<QToolButton *>(QStringLiteral("图形按钮2"))->click();
    QTRY_VERIFY(w.isNull());
}

void TstInspection::sourceBoxes()
{
    test::Fixture fx;
    Seed();
    test::Fixture::addRow(G().data.batchSource, {"A1", "0503", "0.80", "4.00"});
    Window s;
    s.number("A1");
    QCOMPARE(s.box(4)->text(), QStringLiteral("钛白粉"));
    QCOMPARE(s.box(7)->text(), QStringLiteral("公斤"));
    QCOMPARE(s.combo(2)->count(), 3);
    s.batch("0502");
    QCOMPARE(s.box(5)->text(), QStringLiteral("10.00"));
    s.batch("0503"); // a quantity of 1 or less is a quantity
    QCOMPARE(s.box(5)->text(), QStringLiteral("0.80"));

    // An unknown number falls back to the item loaded before, without a name.
    s.number("X9");
    QCOMPARE(s.box(2)->text(), QStringLiteral("A1"));
    QCOMPARE(s.box(4)->text(), QString());

    // The picker hands back what currentItem holds when it closes.
    fx.ui().onModal = [](QWidget *) { LoadCurrentItem(QStringLiteral("C1")); };
    s.get<QToolButton>("按钮11")->click();
    QCOMPARE(s.box(2)->text(), QStringLiteral("C1"));
    QCOMPARE(s.box(4)->text(), QStringLiteral("白面漆"));
    QCOMPARE(s.combo(2)->itemText(0), QStringLiteral("0501"));
}

// Two lines on one batch, a mix creating the target's batch, a renumbering; all booked at once.
void TstInspection::mixAndRenumber()
{
    test::Fixture fx;
    Seed();
    Window s;
    // A mix into C1, whose batch 0502 does not exist yet: confirmed, the category box follows C1.
    s.line("A1", "0502", "4", "C1", "包装");
    QCOMPARE(fx.ui().messages, QStringList{kAskMix});
    QCOMPARE(s.combo(1)->currentText(), QStringLiteral("成品"));
    QCOMPARE(s.row(0), QStringList({"A1", "白面漆", "0502", "4.00", "成品", "C1", ""}));
    // Two more lines on batch 0502: the second takes what the first leaves.
    s.line("A1", "0502", "5", "N1");
    s.box(3)->setText("筛余另立编号");
    s.line("A1", "0502", "1", "C1");
    QCOMPARE(s.lines()->topLevelItemCount(), 3);
    QCOMPARE(s.row(1), QStringList({"A1", "钛白粉", "0502", "5.00", "成品", "N1", ""}));

    // A mix not confirmed adds no line.
    fx.ui().answers << 1;
    s.line("A1", "0501", "1", "C1");
    QCOMPARE(s.lines()->topLevelItemCount(), 3);

    s.click(2);
    QCOMPARE(fx.ui().messages.last(), QStringLiteral("操作成功！"));
    QCOMPARE(Batches(), QStringList({"A1|0501|10.00|4.00", "C1|0501|5.00|10.00", "C1|0502|5.00|2", "N1|0502|5.00|3.82"}));
    QCOMPARE(Item("A1").mid(0, 5), QStringList({"A1", "原料", "10", "钛白粉", "4.00"}));
    QCOMPARE(Item("C1").mid(2, 3), QStringList({"10", "白面漆", "6.00"}));
    // The new item is the source under its new number and category, priced at the source's
    // average after the take.
    QCOMPARE(Item("N1"), QStringList({"N1", "成品", "5", "钛白粉", "3.82", "0.9", "默认批号", "进口", "25", "", "袋",
                                      "公斤", "颜料", "", "", "", "", ""}));
    QCOMPARE(s.lines()->topLevelItemCount(), 0);
    for (int n : {2, 3, 4, 5, 6, 7}) QCOMPARE(s.box(n)->text(), QString());
    QCOMPARE(s.combo(1)->currentText(), QString());
    QCOMPARE(s.combo(2)->count(), 0);
}

void TstInspection::addRefused_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("target");
    QTest::newRow("no target") << "A1" << "2" << "";
    QTest::newRow("no quantity") << "A1" << "" << "N1";
    QTest::newRow("zero quantity") << "A1" << "0" << "N1";
    QTest::newRow("quantity null") << "A1" << "null" << "N1";
    QTest::newRow("quantity with unit") << "A1" << "2kg" << "N1";
    QTest::newRow("no item") << "" << "2" << "N1";
}

void TstInspection::addRefused()
{
    QFETCH(QString, item);
    QFETCH(QString, quantity);
    QFETCH(QString, target);
    test::Fixture fx;
    Seed();
    Window s;
    if (!item.isEmpty()) {
        s.number(item);
        s.batch("0501");
    }
    s.box(5)->setText(quantity);
    s.box(6)->setText(target);
    s.click(1);
    QCOMPARE(fx.ui().messages, QStringList{kIncomplete});
    QCOMPARE(s.lines()->topLevelItemCount(), 0);
}

// A line that cannot be booked refuses the whole list, with no success message; the list stays.
void TstInspection::refusedListWritesNothing()
{
    test::Fixture fx;
    Seed();
    Window s;
    s.line("A1", "0501", "6", "N1");
    s.line("A1", "0501", "5", "N2");
    const QStringList before = test::RecordFilesSnapshot();
    s.click(2);
    QCOMPARE(fx.ui().messages,
             QStringList{"第 2 行（编号 A1 批号 0501）：此批号库存数量不足（现存 4.00，需 5.00），质检未处理！"});
    QCOMPARE(test::RecordFilesSnapshot(), before);
    QCOMPARE(s.lines()->topLevelItemCount(), 2);

    // With the short line deleted the rest is booked.
    s.lines()->setCurrentItem(s.lines()->topLevelItem(1));
    s.click(3);
    s.click(2);
    QCOMPARE(fx.ui().messages.last(), QStringLiteral("操作成功！"));
    QCOMPARE(Batches().first(), QStringLiteral("A1|0501|4|4.00"));
}

QTEST_MAIN(TstInspection)
#include "tst_inspection.moc"
