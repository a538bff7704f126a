#pragma once
// Direct access to a record file outside the data sources: a current record moved by
// go-to and skip, fields read by position or name, deletion marks and pack, and copies.
#include "platform/store/RecordStore.h"

#include <QSet>
#include <QStringList>

namespace orv {

class RecordCursor {
public:
    RecordCursor() = default;
    ~RecordCursor();
    RecordCursor(const RecordCursor &) = delete;
    RecordCursor &operator=(const RecordCursor &) = delete;
    // Opens a file in the program's notation; the first record becomes current.
    bool open(const QString &programPath);
    void close();
    // Closes every file opened directly (data-source bindings stay as they are).
    static void CloseAll();
    bool isOpen() const { return bool(table_); }

    int recordCount() const;
    int fieldCount() const;
    QString fieldName(int pos) const; // 1-based
    bool go(int record);              // 1-based
    void skip(int count = 1);
    bool eof() const;
    int recordNumber() const { return current_; }
    QString field(int pos) const;
    QString field(const QString &name) const;
    bool fieldIsTrue(int pos) const;  // logical fields

    void markDeleted();
    bool isDeleted() const { return deleted_.contains(current_); }
    bool pack();

    // Creates an empty file with all fields of this one, or the named ones in that order.
    bool createEmptyLike(const QString &programPath, const QStringList &fieldNames = {}) const;
    // Writes a copy of all records sorted by the named fields (text order) into a new file.
    bool writeSortedCopy(const QString &programPath, const QStringList &sortFields) const;

private:
    std::shared_ptr<SharedTable> table_;
    int current_ = 1;
    QSet<int> deleted_;
};

// Reads logical field text: "1", "true", "yes", "是", "Y", "T" (any case) are yes.
bool IsTrueText(const QString &text);

} // namespace orv
