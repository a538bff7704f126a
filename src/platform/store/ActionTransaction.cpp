// The transaction of a user action: every file it names attached to one connection and locked in
// path order, the tables joining it (brought up to date inside the locks) and leaving it
// (committed with their change stamps, or their written rows read back after a rollback), and
// files written outside the named ones committed or rolled back with it.
#include "platform/store/RecordStore.h"
#include "platform/store/StoreInternal.h"

#include <algorithm>

namespace orv {

using namespace store_internal;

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

// Of these files, those another workstation holds locked now (their write lock cannot be had at
// once); all of them when none is found so (the lock went meanwhile).
QStringList BusyPaths(const QStringList &paths)
{
    QStringList busy;
    for (const QString &path : paths) {
        sqlite3 *db = nullptr;
        if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK) {
            if (Exec(db, "BEGIN IMMEDIATE")) Exec(db, "ROLLBACK");
            else if (sqlite3_errcode(db) == SQLITE_BUSY) busy << path;
        }
        sqlite3_close(db);
    }
    return busy.isEmpty() ? paths : busy;
}

// Why the files' locks could not be taken: a busy file named alone.
QString LockFailureText(sqlite3 *db, const QStringList &paths)
{
    const int code = sqlite3_errcode(db);
    if (code != SQLITE_BUSY && code != SQLITE_LOCKED) return FailureText(code, QStringLiteral("写入"), paths);
    Exec(db, "ROLLBACK"); // this action's own locks are no workstation's
    return FailureText(code, QStringLiteral("写入"), BusyPaths(paths));
}
} // namespace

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
        stampAhead_ = false;
        seenEpoch_ = epoch;
        seenVer_ = ver;
    } else {
        resyncTouched();
    }
}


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
        t->passesCheck(true); // a damaged file is refused below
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
    // Each file's page cache holds what one action writes, so that nothing spills into a file
    // (syncing its journal and locking out its readers) before the commit.
    sqlite3_exec(a.db, "PRAGMA cache_size=-8192", nullptr, nullptr, nullptr);
    for (size_t i = 1; i < tables.size(); ++i) {
        Stmt at(a.db, "ATTACH DATABASE ? AS " + SchemaName(i));
        const QByteArray path = tables[i]->path().toUtf8();
        if (at) sqlite3_bind_text(at.s, 1, path.constData(), int(path.size()), SQLITE_TRANSIENT);
        if (!at || sqlite3_step(at.s) != SQLITE_DONE) {
            Fail(sqlite3_errcode(a.db) == SQLITE_BUSY ? FailureText(SQLITE_BUSY, QString(), {tables[i]->path()})
                                                      : QStringLiteral("数据文件无法打开，数据未能保存！\n%1").arg(FileName(tables[i]->path())));
            return false;
        }
        Exec(a.db, "PRAGMA " + SchemaName(i) + ".synchronous=FULL; PRAGMA " + SchemaName(i) + ".journal_mode=DELETE; PRAGMA " +
                       SchemaName(i) + ".cache_size=-8192;");
    }
    // The write locks of every file, in path order (the order of the schemas).
    if (!Exec(a.db, "BEGIN IMMEDIATE")) {
        Fail(LockFailureText(a.db, Paths(tables)));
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
