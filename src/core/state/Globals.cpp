#include "core/state/Globals.h"

namespace orv {

namespace {
Globals &Block()
{
    static Globals g;
    return g;
}
} // namespace

Globals &G() { return Block(); }
void ResetGlobals() { Block() = Globals(); }

QString *SharedPathGlobal(int n)
{
    Globals &g = G();
    QString *paths[] = {&g.customerPath, &g.stockPath, &g.workshopPath, &g.inspectionPath, &g.stockOutPath,
                        &g.stockInPath, &g.stocktakePath, &g.userPath, &g.categoryPath, &g.originPath,
                        &g.settlementPath, &g.settingsPath, &g.seriesPath, &g.rightsPath, &g.measureUnitPath,
                        &g.batchPath, &g.requisitionPath, &g.workshopStorePath, &g.workshopLossPath,
                        &g.orderRecordPath};
    return n >= 1 && n <= 20 ? paths[n - 1] : nullptr;
}

DataSource **SharedSourceGlobal(int n)
{
    Globals &g = G();
    DataSource **s[] = {&g.customerSource, &g.stockSource, &g.workshopSource, &g.inspectionSource,
                        &g.stockOutSource, &g.stockInSource, &g.stocktakeSource, &g.userSource,
                        &g.categorySource, &g.originSource, &g.settlementSource, &g.settingsSource,
                        &g.seriesSource, &g.rightsSource, &g.measureUnitSource, &g.batchSource,
                        &g.requisitionSource, &g.workshopStoreSource, &g.workshopLossSource,
                        &g.orderRecordSource};
    return n >= 1 && n <= 20 ? s[n - 1] : nullptr;
}

} // namespace orv
