// Picking through a camera: the line under a window pixel, from the matrices and viewport of
// the camera's last render, in a real GL context.

#include <GL/glew.h>
#include <gtest/gtest.h>

#include "engine/camera.h"
#include "engine/global.h"
#include "engine/mesh.h"
#include "engine/pick.h"
#include "engine/surface.h"
#include "runtime/graphics.h"

namespace {

constexpr int kWidth = 256;
constexpr int kHeight = 192;

class PickGl : public ::testing::Test {
protected:
    void SetUp() override {
        EngineReset();
        TGlobal::Graphics3D(kWidth, kHeight, 0, 2, 0, -1);
        ASSERT_EQ(TGlobal::window_opened, 1) << "no window: " << rt::graphicsFailure();
    }
    void TearDown() override {
        EngineReset();
        rt::endGraphics();
    }
};

TEST_F(PickGl, CameraPickFollowsThePixelUnderTheCamera) {
    // The floor triangle (-10, 0, -10), (-10, 0, 10), (10, 0, -10), facing up.
    auto floor = TMesh::CreateMesh();
    auto surf = floor->CreateSurface();
    surf->AddVertex(-10, 0, -10);
    surf->AddVertex(-10, 0, 10);
    surf->AddVertex(10, 0, -10);
    surf->AddTriangle(0, 1, 2);
    floor->EntityPickMode(2);

    auto cam = TCamera::CreateCamera();
    cam->PositionEntity(0, 10, -10);
    cam->RotateEntity(45, 0, 0);  // nose down, looking at the origin
    cam->Update();

    // The window's centre looks at the origin.
    EXPECT_EQ(TPick::CameraPick(cam.get(), kWidth / 2.0f, kHeight / 2.0f), floor);
    EXPECT_NEAR(TPick::PickedX(), 0, 1e-3);
    EXPECT_NEAR(TPick::PickedY(), 0, 1e-3);
    EXPECT_NEAR(TPick::PickedZ(), 0, 1e-3);
    EXPECT_NEAR(TPick::PickedNY(), 1, 1e-4);
    EXPECT_EQ(TPick::PickedSurface(), surf);

    // Points of the floor seen through the pixels the camera projects them to.
    const float points[][3] = {{-2, 0, -2}, {-5, 0, 3}, {4, 0, -6}, {-8, 0, 1}};
    for (const auto& p : points) {
        cam->CameraProject(p[0], p[1], p[2]);
        ASSERT_EQ(TPick::CameraPick(cam.get(), TCamera::projected_x, TCamera::projected_y), floor)
            << p[0] << " " << p[2];
        EXPECT_NEAR(TPick::PickedX(), p[0], 1e-3);
        EXPECT_NEAR(TPick::PickedY(), p[1], 1e-3);
        EXPECT_NEAR(TPick::PickedZ(), p[2], 1e-3);
    }

    // The top row looks over the floor.
    EXPECT_EQ(TPick::CameraPick(cam.get(), kWidth / 2.0f, 0), nullptr);

    // A turned camera (facing -x) sees the floor at (-3, 0, -3).
    cam->PositionEntity(7, 10, -3);
    cam->RotateEntity(45, 90, 0);
    cam->Update();
    EXPECT_EQ(TPick::CameraPick(cam.get(), kWidth / 2.0f, kHeight / 2.0f), floor);
    TEntity::TFormPoint(0, 0, 10 * 1.41421356f, cam.get(), nullptr);
    EXPECT_NEAR(TPick::PickedX(), TEntity::tformed_x, 1e-3);
    EXPECT_NEAR(TPick::PickedX(), -3, 1e-3);
    EXPECT_NEAR(TPick::PickedY(), 0, 1e-3);
    EXPECT_NEAR(TPick::PickedZ(), TEntity::tformed_z, 1e-3);
    EXPECT_NEAR(TPick::PickedZ(), -3, 1e-3);
}

}  // namespace
