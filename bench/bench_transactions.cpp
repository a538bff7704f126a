// Timed user actions over the record files (run by hand, not a test):
//   bench_transactions [--rounds N] [LINES [BATCHES]]   defaults: 5 rounds, 1000000 stock-in lines, 100000 batches
//   bench_transactions --make DIR | --child store|sqlite|lookup|sqlite-lookup DIR BATCHES_PER_ITEM [FIRST_LINES]
// An installation of 20,000 items, BATCHES batches and LINES stock-in lines. Each round starts
// the program afresh (a new process binds the files as the main window does and reads what the
// stock-in window shows: not 入库记录), then books stock-in slips through the booking routine
// inside one user action as the window does, with its progress bar: the first slip after start
// (100 lines; in rounds of their own, 1,000) apart from the later ones, click to durable.
// Interleaved with each round, a fresh process makes the same writes through SQLite (one
// transaction over the same five files, rows found by rowid). The reversal look-up of a slip in
// a fresh process (its existence, whether reversed, its lines: what the window asks) beside
// SQLite's one query for the slip's rows; the file's slip-number index is made by the first
// look-up ever, timed apart before the rounds. Every filled file is made durable before
// anything is timed. Then a peer's one-row change on a large file and an emptied batch among many.
#include "BenchRun.h"
#include "BenchSqlite.h"

#include "core/books/SlipNumbers.h"
#include "core/books/Stock.h"
#include "core/state/Columns.h"
#include "core/state/DataFiles.h"
#include "core/state/Globals.h"
#include "core/state/Schema.h"
#include "movements/books/StockIn.h"
#include "platform/store/DataSource.h"
#include "platform/store/RecordStore.h"
#include "platform/store/Services.h"
#include "platform/store/UserAction.h"
#include "platform/ui/ProgressPacer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>

using namespace orv;
using bench::Ms;
using bench::Report;

namespace {

constexpr int kItems = 20000;
constexpr int kLaterSlips = 9;
const QString kSupplier = QStringLiteral("华东化工原料有限公司");

QString Item(int i) { return QStringLiteral("M%1").arg(i, 7, 10, QLatin1Char('0')); }
QString Batch(int b) { return QStringLiteral("B%1").arg(b + 1); }

// Rows straight into a record file made by CreateRecordFiles, as another program would write them.
template <typename Fill>
void Write(const QString &lib, const QString &file, int rows, Fill &&fill)
{
    bench::WriteRows(QDir(lib).filePath(file + ".edb"), int(FindSchema(file)->fields.size()), rows, std::forward<Fill>(fill), true);
}

void MakeInstallation(const QString &root, int lines, int batches)
{
    const QString lib = root + "/lib";
    CreateRecordFiles(lib, true);
    QRandomGenerator rng(7);
    Write(lib, "供应商", 200, [&](int r, auto &c) {
        c[0] = r ? QStringLiteral("单位%1").arg(r).toUtf8() : kSupplier.toUtf8();
        c[1] = r % 3 ? "直接客户" : "供应商";
        c[4] = c[0] + "有限公司";
    });
    Write(lib, "设置文件", 1, [&](int, auto &c) { c[0] = "精细化工厂"; c[3] = "100"; });
    const int perItem = std::max(1, batches / kItems);
    Write(lib, "库存库", kItems, [&](int r, auto &c) {
        c[0] = Item(r).toUtf8(); c[1] = "溶剂"; c[2] = QByteArray::number(perItem * 100); c[3] = QStringLiteral("品名%1").arg(r).toUtf8();
        c[4] = "2.50"; c[6] = "B1";
    });
    Write(lib, "批号库", batches, [&](int r, auto &c) {
        c[0] = Item(r / perItem % kItems).toUtf8(); c[1] = Batch(r % perItem).toUtf8(); c[2] = "100.00"; c[3] = "2.50";
    });
    Write(lib, "入库记录", lines, [&](int r, auto &c) {
        c[0] = "R" + QByteArray::number(1000000 + r / 8).mid(1);
        c[1] = kSupplier.toUtf8();
        c[2] = "2024-03-15";
        c[3] = "原料采购入库";
        c[4] = Item(int(rng.bounded(kItems))).toUtf8();
        c[5] = "3.00";
        c[6] = "2.50";
        c[7] = Batch(int(rng.bounded(perItem))).toUtf8();
        c[8] = "V" + QByteArray::number(r / 8);
    });
    bench::SyncPath(root);
}

StockInSlip MakeSlip(int lines, int perItem, QRandomGenerator &rng)
{
    StockInSlip slip;
    slip.source = kSupplier;
    slip.date = QStringLiteral("2024-06-01");
    slip.reason = kStockInPurchase;
    slip.mode = kStockInPurchase;
    slip.voucherNumber = QStringLiteral("V1");
    for (int i = 0; i < lines; ++i)
        slip.lines.push_back({Item(int(rng.bounded(kItems))), QStringLiteral("3.00"), QStringLiteral("2.50"),
                              Batch(int(rng.bounded(perItem))), QString()});
    return slip;
}

// A fresh program: binds the files, shows what the stock-in window shows, books slips as its
// processing does (one user action, the counter, the booking with the progress bar, commit).
int ChildStore(const QString &root, int perItem, int firstLines)
{
    QDir::setCurrent(root);
    ScopedScriptedPrompts prompts;
    QElapsedTimer t;
    t.start();
    SharedSources units;
    BindDataFiles(units);
    const Globals &g = G();
    for (DataSource *s : {g.data.stockSource, g.data.batchSource, g.data.customerSource, g.data.settingsSource})
        s->rowCount(); // the window lists them; it never reads 入库记录
    Report("start_ms", Ms(t));
    Report("start_rss_mb", bench::RssMb());
    QProgressBar bar;
    bar.setRange(0, 100);
    bar.show();
    QCoreApplication::processEvents();
    QRandomGenerator rng(11);
    auto book = [&](int lines) {
        const StockInSlip prepared = MakeSlip(lines, perItem, rng);
        RecordStore::NoteUserAction();
        QElapsedTimer c;
        c.start();
        {
            UserAction action({g.data.stockInSource, g.data.stockSource, g.data.batchSource, g.data.customerSource, g.data.settingsSource});
            StockInSlip slip = prepared;
            slip.slipNumber = TakeSlipNumber(kStockInSlipKind);
            ProgressPacer progress(&bar);
            BookStockIn(slip, [&progress](int done, int total) { progress.set(50 * done / total); });
            if (!action.commit()) std::fprintf(stderr, "slip not booked\n");
        }
        const double ms = Ms(c);
        bar.setValue(0);
        QCoreApplication::processEvents(); // the scheduled commits of the window's event loop
        return ms;
    };
    if (firstLines != 100) {
        Report("first_big_ms", book(firstLines));
        Report("first_loaded", g.data.stockInSource->isLoaded());
        return 0;
    }
    Report("first_ms", book(100));
    Report("first_loaded", g.data.stockInSource->isLoaded());
    std::vector<double> later;
    for (int i = 0; i < kLaterSlips; ++i) later.push_back(book(100));
    Report("later_ms", bench::Median(later));
    std::vector<double> big;
    for (int i = 0; i < 3; ++i) big.push_back(book(1000));
    Report("big_ms", bench::Median(big));
    Report("peak_rss_mb", bench::PeakMb());
    return 0;
}

// The same writes by SQLite: one transaction over the five files (attached as a user action
// attaches them), the rows to change found by rowid through maps made before timing.
class SqlBooker {
public:
    SqlBooker(const QString &root, int perItem) : perItem_(perItem)
    {
        const QString lib = root + "/lib/";
        db_ = bench::OpenLikeTheStore(lib + "入库记录.edb");
        sqlite3_exec(db_, "PRAGMA cache_size=-8192", nullptr, nullptr, nullptr);
        const char *attach[][2] = {{"库存库", "s"}, {"批号库", "b"}, {"供应商", "p"}, {"设置文件", "c"}};
        for (const auto &[file, schema] : attach) {
            const QByteArray sql = "ATTACH DATABASE '" + (lib + file + ".edb").toUtf8() + "' AS " + schema + "; PRAGMA " +
                                   schema + ".synchronous=FULL; PRAGMA " + schema + ".journal_mode=DELETE;";
            sqlite3_exec(db_, sql.constData(), nullptr, nullptr, nullptr);
        }
        auto map = [&](const char *sql, QHash<QString, qint64> &out) {
            sqlite3_stmt *st = prepare(sql);
            while (sqlite3_step(st) == SQLITE_ROW)
                out.insert(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 1))), sqlite3_column_int64(st, 0));
            sqlite3_finalize(st);
        };
        map("SELECT rowid, " + Q(StockCol::names, StockCol::itemNumber) + " FROM s.data", stockRows_);
        map("SELECT rowid, \"itemNumber\" || '/' || \"batchNumber\" FROM b.data", batchRows_);
        insert_ = prepare("INSERT INTO main.data VALUES(?,?,?,?,?,?,?,?,?,?)");
        readBatch_ = prepare("SELECT \"quantity\", \"unitPrice\" FROM b.data WHERE rowid=?");
        writeBatch_ = prepare("UPDATE b.data SET \"quantity\"=?, \"unitPrice\"=? WHERE rowid=?");
        readStock_ = prepare("SELECT " + Q(StockCol::names, StockCol::quantity) + ", " + Q(StockCol::names, StockCol::unitPrice) +
                             " FROM s.data WHERE rowid=?");
        writeStock_ = prepare("UPDATE s.data SET " + Q(StockCol::names, StockCol::latestPrice) + "=?, " +
                              Q(StockCol::names, StockCol::unitPrice) + "=?, " + Q(StockCol::names, StockCol::quantity) + "=? WHERE rowid=?");
        counter_ = prepare("UPDATE c.data SET \"入库号\"=CAST(\"入库号\" AS INTEGER)+1 WHERE rowid=1 RETURNING \"入库号\"");
        partner_ = prepare("UPDATE p.data SET \"supplyCount\"=?, \"payable\"=?, \"supplyAmount\"=?, \"trackingMemo\"=\"trackingMemo\"||? "
                           "WHERE \"shortName\"=?");
    }
    ~SqlBooker()
    {
        for (sqlite3_stmt *st : {insert_, readBatch_, writeBatch_, readStock_, writeStock_, counter_, partner_}) sqlite3_finalize(st);
        sqlite3_close(db_);
    }
    double book(int lines, QRandomGenerator &rng)
    {
        const StockInSlip slip = MakeSlip(lines, perItem_, rng);
        QElapsedTimer c;
        c.start();
        sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_step(counter_);
        const QByteArray number = "R" + QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(counter_, 0)));
        sqlite3_reset(counter_);
        for (const StockInLine &l : slip.lines) {
            const QByteArray cells[] = {number, slip.source.toUtf8(), slip.date.toUtf8(), slip.reason.toUtf8(), l.itemNumber.toUtf8(),
                                        l.quantity.toUtf8(), l.unitPrice.toUtf8(), l.batchNumber.toUtf8(), slip.voucherNumber.toUtf8(), ""};
            for (int i = 0; i < 10; ++i) sqlite3_bind_text(insert_, i + 1, cells[i].constData(), int(cells[i].size()), SQLITE_TRANSIENT);
            step(insert_);
            rewrite(readBatch_, writeBatch_, batchRows_.value(l.itemNumber + '/' + l.batchNumber), 2);
            rewrite(readStock_, writeStock_, stockRows_.value(l.itemNumber), 3);
        }
        const QByteArray name = slip.source.toUtf8(), note = QByteArray("发生原料采购业务!  入库单号：") + number;
        sqlite3_bind_int(partner_, 1, 1);
        sqlite3_bind_double(partner_, 2, 750);
        sqlite3_bind_double(partner_, 3, 750);
        sqlite3_bind_text(partner_, 4, note.constData(), int(note.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(partner_, 5, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        step(partner_);
        if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) std::fprintf(stderr, "%s\n", sqlite3_errmsg(db_));
        return Ms(c);
    }

private:
    static QByteArray Q(const char *const *names, int col) { return '"' + QByteArray(names[col - 1]) + '"'; }
    sqlite3_stmt *prepare(const QByteArray &sql)
    {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db_, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK)
            std::fprintf(stderr, "%s: %s\n", sql.constData(), sqlite3_errmsg(db_));
        return st;
    }
    static void step(sqlite3_stmt *st)
    {
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    // Reads a row's quantity and price and writes new values into `cells` of its columns.
    static void rewrite(sqlite3_stmt *read, sqlite3_stmt *write, qint64 rowid, int cells)
    {
        sqlite3_bind_int64(read, 1, rowid);
        double q = 0, p = 0;
        if (sqlite3_step(read) == SQLITE_ROW) {
            q = sqlite3_column_double(read, 0);
            p = sqlite3_column_double(read, 1);
        }
        sqlite3_reset(read);
        const QByteArray qt = QByteArray::number(q + 3, 'f', 2), pt = QByteArray::number((q * p + 7.5) / (q + 3), 'f', 2);
        const QByteArray values[] = {"2.50", pt, qt};
        for (int i = 0; i < cells; ++i) {
            const QByteArray &v = values[3 - cells + i];
            sqlite3_bind_text(write, i + 1, v.constData(), int(v.size()), SQLITE_TRANSIENT);
        }
        sqlite3_bind_int64(write, cells + 1, rowid);
        step(write);
    }

    int perItem_;
    sqlite3 *db_ = nullptr;
    QHash<QString, qint64> stockRows_, batchRows_;
    sqlite3_stmt *insert_ = nullptr, *readBatch_ = nullptr, *writeBatch_ = nullptr, *readStock_ = nullptr, *writeStock_ = nullptr,
                 *counter_ = nullptr, *partner_ = nullptr;
};

int ChildSqlite(const QString &root, int perItem, int firstLines)
{
    SqlBooker booker(root, perItem);
    QRandomGenerator rng(11);
    if (firstLines != 100) {
        Report("first_big_ms", booker.book(firstLines, rng));
        return 0;
    }
    Report("first_ms", booker.book(100, rng));
    std::vector<double> later;
    for (int i = 0; i < kLaterSlips; ++i) later.push_back(booker.book(100, rng));
    Report("later_ms", bench::Median(later));
    std::vector<double> big;
    for (int i = 0; i < 3; ++i) big.push_back(booker.book(1000, rng));
    Report("big_ms", bench::Median(big));
    return 0;
}

// The slip the look-ups ask for: one in the middle of the file.
QString LookedUpSlip(int lines) { return "R" + QString::number(1000000 + lines / 16).mid(1); }
// A slip to delete by its number: one of the first half, another each time.
QString DeletedSlip(int lines) { return "R" + QString::number(1000000 + int(QRandomGenerator::global()->bounded(lines / 16))).mid(1); }

// A fresh program after login: the reversal look-up of a slip, timed from the click (existence,
// reversed or not, the slip's lines: what the stock-in window asks), then the same again.
int ChildLookup(const QString &root, int lines)
{
    QDir::setCurrent(root);
    ScopedScriptedPrompts prompts;
    SharedSources units;
    BindDataFiles(units);
    const QString number = LookedUpSlip(lines);
    auto lookUp = [&] {
        RecordStore::NoteUserAction();
        QElapsedTimer c;
        c.start();
        const bool found = StockInSlipExists(number) && !StockInSlipReversed(number) && ReadStockInSlip(number).lines.size() == 8;
        const double ms = Ms(c);
        if (!found) std::fprintf(stderr, "slip %s not found whole\n", qPrintable(number));
        return ms;
    };
    Report("lookup_ms", lookUp());
    Report("lookup_again_ms", lookUp());
    // A slip deleted by its number as the query window deletes it (one action, click to durable).
    RecordStore::NoteUserAction();
    QElapsedTimer d;
    d.start();
    {
        UserAction action({G().data.stockInSource});
        if (G().data.stockInSource->deleteWhere(StockInCol::slipNumber, DeletedSlip(lines)) < 0 || !action.commit())
            std::fprintf(stderr, "slip not deleted\n");
    }
    Report("delete_ms", Ms(d));
    Report("lookup_loaded", G().data.stockInSource->isLoaded());
    Report("lookup_rss_mb", bench::RssMb());
    return 0;
}

// SQLite's one query for the slip's rows, on a fresh connection.
int ChildSqliteLookup(const QString &root, int lines)
{
    QElapsedTimer c;
    c.start();
    sqlite3 *db = bench::OpenLikeTheStore(root + "/lib/入库记录.edb");
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, "SELECT rowid, * FROM data WHERE \"流水号\"=? ORDER BY rowid", -1, &st, nullptr);
    const QByteArray number = LookedUpSlip(lines).toUtf8();
    sqlite3_bind_text(st, 1, number.constData(), int(number.size()), SQLITE_STATIC);
    int rows = 0;
    while (sqlite3_step(st) == SQLITE_ROW) ++rows;
    sqlite3_finalize(st);
    sqlite3_close(db);
    Report("lookup_ms", Ms(c));
    if (rows != 8) std::fprintf(stderr, "sqlite: %d rows\n", rows);
    QElapsedTimer d;
    d.start();
    db = bench::OpenLikeTheStore(root + "/lib/入库记录.edb");
    sqlite3_prepare_v2(db, "DELETE FROM data WHERE \"流水号\"=?", -1, &st, nullptr);
    const QByteArray deleted = DeletedSlip(lines).toUtf8();
    sqlite3_bind_text(st, 1, deleted.constData(), int(deleted.size()), SQLITE_STATIC);
    bench::Exec(db, "BEGIN IMMEDIATE");
    sqlite3_step(st);
    sqlite3_finalize(st);
    bench::Exec(db, "COMMIT");
    sqlite3_close(db);
    Report("delete_ms", Ms(d));
    return 0;
}

// Rows straight into a plain record file.
void Fill(const QString &path, int rows, int fields, const char *firstColumn)
{
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_exec(db, "PRAGMA synchronous=OFF; BEGIN", nullptr, nullptr, nullptr);
    QByteArray sql = "INSERT INTO data VALUES(?";
    for (int c = 2; c <= fields; ++c) sql += ",?";
    sql += ")";
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
    char buf[64];
    for (int r = 0; r < rows; ++r) {
        std::snprintf(buf, sizeof buf, firstColumn, r);
        sqlite3_bind_text(st, 1, buf, -1, SQLITE_TRANSIENT);
        for (int c = 2; c <= fields; ++c) sqlite3_bind_text(st, c, c == 3 ? "5" : "x", -1, SQLITE_STATIC);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    bench::SyncPath(path);
}

void OtherFigures(const QString &root, int peerRows, int batches)
{
    // ---- an emptied batch among many ----
    {
        const QString path = root + "/batches.edb";
        RecordStore::Create(path, {{"itemNumber", FieldKind::Text}, {"batchNumber", FieldKind::Text},
                                   {"quantity", FieldKind::Text}, {"unitPrice", FieldKind::Text}});
        Fill(path, batches, 4, "M%07d");
        DataSource b;
        b.bind(path);
        G().data.batchSource = &b;
        QRandomGenerator rng(5);
        QStringList picks;
        for (int i = 0; i < 2000; ++i) picks << Item(int(rng.bounded(batches)));
        picks.removeDuplicates();
        UserAction action({&b});
        QElapsedTimer t;
        t.start();
        int emptied = 0;
        for (const QString &item : picks) emptied += TakeFromBatch(item, QStringLiteral("x"), QStringLiteral("5")) == 1;
        const double taking = Ms(t);
        action.commit();
        std::printf("emptied batch of %d         : %.4f ms each (%d emptied, rows deleted, key index kept; commit %.0f ms)\n",
                    batches, taking / emptied, emptied, Ms(t) - taking);
        G().data.batchSource = nullptr;
    }
    // ---- a peer's one-row change on a large file ----
    {
        const QString path = root + "/large.edb";
        QVector<FieldDef> fields;
        for (int i = 1; i <= 10; ++i) fields.push_back({QStringLiteral("f%1").arg(i), FieldKind::Text});
        RecordStore::Create(path, fields);
        Fill(path, peerRows, 10, "K%07d");
        DataSource s;
        s.bind(path);
        s.rowCount();
        sqlite3 *peer = nullptr;
        sqlite3_open(path.toUtf8().constData(), &peer);
        std::vector<double> seen;
        for (int i = 0; i < 20; ++i) {
            const int row = 1 + (i * 977) % peerRows;
            const QByteArray sql = "UPDATE data SET f2='peer" + QByteArray::number(i) + "' WHERE rowid=" + QByteArray::number(row);
            sqlite3_exec(peer, sql.constData(), nullptr, nullptr, nullptr);
            RecordStore::NoteUserAction();
            QElapsedTimer t;
            t.start();
            s.rowCount();
            seen.push_back(Ms(t));
            if (s.cell(row, 2) != QStringLiteral("peer%1").arg(i)) std::printf("peer change MISSED\n");
        }
        sqlite3_close(peer);
        std::printf("peer's one-row change seen    : %.3f ms median, %.3f ms worst (20 rounds, %d rows)\n", bench::Median(seen),
                    *std::max_element(seen.begin(), seen.end()), peerRows);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() >= 4 && args[0] == QLatin1String("--child")) {
        const int first = args.value(4, QStringLiteral("100")).toInt();
        if (args[1] == QLatin1String("lookup")) return ChildLookup(args[2], args[3].toInt());
        if (args[1] == QLatin1String("sqlite-lookup")) return ChildSqliteLookup(args[2], args[3].toInt());
        return args[1] == QLatin1String("store") ? ChildStore(args[2], args[3].toInt(), first)
                                                 : ChildSqlite(args[2], args[3].toInt(), first);
    }
    if (args.size() == 2 && args[0] == QLatin1String("--make")) { // an installation to profile by hand
        MakeInstallation(args[1], 1000000, 100000);
        return 0;
    }

    int rounds = 5;
    QList<int> sizes;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--rounds") && i + 1 < args.size()) rounds = args[++i].toInt();
        else sizes << args[i].toInt();
    }
    const int lines = sizes.value(0, 1000000), batches = sizes.value(1, 100000);
    const int perItem = std::max(1, batches / kItems);
    QTemporaryDir dir;
    QElapsedTimer t;
    t.start();
    MakeInstallation(dir.path(), lines, batches);
    std::printf("installation: %d stock-in lines, %d items, %d batches (written and synced in %.1f s)\n", lines, kItems, batches,
                Ms(t) / 1000);
    std::fflush(stdout);

    const QString perItemText = QString::number(perItem), linesText = QString::number(lines);
    // The first look-up ever makes the file's slip-number index (once per installation).
    const auto firstEver = bench::RunChild({"--child", "lookup", dir.path(), linesText});
    std::printf("first reversal look-up ever (makes the slip-number index): %.0f ms\n", firstEver.count("lookup_ms") ? firstEver.at("lookup_ms") : 0.0);
    bench::Rounds store, sql;
    for (int r = 0; r < rounds; ++r) { // interleaved, each a fresh process
        if (r % 2) sql.add(bench::RunChild({"--child", "sqlite", dir.path(), perItemText}));
        store.add(bench::RunChild({"--child", "store", dir.path(), perItemText}));
        if (r % 2 == 0) sql.add(bench::RunChild({"--child", "sqlite", dir.path(), perItemText}));
        if (r % 2) sql.add(bench::RunChild({"--child", "sqlite", dir.path(), perItemText, "1000"}));
        store.add(bench::RunChild({"--child", "store", dir.path(), perItemText, "1000"}));
        if (r % 2 == 0) sql.add(bench::RunChild({"--child", "sqlite", dir.path(), perItemText, "1000"}));
        if (r % 2) sql.add(bench::RunChild({"--child", "sqlite-lookup", dir.path(), linesText}));
        store.add(bench::RunChild({"--child", "lookup", dir.path(), linesText}));
        if (r % 2 == 0) sql.add(bench::RunChild({"--child", "sqlite-lookup", dir.path(), linesText}));
    }
    std::printf("medians of %d rounds, each a fresh process (click to durable; SQLite: the same writes)\n", rounds);
    std::printf("start (bind, load what the window shows): %.0f ms, %.0f MB resident\n", store.median("start_ms"),
                store.median("start_rss_mb"));
    auto line = [&](const char *what, const char *key) {
        const double a = store.median(key), b = sql.median(key);
        std::printf("%-36s: %7.1f ms (%.1f-%.1f)  SQLite %6.1f ms (%.1f-%.1f)  ratio %.2f\n", what, a, store.min(key), store.max(key), b,
                    sql.min(key), sql.max(key), a / b);
    };
    line("first 100-line slip after start", "first_ms");
    line("first 1000-line slip after start", "first_big_ms");
    std::printf("入库记录 read whole by the first slip        : %s\n", store.max("first_loaded") > 0 ? "yes" : "no");
    line("reversal look-up after start", "lookup_ms");
    line("slip deleted by its number", "delete_ms");
    std::printf("the same look-up again                      : %7.2f ms; 入库记录 read whole: %s; resident %.0f MB\n",
                store.median("lookup_again_ms"), store.max("lookup_loaded") > 0 ? "yes" : "no", store.median("lookup_rss_mb"));
    line("later 100-line slips (median of 9)", "later_ms");
    line("1000-line slip (median of 3)", "big_ms");
    std::printf("peak resident memory of the program  : %.0f MB\n", store.median("peak_rss_mb"));
    std::fflush(stdout);

    OtherFigures(dir.path(), lines, batches);
    return 0;
}
