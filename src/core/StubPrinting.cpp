// Placeholder bodies until the print sheet is written.
#include "core/Printing.h"

namespace orv {
void SetupPrinting() {}
bool LoadLayout(DataSource *, const QString &) { return false; }
void ApplyPrintSettings(DataSource *) {}
void ShowPrintPreview(SheetView *) {}
bool PrintSheetToPdf(DataSource *, const QString &) { return false; }
} // namespace orv
