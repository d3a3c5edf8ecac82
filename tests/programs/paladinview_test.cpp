// paladinview as a user meets it: started in a real window on the test's X display, driven with
// real key events (xdotool), looked at through screenshots of the display (ImageMagick import),
// ended with Escape. Every wait is bounded; a program still running at the end is killed.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_support.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

const std::string kProgramDir = CHARVIEW_PROGRAM_DIR;

// Output of a shell command (bounded by timeout(1)), or nullopt when it failed.
std::optional<std::string> run(const std::string& command) {
    std::FILE* pipe = ::popen(("timeout 20 " + command + " 2>/dev/null").c_str(), "r");
    if (!pipe) return std::nullopt;
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    const int status = ::pclose(pipe);
    if (status != 0) return std::nullopt;
    return out;
}

// A started program: killed when the test ends without having seen it exit.
class Program {
public:
    explicit Program(const std::string& path, const std::string& stderr_file) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, stderr_file.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
        if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Program() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    pid_t pid() const { return pid_; }

    // The exit code once the program has ended within the limit, else nullopt.
    std::optional<int> waitExit(std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (pid_ > 0) {
            int status = 0;
            const pid_t r = ::waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                pid_ = -1;
                if (WIFEXITED(status)) return WEXITSTATUS(status);
                return -WTERMSIG(status);
            }
            if (std::chrono::steady_clock::now() > end) return std::nullopt;
            std::this_thread::sleep_for(50ms);
        }
        return std::nullopt;
    }

private:
    pid_t pid_ = -1;
};

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};

// The program's window, once it is mapped (bounded wait).
std::optional<std::string> findWindow(pid_t pid, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (auto out = run("xdotool search --onlyvisible --pid " + std::to_string(pid))) {
            std::istringstream lines(*out);
            std::string id;
            if (lines >> id) return id;
        }
        std::this_thread::sleep_for(200ms);
    }
    return std::nullopt;
}

std::optional<Rect> windowRect(const std::string& window) {
    auto out = run("xdotool getwindowgeometry --shell " + window);
    if (!out) return std::nullopt;
    Rect r;
    std::istringstream lines(*out);
    std::string line;
    while (std::getline(lines, line)) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq);
        const int value = std::atoi(line.c_str() + eq + 1);
        if (key == "X") r.x = value;
        if (key == "Y") r.y = value;
        if (key == "WIDTH") r.width = value;
        if (key == "HEIGHT") r.height = value;
    }
    if (r.width <= 0 || r.height <= 0) return std::nullopt;
    return r;
}

// A screenshot of the window's area of the display, 8-bit RGB rows.
struct Shot {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;

    const uint8_t* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
    bool lit(int x, int y) const {
        const uint8_t* p = at(x, y);
        return p[0] > 8 || p[1] > 8 || p[2] > 8;  // the camera clears to black
    }
};

std::optional<Shot> screenshot(const Rect& r, const std::string& folder, const std::string& name) {
    const std::string raw = folder + "/" + name + ".rgb";
    const std::string geometry = std::to_string(r.width) + "x" + std::to_string(r.height) + "+" +
                                 std::to_string(r.x) + "+" + std::to_string(r.y);
    if (!run("import -window root -crop " + geometry + " -depth 8 rgb:" + raw)) return std::nullopt;
    std::ifstream in(raw, std::ios::binary);
    Shot shot{
        r.width, r.height,
        std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())};
    if (shot.rgb.size() != static_cast<size_t>(r.width) * r.height * 3) return std::nullopt;
    return shot;
}

// Lit pixels of the middle of the window (below the texts in its top left corner), and their
// mean column.
struct Figure {
    int lit = 0;
    double mean_x = 0;
};
Figure figure(const Shot& s) {
    Figure f;
    double sum = 0;
    for (int y = s.height / 8; y < s.height * 7 / 8; ++y)
        for (int x = s.width / 8; x < s.width * 7 / 8; ++x)
            if (s.lit(x, y)) {
                ++f.lit;
                sum += x;
            }
    if (f.lit) f.mean_x = sum / f.lit;
    return f;
}

int differingPixels(const Shot& a, const Shot& b) {
    int n = 0;
    for (size_t i = 0; i + 2 < a.rgb.size() && i + 2 < b.rgb.size(); i += 3)
        if (a.rgb[i] != b.rgb[i] || a.rgb[i + 1] != b.rgb[i + 1] || a.rgb[i + 2] != b.rgb[i + 2])
            ++n;
    return n;
}

bool key(const std::string& window, const std::string& action) {
    return run("xdotool windowfocus --sync " + window).has_value() &&
           run("xdotool " + action).has_value();
}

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
    std::optional<Shot> first;
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < end) {
        first = screenshot(*rect, temp.path().string(), "first");
        if (first && figure(*first).lit > 2000) break;
        std::this_thread::sleep_for(250ms);
    }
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
