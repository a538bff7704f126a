#pragma once
// Longest entry of an edit box counted in GBK bytes (one per ASCII character, two otherwise).
#include <QString>

class QAbstractItemView;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;

namespace orv {

// Typed text beyond maxBytes is cut back to the longest prefix that fits; characters outside GBK
// are dropped as they are typed, and kNotGbkMessage follows once the key's handling has returned
// (never a modal box inside an editor's own key handling).
void LimitEntryBytes(QLineEdit *edit, int maxBytes);

// Only the refusal of characters outside GBK, for boxes whose field has no byte limit.
void RefuseOutsideGbk(QLineEdit *edit);
// The same for an editable combo box, a memo, and every cell edited in place in a grid.
void RefuseOutsideGbk(QComboBox *box);
void RefuseOutsideGbk(QPlainTextEdit *memo);
void RefuseOutsideGbk(QAbstractItemView *grid);

inline const QString kNotGbkMessage = QStringLiteral("文字中含有无法保存的字符（如表情符号），请重新输入！");
// A text for a field of maxBytes: false, after kNotGbkMessage or tooLong, when it cannot be stored.
bool CheckFieldText(const QString &text, int maxBytes, const QString &tooLong);

// A number box: full-width digits and point turn into their ASCII forms as they are typed, and
// nothing typed is dropped; the handler checks the number (IsPlainDecimal) and refuses the rest.
void MakeNumberBox(QLineEdit *edit);

} // namespace orv
