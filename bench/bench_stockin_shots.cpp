// Pictures of the stock-in window holding a slip of a few lines, and of that slip printed
// (run by hand, offscreen works): bench_stockin_shots OUTDIR [SOURCE_DIR]
// Writes stockin.png and stockin-slip.pdf into OUTDIR.
#include "core/state/DataFiles.h"
#include "core/frame/Printout.h"
#include "core/state/Globals.h"
#include "platform/print/Printing.h"
#include "core/state/Schema.h"
#include "core/books/Stock.h"
#include "movements/windows/StockInWindow.h"
#include "platform/ui/Dialogs.h"
#include "platform/store/RecordStore.h"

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

using namespace orv;

namespace {

// Appends one row and fills it from column 1 on, so cells[0] lands in column 1 of the new row r;
// e.g. {"华东化工", "供应商"} sets columns 1 and 2 and leaves the rest as appendRows made them.
void Add(DataSource *s, const QStringList &cells)
{
    const int r = s->appendRows(1);
    for (int c = 0; c < cells.size(); ++c) s->setCell(r, c + 1, cells[c]);
}

// Looks a child widget up by its object name, searching the whole tree below w; Qt gives nullptr
// when no child of that type has the name.
template <class T> T *Unit(QWidget *w, const QString &name) { return w->findChild<T *>(name); }
// The line edits are named 编辑框 followed by a number, so Box(w, 2) finds 编辑框2.
QLineEdit *Box(QWidget *w, int n) { return Unit<QLineEdit>(w, QStringLiteral("编辑框%1").arg(n)); }

// Enters one slip line as a user would and adds it with 按钮4. 编辑框2 is filled and sent a FocusOut
// first, so whatever the window does on leaving that box runs before the later boxes are set.
// Batch and price are written only when given; the remark is always written, so an empty remark
// clears what the previous line left in 编辑框8.
void Line(QWidget *w, const QString &number, const QString &quantity, const QString &price, const QString &remark = {},
          const QString &batch = {})
{
    Box(w, 2)->setText(number);
    QFocusEvent out(QEvent::FocusOut);
    QCoreApplication::sendEvent(Box(w, 2), &out);
    if (!batch.isEmpty()) Box(w, 12)->setText(batch);
    Box(w, 3)->setText(quantity);
    if (!price.isEmpty()) Box(w, 4)->setText(price);
    Box(w, 8)->setText(remark);
    Unit<QPushButton>(w, QStringLiteral("按钮4"))->click();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Both defaults are taken before the current folder is moved into the temporary one below.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    const QString src = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QDir::currentPath();
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    CreateRecordFiles(dir.path() + QStringLiteral("/lib"), true);
    QFile::copy(src + QStringLiteral("/install/lib/原料入库表.grd"), dir.path() + QStringLiteral("/lib/原料入库表.grd"));
    SharedSources units;
    BindDataFiles(units);
    ScopedScriptedUi ui;
    ui->date = QDate::currentDate();
    UserRecord &u = G().session.currentUser;
    u.userName = QStringLiteral("张保管");
    u.priceRight = 1;

    // setCell(1, …) needs a first row; one is appended only if the settings file has none yet.
    if (G().data.settingsSource->rowCount() < 1) G().data.settingsSource->appendRows(1);
    G().data.settingsSource->setCell(1, 1, QStringLiteral("东方精细化工厂"));
    G().data.settingsSource->setCell(1, 4, QStringLiteral("36"));
    Add(G().data.customerSource, {QStringLiteral("华东化工"), QStringLiteral("供应商")});
    Add(G().data.customerSource, {QStringLiteral("联合化学"), QStringLiteral("客户/供应")});
    Add(G().data.customerSource, {QStringLiteral("宏达涂料"), QStringLiteral("直接客户")});
    Add(G().data.stockSource, {"A1", "原料", "0", "甲苯", "7.80", "0.87", "默认批号", "上海", "180", "", "桶", "公斤"});
    Add(G().data.stockSource, {"A3", "原料", "0", "钛白粉", "18.00", "", "默认批号", "进口", "25", "", "袋", "公斤"});
    Add(G().data.stockSource, {"B2", "成品", "0", "环氧底漆", "22.00", "1.35", "默认批号", "", "20", "", "桶", "公斤"});
    Add(G().data.stockSource, {"P1", "包装材料", "0", "铁桶 20L", "35.00", "", "默认批号", "", "", "", "", "只"});
    // Every item gets one batch row whose batch number matches the one in column 7 of its stock
    // row.
    for (const char *n : {"A1", "A3", "B2", "P1"}) Add(G().data.batchSource, {QString::fromUtf8(n), "默认批号", "0.00", "0.00"});
    // The rows are committed before the window is built.
    RecordStore::CommitAll();
    SetupPrinting();

    StockInWindow w;
    w.show();
    auto *mode = Unit<QComboBox>(&w, QStringLiteral("组合框1"));
    // setCurrentIndex does not emit activated, so the signal is emitted by hand to run the
    // window's handler for mode 0.
    mode->setCurrentIndex(0);
    emit mode->activated(0);
    auto *tree = Unit<QTreeWidget>(&w, QStringLiteral("树"));
    // MatchRecursive searches child items too, so the partner is found under whatever group holds
    // it.
    tree->setCurrentItem(tree->findItems(QStringLiteral("华东化工"), Qt::MatchExactly | Qt::MatchRecursive).first());
    Box(&w, 13)->setText(QStringLiteral("SH-20261214-03"));
    Line(&w, "A1", "360", "7.95", QStringLiteral("槽车到货"));
    Line(&w, "A3", "500", "18.2");
    // Only this line passes a batch, so only here is 编辑框12 written.
    Line(&w, "A3", "125.5", "18.2", QStringLiteral("新批号"), QStringLiteral("20261214"));
    Line(&w, "P1", "48", "35");
    // Several passes let queued events and repaints run before the window is grabbed.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    w.grab().save(out + QStringLiteral("/stockin.png"));
    std::printf("%s\n", qPrintable(out + QStringLiteral("/stockin.png")));

    // Process; the print sheet keeps the slip after its preview.
    const QString pdf = out + QStringLiteral("/stockin-slip.pdf");
    // 按钮2 is clicked before printing because the print sheet is read only after it.
    Unit<QPushButton>(&w, QStringLiteral("按钮2"))->click();
    PrintSheetToPdf(G().data.printSource, pdf);
    std::printf("%s\n", qPrintable(pdf));
    // Messages the scripted UI took in place of dialogs are echoed so the run shows what the
    // window said.
    for (const QString &m : ui->messages) std::printf("message: %s\n", qPrintable(m));
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    // A third picture shows the window as it stands after processing.
    w.grab().save(out + QStringLiteral("/stockin-after.png"));
    return 0;
}
