/*
 * Reads every row of a slip number from a stock-in or stock-out record source into lists of cell
 * strings. It tells reversal rows by a leading minus in their quantity. It reads the slip again
 * later and compares the two reads to tell whether it was changed, reversed or became unreadable.
 */
#include "movements/books/CalledUpSlip.h"

#include "core/state/Columns.h"
#include "platform/store/DataSource.h"

#include <algorithm>

namespace orv {

// Both record files are read by the StockOutCol columns here, so these two columns must have the
// same index in both.
static_assert(int(StockInCol::slipNumber) == int(StockOutCol::slipNumber) && int(StockInCol::quantity) == int(StockOutCol::quantity));

std::optional<CalledUpSlip> ReadCalledUpSlip(const DataSource *records, const QString &number)
{
    bool ok = false;
    const QVector<KeyRow> found = records->rowsWhere(StockOutCol::slipNumber, number, &ok);
    // A failed read gives nullopt. An empty result is a slip with no rows.
    if (!ok) return std::nullopt;
    CalledUpSlip slip{number, {}};
    const int fields = records->columnCount();
    for (const KeyRow &r : found) {
        QStringList cells;
        // Cells are read from column 1 to the file's column count, so list index 0 holds column 1.
        for (int c = 1; c <= fields; ++c) cells << r.cell(c);
        slip.rows.push_back(cells);
    }
    return slip;
}

bool IsReversalRow(const QStringList &row) { return CalledUpSlip::cell(row, StockOutCol::quantity).trimmed().startsWith(u'-'); }

bool IsReversed(const CalledUpSlip &slip) { return std::any_of(slip.rows.begin(), slip.rows.end(), IsReversalRow); }

int OriginalLineCount(const CalledUpSlip &slip)
{
    return int(std::count_if(slip.rows.begin(), slip.rows.end(), [](const QStringList &r) { return !IsReversalRow(r); }));
}

CalledUpCheck CheckCalledUpSlip(const DataSource *records, const CalledUpSlip &calledUp)
{
    const std::optional<CalledUpSlip> now = ReadCalledUpSlip(records, calledUp.number);
    if (!now) return CalledUpCheck::Unreadable;
    if (IsReversed(*now)) return CalledUpCheck::Reversed;
    // The rows are compared cell by cell and in order. A slip deleted since the call-up reads as
    // no rows and so counts as Changed.
    return now->rows == calledUp.rows ? CalledUpCheck::Unchanged : CalledUpCheck::Changed;
}

QString SlipChangedRefusal(const QString &slipName, const QString &number)
{
    return QStringLiteral("所调%1 %2 已被其他工作站删除或修改，冲红未处理！").arg(slipName, number);
}

} // namespace orv
