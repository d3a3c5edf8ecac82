#pragma once
// Driving a viewer program as a user would: started in a real window on the test's X display,
// driven with real key events (xdotool), looked at through screenshots of the display
// (ImageMagick import). Every wait is bounded; a program still running at the end is killed.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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
inline std::optional<std::string> findWindow(pid_t pid, std::chrono::seconds limit) {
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

}  // namespace program_driver
