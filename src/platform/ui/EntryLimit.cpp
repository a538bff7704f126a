#include "platform/ui/EntryLimit.h"

#include "platform/store/Text.h"

#include <QLineEdit>

namespace orv {

void LimitEntryBytes(QLineEdit *edit, int maxBytes)
{
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit, maxBytes](const QString &text) {
        if (GbkLength(text) > maxBytes) edit->setText(GbkLeft(text, maxBytes));
    });
}

} // namespace orv
