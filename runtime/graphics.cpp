/*
 * Keeps the single GLFW window, and what it was asked for, in one function-local GraphicsState
 * that graphics() fills and endGraphics() resets. graphics() closes any open window, starts GLFW
 * once, sets hints from the flags, opens the window, loads GLEW and installs key and close
 * callbacks. flip() paces to the rate with a FramePacer, then swaps or flushes and polls events.
 * Key events reach keyboardKeyEvent only while GLFW polls: in flip, pollSystem and the keyboard
 * queries.
 */
#include "runtime/graphics.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>

#include "runtime/debug_log.h"
#include "runtime/keyboard.h"

namespace rt {

namespace {

// lastContextId and title outlive each window; endGraphics resets the other window fields.
struct GraphicsState {
    GLFWwindow* window = nullptr;
    bool glfwReady = false;
    int width = 0, height = 0, depth = 0, rate = 0, flags = 0;
    uint64_t contextId = 0;
    uint64_t lastContextId = 0;
    int swapInterval = -1;  // the interval last given to the driver
    bool closeRequested = false;
    std::string title = "charview";
    std::string failure;  // why the last graphics() call opened no window
    FramePacer pacer;
};

GraphicsState& state() {
    static GraphicsState s;
    return s;
}

double nowMs() {
    using namespace std::chrono;
    // Only differences matter here: the pacer's start and every now come from this same clock.
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

void onGlfwError(int code, const char* text) {
    GraphicsState& s = state();
    const std::string error = "GLFW error " + std::to_string(code) + ": " + (text ? text : "");
    // While no window is open, kept for graphicsFailure(): the window system's own reason says
    // more than ours.
    if (!s.window) s.failure = error;
    if (DebugLogEnabled()) DebugLog(error);
}

bool failGraphics(const std::string& text) {
    GraphicsState& s = state();
    // Our message goes first, followed by any GLFW reason kept by onGlfwError, in brackets.
    s.failure = s.failure.empty() ? text : text + " (" + s.failure + ")";
    DebugLog(s.failure);
    return false;
}

void onKey(GLFWwindow*, int key, int /*scancode*/, int action, int /*mods*/) {
    keyboardKeyEvent(key, action);
}

void onClose(GLFWwindow* window) {
    // The close box does not end the program; the request is only noted.
    glfwSetWindowShouldClose(window, GLFW_FALSE);
    state().closeRequested = true;
}

void setSwapInterval(int interval) {
    GraphicsState& s = state();
    // Caching the interval keeps flip from calling the driver on every frame; setting it to -1
    // forces the next call through.
    if (s.swapInterval == interval) return;
    glfwSwapInterval(interval);
    s.swapInterval = interval;
}

}  // namespace

double FramePacer::nextTick(double now) const {
    if (period_ <= 0.0) return now;
    // With rate 60 (period 16.67) and start 0, now 20 gives floor(1.2)+1 = 2, so the tick is
    // 33.33; now 33.34 gives tick 50.
    const double ticks = std::floor((now - start_) / period_) + 1.0;
    double tick = start_ + ticks * period_;
    // Rounding can leave the tick on or before now: step on to the next.
    while (tick <= now) tick += period_;
    return tick;
}

bool graphics(int width, int height, int depth, int rate, int flags) {
    // Closing first also flushes keys and zeroes the state, so any failure below leaves no window
    // open.
    endGraphics();
    GraphicsState& s = state();
    s.failure.clear();
    if (width < 1 || height < 1)
        return failGraphics("graphics: window size must be at least 1 x 1");
    glfwSetErrorCallback(onGlfwError);
    if (!s.glfwReady) {
        if (glfwInit() != GLFW_TRUE)
            return failGraphics("graphics: cannot start the window system");
        s.glfwReady = true;
    }
    // Resets the hints left by an earlier call, so buffers not asked for this time are not carried
    // over.
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_API);
    glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
    glfwWindowHint(GLFW_DOUBLEBUFFER, (flags & kGraphicsBackBuffer) ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_RED_BITS, 8);
    glfwWindowHint(GLFW_GREEN_BITS, 8);
    glfwWindowHint(GLFW_BLUE_BITS, 8);
    glfwWindowHint(GLFW_ALPHA_BITS, (flags & kGraphicsAlphaBuffer) ? 8 : 0);
    glfwWindowHint(GLFW_DEPTH_BITS, (flags & kGraphicsDepthBuffer) ? 24 : 0);
    glfwWindowHint(GLFW_STENCIL_BITS, (flags & kGraphicsStencilBuffer) ? 8 : 0);
    const int accum = (flags & kGraphicsAccumBuffer) ? 16 : 0;
    glfwWindowHint(GLFW_ACCUM_RED_BITS, accum);
    glfwWindowHint(GLFW_ACCUM_GREEN_BITS, accum);
    glfwWindowHint(GLFW_ACCUM_BLUE_BITS, accum);
    glfwWindowHint(GLFW_ACCUM_ALPHA_BITS, accum);
    // A full-screen request (depth != 0) opens a desktop window of the same size.
    GLFWwindow* window = glfwCreateWindow(width, height, s.title.c_str(), nullptr, nullptr);
    if (!window)
        return failGraphics("graphics: cannot open a " + std::to_string(width) + " x " +
                            std::to_string(height) + " window with flags " + std::to_string(flags));
    // GLFW may have reported errors on the way to a window that did open; clearing them keeps
    // graphicsFailure empty on success.
    s.failure.clear();
    glfwMakeContextCurrent(window);
    // A GLEW failure is only logged: the window stays open and graphics() still returns true.
    const GLenum glewResult = glewInit();
    if (glewResult != GLEW_OK && DebugLogEnabled())
        DebugLog(std::string("graphics: GLEW: ") +
                 reinterpret_cast<const char*>(glewGetErrorString(glewResult)));
    glfwSetKeyCallback(window, onKey);
    glfwSetWindowCloseCallback(window, onClose);

    s.window = window;
    s.width = width;
    s.height = height;
    s.depth = depth;
    s.rate = rate;
    s.flags = flags;
    // The counter is never reset, so the first window gets 1, no later window repeats an id, and 0
    // stays free to mean none.
    s.contextId = ++s.lastContextId;
    // -1 matches no real interval, so the setSwapInterval(0) below reaches the new context's
    // driver.
    s.swapInterval = -1;
    s.closeRequested = false;
    setSwapInterval(0);
    flushKeys();

    // Start from black in both buffers.
    glViewport(0, 0, width, height);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    if (flags & kGraphicsBackBuffer) {
        glfwSwapBuffers(window);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // The pacing grid starts now, so the first flip(-1) tick falls one period after the window
    // opens.
    s.pacer = FramePacer(rate, nowMs());
    return true;
}

void endGraphics() {
    GraphicsState& s = state();
    if (s.window) {
        glfwDestroyWindow(s.window);
        s.window = nullptr;
    }
    // The window system stays initialised for the process's lifetime: ending it unloads the
    // GL driver, and a window opened later would load it again.
    s.width = s.height = s.depth = s.rate = s.flags = 0;
    s.contextId = 0;
    s.pacer = FramePacer();
    flushKeys();
}

bool graphicsOpen() {
    return state().window != nullptr;
}

const std::string& graphicsFailure() {
    return state().failure;
}
int graphicsWidth() {
    return state().width;
}
int graphicsHeight() {
    return state().height;
}
int graphicsDepth() {
    return state().depth;
}
int graphicsRate() {
    return state().rate;
}
int graphicsFlags() {
    return state().flags;
}
uint64_t graphicsContextId() {
    return state().contextId;
}
GLFWwindow* graphicsWindow() {
    return state().window;
}

void makeGraphicsCurrent() {
    if (state().window) glfwMakeContextCurrent(state().window);
}

void flip(int sync) {
    GraphicsState& s = state();
    if (!s.window) return;
    // The tick is computed from one clock reading and the sleep from another, so time spent in
    // between shortens the sleep instead of moving the tick.
    if (sync < 0 && s.pacer.active()) {
        const double wake = s.pacer.nextTick(nowMs());
        double left = wake - nowMs();
        if (left > 0.0)
            std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(left));
    }
    if (s.flags & kGraphicsBackBuffer) {
        // sync -1 and 0 both use interval 0, so the swap does not wait for the vertical blank.
        setSwapInterval(sync > 0 ? sync : 0);
        glfwSwapBuffers(s.window);
    } else {
        glFlush();
    }
    glfwPollEvents();
}

void pollSystem() {
    if (state().window) glfwPollEvents();
}

bool appCloseRequested() {
    pollSystem();
    const bool requested = state().closeRequested;
    // Cleared on read, so a second call without a new press returns false.
    state().closeRequested = false;
    return requested;
}

void setAppTitle(std::string_view title) {
    GraphicsState& s = state();
    s.title = std::string(title);
    if (s.window) glfwSetWindowTitle(s.window, s.title.c_str());
}

void endProgram() {
    endGraphics();
    std::exit(0);
}

}  // namespace rt
