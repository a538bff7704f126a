// The statistics window driven through its controls: the cascading filters, the table, printing.
#include "support/Fixture.h"

#include "core/frame/Printout.h"
#include "platform/print/Printing.h"
#include "reports/ReportData.h"
#include "reports/windows/StatisticsWindow.h"

#include <QComboBox>
#include <QDateEdit>
#include <QPrintPreviewDialog>
#include <QProcess>
#include <QRegularExpression>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

using namespace orv;

namespace {

// Fills the shared report data, then adds two categories and three (category, series) rows, so
// that 白色 lies under both categories. Cell (1, 2) of the settings source gives the unit 公斤 that
// every figure in the table carries. CommitAll writes the records before any window opens, and
// SetupPrinting prepares the printing that printed() uses.
void Seed()
{
    test::SeedReportData();
    test::AddRows(G().data.categorySource, {{"原料"}, {"成品"}});
    test::AddRows(G().data.seriesSource, {{"原料", "白色"}, {"成品", "白色"}, {"原料", "溶剂"}});
    G().data.settingsSource->setCell(1, 2, QStringLiteral("公斤"));
    RecordStore::CommitAll();
    SetupPrinting();
}

// Shows the window and sets both date fields to the span of test::kMarch, which the expected 时段
// heading reads as 2005年3月1日 到 2005年3月31日.
struct Window {
    StatisticsWindow w;
    Window()
    {
        w.show();
        get<QDateEdit>("日期框1")->setDate(test::kMarch.start);
        get<QDateEdit>("日期框2")->setDate(test::kMarch.end);
    }
    // A control that is missing or of another class ends the test at once through Find.
    template <class T> T *get(const QString &name) const { return test::Find<T>(w, name); }
    DataSource *sheet() const { return get<DataSource>("数据"); }
    QComboBox *filter(const char *name) const { return get<QComboBox>(QString::fromUtf8(name)); }
    // Lists the text of every item of the named combo box in list order; equal texts are kept, and
    // the cascade expectations count them.
    QStringList entries(const char *name) const
    {
        QStringList out;
        for (int i = 0; i < filter(name)->count(); ++i) out << filter(name)->itemText(i);
        return out;
    }
    // Picks an entry of a filter's list, as the user does.
    void pick(const char *name, const QString &text) const
    {
        QComboBox *box = filter(name);
        const int i = box->findText(text);
        QVERIFY2(i >= 0, qPrintable(text));
        box->setCurrentIndex(i);
        // setCurrentIndex alone does not emit activated, so the signal is sent by hand as a user's
        // pick would send it. The window's lists follow activated; the typing check at the end of
        // cascade() shows that edit text alone changes nothing.
        emit box->activated(i);
    }
    // Pressing 按钮1 fills the 数据 sheet from the filters and dates.
    void run() const { get<QPushButton>("按钮1")->click(); }
};

// Runs pdftotext with -layout and "-" for standard output; a run longer than 30 s gives an empty
// string. NFKC folds compatibility forms such as full-width characters, and printed() normalizes
// the wanted texts the same way so both sides compare alike.
QString PrintedText(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(30000)) return QString();
    return QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
}

} // namespace

class TstStatistics : public QObject {
    Q_OBJECT
private slots:
    // At first only the category list is filled; each lower list holds just its "all" entry until
    // a pick above it. Entries come one per row rather than one per distinct name: with all
    // categories the series list shows 白色 twice, once for each category row.
    void cascade()
    {
        test::Fixture fx;
        Seed();
        Window win;
        QCOMPARE(win.entries("分类框"), (QStringList{"全部分类", "原料", "成品"}));
        for (const char *f : {"系列框", "品种框", "批号框"}) QCOMPARE(win.entries(f).size(), 1);

        win.pick("分类框", "原料");
        QCOMPARE(win.entries("系列框"), (QStringList{"全部系列", "白色", "溶剂"}));
        QCOMPARE(win.filter("系列框")->currentText(), QStringLiteral("全部系列"));
        win.pick("系列框", "白色");
        QCOMPARE(win.entries("品种框"), (QStringList{"全部品种", "A1"}));
        win.pick("品种框", "A1");
        QCOMPARE(win.entries("批号框"), (QStringList{"全部批号", "默认批号", "0301"}));
        win.pick("批号框", "0301");
        // A pick further up resets everything below it.
        win.pick("品种框", "全部品种");
        QCOMPARE(win.entries("批号框"), (QStringList{"全部批号", "默认批号", "默认批号", "默认批号", "0301"}));
        QCOMPARE(win.filter("批号框")->currentText(), QStringLiteral("全部批号"));
        win.pick("系列框", "全部系列");
        QCOMPARE(win.entries("品种框"), (QStringList{"全部品种", "A1", "A2", "B1"}));
        win.pick("分类框", "全部分类");
        QCOMPARE(win.entries("系列框"), (QStringList{"全部系列", "白色", "白色", "溶剂"}));
        // Going back to all categories refills the series list but empties the item list to its
        // lone "all" entry.
        QCOMPARE(win.entries("品种框").size(), 1);
        // Typing changes no other list.
        win.filter("分类框")->setEditText(QStringLiteral("成品"));
        // The series list keeps the four entries built for 全部分类.
        QCOMPARE(win.entries("系列框").size(), 4);
    }

    // A slip file damaged in its rows: the heading is written, no figure (none short of the
    // damaged file's lines); the damage is said once.
    void damagedFileWritesNoFigures()
    {
        test::Fixture fx;
        Seed();
        QStringList said;
        // Each damage message is added to said. The window is built only afterwards, so its run
        // reads the damaged file.
        test::DamageStockOutRows(&said);
        Window win;
        win.run();
        QCOMPARE(win.sheet()->cell(2, 4), QStringLiteral("时段：2005年3月1日 到 2005年3月31日"));
        // In a good run, rows 5 to 14 of column 2 hold the quantities, as table_data shows; here
        // every one of them must be empty.
        for (int row = 5; row <= 14; ++row) QCOMPARE(win.sheet()->cell(row, 2), QString());
        QCOMPARE(said, QStringList{QStringLiteral("文件已损坏")});
        // The damage is told only through said and never as a message box.
        QVERIFY(fx.ui().messages.isEmpty());
    }

    // Each cell check reads "row,col=text". For example, "5,2=17.50  公斤" wants 17.50, two spaces
    // and 公斤 in row 5, column 2. Row 8 has a single space, and column 5 of rows 9 and 14 holds a
    // quantity rather than a price. Without the price right, prices read ￥0.00 while quantities
    // stay.
    void table_data()
    {
        QTest::addColumn<QStringList>("filters"); // typed into the edit fields
        QTest::addColumn<int>("priceRight");
        QTest::addColumn<QStringList>("cells");   // "row,col=text"
        QTest::newRow("all") << QStringList{"全部分类", "全部系列", "全部品种", "全部批号"} << 1 << QStringList{
            "2,1=统计日期：2005年3月15日", "2,4=时段：2005年3月1日 到 2005年3月31日",
            "3,1=分类：全部分类   系列：全部系列   品种：全部品种   批号：全部批号",
            "5,2=17.50  公斤", "5,5=￥62.54", "6,2=5.75  公斤", "6,5=￥42.88", "7,2=15.75  公斤", "7,5=￥82.76",
            "8,2=6.00 公斤", "8,5=￥7.50", "9,2=8.25  公斤", "9,5=0.75  公斤", "10,2=3.50  公斤", "10,5=￥40.00",
            "11,2=11.00  公斤", "11,5=￥28.26", "12,2=0.50  公斤", "12,5=￥6.00", "13,2=0.50  公斤", "13,5=￥0.34",
            "14,2=0.75  公斤", "14,5=4.00  公斤", "15,2=admin"};
        QTest::newRow("without the price right") << QStringList{"全部分类", "全部系列", "全部品种", "全部批号"} << 0
            << QStringList{"5,2=17.50  公斤", "5,5=￥0.00", "7,5=￥0.00", "8,5=￥0.00", "11,5=￥0.00", "9,5=0.75  公斤"};
        QTest::newRow("batch") << QStringList{"原料", "白色", "A1", "0301"} << 1
            << QStringList{"3,1=分类：原料   系列：白色   品种：A1   批号：0301", "5,2=1.50  公斤", "5,5=￥3.75",
                           "7,2=2.50  公斤", "8,2=2.00 公斤", "9,2=6.25  公斤"};
        // A series chosen under all categories sums nothing: figures stay 0.00 and the progress
        // bar does not move.
        QTest::newRow("series without category") << QStringList{"全部分类", "白色", "全部品种", "全部批号"} << 1
            << QStringList{"5,2=0.00  公斤", "5,5=￥0.00", "9,2=0.00  公斤", "15,2=admin"};
    }
    void table()
    {
        QFETCH(QStringList, filters);
        QFETCH(int, priceRight);
        QFETCH(QStringList, cells);
        test::Fixture fx;
        Seed();
        // The right is set before the window exists so that the run sees it.
        G().session.currentUser.priceRight = priceRight;
        Window win;
        int i = 0;
        // The filters are typed rather than picked, so no list is refilled and any combination can
        // be set, even a series without a category.
        for (const char *f : {"分类框", "系列框", "品种框", "批号框"}) win.filter(f)->setEditText(filters[i++]);
        QList<int> shown;
        // Every value the bar takes during the run is collected, including the reset at the end.
        connect(win.get<QProgressBar>("进度条1"), &QProgressBar::valueChanged, [&](int v) { shown << v; });
        win.run();
        for (const QString &c : cells) {
            const int eq = c.indexOf('=');
            const QStringList rc = c.left(eq).split(',');
            QCOMPARE(win.sheet()->cell(rc[0].toInt(), rc[1].toInt()), c.mid(eq + 1));
        }
        // For example, "series without category" pairs 全部分类 with 白色, so sums is false and shown
        // must stay empty. Every other row expects 20, 60, 80, 90 and 100, then 0.
        const bool sums = !(filters[0] == "全部分类" && filters[1] != "全部系列"); // nothing summed: no progress
        QCOMPARE(shown, sums ? (QList<int>{20, 60, 80, 90, 100, 0}) : QList<int>());
        // Every run starts from the bare layout.
        win.run();
        QCOMPARE(win.sheet()->cell(2, 1), QStringLiteral("统计日期：2005年3月15日"));
        QVERIFY(fx.ui().messages.isEmpty());
    }

    // The table prints through the preview of its own grid; the PDF holds the figures.
    void printed()
    {
        test::Fixture fx;
        Seed();
        Window win;
        win.run();
        QStringList opened;
        // Each modal window the scripted service is handed is noted by its class name.
        fx.ui().onModal = [&](QWidget *w) { opened << w->metaObject()->className(); };
        win.get<QPushButton>("按钮2")->click();
        QCOMPARE(opened, QStringList{"QPrintPreviewDialog"});
        // When STATISTICS_PDF is set, the PDF is kept at that path; otherwise it goes into the
        // fixture's temporary folder.
        const QString pdf = qEnvironmentVariableIsSet("STATISTICS_PDF") ? qEnvironmentVariable("STATISTICS_PDF") : fx.path("统计.pdf");
        QVERIFY(PrintSheetToPdf(win.sheet(), pdf));
        // All whitespace is stripped because the -layout spacing differs from the sheet's, so
        // "17.50  公斤" is searched for as "17.50公斤".
        const QString text = PrintedText(pdf).remove(QRegularExpression(QStringLiteral("\\s")));
        for (const char *t : {"库存统计表", "统计日期：2005年3月15日", "17.50公斤", "￥62.54", "车间损耗数量0.75公斤", "admin"}) {
            const QString want = QString::fromUtf8(t).normalized(QString::NormalizationForm_KC);
            QVERIFY2(text.contains(want), qPrintable(want + " missing in:\n" + text));
        }
    }
};

QTEST_MAIN(TstStatistics)
#include "tst_statistics.moc"
