#pragma once
// Keyboard queries by Windows virtual-key code (0x1B Escape, 0x0D Enter, 0x25 to 0x28 the
// arrows, 0x30 to 0x39 the digits, 0x41 to 0x5A the letters, 0xBB and 0xBD the + and - keys of
// the main block, 0x6B and 0x6D those of the keypad, ...). Keys are physical positions of a US
// layout, as the window system reports them.
//
// Each query first processes the window's pending messages, so a program that only asks for
// keys still keeps its window alive. Key presses are counted as the window reports them; a
// key's automatic repeat while it is held is not a press.

namespace rt {

// Virtual-key codes the programs use.
inline constexpr int kVkReturn = 0x0D;
inline constexpr int kVkEscape = 0x1B;
inline constexpr int kVkSpace = 0x20;
inline constexpr int kVkLeft = 0x25;
inline constexpr int kVkUp = 0x26;
inline constexpr int kVkRight = 0x27;
inline constexpr int kVkDown = 0x28;
inline constexpr int kVkAdd = 0x6B;       // keypad +
inline constexpr int kVkSubtract = 0x6D;  // keypad -
inline constexpr int kVkOemPlus = 0xBB;   // the =/+ key of the main block
inline constexpr int kVkOemMinus = 0xBD;  // the -/_ key of the main block

// 1 while the key is held, else 0 (also for codes outside 0 to 255 or without a key). A key
// pressed and released again since the last keyDown of that code gives 1 once: a tap shorter
// than a frame still shows as down for one frame.
int keyDown(int vk);
// The number of presses of the key since the last keyHit of that code (or since flushKeys),
// and that count starts again from 0.
int keyHit(int vk);
// Forgets all counted presses and which keys are held.
void flushKeys();

// The window system's key numbers (GLFW key tokens) that a virtual-key code stands for: up to
// two (a key and its keypad or right-hand twin, such as Enter and keypad Enter). Returns how
// many were written to keys; 0 for a code without a key.
int glfwKeysForVirtualKey(int vk, int keys[2]);

// One key event as the window's key callback receives it (a GLFW key token and GLFW_PRESS,
// GLFW_RELEASE or GLFW_REPEAT). The graphics window's callback forwards here; tests feed
// synthetic events the same way.
void keyboardKeyEvent(int glfwKey, int action);

}  // namespace rt
