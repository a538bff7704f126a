#pragma once
// The business partners of 供应商: classes, the category filters and the fuzzy search of the
// customer list, the list rows, the partner save (the editable fields, the memo merged with
// notes booked meanwhile), the delete, and the memo tools and export.
#include "core/books/PartnerAccounts.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

namespace orv {

// The 供应商 rows (record order) a node of the category tree lists (nodes numbered 0-based in
// pre-order); nullopt for a group node, which lists nothing and keeps the list as it is.
std::optional<QVector<int>> PartnerRowsOfNode(int node);
// Rows where the word occurs in columns 1 to 22 (every row for an empty word). Without the
// amounts right the receivable and payable are not searched.
QVector<int> FuzzySearchPartners(const QString &word, bool amountsRight);

// List columns 1 to 8 of a partner row as the tree filter or the fuzzy search shows them.
enum class PartnerListKind { Tree, Fuzzy };
QStringList PartnerListRow(int row, PartnerListKind kind);

// Columns 1 to 26 of a partner as the detail panel holds them (index 0 is column 1).
using PartnerFields = QVector<QString>;
// The columns the customer window writes: all but the running totals (19, 20, 23 to 26),
// which only the slip and settlement bookkeeping changes.
bool IsEditablePartnerColumn(int column);

enum class PartnerSave {
    Replaced,     // the first row of the short name got the panel's editable fields
    Added,        // a new row
    MemoConflict, // the memo was edited and notes were booked since it was loaded: nothing written
    NoName,
    Failed
};
// Saves the panel into the first row of its short name (or a new row), in one user action.
// loadedMemo is the memo as the panel loaded it (empty for a new partner): notes appended to
// the file since then are kept, and what the user added is appended after them.
PartnerSave SavePartner(const PartnerFields &fields, const QString &loadedMemo);
// Deletes the first row of the short name; false when none (nothing written).
bool DeletePartner(const QString &shortName);

// The memo with the user's additions merged over notes booked since loading; nullopt when the
// user changed the loaded part and the file's memo changed too. Line ends compare as CR LF.
std::optional<QString> MergePartnerMemo(const QString &fileMemo, const QString &loadedMemo, const QString &panelMemo);
// Every line end as CR LF.
QString CrLf(const QString &text);

// The memo tools: inserts piece at a GBK byte offset of the memo; caret is the byte offset
// right after the piece.
struct MemoInsert {
    QString text;
    int caret = 0;
};
MemoInsert InsertIntoMemo(const QString &memo, int byteOffset, const QString &piece);
QString MemoSeparator();
QString MemoDateEntry(); // the separator, "●" and today's date, then a line end

// Writes the memo as GBK bytes (no header, no added line end), replacing the file only when
// the whole text was written. False on any failure.
bool SaveMemoText(const QString &path, const QString &memo);

} // namespace orv
