#pragma once
// The frame timer and the library's start-up.
//
// DeltaTimer measures the time between two frames in units of target frames: with a target of
// 60 frames per second a frame of 1/60 s has a delta of 1.0, so delta / targetfps is the length
// of the last frame in seconds. The library keeps one timer, GlobalDeltaTimer, created by CalInit
// at start-up; the programs set its target, call UpdateDelta once per frame and read delta.

#include <cstdint>
#include <memory>

class DeltaTimer {
public:
    // A timer with the given target that starts counting now.
    static std::shared_ptr<DeltaTimer> CreateDelta(float fps);

    // Reads the clock: frametime = milliseconds since the previous update (or since creation),
    // delta = frametime in target frames. Returns 0.
    int UpdateDelta();

    float targetfps = 60.0f;  // target frame rate, frames per second
    // Clock readings (milliseconds of the runtime's process clock). They are kept as whole
    // 64-bit numbers so that frame times stay exact however long the process has been running.
    int64_t currentticks = 0;  // reading of the latest update
    int64_t lastticks = 0;     // reading of the previous update, or of creation
    float frametime = 0.0f;    // milliseconds between the last two readings
    float delta = 0.0f;        // frametime expressed in target frames
};

// The library's one frame timer; null until CalInit runs.
extern std::shared_ptr<DeltaTimer> GlobalDeltaTimer;

// The library's run-once start-up: creates GlobalDeltaTimer with a target of 60 frames per
// second, or the target of the pieces the program is built with (anim/pieces.h), unless a timer
// exists already, so the timer counts from program start-up on.
// Later calls return at once.
void CalInit();

// Length of the last frame the global timer measured, in seconds (delta / targetfps); 0 when
// there is no timer or the quotient is not a finite number (a zero target or a zero delta).
float GlobalFrameSeconds();
