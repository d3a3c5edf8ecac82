/*
 * Measures frame times against a target rate for the library's one global timer. CalInit creates
 * that timer once; UpdateDelta is called once per frame; GlobalFrameSeconds turns its delta into
 * seconds.
 */
#include "anim/delta_timer.h"

#include <cmath>

#include "anim/pieces.h"
#include "runtime/clock.h"

std::shared_ptr<DeltaTimer> GlobalDeltaTimer;

std::shared_ptr<DeltaTimer> DeltaTimer::CreateDelta(float fps) {
    auto timer = std::make_shared<DeltaTimer>();
    timer->targetfps = fps;
    // Starting from now makes the first update measure the time since creation.
    timer->lastticks = rt::milliSecs();
    return timer;
}

int DeltaTimer::UpdateDelta() {
    currentticks = rt::milliSecs();
    frametime = static_cast<float>(currentticks - lastticks);
    // Example: a 33 ms frame at a target of 60 gives 33 / 16.67, a delta of about 1.98.
    delta = frametime / (1000.0f / targetfps);
    lastticks = currentticks;
    return 0;
}

void CalInit() {
    static bool done = false;
    if (done) return;
    // The flag is set before the work, so a repeated call returns at once.
    done = true;
    // Nothing to register or initialise beyond the timer: the runtime layer needs no start-up.
    if (!GlobalDeltaTimer)
        GlobalDeltaTimer = DeltaTimer::CreateDelta(CalBuiltWith().timerTargetFps);
}

float GlobalFrameSeconds() {
    if (!GlobalDeltaTimer) return 0.0f;
    // Example: a delta of 1.98 at a target of 60 is about 0.033 seconds.
    const float seconds = GlobalDeltaTimer->delta / GlobalDeltaTimer->targetfps;
    return std::isfinite(seconds) ? seconds : 0.0f;
}
