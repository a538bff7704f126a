// The workshop, stocktaking and inspection windows holding a few lines, and their printed sheets
// (run by hand): bench_count_shots workshop|stocktaking|inspection OUTDIR [SOURCE_DIR] [stay]
// Writes WINDOW.png and, after processing, the sheet as WINDOW-sheet.pdf into OUTDIR; with
// "stay" the window stays open (for a screenshot of a real display) instead.
#include "core/books/Stock.h"
#include "core/frame/Printout.h"
#include "core/state/DataFiles.h"
#include "core/state/Globals.h"
#include "core/state/Schema.h"
#include "movements/windows/InspectionWindow.h"
#include "movements/windows/StocktakingWindow.h"
#include "movements/windows/WorkshopWindow.h"
#include "platform/print/Printing.h"
#include "platform/store/RecordStore.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <cstdio>
#include <memory>

using namespace orv;

namespace {

// Appends one row and fills its cells from column 1 on: cells[c] goes to column c + 1 of the row
// number appendRows returned, so {"A1", "40.00", "一车间"} fills columns 1 to 3.
void Add(DataSource *s, const QStringList &cells)
{
    const int r = s->appendRows(1);
    for (int c = 0; c < cells.size(); ++c) s->setCell(r, c + 1, cells[c]);
}

// findChild returns null when no child has that object name; Click and Select use the result
// directly, so the names here must match the window's controls.
template <class T> T *Unit(QWidget *w, const QString &name) { return w->findChild<T *>(name); }
// Edit boxes are found by number, so n = 3 looks for "编辑框3".
QLineEdit *Box(QWidget *w, int n) { return Unit<QLineEdit>(w, QStringLiteral("编辑框%1").arg(n)); }
void Click(QWidget *w, const QString &name) { Unit<QAbstractButton>(w, name)->click(); }
// row counts from 0 among the list's top-level items.
void Select(QWidget *w, int row)
{
    auto *list = Unit<QTreeWidget>(w, QStringLiteral("框"));
    list->setCurrentItem(list->topLevelItem(row));
}

// Gives each window something to show: a settings row, three categories, two series, five items
// with six batch rows, three workshops and four workshop-store lines.
void Seed()
{
    Globals &g = G();
    // Row 1 is made only when the settings source is empty, so the setCell calls on row 1 always
    // have a row to write to.
    if (g.data.settingsSource->rowCount() < 1) g.data.settingsSource->appendRows(1);
    g.data.settingsSource->setCell(1, 1, QStringLiteral("东方精细化工厂"));
    g.data.settingsSource->setCell(1, 6, QStringLiteral("12"));
    for (const char *c : {"原料", "成品", "包装材料"}) Add(g.data.categorySource, {QString::fromUtf8(c)});
    Add(g.data.seriesSource, {"原料", "溶剂"});
    Add(g.data.seriesSource, {"原料", "颜料"});
    Add(g.data.stockSource, {"A1", "原料", "0", "甲苯", "7.80", "0.87", "默认批号", "上海", "180", "", "桶", "公斤", "溶剂"});
    Add(g.data.stockSource, {"A3", "原料", "0", "钛白粉", "18.00", "", "默认批号", "进口", "25", "", "袋", "公斤", "颜料"});
    Add(g.data.stockSource, {"AB-7", "原料", "0", "铁红", "9.50", "", "默认批号", "", "25", "", "袋", "公斤", "颜料"});
    Add(g.data.stockSource, {"B2", "成品", "0", "环氧底漆", "22.00", "1.35", "默认批号", "", "20", "", "桶", "公斤"});
    Add(g.data.stockSource, {"P1", "包装材料", "0", "铁桶 20L", "35.00", "", "默认批号", "", "", "", "", "只"});
    Add(g.data.batchSource, {"A1", "默认批号", "360.00", "7.80"});
    Add(g.data.batchSource, {"A3", "默认批号", "500.00", "18.00"});
    Add(g.data.batchSource, {"A3", "2026-11", "125.50", "18.20"});
    Add(g.data.batchSource, {"AB-7", "默认批号", "80.00", "9.50"});
    Add(g.data.batchSource, {"B2", "默认批号", "240.00", "22.00"});
    Add(g.data.batchSource, {"P1", "默认批号", "48.00", "35.00"});
    // Runs only after every batch row is in, so each item's recalculation sees all of its batches,
    // such as A3 with two.
    for (const char *n : {"A1", "A3", "AB-7", "B2", "P1"}) RecalcItemStock(QString::fromUtf8(n));
    for (const char *w : {"一车间", "二车间", "包装车间"}) Add(g.data.workshopSource, {QString::fromUtf8(w)});
    Add(g.data.workshopStoreSource, {"A1", "40.00", "一车间"});
    Add(g.data.workshopStoreSource, {"A3", "25.00", "一车间"});
    Add(g.data.workshopStoreSource, {"AB-7", "12.50", "一车间"});
    Add(g.data.workshopStoreSource, {"P1", "20.00", "包装车间"});
    // Writes everything seeded in one step before any window opens.
    RecordStore::CommitAll();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Any first argument other than workshop or stocktaking opens the inspection window; OUTDIR
    // and SOURCE_DIR default to the current folder.
    const QString which = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("workshop");
    const QString out = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QDir::currentPath();
    const QString src = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QDir::currentPath();
    const bool stay = argc > 4 && QByteArray(argv[4]) == "stay";
    // The record files and the two sheet files copied from SOURCE_DIR/install/lib live in a
    // temporary folder that is removed when main returns.
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    CreateRecordFiles(dir.path() + QStringLiteral("/lib"), true);
    for (const char *f : {"车间盘点表.grd", "盘存表.grd"})
        QFile::copy(src + QStringLiteral("/install/lib/") + QString::fromUtf8(f), dir.path() + QStringLiteral("/lib/") + QString::fromUtf8(f));
    SharedSources units;
    BindDataFiles(units);
    ScriptedUi scripted;
    SetUi(&scripted); // answers the questions while the window is filled
    scripted.date = QDate::currentDate();
    UserRecord &u = G().session.currentUser;
    u.userName = QStringLiteral("张保管");
    u.priceRight = 1;
    Seed();
    SetupPrinting();

    // The button that processes the lines after the screenshot; it stays empty for inspection, so
    // no sheet is written.
    std::unique_ptr<QWidget> w;
    QString process;
    if (which == u"workshop") {
        w = std::make_unique<WorkshopWindow>();
        w->show();
        auto *tree = Unit<QTreeWidget>(w.get(), QStringLiteral("树"));
        // first() needs a match, which is why 一车间 is seeded as a workshop.
        tree->setCurrentItem(tree->findItems(QStringLiteral("一车间"), Qt::MatchExactly | Qt::MatchRecursive).first());
        Select(w.get(), 0);
        // Box 3 and box 1 are set before 按钮1 is clicked, so the first item's line uses those
        // values.
        Box(w.get(), 3)->setText(QStringLiteral("3"));
        Box(w.get(), 1)->setText(QStringLiteral("36"));
        Click(w.get(), QStringLiteral("按钮1"));
        Select(w.get(), 1);
        process = QStringLiteral("按钮3");
    } else if (which == u"stocktaking") {
        w = std::make_unique<StocktakingWindow>();
        w->show();
        auto *mode = Unit<QComboBox>(w.get(), QStringLiteral("组合框3"));
        mode->setCurrentIndex(1);
        // setCurrentIndex does not emit activated, which Qt sends only on a user's choice, so it
        // is emitted here to run the window's handler.
        emit mode->activated(1);
        Click(w.get(), QStringLiteral("按钮1"));
        Select(w.get(), 1);
        Box(w.get(), 2)->setText(QStringLiteral("498"));
        Box(w.get(), 8)->setText(QStringLiteral("破袋两只"));
        Click(w.get(), QStringLiteral("按钮3"));
        Select(w.get(), 3);
        Box(w.get(), 2)->setText(QStringLiteral("80"));
        Click(w.get(), QStringLiteral("按钮3"));
        process = QStringLiteral("按钮6");
    } else {
        w = std::make_unique<InspectionWindow>();
        w->show();
        Box(w.get(), 2)->setText(QStringLiteral("A3"));
        // A focus-out is sent so the window reacts to A3 as if the user had typed it and moved on.
        QFocusEvent focusOut(QEvent::FocusOut);
        QCoreApplication::sendEvent(Box(w.get(), 2), &focusOut);
        auto *batch = Unit<QComboBox>(w.get(), QStringLiteral("组合框2"));
        // Index 1 picks A3's second batch among the two that Seed added.
        batch->setCurrentIndex(1);
        emit batch->activated(1);
        Box(w.get(), 5)->setText(QStringLiteral("25"));
        Box(w.get(), 6)->setText(QStringLiteral("A3-S"));
        Box(w.get(), 3)->setText(QStringLiteral("细度不合格，另立编号"));
        Click(w.get(), QStringLiteral("按钮1"));
        Box(w.get(), 6)->setText(QStringLiteral("A1"));
        Box(w.get(), 5)->setText(QStringLiteral("10"));
        Click(w.get(), QStringLiteral("按钮1"));
    }
    // Lets pending layout and paint events run before the window is grabbed.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    if (stay) {
        // The scripted answers are withdrawn before the event loop runs until the window is
        // closed.
        SetUi(nullptr);
        return app.exec();
    }
    // The screenshot is taken before processing, so it shows the lines still listed.
    w->grab().save(out + QStringLiteral("/") + which + QStringLiteral(".png"));
    std::printf("%s\n", qPrintable(out + QStringLiteral("/") + which + QStringLiteral(".png")));
    if (!process.isEmpty()) {
        Click(w.get(), process);
        const QString pdf = out + QStringLiteral("/") + which + QStringLiteral("-sheet.pdf");
        // The sheet is printed from the shared print source that the processing click filled.
        PrintSheetToPdf(G().data.printSource, pdf);
        std::printf("%s\n", qPrintable(pdf));
    }
    // Every question or notice the scripted service received during the run is listed after the
    // file paths.
    for (const QString &m : scripted.messages) std::printf("message: %s\n", qPrintable(m));
    SetUi(nullptr);
    return 0;
}
