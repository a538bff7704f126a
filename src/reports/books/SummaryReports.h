#pragma once
// The nine summary reports, each written whole into the scratch file 临时库 (tempDbPath):
// the rows are built in memory and the file is replaced by one holding them.
#include "platform/store/RecordStore.h"
#include "reports/books/Accumulation.h"

#include <QStringList>
#include <QVector>

namespace orv {

// The reports by their number in the report tree (0 is the tree's root).
enum class SummaryReport {
    None = 0, Stock, StockItemDetails, StockByBatch, SupplierSupplies, CustomerSales, ProductionIssues,
    ProductionReceipts, StockInDetails, StockOutDetails
};

// A scratch table before it is written: its fields and rows (cells as UTF-8 bytes).
struct ScratchTable {
    QVector<FieldDef> fields;
    CellRows rows;
};

// The fields of a template in the program's lib folder ("汇总表.edb"), and the three rows of
// the title block: (1,1) title, (2,1) "开始日期：", (2,2) start, (2,4) "截止日期：", (2,5) end.
ScratchTable PrepareScratchTable(const QString &templateFile, const QString &title, const Period &period);

ScratchTable SummarizeStock(const Period &period, const Progress &progress = {});
ScratchTable ListStockItemDetails();
ScratchTable SummarizeStockByBatch(const Period &period, const Progress &progress = {});
ScratchTable ListSupplierSupplies(const Period &period);
ScratchTable ListCustomerSales(const Period &period);
ScratchTable ListProductionIssues(const Period &period);
ScratchTable ListProductionReceipts(const Period &period);
ScratchTable ListStockInDetails(const Period &period, const Progress &progress = {});
ScratchTable ListStockOutDetails(const Period &period, const Progress &progress = {});

// Builds a report and replaces the scratch file by it. False for None (nothing built) and
// when the file could not be written (error set; the old scratch file is left as it was).
bool BuildSummaryReport(SummaryReport report, const Period &period, const Progress &progress = {},
                        QString *error = nullptr);

// Native path of the scratch file.
QString ScratchFilePath();

} // namespace orv
