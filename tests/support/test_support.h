#pragma once
// Shared test helpers: approximate equality for small vector types, a debug-log capture
// fixture, a temporary folder, and a poison value for output buffers.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "runtime/debug_log.h"

namespace testing_support {

// Near-equality of anything with public x, y, z (and optionally w) fields.
template <typename V>
::testing::AssertionResult NearXyz(const V& actual, double x, double y, double z, double eps = 1e-5) {
    if (std::fabs(actual.x - x) <= eps && std::fabs(actual.y - y) <= eps &&
        std::fabs(actual.z - z) <= eps)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z
                                         << ") != (" << x << ", " << y << ", " << z << ")";
}

template <typename Q>
::testing::AssertionResult NearXyzw(const Q& actual, double x, double y, double z, double w,
                                    double eps = 1e-5) {
    if (std::fabs(actual.x - x) <= eps && std::fabs(actual.y - y) <= eps &&
        std::fabs(actual.z - z) <= eps && std::fabs(actual.w - w) <= eps)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z
                                         << ", " << actual.w << ") != (" << x << ", " << y << ", "
                                         << z << ", " << w << ")";
}

// Captures every debug-log message while it lives; restores the previous sink after.
class LogCapture {
public:
    LogCapture() {
        previous_ = rt::setDebugLogSink([this](std::string_view text) { lines.emplace_back(text); });
    }
    ~LogCapture() { rt::setDebugLogSink(std::move(previous_)); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    bool contains(std::string_view text) const {
        for (const auto& line : lines)
            if (line == text) return true;
        return false;
    }
    void clear() { lines.clear(); }

    std::vector<std::string> lines;

private:
    rt::DebugLogSink previous_;
};

// A fresh empty folder, removed with everything in it at the end of the test.
class TempFolder {
public:
    TempFolder() {
        static std::mt19937_64 random{std::random_device{}()};
        path_ = std::filesystem::temp_directory_path() /
                ("charview-test-" + std::to_string(random()));
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Fill output buffers with this before a call, so an element the call should have written but
// did not stands out.
inline constexpr float kPoison = -12345.678f;

}  // namespace testing_support
