// Writing a table: the prepared statements on the connection writes go through (the table's own
// or a user action's), the table's own write transaction (begin, scheduled commit) and its
// failures, and setCell, appendRows, appendRow and deleteRows, each written to the file and then
// to memory.
#include "platform/store/RecordStore.h"
#include "platform/store/StoreInternal.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace orv {

using namespace store_internal;

void SharedTable::dropStatements()
{
    for (const auto &[columns, st] : updates_) sqlite3_finalize(st);
    updates_.clear();
    sqlite3_finalize(insert_);
    sqlite3_finalize(insertRow_);
    insertRow_ = nullptr;
    sqlite3_finalize(delete_);
    insert_ = delete_ = nullptr;
}

void SharedTable::setWriter(sqlite3 *db, const QByteArray &schema)
{
    if (wdb_ == db && schema_ == schema) return;
    dropStatements();
    wdb_ = db;
    schema_ = schema;
}

void SharedTable::setInTransaction(bool open)
{
    if (open == inTransaction_) return;
    inTransaction_ = open;
    g_openTransactions += open ? 1 : -1;
    if (open && g_openTransactions == 1) g_oldestOpen.start();
}

SharedTable::Failure SharedTable::lastFailure() const
{
    sqlite3 *db = wdb_ ? wdb_ : db_;
    if (!db) return {};
    return {sqlite3_errcode(db), QString::fromUtf8(sqlite3_errmsg(db))};
}

void SharedTable::afterFailedStatement()
{
    // SQLite gave up the whole transaction: memory follows the file.
    if (inAction_) {
        if (wdb_ && sqlite3_get_autocommit(wdb_)) ActionTransaction::Fail(QString());
        return;
    }
    if (db_ && inTransaction_ && sqlite3_get_autocommit(db_)) {
        setInTransaction(false);
        resyncTouched();
    }
}

void SharedTable::rollbackAndReload()
{
    if (!db_) return;
    if (inAction_) {
        ActionTransaction::Fail(QString());
        return;
    }
    exec("ROLLBACK");
    setInTransaction(false);
    resyncTouched();
}

void SharedTable::report(const QString &what, const Failure &failure) const
{
    const QString text = FailureText(failure.code, what, {path_});
    if (inAction_ || ActionTransaction::Active()) ActionTransaction::Fail(text);
    else RecordStore::ReportError(text);
}

sqlite3_stmt *SharedTable::statement(sqlite3_stmt *&slot, const QByteArray &sqlTemplate)
{
    if (!slot) {
        const QByteArray sql = Sql(sqlTemplate.constData(), schema_);
        sqlite3_prepare_v2(wdb_, sql.constData(), int(sql.size()), &slot, nullptr);
    }
    return slot;
}

sqlite3_stmt *SharedTable::updateStatement(quint64 columns)
{
    for (auto &[set, st] : updates_)
        if (set == columns) return st;
    QByteArray sql = "UPDATE $.data SET ";
    for (int c = 1; c <= int(fields_.size()); ++c)
        if (columns & (quint64(1) << (c - 1))) sql += (sql.endsWith(' ') ? "" : ",") + Quote(fields_[c - 1].name) + "=?";
    sqlite3_stmt *st = nullptr;
    statement(st, sql + " WHERE rowid=?");
    if (st) updates_.push_back({columns, st});
    return st;
}

bool SharedTable::exec(const char *sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

bool SharedTable::begin()
{
    refreshIfChanged();
    if (inAction_) return !ActionTransaction::Failed();
    // A failed action refuses every further write until it ends (it was reported once).
    if (ActionTransaction::Active() && ActionTransaction::Failed()) return false;
    if (!inTransaction_) passesCheck(true);
    if (!db_) {
        if (!damage_.isEmpty()) RecordStore::ReportError(QStringLiteral("数据文件已损坏，数据未能保存！\n%1").arg(FileName(path_)));
        else fail(QStringLiteral("打开"));
        return false;
    }
    if (inTransaction_) return true;
    setWriter(db_, "main");
    if (!exec("BEGIN IMMEDIATE")) {
        fail(QStringLiteral("写入"));
        return false;
    }
    setInTransaction(true);
    // Another process may have written between our last look and the lock.
    if (!catchUp(db_, "main")) {
        exec("ROLLBACK");
        setInTransaction(false);
        return false;
    }
    // Written inside a user action that does not name this file: committed or rolled back with it.
    if (ActionTransaction::Active()) ActionTransaction::AddStray(this);
    scheduleCommit();
    return true;
}

void SharedTable::scheduleCommit()
{
    if (commitScheduled_ || !QCoreApplication::instance()) return;
    commitScheduled_ = true;
    QPointer<SharedTable> self(this);
    QTimer::singleShot(0, QCoreApplication::instance(), [self] {
        if (self) {
            self->commitScheduled_ = false;
            if (!ActionTransaction::Active()) self->commit();
        }
    });
}

bool SharedTable::commit()
{
    if (!db_ || !inTransaction_) return true;
    // A file replaced or removed under the open store would take the writes with it unseen.
    if (FileIdentity(path_) != fileId_) {
        exec("ROLLBACK");
        setInTransaction(false);
        touched_.clear();
        reopen();
        RecordStore::ReportError(QStringLiteral("数据文件已被替换，刚才的修改没有保存！\n%1").arg(FileName(path_)));
        return false;
    }
    // The change number of our own writes, read while the lock still keeps every other writer out.
    qint64 epoch = seenEpoch_, ver = seenVer_;
    if (tracked_) ReadStamp(db_, "main", &epoch, &ver);
    if (!exec("COMMIT")) {
        const Failure f = lastFailure();
        rollbackAndReload();
        report(QStringLiteral("保存"), f);
        return false;
    }
    setInTransaction(false);
    touched_.clear();
    stampAhead_ = false;
    seenEpoch_ = epoch;
    seenVer_ = ver;
    if (!tracked_)
        if (const qint64 v = DataVersion(db_); v >= 0) dataVersion_ = v;
    return true;
}

bool SharedTable::setCell(int row, int col, const QString &text) { return setCells(row, {{col, text}}); }

bool SharedTable::setCells(int row, const QList<std::pair<int, QString>> &cells)
{
    rowsNeeded();
    if (row < 1 || row > int(rowids_.size())) return false;
    // The cells that change, in column order (a column given twice: its last text).
    std::vector<std::pair<int, QByteArray>> changed;
    quint64 columns = 0;
    for (const auto &[col, text] : cells) {
        if (col < 1 || col > rows_.fields || col > 64) return false;
        QByteArray utf8 = text.toUtf8();
        const auto same = std::find_if(changed.begin(), changed.end(), [col](const auto &c) { return c.first == col; });
        if (same != changed.end()) changed.erase(same);
        if (rows_.cell(row - 1, col - 1) == QByteArrayView(utf8)) continue;
        changed.emplace_back(col, std::move(utf8));
    }
    if (changed.empty()) return true;
    std::sort(changed.begin(), changed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &c : changed) columns |= quint64(1) << (c.first - 1);
    // The row is the one the caller saw, wherever taking the lock moved it.
    const qint64 rowid = rowids_[size_t(row - 1)];
    if (!begin()) return false;
    const int pos = positionOf(rowid);
    if (pos < 0) { // removed by another workstation meanwhile
        RecordStore::ReportError(QStringLiteral("该记录已被其他工作站删除，数据未能保存！\n%1").arg(FileName(path_)));
        return false;
    }
    sqlite3_stmt *st = updateStatement(columns);
    if (!st) {
        fail(QStringLiteral("写入"));
        return false;
    }
    int i = 0;
    for (const auto &c : changed) {
        ++i;
        sqlite3_bind_text(st, i, c.second.constData(), int(c.second.size()), SQLITE_STATIC);
    }
    sqlite3_bind_int64(st, i + 1, rowid);
    // One statement: the cells are written together or not at all.
    const int rc = sqlite3_step(st);
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    if (rc != SQLITE_DONE) {
        failStatement(QStringLiteral("写入"));
        return false;
    }
    touched_.push_back(rowid);
    for (const auto &[col, utf8] : changed) {
        const bool indexed = indexes_[size_t(col)].valid;
        if (indexed) indexRemove(col, pos);
        rows_.set(pos, col - 1, utf8);
        if (indexed) indexInsert(col, pos);
    }
    for (const auto &c : changed) emit cellChanged(pos + 1, c.first);
    return true;
}

int SharedTable::appendRows(int count)
{
    rowsNeeded();
    if (count < 1) return 0;
    if (!begin()) return 0;
    // All rows or none: a failure takes back the rows of this call and keeps the earlier writes.
    if (!Exec(wdb_, "SAVEPOINT op")) {
        failStatement(QStringLiteral("写入"));
        return 0;
    }
    sqlite3_stmt *st = statement(insert_, "INSERT INTO $.data DEFAULT VALUES");
    const int first = int(rowids_.size()) + 1;
    for (int i = 0; i < count; ++i) {
        sqlite3_reset(st);
        if (!st || sqlite3_step(st) != SQLITE_DONE) {
            const Failure f = lastFailure();
            if (st) sqlite3_reset(st);
            if (int(rowids_.size()) >= first) eraseRows(first - 1, int(rowids_.size()) - (first - 1));
            if (!sqlite3_get_autocommit(wdb_) && !(Exec(wdb_, "ROLLBACK TO op") && Exec(wdb_, "RELEASE op")))
                rollbackAndReload();
            afterFailedStatement();
            report(QStringLiteral("写入"), f);
            return 0;
        }
        const qint64 id = sqlite3_last_insert_rowid(wdb_);
        insertRowAt(int(rowids_.size()), id);
        touched_.push_back(id);
    }
    sqlite3_reset(st);
    if (!Exec(wdb_, "RELEASE op")) {
        const Failure f = lastFailure();
        rollbackAndReload();
        report(QStringLiteral("写入"), f);
        return 0;
    }
    emit rowsAppended(first, count);
    return first;
}

bool SharedTable::appendRow(const QStringList &cells)
{
    refreshIfChanged();
    if (!begin()) return false;
    const int nf = int(fields_.size());
    QByteArray sql = "INSERT INTO $.data VALUES(";
    for (int c = 0; c < nf; ++c) sql += c ? ",?" : "?";
    sql += ')';
    sqlite3_stmt *st = statement(insertRow_, sql);
    std::vector<QByteArray> utf8(static_cast<size_t>(nf));
    for (int c = 0; c < nf; ++c) {
        utf8[size_t(c)] = c < cells.size() ? cells[c].toUtf8() : QByteArray();
        if (st) sqlite3_bind_text(st, c + 1, utf8[size_t(c)].constData(), int(utf8[size_t(c)].size()), SQLITE_STATIC);
    }
    // One statement: the row is written whole or not at all.
    const int rc = st ? sqlite3_step(st) : SQLITE_ERROR;
    if (st) {
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
    }
    if (rc != SQLITE_DONE) {
        failStatement(QStringLiteral("写入"));
        return false;
    }
    const qint64 id = sqlite3_last_insert_rowid(wdb_);
    touched_.push_back(id);
    if (!loaded_) return true; // read with the rest when the rows are first needed
    const int row = int(rowids_.size()) + 1;
    insertRowAt(row - 1, id, rows_.add(utf8));
    emit rowsAppended(row, 1);
    return true;
}

int SharedTable::deleteWhere(int col, const QString &key)
{
    refreshIfChanged();
    if (col < 1 || col > int(fields_.size())) return 0;
    // Locked first: the rows of the key are the file's rows now.
    if (!begin()) return -1;
    if (loaded_) {
        std::vector<int> rows;
        for (const KeyHit &hit : rowsWhere(col, key)) rows.push_back(hit.row);
        // From the last row up, each run of adjacent rows in one deletion.
        for (int i = int(rows.size()) - 1; i >= 0;) {
            int j = i;
            while (j > 0 && rows[size_t(j - 1)] == rows[size_t(j)] - 1) --j;
            if (!deleteRows(rows[size_t(j)], i - j + 1)) return -1;
            i = j - 1;
        }
        return int(rows.size());
    }
    // The rowids first (a rollback reads them back when the rows are in memory by then), then
    // the rows in one statement: all of them or none.
    std::vector<qint64> ids;
    if (!readKeyRows(col, key, nullptr, &ids)) return -1;
    if (ids.empty()) return 0;
    Stmt del(wdb_, Sql("DELETE FROM $.data WHERE " + Quote(fields_[col - 1].name) + "=?", schema_));
    const QByteArray k = key.toUtf8();
    if (del) sqlite3_bind_text(del.s, 1, k.constData(), int(k.size()), SQLITE_STATIC);
    if (!del || sqlite3_step(del.s) != SQLITE_DONE) {
        failStatement(QStringLiteral("删除"));
        return -1;
    }
    touched_.insert(touched_.end(), ids.begin(), ids.end());
    return int(ids.size());
}

bool SharedTable::deleteRows(int first, int count)
{
    rowsNeeded();
    const int n = int(rowids_.size());
    if (first < 1 || first > n || count < 1) return false;
    count = std::min(count, n - first + 1);
    const std::vector<qint64> ids(rowids_.begin() + (first - 1), rowids_.begin() + (first - 1 + count));
    if (!begin()) return false;
    // The rows the caller saw, wherever taking the lock moved them; all of them still there.
    const int pos = positionOf(ids.front());
    if (pos < 0 || pos + count > int(rowids_.size()) || rowids_[size_t(pos + count - 1)] != ids.back()) {
        RecordStore::ReportError(QStringLiteral("该记录已被其他工作站修改，数据未能保存！\n%1").arg(FileName(path_)));
        return false;
    }
    // The block goes whole or not at all; earlier writes of the action stay.
    if (!Exec(wdb_, "SAVEPOINT op")) {
        failStatement(QStringLiteral("删除"));
        return false;
    }
    sqlite3_stmt *st = statement(delete_, "DELETE FROM $.data WHERE rowid=?");
    for (qint64 id : ids) {
        sqlite3_reset(st);
        if (st) sqlite3_bind_int64(st, 1, id);
        if (!st || sqlite3_step(st) != SQLITE_DONE) {
            const Failure f = lastFailure();
            if (st) sqlite3_reset(st);
            if (!sqlite3_get_autocommit(wdb_) && !(Exec(wdb_, "ROLLBACK TO op") && Exec(wdb_, "RELEASE op")))
                rollbackAndReload();
            afterFailedStatement();
            report(QStringLiteral("删除"), f);
            return false;
        }
    }
    sqlite3_reset(st);
    if (!Exec(wdb_, "RELEASE op")) {
        const Failure f = lastFailure();
        rollbackAndReload();
        report(QStringLiteral("删除"), f);
        return false;
    }
    touched_.insert(touched_.end(), ids.begin(), ids.end());
    eraseRows(pos, count);
    emit rowsRemoved(pos + 1, count);
    return true;
}

} // namespace orv
