// The debug overlay in the engine's window: keypad keys injected as the window would report
// them, its texts read back from the picture glyph by glyph, its geometry from pixels and from
// the engine's own lists.

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/brush.h"
#include "engine/camera.h"
#include "engine/debug.h"
#include "engine/engine.h"
#include "engine/global.h"
#include "engine/light.h"
#include "engine/mesh.h"
#include "engine/pick.h"
#include "engine/surface.h"
#include "runtime/graphics.h"
#include "runtime/keyboard.h"
#include "tests/support/text_reader.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// The window's pixels, top row first.
struct Picture {
    std::vector<uint8_t> rgba = std::vector<uint8_t>(size_t{kWidth} * kHeight * 4);
    const uint8_t* at(int x, int y) const {
        return &rgba[(static_cast<size_t>(kHeight - 1 - y) * kWidth + x) * 4];
    }
    // Text is drawn white; the overlay's geometry is red and the scenes here are dark.
    bool white(int x, int y) const {
        if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) return false;
        const uint8_t* p = at(x, y);
        return p[0] > 127 && p[1] > 127 && p[2] > 127;
    }
    std::string line(int x, int y, int max_chars = 60) const {
        return testing_support::readTextLine([this](int px, int py) { return white(px, py); }, x, y,
                                             max_chars);
    }
};

Picture readPicture() {
    Picture p;
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, p.rgba.data());
    return p;
}

// A keypad key pressed and released, as the window reports it.
void tap(int glfw_key, int times = 1) {
    for (int i = 0; i < times; ++i) {
        rt::keyboardKeyEvent(glfw_key, GLFW_PRESS);
        rt::keyboardKeyEvent(glfw_key, GLFW_RELEASE);
    }
}

class DebugOverlay : public ::testing::Test {
protected:
    void SetUp() override {
        EngineReset();
        TGlobal::Graphics3D(kWidth, kHeight, 0, 2, 0, -1);
        ASSERT_EQ(TGlobal::window_opened, 1) << "no window: " << rt::graphicsFailure();
        rt::flushKeys();
        camera = CreateCamera(nullptr);
        PositionEntity(camera, 0, 0, -10, 0);
        // root (pivot) -> box (cube), group (pivot) -> ball (sphere); a cylinder of two surfaces.
        root = CreatePivot(nullptr);
        NameEntity(root, "root");
        box = CreateCube(root);
        NameEntity(box, "box");
        group = CreatePivot(root);
        NameEntity(group, "group");
        ball = CreateSphere(8, group);
        NameEntity(ball, "ball");
        PositionEntity(ball, 4, 0, 0, 0);
    }
    void TearDown() override {
        TDebug::Reset();
        rt::flushKeys();
        EngineReset();
        rt::endGraphics();
    }

    // One frame: render, then the overlay; the picture is read before the flip.
    Picture frame(const std::shared_ptr<TEntity>& tree,
                  std::shared_ptr<TEntity>* selected = nullptr, bool with_camera = true) {
        RenderWorld();
        std::shared_ptr<TEntity> s = TDebug::DebugEntity(tree, with_camera ? camera : nullptr);
        if (selected) *selected = s;
        return readPicture();
    }

    std::shared_ptr<TCamera> camera;
    std::shared_ptr<TPivot> root, group;
    std::shared_ptr<TMesh> box, ball;
};

TEST_F(DebugOverlay, NullRootReturnsNullAndDrawsNothing) {
    tap(GLFW_KEY_KP_ADD);
    RenderWorld();
    const Picture before = readPicture();
    EXPECT_EQ(TDebug::DebugEntity(nullptr, camera), nullptr);
    const Picture after = readPicture();
    EXPECT_EQ(after.rgba, before.rgba);
    EXPECT_EQ(TDebug::sphere, nullptr);
    EXPECT_EQ(TDebug::ent_no, 0);
}

TEST_F(DebugOverlay, KeypadPlusAndMinusWalkTheTreeDepthFirstWithinItsBounds) {
    std::shared_ptr<TEntity> selected;
    EXPECT_EQ(frame(root, &selected).line(0, 0), "Entity: 0/3. Name: root. Class: Pivot");
    EXPECT_EQ(selected, root);

    struct Step {
        int key, times;
        std::string line;
        std::shared_ptr<TEntity> selection;
    } steps[] = {
        {GLFW_KEY_KP_ADD, 1, "Entity: 1/3. Name: box. Class: Mesh", box},
        {GLFW_KEY_KP_ADD, 1, "Entity: 2/3. Name: group. Class: Pivot", group},
        {GLFW_KEY_KP_ADD, 3, "Entity: 3/3. Name: ball. Class: Mesh", ball},
        {GLFW_KEY_KP_SUBTRACT, 1, "Entity: 2/3. Name: group. Class: Pivot", group},
        {GLFW_KEY_KP_SUBTRACT, 5, "Entity: 0/3. Name: root. Class: Pivot", root},
    };
    for (const Step& step : steps) {
        tap(step.key, step.times);
        EXPECT_EQ(frame(root, &selected).line(0, 0), step.line);
        EXPECT_EQ(selected, step.selection) << step.line;
    }
}

TEST_F(DebugOverlay, ARootWithoutDescendantsStaysSelected) {
    std::shared_ptr<TEntity> selected;
    tap(GLFW_KEY_KP_ADD, 2);
    EXPECT_EQ(frame(ball, &selected).line(0, 0), "Entity: 0/0. Name: ball. Class: Mesh");
    EXPECT_EQ(selected, ball);
    EXPECT_EQ(TDebug::ent_no, 0);
}

TEST_F(DebugOverlay, TheOverlaysOwnMeshesAreNeverSelectedNorPicked) {
    frame(root);
    ASSERT_NE(TDebug::sphere, nullptr);
    ASSERT_NE(TDebug::surf_mesh, nullptr);
    // A program that gathers every loose entity under its scene root takes them along...
    EntityParent(TDebug::sphere, root, 1);
    EntityParent(TDebug::surf_mesh, group, 1);
    std::shared_ptr<TEntity> selected;
    tap(GLFW_KEY_KP_ADD, 10);
    // ...and still walks its own four entities only.
    EXPECT_EQ(frame(root, &selected).line(0, 0), "Entity: 3/3. Name: ball. Class: Mesh");
    EXPECT_EQ(selected, ball);

    // A pick through the middle of the screen meets the box, not the sphere around it.
    tap(GLFW_KEY_KP_SUBTRACT, 2);
    frame(root, &selected);
    ASSERT_EQ(selected, box);
    ASSERT_EQ(TDebug::sphere->Hidden(), 0);
    EntityPickMode(box, 2, 1);
    EXPECT_EQ(CameraPick(camera, kWidth / 2.0f, kHeight / 2.0f), box);
    EXPECT_EQ(TDebug::sphere->pick_mode, 0);
    EXPECT_EQ(TDebug::surf_mesh->pick_mode, 0);
}

TEST_F(DebugOverlay, TheSelectedEntityKeepsItsColour) {
    EntityColor(box, 0, 255, 0);
    tap(GLFW_KEY_KP_ADD);
    tap(GLFW_KEY_KP_0);  // no red geometry over it
    for (int i = 0; i < 3; ++i) frame(root);
    EXPECT_EQ(box->brush->red, 0.0f);
    EXPECT_EQ(box->brush->green, 1.0f);
    EXPECT_EQ(box->brush->blue, 0.0f);
    const Picture p = frame(root);
    const uint8_t* centre = p.at(kWidth / 2, kHeight / 2);
    EXPECT_GT(centre[1], 40);
    EXPECT_LT(centre[0], 10);
}

TEST_F(DebugOverlay, TheSphereAndTheHighlightFollowTheSelectionAndKeypadZeroHidesThem) {
    // A green box: what is red on screen is the overlay's.
    EntityColor(box, 0, 255, 0);
    ScaleEntity(box, 2, 1, 1, 0);
    tap(GLFW_KEY_KP_ADD);
    // The overlay places its geometry after the frame's rendering: the next frame shows it.
    frame(root);
    Picture p = frame(root);
    ASSERT_NE(TDebug::sphere, nullptr);
    ASSERT_NE(TDebug::surf, nullptr);
    EXPECT_EQ(TDebug::sphere->Hidden(), 0);
    EXPECT_EQ(TDebug::surf_mesh->Hidden(), 0);
    // The cube's cull radius is sqrt(3); the largest global scale is 2.
    EXPECT_NEAR(EntityScaleX(TDebug::sphere, 1), 2 * std::sqrt(3.0f), 1e-4);
    EXPECT_NEAR(EntityScaleY(TDebug::sphere, 1), 2 * std::sqrt(3.0f), 1e-4);
    EXPECT_NEAR(EntityX(TDebug::sphere, 1), 0, 1e-5);
    // The highlight is the box's one surface in world space: scaled by 2 along x.
    ASSERT_EQ(CountTriangles(TDebug::surf), CountTriangles(GetSurface(box, 1)));
    float largest_x = 0;
    for (int v = 0; v < CountVertices(TDebug::surf); ++v)
        largest_x = std::max(largest_x, VertexX(TDebug::surf, v));
    EXPECT_FLOAT_EQ(largest_x, 2.0f);
    EXPECT_GT(p.at(kWidth / 2, kHeight / 2)[0], 30) << "no red highlight over the box";

    tap(GLFW_KEY_KP_0);
    frame(root);
    EXPECT_EQ(TDebug::sphere->Hidden(), 1);
    EXPECT_EQ(TDebug::surf_mesh->Hidden(), 1);
    p = frame(root);
    EXPECT_LT(p.at(kWidth / 2, kHeight / 2)[0], 10) << "the highlight is still drawn";

    // A pivot has neither.
    tap(GLFW_KEY_KP_0);
    tap(GLFW_KEY_KP_ADD);
    frame(root);
    EXPECT_EQ(TDebug::sphere->Hidden(), 1);
    EXPECT_EQ(TDebug::surf_mesh->Hidden(), 1);
}

TEST_F(DebugOverlay, SurfaceKeysStepThroughTheSelectedMeshsSurfaces) {
    std::shared_ptr<TMesh> drum = CreateCylinder(8, 1, root);  // side and caps
    NameEntity(drum, "drum");
    tap(GLFW_KEY_KP_ADD, 4);
    tap(GLFW_KEY_KP_2);
    Picture p = frame(root);
    EXPECT_EQ(p.line(0, 0), "Entity: 4/4. Name: drum. Class: Mesh");
    EXPECT_EQ(p.line(0, 40), "2. Surface Info");
    EXPECT_EQ(p.line(0, 80), "Surface 1/2");
    const std::shared_ptr<TSurface> side = GetSurface(drum, 1), caps = GetSurface(drum, 2);
    EXPECT_EQ(p.line(0, 100), "Vertices: " + std::to_string(CountVertices(side)));
    EXPECT_EQ(p.line(0, 120), "Triangles: " + std::to_string(CountTriangles(side)));
    EXPECT_EQ(p.line(0, 160), "Alpha Enabled: 0");
    EXPECT_EQ(p.line(0, 200), "Surf Vmin: " + std::to_string(side->vmin));
    EXPECT_EQ(p.line(0, 220), "Surf Vmax: " + std::to_string(side->vmax));
    EXPECT_EQ(CountTriangles(TDebug::surf), CountTriangles(side));

    tap(GLFW_KEY_KP_MULTIPLY, 3);
    p = frame(root);
    EXPECT_EQ(p.line(0, 80), "Surface 2/2");
    EXPECT_EQ(CountTriangles(TDebug::surf), CountTriangles(caps));
    tap(GLFW_KEY_KP_DIVIDE, 3);
    EXPECT_EQ(frame(root).line(0, 80), "Surface 1/2");

    // A pivot has no surface: the index goes to 0 and the page says why.
    tap(GLFW_KEY_KP_SUBTRACT, 2);
    p = frame(root);
    EXPECT_EQ(p.line(0, 0), "Entity: 2/4. Name: group. Class: Pivot");
    EXPECT_EQ(TDebug::surf_no, 0);
    EXPECT_EQ(p.line(0, 80), "Entity is not a mesh!");
    // A mesh without surfaces.
    std::shared_ptr<TMesh> empty = CreateMesh(nullptr);
    NameEntity(empty, "empty");
    EXPECT_EQ(frame(empty).line(0, 80), "No surface");
}

TEST_F(DebugOverlay, PagesOneThreeFourAndFive) {
    // A z this close to 0 shows as 0.
    PositionEntity(root, 0, 1, 0, 0);
    PositionEntity(group, 1.5f, -2, 0.00001f, 0);
    tap(GLFW_KEY_KP_ADD, 2);
    Picture p = frame(root);
    EXPECT_EQ(p.line(0, 40), "1. Entity Position Info");
    const char* lines[][2] = {{"Global:", "Local:"}, {"X: 1.5", "X: 1.5"},     {"Y: -1", "Y: -2"},
                              {"Z: 0", "Z: 0"},      {"Pitch: 0", "Pitch: 0"}, {"Yaw: 0", "Yaw: 0"},
                              {"Roll: 0", "Roll: 0"}};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(p.line(0, 80 + 20 * i), lines[i][0]);
        EXPECT_EQ(p.line(0, 240 + 20 * i), lines[i][1]);
    }

    // Page 3 of the box: the surface's brush on the left, the entity's on the right.
    EntityColor(box, 0, 0, 255);
    tap(GLFW_KEY_KP_SUBTRACT);
    tap(GLFW_KEY_KP_3);
    p = frame(root);
    EXPECT_EQ(p.line(0, 40), "3. Brush Info");
    EXPECT_EQ(p.line(0, 80, 25), "Surface 1/1 Brush:");
    EXPECT_EQ(p.line(200, 80), "Entity Brush:");
    EXPECT_EQ(p.line(0, 120, 20), "Red: 1");
    EXPECT_EQ(p.line(200, 120), "Red: 0");
    EXPECT_EQ(p.line(200, 160), "Blue: 1");
    EXPECT_EQ(p.line(200, 200), "Blend: 0");
    EXPECT_EQ(p.line(200, 220), "FX: 0");

    // Pages 4 and 5: the camera page keeps the title users know.
    for (int key : {GLFW_KEY_KP_4, GLFW_KEY_KP_5}) {
        tap(key);
        p = frame(root);
        EXPECT_EQ(p.line(0, 40), "3. Camera Info");
        EXPECT_EQ(p.line(0, 80, 20).rfind("EntityInView: ", 0), 0u) << p.line(0, 80);
        EXPECT_EQ(frame(root, nullptr, false).line(0, 80), "Camera entity not specified!");
    }
}

TEST_F(DebugOverlay, MarkersOnMeshesAndOnEntitiesWithoutGeometry) {
    // The box's geometry sits 3 to the right of its position: "X" marks its centre, "O" the
    // position.
    PositionMesh(box, 3, 0, 0);
    EntityColor(box, 60, 60, 60);
    tap(GLFW_KEY_KP_ADD);
    tap(GLFW_KEY_KP_0);
    Picture p = frame(root);
    CameraProject(camera, 3, 0, 0);
    EXPECT_EQ(p.line(static_cast<int>(ProjectedX()), static_cast<int>(ProjectedY()), 1), "X");
    CameraProject(camera, 0, 0, 0);
    EXPECT_EQ(p.line(static_cast<int>(ProjectedX()), static_cast<int>(ProjectedY()), 1), "O");

    // A pivot: only its position.
    tap(GLFW_KEY_KP_ADD);
    PositionEntity(group, -3, 1, 0, 0);
    p = frame(root);
    CameraProject(camera, -3, 1, 0);
    EXPECT_EQ(p.line(static_cast<int>(ProjectedX()), static_cast<int>(ProjectedY()), 1), "O");
    CameraProject(camera, 3, 0, 0);
    EXPECT_EQ(p.line(static_cast<int>(ProjectedX()), static_cast<int>(ProjectedY()), 1), "");
}

TEST_F(DebugOverlay, WorldCounts) {
    CreateLight(1, nullptr);
    CreateSprite(root);
    RenderWorld();
    TDebug::DebugWorld();
    const Picture p = readPicture();
    const char* lines[] = {"Entities: 7", "Cameras: 1", "Lights: 1", "Pivots: 2",
                           "Meshes: 3",   "Sprites: 1", "Bones: 0"};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(p.line(0, 120 + 20 * i), lines[i]);
}

}  // namespace
