// Keeping memory in step with the file: the change rows and epoch another process's writes leave
// (catchUp), applied row by row or by a whole reload; the rows of a rolled-back write read back;
// a file replaced on disk reopened; the once-per-user-action check on access.
#include "platform/store/RecordStore.h"
#include "platform/store/StoreInternal.h"

#include <QFileInfo>

#include <algorithm>
#include <utility>

namespace orv {

using namespace store_internal;

namespace {
quint32 g_accesses = 0;
} // namespace

bool SharedTable::catchUp(sqlite3 *db, const QByteArray &schema)
{
    if (!loaded_) return true; // nothing in memory to bring up: the rows are read when needed
    if (!tracked_) {
        if (db != db_) return true;
        const qint64 v = DataVersion(db_);
        if (v < 0 || v == dataVersion_) return true;
        const bool ok = loadRows(db_, "main");
        emit tableReset();
        return ok;
    }
    const bool ownRead = sqlite3_get_autocommit(db);
    if (ownRead) Exec(db, "BEGIN");
    qint64 epoch = 0, ver = 0;
    int rc = SQLITE_OK;
    bool ok = ReadStamp(db, schema, &epoch, &ver, &rc);
    if (ok && (epoch != seenEpoch_ || ver < seenVer_)) { // another file's content copied in
        ok = loadRows(db, schema);
        emit tableReset();
    } else if (ok && ver > seenVer_) {
        ok = applyChanges(db, schema, seenVer_);
        if (ok) seenVer_ = ver;
    }
    if (ownRead) Exec(db, "COMMIT");
    if (!ok && damage_.isEmpty() && rc != SQLITE_BUSY) markDamaged(QStringLiteral("文件已损坏"));
    return ok;
}

bool SharedTable::applyChanges(sqlite3 *db, const QByteArray &schema, qint64 since)
{
    // Many changed rows: one load is cheaper than row by row.
    {
        Stmt n(db, Sql("SELECT count(*) FROM $.changes WHERE ver > ?", schema));
        if (!n) return false;
        sqlite3_bind_int64(n.s, 1, since);
        if (sqlite3_step(n.s) != SQLITE_ROW) return false;
        if (sqlite3_column_int64(n.s, 0) > qint64(rowids_.size()) / 4 + 64) {
            const bool ok = loadRows(db, schema);
            emit tableReset();
            return ok;
        }
    }
    // The rows themselves by rowid, in rowid order (new rows land at the end in order).
    std::vector<qint64> ids;
    {
        Stmt st(db, Sql("SELECT id FROM $.changes WHERE ver > ?", schema));
        if (!st) return false;
        sqlite3_bind_int64(st.s, 1, since);
        int rc;
        while ((rc = sqlite3_step(st.s)) == SQLITE_ROW) ids.push_back(sqlite3_column_int64(st.s, 0));
        if (rc != SQLITE_DONE) return false;
    }
    return syncRows(db, schema, ids);
}

bool SharedTable::syncRows(sqlite3 *db, const QByteArray &schema, std::vector<qint64> &ids)
{
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    Stmt st(db, Sql("SELECT rowid, * FROM $.data WHERE rowid = ?", schema));
    if (!st) return false;
    for (qint64 id : ids) {
        sqlite3_reset(st.s);
        sqlite3_bind_int64(st.s, 1, id);
        const int rc = sqlite3_step(st.s);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) return false;
        applyRow(id, rc == SQLITE_ROW ? st.s : nullptr, 1);
    }
    return true;
}

void SharedTable::applyRow(qint64 rowid, sqlite3_stmt *st, int first)
{
    int pos = positionOf(rowid);
    if (!st) {
        if (pos >= 0) {
            eraseRows(pos, 1);
            emit rowsRemoved(pos + 1, 1);
        }
        return;
    }
    const int nf = rows_.fields;
    if (pos < 0) {
        pos = int(std::lower_bound(rowids_.begin(), rowids_.end(), rowid) - rowids_.begin());
        insertRowAt(pos, rowid);
        emit rowsAppended(pos + 1, 1);
    }
    for (int c = 0; c < nf; ++c) {
        const char *t = reinterpret_cast<const char *>(sqlite3_column_text(st, first + c));
        const QByteArrayView v(t ? t : "", t ? sqlite3_column_bytes(st, first + c) : 0);
        if (rows_.cell(pos, c) == v) continue;
        const bool indexed = indexes_[size_t(c + 1)].valid;
        if (indexed) indexRemove(c + 1, pos);
        rows_.set(pos, c, v);
        if (indexed) indexInsert(c + 1, pos);
        emit cellChanged(pos + 1, c + 1);
    }
}

void SharedTable::resyncTouched()
{
    std::vector<qint64> ids;
    ids.swap(touched_);
    // Another workstation's next changes take the numbers the rolled-back ones had: the next
    // check reads the file whole.
    if (std::exchange(stampAhead_, false)) reloadAtNextCheck();
    if (!db_ || !loaded_ || ids.empty()) return;
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    bool ok;
    if (!tracked_ || ids.size() > rowids_.size() / 4 + 64) {
        ok = loadRows(db_, "main");
        emit tableReset();
    } else {
        Exec(db_, "BEGIN");
        ok = syncRows(db_, "main", ids);
        Exec(db_, "COMMIT");
    }
    if (!ok) reloadAtNextCheck();
}

void SharedTable::reloadAtNextCheck()
{
    // The rows stay as they are (a file another workstation holds locked is read again later);
    // the next look at the file loads it whole.
    seenEpoch_ = -1;
    dataVersion_ = -1;
}

bool SharedTable::reload()
{
    if (!db_) return false;
    commit();
    if (!loaded_) return true;
    if (!loadRows(db_, "main")) reloadAtNextCheck();
    emit tableReset();
    return true;
}

void SharedTable::refreshIfChanged() const
{
    // A long loop gives the scheduled commit no chance: do not hold the files longer than that.
    if (g_openTransactions && (++g_accesses & 255) == 0 && g_oldestOpen.elapsed() > RecordStore::kMaxTransactionMs)
        RecordStore::CommitAll();
    if (!db_) { // released while its file was replaced: reopen and show the new file
        if (checkedGeneration_ == g_generation) return; // one try per user action
        checkedGeneration_ = g_generation;
        auto *self = const_cast<SharedTable *>(this);
        QString e;
        if (!self->openDb(&e, wantRows_)) { // no readable record file there now: show no rows rather than stale ones
            self->rows_.reset(int(fields_.size()));
            self->rowids_.clear();
            invalidateIndexes();
        }
        emit self->tableReset();
        return;
    }
    if (checkedGeneration_ == g_generation) return;
    checkedGeneration_ = g_generation;
    if (inTransaction_ || inAction_) return; // we hold the lock: memory is the file
    if (reopenIfReplaced()) return;
    if (loaded_) {
        if (!const_cast<SharedTable *>(this)->catchUp(db_, "main") && damage_.isEmpty()) behindGeneration_ = g_generation;
    } else {
        passesCheck(false);
    }
}

bool SharedTable::passesCheck(bool beforeWrite) const
{
    if (!db_) return true;
    if (beforeWrite) background::YieldFile(path_);
    const background::Verdict v = background::CheckOf(path_, db_, beforeWrite);
    if (v.state != background::Verdict::Damaged) return true;
    if (!beforeWrite) {
        streamFailed(v.why);
        return false;
    }
    auto *self = const_cast<SharedTable *>(this);
    self->markDamaged(v.why);
    self->refuse(nullptr, v.why);
    return false;
}

bool SharedTable::reopenIfReplaced() const
{
    const quint64 id = FileIdentity(path_);
    if (id == fileId_ || id == 0) return false;
    reopen();
    return true;
}

void SharedTable::reopen() const
{
    auto *self = const_cast<SharedTable *>(this);
    self->closeDb();
    QString e;
    if (!QFileInfo::exists(path_) || !self->openDb(&e, wantRows_)) { // no readable file: show no rows rather than stale ones
        self->rows_.reset(int(fields_.size()));
        self->rowids_.clear();
        invalidateIndexes();
    }
    emit self->tableReset();
}

} // namespace orv
