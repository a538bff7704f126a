#pragma once
// The combined query: scans of the four slip files and the stock items, the detail of one slip
// or item on a sheet, and the deletion of a whole slip. No widgets.
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>
#include <array>

namespace orv {

class DataSource;

// The six query types, in the order of the window's type box.
enum class QueryType { StockIn = 0, StockOut, Stocktake, Settlement, Stock, StockAlarm };
inline constexpr int kQueryTypes = 6;

QString QueryTypeText(QueryType type);
// The type shown by a text of the type box; false when the text names none.
bool QueryTypeOfText(const QString &text, QueryType *type);
inline bool IsSlipQuery(QueryType type) { return int(type) >= 0 && int(type) <= int(QueryType::Settlement); }

// The five list captions of a type.
QStringList QueryCaptions(QueryType type);

struct QueryFilter {
    QDate from, to;             // the period, both ends included (slip types only)
    QString word;               // searched case-sensitively in the joined columns; "" matches all
    bool confidential = false;  // the two confidential item columns take part in the search
};

using QueryRow = std::array<QString, 5>;

// The record file a type lists (the shared data source), null when none.
DataSource *QuerySource(QueryType type);
// Program path of the slip file of a slip type ("" for the stock types).
QString QuerySlipPath(QueryType type);

// One pass over the type's file: the first row of each slip in the period whose first row holds
// the word, or the stock items holding the word (the alarm: only those outside their limits).
QVector<QueryRow> RunQueryScan(QueryType type, const QueryFilter &filter);
QVector<QueryRow> RunQueryScan(QueryType type, const DataSource &source, const QueryFilter &filter);

// The item's detail on a sheet holding the item layout: (1,1) completed by the number, rows 3
// and 6 filled from currentItem, which is loaded for the number.
void FillItemDetail(DataSource *sheet, const QString &itemNumber);
// A slip's detail on a sheet holding the slip layout: (1,1) completed by the type and number;
// for a slip file (path not empty) its field names on row 2 and the slip's lines from row 3,
// every second line grey. Unit prices only with the price right. A slip file that cannot be
// read now (missing, busy: the user told) leaves the title alone on the sheet.
void FillSlipDetail(DataSource *sheet, const QString &slipFilePath, const QString &typeText, const QString &number);

// Deletes a whole slip from the file of a slip type: asks first, then deletes every row whose
// slip number is `number` in one user action and says how many rows went. Nothing happens for
// the stock types or an empty number. Returns the rows deleted, -1 when cancelled or failed.
int DeleteQuerySlip(QueryType type, const QString &number);

} // namespace orv
