#pragma once
// CalCoreAnimation: one skeletal animation clip, shared by every instance that plays it: its
// duration in seconds, one track per animated bone and the callbacks registered on it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "anim/core_track.h"

class CalAnimationCallback;

// A registered callback and the least animation time, in seconds, between two interval calls.
// CalAnimationCallback derives from it.
class CalCallbackRecord {
public:
    CalCallbackRecord() = default;
    CalCallbackRecord(std::shared_ptr<CalAnimationCallback> cb, float interval)
        : callback(std::move(cb)), min_interval(interval) {}
    CalCallbackRecord(const CalCallbackRecord&) = default;
    CalCallbackRecord& operator=(const CalCallbackRecord&) = default;
    virtual ~CalCallbackRecord() = default;

    static CalCallbackRecord FromCallback(std::shared_ptr<CalAnimationCallback> callback,
                                          float min_interval) {
        return CalCallbackRecord(std::move(callback), min_interval);
    }

    std::shared_ptr<CalAnimationCallback> callback;
    float min_interval = 0.0f;
};

class CalCoreAnimation {
public:
    // Appends the track (null is refused).
    bool addCoreTrack(std::shared_ptr<CalCoreTrack> track) {
        if (!track) return false;
        m_listCoreTrack.push_back(std::move(track));
        return true;
    }
    // The first track of that bone, or null.
    std::shared_ptr<CalCoreTrack> getCoreTrack(int32_t boneId) const;

    float getDuration() const { return m_duration; }
    void setDuration(float seconds) { m_duration = seconds; }
    // Scales every key translation of every track.
    void scale(float factor);

    void setFilename(std::string s) { m_filename = std::move(s); }
    const std::string& getFilename() const { return m_filename; }
    void setName(std::string s) { m_name = std::move(s); }
    const std::string& getName() const { return m_name; }

    void registerCallback(std::shared_ptr<CalAnimationCallback> callback, float min_interval) {
        m_listCallbacks.emplace_back(std::move(callback), min_interval);
    }
    // Removes the first record of this callback object; the others keep their order.
    void removeCallback(const std::shared_ptr<CalAnimationCallback>& callback);
    std::vector<CalCallbackRecord>& getCallbackList() { return m_listCallbacks; }

    int getTrackCount() const { return static_cast<int>(m_listCoreTrack.size()); }
    std::vector<std::shared_ptr<CalCoreTrack>>& getListCoreTrack() { return m_listCoreTrack; }
    const std::vector<std::shared_ptr<CalCoreTrack>>& getListCoreTrack() const {
        return m_listCoreTrack;
    }
    int32_t getTotalNumberOfKeyframes() const;

    std::vector<CalCallbackRecord> m_listCallbacks;
    float m_duration = 0.0f;
    std::vector<std::shared_ptr<CalCoreTrack>> m_listCoreTrack;
    std::string m_name = "Animation";
    std::string m_filename;
};
