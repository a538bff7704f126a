/*
 * Keeps SQLite record files in memory, one SharedTable per canonical path, found through a
 * registry of weak pointers. Each file has a fields table (position, name, kind) and a data table
 * of text columns; loadRows copies every row into per-column byte pools, and reads are answered
 * from memory. Before reads and writes, refreshIfChanged checks at most once per user action
 * (g_generation, raised by the event filter) whether the file was replaced or written by another
 * connection, and reloads and emits tableReset if so. Writes open an immediate transaction that a
 * zero-delay timer commits once the event loop runs, so writes made in one handler share it. Rows
 * and columns are 1-based; indexes_ is indexed by column number, with entry 0 unused.
 */
#include "platform/RecordStore.h"

#include "platform/Dialogs.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <sqlite3.h>
#include <sys/stat.h>

namespace orv {

namespace {
// Starts at 1, and loadRows copies it into checkedGeneration_, so a freshly loaded table is not
// checked again until the next user action.
quint64 g_generation = 1;
// Weak pointers: the registry never keeps a table alive, and the entry of a destroyed table stays
// but locks to null.
QHash<QString, std::weak_ptr<SharedTable>> &Registry()
{
    static QHash<QString, std::weak_ptr<SharedTable>> r;
    return r;
}
QString CanonicalKey(const QString &nativePath)
{
    const QFileInfo fi(nativePath);
    const QString c = fi.canonicalFilePath();
    // canonicalFilePath is empty for a file that does not exist yet, for example before Create, so
    // the absolute path is the key then.
    return c.isEmpty() ? fi.absoluteFilePath() : c;
}
QByteArray Quote(const QString &name)
{
    QByteArray q = name.toUtf8();
    // Identifier quoting with embedded quotes doubled: a"b becomes "a""b".
    q.replace('"', "\"\"");
    return '"' + q + '"';
}
const char *KindName(FieldKind k) { return k == FieldKind::Memo ? "memo" : k == FieldKind::Logical ? "logical" : "text"; }
// Any unknown kind reads back as Text.
FieldKind KindOf(const QString &s) { return s == "memo" ? FieldKind::Memo : s == "logical" ? FieldKind::Logical : FieldKind::Text; }

// A failed prepare leaves s null, which operator bool reports; sqlite3_finalize accepts null.
struct Stmt {
    sqlite3_stmt *s = nullptr;
    Stmt(sqlite3 *db, const QByteArray &sql) { sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &s, nullptr); }
    ~Stmt() { sqlite3_finalize(s); }
    Stmt(const Stmt &) = delete;
    Stmt &operator=(const Stmt &) = delete;
    explicit operator bool() const { return s != nullptr; }
};

sqlite3 *OpenDb(const QString &path, bool create, QString *error)
{
    sqlite3 *db = nullptr;
    // The create flag is used only by Create; NOMUTEX means a connection must stay on one thread.
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr) != SQLITE_OK) {
        // The handle may be set even when opening fails, so it is closed either way.
        if (error) *error = QString::fromUtf8(db ? sqlite3_errmsg(db) : "open failed");
        sqlite3_close(db);
        return nullptr;
    }
    // Waits up to 5 s for locks held by other connections before reporting busy.
    sqlite3_busy_timeout(db, 5000);
    sqlite3_exec(db, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;", nullptr, nullptr, nullptr);
    return db;
}

// Identity of the file on disk: a file replaced by another (copied over by rename, restored by
// another process) gets another identity, and the store must reopen it to see its content.
quint64 FileIdentity(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return 0;
    // Device and inode are combined into one number; 0 means stat failed, which reopenIfReplaced
    // treats as unknown rather than replaced.
    return (quint64(st.st_dev) << 40) ^ quint64(st.st_ino);
}

// Empty when the fields table is missing or empty; field i corresponds to data column i in pos
// order.
QVector<FieldDef> FieldsOf(sqlite3 *db)
{
    QVector<FieldDef> out;
    Stmt st(db, "SELECT name, kind FROM fields ORDER BY pos");
    if (!st) return out;
    while (sqlite3_step(st.s) == SQLITE_ROW)
        out.push_back({QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.s, 0))),
                       KindOf(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.s, 1))))});
    return out;
}

class UserActionFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *o, QEvent *e) override
    {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::WindowActivate:
            RecordStore::NoteUserAction();
            break;
        default:
            break;
        }
        // Passes every event on; it only counts the press, double-click and activation events.
        return QObject::eventFilter(o, e);
    }
};
} // namespace

// ---- Column pool ----
void SharedTable::Column::set(int r, const QByteArray &utf8)
{
    Cell &c = cells[size_t(r)];
    // The old bytes become garbage; the new value is appended at the pool end, and an empty value
    // takes no pool space.
    garbage += c.len;
    if (utf8.isEmpty()) { c = Cell{}; return; }
    // Compacts only when garbage passes 1 MiB and half the pool: 1.2 MiB of garbage in a 3 MiB
    // pool waits, 2 MiB would compact.
    if (garbage > 1 << 20 && garbage > pool.size() / 2) compact();
    c.off = quint32(pool.size());
    c.len = quint32(utf8.size());
    pool.append(utf8);
}

void SharedTable::Column::compact()
{
    QByteArray fresh;
    fresh.reserve(pool.size() - garbage);
    // Copies the live bytes in cell order into a fresh pool and rewrites each offset.
    for (Cell &c : cells) {
        if (c.len == 0) continue;
        const quint32 off = quint32(fresh.size());
        fresh.append(pool.constData() + c.off, c.len);
        c.off = off;
    }
    pool = std::move(fresh);
    garbage = 0;
}

// ---- SharedTable ----
SharedTable::SharedTable(QString path) : path_(std::move(path)) {}

SharedTable::~SharedTable()
{
    // Pending writes are committed before the connection closes.
    commit();
    closeDb();
}

bool SharedTable::openDb(QString *error)
{
    // The file is opened without the create flag, so a missing one is reported here.
    if (!QFileInfo::exists(path_)) {
        if (error) *error = QStringLiteral("文件不存在");
        return false;
    }
    db_ = OpenDb(path_, false, error);
    if (!db_) return false;
    // Identity is taken right at open so a later replacement can be noticed.
    fileId_ = FileIdentity(path_);
    fields_ = FieldsOf(db_);
    // A file without fields is refused and closed.
    if (fields_.isEmpty()) {
        if (error) *error = QStringLiteral("不是记录文件");
        closeDb();
        return false;
    }
    loadRows();
    return true;
}

void SharedTable::closeDb()
{
    // Cached update statements are finalized before sqlite3_close; an open transaction is dropped
    // with the connection.
    for (sqlite3_stmt *st : updates_) sqlite3_finalize(st);
    updates_.clear();
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
    inTransaction_ = false;
}

void SharedTable::fail(const QString &what) const
{
    const QString detail = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString();
    const int code = db_ ? sqlite3_errcode(db_) : 0;
    QString text;
    // Busy/locked and disk-full get their own messages; other errors name the operation and carry
    // SQLite's text.
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
        text = QStringLiteral("数据文件正被其他工作站使用，请稍后再试！\n%1").arg(QFileInfo(path_).fileName());
    else if (code == SQLITE_FULL)
        text = QStringLiteral("磁盘已满，数据未能保存！\n%1").arg(QFileInfo(path_).fileName());
    else
        text = QStringLiteral("数据文件%1失败！\n%2\n%3").arg(what, QFileInfo(path_).fileName(), detail);
    MessageBox(text);
}

void SharedTable::loadRows()
{
    const int nf = int(fields_.size());
    cols_.assign(size_t(nf), Column{});
    rowids_.clear();
    // nf + 1 slots so a 1-based column number indexes directly; all indexes start invalid.
    indexes_.assign(size_t(nf + 1), Index{});
    Stmt st(db_, "SELECT rowid, * FROM data ORDER BY rowid");
    if (st) {
        while (sqlite3_step(st.s) == SQLITE_ROW) {
            rowids_.push_back(sqlite3_column_int64(st.s, 0));
            for (int c = 0; c < nf; ++c) {
                Column &col = cols_[size_t(c)];
                const int len = sqlite3_column_bytes(st.s, c + 1);
                const char *txt = reinterpret_cast<const char *>(sqlite3_column_text(st.s, c + 1));
                Cell cell;
                // NULL and empty values become empty cells of length 0.
                if (len > 0 && txt) {
                    cell.off = quint32(col.pool.size());
                    cell.len = quint32(len);
                    col.pool.append(txt, len);
                }
                col.cells.push_back(cell);
            }
        }
    }
    // Remembered so that commits by other connections, which change data_version, can be detected.
    Stmt v(db_, "PRAGMA data_version");
    if (v && sqlite3_step(v.s) == SQLITE_ROW) dataVersion_ = sqlite3_column_int64(v.s, 0);
    checkedGeneration_ = g_generation;
}

bool SharedTable::reload()
{
    if (!db_) return false;
    // Pending writes are committed first so the reload sees them.
    commit();
    loadRows();
    emit tableReset();
    return true;
}

void SharedTable::refreshIfChanged() const
{
    // db_ is null after Release; the next access reopens the file.
    if (!db_) { // released while its file was replaced: reopen and show the new file
        auto *self = const_cast<SharedTable *>(this);
        QString e;
        if (self->openDb(&e)) emit self->tableReset();
        return;
    }
    // At most one check per user action.
    if (checkedGeneration_ == g_generation) return;
    checkedGeneration_ = g_generation;
    if (inTransaction_) return; // our own pending writes hold the file
    if (reopenIfReplaced()) return;
    Stmt v(db_, "PRAGMA data_version");
    // data_version changes only when another connection commits.
    if (v && sqlite3_step(v.s) == SQLITE_ROW && sqlite3_column_int64(v.s, 0) != dataVersion_) {
        auto *self = const_cast<SharedTable *>(this);
        self->loadRows();
        emit self->tableReset();
    }
}

bool SharedTable::reopenIfReplaced() const
{
    const quint64 id = FileIdentity(path_);
    // The same identity, or a failed stat, keeps the current connection.
    if (id == fileId_ || id == 0) return false;
    auto *self = const_cast<SharedTable *>(this);
    self->closeDb();
    QString e;
    self->openDb(&e);
    if (!self->db_) { // unreadable replacement: show an empty table rather than stale rows
        // The column count is kept so column numbers stay valid.
        self->cols_.assign(cols_.size(), Column{});
        self->rowids_.clear();
        self->invalidateIndexes();
    }
    emit self->tableReset();
    return true;
}

sqlite3_stmt *SharedTable::updateStatement(int col)
{
    // One lazily prepared UPDATE per field, reused for later writes to that column.
    if (updates_.size() < size_t(fields_.size())) updates_.resize(size_t(fields_.size()), nullptr);
    sqlite3_stmt *&st = updates_[size_t(col - 1)];
    if (!st) {
        const QByteArray sql = "UPDATE data SET " + Quote(fields_[col - 1].name) + "=? WHERE rowid=?";
        sqlite3_prepare_v2(db_, sql.constData(), int(sql.size()), &st, nullptr);
    }
    return st;
}

bool SharedTable::exec(const char *sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

bool SharedTable::begin()
{
    // May reopen a released file or reload a changed one before locking.
    refreshIfChanged();
    if (!db_) {
        fail(QStringLiteral("打开"));
        return false;
    }
    if (inTransaction_) return true;
    refreshIfChanged();
    // IMMEDIATE takes the write lock now, waiting up to the busy timeout.
    if (!exec("BEGIN IMMEDIATE")) {
        fail(QStringLiteral("写入"));
        return false;
    }
    inTransaction_ = true;
    // Another process may have written between our last look and the lock.
    Stmt v(db_, "PRAGMA data_version");
    if (v && sqlite3_step(v.s) == SQLITE_ROW && sqlite3_column_int64(v.s, 0) != dataVersion_) {
        // Rows may change here, which is why setCell checks the row again after begin.
        loadRows();
        emit tableReset();
    }
    // The commit runs on the next event-loop turn.
    scheduleCommit();
    return true;
}

void SharedTable::scheduleCommit()
{
    // Without an application no timer is set; the transaction stays open until commit is called by
    // reload, CommitAll, Release or the destructor.
    if (commitScheduled_ || !QCoreApplication::instance()) return;
    commitScheduled_ = true;
    // The QPointer keeps the timer from touching a table destroyed before it fires.
    QPointer<SharedTable> self(this);
    QTimer::singleShot(0, QCoreApplication::instance(), [self] {
        if (self) {
            self->commitScheduled_ = false;
            self->commit();
        }
    });
}

bool SharedTable::commit()
{
    if (!db_ || !inTransaction_) return true;
    if (!exec("COMMIT")) {
        fail(QStringLiteral("保存"));
        // After a failed commit the transaction is rolled back and memory is reloaded, so writes
        // that never reached the file vanish from the table too.
        exec("ROLLBACK");
        inTransaction_ = false;
        loadRows();
        emit tableReset();
        return false;
    }
    inTransaction_ = false;
    Stmt v(db_, "PRAGMA data_version");
    // Takes the version after this connection's own commit, so it does not trigger a reload of its
    // own writes.
    if (v && sqlite3_step(v.s) == SQLITE_ROW) dataVersion_ = sqlite3_column_int64(v.s, 0);
    return true;
}

// 1-based field number; 0 when there is no such field.
int SharedTable::fieldIndex(const QString &name) const
{
    for (int i = 0; i < fields_.size(); ++i)
        if (fields_[i].name == name) return i + 1;
    return 0;
}

int SharedTable::rowCount() const
{
    refreshIfChanged();
    return int(rowids_.size());
}

QString SharedTable::cell(int row, int col) const
{
    refreshIfChanged();
    // Out-of-range cells read as empty, the same as an empty cell.
    if (row < 1 || col < 1 || row > int(rowids_.size()) || col > int(cols_.size())) return QString();
    const QByteArrayView v = cols_[size_t(col - 1)].view(row - 1);
    return QString::fromUtf8(v.data(), v.size());
}

bool SharedTable::setCell(int row, int col, const QString &text)
{
    refreshIfChanged();
    if (row < 1 || col < 1 || row > int(rowids_.size()) || col > int(cols_.size())) return false;
    const QByteArray utf8 = text.toUtf8();
    // An unchanged value writes nothing and opens no transaction.
    if (cols_[size_t(col - 1)].view(row - 1) == QByteArrayView(utf8)) return true;
    if (!begin()) return false;
    if (row > int(rowids_.size())) return false; // the file shrank under us
    sqlite3_stmt *st = updateStatement(col);
    if (!st) {
        fail(QStringLiteral("写入"));
        return false;
    }
    // SQLITE_STATIC is enough because utf8 outlives the step and the bindings are cleared
    // afterwards.
    sqlite3_bind_text(st, 1, utf8.constData(), int(utf8.size()), SQLITE_STATIC);
    sqlite3_bind_int64(st, 2, rowids_[size_t(row - 1)]);
    const int rc = sqlite3_step(st);
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    if (rc != SQLITE_DONE) {
        fail(QStringLiteral("写入"));
        return false;
    }
    // The index entry is removed under the old value before set changes its bucket, then inserted
    // under the new one.
    const bool indexed = indexes_[size_t(col)].valid;
    if (indexed) indexRemove(col, row - 1);
    cols_[size_t(col - 1)].set(row - 1, utf8);
    if (indexed) indexInsert(col, row - 1);
    // Emitted only after the file and memory agree.
    emit cellChanged(row, col);
    return true;
}

int SharedTable::appendRows(int count)
{
    refreshIfChanged();
    if (count < 1) return 0;
    if (!begin()) return 0;
    // Each row gets the columns' default '' values.
    QByteArray sql = "INSERT INTO data DEFAULT VALUES";
    Stmt st(db_, sql);
    const int first = int(rowids_.size()) + 1;
    for (int i = 0; i < count; ++i) {
        sqlite3_reset(st.s);
        if (sqlite3_step(st.s) != SQLITE_DONE) {
            fail(QStringLiteral("写入"));
            // After a partial failure the rows already added stay, are announced, and first is
            // returned.
            if (i == 0) return 0;
            emit rowsAppended(first, i);
            return first;
        }
        rowids_.push_back(sqlite3_last_insert_rowid(db_));
        for (Column &c : cols_) c.cells.push_back(Cell{});
        // A new row is the highest, so it joins the tail of each valid index's chain.
        for (int col = 1; col <= int(cols_.size()); ++col)
            if (indexes_[size_t(col)].valid) indexInsert(col, int(rowids_.size()) - 1);
    }
    emit rowsAppended(first, count);
    return first;
}

bool SharedTable::deleteRows(int first, int count)
{
    refreshIfChanged();
    const int n = int(rowids_.size());
    if (first < 1 || first > n || count < 1) return false;
    // Clipped to the end: with 10 rows, first 8 and count 5 deletes 3.
    count = std::min(count, n - first + 1);
    if (!begin()) return false;
    Stmt st(db_, "DELETE FROM data WHERE rowid=?");
    for (int i = 0; i < count; ++i) {
        sqlite3_reset(st.s);
        sqlite3_bind_int64(st.s, 1, rowids_[size_t(first - 1 + i)]);
        if (sqlite3_step(st.s) != SQLITE_DONE) {
            fail(QStringLiteral("删除"));
            // The rollback undoes the whole open transaction, including earlier writes in it, and
            // memory is reloaded to match.
            exec("ROLLBACK");
            inTransaction_ = false;
            loadRows();
            emit tableReset();
            return false;
        }
    }
    rowids_.erase(rowids_.begin() + (first - 1), rowids_.begin() + (first - 1 + count));
    for (Column &c : cols_) {
        // Deleted cells' bytes count as garbage; the pool is not compacted here.
        for (int i = 0; i < count; ++i) c.garbage += c.cells[size_t(first - 1 + i)].len;
        c.cells.erase(c.cells.begin() + (first - 1), c.cells.begin() + (first - 1 + count));
    }
    // Later row numbers shift down, so every index is rebuilt on its next use.
    invalidateIndexes();
    emit rowsRemoved(first, count);
    return true;
}

// ---- per-column index: hash buckets of row chains kept in row order ----
quint64 SharedTable::hashOf(QByteArrayView v)
{
    // 64-bit FNV-1a over the cell's UTF-8 bytes.
    quint64 h = 1469598103934665603ULL;
    for (char ch : v) { h ^= uchar(ch); h *= 1099511628211ULL; }
    return h;
}

void SharedTable::invalidateIndexes() const
{
    for (Index &ix : indexes_) { ix.valid = false; ix.head.clear(); ix.tail.clear(); ix.next.clear(); }
}

void SharedTable::ensureIndex(int col) const
{
    Index &ix = indexes_[size_t(col)];
    if (ix.valid) return;
    const size_t n = rowids_.size();
    size_t buckets = 1024;
    while (buckets < n * 2) buckets <<= 1;
    ix.mask = buckets - 1;
    ix.head.assign(buckets, -1);
    ix.tail.assign(buckets, -1);
    ix.next.assign(n, -1);
    ix.valid = true;
    // Rows are inserted in order, so each lands at its chain's tail.
    for (size_t r = 0; r < n; ++r) indexInsert(col, int(r));
}

void SharedTable::indexInsert(int col, int r) const
{
    Index &ix = indexes_[size_t(col)];
    if (size_t(r) >= ix.next.size()) ix.next.resize(size_t(r) + 1, -1);
    // Past 1.5 rows per bucket (over 1536 rows with 1024 buckets) the index is dropped, and
    // ensureIndex rebuilds it larger.
    if (rowids_.size() * 2 > ix.head.size() * 3) { ix.valid = false; return; } // grow on next use
    const size_t b = hashOf(cols_[size_t(col - 1)].view(r)) & ix.mask;
    int &head = ix.head[b];
    int &tail = ix.tail[b];
    // Four cases keep each chain in row order: empty chain, after the tail, before the head, or a
    // walk to the gap.
    if (head < 0) { head = tail = r; ix.next[size_t(r)] = -1; return; }
    if (r > tail) { ix.next[size_t(tail)] = r; ix.next[size_t(r)] = -1; tail = r; return; }
    if (r < head) { ix.next[size_t(r)] = head; head = r; return; }
    int p = head;
    while (ix.next[size_t(p)] >= 0 && ix.next[size_t(p)] < r) p = ix.next[size_t(p)];
    ix.next[size_t(r)] = ix.next[size_t(p)];
    ix.next[size_t(p)] = r;
}

void SharedTable::indexRemove(int col, int r) const
{
    Index &ix = indexes_[size_t(col)];
    const size_t b = hashOf(cols_[size_t(col - 1)].view(r)) & ix.mask;
    int prev = -1;
    for (int p = ix.head[b]; p >= 0; prev = p, p = ix.next[size_t(p)]) {
        if (p != r) continue;
        const int nx = ix.next[size_t(p)];
        if (prev < 0) ix.head[b] = nx; else ix.next[size_t(prev)] = nx;
        // The tail moves back to the predecessor, or to -1 when the chain empties.
        if (ix.tail[b] == r) ix.tail[b] = prev;
        return;
    }
}

int SharedTable::findFirst(int col, const QString &key, int fromRow) const
{
    refreshIfChanged();
    if (col < 1 || col > int(cols_.size())) return 0;
    ensureIndex(col);
    const Index &ix = indexes_[size_t(col)];
    const QByteArray k = key.toUtf8();
    const QByteArrayView kv(k);
    const Column &c = cols_[size_t(col - 1)];
    if (!ix.valid) { // index could not be kept (grew past its buckets): plain scan
        for (int r = std::max(fromRow, 1) - 1; r < int(rowids_.size()); ++r)
            if (c.view(r) == kv) return r + 1;
        return 0;
    }
    // Chains are in row order: when the row just before fromRow holds the key, it is in this
    // chain and the walk goes on from its successor (a walk over all matches stays linear).
    const int before = fromRow - 2;
    // fromRow of 1 or less, or a row before it with another value, starts from the bucket head.
    int p = (before >= 0 && before < int(rowids_.size()) && c.view(before) == kv) ? ix.next[size_t(before)]
                                                                                  : ix.head[hashOf(kv) & ix.mask];
    for (; p >= 0; p = ix.next[size_t(p)])
        if (p + 1 >= fromRow && c.view(p) == kv) return p + 1;
    return 0;
}

// ---- RecordStore ----
bool RecordStore::Create(const QString &nativePath, const QVector<FieldDef> &fields, QString *error)
{
    // Any open table is released first; the file is built under ".new" and renamed over the old
    // one only on success.
    Release(nativePath);
    const QString tmp = nativePath + QStringLiteral(".new");
    QFile::remove(tmp);
    sqlite3 *db = OpenDb(tmp, true, error);
    if (!db) return false;
    // Every data column is text with '' as default.
    QByteArray sql = "BEGIN; CREATE TABLE fields(pos INTEGER PRIMARY KEY, name TEXT NOT NULL, kind TEXT NOT NULL);"
                     "CREATE TABLE data(";
    for (int i = 0; i < fields.size(); ++i) {
        if (i) sql += ',';
        sql += Quote(fields[i].name) + " TEXT NOT NULL DEFAULT ''";
    }
    sql += ");";
    bool ok = sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    {
        Stmt st(db, "INSERT INTO fields(pos, name, kind) VALUES(?,?,?)");
        for (int i = 0; ok && i < fields.size(); ++i) {
            sqlite3_reset(st.s);
            const QByteArray name = fields[i].name.toUtf8();
            sqlite3_bind_int(st.s, 1, i + 1);
            sqlite3_bind_text(st.s, 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(st.s, 3, KindName(fields[i].kind), -1, SQLITE_STATIC);
            ok = sqlite3_step(st.s) == SQLITE_DONE;
        }
    }
    // Commits only if every field row was inserted.
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok && error) *error = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_close(db);
    if (!ok) { QFile::remove(tmp); return false; }
    QFile::remove(nativePath);
    return QFile::rename(tmp, nativePath);
}

std::shared_ptr<SharedTable> RecordStore::Open(const QString &nativePath, QString *error)
{
    const QString key = CanonicalKey(nativePath);
    if (auto existing = Registry().value(key).lock()) {
        if (existing->db_) return existing;
        if (existing->openDb(error)) { emit existing->tableReset(); return existing; }
        return nullptr;
    }
    // The canonical key becomes path_, so later opens and identity checks use it.
    std::shared_ptr<SharedTable> t(new SharedTable(key));
    if (!t->openDb(error)) return nullptr;
    Registry().insert(key, t);
    return t;
}

bool RecordStore::Exists(const QString &nativePath)
{
    // A file counts as a record file only if fields can be read from it.
    return QFileInfo(nativePath).isFile() && !ReadFields(nativePath).isEmpty();
}

QVector<FieldDef> RecordStore::ReadFields(const QString &nativePath)
{
    // An open table answers from memory.
    if (auto t = Registry().value(CanonicalKey(nativePath)).lock(); t && t->db_) return t->fields();
    if (!QFileInfo(nativePath).isFile()) return {};
    sqlite3 *db = OpenDb(nativePath, false, nullptr);
    if (!db) return {};
    auto f = FieldsOf(db);
    sqlite3_close(db);
    return f;
}

// Invalidates every table's last check, so the next access checks its file again.
void RecordStore::NoteUserAction() { ++g_generation; }
quint64 RecordStore::Generation() { return g_generation; }

bool RecordStore::CommitAll()
{
    bool ok = true;
    for (auto &w : Registry())
        if (auto t = w.lock()) ok = t->commit() && ok;
    return ok;
}

void RecordStore::ReloadAll()
{
    for (auto &w : Registry())
        if (auto t = w.lock()) {
            // Released tables are reopened; open ones commit and reload.
            if (!t->db_) { QString e; t->openDb(&e); emit t->tableReset(); }
            else t->reload();
        }
}

void RecordStore::Release(const QString &nativePath)
{
    // The table object stays registered and is reopened on its next access.
    if (auto t = Registry().value(CanonicalKey(nativePath)).lock()) {
        t->commit();
        t->closeDb();
    }
}

void RecordStore::WatchUserActions()
{
    // The filter is parented to the application, which deletes it.
    if (auto *app = QCoreApplication::instance()) app->installEventFilter(new UserActionFilter(app));
}

} // namespace orv
