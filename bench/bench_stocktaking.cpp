// Times stocktaking by batch on a large installation (run by hand, offscreen works):
//   bench_stocktaking [items=20000] [batchesPerItem=5] [countedLines=10000]
// Listing: the bookkeeping list and the window's list (清单列表). Processing: the bookkeeping
// of 1/4, 1/2 and all of the counted lines in one action each, and the window's whole
// processing (records, batches, recomputes, commit and the filled sheet) of all of them.
#include "core/frame/Printout.h"
#include "core/state/DataFiles.h"
#include "core/state/Globals.h"
#include "core/state/Schema.h"
#include "movements/books/Stocktaking.h"
#include "movements/windows/StocktakingWindow.h"
#include "platform/store/RecordStore.h"
#include "platform/store/Text.h"
#include "platform/store/UserAction.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <cstdio>

using namespace orv;

namespace {

// Zero-pads the index to six digits, e.g. 42 gives "M-000042".
QString Number(int i) { return QStringLiteral("M-%1").arg(i, 6, 10, QLatin1Char('0')); }

// Converts the nanoseconds elapsed to fractional milliseconds.
double Ms(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int items = argc > 1 ? atoi(argv[1]) : 20000;
    const int perItem = argc > 2 ? atoi(argv[2]) : 5;
    const int counted = argc > 3 ? atoi(argv[3]) : 10000;
    // When the variable is unset the path is empty and the sheet file is not copied.
    const QString src = QString::fromLocal8Bit(qgetenv("ORVANE_SOURCE_DIR"));

    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    CreateRecordFiles(dir.path() + QStringLiteral("/lib"), true);
    if (!src.isEmpty())
        QFile::copy(src + QStringLiteral("/install/lib/盘存表.grd"), dir.path() + QStringLiteral("/lib/盘存表.grd"));
    SharedSources units;
    BindDataFiles(units);
    // SetUi gets a pointer to this local object; it is cleared before main returns so nothing
    // keeps it once ui is destroyed.
    ScriptedUi ui;
    SetUi(&ui);
    G().session.currentUser.priceRight = 1;
    DataSource *stock = G().data.stockSource;
    DataSource *batches = G().data.batchSource;
    // setCell on row 1 needs a row; one is added only if the file has none.
    if (G().data.settingsSource->rowCount() < 1) G().data.settingsSource->appendRows(1);

    QElapsedTimer fill;
    fill.start();
    // Rows are appended once in bulk, then filled by their 1-based row numbers.
    stock->appendRows(items);
    for (int i = 0; i < items; ++i) {
        stock->setCell(i + 1, 1, Number(i));
        stock->setCell(i + 1, 2, QStringLiteral("原料"));
        // The stock quantity equals the sum of the item's batches: perItem 5 gives "50", five
        // batches of 10.00.
        stock->setCell(i + 1, 3, QString::number(perItem * 10));
        stock->setCell(i + 1, 4, QStringLiteral("品名%1").arg(i));
        stock->setCell(i + 1, 5, QStringLiteral("2.00"));
        stock->setCell(i + 1, 7, QStringLiteral("默认批号"));
    }
    // Batch rows interleaved through the file, batch numbers holding "-".
    batches->appendRows(items * perItem);
    for (int b = 0; b < perItem; ++b)
        for (int i = 0; i < items; ++i) {
            // Batch rows of one item lie items rows apart: with 20000 items, item 0 sits in rows
            // 1, 20001, 40001 and so on.
            const int r = b * items + i + 1;
            batches->setCell(r, 1, Number(i));
            // b runs from 0, so the batch numbers are 2026-1 to 2026-perItem.
            batches->setCell(r, 2, QStringLiteral("2026-%1").arg(b + 1));
            batches->setCell(r, 3, QStringLiteral("10.00"));
            batches->setCell(r, 4, QStringLiteral("2.00"));
        }
    RecordStore::CommitAll();
    std::printf("installation: %d items, %d batch rows (filled in %.0f ms)\n", items, items * perItem, Ms(fill));

    // Listing.
    QElapsedTimer t;
    t.start();
    QVector<StocktakingLine> lines = ListStockByBatch(StockFilter{}, true);
    const double listMs = Ms(t);
    t.restart();
    // The totals are timed on their own, after the listing.
    const StocktakingTotals totals = SumStocktakingList(lines);
    std::printf("ListStockByBatch: %lld lines in %.0f ms; totals %s / %s in %.1f ms\n", qlonglong(lines.size()), listMs,
                qPrintable(totals.quantity), qPrintable(totals.amount), Ms(t));
    t.restart();
    // Listing a second time shows the cost once the first listing has run; its result replaces
    // lines.
    lines = ListStockByBatch(StockFilter{}, true);
    std::printf("ListStockByBatch again: %.0f ms\n", Ms(t));

    // Processing in the bookkeeping: n counted lines spread over the list, each in one action.
    auto count = [&](int n, int offset, const QString &quantity) {
        // Each round marks a copy, so every run starts from the listed lines with none counted.
        QVector<StocktakingLine> run = lines;
        // Marks are spread evenly over the list: 100000 lines and n = 2500 give step 40, marking
        // offset, offset+40, and so on; step is at least 1 when n exceeds the list.
        const int step = std::max(1, int(run.size()) / n);
        int marked = 0;
        // Stops after n marks or at the list's end, whichever comes first.
        for (int i = offset; i < run.size() && marked < n; i += step, ++marked) {
            run[i].counted = quantity;
            run[i].difference = QStringLiteral("-1.00");
        }
        return run;
    };
    int round = 0;
    for (int n : {counted / 4, counted / 2, counted}) {
        // With counted 10000 the runs mark 2500, 5000 and 10000 lines from offsets 1, 2 and 1,
        // each with its own counted quantity (9, 8, then 7 passed to Fixed2).
        const QVector<StocktakingLine> run = count(n, n % 3, Fixed2(9 - round++));
        QElapsedTimer p;
        p.start();
        // The action is opened before booking and committed after it, so the time spans both.
        UserAction action({G().data.stocktakeSource, batches, stock, G().data.settingsSource});
        // An empty return means the booking was taken; any text is printed as the refusal.
        const QString refusal = BookStocktaking(true, QStringLiteral("P00000000001"), QDate(2026, 12, 14), run);
        action.commit();
        // Milliseconds times 1000 over n gives microseconds per counted line.
        std::printf("BookStocktaking: %6d counted lines in %6.0f ms (%.1f us per line)%s\n", n, Ms(p), Ms(p) * 1000 / n,
                    refusal.isEmpty() ? "" : qPrintable(QStringLiteral(" refused: ") + refusal));
    }

    // The window: 清单列表 by batch, then counted lines confirmed and 盘点处理.
    SetupPrinting();
    StocktakingWindow w;
    w.show();
    auto *mode = w.findChild<QComboBox *>(QStringLiteral("组合框3"));
    mode->setCurrentIndex(1);
    emit mode->activated(1);
    auto *list = w.findChild<QTreeWidget *>(QStringLiteral("框"));
    // Each of three clicks is followed by processEvents so the count and time include the shown
    // list.
    for (int i = 0; i < 3; ++i) {
        t.restart();
        w.findChild<QPushButton *>(QStringLiteral("按钮1"))->click();
        QApplication::processEvents();
        std::printf("window 清单列表 by batch: %d lines in %.0f ms (shown)\n", list->topLevelItemCount(), Ms(t));
    }
    // Counted lines are spread over the window's list the same way as in the bookkeeping runs.
    const int step = std::max(1, list->topLevelItemCount() / counted);
    for (int i = 0, marked = 0; i < list->topLevelItemCount() && marked < counted; i += step, ++marked) {
        // Columns 5 and 6 take the counted quantity and difference of the marked lines.
        list->topLevelItem(i)->setText(5, QStringLiteral("8.00"));
        list->topLevelItem(i)->setText(6, QStringLiteral("-2.00"));
    }
    // The row count before processing lets the records the window adds be counted.
    const int before = G().data.stocktakeSource->rowCount();
    t.restart();
    w.findChild<QPushButton *>(QStringLiteral("按钮6"))->click();
    // When no print sheet is bound its row count is printed as 0.
    std::printf("window 盘点处理: %d records in %.0f ms (sheet of %d rows)\n", G().data.stocktakeSource->rowCount() - before,
                Ms(t), G().data.printSource ? G().data.printSource->rowCount() : 0);
    SetUi(nullptr);
    return 0;
}
