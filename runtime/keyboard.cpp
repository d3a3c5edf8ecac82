/*
 * Turns GLFW key events into per-code held state and press counts. At first use, Keyboard builds a
 * two-way map between virtual-key codes and one or two GLFW keys, from kKeyTable plus loops.
 * keyboardKeyEvent marks each press for every code of the key; keyDown and keyHit poll the window,
 * then read and clear those marks.
 */
#include "runtime/keyboard.h"

#include <GLFW/glfw3.h>

#include <array>
#include <vector>

#include "runtime/graphics.h"

namespace rt {

namespace {

struct KeyPair {
    int vk;
    int first;
    int second;  // 0 when the code has one key
};

// Virtual-key code to GLFW key tokens. Letters and digits share their codes with GLFW and are
// added in a loop below.
constexpr KeyPair kKeyTable[] = {
    {0x08, GLFW_KEY_BACKSPACE, 0},
    {0x09, GLFW_KEY_TAB, 0},
    {0x0D, GLFW_KEY_ENTER, GLFW_KEY_KP_ENTER},
    {0x10, GLFW_KEY_LEFT_SHIFT, GLFW_KEY_RIGHT_SHIFT},
    {0x11, GLFW_KEY_LEFT_CONTROL, GLFW_KEY_RIGHT_CONTROL},
    {0x12, GLFW_KEY_LEFT_ALT, GLFW_KEY_RIGHT_ALT},
    {0x13, GLFW_KEY_PAUSE, 0},
    {0x14, GLFW_KEY_CAPS_LOCK, 0},
    {0x1B, GLFW_KEY_ESCAPE, 0},
    {0x20, GLFW_KEY_SPACE, 0},
    {0x21, GLFW_KEY_PAGE_UP, 0},
    {0x22, GLFW_KEY_PAGE_DOWN, 0},
    {0x23, GLFW_KEY_END, 0},
    {0x24, GLFW_KEY_HOME, 0},
    {0x25, GLFW_KEY_LEFT, 0},
    {0x26, GLFW_KEY_UP, 0},
    {0x27, GLFW_KEY_RIGHT, 0},
    {0x28, GLFW_KEY_DOWN, 0},
    {0x2C, GLFW_KEY_PRINT_SCREEN, 0},
    {0x2D, GLFW_KEY_INSERT, 0},
    {0x2E, GLFW_KEY_DELETE, 0},
    {0x5B, GLFW_KEY_LEFT_SUPER, 0},
    {0x5C, GLFW_KEY_RIGHT_SUPER, 0},
    {0x5D, GLFW_KEY_MENU, 0},
    {0x6A, GLFW_KEY_KP_MULTIPLY, 0},
    {0x6B, GLFW_KEY_KP_ADD, 0},
    {0x6D, GLFW_KEY_KP_SUBTRACT, 0},
    {0x6E, GLFW_KEY_KP_DECIMAL, 0},
    {0x6F, GLFW_KEY_KP_DIVIDE, 0},
    {0x90, GLFW_KEY_NUM_LOCK, 0},
    {0x91, GLFW_KEY_SCROLL_LOCK, 0},
    {0xA0, GLFW_KEY_LEFT_SHIFT, 0},
    {0xA1, GLFW_KEY_RIGHT_SHIFT, 0},
    {0xA2, GLFW_KEY_LEFT_CONTROL, 0},
    {0xA3, GLFW_KEY_RIGHT_CONTROL, 0},
    {0xA4, GLFW_KEY_LEFT_ALT, 0},
    {0xA5, GLFW_KEY_RIGHT_ALT, 0},
    {0xBA, GLFW_KEY_SEMICOLON, 0},
    {0xBB, GLFW_KEY_EQUAL, 0},
    {0xBC, GLFW_KEY_COMMA, 0},
    {0xBD, GLFW_KEY_MINUS, 0},
    {0xBE, GLFW_KEY_PERIOD, 0},
    {0xBF, GLFW_KEY_SLASH, 0},
    {0xC0, GLFW_KEY_GRAVE_ACCENT, 0},
    {0xDB, GLFW_KEY_LEFT_BRACKET, 0},
    {0xDC, GLFW_KEY_BACKSLASH, 0},
    {0xDD, GLFW_KEY_RIGHT_BRACKET, 0},
    {0xDE, GLFW_KEY_APOSTROPHE, 0},
};

struct Keyboard {
    // Inverse maps: code 0x10 lists both shift keys, while left shift lists both 0x10 and 0xA0.
    std::array<std::array<int, 2>, 256> keysOfVk{};            // GLFW keys per code (0 = none)
    std::array<std::vector<int>, GLFW_KEY_LAST + 1> vksOfKey;  // codes per GLFW key
    std::array<bool, GLFW_KEY_LAST + 1> held{};
    std::array<int, 256> hits{};
    std::array<bool, 256> pressedUnseen{};  // pressed since keyDown last asked for the code

    Keyboard() {
        auto add = [this](int vk, int first, int second) {
            keysOfVk[vk] = {first, second};
            vksOfKey[first].push_back(vk);
            if (second) vksOfKey[second].push_back(vk);
        };
        for (const KeyPair& pair : kKeyTable) add(pair.vk, pair.first, pair.second);
        for (int c = '0'; c <= '9'; ++c) add(c, GLFW_KEY_0 + (c - '0'), 0);
        for (int c = 'A'; c <= 'Z'; ++c) add(c, GLFW_KEY_A + (c - 'A'), 0);
        // Keypad digits: 0x60 + n maps to GLFW keypad n, so 0x65 is keypad 5.
        for (int n = 0; n <= 9; ++n) add(0x60 + n, GLFW_KEY_KP_0 + n, 0);
        // 0x70 is F1 and 0x87 is F24, which relies on GLFW numbering its function-key tokens
        // consecutively.
        for (int n = 0; n < 24; ++n) add(0x70 + n, GLFW_KEY_F1 + n, 0);
    }
};

Keyboard& keyboard() {
    static Keyboard k;
    return k;
}

}  // namespace

int glfwKeysForVirtualKey(int vk, int keys[2]) {
    if (vk < 0 || vk > 255) return 0;
    const auto& pair = keyboard().keysOfVk[vk];
    int count = 0;
    // Zero entries are skipped: a code with one key writes only keys[0] and returns 1, while 0x0D
    // writes Enter and keypad Enter and returns 2.
    for (int key : pair)
        if (key) keys[count++] = key;
    return count;
}

void keyboardKeyEvent(int glfwKey, int action) {
    // GLFW_KEY_UNKNOWN (-1) and any other out-of-range token are dropped.
    if (glfwKey < 0 || glfwKey > GLFW_KEY_LAST) return;
    Keyboard& k = keyboard();
    // GLFW_REPEAT matches neither branch, so auto-repeat neither counts as a press nor changes
    // held.
    if (action == GLFW_PRESS) {
        k.held[glfwKey] = true;
        // One press counts for every code of the key, so left shift raises both 0x10 and 0xA0.
        for (int vk : k.vksOfKey[glfwKey]) {
            ++k.hits[vk];
            k.pressedUnseen[vk] = true;
        }
    } else if (action == GLFW_RELEASE) {
        k.held[glfwKey] = false;
    }
}

int keyDown(int vk) {
    // Polled before the range check, so even an invalid code keeps the window's messages flowing.
    pollSystem();
    if (vk < 0 || vk > 255) return 0;
    Keyboard& k = keyboard();
    // A press released again before this query still counts as down once, so a short tap
    // between two frames is not lost.
    bool down = k.pressedUnseen[vk];
    k.pressedUnseen[vk] = false;
    // The code is down if any of its keys is held, so 0x10 is down with either shift.
    for (int key : k.keysOfVk[vk])
        if (key && k.held[key]) down = true;
    return down ? 1 : 0;
}

int keyHit(int vk) {
    pollSystem();
    if (vk < 0 || vk > 255) return 0;
    // Read and reset in one step, so each press is reported by at most one keyHit call.
    int& count = keyboard().hits[vk];
    const int hits = count;
    count = 0;
    return hits;
}

// graphics() and endGraphics() both call this, so keys from one window do not carry over into the
// next.
void flushKeys() {
    Keyboard& k = keyboard();
    k.held.fill(false);
    k.hits.fill(0);
    k.pressedUnseen.fill(false);
}

}  // namespace rt
