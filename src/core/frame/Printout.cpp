/*
 * Fills the shared print settings with fixed margins and options, sets the report unit suffix from
 * settings row 1, and then applies the settings to the print sheet.
 */
#include "core/frame/Printout.h"
#include "core/state/Columns.h"
#include "core/state/Globals.h"
#include "platform/print/Printing.h"
#include "platform/store/DataSource.h"

namespace orv {

void SetupPrinting()
{
    Globals &g = G();
    // Without a settings source the suffix is a single space.
    g.print.reportUnitSuffix = QStringLiteral(" ") + (g.data.settingsSource ? g.data.settingsSource->cell(1, SettingsCol::reportUnit) : QString());
    g.print.printSettings.leftMargin = 80;
    g.print.printSettings.rightMargin = 80;
    g.print.printSettings.topMargin = 100;
    g.print.printSettings.bottomMargin = 80;
    g.print.printSettings.pageNumberPosition = 6;
    g.print.printSettings.scale = -2;
    ApplyPrintSettings(g.data.printSource);
}

void ApplyPrintSettings(DataSource *sheet) { SetSheetPrintSettings(sheet, G().print.printSettings); }

} // namespace orv
