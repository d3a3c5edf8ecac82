// Camera settings, frustum planes and culling without a GL context: the planes come from given
// matrices, as a camera's Update takes them from GL.

#include "engine/camera.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/global.h"
#include "engine/light.h"
#include "engine/mesh.h"

namespace {

class CameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        EngineReset();
        TGlobal::graphics_width = 1024;
        TGlobal::graphics_height = 768;
    }
    void TearDown() override { EngineReset(); }

    // A symmetric perspective projection with horizontal half-width r and half-height t at the
    // near plane n, far plane f, looking down GL -z from the origin.
    static void lookDownZ(TCamera& cam, float n = 1, float f = 1000, float r = 1, float t = 0.75f) {
        const float proj[16] = {n / r,
                                0,
                                0,
                                0,
                                0,
                                n / t,
                                0,
                                0,
                                0,
                                0,
                                -(f + n) / (f - n),
                                -1,
                                0,
                                0,
                                -2 * f * n / (f - n),
                                0};
        const float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        cam.ExtractFrustumFrom(view, proj);
    }
};

TEST_F(CameraTest, SettingsScaleAndStore) {
    auto cam = TCamera::CreateCamera();
    EXPECT_EQ(cam->vwidth, 1024);
    EXPECT_EQ(cam->zoom, 1.0f);
    cam->CameraViewport(0, 0, 512, 384);
    EXPECT_EQ(cam->vy, 384);
    cam->CameraViewport(100, 50, 200, 100);
    EXPECT_EQ(cam->vx, 100);
    EXPECT_EQ(cam->vy, 768 - 100 - 50);
    cam->CameraClsColor(255, 0, 51);
    EXPECT_EQ(cam->cls_r, 1.0f);
    EXPECT_FLOAT_EQ(cam->cls_b, 0.2f);
    cam->CameraFogColor(0, 255, 0);
    EXPECT_EQ(cam->fog_g, 1.0f);
    cam->CameraRange(0.5f, 50);
    EXPECT_EQ(cam->range_near, 0.5f);
    EXPECT_EQ(cam->range_far, 50.0f);
}

TEST_F(CameraTest, FieldOfViewFollowsZoomAndViewport) {
    auto cam = TCamera::CreateCamera();
    EXPECT_NEAR(cam->FovY(), 73.7398, 1e-3);  // 1024 x 768 at zoom 1
    cam->CameraZoom(2);
    // Horizontal field of view 2 x atan(1 / zoom) whatever the shape.
    const double aspect = 1024.0 / 768.0;
    const double horizontal =
        2 * std::atan(aspect * std::tan(cam->FovY() / 2 * M_PI / 180)) * 180 / M_PI;
    EXPECT_NEAR(horizontal, 53.1301, 1e-3);
    cam->CameraViewport(0, 0, 300, 600);
    cam->CameraZoom(1);
    const double tall = 2 * std::atan(0.5 * std::tan(cam->FovY() / 2 * M_PI / 180)) * 180 / M_PI;
    EXPECT_NEAR(tall, 90, 1e-3);
}

TEST_F(CameraTest, BeforeTheFirstUpdateEveryEntityWithARadiusIsInView) {
    auto cam = TCamera::CreateCamera();
    auto p = TPivot::CreatePivot();
    p->PositionEntity(0, 0, -500);
    p->MeshCullRadius(3);
    EXPECT_EQ(cam->EntityInFrustum(p.get()), 3.0f);
    p->MeshCullRadius(0);
    EXPECT_EQ(cam->EntityInFrustum(p.get()), 0.0f);
}

TEST_F(CameraTest, FrustumPlanesAreNormalisedAndFaceInwards) {
    auto cam = TCamera::CreateCamera();
    lookDownZ(*cam);
    for (int p = 0; p < 6; ++p) {
        const float* pl = cam->frustum[p];
        EXPECT_NEAR(std::sqrt(pl[0] * pl[0] + pl[1] * pl[1] + pl[2] * pl[2]), 1, 1e-5) << p;
        // A point straight ahead, 10 units in front, is inside every plane.
        EXPECT_GT(pl[2] * -10 + pl[3], 0) << p;
    }
    EXPECT_NEAR(cam->frustum[5][2], -1, 1e-5);   // near plane faces away from the eye (GL -z)
    EXPECT_NEAR(cam->frustum[5][3], -1, 1e-4);   // at distance 1
    EXPECT_NEAR(cam->frustum[4][3], 1000, 0.1);  // far plane
}

TEST_F(CameraTest, EntityInFrustumSpheresAroundTheEdges) {
    auto cam = TCamera::CreateCamera();
    lookDownZ(*cam);
    auto p = TPivot::CreatePivot();
    // The result is the near plane's distance (z - 1) plus the radius, or 0 when culled.
    const struct {
        float x, y, z, radius, want;
    } cases[] = {
        {0, 0, 10, 1, 10},      // ahead
        {0, 0, -5, 1, 0},       // behind the eye
        {0, 0, -5, 10, 4},      // behind the eye but reaching past the near plane
        {20, 0, 10, 1, 0},      // far right of the 90 degree view
        {10.5f, 0, 10, 1, 10},  // right edge grazed: still inside
        {0, 12, 10, 1, 0},      // above the 73.7 degree vertical view
        {0, 0, 1200, 1, 0},     // beyond the far plane
        {0, 0, 1, 0, 0},        // a point on the near plane is not in view
    };
    for (const auto& c : cases) {
        p->PositionEntity(c.x, c.y, c.z);
        p->MeshCullRadius(c.radius);
        EXPECT_NEAR(cam->EntityInFrustum(p.get()), c.want, 1e-3) << c.x << " " << c.y << " " << c.z;
    }
    p->PositionEntity(0, 0, 10);
    p->MeshCullRadius(1);
    EXPECT_NEAR(cam->EntityInFrustum(p.get()), 10, 1e-3);
}

TEST_F(CameraTest, MeshesAreCulledByTheirBoxCentreAndLargestScale) {
    auto cam = TCamera::CreateCamera();
    lookDownZ(*cam);
    auto cube = TMesh::CreateCube();
    ASSERT_NE(cube, nullptr);
    cube->PositionMesh(0, 0, 30);  // the box now lies around z 30, the entity at the origin
    cube->PositionEntity(0, 0, 0);
    // The entity's origin is at the eye; its box centre 30 ahead is what counts.
    EXPECT_GT(cam->EntityInView(cube.get()), 20.0f);
    const float r = std::fabs(cube->cull_radius);
    EXPECT_GT(r, 1.0f);
    EXPECT_NEAR(cam->EntityInFrustum(cube.get()), 30 - 1 + r, 1e-3);
    cube->ScaleEntity(1, 3, 2);  // centre moves to 60, radius grows by 3
    EXPECT_NEAR(cam->EntityInFrustum(cube.get()), 60 - 1 + 3 * r, 1e-3);

    float x, y, z, radius;
    cube->BoundingSphereNew(x, y, z, radius);
    EXPECT_NEAR(z, 60, 1e-4);
    EXPECT_NEAR(radius, 3 * r, 1e-4);

    // A mirrored axis counts by its size, as in BoundingSphereNew: scale -4 grows the radius 4
    // times, not by the largest signed scale (2).
    cube->MeshCullRadius(1);
    cube->PositionMesh(0, 0, -30);
    cube->PositionEntity(0, 0, 10);
    cube->ScaleEntity(-4, 2, 1);
    EXPECT_NEAR(cam->EntityInView(cube.get()), 10 - 1 + 4, 1e-3);
    cube->BoundingSphereNew(x, y, z, radius);
    EXPECT_NEAR(radius, 4, 1e-5);
    // Just behind the near plane by less than its real radius: still in view.
    cube->PositionEntity(0, 0, -2);
    EXPECT_GT(cam->EntityInView(cube.get()), 0.0f);
}

}  // namespace
