/*
 * Provides a one-based record cursor over a RecordStore table opened from a program path converted
 * with NativePath. Field reads go through the table's cell at the current record. Deletions are
 * only marked until pack removes them and commits. Every cursor with an open table sits in a
 * process-wide set, so CloseAll can commit and close each one. writeSortedCopy uses
 * createEmptyLike to start a new file and then fills it with the rows in key order.
 */
#include "platform/store/RecordCursor.h"

#include "platform/store/Files.h"

#include <algorithm>
#include <numeric>

namespace orv {

// After trimming and lowercasing, only 1, true, yes, y, t, 是 and .t. count as true; anything else,
// empty included, is false.
bool IsTrueText(const QString &text)
{
    const QString t = text.trimmed().toLower();
    return t == QLatin1String("1") || t == QLatin1String("true") || t == QLatin1String("yes") || t == QLatin1String("y")
           || t == QLatin1String("t") || t == QStringLiteral("是") || t == QLatin1String(".t.");
}

namespace {
QSet<RecordCursor *> &OpenCursors()
{
    static QSet<RecordCursor *> open;
    return open;
}
} // namespace

RecordCursor::~RecordCursor() { close(); }

bool RecordCursor::open(const QString &programPath)
{
    table_ = RecordStore::Open(NativePath(programPath));
    // A fresh open starts at record 1 and drops marks made against any earlier table.
    current_ = 1;
    deleted_.clear();
    if (table_) OpenCursors().insert(this);
    else OpenCursors().remove(this);
    return bool(table_);
}

void RecordCursor::close()
{
    if (table_) table_->commit();
    table_.reset();
    deleted_.clear();
    OpenCursors().remove(this);
}

void RecordCursor::CloseAll()
{
    // Iterates over a copy because close removes each cursor from the set.
    const auto open = OpenCursors().values();
    for (RecordCursor *c : open) c->close();
}

int RecordCursor::recordCount() const { return table_ ? table_->rowCount() : 0; }
int RecordCursor::fieldCount() const { return table_ ? table_->columnCount() : 0; }
QString RecordCursor::fieldName(int pos) const
{
    return table_ && pos >= 1 && pos <= table_->columnCount() ? table_->fields()[pos - 1].name : QString();
}
bool RecordCursor::go(int record)
{
    // current_ is set even when out of range, so eof reports it afterwards.
    current_ = record;
    return record >= 1 && record <= recordCount();
}
void RecordCursor::skip(int count) { current_ += count; }
bool RecordCursor::eof() const { return current_ > recordCount() || current_ < 1; }
QString RecordCursor::field(int pos) const { return table_ ? table_->cell(current_, pos) : QString(); }
QString RecordCursor::field(const QString &name) const { return table_ ? table_->cell(current_, table_->fieldIndex(name)) : QString(); }
bool RecordCursor::fieldIsTrue(int pos) const { return IsTrueText(field(pos)); }

void RecordCursor::markDeleted()
{
    if (!eof()) deleted_.insert(current_);
}

bool RecordCursor::pack()
{
    if (!table_) return false;
    QList<int> rows = deleted_.values();
    // Deleting from the highest row down keeps the lower marked row numbers valid; for marks 2 and
    // 5, row 5 goes first and row 2 is still row 2.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    bool ok = true;
    for (int r : rows)
        if (!(ok = table_->deleteRows(r, 1))) break; // the rows after a refused one keep their numbers no more
    deleted_.clear();
    // The commit runs even after a refused delete, so rows already removed stay removed, but the
    // result is then false.
    return table_->commit() && ok;
}

bool RecordCursor::createEmptyLike(const QString &programPath, const QStringList &fieldNames) const
{
    if (!table_) return false;
    QVector<FieldDef> defs;
    if (fieldNames.isEmpty()) defs = table_->fields();
    else
        for (const QString &n : fieldNames)
            if (int i = table_->fieldIndex(n)) defs << table_->fields()[i - 1];
    return !defs.isEmpty() && RecordStore::Create(NativePath(programPath), defs);
}

bool RecordCursor::writeSortedCopy(const QString &programPath, const QStringList &sortFields) const
{
    if (!table_) return false;
    if (!createEmptyLike(programPath)) return false;
    QVector<int> keys;
    for (const QString &n : sortFields)
        if (int i = table_->fieldIndex(n)) keys << i;
    const int n = table_->rowCount(), nc = table_->columnCount();
    std::vector<int> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 1);
    // stable_sort keeps file order among rows with equal keys; QString::compare orders by code
    // unit, and with no valid keys the order stays as it is.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        for (int k : keys) {
            const int c = QString::compare(table_->cell(a, k), table_->cell(b, k));
            if (c) return c < 0;
        }
        return false;
    });
    auto out = RecordStore::Open(NativePath(programPath));
    if (!out) return false;
    // appendRows gives the first new row number, and 0 for n > 0 means it failed; empty values are
    // then skipped rather than written.
    const int first = out->appendRows(n);
    if (n && !first) return false;
    for (int i = 0; i < n; ++i)
        for (int c = 1; c <= nc; ++c) {
            const QString v = table_->cell(order[size_t(i)], c);
            if (!v.isEmpty() && !out->setCell(first + i, c, v)) return false;
        }
    return out->commit();
}

} // namespace orv
