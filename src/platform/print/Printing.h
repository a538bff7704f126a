#pragma once
// The print sequence: load a layout into a data source, apply printSettings, fill, preview.
#include <QString>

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

// Sets paper, orientation and margins of a printer from a print set-up.
void ConfigurePrinter(QPrinter &printer, const PrintSettingsRecord &settings);
// Draws the sheet onto the pages of a device whose page layout is already set (the pager).
// Returns the number of pages drawn.
int PrintSheet(const DataSource &sheet, const PrintSettingsRecord &settings, QPagedPaintDevice &device);

} // namespace orv
