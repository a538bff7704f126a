#pragma once
// Password input mode of an entry box: every character is shown as "*".
class QLineEdit;

namespace orv {

void MakePasswordBox(QLineEdit *edit);

} // namespace orv
