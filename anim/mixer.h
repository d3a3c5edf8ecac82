#pragma once
// The skeletal animation mixer of a character instance and the playing animations it mixes.
//
// Two kinds of playing animation share a clip (CalCoreAnimation) with every other instance:
// - CalAnimationCycle loops and fades toward a target weight over a delay. Synchronous cycles
//   follow one global animation time whose period is the weight-averaged duration of those
//   cycles, so a walk and a run of different lengths stay in phase while they cross-fade; a
//   cycle being cleared turns asynchronous and runs out on its own time.
// - CalAnimationAction plays once: a fade-in, a steady part, then a fade-out, or, with
//   autoLock, a hold of the last pose until it is removed.
// Every frame the mixer advances the times and weights (updateAnimation) and poses the
// skeleton (updateSkeleton): actions are blended and locked first, then cycles fill what the
// actions left of the total weight; within one layer the newest animation comes first.
//
// Per frame and bone this costs a key search (O(log keys)), one slerp and a few quaternion
// products, and nothing is allocated once the set of playing animations is steady.

#include <cstdint>
#include <memory>
#include <vector>

#include "anim/core_animation.h"

class CalModel;
class CalCoreModel;
class CalSkeleton;

// Kinds of playing animation.
struct CalAnimationType {
    static constexpr int32_t TYPE_NONE = 0;
    static constexpr int32_t TYPE_CYCLE = 1;
    static constexpr int32_t TYPE_POSE = 2;
    static constexpr int32_t TYPE_ACTION = 3;
};

// States of a playing animation: SYNC and ASYNC for cycles, IN to STOPPED for actions.
struct CalAnimationState {
    static constexpr int32_t STATE_NONE = 0;
    static constexpr int32_t STATE_SYNC = 1;
    static constexpr int32_t STATE_ASYNC = 2;
    static constexpr int32_t STATE_IN = 3;
    static constexpr int32_t STATE_STEADY = 4;
    static constexpr int32_t STATE_OUT = 5;
    static constexpr int32_t STATE_STOPPED = 6;
};

// What a caller derives from to be told about animation progress; registered on a clip with
// CalCoreAnimation::registerCallback. Both calls do nothing here.
class CalAnimationCallback : public CalCallbackRecord {
public:
    // Called every frame the animation plays, and once more whenever at least the record's
    // min_interval of animation time has passed since the last such extra call.
    virtual void AnimationUpdate(float time, CalModel* model,
                                 const std::shared_ptr<void>& userData);
    // Called when the animation ends or is removed.
    virtual void AnimationComplete(CalModel* model, const std::shared_ptr<void>& userData);
};

// a - floor(a / b) * b in double precision: the remainder with the sign of b
// (floorModulo(-0.5, 2) = 1.5). 0 when b is 0.
float floorModulo(float a, float b);

// Makes a clip loop seamlessly: when its first track ends before the duration, every track
// that ends before the duration gets a copy of its first key at the duration. Tracks without
// keys are left alone; once done, later calls add nothing.
void addLoopKeyframes(CalCoreAnimation& animation);

// The common part of a playing animation.
class CalAnimation {
public:
    virtual ~CalAnimation() = default;

    // A playing animation of core: one last-callback time per registered callback, type and
    // state NONE, time 0, time factor 1, weight 0.
    static std::shared_ptr<CalAnimation> FromCore(std::shared_ptr<CalCoreAnimation> core);

    const std::shared_ptr<CalCoreAnimation>& getCoreAnimation() const { return m_coreAnimation; }
    int32_t getState() const { return m_state; }
    float getTime() const { return m_time; }
    int32_t getType() const { return m_type; }
    float getWeight() const { return m_weight; }
    void setTime(float time) { m_time = time; }
    void setTimeFactor(float timeFactor) { m_timeFactor = timeFactor; }
    float getTimeFactor() const { return m_timeFactor; }
    void setType(int32_t type) { m_type = type; }
    void setState(int32_t state) { m_state = state; }
    void setWeight(float weight) { m_weight = weight; }

    // Tells the clip's callbacks the animation time (see CalAnimationCallback) with the
    // model's user data.
    void checkCallbacks(float animationTime, CalModel* model);
    // Tells every callback of the clip that the animation is over.
    void completeCallbacks(CalModel* model);

    const std::vector<float>& getLastCallbackTimes() const { return m_lastCallbackTimes; }

protected:
    std::shared_ptr<CalCoreAnimation> m_coreAnimation;
    std::vector<float> m_lastCallbackTimes;  // per callback record: time of its last extra call
    int32_t m_type = CalAnimationType::TYPE_NONE;
    int32_t m_state = CalAnimationState::STATE_NONE;
    float m_time = 0.0f;        // own time in seconds (actions and asynchronous cycles)
    float m_timeFactor = 0.0f;  // speed of the own time
    float m_weight = 0.0f;      // current blend weight
};

// An animation played once.
class CalAnimationAction : public CalAnimation {
public:
    static std::shared_ptr<CalAnimationAction> BuildFromCore(
        std::shared_ptr<CalCoreAnimation> core);

    // Starts fading in from weight 0 and time 0. True.
    bool execute(float delayIn, float delayOut, float weightTarget, bool autoLock);
    // Advances time and weight by deltaTime seconds; False once the action has faded out.
    bool update(float deltaTime);

    float getDelayIn() const { return m_delayIn; }
    float getDelayOut() const { return m_delayOut; }
    float getWeightTarget() const { return m_weightTarget; }
    float getDelayTarget() const { return m_delayTarget; }
    bool getAutoLock() const { return m_autoLock; }

private:
    float m_delayIn = 0.0f;      // fade-in seconds
    float m_delayOut = 0.0f;     // fade-out seconds
    float m_delayTarget = 0.0f;  // unused
    float m_weightTarget = 0.0f;
    bool m_autoLock = false;  // hold the last pose instead of fading out
};

// A looping animation.
class CalAnimationCycle : public CalAnimation {
public:
    // A synchronous cycle of core with weight 0 (no callback times yet).
    static std::shared_ptr<CalAnimationCycle> BuildFromCore(std::shared_ptr<CalCoreAnimation> core);

    // Fades toward weight over delay seconds (from the next update on). True.
    bool blend(float weight, float delay);
    // Leaves the global time, keeping the phase the cycle has at global time `time` of a
    // period `duration`. Nothing when already asynchronous.
    void setAsync(float time, float duration);
    // Advances the weight (and the own time of an asynchronous cycle); False once the cycle
    // has faded out to weight 0.
    bool update(float deltaTime);

    float getTargetDelay() const { return m_targetDelay; }
    float getTargetWeight() const { return m_targetWeight; }

private:
    float m_targetDelay = 0.0f;  // seconds left to reach the target weight
    float m_targetWeight = 0.0f;
};

// The mixer interface of a character instance; this one only complains.
class CalAbstractMixer {
public:
    virtual ~CalAbstractMixer() = default;
    virtual bool isDefaultMixer() const { return false; }
    // Both write "This is the abstract mixer! Use one of the extended Typees!".
    virtual void updateAnimation(float deltaTime);
    virtual void updateSkeleton();
};

class CalMixer : public CalAbstractMixer {
public:
    // The mixer of an instance: its core model and skeleton are the model's. The table of
    // cycles gets one entry per animation the core model holds now and is never resized.
    // The model is referred to weakly (it owns the mixer); callbacks get it while it exists.
    static std::shared_ptr<CalMixer> FromModel(const std::shared_ptr<CalModel>& model);
    // The same from the parts themselves (model may be null: callbacks then get no model).
    static std::shared_ptr<CalMixer> FromParts(const std::shared_ptr<CalModel>& model,
                                               std::shared_ptr<CalCoreModel> coreModel,
                                               std::shared_ptr<CalSkeleton> skeleton);

    bool isDefaultMixer() const override { return true; }
    // Advances the global time, then the actions and the cycles; animations that ended are
    // told so and dropped. Each list is walked as it was when its walk began: an animation a
    // callback starts plays from the next frame on, and one a callback removes is not updated
    // again.
    void updateAnimation(float deltaTime) override;
    // Poses the skeleton from the playing animations at their current times and weights.
    void updateSkeleton() override;

    // Starts the cycle of animation id, or moves its weight toward weight over delay seconds;
    // weight 0 lets a playing cycle fade out. False (with a message) for a bad id or an id
    // whose active animation is not a cycle, and when the core model lacks that animation.
    bool blendCycle(int32_t id, float weight, float delay);
    // Fades the cycle of id out over delay seconds on its own time. True when nothing plays.
    bool clearCycle(int32_t id, float delay);
    // Plays animation id once, newest first. False when the core model lacks it.
    bool executeAction(int32_t id, float delayIn, float delayOut, float weightTarget,
                       bool autoLock);
    // Removes the newest action of animation id; False when none plays.
    bool removeAction(int32_t id);

    float getAnimationTime() const { return m_animationTime; }
    float getAnimationDuration() const { return m_animationDuration; }
    void setAnimationTime(float time) { m_animationTime = time; }
    void setTimeFactor(float timeFactor) { m_timeFactor = timeFactor; }
    float getTimeFactor() const { return m_timeFactor; }
    // The instance mixed for; null for none or once it is gone.
    std::shared_ptr<CalModel> getCalModel() const { return m_model.lock(); }
    // By core animation id: the active cycle of that id, or null.
    std::vector<std::shared_ptr<CalAnimation>>& getAnimationVector() { return m_vectorAnimation; }
    // Newest first.
    std::vector<std::shared_ptr<CalAnimationAction>>& getAnimationActionList() {
        return m_listAnimationAction;
    }
    std::vector<std::shared_ptr<CalAnimationCycle>>& getAnimationCycle() {
        return m_listAnimationCycle;
    }

private:
    // The clip of id from the core model; null (with "Invalid Animation ID" for a bad id).
    std::shared_ptr<CalCoreAnimation> coreAnimation(int32_t id) const;
    // Blends every track of a clip at time with weight into the skeleton's open layer.
    void blendTracks(CalCoreAnimation& animation, float time, float weight);

    std::weak_ptr<CalModel> m_model;  // the instance owns the mixer
    std::shared_ptr<CalCoreModel> m_coreModel;
    std::shared_ptr<CalSkeleton> m_skeleton;
    std::vector<std::shared_ptr<CalAnimation>> m_vectorAnimation;
    std::vector<std::shared_ptr<CalAnimationAction>> m_listAnimationAction;
    std::vector<std::shared_ptr<CalAnimationCycle>> m_listAnimationCycle;
    float m_animationTime = 0.0f;      // global time of the synchronous cycles
    float m_animationDuration = 0.0f;  // weighted mean duration of the synchronous cycles
    float m_timeFactor = 0.0f;         // speed of the global time
    // Storage reused by updateAnimation's walks, so that steady frames allocate nothing.
    std::vector<std::shared_ptr<CalAnimationAction>> m_walkActions;
    std::vector<std::shared_ptr<CalAnimationCycle>> m_walkCycles;
};
