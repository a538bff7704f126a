#pragma once
// Record files: one SQLite database per .edb file holding one table of text fields.
// Every process-wide user of one file shares one SharedTable (an in-memory copy kept in
// step with the file), so every data source on the file sees each write at once.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>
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

class SharedTable : public QObject {
    Q_OBJECT
public:
    ~SharedTable() override;

    QString path() const { return path_; }
    const QVector<FieldDef> &fields() const { return fields_; }
    int fieldIndex(const QString &name) const; // 1-based, 0 when absent

    int rowCount() const;
    int columnCount() const { return int(fields_.size()); }
    QString cell(int row, int col) const; // "" outside
    // Writes go to the file at once (inside the pending transaction of the current user action).
    bool setCell(int row, int col, const QString &text);
    int appendRows(int count); // first new row, 0 on failure
    bool deleteRows(int first, int count);
    // First row >= fromRow whose column equals key exactly; 0 when none. Indexed per column.
    int findFirst(int col, const QString &key, int fromRow = 1) const;

    // Reloads when another process (or a file replaced on disk) changed the file.
    void refreshIfChanged() const;
    bool reload();
    bool commit();
    // Takes the write lock now (reloading what another process wrote), so that a read-then-write
    // up to the next commit cannot interleave with another writer.
    bool beginWrite() { return begin(); }

signals:
    void tableReset();
    void cellChanged(int row, int col);
    void rowsAppended(int first, int count);
    void rowsRemoved(int first, int count);

private:
    friend class RecordStore;
    explicit SharedTable(QString path);
    bool openDb(QString *error);
    void closeDb();
    bool begin();
    bool exec(const char *sql);
    void loadRows();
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
    // After a failed statement: when SQLite gave up the whole transaction, memory follows the file.
    void afterFailedStatement();
    void rollbackAndReload();
    bool reopenIfReplaced() const;
    void reopen() const;
    sqlite3_stmt *updateStatement(int col);

    // The rows in memory: one byte pool holding each row as one piece, its cells in field order,
    // each cell its byte length (7 bits a byte, low first) and its UTF-8 bytes. The pool starts
    // with the all-empty row, which every empty row shares. Rows and columns here are 0-based.
    struct Rows {
        int fields = 0;
        QByteArray pool;
        std::vector<quint64> offsets; // start of each row in the pool
        qint64 garbage = 0;           // bytes of pieces no row uses any more
        void reset(int nf);
        int count() const { return int(offsets.size()); }
        QByteArrayView cell(int r, int c) const;
        qsizetype pieceSize(int r) const;
        void set(int r, int c, QByteArrayView value);
        void erase(int first, int n);
        void compact();
        char *grow(qsizetype n); // n more bytes at the end of the pool
    };
    struct Index {
        bool valid = false;
        std::vector<int> head, tail, next; // buckets of 0-based rows, each chain in row order
        quint64 mask = 0;
    };
    void ensureIndex(int col) const;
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
    mutable qint64 dataVersion_ = -1;
    mutable quint64 checkedGeneration_ = 0;
    mutable quint64 fileId_ = 0;            // device and inode of the open file
    std::vector<sqlite3_stmt *> updates_;   // prepared "UPDATE ... SET column" per column
    bool inTransaction_ = false;
    bool commitScheduled_ = false;
};

class RecordStore {
public:
    // Creates (or replaces) an empty record file with these fields.
    static bool Create(const QString &nativePath, const QVector<FieldDef> &fields, QString *error = nullptr);
    // Creates (or replaces) a record file holding these rows (cells in field order; missing
    // cells are empty), written in one transaction: the file appears whole or not at all.
    static bool Create(const QString &nativePath, const QVector<FieldDef> &fields, const QVector<QStringList> &rows,
                       QString *error = nullptr);
    // Opens a record file (shared with every other user in this process); null when it cannot.
    static std::shared_ptr<SharedTable> Open(const QString &nativePath, QString *error = nullptr);
    static bool Exists(const QString &nativePath);
    // Reads a file's field list without keeping it open.
    static QVector<FieldDef> ReadFields(const QString &nativePath);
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
};

} // namespace orv
