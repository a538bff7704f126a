#pragma once
// Key codes as the windows' handlers know them (13 Enter, 46 Delete, ...), mapped from Qt keys
// in this one place.
class QKeyEvent;

namespace orv {

inline constexpr int kKeyEnter = 13;
inline constexpr int kKeyDelete = 46;
inline constexpr int kKeyEscape = 27;

// The key code of a Qt key: Enter/Return 13, Delete 46, Escape 27, Backspace 8, Tab 9,
// Space 32, arrows 37-40, Page Up/Down 33/34, End 35, Home 36, Insert 45, F1-F12 112-123,
// digits and letters their upper-case ASCII code; 0 for a key without a code.
int KeyCode(int qtKey);
int KeyCode(const QKeyEvent *event);

} // namespace orv
