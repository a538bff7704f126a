#include "platform/store/RecordStore.h"

#include "platform/store/Services.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>
#include <sqlite3.h>
#include <sys/mman.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>
#include <thread>
#include <utility>

namespace orv {

namespace {
// SQLite's count of its memory takes one lock for every allocation of every connection; the
// store's connections on other threads (the page check beside a load) would wait on each other.
// Set before SQLite's first use.
[[maybe_unused]] const int g_sqliteConfig = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);

quint64 g_generation = 1;
// Open transactions of all tables, and the clock of the oldest one.
int g_openTransactions = 0;
QElapsedTimer g_oldestOpen;
quint32 g_accesses = 0;
std::function<void(const QString &)> g_reporter;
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
QString FileName(const QString &path) { return QFileInfo(path).fileName(); }

struct Stmt {
    sqlite3_stmt *s = nullptr;
    Stmt(sqlite3 *db, const QByteArray &sql) { sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &s, nullptr); }
    ~Stmt() { sqlite3_finalize(s); }
    Stmt(const Stmt &) = delete;
    Stmt &operator=(const Stmt &) = delete;
    explicit operator bool() const { return s != nullptr; }
};

bool Exec(sqlite3 *db, const QByteArray &sql) { return sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK; }

// "schema.table" for statements that run on the table's own connection or an action's.
QByteArray Sql(const char *tmpl, const QByteArray &schema)
{
    QByteArray s(tmpl);
    s.replace("$.", schema + '.');
    return s;
}

// The store's change counter of the file: it moves when another connection commits; -1 on failure.
qint64 DataVersion(sqlite3 *db)
{
    Stmt v(db, "PRAGMA data_version");
    return v && sqlite3_step(v.s) == SQLITE_ROW ? sqlite3_column_int64(v.s, 0) : -1;
}

// The triggers that keep one change row per data row, numbered in the order of the writes.
const char *kTracking =
    "CREATE TABLE IF NOT EXISTS $.changes(ver INTEGER PRIMARY KEY, id INTEGER NOT NULL UNIQUE, gone INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS $.epoch(v INTEGER NOT NULL);"
    "CREATE TRIGGER IF NOT EXISTS $.data_ins AFTER INSERT ON data BEGIN INSERT OR REPLACE INTO changes(id, gone) VALUES(NEW.rowid, 0); END;"
    "CREATE TRIGGER IF NOT EXISTS $.data_upd AFTER UPDATE ON data BEGIN INSERT OR REPLACE INTO changes(id, gone) VALUES(NEW.rowid, 0); END;"
    "CREATE TRIGGER IF NOT EXISTS $.data_del AFTER DELETE ON data BEGIN INSERT OR REPLACE INTO changes(id, gone) VALUES(OLD.rowid, 1); END;";

qint64 NewEpoch() { return qint64(QRandomGenerator::global()->generate64() >> 2) + 1; }

// The file's epoch and newest change number; false when it cannot be read.
bool ReadStamp(sqlite3 *db, const QByteArray &schema, qint64 *epoch, qint64 *ver, int *rc = nullptr)
{
    Stmt st(db, Sql("SELECT (SELECT v FROM $.epoch), (SELECT ifnull(max(ver), 0) FROM $.changes)", schema));
    const int r = st ? sqlite3_step(st.s) : sqlite3_errcode(db);
    if (rc) *rc = r == SQLITE_ROW ? SQLITE_OK : r;
    if (r != SQLITE_ROW) return false;
    *epoch = sqlite3_column_int64(st.s, 0);
    *ver = sqlite3_column_int64(st.s, 1);
    return true;
}

sqlite3 *OpenDb(const QString &path, bool create, QString *error)
{
    sqlite3 *db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        db = nullptr;
        // A read-only folder or file: open for reading, writes are refused later.
        if (!create && sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
            if (error) *error = QStringLiteral("文件无法读取");
            sqlite3_close(db);
            return nullptr;
        }
        if (!db) {
            if (error) *error = QStringLiteral("文件无法建立");
            return nullptr;
        }
    }
    sqlite3_busy_timeout(db, 5000);
    sqlite3_extended_result_codes(db, 0);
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

// Files up to this size get the check of every page when opened; the load of a larger one reads
// every page of its rows anyway and refuses the file at the first damaged one, and the rest of
// its tables are checked (backups check all).
constexpr qint64 kCheckedOpenBytes = qint64(64) << 20;
// After the load of a file larger than this, freed memory goes back to the system.
constexpr qint64 kTrimAfterBytes = qint64(4) << 20;

// Why the open file's pages are not sound (damaged, unreadable, locked); "" when they are.
QString PagesUnsound(sqlite3 *db, const QByteArray &table = "1")
{
    Stmt qc(db, "PRAGMA quick_check(" + table + ")");
    if (!qc) return sqlite3_errcode(db) == SQLITE_NOTADB || sqlite3_errcode(db) == SQLITE_CORRUPT
                        ? QStringLiteral("文件已损坏") : QStringLiteral("文件无法读取");
    const int rc = sqlite3_step(qc.s);
    if (rc != SQLITE_ROW)
        return rc == SQLITE_BUSY ? QStringLiteral("文件正被其他工作站使用") : QStringLiteral("文件已损坏");
    if (qstrcmp(reinterpret_cast<const char *>(sqlite3_column_text(qc.s, 0)), "ok") != 0) return QStringLiteral("文件已损坏");
    return QString();
}

// Why the open file is no sound record file: damaged pages, or a layout other than the store's.
QString Soundness(sqlite3 *db, QVector<FieldDef> *fieldsOut = nullptr, bool pages = true)
{
    if (pages)
        if (QString why = PagesUnsound(db); !why.isEmpty()) return why;
    const QVector<FieldDef> fields = FieldsOf(db);
    QStringList columns;
    {
        Stmt ti(db, "PRAGMA table_info(data)");
        while (ti && sqlite3_step(ti.s) == SQLITE_ROW)
            columns << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(ti.s, 1)));
    }
    bool same = !fields.isEmpty() && columns.size() == fields.size();
    for (int i = 0; same && i < fields.size(); ++i) same = columns[i] == fields[i].name;
    if (!same) return QStringLiteral("不是本程序的记录文件");
    if (fieldsOut) *fieldsOut = fields;
    return QString();
}

// The page check of a file on a connection of its own, on another thread, beside the load:
// every page of a small file; of a larger one every table but the rows, whose pages the load
// reads and refuses at the first damaged one.
class PageCheck {
public:
    PageCheck(const QString &path, bool whole)
        : thread_([this, whole, path] {
              // Opened as the store opens files: it may have to roll back what a writer that
              // died left in its journal, before the load's connection does.
              QString error;
              sqlite3 *db = OpenDb(path, false, &error);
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

// The text for refused writes into these files: a read-only folder is said as such, and so is a
// file that is itself read-only in a folder that could be written.
QString ReadOnlyText(const QStringList &paths)
{
    QStringList folders, files, all;
    for (const QString &path : paths) {
        const QFileInfo file(path);
        all << file.fileName();
        if (!QFileInfo(file.absolutePath()).isWritable()) folders << file.fileName();
        else if (file.exists() && !file.isWritable()) files << file.fileName();
    }
    if (folders.isEmpty() && !files.isEmpty())
        return QStringLiteral("数据文件不能写入（文件只读），数据未能保存！\n%1").arg(files.join(QLatin1Char('\n')));
    return QStringLiteral("数据文件不能写入（文件夹只读），数据未能保存！\n%1")
        .arg((folders.isEmpty() ? all : folders).join(QLatin1Char('\n')));
}

// The chinese text for a failed statement of the store on these files.
QString FailureText(int code, const QString &what, const QStringList &paths)
{
    QStringList names;
    for (const QString &path : paths) names << FileName(path);
    const QString file = names.join(QLatin1Char('\n'));
    switch (code) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("数据文件正被其他工作站使用，请稍后再试！\n%1").arg(file);
    case SQLITE_FULL:
        return QStringLiteral("磁盘已满，数据未能保存！\n%1").arg(file);
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_CANTOPEN:
        return ReadOnlyText(paths);
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return QStringLiteral("数据文件已损坏，数据未能保存！\n%1").arg(file);
    case SQLITE_IOERR:
        return QStringLiteral("读写数据文件出错，数据未能保存！\n%1").arg(file);
    default:
        return QStringLiteral("数据文件%1失败！\n%2").arg(what, file);
    }
}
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
constexpr size_t kPage = 4096;

// Takes the kernel's first touch of fresh memory (finding and zeroing each new page) off the
// load loop: another thread faults the buffers in ahead of it, a slice of each at a time, so
// that every buffer is ready about when the loop reaches it. Faulting in never changes content,
// so the loop may write the same pages meanwhile. Stopped before any buffer moves.
class Prefault {
public:
    ~Prefault() { stop(); }
    void add(const void *data, size_t bytes)
    {
        const uintptr_t a = (reinterpret_cast<uintptr_t>(data) + kPage - 1) & ~(kPage - 1);
        const uintptr_t b = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kPage - 1);
        if (b > a) regions_.push_back({a, b - a});
    }
    void start()
    {
        if (regions_.empty() || thread_.joinable()) return;
        thread_ = std::thread([this] {
            constexpr size_t kSlices = 64;
            for (size_t k = 0; k < kSlices; ++k)
                for (const auto &[at, bytes] : regions_) {
                    if (stop_.load(std::memory_order_relaxed)) return;
                    const uintptr_t a = (at + bytes * k / kSlices) & ~(kPage - 1);
                    const uintptr_t b = k + 1 == kSlices ? at + bytes : (at + bytes * (k + 1) / kSlices) & ~(kPage - 1);
                    if (b > a && madvise(reinterpret_cast<void *>(a), b - a, MADV_POPULATE_WRITE) != 0 && errno == EINVAL)
                        return; // an older kernel: the loop faults its pages in itself
                }
        });
    }
    void stop()
    {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }

private:
    std::vector<std::pair<uintptr_t, size_t>> regions_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};
} // namespace

SharedTable::Arena::~Arena()
{
    if (data_) munmap(data_, capacity_);
}

SharedTable::Arena::Arena(Arena &&other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)), capacity_(std::exchange(other.capacity_, 0))
{
}

SharedTable::Arena &SharedTable::Arena::operator=(Arena &&other) noexcept
{
    if (this != &other) {
        if (data_) munmap(data_, capacity_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

void SharedTable::Arena::reserve(qsizetype n)
{
    if (n <= 0 || size_t(n) <= capacity_) return;
    const size_t want = (size_t(n) + kPage - 1) & ~(kPage - 1);
    void *p = data_ ? mremap(data_, capacity_, want, MREMAP_MAYMOVE)
                    : mmap(nullptr, want, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    data_ = static_cast<char *>(p);
    capacity_ = want;
}

char *SharedTable::Arena::grow(qsizetype n)
{
    if (size_ + size_t(n) > capacity_) reserve(qsizetype(std::max(size_ + size_t(n), capacity_ * 2)));
    char *at = data_ + size_;
    size_ += size_t(n);
    return at;
}

void SharedTable::Arena::trim()
{
    const uintptr_t from = (reinterpret_cast<uintptr_t>(data_) + size_ + kPage - 1) & ~(kPage - 1);
    const uintptr_t to = reinterpret_cast<uintptr_t>(data_) + capacity_;
    if (data_ && to > from) madvise(reinterpret_cast<void *>(from), to - from, MADV_DONTNEED);
}

void SharedTable::Rows::reset(int nf)
{
    fields = nf;
    pool = Arena();
    std::memset(pool.grow(nf), 0, size_t(nf));
    offsets = {};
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

quint64 SharedTable::Rows::add(const std::vector<QByteArray> &cells)
{
    qsizetype need = 0;
    for (int c = 0; c < fields; ++c) {
        const qsizetype n = c < int(cells.size()) ? cells[size_t(c)].size() : 0;
        need += LengthSize(quint32(n)) + n;
    }
    if (need == fields) return 0;
    char *d = grow(need);
    const quint64 at = quint64(d - pool.constData());
    for (int c = 0; c < fields; ++c) {
        const QByteArray empty;
        const QByteArray &v = c < int(cells.size()) ? cells[size_t(c)] : empty;
        d = WriteLength(d, quint32(v.size()));
        if (!v.isEmpty()) std::memcpy(d, v.constData(), size_t(v.size()));
        d += v.size();
    }
    return at;
}

void SharedTable::Rows::erase(int first, int n)
{
    for (int r = first; r < first + n; ++r)
        if (offsets[size_t(r)] != 0) garbage += pieceSize(r);
    offsets.erase(offsets.begin() + first, offsets.begin() + first + n);
}

void SharedTable::Rows::compact()
{
    Arena fresh;
    fresh.reserve(pool.size() - garbage + fields + (pool.size() - garbage) / 8);
    std::memset(fresh.grow(fields), 0, size_t(fields));
    for (int r = 0; r < count(); ++r) {
        if (offsets[size_t(r)] == 0) continue;
        const qsizetype n = pieceSize(r);
        const quint64 at = quint64(fresh.size());
        std::memcpy(fresh.grow(n), pool.constData() + offsets[size_t(r)], size_t(n));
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
    damage_.clear();
    if (!QFileInfo::exists(path_)) {
        if (error) *error = QStringLiteral("文件不存在");
        return false;
    }
    db_ = OpenDb(path_, false, error);
    if (!db_) return false;
    fileId_ = FileIdentity(path_);
    // A damaged file is refused whole: never shown short, never written. Its pages are checked
    // beside the load.
    PageCheck pages(path_, QFileInfo(path_).size() <= kCheckedOpenBytes);
    auto refuse = [&](const QString &why) {
        if (error) *error = why;
        damage_ = why;
        closeDb();
        return false;
    };
    if (const QString why = Soundness(db_, &fields_, false); !why.isEmpty()) {
        const QString damaged = pages.result();
        return refuse(damaged.isEmpty() ? why : damaged);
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
    const bool loaded = loadRows(db_, "main");
    if (const QString damaged = pages.result(); !damaged.isEmpty()) {
        markDamaged(damaged);
        return refuse(damaged);
    }
    if (!loaded) return refuse(damage_);
#ifdef __GLIBC__
    // A large file's load filled the page caches of the load and of the check, freed now; their
    // pages go back rather than staying with the allocator (the check's thread has ended).
    if (QFileInfo(path_).size() > kTrimAfterBytes) malloc_trim(0);
#endif
    return true;
}

void SharedTable::dropStatements()
{
    for (sqlite3_stmt *st : updates_) sqlite3_finalize(st);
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
    rows_.reset(int(fields_.size()));
    rowids_.clear();
    indexes_.assign(size_t(fields_.size() + 1), Index{});
    emit tableReset();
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

int SharedTable::positionOf(qint64 rowid) const
{
    const auto it = std::lower_bound(rowids_.begin(), rowids_.end(), rowid);
    return it != rowids_.end() && *it == rowid ? int(it - rowids_.begin()) : -1;
}

bool SharedTable::loadRows(sqlite3 *db, const QByteArray &schema)
{
    const int nf = int(fields_.size());
    rows_.reset(nf);
    rowids_ = {};
    indexes_.assign(size_t(nf + 1), Index{});
    if (keepIndex_.size() != size_t(nf + 1)) keepIndex_.assign(size_t(nf + 1), false);
    if (nf > 0) keepIndex_[1] = true;
    // The file is read page by page through a small cache: no memory map (its pages would count
    // as this program's memory while loading) and no large cache to fill with fresh pages.
    const bool ownRead = sqlite3_get_autocommit(db);
    const bool own = db == db_ && ownRead;
    if (own) exec("PRAGMA cache_size=-256");
    // One snapshot for the rows and the change number they stand at.
    if (ownRead) Exec(db, "BEGIN");
    qint64 epoch = 0, ver = 0;
    if (tracked_) ReadStamp(db, schema, &epoch, &ver);
    // Room for every row and some more (the next slips append without moving anything): rows
    // from the highest rowid; bytes at most the file's, as each cell takes no more here than
    // in the file's record (its length in no more bytes than the file's type code).
    qint64 expected = 0;
    {
        Stmt m(db, Sql("SELECT max(rowid) FROM $.data", schema));
        if (m && sqlite3_step(m.s) == SQLITE_ROW) expected = std::clamp<qint64>(sqlite3_column_int64(m.s, 0), 0, 1 << 26);
    }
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
        markDamaged(rc == SQLITE_BUSY ? QStringLiteral("文件正被其他工作站使用") : QStringLiteral("文件已损坏"));
        return false;
    }
    for (int c = 1; c <= nf; ++c)
        if (keepIndex_[size_t(c)]) ensureIndex(c);
    seenEpoch_ = epoch;
    seenVer_ = ver;
    return true;
}

bool SharedTable::catchUp(sqlite3 *db, const QByteArray &schema)
{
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

void SharedTable::resyncTouched()
{
    std::vector<qint64> ids;
    ids.swap(touched_);
    if (!db_ || ids.empty()) return;
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    if (!tracked_ || ids.size() > rowids_.size() / 4 + 64) {
        loadRows(db_, "main");
        emit tableReset();
        return;
    }
    Exec(db_, "BEGIN");
    syncRows(db_, "main", ids);
    Exec(db_, "COMMIT");
}

bool SharedTable::reload()
{
    if (!db_) return false;
    commit();
    loadRows(db_, "main");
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
    if (inTransaction_ || inAction_) return; // we hold the lock: memory is the file
    if (reopenIfReplaced()) return;
    const_cast<SharedTable *>(this)->catchUp(db_, "main");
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

sqlite3_stmt *SharedTable::statement(sqlite3_stmt *&slot, const QByteArray &sqlTemplate)
{
    if (!slot) {
        const QByteArray sql = Sql(sqlTemplate.constData(), schema_);
        sqlite3_prepare_v2(wdb_, sql.constData(), int(sql.size()), &slot, nullptr);
    }
    return slot;
}

sqlite3_stmt *SharedTable::updateStatement(int col)
{
    if (updates_.size() < size_t(fields_.size())) updates_.resize(size_t(fields_.size()), nullptr);
    return statement(updates_[size_t(col - 1)], "UPDATE $.data SET " + Quote(fields_[col - 1].name) + "=? WHERE rowid=?");
}

bool SharedTable::exec(const char *sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

bool SharedTable::begin()
{
    refreshIfChanged();
    if (inAction_) return !ActionTransaction::Failed();
    // A failed action refuses every further write until it ends (it was reported once).
    if (ActionTransaction::Active() && ActionTransaction::Failed()) return false;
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
    seenEpoch_ = epoch;
    seenVer_ = ver;
    if (!tracked_)
        if (const qint64 v = DataVersion(db_); v >= 0) dataVersion_ = v;
    return true;
}

bool SharedTable::enterAction(sqlite3 *db, const QByteArray &schema)
{
    if (inTransaction_) commit();
    if (!db_ || FileIdentity(path_) != fileId_) reopen();
    if (!db_) return false;
    setWriter(db, schema);
    inAction_ = true;
    touched_.clear();
    return catchUp(db, schema);
}

void SharedTable::leaveAction(bool committed, qint64 epoch, qint64 ver)
{
    dropStatements();
    wdb_ = nullptr;
    schema_ = "main";
    inAction_ = false;
    if (committed) {
        touched_.clear();
        seenEpoch_ = epoch;
        seenVer_ = ver;
    } else {
        resyncTouched();
    }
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
    // The row is the one the caller saw, wherever taking the lock moved it.
    const qint64 rowid = rowids_[size_t(row - 1)];
    if (!begin()) return false;
    const int pos = positionOf(rowid);
    if (pos < 0) { // removed by another workstation meanwhile
        RecordStore::ReportError(QStringLiteral("该记录已被其他工作站删除，数据未能保存！\n%1").arg(FileName(path_)));
        return false;
    }
    sqlite3_stmt *st = updateStatement(col);
    if (!st) {
        fail(QStringLiteral("写入"));
        return false;
    }
    sqlite3_bind_text(st, 1, utf8.constData(), int(utf8.size()), SQLITE_STATIC);
    sqlite3_bind_int64(st, 2, rowid);
    const int rc = sqlite3_step(st);
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    if (rc != SQLITE_DONE) {
        const Failure f = lastFailure();
        afterFailedStatement();
        report(QStringLiteral("写入"), f);
        return false;
    }
    touched_.push_back(rowid);
    const bool indexed = indexes_[size_t(col)].valid;
    if (indexed) indexRemove(col, pos);
    rows_.set(pos, col - 1, utf8);
    if (indexed) indexInsert(col, pos);
    emit cellChanged(pos + 1, col);
    return true;
}

int SharedTable::appendRows(int count)
{
    refreshIfChanged();
    if (count < 1) return 0;
    if (!begin()) return 0;
    // All rows or none: a failure takes back the rows of this call and keeps the earlier writes.
    if (!Exec(wdb_, "SAVEPOINT op")) {
        const Failure f = lastFailure();
        afterFailedStatement();
        report(QStringLiteral("写入"), f);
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

int SharedTable::appendRow(const QStringList &cells)
{
    refreshIfChanged();
    if (!begin()) return 0;
    const int nf = rows_.fields;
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
        const Failure f = lastFailure();
        afterFailedStatement();
        report(QStringLiteral("写入"), f);
        return 0;
    }
    const qint64 id = sqlite3_last_insert_rowid(wdb_);
    const int row = int(rowids_.size()) + 1;
    insertRowAt(row - 1, id, rows_.add(utf8));
    touched_.push_back(id);
    emit rowsAppended(row, 1);
    return row;
}

bool SharedTable::deleteRows(int first, int count)
{
    refreshIfChanged();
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
        const Failure f = lastFailure();
        afterFailedStatement();
        report(QStringLiteral("删除"), f);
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

// ---- per-column index: hash buckets of rowid chains kept in row order ----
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

namespace {
// Rowids an index can hold.
bool Indexable(qint64 id) { return id >= 0 && id <= std::numeric_limits<qint32>::max(); }
} // namespace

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
    refreshIfChanged();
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
    MakePrivate(tmp);
    QByteArray sql = "BEGIN; CREATE TABLE fields(pos INTEGER PRIMARY KEY, name TEXT NOT NULL, kind TEXT NOT NULL);"
                     "CREATE TABLE data(";
    for (int i = 0; i < fields.size(); ++i) {
        if (i) sql += ',';
        sql += Quote(fields[i].name) + " TEXT NOT NULL DEFAULT ''";
    }
    sql += ");" + Sql(kTracking, "main") + "INSERT INTO epoch(v) VALUES(" + QByteArray::number(NewEpoch()) + ");";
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
    if (!ok && error) *error = FailureText(sqlite3_errcode(db), QStringLiteral("建立"), {nativePath});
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
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(nativePath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return {};
    }
    auto f = FieldsOf(db);
    sqlite3_close(db);
    return f;
}

QString RecordStore::Check(const QString &nativePath)
{
    if (!QFileInfo(nativePath).isFile()) return QStringLiteral("文件不存在");
    if (QFileInfo(nativePath).size() == 0) return QStringLiteral("文件已损坏");
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(nativePath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return QStringLiteral("文件无法读取");
    }
    sqlite3_busy_timeout(db, 5000);
    sqlite3_exec(db, "PRAGMA mmap_size=2147483648", nullptr, nullptr, nullptr);
    const QString why = Soundness(db);
    sqlite3_close(db);
    return why;
}

void RecordStore::SetErrorReporter(std::function<void(const QString &)> reporter) { g_reporter = std::move(reporter); }

void RecordStore::ReportError(const QString &text)
{
    if (g_reporter) g_reporter(text);
    else MessageBox(text);
}

bool RecordStore::RenewEpoch(const QString &nativePath)
{
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open_v2(nativePath.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    if (ok) {
        sqlite3_busy_timeout(db, 5000);
        Stmt has(db, "SELECT 1 FROM sqlite_master WHERE name='epoch'");
        if (has && sqlite3_step(has.s) == SQLITE_ROW) // files without one are followed by whole reloads
            ok = Exec(db, "UPDATE epoch SET v=" + QByteArray::number(NewEpoch()));
    }
    sqlite3_close(db);
    return ok;
}

void RecordStore::MakePrivate(const QString &path)
{
    const QByteArray p = QFile::encodeName(path);
    struct stat st {};
    if (::stat(p.constData(), &st) != 0) return;
    ::chmod(p.constData(), S_ISDIR(st.st_mode) ? 0700 : 0600);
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

// ---- the transaction of a user action ----
namespace {
struct ActionState {
    sqlite3 *db = nullptr;
    std::vector<std::shared_ptr<SharedTable>> tables; // attached, in lock order; tables[i] is schema i
    std::vector<std::shared_ptr<SharedTable>> strays; // locked on their own connections
    bool failed = false;
    bool reported = false;
};
ActionState *g_action = nullptr;

QByteArray SchemaName(size_t i) { return i == 0 ? QByteArray("main") : "a" + QByteArray::number(qulonglong(i)); }

QStringList Paths(const std::vector<std::shared_ptr<SharedTable>> &tables)
{
    QStringList out;
    for (const auto &t : tables) out << t->path();
    return out;
}
} // namespace

bool ActionTransaction::Active() { return g_action != nullptr; }
bool ActionTransaction::Failed() { return g_action && g_action->failed; }

void ActionTransaction::Fail(const QString &message)
{
    if (!g_action) {
        if (!message.isEmpty()) RecordStore::ReportError(message);
        return;
    }
    g_action->failed = true;
    if (message.isEmpty() || g_action->reported) return;
    g_action->reported = true; // once per action
    RecordStore::ReportError(message);
}

void ActionTransaction::AddStray(SharedTable *t)
{
    if (!g_action) return;
    for (const auto &s : g_action->strays)
        if (s.get() == t) return;
    g_action->strays.push_back(t->shared_from_this());
}

bool ActionTransaction::Begin(std::vector<SharedTable *> raw)
{
    delete g_action;
    g_action = new ActionState;
    // Pending writes outside an action would hold locks this one must take.
    RecordStore::CommitAll();
    std::sort(raw.begin(), raw.end(), [](SharedTable *a, SharedTable *b) { return a->path() < b->path(); });
    raw.erase(std::unique(raw.begin(), raw.end()), raw.end());
    std::vector<std::shared_ptr<SharedTable>> tables;
    QStringList damaged;
    for (SharedTable *t : raw) {
        if (!t->db_ && !t->damage_.isEmpty()) damaged << FileName(t->path());
        tables.push_back(t->shared_from_this());
    }
    if (!damaged.isEmpty()) {
        Fail(QStringLiteral("数据文件已损坏，数据未能保存！\n%1").arg(damaged.join(QLatin1Char('\n'))));
        return false;
    }
    if (tables.empty()) return true;
    // More files than one connection holds: the rest are locked on their own, after these.
    std::vector<std::shared_ptr<SharedTable>> rest;
    if (tables.size() > size_t(kMaxFiles)) {
        rest.assign(tables.begin() + kMaxFiles, tables.end());
        tables.resize(size_t(kMaxFiles));
    }
    ActionState &a = *g_action;
    QString error;
    a.db = OpenDb(tables.front()->path(), false, &error);
    if (!a.db) {
        Fail(QStringLiteral("数据文件无法打开，数据未能保存！\n%1").arg(FileName(tables.front()->path())));
        return false;
    }
    sqlite3_exec(a.db, "PRAGMA cache_size=-8192", nullptr, nullptr, nullptr);
    for (size_t i = 1; i < tables.size(); ++i) {
        Stmt at(a.db, "ATTACH DATABASE ? AS " + SchemaName(i));
        const QByteArray path = tables[i]->path().toUtf8();
        if (at) sqlite3_bind_text(at.s, 1, path.constData(), int(path.size()), SQLITE_TRANSIENT);
        if (!at || sqlite3_step(at.s) != SQLITE_DONE) {
            Fail(QStringLiteral("数据文件无法打开，数据未能保存！\n%1").arg(FileName(tables[i]->path())));
            return false;
        }
        Exec(a.db, "PRAGMA " + SchemaName(i) + ".synchronous=FULL; PRAGMA " + SchemaName(i) + ".journal_mode=DELETE;");
    }
    // The write locks of every file, in path order (the order of the schemas).
    if (!Exec(a.db, "BEGIN IMMEDIATE")) {
        Fail(FailureText(sqlite3_errcode(a.db), QStringLiteral("写入"), Paths(tables)));
        return false;
    }
    a.tables = tables;
    for (size_t i = 0; i < tables.size(); ++i)
        if (!tables[i]->enterAction(a.db, SchemaName(i))) {
            Fail(QStringLiteral("数据文件已损坏，数据未能保存！\n%1").arg(FileName(tables[i]->path())));
            return false;
        }
    for (const auto &t : rest)
        if (!t->begin()) return false;
    return !a.failed;
}

bool ActionTransaction::Join(const std::vector<SharedTable *> &tables)
{
    if (!g_action) return Begin(tables);
    for (SharedTable *t : tables) {
        if (g_action->failed) return false;
        if (!t->inAction_ && !t->begin()) return false;
    }
    return !g_action->failed;
}

bool ActionTransaction::Commit()
{
    if (!g_action) return true;
    if (g_action->failed) {
        Rollback();
        return false;
    }
    ActionState &a = *g_action;
    // The change numbers of this action's writes, read while the locks keep every other writer out.
    std::vector<std::pair<qint64, qint64>> stamps(a.tables.size());
    for (size_t i = 0; i < a.tables.size(); ++i) {
        stamps[i] = {a.tables[i]->seenEpoch_, a.tables[i]->seenVer_};
        if (a.tables[i]->tracked_) ReadStamp(a.db, SchemaName(i), &stamps[i].first, &stamps[i].second);
    }
    // A file replaced on disk (renamed over) since the action began would take its writes along unseen.
    for (const auto &t : a.tables)
        if (FileIdentity(t->path()) != t->fileId_) {
            Fail(QStringLiteral("数据文件已被替换，刚才的修改没有保存！\n%1").arg(FileName(t->path())));
            Rollback();
            return false;
        }
    if (a.db && !a.tables.empty() && !Exec(a.db, "COMMIT")) {
        Fail(FailureText(sqlite3_errcode(a.db), QStringLiteral("保存"), Paths(a.tables)));
        Rollback();
        return false;
    }
    for (size_t i = 0; i < a.tables.size(); ++i) a.tables[i]->leaveAction(true, stamps[i].first, stamps[i].second);
    a.tables.clear();
    bool ok = true;
    for (const auto &t : a.strays) ok = t->commit() && ok;
    sqlite3_close(a.db);
    delete g_action;
    g_action = nullptr;
    return ok;
}

void ActionTransaction::Rollback()
{
    if (!g_action) return;
    ActionState &a = *g_action;
    if (a.db && !sqlite3_get_autocommit(a.db)) Exec(a.db, "ROLLBACK");
    for (const auto &t : a.tables) t->leaveAction(false, 0, 0);
    for (const auto &t : a.strays)
        if (t->inTransaction_) {
            t->exec("ROLLBACK");
            t->setInTransaction(false);
            t->resyncTouched();
        }
    sqlite3_close(a.db);
    delete g_action;
    g_action = nullptr;
}

} // namespace orv
