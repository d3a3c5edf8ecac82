#include "runtime/keyboard.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

namespace {

class Keyboard : public ::testing::Test {
protected:
    void SetUp() override { rt::flushKeys(); }
    void TearDown() override { rt::flushKeys(); }
    static void press(int key) { rt::keyboardKeyEvent(key, GLFW_PRESS); }
    static void release(int key) { rt::keyboardKeyEvent(key, GLFW_RELEASE); }
};

TEST_F(Keyboard, TheProgramsKeysMapToTheirKeys) {
    struct Case {
        int vk;
        int first, second;
    } cases[] = {
        {rt::kVkEscape, GLFW_KEY_ESCAPE, 0},
        {rt::kVkReturn, GLFW_KEY_ENTER, GLFW_KEY_KP_ENTER},
        {rt::kVkLeft, GLFW_KEY_LEFT, 0},
        {rt::kVkUp, GLFW_KEY_UP, 0},
        {rt::kVkRight, GLFW_KEY_RIGHT, 0},
        {rt::kVkDown, GLFW_KEY_DOWN, 0},
        {'W', GLFW_KEY_W, 0},
        {'A', GLFW_KEY_A, 0},
        {'S', GLFW_KEY_S, 0},
        {'D', GLFW_KEY_D, 0},
        {'0', GLFW_KEY_0, 0},
        {'9', GLFW_KEY_9, 0},
        {rt::kVkSpace, GLFW_KEY_SPACE, 0},
        {rt::kVkOemPlus, GLFW_KEY_EQUAL, 0},
        {rt::kVkOemMinus, GLFW_KEY_MINUS, 0},
        {rt::kVkAdd, GLFW_KEY_KP_ADD, 0},
        {rt::kVkSubtract, GLFW_KEY_KP_SUBTRACT, 0},
        {0x10, GLFW_KEY_LEFT_SHIFT, GLFW_KEY_RIGHT_SHIFT},
        {0x70, GLFW_KEY_F1, 0},
        {0x60, GLFW_KEY_KP_0, 0},
    };
    for (const Case& c : cases) {
        int keys[2] = {0, 0};
        const int count = rt::glfwKeysForVirtualKey(c.vk, keys);
        EXPECT_EQ(count, c.second ? 2 : 1) << c.vk;
        EXPECT_EQ(keys[0], c.first) << c.vk;
        if (c.second) {
            EXPECT_EQ(keys[1], c.second) << c.vk;
        }
    }
    int keys[2];
    EXPECT_EQ(rt::glfwKeysForVirtualKey(0x07, keys), 0);
    EXPECT_EQ(rt::glfwKeysForVirtualKey(-1, keys), 0);
    EXPECT_EQ(rt::glfwKeysForVirtualKey(256, keys), 0);
}

TEST_F(Keyboard, DownWhileHeldAndHitsCountedPerQuery) {
    EXPECT_EQ(rt::keyDown('W'), 0);
    press(GLFW_KEY_W);
    EXPECT_EQ(rt::keyDown('W'), 1);
    EXPECT_EQ(rt::keyDown('W'), 1);  // down is a state, not a count
    rt::keyboardKeyEvent(GLFW_KEY_W, GLFW_REPEAT);
    rt::keyboardKeyEvent(GLFW_KEY_W, GLFW_REPEAT);
    release(GLFW_KEY_W);
    EXPECT_EQ(rt::keyDown('W'), 0);
    press(GLFW_KEY_W);
    release(GLFW_KEY_W);
    press(GLFW_KEY_W);
    release(GLFW_KEY_W);
    EXPECT_EQ(rt::keyHit('W'), 3);  // three presses; repeats are not presses
    EXPECT_EQ(rt::keyHit('W'), 0);  // the query started the count again
    press(GLFW_KEY_W);
    EXPECT_EQ(rt::keyHit('W'), 1);
    EXPECT_EQ(rt::keyDown('W'), 1);  // a hit query leaves the held state alone
}

TEST_F(Keyboard, ATapBetweenTwoQueriesIsDownOnce) {
    press(GLFW_KEY_ESCAPE);
    release(GLFW_KEY_ESCAPE);
    EXPECT_EQ(rt::keyDown(rt::kVkEscape), 1);
    EXPECT_EQ(rt::keyDown(rt::kVkEscape), 0);
    // Each code sees the tap once, also where codes share a key.
    press(GLFW_KEY_RIGHT_SHIFT);
    release(GLFW_KEY_RIGHT_SHIFT);
    EXPECT_EQ(rt::keyDown(0xA1), 1);
    EXPECT_EQ(rt::keyDown(0x10), 1);
    EXPECT_EQ(rt::keyDown(0x10), 0);
    EXPECT_EQ(rt::keyDown(0xA0), 0);
    EXPECT_EQ(rt::keyHit(0x10), 1);  // the tap is a hit too
}

TEST_F(Keyboard, CodesCountOnTheirOwn) {
    // Each code keeps its own count, also where codes share a key.
    press(GLFW_KEY_LEFT_SHIFT);
    EXPECT_EQ(rt::keyHit(0xA0), 1);  // left shift
    EXPECT_EQ(rt::keyHit(0x10), 1);  // either shift: not used up by the query above
    EXPECT_EQ(rt::keyHit(0xA1), 0);  // right shift
    EXPECT_EQ(rt::keyDown(0x10), 1);
    EXPECT_EQ(rt::keyDown(0xA1), 0);
    // Enter and keypad Enter are both the Enter code.
    press(GLFW_KEY_ENTER);
    press(GLFW_KEY_KP_ENTER);
    EXPECT_EQ(rt::keyHit(rt::kVkReturn), 2);
    release(GLFW_KEY_ENTER);
    EXPECT_EQ(rt::keyDown(rt::kVkReturn), 1);  // keypad Enter still held
    // Other keys are untouched; codes out of range and unknown keys are harmless.
    EXPECT_EQ(rt::keyHit('S'), 0);
    EXPECT_EQ(rt::keyDown(-5), 0);
    EXPECT_EQ(rt::keyHit(1000), 0);
    rt::keyboardKeyEvent(GLFW_KEY_UNKNOWN, GLFW_PRESS);
    rt::keyboardKeyEvent(GLFW_KEY_LAST + 1, GLFW_PRESS);
    rt::flushKeys();
    EXPECT_EQ(rt::keyDown(rt::kVkReturn), 0);
    EXPECT_EQ(rt::keyHit(0xA0), 0);
}

}  // namespace
