#include "core/frame/Printout.h"
#include "core/state/Columns.h"
#include "core/state/Globals.h"
#include "platform/print/Printing.h"
#include "platform/store/DataSource.h"

namespace orv {

void SetupPrinting()
{
    Globals &g = G();
    g.reportUnitSuffix = QStringLiteral(" ") + (g.settingsSource ? g.settingsSource->cell(1, SettingsCol::reportUnit) : QString());
    g.printSettings.leftMargin = 80;
    g.printSettings.rightMargin = 80;
    g.printSettings.topMargin = 100;
    g.printSettings.bottomMargin = 80;
    g.printSettings.pageNumberPosition = 6;
    g.printSettings.scale = -2;
    ApplyPrintSettings(g.printSource);
}

void ApplyPrintSettings(DataSource *sheet) { SetSheetPrintSettings(sheet, G().printSettings); }

} // namespace orv
