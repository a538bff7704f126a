// One record file's SQLite database as the store's files share it: opening a connection, the
// layout and page checks, the change rows' triggers and stamps, and the texts of failures.
#include "platform/store/RecordStore.h"
#include "platform/store/StoreInternal.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace orv::store_internal {

namespace {
// The whole wait one user action allows for other workstations' locks, shared by every connection
// that uses ActionBusyHandler; RecordStore::SetBusyWait sets it, and any value of 0 or below puts
// back kBusyTimeoutMs.
std::atomic<int> g_busyTimeoutMs{kBusyTimeoutMs};

// What the user action under way has waited for other workstations' locks, on every connection.
struct ActionWait {
    std::mutex lock;
    // The user action the waited time belongs to. It is compared with g_generation, so the first
    // busy wait of a new action starts again from zero.
    quint64 generation = 0;
    // Milliseconds already slept for that action, summed over all connections and every call.
    qint64 waitedMs = 0;
} g_actionWait;

// SQLite busy handler. It sleeps 5 ms for each of the first ten tries and 25 ms after that, and
// charges each step to the action's shared budget. Example: with a 5000 ms budget of which 4990 ms
// are used, the step is cut to 10 ms; at 5000 ms it returns 0, and SQLite gives the statement
// SQLITE_BUSY.
int ActionBusyHandler(void *, int tries)
{
    qint64 step = tries < 10 ? 5 : 25;
    {
        const std::lock_guard hold(g_actionWait.lock);
        if (g_actionWait.generation != g_generation) { // a new click: a new wait
            g_actionWait.generation = g_generation;
            g_actionWait.waitedMs = 0;
        }
        const qint64 left = g_busyTimeoutMs - g_actionWait.waitedMs;
        if (left <= 0) return 0;
        step = std::min(step, left);
        g_actionWait.waitedMs += step;
    }
    // The sleep comes after the mutex is released, so other connections can charge their own waits
    // meanwhile.
    sqlite3_sleep(int(step));
    return 1;
}
} // namespace

int BusyTimeoutMs() { return g_busyTimeoutMs; }

// This handler takes the place of a per-connection timeout. OpenDb installs it whenever no
// BusyWait is passed.
void WaitPerUserAction(sqlite3 *db) { sqlite3_busy_handler(db, &ActionBusyHandler, nullptr); }

bool TextIsUtf8(sqlite3 *db)
{
    Stmt st(db, "PRAGMA encoding");
    return st && sqlite3_step(st.s) == SQLITE_ROW && qstrcmp(reinterpret_cast<const char *>(sqlite3_column_text(st.s, 0)), "UTF-8") == 0;
}

QByteArray Quote(const QString &name)
{
    // Double-quotes an identifier and doubles any quote inside it: a field named a"b becomes
    // "a""b".
    QByteArray q = name.toUtf8();
    q.replace('"', "\"\"");
    return '"' + q + '"';
}
const char *KindName(FieldKind k) { return k == FieldKind::Memo ? "memo" : k == FieldKind::Logical ? "logical" : "text"; }
// The inverse of KindName. Any text other than "memo" or "logical" reads back as Text.
FieldKind KindOf(const QString &s) { return s == "memo" ? FieldKind::Memo : s == "logical" ? FieldKind::Logical : FieldKind::Text; }
QString FileName(const QString &path) { return QFileInfo(path).fileName(); }

qint64 DataVersion(sqlite3 *db)
{
    Stmt v(db, "PRAGMA data_version");
    return v && sqlite3_step(v.s) == SQLITE_ROW ? sqlite3_column_int64(v.s, 0) : -1;
}

// The id column is UNIQUE, so each trigger's INSERT OR REPLACE swaps the rowid's earlier changes
// row for a new one. Each data rowid therefore keeps one changes row, with its ver assigned at its
// latest change. A delete stays recorded with gone=1, so followers can remove that row too.
const char *const kTracking =
    "CREATE TABLE IF NOT EXISTS $.changes(ver INTEGER PRIMARY KEY, id INTEGER NOT NULL UNIQUE, gone INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS $.epoch(v INTEGER NOT NULL);"
    "CREATE TRIGGER IF NOT EXISTS $.data_ins AFTER INSERT ON data BEGIN INSERT OR REPLACE INTO changes(id, gone) VALUES(NEW.rowid, 0); END;"
    "CREATE TRIGGER IF NOT EXISTS $.data_upd AFTER UPDATE ON data BEGIN INSERT OR REPLACE INTO changes(id, gone) VALUES(NEW.rowid, 0); END;"
    "CREATE TRIGGER IF NOT EXISTS $.data_del AFTER DELETE ON data BEGIN INSERT OR REPLACE INTO changes(id, gone) VALUES(OLD.rowid, 1); END;";

// The top two bits are shifted off and 1 is added, so the epoch is at least 1 and fits in qint64.
qint64 NewEpoch() { return qint64(QRandomGenerator::global()->generate64() >> 2) + 1; }

bool ReadStamp(sqlite3 *db, const QByteArray &schema, qint64 *epoch, qint64 *ver, int *rc)
{
    // Both values are read in one statement, so they come from one snapshot. An empty changes
    // table gives ver 0.
    Stmt st(db, Sql("SELECT (SELECT v FROM $.epoch), (SELECT ifnull(max(ver), 0) FROM $.changes)", schema));
    const int r = st ? sqlite3_step(st.s) : sqlite3_errcode(db);
    // rc receives SQLITE_OK or the failing code (for example SQLITE_BUSY), so callers can tell a
    // lock from damage.
    if (rc) *rc = r == SQLITE_ROW ? SQLITE_OK : r;
    if (r != SQLITE_ROW) return false;
    *epoch = sqlite3_column_int64(st.s, 0);
    *ver = sqlite3_column_int64(st.s, 1);
    return true;
}

int BusyWait::handler(void *self, int tries)
{
    auto *wait = static_cast<BusyWait *>(self);
    // Unlike ActionBusyHandler, this limit runs on the BusyWait's own clock, so it applies per
    // wait and not per user action. The step schedule is the same, cut to the time left.
    const qint64 left = wait->limitMs_ - wait->clock_.elapsed();
    if (left <= 0) return 0;
    sqlite3_sleep(int(std::min<qint64>(left, tries < 10 ? 5 : 25)));
    return 1;
}

sqlite3 *OpenReadWriteElseReadOnly(const QString &path, int flags)
{
    const QByteArray native = path.toUtf8();
    sqlite3 *db = nullptr;
    // sqlite3_open_v2 may leave a handle even when it fails, which is why every failure is closed
    // before the next attempt.
    if (sqlite3_open_v2(native.constData(), &db, SQLITE_OPEN_READWRITE | flags, nullptr) == SQLITE_OK) return db;
    sqlite3_close(db);
    db = nullptr;
    if (sqlite3_open_v2(native.constData(), &db, SQLITE_OPEN_READONLY | flags, nullptr) == SQLITE_OK) return db;
    sqlite3_close(db);
    return nullptr;
}

sqlite3 *OpenDb(const QString &path, bool create, QString *error, BusyWait *wait)
{
    sqlite3 *db = nullptr;
    if (create) {
        if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            if (error) *error = QStringLiteral("文件无法建立");
            return nullptr;
        }
    } else if (!(db = OpenReadWriteElseReadOnly(path, SQLITE_OPEN_NOMUTEX))) { // read-only: writes are refused later
        if (error) *error = QStringLiteral("文件无法读取");
        return nullptr;
    }
    // A given BusyWait wins; otherwise the connection shares the per-action budget.
    if (wait) wait->install(db);
    else WaitPerUserAction(db);
    // With plain result codes, errors compare directly with SQLITE_BUSY, SQLITE_FULL and the
    // others in FailureText's switch.
    sqlite3_extended_result_codes(db, 0);
    RowTaker::AddTo(db);
    // Rollback journal (a plain copy of lib is complete); a page cache large enough that one
    // user action rarely spills into the file before its commit.
    sqlite3_exec(db, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL; PRAGMA cache_size=-32768;", nullptr, nullptr, nullptr);
    return db;
}

void RowTaker::AddTo(sqlite3 *db)
{
    // -1 accepts any number of arguments. SQLITE_DIRECTONLY keeps the function out of triggers,
    // views and the schema.
    sqlite3_create_function_v2(db, "orv_take_row", -1, SQLITE_UTF8 | SQLITE_DIRECTONLY, nullptr, &RowTaker::TakeRow, nullptr,
                               nullptr, nullptr);
}

void RowTaker::TakeRow(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    // The first argument must be a pointer bound with type kPointerType. Any other value, or fewer
    // than two arguments, ends the statement with an SQL error.
    auto *taker = argc > 1 ? static_cast<RowTaker *>(sqlite3_value_pointer(argv[0], kPointerType)) : nullptr;
    if (!taker) {
        sqlite3_result_error(ctx, "orv_take_row: no taker", -1);
        return;
    }
    // A failed take is reported as out of memory, which aborts the statement.
    if (!taker->take(argv + 1)) sqlite3_result_error_nomem(ctx);
}

QByteArray RowTaker::TakeRowSql(sqlite3 *db, const QVector<FieldDef> &fields)
{
    // The two extra arguments are the taker pointer and rowid. A table with more fields than
    // SQLite allows as arguments gets an empty text.
    if (fields.size() + 2 > sqlite3_limit(db, SQLITE_LIMIT_FUNCTION_ARG, -1)) return QByteArray();
    // Example: fields A and B give orv_take_row(?1, rowid, "A", "B").
    QByteArray sql = "orv_take_row(?1, rowid";
    for (const FieldDef &f : fields) sql += ", " + Quote(f.name);
    return sql + ')';
}

quint64 FileIdentity(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return 0;
    // The device is shifted 40 bits and XORed with the inode, so a file replaced at the same path
    // usually gives another value; 0 when stat fails.
    return (quint64(st.st_dev) << 40) ^ quint64(st.st_ino);
}

QVector<FieldDef> FieldsOf(sqlite3 *db, int *rc)
{
    QVector<FieldDef> out;
    Stmt st(db, "SELECT name, kind FROM fields ORDER BY pos");
    // r starts at SQLITE_ROW, so a prepared statement with no rows ends at DONE and reports OK. A
    // failed prepare reports the connection's error.
    int r = st ? SQLITE_ROW : sqlite3_errcode(db);
    while (st && (r = sqlite3_step(st.s)) == SQLITE_ROW)
        out.push_back({QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.s, 0))),
                       KindOf(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.s, 1))))});
    // A failure partway (such as SQLITE_BUSY) is passed out together with the fields read up to
    // then.
    if (rc) *rc = r == SQLITE_DONE ? SQLITE_OK : r;
    return out;
}

QString PagesUnsound(sqlite3 *db, const QByteArray &table)
{
    Stmt qc(db, "PRAGMA quick_check(" + table + ")");
    if (!qc) {
        const int rc = sqlite3_errcode(db);
        // A lock reads as kBusyReason rather than damage, so the caller can open again later
        // instead of refusing the file.
        return rc == SQLITE_BUSY ? kBusyReason
               : rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT ? QStringLiteral("文件已损坏") : QStringLiteral("文件无法读取");
    }
    const int rc = sqlite3_step(qc.s);
    if (rc != SQLITE_ROW) return rc == SQLITE_BUSY ? kBusyReason : QStringLiteral("文件已损坏");
    // Any first row other than "ok" begins a list of problems found.
    if (qstrcmp(reinterpret_cast<const char *>(sqlite3_column_text(qc.s, 0)), "ok") != 0) return QStringLiteral("文件已损坏");
    return QString();
}

QString Soundness(sqlite3 *db, QVector<FieldDef> *fieldsOut, bool pages)
{
    if (pages)
        if (QString why = PagesUnsound(db); !why.isEmpty()) return why;
    int rc = SQLITE_OK;
    const QVector<FieldDef> fields = FieldsOf(db, &rc);
    // A lock while reading the field list is reported as busy, not as a wrong layout.
    if (rc == SQLITE_BUSY) return kBusyReason;
    QStringList columns;
    {
        Stmt ti(db, "PRAGMA table_info(data)");
        while (ti && sqlite3_step(ti.s) == SQLITE_ROW)
            columns << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(ti.s, 1)));
    }
    // The fields rows must name data's columns exactly: same count, same names, same order, and at
    // least one. Example: fields A,B against columns A,B,C fails.
    bool same = !fields.isEmpty() && columns.size() == fields.size();
    for (int i = 0; same && i < fields.size(); ++i) same = columns[i] == fields[i].name;
    if (!same) return QStringLiteral("不是本程序的记录文件");
    if (fieldsOut) *fieldsOut = fields;
    return QString();
}

namespace {
// The text for refused writes into these files: a read-only folder is said as such, and so is a
// file that is itself read-only in a folder that could be written.
QString ReadOnlyText(const QStringList &paths)
{
    // folders collects files in a folder that cannot be written; files collects read-only files in
    // a folder that can.
    QStringList folders, files, all;
    for (const QString &path : paths) {
        const QFileInfo file(path);
        all << file.fileName();
        if (!QFileInfo(file.absolutePath()).isWritable()) folders << file.fileName();
        else if (file.exists() && !file.isWritable()) files << file.fileName();
    }
    // The file-read-only text appears only when no folder is read-only. The folder text names the
    // read-only folders' files, or every file when neither case was found.
    if (folders.isEmpty() && !files.isEmpty())
        return QStringLiteral("数据文件不能写入（文件只读），数据未能保存！\n%1").arg(files.join(QLatin1Char('\n')));
    return QStringLiteral("数据文件不能写入（文件夹只读），数据未能保存！\n%1")
        .arg((folders.isEmpty() ? all : folders).join(QLatin1Char('\n')));
}

} // namespace

QString FailureText(int code, const QString &what, const QStringList &paths)
{
    // Each file is named on its own line. what appears only in the default text.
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

} // namespace orv::store_internal

namespace orv {

void RecordStore::SetBusyWait(int ms) { store_internal::g_busyTimeoutMs = ms > 0 ? ms : store_internal::kBusyTimeoutMs; }

} // namespace orv
