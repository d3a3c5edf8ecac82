#pragma once
// CalCoreAnimatedMorph: a keyframed morph animation, shared by every instance that plays it: a
// duration in seconds and one track per driven morph target. CalCoreMorphAnimation is the older
// morph record (pairs of core mesh id and morph target id) that the core model keeps.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "anim/core_morph_track.h"

class CalCoreAnimatedMorph {
public:
    // Appends the track (null is refused).
    bool addCoreTrack(std::shared_ptr<CalCoreMorphTrack> track) {
        if (!track) return false;
        m_tracksToDelete.push_back(track);
        m_listCoreTrack.push_back(std::move(track));
        return true;
    }
    // Drops the tracks none of whose keys has a weight other than 0 (tracks without keys
    // included); the rest keep their order.
    void removeZeroScaleTracks();
    // The first track of that morph name (case-sensitive), or null.
    std::shared_ptr<CalCoreMorphTrack> getCoreTrack(std::string_view name) const;

    float getDuration() const { return m_duration; }
    void setDuration(float seconds) { m_duration = seconds; }
    std::vector<std::shared_ptr<CalCoreMorphTrack>>& getListCoreTrack() { return m_listCoreTrack; }
    const std::vector<std::shared_ptr<CalCoreMorphTrack>>& getListCoreTrack() const {
        return m_listCoreTrack;
    }
    // Scales every key weight of every track.
    void scale(float factor);

    float m_duration = 0.0f;
    std::vector<std::shared_ptr<CalCoreMorphTrack>> m_listCoreTrack;
    // Every track ever added, in the order added.
    std::vector<std::shared_ptr<CalCoreMorphTrack>> m_tracksToDelete;
};

class CalCoreMorphAnimation {
public:
    bool addMorphTarget(int32_t coreMeshId, int32_t morphTargetId) {
        m_vectorCoreMeshID.push_back(coreMeshId);
        m_vectorMorphTargetID.push_back(morphTargetId);
        return true;
    }
    std::vector<int32_t>& getVectorCoreMeshID() { return m_vectorCoreMeshID; }
    std::vector<int32_t>& getVectorMorphTargetID() { return m_vectorMorphTargetID; }

    std::vector<int32_t> m_vectorCoreMeshID;
    std::vector<int32_t> m_vectorMorphTargetID;
};
