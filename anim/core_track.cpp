/*
 * Keeps a bone's keyframes for one animation in time order and samples them. addCoreKeyframe
 * places each new key by sorting it backwards. getUpperBound finds the key pair around a time by
 * binary search. getState then blends the two keys' translations and rotations by the time's
 * fraction along that pair.
 */
#include "anim/core_track.h"

#include <utility>

bool CalCoreTrack::addCoreKeyframe(std::shared_ptr<CalCoreKeyframe> keyframe) {
    if (!keyframe) return false;
    m_keyframes.push_back(std::move(keyframe));
    // The new key moves back only past keys that are strictly later, so it stays after keys of
    // equal time. Example: times 0, 1, 2 plus a new 1 end as 0, 1, new 1, 2.
    for (size_t i = m_keyframes.size() - 1;
         i > 0 && m_keyframes[i]->m_time < m_keyframes[i - 1]->m_time; --i)
        std::swap(m_keyframes[i], m_keyframes[i - 1]);
    return true;
}

void CalCoreTrack::removeCoreKeyFrame(int32_t index) {
    if (index < 0 || index >= getCoreKeyframeCount()) return;
    // erase shifts the later keys down one place, keeping them sorted.
    m_keyframes.erase(m_keyframes.begin() + index);
}

void CalCoreTrack::scale(float factor) {
    // Only translations scale; rotations are left as they are.
    for (auto& key : m_keyframes) key->m_translation.multScalarLocal(factor);
}

int32_t CalCoreTrack::getUpperBound(float time) const {
    int32_t lo = 0, hi = getCoreKeyframeCount() - 1;
    // Invariant: time lies at or after key lo, or before key hi, and the loop stops once they are
    // adjacent. Keys 0, 1, 2, 3 with time 1.5 narrow lo/hi from 0/3 to 1/3 to 1/2 and return 2.
    while (lo < hi - 1) {
        const int32_t mid = (lo + hi) / 2;
        if (time < m_keyframes[mid]->m_time)
            hi = mid;
        else
            lo = mid;
    }
    return hi;
}

bool CalCoreTrack::getState(float time, CalVector& translation, CalQuaternion& rotation) const {
    if (m_keyframes.empty()) return false;
    const int32_t index = getUpperBound(time);
    const CalCoreKeyframe& after = *m_keyframes[index];
    // Index 0 is returned only for a single-key track, since otherwise the result is at least 1.
    if (index == 0) {
        translation = after.m_translation;
        rotation = after.m_rotation;
        return true;
    }
    const CalCoreKeyframe& before = *m_keyframes[index - 1];
    const float span = after.m_time - before.m_time;
    if (span == 0.0f) {
        // Two keys at one time: the later one holds from that time on.
        translation = after.m_translation;
        rotation = after.m_rotation;
        return true;
    }
    // factor falls outside 0 to 1 for a time before the first or after the last key; the blends
    // then extrapolate along that segment.
    const float factor = (time - before.m_time) / span;
    translation = before.m_translation;
    translation.blend(factor, after.m_translation);
    rotation = before.m_rotation;
    rotation.blend(factor, after.m_rotation);
    return true;
}
