/*
 * Holds the playing animations of one instance and mixes them into its skeleton. Actions play once
 * with a fade in and out; cycles loop and fade toward a target weight. blendCycle, clearCycle,
 * executeAction and removeAction create or end these from core animations. updateAnimation
 * advances the mixer's global time and every animation, fires callbacks and drops finished ones.
 * updateSkeleton must follow it in each frame: it clears the skeleton, blends the actions, then
 * the cycles, and calculates the pose.
 */
#include "anim/mixer.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "anim/core_model.h"
#include "anim/model.h"
#include "anim/skeleton.h"
#include "runtime/debug_log.h"
#include "runtime/text.h"

namespace {

// A lasting empty pointer that userDataOf can return by reference when there is no model.
const std::shared_ptr<void> kNoUserData;

const std::shared_ptr<void>& userDataOf(CalModel* model) {
    // A null model gives empty user data instead of a dereference.
    return model ? model->getUserData() : kNoUserData;
}

template <typename T>
bool contains(const std::vector<std::shared_ptr<T>>& list, const std::shared_ptr<T>& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Removes item from list wherever it is now (a callback may have moved it).
template <typename T>
void eraseItem(std::vector<std::shared_ptr<T>>& list, const std::shared_ptr<T>& item) {
    const auto found = std::find(list.begin(), list.end(), item);
    if (found != list.end()) list.erase(found);
}

// A copy of a list to walk while callbacks change the list itself. It borrows the storage of
// spare, and gives it back (emptied) when done; a walk nested in a callback finds spare empty
// and uses storage of its own.
template <typename T>
class Snapshot {
public:
    Snapshot(const std::vector<std::shared_ptr<T>>& list, std::vector<std::shared_ptr<T>>& spare)
        : m_spare(spare) {
        // The swap takes over spare's storage, so repeated walks reuse one allocation; a nested
        // walk finds spare already taken and empty, and allocates its own.
        m_items.swap(spare);
        m_items.assign(list.begin(), list.end());
    }
    ~Snapshot() {
        m_items.clear();
        // The storage goes back emptied, so the snapshot's shared pointers do not keep animations
        // alive after the walk.
        m_spare.swap(m_items);
    }
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;
    const std::vector<std::shared_ptr<T>>& items() const { return m_items; }

private:
    std::vector<std::shared_ptr<T>>& m_spare;
    std::vector<std::shared_ptr<T>> m_items;
};

}  // namespace

void CalAnimationCallback::AnimationUpdate(float, CalModel*, const std::shared_ptr<void>&) {}
void CalAnimationCallback::AnimationComplete(CalModel*, const std::shared_ptr<void>&) {}

float floorModulo(float a, float b) {
    if (b == 0.0f) return 0.0f;
    // Computed in double to limit rounding. Example: floorModulo(-0.5, 2) is -0.5 - (-1 * 2) =
    // 1.5, and floorModulo(5.5, 2) is 1.5.
    const double da = a, db = b;
    return static_cast<float>(da - std::floor(da / db) * db);
}

void addLoopKeyframes(CalCoreAnimation& animation) {
    auto& tracks = animation.getListCoreTrack();
    // The first track decides: an animation whose first track already reaches the duration is
    // taken as looped already, and no track gets a key.
    if (tracks.empty() || !tracks[0] || tracks[0]->getCoreKeyframeCount() == 0) return;
    const float duration = animation.getDuration();
    auto endsBefore = [duration](const CalCoreTrack& track) {
        return track.m_keyframes.back()->getTime() < duration;
    };
    if (!endsBefore(*tracks[0])) return;
    for (const auto& track : tracks) {
        // A track without keys has nothing to repeat; one that already reaches the duration
        // would get a second key at the same time, a segment of length 0.
        if (!track || track->getCoreKeyframeCount() == 0 || !endsBefore(*track)) continue;
        const CalCoreKeyframe& first = *track->m_keyframes.front();
        // The copy of the first key at the duration closes the loop. Example: duration 2 with keys
        // at 0 and 1.9 gets a key at 2 with the pose of the key at 0, so time 1.95 blends back
        // toward the start.
        track->addCoreKeyframe(
            CalCoreKeyframe::FromData(duration, first.getTranslation(), first.GetRotation()));
    }
}

// ---- CalAnimation

std::shared_ptr<CalAnimation> CalAnimation::FromCore(std::shared_ptr<CalCoreAnimation> core) {
    auto animation = std::make_shared<CalAnimation>();
    // One last-fire time per callback record, all starting at 0.
    if (core) animation->m_lastCallbackTimes.assign(core->getCallbackList().size(), 0.0f);
    animation->m_coreAnimation = std::move(core);
    animation->m_timeFactor = 1.0f;
    return animation;
}

void CalAnimation::checkCallbacks(float animationTime, CalModel* model) {
    if (!m_coreAnimation) return;
    // A callback may register or remove callbacks, or restart this animation: the records
    // and the last times are read by index after every call, and the callback is held.
    const auto& records = m_coreAnimation->getCallbackList();
    const float duration = m_coreAnimation->getDuration();
    const std::shared_ptr<void>& userData = userDataOf(model);
    for (size_t i = 0; i < records.size(); ++i) {
        // A record registered after this animation was made gets its last time now, so its
        // interval counts from the present time.
        if (m_lastCallbackTimes.size() <= i) m_lastCallbackTimes.push_back(animationTime);
        // The copy keeps the callback alive through its own call even if that call removes its
        // record.
        const std::shared_ptr<CalAnimationCallback> callback = records[i].callback;
        const float interval = records[i].min_interval;
        if (!callback) continue;
        callback->AnimationUpdate(animationTime, model, userData);
        if (m_lastCallbackTimes.size() <= i) continue;

        float last = m_lastCallbackTimes[i];
        // Example: duration 2, last 1.8, time 0.1 after a wrap. last becomes -0.2, so an interval
        // of 0.25 has passed by 0.1. The negative branch handles backward time the same way.
        if (animationTime > 0.0f && animationTime < last)  // the time wrapped
            last -= duration;
        else if (animationTime < 0.0f && animationTime > last)
            last += duration;
        m_lastCallbackTimes[i] = last;

        if ((animationTime >= 0.0f && animationTime >= last + interval) ||
            (animationTime < 0.0f && animationTime <= last - interval)) {
            callback->AnimationUpdate(animationTime, model, userData);
            // Checked again because the callback just called may have changed the list of times.
            if (i < m_lastCallbackTimes.size()) m_lastCallbackTimes[i] = animationTime;
        }
    }
}

void CalAnimation::completeCallbacks(CalModel* model) {
    if (!m_coreAnimation) return;
    const std::shared_ptr<void>& userData = userDataOf(model);
    const auto& records = m_coreAnimation->getCallbackList();
    for (size_t i = 0; i < records.size(); ++i)
        if (const std::shared_ptr<CalAnimationCallback> callback = records[i].callback)
            callback->AnimationComplete(model, userData);
}

// ---- CalAnimationAction

std::shared_ptr<CalAnimationAction> CalAnimationAction::BuildFromCore(
    std::shared_ptr<CalCoreAnimation> core) {
    auto action = std::make_shared<CalAnimationAction>();
    // As with CalAnimation::FromCore, each callback record gets a last-fire time of 0.
    if (core) action->m_lastCallbackTimes.assign(core->getCallbackList().size(), 0.0f);
    action->m_coreAnimation = std::move(core);
    action->m_timeFactor = 1.0f;
    action->m_type = CalAnimationType::TYPE_ACTION;
    return action;
}

bool CalAnimationAction::execute(float delayIn, float delayOut, float weightTarget, bool autoLock) {
    // Each execute restarts the action from time 0 and weight 0, whatever state it was in.
    m_state = CalAnimationState::STATE_IN;
    m_weight = 0.0f;
    m_delayIn = delayIn;
    m_delayOut = delayOut;
    m_time = 0.0f;
    m_weightTarget = weightTarget;
    m_autoLock = autoLock;
    return true;
}

bool CalAnimationAction::update(float deltaTime) {
    const float duration = m_coreAnimation ? m_coreAnimation->getDuration() : 0.0f;
    // A stopped action's time no longer advances, so it keeps its last pose.
    if (m_state != CalAnimationState::STATE_STOPPED) m_time += deltaTime * m_timeFactor;

    // The states fall through: an action can pass from IN to STEADY to OUT in one update.
    if (m_state == CalAnimationState::STATE_IN) {
        // A delayIn of 0 passes at once and never reaches the division below.
        if (m_time >= m_delayIn) {
            m_state = CalAnimationState::STATE_STEADY;
            m_weight = m_weightTarget;
        } else {
            // The fade-in is linear. Example: delayIn 0.5, target 1 and time 0.25 give weight 0.5.
            m_weight = m_time / m_delayIn * m_weightTarget;
        }
    }
    if (m_state == CalAnimationState::STATE_STEADY) {
        // Without autoLock the fade-out starts delayOut before the end; with it the action runs
        // past the end and then stops.
        if (!m_autoLock && m_time >= duration - m_delayOut) {
            m_state = CalAnimationState::STATE_OUT;
        } else if (m_autoLock && m_time > duration) {
            m_state = CalAnimationState::STATE_STOPPED;
            m_time = duration;  // the last pose is held with full weight
        }
    }
    if (m_state == CalAnimationState::STATE_OUT) {
        if (m_time < duration) {
            // Example: duration 2, delayOut 0.5, target 1 and time 1.75 give (0.25 / 0.5) * 1 =
            // 0.5. A delayOut of 0 enters this state only at time 2 or later, so the division is
            // never reached.
            m_weight = (duration - m_time) / m_delayOut * m_weightTarget;
        } else {
            m_weight = 0.0f;
            // False tells the mixer the action has ended, and it drops the action.
            return false;
        }
    }
    // An auto-locked, stopped action keeps returning True and stays in the list.
    return true;
}

// ---- CalAnimationCycle

std::shared_ptr<CalAnimationCycle> CalAnimationCycle::BuildFromCore(
    std::shared_ptr<CalCoreAnimation> core) {
    auto cycle = std::make_shared<CalAnimationCycle>();
    // Cycles get no last-fire times here; checkCallbacks adds one for each record on its first
    // call.
    cycle->m_coreAnimation = std::move(core);
    cycle->m_timeFactor = 1.0f;
    cycle->m_type = CalAnimationType::TYPE_CYCLE;
    // A new cycle runs on the mixer's shared global time until setAsync gives it its own clock.
    cycle->m_state = CalAnimationState::STATE_SYNC;
    return cycle;
}

bool CalAnimationCycle::blend(float weight, float delay) {
    // Only the target is stored; update moves the weight toward it over the delay.
    m_targetWeight = weight;
    m_targetDelay = delay;
    return true;
}

void CalAnimationCycle::setAsync(float time, float duration) {
    // Only the first call has an effect, so the cycle's clock is set once.
    if (m_state == CalAnimationState::STATE_ASYNC) return;
    if (duration == 0.0f) {
        m_timeFactor = 1.0f;
        m_time = 0.0f;
    } else {
        const float clipDuration = m_coreAnimation ? m_coreAnimation->getDuration() : 0.0f;
        // The clip's time runs at clip length over the global length, so the pose is carried over
        // from the synced state. Example: clip 1, global duration 2 and global time 1 give factor
        // 0.5 and clip time 0.5, the same time updateSkeleton used in sync.
        m_timeFactor = clipDuration / duration;
        m_time = time * m_timeFactor;
    }
    m_state = CalAnimationState::STATE_ASYNC;
}

bool CalAnimationCycle::update(float deltaTime) {
    if (m_targetDelay > std::fabs(deltaTime)) {
        const float factor = deltaTime / m_targetDelay;
        // Each step covers deltaTime out of the delay left, so the weight moves linearly. Example:
        // weight 0, target 1, delay 1, steps of 0.25 give 0.25, then 0.25 + 0.75 / 3 = 0.5.
        m_weight = (1.0f - factor) * m_weight + factor * m_targetWeight;
        m_targetDelay -= deltaTime;
    } else {
        m_weight = m_targetWeight;
        m_targetDelay = 0.0f;
        // False makes the mixer drop the cycle once its weight reaches 0.
        if (m_weight == 0.0f) return false;  // faded out
    }
    if (m_state == CalAnimationState::STATE_ASYNC) {
        const float duration = m_coreAnimation ? m_coreAnimation->getDuration() : 0.0f;
        m_time += deltaTime * m_timeFactor;
        // Wrapped from either side, like the global time: a backward step longer than the clip
        // lands inside it too (floorModulo equals time + duration for the shorter ones).
        if (m_time >= duration || m_time < 0.0f) m_time = floorModulo(m_time, duration);
        // Corrects a result that rounding leaves just below 0.
        if (m_time < 0.0f) m_time += duration;
    }
    return true;
}

// ---- CalAbstractMixer

void CalAbstractMixer::updateAnimation(float) {
    // The base mixer only logs; both updates are meant to be overridden.
    rt::DebugLog("This is the abstract mixer! Use one of the extended Typees!");
}

void CalAbstractMixer::updateSkeleton() {
    rt::DebugLog("This is the abstract mixer! Use one of the extended Typees!");
}

// ---- CalMixer

std::shared_ptr<CalMixer> CalMixer::FromModel(const std::shared_ptr<CalModel>& model) {
    // A null model gives a mixer with no core model and no skeleton.
    if (!model) return FromParts(nullptr, nullptr, nullptr);
    return FromParts(model, model->getCoreModel(), model->getSkeleton());
}

std::shared_ptr<CalMixer> CalMixer::FromParts(const std::shared_ptr<CalModel>& model,
                                              std::shared_ptr<CalCoreModel> coreModel,
                                              std::shared_ptr<CalSkeleton> skeleton) {
    auto mixer = std::make_shared<CalMixer>();
    mixer->m_model = model;
    if (coreModel)
        mixer->m_vectorAnimation.resize(static_cast<size_t>(coreModel->getCoreAnimationCount()));
    mixer->m_coreModel = std::move(coreModel);
    mixer->m_skeleton = std::move(skeleton);
    mixer->m_timeFactor = 1.0f;
    return mixer;
}

std::shared_ptr<CalCoreAnimation> CalMixer::coreAnimation(int32_t id) const {
    if (!m_coreModel) {
        rt::DebugLog("Invalid Animation ID");
        return nullptr;
    }
    // The core model does its own id lookup, and a bad id gives null.
    return m_coreModel->getCoreAnimation(id);
}

bool CalMixer::blendCycle(int32_t id, float weight, float delay) {
    if (id < 0 || static_cast<size_t>(id) >= m_vectorAnimation.size()) {
        rt::DebugLog("Invalid Animation ID");
        return false;
    }
    std::shared_ptr<CalAnimation>& entry = m_vectorAnimation[static_cast<size_t>(id)];
    if (!entry) {
        // A missing cycle asked for weight 0 is already silent, so nothing is made.
        if (weight == 0.0f) return true;  // nothing to fade out
        std::shared_ptr<CalCoreAnimation> core = coreAnimation(id);
        if (!core) return false;
        addLoopKeyframes(*core);
        auto cycle = CalAnimationCycle::BuildFromCore(std::move(core));
        entry = cycle;
        // New cycles go to the front of the list.
        m_listAnimationCycle.insert(m_listAnimationCycle.begin(), cycle);
        return cycle->blend(weight, delay);
    }
    if (entry->getType() != CalAnimationType::TYPE_CYCLE) {
        rt::DebugLog("Not Animation Cycle Type");
        return false;
    }
    // The entry only ever holds cycles, which the table keeps alive beside the list.
    auto cycle = std::static_pointer_cast<CalAnimationCycle>(entry);
    // Clearing the slot lets a later blendCycle for this id start a fresh cycle while this one
    // fades out.
    if (weight == 0.0f) entry = nullptr;  // it keeps fading in the list until its weight is 0
    cycle->blend(weight, delay);
    cycle->checkCallbacks(0.0f, m_model.lock().get());
    return true;
}

bool CalMixer::clearCycle(int32_t id, float delay) {
    if (id < 0 || static_cast<size_t>(id) >= m_vectorAnimation.size()) {
        rt::DebugLog("Invalid Animation ID");
        return false;
    }
    std::shared_ptr<CalAnimation>& entry = m_vectorAnimation[static_cast<size_t>(id)];
    if (!entry) return true;
    if (entry->getType() != CalAnimationType::TYPE_CYCLE) {
        rt::DebugLog("Invalid Animation Type");
        return false;
    }
    auto cycle = std::static_pointer_cast<CalAnimationCycle>(entry);
    // The slot is cleared at once; the list keeps the cycle until its fade reaches weight 0.
    entry = nullptr;
    // A fading cycle leaves the synced set and keeps its own clock from its current phase, so it
    // no longer depends on the global duration it stops adding to.
    cycle->setAsync(m_animationTime, m_animationDuration);
    cycle->blend(0.0f, delay);
    cycle->checkCallbacks(0.0f, m_model.lock().get());
    return true;
}

bool CalMixer::executeAction(int32_t id, float delayIn, float delayOut, float weightTarget,
                             bool autoLock) {
    std::shared_ptr<CalCoreAnimation> core = coreAnimation(id);
    if (!core) return false;
    // Each call makes a new action at the front of the list, so one animation can run several
    // times at once.
    auto action = CalAnimationAction::BuildFromCore(std::move(core));
    m_listAnimationAction.insert(m_listAnimationAction.begin(), action);
    action->execute(delayIn, delayOut, weightTarget, autoLock);
    action->checkCallbacks(0.0f, m_model.lock().get());
    return true;
}

bool CalMixer::removeAction(int32_t id) {
    std::shared_ptr<CalCoreAnimation> core = coreAnimation(id);
    if (!core) return false;
    for (size_t i = 0; i < m_listAnimationAction.size(); ++i) {
        // The front-most match, the one executed most recently, is removed.
        if (m_listAnimationAction[i]->getCoreAnimation() != core) continue;
        const std::shared_ptr<CalAnimationAction> action = m_listAnimationAction[i];
        action->completeCallbacks(m_model.lock().get());
        // Erased by identity rather than by index, since a complete callback may have changed the
        // list.
        eraseItem(m_listAnimationAction, action);
        return true;
    }
    return false;
}

void CalMixer::updateAnimation(float deltaTime) {
    // The global time wraps with the duration worked out in the previous frame.
    if (m_animationDuration == 0.0f) {
        m_animationTime = 0.0f;
    } else {
        // Example: duration 2, time 1.8 and step 0.5 give 2.3, which wraps to 0.3.
        m_animationTime += deltaTime * m_timeFactor;
        if (m_animationTime >= m_animationDuration || m_animationTime < 0.0f)
            m_animationTime = floorModulo(m_animationTime, m_animationDuration);
        if (m_animationTime < 0.0f) m_animationTime += m_animationDuration;
    }

    // Callbacks may start or remove animations while the lists are walked: each list is walked
    // as it was before its walk. Animations started meanwhile wait for the next frame; one
    // removed meanwhile is skipped; an ended one is looked up again before it leaves. The model
    // is held so that a callback dropping it cannot free the mixer under the walk.
    const std::shared_ptr<CalModel> held = m_model.lock();
    CalModel* model = held.get();
    {
        const Snapshot<CalAnimationAction> walk(m_listAnimationAction, m_walkActions);
        for (const std::shared_ptr<CalAnimationAction>& action : walk.items()) {
            // Skips an action that a callback removed during this walk.
            if (!contains(m_listAnimationAction, action)) continue;
            if (action->update(deltaTime)) {
                action->checkCallbacks(action->getTime(), model);
            } else {
                action->completeCallbacks(model);
                eraseItem(m_listAnimationAction, action);
            }
        }
    }

    float weightSum = 0.0f, durationSum = 0.0f;
    {
        const Snapshot<CalAnimationCycle> walk(m_listAnimationCycle, m_walkCycles);
        for (const std::shared_ptr<CalAnimationCycle>& cycle : walk.items()) {
            if (!contains(m_listAnimationCycle, cycle)) continue;
            if (cycle->update(deltaTime)) {
                // Only synced cycles shape the global duration; asynchronous ones keep their own
                // clocks.
                if (cycle->getState() == CalAnimationState::STATE_SYNC) {
                    weightSum += cycle->getWeight();
                    durationSum += cycle->getWeight() * cycle->getCoreAnimation()->getDuration();
                }
                cycle->checkCallbacks(m_animationTime, model);
            } else {
                cycle->completeCallbacks(model);
                eraseItem(m_listAnimationCycle, cycle);
            }
        }
    }
    // The weighted mean of the synced clip lengths: weights 0.5 and 0.5 with lengths 1 and 3 give
    // 2. The next frame wraps the global time with it.
    m_animationDuration = weightSum > 0.0f ? durationSum / weightSum : 0.0f;
}

void CalMixer::blendTracks(CalCoreAnimation& animation, float time, float weight) {
    CalSkeleton& skeleton = *m_skeleton;
    const int32_t boneCount = skeleton.getBoneCount();
    // Reused for every track, and getState overwrites both before each blend.
    CalVector translation;
    CalQuaternion rotation;
    for (const auto& track : animation.getListCoreTrack()) {
        if (!track) continue;
        const int32_t boneId = track->getCoreBoneId();
        // Every bone id is checked against the skeleton before boneAt is used.
        if (boneId < 0 || boneId >= boneCount) {
            // A track from a file may name a bone this skeleton lacks.
            if (rt::DebugLogEnabled()) rt::DebugLog("Invalid Bone ID: " + rt::intToText(boneId));
            continue;
        }
        if (!track->getState(time, translation, rotation)) continue;  // a track without keys
        skeleton.boneAt(boneId)->blendState(weight, translation, rotation);
    }
}

void CalMixer::updateSkeleton() {
    if (!m_skeleton) return;
    CalSkeleton& skeleton = *m_skeleton;
    skeleton.clearState();

    // The actions are blended first and locked before any cycle is blended.
    for (const auto& action : m_listAnimationAction)
        blendTracks(*action->getCoreAnimation(), action->getTime(), action->getWeight());
    skeleton.lockState();

    for (const auto& cycle : m_listAnimationCycle) {
        CalCoreAnimation& clip = *cycle->getCoreAnimation();
        float time;
        // A synced cycle maps the global phase onto its own length. Example: global time 1 of 2 on
        // a clip of 3 gives time 1.5, so every synced cycle is at the same phase.
        if (cycle->getState() == CalAnimationState::STATE_SYNC)
            time = m_animationDuration == 0.0f
                       ? 0.0f
                       : m_animationTime * clip.getDuration() / m_animationDuration;
        else
            time = cycle->getTime();
        blendTracks(clip, time, cycle->getWeight());
    }
    skeleton.lockState();
    // The pose is calculated only after both groups are blended and locked.
    skeleton.calculateState();
}
