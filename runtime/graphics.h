#pragma once
// The graphics window: one OpenGL window with the buffers the caller asks for, the flip that
// shows the back buffer (paced in software to the window's refresh rate), and the processing of
// the window's messages.
//
// There is one graphics window at a time. Its context is a compatibility context (the fixed
// function pipeline is available), made current on the calling thread when the window opens,
// with GLEW's entry points loaded. Only the main thread may call these functions.
//
// Desktop windows only: a request for full screen (a non-zero depth) opens a window of the
// requested size on the desktop all the same. The window's close box asks nothing of the
// program: the request is noted (appCloseRequested) and the window stays open.

#include <cstdint>
#include <string>
#include <string_view>

struct GLFWwindow;

namespace rt {

// Bits of the flags given to graphics().
inline constexpr int kGraphicsBackBuffer = 2;      // double buffered; flip swaps
inline constexpr int kGraphicsAlphaBuffer = 4;     // 8 bits of destination alpha
inline constexpr int kGraphicsDepthBuffer = 8;     // 24-bit depth buffer
inline constexpr int kGraphicsStencilBuffer = 16;  // 8-bit stencil buffer
inline constexpr int kGraphicsAccumBuffer = 32;    // 16 bits a channel of accumulation buffer

// Opens the graphics window, width x height pixels, with the buffers named by flags, and makes
// its context current. depth 0 asks for a desktop window (any other depth for full screen, which
// opens a desktop window too). rate is the refresh rate in Hz that flip(-1) paces to; 0 means
// no pacing. A window already open is closed first. False (with a debug-log message) when no
// window could be opened, for example without a display.
bool graphics(int width, int height, int depth = 0, int rate = 60, int flags = kGraphicsBackBuffer);
// Closes the graphics window and its context; nothing happens when none is open.
void endGraphics();

bool graphicsOpen();
// Why the last graphics() call opened no window: its own message and, where the window system
// gave one, that system's reason. Empty after a call that opened one.
const std::string& graphicsFailure();
// The values the open window was asked for (0 when none is open).
int graphicsWidth();
int graphicsHeight();
int graphicsDepth();
int graphicsRate();
int graphicsFlags();
// A number that differs for every window opened in this process (0 while none is open): GL
// objects made in one window's context can be recognised as stale in the next.
uint64_t graphicsContextId();
// The window itself, for GLFW calls of its own (null while none is open).
GLFWwindow* graphicsWindow();

// Makes the window's context current on the calling thread again (after a test or a tool has
// made another context current). Nothing happens when no window is open.
void makeGraphicsCurrent();

// Shows what was drawn: swaps the buffers (or flushes a single-buffered window) and processes
// the window's messages.
//  sync -1: with a refresh rate, sleeps until the next tick of the rate's grid (ticks every
//           1000 / rate ms from the moment the window opened), then swaps without waiting for
//           the vertical blank; without a rate, as sync 0.
//  sync 0:  swaps at once.
//  sync 1 or more: swaps at that many vertical blanks where the driver supports it.
void flip(int sync = -1);

// Processes the window's pending messages (keys, focus, close requests). Nothing happens
// when no window is open.
void pollSystem();

// True once the window's close box was pressed since the last call (the request is cleared).
bool appCloseRequested();
// Sets the window's title (kept for windows opened later).
void setAppTitle(std::string_view title);

// The programs' end call: closes the window and ends the process with exit code 0.
[[noreturn]] void endProgram();

// The software pacing of flip(-1): a grid of ticks every 1000 / rate milliseconds from a start
// time. Separate from the window so that it can be checked without a clock.
class FramePacer {
public:
    FramePacer() = default;
    FramePacer(int rate, double startMs)
        : period_(rate > 0 ? 1000.0 / rate : 0.0), start_(startMs) {}

    bool active() const { return period_ > 0.0; }
    double period() const { return period_; }
    // The first tick strictly after nowMs (nowMs itself when pacing is off).
    double nextTick(double nowMs) const;

private:
    double period_ = 0.0;
    double start_ = 0.0;
};

}  // namespace rt
