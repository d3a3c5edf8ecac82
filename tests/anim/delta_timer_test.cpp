/*
 * Tests for DeltaTimer and the global timer, run against a clock the fixture drives by hand. delta
 * is the frame's milliseconds times targetfps over 1000, e.g. 33 ms at 30 fps gives 0.99 target
 * frames. Each UpdateDelta measures from the previous update or from creation.
 */
#include "anim/delta_timer.h"

#include <gtest/gtest.h>

#include <cmath>

#include "runtime/clock.h"

namespace {

// Drives the runtime clock by hand for the length of a test.
class DrivenClock : public ::testing::Test {
protected:
    void SetUp() override {
        // The lambda captures this, so moving now moves the clock the timer reads.
        rt::setClockSource([this] { return now; });
    }
    // The source is cleared before the fixture, whose now the lambda points into, is destroyed.
    void TearDown() override { rt::setClockSource({}); }

    // Non-zero start, so a timer that stored 0 instead of the clock would fail.
    int64_t now = 1000;
};

using DeltaTimerTest = DrivenClock;

TEST_F(DeltaTimerTest, DeltaCountsTargetFrames) {
    struct Case {
        float fps;
        int64_t ms;
        float frametime, delta;
    };
    const Case cases[] = {
        {30.0f, 1000, 1000.0f, 30.0f}, {30.0f, 33, 33.0f, 0.99f}, {60.0f, 50, 50.0f, 3.0f},
        {60.0f, 0, 0.0f, 0.0f},        {25.0f, 40, 40.0f, 1.0f},
    };
    for (const auto& c : cases) {
        auto timer = DeltaTimer::CreateDelta(c.fps);
        // Creation stamps lastticks with the current clock.
        EXPECT_EQ(timer->lastticks, now);
        now += c.ms;
        // UpdateDelta returns 0 and moves both tick fields to now.
        EXPECT_EQ(timer->UpdateDelta(), 0);
        EXPECT_EQ(timer->currentticks, now);
        EXPECT_EQ(timer->lastticks, now);
        EXPECT_EQ(timer->frametime, c.frametime);
        EXPECT_NEAR(timer->delta, c.delta, 1e-5) << c.fps << " fps, " << c.ms << " ms";
        // delta / targetfps is the frame's length in seconds whatever the target.
        EXPECT_NEAR(timer->delta / timer->targetfps, c.ms / 1000.0, 1e-6);
    }
}

TEST_F(DeltaTimerTest, FirstUpdateSpansSinceCreationAndTargetChangesOnlyTheNextDelta) {
    auto timer = DeltaTimer::CreateDelta(60.0f);
    EXPECT_EQ(timer->frametime, 0.0f);
    EXPECT_EQ(timer->delta, 0.0f);
    now += 2500;  // window creation and loading
    timer->UpdateDelta();
    EXPECT_EQ(timer->frametime, 2500.0f);
    // 2500 ms at 60 fps is 2500 * 60 / 1000 = 150 frames.
    EXPECT_FLOAT_EQ(timer->delta, 150.0f);

    timer->targetfps = 30.0f;
    // Changing the target leaves lastticks alone; only the next delta uses it: 100 ms * 30 / 1000
    // = 3.
    EXPECT_EQ(timer->lastticks, now);
    now += 100;
    timer->UpdateDelta();
    EXPECT_EQ(timer->frametime, 100.0f);
    EXPECT_FLOAT_EQ(timer->delta, 3.0f);
}

TEST_F(DeltaTimerTest, FrameTimesStayExactAfterHoursOfUptime) {
    now = 50LL * 3600 * 1000 + 1;  // fifty hours: far past where a float holds whole milliseconds
    auto timer = DeltaTimer::CreateDelta(60.0f);
    for (int i = 0; i < 3; ++i) {
        now += 17;
        timer->UpdateDelta();
        // Every frametime must be exactly 17 with the clock near 1.8e8 ms.
        EXPECT_EQ(timer->frametime, 17.0f);
    }
}

TEST_F(DeltaTimerTest, CalInitCreatesTheGlobalTimerOnceAndFrameSecondsStayFinite) {
    CalInit();
    ASSERT_NE(GlobalDeltaTimer, nullptr);
    const auto first = GlobalDeltaTimer;
    // A second CalInit keeps the same global timer.
    CalInit();
    EXPECT_EQ(GlobalDeltaTimer, first);

    // The global timer outlives this test, so its fields are saved here and restored at the end.
    const float savedFps = GlobalDeltaTimer->targetfps, savedDelta = GlobalDeltaTimer->delta;
    GlobalDeltaTimer->targetfps = 30.0f;
    GlobalDeltaTimer->delta = 1.0f;
    // GlobalFrameSeconds is delta / targetfps: 1 / 30 seconds.
    EXPECT_FLOAT_EQ(GlobalFrameSeconds(), 1.0f / 30.0f);
    GlobalDeltaTimer->delta = 0.0f;
    EXPECT_EQ(GlobalFrameSeconds(), 0.0f);
    GlobalDeltaTimer->targetfps = 0.0f;  // 0 / 0
    EXPECT_EQ(GlobalFrameSeconds(), 0.0f);
    GlobalDeltaTimer->delta = 2.0f;  // 2 / 0
    EXPECT_EQ(GlobalFrameSeconds(), 0.0f);
    GlobalDeltaTimer->targetfps = savedFps;
    GlobalDeltaTimer->delta = savedDelta;
}

}  // namespace
