// Core data as a damaged character file could leave it: bad counts, ids outside their arrays,
// cyclic bone lists and empty slots everywhere. Every pass must finish without touching memory
// outside its arrays (the test build runs under the sanitizers) and report through its result
// or the debug log.

#include <gtest/gtest.h>

#include <cmath>

#include "anim/core_model.h"
#include "tests/support/test_support.h"

using testing_support::LogCapture;

TEST(HostileCoreDataTest, DamagedCharacterSurvivesEveryCorePass) {
    LogCapture log;

    // Counts: negative and absurd sizes are refused and change nothing.
    CalCoreSubmesh probe;
    ASSERT_TRUE(probe.reserve(2, 1, 1, 0));
    const int bad[][4] = {{-1, 0, 0, 0},     {0, -1, 0, 0},         {0, 0, -1, 0},
                          {0, 0, 0, -1},     {2000000000, 1, 1, 1}, {1, 100000, 1, 1},
                          {1, 1, 1 << 30, 1}};
    for (const auto& c : bad) EXPECT_FALSE(probe.reserve(c[0], c[1], c[2], c[3]));
    EXPECT_EQ(probe.getVertexCount(), 2);
    EXPECT_EQ(probe.getVectorVectorTextureCoordinate().size(), 1u);
    CalCoreMaterial material;
    EXPECT_FALSE(material.reserve(-5));
    EXPECT_FALSE(CalCoreSubMorphTarget().reserve(-5));
    CalCoreMorphTrack morphTrack;
    morphTrack.reserve(-5);
    EXPECT_EQ(morphTrack.getCoreMorphKeyframeCount(), 0);

    // A skeleton whose child lists cycle, repeat and point outside the bones.
    auto skeleton = std::make_shared<CalCoreSkeleton>();
    const std::vector<std::vector<int>> children = {{1, 1, 2, 1000}, {0, 2}, {1, -7}, {3}};
    const int parents[] = {-1, 0, 1, 12345};
    for (int i = 0; i < 4; ++i) {
        auto b = CalCoreBone::Create("bone");  // every bone has the same name
        b->setParentId(parents[i]);
        for (int c : children[i]) b->addChildId(c);
        b->setCoreSkeleton(skeleton);
        b->setTranslation({1, 0, 0});
        skeleton->addCoreBone(b);
    }
    skeleton->getVectorRootCoreBoneId().push_back(3);
    skeleton->getVectorRootCoreBoneId().push_back(99);

    // A mesh of empty slots, faces and springs naming missing vertices, influences on bones that
    // do not exist.
    auto submesh = std::make_shared<CalCoreSubmesh>();
    ASSERT_TRUE(submesh->reserve(6, 2, 4, 2));
    CalVertex v = CalVertex::FromVector({1, 1, 1}, {0, 0, 1});
    v.vectorInfluence = {{2, 0.9f}, {50, 1.0f}};
    EXPECT_TRUE(submesh->setVertex(0, v));
    v.vectorInfluence = {{-1, 1.0f}};
    EXPECT_FALSE(submesh->setVertex(1, v));
    EXPECT_TRUE(submesh->setTextureCoordinate(0, 0, {0.5f, 0.5f}));
    EXPECT_FALSE(submesh->setFace(0, CalFace::FromCoords(0, 6, 1)));
    EXPECT_TRUE(submesh->setFace(1, CalFace::FromCoords(0, 1, 2)));  // slots 1 and 2 are empty
    EXPECT_FALSE(submesh->setSpring(0, CalSpring::FromCoords(-1, 0, 1, 1)));
    EXPECT_TRUE(submesh->enableTangents(0, true));
    EXPECT_TRUE(submesh->enableTangents(1, true));
    for (const auto& set : submesh->getVectorVectorTangentSpace())
        for (const auto& t : set) EXPECT_FALSE(std::isnan(t.tangent.x));
    auto plain = std::make_shared<CalCoreSubmesh>();
    ASSERT_TRUE(plain->reserve(6, 0, 0, 0));
    EXPECT_TRUE(plain->setVertex(0, CalVertex::FromVector({2, 2, 2})));

    auto mesh = std::make_shared<CalCoreMesh>();
    mesh->addCoreSubmesh(submesh);
    auto other = std::make_shared<CalCoreMesh>();
    other->addCoreSubmesh(plain);
    EXPECT_EQ(mesh->addAsMorphTarget(other), 0);  // empty source vertices give empty slots
    EXPECT_EQ(mesh->addAsMorphTarget(nullptr), -1);

    // The core model with empty slots in every array.
    auto model = std::make_shared<CalCoreModel>();
    model->setCoreSkeleton(skeleton);
    model->addCoreMesh(nullptr);
    model->addCoreMesh(mesh);
    model->addCoreAnimation(nullptr);
    auto animation = std::make_shared<CalCoreAnimation>();
    animation->addCoreTrack(std::make_shared<CalCoreTrack>());  // a track without keys
    model->addCoreAnimation(animation);
    model->addCoreMaterial(nullptr);
    EXPECT_FALSE(model->addMaterialName("m", 9));
    EXPECT_TRUE(model->addMaterialName("m", 0));
    EXPECT_EQ(model->getCoreMaterialIdbyID(-3, 99), -1);

    skeleton->calculateState();
    skeleton->calculateBoundingBoxes(model);
    model->scale(1.5f);
    skeleton->getVectorCoreBone()[2]->calculateState();
    skeleton->getVectorCoreBone()[1]->scale(2.0f);

    for (const auto& b : skeleton->getVectorCoreBone()) {
        EXPECT_TRUE(std::isfinite(b->getTranslationAbsolute().x));
        EXPECT_TRUE(b->isBoundingBoxPrecomputed());
    }
    CalVector t{7, 7, 7};
    CalQuaternion q;
    EXPECT_FALSE(animation->getListCoreTrack()[0]->getState(1.0f, t, q));
    EXPECT_EQ(animation->getListCoreTrack()[0]->getCoreKeyframe(0), nullptr);
    EXPECT_TRUE(log.contains("Invalid Bone ID: 1000"));
    EXPECT_TRUE(log.contains("Invalid Bone ID: -7"));
    EXPECT_TRUE(log.contains("Invalid Bone ID: 12345"));
    EXPECT_TRUE(log.contains("Invalid Bone ID: 99"));
    EXPECT_TRUE(log.contains("Invalid Bone ID: -1"));
}
