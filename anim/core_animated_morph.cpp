/*
 * Filters, looks up by morph name and scales the track list of a morph animation.
 */
#include "anim/core_animated_morph.h"

#include <algorithm>

void CalCoreAnimatedMorph::removeZeroScaleTracks() {
    // One pass removes exactly what repeated scans from the front would.
    std::erase_if(m_listCoreTrack, [](const std::shared_ptr<CalCoreMorphTrack>& track) {
        // A null key counts as weight 0, so a track of only null keys is dropped too.
        for (const auto& key : track->m_keyframes)
            if (key && key->m_weight != 0.0f) return false;
        return true;
    });
}

std::shared_ptr<CalCoreMorphTrack> CalCoreAnimatedMorph::getCoreTrack(std::string_view name) const {
    for (const auto& track : m_listCoreTrack)
        if (track->m_morphName == name) return track;
    return nullptr;
}

void CalCoreAnimatedMorph::scale(float factor) {
    for (auto& track : m_listCoreTrack) track->scale(factor);
}
