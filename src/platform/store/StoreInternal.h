#pragma once
// Helpers shared by the files of the record store (not for use outside src/platform/store):
// statements, the file's layout and change stamps, connections, failure texts, the row
// pool's cell encoding, and the store's process-wide counters.
#include "platform/store/RecordStore.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QVector>
#include <sqlite3.h>

#include <atomic>
#include <cstring>
#include <exception>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

namespace orv::store_internal {

// Counts user actions: a table checks its file for other processes' writes once per action.
extern quint64 g_generation;
// Open transactions of all tables, and the clock of the oldest one.
extern int g_openTransactions;
extern QElapsedTimer g_oldestOpen;

QByteArray Quote(const QString &name);
const char *KindName(FieldKind k);
FieldKind KindOf(const QString &s);
QString FileName(const QString &path);
// True on the thread of the application object (the user-interface thread).
bool OnMainThread();

struct Stmt {
    sqlite3_stmt *s = nullptr;
    Stmt(sqlite3 *db, const QByteArray &sql) { sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &s, nullptr); }
    ~Stmt() { sqlite3_finalize(s); }
    Stmt(const Stmt &) = delete;
    Stmt &operator=(const Stmt &) = delete;
    explicit operator bool() const { return s != nullptr; }
};

inline bool Exec(sqlite3 *db, const QByteArray &sql) { return sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK; }

// "schema.table" for statements that run on the table's own connection or an action's.
inline QByteArray Sql(const char *tmpl, const QByteArray &schema)
{
    QByteArray s(tmpl);
    s.replace("$.", schema + '.');
    return s;
}

// The store's change counter of the file: it moves when another connection commits; -1 on failure.
qint64 DataVersion(sqlite3 *db);
// The triggers that keep one change row per data row, numbered in the order of the writes.
extern const char *const kTracking;
qint64 NewEpoch();
// The file's epoch and newest change number; false when it cannot be read.
bool ReadStamp(sqlite3 *db, const QByteArray &schema, qint64 *epoch, qint64 *ver, int *rc = nullptr);
// How long a statement waits for another workstation's lock on a file before it gives up busy.
constexpr int kBusyTimeoutMs = 5000;
// The wait in force: kBusyTimeoutMs unless shortened (RecordStore::SetBusyWait).
int BusyTimeoutMs();
// Makes the connection's statements share the wait of the user action under way: what they wait
// for other workstations' locks adds up to BusyTimeoutMs() at most in one user action (a click),
// after which a statement that meets a lock gives up busy at once, until the next user action.
void WaitPerUserAction(sqlite3 *db);
// One wait for other workstations' locks shared by every statement of one step on a file (on any
// of its connections, from any thread): opening a file waits that long in all, not that long a
// statement.
class BusyWait {
public:
    explicit BusyWait(int ms = BusyTimeoutMs()) : limitMs_(ms) { clock_.start(); }
    BusyWait(const BusyWait &) = delete;
    BusyWait &operator=(const BusyWait &) = delete;
    // Makes this connection's statements wait on this deadline.
    void install(sqlite3 *db) { sqlite3_busy_handler(db, &BusyWait::handler, this); }

private:
    static int handler(void *self, int tries);
    QElapsedTimer clock_;
    const int limitMs_;
};
// A connection to a record file, read-write where it can be (a journal that a writer which died
// left behind is then rolled back at the first read), else read-only; null when neither opens.
sqlite3 *OpenReadWriteElseReadOnly(const QString &path, int flags = 0);
// Opens a record file's database (read-only where it cannot be written); its statements wait
// for locks on `wait`, or on the user action's wait (WaitPerUserAction).
sqlite3 *OpenDb(const QString &path, bool create, QString *error, BusyWait *wait = nullptr);
// Identity of the file on disk: a file replaced by another (copied over by rename, restored by
// another process) gets another identity, and the store must reopen it to see its content.
quint64 FileIdentity(const QString &path);
// The file's field list; rc (when given) the result of reading it.
QVector<FieldDef> FieldsOf(sqlite3 *db, int *rc = nullptr);
// The reason given for a file another workstation holds locked: not damaged, tried again later.
inline const QString kBusyReason = QStringLiteral("文件正被其他工作站使用");
// Why the open file's pages are not sound (damaged, unreadable, locked); "" when they are.
QString PagesUnsound(sqlite3 *db, const QByteArray &table = "1");
// Why the open file is no sound record file: damaged pages, or a layout other than the store's.
QString Soundness(sqlite3 *db, QVector<FieldDef> *fieldsOut = nullptr, bool pages = true);
// The name of the file's index on a key column: made with the file, or later where no user waits.
inline QByteArray KeyIndexName(int col) { return "data_key" + QByteArray::number(col); }

// Work on files off the user's thread (BackgroundWork.cpp). Paths are the store's canonical ones.
namespace background {
// The outcome of a file's page check in this run, for the content the file has now.
struct Verdict {
    enum State { None, Pending, Sound, Damaged, Unknown };
    State state = None; // None: no check asked for; Unknown: could not be checked (locked), or the
                        // content was replaced since
    QString why;        // for Damaged
};
// Queues the check of every page of the file (quick check), afresh.
void RequestCheck(const QString &path);
// The verdict of the file's check; with wait, a check still to come is waited for, and one that
// met a lock or an older content is made again (db, when given, tells the content's epoch).
Verdict CheckOf(const QString &path, sqlite3 *db, bool wait);
// Queues the build of the file's index on a key column (once a run), tried again while locked.
void RequestKeyIndex(const QString &path, int col, const QByteArray &field);
// This process is about to write the file: a build on it stops now, and is tried again later.
void YieldFile(const QString &path);
} // namespace background

// The chinese text for a failed statement of the store on these files.
QString FailureText(int code, const QString &what, const QStringList &paths);

// Whether the file keeps its text as UTF-8 (as every record file does): its cells can then be
// read in place (CellBytes).
bool TextIsUtf8(sqlite3 *db);
// A cell's UTF-8 bytes, valid until its statement steps on. In a UTF-8 file text is taken as
// a blob, which SQLite hands out as the record holds it; as text it would first be copied to
// end it with a nul (a number comes as its text either way, NULL as nothing). Other files' text
// is converted.
inline QByteArrayView CellBytes(sqlite3_value *v, bool utf8File)
{
    const char *p = utf8File ? static_cast<const char *>(sqlite3_value_blob(v)) : reinterpret_cast<const char *>(sqlite3_value_text(v));
    return p ? QByteArrayView(p, sqlite3_value_bytes(v)) : QByteArrayView();
}

// Every row of a statement handed over from inside SQLite's own loop, its values as SQLite
// holds them, without a call for each value: the statement selects
// "orv_take_row(?1, rowid, <every field>)" (TakeRowSql) with ?1 bound to the taker (bind), and
// each row calls back with its rowid and cells. The function is on every connection of the
// store (AddTo, from OpenDb); a file's own triggers and views cannot call it.
class RowTaker {
public:
    explicit RowTaker(std::function<void(sqlite3_value **)> take) : take_(std::move(take)) {}
    // The select list that hands a row of these fields over; "" when it would take more values
    // than one call can (the rows are then read by their columns).
    static QByteArray TakeRowSql(sqlite3 *db, const QVector<FieldDef> &fields);
    bool bind(sqlite3_stmt *st) { return sqlite3_bind_pointer(st, 1, this, kPointerType, nullptr) == SQLITE_OK; }
    // Takes one row (values[0] its rowid); false when the taking threw, which is kept: nothing is
    // thrown through SQLite.
    bool take(sqlite3_value **values) noexcept
    {
        try {
            take_(values);
            return true;
        } catch (...) {
            thrown_ = std::current_exception();
            return false;
        }
    }
    // What the taking threw (the statement then failed), thrown again here.
    void rethrow() const
    {
        if (thrown_) std::rethrow_exception(thrown_);
    }
    static void AddTo(sqlite3 *db);

private:
    static constexpr const char *kPointerType = "orv_row_taker";
    static void TakeRow(sqlite3_context *ctx, int argc, sqlite3_value **argv);
    std::function<void(sqlite3_value **)> take_;
    std::exception_ptr thrown_;
};

// The row pool's cell lengths: 7 bits a byte, low first.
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
// Copies a cell's bytes into the row pool: most cells are a few bytes, for which a call to
// memcpy a cell costs more than the copy itself. Where the copy ends.
inline char *CopyCell(char *d, const char *s, quint32 n)
{
    if (n >= 32) {
        std::memcpy(d, s, n);
        return d + n;
    }
    if (n & 16) { std::memcpy(d, s, 16); d += 16; s += 16; }
    if (n & 8) { std::memcpy(d, s, 8); d += 8; s += 8; }
    if (n & 4) { std::memcpy(d, s, 4); d += 4; s += 4; }
    if (n & 2) { std::memcpy(d, s, 2); d += 2; s += 2; }
    if (n & 1) *d++ = *s;
    return d;
}
constexpr size_t kPage = 4096;
// Whether a row pool of this many bytes is given 2 MB pages (Arena::reserve asks for them where
// the system has them).
bool TakesLargePages(size_t bytes);

// Takes the kernel's first touch of fresh memory (finding and zeroing each new page) off the
// load loop: another thread faults the buffers in ahead of it, a slice of each at a time, so
// that every buffer is ready about when the loop reaches it. Faulting in never changes content,
// so the loop may write the same pages meanwhile. Stopped before any buffer moves.
class Prefault {
public:
    Prefault() = default;
    ~Prefault() { stop(); }
    Prefault(const Prefault &) = delete;
    Prefault &operator=(const Prefault &) = delete;
    void add(const void *data, size_t bytes);
    void start();
    void stop();

private:
    std::vector<std::pair<uintptr_t, size_t>> regions_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The rows read by the loads running now against their expected rows, for the progress a long
// reading shows: every loading thread adds to it, the main thread shows it.
namespace load_meter {
void begin(qint64 expectedRows); // any thread
void advance(qint64 rows);        // any thread
void end(qint64 expectedRows, qint64 rowsRead); // any thread
// Main thread only: the progress now (once the reading has run long enough, paced); after the
// last load has ended, its end.
void show();
} // namespace load_meter

} // namespace orv::store_internal
