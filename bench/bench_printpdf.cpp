// Prints a layout file to a PDF with the program's print set-up, to look at it:
//   bench_printpdf LAYOUT.grd OUT.pdf [lines=N] [before=ROW] [cell=ROW,COL,TEXT...] [NAME=VALUE...] [preview]
// cell=ROW,COL,TEXT sets a cell before the lines go in (ROW 0: the first inserted line);
// lines=N inserts N filled lines before row ROW (default 6, the slip layouts' line row);
// NAME=VALUE sets a print-settings member (rowsPerPage=20, oddEvenPages=1, ...) over the
// program's set-up; preview also opens the print preview of the filled sheet, setup opens it
// with its print set-up dialog on top.
#include "core/state/Globals.h"
#include "core/frame/Printout.h"
#include "platform/print/Layout.h"
#include "platform/print/Printing.h"
#include "platform/print/SheetView.h"
#include "platform/store/DataSource.h"

#include <QAction>
#include <QApplication>
#include <QTimer>
#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_printpdf LAYOUT.grd OUT.pdf [lines=N] [before=ROW] [NAME=VALUE...] [preview]\n");
        return 2;
    }
    orv::Layout layout;
    QString error;
    if (!orv::ReadLayoutFile(QString::fromLocal8Bit(argv[1]), layout, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    orv::DataSource sheet;
    orv::PutLayout(layout, &sheet);
    orv::SetupPrinting();
    int lines = 0, before = 6;
    bool preview = false, setup = false;
    struct Cell {
        int row, col;
        QString text;
    };
    QVector<Cell> cells;
    for (int i = 3; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        const int eq = arg.indexOf(QLatin1Char('='));
        if (arg == QLatin1String("preview")) preview = true;
        else if (arg == QLatin1String("setup")) preview = setup = true;
        else if (arg.startsWith(QLatin1String("lines="))) lines = arg.mid(6).toInt();
        else if (arg.startsWith(QLatin1String("before="))) before = arg.mid(7).toInt();
        else if (arg.startsWith(QLatin1String("cell=")) && arg.count(QLatin1Char(',')) >= 2) {
            const QStringList parts = arg.mid(5).split(QLatin1Char(','));
            cells.push_back({parts[0].toInt(), parts[1].toInt(), parts.mid(2).join(QLatin1Char(','))});
        }
        else if (eq < 1 || !orv::SetPrintSetting(orv::G().print.printSettings, arg.left(eq), arg.mid(eq + 1))) {
            std::fprintf(stderr, "unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    orv::ApplyPrintSettings(&sheet);
    for (const Cell &c : cells)
        if (c.row > 0) sheet.setCell(c.row, c.col, c.text);
    for (int n = 1; n <= lines && before <= sheet.rowCount() + 1; ++n) {
        const int row = before + n - 1;
        sheet.insertRows(row, 1);
        for (int c = 1; c <= sheet.columnCount(); ++c) {
            sheet.setCell(row, c, c == 1 ? QStringLiteral("A%1").arg(n, 4, 10, QLatin1Char('0'))
                                         : c == 2 ? QStringLiteral("原料 %1 号").arg(n)
                                                  : QString::number(n * c));
            sheet.sheet().formatRef(row, c).borders = orv::BorderAll;
        }
    }
    for (const Cell &c : cells)
        if (c.row == 0 && lines > 0) sheet.setCell(before, c.col, c.text);
    if (!orv::PrintSheetToPdf(&sheet, QString::fromLocal8Bit(argv[2]))) return 1;
    if (preview) {
        if (setup)
            QTimer::singleShot(1000, [] {
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (auto *a = w->findChild<QAction *>(QStringLiteral("printSetupAction"))) a->trigger();
            });
        orv::SheetView grid;
        grid.setSource(&sheet);
        orv::ShowPrintPreview(&grid);
    }
    return 0;
}
