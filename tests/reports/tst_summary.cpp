// The summaries window driven through its controls: reports into its grid, the export.
#include "support/Fixture.h"

#include "core/frame/Modules.h"
#include "platform/store/Text.h"
#include "reports/ReportData.h"
#include "reports/windows/SummaryWindow.h"

#include <QDateEdit>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTreeWidget>
#include <QtTest>

using namespace orv;

namespace {

struct Window {
    SummaryWindow w;
    Window()
    {
        w.show();
        get<QDateEdit>("日期框1")->setDate(test::kMarch.start);
        get<QDateEdit>("日期框2")->setDate(test::kMarch.end);
    }
    template <class T> T *get(const QString &name) const { return test::Find<T>(w, name); }
    DataSource *table() const { return get<DataSource>("数据表"); }
    // Selects item n of the report tree (0 the root) and presses 开始汇总.
    void build(int n) const
    {
        QTreeWidget *tree = get<QTreeWidget>("总树");
        QTreeWidgetItem *root = tree->topLevelItem(0);
        tree->setCurrentItem(n == 0 ? root : root->child(n - 1));
        get<QPushButton>("按钮3")->click();
    }
    void exportTable() const { get<QPushButton>("按钮2")->click(); }
};

} // namespace

class TstSummary : public QObject {
    Q_OBJECT
private slots:
    void tree()
    {
        test::Fixture fx;
        Window win;
        const QTreeWidgetItem *root = win.get<QTreeWidget>("总树")->topLevelItem(0);
        QCOMPARE(root->text(0), QStringLiteral("实用报表"));
        QStringList names;
        for (int i = 0; i < root->childCount(); ++i) names << root->child(i)->text(0);
        QCOMPARE(names, (QStringList{"库存汇总表", "库存资料明细总表", "库存分批号明细总表", "供应商供应明细总表",
                                     "客户销售明细总表", "生产领料明细表", "产成品入库明细表", "入库明细总表", "出库明细总表"}));
        RegisterReportModules();
        QVERIFY(Modules::HasFactory(ModuleId::Summary) && Modules::HasFactory(ModuleId::Statistics));
    }

    // The grid shows the scratch file of the chosen report, built over the dates of the form.
    void reports_data()
    {
        QTest::addColumn<int>("report");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<bool>("progress"); // the bar moves while the report is built
        QTest::newRow("stock summary") << 1 << 6 << "库存汇总表" << "分类" << true;
        QTest::newRow("stock items") << 2 << 3 << "成品" << "库存分类" << false;
        QTest::newRow("by batch") << 3 << 7 << "库存分批号汇总表" << "分类" << true;
        QTest::newRow("customer sales") << 5 << 5 << "客户销售明细表" << "简称" << false;
        QTest::newRow("stock-out lines") << 9 << 5 << "C0001" << "流水号" << true;
    }
    void reports()
    {
        QFETCH(int, report);
        QFETCH(int, rows);
        QFETCH(QString, first);
        QFETCH(QString, heading);
        QFETCH(bool, progress);
        test::Fixture fx;
        test::SeedReportData();
        Window win;
        QList<int> shown;
        connect(win.get<QProgressBar>("进度条1"), &QProgressBar::valueChanged, [&](int v) { shown << v; });
        win.build(report);
        QCOMPARE(win.table()->rowCount(), rows);
        QCOMPARE(win.table()->cell(1, 1), first);
        QCOMPARE(win.get<QTableView>("表格1")->model()->headerData(0, Qt::Horizontal).toString(), heading);
        QCOMPARE(win.get<QProgressBar>("进度条1")->value(), 0);
        // The bar's values: one on the way, the end, then back to 0.
        if (progress) {
            QVERIFY2(shown.size() > 2 && shown.contains(100) && shown.first() > 0 && shown.first() < 100,
                     qPrintable(QString::number(shown.size())));
            QCOMPARE(shown.last(), 0);
        }
        QVERIFY(fx.ui().messages.isEmpty());
    }

    void damagedFileShowsNoFigures_data()
    {
        QTest::addColumn<int>("report");
        QTest::addColumn<int>("rows");
        QTest::newRow("stock summary") << 1 << 3;
        QTest::newRow("by batch") << 3 << 3;
        QTest::newRow("stock-out lines") << 9 << 0;
    }
    // A slip file damaged in its rows: the summary shows its title block and no figures, the
    // list of lines no line (none short of the damaged file's lines); the damage is said once.
    void damagedFileShowsNoFigures()
    {
        QFETCH(int, report);
        QFETCH(int, rows);
        test::Fixture fx;
        test::SeedReportData();
        QStringList said;
        test::DamageStockOutRows(&said);
        Window win;
        win.build(report);
        QCOMPARE(win.table()->rowCount(), rows);
        if (rows) QCOMPARE(win.table()->cell(2, 1), QStringLiteral("开始日期："));
        QCOMPARE(said, QStringList{QStringLiteral("文件已损坏")});
        QVERIFY(fx.ui().messages.isEmpty());
    }

    // The root runs nothing: the last report stays in the file and the grid.
    void rootRunsNothing()
    {
        test::Fixture fx;
        test::SeedReportData();
        Window win;
        win.build(6);
        win.build(0);
        QCOMPARE(win.table()->rowCount(), 4);
        QCOMPARE(win.table()->cell(1, 1), QStringLiteral("生产领料明细表"));
    }

    void exporting_data()
    {
        QTest::addColumn<bool>("built");     // a report is in the grid
        QTest::addColumn<QStringList>("answers"); // the save dialog's answers ("" cancels)
        QTest::addColumn<QString>("written"); // the file written and opened, "" for none
        QTest::addColumn<bool>("reported");   // a failure was shown
        QTest::addColumn<bool>("opens");      // the desktop can open the file
        QTest::newRow("written and opened") << true << QStringList{"供应商.xls"} << "供应商.xls" << false << true;
        QTest::newRow("extension added") << true << QStringList{"供应商"} << "供应商.xls" << false << true;
        QTest::newRow("cancelled") << true << QStringList{} << "" << false << true;
        QTest::newRow("cannot be written") << true << QStringList{"无此目录/供应商.xls"} << "" << true << true;
        QTest::newRow("empty grid: no dialog") << false << QStringList{"供应商.xls"} << "" << false << true;
        QTest::newRow("written, desktop cannot open it") << true << QStringList{"供应商.xls"} << "供应商.xls" << false << false;
    }
    void exporting()
    {
        QFETCH(bool, built);
        QFETCH(QStringList, answers);
        QFETCH(QString, written);
        QFETCH(bool, reported);
        QFETCH(bool, opens);
        test::Fixture fx;
        fx.ui().documentsOpen = opens;
        test::SeedReportData();
        G().print.htmlFragments = {QString(), "<tr>", "<td>", "</td>", "<td>", "</tr>"};
        Window win;
        if (built) win.build(4);
        for (const QString &a : answers) fx.ui().saveNames << fx.path(a);
        win.exportTable();

        QCOMPARE(fx.ui().saveNames.size(), built ? 0 : answers.size());
        QCOMPARE(fx.ui().openedDocuments, written.isEmpty() ? QStringList() : QStringList{fx.path(written)});
        QCOMPARE(fx.ui().messages.size(), reported || !opens ? 1 : 0);
        if (reported) QVERIFY(fx.ui().messages.first().startsWith(QStringLiteral("导出失败")));
        // Not opened: the user is told where the file is.
        if (!opens) QCOMPARE(fx.ui().messages.first(), QStringLiteral("报表已导出，但系统未能打开该文件。文件保存在：\n") + fx.path(written));
        if (!written.isEmpty()) {
            QFile f(fx.path(written));
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY(FromGbk(f.readAll()).contains(QStringLiteral("<td>供应商供应明细表</td>")));
        }
        QVERIFY(win.get<QPushButton>("按钮2")->isEnabled() && win.get<QPushButton>("按钮3")->isEnabled());
    }
};

QTEST_MAIN(TstSummary)
#include "tst_summary.moc"
