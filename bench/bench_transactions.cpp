// Timed user actions over the record files (run by hand, not a test):
//   bench_transactions [peerRows=1000000] [batches=100000]
// A stock-in slip of 100 and 1,000 lines booked and made durable in one action over five files;
// a peer's one-row change picked up on a large file; an emptied batch among many.
#include "core/books/PartnerAccounts.h"
#include "core/books/SlipNumbers.h"
#include "core/books/Stock.h"
#include "core/state/Columns.h"
#include "core/state/DataFiles.h"
#include "core/state/Globals.h"
#include "core/state/Schema.h"
#include "platform/store/DataSource.h"
#include "platform/store/RecordStore.h"
#include "platform/store/Services.h"
#include "platform/store/UserAction.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>

using namespace orv;

namespace {
double Ms(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

QString Item(int i) { return QStringLiteral("M%1").arg(i, 7, 10, QLatin1Char('0')); }

// Rows straight into a record file, as another program would have written them.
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
}

// One stock-in slip of `lines` lines, booked and committed in one action.
bool BookSlip(int lines, int items, QRandomGenerator &rng)
{
    Globals &g = G();
    UserAction action({g.data.stockInSource, g.data.batchSource, g.data.stockSource, g.data.customerSource, g.data.settingsSource});
    if (!action.ok()) return false;
    const QString number = TakeSlipNumber(QStringLiteral("入库"));
    // The print rows: one insert, then filled.
    DataSource print;
    print.resize(0, 8);
    const int firstPrint = print.appendRows(lines);
    const int first = g.data.stockInSource->appendRows(lines);
    double amount = 0;
    for (int i = 0; i < lines; ++i) {
        const QString item = Item(int(rng.bounded(items)));
        AddToBatch(item, QStringLiteral("B1"), QStringLiteral("3"), QStringLiteral("2.5"));
        RecalcItemStock(item);
        const int r = first + i;
        g.data.stockInSource->setCell(r, StockInCol::slipNumber, number);
        g.data.stockInSource->setCell(r, StockInCol::itemNumber, item);
        g.data.stockInSource->setCell(r, StockInCol::quantity, QStringLiteral("3"));
        g.data.stockInSource->setCell(r, StockInCol::unitPrice, QStringLiteral("2.5"));
        g.data.stockInSource->setCell(r, StockInCol::batchNumber, QStringLiteral("B1"));
        amount += 7.5; // running total
        print.setCell(firstPrint + i, 1, item);
        print.setCell(firstPrint + i, 2, QStringLiteral("3"));
    }
    BookPartnerSlip(QStringLiteral("供方"), PartnerBusiness::Purchase, amount, 1);
    return action.commit();
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int peerRows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const int batches = argc > 2 ? std::atoi(argv[2]) : 100000;
    ScopedScriptedPrompts prompts;
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());

    // ---- slips over an installation with 20,000 items ----
    constexpr int kItems = 20000;
    CreateRecordFiles(dir.filePath("lib"), true);
    Fill(dir.filePath("lib/库存库.edb"), kItems, StockCol::count, "M%07d");
    {
        ResetGlobals();
        SharedSources units;
        BindDataFiles(units);
        G().data.settingsSource->appendRows(1);
        G().data.customerSource->setCell(G().data.customerSource->appendRows(1), PartnerCol::shortName, QStringLiteral("供方"));
        RecordStore::CommitAll();
        QRandomGenerator rng(3);
        BookSlip(10, kItems, rng); // warm up
        for (int lines : {100, 1000}) {
            double best = 1e18, worst = 0;
            bool ok = true;
            for (int run = 0; run < 3; ++run) { // the machine may be shared: best and worst of three
                QElapsedTimer t;
                t.start();
                ok = BookSlip(lines, kItems, rng) && ok;
                best = std::min(best, Ms(t));
                worst = std::max(worst, Ms(t));
            }
            std::printf("%4d-line slip, durable       : %.1f ms best, %.1f ms worst of 3%s\n", lines, best, worst, ok ? "" : " (FAILED)");
        }
        ResetGlobals();
    }

    // ---- an emptied batch among many ----
    {
        const QString path = dir.filePath("batches.edb");
        RecordStore::Create(path, {{"itemNumber", FieldKind::Text}, {"batchNumber", FieldKind::Text},
                                   {"quantity", FieldKind::Text}, {"unitPrice", FieldKind::Text}});
        Fill(path, batches, 4, "M%07d");
        DataSource b;
        b.bind(path);
        G().data.batchSource = &b;
        b.findFirst(1, Item(0)); // the key index, as the first look-up builds it
        QRandomGenerator rng(5);
        constexpr int kTakes = 2000;
        QStringList picks;
        for (int i = 0; i < kTakes; ++i) picks << Item(int(rng.bounded(batches)));
        picks.removeDuplicates();
        UserAction action({&b});
        QElapsedTimer t;
        t.start();
        int emptied = 0;
        for (const QString &item : picks) emptied += TakeFromBatch(item, QStringLiteral("x"), QStringLiteral("5")) == 1;
        const double taking = Ms(t);
        action.commit();
        std::printf("emptied batch of %d        : %.4f ms each (%d emptied, rows deleted, key index kept; commit %.0f ms)\n",
                    batches, taking / emptied, emptied, Ms(t) - taking);
        G().data.batchSource = nullptr;
    }

    // ---- a peer's one-row change on a large file ----
    {
        const QString path = dir.filePath("large.edb");
        QVector<FieldDef> fields;
        for (int i = 1; i <= 10; ++i) fields.push_back({QStringLiteral("f%1").arg(i), FieldKind::Text});
        RecordStore::Create(path, fields);
        Fill(path, peerRows, 10, "K%07d");
        DataSource s;
        QElapsedTimer t;
        t.start();
        s.bind(path);
        std::printf("load of %d rows          : %.0f ms\n", peerRows, Ms(t));
        sqlite3 *peer = nullptr;
        sqlite3_open(path.toUtf8().constData(), &peer);
        double worst = 0, total = 0;
        constexpr int kRounds = 20;
        for (int i = 0; i < kRounds; ++i) {
            const int row = 1 + (i * 977) % peerRows;
            const QByteArray sql = "UPDATE data SET f2='peer" + QByteArray::number(i) + "' WHERE rowid=" + QByteArray::number(row);
            sqlite3_exec(peer, sql.constData(), nullptr, nullptr, nullptr);
            RecordStore::NoteUserAction();
            t.restart();
            s.rowCount();
            const double ms = Ms(t);
            worst = std::max(worst, ms);
            total += ms;
            if (s.cell(row, 2) != QStringLiteral("peer%1").arg(i)) std::printf("peer change MISSED\n");
        }
        sqlite3_close(peer);
        std::printf("peer's one-row change seen   : %.3f ms mean, %.3f ms worst (%d rounds)\n", total / kRounds, worst, kRounds);
    }
    return 0;
}
