#pragma once
// The statistics table: which sums a choice of filters asks for, and how the accumulators are
// written into the table loaded from lib\统计表模板.grd.
#include "reports/books/Accumulation.h"

#include <QStringList>
#include <optional>

namespace orv {

class DataSource;

inline const QString kAllCategories = QStringLiteral("全部分类");
inline const QString kAllSeries = QStringLiteral("全部系列");
inline const QString kAllItems = QStringLiteral("全部品种");
inline const QString kAllBatches = QStringLiteral("全部批号");

struct StatisticsFilters {
    QString category, series, item, batch;
};

// The filter lists, in record order, duplicates kept (without their all entries).
QStringList CategoryNames();
QStringList SeriesOfCategory(const QString &category);                       // every series for kAllCategories
QStringList ItemsOfSeries(const QString &category, const QString &series);   // every item for kAllSeries
QStringList BatchesOfItem(const QString &item);                              // every batch row for kAllItems

// The restriction the filters ask for: each filter narrows only when those before it do; any
// other combination sums nothing (nullopt).
std::optional<Restriction> StatisticsRestriction(const StatisticsFilters &filters);


// Cells (2,1), (2,4) and (3,1): the date of the run, the period and the filters, after the
// layout's own texts of those cells.
void WriteStatisticsHeading(DataSource *table, const QDate &today, const Period &period, const StatisticsFilters &filters);
// Cells (5,2) to (15,2): the accumulators of the globals with reportUnitSuffix, and the user.
void WriteStatisticsTable(DataSource *table);

// A whole run on a table already holding the bare layout: heading, accumulators reset and
// summed under the filters (amounts only with the price right), table written; a file that
// could not be read whole leaves the figures unwritten.
void RunStatistics(DataSource *table, const Period &period, const StatisticsFilters &filters,
                   const Progress &progress = {});

} // namespace orv
