/*
 * Builds the insertion order by splitting key indices into runs at not-a-number times, sorting
 * each run stably by time and leaving every not-a-number index in its place.
 */
#include "loading/key_order.h"

#include <algorithm>
#include <numeric>

namespace loading_detail {

std::vector<size_t> keyInsertionOrder(std::span<const float> times) {
    std::vector<size_t> order(times.size());
    std::iota(order.begin(), order.end(), size_t{0});
    const auto byTime = [&](size_t a, size_t b) { return times[a] < times[b]; };
    size_t runStart = 0;
    for (size_t i = 0; i <= times.size(); ++i) {
        // Example: times 3, 1, NaN, 2, 0 give the order 1, 0, 2, 4, 3.
        if (i == times.size() || std::isnan(times[i])) {
            std::stable_sort(order.begin() + static_cast<std::ptrdiff_t>(runStart),
                             order.begin() + static_cast<std::ptrdiff_t>(i), byTime);
            runStart = i + 1;
        }
    }
    return order;
}

}  // namespace loading_detail
