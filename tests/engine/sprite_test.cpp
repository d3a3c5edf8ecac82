// Sprites (creation, loading, settings, copies sharing their quad) and bones (copies, freeing).
// No GL context needed.

#include "engine/sprite.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/anim_key.h"
#include "engine/bone.h"
#include "engine/brush.h"
#include "engine/col_tree.h"
#include "engine/global.h"
#include "engine/light.h"
#include "engine/pick.h"
#include "engine/surface.h"
#include "engine/texture.h"
#include "tests/support/test_support.h"

namespace {

// Each test starts with EngineInit then EngineReset, and resets again on teardown, so the
// world-entity list that InWorld reads holds only what the test itself made.
class SpriteTest : public ::testing::Test {
protected:
    void SetUp() override {
        EngineInit();
        EngineReset();
    }
    void TearDown() override { EngineReset(); }
};

// Tests use this to check that creating or copying an entity puts it on the world list, and that
// freeing takes it off.
bool InWorld(const TEntity* e) {
    return ListContains(TEntity::world_entities, e);
}

TEST_F(SpriteTest, CreateSpriteMakesAFullBrightQuad) {
    auto sprite = TSprite::CreateSprite(nullptr);
    ASSERT_TRUE(sprite);
    EXPECT_EQ(sprite->EntityClass(), "Sprite");
    EXPECT_TRUE(InWorld(sprite.get()));
    EXPECT_EQ(sprite->parent, nullptr);
    EXPECT_EQ(sprite->view_mode, 1);
    EXPECT_EQ(sprite->scale_x, 1);
    EXPECT_EQ(sprite->scale_y, 1);
    EXPECT_EQ(sprite->angle, 0);
    EXPECT_EQ(sprite->handle_x, 0);
    ASSERT_TRUE(sprite->brush);
    EXPECT_EQ(sprite->brush->fx, 1);
    ASSERT_EQ(sprite->CountSurfaces(), 1);
    auto surf = sprite->GetSurface(1);
    ASSERT_EQ(surf->CountVertices(), 4);
    ASSERT_EQ(surf->CountTriangles(), 2);
    // Each row is x, y, u, v for one vertex: v runs opposite to y, so the bottom corners (y = -1)
    // take v = 1 and the top ones v = 0.
    const float corners[4][4] = {{-1, -1, 0, 1}, {-1, 1, 0, 0}, {1, 1, 1, 0}, {1, -1, 1, 1}};
    for (int v = 0; v < 4; ++v) {
        SCOPED_TRACE(v);
        EXPECT_EQ(surf->VertexX(v), corners[v][0]);
        EXPECT_EQ(surf->VertexY(v), corners[v][1]);
        EXPECT_EQ(surf->VertexZ(v), 0);
        EXPECT_EQ(surf->VertexU(v), corners[v][2]);
        EXPECT_EQ(surf->VertexV(v), corners[v][3]);
    }
    // Both triangles share the diagonal from vertex 0 at (-1, -1) to vertex 2 at (1, 1).
    const int tris[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (int t = 0; t < 2; ++t)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(surf->TriangleVertex(t, c), tris[t][c]);
}

TEST_F(SpriteTest, CreateSpriteUnderAParentFollowsIt) {
    auto pivot = TPivot::CreatePivot();
    pivot->PositionEntity(3, 4, 5);
    auto sprite = TSprite::CreateSprite(pivot.get());
    EXPECT_EQ(sprite->GetParent(), pivot.get());
    EXPECT_EQ(pivot->CountChildren(), 1);
    // With the argument 1 the position is read in world terms: the sprite sits at its parent's
    // origin, so it reports the pivot's 3 and 5.
    EXPECT_FLOAT_EQ(sprite->EntityX(1), 3);
    EXPECT_FLOAT_EQ(sprite->EntityZ(1), 5);
}

TEST_F(SpriteTest, SettingsChangeOnlyTheSpriteFields) {
    auto sprite = TSprite::CreateSprite(nullptr);
    EXPECT_EQ(sprite->ScaleSprite(2, 3), 0);
    EXPECT_EQ(sprite->RotateSprite(45), 0);
    EXPECT_EQ(sprite->HandleSprite(0.5f, -0.25f), 0);
    EXPECT_EQ(sprite->SpriteViewMode(2), 0);
    EXPECT_EQ(sprite->scale_x, 2);
    EXPECT_EQ(sprite->scale_y, 3);
    EXPECT_EQ(sprite->angle, 45);
    EXPECT_EQ(sprite->handle_x, 0.5f);
    EXPECT_EQ(sprite->handle_y, -0.25f);
    EXPECT_EQ(sprite->view_mode, 2);
    // The setters write only the sprite fields: the entity scale sx stays 1 and the quad keeps its
    // ±1 corners, so no sprite setting is baked into the vertices.
    EXPECT_EQ(sprite->sx, 1);
    auto surf = sprite->GetSurface(1);
    EXPECT_EQ(surf->VertexX(2), 1);
    EXPECT_EQ(surf->VertexY(2), 1);
    EXPECT_EQ(surf->VertexX(0), -1);
}

TEST_F(SpriteTest, LoadSpriteBlendsAdditivelyUnlessAlphaOrMasked) {
    testing_support::TempFolder folder;
    const std::string missing = folder.file("missing.png");
    const struct {
        int32_t flags;
        int32_t blend;
    } cases[] = {{1, 3}, {9, 3}, {2, -7}, {4, -7}, {1 | 4, -7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        // The blend a sprite starts with, to see that alpha and masked sprites leave it alone.
        auto sprite = TSprite::LoadSprite(missing, c.flags, nullptr);
        ASSERT_TRUE(sprite);
        ASSERT_TRUE(sprite->brush);
        if (c.blend == -7) {
            auto fresh = TSprite::CreateSprite(nullptr);
            EXPECT_EQ(sprite->brush->blend, fresh->brush->blend);
        } else {
            EXPECT_EQ(sprite->brush->blend, c.blend);
        }
        // A missing file still yields a sprite with its quad and an untextured brush, not a null
        // result.
        EXPECT_EQ(sprite->brush->tex[0], nullptr);  // the file is not there: no texture
        EXPECT_EQ(sprite->CountSurfaces(), 1);
    }
}

TEST_F(SpriteTest, CopySharesTheQuadAndCopiesTheSpriteFields) {
    auto parent = TPivot::CreatePivot();
    auto sprite = TSprite::CreateSprite(nullptr);
    sprite->ScaleSprite(2, 3);
    sprite->RotateSprite(30);
    sprite->HandleSprite(1, 2);
    sprite->SpriteViewMode(2);
    sprite->EntityAutoFade(5, 10);
    sprite->EntityColor(10, 20, 30);
    sprite->mat_sp.LoadIdentity();
    // A marker in the sprite matrix's translation row, read back on the copy to show mat_sp is
    // carried over.
    sprite->mat_sp.grid[3][0] = 42;
    sprite->NameEntity("glow");
    // Computing the bounds and then clearing reset_bounds gives the original a state the copy must
    // not take: the copy's reset_bounds of 1 shows bounds start fresh.
    sprite->GetBounds();
    sprite->reset_bounds = 0;

    auto copy_ent = sprite->CopyEntity(parent.get());
    auto copy = std::dynamic_pointer_cast<TSprite>(copy_ent);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetParent(), parent.get());
    EXPECT_TRUE(InWorld(copy.get()));
    EXPECT_EQ(copy->EntityName(), "glow");
    EXPECT_EQ(copy->EntityClass(), "Sprite");
    EXPECT_EQ(copy->scale_x, 2);
    EXPECT_EQ(copy->scale_y, 3);
    EXPECT_EQ(copy->angle, 30);
    EXPECT_EQ(copy->handle_x, 1);
    EXPECT_EQ(copy->handle_y, 2);
    EXPECT_EQ(copy->view_mode, 2);
    EXPECT_EQ(copy->auto_fade, 1);
    EXPECT_EQ(copy->fade_far, 10);
    EXPECT_EQ(copy->mat_sp.grid[3][0], 42);
    EXPECT_EQ(copy->no_surfs, 1);
    ASSERT_TRUE(copy->brush);
    // The brush is a separate object with the same settings, unlike the surface, which both
    // sprites share.
    EXPECT_NE(copy->brush, sprite->brush);
    EXPECT_EQ(copy->brush->fx, 1);
    EXPECT_FLOAT_EQ(copy->brush->red, sprite->brush->red);
    // Not copied: bounds state and the collision tree.
    EXPECT_EQ(copy->reset_bounds, 1);
    EXPECT_NE(copy->col_tree, sprite->col_tree);

    // One quad for both: editing the first sprite's surface shows on the copy.
    ASSERT_EQ(copy->CountSurfaces(), 1);
    EXPECT_EQ(copy->GetSurface(1), sprite->GetSurface(1));
    // Vertex 0 moves to (-4, -4) on the original only; the copy sees it because both hold the same
    // surface.
    sprite->GetSurface(1)->VertexCoords(0, -4, -4, 0);
    EXPECT_EQ(copy->GetSurface(1)->VertexX(0), -4);
}

// Reuses SpriteTest's setup and teardown so bones start from the same reset world.
class BoneTest : public SpriteTest {
protected:
    // A bone as the model loader leaves it: keys, rest pose and its three matrices.
    static std::shared_ptr<TBone> LoadedBone(TEntity* parent) {
        // Every field gets its own distinct value so each check on a copy can tell a copied value
        // from a default.
        auto bone = TBone::New();
        bone->class_name = "Bone";
        bone->NameEntity("hip");
        bone->AddParent(parent);
        // Put on the world list by hand, as the copy test's InWorld check and the free test's
        // removal check both read that list.
        bone->EntityListAdd(TEntity::world_entities);
        bone->PositionEntity(1, 2, 3);
        bone->n_px = 1, bone->n_py = 2, bone->n_pz = -3;
        bone->n_sx = bone->n_sy = bone->n_sz = 1;
        bone->n_ry = 30;
        bone->n_qw = 0.5f, bone->n_qx = 0.5f, bone->n_qy = 0.5f, bone->n_qz = 0.5f;
        bone->keys = TAnimationKeys::New();
        // Slot 2 gets flag 1 and x 8; the copy test changes px[2] on the copy to tell a deep copy
        // of the keys from a shared one.
        bone->keys->Resize(3);
        bone->keys->flags[2] = 1;
        bone->keys->px[2] = 8;
        bone->kx = 4, bone->kqw = 1;
        bone->mat2.LoadIdentity();
        bone->mat2.grid[3][1] = 6;
        TMatrix inv;
        inv.LoadIdentity();
        inv.grid[3][2] = 7;
        bone->inv_mat = inv;
        bone->tform_mat.LoadIdentity();
        bone->tform_mat.grid[3][0] = 5;
        return bone;
    }
};

TEST_F(BoneTest, CopyTakesThePoseKeysAndMatricesButNoCollisionSettings) {
    auto mesh = TMesh::CreateMesh();
    auto bone = LoadedBone(mesh.get());
    auto child = LoadedBone(bone.get());
    child->NameEntity("knee");
    // Type 5, pick mode 1, order 2 and hiding are set on the original so the copy can show which
    // of them it keeps: only the order.
    bone->EntityType(5);
    bone->EntityPickMode(1);
    bone->EntityOrder(2);
    bone->HideEntity();

    auto copy = std::dynamic_pointer_cast<TBone>(bone->CopyEntity(nullptr));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->EntityName(), "hip");
    EXPECT_EQ(copy->EntityClass(), "Bone");
    EXPECT_EQ(copy->order, 2);
    EXPECT_EQ(copy->hide, 0);
    EXPECT_EQ(copy->collision_type, 0);
    EXPECT_EQ(copy->pick_mode, 0);
    // Pick mode 0 on the copy must also mean it was never added to the pickables list.
    EXPECT_FALSE(ListContains(TPick::pickables, copy.get()));
    EXPECT_TRUE(InWorld(copy.get()));
    EXPECT_FLOAT_EQ(copy->EntityX(), 1);
    EXPECT_FLOAT_EQ(copy->EntityZ(), 3);
    EXPECT_EQ(copy->n_pz, -3);
    EXPECT_EQ(copy->n_ry, 30);
    EXPECT_EQ(copy->n_qz, 0.5f);
    EXPECT_EQ(copy->kx, 4);
    EXPECT_EQ(copy->kqw, 1);
    EXPECT_EQ(copy->mat2.grid[3][1], 6);
    ASSERT_TRUE(copy->inv_mat);
    EXPECT_EQ(copy->inv_mat->grid[3][2], 7);
    EXPECT_EQ(copy->tform_mat.grid[3][0], 5);
    // The keys are a copy of their own.
    ASSERT_TRUE(copy->keys);
    EXPECT_NE(copy->keys, bone->keys);
    EXPECT_EQ(copy->keys->px[2], 8);
    // Writing the copy's key leaves the original's 8 in place, so the two key sets are separate
    // storage.
    copy->keys->px[2] = 0;
    EXPECT_EQ(bone->keys->px[2], 8);
    // Children are copied under the copy.
    ASSERT_EQ(copy->CountChildren(), 1);
    auto child_copy = std::dynamic_pointer_cast<TBone>(copy->GetChild(1));
    ASSERT_TRUE(child_copy);
    EXPECT_EQ(child_copy->EntityName(), "knee");
    // The child bone made under the first one is copied with it and, like its parent, gets keys of
    // its own.
    EXPECT_NE(child_copy->keys, child->keys);
}

// A bare bone from New has neither keys nor an inverse matrix; copying must cope with both being
// empty and leave them empty on the copy.
TEST_F(BoneTest, ABoneMadeByNewAloneCopiesWithNothingToCopy) {
    auto bone = TBone::New();
    EXPECT_FALSE(bone->keys);
    EXPECT_FALSE(bone->inv_mat);
    auto copy = std::dynamic_pointer_cast<TBone>(bone->CopyEntity(nullptr));
    ASSERT_TRUE(copy);
    EXPECT_FALSE(copy->keys);
    EXPECT_FALSE(copy->inv_mat);
}

TEST_F(BoneTest, UpdateDrawsNothingAndFreeDropsTheKeys) {
    auto mesh = TMesh::CreateMesh();
    auto bone = LoadedBone(mesh.get());
    EXPECT_EQ(bone->Update(), 0);
    EXPECT_EQ(TBone::UpdateBoneChildren(bone.get()), 0);
    // Freeing returns 0, drops the bone's keys, takes it off the world list and detaches it from
    // its mesh, whose child count falls back to 0.
    EXPECT_EQ(bone->FreeEntity(), 0);
    EXPECT_FALSE(bone->keys);
    EXPECT_FALSE(InWorld(bone.get()));
    EXPECT_EQ(mesh->CountChildren(), 0);
}

}  // namespace
