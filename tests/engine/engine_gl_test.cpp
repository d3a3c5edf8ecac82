// The flat public interface driving a frame the way the viewer programs do: window, camera,
// light, a model, the render and 2D text, read back from the window's pixels.

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/global.h"
#include "engine/mesh.h"
#include "runtime/graphics.h"

namespace {

constexpr int kWidth = 200;
constexpr int kHeight = 150;

// Reads one pixel as RGB, with y counted from the top as on screen. glFinish makes the frame's
// drawing complete before the read, and the row is flipped because GL numbers rows from the
// bottom, so At(0, 0) reads GL row 149.
std::array<int, 3> At(int x, int y) {
    glFinish();
    unsigned char rgba[4] = {};
    glReadPixels(x, kHeight - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return {rgba[0], rgba[1], rgba[2]};
}

TEST(EngineApiGl, AViewerFrameThroughTheFlatFunctions) {
    EngineReset();
    // The flat Graphics3D returns 0 even when no window could be made, so the opened flag is what
    // decides whether the rest can run.
    EXPECT_EQ(Graphics3D(kWidth, kHeight, 0, 2, 0, -1), 0);
    ASSERT_EQ(TGlobal::window_opened, 1) << "no window: " << rt::graphicsFailure();

    auto cam = CreateCamera(nullptr);
    EXPECT_EQ(PositionEntity(cam, 0, 30, -125, 0), 0);
    EXPECT_EQ(CameraClsColor(cam, 0, 0, 64), 0);
    auto light = CreateLight(1, nullptr);
    ASSERT_TRUE(light);
    auto model = CreatePivot(nullptr);
    auto cube = CreateCube(model);
    ScaleEntity(cube, 10, 10, 10, 0);
    PositionEntity(cube, 0, 30, 0, 0);
    EntityColor(cube, 0, 255, 0);
    EXPECT_EQ(RotateEntity(model, 0, 180, 0, 0), 0);
    EXPECT_EQ(MoveEntity(cam, 0, 0, 1), 0);
    EXPECT_EQ(TurnEntity(cam, 0, 0, 0, 0), 0);

    EXPECT_EQ(RenderWorld(), 0);
    // After MoveEntity the camera stands at (0, 30, -124) looking along +z, so a point on its own
    // height and x lands in the middle of the view.
    EXPECT_EQ(CameraProject(cam, 0, 30, -10), 0);
    EXPECT_NEAR(ProjectedX(), kWidth / 2.0f, 1.0f);
    EXPECT_NEAR(ProjectedY(), kHeight / 2.0f, 1.0f);
    const auto centre = At(kWidth / 2, kHeight / 2);
    EXPECT_GT(centre[1], 60);
    EXPECT_EQ(centre[0], 0);
    // A pixel near the bottom-left corner, away from the cube, must be exactly the clear colour
    // set above.
    EXPECT_EQ(At(2, kHeight - 3), (std::array<int, 3>{0, 0, 64}));
    EXPECT_GT(EntityInView(cube, cam), 0);
    EXPECT_FLOAT_EQ(EntityInView(cube, cam), cam->EntityInView(cube.get()));

    // Text lands in the top-left corner over the 3D view.
    EXPECT_EQ(Text(0, 0, "FPS: 60"), 0);
    // Counts the pixels with strong red in the 56 by 16 block where the text starts; the blue
    // clear colour and the green cube both have low red, so only the white glyphs count.
    int lit = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 56; ++x)
            if (At(x, y)[0] > 128) ++lit;
    EXPECT_GT(lit, 20);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    EngineReset();
    rt::endGraphics();
}

}  // namespace
