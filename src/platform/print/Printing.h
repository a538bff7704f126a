#pragma once
// The print sequence: load a layout into a data source, apply printSettings, fill, preview.
#include <QFont>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPagedPaintDevice;
class QPrinter;

namespace orv {

class DataSource;
class SheetView;
struct PrintSettingsRecord;

// Loads a layout ("lib\\出库表.grd") into a memory data source, replacing its whole table and
// its print set-up. A missing or unreadable layout leaves the sheet empty and returns false.
bool LoadLayout(DataSource *sheet, const QString &layoutPath);
// Opens the modal print preview of the grid showing the sheet; returns when it is closed.
void ShowPrintPreview(SheetView *grid);
// Prints the sheet with its applied settings into a PDF file (also what the preview uses).
bool PrintSheetToPdf(DataSource *sheet, const QString &pdfPath);

// The print set-up a sheet carries (start values when none was loaded or applied).
PrintSettingsRecord SheetPrintSettings(const DataSource *sheet);
void SetSheetPrintSettings(DataSource *sheet, const PrintSettingsRecord &settings);

// How a printed cell's text fits its inner rectangle (sheet pixels; the cell font sized in pixels).
// Numbers, dates, slip and item numbers print on one line, shrunk down to kMinPrintPointSize if
// need be. Other text, and those too wide for one line at that size, wrap and shrink down to
// kMinPrintPointSize; when the text needs more room even there, it keeps that size and all its
// lines, and height tells how tall the cell must grow (the pager grows its row, and breaks a row
// taller than a page between lines). Nothing is ever cut.
constexpr int kMinPrintPointSize = 7;
struct CellTextFit {
    QFont font;        // the font drawn in
    QStringList lines; // the lines drawn, the whole text
    qreal height = 0;  // the height the lines take
};
CellTextFit FitCellText(const QString &text, const QFont &cellFont, const QRectF &rect);

// Sets paper, orientation and margins of a printer from a print set-up.
void ConfigurePrinter(QPrinter &printer, const PrintSettingsRecord &settings);
// Draws the sheet onto the pages of a device whose page layout is already set (the pager).
// Returns the number of pages drawn.
int PrintSheet(const DataSource &sheet, const PrintSettingsRecord &settings, QPagedPaintDevice &device);

} // namespace orv
