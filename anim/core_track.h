#pragma once
// CalCoreTrack: the keyframes of one bone in one animation, kept sorted by time (keys of equal
// time in the order they were added), and the bone's state at any time interpolated between
// the two keys around it.

#include <cstdint>
#include <memory>
#include <vector>

#include "anim/core_keyframe.h"

class CalCoreTrack {
public:
    bool Create() { return true; }
    // Drops every key.
    void destroy() { m_keyframes.clear(); }

    // Writes the bone's state at time into translation and rotation and returns True. Between
    // two keys the state is interpolated; before the first or after the last key it is
    // extrapolated along the first or last segment. A track of one key gives that key; two
    // bracketing keys of one time give the later key. An empty track returns False and leaves
    // the outputs alone.
    bool getState(float time, CalVector& translation, CalQuaternion& rotation) const;

    int32_t getCoreBoneId() const { return m_coreBoneId; }
    // A negative id is refused (False, unchanged).
    bool setCoreBoneId(int32_t id) {
        if (id < 0) return false;
        m_coreBoneId = id;
        return true;
    }

    int32_t getCoreKeyframeCount() const { return static_cast<int32_t>(m_keyframes.size()); }
    // Null for an index outside the keys.
    std::shared_ptr<CalCoreKeyframe> getCoreKeyframe(int32_t index) const {
        if (index < 0 || index >= getCoreKeyframeCount()) return nullptr;
        return m_keyframes[index];
    }
    // Inserts the key in time order, after keys of the same time. A null key is refused.
    bool addCoreKeyframe(std::shared_ptr<CalCoreKeyframe> keyframe);
    // Removes the key at index; an index outside the keys does nothing.
    void removeCoreKeyFrame(int32_t index);
    // Multiplies every key's translation.
    void scale(float factor);

    // The index of the upper key of the pair that brackets time: 0 for one key; otherwise in
    // 1 to count - 1, the first key later than time, clamped to that range (a key at exactly
    // time counts as before it). -1 for an empty track. O(log n).
    int32_t getUpperBound(float time) const;

    int32_t m_coreBoneId = -1;
    std::vector<std::shared_ptr<CalCoreKeyframe>> m_keyframes;
};
