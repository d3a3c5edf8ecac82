// Entity settings that need no window: visibility, names, animation sequences, collision shape,
// collision types, pick modes and the collision results.

#include <gtest/gtest.h>

#include <fstream>

#include "engine/anim_key.h"
#include "engine/bone.h"
#include "engine/camera.h"
#include "engine/collision_pair.h"
#include "engine/entity.h"
#include "engine/global.h"
#include "engine/light.h"
#include "engine/mesh.h"
#include "engine/pick.h"
#include "tests/support/test_support.h"

namespace {

class EntitySettingsTest : public ::testing::Test {
protected:
    // The state is reset around every test, as in the brush tests, so type lists, pickables and
    // camera lists start empty.
    void SetUp() override { EngineReset(); }
    void TearDown() override { EngineReset(); }
};

TEST_F(EntitySettingsTest, HiddenLooksAtEveryAncestor) {
    auto pivot = TPivot::CreatePivot();
    auto child = TPivot::CreatePivot(pivot.get());
    auto grandchild = TPivot::CreatePivot(child.get());
    // Hidden checks the entity and each ancestor. HideEntity on the top pivot sets only that
    // pivot's hide flag, yet the grandchild reports hidden until the pivot is shown again.
    EXPECT_EQ(grandchild->Hidden(), 0);
    pivot->HideEntity();
    EXPECT_EQ(grandchild->hide, 0);
    EXPECT_EQ(grandchild->Hidden(), 1);
    pivot->ShowEntity();
    EXPECT_EQ(grandchild->Hidden(), 0);
}

TEST_F(EntitySettingsTest, NamesFadeAndCullRadius) {
    auto e = TPivot::CreatePivot();
    e->NameEntity("Bob");
    EXPECT_EQ(e->EntityName(), "Bob");
    // The call turns fading on and stores the far distance, 20.
    e->EntityAutoFade(10, 20);
    EXPECT_EQ(e->auto_fade, 1);
    EXPECT_EQ(e->fade_far, 20.0f);
    e->MeshCullRadius(10);
    // MeshCullRadius stores the radius negated, 10 as -10. BoundingSphereNew reports it back as
    // the positive 10, centred on the entity's position (1, 2, 3).
    EXPECT_EQ(e->cull_radius, -10.0f);
    e->PositionEntity(1, 2, 3);
    float x, y, z, r;
    e->BoundingSphereNew(x, y, z, r);
    EXPECT_EQ(x, 1.0f);
    EXPECT_EQ(z, 3.0f);
    EXPECT_EQ(r, 10.0f);
}

TEST_F(EntitySettingsTest, AnimationSequencesAndTimes) {
    auto e = TPivot::CreatePivot();
    // Sequence 0 already exists, so the first new sequence gets index 1; three entries after two
    // calls confirm it. With base sequence 1 the frames 0 to 5 are offset by its first frame 10,
    // giving 10 to 15.
    EXPECT_EQ(e->ExtractAnimSeq(10, 20, 0), 1);
    EXPECT_EQ(e->anim_seqs_first[1], 10);
    EXPECT_EQ(e->anim_seqs_last[1], 20);
    EXPECT_EQ(e->ExtractAnimSeq(0, 5, 1), 2);
    EXPECT_EQ(e->anim_seqs_first[2], 10);
    EXPECT_EQ(e->anim_seqs_last[2], 15);
    EXPECT_EQ(e->no_seqs, 2);
    EXPECT_EQ(e->anim_seqs_first.size(), 3u);

    const struct {
        float time, frame;
    } times[] = {{25, 15}, {-3, 17}, {5, 15}, {0, 10}, {10, 20}, {40, 20}};
    for (const auto& t : times) {
        e->SetAnimTime(t.time, 1);
        EXPECT_FLOAT_EQ(e->anim_time, t.frame) << t.time;
        EXPECT_EQ(e->anim_mode, -1);
        EXPECT_EQ(e->anim_update, 0);
    }
    // Times many lengths away wrap in one step; times that are not finite show the first frame.
    const struct {
        float time, frame;
    } far_times[] = {{1005, 15},     {-995, 15},      {1e30f, -1}, {-1e30f, -1},
                     {INFINITY, 10}, {-INFINITY, 10}, {NAN, 10}};
    for (const auto& t : far_times) {
        e->SetAnimTime(t.time, 1);
        if (t.frame < 0) {
            EXPECT_GE(e->anim_time, 10.0f) << t.time;
            EXPECT_LE(e->anim_time, 20.0f) << t.time;
        } else {
            EXPECT_FLOAT_EQ(e->anim_time, t.frame) << t.time;
        }
    }
    e->SetAnimTime(5, 1);
    EXPECT_FLOAT_EQ(e->AnimTime(), 5);
    // SetAnimTime leaves the entity not animating. AnimLength is last minus first, 20 - 10 = 10.
    EXPECT_EQ(e->Animating(), 0);
    EXPECT_EQ(e->AnimSeq(), 1);
    EXPECT_EQ(e->AnimLength(), 10);

    // Choosing sequence 2 (frames 10 to 15) starts at its first frame 10 with length 5 and marks
    // the entity for updating.
    e->Animate(2, 0.5f, 2, 0);
    EXPECT_EQ(e->anim_time, 10.0f);
    EXPECT_EQ(e->anim_update, 1);
    EXPECT_EQ(e->Animating(), 1);
    EXPECT_EQ(e->AnimLength(), 5);
    // A non-zero last argument starts a transition. During it anim_time and AnimTime both read 0
    // while Animating still reports 1.
    e->Animate(1, 1, 1, 4);
    EXPECT_EQ(e->anim_time, 0.0f);
    EXPECT_EQ(e->AnimTime(), 0.0f);  // during a transition
    EXPECT_EQ(e->Animating(), 1);
    // A first argument of 0 stops the animation.
    e->Animate(0, 1, 1, 0);
    EXPECT_EQ(e->Animating(), 0);
    EXPECT_EQ(e->AnimTime(), 0.0f);

    // A sequence that does not exist is refused instead of read past the arrays.
    e->Animate(1, 1, 7, 0);
    // Only sequences 0 to 2 exist (no_seqs 2), so asking for 7 or 9 leaves anim_seq at 1, and
    // ExtractAnimSeq based on 9 returns 0 without adding a sequence.
    EXPECT_EQ(e->anim_seq, 1);
    e->SetAnimTime(3, 9);
    EXPECT_EQ(e->anim_seq, 1);
    EXPECT_EQ(e->ExtractAnimSeq(0, 1, 9), 0);
    EXPECT_EQ(e->no_seqs, 2);
}

TEST_F(EntitySettingsTest, RadiusAndBox) {
    auto e = TPivot::CreatePivot();
    // A y radius of 0 means the y radius is copied from x.
    e->EntityRadius(2, 0);
    EXPECT_EQ(e->radius_x, 2.0f);
    EXPECT_EQ(e->radius_y, 2.0f);
    e->EntityRadius(2, 3);
    EXPECT_EQ(e->radius_y, 3.0f);
    // The six arguments land in box_x through box_d in order: the first is box_x and the sixth
    // box_d.
    e->EntityBox(1, 2, 3, 4, 5, 6);
    EXPECT_EQ(e->box_x, 1.0f);
    EXPECT_EQ(e->box_d, 6.0f);
}

TEST_F(EntitySettingsTest, CollisionTypesKeepOneListEach) {
    auto& lists = TCollisionPair::type_lists;
    auto e = TPivot::CreatePivot();
    e->PositionEntity(1, 2, 3);
    // EntityType creates the list for type 5 and adds the entity. It also copies the current
    // position into old_x/old_y/old_z, so old_z is 3.
    e->EntityType(5);
    ASSERT_NE(lists[5], nullptr);
    EXPECT_EQ(lists[5]->size(), 1u);
    EXPECT_EQ(e->old_z, 3.0f);
    // A new type moves the entity from the old list to the new one. Setting the same type again
    // adds no duplicate. Type 0 only removes the entity and never creates a list of its own.
    e->EntityType(7);
    EXPECT_TRUE(lists[5]->empty());
    EXPECT_EQ(lists[7]->size(), 1u);
    EXPECT_EQ(e->GetEntityType(), 7);
    e->EntityType(7);
    EXPECT_EQ(lists[7]->size(), 1u);
    e->EntityType(0);
    EXPECT_TRUE(lists[7]->empty());
    EXPECT_EQ(lists[0], nullptr);

    auto child = TPivot::CreatePivot(e.get());
    auto grandchild = TPivot::CreatePivot(child.get());
    // A second argument of 1 applies the type to every descendant too, so the entity, its child
    // and its grandchild give 3 entries.
    e->EntityType(3, 1);
    EXPECT_EQ(lists[3]->size(), 3u);
    EXPECT_EQ(grandchild->collision_type, 3);

    // Types outside 0 to 99 have no list: refused.
    e->EntityType(100);
    e->EntityType(-1);
    EXPECT_EQ(e->collision_type, 3);
}

TEST_F(EntitySettingsTest, PickModeJoinsPickablesOnce) {
    auto e = TPivot::CreatePivot();
    // The second call with the same mode does not add the entity twice but does update obscurer.
    // Mode 0 removes it from the pickables.
    e->EntityPickMode(2, 0);
    e->EntityPickMode(2, 1);
    EXPECT_EQ(TPick::pickables.size(), 1u);
    EXPECT_EQ(e->obscurer, 1);
    e->EntityPickMode(0, 0);
    EXPECT_TRUE(TPick::pickables.empty());
}

TEST_F(EntitySettingsTest, CollisionResultsAndEntityCollided) {
    auto mover = TPivot::CreatePivot();
    auto wall = TPivot::CreatePivot();
    auto other = TPivot::CreatePivot();
    wall->EntityType(2);
    other->EntityType(3);
    mover->EntityType(1);

    auto hit = std::make_shared<TCollisionImpact>();
    hit->x = 1, hit->ny = 1, hit->time = 0.25f, hit->ent = wall, hit->tri = 4;
    // The impact is added by hand, and no_collisions is set to match so the queries see one
    // collision.
    mover->collision.push_back(hit);
    mover->no_collisions = 1;

    // Collision indices start at 1. Index 1 reads the impact; 0, 2 and -1 are out of range and
    // give 0 or null. The surface is null because the impact names none.
    EXPECT_EQ(mover->CountCollisions(), 1);
    EXPECT_EQ(mover->CollisionX(1), 1.0f);
    EXPECT_EQ(mover->CollisionNY(1), 1.0f);
    EXPECT_EQ(mover->CollisionTime(1), 0.25f);
    EXPECT_EQ(mover->CollisionEntity(1), wall);
    EXPECT_EQ(mover->CollisionSurface(1), nullptr);
    EXPECT_EQ(mover->CollisionTriangle(1), 4);
    for (int bad : {0, 2, -1}) {
        EXPECT_EQ(mover->CollisionX(bad), 0.0f);
        EXPECT_EQ(mover->CollisionEntity(bad), nullptr);
        EXPECT_EQ(mover->CollisionTriangle(bad), 0);
    }

    // The wall found the type-1 mover through the impact stored on the mover, since the wall holds
    // no impacts of its own.
    EXPECT_EQ(mover->EntityCollided(2), wall);  // own collisions
    EXPECT_EQ(wall->EntityCollided(1), mover);  // a type-1 entity hit the wall
    EXPECT_EQ(other->EntityCollided(1), nullptr);
    EXPECT_EQ(mover->EntityCollided(50), nullptr);  // no entity ever took type 50
    EXPECT_EQ(mover->EntityCollided(200), nullptr);

    // ResetEntity empties the impact list and sets the count back to 0.
    mover->ResetEntity();
    EXPECT_EQ(mover->CountCollisions(), 0);
    EXPECT_TRUE(mover->collision.empty());
}

TEST_F(EntitySettingsTest, EntityOrderResortsCameras) {
    TGlobal::graphics_width = 640;
    TGlobal::graphics_height = 480;
    auto a = TCamera::CreateCamera();
    auto b = TCamera::CreateCamera();
    auto c = TCamera::CreateCamera();
    auto names = [] {
        std::string s;
        for (const auto& cam : TCamera::world_cameras) s += cam->name;
        return s;
    };
    a->NameEntity("a");
    b->NameEntity("b");
    c->NameEntity("c");
    // Cameras are kept sorted so that a higher order comes first, with ties in creation order. c
    // at 3 moves ahead of the others, giving "cab"; a at -1 drops behind b, giving "cba".
    EXPECT_EQ(names(), "abc");  // equal orders keep creation order
    c->EntityOrder(3);
    EXPECT_EQ(names(), "cab");
    a->EntityOrder(-1);
    EXPECT_EQ(names(), "cba");
    // Reordering cameras adds no entries to the world entity list.
    EXPECT_EQ(TEntity::world_entities.size(), 3u);
    // Other entities keep their place in the world list.
    auto p = TPivot::CreatePivot();
    p->EntityOrder(5);
    EXPECT_EQ(TCamera::world_cameras.size(), 3u);
}

}  // namespace

namespace {

// A model loader standing in for the file reader: a mesh with a 5-frame animation and a bone
// "hip" whose keys count their frame in px.
std::shared_ptr<TEntity> fakeLoader(const std::string&, TEntity* parent) {
    auto root = TMesh::CreateMesh(parent);
    root->anim = 1;
    root->anim_seqs_last[0] = 5;
    auto bone = std::make_shared<TBone>();
    bone->name = "hip";
    bone->AddParent(root.get());
    bone->keys = TAnimationKeys::New();
    // Resize(5) gives entries for frames 0 to 5, so the loop writes six values, 100 to 105.
    bone->keys->Resize(5);
    for (int f = 0; f <= 5; ++f) bone->keys->px[f] = 100.0f + f;
    return root;
}

// The mesh has no animation, which makes LoadAnimSeq refuse the loaded model.
std::shared_ptr<TEntity> noAnimLoader(const std::string&, TEntity* parent) {
    return TMesh::CreateMesh(parent);
}

class LoadAnimSeqTest : public EntitySettingsTest {
protected:
    void SetUp() override {
        EntitySettingsTest::SetUp();
        // The loader hook is global, so it is saved here and restored in TearDown for the tests
        // that follow.
        saved_ = TMesh::anim_mesh_loader;
        // Writes a one-byte file so the path exists; the fake loaders never read its contents.
        std::ofstream(folder_.file("walk.b3d")) << "x";
    }
    void TearDown() override {
        TMesh::anim_mesh_loader = saved_;
        EntitySettingsTest::TearDown();
    }
    testing_support::TempFolder folder_;
    TMesh::AnimMeshLoader saved_ = nullptr;
};

TEST_F(LoadAnimSeqTest, AppendsTheAnimationAndJoinsTheBoneKeys) {
    TMesh::anim_mesh_loader = fakeLoader;
    auto model = TMesh::CreateMesh();
    model->anim = 1;
    model->anim_seqs_last[0] = 10;
    auto hip = std::make_shared<TBone>();
    hip->name = "hip";
    hip->AddParent(model.get());
    hip->keys = TAnimationKeys::New();
    hip->keys->Resize(10);
    for (int f = 0; f <= 10; ++f) hip->keys->px[f] = float(f);
    model->bones.push_back(hip);
    // Counting the entities before loading lets the test check that the loaded model does not stay
    // in the world.
    const size_t before = TEntity::world_entities.size();

    // The loaded frames 0 to 5 are appended after frame 10, so the new sequence 1 spans 10 to 15
    // and sequence 0 is extended to end at 15. The bones are matched by the name "hip", and the
    // key arrays grow to 16 entries, frames 0 to 15.
    EXPECT_EQ(model->LoadAnimSeq(folder_.file("walk.b3d")), 1);
    EXPECT_EQ(model->anim_seqs_first[1], 10);
    EXPECT_EQ(model->anim_seqs_last[1], 15);
    EXPECT_EQ(model->anim_seqs_last[0], 15);
    EXPECT_EQ(hip->keys->frames, 15);
    ASSERT_EQ(hip->keys->px.size(), 16u);
    EXPECT_EQ(hip->keys->px[9], 9.0f);
    EXPECT_EQ(hip->keys->px[10], 100.0f);  // the loaded frame 0 replaces the old last frame
    EXPECT_EQ(hip->keys->px[15], 105.0f);
    EXPECT_EQ(hip->keys->qz.size(), 16u);
    EXPECT_EQ(TEntity::world_entities.size(), before);  // the loaded model is freed again
}

TEST_F(LoadAnimSeqTest, NothingWithoutAnimationOnEitherSide) {
    TMesh::anim_mesh_loader = fakeLoader;
    auto still = TMesh::CreateMesh();
    // The target mesh has no animation, so nothing is appended. The loaded model is not left in
    // the world either: only the target is counted.
    EXPECT_EQ(still->LoadAnimSeq(folder_.file("walk.b3d")), 0);
    EXPECT_EQ(still->no_seqs, 0);
    EXPECT_EQ(TEntity::world_entities.size(), 1u);

    TMesh::anim_mesh_loader = noAnimLoader;
    still->anim = 1;
    EXPECT_EQ(still->LoadAnimSeq(folder_.file("walk.b3d")), 0);
    // A path with no file behind it also returns 0 and leaves no entity behind.
    EXPECT_EQ(still->LoadAnimSeq(folder_.file("missing.b3d")), 0);
    EXPECT_EQ(TEntity::world_entities.size(), 1u);
}

}  // namespace

namespace {

TEST_F(EntitySettingsTest, PickingThroughTheEntityReachesThePickingFrontEnd) {
    auto ball = TPivot::CreatePivot();
    ball->PositionEntity(0, 0, 10);
    ball->EntityRadius(1);
    ball->EntityPickMode(1);
    auto eye = TPivot::CreatePivot();
    // The ball sits 10 units ahead along the eye's forward z axis with radius 1: a range of 20
    // reaches it, 5 does not.
    EXPECT_EQ(eye->EntityPick(20), ball);
    EXPECT_EQ(eye->EntityPick(5), nullptr);
    EXPECT_EQ(eye->LinePick(0, 0, 0, 0, 0, 20), ball);
    // Starting the line at x 5 passes 5 units from the ball's centre, outside its radius of 1, so
    // nothing is picked.
    EXPECT_EQ(eye->LinePick(5, 0, 0, 0, 0, 20), nullptr);
    auto beyond = TPivot::CreatePivot();
    beyond->PositionEntity(0, 0, 30);
    // The ball lies on the line from the eye to the entity at z 30, so that entity counts as not
    // visible, while the ball itself is visible.
    EXPECT_EQ(eye->EntityVisible(eye.get(), beyond.get()), 0);
    EXPECT_EQ(eye->EntityVisible(eye.get(), ball.get()), 1);
}

}  // namespace
