// The render pass's bookkeeping without a GL context: drawing order of the render list, distance
// fading and the matrices sprites are drawn with.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/camera.h"
#include "engine/global.h"
#include "engine/mesh.h"
#include "engine/sprite.h"

namespace {

class RenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        EngineInit();
        EngineReset();
    }
    void TearDown() override { EngineReset(); }

    // A mesh named name with the given order and squared camera distance (0: opaque).
    static std::shared_ptr<TMesh> Mesh(const std::string& name, int32_t order, float alpha_order) {
        auto mesh = TMesh::New();
        mesh->name = name;
        mesh->order = order;
        mesh->alpha_order = alpha_order;
        return mesh;
    }

    static std::string Names(const TList<TMesh>& list) {
        std::string out;
        for (const auto& m : list) out += (out.empty() ? "" : " ") + m->name;
        return out;
    }
};

TEST_F(RenderTest, RenderListAddKeepsTheDrawingOrder) {
    struct Case {
        const char* what;
        std::vector<std::shared_ptr<TMesh>> added;
        const char* expected;
    };
    const Case cases[] = {
        {"opaque meshes: newest first",
         {Mesh("A", 0, 0), Mesh("B", 0, 0), Mesh("C", 0, 0)},
         "C B A"},
        {"transparent meshes far to near, after the opaque ones",
         {Mesh("t100", 0, 100), Mesh("A", 0, 0), Mesh("t25", 0, 25), Mesh("t400", 0, 400),
          Mesh("B", 0, 0)},
         "B A t400 t100 t25"},
        {"explicit orders around order 0",
         {Mesh("o2", 2, 0), Mesh("o5", 5, 0), Mesh("m1", -1, 0), Mesh("m3", -3, 0), Mesh("z", 0, 0),
          Mesh("t", 0, 9)},
         "o5 o2 z t m1 m3"},
        {"equal positive orders: the newer goes ahead",
         {Mesh("p1", 3, 0), Mesh("p2", 3, 0)},
         "p2 p1"},
        {"equal negative orders: the newer goes behind",
         {Mesh("n1", -2, 0), Mesh("n2", -2, 0)},
         "n1 n2"},
        {"equal distances: the newer goes behind", {Mesh("d1", 0, 50), Mesh("d2", 0, 50)}, "d1 d2"},
        {"a transparent order-0 mesh stays behind a transparent positive order",
         {Mesh("pos", 4, 10), Mesh("t", 0, 100)},
         "pos t"},
        {"transparent meshes before the negative orders",
         {Mesh("neg", -1, 0), Mesh("t", 0, 5), Mesh("negt", -2, 30)},
         "t neg negt"},
    };
    for (const Case& c : cases) {
        TList<TMesh> list;
        for (const auto& m : c.added) EXPECT_EQ(TGlobal::RenderListAdd(m, list), 0);
        EXPECT_EQ(Names(list), c.expected) << c.what;
    }
}

TEST_F(RenderTest, AutoFadeRisesFromNearToFar) {
    auto cam = TCamera::CreateCamera(nullptr);
    auto mesh = TMesh::CreateMesh(nullptr);
    mesh->EntityAutoFade(10, 20);
    struct {
        float distance, fade;
    } const cases[] = {{5, 0}, {15, 0.5f}, {25, 1}, {10, 1}, {20, 1}};
    for (const auto& c : cases) {
        mesh->fade_alpha = -7;
        mesh->PositionEntity(0, 0, c.distance);
        EXPECT_EQ(TGlobal::AutoFade(cam.get(), mesh.get()), 0);
        EXPECT_FLOAT_EQ(mesh->fade_alpha, c.fade) << "distance " << c.distance;
    }
}

TEST_F(RenderTest, FacingSpritesTakeTheCameraRotationAtTheirOwnPlace) {
    auto cam = TCamera::CreateCamera(nullptr);
    cam->RotateEntity(20, 30, 0);
    auto sprite = TSprite::CreateSprite(nullptr);
    sprite->PositionEntity(5, 0, 10);
    sprite->RotateSprite(90);
    sprite->ScaleSprite(2, 3);
    sprite->HandleSprite(0.5f, 0.25f);
    TList<TMesh> list;
    TGlobal::RenderListAdd(sprite, list);
    EXPECT_EQ(TGlobal::UpdateSprites(cam.get(), list), 0);

    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_FLOAT_EQ(sprite->mat.grid[r][c], cam->mat.grid[r][c]) << r << "," << c;
    EXPECT_FLOAT_EQ(sprite->mat.grid[3][0], 5);
    EXPECT_FLOAT_EQ(sprite->mat.grid[3][1], 0);
    EXPECT_FLOAT_EQ(sprite->mat.grid[3][2], -10);
}

// Where points of a facing sprite's quad (corners at +-1) are drawn, worked by hand: the handle
// point of the quad sits on the sprite's position, the quad is stretched by the scale, turned
// counter-clockwise on screen by the angle, and laid in the camera's right and up directions.
TEST_F(RenderTest, FacingSpriteCornersLandWhereHandleScaleAndAngleSay) {
    struct Case {
        const char* what;
        float camera_yaw, angle, scale_x, scale_y, handle_x, handle_y;
        float quad_x, quad_y;  // a point of the quad
        float x, y, z;         // where it is drawn, in the world
    };
    const Case cases[] = {
        {"plain", 0, 0, 1, 1, 0, 0, 1, 1, 6, 1, 10},
        {"handle on the corner", 0, 0, 1, 1, 1, 1, 1, 1, 5, 0, 10},
        {"handle off the quad", 0, 0, 1, 1, 0.5f, -2, -1, 1, 3.5f, 3, 10},
        {"scale 2 x 3", 0, 0, 2, 3, 0, 0, 1, 1, 7, 3, 10},
        {"angle 90: the right edge turns up", 0, 90, 1, 1, 0, 0, 1, 0, 5, 1, 10},
        {"angle 90: the top edge turns left", 0, 90, 1, 1, 0, 0, 0, 1, 4, 0, 10},
        {"angle -90", 0, -90, 1, 1, 0, 0, 1, 1, 6, -1, 10},
        // Handle (0.5, 0.25) takes corner (1, 1) to (0.5, 0.75), the scale to (1, 2.25), the
        // angle to (-2.25, 1).
        {"all three", 0, 90, 2, 3, 0.5f, 0.25f, 1, 1, 2.75f, 1, 10},
        {"all three, opposite corner", 0, 90, 2, 3, 0.5f, 0.25f, -1, -1, 8.75f, -3, 10},
        // A camera turned 90 degrees left faces -x: its right is +z.
        {"all three, camera turned left", 90, 90, 2, 3, 0.5f, 0.25f, 1, 1, 5, 1, 7.75f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EngineReset();
        auto cam = TCamera::CreateCamera(nullptr);
        cam->RotateEntity(0, c.camera_yaw, 0);
        auto sprite = TSprite::CreateSprite(nullptr);
        sprite->PositionEntity(5, 0, 10);
        sprite->RotateSprite(c.angle);
        sprite->ScaleSprite(c.scale_x, c.scale_y);
        sprite->HandleSprite(c.handle_x, c.handle_y);
        TList<TMesh> list;
        TGlobal::RenderListAdd(sprite, list);
        TGlobal::UpdateSprites(cam.get(), list);

        // The drawn point: quad_x * row 0 + quad_y * row 1 + row 3, with z back from the
        // drawing frame (z negated) to the world's.
        const auto& g = sprite->mat_sp.grid;
        EXPECT_NEAR(c.quad_x * g[0][0] + c.quad_y * g[1][0] + g[3][0], c.x, 1e-5f);
        EXPECT_NEAR(c.quad_x * g[0][1] + c.quad_y * g[1][1] + g[3][1], c.y, 1e-5f);
        EXPECT_NEAR(-(c.quad_x * g[0][2] + c.quad_y * g[1][2] + g[3][2]), c.z, 1e-5f);
    }
}

TEST_F(RenderTest, FreeSpritesKeepTheirOrientationAndIgnoreAngleAndHandle) {
    auto cam = TCamera::CreateCamera(nullptr);
    cam->RotateEntity(0, 45, 0);
    auto sprite = TSprite::CreateSprite(nullptr);
    sprite->PositionEntity(5, 0, 10);
    sprite->RotateEntity(0, -60, 0);
    sprite->SpriteViewMode(2);
    sprite->RotateSprite(30);
    sprite->HandleSprite(1, 1);
    sprite->ScaleSprite(2, 2);
    const TMatrix before = sprite->mat;
    TList<TMesh> list;
    TGlobal::RenderListAdd(sprite, list);
    // A plain mesh in the list is left alone.
    auto mesh = TMesh::CreateMesh(nullptr);
    mesh->PositionEntity(1, 2, 3);
    const TMatrix mesh_before = mesh->mat;
    TGlobal::RenderListAdd(mesh, list);
    TGlobal::UpdateSprites(cam.get(), list);

    TMatrix expected = before;
    expected.Scale(2, 2, 1);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            EXPECT_FLOAT_EQ(sprite->mat.grid[r][c], before.grid[r][c]);
            EXPECT_FLOAT_EQ(sprite->mat_sp.grid[r][c], expected.grid[r][c]);
            EXPECT_FLOAT_EQ(mesh->mat.grid[r][c], mesh_before.grid[r][c]);
        }
}

}  // namespace
