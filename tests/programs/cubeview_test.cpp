// cubeview as a user meets it: started in a real window on the test's X display, looked at
// through screenshots, ended with Escape. Every wait is bounded; a program still running at the
// end is killed.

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

class Cubeview : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        ASSERT_TRUE(run("xdotool version")) << "xdotool is missing";
        ASSERT_TRUE(run("import -version")) << "ImageMagick's import is missing";
    }
    testing_support::TempFolder temp;
};

TEST_F(Cubeview, ShowsTheMovingCubeAndEndsWithEscape) {
    Program program(kProgramDir + "/cubeview", temp.file("stderr.txt"));
    ASSERT_GT(program.pid(), 0);

    const std::optional<std::string> window = findWindow(program.pid(), 60s);
    ASSERT_TRUE(window) << "no window appeared";
    const std::optional<Rect> rect = windowRect(*window);
    ASSERT_TRUE(rect);
    EXPECT_EQ(rect->width, 1024);
    EXPECT_EQ(rect->height, 768);

    // Wait (bounded) until the cube has been drawn.
    const std::optional<Shot> first =
        waitForDrawing(*rect, temp.path().string(), "first", 1000, 60s);
    ASSERT_TRUE(first);
    const Figure start = figure(*first);
    ASSERT_GT(start.lit, 1000) << "nothing drawn in the middle of the window";
    // The cube stays at the origin, in front of the camera: near the middle column.
    EXPECT_NEAR(start.mean_x, rect->width / 2.0, rect->width / 8.0);

    // The cycle and the morph play: a moment later the picture differs.
    std::this_thread::sleep_for(300ms);
    const std::optional<Shot> later = screenshot(*rect, temp.path().string(), "later");
    ASSERT_TRUE(later);
    EXPECT_GT(differingPixels(*first, *later), 200) << "the picture does not change";
    run("import -window root " + std::string(CHARVIEW_TEST_OUTPUT_DIR) + "/cubeview.png");

    ASSERT_TRUE(key(*window, "key Escape"));
    const std::optional<int> code = program.waitExit(30s);
    ASSERT_TRUE(code) << "Escape did not end the program";
    EXPECT_EQ(*code, 0);
}

TEST_F(Cubeview, MissingCharacterFilesEndTheProgramWithTheFileName) {
    // A copy of the program in a folder without its character files.
    const std::string copy = temp.file("cubeview");
    std::filesystem::copy_file(kProgramDir + "/cubeview", copy);
    const std::string err = temp.file("stderr.txt");
    Program program(copy, err);
    ASSERT_GT(program.pid(), 0);
    const std::optional<int> code = program.waitExit(60s);
    ASSERT_TRUE(code) << "the program did not end";
    EXPECT_EQ(*code, 255);
    std::ifstream in(err);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Cannot read the character file \"cube.xsf\""), std::string::npos) << text;
}

}  // namespace
