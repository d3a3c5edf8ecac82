// Skinned B3D models with long animations keyed only at their key frames, shaped the way common
// exporters write them: each loads with every key where the file put it, animates through the
// world update between keys far apart, and draws in the engine's own window.

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <memory>
#include <string>

#include "engine/anim_key.h"
#include "engine/b3d_loader.h"
#include "engine/bone.h"
#include "engine/camera.h"
#include "engine/global.h"
#include "engine/mesh.h"
#include "engine/surface.h"
#include "runtime/graphics.h"
#include "tests/support/b3d_writer.h"
#include "tests/support/test_support.h"

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;

using Pixel = std::array<int, 3>;

class B3dGl : public ::testing::Test {
protected:
    void SetUp() override {
        EngineReset();
        TGlobal::Graphics3D(kWidth, kHeight, 0, 2, 0, -1);
        ASSERT_EQ(TGlobal::window_opened, 1) << "no window";
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    void TearDown() override {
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
    // Where a world point lands through the camera's last view.
    static Pixel Projected(TCamera& cam, float x, float y, float z) {
        cam.CameraProject(x, y, z);
        return At(static_cast<int>(TCamera::projected_x), static_cast<int>(TCamera::projected_y));
    }

    testing_support::TempFolder dir_;
};

TEST_F(B3dGl, LongAnimationsKeyedOnlyAtKeyFramesLoadAnimateAndDraw) {
    struct Case {
        int bones, frames, key_every;
    } cases[] = {{100, 3600, 120}, {60, 9000, 300}, {60, 18000, 600}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bones) + " bones, " + std::to_string(c.frames) + " frames");
        b3d_writer::SkinnedModel model;
        model.bones = c.bones;
        model.frames = c.frames;
        model.key_every = c.key_every;
        const std::string path = dir_.file("long.b3d");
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
        auto cam = TCamera::CreateCamera(nullptr);
        cam->CameraClsColor(0, 0, 255);
        cam->PositionEntity(0, model.height / 2, -4);
        EXPECT_EQ(TGlobal::RenderWorld(), 0);
        EXPECT_EQ(Projected(*cam, 0, model.height / 2, -model.radius), (Pixel{255, 0, 0}));
        EXPECT_EQ(Projected(*cam, 3 * model.radius, model.height / 2, 0), (Pixel{0, 0, 255}));
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        cam->FreeEntity();
        m->FreeEntity();
        EXPECT_TRUE(TEntity::world_entities.empty());
    }
}

}  // namespace
