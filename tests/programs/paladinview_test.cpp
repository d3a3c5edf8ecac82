// paladinview as a user meets it: started in a real window on the test's X display, driven with
// real key events (xdotool), looked at through screenshots of the display (ImageMagick import),
// ended with Escape. Every wait is bounded; a program still running at the end is killed.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "tests/programs/program_driver.h"

namespace {

using namespace std::chrono_literals;
using namespace program_driver;

using Paladinview = ViewerTest;

// The cape is red cloth: how much of it the camera sees tells the paladin's heading.
bool capeRed(int r, int g, int b) {
    return r > 60 && r > 2 * g && r > 2 * b;
}

TEST_F(Paladinview, ShowsTheRunningPaladinFacingTheCameraUnderItsTexts) {
    Program program(kProgramDir + "/paladinview", temp.file("stderr.txt"));
    Shown shown;
    ASSERT_NO_FATAL_FAILURE(showViewer(program, temp.path().string(), 2000, shown));
    const Silhouette start = silhouette(shown.first);

    // The camera 125 in front of the paladin (about 62 tall) at the height of its middle: it
    // stands in the middle of the window, some 250 pixels tall.
    EXPECT_NEAR(start.mean_x, 512, 60);
    EXPECT_NEAR((start.top + start.bottom) / 2.0, 384, 60);
    EXPECT_GT(start.height(), 200) << "the camera is too far";
    EXPECT_LT(start.height(), 310) << "the camera is too near";
    // Turned half round, it faces the camera: the cape on its back is hardly seen (a tenth of
    // the figure at the most, where a paladin showing its back shows a third).
    EXPECT_LT(countColour(shown.first, capeRed), start.lit / 10)
        << "the cape is seen: the paladin shows its back";

    expectTexts(shown.first);

    // It runs: a moment later the picture differs.
    std::this_thread::sleep_for(300ms);
    const std::optional<Shot> later = screenshot(shown.rect, temp.path().string(), "later");
    ASSERT_TRUE(later);
    EXPECT_GT(differingPixels(shown.first, *later), 200) << "the picture does not change";

    expectFramesCounted(shown, temp.path().string());

    endWithEscape(program, shown.window);
}

TEST_F(Paladinview, EachKeyMovesTheViewItsWay) {
    Program program(kProgramDir + "/paladinview", temp.file("stderr.txt"));
    Shown shown;
    ASSERT_NO_FATAL_FAILURE(showViewer(program, temp.path().string(), 2000, shown));

    expectMovementKeys(shown.window, shown.rect, temp.path().string());
    run("import -window root " + std::string(CHARVIEW_TEST_OUTPUT_DIR) + "/paladinview.png");

    // Left and Right held together cancel out, and Enter changes nothing: the character stays
    // where it was (the running cycle alone moves its mean column by a few pixels).
    const std::optional<Shot> before = screenshot(shown.rect, temp.path().string(), "before");
    ASSERT_TRUE(before);
    ASSERT_TRUE(key(shown.window, "keydown Left keydown Right"));
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(key(shown.window, "keyup Left keyup Right key Return"));
    std::this_thread::sleep_for(200ms);
    const std::optional<Shot> still = screenshot(shown.rect, temp.path().string(), "still");
    ASSERT_TRUE(still);
    EXPECT_NEAR(silhouette(*still).mean_x, silhouette(*before).mean_x, 20.0)
        << "Left with Right turned it";

    endWithEscape(program, shown.window);
}

TEST_F(Paladinview, MissingCharacterFilesEndTheProgramWithTheFileName) {
    expectMissingCharacterFileEnds("paladinview", "test.xsf");
}

}  // namespace
