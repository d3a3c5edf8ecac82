// The older pieces of cubemorphview without a GL context: the animation library's start-up,
// morph target mixer and physique step, the skeletal-animation reader, and the bridge model
// with its material and texture records on the generated cube.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "anim/core_animated_morph.h"
#include "anim/core_animation.h"
#include "anim/core_keyframe.h"
#include "anim/core_mesh.h"
#include "anim/core_model.h"
#include "anim/core_submesh.h"
#include "anim/core_track.h"
#include "anim/delta_timer.h"
#include "anim/mesh.h"
#include "anim/mixer.h"
#include "anim/model.h"
#include "anim/pieces.h"
#include "anim/submesh.h"
#include "cubemorphview/older_animation.h"
#include "cubemorphview/older_loader.h"
#include "cubemorphview/older_model.h"
#include "engine/global.h"
#include "engine/surface.h"
#include "loading/load_core.h"
#include "loading/loader.h"
#include "runtime/bank.h"
#include "runtime/text.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::LogCapture;

// Joins CHARVIEW_PROGRAM_DIR and the name with a slash; the bridge tests load the cube's skeleton,
// mesh, morph, animation and material files from there.
std::string characterFile(const std::string& name) {
    return std::string(CHARVIEW_PROGRAM_DIR) + "/" + name;
}

// Sizes the bank to the text's length and copies its bytes in, with no terminating zero added, so
// the readers see exactly the XML given.
std::shared_ptr<rt::Bank> bankOf(const std::string& text) {
    auto bank = std::make_shared<rt::Bank>(text.size());
    std::copy(text.begin(), text.end(), reinterpret_cast<char*>(bank->data()));
    return bank;
}

// Adds one keyframe per (time, weight) pair in the order given; every caller here lists the times
// in increasing order.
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

// A core model of two animated morphs over one submesh with the targets "Bulge" and "Other":
// morph 0 moves "Bulge" through keys at 0, 1 and 2 s of weights 0, 1, 0 (duration 2 s), morph 1
// moves "Other".
class OlderMorphMixer : public ::testing::Test {
protected:
    // CalInit runs before anything is built; the whole global delta timer is saved because the
    // tests change both delta and targetfps, and TearDown copies it back.
    void SetUp() override {
        CalInit();
        saved = *GlobalDeltaTimer;
        GlobalDeltaTimer->delta = 1.0f;

        // Morph 0's duration of 2 s sets where the mixer's play time wraps in the tests below.
        auto morph0 = std::make_shared<CalCoreAnimatedMorph>();
        morph0->setDuration(2.0f);
        morph0->addCoreTrack(morphTrack("Bulge", {{0, 0}, {1, 1}, {2, 0}}));
        auto morph1 = std::make_shared<CalCoreAnimatedMorph>();
        morph1->setDuration(4.0f);
        morph1->addCoreTrack(morphTrack("Other", {{0, 0}, {2, 1}, {3, 1}, {4, 0}}));
        core->addCoreAnimatedMorph(morph0);
        core->addCoreAnimatedMorph(morph1);

        // The targets are added in the order "Bulge", "Other", so weights()[0] is "Bulge" and
        // weights()[1] is "Other".
        auto coreSubmesh = std::make_shared<CalCoreSubmesh>();
        coreSubmesh->reserve(1, 0, 0, 0);
        coreSubmesh->addCoreSubMorphTarget(CalCoreSubMorphTarget::Create("Bulge"));
        coreSubmesh->addCoreSubMorphTarget(CalCoreSubMorphTarget::Create("Other"));
        auto coreMesh = std::make_shared<CalCoreMesh>();
        coreMesh->addCoreSubmesh(coreSubmesh);
        meshes.push_back(CalMesh::FromCore(coreMesh));
        // The mixer keeps a pointer to the fixture's meshes member, which lives as long as the
        // fixture; the model argument is null.
        mixer = older::CalMorphTargetMixer::FromParts(nullptr, core, &meshes);
    }
    void TearDown() override { *GlobalDeltaTimer = saved; }

    // Read back after each update: the mixer writes its results into the submesh's target weights,
    // in target order.
    std::vector<float> weights() { return meshes[0]->getSubmesh(0)->getVectorMorphTargetWeight(); }
    // Evaluates morph 0's "Bulge" keys directly at the given time, bypassing play time and
    // blending.
    float weightAt(float time) {
        return mixer->CalcKeyframeWeight(
            core->getCoreAnimatedMorph(0)->getCoreTrack("Bulge")->getVectorCoreMorphKeyframes(),
            time);
    }

    DeltaTimer saved;
    std::shared_ptr<CalCoreModel> core = std::make_shared<CalCoreModel>();
    std::vector<std::shared_ptr<CalMesh>> meshes;
    std::shared_ptr<older::CalMorphTargetMixer> mixer;
};

// Worked case: time 0.5 lies 0.5 s after key 0 (weight 0) and before key 1 (weight 1); with delta
// 2 the factor is 0.5 / 2 = 0.25, giving weight 0.25, and with delta 0.25 it is 2, giving 2.
TEST_F(OlderMorphMixer, WeightMovesByTheTimeSinceTheKeyOverTheTimersDelta) {
    struct Case {
        float delta, time, weight;
    };
    const Case cases[] = {
        {1.0f, 0.5f, 0.5f},   // one target frame: the factor is the time since the key
        {2.0f, 0.5f, 0.25f},  // two target frames halve it
        {0.25f, 0.5f, 2.0f},  // not clamped to the two keys' weights
        {1.0f, 1.5f, 0.0f},   // the last segment gives 0
        {1.0f, 2.5f, 0.0f},   // after the last key
        {0.0f, 0.5f, 0.0f},   // a frame of no length: the earlier key's weight, not inf or NaN
    };
    for (const Case& c : cases) {
        GlobalDeltaTimer->delta = c.delta;
        const float weight = weightAt(c.time);
        EXPECT_TRUE(std::isfinite(weight));
        EXPECT_FLOAT_EQ(weight, c.weight) << "delta " << c.delta << " time " << c.time;
    }
    // A zero delta must not be divided by: the normal comes back as 0.
    GlobalDeltaTimer->delta = 0.0f;
    EXPECT_EQ(mixer->CalcNormal(0.5f, 0.0f, 1.0f), 0.0f);
    // Negative zero compares equal to zero, and gives 0 as well.
    GlobalDeltaTimer->delta = -0.0f;
    EXPECT_EQ(mixer->CalcNormal(0.5f, 0.0f, 1.0f), 0.0f);

    // The target frame rate takes no part; the normal is logged with the value and the high end.
    GlobalDeltaTimer->delta = 2.0f;
    // targetfps is set to an odd value to show it is not used: (1.5 - 0.5) / delta 2 = 0.5.
    GlobalDeltaTimer->targetfps = 7.0f;
    // Captures the log lines written from here until the capture is destroyed.
    LogCapture log;
    EXPECT_FLOAT_EQ(mixer->CalcNormal(1.5f, 0.5f, 9.0f), 0.5f);
    EXPECT_EQ(log.lines, std::vector<std::string>{"Normal: " + rt::floatToText(1.5f) + " " +
                                                  rt::floatToText(9.0f)});
}

// With steps of 0.75 s the play time goes 0.75, 1.5, then 2.25, which passes the 2 s duration and
// starts over at 0 rather than 0.25, then 0.75 again.
TEST_F(OlderMorphMixer, AlwaysPlaysMorphZeroAndWrapsPastItsDuration) {
    // Without any blend, morph 0 plays from the first update, and the play time starts over
    // once it passes the duration.
    const float expected[] = {0.75f, 1.5f, 0.0f, 0.75f};
    for (float time : expected) {
        mixer->update(0.75f);
        EXPECT_FLOAT_EQ(mixer->getPlayTime(), time);
    }
    EXPECT_FLOAT_EQ(weights()[0], 0.75f);  // "Bulge" at 0.75 s with delta 1
    EXPECT_EQ(weights()[1], 0.0f);         // morph 1's track is never played

    // blend of morph 1 and clear of morph 0 record weights but change nothing played.
    EXPECT_TRUE(mixer->blend(1, 1.0f, 0.5f));
    EXPECT_TRUE(mixer->clear(0, 0.0f));
    EXPECT_EQ(mixer->getEndWeight(1), 1.0f);
    EXPECT_EQ(mixer->getDuration(1), 0.5f);
    // 0.75 + 0.125 = 0.875 s, and with delta 1 "Bulge" weighs 0.875.
    mixer->update(0.125f);
    EXPECT_FLOAT_EQ(mixer->getPlayTime(), 0.875f);
    EXPECT_FLOAT_EQ(weights()[0], 0.875f);
    EXPECT_EQ(weights()[1], 0.0f);

    LogCapture log;
    // Id 2 is past the two animated morphs: refused with a single log line.
    EXPECT_FALSE(mixer->blend(2, 1.0f, 0.0f));
    EXPECT_EQ(log.lines, std::vector<std::string>{"Invalid Morph ID"});
}

// The core model has no animated morphs: each update logs once, and the weight set by hand (0.5)
// survives both updates.
TEST_F(OlderMorphMixer, WithoutAnimatedMorphsEveryUpdateSaysSoAndChangesNoWeight) {
    auto empty = std::make_shared<CalCoreModel>();
    auto bare = older::CalMorphTargetMixer::FromParts(nullptr, empty, &meshes);
    meshes[0]->getSubmesh(0)->setMorphTargetWeight(0, 0.5f);
    LogCapture log;
    bare->update(0.1f);
    bare->update(0.1f);
    EXPECT_EQ(log.lines, std::vector<std::string>(2, "Morph was null"));
    EXPECT_EQ(weights(), (std::vector<float>{0.5f, 0.0f}));
}

// Each EXPECT_EXIT block runs in a fresh process, so the run-once start-up and the pieces chosen
// by CalBuildWith do not leak between the blocks or into other tests. The exit code carries the
// result: 0 only if targetfps and the mixer and physique types are as expected.
TEST(OlderAnimationPieces, TheLibraryStartsTheTimerAt30AndInstancesGetTheOlderMixerAndPhysique) {
    // In a fresh process: the library's start-up is run-once.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            CalBuildWith(older::AnimationPieces());
            CalInit();
            auto core = std::make_shared<CalCoreModel>();
            std::shared_ptr<CalModel> model = CalModel::FromCore(core);
            const bool older_parts =
                dynamic_cast<older::CalMorphTargetMixer*>(model->getMorphTargetMixer().get()) &&
                dynamic_cast<older::CalPhysique*>(model->getPhysique().get());
            std::exit(GlobalDeltaTimer->targetfps == 30.0f && older_parts ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // The current pieces by default.
    EXPECT_EXIT(
        {
            CalInit();
            std::shared_ptr<CalModel> model = CalModel::FromCore(std::make_shared<CalCoreModel>());
            const bool current =
                !dynamic_cast<older::CalMorphTargetMixer*>(model->getMorphTargetMixer().get());
            std::exit(GlobalDeltaTimer->targetfps == 60.0f && current ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// The submesh is reserved with 3 as its first count; the vertex buffer holds 3 entries and the
// normal buffer only 2.
TEST(OlderPhysique, ShortInternalArraysAreReported) {
    auto coreSubmesh = std::make_shared<CalCoreSubmesh>();
    coreSubmesh->reserve(3, 0, 0, 0);
    auto coreMesh = std::make_shared<CalCoreMesh>();
    coreMesh->addCoreSubmesh(coreSubmesh);
    std::shared_ptr<CalMesh> mesh = CalMesh::FromCore(coreMesh);
    const std::shared_ptr<CalSubmesh>& submesh = mesh->getSubmesh(0);

    std::vector<CalVector> vertices(3), normals(2);
    const char* message =
        "internal error: buffer is not large enough to contain all the vertex/normal data";
    {
        LogCapture log;
        auto physique = older::CalPhysique::FromModel(nullptr);
        // Short normals: the older physique returns 0 and logs the message once.
        EXPECT_EQ(physique->calculateVerticesAndNormalsInternal(submesh, vertices, normals), 0);
        EXPECT_EQ(log.lines, std::vector<std::string>{message});
        log.clear();
        normals.resize(3);
        // With normals of 3 entries all three vertices are computed and nothing is logged.
        EXPECT_EQ(physique->calculateVerticesAndNormalsInternal(submesh, vertices, normals), 3);
        EXPECT_TRUE(log.lines.empty());
    }
    {
        LogCapture log;
        normals.resize(2);
        // The current physique also returns 0 for the short buffer, but logs nothing.
        auto current = CalPhysique::FromModel(nullptr);
        EXPECT_EQ(current->calculateVerticesAndNormalsInternal(submesh, vertices, normals), 0);
        EXPECT_TRUE(log.lines.empty());
    }
}

TEST(OlderAnimationReader, EveryKeyframeMustCarryATranslation) {
    // The header and first keyframe are shared; the two documents differ only in whether the
    // second keyframe has a TRANSLATION element.
    const std::string head =
        "<HEADER MAGIC=\"XAF\" VERSION=\"919\"/><ANIMATION DURATION=\"1\" NUMTRACKS=\"1\">"
        "<TRACK BONEID=\"0\" NUMKEYFRAMES=\"2\">"
        "<KEYFRAME TIME=\"0\"><TRANSLATION>1 2 3</TRANSLATION><ROTATION>0 0 0 1</ROTATION>"
        "</KEYFRAME>";
    const std::string tail = "</TRACK></ANIMATION>";
    const std::string complete = head +
                                 "<KEYFRAME TIME=\"1\"><TRANSLATION>4 5 6</TRANSLATION>"
                                 "<ROTATION>0 0 0 1</ROTATION></KEYFRAME>" +
                                 tail;
    const std::string lacking =
        head + "<KEYFRAME TIME=\"1\"><ROTATION>0 0 0 1</ROTATION></KEYFRAME>" + tail;

    std::shared_ptr<CalCoreAnimation> read = older::LoadCoreAnimation(bankOf(complete), nullptr);
    ASSERT_TRUE(read);
    const std::shared_ptr<CalCoreTrack> track = read->getCoreTrack(0);
    ASSERT_TRUE(track);
    ASSERT_EQ(track->getCoreKeyframeCount(), 2);
    // The second key's translation is (4, 5, 6), so y reads 5.
    EXPECT_EQ(track->getCoreKeyframe(1)->getTranslation().y, 5.0f);

    LogCapture log;
    older::XMLCalAnimationLoader reader;
    // The older reader gives up on the whole animation: a null result, not loaded, one log line.
    EXPECT_TRUE(reader.Load(bankOf(lacking)).isNull());
    EXPECT_FALSE(reader.IsLoaded());
    EXPECT_EQ(log.lines, std::vector<std::string>{"No Translation keyframe data"});
    // The current reader takes (0, 0, 0) for it.
    log.clear();
    std::shared_ptr<CalCoreAnimation> current = LoadCoreAnimation(bankOf(lacking), nullptr);
    ASSERT_TRUE(current);
    EXPECT_TRUE(log.lines.empty());
}

class OlderBridge : public ::testing::Test {
protected:
    // The older pieces must be chosen before BridgeInit and the engine reset; TearDown switches
    // back to the current pieces and resets again so later tests get the defaults.
    void SetUp() override {
        // The older bridge model comes with the older animation pieces.
        CalBuildWith(older::AnimationPieces());
        BridgeInit();
        LoaderInit();
        EngineReset();
        saved = *GlobalDeltaTimer;
    }
    void TearDown() override {
        *GlobalDeltaTimer = saved;
        CalBuildWith(CalCurrentPieces());
        EngineReset();
    }

    // The cube as cubemorphview assembles it, without its material (textures need GL).
    static std::shared_ptr<older::CB3DModel> cube() {
        // The skeleton is set first; AddAnim below passes model->Skele to the animation loader.
        auto model = std::make_shared<older::CB3DModel>();
        model->SetSkeleton(LoadCoreSkeleton(characterFile("cube.xsf")));
        model->AddMesh(LoadCoreMesh(characterFile("cube.xmf")));
        model->AddMorphAnim(LoadCoreAnimatedMorph(characterFile("cube.xpf")));
        return model;
    }
    DeltaTimer saved;
};

TEST_F(OlderBridge, NumbersGivenToTheAnimationsAreWeightsOfCycleAndMorphZero) {
    std::shared_ptr<older::CB3DModel> model = cube();
    LogCapture log;
    // Nothing logged here names animation id 0, while the second morph added is logged with id 1,
    // since cube() already added morph 0.
    ASSERT_TRUE(model->AddAnim(LoadCoreAnimation(characterFile("cube.xaf"), model->Skele)));
    ASSERT_TRUE(model->AddMorphAnim(LoadCoreAnimatedMorph(characterFile("cube.xpf"))));
    EXPECT_FALSE(log.contains("ANIM ID: 0"));
    EXPECT_TRUE(log.contains("MORPH ID: 1"));
    EXPECT_EQ(model->Anims[0]->parent.lock().get(), model.get());
    EXPECT_EQ(model->MAnims[1]->parent.lock().get(), model.get());
    model->Build();

    // The argument is a weight, not an id: morph 0's end weight becomes 1 and morph 1's stays 0.
    model->AnimateMorph(1);
    const auto& mixer = model->CModel->getMorphTargetMixer();
    EXPECT_EQ(mixer->getEndWeight(0), 1.0f);
    EXPECT_EQ(mixer->getEndWeight(1), 0.0f);
    // Likewise a weight: one cycle of animation 0 with target weight 2.
    model->Animate(2);
    const auto& cycles = model->CModel->getMixer()->getAnimationCycle();
    ASSERT_EQ(cycles.size(), 1u);
    EXPECT_EQ(cycles[0]->getCoreAnimation(), model->CoreModel->getCoreAnimation(0));
    EXPECT_EQ(cycles[0]->getTargetWeight(), 2.0f);
}

TEST_F(OlderBridge, UpdateBeforeBuildIsRefusedAndTheMorphPlaysFromTheFirstFrame) {
    auto model = std::make_shared<older::CB3DModel>();
    // A model that was never built refuses Update with -1; Animate and AnimateMorph on it return
    // without failing.
    EXPECT_EQ(model->Update(0.1f), -1);
    model->Animate(1);
    model->AnimateMorph(1);

    model = cube();
    EXPECT_EQ(model->Update(0.1f), -1);
    model->Build();
    // No AnimateMorph: the older mixer plays morph 0 all the same.
    GlobalDeltaTimer->delta = 1.0f;
    // delta 1 keeps the morph timing as in the mixer tests; the coordinates after a zero-length
    // update serve as the rest shape.
    ASSERT_EQ(model->Update(0.0f), 0);
    const std::vector<float> rest = model->Meshes[0]->surf[0]->vert_coords;
    for (int i = 0; i < 10; ++i) ASSERT_EQ(model->Update(0.1f), 0);
    // A reference to the live coordinates, compared with the copy taken before the ten updates of
    // 0.1 s.
    const std::vector<float>& swollen = model->Meshes[0]->surf[0]->vert_coords;
    ASSERT_EQ(swollen.size(), rest.size());
    EXPECT_NE(swollen, rest);
    for (float v : swollen) ASSERT_TRUE(std::isfinite(v));
}

TEST_F(OlderBridge, MaterialsAreFoundAfterwardsAndCarryNoName) {
    std::shared_ptr<older::CB3DModel> model = cube();
    // The cube's submesh names material 0: a placeholder with the empty name.
    ASSERT_EQ(model->Materials.size(), 1u);
    EXPECT_EQ(model->Materials[0]->name, "");
    EXPECT_EQ(model->Materials[0]->isloaded, 0);

    std::shared_ptr<CalCoreMaterial> cmat = LoadCoreMaterial(characterFile("cube.xrf"));
    ASSERT_TRUE(cmat);
    ASSERT_EQ(cmat->getMapCount(), 1);
    LogCapture log;
    EXPECT_EQ(model->AddMaterial(cmat, 0), 0);
    // Id 3 adds one new entry rather than filling slots up to index 3, so Materials grows from 1
    // to 2, and GetMaterial looks it up by id.
    EXPECT_EQ(model->AddMaterial(cmat, 3), 0);  // made here, and still 0
    ASSERT_EQ(model->Materials.size(), 2u);
    std::shared_ptr<older::CB3DMaterial> material = model->GetMaterial(0);
    ASSERT_EQ(material, model->Materials[0]);
    EXPECT_EQ(material->Cmat, cmat);
    EXPECT_EQ(material->isloaded, 1);
    EXPECT_EQ(model->GetMaterial(3)->name, "");
    ASSERT_EQ(material->maps.size(), 1u);
    // The single map of cube.xrf becomes texture id 0 named "cube".
    const older::CB3DTexture& texture = *material->maps[0];
    EXPECT_EQ(texture.id, 0);
    EXPECT_EQ(texture.name, "cube");
    // Without a window no texture loads; the map is recorded all the same, and AddMap says so.
    EXPECT_FALSE(texture.tex);
    EXPECT_TRUE(log.contains("Created Material: 0"));
    EXPECT_TRUE(log.contains("Fetch: cube.png"));
    // Counts log lines starting with "added: " and ending in " id: 0"; each of the two AddMaterial
    // calls adds map 0, so two are expected.
    int added = 0;
    for (const std::string& line : log.lines)
        if (line.rfind("added: ", 0) == 0 && line.size() > 13 &&
            line.compare(line.size() - 6, 6, " id: 0") == 0)
            ++added;
    EXPECT_EQ(added, 2);
}

}  // namespace
