#include "platform/store/RecordStore.h"

#include "platform/store/Services.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <cstring>

namespace orv {

namespace {
quint64 g_generation = 1;
// Open transactions of all tables, and the clock of the oldest one.
int g_openTransactions = 0;
QElapsedTimer g_oldestOpen;
quint32 g_accesses = 0;
QHash<QString, std::weak_ptr<SharedTable>> &Registry()
{
    static QHash<QString, std::weak_ptr<SharedTable>> r;
    return r;
}
QString CanonicalKey(const QString &nativePath)
{
    const QFileInfo fi(nativePath);
    const QString c = fi.canonicalFilePath();
    return c.isEmpty() ? fi.absoluteFilePath() : c;
}
QByteArray Quote(const QString &name)
{
    QByteArray q = name.toUtf8();
    q.replace('"', "\"\"");
    return '"' + q + '"';
}
const char *KindName(FieldKind k) { return k == FieldKind::Memo ? "memo" : k == FieldKind::Logical ? "logical" : "text"; }
FieldKind KindOf(const QString &s) { return s == "memo" ? FieldKind::Memo : s == "logical" ? FieldKind::Logical : FieldKind::Text; }

struct Stmt {
    sqlite3_stmt *s = nullptr;
    Stmt(sqlite3 *db, const QByteArray &sql) { sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &s, nullptr); }
    ~Stmt() { sqlite3_finalize(s); }
    Stmt(const Stmt &) = delete;
    Stmt &operator=(const Stmt &) = delete;
    explicit operator bool() const { return s != nullptr; }
};

// The store's change counter of the file: it moves when another connection commits; -1 on failure.
qint64 DataVersion(sqlite3 *db)
{
    Stmt v(db, "PRAGMA data_version");
    return v && sqlite3_step(v.s) == SQLITE_ROW ? sqlite3_column_int64(v.s, 0) : -1;
}

sqlite3 *OpenDb(const QString &path, bool create, QString *error)
{
    sqlite3 *db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr) != SQLITE_OK) {
        if (error) *error = QString::fromUtf8(db ? sqlite3_errmsg(db) : "open failed");
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, 5000);
    // Rollback journal (a plain copy of lib is complete); a page cache large enough that one
    // user action rarely spills into the file before its commit.
    sqlite3_exec(db, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL; PRAGMA cache_size=-32768;", nullptr, nullptr, nullptr);
    return db;
}

// Identity of the file on disk: a file replaced by another (copied over by rename, restored by
// another process) gets another identity, and the store must reopen it to see its content.
quint64 FileIdentity(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return 0;
    return (quint64(st.st_dev) << 40) ^ quint64(st.st_ino);
}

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
        return QObject::eventFilter(o, e);
    }
};
} // namespace

// ---- Row pool ----
namespace {
inline quint32 ReadLength(const char *&p)
{
    quint32 v = uchar(*p++);
    if (v < 128) return v;
    v &= 127;
    for (int shift = 7;; shift += 7) {
        const quint32 b = uchar(*p++);
        v |= (b & 127) << shift;
        if (b < 128) return v;
    }
}
inline int LengthSize(quint32 v)
{
    int n = 1;
    while (v >= 128) { v >>= 7; ++n; }
    return n;
}
inline char *WriteLength(char *p, quint32 v)
{
    while (v >= 128) { *p++ = char((v & 127) | 128); v >>= 7; }
    *p++ = char(v);
    return p;
}
// Large buffers filled once at load: ask for huge pages, which saves most of the page faults.
void AdviseHugePages(const void *data, size_t bytes)
{
    constexpr uintptr_t kHuge = uintptr_t(2) << 20;
    uintptr_t a = reinterpret_cast<uintptr_t>(data), b = a + bytes;
    a = (a + kHuge - 1) & ~(kHuge - 1);
    b &= ~(kHuge - 1);
    if (b > a) madvise(reinterpret_cast<void *>(a), b - a, MADV_HUGEPAGE);
}
} // namespace

void SharedTable::Rows::reset(int nf)
{
    fields = nf;
    pool = QByteArray(nf, '\0');
    offsets.clear();
    garbage = 0;
}

QByteArrayView SharedTable::Rows::cell(int r, int c) const
{
    const char *p = pool.constData() + offsets[size_t(r)];
    for (int i = 0; i < c; ++i) p += ReadLength(p);
    const quint32 len = ReadLength(p);
    return QByteArrayView(p, len);
}

qsizetype SharedTable::Rows::pieceSize(int r) const
{
    const char *start = pool.constData() + offsets[size_t(r)];
    const char *p = start;
    for (int i = 0; i < fields; ++i) p += ReadLength(p);
    return p - start;
}

char *SharedTable::Rows::grow(qsizetype n)
{
    const qsizetype old = pool.size();
    if (old + n > pool.capacity()) pool.reserve(std::max(old + n, pool.capacity() * 2));
    pool.resize(old + n);
    return pool.data() + old;
}

void SharedTable::Rows::set(int r, int c, QByteArrayView value)
{
    if (garbage > (1 << 20) && garbage > pool.size() / 2) compact();
    const quint64 start = offsets[size_t(r)];
    const char *base = pool.constData();
    const char *p = base + start;
    for (int i = 0; i < c; ++i) p += ReadLength(p);
    const qsizetype cellStart = p - base;
    p += ReadLength(p);
    const qsizetype cellEnd = p - base;
    for (int i = c + 1; i < fields; ++i) p += ReadLength(p);
    const qsizetype end = p - base;
    const qsizetype size = (cellStart - qsizetype(start)) + LengthSize(quint32(value.size())) + value.size() + (end - cellEnd);
    char *d = grow(size); // may move the pool
    const quint64 at = quint64(d - pool.constData());
    base = pool.constData();
    std::memcpy(d, base + start, size_t(cellStart - qsizetype(start)));
    d = WriteLength(d + (cellStart - qsizetype(start)), quint32(value.size()));
    if (!value.isEmpty()) std::memcpy(d, value.data(), size_t(value.size()));
    std::memcpy(d + value.size(), base + cellEnd, size_t(end - cellEnd));
    if (start != 0) garbage += end - qsizetype(start);
    offsets[size_t(r)] = at;
}

void SharedTable::Rows::erase(int first, int n)
{
    for (int r = first; r < first + n; ++r)
        if (offsets[size_t(r)] != 0) garbage += pieceSize(r);
    offsets.erase(offsets.begin() + first, offsets.begin() + first + n);
}

void SharedTable::Rows::compact()
{
    QByteArray fresh(fields, '\0');
    fresh.reserve(pool.size() - garbage + fields);
    for (int r = 0; r < count(); ++r) {
        if (offsets[size_t(r)] == 0) continue;
        const qsizetype n = pieceSize(r);
        const quint64 at = quint64(fresh.size());
        fresh.append(pool.constData() + offsets[size_t(r)], n);
        offsets[size_t(r)] = at;
    }
    pool = std::move(fresh);
    garbage = 0;
}

// ---- SharedTable ----
SharedTable::SharedTable(QString path) : path_(std::move(path)) {}

SharedTable::~SharedTable()
{
    commit();
    closeDb();
}

bool SharedTable::openDb(QString *error)
{
    if (!QFileInfo::exists(path_)) {
        if (error) *error = QStringLiteral("文件不存在");
        return false;
    }
    db_ = OpenDb(path_, false, error);
    if (!db_) return false;
    fileId_ = FileIdentity(path_);
    fields_ = FieldsOf(db_);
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
    for (sqlite3_stmt *st : updates_) sqlite3_finalize(st);
    updates_.clear();
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
    setInTransaction(false);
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
    if (!db_) return {};
    return {sqlite3_errcode(db_), QString::fromUtf8(sqlite3_errmsg(db_))};
}

void SharedTable::afterFailedStatement()
{
    if (db_ && inTransaction_ && sqlite3_get_autocommit(db_)) {
        setInTransaction(false);
        loadRows();
        emit tableReset();
    }
}

void SharedTable::rollbackAndReload()
{
    if (!db_) return;
    exec("ROLLBACK");
    setInTransaction(false);
    loadRows();
    emit tableReset();
}

void SharedTable::report(const QString &what, const Failure &failure) const
{
    const QString &detail = failure.detail;
    const int code = failure.code;
    QString text;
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
    rows_.reset(nf);
    rowids_.clear();
    indexes_.assign(size_t(nf + 1), Index{});
    // Size the buffers once instead of growing them row by row: rows from the highest rowid,
    // bytes from a sample of the first rows.
    qint64 expected = 0;
    {
        Stmt m(db_, "SELECT max(rowid) FROM data");
        if (m && sqlite3_step(m.s) == SQLITE_ROW) expected = std::min<qint64>(sqlite3_column_int64(m.s, 0), 1 << 26);
    }
    rowids_.reserve(size_t(expected));
    rows_.offsets.reserve(size_t(expected));
    AdviseHugePages(rowids_.data(), rowids_.capacity() * sizeof(qint64));
    AdviseHugePages(rows_.offsets.data(), rows_.offsets.capacity() * sizeof(quint64));
    constexpr qint64 kSample = 1024;
    std::vector<const char *> text(static_cast<size_t>(nf));
    std::vector<quint32> length(static_cast<size_t>(nf));
    // Read the file through a memory map for the load only (no copy of every page); writes
    // keep going through the journal as usual.
    exec("PRAGMA mmap_size=2147483648");
    Stmt st(db_, "SELECT rowid, * FROM data ORDER BY rowid");
    if (st) {
        while (sqlite3_step(st.s) == SQLITE_ROW) {
            rowids_.push_back(sqlite3_column_int64(st.s, 0));
            qsizetype need = 0;
            for (int c = 0; c < nf; ++c) {
                text[size_t(c)] = reinterpret_cast<const char *>(sqlite3_column_text(st.s, c + 1));
                length[size_t(c)] = text[size_t(c)] ? quint32(sqlite3_column_bytes(st.s, c + 1)) : 0;
                need += LengthSize(length[size_t(c)]) + length[size_t(c)];
            }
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
            if (qint64(rowids_.size()) == kSample && expected > 2 * kSample) {
                rows_.pool.reserve(qsizetype(rows_.pool.size() * (expected + expected / 8) / kSample + 4096));
                AdviseHugePages(rows_.pool.constData(), size_t(rows_.pool.capacity()));
            }
        }
    }
    sqlite3_reset(st.s);
    exec("PRAGMA mmap_size=0");
    if (const qint64 v = DataVersion(db_); v >= 0) dataVersion_ = v;
    checkedGeneration_ = g_generation;
}

bool SharedTable::reload()
{
    if (!db_) return false;
    commit();
    loadRows();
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
        if (!self->openDb(&e)) { // no readable record file there now: show no rows rather than stale ones
            self->rows_.reset(int(fields_.size()));
            self->rowids_.clear();
            invalidateIndexes();
        }
        emit self->tableReset();
        return;
    }
    if (checkedGeneration_ == g_generation) return;
    checkedGeneration_ = g_generation;
    if (inTransaction_) return; // our own pending writes hold the file
    if (reopenIfReplaced()) return;
    if (const qint64 v = DataVersion(db_); v >= 0 && v != dataVersion_) {
        auto *self = const_cast<SharedTable *>(this);
        self->loadRows();
        emit self->tableReset();
    }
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
    if (!QFileInfo::exists(path_) || !self->openDb(&e)) { // no readable file: show no rows rather than stale ones
        self->rows_.reset(int(fields_.size()));
        self->rowids_.clear();
        invalidateIndexes();
    }
    emit self->tableReset();
}

sqlite3_stmt *SharedTable::updateStatement(int col)
{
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
    refreshIfChanged();
    if (!db_) {
        fail(QStringLiteral("打开"));
        return false;
    }
    if (inTransaction_) return true;
    refreshIfChanged();
    if (!exec("BEGIN IMMEDIATE")) {
        fail(QStringLiteral("写入"));
        return false;
    }
    setInTransaction(true);
    // Another process may have written between our last look and the lock.
    if (const qint64 v = DataVersion(db_); v >= 0 && v != dataVersion_) {
        loadRows();
        emit tableReset();
    }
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
            self->commit();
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
        reopen();
        MessageBox(QStringLiteral("数据文件已被替换，刚才的修改没有保存！\n%1").arg(QFileInfo(path_).fileName()));
        return false;
    }
    if (!exec("COMMIT")) {
        const Failure f = lastFailure();
        rollbackAndReload();
        report(QStringLiteral("保存"), f);
        return false;
    }
    setInTransaction(false);
    if (const qint64 v = DataVersion(db_); v >= 0) dataVersion_ = v;
    return true;
}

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
    if (row < 1 || col < 1 || row > int(rowids_.size()) || col > rows_.fields) return QString();
    const QByteArrayView v = rows_.cell(row - 1, col - 1);
    return QString::fromUtf8(v.data(), v.size());
}

bool SharedTable::setCell(int row, int col, const QString &text)
{
    refreshIfChanged();
    if (row < 1 || col < 1 || row > int(rowids_.size()) || col > rows_.fields) return false;
    const QByteArray utf8 = text.toUtf8();
    if (rows_.cell(row - 1, col - 1) == QByteArrayView(utf8)) return true;
    if (!begin()) return false;
    if (row > int(rowids_.size())) return false; // the file shrank under us
    sqlite3_stmt *st = updateStatement(col);
    if (!st) {
        fail(QStringLiteral("写入"));
        return false;
    }
    sqlite3_bind_text(st, 1, utf8.constData(), int(utf8.size()), SQLITE_STATIC);
    sqlite3_bind_int64(st, 2, rowids_[size_t(row - 1)]);
    const int rc = sqlite3_step(st);
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    if (rc != SQLITE_DONE) {
        const Failure f = lastFailure();
        afterFailedStatement();
        report(QStringLiteral("写入"), f);
        return false;
    }
    const bool indexed = indexes_[size_t(col)].valid;
    if (indexed) indexRemove(col, row - 1);
    rows_.set(row - 1, col - 1, utf8);
    if (indexed) indexInsert(col, row - 1);
    emit cellChanged(row, col);
    return true;
}

int SharedTable::appendRows(int count)
{
    refreshIfChanged();
    if (count < 1) return 0;
    if (!begin()) return 0;
    // All rows or none: a failure takes back the rows of this call and keeps the earlier writes.
    if (!exec("SAVEPOINT op")) {
        const Failure f = lastFailure();
        afterFailedStatement();
        report(QStringLiteral("写入"), f);
        return 0;
    }
    Stmt st(db_, "INSERT INTO data DEFAULT VALUES");
    const int first = int(rowids_.size()) + 1;
    for (int i = 0; i < count; ++i) {
        sqlite3_reset(st.s);
        if (sqlite3_step(st.s) != SQLITE_DONE) {
            const Failure f = lastFailure();
            rowids_.resize(size_t(first - 1));
            rows_.offsets.resize(size_t(first - 1));
            invalidateIndexes();
            if (!sqlite3_get_autocommit(db_) && !(exec("ROLLBACK TO op") && exec("RELEASE op")))
                rollbackAndReload();
            afterFailedStatement();
            report(QStringLiteral("写入"), f);
            return 0;
        }
        rowids_.push_back(sqlite3_last_insert_rowid(db_));
        rows_.offsets.push_back(0);
        for (int col = 1; col <= rows_.fields; ++col)
            if (indexes_[size_t(col)].valid) indexInsert(col, int(rowids_.size()) - 1);
    }
    if (!exec("RELEASE op")) {
        const Failure f = lastFailure();
        rollbackAndReload();
        report(QStringLiteral("写入"), f);
        return 0;
    }
    emit rowsAppended(first, count);
    return first;
}

bool SharedTable::deleteRows(int first, int count)
{
    refreshIfChanged();
    const int n = int(rowids_.size());
    if (first < 1 || first > n || count < 1) return false;
    count = std::min(count, n - first + 1);
    if (!begin()) return false;
    // The block goes whole or not at all; earlier writes of the action stay.
    if (!exec("SAVEPOINT op")) {
        const Failure f = lastFailure();
        afterFailedStatement();
        report(QStringLiteral("删除"), f);
        return false;
    }
    Stmt st(db_, "DELETE FROM data WHERE rowid=?");
    for (int i = 0; i < count; ++i) {
        sqlite3_reset(st.s);
        sqlite3_bind_int64(st.s, 1, rowids_[size_t(first - 1 + i)]);
        if (sqlite3_step(st.s) != SQLITE_DONE) {
            const Failure f = lastFailure();
            if (!sqlite3_get_autocommit(db_) && !(exec("ROLLBACK TO op") && exec("RELEASE op")))
                rollbackAndReload();
            afterFailedStatement();
            report(QStringLiteral("删除"), f);
            return false;
        }
    }
    if (!exec("RELEASE op")) {
        const Failure f = lastFailure();
        rollbackAndReload();
        report(QStringLiteral("删除"), f);
        return false;
    }
    rowids_.erase(rowids_.begin() + (first - 1), rowids_.begin() + (first - 1 + count));
    rows_.erase(first - 1, count);
    invalidateIndexes();
    emit rowsRemoved(first, count);
    return true;
}

// ---- per-column index: hash buckets of row chains kept in row order ----
quint64 SharedTable::hashOf(QByteArrayView v)
{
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
    for (size_t r = 0; r < n; ++r) indexInsert(col, int(r));
}

void SharedTable::indexInsert(int col, int r) const
{
    Index &ix = indexes_[size_t(col)];
    if (size_t(r) >= ix.next.size()) ix.next.resize(size_t(r) + 1, -1);
    if (rowids_.size() * 2 > ix.head.size() * 3) { ix.valid = false; return; } // grow on next use
    const size_t b = hashOf(rows_.cell(r, col - 1)) & ix.mask;
    int &head = ix.head[b];
    int &tail = ix.tail[b];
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
    const size_t b = hashOf(rows_.cell(r, col - 1)) & ix.mask;
    int prev = -1;
    for (int p = ix.head[b]; p >= 0; prev = p, p = ix.next[size_t(p)]) {
        if (p != r) continue;
        const int nx = ix.next[size_t(p)];
        if (prev < 0) ix.head[b] = nx; else ix.next[size_t(prev)] = nx;
        if (ix.tail[b] == r) ix.tail[b] = prev;
        return;
    }
}

int SharedTable::findFirst(int col, const QString &key, int fromRow) const
{
    refreshIfChanged();
    if (col < 1 || col > rows_.fields) return 0;
    ensureIndex(col);
    const Index &ix = indexes_[size_t(col)];
    const QByteArray k = key.toUtf8();
    const QByteArrayView kv(k);
    if (!ix.valid) { // index could not be kept (grew past its buckets): plain scan
        for (int r = std::max(fromRow, 1) - 1; r < int(rowids_.size()); ++r)
            if (rows_.cell(r, col - 1) == kv) return r + 1;
        return 0;
    }
    // Chains are in row order: when the row just before fromRow holds the key, it is in this
    // chain and the walk goes on from its successor (a walk over all matches stays linear).
    const int before = fromRow - 2;
    int p = (before >= 0 && before < int(rowids_.size()) && rows_.cell(before, col - 1) == kv)
                ? ix.next[size_t(before)]
                : ix.head[hashOf(kv) & ix.mask];
    for (; p >= 0; p = ix.next[size_t(p)])
        if (p + 1 >= fromRow && rows_.cell(p, col - 1) == kv) return p + 1;
    return 0;
}

// ---- RecordStore ----
bool RecordStore::Create(const QString &nativePath, const QVector<FieldDef> &fields, QString *error)
{
    return Create(nativePath, fields, {}, error);
}

bool RecordStore::Create(const QString &nativePath, const QVector<FieldDef> &fields, const QVector<QStringList> &rows,
                         QString *error)
{
    Release(nativePath);
    const QString tmp = nativePath + QStringLiteral(".new");
    QFile::remove(tmp);
    sqlite3 *db = OpenDb(tmp, true, error);
    if (!db) return false;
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
    if (ok && !rows.isEmpty()) {
        QByteArray insert = "INSERT INTO data VALUES(";
        for (int i = 0; i < fields.size(); ++i) insert += i ? ",?" : "?";
        insert += ')';
        Stmt st(db, insert);
        ok = bool(st);
        std::vector<QByteArray> cells(static_cast<size_t>(fields.size()));
        for (const QStringList &row : rows) {
            if (!ok) break;
            sqlite3_reset(st.s);
            for (int i = 0; i < fields.size(); ++i) {
                QByteArray &v = cells[size_t(i)];
                v = i < row.size() ? row[i].toUtf8() : QByteArray("");
                sqlite3_bind_text(st.s, i + 1, v.constData(), int(v.size()), SQLITE_STATIC);
            }
            ok = sqlite3_step(st.s) == SQLITE_DONE;
        }
    }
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
    std::shared_ptr<SharedTable> t(new SharedTable(key));
    if (!t->openDb(error)) return nullptr;
    Registry().insert(key, t);
    return t;
}

bool RecordStore::Exists(const QString &nativePath)
{
    return QFileInfo(nativePath).isFile() && !ReadFields(nativePath).isEmpty();
}

QVector<FieldDef> RecordStore::ReadFields(const QString &nativePath)
{
    if (auto t = Registry().value(CanonicalKey(nativePath)).lock(); t && t->db_) return t->fields();
    if (!QFileInfo(nativePath).isFile()) return {};
    sqlite3 *db = OpenDb(nativePath, false, nullptr);
    if (!db) return {};
    auto f = FieldsOf(db);
    sqlite3_close(db);
    return f;
}

void RecordStore::NoteUserAction() { ++g_generation; }
quint64 RecordStore::Generation() { return g_generation; }

bool RecordStore::CommitAll()
{
    // A failed commit shows a message (a nested loop), during which tables may open or close.
    const auto tables = Registry().values();
    bool ok = true;
    for (const auto &w : tables)
        if (auto t = w.lock()) ok = t->commit() && ok;
    return ok;
}

void RecordStore::ReloadAll()
{
    const auto tables = Registry().values();
    for (const auto &w : tables)
        if (auto t = w.lock()) {
            if (!t->db_) { QString e; t->openDb(&e); emit t->tableReset(); }
            else t->reload();
        }
}

void RecordStore::Release(const QString &nativePath)
{
    if (auto t = Registry().value(CanonicalKey(nativePath)).lock()) {
        t->commit();
        t->closeDb();
        t->checkedGeneration_ = 0; // reopen at the next access
    }
}

void RecordStore::WatchUserActions()
{
    if (auto *app = QCoreApplication::instance()) app->installEventFilter(new UserActionFilter(app));
}

} // namespace orv
