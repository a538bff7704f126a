// The stock-out window holding a slip of several lines, for screenshots (run by hand):
//   bench_stockout_shots [SOURCE_DIR]          shows the window until it is closed
//   bench_stockout_shots SOURCE_DIR OUTDIR     processes the slip and writes stockout-slip.pdf
//   bench_stockout_shots SOURCE_DIR picker     a production issue with the requisition picker open
// Uses the demonstration data of SOURCE_DIR/install/demo.
#include "core/frame/Printout.h"
#include "core/state/DataFiles.h"
#include "core/state/Globals.h"
#include "core/state/Installation.h"
#include "core/state/Schema.h"
#include "core/windows/ItemPickerWindows.h"
#include "movements/windows/StockOutWindow.h"
#include "platform/print/Printing.h"
#include "platform/store/DataSource.h"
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
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>

using namespace orv;

namespace {

// Looks a child widget up by its object name below w; Qt gives nullptr when nothing matches.
template <class T> T *Unit(QWidget *w, const QString &name) { return w->findChild<T *>(name); }
QLineEdit *Box(QWidget *w, int n) { return Unit<QLineEdit>(w, QStringLiteral("编辑框%1").arg(n)); }

// Enters one slip line as a user would and adds it with 按钮44. 编辑框2 gets the item number and a
// FocusOut before the batch is chosen. The batch is picked by its text in 组合框1; findText gives -1
// for text not listed, which leaves no entry selected. Here the price goes in before the quantity,
// and the remark is always written, so an empty one clears the previous line's.
void Line(QWidget *w, const QString &number, const QString &quantity, const QString &batch, const QString &price = {},
          const QString &remark = {})
{
    Box(w, 2)->setText(number);
    QFocusEvent out(QEvent::FocusOut);
    QCoreApplication::sendEvent(Box(w, 2), &out);
    auto *batches = Unit<QComboBox>(w, QStringLiteral("组合框1"));
    batches->setCurrentIndex(batches->findText(batch));
    emit batches->activated(batches->currentIndex());
    if (!price.isEmpty()) Box(w, 8)->setText(price);
    Box(w, 3)->setText(quantity);
    Box(w, 15)->setText(remark);
    Unit<QPushButton>(w, QStringLiteral("按钮44"))->click();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Both arguments are read before the current folder moves into the temporary one; an empty out
    // keeps the window open.
    const QString src = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    const QString out = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    const QString lib = dir.path() + QStringLiteral("/lib");
    CreateRecordFiles(lib, true);
    QFile::copy(src + QStringLiteral("/install/lib/出库表.grd"), lib + QStringLiteral("/出库表.grd"));
    // Each demo table is loaded from its .tsv into the matching record file before the files are
    // bound.
    for (const char *name : {"库存库", "批号库", "车间库", "供应商", "设置文件", "领料申请"}) {
        const QString file = QString::fromUtf8(name);
        LoadRecordText(src + "/install/demo/" + file + ".tsv", lib + "/" + file + ".edb");
    }
    SharedSources units;
    BindDataFiles(units);
    // The item pickers are installed before the window is built.
    InstallItemPickers();
    UserRecord &u = G().session.currentUser;
    u.userName = QStringLiteral("张保管");
    // The chained assignment gives both rights the value 1.
    u.priceRight = u.stockOutRight = 1;
    SetupPrinting();

    StockOutWindow w;
    w.show();
    auto *mode = Unit<QComboBox>(&w, QStringLiteral("组合框3"));
    // setCurrentIndex does not emit activated, so the signal is sent by hand to run the window's
    // handler for mode 1.
    mode->setCurrentIndex(1);
    emit mode->activated(1);
    auto *tree = Unit<QTreeWidget>(&w, QStringLiteral("树"));
    tree->setCurrentItem(tree->findItems(QStringLiteral("华南涂料经销部"), Qt::MatchExactly | Qt::MatchRecursive).first());
    Box(&w, 9)->setText(QStringLiteral("XS-20261214-07"));
    Line(&w, "B001", "100", QStringLiteral("2026112001"), QStringLiteral("58"), QStringLiteral("送货上门"));
    Line(&w, "B002", "150", QStringLiteral("< 先进先出 >"), QStringLiteral("75"));
    Line(&w, "C001", "24", QStringLiteral("< 自动批号 >"), QStringLiteral("15"), QStringLiteral("随货包装桶"));
    Line(&w, "A003", "12.5", QStringLiteral("20261020"), QStringLiteral("30"));
    for (int i = 0; i < 5; ++i) QApplication::processEvents();

    // app.exec returns only when the last window is closed.
    if (out.isEmpty()) return app.exec();
    if (out == u"picker") {
        mode->setCurrentIndex(0);
        emit mode->activated(0);
        tree->setCurrentItem(tree->findItems(QStringLiteral("一车间"), Qt::MatchExactly | Qt::MatchRecursive).first());
        // The 300 ms delay lets the event loop show the window before 按钮1 opens the picker over
        // it; w outlives the loop, so the reference in the lambda stays valid.
        QTimer::singleShot(300, &w, [&w] { Unit<QPushButton>(&w, QStringLiteral("按钮1"))->click(); });
        return app.exec();
    }

    // Only this mode swaps dialogs for the scripted UI, whose date and messages are used below.
    ScopedScriptedUi ui;
    ui->date = QDate::currentDate();
    Unit<QPushButton>(&w, QStringLiteral("出库操作按钮"))->click();
    const QString pdf = out + QStringLiteral("/stockout-slip.pdf");
    // The print sheet is read after the click that fills it.
    PrintSheetToPdf(G().data.printSource, pdf);
    std::printf("%s\n", qPrintable(pdf));
    for (const QString &m : ui->messages) std::printf("message: %s\n", qPrintable(m));
    return 0;
}
