/*
 * Fills the statistics table. The filter lists come from the category, series, stock and batch
 * sources of the globals. StatisticsRestriction turns the four filter texts into a restriction.
 * RunStatistics then writes the heading, calls ResetSummaryAccumulators, adds the sums for that
 * restriction and writes the accumulators of the globals into fixed cells. Those accumulators are
 * the state shared between summing and WriteStatisticsTable, so the table is written only after
 * the reset and the addition.
 */
#include "reports/books/Statistics.h"

#include "core/state/Columns.h"
#include "core/state/Globals.h"
#include "platform/store/DataSource.h"
#include "platform/store/Services.h"
#include "platform/store/Text.h"

namespace orv {

namespace {

// A null source counts as having no rows, so every list built from it comes back empty.
int Rows(const DataSource *s) { return s ? s->rowCount() : 0; }

// Column col of every row of s for which take(row) holds.
template <typename Take>
QStringList Collect(const DataSource *s, int col, Take &&take)
{
    QStringList out;
    const int n = Rows(s);
    // Rows are numbered from 1 to rowCount, both ends included.
    for (int r = 1; r <= n; ++r)
        if (take(r)) out << s->cell(r, col);
    return out;
}

// Quantity puts one blank and the print settings' unit suffix after the grouped number; Amount
// puts the ￥ sign before it with no blank.
QString Quantity(double v) { return Grouped(v) + QLatin1Char(' ') + G().print.reportUnitSuffix; }
QString Amount(double v) { return QStringLiteral("￥") + Grouped(v); }

} // namespace

QStringList CategoryNames()
{
    return Collect(G().data.categorySource, CategoryCol::categoryName, [](int) { return true; });
}

QStringList SeriesOfCategory(const QString &category)
{
    const DataSource *s = G().data.seriesSource;
    const bool all = category == kAllCategories;
    // The all entry lists every series row; otherwise only rows whose category column equals the
    // chosen text exactly are taken.
    return Collect(s, SeriesCol::seriesName, [&](int r) { return all || s->cell(r, SeriesCol::categoryName) == category; });
}

QStringList ItemsOfSeries(const QString &category, const QString &series)
{
    const DataSource *s = G().data.stockSource;
    const bool all = series == kAllSeries;
    // With kAllSeries the category filter is ignored too; otherwise a row needs both its category
    // and its series column to match.
    return Collect(s, StockCol::itemNumber, [&](int r) {
        return all || (s->cell(r, StockCol::category) == category && s->cell(r, StockCol::series) == series);
    });
}

QStringList BatchesOfItem(const QString &item)
{
    const DataSource *s = G().data.batchSource;
    // For kAllItems every batch row is listed; otherwise rowsWhere picks the rows of that item
    // number, and a null source gives an empty list.
    if (item == kAllItems) return Collect(s, BatchCol::batchNumber, [](int) { return true; });
    QStringList out;
    if (s)
        for (const KeyRow &r : s->rowsWhere(BatchCol::itemNumber, item)) out << r.cell(BatchCol::batchNumber);
    return out;
}

std::optional<Restriction> StatisticsRestriction(const StatisticsFilters &f)
{
    // Example: category and series chosen, item and batch at their all entries gives {true, true,
    // false, false} and depth 2; a series chosen under kAllCategories gives depth 0 with a chosen
    // filter after it, so nullopt.
    const bool chosen[] = {f.category != kAllCategories, f.series != kAllSeries, f.item != kAllItems,
                           f.batch != kAllBatches};
    // The chosen filters must be a leading run: category, then series, then item, then batch.
    int depth = 0;
    while (depth < 4 && chosen[depth]) ++depth;
    for (int i = depth; i < 4; ++i)
        if (chosen[i]) return std::nullopt;
    // Depth 0, with every filter at its all entry, still yields a restriction rather than nullopt.
    return Restriction{depth, f.category, f.series, f.item, f.batch};
}

void WriteStatisticsHeading(DataSource *t, const QDate &today, const Period &period, const StatisticsFilters &f)
{
    // Each heading cell is appended to the text the layout already holds, so the table must hold
    // the bare layout when this runs.
    t->setCell(2, 1, t->cell(2, 1) + DateText(today));
    t->setCell(2, 4, t->cell(2, 4) + DateText(period.start) + QStringLiteral(" 到 ") + DateText(period.end));
    t->setCell(3, 1, QStringLiteral("分类：") + f.category + QStringLiteral("   系列：") + f.series
                         + QStringLiteral("   品种：") + f.item + QStringLiteral("   批号：") + f.batch);
}

void WriteStatisticsTable(DataSource *t)
{
    const Globals &g = G();
    t->setCell(5, 2, Quantity(g.report.stockQuantity));
    t->setCell(5, 5, Amount(g.report.stockValue));
    t->setCell(6, 2, Quantity(g.report.outQuantity));
    t->setCell(6, 5, Amount(g.report.outAmount));
    t->setCell(7, 2, Quantity(g.report.inQuantity));
    t->setCell(7, 5, Amount(g.report.inAmount));
    t->setCell(8, 2, Grouped(g.report.countQuantity) + g.print.reportUnitSuffix); // one blank before the unit here
    t->setCell(8, 5, Amount(g.report.countAmount));
    t->setCell(9, 2, Quantity(g.report.workshopQuantity));
    t->setCell(9, 5, Quantity(g.report.workshopLossQuantity));
    t->setCell(10, 2, Quantity(g.report.salesOutQuantity));
    t->setCell(10, 5, Amount(g.report.salesOutAmount));
    t->setCell(11, 2, Quantity(g.report.purchaseInQuantity));
    t->setCell(11, 5, Amount(g.report.purchaseInAmount));
    t->setCell(12, 2, Quantity(g.report.returnInQuantity));
    t->setCell(12, 5, Amount(g.report.returnInAmount));
    t->setCell(13, 2, Quantity(g.report.purchaseReturnOutQuantity));
    t->setCell(13, 5, Amount(g.report.purchaseReturnOutAmount));
    t->setCell(14, 2, Quantity(g.report.productionIssueQuantity));
    t->setCell(14, 5, Quantity(g.report.productionReceiptQuantity));
    // The last row holds the current user's name, not a figure.
    t->setCell(15, 2, g.session.currentUser.userName);
}

void RunStatistics(DataSource *table, const Period &period, const StatisticsFilters &filters, const Progress &progress)
{
    WriteStatisticsHeading(table, Today(), period, filters);
    ResetSummaryAccumulators();
    // With nullopt nothing is summed or added, and the table is written from the accumulators as
    // just reset.
    if (const auto restriction = StatisticsRestriction(filters)) {
        bool whole = true;
        // Amounts are summed only when priceRight is exactly 1; whole tells whether every file was
        // read.
        const Figures f = SumStatistics(*restriction, period, G().session.currentUser.priceRight == 1, progress, &whole);
        if (!whole) return; // no figures short of a file's lines (the user told which)
        AddToAccumulators(f);
    }
    WriteStatisticsTable(table);
}

} // namespace orv
