#include "platform/ui/EntryLimit.h"

#include "platform/store/Text.h"

#include <QLineEdit>
#include <QValidator>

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
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit, maxBytes](const QString &text) {
        if (GbkLength(text) > maxBytes) edit->setText(GbkLeft(text, maxBytes));
    });
}

} // namespace orv
