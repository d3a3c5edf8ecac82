#include "anim/core_skeleton.h"

#include <gtest/gtest.h>

#include "anim/core_model.h"
#include "tests/support/test_support.h"

using testing_support::LogCapture;
using testing_support::NearXyz;
using testing_support::NearXyzw;

namespace {

constexpr float kS = 0.7071068f;

std::shared_ptr<CalCoreBone> bone(const std::shared_ptr<CalCoreSkeleton>& s, const char* name,
                                  int parent, std::initializer_list<int> children,
                                  CalVector translation = {},
                                  CalQuaternion rotation = CalQuaternion{}) {
    auto b = CalCoreBone::Create(name);
    b->setParentId(parent);
    for (int c : children) b->addChildId(c);
    b->setTranslation(translation);
    b->SetRotation(rotation);
    b->setCoreSkeleton(s);
    return b;
}

}  // namespace

TEST(CalCoreSkeletonTest, AddingBonesIdsRootsAndNames) {
    LogCapture log;
    auto s = std::make_shared<CalCoreSkeleton>();
    EXPECT_EQ(s->addCoreBone(bone(s, "A", -1, {1})), 0);
    EXPECT_EQ(s->addCoreBone(bone(s, "B", 0, {})), 1);
    EXPECT_EQ(s->addCoreBone(bone(s, "C", -1, {})), 2);
    EXPECT_EQ(s->addCoreBone(nullptr), -1);
    EXPECT_EQ(s->getVectorRootCoreBoneId(), (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(log.lines, (std::vector<std::string>{"Bonesize: 0", "Mapsize: 0", "Bonesize: 1",
                                                   "Mapsize: 1", "Bonesize: 2", "Mapsize: 2"}));
    EXPECT_EQ(s->getCoreBoneId("B"), 1);
    EXPECT_EQ(s->getCoreBoneId("X"), -1);
    EXPECT_EQ(s->getCoreBone("C"), s->getVectorCoreBone()[2]);

    log.clear();
    EXPECT_EQ(s->getCoreBonebyID(3), nullptr);
    EXPECT_EQ(s->getCoreBonebyID(-1), nullptr);
    EXPECT_EQ(s->getCoreBone("X"), nullptr);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"Invalid Bone ID: 3", "Invalid Bone ID: -1",
                                                   "Invalid Bone ID: X"}));
    log.clear();
    EXPECT_FALSE(s->mapCoreBoneName(5, "Z"));
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(s->m_mapCoreBoneNames.smap.size(), 3u);
    EXPECT_TRUE(s->mapCoreBoneName(2, "B"));  // mapped twice: the later id wins
    EXPECT_EQ(s->getCoreBoneId("B"), 2);

    const auto b = s->getCoreBonebyID(1);
    EXPECT_EQ(b->getCoreSkeleton(), s);
    EXPECT_EQ(CalCoreBone().getName(), "bone");
    EXPECT_EQ(CalCoreBone().getParentId(), -1);
}

TEST(CalCoreSkeletonTest, PosesAThreeBoneChainComputedByHand) {
    // Root: at (1, 2, 3) turned 90 degrees about z; child one unit along x; grandchild two
    // units along y, turned 90 degrees about x. The library turns v by conj(q) v q, so z90
    // takes (1,0,0) to (0,-1,0) and (0,1,0) to (1,0,0).
    auto s = std::make_shared<CalCoreSkeleton>();
    s->addCoreBone(bone(s, "root", -1, {1}, {1, 2, 3}, {0, 0, kS, kS}));
    s->addCoreBone(bone(s, "child", 0, {2}, {1, 0, 0}));
    s->addCoreBone(bone(s, "grandchild", 1, {}, {0, 2, 0}, {kS, 0, 0, kS}));
    s->calculateState();
    const auto& bones = s->getVectorCoreBone();
    EXPECT_TRUE(NearXyz(bones[0]->getTranslationAbsolute(), 1, 2, 3));
    EXPECT_TRUE(NearXyz(bones[1]->getTranslationAbsolute(), 1, 1, 3));
    EXPECT_TRUE(NearXyzw(bones[1]->getRotationAbsolute(), 0, 0, kS, kS));
    EXPECT_TRUE(NearXyz(bones[2]->getTranslationAbsolute(), 3, 1, 3));
    // x90 (x) z90.
    EXPECT_TRUE(NearXyzw(bones[2]->getRotationAbsolute(), 0.5, -0.5, 0.5, 0.5));

    // A bone's own calculateState poses it and what hangs below it.
    bones[0]->setTranslation({0, 0, 0});
    bones[1]->calculateState();
    EXPECT_TRUE(NearXyz(bones[1]->getTranslationAbsolute(), 1, 1, 3));  // root not redone
    bones[0]->calculateState();
    EXPECT_TRUE(NearXyz(bones[2]->getTranslationAbsolute(), 2, -1, 0));

    s->scale(2);
    EXPECT_TRUE(NearXyz(bones[1]->getTranslation(), 2, 0, 0));
    EXPECT_TRUE(NearXyz(bones[2]->getTranslationAbsolute(), 4, -2, 0));

    // The simple case: identity rotations add up.
    auto t = std::make_shared<CalCoreSkeleton>();
    t->addCoreBone(bone(t, "r", -1, {1}, {1, 2, 3}));
    t->addCoreBone(bone(t, "c", 0, {}, {1, 0, 0}));
    t->calculateState();
    EXPECT_TRUE(NearXyz(t->getVectorCoreBone()[1]->getTranslationAbsolute(), 2, 2, 3));
}

TEST(CalCoreSkeletonTest, HostileHierarchiesAreWalkedOnce) {
    // 0 is the root; 1 and 2 list each other as children (a cycle); 3 hangs under both 1 and
    // 2; 0 also lists ids 9 and -4, which name no bone; 4 names a parent that does not exist.
    LogCapture log;
    auto s = std::make_shared<CalCoreSkeleton>();
    s->addCoreBone(bone(s, "root", -1, {1, 9, -4, 2}, {1, 0, 0}));
    s->addCoreBone(bone(s, "a", 0, {2, 3, 1}, {0, 1, 0}));
    s->addCoreBone(bone(s, "b", 0, {1, 3}, {0, 0, 1}));
    s->addCoreBone(bone(s, "c", 1, {3}, {1, 1, 1}));
    s->addCoreBone(bone(s, "lost", 77, {4}, {5, 5, 5}));
    s->getVectorRootCoreBoneId().push_back(4);  // reached as a start, parent missing
    log.clear();
    s->calculateState();
    EXPECT_TRUE(log.contains("Invalid Bone ID: 9"));
    EXPECT_TRUE(log.contains("Invalid Bone ID: -4"));
    EXPECT_TRUE(log.contains("Invalid Bone ID: 77"));
    const auto& bones = s->getVectorCoreBone();
    EXPECT_TRUE(NearXyz(bones[1]->getTranslationAbsolute(), 1, 1, 0));
    EXPECT_TRUE(NearXyz(bones[2]->getTranslationAbsolute(), 1, 0, 1));
    EXPECT_TRUE(NearXyz(bones[3]->getTranslationAbsolute(), 2, 2, 1));
    EXPECT_TRUE(NearXyz(bones[4]->getTranslationAbsolute(), 5, 5, 5));  // posed as a root

    // Scaling reaches every bone once, whatever lists it twice.
    s->scale(2);
    EXPECT_TRUE(NearXyz(bones[3]->getTranslation(), 2, 2, 2));
    EXPECT_TRUE(NearXyz(bones[3]->getTranslationAbsolute(), 4, 4, 2));
    EXPECT_TRUE(NearXyz(bones[4]->getTranslation(), 10, 10, 10));

    // A bone outside any skeleton is its own root.
    auto loose = CalCoreBone::Create("loose");
    loose->setParentId(3);
    loose->setTranslation({1, 2, 3});
    loose->calculateState();
    EXPECT_TRUE(NearXyz(loose->getTranslationAbsolute(), 1, 2, 3));
    loose->scale(3);
    EXPECT_TRUE(NearXyz(loose->getTranslation(), 3, 6, 9));
}

TEST(CalCoreSkeletonTest, BoundingBoxesFromMainInfluences) {
    auto s = std::make_shared<CalCoreSkeleton>();
    s->addCoreBone(bone(s, "A", -1, {}, {7, 7, 7}));
    s->addCoreBone(bone(s, "B", -1, {}, {4, 5, 6}));
    s->addCoreBone(bone(s, "A", -1, {}, {-3, 0, 0}));  // same name as bone 0
    // Bone 3's bone space is turned; its box must still hold its vertices.
    auto turned = bone(s, "T", -1, {}, {0, 0, 0});
    turned->setRotationBoneSpace({0, 0, 0.38268343f, 0.9238795f});
    s->addCoreBone(turned);

    auto model = std::make_shared<CalCoreModel>();
    model->setCoreSkeleton(s);
    auto makeSubmesh = [](std::vector<std::pair<CalVector, CalInfluence>> vs, int springs) {
        auto sub = std::make_shared<CalCoreSubmesh>();
        EXPECT_TRUE(sub->reserve(static_cast<int>(vs.size()) + 1, 0, 0, springs));
        for (size_t i = 0; i < vs.size(); ++i) {
            CalVertex v = CalVertex::FromVector(vs[i].first);
            v.vectorInfluence.push_back(vs[i].second);
            EXPECT_TRUE(sub->setVertex(static_cast<int>(i), v));
        }
        return sub;  // the last vertex slot stays empty
    };
    auto mesh = std::make_shared<CalCoreMesh>();
    mesh->addCoreSubmesh(makeSubmesh({{{-1, -2, -3}, {0, 1.0f}},
                                      {{1, 2, 3}, {0, 0.75f}},
                                      {{0, 0, 0}, {0, 1.0f}},
                                      {{10, 10, 10}, {0, 0.5f}},  // exactly 0.5: not counted
                                      {{2, 0, 0}, {3, 1.0f}},
                                      {{0, 2, 0}, {3, 1.0f}},
                                      {{-1, -1, 1}, {3, 1.0f}}},
                                     0));
    mesh->addCoreSubmesh(makeSubmesh({{{-50, 50, 50}, {0, 1.0f}}}, 1));  // springs: skipped
    model->addCoreMesh(std::make_shared<CalCoreMesh>());
    model->unloadCoreMeshbyID(0);  // an empty mesh slot is skipped
    model->addCoreMesh(mesh);

    EXPECT_FALSE(s->getVectorCoreBone()[0]->isBoundingBoxPrecomputed());
    s->calculateBoundingBoxes(model);
    const auto& bones = s->getVectorCoreBone();
    for (const auto& b : bones) EXPECT_TRUE(b->isBoundingBoxPrecomputed());

    std::vector<CalVector> corners;
    bones[0]->getBoundingBox().computePoints(corners);
    EXPECT_TRUE(NearXyz(corners[0], -1, -2, -3));
    EXPECT_TRUE(NearXyz(corners[7], 1, 2, 3));
    EXPECT_TRUE(NearXyz(bones[0]->getBoundingData(0), -1, -2, -3));  // fixed the +x plane
    EXPECT_TRUE(NearXyz(bones[0]->getBoundingData(1), 1, 2, 3));

    // No vertex moved mainly by B, nor by the second A: planes through the bone's own
    // translation.
    for (int k = 0; k < 6; ++k) {
        EXPECT_TRUE(NearXyz(bones[1]->getBoundingData(k), 4, 5, 6));
        EXPECT_EQ(bones[1]->getBoundingBox().plane[k].eval({4, 5, 6}), 0.0f);
        EXPECT_TRUE(NearXyz(bones[2]->getBoundingData(k), -3, 0, 0));
    }
    CalVector untouched{9, 9, 9};
    bones[1]->getBoundingData(6, untouched);
    EXPECT_TRUE(NearXyz(untouched, 9, 9, 9));

    // The turned box holds its vertices, each touching at least one plane.
    const CalVector pts[] = {{2, 0, 0}, {0, 2, 0}, {-1, -1, 1}};
    for (const auto& p : pts) {
        bool touches = false;
        for (const auto& plane : bones[3]->getBoundingBox().plane) {
            EXPECT_GE(plane.eval(p), -1e-5f);
            touches = touches || std::fabs(plane.eval(p)) < 1e-5f;
        }
        EXPECT_TRUE(touches);
    }

    // The one-argument form finds the bone's own id, not the first bone of its name.
    bones[2]->calculateBoundingBox(model.get());
    EXPECT_TRUE(NearXyz(bones[2]->getBoundingData(0), -3, 0, 0));
}
