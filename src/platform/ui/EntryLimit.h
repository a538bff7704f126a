#pragma once
// Longest entry of an edit box counted in GBK bytes (one per ASCII character, two otherwise).
class QLineEdit;

namespace orv {

// Typed text beyond maxBytes is cut back to the longest prefix that fits.
void LimitEntryBytes(QLineEdit *edit, int maxBytes);

// A number box: full-width digits and point turn into their ASCII forms as they are typed, and
// nothing typed is dropped; the handler checks the number (IsPlainDecimal) and refuses the rest.
void MakeNumberBox(QLineEdit *edit);

} // namespace orv
