#pragma once
// CalCoreMorphTrack: the keys (time, weight) of one morph target in a keyframed morph
// animation, kept sorted by time, and the name of the morph target it drives.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CalCoreMorphKeyframe {
public:
    float getTime() const { return m_time; }
    float getWeight() const { return m_weight; }
    void setTime(float t) { m_time = t; }
    void setWeight(float w) { m_weight = w; }

    float m_time = 0.0f;    // seconds from the start of the animation
    float m_weight = 0.0f;  // weight of the morph target at that time
};

class CalCoreMorphTrack {
public:
    static std::shared_ptr<CalCoreMorphTrack> Build(std::string name) {
        auto t = std::make_shared<CalCoreMorphTrack>();
        t->m_morphName = std::move(name);
        return t;
    }

    // Inserts the key in time order, after keys of the same time (null is refused).
    bool addCoreMorphKeyframe(std::shared_ptr<CalCoreMorphKeyframe> keyframe);
    // Does nothing: the morph target mixer computes a track's weight itself.
    bool getState(float /*time*/, float /*weight*/) const { return true; }
    // The same bracketing search as CalCoreTrack::getUpperBound; -1 for a track without keys.
    int32_t getUpperBound(float time) const;

    void setMorphName(std::string name) { m_morphName = std::move(name); }
    const std::string& getMorphName() const { return m_morphName; }

    int32_t getCoreMorphKeyframeCount() const { return static_cast<int32_t>(m_keyframes.size()); }
    // Null for an index outside the keys.
    std::shared_ptr<CalCoreMorphKeyframe> getCoreMorphKeyframe(int32_t index) const {
        if (index < 0 || index >= getCoreMorphKeyframeCount()) return nullptr;
        return m_keyframes[index];
    }
    // Sets the number of keys to n, keeping the first n; added entries are empty (null). Every
    // operation here treats an empty entry as a key later than all others with weight 0. A
    // negative or absurd n does nothing.
    void reserve(int32_t n);
    // Multiplies every key weight.
    void scale(float factor);
    std::vector<std::shared_ptr<CalCoreMorphKeyframe>>& getVectorCoreMorphKeyframes() {
        return m_keyframes;
    }
    const std::vector<std::shared_ptr<CalCoreMorphKeyframe>>& getVectorCoreMorphKeyframes() const {
        return m_keyframes;
    }

    std::string m_morphName = "morph";
    std::vector<std::shared_ptr<CalCoreMorphKeyframe>> m_keyframes;
    // Every key ever added, in the order added.
    std::vector<std::shared_ptr<CalCoreMorphKeyframe>> m_keyframesToDelete;
};
