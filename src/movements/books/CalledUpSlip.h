#pragma once
// A processed slip called up for its red reversal (冲红): its rows as its file (入库记录 or
// 出库记录, which share their columns) held them at the call-up, read in one look, and looked at
// again under the processing's locks, so that what another workstation did to the slip meanwhile
// (reversed it, deleted it, changed a line) is never booked over.
#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

namespace orv {

class DataSource;

struct CalledUpSlip {
    QString number;
    QVector<QStringList> rows; // every row of the number, its cells in field order, in record order

    // A cell (column from 1) of a row; "" outside.
    static QString cell(const QStringList &row, int col) { return row.value(col - 1); }
};

// The rows of a slip number in one read of its file; nullopt when the file could not be read (the
// user has been told why): a file another workstation holds is no unknown slip.
std::optional<CalledUpSlip> ReadCalledUpSlip(const DataSource *records, const QString &number);

// A reversal line: its quantity begins with "-".
bool IsReversalRow(const QStringList &row);
bool IsReversed(const CalledUpSlip &slip);
// The slip's own lines, those of a reversal left out.
int OriginalLineCount(const CalledUpSlip &slip);

enum class CalledUpCheck { Unchanged, Reversed, Changed, Unreadable };
// Inside the processing's UserAction (the slip file locked): the slip as its file holds it now,
// against the call-up. Unreadable has been told to the user.
CalledUpCheck CheckCalledUpSlip(const DataSource *records, const CalledUpSlip &calledUp);

// The refusal of a reversal whose slip was deleted or changed since its call-up ("出库单", "入库单").
QString SlipChangedRefusal(const QString &slipName, const QString &number);

} // namespace orv
