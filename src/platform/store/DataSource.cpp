/*
 * Presents a 1-based table of text cells backed either by a SharedTable opened through RecordStore
 * or by the in-memory rows mem_, column count memCols_ and formats sheet_. bind opens the file at
 * once, while bindOnFirstUse only records deferredPath_ and leaves the opening to the first
 * accessor. Nearly every accessor calls retryOpen first; it tries a deferred or failed file at
 * most once per RecordStore generation, and reportedGeneration_ likewise limits messages to one
 * per generation. connectTable forwards the table's signals, so views get the same four signals
 * whichever backing is in use. KeyRow keeps the result of rowsWhere and finds its row again later
 * by rowid.
 */
#include "platform/store/DataSource.h"

#include "platform/store/Services.h"
#include "platform/store/Files.h"

#include <QFileInfo>

#include <algorithm>
#include <utility>

namespace orv {

void SheetFormat::setColumnWidth(int col, int w)
{
    if (col < 1) return;
    // The vector is padded with -1, which columnWidth reads as the default; setColumnWidth(3, 100)
    // on an empty vector gives {-1, -1, 100}.
    if (columnWidths.size() < col) columnWidths.resize(col, -1);
    columnWidths[col - 1] = w;
}

void SheetFormat::setRowHeight(int row, int h)
{
    if (row < 1) return;
    if (rowHeights.size() < row) rowHeights.resize(row, -1);
    rowHeights[row - 1] = h;
}

QRect SheetFormat::mergeAt(int row, int col) const
{
    // QRect::contains takes x before y, and merges keep the column in x and the row in y; the
    // first merge in list order that holds the cell wins.
    for (const QRect &m : merges)
        if (m.contains(col, row)) return m;
    return QRect();
}

DataSource::DataSource(QObject *parent) : QObject(parent) {}
DataSource::~DataSource() = default;

bool DataSource::bind(const QString &programPath, QString *error)
{
    // Cuts the old table's signals off from this source before it is replaced.
    if (table_) disconnect(table_.get(), nullptr, this, nullptr);
    table_.reset();
    missingPath_.clear();
    deferredPath_.clear();
    onDeferredFailure_ = nullptr;
    fileName_ = programPath;
    mem_.clear();
    memCols_ = 0;
    if (!programPath.isEmpty()) {
        const QString native = NativePath(programPath);
        // An empty native path, which NativePath returns for a refused network path, is treated
        // like a file that did not open.
        table_ = native.isEmpty() ? nullptr : RecordStore::Open(native, error);
        if (table_) connectTable();
        else {
            // Keeps the native path, or the program path when there is none, for retryOpen.
            // Setting triedGeneration_ to the current generation stops a second try within the
            // same user action.
            missingPath_ = native.isEmpty() ? programPath : native;
            triedGeneration_ = RecordStore::Generation();
        }
    }
    emit modelReset();
    return programPath.isEmpty() || bool(table_);
}

bool DataSource::bindOnFirstUse(const QString &programPath, std::function<void(const QString &why)> onFailure)
{
    const QString native = programPath.isEmpty() ? QString() : NativePath(programPath);
    // A path that is not an existing file goes through plain bind, which fails and records
    // missingPath_.
    if (native.isEmpty() || !QFileInfo(native).isFile()) return bind(programPath);
    // bind with an empty path clears everything to an empty memory table; only after that is the
    // deferred state set, so fileName() still reports the program path.
    if (!bind(QString())) return false;
    fileName_ = programPath;
    deferredPath_ = native;
    onDeferredFailure_ = std::move(onFailure);
    // Its pages are checked from now, off the user's thread: a damaged file takes no write.
    RecordStore::CheckSoon(native);
    // With both generations at 0, the next retryOpen tries the file unless the current generation
    // is itself 0.
    triedGeneration_ = reportedGeneration_ = 0;
    return true;
}

void DataSource::LoadTogether(std::initializer_list<const DataSource *> sources)
{
    std::vector<const SharedTable *> tables;
    for (const DataSource *s : sources)
        if (s && s->retryOpen() && !s->table_->isLoaded()) tables.push_back(s->table_.get());
    SharedTable::LoadTogether(tables);
}

bool DataSource::openDeferred() const
{
    // Accessors are const, but the first open must still set table_ and clear the paths.
    auto *self = const_cast<DataSource *>(this);
    QString why;
    // The rows are read when first needed: appending rows and the rows of a key do without.
    self->table_ = RecordStore::OpenUnloaded(deferredPath_, &why);
    // Nothing was shown before: the rows simply are there from the first look on.
    if (table_) {
        self->deferredPath_.clear();
        self->connectTable();
        // loadFailed is connected only on this path, because a deferred table reads its rows later
        // and a failed read has to be reported at that point.
        connect(table_.get(), &SharedTable::loadFailed, self, [self](const QString &failure) { self->tellLoadFailure(failure); });
        return true;
    }
    // One try and one message for this user action, whatever uses the source in it.
    triedGeneration_ = reportedGeneration_ = RecordStore::Generation();
    // On busy, deferredPath_ is kept so the next user action tries the deferred open again.
    if (why == RecordStore::BusyReason()) {
        // Another workstation's write holds it: no write of this action can be whole.
        ActionTransaction::Fail(RecordStore::BusyText(deferredPath_));
        return false;
    }
    // Any other failure turns the deferred binding into a missing one; later retries go through
    // RecordStore::Open in retryOpen.
    self->missingPath_ = std::exchange(self->deferredPath_, QString());
    self->failedWhy_ = why;
    if (onDeferredFailure_) onDeferredFailure_(why);
    return false;
}

bool DataSource::retryOpen() const
{
    if (table_) return true;
    if (triedGeneration_ == RecordStore::Generation()) return false; // one try per user action
    if (!deferredPath_.isEmpty()) return openDeferred();
    if (missingPath_.isEmpty()) return false;
    triedGeneration_ = RecordStore::Generation();
    auto *self = const_cast<DataSource *>(this);
    self->table_ = RecordStore::Open(missingPath_, &self->failedWhy_);
    if (!table_) return false;
    self->missingPath_.clear();
    self->connectTable();
    // Views that have been showing zero rows are reset so they pick up the file's rows.
    emit self->modelReset();
    return true;
}

void DataSource::tellUnusable(bool forWrite) const
{
    if (reportedGeneration_ == RecordStore::Generation()) return;
    reportedGeneration_ = RecordStore::Generation();
    // deferredPath_ is still set at this point only after a busy failure.
    if (!deferredPath_.isEmpty()) RecordStore::ReportError(RecordStore::BusyText(deferredPath_));
    else if (!forWrite && onDeferredFailure_) onDeferredFailure_(failedWhy_);
    else MessageBox(QStringLiteral("数据文件打开失败，数据未能保存！\n%1").arg(QFileInfo(missingPath_).fileName()));
}

void DataSource::tellLoadFailure(const QString &why) const
{
    if (reportedGeneration_ == RecordStore::Generation()) return;
    reportedGeneration_ = RecordStore::Generation();
    if (why == RecordStore::BusyReason()) RecordStore::ReportError(RecordStore::BusyText(table_->path()));
    else if (onDeferredFailure_) onDeferredFailure_(why);
}

bool DataSource::writable() const
{
    // An unbound memory table has both paths empty, so it counts as writable even though retryOpen
    // returns false.
    if (retryOpen() || (missingPath_.isEmpty() && deferredPath_.isEmpty())) return true;
    tellUnusable(true);
    return false;
}

bool DataSource::ready() const
{
    if (retryOpen() || (missingPath_.isEmpty() && deferredPath_.isEmpty())) return true;
    tellUnusable(false);
    return false;
}

void DataSource::connectTable()
{
    connect(table_.get(), &SharedTable::tableReset, this, &DataSource::modelReset);
    connect(table_.get(), &SharedTable::cellChanged, this, &DataSource::cellChanged);
    connect(table_.get(), &SharedTable::rowsAppended, this, &DataSource::rowsInserted);
    connect(table_.get(), &SharedTable::rowsRemoved, this, &DataSource::rowsRemoved);
}

int DataSource::rowCount() const
{
    if (retryOpen()) return table_->rowCount();
    // A bound file that cannot be used shows zero rows, not the memory rows.
    return missingPath_.isEmpty() ? int(mem_.size()) : 0;
}
int DataSource::columnCount() const
{
    if (retryOpen()) return table_->columnCount();
    return missingPath_.isEmpty() ? memCols_ : 0;
}

QString DataSource::cell(int row, int col) const
{
    if (retryOpen()) return table_->cell(row, col);
    if (row < 1 || col < 1 || row > mem_.size() || col > memCols_) return QString();
    const auto &r = mem_[row - 1];
    return col <= r.size() ? r[col - 1] : QString();
}

bool DataSource::forEachRow(const std::vector<int> &columns, const std::function<void(int, const QByteArrayView *)> &fn) const
{
    if (retryOpen()) return table_->forEachRow(columns, fn);
    if (!missingPath_.isEmpty() || !deferredPath_.isEmpty()) return false;
    // The cells vector holds only views, so every cell's bytes are kept in bytes until the pass
    // ends.
    std::vector<QByteArray> bytes; // every cell given, kept until the pass ends
    bytes.reserve(mem_.size() * columns.size());
    std::vector<QByteArrayView> cells(columns.size());
    for (int r = 1; r <= int(mem_.size()); ++r) {
        for (size_t i = 0; i < columns.size(); ++i) cells[i] = bytes.emplace_back(cell(r, columns[i]).toUtf8());
        fn(r, cells.data());
    }
    return true;
}

bool DataSource::ForEachRowTogether(const std::vector<const DataSource *> &sources, const std::vector<int> &columns,
                                    const std::function<void(size_t, int, const QByteArrayView *)> &fn)
{
    std::vector<const SharedTable *> tables;
    for (const DataSource *s : sources)
        if (s && s->retryOpen()) tables.push_back(s->table_.get());
    // The joint pass runs only when every source is a usable record file; otherwise each source is
    // passed on its own.
    if (tables.size() == sources.size()) return SharedTable::ForEachRowTogether(tables, columns, fn);
    bool whole = true;
    for (size_t i = 0; i < sources.size(); ++i)
        if (sources[i]) whole = sources[i]->forEachRow(columns, [&fn, i](int r, const QByteArrayView *c) { fn(i, r, c); }) && whole;
    return whole;
}

qint64 DataSource::expectedRows() const
{
    if (retryOpen()) return table_->expectedRows();
    return missingPath_.isEmpty() ? qint64(mem_.size()) : 0;
}

QString DataSource::cell(int row, const QString &field) const
{
    const int c = fieldIndex(field);
    return c ? cell(row, c) : QString();
}

bool DataSource::setCell(int row, int col, const QString &text)
{
    if (!writable()) return false;
    if (table_) return table_->setCell(row, col, text);
    // A stored row may be shorter than memCols_ and grows when one of its cells is written.
    if (row < 1 || col < 1 || row > mem_.size() || col > memCols_) return false;
    auto &r = mem_[row - 1];
    if (r.size() < col) r.resize(col);
    r[col - 1] = text;
    emit cellChanged(row, col);
    return true;
}

bool DataSource::setCells(int row, const QList<std::pair<int, QString>> &cells)
{
    if (!writable()) return false;
    if (table_) return table_->setCells(row, cells);
    bool ok = true;
    // In the memory table each cell is written on its own; ok turns false if any write is refused.
    for (const auto &[col, text] : cells) ok = setCell(row, col, text) && ok;
    return ok;
}

int DataSource::appendRows(int count)
{
    if (!writable()) return 0;
    if (table_) return table_->appendRows(count);
    if (count < 1) return 0;
    // first is the 1-based number of the first new row: with 5 rows and count 2, first is 6 and
    // rows 6 and 7 are added.
    const int first = int(mem_.size()) + 1;
    mem_.resize(mem_.size() + count);
    emit rowsInserted(first, count);
    return first;
}

bool DataSource::appendRow(const QStringList &cells)
{
    if (!writable()) return false;
    if (table_) return table_->appendRow(cells);
    const int r = appendRows(1);
    // Cells past memCols_ are dropped, and r == 0 stops the loop.
    for (int c = 1; r && c <= std::min<int>(int(cells.size()), memCols_); ++c) setCell(r, c, cells[c - 1]);
    return r > 0;
}

int DataSource::deleteWhere(int col, const QString &key)
{
    if (!writable()) return -1;
    if (table_) return table_->deleteWhere(col, key);
    int deleted = 0;
    // Walking backwards means a deletion never shifts a row that has not been checked yet.
    for (int r = int(mem_.size()); r >= 1; --r)
        if (cell(r, col) == key && deleteRows(r, 1)) ++deleted;
    return deleted;
}

bool DataSource::deleteRows(int first, int count)
{
    if (!writable()) return false;
    if (table_) return table_->deleteRows(first, count);
    if (first < 1 || first > mem_.size() || count < 1) return false;
    count = std::min<int>(count, int(mem_.size()) - first + 1);
    mem_.remove(first - 1, count);
    // Shift row-keyed formats up.
    QHash<quint64, CellFormat> moved;
    for (auto it = sheet_.cells.cbegin(); it != sheet_.cells.cend(); ++it) {
        // A key holds the row in its high 32 bits and the column in its low 32 bits
        // (SheetFormat::key).
        const int r = int(it.key() >> 32), c = int(it.key() & 0xffffffffu);
        // With first=3 and count=2, row 2 keeps its format, rows 3 and 4 lose theirs, and row 5
        // moves to row 3.
        if (r < first) moved.insert(it.key(), it.value());
        else if (r >= first + count) moved.insert(SheetFormat::key(r - count, c), it.value());
    }
    sheet_.cells = std::move(moved);
    // rowHeights can be shorter than the row count, so only the part that is actually stored is
    // trimmed.
    if (sheet_.rowHeights.size() >= first)
        sheet_.rowHeights.remove(first - 1, std::min<int>(count, int(sheet_.rowHeights.size()) - first + 1));
    // Only merges that start below the deleted rows move up; every other merge is left in place.
    for (QRect &m : sheet_.merges)
        if (m.top() >= first + count) m.translate(0, -count);
    emit rowsRemoved(first, count);
    return true;
}

int DataSource::findFirst(int col, const QString &key, int fromRow) const
{
    if (retryOpen()) return table_->findFirst(col, key, fromRow);
    for (int r = std::max(fromRow, 1); r <= mem_.size(); ++r)
        if (cell(r, col) == key) return r;
    return 0;
}

QVector<KeyRow> DataSource::rowsWhere(int col, const QString &key, bool *ok) const
{
    QVector<KeyRow> rows;
    KeyRow row;
    row.source_ = this;
    row.col_ = col;
    row.key_ = key;
    if (ok) *ok = true;
    if (retryOpen()) {
        // Each hit carries its rowid plus either its row in memory or the cells read from the
        // file.
        for (SharedTable::KeyHit &hit : table_->rowsWhere(col, key, ok)) {
            row.id_ = hit.id;
            row.row_ = hit.row;
            row.cells_ = std::move(hit.cells);
            rows.push_back(row);
        }
        return rows;
    }
    // ready() has already told the user why the file cannot be used, once for this action.
    if (ok && !ready()) { // a bound file that cannot be used now: said why
        *ok = false;
        return rows;
    }
    // Memory-table hits carry only row_; id_ stays 0.
    for (int r = findFirst(col, key); r > 0; r = findFirst(col, key, r + 1)) {
        row.row_ = r;
        rows.push_back(row);
    }
    return rows;
}

int KeyRow::rowOfId() const
{
    if (!source_->table_) return row_; // a memory table
    // When the stored row still holds the same rowid no search is needed; otherwise rowOf looks
    // the rowid up.
    return row_ > 0 && source_->table_->rowIdAt(row_) == id_ ? row_ : source_->table_->rowOf(id_);
}

QString KeyRow::cell(int col) const
{
    // row_ is set only when the row was found in memory; otherwise the cells come from the
    // snapshot taken at the look-up.
    if (row_ > 0) {
        const int r = rowOfId();
        return r > 0 ? source_->cell(r, col) : QString();
    }
    return col >= 1 && col <= cells_.size() ? cells_[col - 1] : QString();
}

int KeyRow::row() const
{
    // A row deleted since may have left its rowid (the file's last) to a new row.
    const int r = rowOfId();
    // The key is checked again only for bound sources; a memory-table row number is returned as it
    // stands.
    return r > 0 && (!source_->table_ || source_->table_->cell(r, col_) == key_) ? r : 0;
}

QStringList DataSource::fieldNames() const
{
    QStringList out;
    if (retryOpen())
        for (const FieldDef &f : table_->fields()) out << f.name;
    return out;
}

int DataSource::fieldIndex(const QString &name) const { return retryOpen() ? table_->fieldIndex(name) : 0; }

void DataSource::resize(int rows, int cols)
{
    // Memory-only operations do nothing while a file is bound, missing or still deferred.
    if (table_ || !missingPath_.isEmpty() || !deferredPath_.isEmpty()) return;
    memCols_ = std::max(cols, 0);
    mem_.resize(std::max(rows, 0));
    emit modelReset();
}

bool DataSource::insertRows(int before, int count)
{
    // before may be one past the last row, which appends.
    if (table_ || !missingPath_.isEmpty() || !deferredPath_.isEmpty() || count < 1 || before < 1 || before > mem_.size() + 1) return false;
    mem_.insert(before - 1, count, QVector<QString>());
    QHash<quint64, CellFormat> moved;
    for (auto it = sheet_.cells.cbegin(); it != sheet_.cells.cend(); ++it) {
        const int r = int(it.key() >> 32), c = int(it.key() & 0xffffffffu);
        moved.insert(r >= before ? SheetFormat::key(r + count, c) : it.key(), it.value());
    }
    sheet_.cells = std::move(moved);
    // New rows get -1 (the default height) only when the stored heights reach that far.
    if (sheet_.rowHeights.size() >= before) sheet_.rowHeights.insert(before - 1, count, -1);
    for (QRect &m : sheet_.merges)
        if (m.top() >= before) m.translate(0, count);
    emit rowsInserted(before, count);
    return true;
}

void DataSource::clear()
{
    if (table_ || !missingPath_.isEmpty() || !deferredPath_.isEmpty()) return;
    mem_.clear();
    memCols_ = 0;
    // Clearing resets the formats as well as the rows.
    sheet_ = SheetFormat();
    emit modelReset();
}

} // namespace orv
