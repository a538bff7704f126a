#pragma once
// The Windows key codes the windows test for (13 Enter, 46 Delete ...), from Qt keys.
namespace orv {

inline constexpr int kKeyEnter = 13;
inline constexpr int kKeyDelete = 46;

// Windows virtual-key code of a Qt key; 0 for keys no window tests.
int WindowsKeyCode(int qtKey);

} // namespace orv
