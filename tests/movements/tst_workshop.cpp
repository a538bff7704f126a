// The workshop stock window driven through its controls: listing a workshop, counting lines,
// processing the count into the record files and its sheet, deleting holdings.
#include "support/Fixture.h"
#include "support/books/Snapshot.h"

#include "core/books/Stock.h"
#include "core/frame/Modules.h"
#include "core/frame/Printout.h"
#include "core/state/Columns.h"
#include "movements/books/StockOut.h"
#include "movements/windows/WorkshopWindow.h"
#include "platform/print/Printing.h"
#include "platform/store/DataSource.h"
#include "platform/store/UserAction.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

using namespace orv;

namespace {

// Items A1 (price 2.50, unit 公斤) and B2; workshops 一车间 and 二车间; holdings in record order:
// A1 10 in 一车间, B2 4 in 二车间, B2 0 in 一车间, B2 5 in 一车间.
void Seed()
{
    Globals &g = G();
    test::Fixture::addRow(g.data.stockSource, {"A1", "原料", "20", "钛白粉", "2.50", "", "默认批号", "", "", "", "", "公斤", "颜料"});
    test::Fixture::addRow(g.data.stockSource, {"B2", "原料", "0", "铁红", "4.00", "", "B-默认", "", "", "", "", "公斤"});
    test::Fixture::addRow(g.data.batchSource, {"A1", "默认批号", "20.00", "2.50"});
    test::Fixture::addRow(g.data.workshopSource, {"一车间"});
    test::Fixture::addRow(g.data.workshopSource, {"二车间"});
    test::Fixture::addRow(g.data.workshopStoreSource, {"A1", "10.00", "一车间"});
    test::Fixture::addRow(g.data.workshopStoreSource, {"B2", "4", "二车间"});
    test::Fixture::addRow(g.data.workshopStoreSource, {"B2", "0", "一车间"});
    test::Fixture::addRow(g.data.workshopStoreSource, {"B2", "5", "一车间"});
    SetupPrinting();
}

struct Window {
    WorkshopWindow w;
    Window() { w.show(); }
    template <class T> T *get(const QString &name) const { return test::Find<T>(w, name); }
    QLineEdit *box(int n) const { return get<QLineEdit>(QStringLiteral("编辑框%1").arg(n)); }
    QTreeWidget *lines() const { return get<QTreeWidget>(QStringLiteral("框")); }
    QTreeWidget *tree() const { return get<QTreeWidget>(QStringLiteral("树")); }
    void click(int n) const { get<QPushButton>(QStringLiteral("按钮%1").arg(n))->click(); }
    void workshop(const QString &name) const
    {
        const auto hits = tree()->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
        QVERIFY2(!hits.isEmpty(), qPrintable(name));
        tree()->setCurrentItem(hits.first());
    }
    // A mouse click on the workshop's node, as the user lists it.
    void clickWorkshop(const QString &name) const
    {
        const auto hits = tree()->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
        QVERIFY2(!hits.isEmpty(), qPrintable(name));
        const QPoint at = tree()->visualItemRect(hits.first()).center();
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }
    void select(int row) const { lines()->setCurrentItem(lines()->topLevelItem(row)); }
    // Selects a line, types the returned quantity and then, when given, the count; enters it.
    void count(int row, const QString &returned, const QString &counted = {}) const
    {
        select(row);
        box(3)->setText(returned);
        if (!counted.isNull()) box(1)->setText(counted);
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

QString PrintedText(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(30000)) return QString();
    return QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
}

} // namespace

class TstWorkshop : public QObject {
    Q_OBJECT
private slots:
    void opensWithWorkshopTree();
    void countBookedAndPrinted();
    void countCases_data();
    void countCases();
    void entryRefused_data();
    void entryRefused();
    void processingRefusedWritesNothing();
    void holdingBookedSinceListingIsNotWrittenOver_data();
    void holdingBookedSinceListingIsNotWrittenOver();
    void reselectedLineProposesBookLessReturned();
    void deleteTwoHoldings();
};

void TstWorkshop::opensWithWorkshopTree()
{
    test::Fixture fx;
    Seed();
    RegisterMovementModules();
    QPointer<QWidget> w = Modules::Open(ModuleId::Workshop, nullptr, false);
    QVERIFY(qobject_cast<WorkshopWindow *>(w.data()));
    QCOMPARE(w->size(), QSize(800, 570));
    auto *tree = w->findChild<QTreeWidget *>(QStringLiteral("树"));
    QCOMPARE(tree->topLevelItemCount(), 1);
    QTreeWidgetItem *root = tree->topLevelItem(0);
    QCOMPARE(root->text(0), QStringLiteral("车间列表"));
    QVERIFY(root->isExpanded());
    QCOMPARE(root->childCount(), 2);
    QCOMPARE(root->child(1)->text(0), QStringLiteral("二车间"));
    // The root lists nothing.
    tree->setCurrentItem(root);
    QCOMPARE(w->findChild<QTreeWidget *>(QStringLiteral("框"))->topLevelItemCount(), 0);
    QCOMPARE(w->findChild<QLineEdit *>(QStringLiteral("编辑框8"))->text(), QStringLiteral("车间列表"));
    w->findChild<QToolButton *>(QStringLiteral("图形按钮2"))->click();
    QTRY_VERIFY(w.isNull());
}

// Book 10, returned 3, counted 6: the holding becomes 6.00, a loss of 1 is logged, 3 go back
// into the default batch at the item's price; the sheet shows the line.
void TstWorkshop::countBookedAndPrinted()
{
    test::Fixture fx;
    Seed();
    Window s;
    s.workshop("一车间");
    QCOMPARE(s.box(8)->text(), QStringLiteral("一车间"));
    QCOMPARE(s.lines()->topLevelItemCount(), 2); // the holding of zero is not listed
    QCOMPARE(s.row(0), QStringList({"A1", "颜料", "钛白粉", "10.00", "10.00", "0.00", "0.00"}));
    QCOMPARE(s.box(5)->text(), QStringLiteral("2"));
    QCOMPARE(s.box(4)->text(), QStringLiteral("15"));

    s.select(0);
    QCOMPARE(s.box(2)->text(), QStringLiteral("A1"));
    QCOMPARE(s.box(10)->text(), QStringLiteral("钛白粉"));
    QCOMPARE(s.box(6)->text(), QStringLiteral("公斤"));
    s.box(3)->setText("3");
    QCOMPARE(s.box(1)->text(), QStringLiteral("7")); // book - returned proposed
    s.click(1);
    QCOMPARE(s.row(0).mid(4), QStringList({"7", "3", "0"}));
    s.box(1)->setText("6");
    s.click(1);
    QCOMPARE(s.row(0).mid(4), QStringList({"6", "3", "-1"}));
    // Coming back to the line proposes book - returned again.
    s.select(1);
    s.select(0);
    QCOMPARE(s.box(1)->text(), QStringLiteral("7"));

    s.click(3);
    QCOMPARE(fx.ui().messages, QStringList());
    QCOMPARE(Rows(G().data.workshopStoreSource),
             QStringList({"A1|6.00|一车间", "B2|4|二车间", "B2|0|一车间", "B2|5.00|一车间"}));
    QCOMPARE(Rows(G().data.workshopLossSource), QStringList({"2005年3月15日|A1|1"}));
    QCOMPARE(Rows(G().data.batchSource), QStringList({"A1|默认批号|23.00|2.5"}));
    QCOMPARE(G().data.stockSource->cell(1, StockCol::quantity), QStringLiteral("23"));
    QCOMPARE(G().data.stockSource->cell(1, StockCol::unitPrice), QStringLiteral("2.50"));
    // Listed again after processing.
    QCOMPARE(s.row(0), QStringList({"A1", "颜料", "钛白粉", "6.00", "6.00", "0.00", "0.00"}));
    QCOMPARE(s.get<QProgressBar>("进度条1")->value(), 0);

    const QString pdf = fx.path("workshop.pdf");
    QVERIFY(PrintSheetToPdf(G().data.printSource, pdf));
    const QString printed = PrintedText(pdf);
    for (const QString &t : {QStringLiteral("车间盘点表"), QStringLiteral("2005年3月15日"), QStringLiteral("一车间"),
                             QStringLiteral("钛白粉"), QStringLiteral("6.00"), QStringLiteral("-1"), QStringLiteral("15")})
        QVERIFY2(printed.contains(t), qPrintable(t + " missing in:\n" + printed));
    QCOMPARE(G().data.printSource->cell(5, 1), QStringLiteral("A1"));
    QCOMPARE(G().data.printSource->cell(6, 3), QStringLiteral("5.00"));
}

void TstWorkshop::countCases_data()
{
    QTest::addColumn<QString>("returned");
    QTest::addColumn<QString>("counted"); // null: as proposed
    QTest::addColumn<QString>("holding");
    QTest::addColumn<QStringList>("losses");
    QTest::addColumn<QString>("batch");
    QTest::addColumn<int>("listedAfter");

    QTest::newRow("counted 0, returned 4") << "4" << "0" << "0.00" << QStringList{"2005年3月15日|A1|6"} << "24.00" << 1;
    QTest::newRow("left as listed") << "0.00" << QString() << "10.00" << QStringList{} << "20.00" << 2;
    QTest::newRow("more found than booked") << "0" << "12.5" << "12.50" << QStringList{"2005年3月15日|A1|-2.5"} << "20.00" << 2;
    QTest::newRow("all returned") << "10" << QString() << "0.00" << QStringList{} << "30.00" << 1;
}

void TstWorkshop::countCases()
{
    QFETCH(QString, returned);
    QFETCH(QString, counted);
    test::Fixture fx;
    Seed();
    Window s;
    s.workshop("一车间");
    s.count(0, returned, counted);
    s.click(3);
    QTEST(G().data.workshopStoreSource->cell(1, WorkshopStoreCol::quantity), "holding");
    QTEST(Rows(G().data.workshopLossSource), "losses");
    QTEST(G().data.batchSource->cell(1, BatchCol::quantity), "batch");
    QTEST(s.lines()->topLevelItemCount(), "listedAfter");
}

void TstWorkshop::entryRefused_data()
{
    QTest::addColumn<QString>("returned");
    QTest::addColumn<QString>("counted");
    QTest::addColumn<QString>("message");
    QTest::newRow("negative return") << "-2" << "12" << "退库数量不能为负数，车间余料只能退回仓库！";
    QTest::newRow("count not a number") << "0" << "六" << "记录填写不完全!";
    QTest::newRow("count empty") << "0" << "" << "记录填写不完全!";
    QTest::newRow("return with sign") << "+2" << "8" << "记录填写不完全!";
    QTest::newRow("two points") << "1.2.3" << "8" << "记录填写不完全!";
}

void TstWorkshop::entryRefused()
{
    QFETCH(QString, returned);
    QFETCH(QString, counted);
    test::Fixture fx;
    Seed();
    Window s;
    s.workshop("一车间");
    s.count(0, returned, counted);
    QFETCH(QString, message);
    QCOMPARE(fx.ui().messages, QStringList{message});
    QCOMPARE(s.row(0).mid(3), QStringList({"10.00", "10.00", "0.00", "0.00"}));
}

// Two holdings of the same item each keep their own count; when a holding changed since it was
// listed, the count is refused whole.
void TstWorkshop::processingRefusedWritesNothing()
{
    test::Fixture fx;
    Seed();
    test::Fixture::addRow(G().data.workshopStoreSource, {"A1", "2", "一车间"});
    Window s;
    s.workshop("一车间");
    QCOMPARE(s.lines()->topLevelItemCount(), 3);
    s.count(0, "1", "8");
    s.count(2, "0", "1");

    // Another workstation took the last record away.
    G().data.workshopStoreSource->deleteRows(5, 1);
    const QStringList before = test::RecordFilesSnapshot();
    s.click(3);
    QCOMPARE(fx.ui().messages, QStringList{"编号 A1：车间库存记录已变动，请重新选择车间列表后再盘点！"});
    QCOMPARE(test::RecordFilesSnapshot(), before);
    QCOMPARE(s.row(0).mid(4), QStringList({"8", "1", "-1"})); // the counts stay for another try

    // Listed again, each holding of A1 is set by its own count.
    test::Fixture::addRow(G().data.workshopStoreSource, {"A1", "2", "一车间"});
    s.workshop("二车间");
    s.workshop("一车间");
    s.count(0, "0", "7");
    s.count(2, "0", "1.5");
    s.click(3);
    QCOMPARE(Rows(G().data.workshopStoreSource),
             QStringList({"A1|7.00|一车间", "B2|4|二车间", "B2|0|一车间", "B2|5.00|一车间", "A1|1.50|一车间"}));
    QCOMPARE(Rows(G().data.workshopLossSource), QStringList({"2005年3月15日|A1|3", "2005年3月15日|A1|0.5"}));
}

// 二车间 listed holding 4 of B2; a stock-out slip then issues 6 more into it. Neither a count
// nor a delete takes the listed 4 for the 10 held now; a click on the same workshop lists it
// again, and the count books 10.
void TstWorkshop::holdingBookedSinceListingIsNotWrittenOver_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("message");
    QTest::newRow("count") << 3 << "编号 B2：车间剩余数量已由 4 变为 10，请重新选择车间列表后再盘点！";
    QTest::newRow("delete") << 4 << "该车间库存记录已变动，请重新选择车间后再删除！";
}

void TstWorkshop::holdingBookedSinceListingIsNotWrittenOver()
{
    QFETCH(int, button);
    test::Fixture fx;
    Seed();
    Window s;
    s.clickWorkshop("二车间");
    QCOMPARE(s.box(8)->text(), QStringLiteral("二车间"));
    QCOMPARE(s.row(0).mid(3, 2), QStringList({"4", "4"}));
    s.select(0);
    {
        UserAction issue({G().data.workshopStoreSource});
        QVERIFY(issue.ok());
        AddToWorkshopStock("B2", 6, "二车间");
        QVERIFY(issue.commit());
    }
    const QStringList before = test::RecordFilesSnapshot();
    s.click(button);
    QTEST(fx.ui().messages.join('\n'), "message");
    QCOMPARE(test::RecordFilesSnapshot(), before);
    QCOMPARE(G().data.workshopStoreSource->cell(2, WorkshopStoreCol::quantity), QStringLiteral("10"));

    fx.ui().messages.clear();
    s.clickWorkshop("二车间");
    QCOMPARE(s.row(0).mid(3, 2), QStringList({"10", "10"}));
    s.click(3);
    QCOMPARE(fx.ui().messages, QStringList());
    QCOMPARE(Rows(G().data.workshopStoreSource).at(1), QStringLiteral("B2|10.00|二车间"));
    QCOMPARE(Rows(G().data.workshopLossSource), QStringList());
}

// Coming back to a counted line shows book - returned in 编辑框1 also when 编辑框3 already holds
// that line's returned text.
void TstWorkshop::reselectedLineProposesBookLessReturned()
{
    test::Fixture fx;
    Seed();
    Window s;
    s.workshop("一车间");
    s.count(0, "0.00", "6"); // book 10, nothing returned, 6 found
    QCOMPARE(s.row(0).mid(4), QStringList({"6", "0.00", "-4"}));
    s.select(1);
    QCOMPARE(s.box(1)->text(), QStringLiteral("5"));
    s.select(0);
    QCOMPARE(s.box(3)->text(), QStringLiteral("0.00"));
    QCOMPARE(s.box(1)->text(), QStringLiteral("10"));
    s.count(1, "2", "1");
    s.count(0, "2", "6");
    s.select(1);
    QCOMPARE(s.box(1)->text(), QStringLiteral("3"));
}

// Deleting one holding after another removes exactly the selected records.
void TstWorkshop::deleteTwoHoldings()
{
    test::Fixture fx;
    Seed();
    test::Fixture::addRow(G().data.workshopStoreSource, {"A1", "3", "一车间"});
    Window s;
    s.workshop("一车间");
    QCOMPARE(s.lines()->topLevelItemCount(), 3); // records 1, 4, 5
    s.select(0);
    s.click(4);
    QCOMPARE(s.box(5)->text(), QStringLiteral("2"));
    s.select(1); // record 5, now 4
    s.click(4);
    QCOMPARE(Rows(G().data.workshopStoreSource), QStringList({"B2|4|二车间", "B2|0|一车间", "B2|5|一车间"}));
    QCOMPARE(s.row(0).first(), QStringLiteral("B2"));
    QCOMPARE(s.box(4)->text(), QStringLiteral("5"));
    QCOMPARE(fx.ui().messages, QStringList());
}

QTEST_MAIN(TstWorkshop)
#include "tst_workshop.moc"
