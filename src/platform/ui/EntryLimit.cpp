/*
 * Keeps typed text within what a record can hold. Line edits, combo boxes, memos and grid editors
 * get handlers that drop characters outside GBK, and line edits can also be cut to a byte limit,
 * with the warning deferred to the event loop. A validator rewrites full-width digits in number
 * boxes. CheckFieldText checks a whole text before it is stored.
 */
#include "platform/ui/EntryLimit.h"

#include "platform/store/Services.h"
#include "platform/store/Text.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyledItemDelegate>
#include <QTextCursor>
#include <QTimer>
#include <QValidator>
#include <algorithm>
#include <limits>

namespace orv {

namespace {
// A refusal is told once the handler that refused has returned: a modal box run inside an
// editor's key handling lets a grid close and delete that editor under it. Refusals made before
// the message is up are told once.
void TellNotGbkLater()
{
    // pending merges the refusals made before the queued message runs into one box. It is cleared
    // before the box opens, so a refusal while the box is up queues another.
    static bool pending = false;
    if (pending) return;
    pending = true;
    QTimer::singleShot(0, qApp, [] {
        pending = false;
        MessageBox(kNotGbkMessage);
    });
}

class NumberBoxValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString &input, int &) const override
    {
        // Never returns Intermediate or Invalid, so nothing typed is held back or dropped.
        input = HalfWidthNumber(input);
        return Acceptable;
    }
};
} // namespace

void MakeNumberBox(QLineEdit *edit) { edit->setValidator(new NumberBoxValidator(edit)); }

void LimitEntryBytes(QLineEdit *edit, int maxBytes)
{
    // textEdited fires only for user edits, so the setText below does not re-enter this handler.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit, maxBytes](const QString &typed) {
        QString text = typed;
        const bool foreign = !IsGbkText(text);
        if (foreign) text = GbkOnly(text);
        if (GbkLength(text) > maxBytes) text = GbkLeft(text, maxBytes);
        if (text == typed) return;
        // The cursor moves back by the number of characters removed. With ten ASCII characters in
        // a 10-byte box and two more typed at the end, 12 becomes 10; the result is clamped at 0.
        const int cursor = edit->cursorPosition() - int(typed.size() - text.size());
        edit->setText(text);
        edit->setCursorPosition(std::max(0, cursor));
        if (foreign) TellNotGbkLater();
    });
}

// The largest int as the byte limit leaves only the GBK filter in effect.
void RefuseOutsideGbk(QLineEdit *edit) { LimitEntryBytes(edit, std::numeric_limits<int>::max()); }

void RefuseOutsideGbk(QComboBox *box)
{
    // A combo box without a line edit, which is not editable, is left as it is.
    if (QLineEdit *edit = box->lineEdit()) RefuseOutsideGbk(edit);
}

void RefuseOutsideGbk(QPlainTextEdit *memo)
{
    // setPlainText below raises textChanged again, but the text is all GBK by then, so that call
    // returns at once.
    QObject::connect(memo, &QPlainTextEdit::textChanged, memo, [memo] {
        const QString text = memo->toPlainText();
        if (IsGbkText(text)) return;
        // The cursor keeps its place among the kept characters: its new position is the count of
        // GBK characters that were before it.
        const int cursor = int(GbkOnly(text.left(memo->textCursor().position())).size());
        memo->setPlainText(GbkOnly(text));
        QTextCursor at = memo->textCursor();
        at.setPosition(cursor);
        memo->setTextCursor(at);
        TellNotGbkLater();
    });
}

namespace {
// The grid's own editors, with the refusal of characters outside GBK.
class GbkCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Only line-edit editors are filtered; editors of other types are returned as created.
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto *edit = qobject_cast<QLineEdit *>(editor)) RefuseOutsideGbk(edit);
        return editor;
    }
};
} // namespace

// Replaces whatever delegate the grid had.
void RefuseOutsideGbk(QAbstractItemView *grid) { grid->setItemDelegate(new GbkCellDelegate(grid)); }

bool CheckFieldText(const QString &text, int maxBytes, const QString &tooLong)
{
    // GBK is checked before length, so a text with both faults shows only kNotGbkMessage.
    if (!IsGbkText(text)) {
        MessageBox(kNotGbkMessage);
        return false;
    }
    if (GbkLength(text) > maxBytes) {
        MessageBox(tooLong);
        return false;
    }
    return true;
}

} // namespace orv
