#pragma once
// Record files: one SQLite database per .edb file holding one table of text fields.
// Every process-wide user of one file shares one SharedTable (an in-memory copy kept in
// step with the file), so every data source on the file sees each write at once.
//
// A table opened unloaded (RecordStore::OpenUnloaded) reads its rows at the first access that
// needs them; appending a row and reading or deleting the rows of a key do not read the rest.
//
// Each file also holds `changes` (one row per data row, its newest change number, kept by
// triggers) and `epoch` (renewed when the file's content is replaced by a copy): another
// process's writes are picked up row by row, inside the lock when writing.
//
// Where it lives: RecordStore.cpp (the store of files: create, open, check, release),
// TableLoad.cpp (opening a table and loading its rows), ChangeTracking.cpp (following other
// writers), KeyIndex.cpp (the per-column index), TableWrites.cpp (writes and the table's own
// transaction), ActionTransaction.cpp (the transaction of a user action), RowPool.cpp (the rows'
// memory), RecordFile.cpp and StoreInternal.h (helpers over one file's database).
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace orv {

enum class FieldKind { Text, Memo, Logical };
struct FieldDef {
    QString name;
    FieldKind kind = FieldKind::Text;
};

class ActionTransaction;
namespace store_internal {
class BusyWait;
}

class SharedTable : public QObject, public std::enable_shared_from_this<SharedTable> {
    Q_OBJECT
public:
    ~SharedTable() override;

    QString path() const { return path_; }
    const QVector<FieldDef> &fields() const { return fields_; }
    int fieldIndex(const QString &name) const; // 1-based, 0 when absent

    // Whether the rows are in memory.
    bool isLoaded() const { return loaded_; }
    // Reads the rows in when they are not in memory yet; false (why given) when the file is refused.
    bool load(QString *why = nullptr) const;
    // Reads the rows of several tables in at once, the large files each on a thread of its own
    // beside the others: a read of several whole histories waits for the longest load, not for
    // their sum. Each as load() reads it; a table inside a write is left to its first access.
    static void LoadTogether(const std::vector<const SharedTable *> &tables);

    int rowCount() const;
    int columnCount() const { return int(fields_.size()); }
    QString cell(int row, int col) const; // "" outside
    // Calls fn(row, cells) for every row in order, cells[i] holding the UTF-8 bytes of column
    // columns[i] (empty outside): a pass over the whole table that makes no text per cell. The
    // bytes stay valid until fn returns; fn writes nothing to this table. Rows in memory are
    // passed there; those of a table not read yet straight from the file (the chosen columns
    // only, in one snapshot, its pages checked as a load checks them), leaving it unread. False
    // (the user told, the file refused as at a failed load) when the file could not be read
    // whole: fn may have seen some of its rows, which the caller drops.
    bool forEachRow(const std::vector<int> &columns, const std::function<void(int row, const QByteArrayView *cells)> &fn) const;
    // forEachRow over several tables side by side, the first's pass on this thread, each other's
    // on a thread of its own: fn(table, row, cells) runs for different tables at once (never for
    // one table at once) and touches nothing the others' calls touch. False when any could not
    // be read whole.
    static bool ForEachRowTogether(const std::vector<const SharedTable *> &tables, const std::vector<int> &columns,
                                   const std::function<void(size_t table, int row, const QByteArrayView *cells)> &fn);
    // The rows of the table: counted in memory when read, else the file's highest rowid (no fewer
    // than its rows; cheap). For the progress of a pass.
    qint64 expectedRows() const;
    // Writes go to the file at once (inside the pending transaction of the current user action).
    bool setCell(int row, int col, const QString &text);
    // Several cells of one row (column, text) in one write: all of them or none.
    bool setCells(int row, const QList<std::pair<int, QString>> &cells);
    int appendRows(int count); // first new row, 0 on failure
    // Appends one row holding these cells (field order; missing ones empty) in one write; false
    // on failure. The rows of an unloaded table are not read for it.
    bool appendRow(const QStringList &cells);
    bool deleteRows(int first, int count);
    // First row >= fromRow whose column equals key exactly; 0 when none. Indexed per column.
    int findFirst(int col, const QString &key, int fromRow = 1) const;

    // A row found by its key: its rowid, and its row (1-based) when the rows are in memory, else
    // row 0 and its cells (field order) as read from the file.
    struct KeyHit {
        qint64 id = 0;
        int row = 0;
        QStringList cells;
    };
    // Every row whose column equals key exactly, in row order: from memory when the rows are in,
    // else from the file through its index on the column, reading no other row (by a scan where the
    // file has no such index yet: it is then made off this thread). A file that could not be read
    // answers no rows, ok false (the user told). Rows in memory that could not be brought up to the
    // file in this user action (held locked by another workstation) answer so too when ok is asked
    // for, else as they stand.
    std::vector<KeyHit> rowsWhere(int col, const QString &key, bool *ok = nullptr) const;
    // The row (1-based) of a rowid now, reading the rows in when they are not; 0 when it is gone.
    int rowOf(qint64 id) const;
    // The rowid of a row (1-based) now, reading the rows in when they are not; 0 outside.
    qint64 rowIdAt(int row) const;
    // Deletes every row whose column equals key, in one write; how many, -1 on failure. The rows
    // of an unloaded table are not read for it.
    int deleteWhere(int col, const QString &key);

    // Reloads when another process (or a file replaced on disk) changed the file.
    void refreshIfChanged() const;
    bool reload();
    bool commit();
    // Takes the write lock now (loading what another process wrote), so that a read-then-write
    // up to the next commit cannot interleave with another writer. Inside a user action the
    // action holds the lock already.
    bool beginWrite() { return begin(); }

signals:
    void tableReset();
    void cellChanged(int row, int col);
    void rowsAppended(int first, int count);
    void rowsRemoved(int first, int count);
    // The rows of a table opened unloaded could not be read when first needed (damaged file).
    void loadFailed(const QString &why);

private:
    friend class RecordStore;
    friend class ActionTransaction;
    explicit SharedTable(QString path);
    // Opens the file and checks its layout; reads the rows in when `rows`, checking its pages beside.
    bool openDb(QString *error, bool rows);
    bool loadWhole(QString *error, store_internal::BusyWait &wait);
    bool refuse(QString *error, const QString &why);
    // The row accessors' start: the file's news taken in, and the rows read in when they are not.
    void rowsNeeded() const;
    // The pass of forEachRow over the rows in memory as they are.
    void passRows(const std::vector<int> &columns, const std::function<void(int, const QByteArrayView *)> &fn) const;
    // Whether a pass reads the file rather than memory: rows not read, the file open, and no write
    // of this process open on it (whose rows only its own connection sees).
    bool passesFromFile() const { return !loaded_ && db_ && !inAction_ && !inTransaction_; }
    // The pass of forEachRow straight from the file, on any thread; false and why when the file
    // could not be read whole (nothing told, nothing changed: streamFailed does that).
    bool streamRows(const std::vector<int> &columns, const std::function<void(int, const QByteArrayView *)> &fn,
                    QString *why) const;
    // After a failed streamRows, on the main thread: the file refused as a failed load refuses it.
    void streamFailed(const QString &why) const;
    void closeDb();
    bool begin();
    bool exec(const char *sql);
    // Reads every row of the file into memory; false when it cannot: a file another workstation
    // holds locked leaves memory as it was, a damaged one is refused (markDamaged).
    bool loadRows(sqlite3 *db, const QByteArray &schema);
    // After memory could not be brought up to the file: the next check loads the file whole.
    void reloadAtNextCheck();
    // Brings memory up to the file as db sees it (the rows changed since last looked); false
    // when the file cannot be read.
    bool catchUp(sqlite3 *db, const QByteArray &schema);
    bool applyChanges(sqlite3 *db, const QByteArray &schema, qint64 since);
    // Makes these rows in memory what the file holds for them (rowids; sorted here).
    bool syncRows(sqlite3 *db, const QByteArray &schema, std::vector<qint64> &ids);
    // Makes the row of this rowid in memory what the statement's current row holds (cells from
    // column `first`), or removes it when st is null.
    void applyRow(qint64 rowid, sqlite3_stmt *st, int first);
    // After a rollback: the rows written in it read back from the file.
    void resyncTouched();
    // A row at pos: empty, or the piece of the pool at `piece` (Rows::add).
    void insertRowAt(int pos, qint64 rowid, quint64 piece = 0);
    void eraseRows(int pos, int count);
    int positionOf(qint64 rowid) const; // 0-based, -1 when absent
    void markDamaged(const QString &why);
    // The file's page check of this run (RecordStore::CheckSoon): false when it found the file
    // damaged, which is then refused: before a read as a failed load is (the user told), before a
    // write (which waits for a check under way, and stops an index build on the file) as a
    // damaged file is.
    bool passesCheck(bool beforeWrite) const;
    // Joining and leaving the transaction of a user action (ActionTransaction).
    bool enterAction(sqlite3 *db, const QByteArray &schema);
    void leaveAction(bool committed, qint64 epoch, qint64 ver);
    void setWriter(sqlite3 *db, const QByteArray &schema);
    void dropStatements();
    void scheduleCommit();
    void setInTransaction(bool open);
    // The error of the last failed statement, taken before anything else talks to the file.
    struct Failure {
        int code = 0;
        QString detail;
    };
    Failure lastFailure() const;
    void report(const QString &what, const Failure &failure) const;
    void fail(const QString &what) const { report(what, lastFailure()); }
    // A failed statement: its error taken first, memory following the file, the user told once.
    void failStatement(const QString &what)
    {
        const Failure f = lastFailure();
        afterFailedStatement();
        report(what, f);
    }
    // After a failed statement: when SQLite gave up the whole transaction, memory follows the file.
    void afterFailedStatement();
    void rollbackAndReload();
    bool reopenIfReplaced() const;
    void reopen() const;
    // "UPDATE ... SET" of these columns (a bit each, column c at bit c - 1).
    sqlite3_stmt *updateStatement(quint64 columns);
    sqlite3_stmt *statement(sqlite3_stmt *&slot, const QByteArray &sqlTemplate);

    // Bytes in one anonymous mapping of their own: grown in place or moved by the kernel (never
    // copied), and capacity never written costs no memory.
    class Arena {
    public:
        Arena() = default;
        ~Arena();
        Arena(Arena &&other) noexcept;
        Arena &operator=(Arena &&other) noexcept;
        Arena(const Arena &) = delete;
        Arena &operator=(const Arena &) = delete;
        char *data() { return data_; }
        const char *constData() const { return data_; }
        qsizetype size() const { return qsizetype(size_); }
        qsizetype capacity() const { return qsizetype(capacity_); }
        void reserve(qsizetype n);
        char *grow(qsizetype n); // n more bytes at the end
        // Gives back the pages past the end (written ahead of need).
        void trim();

    private:
        char *data_ = nullptr;
        size_t size_ = 0, capacity_ = 0;
    };
    // The rows in memory: one byte pool holding each row as one piece, its cells in field order,
    // each cell its byte length (7 bits a byte, low first) and its UTF-8 bytes. The pool starts
    // with the all-empty row, which every empty row shares. Rows and columns here are 0-based.
    struct Rows {
        int fields = 0;
        Arena pool;
        std::vector<quint64> offsets; // start of each row in the pool
        qint64 garbage = 0;           // bytes of pieces no row uses any more
        void reset(int nf);
        int count() const { return int(offsets.size()); }
        QByteArrayView cell(int r, int c) const;
        qsizetype pieceSize(int r) const;
        void set(int r, int c, QByteArrayView value);
        void erase(int first, int n);
        void compact();
        // Writes a row's piece at the end of the pool; where it starts (0: the empty row).
        quint64 add(const std::vector<QByteArray> &cells);
        char *grow(qsizetype n) { return pool.grow(n); } // n more bytes at the end of the pool
    };
    // Buckets of rows chained in row order, about as many as the column's distinct keys. Chains
    // link rowids (which stay when rows before them go), next[] runs parallel to the rows; -1
    // ends a chain. Files whose rowids do not fit are searched by scanning.
    struct Index {
        bool valid = false;
        std::vector<qint32> head, tail, next;
        quint64 mask = 0;
        size_t rowLimit = 0; // more rows than this: rebuilt (more buckets) on next use
    };
    // Columns whose index is built with every load: the first of a file read whole when opened
    // (the key of most files) and every one looked up since.
    mutable std::vector<bool> keepIndex_;
    void ensureIndex(int col) const;
    // Key columns whose index the open file is known to have (it stays: every writer keeps it).
    mutable std::vector<bool> fileIndexKnown_;
    // The rows of a key read from the file (their cells into hits, or only their rowids into
    // ids); false (reported) when the file could not be read.
    bool readKeyRows(int col, const QString &key, std::vector<KeyHit> *hits, std::vector<qint64> *ids) const;
    // The rows of a key read on a connection of another thread (by a scan where the file lacks
    // the column's index, which is then asked for) while this one keeps the windows painting;
    // false (reported) when the file could not be read, or could not be opened there (nothing
    // reported: the caller reads itself).
    bool readKeyRowsAside(int col, const QString &key, std::vector<KeyHit> *hits, bool *opened) const;
    void indexInsert(int col, int r) const;
    void indexRemove(int col, int r) const;
    void invalidateIndexes() const;
    static quint64 hashOf(QByteArrayView v);

    QString path_;
    sqlite3 *db_ = nullptr;
    QVector<FieldDef> fields_;
    mutable Rows rows_;
    mutable std::vector<qint64> rowids_;
    mutable std::vector<Index> indexes_;
    mutable qint64 dataVersion_ = -1;       // files without change rows (read-only, old layout)
    mutable qint64 seenEpoch_ = 0;
    mutable qint64 seenVer_ = -1;           // newest change number in memory
    bool tracked_ = true;                   // the file keeps change rows
    mutable quint64 checkedGeneration_ = 0;
    // The user action in which memory could not be brought up to the file (another workstation
    // holds it locked), and the one in which a look-up said so.
    mutable quint64 behindGeneration_ = 0;
    mutable quint64 behindToldGeneration_ = 0;
    mutable quint64 fileId_ = 0;            // device and inode of the open file
    QString damage_;                        // why the file was refused; "" when sound
    mutable bool loaded_ = false;           // the rows are in memory
    mutable bool wantRows_ = false;         // the rows are kept in memory once read (reopened with them)
    // The rows were read in during a write after its own first change: the change number they
    // stand at counts that write's changes, which a rollback takes back.
    mutable bool stampAhead_ = false;
    // The connection writes go through: the table's own, or the user action's (schema "aN").
    sqlite3 *wdb_ = nullptr;
    QByteArray schema_ = "main";
    std::vector<std::pair<quint64, sqlite3_stmt *>> updates_; // prepared "UPDATE ... SET" by columns
    sqlite3_stmt *insert_ = nullptr;
    sqlite3_stmt *insertRow_ = nullptr;     // "INSERT ... VALUES" of every field
    sqlite3_stmt *delete_ = nullptr;
    std::vector<qint64> touched_;           // rowids written in the open transaction
    bool inTransaction_ = false;            // a transaction of the table's own connection
    bool inAction_ = false;                 // in the transaction of a user action
    bool commitScheduled_ = false;
};

// The one transaction of the outermost open user action: the files of the action attached to
// one connection, locked in path order; committed across the files at once or rolled back.
class ActionTransaction {
public:
    // Takes the locks and brings the tables up to date; false (reported) when it could not.
    static bool Begin(std::vector<SharedTable *> tables);
    // A nested action: tables not in the transaction yet are locked on their own connection
    // and committed or rolled back with it.
    static bool Join(const std::vector<SharedTable *> &tables);
    static bool Active();
    static bool Failed();
    static bool Commit();
    static void Rollback();
    // Marks the action failed (it can only roll back); the first message given is shown.
    static void Fail(const QString &message);
    // The most files one transaction can hold atomically.
    static constexpr int kMaxFiles = 11;

private:
    friend class SharedTable;
    static void AddStray(SharedTable *t);
};

// Rows of text cells as their UTF-8 bytes, one after another, a row being `fields` cells: what a
// file is made of (RecordStore::Create) without a text object per cell.
class CellRows {
public:
    explicit CellRows(int fields = 1) : fields_(std::max(fields, 1)) {}
    int fields() const { return fields_; }
    int rowCount() const { return int((ends_.size() + size_t(fields_) - 1) / size_t(fields_)); }
    // The next cell of the row being filled (at most `fields` of them).
    void add(QByteArrayView utf8)
    {
        bytes_.append(utf8.data(), utf8.size());
        ends_.push_back(bytes_.size());
        ++filled_;
    }
    void add(const QByteArray &utf8) { add(QByteArrayView(utf8)); }
    void add(const QString &text) { add(text.toUtf8()); }
    // Ends the row being filled: its cells not given are empty (a row of none given is empty).
    void endRow()
    {
        for (; filled_ < fields_; ++filled_) ends_.push_back(bytes_.size());
        filled_ = 0;
    }
    // A whole row (its cells in field order; missing ones empty, extra ones dropped).
    void addRow(const QStringList &cells)
    {
        for (int i = 0; i < std::min(int(cells.size()), fields_); ++i) add(cells[i]);
        endRow();
    }
    // Cell col of row (0-based); empty outside.
    QByteArrayView cell(int row, int col) const
    {
        const size_t i = size_t(row) * size_t(fields_) + size_t(col);
        if (row < 0 || col < 0 || col >= fields_ || i >= ends_.size()) return {};
        const qsizetype from = i ? ends_[i - 1] : 0;
        return QByteArrayView(bytes_.constData() + from, ends_[i] - from);
    }

private:
    int fields_;
    int filled_ = 0; // cells given of the row being filled
    QByteArray bytes_;
    std::vector<qsizetype> ends_;
};

class RecordStore {
public:
    // Creates (or replaces) an empty record file with these fields, and its index on each key
    // column (1-based; a key column is one whose rows are looked up by key while unread).
    static bool Create(const QString &nativePath, const QVector<FieldDef> &fields, QString *error = nullptr,
                       const QVector<int> &keyColumns = {});
    // Creates (or replaces) a record file holding these rows (cells in field order; missing
    // cells are empty), written in one transaction: the file appears whole or not at all.
    static bool Create(const QString &nativePath, const QVector<FieldDef> &fields, const QVector<QStringList> &rows,
                       QString *error = nullptr);
    // progress (when given) hears the percent written, 100 once the file is in place.
    static bool Create(const QString &nativePath, const QVector<FieldDef> &fields, const CellRows &rows, QString *error = nullptr,
                       const QVector<int> &keyColumns = {}, const std::function<void(int percent)> &progress = {});
    // Opens a record file (shared with every other user in this process); null when it cannot.
    // Another workstation's lock on the file is waited for a few seconds in all; a file still
    // locked then gives the error BusyReason() (it is not damaged: open it again later).
    static std::shared_ptr<SharedTable> Open(const QString &nativePath, QString *error = nullptr);
    // Checks every page of a record file from now, where no user waits (another thread): until the
    // answer is in, reading the file goes on and its first write waits for it; a damaged file is
    // refused for reading and writing, as when opened.
    static void CheckSoon(const QString &nativePath);
    // The answer of that check, waited for: "" when the file is sound (or no check was asked for).
    static QString AwaitCheck(const QString &nativePath);
    // Opens a record file with its layout checked and its rows left unread: they are read (and
    // the file's pages checked) at the first access that needs them. Appends and the rows of a
    // key are served from the file meanwhile. The shared table of the file when it is open.
    static std::shared_ptr<SharedTable> OpenUnloaded(const QString &nativePath, QString *error = nullptr);
    static QString BusyReason();
    // How long one user action (a click) waits in all for other workstations' locks before a
    // file is said busy: 5 s. Tests that hold a lock shorten it; 0 restores the 5 s.
    static void SetBusyWait(int ms);
    // The store's message for a file another workstation holds locked, naming the file.
    static QString BusyText(const QString &nativePath);
    static bool Exists(const QString &nativePath);
    // Reads a file's field list without keeping it open.
    static QVector<FieldDef> ReadFields(const QString &nativePath);
    // Why a file is no sound record file (unreadable, damaged pages, wrong layout), "" when it is.
    // A file that can be written is opened as for use: what a writer that died left in its
    // journal is rolled back first.
    static QString Check(const QString &nativePath);
    // Where the store's error texts go; by default a message box. Null restores the default.
    static void SetErrorReporter(std::function<void(const QString &)> reporter);
    static void ReportError(const QString &text);
    // Gives a record file (not open in the store) a new epoch: its readers load it whole next.
    static bool RenewEpoch(const QString &nativePath);
    // Owner-only permissions: 0600 for files, 0700 for folders.
    static void MakePrivate(const QString &path);
    // Marks the start of a user action: the next access of every table checks the file for
    // changes by other processes.
    static void NoteUserAction();
    static quint64 Generation();
    // Commits every pending write now.
    static bool CommitAll();
    // Longest time a transaction stays open while the program keeps reading or writing
    // without returning to an event loop (a long loop); the commit normally comes sooner.
    static constexpr int kMaxTransactionMs = 1000;
    // Commits, then reloads every open table from its file (after files were replaced on disk).
    static void ReloadAll();
    // Closes the store of a file before it is replaced; its tables reopen on next use.
    static void Release(const QString &nativePath);
    // Installs an application event filter calling NoteUserAction on input events.
    static void WatchUserActions();
    // Called on the main thread while files are read whole once the reading has run afterMs:
    // the percent of the rows read, paced, and 100 when the reading ends. Empty: none.
    static void SetLoadProgress(std::function<void(int percent)> progress, int afterMs = 300);
    // Called on the main thread every few milliseconds while a look-up by key reads a file that
    // lacks the column's index on another thread (a scan), so that windows keep painting; only
    // outside writes. Empty: the main thread just waits.
    static void SetKeepPainting(std::function<void()> paint);

private:
    static std::shared_ptr<SharedTable> OpenTable(const QString &nativePath, QString *error, bool rows);
};

} // namespace orv
