#pragma once
// Keys of a track are kept in time order by insertion: each key added moves in front of the keys
// whose times are strictly greater, stopping at an equal time or at a time that is not a number.
// Keys read from a file arrive in any order, and inserting n reversed keys one by one costs n^2
// moves. keyInsertionOrder gives the order in which to add the keys so that every insertion
// appends and the track ends exactly as file-order insertion would leave it: the keys between
// two not-a-number times are sorted stably by time, and not-a-number keys stay where they are.

#include <cmath>
#include <cstddef>
#include <span>
#include <vector>

namespace loading_detail {

std::vector<size_t> keyInsertionOrder(std::span<const float> times);

// A duration must be a finite number of seconds greater than 0.
inline bool validDuration(float seconds) {
    return seconds > 0.0f && std::isfinite(seconds);
}

}  // namespace loading_detail
