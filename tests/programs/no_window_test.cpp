// A viewer started where no window can open (no X display at all, a display that is not there,
// or one without OpenGL) says so on standard error and ends with code 255, instead of running
// unseen.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/programs/program_driver.h"
#include "tests/support/test_support.h"

namespace {

using namespace std::chrono_literals;
using namespace program_driver;

// The viewers built in this build (the third one only once it exists).
std::vector<std::string> builtViewers() {
    std::vector<std::string> names;
    for (const char* name : {"paladinview", "cubeview", "cubemorphview"})
        if (std::filesystem::exists(kProgramDir + "/" + name)) names.emplace_back(name);
    return names;
}

TEST(NoWindow, EveryViewerSaysSoAndEnds) {
    const std::vector<std::string> viewers = builtViewers();
    ASSERT_GE(viewers.size(), 2u) << "paladinview and cubeview are not built";
    testing_support::TempFolder temp;
    for (const std::string& viewer : viewers) {
        const std::string path = kProgramDir + "/" + viewer;
        struct Case {
            const char* what;
            std::string program;
            std::vector<std::string> env, args;
        } cases[] = {
            {"no DISPLAY", path, environmentWith("DISPLAY", std::nullopt), {}},
            {"a display that is not there", path, environmentWith("DISPLAY", ":4242"), {}},
            // A virtual screen of its own without the GL extension of X: no GL context.
            {"a display without OpenGL",
             "/usr/bin/xvfb-run",
             environmentWith("DISPLAY", std::nullopt),
             {"-a", "-s", "-screen 0 1280x1024x24 -extension GLX", path}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(viewer + " with " + c.what);
            const std::string err = temp.file(viewer + "-stderr.txt");
            Program program(c.program, err, c.env, c.args);
            ASSERT_GT(program.pid(), 0);
            expectEnds(program, 60s, 255, "the program did not end");
            const std::string text = readText(err);
            EXPECT_NE(text.find("Cannot open the 1024 x 768 window: no X display or no OpenGL "
                                "context available\n"),
                      std::string::npos)
                << text;
        }
    }
}

}  // namespace
