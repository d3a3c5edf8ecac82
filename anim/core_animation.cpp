/*
 * Looks up, scales and counts the tracks of a skeletal clip, and removes its callback records.
 */
#include "anim/core_animation.h"

std::shared_ptr<CalCoreTrack> CalCoreAnimation::getCoreTrack(int32_t boneId) const {
    for (const auto& track : m_listCoreTrack)
        if (track->getCoreBoneId() == boneId) return track;
    return nullptr;
}

void CalCoreAnimation::scale(float factor) {
    for (auto& track : m_listCoreTrack) track->scale(factor);
}

void CalCoreAnimation::removeCallback(const std::shared_ptr<CalAnimationCallback>& callback) {
    for (auto it = m_listCallbacks.begin(); it != m_listCallbacks.end(); ++it) {
        // Records match by the callback object the shared pointer points to, not by interval; only
        // the first match is erased.
        if (it->callback == callback) {
            m_listCallbacks.erase(it);
            return;
        }
    }
}

int32_t CalCoreAnimation::getTotalNumberOfKeyframes() const {
    int32_t total = 0;
    for (const auto& track : m_listCoreTrack) total += track->getCoreKeyframeCount();
    return total;
}
