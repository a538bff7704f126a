// Times LoadCurrentItem and RecalcItemStock on a large installation (run by hand):
//   bench_stock [items=20000] [batchRows=100000]
// The recompute should cost in proportion to the item's own batch rows, not to the file.
#include "core/state/DataFiles.h"
#include "core/state/Globals.h"
#include "core/state/Schema.h"
#include "core/books/Stock.h"
#include "platform/store/RecordStore.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>

using namespace orv;

namespace {

QString Number(int i) { return QStringLiteral("M%1").arg(i, 6, 10, QLatin1Char('0')); }

// Mean microseconds per call of f(i) for i in [0, calls).
template <typename F>
double PerCall(int calls, F &&f)
{
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < calls; ++i) f(i);
    return double(t.nsecsElapsed()) / 1000.0 / calls;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int items = argc > 1 ? atoi(argv[1]) : 20000;
    const int batchRows = argc > 2 ? atoi(argv[2]) : 100000;
    const int bigBatches = 1000; // item 0 holds this many batch rows
    const int wideBatches = 100; // item 1 holds this many

    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    CreateRecordFiles(dir.path() + QStringLiteral("/lib"), true);
    SharedSources units;
    BindDataFiles(units);
    DataSource *stock = G().data.stockSource;
    DataSource *batches = G().data.batchSource;

    QElapsedTimer fill;
    fill.start();
    stock->appendRows(items);
    for (int i = 0; i < items; ++i) {
        stock->setCell(i + 1, 1, Number(i));
        stock->setCell(i + 1, 2, QStringLiteral("原料"));
        stock->setCell(i + 1, 4, QStringLiteral("品名%1").arg(i));
        stock->setCell(i + 1, 7, QStringLiteral("默认批号"));
    }
    // Batch rows spread through the file: the two wide items first, the rest at random.
    QRandomGenerator rng(7);
    batches->appendRows(batchRows);
    for (int r = 1; r <= batchRows; ++r) {
        int item;
        if (r % (batchRows / bigBatches) == 0) item = 0;
        else if (r % (batchRows / wideBatches) == 1) item = 1;
        else item = 2 + int(rng.bounded(items - 2));
        batches->setCell(r, 1, Number(item));
        batches->setCell(r, 2, QStringLiteral("B%1").arg(r));
        batches->setCell(r, 3, QString::number(1 + rng.bounded(100)));
        batches->setCell(r, 4, QString::number(rng.bounded(1000) / 100.0));
    }
    RecordStore::CommitAll();
    std::printf("filled %d items, %d batch rows in %.1f s\n", items, batchRows, fill.elapsed() / 1000.0);

    const int calls = 20000;
    // First call builds the column index; time the steady state.
    LoadCurrentItem(Number(0));
    const double load = PerCall(calls, [&](int i) { LoadCurrentItem(Number(int((i * 7919LL) % items))); });
    std::printf("LoadCurrentItem                     %8.2f us/call\n", load);
    const double miss = PerCall(calls, [&](int i) { LoadCurrentItem(QStringLiteral("X%1").arg(i)); });
    std::printf("LoadCurrentItem (not found)         %8.2f us/call\n", miss);

    const int typical = batchRows / items;
    const double recalcTypical = PerCall(calls, [&](int i) { RecalcItemStock(Number(2 + int((i * 7919LL) % (items - 2)))); });
    std::printf("RecalcItemStock (~%d batch rows)     %8.2f us/call\n", typical, recalcTypical);
    const double recalcWide = PerCall(2000, [&](int) { RecalcItemStock(Number(1)); });
    std::printf("RecalcItemStock (%d batch rows)    %8.2f us/call\n", wideBatches, recalcWide);
    const double recalcBig = PerCall(200, [&](int) { RecalcItemStock(Number(0)); });
    std::printf("RecalcItemStock (%d batch rows)   %8.2f us/call\n", bigBatches, recalcBig);
    RecordStore::CommitAll();
    // Again, now that every item holds its computed values: no cell changes, no file writes.
    const double again = PerCall(calls, [&](int i) { RecalcItemStock(Number(2 + int((i * 7919LL) % (items - 2)))); });
    std::printf("RecalcItemStock again, no writes    %8.2f us/call\n", again);
    const double bigAgain = PerCall(200, [&](int) { RecalcItemStock(Number(0)); });
    std::printf("RecalcItemStock again (%d rows)   %8.2f us/call\n", bigBatches, bigAgain);
    return 0;
}
