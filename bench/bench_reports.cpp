// Timings of the summaries, the statistics and the spreadsheet export on large record files,
// against the equivalent SQL GROUP BY over the same files in the same run (run by hand):
//   bench_reports [ITEMS [LINES]]     defaults: 20000 items (5 batches each), 1000000 lines
// Writes the record files straight into a temporary installation (one table of text fields
// and the field list), binds them as the main window does, then times each report.
#include "core/state/DataFiles.h"
#include "core/state/Globals.h"
#include "core/state/Schema.h"
#include "platform/store/RecordStore.h"
#include "platform/store/Text.h"
#include "reports/books/SpreadsheetFile.h"
#include "reports/books/Statistics.h"
#include "reports/books/SummaryReports.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>
#include <random>
#include <sqlite3.h>

using namespace orv;

namespace {

sqlite3 *OpenLikeTheStore(const QString &path)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_exec(db, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL; PRAGMA cache_size=-32768;", nullptr, nullptr, nullptr);
    return db;
}

// Appends rows to a record file made by CreateRecordFiles, in one transaction.
template <typename Fill>
void Write(const QString &lib, const QString &file, int rows, Fill &&fill)
{
    sqlite3 *db = OpenLikeTheStore(QDir(lib).filePath(file + ".edb"));
    const int n = int(FindSchema(file)->fields.size());
    QByteArray sql = "INSERT INTO data VALUES(";
    for (int i = 0; i < n; ++i) sql += i ? ",?" : "?";
    sql += ')';
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
    std::vector<QByteArray> cells(static_cast<size_t>(n), QByteArray());
    for (int r = 0; r < rows; ++r) {
        for (auto &c : cells) c.clear();
        fill(r, cells);
        for (int i = 0; i < n; ++i) sqlite3_bind_text(st, i + 1, cells[size_t(i)].constData(), int(cells[size_t(i)].size()), SQLITE_STATIC);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

QByteArray Utf8(const QString &s) { return s.toUtf8(); }
QByteArray Money(std::mt19937 &rng, int maxCents) { return Fixed2(double(rng() % unsigned(maxCents) + 1) / 100).toUtf8(); }

double Seconds(QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e9; }

// Processor time of this process: on a busy machine the fairer figure.
double CpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Runs work three times; the shortest wall time and processor time.
template <typename Work>
std::pair<double, double> Best(Work &&work)
{
    double wall = 1e9, cpu = 1e9;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        const double c0 = CpuSeconds();
        t.start();
        work();
        wall = std::min(wall, Seconds(t));
        cpu = std::min(cpu, CpuSeconds() - c0);
    }
    return {wall, cpu};
}

// Runs a query to its end; returns the rows it gave.
int Query(sqlite3 *db, const QByteArray &sql)
{
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) != SQLITE_OK) {
        std::printf("SQL error: %s\n", sqlite3_errmsg(db));
        return -1;
    }
    int n = 0;
    while (sqlite3_step(st) == SQLITE_ROW) ++n;
    sqlite3_finalize(st);
    return n;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int items = argc > 1 ? std::atoi(argv[1]) : 20000;
    const int lines = argc > 2 ? std::atoi(argv[2]) : 1000000;
    const int batchesPerItem = 5;
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    const QString lib = dir.path() + "/lib";
    CreateRecordFiles(lib, true);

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
    t.restart();
    SharedSources units;
    BindDataFiles(units);
    for (int n = 1; n <= 20; ++n) (*SharedSourceGlobal(n))->rowCount();
    std::printf("load of the record files (once per run, at the main window): %.2f s\n", Seconds(t));
    G().session.currentUser.priceRight = 1;
    G().session.currentUser.userName = "bench";
    auto &f = G().print.htmlFragments;
    f[1] = "<tr height=19 style='mso-height-source:userset;height:14.25pt'>";
    f[2] = "<td height=19 class=xl24 width=72 style='height:14.25pt;width:54pt'>";
    f[3] = "</td>";
    f[4] = "<td class=xl24 width=72 style='border-left:none;width:54pt'>";
    f[5] = "</tr>";

    const Period half{QDate(2021, 1, 1), QDate(2021, 6, 30)};
    auto report = [&](const char *name, SummaryReport r) {
        bool ok = true;
        const auto [wall, cpu] = Best([&] { ok = BuildSummaryReport(r, half) && ok; });
        std::printf("%-30s %6.2f s wall %6.2f s cpu  (%s, %d rows)\n", name, wall, cpu, ok ? "written" : "FAILED",
                    int(RecordStore::Open(ScratchFilePath())->rowCount()));
        return cpu;
    };
    auto statistics = [&](const char *name, const StatisticsFilters &filters) {
        DataSource table;
        table.resize(15, 6);
        const auto [wall, cpu] = Best([&] { RunStatistics(&table, half, filters); });
        std::printf("%-30s %6.2f s wall %6.2f s cpu  (in %s, out %s)\n", name, wall, cpu, qPrintable(Fixed2(G().report.inQuantity)),
                    qPrintable(Fixed2(G().report.outQuantity)));
        return cpu;
    };

    std::printf("\nperiod 2021-01-01 to 2021-06-30; best of three runs\n");
    const double stockSummary = report("stock summary (report 1)", SummaryReport::Stock);
    const double all = statistics("statistics, all", {kAllCategories, kAllSeries, kAllItems, kAllBatches});
    statistics("statistics, one category", {"分类3", kAllSeries, kAllItems, kAllBatches});
    statistics("statistics, one batch", {"分类3", "系列3", "A00003", "B2"});
    report("stock by batch (report 3)", SummaryReport::StockByBatch);
    report("stock-in lines (report 8)", SummaryReport::StockInDetails);
    report("supplier lines (report 4)", SummaryReport::SupplierSupplies);

    // The export of the batch report (one row per batch).
    report("stock by batch, for the export", SummaryReport::StockByBatch);
    ExportResult written = ExportResult::Failed;
    const auto [exportWall, exportCpu] =
        Best([&] { written = WriteSpreadsheetFile(ScratchFilePath(), dir.path() + "/batches.xls"); });
    std::printf("%-30s %6.2f s wall %6.2f s cpu  (%s, %.1f MB)\n", "export of the batch report", exportWall, exportCpu,
                written == ExportResult::Written ? "written" : "FAILED",
                double(QFileInfo(dir.path() + "/batches.xls").size()) / 1e6);

    // ---- the same sums in SQL over the same files ----
    QByteArray in = "(";
    for (QDate d = half.start; d <= half.end; d = d.addDays(1)) in += (in.size() > 1 ? ",'" : "'") + Utf8(DateText(d)) + "'";
    in += ')';
    auto db = [&](const char *file) { return OpenLikeTheStore(QDir(lib).filePath(QString::fromUtf8(file) + ".edb")); };
    sqlite3 *stock = db("库存库"), *sin = db("入库记录"), *sout = db("出库记录"), *count = db("盘点记录"),
            *shop = db("车间仓库"), *loss = db("车间损耗库");
    int groups = 0;
    const auto [sqlStockWall, sqlStock] = Best([&] {
        groups = Query(stock, "SELECT 库存编号, 库存分类, 系列名, 名称, 单价, 数量 FROM data");
        groups += Query(sin, "SELECT 编号, SUM(数量), SUM(数量*单价) FROM data WHERE 入库时间 IN " + in + " GROUP BY 编号");
        groups += Query(sout, "SELECT 编号, SUM(数量), SUM(数量*单价) FROM data WHERE 出库时间 IN " + in + " GROUP BY 编号");
        groups += Query(count, "SELECT CASE WHEN instr(盘点编号,'-') THEN substr(盘点编号,1,instr(盘点编号,'-')-1) ELSE 盘点编号 END AS k,"
                               " SUM(盘点数量) FROM data WHERE 盘点日期 IN " + in + " GROUP BY k");
        groups += Query(shop, "SELECT itemNumber, SUM(quantity) FROM data GROUP BY itemNumber");
        groups += Query(loss, "SELECT itemNumber, SUM(lossQuantity) FROM data WHERE lossDate IN " + in + " GROUP BY itemNumber");
    });
    std::printf("\nSQL GROUP BY per item (report 1's figures) %6.2f s wall %6.2f s cpu  (%d groups)\n", sqlStockWall, sqlStock, groups);
    const auto [sqlAllWall, sqlAll] = Best([&] {
        Query(stock, "SELECT SUM(数量), SUM(数量*单价) FROM data");
        for (sqlite3 *d : {sin, sout}) {
            const QByteArray date = d == sin ? "入库时间" : "出库时间";
            const QByteArray mode = d == sin ? "入库原因" : "出库方式";
            Query(d, "SELECT " + mode + ", SUM(数量), SUM(数量*单价) FROM data WHERE " + date + " IN " + in + " GROUP BY " + mode);
        }
        Query(count, "SELECT SUM(盘点数量) FROM data WHERE 盘点日期 IN " + in);
        Query(shop, "SELECT SUM(quantity) FROM data");
        Query(loss, "SELECT SUM(lossQuantity) FROM data WHERE lossDate IN " + in);
    });
    std::printf("SQL GROUP BY per mode (statistics, all)     %6.2f s wall %6.2f s cpu\n", sqlAllWall, sqlAll);
    for (sqlite3 *d : {stock, sin, sout, count, shop, loss}) sqlite3_close(d);

    std::printf("\nprocessor time ratio, stock summary / SQL: %.2f;  statistics / SQL: %.2f\n", stockSummary / sqlStock, all / sqlAll);
    return 0;
}
