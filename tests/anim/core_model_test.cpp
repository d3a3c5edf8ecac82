/*
 * Checks the core model's slot lists for animations, meshes, materials and animated morphs: adding
 * returns the slot index, unloading empties a slot without shrinking the list, and names map to
 * ids. It also checks which failures write to the log (captured by LogCapture), material thread
 * maps, skeleton replacement, and scaling through skeleton, animations and meshes.
 */
#include "anim/core_model.h"

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

using testing_support::LogCapture;
using testing_support::NearXyz;

TEST(CalCoreModelTest, AnimationSlotsAndNames) {
    LogCapture log;
    CalCoreModel m;
    EXPECT_EQ(m.m_name, "0");
    auto a0 = std::make_shared<CalCoreAnimation>();
    auto a1 = std::make_shared<CalCoreAnimation>();
    EXPECT_EQ(m.addCoreAnimation(a0), 0);
    EXPECT_EQ(m.addCoreAnimation(a1), 1);
    // Unloading returns the id and leaves the slot in place, so the count stays 2.
    EXPECT_EQ(m.unloadCoreAnimationbyID(0), 0);
    EXPECT_EQ(m.getCoreAnimationCount(), 2);
    log.clear();
    // Reading an emptied slot gives null silently; only an id past the end logs.
    EXPECT_EQ(m.getCoreAnimation(0), nullptr);
    EXPECT_TRUE(log.lines.empty());  // an empty slot is not an error
    EXPECT_EQ(m.getCoreAnimation(2), nullptr);
    EXPECT_EQ(log.lines, std::vector<std::string>{"Invalid Animation ID"});

    // Naming an animation also sets that animation's own name and maps the name to its id.
    EXPECT_TRUE(m.addAnimationName("walk", 1));
    EXPECT_EQ(m.getCoreAnimationId("walk"), 1);
    EXPECT_EQ(a1->getName(), "walk");
    EXPECT_EQ(m.getCoreAnimationId("run"), -1);
    log.clear();
    EXPECT_FALSE(m.addAnimationName("run", 5));
    EXPECT_EQ(log.lines, std::vector<std::string>{"Invalid Animation ID"});
    EXPECT_TRUE(m.addAnimationName("gone", 0));  // an emptied slot can still be named

    // Unloading by name keeps the name; a second unload empties an empty slot again.
    EXPECT_EQ(m.unloadCoreAnimation("walk"), 1);
    EXPECT_EQ(m.getCoreAnimationId("walk"), 1);
    log.clear();
    // An unknown name gives -1 and logs as a bad id.
    EXPECT_EQ(m.unloadCoreAnimation("never"), -1);
    EXPECT_EQ(log.lines, std::vector<std::string>{"Invalid Animation ID"});
}

TEST(CalCoreModelTest, MeshesAndMaterialsFollowThePattern) {
    LogCapture log;
    CalCoreModel m;
    auto mesh = std::make_shared<CalCoreMesh>();
    EXPECT_EQ(m.addCoreMesh(mesh), 0);
    EXPECT_TRUE(m.addMeshName("body", 0));
    EXPECT_EQ(mesh->getName(), "body");
    EXPECT_EQ(m.getCoreMeshId("body"), 0);
    EXPECT_EQ(m.getCoreMesh(0), mesh);
    log.clear();
    // Each of the three failures logs one line, whether the miss is by name, by negative id or by
    // an id past the end.
    EXPECT_EQ(m.unloadCoreMesh("cape"), -1);
    EXPECT_EQ(m.getCoreMesh(-1), nullptr);
    EXPECT_EQ(m.unloadCoreMeshbyID(3), -1);
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{"Invalid Mesh ID", "Invalid Mesh ID", "Invalid Mesh ID"}));

    auto mat = std::make_shared<CalCoreMaterial>();
    EXPECT_EQ(m.addCoreMaterial(mat), 0);
    EXPECT_TRUE(m.addMaterialName("skin", 0));
    EXPECT_EQ(mat->getName(), "skin");
    EXPECT_EQ(m.getCoreMaterialId("skin"), 0);
    // Unloading a material by name returns its id and keeps the slot, so the count is still 1.
    EXPECT_EQ(m.unloadCoreMaterial("skin"), 0);
    EXPECT_EQ(m.getCoreMaterialCount(), 1);
    log.clear();
    EXPECT_EQ(m.getCoreMaterial(-1), nullptr);
    EXPECT_EQ(m.unloadCoreMaterialbyID(1), -1);
    EXPECT_FALSE(m.addMaterialName("x", 4));
    EXPECT_EQ(log.lines, (std::vector<std::string>{"Invalid Material ID", "Invalid Material ID",
                                                   "Invalid Material ID"}));
}

TEST(CalCoreModelTest, LoadAndSaveOnlyReport) {
    LogCapture log;
    CalCoreModel m;
    // Every load and save here returns failure (-1 or false) and logs one line in call order; each
    // message has its own wording, so the list is matched exactly.
    EXPECT_EQ(m.loadCoreAnimation("a.xaf"), -1);
    EXPECT_FALSE(m.saveCoreAnimation("a.xaf", 0));
    EXPECT_EQ(m.loadCoreMaterial("a.xrf"), -1);
    EXPECT_FALSE(m.saveCoreMaterial("a.xrf", 0));
    EXPECT_EQ(m.loadCoreMesh("a.xmf"), -1);
    EXPECT_FALSE(m.saveCoreMesh("a.xmf", 0));
    EXPECT_EQ(m.loadCoreSkeleton("a.xsf"), -1);
    EXPECT_FALSE(m.saveCoreSkeleton("a.xsf"));
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{
                  "Not Implemented! use Loader Type", "Not Implemented! use Saver Type",
                  "Not implmented use Loader Type!", "Not Implemented, Use Saver Type!",
                  "Not Implemented, please use Loader Type", "Not Implemented, Use Saver Type",
                  "Not Implemented use Loader Type", "Not Implemented use Saver Type"}));
}

TEST(CalCoreModelTest, AnimatedMorphsReuseEmptySlots) {
    LogCapture log;
    CalCoreModel m;
    auto a = std::make_shared<CalCoreAnimatedMorph>();
    auto b = std::make_shared<CalCoreAnimatedMorph>();
    auto c = std::make_shared<CalCoreAnimatedMorph>();
    EXPECT_EQ(m.addCoreAnimatedMorph(a), 0);
    EXPECT_EQ(m.addCoreAnimatedMorph(b), 1);
    // Removing empties the slot: a second remove of the same id fails, as does an id past the end,
    // and neither writes to the log.
    EXPECT_TRUE(m.removeCoreAnimatedMorph(0));
    EXPECT_FALSE(m.removeCoreAnimatedMorph(0));
    EXPECT_FALSE(m.removeCoreAnimatedMorph(7));
    EXPECT_EQ(m.getCoreAnimatedMorph(0), nullptr);
    // Adding after a removal reuses the emptied slot 0 instead of appending.
    EXPECT_EQ(m.addCoreAnimatedMorph(c), 0);
    EXPECT_EQ(m.getCoreAnimatedMorph(0), c);
    EXPECT_EQ(m.getCoreAnimatedMorph(-1), nullptr);
    EXPECT_TRUE(log.lines.empty());

    EXPECT_EQ(m.addCoreMorphAnimation(std::make_shared<CalCoreMorphAnimation>()), 0);
    EXPECT_EQ(m.getCoreMorphAnimationCount(), 2);  // animated-morph slots
    EXPECT_NE(m.getCoreMorphAnimation(0), nullptr);
    // Index 1 is within the animated-morph count but gives null and logs a bad morph id.
    EXPECT_EQ(m.getCoreMorphAnimation(1), nullptr);
    EXPECT_EQ(log.lines, std::vector<std::string>{"Invalid Morph ID"});
}

TEST(CalCoreModelTest, MaterialThreads) {
    CalCoreModel m;
    // A material id can only be set on a thread created first; an unknown thread or set reads as
    // -1.
    EXPECT_FALSE(m.setCoreMaterialId(1, 0, 3));
    EXPECT_EQ(m.getCoreMaterialIdbyID(1, 0), -1);
    EXPECT_TRUE(m.createCoreMaterialThread(1));
    EXPECT_TRUE(m.setCoreMaterialId(1, 0, 3));
    EXPECT_EQ(m.getCoreMaterialIdbyID(1, 0), 3);
    EXPECT_EQ(m.getCoreMaterialIdbyID(1, 1), -1);
    EXPECT_TRUE(m.setCoreMaterialId(1, 0, 5));  // replaces
    // Set ids need not be consecutive, and negative material ids are stored as given.
    EXPECT_TRUE(m.setCoreMaterialId(1, 2, -7));
    EXPECT_EQ(m.getCoreMaterialIdbyID(1, 0), 5);
    EXPECT_EQ(m.getCoreMaterialIdbyID(1, 2), -7);
    EXPECT_EQ(m.getCoreMaterialIdbyID(2, 0), -1);
    EXPECT_TRUE(m.createCoreMaterialThread(1));  // a fresh, empty set map
    EXPECT_EQ(m.getCoreMaterialIdbyID(1, 0), -1);
}

TEST(CalCoreModelTest, SkeletonBoneNamesAndScale) {
    LogCapture log;
    CalCoreModel m;
    // A null skeleton is refused with a log line, and passing null later leaves an already set
    // skeleton in place.
    m.setCoreSkeleton(nullptr);
    EXPECT_EQ(log.lines, std::vector<std::string>{"Cannot set NULL Skeleton!"});
    EXPECT_EQ(m.getCoreSkeleton(), nullptr);
    EXPECT_EQ(m.getBoneId("root"), -1);
    m.addBoneName("root", 0);  // nothing without a skeleton
    m.scale(2);                // nor does scale fail without one

    auto s = std::make_shared<CalCoreSkeleton>();
    auto root = CalCoreBone::Create("root");
    root->setTranslation({1, 2, 3});
    s->addCoreBone(root);
    m.setCoreSkeleton(s);
    m.setCoreSkeleton(nullptr);
    EXPECT_EQ(m.getCoreSkeleton(), s);
    EXPECT_EQ(m.getBoneId("root"), 0);
    // Bone names act as aliases: "hips" maps to bone 0 alongside "root".
    m.addBoneName("hips", 0);
    EXPECT_EQ(m.getBoneId("hips"), 0);

    auto anim = std::make_shared<CalCoreAnimation>();
    auto track = std::make_shared<CalCoreTrack>();
    track->addCoreKeyframe(CalCoreKeyframe::FromData(0, {1, 0, 0}, {}));
    anim->addCoreTrack(track);
    m.addCoreAnimation(anim);
    m.addCoreAnimation(nullptr);  // an empty slot is skipped
    auto mesh = std::make_shared<CalCoreMesh>();
    auto sub = std::make_shared<CalCoreSubmesh>();
    sub->reserve(1, 0, 0, 0);
    sub->setVertex(0, CalVertex::FromVector({0, 0, 5}));
    mesh->addCoreSubmesh(sub);
    m.addCoreMesh(mesh);
    // Scaling by 2 doubles bone translations, keyframe translations and vertex positions: (1, 2,
    // 3) becomes (2, 4, 6), (1, 0, 0) becomes (2, 0, 0), and z 5 becomes 10.
    m.scale(2);
    EXPECT_TRUE(NearXyz(root->getTranslation(), 2, 4, 6));
    EXPECT_TRUE(NearXyz(track->getCoreKeyframe(0)->getTranslation(), 2, 0, 0));
    EXPECT_TRUE(NearXyz(sub->getVectorVertex()[0]->position, 0, 0, 10));

    auto data = std::make_shared<int>(1);
    // User data is handed back as the same shared pointer.
    m.setUserData(data);
    EXPECT_EQ(m.getUserData(), data);
}
