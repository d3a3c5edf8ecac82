#include <gtest/gtest.h>

#include "runtime/graphics.h"

namespace {

TEST(FramePacer, WakesAtTheNextTickOfTheGrid) {
    const rt::FramePacer pacer(60, 1000.0);
    ASSERT_TRUE(pacer.active());
    const double period = 1000.0 / 60.0;
    EXPECT_DOUBLE_EQ(pacer.period(), period);
    // A quick frame waits for the tick after it; a frame that ends on a tick waits a whole
    // period; a slow frame misses ticks and waits for the next one of the grid, not a period.
    EXPECT_NEAR(pacer.nextTick(1000.0), 1000.0 + period, 1e-9);
    EXPECT_NEAR(pacer.nextTick(1003.0), 1000.0 + period, 1e-9);
    EXPECT_NEAR(pacer.nextTick(1000.0 + period), 1000.0 + 2 * period, 1e-9);
    EXPECT_NEAR(pacer.nextTick(1000.0 + 2.5 * period), 1000.0 + 3 * period, 1e-9);
    EXPECT_NEAR(pacer.nextTick(1000.0 + 600 * period + 0.001), 1000.0 + 601 * period, 1e-6);
    // Every answer lies strictly after the time asked about, and no more than a period on.
    for (double t = 1000.0; t < 3000.0; t += 0.37) {
        const double tick = pacer.nextTick(t);
        EXPECT_GT(tick, t);
        EXPECT_LE(tick - t, period + 1e-9);
    }
}

TEST(FramePacer, NoRateNoPacing) {
    const rt::FramePacer off(0, 5.0);
    EXPECT_FALSE(off.active());
    EXPECT_EQ(off.nextTick(123.0), 123.0);
    EXPECT_FALSE(rt::FramePacer().active());
}

TEST(EndProgram, ExitsWithCodeZero) {
    EXPECT_EXIT(rt::endProgram(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
