#include "platform/ui/EntryLimit.h"

#include "platform/store/Services.h"
#include "platform/store/Text.h"

#include <QLineEdit>
#include <QValidator>
#include <algorithm>
#include <limits>

namespace orv {

namespace {
class NumberBoxValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString &input, int &) const override
    {
        input = HalfWidthNumber(input);
        return Acceptable;
    }
};
} // namespace

void MakeNumberBox(QLineEdit *edit) { edit->setValidator(new NumberBoxValidator(edit)); }

void LimitEntryBytes(QLineEdit *edit, int maxBytes)
{
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit, maxBytes](const QString &typed) {
        QString text = typed;
        const bool foreign = !IsGbkText(text);
        if (foreign) text = GbkOnly(text);
        if (GbkLength(text) > maxBytes) text = GbkLeft(text, maxBytes);
        if (text == typed) return;
        const int cursor = edit->cursorPosition() - int(typed.size() - text.size());
        edit->setText(text);
        edit->setCursorPosition(std::max(0, cursor));
        if (foreign) MessageBox(kNotGbkMessage);
    });
}

void RefuseOutsideGbk(QLineEdit *edit) { LimitEntryBytes(edit, std::numeric_limits<int>::max()); }

bool CheckFieldText(const QString &text, int maxBytes, const QString &tooLong)
{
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
