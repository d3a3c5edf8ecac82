// paladinview as a user meets it: started in a real window on the test's X display, driven with
// real key events (xdotool), looked at through screenshots of the display (ImageMagick import),
// ended with Escape. Every wait is bounded; a program still running at the end is killed.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

#include "tests/programs/program_driver.h"
#include "tests/support/test_support.h"

namespace {

using namespace std::chrono_literals;
using namespace program_driver;

class Paladinview : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        ASSERT_TRUE(run("xdotool version")) << "xdotool is missing";
        ASSERT_TRUE(run("import -version")) << "ImageMagick's import is missing";
    }
    testing_support::TempFolder temp;
};

TEST_F(Paladinview, ShowsTheRunningPaladinFollowsTheKeysAndEndsWithEscape) {
    const std::string err = temp.file("stderr.txt");
    Program program(kProgramDir + "/paladinview", err);
    ASSERT_GT(program.pid(), 0);

    const std::optional<std::string> window = findWindow(program.pid(), 60s);
    ASSERT_TRUE(window) << "no window appeared";
    const std::optional<Rect> rect = windowRect(*window);
    ASSERT_TRUE(rect);
    EXPECT_EQ(rect->width, 1024);
    EXPECT_EQ(rect->height, 768);

    // Wait (bounded) until the character has been drawn.
    const std::optional<Shot> first =
        waitForDrawing(*rect, temp.path().string(), "first", 2000, 60s);
    ASSERT_TRUE(first);
    const Figure start = figure(*first);
    ASSERT_GT(start.lit, 2000) << "nothing drawn in the middle of the window";
    // The character stands near the middle.
    EXPECT_NEAR(start.mean_x, rect->width / 2.0, rect->width / 8.0);

    // It runs: a moment later the picture differs.
    std::this_thread::sleep_for(300ms);
    const std::optional<Shot> later = screenshot(*rect, temp.path().string(), "later");
    ASSERT_TRUE(later);
    EXPECT_GT(differingPixels(*first, *later), 200) << "the picture does not change";

    // Holding W moves the camera towards the character: it grows.
    ASSERT_TRUE(key(*window, "keydown w"));
    std::this_thread::sleep_for(700ms);
    ASSERT_TRUE(key(*window, "keyup w"));
    std::this_thread::sleep_for(200ms);
    const std::optional<Shot> nearer = screenshot(*rect, temp.path().string(), "nearer");
    ASSERT_TRUE(nearer);
    const Figure closer = figure(*nearer);
    EXPECT_GT(closer.lit, start.lit * 5 / 4) << "W did not bring the camera closer";

    // Holding Left turns the camera to the left: the character moves to the right.
    ASSERT_TRUE(key(*window, "keydown Left"));
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(key(*window, "keyup Left"));
    std::this_thread::sleep_for(200ms);
    const std::optional<Shot> turned = screenshot(*rect, temp.path().string(), "turned");
    ASSERT_TRUE(turned);
    const Figure after_turn = figure(*turned);
    EXPECT_GT(after_turn.mean_x, closer.mean_x + 40) << "Left did not turn the camera";
    run("import -window root " + std::string(CHARVIEW_TEST_OUTPUT_DIR) + "/paladinview.png");

    // Left and Right held together cancel out, and Enter changes nothing: the character stays
    // where it was (the running cycle alone moves its mean column by a few pixels).
    ASSERT_TRUE(key(*window, "keydown Left keydown Right"));
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(key(*window, "keyup Left keyup Right key Return"));
    std::this_thread::sleep_for(200ms);
    const std::optional<Shot> still = screenshot(*rect, temp.path().string(), "still");
    ASSERT_TRUE(still);
    EXPECT_NEAR(figure(*still).mean_x, after_turn.mean_x, 20.0) << "Left with Right turned it";

    ASSERT_TRUE(key(*window, "key Escape"));
    const std::optional<int> code = program.waitExit(30s);
    ASSERT_TRUE(code) << "Escape did not end the program";
    EXPECT_EQ(*code, 0);
}

TEST_F(Paladinview, MissingCharacterFilesEndTheProgramWithTheFileName) {
    // A copy of the program in a folder without its character files.
    const std::string copy = temp.file("paladinview");
    std::filesystem::copy_file(kProgramDir + "/paladinview", copy);
    const std::string err = temp.file("stderr.txt");
    Program program(copy, err);
    ASSERT_GT(program.pid(), 0);
    const std::optional<int> code = program.waitExit(60s);
    ASSERT_TRUE(code) << "the program did not end";
    EXPECT_EQ(*code, 255);
    std::ifstream in(err);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Cannot read the character file \"test.xsf\""), std::string::npos) << text;
}

}  // namespace
