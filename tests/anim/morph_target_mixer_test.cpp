/*
 * Drives CalMorphTargetMixer against a small core model and one mesh. The model has three
 * animated-morph slots: two keyed morphs and one removed slot. The mesh's submeshes name their
 * morph targets after track names. The fixture builds that model, sets the global frame timer to a
 * known frame length and restores it afterwards, because keyframe weights depend on that length.
 * Each test calls blend or clear before update and reads the weights back from the submeshes,
 * checking slot bounds, keyframe weight rules, play-time restarts, routing by name and the log
 * lines each path leaves.
 */
#include "anim/morph_target_mixer.h"

#include <gtest/gtest.h>

#include <cmath>

#include "anim/core_animated_morph.h"
#include "anim/core_mesh.h"
#include "anim/core_model.h"
#include "anim/delta_timer.h"
#include "anim/mesh.h"
#include "runtime/text.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::LogCapture;

// Builds a named track whose keyframes are added in the order given as (time, weight) pairs; an
// empty list gives a track with no keys.
std::shared_ptr<CalCoreMorphTrack> morphTrack(const char* name,
                                              std::vector<std::pair<float, float>> keys) {
    auto track = CalCoreMorphTrack::Build(name);
    for (auto [time, weight] : keys) {
        auto key = std::make_shared<CalCoreMorphKeyframe>();
        key->setTime(time);
        key->setWeight(weight);
        track->addCoreMorphKeyframe(key);
    }
    return track;
}

// Makes a core submesh whose morph targets follow the order of names, so a target's index in the
// submesh is its position in the list; an empty list gives a submesh without targets.
std::shared_ptr<CalCoreSubmesh> submeshWithTargets(std::vector<const char*> names) {
    auto core = std::make_shared<CalCoreSubmesh>();
    core->reserve(1, 0, 0, 0);
    for (const char* name : names) core->addCoreSubMorphTarget(CalCoreSubMorphTarget::Create(name));
    return core;
}

// Sets the global frame timer to a given last frame for the length of a test.
class MorphMixer : public ::testing::Test {
protected:
    void SetUp() override {
        CalInit();
        // The timer is global, so its state is copied here and written back in TearDown; otherwise
        // a frame set by one test would carry into the next.
        saved = *GlobalDeltaTimer;
        setFrame(1.0f, 30.0f);  // a frame of 1/30 s

        // Morph 0: "Bulge" rises and falls over 2 s, "Hold" keeps 1 between 1 and 2 s, "Bare"
        // has no keys. Morph 1: "Bulge" at 0.25 between 0 and 4 s. Slot 2 is emptied.
        auto morph0 = std::make_shared<CalCoreAnimatedMorph>();
        morph0->setDuration(2.0f);
        morph0->addCoreTrack(morphTrack("Bulge", {{0, 0}, {1, 1}, {2, 0}}));
        morph0->addCoreTrack(morphTrack("Hold", {{0, 0}, {1, 1}, {2, 1}, {3, 0}}));
        morph0->addCoreTrack(morphTrack("Bare", {}));
        auto morph1 = std::make_shared<CalCoreAnimatedMorph>();
        morph1->setDuration(4.0f);
        morph1->addCoreTrack(morphTrack("Bulge", {{0, 0.25f}, {2, 0.25f}, {3, 0.25f}, {4, 0}}));
        core->addCoreAnimatedMorph(morph0);
        core->addCoreAnimatedMorph(morph1);
        core->addCoreAnimatedMorph(std::make_shared<CalCoreAnimatedMorph>());
        // Removing the third morph leaves its slot in place: the mixer still counts three slots,
        // and blending slot 2 later meets a null morph.
        core->removeCoreAnimatedMorph(2);

        auto coreMesh = std::make_shared<CalCoreMesh>();
        // Submesh 0 lists Hold before Bulge, so weights(0) reads {Hold, Bulge}, not the track
        // order of morph 0.
        coreMesh->addCoreSubmesh(submeshWithTargets({"Hold", "Bulge"}));
        coreMesh->addCoreSubmesh(submeshWithTargets({"Bulge"}));
        coreMesh->addCoreSubmesh(submeshWithTargets({}));
        meshes.push_back(CalMesh::FromCore(coreMesh));
        // The mixer gets no instance, only the core model and the address of this fixture's mesh
        // list, through which update writes submesh weights.
        mixer = CalMorphTargetMixer::FromParts(nullptr, core, &meshes);
    }
    void TearDown() override { *GlobalDeltaTimer = saved; }

    void setFrame(float delta, float fps) {
        GlobalDeltaTimer->delta = delta;
        GlobalDeltaTimer->targetfps = fps;
    }
    // Reads one submesh's weights from the single mesh, indexed like that submesh's morph targets.
    std::vector<float> weights(int submesh) {
        return meshes[0]->getSubmesh(submesh)->getVectorMorphTargetWeight();
    }

    DeltaTimer saved;
    std::shared_ptr<CalCoreModel> core = std::make_shared<CalCoreModel>();
    std::vector<std::shared_ptr<CalMesh>> meshes;
    std::shared_ptr<CalMorphTargetMixer> mixer;
};

TEST_F(MorphMixer, SizedByTheAnimatedMorphSlots) {
    // Slot 2 was removed yet still counts; a valid ID starts at weight 0 with the base weight at
    // 1.
    EXPECT_EQ(mixer->getMorphTargetCount(), 3);
    EXPECT_EQ(mixer->getPlayedAnimatedMorphID(), 0);
    EXPECT_EQ(mixer->getCurrentWeight(1), 0.0f);
    EXPECT_EQ(mixer->getCurrentWeightBase(), 1.0f);
    // Each out-of-range ID (3, 5, -1 and 3 again for clear) logs one line and changes nothing,
    // four lines in all.
    LogCapture log;
    EXPECT_EQ(mixer->getCurrentWeight(3), 0.0f);
    EXPECT_FALSE(mixer->blend(5, 1.0f, 0.0f));
    EXPECT_FALSE(mixer->blend(-1, 1.0f, 0.0f));
    EXPECT_FALSE(mixer->clear(3, 0.0f));
    EXPECT_EQ(log.lines, std::vector<std::string>(4, "Invalid Morph ID"));
    EXPECT_EQ(mixer->getPlayedAnimatedMorphID(), 0);

    // Nothing plays until blend asks for a weight.
    mixer->update(0.5f);
    EXPECT_EQ(mixer->getPlayTime(), 0.0f);
    // Blend stores the end weight and duration under the morph ID and makes that morph the played
    // one.
    EXPECT_TRUE(mixer->blend(1, 1.0f, 0.25f));
    EXPECT_EQ(mixer->getPlayedAnimatedMorphID(), 1);
    EXPECT_EQ(mixer->getEndWeight(1), 1.0f);
    EXPECT_EQ(mixer->getDuration(1), 0.25f);
}

TEST_F(MorphMixer, KeyWeightsUseTheLastFramesLength) {
    const auto& bulge =
        core->getCoreAnimatedMorph(0)->getCoreTrack("Bulge")->getVectorCoreMorphKeyframes();
    const auto& hold =
        core->getCoreAnimatedMorph(0)->getCoreTrack("Hold")->getVectorCoreMorphKeyframes();
    // Each case fixes the frame length and rate, then asks for the weight of one key list at one
    // time. In a rising segment the frame length decides the result, not the position in the
    // segment: 1/30 at both 0.5 and 0.99 s, and 3/30 = 0.1 for a frame of 3.
    struct Case {
        const char* what;
        const std::vector<std::shared_ptr<CalCoreMorphKeyframe>>& keys;
        float delta, fps, time, weight;
    };
    const Case cases[] = {
        {"first segment", bulge, 1, 30, 0.5f, 1.0f / 30.0f},
        {"the key interval takes no part", bulge, 1, 30, 0.99f, 1.0f / 30.0f},
        {"a longer frame", bulge, 3, 30, 0.5f, 0.1f},
        {"at a key: last segment", bulge, 1, 30, 1.0f, 0},
        {"last segment", bulge, 1, 30, 1.5f, 0},
        {"after the last key", bulge, 1, 30, 2.5f, 0},
        {"before the first key", bulge, 1, 30, -1.0f, 0},
        {"between equal weights", hold, 7, 60, 1.5f, 1.0f},
        {"no frame yet", bulge, 0, 30, 0.5f, 0},
        {"zero target", hold, 0, 0, 1.5f, 1.0f},            // 0 / 0: factor 0, not NaN
        {"zero target, long frame", bulge, 2, 0, 0.5f, 0},  // 2 / 0: factor 0, not inf
    };
    for (const auto& c : cases) {
        setFrame(c.delta, c.fps);
        const float weight = mixer->CalcKeyframeWeight(c.keys, c.time);
        // The finite check matters for the zero-rate cases, whose divisions must give a factor of
        // 0 rather than NaN or infinity.
        EXPECT_TRUE(std::isfinite(weight)) << c.what;
        EXPECT_NEAR(weight, c.weight, 1e-6) << c.what;
    }
    EXPECT_EQ(mixer->CalcNormal(5, 1, 9), 0.0f);  // with no frame length
    setFrame(1, 30);
    // Once a frame of 1 at 30 fps is set, CalcNormal(1, 0.5, 9) yields 15 instead of 0.
    EXPECT_FLOAT_EQ(mixer->CalcNormal(1, 0.5f, 9), 15.0f);
    // A quarter of the way from 2 to 4: 2 + 0.25 × 2 = 2.5.
    EXPECT_EQ(CalMorphTargetMixer::Lerp(2, 4, 0.25f), 2.5f);

    // Empty key slots count as later keys of weight 0.
    std::vector<std::shared_ptr<CalCoreMorphKeyframe>> gappy = bulge;
    // With a null slot after the first key, the segment from key 0 ends at a weight-0 slot, so 0.5
    // s gives 0 instead of 1/30; before the first key the weight is still 0.
    gappy.insert(gappy.begin() + 1, nullptr);
    EXPECT_NEAR(mixer->CalcKeyframeWeight(gappy, 0.5f), 0.0f, 1e-6);
    EXPECT_NEAR(mixer->CalcKeyframeWeight(gappy, -0.5f), 0.0f, 1e-6);
}

TEST_F(MorphMixer, PlayTimeStartsOverPastTheDuration) {
    mixer->blend(0, 1.0f, 0.0f);
    // Morph 0 lasts 2 s. Steps of 0.75 give 0.75, 1.5, then 2.25 passes the duration, and play
    // time restarts at 0 without keeping the 0.25 overshoot, so the next step gives 0.75 again.
    const float expected[] = {0.75f, 1.5f, 0.0f, 0.75f};
    for (float time : expected) {
        mixer->update(0.75f);
        EXPECT_FLOAT_EQ(mixer->getPlayTime(), time);
    }
}

TEST_F(MorphMixer, WeightsGoToEverySubmeshByName) {
    mixer->blend(0, 1.0f, 0.0f);
    LogCapture log;
    // At 0.5 s with a 1/30 s frame, Hold and Bulge are both in a first segment rising from 0 to 1,
    // so both get 1/30; Bare has no keys and only logs.
    mixer->update(0.5f);
    // Submesh 0 has Hold (index 0) and Bulge (index 1); submesh 1 only Bulge.
    EXPECT_EQ(weights(0), (std::vector<float>{1.0f / 30.0f, 1.0f / 30.0f}));
    EXPECT_EQ(weights(1), (std::vector<float>{1.0f / 30.0f}));
    EXPECT_TRUE(weights(2).empty());
    EXPECT_TRUE(log.contains("No Keyframes"));
    // Bulge is morph 0's first track, so its weight is the first line logged.
    EXPECT_EQ(log.lines.front(),
              "setting weight: " + rt::floatToText(1.0f / 30.0f) + " for: Bulge");

    mixer->update(1.0f);  // 1.5 s: Bulge in its last segment, Hold between equal weights
    // Hold stays at 1 between its keys at 1 and 2 s; Bulge gets 0 in its falling segment.
    EXPECT_EQ(weights(0), (std::vector<float>{1.0f, 0.0f}));
}

TEST_F(MorphMixer, ClearKeepsTheLastWeightsAndBlendSwitchesWithoutRestarting) {
    mixer->blend(0, 1.0f, 0.0f);
    mixer->update(0.5f);
    const auto before = weights(0);
    // Clear stops computing at once: play time, the played ID and the submesh weights all stay as
    // the last update left them.
    ASSERT_TRUE(mixer->clear(0, 0.5f));
    setFrame(10, 30);  // would change every weight if anything were computed
    mixer->update(0.5f);
    EXPECT_EQ(weights(0), before);
    EXPECT_EQ(mixer->getPlayTime(), 0.5f);
    EXPECT_EQ(mixer->getPlayedAnimatedMorphID(), 0);

    // Another morph takes over at the same play time.
    setFrame(1, 30);
    // Blending morph 1 keeps play time running from 0.5 to 1.0, where morph 1's Bulge holds 0.25
    // on submesh 1.
    mixer->blend(1, 1.0f, 0.0f);
    mixer->update(0.5f);
    EXPECT_EQ(mixer->getPlayTime(), 1.0f);
    EXPECT_FLOAT_EQ(weights(1)[0], 0.25f);

    // A weight of 0 stops it as clear does.
    mixer->blend(1, 0.0f, 0.0f);
    mixer->update(0.5f);
    EXPECT_EQ(mixer->getPlayTime(), 1.0f);
}

TEST_F(MorphMixer, AnEmptiedSlotOnlyComplains) {
    // Slot 2 was removed in SetUp, so update finds a null morph, logs once and leaves every weight
    // at 0.
    mixer->blend(2, 1.0f, 0.0f);
    LogCapture log;
    mixer->update(0.5f);
    EXPECT_EQ(log.lines, std::vector<std::string>{"Morph was null"});
    EXPECT_EQ(weights(0), (std::vector<float>{0.0f, 0.0f}));

    // A mixer of an instance without meshes or core model does nothing at all.
    auto bare = CalMorphTargetMixer::FromParts(nullptr, nullptr, nullptr);
    EXPECT_EQ(bare->getMorphTargetCount(), 0);
    // Without a core model or meshes, update and ApplyWeightToMorphMesh have nothing to act on;
    // the test only needs them to return.
    bare->update(1.0f);
    bare->ApplyWeightToMorphMesh("Bulge", 1.0f);
}

}  // namespace
