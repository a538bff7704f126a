#pragma once
// The program's print set-up: printSettings as every module's printout starts from it.

namespace orv {

class DataSource;

// Start values of printSettings and the report unit; applies them to the print sheet.
void SetupPrinting();
// Applies printSettings as the sheet's print set-up.
void ApplyPrintSettings(DataSource *sheet);

} // namespace orv
