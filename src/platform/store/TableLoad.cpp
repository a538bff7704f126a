// Opening a table's file and reading it whole: the layout and page checks (the pages beside the
// load, on a thread of their own), the load of every row into the pool, and the rows in memory
// as callers read them (row count, cells, row positions by rowid).
#include "platform/store/RecordStore.h"
#include "platform/store/StoreInternal.h"

#include <QFileInfo>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <cstring>
#include <thread>

namespace orv {

using namespace store_internal;

namespace {
// Files up to this size get the check of every page when opened; the load of a larger one reads
// every page of its rows anyway and refuses the file at the first damaged one, and the rest of
// its tables are checked (backups check all).
constexpr qint64 kCheckedOpenBytes = qint64(64) << 20;
// After the load of a file larger than this, freed memory goes back to the system.
constexpr qint64 kTrimAfterBytes = qint64(4) << 20;

// The page check of a file on a connection of its own, on another thread, beside the load:
// every page of a small file; of a larger one every table but the rows, whose pages the load
// reads and refuses at the first damaged one.
class PageCheck {
public:
    PageCheck(const QString &path, bool whole, BusyWait *wait)
        : thread_([this, whole, path, wait] {
              // Opened as the store opens files: it may have to roll back what a writer that
              // died left in its journal, before the load's connection does.
              QString error;
              sqlite3 *db = OpenDb(path, false, &error, wait);
              if (!db) {
                  why_ = error.isEmpty() ? QStringLiteral("文件无法读取") : error;
              } else {
                  sqlite3_exec(db, "PRAGMA cache_size=-256", nullptr, nullptr, nullptr);
                  if (whole) {
                      why_ = PagesUnsound(db);
                  } else {
                      QList<QByteArray> tables;
                      {
                          Stmt t(db, "SELECT name FROM sqlite_master WHERE type='table' AND name<>'data'");
                          while (t && sqlite3_step(t.s) == SQLITE_ROW)
                              tables << QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(t.s, 0)));
                      }
                      for (const QByteArray &table : tables)
                          if (why_ = PagesUnsound(db, Quote(QString::fromUtf8(table))); !why_.isEmpty()) break;
                  }
              }
              sqlite3_close(db);
          })
    {
    }
    ~PageCheck() { result(); }
    PageCheck(const PageCheck &) = delete;
    PageCheck &operator=(const PageCheck &) = delete;
    // Waits for the check: "" when the pages are sound.
    QString result()
    {
        if (thread_.joinable()) thread_.join();
        return why_;
    }

private:
    QString why_;
    std::thread thread_;
};
} // namespace

SharedTable::SharedTable(QString path) : path_(std::move(path)) {}

SharedTable::~SharedTable()
{
    commit();
    closeDb();
}

bool SharedTable::openDb(QString *error, bool rows)
{
    damage_.clear();
    loaded_ = false;
    noFileIndex_.clear();
    if (!QFileInfo::exists(path_)) {
        if (error) *error = QStringLiteral("文件不存在");
        return false;
    }
    // Another workstation's lock (a long write) is waited for once, for the whole opening.
    BusyWait wait;
    db_ = OpenDb(path_, false, error, &wait);
    if (!db_) return false;
    fileId_ = FileIdentity(path_);
    if (const QString why = Soundness(db_, &fields_, false); !why.isEmpty()) {
        if (why == kBusyReason) return refuse(error, why);
        // No database at all, or damaged where the layout is kept: named as damaged.
        const QString damaged = QFileInfo(path_).size() <= kCheckedOpenBytes ? PagesUnsound(db_) : PagesUnsound(db_, "sqlite_master");
        return refuse(error, damaged.isEmpty() ? why : damaged);
    }
    // Files made before the change rows were kept get them now; a file that cannot be written
    // (read-only folder) is followed by whole reloads instead.
    {
        Stmt has(db_, "SELECT 1 FROM sqlite_master WHERE name='data_del'");
        tracked_ = has && sqlite3_step(has.s) == SQLITE_ROW;
    }
    if (!tracked_ && exec("BEGIN IMMEDIATE")) {
        const QByteArray epoch = "INSERT INTO epoch(v) SELECT " + QByteArray::number(NewEpoch()) + " WHERE NOT EXISTS(SELECT 1 FROM epoch);";
        tracked_ = Exec(db_, Sql(kTracking, "main") + epoch) && exec("COMMIT");
        if (!tracked_) exec("ROLLBACK");
    }
    rows_.reset(int(fields_.size()));
    rowids_ = {};
    indexes_.assign(size_t(fields_.size() + 1), Index{});
    if (rows && !loadWhole(error, wait)) return false;
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    return true;
}

bool SharedTable::loadWhole(QString *error, BusyWait &wait)
{
    // A damaged file is refused whole: never shown short, never written. Its pages are checked
    // beside the load.
    PageCheck pages(path_, QFileInfo(path_).size() <= kCheckedOpenBytes, &wait);
    const bool loaded = loadRows(db_, "main");
    if (const QString damaged = pages.result(); !damaged.isEmpty()) {
        markDamaged(damaged);
        return refuse(error, damaged);
    }
    if (!loaded) return refuse(error, damage_.isEmpty() ? kBusyReason : damage_);
#ifdef __GLIBC__
    // A large file's load filled the page caches of the load and of the check, freed now; their
    // pages go back rather than staying with the allocator (the check's thread has ended).
    if (QFileInfo(path_).size() > kTrimAfterBytes) malloc_trim(0);
#endif
    return true;
}

bool SharedTable::refuse(QString *error, const QString &why)
{
    if (error) *error = why;
    // A file still locked after the wait is not damaged: it is opened again at its next use.
    damage_ = why == kBusyReason ? QString() : why;
    loaded_ = false;
    closeDb();
    return false;
}

bool SharedTable::load(QString *why) const
{
    if (loaded_) return true;
    auto *self = const_cast<SharedTable *>(this);
    wantRows_ = true;
    if (!db_) { // refused or released: reopened with its rows at the next access
        if (why) *why = damage_;
        return false;
    }
    // Inside a write the rows are read through the connection that holds the lock, this write's
    // rows with the rest; a rollback takes them out again (resyncTouched).
    if (inAction_ || inTransaction_) {
        if (self->loadRows(wdb_ ? wdb_ : db_, wdb_ ? schema_ : QByteArray("main"))) {
            stampAhead_ = !touched_.empty();
            return true;
        }
        if (why) *why = damage_;
        ActionTransaction::Fail(QStringLiteral("数据文件已损坏，数据未能保存！\n%1").arg(FileName(path_)));
        return false;
    }
    // Another workstation's lock is waited for once, for the whole load.
    BusyWait wait;
    wait.install(db_);
    QString failure;
    const bool loaded = self->loadWhole(&failure, wait);
    if (db_) sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    if (loaded) return true;
    if (why) *why = failure;
    emit self->loadFailed(failure);
    return false;
}

void SharedTable::rowsNeeded() const
{
    refreshIfChanged();
    if (!loaded_) load();
}

void SharedTable::closeDb()
{
    if (wdb_ == db_) { dropStatements(); wdb_ = nullptr; }
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
    setInTransaction(false);
}

void SharedTable::markDamaged(const QString &why)
{
    damage_ = why;
    // The rows are gone from memory: the next look that reads the file loads it whole.
    reloadAtNextCheck();
    rows_.reset(int(fields_.size()));
    rowids_.clear();
    indexes_.assign(size_t(fields_.size() + 1), Index{});
    emit tableReset();
}

int SharedTable::positionOf(qint64 rowid) const
{
    const auto it = std::lower_bound(rowids_.begin(), rowids_.end(), rowid);
    return it != rowids_.end() && *it == rowid ? int(it - rowids_.begin()) : -1;
}

bool SharedTable::loadRows(sqlite3 *db, const QByteArray &schema)
{
    const int nf = int(fields_.size());
    // One snapshot for the rows and the change number they stand at, its lock taken before
    // memory is touched: a file another workstation holds locked leaves the rows as they were.
    const bool ownRead = sqlite3_get_autocommit(db);
    const bool own = db == db_ && ownRead;
    if (ownRead) Exec(db, "BEGIN");
    // Room for every row and some more (the next slips append without moving anything): rows
    // from the highest rowid; bytes at most the file's, as each cell takes no more here than
    // in the file's record (its length in no more bytes than the file's type code).
    qint64 expected = 0;
    {
        Stmt m(db, Sql("SELECT max(rowid) FROM $.data", schema));
        const int locked = m ? sqlite3_step(m.s) : sqlite3_errcode(db);
        if (locked == SQLITE_BUSY) {
            if (ownRead) Exec(db, "COMMIT");
            return false;
        }
        if (locked == SQLITE_ROW) expected = std::clamp<qint64>(sqlite3_column_int64(m.s, 0), 0, 1 << 26);
    }
    // The file is read page by page through a small cache: no memory map (its pages would count
    // as this program's memory while loading) and no large cache to fill with fresh pages.
    if (own) exec("PRAGMA cache_size=-256");
    qint64 epoch = 0, ver = 0;
    if (tracked_) ReadStamp(db, schema, &epoch, &ver);
    rows_.reset(nf);
    rowids_ = {};
    indexes_.assign(size_t(nf + 1), Index{});
    if (keepIndex_.size() != size_t(nf + 1)) keepIndex_.assign(size_t(nf + 1), false);
    if (nf > 0) keepIndex_[1] = true;
    const size_t room = size_t(expected + expected / 8 + 1024);
    rowids_.reserve(room);
    rows_.offsets.reserve(room);
    const qint64 fileBytes = QFileInfo(path_).size();
    rows_.pool.reserve(nf + fileBytes + fileBytes / 8 + 65536);
    // The indexes kept with every load, built when the rows are in (their buckets sized then).
    for (int c = 1; c <= nf; ++c)
        if (keepIndex_[size_t(c)]) indexes_[size_t(c)].next.reserve(room);
    Prefault prefault;
    constexpr qint64 kSample = 1024;
    std::vector<const char *> text(static_cast<size_t>(nf));
    std::vector<quint32> length(static_cast<size_t>(nf));
    int rc = SQLITE_ERROR;
    {
        Stmt st(db, Sql("SELECT rowid, * FROM $.data ORDER BY rowid", schema));
        while (st && (rc = sqlite3_step(st.s)) == SQLITE_ROW) {
            qsizetype need = 0;
            for (int c = 0; c < nf; ++c) {
                sqlite3_value *v = sqlite3_column_value(st.s, c + 1);
                text[size_t(c)] = reinterpret_cast<const char *>(sqlite3_value_text(v));
                length[size_t(c)] = text[size_t(c)] ? quint32(sqlite3_value_bytes(v)) : 0;
                need += LengthSize(length[size_t(c)]) + length[size_t(c)];
            }
            if (rowids_.size() == rowids_.capacity() || rows_.pool.size() + need > rows_.pool.capacity())
                prefault.stop(); // a buffer is about to move
            rowids_.push_back(sqlite3_column_int64(st.s, 0));
            if (need == nf) { // every cell empty: the shared empty row
                rows_.offsets.push_back(0);
            } else {
                char *d = rows_.grow(need);
                rows_.offsets.push_back(quint64(d - rows_.pool.constData()));
                for (int c = 0; c < nf; ++c) {
                    d = WriteLength(d, length[size_t(c)]);
                    std::memcpy(d, text[size_t(c)], length[size_t(c)]);
                    d += length[size_t(c)];
                }
            }
            if (qint64(rowids_.size()) == kSample && expected > 4 * kSample) {
                // The rest of the rows will take about what the first took a row.
                const qint64 left = rows_.pool.size() * (expected - kSample) / kSample;
                prefault.add(rows_.pool.constData() + rows_.pool.size(), size_t(std::min(left, rows_.pool.capacity() - rows_.pool.size())));
                prefault.add(rowids_.data() + kSample, size_t(expected - kSample) * sizeof(qint64));
                prefault.add(rows_.offsets.data() + kSample, size_t(expected - kSample) * sizeof(quint64));
                for (const Index &ix : indexes_)
                    if (ix.next.capacity()) prefault.add(ix.next.data(), size_t(expected) * sizeof(qint32));
                prefault.start();
            }
        }
    }
    prefault.stop();
    rows_.pool.trim();
    if (!tracked_ && db == db_)
        if (const qint64 v = DataVersion(db_); v >= 0) dataVersion_ = v;
    if (ownRead) Exec(db, "COMMIT");
    if (own) {
        sqlite3_db_release_memory(db_); // the pages read on the way
        exec("PRAGMA cache_size=-32768");
    }
    checkedGeneration_ = g_generation;
    if (rc != SQLITE_DONE) { // never shown short
        markDamaged(rc == SQLITE_BUSY ? kBusyReason : QStringLiteral("文件已损坏"));
        return false;
    }
    for (int c = 1; c <= nf; ++c)
        if (keepIndex_[size_t(c)]) ensureIndex(c);
    damage_.clear();
    seenEpoch_ = epoch;
    seenVer_ = ver;
    loaded_ = true;
    return true;
}

void SharedTable::insertRowAt(int pos, qint64 rowid, quint64 piece)
{
    rowids_.insert(rowids_.begin() + pos, rowid);
    rows_.offsets.insert(rows_.offsets.begin() + pos, piece);
    for (int col = 1; col <= rows_.fields; ++col) {
        Index &ix = indexes_[size_t(col)];
        if (!ix.valid) continue;
        ix.next.insert(ix.next.begin() + std::min<size_t>(size_t(pos), ix.next.size()), -1);
        indexInsert(col, pos);
    }
}

void SharedTable::eraseRows(int pos, int count)
{
    for (int col = 1; col <= rows_.fields; ++col) {
        Index &ix = indexes_[size_t(col)];
        if (!ix.valid) continue;
        for (int r = pos; r < pos + count && ix.valid; ++r) indexRemove(col, r);
        if (ix.valid) ix.next.erase(ix.next.begin() + pos, ix.next.begin() + pos + count);
    }
    rowids_.erase(rowids_.begin() + pos, rowids_.begin() + pos + count);
    rows_.erase(pos, count);
}

int SharedTable::fieldIndex(const QString &name) const
{
    for (int i = 0; i < fields_.size(); ++i)
        if (fields_[i].name == name) return i + 1;
    return 0;
}

int SharedTable::rowCount() const
{
    rowsNeeded();
    return int(rowids_.size());
}

QString SharedTable::cell(int row, int col) const
{
    rowsNeeded();
    if (row < 1 || col < 1 || row > int(rowids_.size()) || col > rows_.fields) return QString();
    const QByteArrayView v = rows_.cell(row - 1, col - 1);
    return QString::fromUtf8(v.data(), v.size());
}

} // namespace orv

