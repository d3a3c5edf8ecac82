// cubeview as a user meets it: started in a real window on the test's X display, looked at
// through screenshots, ended with Escape. Every wait is bounded; a program still running at the
// end is killed.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "tests/programs/program_driver.h"

namespace {

using namespace std::chrono_literals;
using namespace program_driver;

using Cubeview = ViewerTest;

TEST_F(Cubeview, ShowsTheTurningMorphingCubeUnderItsTexts) {
    Program program(kProgramDir + "/cubeview", temp.file("stderr.txt"));
    Shown shown;
    ASSERT_NO_FATAL_FAILURE(showViewer(program, temp.path().string(), 1000, shown));
    const Silhouette start = silhouette(shown.first);

    // The cube (10 wide, standing on the origin) seen from 75 in front and 30 up: in the middle
    // column, some 140 pixels below the middle row, some 90 pixels tall.
    EXPECT_NEAR(start.mean_x, 512, 40);
    EXPECT_NEAR((start.top + start.bottom) / 2.0, 524, 30);
    EXPECT_GT(start.height(), 70) << "the camera is too far";
    EXPECT_LT(start.height(), 115) << "the camera is too near";

    expectTexts(shown.first);

    // The cycle turns the cube and the morph swells it into a ball and back every 4 seconds:
    // its outline soon becomes round (a box's never is, whichever way it is turned).
    double roundest = 1.0;
    Shot last = shown.first;
    int changed = 0;
    const auto end = shown.drawn + 15s;
    while (roundest >= 0.06 && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(100ms);
        const std::optional<Shot> shot = screenshot(shown.rect, temp.path().string(), "playing");
        ASSERT_TRUE(shot);
        const double misfit = ellipseMisfit(*shot, silhouette(*shot));
        roundest = std::min(roundest, misfit);
        if (differingPixels(last, *shot) > 200) ++changed;
        last = *shot;
    }
    EXPECT_GT(changed, 0) << "the picture does not change";
    EXPECT_LT(roundest, 0.06) << "the cube never swelled into a ball: no morph plays";
    run("import -window root " + std::string(CHARVIEW_TEST_OUTPUT_DIR) + "/cubeview.png");

    expectFramesCounted(shown, temp.path().string());

    endWithEscape(program, shown.window);
}

TEST_F(Cubeview, EachKeyMovesTheViewItsWay) {
    Program program(kProgramDir + "/cubeview", temp.file("stderr.txt"));
    Shown shown;
    ASSERT_NO_FATAL_FAILURE(showViewer(program, temp.path().string(), 1000, shown));

    expectMovementKeys(shown.window, shown.rect, temp.path().string());

    endWithEscape(program, shown.window);
}

TEST_F(Cubeview, MissingCharacterFilesEndTheProgramWithTheFileName) {
    expectMissingCharacterFileEnds("cubeview", "cube.xsf");
}

}  // namespace
