#pragma once
// Driving a viewer program as a user would: started in a real window on the test's X display,
// driven with real key events (xdotool), looked at through screenshots of the display
// (ImageMagick import). Every wait is bounded; a program still running at the end is killed.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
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

#include <gtest/gtest.h>

#include "tests/support/test_support.h"
#include "tests/support/text_reader.h"

extern char** environ;

namespace program_driver {

using namespace std::chrono_literals;

inline const std::string kProgramDir = CHARVIEW_PROGRAM_DIR;

// Output of a shell command (bounded by timeout(1)), or nullopt when it failed.
inline std::optional<std::string> run(const std::string& command) {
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

// A whole file's text ("" when it cannot be read).
inline std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// This process's environment as NAME=value lines, without the variable `name`, and with it set
// to `value` when a value is given.
inline std::vector<std::string> environmentWith(const std::string& name,
                                                std::optional<std::string> value) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind(name + "=", 0) != 0) env.emplace_back(*e);
    if (value) env.push_back(name + "=" + *value);
    return env;
}

// A started program: killed when the test ends without having seen it exit.
class Program {
public:
    // Runs path with `args`, in this process's environment or in `env` when one is given.
    explicit Program(const std::string& path, const std::string& stderr_file,
                     const std::optional<std::vector<std::string>>& env = std::nullopt,
                     const std::vector<std::string>& args = {})
        : path_(path), stderr_file_(stderr_file), env_(env), args_(args) {
        start();
    }
    ~Program() { stop(); }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    pid_t pid() const { return pid_; }
    // What the program has written to its standard error so far.
    std::string errors() const { return readText(stderr_file_); }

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
    void start() {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, stderr_file_.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<char*> argv{const_cast<char*>(path_.c_str())};
        for (const std::string& arg : args_) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        if (env_) {
            for (const std::string& line : *env_) envp.push_back(const_cast<char*>(line.c_str()));
            envp.push_back(nullptr);
        }
        if (posix_spawn(&pid_, path_.c_str(), &actions, nullptr, argv.data(),
                        env_ ? envp.data() : environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    void stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }

    pid_t pid_ = -1;
    std::string path_, stderr_file_;
    std::optional<std::vector<std::string>> env_;
    std::vector<std::string> args_;
};

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};

// The program's window, once it is mapped (bounded wait).
inline std::optional<std::string> findWindow(pid_t pid, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end && pid > 0 && ::kill(pid, 0) == 0) {
        if (auto out = run("xdotool search --onlyvisible --pid " + std::to_string(pid))) {
            std::istringstream lines(*out);
            std::string id;
            if (lines >> id) return id;
        }
        std::this_thread::sleep_for(200ms);
    }
    return std::nullopt;
}

// The same for a started program; gives up as soon as the program has ended.
inline std::optional<std::string> findWindow(Program& program, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end && program.pid() > 0) {
        if (auto window = findWindow(program.pid(), std::chrono::seconds(1))) return window;
        if (program.waitExit(std::chrono::milliseconds(0))) return std::nullopt;
    }
    return std::nullopt;
}

inline std::optional<Rect> windowRect(const std::string& window) {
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

inline std::optional<Shot> screenshot(const Rect& r, const std::string& folder,
                                      const std::string& name) {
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
inline Figure figure(const Shot& s) {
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

inline int differingPixels(const Shot& a, const Shot& b) {
    int n = 0;
    for (size_t i = 0; i + 2 < a.rgb.size() && i + 2 < b.rgb.size(); i += 3)
        if (a.rgb[i] != b.rgb[i] || a.rgb[i + 1] != b.rgb[i + 1] || a.rgb[i + 2] != b.rgb[i + 2])
            ++n;
    return n;
}

// Screenshots the window until more than minLit pixels are drawn in its middle, or the
// time runs out; returns the last shot taken (none if no shot could be taken).
inline std::optional<Shot> waitForDrawing(const Rect& r, const std::string& folder,
                                          const std::string& name, int minLit,
                                          std::chrono::milliseconds timeout) {
    std::optional<Shot> shot;
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        shot = screenshot(r, folder, name);
        if (shot && figure(*shot).lit > minLit) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    return shot;
}

inline bool key(const std::string& window, const std::string& action) {
    return run("xdotool windowfocus --sync " + window).has_value() &&
           run("xdotool " + action).has_value();
}

// A viewer of kProgramDir started, its 1024 x 768 window shown and its character drawn.
struct Shown {
    std::string window;
    Rect rect;
    Shot first;  // the first screenshot with more than min_lit pixels drawn in the middle
    std::chrono::steady_clock::time_point drawn;  // when it was taken
};
inline void showViewer(Program& program, const std::string& folder, int min_lit, Shown& shown) {
    ASSERT_GT(program.pid(), 0) << "the program did not start";
    const std::optional<std::string> window = findWindow(program, std::chrono::seconds(120));
    ASSERT_TRUE(window) << "no window appeared; standard error: " << program.errors();
    const std::optional<Rect> rect = windowRect(*window);
    ASSERT_TRUE(rect);
    EXPECT_EQ(rect->width, 1024);
    EXPECT_EQ(rect->height, 768);
    const std::optional<Shot> first =
        waitForDrawing(*rect, folder, "first", min_lit, std::chrono::seconds(60));
    ASSERT_TRUE(first) << "no screenshot could be taken; standard error: " << program.errors();
    ASSERT_GT(figure(*first).lit, min_lit) << "nothing drawn in the middle of the window";
    shown = {*window, *rect, *first, std::chrono::steady_clock::now()};
}

// The program ends within `limit` with code `expected`. A failure shows what the program wrote
// to its standard error: that is where it, or a sanitizer at exit, says why.
inline void expectEnds(Program& program, std::chrono::milliseconds limit, int expected,
                       const char* what) {
    const std::optional<int> code = program.waitExit(limit);
    ASSERT_TRUE(code) << what << "; standard error so far:\n" << program.errors();
    EXPECT_EQ(*code, expected) << "standard error:\n" << program.errors();
}

// Escape ends the program with code 0.
inline void endWithEscape(Program& program, const std::string& window) {
    ASSERT_TRUE(key(window, "key Escape"));
    expectEnds(program, std::chrono::seconds(30), 0, "Escape did not end the program");
}

// ---- What a user sees: the texts, where the character stands, how the keys move it -----------

// The viewers draw their two text lines in the window's top left corner, inside this box.
constexpr int kTextsRight = 160;
constexpr int kTextsBottom = 40;

// The lit pixels of the window outside the texts' corner: the character.
struct Silhouette {
    int lit = 0;
    double mean_x = 0, mean_y = 0;
    int left = 0, top = 0, right = -1, bottom = -1;  // bounding box, inclusive
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};
inline Silhouette silhouette(const Shot& s) {
    Silhouette f;
    f.left = s.width;
    f.top = s.height;
    double sum_x = 0, sum_y = 0;
    for (int y = 0; y < s.height; ++y)
        for (int x = (y < kTextsBottom ? kTextsRight : 0); x < s.width; ++x)
            if (s.lit(x, y)) {
                ++f.lit;
                sum_x += x;
                sum_y += y;
                f.left = std::min(f.left, x);
                f.right = std::max(f.right, x);
                f.top = std::min(f.top, y);
                f.bottom = std::max(f.bottom, y);
            }
    if (f.lit) {
        f.mean_x = sum_x / f.lit;
        f.mean_y = sum_y / f.lit;
    } else {
        f = Silhouette{};
    }
    return f;
}

// How far the silhouette's outline is from the ellipse that fills its bounding box: the mean
// difference of each row's lit width from the ellipse's width there, over the mean width. About
// 0.03 for a round outline (a sphere), clearly more for a box seen from any side.
inline double ellipseMisfit(const Shot& s, const Silhouette& f) {
    if (f.lit == 0) return 1.0;
    const double half_h = f.height() / 2.0, centre_y = f.top + half_h - 0.5;
    double misfit = 0, total = 0;
    for (int y = f.top; y <= f.bottom; ++y) {
        int width = 0;
        for (int x = f.left; x <= f.right; ++x) width += s.lit(x, y) ? 1 : 0;
        const double t = (y - centre_y) / half_h;
        const double ellipse = f.width() * std::sqrt(std::max(0.0, 1.0 - t * t));
        misfit += std::abs(width - ellipse);
        total += ellipse;
    }
    return total > 0 ? misfit / total : 1.0;
}

// Pixels of the silhouette for which `is(r, g, b)` holds.
template <typename Colour>
int countColour(const Shot& s, const Colour& is) {
    int n = 0;
    for (int y = 0; y < s.height; ++y)
        for (int x = (y < kTextsBottom ? kTextsRight : 0); x < s.width; ++x) {
            const uint8_t* p = s.at(x, y);
            if (is(p[0], p[1], p[2])) ++n;
        }
    return n;
}

// The line of text drawn at (x, y) in the runtime's font, read from the screenshot (the texts
// are white).
inline std::string textLine(const Shot& s, int x, int y, int max_chars) {
    auto white = [&s](int px, int py) {
        if (px < 0 || py < 0 || px >= s.width || py >= s.height) return false;
        const uint8_t* p = s.at(px, py);
        return p[0] > 127 && p[1] > 127 && p[2] > 127;
    };
    return testing_support::readTextLine(white, x, y, max_chars);
}

// The frame rate the "FPS: n" line at the top left shows, or nullopt when that line is not
// there.
inline std::optional<int> shownFrameRate(const Shot& s) {
    const std::string line = textLine(s, 0, 0, 12);
    if (line.size() <= 5 || line.compare(0, 5, "FPS: ") != 0) return std::nullopt;
    int value = 0;
    for (size_t i = 5; i < line.size(); ++i) {
        if (line[i] < '0' || line[i] > '9') return std::nullopt;
        value = value * 10 + (line[i] - '0');
    }
    return value;
}

// Checks the two lines every viewer shows: "FPS: n" at (0, 0), "+/- to animate" at (0, 20).
inline void expectTexts(const Shot& s) {
    EXPECT_TRUE(shownFrameRate(s))
        << "no frame rate at the top left: \"" << textLine(s, 0, 0, 12) << "\"";
    EXPECT_EQ(textLine(s, 0, 20, 20), "+/- to animate");
}

// Past the first full second the "FPS: n" line counts the frames drawn: n is above 0.
inline void expectFramesCounted(const Shown& shown, const std::string& folder) {
    std::this_thread::sleep_until(shown.drawn + std::chrono::milliseconds(1500));
    const std::optional<Shot> counted = screenshot(shown.rect, folder, "counted");
    ASSERT_TRUE(counted);
    expectTexts(*counted);
    EXPECT_GT(shownFrameRate(*counted).value_or(0), 0);
}

// Which way a held key should move the character on screen.
enum class Moves { kRight, kLeft, kDown, kUp, kGrows, kShrinks };

// How far it has moved that way between two silhouettes: pixels for a shift, per cent of the
// height for a change of size.
inline double movedBy(Moves how, const Silhouette& from, const Silhouette& to) {
    switch (how) {
        case Moves::kRight:
            return to.mean_x - from.mean_x;
        case Moves::kLeft:
            return from.mean_x - to.mean_x;
        case Moves::kDown:
            return to.mean_y - from.mean_y;
        case Moves::kUp:
            return from.mean_y - to.mean_y;
        case Moves::kGrows:
            return 100.0 * (to.height() - from.height()) / from.height();
        case Moves::kShrinks:
            return 100.0 * (from.height() - to.height()) / from.height();
    }
    return 0;
}

// Taps `key_name` (an xdotool key name), held a tenth of a second each time, until the
// character has moved `enough` the expected way or as far the other way, or 40 taps; returns
// how far it moved the expected way (0 once it has left the view). Short taps keep a fast frame
// rate from carrying the camera past the character between two screenshots; a slow one only
// takes more taps.
inline double tapKey(const std::string& window, const Rect& r, const std::string& folder,
                     const std::string& key_name, Moves how, double enough) {
    const std::optional<Shot> before = screenshot(r, folder, "before-" + key_name);
    if (!before) return 0;
    const Silhouette from = silhouette(*before);
    if (!from.lit) return 0;
    double moved = 0;
    for (int tap = 0; tap < 40 && moved < enough && moved > -enough; ++tap) {
        if (!key(window, "keydown " + key_name + " sleep 0.1 keyup " + key_name)) return 0;
        const std::optional<Shot> now = screenshot(r, folder, "after-" + key_name);
        if (!now) return 0;
        const Silhouette to = silhouette(*now);
        if (!to.lit) return 0;
        moved = movedBy(how, from, to);
    }
    return moved;
}

// W/S move the camera forward and back, A/D left and right, Up/Down pitch it up and down,
// Left/Right turn it left and right: each key held in turn must move the character on screen
// the matching way (each pair's second key brings it back).
inline void expectMovementKeys(const std::string& window, const Rect& r,
                               const std::string& folder) {
    struct Case {
        const char* key;
        Moves how;
        double enough;  // pixels, or per cent of the height
    } cases[] = {
        {"a", Moves::kRight, 25},    {"d", Moves::kLeft, 25},     {"w", Moves::kGrows, 20},
        {"s", Moves::kShrinks, 20},  {"Up", Moves::kDown, 25},    {"Down", Moves::kUp, 25},
        {"Left", Moves::kRight, 25}, {"Right", Moves::kLeft, 25},
    };
    for (const Case& c : cases)
        EXPECT_GE(tapKey(window, r, folder, c.key, c.how, c.enough), c.enough)
            << c.key << " did not move the view the way it should";
}

// What every viewer test needs: an X display, the tools that drive it and a folder of its own.
class ViewerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        ASSERT_TRUE(run("xdotool version")) << "xdotool is missing";
        ASSERT_TRUE(run("import -version")) << "ImageMagick's import is missing";
    }

    // A copy of the viewer `name` in a folder without its character files ends with code 255
    // and names the first file it could not read.
    void expectMissingCharacterFileEnds(const std::string& name, const std::string& first_file) {
        const std::string copy = temp.file(name);
        std::filesystem::copy_file(kProgramDir + "/" + name, copy);
        Program program(copy, temp.file("stderr.txt"));
        ASSERT_GT(program.pid(), 0);
        expectEnds(program, 60s, 255, "the program did not end");
        const std::string expected = "Cannot read the character file \"" + first_file + "\"";
        EXPECT_NE(program.errors().find(expected), std::string::npos) << program.errors();
    }

    testing_support::TempFolder temp;
};

}  // namespace program_driver
