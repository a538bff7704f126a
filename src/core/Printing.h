#pragma once
// The print sequence: load a layout into a data source, apply printSettings, fill, preview.
#include <QString>

namespace orv {

class DataSource;
class SheetView;
struct PrintSettingsRecord;

void SetupPrinting();
// Loads a layout ("lib\\出库表.grd") into a memory data source, replacing its whole table.
bool LoadLayout(DataSource *sheet, const QString &layoutPath);
void ApplyPrintSettings(DataSource *sheet);
// Opens the modal print preview of the grid showing the sheet; returns when it is closed.
void ShowPrintPreview(SheetView *grid);
// Prints the sheet with its applied settings into a PDF file (also what the preview uses).
bool PrintSheetToPdf(DataSource *sheet, const QString &pdfPath);

} // namespace orv
