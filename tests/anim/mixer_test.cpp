#include "anim/mixer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "anim/core_model.h"
#include "anim/skeleton.h"
#include "tests/anim/instance_fixtures.h"
#include "tests/support/test_support.h"

namespace {

using instance_fixtures::key;
using instance_fixtures::makeSkeleton;
using instance_fixtures::rampClip;
using instance_fixtures::track;
using testing_support::LogCapture;
using State = CalAnimationState;

// A core model of three root bones (at x = 100, 200, 300 at rest) and the given clips; the
// mixer mixes for no model, so callbacks receive none.
struct Rig {
    explicit Rig(std::vector<std::shared_ptr<CalCoreAnimation>> clips) {
        core->setCoreSkeleton(
            makeSkeleton({{-1, {100, 0, 0}}, {-1, {200, 0, 0}}, {-1, {300, 0, 0}}}));
        for (auto& clip : clips) core->addCoreAnimation(clip);
        skeleton = CalSkeleton::FromCore(core->getCoreSkeleton());
        mixer = CalMixer::FromParts(nullptr, core, skeleton);
    }
    float x(int bone) {
        mixer->updateSkeleton();
        return skeleton->getBone(bone)->getTranslation().x;
    }

    std::shared_ptr<CalCoreModel> core = std::make_shared<CalCoreModel>();
    std::shared_ptr<CalSkeleton> skeleton;
    std::shared_ptr<CalMixer> mixer;
};

TEST(FloorModulo, KeepsTheSignOfTheDivisor) {
    EXPECT_FLOAT_EQ(floorModulo(-0.5f, 2.0f), 1.5f);
    EXPECT_FLOAT_EQ(floorModulo(5.0f, 2.0f), 1.0f);
    EXPECT_FLOAT_EQ(floorModulo(2.5f, 2.0f), 0.5f);
    EXPECT_FLOAT_EQ(floorModulo(0.5f, -2.0f), -1.5f);
    EXPECT_EQ(floorModulo(3.0f, 0.0f), 0.0f);  // no period: time 0
}

TEST(Mixer, StartsFromTheCoreModelWithAnEmptyTable) {
    Rig rig({rampClip(1, 0), rampClip(2, 1)});
    EXPECT_TRUE(rig.mixer->isDefaultMixer());
    EXPECT_EQ(rig.mixer->getAnimationVector().size(), 2u);
    EXPECT_EQ(rig.mixer->getTimeFactor(), 1.0f);
    EXPECT_EQ(rig.mixer->getCalModel(), nullptr);

    // Zero weight on an idle id: nothing to fade, nothing made.
    EXPECT_TRUE(rig.mixer->blendCycle(0, 0.0f, 0.5f));
    EXPECT_TRUE(rig.mixer->getAnimationCycle().empty());
    EXPECT_TRUE(rig.mixer->clearCycle(0, 0.5f));

    // Nothing plays: every bone rests.
    EXPECT_EQ(rig.x(0), 100.0f);
    EXPECT_EQ(rig.x(2), 300.0f);
}

TEST(Mixer, RefusesBadIdsAndActionsInTheCycleTable) {
    Rig rig({rampClip(1, 0)});
    LogCapture log;
    EXPECT_FALSE(rig.mixer->blendCycle(-1, 1, 0));
    EXPECT_FALSE(rig.mixer->blendCycle(1, 1, 0));
    EXPECT_FALSE(rig.mixer->clearCycle(1, 0));
    EXPECT_FALSE(rig.mixer->executeAction(3, 0, 0, 1, false));
    EXPECT_FALSE(rig.mixer->removeAction(-2));
    EXPECT_EQ(log.lines, std::vector<std::string>(5, "Invalid Animation ID"));
    EXPECT_FALSE(rig.mixer->removeAction(0));  // valid, but not playing

    log.clear();
    auto action = CalAnimationAction::BuildFromCore(rig.core->getCoreAnimation(0));
    rig.mixer->getAnimationVector()[0] = action;
    EXPECT_FALSE(rig.mixer->blendCycle(0, 1, 0));
    EXPECT_FALSE(rig.mixer->clearCycle(0, 0));
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{"Not Animation Cycle Type", "Invalid Animation Type"}));

    // An emptied clip slot cannot start.
    rig.mixer->getAnimationVector()[0] = nullptr;
    rig.core->unloadCoreAnimationbyID(0);
    EXPECT_FALSE(rig.mixer->blendCycle(0, 1, 0));
    EXPECT_TRUE(rig.mixer->getAnimationCycle().empty());
}

TEST(Mixer, SynchronousCyclesShareTheWeightedMeanPeriod) {
    Rig rig({rampClip(1, 0), rampClip(2, 1)});
    ASSERT_TRUE(rig.mixer->blendCycle(0, 1.0f, 0.0f));
    rig.mixer->updateAnimation(0.0f);
    const auto& cycles = rig.mixer->getAnimationCycle();
    ASSERT_EQ(cycles.size(), 1u);
    EXPECT_EQ(cycles[0]->getWeight(), 1.0f);
    EXPECT_EQ(cycles[0]->getState(), State::STATE_SYNC);
    EXPECT_EQ(cycles[0]->getType(), CalAnimationType::TYPE_CYCLE);
    EXPECT_EQ(rig.mixer->getAnimationDuration(), 1.0f);

    ASSERT_TRUE(rig.mixer->blendCycle(1, 1.0f, 0.0f));
    EXPECT_EQ(cycles[0]->getCoreAnimation(), rig.core->getCoreAnimation(1));  // newest first
    rig.mixer->updateAnimation(0.0f);
    EXPECT_FLOAT_EQ(rig.mixer->getAnimationDuration(), 1.5f);
    rig.mixer->updateAnimation(0.75f);
    EXPECT_FLOAT_EQ(rig.mixer->getAnimationTime(), 0.75f);
    EXPECT_NEAR(rig.x(0), 0.5f, 1e-6);  // 0.75 of 1.5 into the 1 s clip
    EXPECT_NEAR(rig.x(1), 1.0f, 1e-6);  // and into the 2 s clip
    EXPECT_EQ(rig.x(2), 300.0f);        // no track: rest pose
}

TEST(Mixer, GlobalTimeWrapsWithThePreviousFramesDuration) {
    Rig rig({rampClip(2, 0)});
    rig.mixer->blendCycle(0, 1.0f, 0.0f);
    rig.mixer->updateAnimation(5.0f);  // the duration is still 0: the time stays 0
    EXPECT_EQ(rig.mixer->getAnimationTime(), 0.0f);
    EXPECT_EQ(rig.mixer->getAnimationDuration(), 2.0f);
    rig.mixer->updateAnimation(2.5f);
    EXPECT_FLOAT_EQ(rig.mixer->getAnimationTime(), 0.5f);
    rig.mixer->setTimeFactor(-1.0f);
    rig.mixer->updateAnimation(1.0f);
    EXPECT_FLOAT_EQ(rig.mixer->getAnimationTime(), 1.5f);
    EXPECT_NEAR(rig.x(0), 1.5f, 1e-6);
}

TEST(Mixer, CycleWeightsFadeTowardTheirTarget) {
    Rig rig({rampClip(1, 0)});
    rig.mixer->blendCycle(0, 1.0f, 1.0f);
    auto cycle = rig.mixer->getAnimationCycle().at(0);
    const float expected[] = {0.25f, 0.5f, 0.75f, 1.0f, 1.0f};
    for (float weight : expected) {
        rig.mixer->updateAnimation(0.25f);
        EXPECT_NEAR(cycle->getWeight(), weight, 1e-6);
    }
    EXPECT_EQ(cycle->getTargetDelay(), 0.0f);

    // Half the weight: the rest of the bone's weight stays with the cycle's state, not the rest
    // pose (the pose is not mixed toward rest).
    rig.mixer->blendCycle(0, 0.5f, 0.0f);
    rig.mixer->updateAnimation(0.5f);
    EXPECT_EQ(cycle->getWeight(), 0.5f);
    EXPECT_NEAR(rig.x(0), rig.mixer->getAnimationTime(), 1e-6);
}

TEST(Mixer, ZeroBlendFadesInStepWhileClearRunsOutOnItsOwnTime) {
    Rig rig({rampClip(2, 0), rampClip(1, 1)});
    rig.mixer->blendCycle(0, 1.0f, 0.0f);
    rig.mixer->blendCycle(1, 1.0f, 0.0f);
    rig.mixer->updateAnimation(0.0f);
    rig.mixer->updateAnimation(0.75f);  // period 1.5: global time 0.75 of it

    // A zero blend frees the table entry; the cycle stays synchronous while it fades.
    ASSERT_TRUE(rig.mixer->blendCycle(1, 0.0f, 1.0f));
    EXPECT_EQ(rig.mixer->getAnimationVector()[1], nullptr);
    auto fading = rig.mixer->getAnimationCycle().at(0);
    EXPECT_EQ(fading->getState(), State::STATE_SYNC);

    // Clearing keeps the phase: 0.75 of a 1.5 period is 1.0 s into the 2 s clip.
    ASSERT_TRUE(rig.mixer->clearCycle(0, 0.0f));
    auto cleared = rig.mixer->getAnimationCycle().at(1);
    EXPECT_EQ(cleared->getState(), State::STATE_ASYNC);
    EXPECT_FLOAT_EQ(cleared->getTime(), 1.0f);
    EXPECT_FLOAT_EQ(cleared->getTimeFactor(), 2.0f / 1.5f);
    EXPECT_EQ(rig.mixer->getAnimationVector()[0], nullptr);

    rig.mixer->updateAnimation(0.5f);
    ASSERT_EQ(rig.mixer->getAnimationCycle().size(), 1u);  // the cleared cycle has ended
    EXPECT_EQ(rig.mixer->getAnimationCycle()[0], fading);
    EXPECT_FLOAT_EQ(fading->getWeight(), 0.5f);

    // Blending id 1 again starts a second cycle beside the fading one.
    rig.mixer->blendCycle(1, 1.0f, 0.0f);
    EXPECT_EQ(rig.mixer->getAnimationCycle().size(), 2u);
    EXPECT_NE(rig.mixer->getAnimationCycle()[0], fading);
    rig.mixer->updateAnimation(0.5f);
    rig.mixer->updateAnimation(0.5f);
    EXPECT_EQ(rig.mixer->getAnimationCycle().size(), 1u);  // the old one faded out
}

TEST(Mixer, AsynchronousCyclesWrapOnTheirOwn) {
    Rig rig({rampClip(2, 0)});
    rig.mixer->blendCycle(0, 1.0f, 0.0f);
    rig.mixer->updateAnimation(0.0f);
    rig.mixer->updateAnimation(0.5f);
    rig.mixer->clearCycle(0, 10.0f);  // fades over 10 s on its own time
    auto cycle = rig.mixer->getAnimationCycle().at(0);
    EXPECT_FLOAT_EQ(cycle->getTime(), 0.5f);
    rig.mixer->updateAnimation(1.75f);
    EXPECT_FLOAT_EQ(cycle->getTime(), 0.25f);
    rig.mixer->updateAnimation(-0.5f);
    EXPECT_FLOAT_EQ(cycle->getTime(), 1.75f);
    EXPECT_NEAR(rig.x(0), 1.75f, 1e-5);
}

// The own time runs at the time factor the cycle left the global time with, and wraps into the
// clip from either side, also for steps longer than the clip; a step of either sign longer
// than the fade left reaches the target weight.
TEST(Mixer, AsynchronousCyclesRunAtTheirFactorForAnyStep) {
    Rig rig({rampClip(2, 0), rampClip(1, 1)});
    rig.mixer->blendCycle(0, 1.0f, 0.0f);
    rig.mixer->blendCycle(1, 1.0f, 0.0f);
    rig.mixer->updateAnimation(0.0f);
    rig.mixer->updateAnimation(0.75f);  // period 1.5, global time 0.75
    rig.mixer->clearCycle(1, 100.0f);   // the 1 s clip: factor 1 / 1.5, time 0.5
    auto cycle = rig.mixer->getAnimationCycle().at(0);
    ASSERT_EQ(cycle->getCoreAnimation(), rig.core->getCoreAnimation(1));
    ASSERT_FLOAT_EQ(cycle->getTimeFactor(), 1.0f / 1.5f);
    ASSERT_FLOAT_EQ(cycle->getTime(), 0.5f);
    struct Step {
        float dt, time;
    };
    const Step steps[] = {
        {0.3f, 0.7f},    // 0.5 + 0.2
        {4.5f, 0.7f},    // + 3, three whole clips
        {-0.6f, 0.3f},   // backward within the clip
        {-0.75f, 0.8f},  // backward across the start
        {-4.05f, 0.1f},  // backward by 2.7 clips: -2.4 lands at 0.1
    };
    for (const Step& step : steps) {
        rig.mixer->updateAnimation(step.dt);
        EXPECT_NEAR(cycle->getTime(), step.time, 1e-5) << step.dt;
    }

    // A fade with 0.25 s left ends at any longer step, backward ones too.
    rig.mixer->clearCycle(0, 0.25f);
    auto fading = rig.mixer->getAnimationCycle().at(1);
    ASSERT_EQ(fading->getCoreAnimation(), rig.core->getCoreAnimation(0));
    rig.mixer->updateAnimation(-0.5f);
    EXPECT_EQ(rig.mixer->getAnimationCycle().size(), 1u);
    EXPECT_EQ(fading->getWeight(), 0.0f);
}

TEST(Mixer, LoopKeyIsAddedToTheSharedClipOnce) {
    auto clip = std::make_shared<CalCoreAnimation>();
    clip->setDuration(1.0f);
    clip->addCoreTrack(track(0, {{0.0f, 5.0f}, {0.9f, 7.0f}}));
    clip->addCoreTrack(track(1, {{0.2f, 1.0f}, {0.5f, 3.0f}}));
    clip->addCoreTrack(track(2, {}));                            // no keys: nothing to repeat
    clip->addCoreTrack(track(2, {{0.0f, 1.0f}, {1.0f, 2.0f}}));  // already reaches the end
    Rig rig({clip});
    rig.mixer->blendCycle(0, 1.0f, 0.0f);
    auto& tracks = clip->getListCoreTrack();
    ASSERT_EQ(tracks[0]->getCoreKeyframeCount(), 3);
    EXPECT_EQ(tracks[0]->getCoreKeyframe(2)->getTime(), 1.0f);
    EXPECT_EQ(tracks[0]->getCoreKeyframe(2)->getTranslation().x, 5.0f);
    ASSERT_EQ(tracks[1]->getCoreKeyframeCount(), 3);
    EXPECT_EQ(tracks[1]->getCoreKeyframe(2)->getTime(), 1.0f);
    EXPECT_EQ(tracks[1]->getCoreKeyframe(2)->getTranslation().x, 1.0f);
    EXPECT_EQ(tracks[2]->getCoreKeyframeCount(), 0);
    EXPECT_EQ(tracks[3]->getCoreKeyframeCount(), 2);

    // Starting it again, here or on another instance, adds nothing.
    rig.mixer->clearCycle(0, 0.0f);
    rig.mixer->updateAnimation(0.1f);
    rig.mixer->blendCycle(0, 1.0f, 0.0f);
    Rig other({clip});
    other.mixer->blendCycle(0, 1.0f, 0.0f);
    EXPECT_EQ(clip->getTotalNumberOfKeyframes(), 3 + 3 + 0 + 2);

    // The seam: just before the end the pose is nearly back at the first key.
    rig.mixer->updateAnimation(0.0f);
    rig.mixer->setAnimationTime(0.95f);
    EXPECT_NEAR(rig.x(0), 6.0f, 1e-4);
}

TEST(LoopKeyframes, ClipsWithoutAUsableFirstTrackAreLeftAlone) {
    CalCoreAnimation noTracks;
    addLoopKeyframes(noTracks);
    CalCoreAnimation emptyFirst;
    emptyFirst.setDuration(1.0f);
    emptyFirst.addCoreTrack(track(0, {}));
    emptyFirst.addCoreTrack(track(1, {{0.0f, 1.0f}}));
    addLoopKeyframes(emptyFirst);
    EXPECT_EQ(emptyFirst.getTotalNumberOfKeyframes(), 1);
    CalCoreAnimation firstDone;
    firstDone.setDuration(1.0f);
    firstDone.addCoreTrack(track(0, {{0.0f, 1.0f}, {1.5f, 1.0f}}));
    firstDone.addCoreTrack(track(1, {{0.0f, 1.0f}}));
    addLoopKeyframes(firstDone);
    EXPECT_EQ(firstDone.getTotalNumberOfKeyframes(), 3);
}

TEST(Mixer, ActionFadesInHoldsAndFadesOut) {
    // Weights are shares of the target weight, whatever the target.
    for (const float target : {1.0f, 0.5f}) {
        SCOPED_TRACE(target);
        Rig rig({rampClip(2, 0)});
        ASSERT_TRUE(rig.mixer->executeAction(0, 0.5f, 0.5f, target, false));
        auto action = rig.mixer->getAnimationActionList().at(0);
        EXPECT_EQ(action->getType(), CalAnimationType::TYPE_ACTION);
        EXPECT_EQ(rig.mixer->getAnimationVector()[0], nullptr);  // actions stay out of the table
        struct Step {
            float dt, time, share;
            int state;
        };
        const Step steps[] = {
            {0.25f, 0.25f, 0.5f, State::STATE_IN},   {0.25f, 0.5f, 1.0f, State::STATE_STEADY},
            {0.5f, 1.0f, 1.0f, State::STATE_STEADY}, {0.5f, 1.5f, 1.0f, State::STATE_OUT},
            {0.25f, 1.75f, 0.5f, State::STATE_OUT},
        };
        for (const auto& s : steps) {
            rig.mixer->updateAnimation(s.dt);
            EXPECT_FLOAT_EQ(action->getTime(), s.time);
            EXPECT_FLOAT_EQ(action->getWeight(), s.share * target) << s.time;
            EXPECT_EQ(action->getState(), s.state) << s.time;
        }
        EXPECT_NEAR(rig.x(0), 1.75f, 1e-5);  // part of a weight is not mixed with the rest pose
        rig.mixer->updateAnimation(0.25f);
        EXPECT_TRUE(rig.mixer->getAnimationActionList().empty());
    }
}

TEST(Mixer, StatesFallThroughInOneUpdateAndAutoLockHoldsTheLastPose) {
    Rig rig({rampClip(1, 0)});
    rig.mixer->executeAction(0, 0.0f, 0.5f, 1.0f, false);
    auto action = rig.mixer->getAnimationActionList().at(0);
    rig.mixer->updateAnimation(0.75f);  // IN -> STEADY -> OUT at once
    EXPECT_EQ(action->getState(), State::STATE_OUT);
    EXPECT_FLOAT_EQ(action->getWeight(), 0.5f);
    rig.mixer->updateAnimation(5.0f);
    EXPECT_TRUE(rig.mixer->getAnimationActionList().empty());

    rig.mixer->executeAction(0, 0.0f, 0.5f, 0.8f, true);
    auto locked = rig.mixer->getAnimationActionList().at(0);
    rig.mixer->updateAnimation(0.75f);
    EXPECT_EQ(locked->getState(), State::STATE_STEADY);
    rig.mixer->updateAnimation(0.5f);
    EXPECT_EQ(locked->getState(), State::STATE_STOPPED);
    EXPECT_EQ(locked->getTime(), 1.0f);
    for (int i = 0; i < 3; ++i) rig.mixer->updateAnimation(10.0f);
    EXPECT_EQ(locked->getTime(), 1.0f);
    EXPECT_FLOAT_EQ(locked->getWeight(), 0.8f);
    EXPECT_EQ(rig.mixer->getAnimationActionList().size(), 1u);
    EXPECT_TRUE(rig.mixer->removeAction(0));
    EXPECT_TRUE(rig.mixer->getAnimationActionList().empty());
}

TEST(Mixer, ActionsTakePrecedenceAndCyclesFillTheRest) {
    // Both clips move bone 0: the action holds x = 10, the cycle x = 20.
    auto hold = [](float x) {
        auto clip = std::make_shared<CalCoreAnimation>();
        clip->setDuration(4.0f);
        clip->addCoreTrack(track(0, {{0.0f, x}, {4.0f, x}}));
        return clip;
    };
    Rig rig({hold(10), hold(20), hold(30)});
    rig.mixer->blendCycle(1, 1.0f, 0.0f);
    rig.mixer->executeAction(0, 0.0f, 0.0f, 0.6f, true);
    rig.mixer->updateAnimation(0.1f);
    EXPECT_NEAR(rig.x(0), 0.6f * 10 + 0.4f * 20, 1e-4);

    rig.mixer->executeAction(2, 0.0f, 0.0f, 0.6f, true);  // newest first in the action layer
    EXPECT_EQ(rig.mixer->getAnimationActionList()[0]->getCoreAnimation(),
              rig.core->getCoreAnimation(2));
    rig.mixer->updateAnimation(0.1f);
    // The action layer weighs 1.2 (clamped to 1) at the mean of 10 and 30: no room for the cycle.
    EXPECT_NEAR(rig.x(0), 20.0f, 1e-4);
    EXPECT_NEAR(rig.skeleton->getBone(0)->getAccumulatedWeight(), 1.0f, 1e-6);
}

TEST(Mixer, HostileTracksAreSkipped) {
    auto clip = std::make_shared<CalCoreAnimation>();
    clip->setDuration(1.0f);
    clip->addCoreTrack(track(0, {{0.0f, 1.0f}, {1.0f, 1.0f}}));
    clip->addCoreTrack(track(99, {{0.0f, 1.0f}, {1.0f, 1.0f}}));  // no such bone
    clip->addCoreTrack(track(1, {}));                             // no keys
    clip->m_listCoreTrack.push_back(nullptr);
    Rig rig({clip});
    rig.mixer->blendCycle(0, 1.0f, 0.0f);
    rig.mixer->updateAnimation(0.25f);
    LogCapture log;
    EXPECT_EQ(rig.x(0), 1.0f);
    EXPECT_EQ(rig.x(1), 200.0f);  // the empty track leaves its bone at rest
    EXPECT_TRUE(log.contains("Invalid Bone ID: 99"));

    auto noSkeleton = CalMixer::FromParts(nullptr, rig.core, nullptr);
    noSkeleton->blendCycle(0, 1.0f, 0.0f);
    noSkeleton->updateAnimation(0.1f);
    noSkeleton->updateSkeleton();
}

// Records every call it gets.
class Recorder : public CalAnimationCallback {
public:
    void AnimationUpdate(float time, CalModel*, const std::shared_ptr<void>&) override {
        updates.push_back(time);
    }
    void AnimationComplete(CalModel*, const std::shared_ptr<void>&) override { ++completes; }
    std::vector<float> updates;
    int completes = 0;
};

TEST(Mixer, CallbacksEveryFrameAndOncePerInterval) {
    auto clip = rampClip(1.0f, 0);
    auto recorder = std::make_shared<Recorder>();
    clip->registerCallback(recorder, 0.5f);
    Rig rig({clip});
    rig.mixer->blendCycle(0, 1.0f, 0.0f);
    EXPECT_TRUE(recorder->updates.empty());
    for (int i = 0; i < 6; ++i) rig.mixer->updateAnimation(0.25f);
    // Every frame one call; one more whenever 0.5 s of animation time have passed since the
    // last extra call, counting across the wrap from 1.0 to 0.
    EXPECT_EQ(recorder->updates,
              (std::vector<float>{0.0f, 0.25f, 0.5f, 0.5f, 0.75f, 0.0f, 0.25f, 0.25f}));

    // Blending a playing cycle again tells its callbacks time 0.
    recorder->updates.clear();
    rig.mixer->blendCycle(0, 0.5f, 0.0f);
    EXPECT_EQ(recorder->updates, std::vector<float>{0.0f});

    recorder->updates.clear();
    rig.mixer->clearCycle(0, 0.0f);
    EXPECT_EQ(recorder->updates, std::vector<float>{0.0f});
    EXPECT_EQ(recorder->completes, 0);
    rig.mixer->updateAnimation(0.25f);
    EXPECT_EQ(recorder->completes, 1);

    // Actions are told at start, every frame, and when they end or are removed.
    recorder->updates.clear();
    rig.mixer->executeAction(0, 0.0f, 0.0f, 1.0f, false);
    rig.mixer->updateAnimation(0.25f);
    EXPECT_EQ(recorder->updates, (std::vector<float>{0.0f, 0.25f}));
    rig.mixer->updateAnimation(1.0f);
    EXPECT_EQ(recorder->completes, 2);
    rig.mixer->executeAction(0, 0.0f, 0.0f, 1.0f, true);
    rig.mixer->removeAction(0);
    EXPECT_EQ(recorder->completes, 3);
}

// Stops its own animation from inside the callback.
class Stopper : public CalAnimationCallback {
public:
    void AnimationUpdate(float, CalModel*, const std::shared_ptr<void>&) override {
        if (mixer) mixer->removeAction(0);
    }
    void AnimationComplete(CalModel*, const std::shared_ptr<void>&) override {
        if (mixer) mixer->executeAction(1, 0.0f, 0.0f, 1.0f, true);
    }
    CalMixer* mixer = nullptr;
};

TEST(Mixer, CallbacksMayChangeTheListsTheyAreCalledFrom) {
    auto clip = rampClip(1.0f, 0);
    auto stopper = std::make_shared<Stopper>();
    clip->registerCallback(stopper, 0.0f);
    Rig rig({clip, rampClip(2.0f, 1)});
    rig.mixer->executeAction(1, 0.0f, 0.0f, 1.0f, true);
    rig.mixer->executeAction(0, 0.0f, 0.0f, 1.0f, false);
    stopper->mixer = rig.mixer.get();
    rig.mixer->updateAnimation(0.25f);  // action 0 removes itself and starts another 1
    rig.mixer->updateAnimation(0.25f);
    for (const auto& action : rig.mixer->getAnimationActionList())
        EXPECT_EQ(action->getCoreAnimation(), rig.core->getCoreAnimation(1));
    EXPECT_EQ(rig.mixer->getAnimationActionList().size(), 2u);
}

// Runs a change of the mixer from inside its next callback.
class Meddler : public CalAnimationCallback {
public:
    void AnimationUpdate(float, CalModel*, const std::shared_ptr<void>&) override {
        ++calls;
        if (change) std::exchange(change, nullptr)();
    }
    std::function<void()> change;
    int calls = 0;
};

// An animation started by a callback during the walk plays from the next frame; the others are
// each updated exactly once, whether the callback adds in front of them or removes an
// animation already passed.
TEST(Mixer, CallbacksChangingTheListsLeaveEveryOtherAnimationOneStep) {
    struct Case {
        const char* name;
        bool cycles;
        bool removeNewest;  // the callback removes the newest animation instead of starting one
    };
    for (const Case c :
         {Case{"action starts an action", false, false}, Case{"cycle starts a cycle", true, false},
          Case{"action removes one already updated", false, true}}) {
        SCOPED_TRACE(c.name);
        auto meddled = rampClip(1.0f, 0);
        auto meddler = std::make_shared<Meddler>();
        meddled->registerCallback(meddler, 100.0f);
        Rig rig({meddled, rampClip(4.0f, 1), rampClip(4.0f, 2)});
        CalMixer& mixer = *rig.mixer;
        // Cycles fade in over 1 s, so their weight shows every step; actions show their time.
        auto start = [&](int id) {
            if (c.cycles)
                mixer.blendCycle(id, 1.0f, 1.0f);
            else
                mixer.executeAction(id, 0.0f, 0.0f, 1.0f, true);
        };
        auto progress = [&] {
            std::vector<float> p;
            if (c.cycles)
                for (const auto& a : mixer.getAnimationCycle()) p.push_back(a->getWeight());
            else
                for (const auto& a : mixer.getAnimationActionList()) p.push_back(a->getTime());
            return p;
        };
        // Playing, newest first: [clip 2,] clip 0 (with the callback), clip 1.
        start(1);
        start(0);
        if (c.removeNewest) start(2);
        meddler->calls = 0;
        meddler->change = [&] {
            if (c.removeNewest)
                mixer.removeAction(2);
            else
                start(2);
        };
        mixer.updateAnimation(0.25f);
        const std::vector<float> after = progress();
        ASSERT_EQ(after.size(), c.removeNewest ? 2u : 3u);
        if (!c.removeNewest) {
            EXPECT_EQ(after[0], 0.0f);  // started during the walk
        }
        EXPECT_NEAR(after[after.size() - 2], 0.25f, 1e-6);
        EXPECT_NEAR(after.back(), 0.25f, 1e-6);
        EXPECT_EQ(meddler->calls, 1);
    }
}

TEST(AbstractMixer, OnlyComplains) {
    CalAbstractMixer mixer;
    LogCapture log;
    EXPECT_FALSE(mixer.isDefaultMixer());
    mixer.updateAnimation(0.1f);
    mixer.updateSkeleton();
    EXPECT_EQ(log.lines, std::vector<std::string>(
                             2, "This is the abstract mixer! Use one of the extended Typees!"));
}

}  // namespace
