// Timings of the summaries, the statistics and the spreadsheet export on large record files,
// against the equivalent SQL GROUP BY over the same files in the same run (run by hand):
//   bench_reports [ITEMS [LINES [ROUNDS]]]     defaults: 20000 items (5 batches each), 1000000 lines, 5 rounds
// Writes the record files straight into a temporary installation (one table of text fields
// and the field list), binds them as the main window does, then runs rounds in which every
// report and its SQL counterpart take turns; the figures are the medians over the rounds.
// The by-batch report is timed both as the books build it and through the summaries window
// (build, re-bind of the grid to the scratch file, grid shown). Reports 9 and 3 are first run
// through the window at the first use of the files, with the longest time the window's progress
// bar stood still and the values it showed.
#include "BenchRun.h"
#include "BenchSqlite.h"

#include "core/state/DataFiles.h"
#include "core/state/Globals.h"
#include "core/state/Schema.h"
#include "platform/store/DataSource.h"
#include "platform/store/RecordStore.h"
#include "platform/store/Text.h"
#include "platform/ui/Dialogs.h"
#include "reports/books/SpreadsheetFile.h"
#include "reports/books/Statistics.h"
#include "reports/books/SummaryReports.h"
#include "reports/windows/SummaryWindow.h"

#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <random>
#include <sqlite3.h>

using namespace orv;

namespace {

// Appends rows to a record file made by CreateRecordFiles, in one transaction.
template <typename Fill>
void Write(const QString &lib, const QString &file, int rows, Fill &&fill)
{
    bench::WriteRows(QDir(lib).filePath(file + ".edb"), int(FindSchema(file)->fields.size()), rows, std::forward<Fill>(fill));
}

QByteArray Utf8(const QString &s) { return s.toUtf8(); }
QByteArray Money(std::mt19937 &rng, int maxCents) { return Fixed2(double(rng() % unsigned(maxCents) + 1) / 100).toUtf8(); }

double Seconds(QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e9; }

// Wall and processor times of named works over the rounds, kept in the order first timed.
class Timings {
public:
    void time(const std::string &name, const std::function<void()> &work)
    {
        auto it = std::find_if(rows_.begin(), rows_.end(), [&](const Row &r) { return r.name == name; });
        if (it == rows_.end()) it = rows_.insert(rows_.end(), Row{name, {}, {}});
        bench::Clock clock;
        clock.start();
        work();
        it->wall.push_back(clock.wall() / 1000);
        it->cpu.push_back(clock.settledCpu() / 1000); // with what helper threads did after the return
    }
    double wall(const std::string &name) const { return bench::Median(find(name).wall); }
    double cpu(const std::string &name) const { return bench::Median(find(name).cpu); }
    void print() const
    {
        std::printf("%-44s %9s %9s %9s %9s %15s\n", "median over the rounds", "wall s", "cpu s", "min wall", "max wall",
                    "first wall/cpu");
        for (const Row &r : rows_)
            std::printf("%-44s %9.3f %9.3f %9.3f %9.3f %7.3f/%.3f\n", r.name.c_str(), bench::Median(r.wall), bench::Median(r.cpu),
                        *std::min_element(r.wall.begin(), r.wall.end()), *std::max_element(r.wall.begin(), r.wall.end()),
                        r.wall.front(), r.cpu.front());
    }

private:
    struct Row {
        std::string name;
        std::vector<double> wall, cpu;
    };
    const Row &find(const std::string &name) const
    {
        return *std::find_if(rows_.begin(), rows_.end(), [&](const Row &r) { return r.name == name; });
    }
    std::vector<Row> rows_;
};

// Runs a query to its end, taking every column of every row as a caller would; the rows.
int Query(sqlite3 *db, const QByteArray &sql)
{
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) != SQLITE_OK) {
        std::printf("SQL error: %s\n", sqlite3_errmsg(db));
        return -1;
    }
    int n = 0;
    std::vector<QByteArray> texts;
    static volatile double sum = 0;
    const int columns = sqlite3_column_count(st);
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++n;
        for (int c = 0; c < columns; ++c)
            if (sqlite3_column_type(st, c) == SQLITE_TEXT)
                texts.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(st, c)), sqlite3_column_bytes(st, c));
            else
                sum = sum + sqlite3_column_double(st, c);
    }
    sqlite3_finalize(st);
    return n;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int items = argc > 1 ? std::atoi(argv[1]) : 20000;
    const int lines = argc > 2 ? std::atoi(argv[2]) : 1000000;
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
    const int batchesPerItem = 5;
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    const QString lib = dir.path() + "/lib";
    CreateRecordFiles(lib, true);
    ScopedScriptedUi ui;

    // ---- the files ----
    QElapsedTimer t;
    t.start();
    std::mt19937 rng(7);
    const QDate first(2020, 1, 1);
    const int days = 730;
    QVector<QByteArray> dates;
    for (int d = 0; d < days; ++d) dates << Utf8(DateText(first.addDays(d)));
    auto item = [](int i) { return QByteArray("A") + QByteArray::number(100000 + i).mid(1); };
    auto category = [](int i) { return Utf8(QStringLiteral("分类%1").arg(i % 10)); };
    auto series = [](int i) { return Utf8(QStringLiteral("系列%1").arg(i % 50)); };
    auto batch = [](int b) { return QByteArray("B") + QByteArray::number(b + 1); };
    const char *inModes[] = {"原料采购入库", "生产成品入库", "成品退货入库", "其他入库"};
    const char *outModes[] = {"成品销售出库", "生产领料出库", "采购退货出库", "车间非生产领料", "其他出库"};
    const int partners = 200;
    Write(lib, "供应商", partners, [&](int r, auto &c) {
        c[0] = Utf8(QStringLiteral("单位%1").arg(r));
        c[1] = r % 3 == 0 ? "供应商" : r % 3 == 1 ? "直接客户" : "客户/供应";
        c[4] = c[0] + "有限公司";
    });
    Write(lib, "库存库", items, [&](int r, auto &c) {
        c[0] = item(r); c[1] = category(r); c[2] = Money(rng, 500000); c[3] = Utf8(QStringLiteral("品名%1").arg(r));
        c[4] = Money(rng, 10000); c[6] = "B1"; c[12] = series(r);
    });
    Write(lib, "批号库", items * batchesPerItem, [&](int r, auto &c) {
        c[0] = item(r / batchesPerItem); c[1] = batch(r % batchesPerItem); c[2] = Money(rng, 100000); c[3] = Money(rng, 10000);
    });
    auto slips = [&](const QString &file, const char *prefix, const char *const *modes, int modeCount) {
        Write(lib, file, lines, [&](int r, auto &c) {
            const int i = int(rng() % unsigned(items));
            c[0] = QByteArray(prefix) + QByteArray::number(1000000 + r / 4).mid(1);
            c[1] = Utf8(QStringLiteral("单位%1").arg(rng() % partners));
            c[2] = dates[int(rng() % unsigned(days))];
            c[3] = modes[rng() % unsigned(modeCount)];
            c[4] = item(i);
            c[5] = Money(rng, 100000);
            c[6] = Money(rng, 10000);
            c[7] = batch(int(rng() % batchesPerItem));
            c[8] = "V" + QByteArray::number(r);
        });
    };
    slips("入库记录", "R", inModes, 4);
    slips("出库记录", "C", outModes, 5);
    Write(lib, "盘点记录", lines / 10, [&](int r, auto &c) {
        c[0] = "P" + QByteArray::number(r); c[1] = dates[int(rng() % unsigned(days))];
        c[2] = item(int(rng() % unsigned(items))) + (r % 2 ? "-" + batch(int(rng() % batchesPerItem)) : QByteArray());
        c[3] = Money(rng, 100000);
    });
    Write(lib, "车间仓库", items, [&](int r, auto &c) { c[0] = item(r); c[1] = Money(rng, 10000); c[2] = "一车间"; });
    Write(lib, "车间损耗库", lines / 20, [&](int, auto &c) {
        c[0] = dates[int(rng() % unsigned(days))]; c[1] = item(int(rng() % unsigned(items))); c[2] = Money(rng, 1000);
    });
    std::printf("files: %d items, %d batches, %d stock-in + %d stock-out lines, %d counts, %d losses: written in %.2f s\n",
                items, items * batchesPerItem, lines, lines, lines / 10, lines / 20, Seconds(t));

    // ---- bound as the main window binds them ----
    SharedSources units;
    BindDataFiles(units); // the movement files are read at their first use
    G().session.currentUser.priceRight = 1;
    G().session.currentUser.userName = "bench";
    auto &f = G().print.htmlFragments;
    f[1] = "<tr height=19 style='mso-height-source:userset;height:14.25pt'>";
    f[2] = "<td height=19 class=xl24 width=72 style='height:14.25pt;width:54pt'>";
    f[3] = "</td>";
    f[4] = "<td class=xl24 width=72 style='border-left:none;width:54pt'>";
    f[5] = "</tr>";

    const Period half{QDate(2021, 1, 1), QDate(2021, 6, 30)};

    // The summaries window, report 3 chosen, over the period.
    SummaryWindow window;
    window.resize(1024, 768);
    window.show();
    QApplication::processEvents();
    auto *tree = window.findChild<QTreeWidget *>(QStringLiteral("总树"));
    tree->setCurrentItem(tree->topLevelItem(0)->child(int(SummaryReport::StockByBatch) - 1));
    window.findChild<QDateEdit *>(QStringLiteral("日期框1"))->setDate(half.start);
    window.findChild<QDateEdit *>(QStringLiteral("日期框2"))->setDate(half.end);
    auto *build = window.findChild<QPushButton *>(QStringLiteral("按钮3"));
    auto *grid = window.findChild<QTableView *>(QStringLiteral("表格1"));
    auto *table = window.findChild<DataSource *>(QStringLiteral("数据表"));

    // ---- the same sums in SQL over the same files, the period's dates listed as text ----
    QByteArray in = "(";
    for (QDate d = half.start; d <= half.end; d = d.addDays(1)) in += (in.size() > 1 ? ",'" : "'") + Utf8(DateText(d)) + "'";
    in += ')';
    auto db = [&](const char *file) { return bench::OpenLikeTheStore(QDir(lib).filePath(QString::fromUtf8(file) + ".edb")); };
    sqlite3 *stock = db("库存库"), *batches = db("批号库"), *sin = db("入库记录"), *sout = db("出库记录"),
            *count = db("盘点记录"), *shop = db("车间仓库"), *loss = db("车间损耗库");
    const QByteArray countItem = "CASE WHEN instr(盘点编号,'-') THEN substr(盘点编号,1,instr(盘点编号,'-')-1) ELSE 盘点编号 END";
    auto sqlByItem = [&] {
        int groups = Query(stock, "SELECT 库存编号, 库存分类, 系列名, 名称, 单价, 数量 FROM data");
        groups += Query(sin, "SELECT 编号, SUM(数量), SUM(数量*单价) FROM data WHERE 入库时间 IN " + in + " GROUP BY 编号");
        groups += Query(sout, "SELECT 编号, SUM(数量), SUM(数量*单价) FROM data WHERE 出库时间 IN " + in + " GROUP BY 编号");
        groups += Query(count, "SELECT " + countItem + " AS k, SUM(盘点数量) FROM data WHERE 盘点日期 IN " + in + " GROUP BY k");
        groups += Query(shop, "SELECT itemNumber, SUM(quantity) FROM data GROUP BY itemNumber");
        groups += Query(loss, "SELECT itemNumber, SUM(lossQuantity) FROM data WHERE lossDate IN " + in + " GROUP BY itemNumber");
        return groups;
    };
    // Report 3's figures: the stock-in, stock-out and stocktaking sums per item and batch, the
    // workshop sums per item, beside the item and batch rows.
    auto sqlByBatch = [&] {
        int groups = Query(stock, "SELECT 库存编号, 库存分类, 系列名, 名称, 单价 FROM data");
        groups += Query(batches, "SELECT itemNumber, batchNumber, quantity FROM data");
        groups += Query(sin, "SELECT 编号, 入库批号, SUM(数量), SUM(数量*单价) FROM data WHERE 入库时间 IN " + in
                                 + " GROUP BY 编号, 入库批号");
        groups += Query(sout, "SELECT 编号, 出库批号, SUM(数量), SUM(数量*单价) FROM data WHERE 出库时间 IN " + in
                                  + " GROUP BY 编号, 出库批号");
        groups += Query(count, "SELECT 盘点编号, SUM(盘点数量) FROM data WHERE 盘点日期 IN " + in + " GROUP BY 盘点编号");
        groups += Query(shop, "SELECT itemNumber, SUM(quantity) FROM data GROUP BY itemNumber");
        groups += Query(loss, "SELECT itemNumber, SUM(lossQuantity) FROM data WHERE lossDate IN " + in + " GROUP BY itemNumber");
        return groups;
    };
    auto sqlByMode = [&] {
        Query(stock, "SELECT SUM(数量), SUM(数量*单价) FROM data");
        for (sqlite3 *d : {sin, sout}) {
            const QByteArray date = d == sin ? "入库时间" : "出库时间";
            const QByteArray mode = d == sin ? "入库原因" : "出库方式";
            Query(d, "SELECT " + mode + ", SUM(数量), SUM(数量*单价) FROM data WHERE " + date + " IN " + in + " GROUP BY " + mode);
        }
        Query(count, "SELECT SUM(盘点数量) FROM data WHERE 盘点日期 IN " + in);
        Query(shop, "SELECT SUM(quantity) FROM data");
        Query(loss, "SELECT SUM(lossQuantity) FROM data WHERE lossDate IN " + in);
    };

    // Reports through the window at the first use of the files, as a user starts them: how long
    // each runs and how long the progress bar stands still in that time (to the grid shown).
    auto *bar = window.findChild<QProgressBar *>(QStringLiteral("进度条1"));
    for (SummaryReport r : {SummaryReport::StockOutDetails, SummaryReport::StockByBatch}) {
        tree->setCurrentItem(tree->topLevelItem(0)->child(int(r) - 1));
        QElapsedTimer clock;
        qint64 last = 0, still = 0;
        QStringList shown; // value@ms
        const auto seen = QObject::connect(bar, &QProgressBar::valueChanged, [&](int v) {
            shown << QStringLiteral("%1@%2").arg(v).arg(clock.elapsed());
            still = std::max(still, clock.elapsed() - last);
            last = clock.elapsed();
        });
        clock.start();
        build->click();
        QApplication::processEvents();
        still = std::max(still, clock.elapsed() - last);
        QObject::disconnect(seen);
        std::printf("report %d through the window, first use: %.3f s, %d rows; the bar stood still %lld ms at most; values (@ms) %s\n",
                    int(r), double(clock.elapsed()) / 1000, grid->model()->rowCount(), still, qPrintable(shown.join(' ')));
        table->bind(QString());
    }

    Timings times;
    QStringList notes;
    auto report = [&](const std::string &name, SummaryReport r) {
        bool ok = false;
        times.time(name, [&] { ok = BuildSummaryReport(r, half); });
        if (!ok) notes << QString::fromStdString(name) + " FAILED";
    };
    auto statistics = [&](const std::string &name, const StatisticsFilters &filters) {
        DataSource table;
        table.resize(15, 6);
        times.time(name, [&] { RunStatistics(&table, half, filters); });
    };
    int byItemGroups = 0, byBatchGroups = 0, windowRows = 0;
    std::printf("\nperiod 2021-01-01 to 2021-06-30; %d rounds, each running every work once in turn\n", rounds);
    for (int round = 1; round <= rounds; ++round) {
        report("report 1, stock summary (books)", SummaryReport::Stock);
        times.time("  SQL GROUP BY item (report 1's figures)", [&] { byItemGroups = sqlByItem(); });
        times.time("report 3, by batch, through the window", [&] {
            build->click();
            QApplication::processEvents(); // the grid painted
        });
        windowRows = grid->model()->rowCount();
        table->bind(QString()); // the works below replace the scratch file without the grid on it
        report("report 3, by batch (books)", SummaryReport::StockByBatch);
        times.time("  SQL GROUP BY item and batch (report 3's)", [&] { byBatchGroups = sqlByBatch(); });
        statistics("statistics, all", {kAllCategories, kAllSeries, kAllItems, kAllBatches});
        times.time("  SQL GROUP BY mode (statistics, all)", sqlByMode);
        statistics("statistics, one category", {"分类3", kAllSeries, kAllItems, kAllBatches});
        statistics("statistics, one batch", {"分类3", "系列3", "A00003", "B2"});
        report("report 8, stock-in lines", SummaryReport::StockInDetails);
        report("report 9, stock-out lines", SummaryReport::StockOutDetails);
        report("report 4, supplier lines", SummaryReport::SupplierSupplies);
        report("report 3 again, for the export", SummaryReport::StockByBatch);
        ExportResult written = ExportResult::Failed;
        times.time("export of the by-batch report", [&] { written = WriteSpreadsheetFile(ScratchFilePath(), dir.path() + "/batches.xls"); });
        if (written != ExportResult::Written) notes << "export FAILED";
        std::fprintf(stderr, "round %d of %d done\n", round, rounds);
    }
    for (sqlite3 *d : {stock, batches, sin, sout, count, shop, loss}) sqlite3_close(d);

    std::printf("window grid: %d rows; SQL groups: %d by item, %d by item and batch; export %.1f MB\n", windowRows,
                byItemGroups, byBatchGroups, double(QFileInfo(dir.path() + "/batches.xls").size()) / 1e6);
    for (const QString &n : notes) std::printf("%s\n", qPrintable(n));
    std::printf("\n");
    times.print();
    auto ratio = [&](const char *what, const std::string &ours, const std::string &sql) {
        std::printf("%-44s %9.2f %9.2f\n", what, times.wall(ours) / times.wall(sql), times.cpu(ours) / times.cpu(sql));
    };
    std::printf("\n%-44s %9s %9s\n", "ratio to SQL (medians)", "wall", "cpu");
    ratio("report 1 / SQL by item", "report 1, stock summary (books)", "  SQL GROUP BY item (report 1's figures)");
    ratio("report 3 through the window / SQL by batch", "report 3, by batch, through the window", "  SQL GROUP BY item and batch (report 3's)");
    ratio("report 3 (books) / SQL by batch", "report 3, by batch (books)", "  SQL GROUP BY item and batch (report 3's)");
    ratio("statistics, all / SQL by mode", "statistics, all", "  SQL GROUP BY mode (statistics, all)");
    return 0;
}
