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

namespace {

constexpr int kSize = 64;

using Pixel = std::array<int, 3>;

class SpriteGl : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        opened_ =
            rt::graphics(kSize, kSize, 0, 0, rt::kGraphicsBackBuffer | rt::kGraphicsDepthBuffer);
        if (opened_) THardwareInfo::GetInfo();
    }
    static void TearDownTestSuite() { rt::endGraphics(); }

    void SetUp() override {
        ASSERT_TRUE(opened_) << "no window";
        rt::makeGraphicsCurrent();
        while (glGetError() != GL_NO_ERROR) {
        }
        EngineInit();
        EngineReset();
        TGlobal::EnableStates();
        glDisable(GL_FOG);
        glDepthFunc(GL_LEQUAL);
        glViewport(0, 0, kSize, kSize);
        glScissor(0, 0, kSize, kSize);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // Looking along the engine's +z from the origin, seeing -2..2 on both axes.
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-2, 2, -2, 2, -10, 10);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
    void TearDown() override {
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        EngineReset();
    }

    static Pixel Read(int x, int y) {
        glFinish();
        unsigned char p[4] = {0, 0, 0, 0};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return {p[0], p[1], p[2]};
    }
    static bool White(const Pixel& p) { return p[0] > 250 && p[1] > 250 && p[2] > 250; }
    static bool Black(const Pixel& p) { return p[0] < 5 && p[1] < 5 && p[2] < 5; }

    static bool opened_;
};

bool SpriteGl::opened_ = false;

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
