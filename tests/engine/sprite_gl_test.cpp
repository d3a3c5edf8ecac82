// Sprites and skinned meshes drawn in a real GL context: a sprite is drawn with its own sprite
// matrix, and a mesh posed by keyframe animation shows its skinned positions.

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>

#include "engine/anim_key.h"
#include "engine/animation.h"
#include "engine/bone.h"
#include "engine/global.h"
#include "engine/hardware_info.h"
#include "engine/mesh.h"
#include "engine/sprite.h"
#include "engine/surface.h"
#include "runtime/graphics.h"
#include "tests/support/engine_gl_window.h"

namespace {

using SpriteGl = EngineGlTest;

TEST_F(SpriteGl, SpriteIsDrawnWithItsSpriteMatrix) {
    auto sprite = TSprite::CreateSprite(nullptr);
    // The sprite matrix puts a half-size quad in the upper right; mat stays at the centre.
    sprite->mat_sp.LoadIdentity();
    sprite->mat_sp.Translate(1, 1, 0);
    sprite->mat_sp.Scale(0.5f, 0.5f, 0.5f);
    sprite->Update();
    EXPECT_TRUE(Black(Read(32, 32)));
    EXPECT_TRUE(White(Read(48, 48)));  // full-bright white quad
    EXPECT_TRUE(Black(Read(60, 60)));
}

TEST_F(SpriteGl, PosedMeshShowsItsSkinnedPositions) {
    auto mesh = TMesh::CreateMesh();
    mesh->EntityFX(1);
    auto surf = mesh->CreateSurface();
    const float quad[4][2] = {{-0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, -0.5f}};
    for (const auto& c : quad) surf->AddVertex(c[0], c[1], 0);
    surf->AddTriangle(0, 1, 2);
    surf->AddTriangle(0, 2, 3);
    auto skin = TSurface::New();
    skin->no_verts = 4;
    skin->vert_coords.assign(surf->vert_coords.begin(), surf->vert_coords.begin() + 12);
    skin->vert_bone1_no.assign(5, 1);
    skin->vert_weight1.assign(5, 1);
    for (auto* v : {&skin->vert_bone2_no, &skin->vert_bone3_no, &skin->vert_bone4_no})
        v->assign(5, 0);
    for (auto* v : {&skin->vert_weight2, &skin->vert_weight3, &skin->vert_weight4}) v->assign(5, 0);
    mesh->anim_surf_list.push_back(skin);
    mesh->anim = 1;

    auto bone = TBone::New();
    bone->AddParent(mesh.get());
    bone->n_qw = 1;
    bone->keys = TAnimationKeys::New();
    bone->keys->Resize(10);
    bone->keys->flags[0] = TAnimationKeys::kPosition;
    bone->keys->flags[10] = TAnimationKeys::kPosition;
    bone->keys->px[10] = 1.25f;
    bone->keys->py[10] = 1.25f;
    TMatrix identity;
    identity.LoadIdentity();
    bone->inv_mat = identity;
    mesh->bones.push_back(bone);

    TAnimation::AnimateMesh(mesh.get(), 0, 0, 10);
    mesh->Update();
    EXPECT_TRUE(White(Read(32, 32)));
    EXPECT_TRUE(Black(Read(52, 52)));

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    TAnimation::AnimateMesh(mesh.get(), 10, 0, 10);  // moved up and right by 1.25
    mesh->Update();
    EXPECT_TRUE(Black(Read(32, 32)));
    EXPECT_TRUE(White(Read(52, 52)));
}

}  // namespace
