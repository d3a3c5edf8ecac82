// The graphics window under a real display (Xvfb in CI): buffers, flip, reopening, the close
// box and key events arriving through the window's own callback.

#include "runtime/graphics.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include "runtime/keyboard.h"
#include "tests/runtime/x11_readback.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::LogCapture;

class Graphics : public ::testing::Test {
protected:
    void TearDown() override { rt::endGraphics(); }
};

GLint glInt(GLenum what) {
    GLint value = 0;
    glGetIntegerv(what, &value);
    return value;
}

TEST_F(Graphics, OpensWithTheRequestedBuffers) {
    struct Case {
        int depth, rate, flags;
    } cases[] = {{0, 60, 42}, {0, 0, 2 + 8}, {16, 60, 2}, {0, 30, 2 + 8 + 16 + 32}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        ASSERT_TRUE(rt::graphics(1024, 768, c.depth, c.rate, c.flags)) << rt::graphicsFailure();
        ASSERT_TRUE(rt::graphicsOpen());
        ASSERT_NE(rt::graphicsWindow(), nullptr);
        EXPECT_EQ(glfwGetCurrentContext(), rt::graphicsWindow());
        EXPECT_EQ(rt::graphicsWidth(), 1024);
        EXPECT_EQ(rt::graphicsHeight(), 768);
        EXPECT_EQ(rt::graphicsDepth(), c.depth);
        EXPECT_EQ(rt::graphicsRate(), c.rate);
        EXPECT_EQ(rt::graphicsFlags(), c.flags);
        int width = 0, height = 0;
        glfwGetFramebufferSize(rt::graphicsWindow(), &width, &height);
        EXPECT_EQ(width, 1024);
        EXPECT_EQ(height, 768);
        GLboolean doubleBuffered = GL_FALSE;
        glGetBooleanv(GL_DOUBLEBUFFER, &doubleBuffered);
        EXPECT_TRUE(doubleBuffered);
        if (c.flags & rt::kGraphicsDepthBuffer) {
            EXPECT_GE(glInt(GL_DEPTH_BITS), 16);
        }
        if (c.flags & rt::kGraphicsStencilBuffer) {
            EXPECT_GE(glInt(GL_STENCIL_BITS), 8);
        }
        if (c.flags & rt::kGraphicsAccumBuffer) {
            EXPECT_GE(glInt(GL_ACCUM_RED_BITS), 16);
        }
        // A compatibility context with GLEW ready: the fixed-function calls and the buffer
        // entry points the engine uses are there.
        EXPECT_NE(glGenBuffersARB, nullptr);
        EXPECT_NE(glActiveTextureARB, nullptr);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

TEST_F(Graphics, FlipShowsTheBackBuffer) {
    ASSERT_TRUE(rt::graphics(1024, 768, 0, 60, 42)) << rt::graphicsFailure();
    struct Step {
        int sync;
        float green;
        uint32_t shown;
    } steps[] = {
        {0, 0.0f, 0xFF0000}, {-1, 0.5f, 0xFF8000}, {-1, 1.0f, 0xFFFF00}, {1, 0.25f, 0xFF4000}};
    for (const Step& step : steps) {
        glClearColor(1.0f, step.green, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        // What the window shows comes from the flip, not from the clear (read from the X
        // server, as reading GL's front buffer is not reliable with every driver).
        EXPECT_NE(testing_support::shownWindowPixel(512, 384), step.shown) << "before the flip";
        rt::flip(step.sync);
        glFinish();
        EXPECT_EQ(testing_support::shownWindowPixel(512, 384), step.shown) << step.sync;
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(Graphics, ReopeningGivesANewContextAndClosingIsClean) {
    ASSERT_TRUE(rt::graphics(320, 200, 0, 60, 2)) << rt::graphicsFailure();
    const uint64_t first = rt::graphicsContextId();
    EXPECT_NE(first, 0u);
    ASSERT_TRUE(rt::graphics(640, 480, 0, 60, 42)) << rt::graphicsFailure();
    EXPECT_NE(rt::graphicsContextId(), first);
    EXPECT_EQ(rt::graphicsWidth(), 640);
    rt::endGraphics();
    EXPECT_FALSE(rt::graphicsOpen());
    EXPECT_EQ(rt::graphicsContextId(), 0u);
    EXPECT_EQ(rt::graphicsWidth(), 0);
    // Without a window everything is harmless.
    rt::flip(-1);
    rt::pollSystem();
    rt::makeGraphicsCurrent();
    EXPECT_EQ(rt::keyDown(rt::kVkEscape), 0);
    EXPECT_FALSE(rt::appCloseRequested());
    rt::endGraphics();

    LogCapture log;
    EXPECT_FALSE(rt::graphics(0, 768, 0, 60, 42));
    EXPECT_TRUE(log.contains("graphics: window size must be at least 1 x 1"));
    // The reason stays to be asked for until a window opens.
    EXPECT_EQ(rt::graphicsFailure(), "graphics: window size must be at least 1 x 1");
    ASSERT_TRUE(rt::graphics(320, 200, 0, 60, 2)) << rt::graphicsFailure();
    EXPECT_EQ(rt::graphicsFailure(), "");
    rt::endGraphics();
}

TEST_F(Graphics, TheCloseBoxIsNotedAndIgnored) {
    ASSERT_TRUE(rt::graphics(1024, 768, 0, 60, 42)) << rt::graphicsFailure();
    GLFWwindow* window = rt::graphicsWindow();
    // The window system calls the close callback when the close box is pressed.
    GLFWwindowclosefun onClose = glfwSetWindowCloseCallback(window, nullptr);
    glfwSetWindowCloseCallback(window, onClose);
    ASSERT_NE(onClose, nullptr);
    onClose(window);
    EXPECT_FALSE(glfwWindowShouldClose(window));
    EXPECT_TRUE(rt::graphicsOpen());
    EXPECT_TRUE(rt::appCloseRequested());
    EXPECT_FALSE(rt::appCloseRequested());
}

TEST_F(Graphics, KeyEventsArriveThroughTheWindowCallback) {
    ASSERT_TRUE(rt::graphics(1024, 768, 0, 60, 42)) << rt::graphicsFailure();
    GLFWwindow* window = rt::graphicsWindow();
    GLFWkeyfun onKey = glfwSetKeyCallback(window, nullptr);
    glfwSetKeyCallback(window, onKey);
    ASSERT_NE(onKey, nullptr);
    onKey(window, GLFW_KEY_ESCAPE, 9, GLFW_PRESS, 0);
    onKey(window, GLFW_KEY_D, 40, GLFW_PRESS, 0);
    onKey(window, GLFW_KEY_D, 40, GLFW_REPEAT, 0);
    EXPECT_EQ(rt::keyDown(rt::kVkEscape), 1);
    EXPECT_EQ(rt::keyDown('D'), 1);
    EXPECT_EQ(rt::keyHit('D'), 1);
    onKey(window, GLFW_KEY_D, 40, GLFW_RELEASE, 0);
    EXPECT_EQ(rt::keyDown('D'), 0);
    EXPECT_EQ(rt::keyHit(rt::kVkEscape), 1);
    // A new window starts with no keys held or counted.
    ASSERT_TRUE(rt::graphics(1024, 768, 0, 60, 42)) << rt::graphicsFailure();
    EXPECT_EQ(rt::keyDown(rt::kVkEscape), 0);
}

}  // namespace
