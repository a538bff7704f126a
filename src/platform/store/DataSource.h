#pragma once
// A table of text cells, 1-based. Bound to a record file it is a live view of that file
// (shared with every other data source on the file); unbound it is a memory table with the
// print-sheet extras (inserted rows, colours, borders, merges, row heights, column widths).
#include "platform/store/RecordStore.h"

#include <QColor>
#include <QHash>
#include <QObject>
#include <QRect>
#include <QString>
#include <QVector>
#include <functional>
#include <memory>

namespace orv {

enum BorderSide : quint8 { BorderLeft = 1, BorderTop = 2, BorderRight = 4, BorderBottom = 8, BorderAll = 15 };

struct CellFormat {
    QColor foreground;          // invalid: default
    QColor background;          // invalid: none
    quint8 borders = 0;         // BorderSide flags
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    int fontPointSize = 0;      // 0: sheet default
    bool bold = false;
};

// Formatting of a memory table (print sheet).
struct SheetFormat {
    QVector<int> columnWidths;  // pixels at 100 percent, index col-1; missing: default
    QVector<int> rowHeights;    // index row-1; missing: default
    int defaultColumnWidth = 80;
    int defaultRowHeight = 22;
    QVector<QRect> merges;      // x = first column, y = first row (1-based), width/height in cells
    QHash<quint64, CellFormat> cells;
    QString fontFamily;
    int fontPointSize = 10;
    static quint64 key(int row, int col) { return (quint64(quint32(row)) << 32) | quint32(col); }
    CellFormat format(int row, int col) const { return cells.value(key(row, col)); }
    CellFormat &formatRef(int row, int col) { return cells[key(row, col)]; }
    int columnWidth(int col) const { return col >= 1 && col <= columnWidths.size() && columnWidths[col - 1] >= 0 ? columnWidths[col - 1] : defaultColumnWidth; }
    int rowHeight(int row) const { return row >= 1 && row <= rowHeights.size() && rowHeights[row - 1] >= 0 ? rowHeights[row - 1] : defaultRowHeight; }
    void setColumnWidth(int col, int w);
    void setRowHeight(int row, int h);
    // The merge whose area holds the cell, or a null rect.
    QRect mergeAt(int row, int col) const;
};

class DataSource;

// A row found by its key (DataSource::rowsWhere).
class KeyRow {
public:
    // A cell (1-based, "" outside): from the row in memory when the file's rows were read in at
    // the look-up (the row of its rowid now, "" when gone), else as the look-up read it from the file.
    QString cell(int col) const;
    // Its row number now, wherever the rows before it went since the look-up (the file's rows are
    // read in to tell it when they are not in memory); 0 when the row is gone or no longer holds
    // the key: a row kept past a user action never names another row.
    int row() const;

private:
    friend class DataSource;
    int rowOfId() const; // the row of its rowid now (its row in a memory table); 0 when gone
    const DataSource *source_ = nullptr;
    qint64 id_ = 0;     // rowid in the file (bound sources)
    int row_ = 0;       // row number when found in memory
    int col_ = 0;       // the column and key it was found by
    QString key_;
    QStringList cells_; // as read from the file when its rows were not in memory
};

class DataSource : public QObject {
    Q_OBJECT
public:
    explicit DataSource(QObject *parent = nullptr);
    ~DataSource() override;

    // Binds to a record file given in the program's notation (made native here); "" unbinds
    // and leaves an empty memory table. False (and unbound) when the file cannot be opened:
    // then the source shows no rows and refuses writes (with one message per user action), and
    // tries the file again at the next user action.
    bool bind(const QString &programPath, QString *error = nullptr);
    // Binds like bind() but opens the file only when the source is first used (any accessor, a
    // write, a UserAction naming it), and reads its rows only when first needed: appending rows
    // and the rows of a key do without. False (and unbound as above) when the file is not there;
    // a file that exists but cannot be opened or read at first use is handed to onFailure with
    // the reason.
    // A file another workstation holds locked at first use is said busy (once per user action)
    // and stays unread, showing no rows: the next user action reads it.
    bool bindOnFirstUse(const QString &programPath, std::function<void(const QString &why)> onFailure = {});
    QString fileName() const { return fileName_; }
    bool isBound() const { return retryOpen(); }
    // Whether the bound file can be used now (a memory table always): opens a file not opened
    // yet (its rows are read when first needed). When not, the user has been told why in this
    // user action (busy, or unreadable), once.
    bool ready() const;
    // Whether the rows of the bound file are in memory: false for a source not used yet, and for
    // one used only by appending rows and by the rows of a key.
    bool isLoaded() const { return table_ && table_->isLoaded(); }
    // Reads the rows of these sources' files that are not in memory yet at once
    // (SharedTable::LoadTogether); one that cannot be read fares as at its first look.
    static void LoadTogether(std::initializer_list<const DataSource *> sources);
    SharedTable *table() const { return retryOpen() ? table_.get() : nullptr; }

    int rowCount() const;
    int columnCount() const;
    QString cell(int row, int col) const;
    QString cell(int row, const QString &field) const;
    // Every row in order with the UTF-8 bytes of the chosen columns (SharedTable::forEachRow):
    // the pass of a whole-history read, from the file when its rows are not in memory. False
    // when the file could not be read whole (missing, damaged, locked; the user told): the rows
    // fn saw are to be dropped.
    bool forEachRow(const std::vector<int> &columns, const std::function<void(int row, const QByteArrayView *cells)> &fn) const;
    // forEachRow over several sources side by side (SharedTable::ForEachRowTogether); fn(source,
    // row, cells) runs for different sources at once. Sources that are no record file's are
    // passed one after the other. False when any could not be read whole.
    static bool ForEachRowTogether(const std::vector<const DataSource *> &sources, const std::vector<int> &columns,
                                   const std::function<void(size_t source, int row, const QByteArrayView *cells)> &fn);
    // The rows of the source, counted when in memory, else no fewer than it holds (cheap): for
    // the progress of a pass.
    qint64 expectedRows() const;
    bool setCell(int row, int col, const QString &text);
    // Several cells of one row (column, text) in one write: all of them or none.
    bool setCells(int row, const QList<std::pair<int, QString>> &cells);
    // Appends empty rows; returns the first new row (0 on failure).
    int appendRows(int count = 1);
    // Appends one row holding these cells (column order; missing ones empty), written to the file
    // at once without reading the file's rows; false on failure.
    bool appendRow(const QStringList &cells);
    bool deleteRows(int first, int count = 1);
    // Deletes every row whose column equals key, without reading the file's other rows; how
    // many, -1 on failure.
    int deleteWhere(int col, const QString &key);
    // First row >= fromRow whose column equals key exactly (bytes, case-sensitive); 0 when none.
    int findFirst(int col, const QString &key, int fromRow = 1) const;
    // Every row whose column equals key exactly, in row order, with its cells: through the key
    // index in memory when the file's rows are read in, else through the file's index on the
    // column, reading no other row. ok (when given) is false when the bound file could not be
    // read (missing, damaged, held locked by another workstation; the user told why): no rows then
    // means nothing about the key. Asked for it, rows in memory that could not be brought up to
    // the file in this user action answer so too.
    QVector<KeyRow> rowsWhere(int col, const QString &key, bool *ok = nullptr) const;
    QStringList fieldNames() const;
    int fieldIndex(const QString &name) const;

    // Memory table only.
    void resize(int rows, int cols);
    bool insertRows(int before, int count = 1);
    void clear();
    SheetFormat &sheet() { return sheet_; }
    const SheetFormat &sheet() const { return sheet_; }

signals:
    void modelReset();
    void cellChanged(int row, int col);
    void rowsInserted(int first, int count);
    void rowsRemoved(int first, int count);

private:
    friend class KeyRow;
    void connectTable();
    // Opens a deferred binding now (see bindOnFirstUse); for a binding whose file could not be
    // opened: one more try per user action.
    bool retryOpen() const;
    bool openDeferred() const;
    bool writable() const;
    // Says once per user action why the bound file cannot be used.
    void tellUnusable(bool forWrite) const;
    // Says once per user action why the rows of a file opened at first use could not be read.
    void tellLoadFailure(const QString &why) const;
    std::shared_ptr<SharedTable> table_;
    QString missingPath_;            // native path of a binding whose file did not open
    QString deferredPath_;           // native path of a binding not opened yet
    std::function<void(const QString &)> onDeferredFailure_;
    QString failedWhy_;              // why the file did not open at the last try
    mutable quint64 triedGeneration_ = 0;
    mutable quint64 reportedGeneration_ = 0;
    QString fileName_;
    QVector<QVector<QString>> mem_;
    int memCols_ = 0;
    SheetFormat sheet_;
};

} // namespace orv
