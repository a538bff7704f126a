/*
 * Keeps a line edit and one cell of a data source in step both ways. The constructor sets up the
 * box, sends the box's text changes to store(), and sends the source's reset, row and cell signals
 * to refresh(). The updating_ flag guards both directions, so a write from one side does not
 * bounce back from the other.
 */
#include "platform/ui/BoundEntryBox.h"

#include "platform/store/DataSource.h"
#include "platform/ui/EntryLimit.h"
#include "platform/ui/PasswordBox.h"
#include "platform/store/Text.h"

#include <QLineEdit>

namespace orv {

FieldBinding::FieldBinding(QLineEdit *box, DataSource *source, const QString &field, int maxBytes, InputMode mode, int row)
    : QObject(box), box_(box), source_(source), field_(field), maxBytes_(maxBytes), row_(row)
{
    box->setReadOnly(mode == InputMode::ReadOnly);
    if (mode == InputMode::Password) MakePasswordBox(box);
    else box->setEchoMode(QLineEdit::Normal);
    // A field holds only what a record can: characters outside GBK are refused as typed.
    if (mode == InputMode::Free) RefuseOutsideGbk(box);
    // The box's own text: a refusal as typed may have replaced the text this change announced.
    connect(box, &QLineEdit::textChanged, this, [this] { store(box_ ? box_->text() : QString()); });
    if (source) {
        connect(source, &DataSource::modelReset, this, &FieldBinding::refresh);
        connect(source, &DataSource::rowsInserted, this, &FieldBinding::refresh);
        connect(source, &DataSource::rowsRemoved, this, &FieldBinding::refresh);
        // Only a change to this binding's own row and its field's column reloads the box; changes
        // to other cells are ignored.
        connect(source, &DataSource::cellChanged, this, [this](int r, int c) {
            if (r == row_ && source_ && c == source_->fieldIndex(field_)) refresh();
        });
    }
    refresh();
}

void FieldBinding::refresh()
{
    if (!box_ || !source_ || updating_) return;
    const QString value = source_->cell(row_, field_);
    if (box_->text() == value) return;
    // updating_ turns the textChanged raised by setText into a no-op in store(), so showing a
    // value never writes it back.
    updating_ = true;
    box_->setText(value);
    updating_ = false;
}

void FieldBinding::store(const QString &text)
{
    if (updating_ || !box_ || !source_) return;
    // Over-long text is cut to the longest prefix within maxBytes GBK bytes, and this call returns
    // without storing. The cursor is clamped so it does not pass the end of the shorter text.
    if (maxBytes_ > 0 && GbkLength(text) > maxBytes_) {
        const int cursor = box_->cursorPosition();
        box_->setText(GbkLeft(text, maxBytes_)); // stores through the next change
        box_->setCursorPosition(std::min(cursor, int(box_->text().size())));
        return;
    }
    const int col = source_->fieldIndex(field_);
    // Columns count from 1, so column 0 means the field is not in this source, and nothing is
    // stored.
    if (col == 0) return;
    // updating_ also mutes the refresh() that rowsInserted and cellChanged call back during these
    // writes.
    updating_ = true;
    // Missing rows are appended one at a time until row_ exists; for example, row 3 on an empty
    // source appends three rows. An append that adds nothing ends the loop instead of spinning.
    while (source_->rowCount() < row_)
        if (source_->appendRows(1) == 0) break;
    source_->setCell(row_, col, text);
    updating_ = false;
}

} // namespace orv
