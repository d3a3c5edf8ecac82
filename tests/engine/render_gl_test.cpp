// The render pass in the engine's own window: a lit cube lands on the pixels its projection
// names, culling, hiding and zero alpha keep meshes off the screen, transparent meshes blend over
// the opaque ones drawn before them, anti-aliased frames average jittered passes, and skinned
// models with long, sparsely keyed animations load, animate and draw.

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim_key.h"
#include "engine/b3d_loader.h"
#include "engine/bone.h"
#include "engine/brush.h"
#include "engine/camera.h"
#include "engine/global.h"
#include "engine/light.h"
#include "engine/mesh.h"
#include "engine/surface.h"
#include "runtime/graphics.h"
#include "tests/support/b3d_writer.h"
#include "tests/support/test_support.h"

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;

using Pixel = std::array<int, 3>;

class RenderGl : public ::testing::Test {
protected:
    void SetUp() override {
        EngineReset();
        TGlobal::Graphics3D(kWidth, kHeight, 0, 2, 0, -1);
        ASSERT_EQ(TGlobal::window_opened, 1) << "no window: " << rt::graphicsFailure();
        while (glGetError() != GL_NO_ERROR) {
        }
        cam_ = TCamera::CreateCamera(nullptr);
        cam_->CameraClsColor(0, 0, 255);
        cam_->PositionEntity(0, 0, -10);
    }
    void TearDown() override {
        cam_.reset();
        EngineReset();
        rt::endGraphics();
    }

    // Pixel at (x, y) counted from the window's top-left corner.
    static Pixel At(int x, int y) {
        glFinish();
        unsigned char rgba[4] = {};
        glReadPixels(x, kHeight - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return {rgba[0], rgba[1], rgba[2]};
    }

    // Where a world point lands on the window, through the last rendered view.
    Pixel Projected(float x, float y, float z) {
        cam_->CameraProject(x, y, z);
        return At(static_cast<int>(TCamera::projected_x), static_cast<int>(TCamera::projected_y));
    }

    // A full-bright cube of the given colour (0 to 255).
    static std::shared_ptr<TMesh> Cube(float r, float g, float b) {
        auto cube = TMesh::CreateCube(nullptr);
        cube->EntityColor(r, g, b);
        cube->EntityFX(1);
        return cube;
    }

    static bool IsClear(const Pixel& p) { return p == Pixel{0, 0, 255}; }

    std::shared_ptr<TCamera> cam_;
};

TEST_F(RenderGl, ALitCubeLandsWhereTheCameraProjectsIt) {
    auto light = TLight::CreateLight(1, nullptr);
    light->RotateEntity(0, 0, 0);
    auto cube = TMesh::CreateCube(nullptr);
    cube->EntityColor(255, 0, 0);
    cube->PositionEntity(3, 1, 0);
    EXPECT_EQ(TGlobal::RenderWorld(), 0);

    EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
    // The face towards the camera is the plane z = -1 of the cube.
    const Pixel centre = Projected(3, 1, -1);
    EXPECT_GT(centre[0], 100);
    EXPECT_LT(centre[1], 30);
    EXPECT_LT(centre[2], 30);
    // The projection says where: the centre is right of and above the window's centre.
    EXPECT_GT(TCamera::projected_x, kWidth / 2 + 10);
    EXPECT_LT(TCamera::projected_y, kHeight / 2 - 5);
    // Beyond the face's right edge (x = 4) and left of the side face seen at x = 2, the clear
    // colour shows.
    EXPECT_TRUE(IsClear(Projected(4.3f, 0.5f, -1)));
    EXPECT_TRUE(IsClear(Projected(1.4f, 0.5f, -1)));
    EXPECT_TRUE(IsClear(Projected(-3, -1, -1)));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(RenderGl, WithoutACameraNothingIsDrawnOrCleared) {
    cam_->FreeEntity();
    Cube(255, 0, 0);
    glViewport(0, 0, kWidth, kHeight);
    glScissor(0, 0, kWidth, kHeight);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    TGlobal::RenderWorld();
    EXPECT_EQ(At(kWidth / 2, kHeight / 2), (Pixel{0, 255, 0}));
}

TEST_F(RenderGl, HiddenCulledAndInvisibleMeshesAreNotDrawn) {
    struct Case {
        const char* what;
        void (*setup)(TCamera* cam, TMesh* cube, TEntity* pivot);
        bool cleared;  // the camera cleared its viewport
        bool drawn;
    };
    const Case cases[] = {
        {"plain cube", [](TCamera*, TMesh*, TEntity*) {}, true, true},
        {"hidden cube", [](TCamera*, TMesh* c, TEntity*) { c->HideEntity(); }, true, false},
        {"cube under a hidden parent", [](TCamera*, TMesh*, TEntity* p) { p->HideEntity(); }, true,
         false},
        {"brush alpha 0, even with an order",
         [](TCamera*, TMesh* c, TEntity*) {
             c->EntityAlpha(0);
             c->EntityOrder(1);
         },
         true, false},
        // Too faint to see: it shows only as a mesh that reached the render list.
        {"brush alpha 0.001 still drawn",
         [](TCamera*, TMesh* c, TEntity*) { c->EntityAlpha(0.001f); }, true, true},
        {"hidden camera", [](TCamera* cam, TMesh*, TEntity*) { cam->HideEntity(); }, false, false},
        // The stretched cube covers the middle of the view while its box centre, where the
        // culling sphere sits, lies far off to the side: only the culling sphere decides.
        {"culled by its sphere",
         [](TCamera*, TMesh* c, TEntity*) {
             c->ScaleMesh(101, 1, 1);
             c->PositionMesh(100, 0, 0);
             c->MeshCullRadius(1);
         },
         true, false},
        {"fx 16 is never culled",
         [](TCamera*, TMesh* c, TEntity*) {
             c->ScaleMesh(101, 1, 1);
             c->PositionMesh(100, 0, 0);
             c->MeshCullRadius(1);
             c->EntityFX(1 | 16);
         },
         true, true},
        {"fx 8 is culled like any other",
         [](TCamera*, TMesh* c, TEntity*) {
             c->ScaleMesh(101, 1, 1);
             c->PositionMesh(100, 0, 0);
             c->MeshCullRadius(1);
             c->EntityFX(1 | 8);
         },
         true, false},
        // Culling sphere reaching half a unit past the near plane (at distance 1) counts as out.
        {"sphere half a unit into the frustum",
         [](TCamera*, TMesh* c, TEntity*) {
             c->PositionEntity(0, 0, -10);
             c->PositionMesh(0, 0, 1);  // box centre on the near plane
             c->MeshCullRadius(0.5f);
         },
         true, false},
    };
    for (const Case& c : cases) {
        cam_->ShowEntity();
        auto pivot = std::shared_ptr<TEntity>(TPivot::CreatePivot(nullptr));
        auto cube = Cube(255, 0, 0);
        cube->EntityParent(pivot.get(), 1);
        c.setup(cam_.get(), cube.get(), pivot.get());
        cube->alpha_order = -1;  // written for every mesh that reaches the render list

        glViewport(0, 0, kWidth, kHeight);
        glScissor(0, 0, kWidth, kHeight);
        glClearColor(0, 1, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        TGlobal::RenderWorld();
        const Pixel p = At(kWidth / 2, kHeight / 2);
        if (!c.cleared) {
            EXPECT_EQ(p, (Pixel{0, 255, 0})) << c.what;
        } else if (c.drawn && cube->brush->alpha == 1.0f) {
            EXPECT_EQ(p, (Pixel{255, 0, 0})) << c.what;
        } else if (!c.drawn) {
            EXPECT_TRUE(IsClear(p)) << c.what << ": " << p[0] << " " << p[1] << " " << p[2];
        }
        EXPECT_EQ(cube->alpha_order != -1, c.drawn) << c.what;
        pivot->FreeEntity();
        cube->FreeEntity();
    }
}

TEST_F(RenderGl, TransparentMeshesBlendOverOpaqueOnesBehindThem) {
    // The transparent cube is nearer and created first; drawn first it would hide the opaque one.
    auto glass = Cube(0, 255, 0);
    glass->EntityAlpha(0.5f);
    glass->PositionEntity(0, 0, -5);
    auto wall = Cube(255, 0, 0);
    wall->ScaleEntity(3, 3, 1);
    TGlobal::RenderWorld();
    const Pixel p = At(kWidth / 2, kHeight / 2);
    EXPECT_NEAR(p[0], 128, 8);
    EXPECT_NEAR(p[1], 128, 8);
    EXPECT_EQ(p[2], 0);
    EXPECT_GT(glass->alpha_order, 0);
    EXPECT_EQ(wall->alpha_order, 0);
}

TEST_F(RenderGl, AntiAliasedFramesAverageTheJitteredPasses) {
    auto cube = Cube(255, 0, 0);
    cube->TurnEntity(0, 0, 30);
    auto count_edges = []() {
        glFinish();
        static unsigned char rgba[kWidth * kHeight * 4];
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        int mixed = 0;
        for (int i = 0; i < kWidth * kHeight; ++i) {
            const int r = rgba[i * 4], b = rgba[i * 4 + 2];
            if (r > 20 && r < 235 && b > 20 && b < 235) ++mixed;
        }
        return mixed;
    };
    TGlobal::RenderWorld();
    EXPECT_EQ(count_edges(), 0);

    TGlobal::AntiAlias(4);
    TGlobal::RenderWorld();
    EXPECT_EQ(TGlobal::aa_pass, 0);
    EXPECT_GT(count_edges(), 20);
    // Inside the cube and far outside it every pass agrees.
    const Pixel inside = At(kWidth / 2, kHeight / 2);
    EXPECT_EQ(inside, (Pixel{255, 0, 0}));
    EXPECT_TRUE(IsClear(At(2, 2)));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(RenderGl, AntiAliasingCoversEveryCamerasViewport) {
    // Two cameras side by side, each seeing the same turned cube.
    cam_->CameraViewport(0, 0, kWidth / 2, kHeight);
    auto right = TCamera::CreateCamera(nullptr);
    right->CameraViewport(kWidth / 2, 0, kWidth / 2, kHeight);
    right->CameraClsColor(0, 0, 255);
    right->PositionEntity(0, 0, -10);
    auto cube = Cube(255, 0, 0);
    cube->TurnEntity(0, 0, 30);
    TGlobal::AntiAlias(4);
    TGlobal::RenderWorld();
    TGlobal::RenderWorld();  // a second frame starts from a cleared accumulation buffer too

    glFinish();
    static unsigned char rgba[kWidth * kHeight * 4];
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    int mixed[2] = {0, 0};
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const unsigned char* p = rgba + (y * kWidth + x) * 4;
            if (p[0] > 20 && p[0] < 235 && p[2] > 20 && p[2] < 235) ++mixed[x < kWidth / 2 ? 0 : 1];
        }
    EXPECT_GT(mixed[0], 10);
    EXPECT_GT(mixed[1], 10);
    EXPECT_EQ(At(kWidth / 4, kHeight / 2), (Pixel{255, 0, 0}));
    EXPECT_EQ(At(3 * kWidth / 4, kHeight / 2), (Pixel{255, 0, 0}));
    EXPECT_TRUE(IsClear(At(2, 2)));
    EXPECT_TRUE(IsClear(At(kWidth - 3, 2)));
}

// Skinned models with long animations keyed only at their key frames, shaped the way common
// exporters write them: each loads with every key where the file put it, animates through the
// world update between keys far apart, and draws.
TEST_F(RenderGl, LongAnimationsKeyedOnlyAtKeyFramesLoadAnimateAndDraw) {
    testing_support::TempFolder dir;
    struct Case {
        int bones, frames, key_every;
    } cases[] = {{100, 3600, 120}, {60, 9000, 300}, {60, 18000, 600}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bones) + " bones, " + std::to_string(c.frames) + " frames");
        b3d_writer::SkinnedModel model;
        model.bones = c.bones;
        model.frames = c.frames;
        model.key_every = c.key_every;
        const std::string path = dir.file("long.b3d");
        std::ofstream(path, std::ios::binary | std::ios::trunc) << model.Write();

        std::shared_ptr<TMesh> m;
        ASSERT_NO_THROW(m = TModel::LoadAnimB3D(path, nullptr));
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->anim_seqs_last[0], c.frames);
        ASSERT_EQ(m->bones.size(), static_cast<size_t>(c.bones));
        ASSERT_EQ(m->anim_surf_list.size(), 1u);
        EXPECT_EQ(m->anim_surf_list.front()->no_verts, model.vertices);

        // Every bone holds a slot for every frame up to its last key (the frame count + 1),
        // and keys exactly at the frames the file keyed: position and rotation.
        const std::vector<int32_t> keyed = model.KeyFrames();
        ASSERT_EQ(keyed.size(), static_cast<size_t>(c.frames / c.key_every + 1));
        for (const auto& b : m->bones) {
            ASSERT_NE(b, nullptr);
            const TAnimationKeys& k = *b->keys;
            ASSERT_EQ(k.frames, c.frames + 1);
            ASSERT_EQ(k.flags.size(), static_cast<size_t>(c.frames) + 2);
            ASSERT_EQ(k.qz.size(), static_cast<size_t>(c.frames) + 2);
            size_t count = 0;
            for (int32_t f : k.flags) count += f != 0;
            EXPECT_EQ(count, keyed.size());
            for (int32_t f : keyed) EXPECT_EQ(k.flags[static_cast<size_t>(f)], 5) << f;
        }

        // The world update poses every bone between keys a whole key gap apart: the rotation
        // about z is the keys' angles interpolated (slerp about one axis is linear in angle;
        // keys whose components differ by less than 0.001, about 0.11 degrees, give the first).
        const float step = static_cast<float>(c.key_every) / 2;
        m->Animate(1, step, 0, 0);
        for (int u = 0; u < 4; ++u) TGlobal::UpdateWorld(1);
        const float posed = 3 * step;  // the last update posed here, then stepped on
        EXPECT_FLOAT_EQ(m->anim_time, 4 * step);
        const int32_t k0 = keyed[1], k1 = keyed[2];
        ASSERT_LT(static_cast<float>(k0), posed);
        ASSERT_GT(static_cast<float>(k1), posed);
        const double t = (posed - static_cast<float>(k0)) / static_cast<double>(k1 - k0);
        for (int b = 0; b < c.bones; ++b) {
            const double a0 = b3d_writer::SkinnedModel::Sway(b, k0);
            const double a1 = b3d_writer::SkinnedModel::Sway(b, k1);
            // The roll the engine reports turns the other way from the file's rotation about z.
            EXPECT_NEAR(-m->bones[static_cast<size_t>(b)]->rz, a0 + t * (a1 - a0), 0.12) << b;
        }

        // Drawn full bright in red: the tube stands at the centre of the view, clear beside it.
        m->EntityColor(255, 0, 0);
        m->EntityFX(1);
        cam_->PositionEntity(0, model.height / 2, -4);
        EXPECT_EQ(TGlobal::RenderWorld(), 0);
        EXPECT_EQ(Projected(0, model.height / 2, -model.radius), (Pixel{255, 0, 0}));
        EXPECT_TRUE(IsClear(Projected(3 * model.radius, model.height / 2, 0)));
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        m->FreeEntity();
    }
}

}  // namespace
