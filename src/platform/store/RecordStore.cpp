// The store of record files as a whole: creating, opening (one shared table per file in the
// process), checking and releasing files, the error reporter, the count of user actions, and
// the commit and reload of every open table.
#include "platform/store/RecordStore.h"
#include "platform/store/StoreInternal.h"

#include "platform/store/Services.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <sys/stat.h>

namespace orv {

namespace store_internal {
// Starts at 1, so a table's checkedGeneration_ of 0 never matches it.
quint64 g_generation = 1;
int g_openTransactions = 0;
QElapsedTimer g_oldestOpen;
} // namespace store_internal

using namespace store_internal;

namespace {
// SQLite's count of its memory takes one lock for every allocation of every connection; the
// store's connections on other threads (the page check beside a load) would wait on each other.
// Set before SQLite's first use.
[[maybe_unused]] const int g_sqliteConfig = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);

// While empty, ReportError falls back to a message box.
std::function<void(const QString &)> g_reporter;
// Weak pointers: the registry keeps no table alive. A dead entry locks to null and is overwritten
// when the file is opened again.
QHash<QString, std::weak_ptr<SharedTable>> &Registry()
{
    static QHash<QString, std::weak_ptr<SharedTable>> r;
    return r;
}
QString CanonicalKey(const QString &nativePath)
{
    const QFileInfo fi(nativePath);
    const QString c = fi.canonicalFilePath();
    // A canonical path resolves links, so two spellings of one file share one table. A file that
    // does not exist yet has none, and the absolute path stands in its place.
    return c.isEmpty() ? fi.absoluteFilePath() : c;
}

class UserActionFilter : public QObject {
public:
    using QObject::QObject;
    // Mouse presses, double clicks, key presses and window activation each start a new user
    // action. The event itself passes on untouched.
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

bool RecordStore::Create(const QString &nativePath, const QVector<FieldDef> &fields, QString *error, const QVector<int> &keyColumns)
{
    // An empty CellRows with the field count makes a file with no rows.
    return Create(nativePath, fields, CellRows(int(fields.size())), error, keyColumns);
}

bool RecordStore::Create(const QString &nativePath, const QVector<FieldDef> &fields, const QVector<QStringList> &rows,
                         QString *error)
{
    CellRows cells(int(fields.size()));
    // addRow pads short rows with empty cells and drops extra ones.
    for (const QStringList &row : rows) cells.addRow(row);
    return Create(nativePath, fields, cells, error);
}

bool RecordStore::Create(const QString &nativePath, const QVector<FieldDef> &fields, const CellRows &rows, QString *error,
                         const QVector<int> &keyColumns, const std::function<void(int)> &progress)
{
    // The rows take the first 90 percent; the change rows, the indexes and the commit the rest.
    int told = -1;
    const auto tell = [&](int percent) {
        // Only a change of percent reaches progress.
        if (progress && percent != told) progress(told = percent);
    };
    // The path's shared table is committed and closed before its file is replaced.
    Release(nativePath);
    // The file is built beside the old one and renamed over it at the end, so a failure leaves the
    // old file as it was.
    const QString tmp = nativePath + QStringLiteral(".new");
    QFile::remove(tmp);
    sqlite3 *db = OpenDb(tmp, true, error);
    if (!db) return false;
    MakePrivate(tmp);
    // The BEGIN here is closed by the COMMIT at the end of the tracking SQL, so the build is one
    // transaction.
    QByteArray sql = "BEGIN; CREATE TABLE fields(pos INTEGER PRIMARY KEY, name TEXT NOT NULL, kind TEXT NOT NULL);"
                     "CREATE TABLE data(";
    for (int i = 0; i < fields.size(); ++i) {
        if (i) sql += ',';
        // Every column is NOT NULL DEFAULT '', so a row inserted without some cells reads them as
        // empty.
        sql += Quote(fields[i].name) + " TEXT NOT NULL DEFAULT ''";
    }
    sql += ");";
    bool ok = sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    {
        Stmt st(db, "INSERT INTO fields(pos, name, kind) VALUES(?,?,?)");
        for (int i = 0; ok && i < fields.size(); ++i) {
            sqlite3_reset(st.s);
            const QByteArray name = fields[i].name.toUtf8();
            // pos is 1-based, and FieldsOf reads the fields back in pos order.
            sqlite3_bind_int(st.s, 1, i + 1);
            sqlite3_bind_text(st.s, 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(st.s, 3, KindName(fields[i].kind), -1, SQLITE_STATIC);
            ok = sqlite3_step(st.s) == SQLITE_DONE;
        }
    }
    if (ok && rows.rowCount() > 0 && !fields.isEmpty()) {
        QByteArray insert = "INSERT INTO data VALUES(";
        for (int i = 0; i < fields.size(); ++i) insert += i ? ",?" : "?";
        insert += ')';
        Stmt st(db, insert);
        ok = bool(st);
        for (int r = 0, n = rows.rowCount(); ok && r < n; ++r) {
            sqlite3_reset(st.s);
            for (int i = 0; i < fields.size(); ++i) {
                const QByteArrayView v = rows.cell(r, i);
                // Cells are bound without a copy: rows is const and outlives the step. A null cell
                // is bound as an empty text.
                sqlite3_bind_text(st.s, i + 1, v.isNull() ? "" : v.data(), int(v.size()), SQLITE_STATIC);
            }
            ok = sqlite3_step(st.s) == SQLITE_DONE;
            // Progress every 1024 rows, computed in 64 bits so that r*90 cannot overflow. Example:
            // r=1023 of n=4096 gives 22.
            if ((r & 1023) == 1023) tell(int(qint64(r) * 90 / n));
        }
    }
    tell(90);
    // The key indexes, made over the rows written; every writer keeps them up after.
    for (int col : keyColumns)
        if (ok && col >= 1 && col <= fields.size())
            ok = Exec(db, "CREATE INDEX " + KeyIndexName(col) + " ON data(" + Quote(fields[col - 1].name) + ')');
    // The change rows of the rows written, in one statement rather than by a trigger a row.
    const QByteArray tracking = Sql(kTracking, "main") + "INSERT INTO changes(id, gone) SELECT rowid, 0 FROM data ORDER BY rowid;"
                                "INSERT INTO epoch(v) VALUES(" + QByteArray::number(NewEpoch()) + ");COMMIT";
    ok = ok && sqlite3_exec(db, tracking.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    // The code is read before sqlite3_close, which would lose it.
    if (!ok && error) *error = FailureText(sqlite3_errcode(db), QStringLiteral("建立"), {nativePath});
    sqlite3_close(db);
    if (!ok) { QFile::remove(tmp); return false; }
    // QFile::rename does not overwrite an existing file, so the old one is removed first.
    QFile::remove(nativePath);
    if (!QFile::rename(tmp, nativePath)) return false;
    tell(100);
    return true;
}

std::shared_ptr<SharedTable> RecordStore::OpenTable(const QString &nativePath, QString *error, bool rows)
{
    const QString key = CanonicalKey(nativePath);
    // An open table is returned as it is, its rows loaded first when asked. A table whose
    // connection was closed (Release) reopens, keeping any earlier wish for rows, and emits
    // tableReset so its users fetch again.
    if (auto existing = Registry().value(key).lock()) {
        // When rows are asked for and the load fails, the answer is null, although the table stays
        // registered.
        if (existing->db_) return !rows || existing->load(error) ? existing : nullptr;
        existing->wantRows_ = existing->wantRows_ || rows;
        if (existing->openDb(error, existing->wantRows_)) { emit existing->tableReset(); return existing; }
        return nullptr;
    }
    std::shared_ptr<SharedTable> t(new SharedTable(key));
    t->wantRows_ = rows;
    if (!t->openDb(error, rows)) return nullptr;
    // Registered only after openDb succeeds, so a file that cannot be opened leaves no entry.
    Registry().insert(key, t);
    return t;
}

std::shared_ptr<SharedTable> RecordStore::Open(const QString &nativePath, QString *error)
{
    return OpenTable(nativePath, error, true);
}

std::shared_ptr<SharedTable> RecordStore::OpenUnloaded(const QString &nativePath, QString *error)
{
    return OpenTable(nativePath, error, false);
}

void RecordStore::CheckSoon(const QString &nativePath) { background::RequestCheck(CanonicalKey(nativePath)); }

QString RecordStore::AwaitCheck(const QString &nativePath)
{
    const QString key = CanonicalKey(nativePath);
    const auto t = Registry().value(key).lock();
    const auto v = background::CheckOf(key, t ? t->db_ : nullptr, true);
    // Only a Damaged verdict gives text; every other state answers "".
    return v.state == background::Verdict::Damaged ? v.why : QString();
}

QString RecordStore::BusyReason() { return kBusyReason; }

QString RecordStore::BusyText(const QString &nativePath) { return FailureText(SQLITE_BUSY, QString(), {nativePath}); }

bool RecordStore::Exists(const QString &nativePath)
{
    // A file with an empty or unreadable field list does not count, whatever its name.
    return QFileInfo(nativePath).isFile() && !ReadFields(nativePath).isEmpty();
}

QVector<FieldDef> RecordStore::ReadFields(const QString &nativePath)
{
    // An open table answers from memory without touching the file.
    if (auto t = Registry().value(CanonicalKey(nativePath)).lock(); t && t->db_) return t->fields();
    if (!QFileInfo(nativePath).isFile()) return {};
    sqlite3 *db = nullptr;
    // Opened read-only with no busy wait: a locked or unreadable file gives no fields.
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
    // An empty file is refused as damaged before SQLite sees it.
    if (QFileInfo(nativePath).size() == 0) return QStringLiteral("文件已损坏");
    // Read-write where it can be (a hot journal is rolled back, as at a first use); a read-only
    // connection could not read such a file at all.
    sqlite3 *db = OpenReadWriteElseReadOnly(nativePath);
    if (!db) return QStringLiteral("文件无法读取");
    // A plain timeout: this connection is outside the user action's shared budget.
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // Lets the page check read up to 2 GiB of the file through a memory map.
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
    // Opened without SQLITE_OPEN_CREATE, so a missing file fails.
    bool ok = sqlite3_open_v2(nativePath.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    if (ok) {
        sqlite3_busy_timeout(db, kBusyTimeoutMs);
        Stmt has(db, "SELECT 1 FROM sqlite_master WHERE name='epoch'");
        if (has && sqlite3_step(has.s) == SQLITE_ROW) // files without one are followed by whole reloads
            ok = Exec(db, "UPDATE epoch SET v=" + QByteArray::number(NewEpoch()));
    }
    // The handle is closed on every path, the failed open included.
    sqlite3_close(db);
    return ok;
}

void RecordStore::MakePrivate(const QString &path)
{
    const QByteArray p = QFile::encodeName(path);
    struct stat st {};
    // A path that cannot be stat'ed is left untouched; chmod's result is not checked.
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
            // A released table reopens with its own wish for rows; the error text is dropped, and
            // tableReset is emitted either way.
            if (!t->db_) { QString e; t->openDb(&e, t->wantRows_); emit t->tableReset(); }
            else t->reload();
        }
}

void RecordStore::Release(const QString &nativePath)
{
    if (auto t = Registry().value(CanonicalKey(nativePath)).lock()) {
        // Pending writes reach the file before the connection closes.
        t->commit();
        t->closeDb();
        t->checkedGeneration_ = 0; // reopen at the next access
    }
}

void RecordStore::WatchUserActions()
{
    // The filter is parented to the application, which deletes it.
    if (auto *app = QCoreApplication::instance()) app->installEventFilter(new UserActionFilter(app));
}

} // namespace orv
