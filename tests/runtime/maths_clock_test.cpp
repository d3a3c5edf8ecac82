/*
 * Checks four runtime services, each in its own test: the degree-based trigonometry against angles
 * with known values, the millisecond clock's real source and a test-supplied one, the debug log
 * with and without a capture sink, and `runProgram`'s mapping of a returned value or an escaping
 * exception to an exit code.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "runtime/clock.h"
#include "runtime/debug_log.h"
#include "runtime/files.h"
#include "runtime/maths.h"
#include "runtime/program.h"
#include "tests/support/test_support.h"

namespace {

TEST(DegreeMaths, KnownAngles) {
    struct Case {
        double degrees, sin, cos;
    };
    const Case cases[] = {{0, 0, 1}, {30, 0.5, 0.8660254037844386}, {90, 1, 0}, {180, 0, -1}};
    for (const auto& c : cases) {
        EXPECT_NEAR(rt::sinDeg(c.degrees), c.sin, 1e-12) << c.degrees;
        EXPECT_NEAR(rt::cosDeg(c.degrees), c.cos, 1e-12) << c.degrees;
    }
    EXPECT_NEAR(rt::tanDeg(45), 1.0, 1e-12);
    EXPECT_NEAR(rt::asinDeg(0.5), 30.0, 1e-12);
    EXPECT_NEAR(rt::acosDeg(-1.0), 180.0, 1e-12);
    EXPECT_NEAR(rt::atanDeg(1.0), 45.0, 1e-12);
    // With the first argument as y and the second as x, (1, -1) lies in the second quadrant, so
    // the result is 135 and not the -45 that atan of -1 alone would give.
    EXPECT_NEAR(rt::atan2Deg(1.0, -1.0), 135.0, 1e-12);
}

TEST(Clock, RealClockIsMonotonicAndDrivableByTests) {
    const int64_t first = rt::milliSecs();
    EXPECT_GE(rt::milliSecs(), first);
    int64_t now = 5'000'000'000;  // past 32 bits
    rt::setClockSource([&] { return now; });
    EXPECT_EQ(rt::milliSecs(), 5'000'000'000);
    now += 16;
    EXPECT_EQ(rt::milliSecs(), 5'000'000'016);
    // An empty function puts the real clock back; its reading is compared only with the first real
    // one, since the test source's 5 000 000 016 no longer applies.
    rt::setClockSource({});
    EXPECT_GE(rt::milliSecs(), first);
}

TEST(DebugLog, SilentWithoutSinkAndCapturedWithOne) {
    EXPECT_FALSE(rt::DebugLogEnabled());
    rt::DebugLog("nobody hears this");
    {
        testing_support::LogCapture log;
        EXPECT_TRUE(rt::DebugLogEnabled());
        rt::DebugLog("Mapsize: 3");
        EXPECT_EQ(log.lines, std::vector<std::string>{"Mapsize: 3"});
    }
    EXPECT_FALSE(rt::DebugLogEnabled());
}

TEST(Program, EscapingExceptionBecomesExitCode255) {
    // The current folder is saved and restored at the end, so later tests start in the same folder
    // whatever the runs changed.
    const std::string here = rt::currentFolder();
    EXPECT_EQ(rt::runProgram([] { return 7; }), 7);
    testing::internal::CaptureStderr();
    EXPECT_EQ(rt::runProgram([]() -> int { throw std::runtime_error("Invalid b3d file"); }), 255);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Invalid b3d file\n");
    rt::changeFolder(here);
}

}  // namespace
