/*
 * Keeps morph keys ordered by an insertion step on each add and finds the bracketing key by binary
 * search. Null entries count as infinitely late, so they stay after every real key.
 */
#include "anim/core_morph_track.h"

#include <limits>
#include <utility>

#include "anim/limits.h"

namespace {

float keyTime(const std::shared_ptr<CalCoreMorphKeyframe>& key) {
    return key ? key->m_time : std::numeric_limits<float>::infinity();
}

}  // namespace

bool CalCoreMorphTrack::addCoreMorphKeyframe(std::shared_ptr<CalCoreMorphKeyframe> keyframe) {
    if (!keyframe) return false;
    m_keyframesToDelete.push_back(keyframe);
    m_keyframes.push_back(std::move(keyframe));
    // Strict < stops at equal times, keeping a new key after older ones of the same time, e.g.
    // times [1,3] plus 2 swaps once, giving [1,2,3].
    for (size_t i = m_keyframes.size() - 1;
         i > 0 && keyTime(m_keyframes[i]) < keyTime(m_keyframes[i - 1]); --i)
        std::swap(m_keyframes[i], m_keyframes[i - 1]);
    return true;
}

int32_t CalCoreMorphTrack::getUpperBound(float time) const {
    // With no keys this returns -1; with one key it returns 0.
    int32_t lo = 0, hi = getCoreMorphKeyframeCount() - 1;
    // The search narrows until lo and hi are adjacent, e.g. times [0,1,2,3] and time 1.5 give
    // lo=1, then hi=2, and the result is 2.
    while (lo < hi - 1) {
        const int32_t mid = (lo + hi) / 2;
        if (time < keyTime(m_keyframes[mid]))
            hi = mid;
        else
            lo = mid;
    }
    return hi;
}

void CalCoreMorphTrack::reserve(int32_t n) {
    if (n < 0 || n > kCalMaxReserveCount) return;
    m_keyframes.resize(static_cast<size_t>(n));
}

void CalCoreMorphTrack::scale(float factor) {
    for (auto& key : m_keyframes)
        if (key) key->m_weight *= factor;
}
