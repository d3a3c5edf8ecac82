// cubemorphview as a user meets it: started in a real window on the test's X display, driven
// with real key events, looked at through screenshots, ended with Escape. Every wait is bounded;
// a program still running at the end is killed.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <thread>

#include "tests/programs/program_driver.h"

namespace {

using namespace std::chrono_literals;
using namespace program_driver;

using Cubemorphview = ViewerTest;

TEST_F(Cubemorphview, ShowsTheMorphingCubeCloseByFollowsTheKeysAndEndsWithEscape) {
    const std::string folder = temp.path().string();
    Program program(kProgramDir + "/cubemorphview", temp.file("stderr.txt"));
    Shown shown;
    ASSERT_NO_FATAL_FAILURE(showViewer(program, folder, 20000, shown));
    const Silhouette start = silhouette(shown.first);

    // The camera at (0, 10, -15) looks along z at the cube's middle: the cube, 10 units wide
    // with its front face 10 units from the camera, spans about half the window's width (a
    // camera at -75 would show it a fifth as wide) and stands in the middle.
    EXPECT_GT(start.width(), 1024 * 2 / 5) << "the cube is too far away";
    EXPECT_LT(start.width(), 1024 * 7 / 10) << "the cube is too close";
    EXPECT_NEAR(start.mean_x, 512, 24) << "the camera does not look at the cube";
    EXPECT_NEAR(start.mean_y, 384, 48) << "the camera does not look at the cube";
    expectTexts(shown.first);

    // The morph plays while nothing else moves: the cube's outline changes over time around a
    // middle that stays where it is (no skeletal cycle turns it, no key is held).
    int changed = 0;
    double widest_change = 0;
    for (int i = 0; i < 6; ++i) {
        std::this_thread::sleep_for(400ms);
        const std::optional<Shot> later = screenshot(shown.rect, folder, "later");
        ASSERT_TRUE(later);
        const Silhouette now = silhouette(*later);
        EXPECT_NEAR(now.mean_x, start.mean_x, 8) << "the cube moves sideways";
        changed = std::max(changed, differingPixels(shown.first, *later));
        widest_change = std::max(widest_change, std::abs(now.width() - start.width()) * 1.0);
    }
    EXPECT_GT(changed, 2000) << "the picture does not change";
    EXPECT_GT(widest_change, 8) << "the cube's outline does not change";

    expectMovementKeys(shown.window, shown.rect, folder);
    run("import -window root " + std::string(CHARVIEW_TEST_OUTPUT_DIR) + "/cubemorphview.png");
    endWithEscape(program, shown.window);
}

TEST_F(Cubemorphview, MissingCharacterFilesEndTheProgramWithTheFileName) {
    expectMissingCharacterFileEnds("cubemorphview", "cube.xsf");
}

}  // namespace
