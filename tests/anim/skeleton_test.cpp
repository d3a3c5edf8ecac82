#include "anim/skeleton.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "anim/core_model.h"
#include "tests/anim/instance_fixtures.h"
#include "tests/support/test_support.h"

namespace {

using instance_fixtures::makeSkeleton;
using testing_support::kPoison;
using testing_support::NearXyz;
using testing_support::NearXyzw;

const float kHalf = std::sqrt(0.5f);
// Turns (1, 0, 0) into (0, -1, 0) and (0, 1, 0) into (1, 0, 0) in the library's convention.
const CalQuaternion kQuarterZ{0.0f, 0.0f, kHalf, kHalf};

// A chain A -> B -> C: A at (1, 2, 3), B one unit along x from A, C one unit along y from B.
std::shared_ptr<CalCoreSkeleton> chain() {
    return makeSkeleton({{-1, {1, 2, 3}}, {0, {1, 0, 0}}, {1, {0, 1, 0}}});
}

TEST(Skeleton, UntouchedBonesTakeTheRestPoseAndSkinWithTheIdentity) {
    auto skeleton = CalSkeleton::FromCore(chain());
    ASSERT_EQ(skeleton->getBoneCount(), 3);
    skeleton->clearState();
    skeleton->lockState();
    skeleton->calculateState();
    const double expected[3][3] = {{1, 2, 3}, {2, 2, 3}, {2, 3, 3}};
    for (int i = 0; i < 3; ++i) {
        CalBone& bone = *skeleton->getBone(i);
        EXPECT_TRUE(
            NearXyz(bone.getTranslationAbsolute(), expected[i][0], expected[i][1], expected[i][2]));
        EXPECT_TRUE(NearXyz(bone.getTranslationBoneSpace(), 0, 0, 0));
        EXPECT_TRUE(NearXyzw(bone.getRotationBoneSpace(), 0, 0, 0, 1));
        const CalMatrix& m = bone.getTransformMatrix();
        EXPECT_FLOAT_EQ(m.dxdx, 1.0f);
        EXPECT_FLOAT_EQ(m.dydy, 1.0f);
        EXPECT_FLOAT_EQ(m.dzdz, 1.0f);
    }
}

TEST(Skeleton, ChildFollowsItsPosedParent) {
    auto skeleton = CalSkeleton::FromCore(chain());
    skeleton->clearState();
    // Only the root is animated: turned a quarter about z and moved to (1, 2, 3).
    skeleton->getBone(0)->blendState(1.0f, CalVector{1, 2, 3}, kQuarterZ);
    skeleton->lockState();
    skeleton->calculateState();

    CalBone& a = *skeleton->getBone(0);
    CalBone& b = *skeleton->getBone(1);
    CalBone& c = *skeleton->getBone(2);
    EXPECT_TRUE(NearXyz(a.getTranslationAbsolute(), 1, 2, 3));
    // B: (1, 0, 0) turned by A's rotation is (0, -1, 0), plus A's position.
    EXPECT_TRUE(NearXyz(b.getTranslationAbsolute(), 1, 1, 3));
    EXPECT_TRUE(NearXyzw(b.getRotationAbsolute(), 0, 0, kHalf, kHalf));
    // C: (0, 1, 0) turned by B's rotation is (1, 0, 0), plus B's position.
    EXPECT_TRUE(NearXyz(c.getTranslationAbsolute(), 2, 1, 3));

    // Skinning carries B's rest position (2, 2, 3) to its posed position (1, 1, 3).
    CalVector restOfB{2, 2, 3};
    restOfB.multMatrixLocal(b.getTransformMatrix());
    restOfB.addLocal(b.getTranslationBoneSpace());
    EXPECT_TRUE(NearXyz(restOfB, 1, 1, 3));
    EXPECT_TRUE(NearXyz(b.getTranslationBoneSpace(), -1, 3, 0));
}

TEST(Bone, BlendAndLockLayers) {
    struct Layer {
        std::vector<std::pair<float, float>> blends;  // (weight, x)
    };
    struct Case {
        const char* what;
        std::vector<Layer> layers;
        float x;            // relative translation after calculateState
        float accumulated;  // weight locked
    };
    const Case cases[] = {
        {"two equal states in one layer give the midpoint", {{{{1, 0}, {1, 10}}}}, 5, 1},
        {"weights 1 and 3 give a quarter of the way", {{{{1, 0}, {3, 8}}}}, 6, 1},
        {"a later layer fills what is left: 0.7 then 0.6 (clamped to 0.3)",
         {{{{0.7f, 0}}}, {{{0.6f, 10}}}},
         3,
         1},
        {"a full first layer leaves nothing to the next", {{{{1, 0}}}, {{{1, 10}}}}, 0, 1},
        {"a layer of weight 0 changes nothing", {{{{0.5f, 4}}}, {{{0, 10}}}}, 4, 0.5f},
        {"a partial weight does not mix in the rest pose", {{{{0.5f, 10}}}}, 10, 0.5f},
        {"nothing blended: the rest pose", {}, 7, 0},
    };
    auto core = makeSkeleton({{-1, {7, 0, 0}}});
    for (const auto& c : cases) {
        auto skeleton = CalSkeleton::FromCore(core);
        CalBone& bone = *skeleton->getBone(0);
        skeleton->clearState();
        for (const auto& layer : c.layers) {
            for (auto [weight, x] : layer.blends)
                bone.blendState(weight, CalVector{x, 0, 0}, CalQuaternion{});
            skeleton->lockState();
            EXPECT_EQ(bone.getAccumulatedWeightAbsolute(), 0.0f) << c.what;
        }
        skeleton->calculateState();
        EXPECT_NEAR(bone.getTranslation().x, c.x, 1e-5) << c.what;
        EXPECT_NEAR(bone.getAccumulatedWeight(), c.accumulated, 1e-6) << c.what;
    }
}

TEST(Bone, SetCoreStateAndDirectStatesCarryFullWeight) {
    auto skeleton = CalSkeleton::FromCore(chain());
    CalBone& root = *skeleton->getBone(0);
    skeleton->clearState();
    root.setTranslation(CalVector{5, 5, 5});
    EXPECT_EQ(root.getAccumulatedWeight(), 1.0f);
    root.SetRotation(kQuarterZ);
    root.calculateState();  // recurses into the children
    EXPECT_TRUE(NearXyz(skeleton->getBone(1)->getTranslationAbsolute(), 5, 4, 5));

    skeleton->getBone(1)->setTranslation(CalVector{0, 0, 9});
    root.setCoreStateRecursive();  // the whole chain back to rest
    EXPECT_TRUE(NearXyz(skeleton->getBone(1)->getTranslationAbsolute(), 2, 2, 3));
    EXPECT_TRUE(NearXyz(skeleton->getBone(2)->getTranslationAbsolute(), 2, 3, 3));
    root.setTranslation(CalVector{0, 0, 0});
    skeleton->getBone(1)->setTranslation(CalVector{0, 0, 9});
    root.setCoreState();  // the root back to rest; the child keeps its own state
    EXPECT_TRUE(NearXyz(skeleton->getBone(1)->getTranslationAbsolute(), 1, 2, 12));
}

TEST(Skeleton, PointsLinesAndTheBoneBox) {
    // One root with two children.
    auto skeleton =
        CalSkeleton::FromCore(makeSkeleton({{-1, {0, 0, 0}}, {0, {-1, 2, 0}}, {0, {3, 0, -4}}}));
    skeleton->calculateState();

    std::vector<float> points(10, kPoison);
    EXPECT_EQ(skeleton->getBonePoints(points), 3);
    EXPECT_EQ(points, (std::vector<float>{0, 0, 0, -1, 2, 0, 3, 0, -4, kPoison}));
    std::vector<float> lines(13, kPoison);
    EXPECT_EQ(skeleton->getBoneLines(lines), 2);
    EXPECT_EQ(lines, (std::vector<float>{0, 0, 0, -1, 2, 0, 0, 0, 0, 3, 0, -4, kPoison}));
    std::vector<float> shortLines(8, kPoison);  // room for one line only
    EXPECT_EQ(skeleton->getBoneLinesStatic(shortLines), 2);
    EXPECT_EQ(shortLines, (std::vector<float>{0, 0, 0, -1, 2, 0, kPoison, kPoison}));

    CalVector min{9, 9, 9}, max{9, 9, 9};
    CalMinMax box = skeleton->getBoneBoundingBox(&min, &max);
    EXPECT_TRUE(NearXyz(min, -1, 0, -4));
    EXPECT_TRUE(NearXyz(max, 3, 2, 0));
    EXPECT_TRUE(NearXyz(box.Minimum, -1, 0, -4));
    EXPECT_TRUE(NearXyz(box.Maximum, 3, 2, 0));

    auto single = CalSkeleton::FromCore(makeSkeleton({{-1, {1, 2, 3}}}));
    single->calculateState();
    CalMinMax one = single->getBoneBoundingBox();
    EXPECT_TRUE(NearXyz(one.Minimum, 1, 2, 3));
    EXPECT_TRUE(NearXyz(one.Maximum, 1, 2, 3));

    auto none = CalSkeleton::FromCore(std::make_shared<CalCoreSkeleton>());
    CalVector keepMin{1, 1, 1}, keepMax{2, 2, 2};
    none->getBoneBoundingBox(&keepMin, &keepMax);
    EXPECT_TRUE(NearXyz(keepMin, 1, 1, 1));
    EXPECT_TRUE(NearXyz(keepMax, 2, 2, 2));
}

TEST(Skeleton, BoneBoxesFollowThePoseOncePerPose) {
    auto core = chain();
    CalCoreModel noMeshes;
    core->calculateBoundingBoxes(&noMeshes);  // every box collapses onto its relative translation
    auto skeleton = CalSkeleton::FromCore(core);
    skeleton->clearState();
    skeleton->getBone(0)->blendState(1.0f, CalVector{1, 2, 3}, kQuarterZ);
    skeleton->lockState();
    skeleton->calculateState();
    skeleton->calculateBoundingBoxes();
    ASSERT_TRUE(skeleton->isBoundingBoxesComputed());

    CalBone& b = *skeleton->getBone(1);
    // B's box points are its relative translation (1, 0, 0) carried into the pose, and its
    // plane normals are the axes turned by the pose.
    CalVector point{1, 0, 0};
    point.multMatrixLocal(b.getTransformMatrix());
    point.addLocal(b.getTranslationBoneSpace());
    for (const CalPlane& plane : b.getBoundingBox().plane) EXPECT_NEAR(plane.eval(point), 0, 1e-5);
    EXPECT_TRUE(NearXyz(CalVector{b.getBoundingBox().plane[0].a, b.getBoundingBox().plane[0].b,
                                  b.getBoundingBox().plane[0].c},
                        0, -1, 0));

    // A second call without a new pose computes nothing.
    b.getBoundingBox().plane[0].d = 42.0f;
    skeleton->calculateBoundingBoxes();
    EXPECT_EQ(b.getBoundingBox().plane[0].d, 42.0f);
    skeleton->calculateState();
    EXPECT_FALSE(skeleton->isBoundingBoxesComputed());
    skeleton->calculateBoundingBoxes();
    EXPECT_NE(b.getBoundingBox().plane[0].d, 42.0f);
}

TEST(Skeleton, HostileHierarchiesNeitherLoopNorLeaveTheBones) {
    auto core = makeSkeleton({{-1, {1, 0, 0}}, {0, {1, 0, 0}}, {1, {1, 0, 0}}});
    auto& bones = core->getVectorCoreBone();
    bones[2]->addChildId(0);   // a loop back to the root
    bones[2]->addChildId(2);   // a bone its own child
    bones[1]->addChildId(77);  // no such bone
    bones[0]->addChildId(-3);
    bones[1]->setParentId(55);  // no such parent: posed as a root
    auto skeleton = CalSkeleton::FromCore(core);
    skeleton->clearState();
    skeleton->lockState();
    skeleton->calculateState();
    EXPECT_TRUE(NearXyz(skeleton->getBone(1)->getTranslationAbsolute(), 1, 0, 0));
    EXPECT_TRUE(NearXyz(skeleton->getBone(2)->getTranslationAbsolute(), 2, 0, 0));
    skeleton->getBone(0)->calculateState();  // the recursive form stops as well
    skeleton->getBone(0)->setCoreStateRecursive();
    EXPECT_EQ(skeleton->getBone(77), nullptr);
    EXPECT_EQ(skeleton->getBone(-1), nullptr);
    std::vector<float> lines(18, kPoison);
    EXPECT_EQ(skeleton->getBoneLines(lines), 1);  // the bone whose parent is missing draws none
}

TEST(Skeleton, CreateOnlyComplains) {
    auto core = chain();
    testing_support::LogCapture log;
    CalSkeleton skeleton;
    skeleton.Create(core);
    EXPECT_EQ(log.lines, std::vector<std::string>{"Not Implemented Yet..."});
    EXPECT_EQ(skeleton.getBoneCount(), 0);
}

}  // namespace
