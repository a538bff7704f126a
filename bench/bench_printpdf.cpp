// Prints a layout file as it stands to a PDF with the program's print set-up, to look at it:
//   bench_printpdf LAYOUT.grd OUT.pdf
#include "core/Globals.h"
#include "core/Layout.h"
#include "core/Printing.h"
#include "platform/DataSource.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_printpdf LAYOUT.grd OUT.pdf\n");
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
    orv::ApplyPrintSettings(&sheet);
    return orv::PrintSheetToPdf(&sheet, QString::fromLocal8Bit(argv[2])) ? 0 : 1;
}
