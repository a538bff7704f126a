/*
 * Keeps one function-local static Globals reached through G(). ResetGlobals overwrites it with a
 * default-built value. The two lookups map a shared file number from 1 to 20 to the address of its
 * path field or its source field in G().data.
 */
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
// The same object is assigned a fresh value, so references taken from G() stay valid while every
// field returns to its default.
void ResetGlobals() { Block() = Globals(); }

QString *SharedPathGlobal(int n)
{
    Globals::Data &d = G().data;
    // The table follows the binding order of the shared files: 1 is the customer path, 2 the stock
    // path and 20 the order record path.
    QString *paths[] = {&d.customerPath, &d.stockPath, &d.workshopPath, &d.inspectionPath, &d.stockOutPath,
                        &d.stockInPath, &d.stocktakePath, &d.userPath, &d.categoryPath, &d.originPath,
                        &d.settlementPath, &d.settingsPath, &d.seriesPath, &d.rightsPath, &d.measureUnitPath,
                        &d.batchPath, &d.requisitionPath, &d.workshopStorePath, &d.workshopLossPath,
                        &d.orderRecordPath};
    // A number outside 1..20, such as 0 or 21, yields null.
    return n >= 1 && n <= 20 ? paths[n - 1] : nullptr;
}

DataSource **SharedSourceGlobal(int n)
{
    Globals::Data &d = G().data;
    // Same order as the path table, so number n gives the path and the source of the same file.
    DataSource **s[] = {&d.customerSource, &d.stockSource, &d.workshopSource, &d.inspectionSource,
                        &d.stockOutSource, &d.stockInSource, &d.stocktakeSource, &d.userSource,
                        &d.categorySource, &d.originSource, &d.settlementSource, &d.settingsSource,
                        &d.seriesSource, &d.rightsSource, &d.measureUnitSource, &d.batchSource,
                        &d.requisitionSource, &d.workshopStoreSource, &d.workshopLossSource,
                        &d.orderRecordSource};
    return n >= 1 && n <= 20 ? s[n - 1] : nullptr;
}

} // namespace orv
