#pragma once
// Longest entry of an edit box counted in GBK bytes (one per ASCII character, two otherwise).
class QLineEdit;

namespace orv {

// Typed text beyond maxBytes is cut back to the longest prefix that fits.
void LimitEntryBytes(QLineEdit *edit, int maxBytes);

} // namespace orv
