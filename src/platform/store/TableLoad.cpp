// Opening a table's file and reading it whole: the layout and page checks (the rows' pages by the
// load itself, the other b-trees walked before it), the load of every row into the pool (of
// several files at once on threads of their own, with the progress of a long reading), and the
// rows as callers read them (row count, cells, a pass over every row: from memory, or for a
// table not read yet straight over its file, checked alike).
#include "platform/store/RecordStore.h"
#include "platform/store/StoreInternal.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace orv {

using namespace store_internal;

namespace {
// A file refused for its layout is checked for damage: every page of a file up to this size,
// where its layout is kept in a larger one.
constexpr qint64 kCheckedOpenBytes = qint64(64) << 20;
// After the load of a file larger than this, freed memory goes back to the system.
constexpr qint64 kTrimAfterBytes = qint64(4) << 20;
// Files read together that are smaller than this are read one after the other on the main
// thread: a thread of its own would cost more than it saves.
constexpr qint64 kOwnThreadBytes = qint64(4) << 20;

// Why a b-tree of the file other than the rows is damaged, "" when every one is sound: the other
// tables each by SQLite's quick check (with their indexes), the indexes of the rows by reading
// every entry. The rows' own pages are read, and checked alike, by the load. A file whose pages
// were all checked in this run (its page check off the user's thread) needs none of it.
QString TreesUnsound(sqlite3 *db)
{
    QList<QByteArray> checks;
    {
        Stmt m(db, "SELECT type, name, sql FROM sqlite_master WHERE type IN ('table','index') AND tbl_name<>'sqlite_sequence'"
                   " AND (type='table' AND name<>'data' OR type='index' AND tbl_name='data')");
        if (!m) return sqlite3_errcode(db) == SQLITE_BUSY ? kBusyReason : QStringLiteral("文件已损坏");
        int rc;
        while ((rc = sqlite3_step(m.s)) == SQLITE_ROW) {
            const QString name = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(m.s, 1)));
            if (qstrcmp(reinterpret_cast<const char *>(sqlite3_column_text(m.s, 0)), "table") == 0) {
                checks << "PRAGMA quick_check(" + Quote(name) + ")";
                continue;
            }
            // An index of the rows: its key read from every entry (each cell checked as read).
            Stmt info(db, "PRAGMA index_info(" + Quote(name) + ")");
            if (!info || sqlite3_step(info.s) != SQLITE_ROW) return QStringLiteral("文件已损坏");
            const QByteArray key = Quote(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(info.s, 2))));
            checks << "SELECT sum(length(" + key + ")) FROM data INDEXED BY " + Quote(name) + " WHERE " + key + " IS NOT NULL";
        }
        if (rc != SQLITE_DONE) return rc == SQLITE_BUSY ? kBusyReason : QStringLiteral("文件已损坏");
    }
    for (const QByteArray &sql : checks) {
        Stmt c(db, sql);
        const int rc = c ? sqlite3_step(c.s) : sqlite3_errcode(db);
        if (rc != SQLITE_ROW) return rc == SQLITE_BUSY ? kBusyReason : QStringLiteral("文件已损坏");
        if (sql.startsWith("PRAGMA") && qstrcmp(reinterpret_cast<const char *>(sqlite3_column_text(c.s, 0)), "ok") != 0)
            return QStringLiteral("文件已损坏");
    }
    return QString();
}

std::function<void(int)> g_loadProgress;
int g_loadProgressAfterMs = 300;
std::atomic<qint64> g_rowsExpected{0}, g_rowsRead{0};
std::atomic<int> g_loadsRunning{0};
QElapsedTimer g_readingSince, g_shownAt; // main thread
bool g_shown = false;                    // main thread

// The progress of the readings running on other threads, shown from this one until they end.
void ShowProgressWhile(const std::atomic<int> &running)
{
    while (running > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        load_meter::show();
    }
}
} // namespace

bool store_internal::OnMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && app->thread() == QThread::currentThread();
}

namespace store_internal::load_meter {
void begin(qint64 expectedRows)
{
    g_rowsExpected += std::max<qint64>(expectedRows, 1);
    ++g_loadsRunning;
}
void advance(qint64 rows) { g_rowsRead += rows; }
void end(qint64 expectedRows, qint64 rowsRead)
{
    g_rowsExpected -= std::max<qint64>(expectedRows, 1);
    g_rowsRead -= rowsRead;
    --g_loadsRunning;
}
void show()
{
    if (!g_loadProgress || !OnMainThread()) return;
    if (g_loadsRunning == 0) {
        g_readingSince.invalidate();
        if (std::exchange(g_shown, false)) g_loadProgress(100);
        return;
    }
    if (!g_readingSince.isValid()) g_readingSince.start();
    if (g_readingSince.elapsed() < g_loadProgressAfterMs || (g_shown && g_shownAt.elapsed() < 50)) return;
    const qint64 expected = g_rowsExpected, read = g_rowsRead;
    g_shown = true;
    g_shownAt.start();
    g_loadProgress(int(std::clamp<qint64>(100 * read / std::max<qint64>(expected, 1), 0, 99)));
}
} // namespace store_internal::load_meter

void RecordStore::SetLoadProgress(std::function<void(int)> progress, int afterMs)
{
    g_loadProgress = std::move(progress);
    g_loadProgressAfterMs = afterMs;
    g_shown = false;
    g_readingSince.invalidate();
}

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
    fileIndexKnown_.assign(size_t(fields_.size() + 1), false);
    // A file read whole when opened (the small files of the login) has its key column indexed
    // with every load; a history read at its first use only the columns looked up.
    if (rows && !fields_.isEmpty()) {
        if (keepIndex_.size() != size_t(fields_.size() + 1)) keepIndex_.assign(size_t(fields_.size() + 1), false);
        keepIndex_[1] = true;
    }
    if (rows && !loadWhole(error, wait)) return false;
    WaitPerUserAction(db_);
    return true;
}

bool SharedTable::loadWhole(QString *error, BusyWait &)
{
    // A damaged file is refused whole: never shown short, never written. Every page is checked:
    // the rows' by the load as it reads them, the other b-trees' before it, unless the file's page
    // check of this run has passed or is under way (its answer is then awaited after the rows).
    // (Another workstation's lock is waited for by the connection's busy handler, the opening's wait.)
    using background::Verdict;
    const Verdict before = background::CheckOf(path_, db_, false);
    if (before.state == Verdict::Damaged) {
        markDamaged(before.why);
        return refuse(error, before.why);
    }
    const bool awaited = before.state == Verdict::Pending;
    if (before.state != Verdict::Sound && !awaited)
        if (const QString why = TreesUnsound(db_); !why.isEmpty()) {
            if (why != kBusyReason) markDamaged(why);
            return refuse(error, why);
        }
    const bool cellChecks = before.state != Verdict::Sound;
    if (cellChecks) exec("PRAGMA cell_size_check=ON");
    const bool loaded = loadRows(db_, "main");
    if (cellChecks) exec("PRAGMA cell_size_check=OFF");
    if (!loaded) return refuse(error, damage_.isEmpty() ? kBusyReason : damage_);
    if (awaited) {
        const Verdict after = background::CheckOf(path_, db_, true);
        QString why = after.state == Verdict::Damaged ? after.why : after.state == Verdict::Sound ? QString() : TreesUnsound(db_);
        if (!why.isEmpty()) {
            if (why != kBusyReason) markDamaged(why);
            return refuse(error, why);
        }
    }
#ifdef __GLIBC__
    // A large file's load filled the page cache of the load, freed now; its pages go back rather
    // than staying with the allocator.
    if (QFileInfo(path_).size() > kTrimAfterBytes) malloc_trim(0);
#endif
    return true;
}

void SharedTable::LoadTogether(const std::vector<const SharedTable *> &tables)
{
    // Those inside a write are read through the write's connection at their first access.
    std::vector<SharedTable *> reading;
    for (const SharedTable *t : tables) {
        t->refreshIfChanged();
        if (!t->loaded_ && t->db_ && !t->inAction_ && !t->inTransaction_) reading.push_back(const_cast<SharedTable *>(t));
    }
    if (reading.size() < 2) {
        for (SharedTable *t : reading) t->load();
        return;
    }
    // The loads share no state: each table reads its own file on its own connection. What they
    // would say on the way (a damaged file's reset) is said here afterwards, on this thread.
    std::vector<QString> failure(reading.size());
    std::vector<char> loaded(reading.size(), 0);
    std::vector<std::unique_ptr<BusyWait>> waits;
    for (SharedTable *t : reading) {
        t->wantRows_ = true;
        t->blockSignals(true);
        waits.push_back(std::make_unique<BusyWait>());
        waits.back()->install(t->db_);
    }
    auto read = [&](size_t i) { loaded[i] = reading[i]->loadWhole(&failure[i], *waits[i]); };
    std::vector<std::thread> threads;
    std::atomic<int> running{0};
    std::vector<size_t> here;
    for (size_t i = 0; i < reading.size(); ++i) {
        if (here.empty() || QFileInfo(reading[i]->path_).size() < kOwnThreadBytes) {
            here.push_back(i);
            continue;
        }
        ++running;
        threads.emplace_back([&read, &running, i] {
            read(i);
            --running;
        });
    }
    for (size_t i : here) read(i);
    ShowProgressWhile(running);
    for (std::thread &t : threads) t.join();
    load_meter::show();
    for (size_t i = 0; i < reading.size(); ++i) {
        SharedTable *t = reading[i];
        t->blockSignals(false);
        if (t->db_) WaitPerUserAction(t->db_);
        if (loaded[i]) continue;
        if (!t->damage_.isEmpty()) emit t->tableReset();
        emit t->loadFailed(failure[i]);
    }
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
    if (db_) WaitPerUserAction(db_);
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
    const size_t room = size_t(expected + expected / 8 + 1024);
    rowids_.reserve(room);
    rows_.offsets.reserve(room);
    const qint64 fileBytes = QFileInfo(path_).size();
    rows_.pool.reserve(nf + fileBytes + fileBytes / 8 + 65536);
    // The indexes kept with every load, built when the rows are in (their buckets sized then).
    for (int c = 1; c <= nf; ++c)
        if (keepIndex_[size_t(c)]) indexes_[size_t(c)].next.reserve(room);
    Prefault prefault;
    load_meter::begin(expected);
    qint64 metered = 0; // rows counted into the meter
    constexpr qint64 kSample = 1024;
    const bool utf8 = TextIsUtf8(db);
    std::vector<const char *> text(static_cast<size_t>(nf));
    std::vector<quint32> length(static_cast<size_t>(nf));
    // One row: values[0] its rowid, then its cells.
    RowTaker taker([&](sqlite3_value **values) {
        qsizetype need = 0;
        for (int c = 0; c < nf; ++c) {
            const QByteArrayView cell = CellBytes(values[c + 1], utf8);
            text[size_t(c)] = cell.data();
            length[size_t(c)] = quint32(cell.size());
            need += LengthSize(length[size_t(c)]) + length[size_t(c)];
        }
        if (rowids_.size() == rowids_.capacity() || rows_.pool.size() + need > rows_.pool.capacity())
            prefault.stop(); // a buffer is about to move
        rowids_.push_back(sqlite3_value_int64(values[0]));
        if ((rowids_.size() & 4095) == 0) {
            load_meter::advance(qint64(rowids_.size()) - metered);
            metered = qint64(rowids_.size());
            load_meter::show();
        }
        if (need == nf) { // every cell empty: the shared empty row
            rows_.offsets.push_back(0);
        } else {
            char *d = rows_.grow(need);
            rows_.offsets.push_back(quint64(d - rows_.pool.constData()));
            for (int c = 0; c < nf; ++c) {
                d = WriteLength(d, length[size_t(c)]);
                d = CopyCell(d, text[size_t(c)], length[size_t(c)]);
            }
        }
        if (qint64(rowids_.size()) == kSample && expected > 4 * kSample) {
            // The rest of the rows will take about what the first took a row. Large pages of the
            // pool are faulted by the loop itself: few, each zeroed on this core just before it
            // is written (zeroed by another thread, its lines would have to come back here).
            const qint64 left = rows_.pool.size() * (expected - kSample) / kSample;
            if (!TakesLargePages(size_t(rows_.pool.capacity())))
                prefault.add(rows_.pool.constData() + rows_.pool.size(), size_t(std::min(left, rows_.pool.capacity() - rows_.pool.size())));
            prefault.add(rowids_.data() + kSample, size_t(expected - kSample) * sizeof(qint64));
            prefault.add(rows_.offsets.data() + kSample, size_t(expected - kSample) * sizeof(quint64));
            for (const Index &ix : indexes_)
                if (ix.next.capacity()) prefault.add(ix.next.data(), size_t(expected) * sizeof(qint32));
            prefault.start();
        }
    });
    int rc = SQLITE_ERROR;
    {
        // The rows are handed over inside SQLite's loop; a file wider than one call takes is read
        // by its columns.
        const QByteArray takeRow = RowTaker::TakeRowSql(db, fields_);
        Stmt st(db, "SELECT " + (takeRow.isEmpty() ? QByteArray("rowid, *") : takeRow) + Sql(" FROM $.data ORDER BY rowid", schema));
        if (st && !takeRow.isEmpty()) {
            if (taker.bind(st.s))
                while ((rc = sqlite3_step(st.s)) == SQLITE_ROW) {}
        } else if (st) {
            std::vector<sqlite3_value *> values(size_t(nf + 1));
            while ((rc = sqlite3_step(st.s)) == SQLITE_ROW) {
                for (int c = 0; c <= nf; ++c) values[size_t(c)] = sqlite3_column_value(st.s, c);
                if (!taker.take(values.data())) {
                    rc = SQLITE_NOMEM;
                    break;
                }
            }
        }
    }
    prefault.stop();
    // The rows come as SQLite reads the table, in rowid order; should a plan read them otherwise,
    // they are put in that order here.
    if (rc == SQLITE_DONE && !std::is_sorted(rowids_.begin(), rowids_.end())) {
        std::vector<std::pair<qint64, quint64>> byRowid(rowids_.size());
        for (size_t i = 0; i < byRowid.size(); ++i) byRowid[i] = {rowids_[i], rows_.offsets[i]};
        std::sort(byRowid.begin(), byRowid.end());
        for (size_t i = 0; i < byRowid.size(); ++i) std::tie(rowids_[i], rows_.offsets[i]) = byRowid[i];
    }
    load_meter::end(expected, metered);
    load_meter::show();
    rows_.pool.trim();
    if (!tracked_ && db == db_)
        if (const qint64 v = DataVersion(db_); v >= 0) dataVersion_ = v;
    if (ownRead) Exec(db, "COMMIT");
    if (own) {
        sqlite3_db_release_memory(db_); // the pages read on the way
        exec("PRAGMA cache_size=-32768");
    }
    checkedGeneration_ = g_generation;
    taker.rethrow();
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

bool SharedTable::forEachRow(const std::vector<int> &columns, const std::function<void(int, const QByteArrayView *)> &fn) const
{
    refreshIfChanged();
    if (passesFromFile()) {
        QString why;
        if (streamRows(columns, fn, &why)) return true;
        streamFailed(why);
        return false;
    }
    if (!loaded_ && !load()) return false;
    passRows(columns, fn);
    return true;
}

bool SharedTable::ForEachRowTogether(const std::vector<const SharedTable *> &tables, const std::vector<int> &columns,
                                     const std::function<void(size_t, int, const QByteArrayView *)> &fn)
{
    // Every table's news is taken in here, and the rows of those that cannot be passed from their
    // file (inside a write) are read in; the passes only read.
    const size_t n = tables.size();
    std::vector<char> fromFile(n, 0), usable(n, 1), read(n, 1);
    std::vector<QString> why(n);
    for (size_t i = 0; i < n; ++i) {
        tables[i]->refreshIfChanged();
        fromFile[i] = tables[i]->passesFromFile();
        if (!fromFile[i] && !tables[i]->loaded_) usable[i] = tables[i]->load();
    }
    auto pass = [&](size_t i) {
        if (!usable[i]) return;
        auto each = [&fn, i](int r, const QByteArrayView *c) { fn(i, r, c); };
        if (fromFile[i]) read[i] = tables[i]->streamRows(columns, each, &why[i]);
        else tables[i]->passRows(columns, each);
    };
    std::vector<std::thread> threads;
    std::atomic<int> running{0};
    for (size_t i = 1; i < n; ++i) {
        ++running;
        threads.emplace_back([&pass, &running, i] {
            pass(i);
            --running;
        });
    }
    if (n > 0) pass(0);
    ShowProgressWhile(running);
    for (std::thread &t : threads) t.join();
    load_meter::show();
    bool whole = true;
    for (size_t i = 0; i < n; ++i) {
        if (!read[i]) tables[i]->streamFailed(why[i]);
        whole = whole && usable[i] && read[i];
    }
    return whole;
}

qint64 SharedTable::expectedRows() const
{
    if (loaded_ || !db_) return qint64(rowids_.size());
    Stmt m(db_, "SELECT max(rowid) FROM data");
    return m && sqlite3_step(m.s) == SQLITE_ROW ? std::max<qint64>(sqlite3_column_int64(m.s, 0), 0) : 0;
}

bool SharedTable::streamRows(const std::vector<int> &columns, const std::function<void(int, const QByteArrayView *)> &fn,
                             QString *why) const
{
    // Another workstation's lock is waited for once, for the whole pass.
    BusyWait wait;
    wait.install(db_);
    const auto finish = [this, why](const QString &failure) {
        WaitPerUserAction(db_);
        *why = failure;
        return failure.isEmpty();
    };
    // Checked as a load checks the file: the other b-trees first (or the file's page check of this
    // run, awaited after the pass when under way), the rows' pages as read.
    using background::Verdict;
    const Verdict before = background::CheckOf(path_, db_, false);
    if (before.state == Verdict::Damaged) return finish(before.why);
    const bool awaited = before.state == Verdict::Pending;
    if (before.state != Verdict::Sound && !awaited)
        if (const QString unsound = TreesUnsound(db_); !unsound.isEmpty()) return finish(unsound);
    const bool cellChecks = before.state != Verdict::Sound;
    // The statement reads the chosen columns only: each once, in field order.
    const int nf = int(fields_.size());
    std::vector<int> wanted;
    for (int c : columns)
        if (c >= 1 && c <= nf) wanted.push_back(c);
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    QByteArray sql = "SELECT rowid";
    for (int c : wanted) sql += ", " + Quote(fields_[c - 1].name);
    sql += " FROM data ORDER BY rowid";
    std::vector<int> place(columns.size(), -1); // the statement's column of each chosen one
    for (size_t i = 0; i < columns.size(); ++i) {
        const auto at = std::lower_bound(wanted.begin(), wanted.end(), columns[i]);
        if (at != wanted.end() && *at == columns[i]) place[i] = int(at - wanted.begin()) + 1;
    }
    // Through a small cache, as a load reads (no page of the file kept as this program's memory).
    Exec(db_, cellChecks ? "PRAGMA cache_size=-256; PRAGMA cell_size_check=ON; BEGIN" : "PRAGMA cache_size=-256; BEGIN");
    qint64 expected = 0;
    int rc = SQLITE_ERROR;
    const bool utf8 = TextIsUtf8(db_);
    {
        Stmt m(db_, "SELECT max(rowid) FROM data");
        rc = m ? sqlite3_step(m.s) : sqlite3_errcode(db_);
        if (rc == SQLITE_ROW) expected = std::clamp<qint64>(sqlite3_column_int64(m.s, 0), 0, 1 << 26);
    }
    load_meter::begin(expected);
    qint64 passed = 0, metered = 0;
    if (rc == SQLITE_ROW) {
        std::vector<QByteArrayView> cells(columns.size());
        Stmt st(db_, sql);
        while (st && (rc = sqlite3_step(st.s)) == SQLITE_ROW) {
            for (size_t i = 0; i < columns.size(); ++i)
                cells[i] = place[i] > 0 ? CellBytes(sqlite3_column_value(st.s, place[i]), utf8) : QByteArrayView();
            fn(int(++passed), cells.data());
            if ((passed & 4095) == 0) {
                load_meter::advance(passed - metered);
                metered = passed;
                load_meter::show();
            }
        }
        if (!st) rc = sqlite3_errcode(db_);
    }
    if (!sqlite3_get_autocommit(db_)) Exec(db_, "COMMIT");
    Exec(db_, "PRAGMA cell_size_check=OFF; PRAGMA cache_size=-32768");
    sqlite3_db_release_memory(db_);
    load_meter::end(expected, metered);
    load_meter::show();
    if (rc == SQLITE_DONE && awaited) {
        const Verdict after = background::CheckOf(path_, db_, true);
        return finish(after.state == Verdict::Damaged ? after.why : after.state == Verdict::Sound ? QString() : TreesUnsound(db_));
    }
    if (rc == SQLITE_DONE) return finish(QString());
    return finish(rc == SQLITE_BUSY ? kBusyReason : QStringLiteral("文件已损坏"));
}

void SharedTable::streamFailed(const QString &why) const
{
    auto *self = const_cast<SharedTable *>(this);
    if (why != kBusyReason) self->markDamaged(why);
    self->refuse(nullptr, why);
    emit self->loadFailed(why);
}

void SharedTable::passRows(const std::vector<int> &columns, const std::function<void(int, const QByteArrayView *)> &fn) const
{
    const int nf = rows_.fields;
    int last = 0; // the cells of a row are read up to the last one asked for
    for (int c : columns) last = std::max(last, std::min(c, nf));
    std::vector<QByteArrayView> all(size_t(last) + 1), chosen(columns.size());
    for (int r = 0, n = int(rowids_.size()); r < n; ++r) {
        const char *p = rows_.pool.constData() + rows_.offsets[size_t(r)];
        for (int c = 1; c <= last; ++c) {
            const quint32 len = ReadLength(p);
            all[size_t(c)] = QByteArrayView(p, len);
            p += len;
        }
        for (size_t i = 0; i < columns.size(); ++i) chosen[i] = columns[i] >= 1 && columns[i] <= last ? all[size_t(columns[i])] : QByteArrayView();
        fn(r + 1, chosen.data());
    }
}

} // namespace orv
