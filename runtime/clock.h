#pragma once
// The millisecond clock: milliseconds since the process started, 64-bit and monotonic.
// Tests drive it by installing their own source.

#include <cstdint>
#include <functional>

namespace rt {

int64_t milliSecs();

// Replaces the clock with fn (an empty function restores the real clock).
void setClockSource(std::function<int64_t()> fn);

}  // namespace rt
