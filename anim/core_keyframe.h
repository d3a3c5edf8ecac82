#pragma once
// CalCoreKeyframe: one key of a bone's track: a time in seconds from the start of the clip and
// the bone's translation and rotation relative to its parent at that time.

#include <memory>

#include "anim/vector.h"

class CalCoreKeyframe {
public:
    // A new key holding time and copies of the two values.
    static std::shared_ptr<CalCoreKeyframe> FromData(float time, const CalVector& translation,
                                                     const CalQuaternion& rotation) {
        auto k = std::make_shared<CalCoreKeyframe>();
        k->m_time = time;
        k->m_translation = translation;
        k->m_rotation = rotation;
        return k;
    }

    bool Create() { return true; }
    int destroy() { return 0; }

    // The key's own values: a change through them changes the key.
    CalQuaternion& GetRotation() { return m_rotation; }
    const CalQuaternion& GetRotation() const { return m_rotation; }
    CalVector& getTranslation() { return m_translation; }
    const CalVector& getTranslation() const { return m_translation; }
    float getTime() const { return m_time; }

    // Copy the values in; the caller's objects are not kept.
    void SetRotation(const CalQuaternion& q) { m_rotation.assign(q); }
    void setTranslation(const CalVector& v) { m_translation.assignvector(v); }
    void setTime(float t) { m_time = t; }

    float m_time = 0.0f;
    CalVector m_translation;
    CalQuaternion m_rotation;
};
