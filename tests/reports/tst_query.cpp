// The combined query window driven through its controls on a fresh installation.
#include "support/Fixture.h"

#include "core/frame/Modules.h"
#include "core/frame/Printout.h"
#include "platform/print/Printing.h"
#include "platform/print/SheetView.h"
#include "platform/store/DataSource.h"
#include "platform/store/Files.h"
#include "support/books/PeerFile.h"
#include "reports/ReportData.h"
#include "reports/windows/QueryWindow.h"

#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

using namespace orv;

namespace {

// Confirmation text that the delete button must show first; deletesFromListedFile compares it
// character for character, so any change to the window's wording fails that test.
const QString kQuestion = QStringLiteral("删除单据将不可恢复并影响时间段内统计数据!确定删除此单据吗 ?");

// Keeps the seed rows at one short call each; the cells go to the fixture's addRow in the order
// the source's columns expect.
void Add(DataSource *s, const QStringList &cells) { test::Fixture::addRow(s, cells); }

// Stock-in slips: R7 of four lines with a line of R8 between them, R8 and R9 on the same day;
// the same numbers in the stock-out file; two items.
void Seed()
{
    Globals &g = G();
    // Both slip files get identical rows. After a delete from stock-in, the test can then count
    // the untouched R7 lines (four) in stock-out.
    for (DataSource *s : {g.data.stockInSource, g.data.stockOutSource}) {
        Add(s, {"R7", "华东化工", "2005年3月1日", "原料采购入库", "A1", "10", "5.00", "B01", "V1", "首单"});
        Add(s, {"R8", "联合化学", "2005年3月9日", "其他入库", "C3", "1", "1.00", "", "V2", ""});
        // These R7 lines come after R8, so the file order is R7, R8, R7, R7, R7, R9. The stock-in
        // list shows R7, R8, R7, R9: each run of equal numbers becomes one entry, but separate
        // runs stay apart.
        for (const char *item : {"B2", "C3", "D4"})
            Add(s, {"R7", "华东化工", "2005年3月1日", "原料采购入库", item, "1", "2.50", "B01", "V1", "首单"});
        Add(s, {"R9", "宏达涂料", "2005年3月9日", "成品退货入库", "A1", "2", "5.00", "", "V3", ""});
    }
    // A1 gets a full item row. B2 only fills its first four cells, so the item detail and alarm
    // cases differ between the two items.
    Add(g.data.stockSource, {"A1", "原料", "12", "钛白粉", "18.00", "0.87", "默认批号", "进口", "25", "说明", "袋", "公斤", "白色系"});
    Add(g.data.stockSource, {"B2", "成品", "3", "环氧底漆"});
    // Puts a value in row 2, column 18 of the item source. The alarm case in queries_data expects
    // B2 alone in that list.
    g.data.stockSource->setCell(2, 18, QStringLiteral("10"));
    SetupPrinting();
}

// Wraps a shown QueryWindow and reaches its controls by object name. Renaming a child control in
// the window breaks the lookups here.
struct Window {
    QueryWindow w;
    Window() { w.show(); }
    template <class T> T *get(const QString &name) const { return test::Find<T>(w, name); }
    QTreeWidget *list() const { return get<QTreeWidget>(QStringLiteral("框")); }
    QComboBox *type() const { return get<QComboBox>(QStringLiteral("组合框1")); }
    // n is 1 for the start of the period and 2 for its end.
    QDateEdit *date(int n) const { return get<QDateEdit>(QStringLiteral("日期框%1").arg(n)); }
    QLineEdit *word() const { return get<QLineEdit>(QStringLiteral("编辑框1")); }
    DataSource *detail() const { return get<DataSource>(QStringLiteral("数据")); }
    // Buttons used by these tests: 1 deletes the selected slip, 2 runs the query, 3 previews the
    // detail print and 5 copies the slip number.
    void click(int n) const { get<QPushButton>(QStringLiteral("按钮%1").arg(n))->click(); }
    // The default period is March 2005, which covers both seeded dates (1st and 9th). The list is
    // only rebuilt by button 2 here, so setting the type and dates alone changes nothing in it.
    void query(int index, const QDate &from = QDate(2005, 3, 1), const QDate &to = QDate(2005, 3, 31)) const
    {
        type()->setCurrentIndex(index);
        date(1)->setDate(from);
        date(2)->setDate(to);
        click(2);
    }
    QStringList column(int c) const
    {
        QStringList out;
        // Reads only top-level items, in their current order, so a sort done from the header shows
        // up here.
        for (int i = 0; i < list()->topLevelItemCount(); ++i) out << list()->topLevelItem(i)->text(c);
        return out;
    }
    QStringList captions() const
    {
        QStringList out;
        // Every query case in queries_data expects exactly five captions, so only the first five
        // header sections are read.
        for (int c = 0; c < 5; ++c) out << list()->headerItem()->text(c);
        return out;
    }
    void select(const QString &number) const
    {
        // Matches column 0 exactly and takes the first hit. For R7, which is listed twice on
        // stock-in, that is the upper entry.
        const auto hits = list()->findItems(number, Qt::MatchExactly, 0);
        QVERIFY2(!hits.isEmpty(), qPrintable(number));
        list()->setCurrentItem(hits.first());
    }
};

// Runs pdftotext with -layout and "-" so the text comes back on standard output. After 30 seconds
// it gives up and returns an empty string, which then fails every contains check. NFKC folds
// compatibility forms, such as full-width characters, so plain search strings still match.
QString PdfText(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(30000)) return QString();
    return QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
}

} // namespace

class TstQuery : public QObject {
    Q_OBJECT
public:
    // QTest calls initMain before the application object exists, so this hook runs first in every
    // launch of the test binary.
    static void initMain() { test::ServePeerWriteIfAsked(); }

private slots:
    void opensEmptyOnStock();
    void queries_data();
    void queries();
    void leavingTheWordRunsTheQuery();
    void periodEndNeverBeforeStart();
    void slipDetailPrinted();
    void itemDetailAndDoubleClick();
    void copiesSlipNumber();
    void headerClickSortsList();
    void deletesFromListedFile_data();
    void deletesFromListedFile();
    void firstQueryShowsTheReading();
    void damagedFileListsNothing();
    void busyFileShowsNoLines();
};

// The modules must be registered before the factory check. The window opens on the stock entry
// with both dates on the fixture's date and an empty list, since nothing is queried until asked.
void TstQuery::opensEmptyOnStock()
{
    test::Fixture fx;
    Seed();
    RegisterReportModules();
    QVERIFY(Modules::HasFactory(ModuleId::Query));
    Window q;
    QCOMPARE(q.type()->count(), 6);
    QCOMPARE(q.type()->currentText(), QStringLiteral("库存信息"));
    QCOMPARE(q.date(1)->date(), fx.ui().date);
    QCOMPARE(q.date(2)->date(), fx.ui().date);
    QCOMPARE(q.list()->topLevelItemCount(), 0);
    QCOMPARE(q.w.size(), QSize(800, 570));
}

// index picks the query kind: 0 stock-in, 1 stock-out, 4 items, 5 alarm. The word filters the
// listed rows; in the stock-out case it keeps only R9, whose object contains it.
void TstQuery::queries_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<QStringList>("numbers");
    QTest::addColumn<QStringList>("secondColumn");
    const QStringList in{"单据号", "入库时间", "入库对象", "入库原因", "入库备注"};
    const QStringList out{"单据号", "出库时间", "出库对象", "出库原因", "出库备注"};
    QTest::newRow("stock-in") << 0 << "" << in << QStringList{"R7", "R8", "R7", "R9"}
                              << QStringList{"2005年3月1日", "2005年3月9日", "2005年3月1日", "2005年3月9日"};
    QTest::newRow("stock-out word") << 1 << "宏达" << out << QStringList{"R9"} << QStringList{"2005年3月9日"};
    QTest::newRow("stock") << 4 << "" << QStringList{"编号", "名称", "类别", "系列", "备注"} << QStringList{"A1", "B2"}
                           << QStringList{"钛白粉", "环氧底漆"};
    QTest::newRow("alarm") << 5 << "" << QStringList{"编号", "名称", "数量", "临界报警数量", "备注"} << QStringList{"B2"}
                           << QStringList{"环氧底漆"};
}

// The second column holds the date for slip queries and the name for item queries. This lets one
// table check both layouts.
void TstQuery::queries()
{
    QFETCH(int, index);
    QFETCH(QString, word);
    QFETCH(QStringList, captions);
    QFETCH(QStringList, numbers);
    QFETCH(QStringList, secondColumn);
    test::Fixture fx;
    Seed();
    Window q;
    q.word()->setText(word);
    q.query(index);
    QCOMPARE(q.captions(), captions);
    QCOMPARE(q.column(0), numbers);
    QCOMPARE(q.column(1), secondColumn);
    // Slips carry picture 0, items picture 1: the two differ.
    if (q.list()->topLevelItemCount() > 0) QVERIFY(!q.list()->topLevelItem(0)->icon(0).isNull());
}

// The word field runs the query when it loses focus, with no button click. Index 4 with "底漆" keeps
// B2 (环氧底漆) and drops A1 (钛白粉).
void TstQuery::leavingTheWordRunsTheQuery()
{
    test::Fixture fx;
    Seed();
    Window q;
    q.type()->setCurrentIndex(4);
    q.word()->setText(QStringLiteral("底漆"));
    QFocusEvent out(QEvent::FocusOut);
    QCoreApplication::sendEvent(q.word(), &out);
    QCOMPARE(q.column(0), QStringList{"B2"});
}

// Setting an end before the start is corrected: an end of the 9th against a start of the 10th
// becomes the 10th.
void TstQuery::periodEndNeverBeforeStart()
{
    test::Fixture fx;
    Window q;
    q.date(1)->setDate(QDate(2005, 3, 10));
    q.date(2)->setDate(QDate(2005, 3, 9));
    QCOMPARE(q.date(2)->date(), QDate(2005, 3, 10));
    // A start moved past the end takes the end along.
    q.date(2)->setDate(QDate(2005, 3, 20));
    q.date(1)->setDate(QDate(2005, 4, 1));
    QCOMPARE(q.date(2)->date(), QDate(2005, 4, 1));
    q.date(1)->setDate(QDate(1990, 1, 1));
    q.date(2)->setDate(QDate(1999, 1, 1));
    QCOMPARE(q.date(2)->date(), QDate(1999, 12, 30));
}

// Selecting a list row fills the detail source that the grid 表格2 shows. Row 1 is the title ending
// in the slip number, row 2 holds the field names, and column 5 lists R7's items A1, B2, C3, D4 in
// file order.
void TstQuery::slipDetailPrinted()
{
    test::Fixture fx;
    Seed();
    Window q;
    q.query(0);
    q.select(QStringLiteral("R7"));
    DataSource *d = q.detail();
    QCOMPARE(q.get<SheetView>(QStringLiteral("表格2"))->source(), d);
    QVERIFY(d->cell(1, 1).endsWith(QStringLiteral("入库记录      单据号: R7")));
    QCOMPARE(d->cell(2, 1), QStringLiteral("流水号"));
    QCOMPARE(test::Column(d, 5).mid(1, 5), (QStringList{"编号", "A1", "B2", "C3", "D4"}));
    const QColor grey(236, 236, 236);
    // Row 4 has the grey background and row 5 does not, so the shading differs between these two
    // neighbouring rows.
    QCOMPARE(d->sheet().format(4, 3).background, grey);
    QVERIFY(d->sheet().format(5, 3).background != grey);

    // The printed detail.
    QTemporaryDir out;
    const QString pdf = out.filePath(QStringLiteral("detail.pdf"));
    // The PDF has to carry the title, a field name, the object, the last item and a price, so both
    // header and line rows survive printing.
    QVERIFY(PrintSheetToPdf(d, pdf));
    const QString text = PdfText(pdf);
    for (const QString &t : {QStringLiteral("单据号: R7"), QStringLiteral("流水号"), QStringLiteral("华东化工"),
                             QStringLiteral("D4"), QStringLiteral("2.50")})
        QVERIFY2(text.contains(t), qPrintable(t + " missing in:\n" + text));
    // Setting QUERY_PDF_OUT keeps a copy of the PDF so the layout can be looked at by hand.
    if (qEnvironmentVariableIsSet("QUERY_PDF_OUT")) QFile::copy(pdf, qEnvironmentVariable("QUERY_PDF_OUT"));

    // 打印明细 previews the grid with the print settings.
    bool previewed = false;
    // onModal sees each modal widget; previewed ends up true only if that widget was a print
    // preview dialog.
    fx.ui().onModal = [&previewed](QWidget *w) { previewed = qobject_cast<QPrintPreviewDialog *>(w) != nullptr; };
    q.click(3);
    QVERIFY(previewed);
    QCOMPARE(SheetPrintSettings(d).pageNumberPosition, 6);

    // Another row of the list replaces the detail; no current row empties it.
    q.select(QStringLiteral("R9"));
    // R9 has a single line, so column 5 reads A1 followed by an empty cell: none of R7's lines
    // remain.
    QCOMPARE(test::Column(d, 5).mid(2, 2), (QStringList{"A1", ""}));
    q.list()->setCurrentItem(nullptr);
    QCOMPARE(d->rowCount(), 0);
}

// Item details use their own layout: name in (3,2), then further item fields at (3,6) and (6,4).
void TstQuery::itemDetailAndDoubleClick()
{
    test::Fixture fx;
    Seed();
    Window q;
    q.query(4);
    q.select(QStringLiteral("A1"));
    DataSource *d = q.detail();
    QVERIFY(d->cell(1, 1).endsWith(QStringLiteral("A1")));
    QCOMPARE(d->cell(3, 2), QStringLiteral("钛白粉"));
    QCOMPARE(d->cell(3, 6), QStringLiteral("18.00"));
    QCOMPARE(d->cell(6, 4), QStringLiteral("0.87"));

    QString shown;
    // The hook reads the global detail item while the dialog is up. This proves the double-click
    // stored A1 before showing it.
    fx.ui().onModal = [&shown](QWidget *) { shown = G().items.detailItem.itemName; };
    emit q.list()->itemDoubleClicked(q.list()->currentItem(), 0);
    QCOMPARE(shown, QStringLiteral("钛白粉"));

    // The type box rules the detail and the double-click at once, the list only at the next query.
    shown.clear();
    // Only the type changes, with no new query. The list still holds items, so choosing B2 builds
    // a slip detail for "B2" with no lines, and the double-click opens nothing.
    q.type()->setCurrentIndex(0);
    q.select(QStringLiteral("B2"));
    QVERIFY(d->cell(1, 1).endsWith(QStringLiteral("入库记录      单据号: B2")));
    QCOMPARE(d->cell(3, 1), QString());
    emit q.list()->itemDoubleClicked(q.list()->currentItem(), 0);
    QCOMPARE(shown, QString());
}

void TstQuery::copiesSlipNumber()
{
    test::Fixture fx;
    Seed();
    Window q;
    q.query(0);
    q.select(QStringLiteral("R9"));
    // With no current row, the copy puts an empty text on the clipboard, replacing the earlier R9.
    q.click(5);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("R9"));
    q.list()->setCurrentItem(nullptr);
    q.click(5);
    QCOMPARE(QGuiApplication::clipboard()->text(), QString());
}

void TstQuery::headerClickSortsList()
{
    test::Fixture fx;
    Seed();
    Window q;
    q.query(0);
    // The first click on section 2 sorts by object ascending and stores state 1 under key 3. The
    // second click reverses the order.
    emit q.list()->header()->sectionClicked(2);
    QCOMPARE(q.column(2), (QStringList{"宏达涂料", "华东化工", "华东化工", "联合化学"}));
    QCOMPARE(G().sort.querySortStates.value(3), 1);
    emit q.list()->header()->sectionClicked(2);
    QCOMPARE(q.column(2).first(), QStringLiteral("联合化学"));
}

void TstQuery::deletesFromListedFile_data()
{
    // answer 0 confirms the delete and 1 cancels it. On confirm all four R7 rows leave stock-in;
    // on cancel all six rows stay.
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("stockIn");
    QTest::addColumn<QStringList>("listed");
    QTest::newRow("ok") << 0 << QStringList{"R8", "R9"} << QStringList{"R8", "R9"};
    QTest::newRow("cancel") << 1 << QStringList{"R7", "R8", "R7", "R7", "R7", "R9"} << QStringList{"R7", "R8", "R7", "R9"};
}

// The slip goes from the file of the list shown, not from the one the type box shows since.
void TstQuery::deletesFromListedFile()
{
    QFETCH(int, answer);
    QFETCH(QStringList, stockIn);
    QFETCH(QStringList, listed);
    test::Fixture fx;
    Seed();
    Window q;
    q.query(0);
    q.select(QStringLiteral("R7"));
    // The type box now shows stock-out, yet the delete must still hit stock-in, the file the list
    // was built from. Stock-out keeps its four R7 lines.
    q.type()->setCurrentIndex(1);
    fx.ui().answers = {answer};
    q.click(1);
    QCOMPARE(fx.ui().messages.value(0), kQuestion);
    QCOMPARE(test::Column(G().data.stockInSource, 1), stockIn);
    QCOMPARE(test::Column(G().data.stockOutSource, 1).count(QStringLiteral("R7")), 4);
    if (answer == 0) {
        // The message reports how many rows went, four for R7. The list is requeried on stock-in
        // to show it without R7.
        QCOMPARE(fx.ui().messages.value(1), QStringLiteral("单据 R7 已删除，共删除 4 行记录。"));
        q.type()->setCurrentIndex(0);
        q.click(2);
    }
    QCOMPARE(q.column(0), listed);
}

// The first query reads the whole slip file: the window, which has no progress bar of its own,
// shows the reading on a bar along its bottom, gone when the list is there.
void TstQuery::firstQueryShowsTheReading()
{
    test::Fixture fx;
    Seed();
    Globals &g = G();
    // Commits the seeded data first, so the peer's lines are added to a written file. Eight
    // batches of 5000 lines make the first read long enough to show progress.
    RecordStore::CommitAll();
    for (int k = 0; k < 8; ++k) test::PeerStockOutLines(5000, "C", 200);
    QVERIFY(g.data.stockOutSource->bindOnFirstUse(g.data.stockOutPath));
    // The source is only bound, not loaded, so the query itself must do the reading.
    QVERIFY(!g.data.stockOutSource->isLoaded());
    ShowLoadsOnProgressBars(0);
    Window q;
    q.w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&q.w));
    struct Watch : QObject {
        QSize barSize;
        bool eventFilter(QObject *o, QEvent *e) override
        {
            // Records the size of any progress bar painted with a value above zero. A width over
            // 700 in the 800-wide window shows the bar spans the bottom.
            if (auto *bar = qobject_cast<QProgressBar *>(o); bar && e->type() == QEvent::Paint && bar->value() > 0) barSize = bar->size();
            return false;
        }
    } watch;
    qApp->installEventFilter(&watch);
    q.query(1);
    qApp->removeEventFilter(&watch);
    // Clears the progress hook so later loads do not report to a bar.
    RecordStore::SetLoadProgress({});
    QVERIFY(q.list()->topLevelItemCount() > 1000);
    QVERIFY(watch.barSize.width() > 700);
    QVERIFY(q.w.findChildren<QProgressBar *>().isEmpty());
}

// A slip file damaged in its rows lists nothing, not the slips before the damage; it is said
// once.
void TstQuery::damagedFileListsNothing()
{
    test::Fixture fx;
    Seed();
    QStringList said;
    // Damages the stock-out rows and collects every message shown into said. The check below
    // requires exactly one.
    test::DamageStockOutRows(&said);
    Window q;
    q.query(1);
    QCOMPARE(q.list()->topLevelItemCount(), 0);
    QCOMPARE(said, QStringList{QStringLiteral("文件已损坏")});
}

// Another workstation holds the slip file in a long write: the detail of a listed slip waits
// once, says the file busy and shows no field names and no lines (never an empty slip); the next
// row chosen once the lock is gone shows its lines.
void TstQuery::busyFileShowsNoLines()
{
    test::Fixture fx;
    Seed();
    QVERIFY(RecordStore::CommitAll());
    Window q;
    q.query(0);
    DataSource *d = q.detail();
    constexpr int kWait = 1000;
    // Shortens the busy wait to one second, so the timing check can allow two waits' worth (2000
    // ms) and still prove only one wait happened.
    test::ShortBusyWait wait(kWait);
    {
        // The peer holds the stock-in file only inside this block. Leaving the block frees it for
        // the R9 selection.
        test::PeerWrite peer(fx.path("lib/入库记录.edb"));
        QVERIFY(peer.locked());
        RecordStore::NoteUserAction();
        QElapsedTimer clock;
        clock.start();
        q.select(QStringLiteral("R7"));
        QVERIFY2(clock.elapsed() < 2 * kWait, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(fx.ui().messages, QStringList{QStringLiteral("数据文件正被其他工作站使用，请稍后再试！\n入库记录.edb")});
        QVERIFY(d->cell(1, 1).endsWith(QStringLiteral("入库记录      单据号: R7")));
        QCOMPARE(d->cell(2, 1), QString());
        // Only the title survives the busy file: three rows, with no field names in row 2 and no
        // slip lines.
        QCOMPARE(d->rowCount(), 3);
    }
    fx.ui().messages.clear();
    RecordStore::NoteUserAction();
    q.select(QStringLiteral("R9"));
    QCOMPARE(fx.ui().messages, QStringList());
    QCOMPARE(d->cell(2, 1), QStringLiteral("流水号"));
    QCOMPARE(test::Column(d, 5).mid(2, 2), (QStringList{"A1", ""}));
}

// QTEST_MAIN builds the application and runs the private slots in declaration order. The moc
// include is needed because TstQuery is declared in this .cpp.
QTEST_MAIN(TstQuery)
#include "tst_query.moc"
