// Finding rows by key. In memory: the per-column index of a loaded table, hash buckets of rowid
// chains kept in row order, built for a column at its first look-up (and with every load
// after), kept up to date by each row written, and findFirst over it. In the file, for a table
// whose rows are not read in: the rows of a key read through the file's SQLite index on the
// column (made with the file), or by a scan while a file without one gets it off this thread;
// outside writes, until the index is known to be there, on another thread while the windows
// keep painting.
#include "platform/store/RecordStore.h"
#include "platform/store/StoreInternal.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <functional>
#include <future>
#include <limits>
#include <thread>
#include <utility>

namespace orv {

using namespace store_internal;

namespace {
// Rowids an index can hold.
bool Indexable(qint64 id) { return id >= 0 && id <= std::numeric_limits<qint32>::max(); }

// The row a statement "SELECT rowid, * ..." stands on.
SharedTable::KeyHit HitOf(sqlite3_stmt *st, int fields)
{
    SharedTable::KeyHit hit{sqlite3_column_int64(st, 0), 0, {}};
    hit.cells.reserve(fields);
    for (int c = 1; c <= fields; ++c)
        hit.cells << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, c)), sqlite3_column_bytes(st, c));
    return hit;
}

// SQLITE_ROW when the file has its index on the key column, SQLITE_DONE when not, else the error.
int FindFileIndex(sqlite3 *db, const QByteArray &schema, int col)
{
    Stmt has(db, Sql("SELECT 1 FROM $.sqlite_master WHERE type='index' AND name='" + KeyIndexName(col) + "'", schema));
    return has ? sqlite3_step(has.s) : sqlite3_errcode(db);
}

std::function<void()> g_keepPainting;
// How often the windows are painted while a scan runs aside.
constexpr auto kPaintEvery = std::chrono::milliseconds(15);
} // namespace

void RecordStore::SetKeepPainting(std::function<void()> paint) { g_keepPainting = std::move(paint); }

quint64 SharedTable::hashOf(QByteArrayView v)
{
    quint64 h = 1469598103934665603ULL;
    for (char ch : v) { h ^= uchar(ch); h *= 1099511628211ULL; }
    return h;
}

void SharedTable::invalidateIndexes() const
{
    for (Index &ix : indexes_) ix = Index{};
}

void SharedTable::ensureIndex(int col) const
{
    if (keepIndex_.size() != size_t(rows_.fields + 1)) keepIndex_.assign(size_t(rows_.fields + 1), false);
    keepIndex_[size_t(col)] = true;
    Index &ix = indexes_[size_t(col)];
    if (ix.valid) return;
    const size_t n = rowids_.size();
    if (n && (!Indexable(rowids_.front()) || !Indexable(rowids_.back()))) return; // searched by scanning
    // Each row's hash first (parked in next[]), counted into a bitmap to estimate the distinct
    // keys: buckets follow the keys, not the rows (a slip number spans a slip's lines).
    ix.next.reserve(n + n / 8 + 1024);
    ix.next.resize(n);
    size_t bits = 1024;
    while (bits < n) bits <<= 1;
    std::vector<quint64> seen(bits / 64);
    for (size_t r = 0; r < n; ++r) {
        const quint64 h = hashOf(rows_.cell(int(r), col - 1));
        ix.next[r] = qint32(quint32(h));
        const size_t bit = size_t(h >> 40) & (bits - 1);
        seen[bit / 64] |= quint64(1) << (bit % 64);
    }
    size_t zero = 0;
    for (quint64 w : seen) zero += size_t(64 - std::popcount(w));
    // Linear counting; every bit set means at least as many keys as bits.
    const double keys = zero ? -double(bits) * std::log(double(zero) / double(bits)) : double(bits);
    seen = {};
    size_t buckets = 1024;
    while (buckets < size_t(keys * 4) && buckets < n) buckets <<= 1;
    ix.mask = buckets - 1;
    ix.head.assign(buckets, -1);
    ix.tail.assign(buckets, -1); // the chain's last row while building, its rowid after
    ix.rowLimit = std::max(n, buckets) * 3 / 2;
    for (size_t r = 0; r < n; ++r) { // rows in order: each goes to its chain's end
        const size_t b = size_t(quint32(ix.next[r])) & ix.mask;
        ix.next[r] = -1;
        const qint32 id = qint32(rowids_[r]);
        if (ix.tail[b] < 0) ix.head[b] = id;
        else ix.next[size_t(ix.tail[b])] = id;
        ix.tail[b] = qint32(r);
    }
    for (qint32 &t : ix.tail)
        if (t >= 0) t = qint32(rowids_[size_t(t)]);
    ix.valid = true;
}

void SharedTable::indexInsert(int col, int r) const
{
    Index &ix = indexes_[size_t(col)];
    const qint64 wide = rowids_[size_t(r)];
    if (rowids_.size() > ix.rowLimit || !Indexable(wide)) { ix.valid = false; return; } // rebuilt on next use
    if (ix.next.size() < rowids_.size()) ix.next.resize(rowids_.size(), -1);
    const qint32 id = qint32(wide);
    const size_t b = hashOf(rows_.cell(r, col - 1)) & ix.mask;
    qint32 &head = ix.head[b];
    qint32 &tail = ix.tail[b];
    if (head < 0) { head = tail = id; ix.next[size_t(r)] = -1; return; }
    if (id > tail) { ix.next[size_t(positionOf(tail))] = id; ix.next[size_t(r)] = -1; tail = id; return; }
    if (id < head) { ix.next[size_t(r)] = head; head = id; return; }
    int p = positionOf(head);
    while (ix.next[size_t(p)] >= 0 && ix.next[size_t(p)] < id) p = positionOf(ix.next[size_t(p)]);
    ix.next[size_t(r)] = ix.next[size_t(p)];
    ix.next[size_t(p)] = id;
}

void SharedTable::indexRemove(int col, int r) const
{
    Index &ix = indexes_[size_t(col)];
    const qint64 id = rowids_[size_t(r)];
    const size_t b = hashOf(rows_.cell(r, col - 1)) & ix.mask;
    int prev = -1;
    for (qint64 p = ix.head[b]; p >= 0;) {
        const int pos = positionOf(p);
        if (pos < 0) { ix.valid = false; return; }
        if (p != id) { prev = pos; p = ix.next[size_t(pos)]; continue; }
        const qint32 nx = ix.next[size_t(pos)];
        if (prev < 0) ix.head[b] = nx; else ix.next[size_t(prev)] = nx;
        if (ix.tail[b] == id) ix.tail[b] = prev < 0 ? -1 : qint32(rowids_[size_t(prev)]);
        ix.next[size_t(pos)] = -1;
        return;
    }
}

int SharedTable::findFirst(int col, const QString &key, int fromRow) const
{
    rowsNeeded();
    if (col < 1 || col > rows_.fields) return 0;
    ensureIndex(col);
    const Index &ix = indexes_[size_t(col)];
    const QByteArray k = key.toUtf8();
    const QByteArrayView kv(k);
    if (!ix.valid) { // index could not be kept: plain scan
        for (int r = std::max(fromRow, 1) - 1; r < int(rowids_.size()); ++r)
            if (rows_.cell(r, col - 1) == kv) return r + 1;
        return 0;
    }
    // Chains are in row order: when the row just before fromRow holds the key, it is in this
    // chain and the walk goes on from its successor (a walk over all matches stays linear).
    const int before = fromRow - 2;
    qint64 p = (before >= 0 && before < int(rowids_.size()) && rows_.cell(before, col - 1) == kv)
                   ? ix.next[size_t(before)]
                   : ix.head[hashOf(kv) & ix.mask];
    const qint64 fromId = fromRow >= 1 && fromRow <= int(rowids_.size()) ? rowids_[size_t(fromRow - 1)] : fromRow < 1 ? 0 : -1;
    if (fromId < 0) return 0;
    for (; p >= 0;) {
        const int pos = positionOf(p);
        if (pos < 0) return 0;
        if (p >= fromId && rows_.cell(pos, col - 1) == kv) return pos + 1;
        p = ix.next[size_t(pos)];
    }
    return 0;
}

std::vector<SharedTable::KeyHit> SharedTable::rowsWhere(int col, const QString &key, bool *ok) const
{
    refreshIfChanged();
    std::vector<KeyHit> out;
    if (ok) *ok = true;
    if (col < 1 || col > int(fields_.size())) return out;
    if (!loaded_ && db_) {
        const bool read = readKeyRows(col, key, &out, nullptr);
        if (ok) *ok = read;
        return out;
    }
    if (ok && behindGeneration_ == g_generation) { // the rows in memory may be behind the file
        *ok = false;
        if (std::exchange(behindToldGeneration_, g_generation) != g_generation) report(QStringLiteral("读取"), {SQLITE_BUSY, {}});
        return out;
    }
    for (int r = findFirst(col, key); r > 0; r = findFirst(col, key, r + 1)) out.push_back({rowids_[size_t(r - 1)], r, {}});
    return out;
}

int SharedTable::rowOf(qint64 id) const
{
    rowsNeeded();
    return positionOf(id) + 1;
}

qint64 SharedTable::rowIdAt(int row) const
{
    rowsNeeded();
    return row >= 1 && row <= int(rowids_.size()) ? rowids_[size_t(row - 1)] : 0;
}

bool SharedTable::readKeyRows(int col, const QString &key, std::vector<KeyHit> *hits, std::vector<qint64> *ids) const
{
    // Inside a write, through the connection that holds the lock (this write's rows included).
    const bool writing = inAction_ || inTransaction_;
    sqlite3 *db = writing && wdb_ ? wdb_ : db_;
    const QByteArray schema = writing && wdb_ ? schema_ : QByteArray("main");
    // A file without the index (an older copy, another workstation's) is answered by a scan now
    // and gets its index where no user waits; every writer keeps it up after.
    if (fileIndexKnown_.size() != size_t(fields_.size() + 1)) fileIndexKnown_.assign(size_t(fields_.size() + 1), false);
    if (!fileIndexKnown_[size_t(col)]) {
        // Outside writes, read on another thread until the index is known there: a scan of a file
        // without it leaves the windows painting.
        bool opened = false;
        if (!writing && hits && !ids) {
            const bool read = readKeyRowsAside(col, key, hits, &opened);
            if (opened) return read;
        }
        if (FindFileIndex(db, schema, col) == SQLITE_ROW) fileIndexKnown_[size_t(col)] = true;
        else background::RequestKeyIndex(path_, col, fields_[col - 1].name.toUtf8());
    }
    const QByteArray sql = ids ? "SELECT rowid FROM $.data WHERE " : "SELECT rowid, * FROM $.data WHERE ";
    Stmt st(db, Sql(sql + Quote(fields_[col - 1].name) + "=? ORDER BY rowid", schema));
    const QByteArray k = key.toUtf8();
    if (st) sqlite3_bind_text(st.s, 1, k.constData(), int(k.size()), SQLITE_STATIC);
    const int nf = int(fields_.size());
    int rc = st ? SQLITE_ROW : SQLITE_ERROR;
    while (st && (rc = sqlite3_step(st.s)) == SQLITE_ROW) {
        if (ids) ids->push_back(sqlite3_column_int64(st.s, 0));
        else hits->push_back(HitOf(st.s, nf));
    }
    if (rc == SQLITE_DONE) return true;
    // Never answered short.
    fail(QStringLiteral("读取"));
    if (hits) hits->clear();
    if (ids) ids->clear();
    return false;
}

bool SharedTable::readKeyRowsAside(int col, const QString &key, std::vector<KeyHit> *hits, bool *opened) const
{
    // The statement is made here; the other thread touches nothing of this table.
    const QByteArray field = fields_[col - 1].name.toUtf8();
    const QByteArray sql = "SELECT rowid, * FROM data WHERE " + Quote(fields_[col - 1].name) + "=? ORDER BY rowid";
    const QByteArray k = key.toUtf8();
    const QString path = path_;
    const int nf = int(fields_.size());
    struct Answer {
        bool opened = false;
        bool indexed = false;
        Failure failure; // code 0 when every row was read
        std::vector<KeyHit> hits;
    };
    std::packaged_task<Answer()> read([&] {
        Answer a;
        // Its statements share the click's wait for other workstations' locks.
        sqlite3 *db = OpenDb(path, false, nullptr);
        if (!db) return a;
        a.opened = true;
        Exec(db, "PRAGMA cache_size=-256"); // a scan reads through a small cache, as a load reads
        int rc = FindFileIndex(db, "main", col);
        a.indexed = rc == SQLITE_ROW;
        if (rc == SQLITE_DONE) background::RequestKeyIndex(path, col, field);
        if (rc == SQLITE_ROW || rc == SQLITE_DONE) {
            Stmt st(db, sql);
            if (st) sqlite3_bind_text(st.s, 1, k.constData(), int(k.size()), SQLITE_STATIC);
            while (st && (rc = sqlite3_step(st.s)) == SQLITE_ROW) a.hits.push_back(HitOf(st.s, nf));
        }
        if (rc != SQLITE_DONE) a.failure = {sqlite3_errcode(db), QString::fromUtf8(sqlite3_errmsg(db))};
        sqlite3_close(db);
        return a;
    });
    std::future<Answer> answer = read.get_future();
    std::thread worker(std::move(read));
    // While no write of this process is open (none is committed from a timer meanwhile), the
    // windows paint; user input waits until the answer is in.
    const bool mainThread = OnMainThread();
    while (answer.wait_for(kPaintEvery) != std::future_status::ready)
        if (g_keepPainting && mainThread && g_openTransactions == 0 && !ActionTransaction::Active()) g_keepPainting();
    worker.join();
    Answer a = answer.get();
    *opened = a.opened;
    if (!a.opened) return false;
    if (a.indexed) fileIndexKnown_[size_t(col)] = true;
    if (a.failure.code == 0) {
        *hits = std::move(a.hits);
        return true;
    }
    // Never answered short.
    report(QStringLiteral("读取"), a.failure);
    hits->clear();
    return false;
}

} // namespace orv
