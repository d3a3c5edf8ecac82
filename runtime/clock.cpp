/*
 * Counts milliseconds from a steady clock read at static initialisation, unless a test has
 * installed a non-empty source, which then answers every milliSecs call.
 */
#include "runtime/clock.h"

#include <chrono>

namespace rt {

namespace {
using Clock = std::chrono::steady_clock;
const Clock::time_point process_start = Clock::now();
std::function<int64_t()>& source() {
    static std::function<int64_t()> fn;
    return fn;
}
}  // namespace

int64_t milliSecs() {
    // An empty source falls through to the real clock.
    if (const auto& fn = source()) return fn();
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - process_start)
        .count();
}

void setClockSource(std::function<int64_t()> fn) { source() = std::move(fn); }

}  // namespace rt
