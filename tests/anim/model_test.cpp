#include "anim/model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "anim/bone.h"
#include "anim/core_animated_morph.h"
#include "anim/core_animation.h"
#include "anim/core_keyframe.h"
#include "anim/core_morph_track.h"
#include "anim/core_track.h"
#include "anim/delta_timer.h"
#include "anim/mesh.h"
#include "anim/mixer.h"
#include "anim/morph_target_mixer.h"
#include "anim/physique.h"
#include "anim/renderer.h"
#include "anim/skeleton.h"
#include "anim/spring_system.h"
#include "anim/submesh.h"
#include "character_builder.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::kPoison;
using testing_support::LogCapture;
using testing_support::NearXyz;

std::shared_ptr<CalCoreMesh> oneVertexMesh(float x) {
    character::SubmeshDesc desc;
    desc.vertices = {{{x, 0, 0}, {0, 0, 1}, character::on(0)}};
    return character::makeMesh({character::makeSubmesh(desc)});
}

TEST(Model, FromCoreMakesEveryPartForTheModel) {
    auto core = character::makeCoreModel(character::makeSkeleton({{"root", -1, {}, {}}}), {});
    core->addCoreAnimation(std::make_shared<CalCoreAnimation>());
    auto model = core->makemodel();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->getCoreModel(), core);
    ASSERT_NE(model->getSkeleton(), nullptr);
    EXPECT_EQ(model->getSkeleton()->getBoneCount(), 1);
    ASSERT_NE(model->getMixer(), nullptr);
    EXPECT_EQ(model->getMixer()->getCalModel(), model);
    EXPECT_EQ(model->getMixer()->getAnimationVector().size(), 1u);  // sized from the core now
    EXPECT_NE(model->getMorphTargetMixer(), nullptr);
    EXPECT_NE(model->getPhysique(), nullptr);
    EXPECT_NE(model->getSpringSystem(), nullptr);
    EXPECT_NE(model->getRenderer(), nullptr);
    EXPECT_TRUE(model->getVectorMesh().empty());
    EXPECT_EQ(model->getUserData(), nullptr);
    EXPECT_EQ(CalModel::FromCore(nullptr), nullptr);
}

TEST(Model, AttachDetachAndGetMesh) {
    auto core = character::makeCoreModel(character::makeSkeleton({{"root", -1, {}, {}}}),
                                         {oneVertexMesh(0), oneVertexMesh(1), oneVertexMesh(2)});
    auto model = core->makemodel();
    LogCapture log;
    EXPECT_TRUE(model->attachMesh(0));
    EXPECT_TRUE(model->attachMesh(0));  // already attached: nothing changes
    EXPECT_EQ(model->getVectorMesh().size(), 1u);
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(model->getMesh(0), model->getVectorMesh()[0]);
    EXPECT_EQ(model->getMesh(0)->getCoreMesh(), core->getCoreMesh(0));
    EXPECT_EQ(model->getMesh(1), nullptr);  // valid but not attached: no message
    EXPECT_TRUE(log.lines.empty());

    EXPECT_FALSE(model->attachMesh(-1));
    EXPECT_FALSE(model->attachMesh(3));
    EXPECT_EQ(log.lines, (std::vector<std::string>{"Invalid Mesh ID 8===D -o -o",
                                                   "Invalid Mesh ID 8===D -o -o"}));
    log.clear();
    EXPECT_EQ(model->getMesh(3), nullptr);
    EXPECT_TRUE(log.contains("Invalid Mesh ID"));

    model->attachMesh(2);
    model->attachMesh(1);
    auto second = model->getMesh(2), third = model->getMesh(1);
    EXPECT_TRUE(model->detachMesh(0));
    EXPECT_EQ(model->getVectorMesh(), (std::vector<std::shared_ptr<CalMesh>>{second, third}));
    EXPECT_FALSE(model->detachMesh(0));  // not attached any more: the list stays
    EXPECT_EQ(model->getVectorMesh().size(), 2u);
    log.clear();
    EXPECT_FALSE(model->detachMesh(7));
    EXPECT_TRUE(log.contains("Invalid Mesh (_o_Y_o_)"));

    // An emptied core mesh slot cannot be attached.
    core->unloadCoreMeshbyID(0);
    log.clear();
    EXPECT_FALSE(model->attachMesh(0));
    EXPECT_TRUE(log.contains("Invalid Mesh ID 8===D -o -o"));
    EXPECT_EQ(model->getVectorMesh().size(), 2u);
}

TEST(Model, MixerAccess) {
    auto core = character::makeCoreModel(character::makeSkeleton({{"root", -1, {}, {}}}), {});
    auto model = core->makemodel();
    auto mixer = model->getMixer();
    ASSERT_NE(mixer, nullptr);
    EXPECT_EQ(model->getAbstractMixer(), mixer);

    LogCapture log;
    model->setAbstractMixer(std::make_shared<CalAbstractMixer>());
    EXPECT_EQ(model->getMixer(), nullptr);
    EXPECT_EQ(model->getAbstractMixer(), nullptr);
    EXPECT_TRUE(log.lines.empty());
    model->update(0.1f);  // without a mixer the pose is left alone
    EXPECT_TRUE(log.lines.empty());

    model->setAbstractMixer(mixer);
    EXPECT_EQ(model->getMixer(), mixer);
    auto data = std::make_shared<int>(3);
    model->setUserData(data);
    EXPECT_EQ(model->getUserData(), data);
}

TEST(Model, BoundingBoxAroundThePose) {
    // Three root bones at x = -1, 3 and 1; bone 0's vertex lies at x = 5.
    auto skeleton = character::makeSkeleton(
        {{"a", -1, {-1, 0, 0}, {}}, {"b", -1, {3, 2, 0}, {}}, {"c", -1, {1, -4, 6}, {}}});
    auto core = character::makeCoreModel(skeleton, {oneVertexMesh(5)});
    skeleton->calculateBoundingBoxes(core);
    auto model = core->makemodel();
    model->update(0.0f);

    CalBoundingBox& box = model->getBoundingBox(false);
    EXPECT_EQ(&box, &model->getBoundingBox(false));
    // The box is where every plane's eval is >= 0: x from -1 to 3, y from -4 to 2, z 0 to 6.
    EXPECT_FLOAT_EQ(box.plane[0].d, 1);
    EXPECT_FLOAT_EQ(box.plane[1].d, 3);
    EXPECT_FLOAT_EQ(box.plane[2].d, 4);
    EXPECT_FLOAT_EQ(box.plane[3].d, 2);
    EXPECT_FLOAT_EQ(box.plane[4].d, 0);
    EXPECT_FLOAT_EQ(box.plane[5].d, 6);

    // With precision the bones' own boxes count: bone 0's box is its vertex at (5, 0, 0) in
    // place of its joint; bones 1 and 2 (no vertex above 0.5) sit at their translations.
    model->getBoundingBox(true);
    EXPECT_FLOAT_EQ(box.plane[0].d, -1);
    EXPECT_FLOAT_EQ(box.plane[1].d, 5);

    // Recomputed from scratch each time: a smaller pose gives a smaller box.
    model->getSkeleton()->getBone(1)->setTranslation(CalVector{0, 0, 0});
    model->getSkeleton()->calculateState();
    model->getBoundingBox(false);
    EXPECT_FLOAT_EQ(box.plane[1].d, 1);
}

// A tiny character: a forearm bone bent by a cycle, a morph animation lifting the forearm's
// vertices, and a three-point cape hanging from the forearm, stepped with a fixed frame.
// Tells which model each call came with.
class ModelWitness : public CalAnimationCallback {
public:
    void AnimationUpdate(float, CalModel* model, const std::shared_ptr<void>& data) override {
        models.push_back(model);
        if (data) ++withData;
    }
    std::vector<CalModel*> models;
    int withData = 0;
};

// Parts handed out by an instance and kept after the instance is dropped stay usable: they
// find their model gone and answer as parts of no model, without reading freed memory.
TEST(Model, PartsKeptAfterTheModelIsGoneAnswerAsPartsOfNoModel) {
    character::SubmeshDesc body;
    body.vertices = {{{1, 2, 3}, {0, 0, 1}, character::on(0)}};
    character::SubmeshDesc cape;
    cape.vertices = {{{0, 0, 0}, {0, 0, 1}, character::on(0), 0.0f},
                     {{0, -1, 0}, {0, 0, 1}, character::on(0), 1.0f}};
    cape.springs = {CalSpring{{0, 1}, 0.0f, 1.0f}};
    auto bodySubmesh = character::makeSubmesh(body);
    bodySubmesh->addCoreSubMorphTarget(character::makeMorphTarget("smile", {{true, {}, {}}}));
    auto core = character::makeCoreModel(
        character::makeSkeleton({{"root", -1, {}, {}}}),
        {character::makeMesh({bodySubmesh, character::makeSubmesh(cape)})});
    auto clip = std::make_shared<CalCoreAnimation>();
    clip->setDuration(1.0f);
    auto witness = std::make_shared<ModelWitness>();
    clip->registerCallback(witness, 0.0f);
    core->addCoreAnimation(clip);

    auto model = core->makemodel();
    model->setUserData(std::make_shared<int>(1));
    ASSERT_TRUE(model->attachMesh(0));
    auto renderer = model->getRenderer();
    ASSERT_TRUE(renderer->beginRendering());
    auto mesh = model->getMesh(0);
    auto submesh = mesh->getSubmesh(0);
    auto mixer = model->getMixer();
    auto morphMixer = model->getMorphTargetMixer();
    auto physique = model->getPhysique();
    auto springs = model->getSpringSystem();
    ASSERT_TRUE(mixer->blendCycle(0, 1.0f, 0.0f));
    mixer->updateAnimation(0.1f);
    EXPECT_EQ(witness->models.back(), model.get());
    const int toldWithData = witness->withData;
    EXPECT_GT(toldWithData, 0);
    model.reset();

    EXPECT_EQ(renderer->getMeshCount(), 0);
    EXPECT_FALSE(renderer->beginRendering());
    EXPECT_FALSE(renderer->selectMeshSubmesh(0, 0));
    EXPECT_EQ(renderer->getSubmeshCount(0), 0);
    // The selection is still held, but there is no instance left to deform it.
    std::vector<float> b(8, kPoison);
    EXPECT_EQ(renderer->getVertices(b), 0);
    EXPECT_EQ(renderer->getVerticesAndNormals(b), 0);
    EXPECT_EQ(renderer->getVerticesNormalsAndTexCoords(b, 1), 0);
    EXPECT_EQ(b, std::vector<float>(8, kPoison));
    renderer->getDiffuseColor(b);
    EXPECT_EQ(b[0], 192.0f);
    renderer->setNormalization(false);
    EXPECT_TRUE(physique->getNormalization());

    EXPECT_EQ(mesh->getModel(), nullptr);
    mesh->setMaterialSet(0);
    morphMixer->ApplyWeightToMorphMesh("smile", 1.0f);
    EXPECT_EQ(submesh->getMorphTargetWeight(0), 0.0f);
    morphMixer->update(0.1f);

    // The mixer goes on with its own animations; callbacks are told of no model.
    EXPECT_EQ(mixer->getCalModel(), nullptr);
    ASSERT_TRUE(mixer->blendCycle(0, 0.5f, 0.0f));
    mixer->updateAnimation(0.1f);
    mixer->updateSkeleton();
    EXPECT_EQ(witness->models.back(), nullptr);
    EXPECT_EQ(witness->withData, toldWithData);

    physique->update();
    springs->update(0.1f);
    springs->setCollisionDetection(true);
    springs->update(0.1f);
}

TEST(Model, TinyCharacterEndToEnd) {
    const float kHalf = 0.70710678f;
    const CalQuaternion bent{0.0f, 0.0f, kHalf, kHalf};  // (x, y, z) -> (y, -x, z)
    auto skeleton = character::makeSkeleton({{"upper", -1, {}, {}}, {"fore", 0, {1, 0, 0}, {}}});

    character::SubmeshDesc body;
    body.vertices = {{{2, 0, 0}, {0, 1, 0}, character::on(1)}};
    body.textureSets = {{{0.5f, 0.5f}}};
    character::SubmeshDesc cape;
    cape.vertices = {{{2, 0, 0}, {0, 0, 1}, character::on(1), 0.0f},
                     {{2, -1, 0}, {0, 0, 1}, character::on(1), 1.0f},
                     {{2, -2, 0}, {0, 0, 1}, character::on(1), 1.0f}};
    cape.textureSets = {{{0, 0}, {0, 0.5f}, {0, 1}}};
    cape.springs = {CalSpring{{0, 1}, 0.0f, 1.0f}, CalSpring{{1, 2}, 0.0f, 1.0f}};
    auto bodySubmesh = character::makeSubmesh(body);
    auto capeSubmesh = character::makeSubmesh(cape);
    bodySubmesh->addCoreSubMorphTarget(
        character::makeMorphTarget("bulge", {{true, {2, 0, 4}, {0, 1, 0}}}));
    capeSubmesh->addCoreSubMorphTarget(character::makeMorphTarget(
        "bulge", {{true, {2, 0, 4}, {0, 0, 1}}, {false, {}, {}}, {false, {}, {}}}));
    auto core =
        character::makeCoreModel(skeleton, {character::makeMesh({bodySubmesh, capeSubmesh})});

    // The cycle holds the forearm bent at every time.
    auto cycle = std::make_shared<CalCoreAnimation>();
    cycle->setDuration(1.0f);
    auto track = std::make_shared<CalCoreTrack>();
    track->setCoreBoneId(1);
    track->addCoreKeyframe(CalCoreKeyframe::FromData(0.0f, CalVector{1, 0, 0}, bent));
    track->addCoreKeyframe(CalCoreKeyframe::FromData(1.0f, CalVector{1, 0, 0}, bent));
    cycle->addCoreTrack(track);
    core->addCoreAnimation(cycle);
    // The morph rises over the frame's length in its first second, then holds at 1.
    auto morph = std::make_shared<CalCoreAnimatedMorph>();
    morph->setDuration(3.0f);
    auto bulge = CalCoreMorphTrack::Build("bulge");
    const float keys[4][2] = {{0, 0}, {1, 1}, {2, 1}, {3, 0}};
    for (const auto& k : keys) {
        auto key = std::make_shared<CalCoreMorphKeyframe>();
        key->setTime(k[0]);
        key->setWeight(k[1]);
        bulge->addCoreMorphKeyframe(key);
    }
    morph->addCoreTrack(bulge);
    core->addCoreAnimatedMorph(morph);

    auto model = core->makemodel();
    ASSERT_TRUE(model->attachMesh(0));
    ASSERT_TRUE(model->getMixer()->blendCycle(0, 1.0f, 0.0f));
    ASSERT_TRUE(model->getMorphTargetMixer()->blend(0, 1.0f, 0.0f));
    CalInit();
    GlobalDeltaTimer->targetfps = 30.0f;
    GlobalDeltaTimer->delta = 3.0f;  // the last frame lasted 0.1 s

    auto bodyInstance = model->getMesh(0)->getSubmesh(0);
    auto capeInstance = model->getMesh(0)->getSubmesh(1);
    // First step: the cycle reaches full weight, the morph weight becomes 0.1 s x 1, and the
    // physique runs after both, so the cape's pinned point shows both in this same step:
    // 0.9 (2, 0, 0) + 0.1 (2, 0, 4) = (2, 0, 0.4), bent to (0, -2, 0.4) + (1, 1, 0).
    model->update(0.1f);
    EXPECT_NEAR(capeInstance->getMorphTargetWeight(0), 0.1, 1e-6);
    EXPECT_TRUE(NearXyz(capeInstance->getVectorVertex()[0], 1, -1, 0.4));
    // The free points start from their rest places (the store holds the core positions), fall
    // 0.981 and drift 0.005 back, then two relaxation passes pull the chain toward the pin.
    {
        struct P {
            double x, y, z;
        };
        P pin{1, -1, 0.4}, a{2, -1.981, -0.005}, b{2, -2.981, -0.005};
        for (int pass = 0; pass < 2; ++pass) {
            P d{a.x - pin.x, a.y - pin.y, a.z - pin.z};
            double l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            a = P{pin.x + d.x / l, pin.y + d.y / l, pin.z + d.z / l};  // the free end moves
            d = P{b.x - a.x, b.y - a.y, b.z - a.z};
            l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            const double f = (l - 1) / l / 2;  // both ends free: half each
            a = P{a.x + d.x * f, a.y + d.y * f, a.z + d.z * f};
            b = P{b.x - d.x * f, b.y - d.y * f, b.z - d.z * f};
        }
        EXPECT_TRUE(NearXyz(capeInstance->getVectorVertex()[1], a.x, a.y, a.z, 1e-4));
        EXPECT_TRUE(NearXyz(capeInstance->getVectorVertex()[2], b.x, b.y, b.z, 1e-4));
    }

    for (int step = 1; step < 15; ++step) model->update(0.1f);
    // Play time 1.5 s: the morph holds at weight 1, so the body vertex is the blend vertex
    // (2, 0, 4) bent by the forearm: (0, -2, 4) + (1, 1, 0).
    EXPECT_FLOAT_EQ(bodyInstance->getMorphTargetWeight(0), 1.0f);
    CalRenderer& renderer = *model->getRenderer();
    ASSERT_TRUE(renderer.beginRendering());
    std::vector<float> v(3, kPoison), n(3, kPoison);
    EXPECT_EQ(renderer.getVertices(v), 1);
    EXPECT_EQ(renderer.getNormals(n), 1);
    EXPECT_TRUE(NearXyz(CalVector{v[0], v[1], v[2]}, 1, -1, 4));
    EXPECT_TRUE(NearXyz(CalVector{n[0], n[1], n[2]}, 1, 0, 0));

    ASSERT_TRUE(renderer.selectMeshSubmesh(0, 1));
    std::vector<float> all(3 * 8, kPoison);
    EXPECT_EQ(renderer.getVerticesNormalsAndTexCoords(all, 1), 3);
    for (float f : all) EXPECT_TRUE(std::isfinite(f)) << f;
    const CalVector pinned{all[0], all[1], all[2]};
    const CalVector first{all[8], all[9], all[10]};
    const CalVector last{all[16], all[17], all[18]};
    EXPECT_TRUE(NearXyz(pinned, 1, -1, 4));
    // The cape hangs below the pin.
    EXPECT_LT(first.y, pinned.y);
    EXPECT_LT(last.y, first.y);
    EXPECT_EQ(std::vector<float>(all.begin() + 22, all.end()), (std::vector<float>{0, 1}));
}

}  // namespace
