// The engine's window, fixed GL state, lights and cameras in a real GL context: GL state and
// pixels are read back.

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "engine/b3d_loader.h"
#include "engine/brush.h"
#include "engine/camera.h"
#include "engine/global.h"
#include "engine/hardware_info.h"
#include "engine/light.h"
#include "engine/mesh.h"
#include "engine/surface.h"
#include "engine/texture.h"
#include "runtime/graphics.h"
#include "runtime/pixmap.h"
#include "tests/support/b3d_writer.h"
#include "tests/support/test_support.h"

namespace {

// The window size for every test except the first one. Its 256/192 aspect enters the projection
// and viewport checks below.
constexpr int kWidth = 256;
constexpr int kHeight = 192;

class WorldGl : public ::testing::Test {
protected:
    void SetUp() override {
        // The engine is reset both before the window opens and again in TearDown, before the
        // window closes.
        EngineReset();
        TGlobal::Graphics3D(kWidth, kHeight, 0, 2, 0, -1);
        ASSERT_EQ(TGlobal::window_opened, 1) << "no window: " << rt::graphicsFailure();
        // glGetError clears one flag per call, so it is called until none is left and later
        // GL_NO_ERROR checks see only errors raised by the test.
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    void TearDown() override {
        // The reset runs while the GL context still exists, and only then is the window closed.
        EngineReset();
        rt::endGraphics();
    }

    static bool enabled(GLenum cap) { return glIsEnabled(cap) == GL_TRUE; }

    static void readPixel(int x, int y, unsigned char rgba[4]) {
        // glFinish waits for all queued drawing to complete. glReadPixels counts y from the bottom
        // of the window.
        glFinish();
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    }
};

TEST_F(WorldGl, Graphics3DOpensTheWindowWithTheFixedState) {
    // The fixture's window is closed and reopened at 1024x768 with rate 60, so the values
    // Graphics3D records can be told apart from the fixture's.
    rt::endGraphics();
    EngineReset();
    TGlobal::Graphics3D(1024, 768, 0, 2, 60, -1);
    ASSERT_EQ(TGlobal::window_opened, 1);
    EXPECT_EQ(TGlobal::graphics_width, 1024);
    EXPECT_EQ(TGlobal::graphics_height, 768);
    EXPECT_EQ(TGlobal::graphics_depth, 0);
    EXPECT_EQ(TGlobal::graphics_mode, 2);
    EXPECT_EQ(TGlobal::graphics_rate, 60);
    EXPECT_EQ(rt::graphicsFlags(), 42);
    EXPECT_EQ(rt::graphicsRate(), 60);
    GLint bits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &bits);
    EXPECT_GT(bits, 0);
    glGetIntegerv(GL_ACCUM_RED_BITS, &bits);
    EXPECT_GT(bits, 0);
    GLboolean doubled = GL_FALSE;
    glGetBooleanv(GL_DOUBLEBUFFER, &doubled);
    EXPECT_EQ(doubled, GL_TRUE);

    for (GLenum cap : {GL_LIGHTING, GL_DEPTH_TEST, GL_FOG, GL_CULL_FACE, GL_SCISSOR_TEST,
                       GL_NORMALIZE, GL_VERTEX_ARRAY, GL_COLOR_ARRAY, GL_NORMAL_ARRAY})
        EXPECT_TRUE(enabled(cap)) << std::hex << cap;
    // Texture coordinate arrays start off, and alpha testing is off but already configured as
    // GEQUAL 0.5.
    EXPECT_FALSE(enabled(GL_TEXTURE_COORD_ARRAY));
    EXPECT_FALSE(enabled(GL_ALPHA_TEST));
    GLint value = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &value);
    EXPECT_EQ(value, GL_LEQUAL);
    glGetIntegerv(GL_ALPHA_TEST_FUNC, &value);
    EXPECT_EQ(value, GL_GEQUAL);
    GLfloat ref = 0;
    glGetFloatv(GL_ALPHA_TEST_REF, &ref);
    EXPECT_FLOAT_EQ(ref, 0.5f);
    glGetIntegerv(GL_LIGHT_MODEL_COLOR_CONTROL, &value);
    EXPECT_EQ(value, GL_SEPARATE_SPECULAR_COLOR);
    glGetIntegerv(GL_LIGHT_MODEL_LOCAL_VIEWER, &value);
    EXPECT_EQ(value, 1);
    // The state saved for the 2D drawing: one attribute group and one matrix on each stack.
    glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &value);
    EXPECT_EQ(value, 1);
    glGetIntegerv(GL_CLIENT_ATTRIB_STACK_DEPTH, &value);
    EXPECT_EQ(value, 1);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &value);
    // A stack depth of 2 means one pushed matrix sits below the current one.
    EXPECT_EQ(value, 2);
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &value);
    EXPECT_EQ(value, 2);
    // Whether buffer objects are used follows what the hardware query reported.
    EXPECT_EQ(TGlobal::use_vbo, THardwareInfo::vbo_support);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(WorldGl, OpeningTheWindowAddsTheMipmapFilter) {
    // Opening the window registers a single filter with empty text, which occurs in every file
    // name, carrying flags 9.
    ASSERT_EQ(TTextureFilter::texture_filters.size(), 1u);
    EXPECT_EQ(TTextureFilter::texture_filters.front()->text, "");
    EXPECT_EQ(TTextureFilter::texture_filters.front()->flags, 9);
}

TEST_F(WorldGl, ClearWorldFreesTexturesOnlyWhenAsked) {
    auto tex = TTexture::CreateTexture(4, 4, 1, 1, nullptr);
    ASSERT_NE(tex, nullptr);
    ASSERT_EQ(TTexture::texture_cache.size(), 1u);
    auto light = TLight::CreateLight(1);
    // With a third argument of 0, the cached texture survives while the light is freed and its GL
    // light is switched off.
    TGlobal::ClearWorld(1, 1, 0);
    EXPECT_EQ(TTexture::texture_cache.size(), 1u);
    EXPECT_EQ(TLight::lights_in_use, 0);
    EXPECT_FALSE(enabled(GL_LIGHT0));
    EXPECT_TRUE(TLight::world_lights.empty());
    // A third argument of 1 empties the texture cache.
    TGlobal::ClearWorld(0, 0, 1);
    EXPECT_TRUE(TTexture::texture_cache.empty());
}

TEST_F(WorldGl, Graphics3DDepthByMode) {
    const struct {
        int depth, mode, want;
    } cases[] = {{0, 1, 16}, {32, 0, 32}, {0, 0, 16}, {32, 3, 0}, {24, -1, 0}, {16, 2, 0}};
    // In modes 0 and 1 the given depth is kept and 0 becomes 16. In modes 2, 3 and -1 the recorded
    // depth is 0. Each call reopens the window, which stays open.
    for (const auto& c : cases) {
        TGlobal::Graphics3D(kWidth, kHeight, c.depth, c.mode, 0, 0);
        EXPECT_EQ(TGlobal::graphics_depth, c.want) << c.depth << " " << c.mode;
        EXPECT_EQ(TGlobal::window_opened, 1);
    }
}

TEST_F(WorldGl, WireframeSwitchesFrontFacesOnly) {
    GLint modes[2] = {0, 0};
    TGlobal::Wireframe(1);
    // GL_POLYGON_MODE returns the front mode first and the back mode second, and only the front
    // switches to lines.
    glGetIntegerv(GL_POLYGON_MODE, modes);
    EXPECT_EQ(modes[0], GL_LINE);
    EXPECT_EQ(modes[1], GL_FILL);
    TGlobal::Wireframe(0);
    glGetIntegerv(GL_POLYGON_MODE, modes);
    EXPECT_EQ(modes[0], GL_FILL);
}

TEST_F(WorldGl, EightLightsTakeTheEightGlLights) {
    auto first = TLight::CreateLight(1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->EntityClass(), "Light");
    EXPECT_TRUE(enabled(GL_LIGHT0));
    EXPECT_FALSE(enabled(GL_LIGHT1));
    GLfloat desc[4] = {};
    glGetLightfv(GL_LIGHT0, GL_SPECULAR, desc);
    // A new light's specular colour is opaque white.
    EXPECT_EQ(desc[0], 1.0f);
    EXPECT_EQ(desc[3], 1.0f);
    // i % 3 + 1 cycles the types 2, 3, 1, 2, ..., so GL_LIGHT1 gets a point light (type 2) and
    // GL_LIGHT2 a spot light (type 3), which the checks below rely on.
    for (int i = 1; i < 8; ++i) ASSERT_NE(TLight::CreateLight(i % 3 + 1), nullptr) << i;
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(enabled(GL_LIGHT0 + i)) << i;
    // A ninth light is refused with null and adds no entity.
    EXPECT_EQ(TLight::CreateLight(1), nullptr);
    EXPECT_EQ(TLight::world_lights.size(), 8u);
    EXPECT_EQ(TEntity::world_entities.size(), 8u);
    // A point light (type 2) has no constant attenuation, a spot light its exponent.
    GLfloat value = -1;
    glGetLightfv(GL_LIGHT1, GL_CONSTANT_ATTENUATION, &value);
    EXPECT_EQ(value, 0.0f);
    glGetLightfv(GL_LIGHT2, GL_SPOT_EXPONENT, &value);
    EXPECT_EQ(value, 10.0f);
}

TEST_F(WorldGl, FreeingALightGivesBackTheHighestId) {
    auto a = TLight::CreateLight(1);
    auto b = TLight::CreateLight(1);
    auto c = TLight::CreateLight(1);
    // After the middle light is freed, ids 0 and 1 stay on and id 2 is switched off, so the ids in
    // use stay packed from 0.
    b->FreeEntity();
    b->FreeEntity();  // a second free gives back nothing more
    EXPECT_EQ(TLight::lights_in_use, 2);
    EXPECT_TRUE(enabled(GL_LIGHT0));
    EXPECT_TRUE(enabled(GL_LIGHT1));
    EXPECT_FALSE(enabled(GL_LIGHT2));
    EXPECT_EQ(TLight::world_lights.size(), 2u);
}

TEST_F(WorldGl, CopiedLightTakesAnIdOfItsOwn) {
    auto a = TLight::CreateLight(2);
    a->LightColor(255, 0, 0);
    // The copy keeps the type and the colour, where red 255 leaves green at 0. It takes the next
    // free id, GL_LIGHT1, and freeing it switches that id off again.
    auto copy = std::dynamic_pointer_cast<TLight>(a->CopyEntity(nullptr));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->light_type, 2);
    EXPECT_EQ(copy->green, 0.0f);
    EXPECT_EQ(TLight::lights_in_use, 2);
    EXPECT_TRUE(enabled(GL_LIGHT1));
    copy->FreeEntity();
    EXPECT_TRUE(enabled(GL_LIGHT0));
    EXPECT_FALSE(enabled(GL_LIGHT1));
    for (int i = 1; i < 8; ++i) TLight::CreateLight(1);
    // With all eight ids taken, copying returns null and the list stays at 8.
    EXPECT_EQ(a->CopyEntity(nullptr), nullptr);  // no id left
    EXPECT_EQ(TLight::world_lights.size(), 8u);
}

TEST_F(WorldGl, LightUpdateProgramsItsGlLight) {
    glMatrixMode(GL_MODELVIEW);
    // GL stores a light position transformed by the current modelview, so an identity matrix makes
    // GL_POSITION read back in world axes.
    glLoadIdentity();
    auto sun = TLight::CreateLight(1);
    sun->Update();
    GLfloat pos[4] = {};
    glGetLightfv(GL_LIGHT0, GL_POSITION, pos);
    // Shines along public +z, into the screen: the light lies towards GL +z.
    EXPECT_NEAR(pos[0], 0, 1e-6);
    EXPECT_NEAR(pos[2], 1, 1e-6);
    // w = 0 marks a directional light.
    EXPECT_EQ(pos[3], 0.0f);
    sun->RotateEntity(90, 0, 0);  // straight down: the light lies above
    sun->Update();
    glGetLightfv(GL_LIGHT0, GL_POSITION, pos);
    EXPECT_NEAR(pos[1], 1, 1e-6);
    EXPECT_NEAR(pos[2], 0, 1e-6);

    auto spot = TLight::CreateLight(3);
    spot->LightRange(100);
    // LightRange stores the reciprocal, 1/100 = 0.01, which appears below as the linear
    // attenuation.
    EXPECT_FLOAT_EQ(spot->range, 0.01f);
    spot->LightConeAngles(20, 60);
    spot->LightColor(255, 128, 0);
    spot->PositionEntity(1, 2, 3);
    // light_slot goes back to 0 before each round of updates, so the sun takes id 0 and the spot
    // takes id 1.
    TLight::light_slot = 0;
    sun->Update();
    spot->Update();
    GLfloat v = 0;
    glGetLightfv(GL_LIGHT1, GL_SPOT_CUTOFF, &v);
    // The outer cone angle of 60 is programmed as a cutoff of 30, half of it.
    EXPECT_FLOAT_EQ(v, 30);
    glGetLightfv(GL_LIGHT1, GL_LINEAR_ATTENUATION, &v);
    EXPECT_FLOAT_EQ(v, 0.01f);
    glGetLightfv(GL_LIGHT1, GL_POSITION, pos);
    EXPECT_NEAR(pos[0], 1, 1e-5);
    // Public z 3 becomes GL z -3 because the z axis is flipped. w = 1 marks a positional light.
    EXPECT_NEAR(pos[2], -3, 1e-5);
    EXPECT_EQ(pos[3], 1.0f);
    GLfloat diffuse[4] = {};
    glGetLightfv(GL_LIGHT1, GL_DIFFUSE, diffuse);
    // Colour bytes are divided by 255.
    EXPECT_NEAR(diffuse[1], 128 / 255.0, 1e-6);

    // Hiding the light's parent switches its GL light off at the next update.
    auto pivot = TPivot::CreatePivot();
    spot->EntityParent(pivot.get());
    pivot->HideEntity();
    TLight::light_slot = 0;
    sun->Update();
    spot->Update();
    EXPECT_TRUE(enabled(GL_LIGHT0));
    EXPECT_FALSE(enabled(GL_LIGHT1));
}

TEST_F(WorldGl, LightsKeepTheirIdsWhenAddedAfterARenderOrWhenOneIsFreed) {
    auto cam = TCamera::CreateCamera();
    auto spot = TLight::CreateLight(3);
    spot->LightConeAngles(20, 60);
    spot->PositionEntity(0, 5, 0);
    TGlobal::RenderWorld();
    // Made after the first render: the point light drives the second id, the spot the first.
    auto point = TLight::CreateLight(2);
    point->PositionEntity(0, -5, 0);
    TGlobal::RenderWorld();
    GLfloat v = 0;
    glGetLightfv(GL_LIGHT0, GL_SPOT_CUTOFF, &v);
    EXPECT_FLOAT_EQ(v, 30);
    glGetLightfv(GL_LIGHT1, GL_SPOT_CUTOFF, &v);
    // 180 is GL's cutoff for a light that is not a spot.
    EXPECT_FLOAT_EQ(v, 180);
    GLfloat pos[4] = {};
    glGetLightfv(GL_LIGHT1, GL_POSITION, pos);
    EXPECT_NEAR(pos[1], -5, 1e-4);
    // Freeing the spot moves the point light onto the spot's id, which must stop being a spot.
    spot->FreeEntity();
    TGlobal::RenderWorld();
    glGetLightfv(GL_LIGHT0, GL_SPOT_CUTOFF, &v);
    EXPECT_FLOAT_EQ(v, 180);
    glGetLightfv(GL_LIGHT0, GL_CONSTANT_ATTENUATION, &v);
    // A constant attenuation of 0 belongs to the point light, so id 0 was reprogrammed in full and
    // not just moved.
    EXPECT_FLOAT_EQ(v, 0);
    glGetLightfv(GL_LIGHT0, GL_POSITION, pos);
    EXPECT_NEAR(pos[1], -5, 1e-4);
    EXPECT_FALSE(enabled(GL_LIGHT1));
}

TEST_F(WorldGl, SpotShinesAlongItsForwardAxis) {
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    auto spot = TLight::CreateLight(3);
    GLfloat dir[3] = {};
    TLight::light_slot = 0;
    spot->Update();
    glGetLightfv(GL_LIGHT0, GL_SPOT_DIRECTION, dir);
    // With an identity modelview, a pitch of 90 points the spot along -y and a yaw of 90 points it
    // along GL -x.
    EXPECT_NEAR(dir[2], -1, 1e-6);  // public +z, into the screen
    spot->RotateEntity(90, 0, 0);   // pitched down
    TLight::light_slot = 0;
    spot->Update();
    glGetLightfv(GL_LIGHT0, GL_SPOT_DIRECTION, dir);
    EXPECT_NEAR(dir[0], 0, 1e-6);
    EXPECT_NEAR(dir[1], -1, 1e-6);
    EXPECT_NEAR(dir[2], 0, 1e-6);
    spot->RotateEntity(0, 90, 0);  // yawed left
    TLight::light_slot = 0;
    spot->Update();
    glGetLightfv(GL_LIGHT0, GL_SPOT_DIRECTION, dir);
    EXPECT_NEAR(dir[0], -1, 1e-6);
    EXPECT_NEAR(dir[2], 0, 1e-6);
}

TEST_F(WorldGl, AutoFadeThroughTheRenderPass) {
    auto cam = TCamera::CreateCamera();
    auto cube = TMesh::CreateCube();
    cube->EntityAutoFade(10, 20);
    const struct { float z, fade; } cases[] = {{5, 0}, {15, 0.5f}, {17.5f, 0.75f}, {25, 1}};
    // Fade rises linearly from 0 at distance 10 to 1 at distance 20. For example, z 15 gives (15 -
    // 10) / 10 = 0.5 and z 17.5 gives 0.75, and beyond 20 it stays at 1.
    for (const auto& c : cases) {
        cube->PositionEntity(0, 0, c.z);
        TGlobal::RenderWorld();
        EXPECT_NEAR(cube->fade_alpha, c.fade, 1e-5) << c.z;
    }
    // A culled mesh is not faded: behind the camera its fade stays as it was.
    cube->PositionEntity(0, 0, -50);
    TGlobal::RenderWorld();
    EXPECT_EQ(cube->fade_alpha, 1.0f);
}

TEST_F(WorldGl, CameraWithoutAViewportSizeDrawsNothing) {
    auto cam = TCamera::CreateCamera();
    cam->CameraViewport(0, 0, 0, 0);
    auto cube = TMesh::CreateCube();
    cube->PositionEntity(0, 0, 5);
    cube->EntityAutoFade(1, 2);
    // Fading yields values from 0 to 1, so an unchanged -1 shows the cube was never treated as
    // visible.
    cube->fade_alpha = -1;  // untouched unless the cube counts as visible
    TGlobal::RenderWorld();
    EXPECT_EQ(cube->fade_alpha, -1.0f);
}

TEST_F(WorldGl, ModelTexturesJoinTheCacheAndARefusedModelLeavesNone) {
    testing_support::TempFolder folder;
    auto pixmap = rt::Pixmap::create(4, 4, rt::PixelFormat::RGB888);
    ASSERT_NE(pixmap, nullptr);
    // The saved skin.png is the only image in the folder, so at most one texture can enter the
    // cache.
    ASSERT_TRUE(rt::savePixmapPng(*pixmap, folder.file("skin.png")));
    b3d_writer::Character c;
    c.bones = 2;
    c.ring_verts = 4;
    c.frames = 10;
    const std::string bytes = c.Write();
    auto write = [&](const std::string& name, const std::string& data) {
        std::ofstream(folder.file(name), std::ios::binary) << data;
        return folder.file(name);
    };

    // Cut inside the bone keys: the texture is read first, then the file is refused.
    const std::string cut = bytes.substr(0, bytes.size() - 10);
    // The refused load throws and leaves neither a cached texture nor an entity.
    EXPECT_THROW(TModel::LoadAnimB3D(write("cut.b3d", cut), nullptr), std::runtime_error);
    EXPECT_TRUE(TTexture::texture_cache.empty());
    EXPECT_TRUE(TEntity::world_entities.empty());

    // A texture cached before the refused load stays.
    auto m = TModel::LoadAnimB3D(write("whole.b3d", bytes), nullptr);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(TTexture::texture_cache.size(), 1u);
    ASSERT_NE(m->GetSurface(1)->brush, nullptr);
    EXPECT_EQ(m->GetSurface(1)->brush->tex[0], TTexture::texture_cache.front());
    // Loading the cut file again after a good load leaves the cache at one entry: the earlier
    // texture stays and nothing is added.
    EXPECT_THROW(TModel::LoadAnimB3D(folder.file("cut.b3d"), nullptr), std::runtime_error);
    EXPECT_EQ(TTexture::texture_cache.size(), 1u);

    // The character draws with its texture, posed.
    auto cam = TCamera::CreateCamera();
    cam->PositionEntity(0, 0, -10);
    // Animating and updating before the render applies the pose, and the final GL error check
    // covers drawing the textured, posed mesh.
    m->Animate(1, 1, 0, 0);
    TGlobal::UpdateWorld(1);
    TGlobal::RenderWorld();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(WorldGl, CameraDefaultsAndViewport) {
    auto cam = TCamera::CreateCamera();
    EXPECT_EQ(cam->EntityClass(), "Camera");
    EXPECT_EQ(cam->vx, 0);
    EXPECT_EQ(cam->vy, 0);
    EXPECT_EQ(cam->vwidth, kWidth);
    EXPECT_EQ(cam->vheight, kHeight);
    EXPECT_EQ(cam->range_near, 1.0f);
    EXPECT_EQ(cam->range_far, 1000.0f);
    EXPECT_EQ(cam->proj_mode, 1);
    EXPECT_EQ(cam->cls_color, 1);
    EXPECT_EQ(cam->fog_mode, 0);
    EXPECT_EQ(TCamera::world_cameras.size(), 1u);

    // Viewport y counts from the top, so a viewport at y 0 with half the height sits at GL y = 192
    // - 0 - 96 = 96 from the bottom.
    cam->CameraViewport(0, 0, kWidth / 2, kHeight / 2);
    EXPECT_EQ(cam->vy, kHeight / 2);
    cam->Update();
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[1], kHeight / 2);
    EXPECT_EQ(vp[2], kWidth / 2);
    // viewport[3] holds the height that was handed to GL.
    EXPECT_EQ(cam->viewport[3], kHeight / 2);
}

TEST_F(WorldGl, CameraClearsOnlyWhatItsModeSays) {
    auto cam = TCamera::CreateCamera();
    unsigned char px[4];
    cam->CameraClsColor(255, 0, 0);
    cam->Update();
    readPixel(10, 10, px);
    EXPECT_EQ(px[0], 255);
    EXPECT_EQ(px[1], 0);

    cam->CameraClsColor(0, 0, 255);
    cam->CameraClsMode(0, 1);  // depth only: the red stays
    // Depth writes are switched off by hand, and the GL_TRUE expected afterwards shows Update
    // turns them back on, which a depth clear needs.
    glDepthMask(GL_FALSE);
    cam->Update();
    readPixel(10, 10, px);
    EXPECT_EQ(px[0], 255);
    GLboolean mask = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_EQ(mask, GL_TRUE);

    cam->CameraClsMode(0, 0);
    cam->Update();
    readPixel(10, 10, px);
    EXPECT_EQ(px[0], 255);

    // Clearing stays inside the viewport.
    cam->CameraClsMode(1, 1);
    cam->CameraViewport(0, 0, kWidth / 2, kHeight);
    cam->Update();
    readPixel(10, 10, px);
    EXPECT_EQ(px[2], 255);
    // x 246 lies in the right half, outside the 128-wide viewport, so it keeps the red from the
    // earlier clear.
    readPixel(kWidth - 10, 10, px);
    EXPECT_EQ(px[0], 255);
    EXPECT_EQ(px[2], 0);
}

TEST_F(WorldGl, CameraFogAndProjection) {
    auto cam = TCamera::CreateCamera();
    cam->CameraFogMode(1);
    cam->CameraFogRange(10, 50);
    cam->CameraFogColor(255, 128, 0);
    cam->Update();
    EXPECT_TRUE(enabled(GL_FOG));
    GLfloat v = 0;
    glGetFloatv(GL_FOG_START, &v);
    EXPECT_EQ(v, 10.0f);
    glGetFloatv(GL_FOG_END, &v);
    EXPECT_EQ(v, 50.0f);
    GLfloat colour[4] = {};
    glGetFloatv(GL_FOG_COLOR, colour);
    EXPECT_FLOAT_EQ(colour[0], 1.0f);
    EXPECT_NEAR(colour[1], 128 / 255.0, 1e-6);
    EXPECT_FLOAT_EQ(colour[2], 0.0f);
    GLint mode = 0;
    glGetIntegerv(GL_FOG_MODE, &mode);
    EXPECT_EQ(mode, GL_LINEAR);
    cam->CameraFogMode(0);
    cam->Update();
    EXPECT_FALSE(enabled(GL_FOG));

    // Perspective: projection [0][0] = near / right = zoom; [1][1] = zoom x aspect.
    cam->CameraZoom(2);
    cam->Update();
    EXPECT_NEAR(cam->proj_mat[0], 2.0, 1e-5);
    EXPECT_NEAR(cam->proj_mat[5], 2.0 * kWidth / kHeight, 1e-4);
    // proj_mat is column-major, so index 11 is row 3, column 2, which holds -1 for perspective.
    // Orthographic mode 2 puts 0 there and 1 at index 15.
    EXPECT_EQ(cam->proj_mat[11], -1.0);
    cam->CameraProjMode(2);
    cam->Update();
    EXPECT_EQ(cam->proj_mat[11], 0.0);
    EXPECT_EQ(cam->proj_mat[15], 1.0);
    cam->CameraProjMode(0);
    cam->Update();
    // i % 5 == 0 picks the diagonal indices 0, 5, 10 and 15, so mode 0 leaves an identity matrix.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(cam->proj_mat[i], (i % 5 == 0) ? 1.0 : 0.0) << i;
}

TEST_F(WorldGl, CameraProjectsAndCullsWithItsLastView) {
    auto cam = TCamera::CreateCamera();
    cam->PositionEntity(0, 30, -125);
    cam->Update();
    cam->CameraProject(0, 30, 0);
    // The camera looks straight down +z at height 30, so a point at the same height lands at the
    // screen centre (128, 96).
    EXPECT_NEAR(TCamera::ProjectedX(), kWidth / 2.0, 1e-3);
    EXPECT_NEAR(TCamera::ProjectedY(), kHeight / 2.0, 1e-3);
    EXPECT_GT(TCamera::ProjectedZ(), 0);
    EXPECT_LT(TCamera::ProjectedZ(), 1);
    // Up in the world is up on the screen (y counted downwards).
    cam->CameraProject(0, 40, 0);
    EXPECT_LT(TCamera::ProjectedY(), kHeight / 2.0);
    // Right is right.
    cam->CameraProject(10, 30, 0);
    EXPECT_GT(TCamera::ProjectedX(), kWidth / 2.0);

    auto ahead = TPivot::CreatePivot();
    ahead->PositionEntity(0, 30, 0);
    ahead->MeshCullRadius(1);
    auto behind = TPivot::CreatePivot();
    behind->PositionEntity(0, 30, -200);
    behind->MeshCullRadius(1);
    auto aside = TPivot::CreatePivot();
    aside->PositionEntity(500, 30, 0);  // 90 degree field of view: x 500 at z 125 is outside
    aside->MeshCullRadius(1);
    // The expected value works out to 125, the distance from the camera to ahead along its view.
    // Entities outside the frustum give 0.
    EXPECT_NEAR(cam->EntityInFrustum(ahead.get()), 125 - 1 + 1, 1e-2);
    EXPECT_EQ(cam->EntityInFrustum(behind.get()), 0.0f);
    EXPECT_EQ(cam->EntityInFrustum(aside.get()), 0.0f);
    EXPECT_GT(cam->EntityInView(ahead.get()), 0.0f);

    // A camera moved after rendering still culls with its old view.
    cam->TurnEntity(0, 180, 0);
    EXPECT_GT(cam->EntityInFrustum(ahead.get()), 0.0f);
    // Only after Update does the culling follow the turn: ahead is now behind the camera, and
    // behind now lies 75 units in front.
    cam->Update();
    EXPECT_EQ(cam->EntityInFrustum(ahead.get()), 0.0f);
    EXPECT_GT(cam->EntityInFrustum(behind.get()), 0.0f);
}

TEST_F(WorldGl, AntiAliasJitterShiftsTheProjection) {
    auto cam = TCamera::CreateCamera();
    cam->Update();
    // The unjittered entry is kept so that the shift can be measured.
    const double plain = cam->proj_mat[8];
    TGlobal::AntiAlias(2);
    TGlobal::aa_pass = 1;
    cam->Update();
    // Pass 1 of the 2-pass table moves by 0.75 pixel in x.
    const double right = cam->range_near * std::tan(45.0 * 3.14159265358979 / 180);
    const double dx = -(0.75 * 2 * right / kWidth);
    EXPECT_NEAR(cam->proj_mat[8] - plain, 2 * dx / (2 * right) * 1.0, 1e-5);
    // aa_pass is static state, so it goes back to 0 for the tests that follow.
    TGlobal::aa_pass = 0;
}

TEST_F(WorldGl, CopiedCameraRendersToo) {
    auto pivot = TPivot::CreatePivot();
    auto cam = TCamera::CreateCamera(pivot.get());
    cam->CameraClsColor(0, 255, 0);
    cam->CameraRange(2, 500);
    // The copy joins world_cameras and keeps the clear colour (255 -> 1.0) and the near range,
    // under the same parent pivot.
    auto copy = std::dynamic_pointer_cast<TCamera>(cam->CopyEntity(pivot.get()));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(TCamera::world_cameras.size(), 2u);
    EXPECT_EQ(copy->cls_g, 1.0f);
    EXPECT_EQ(copy->range_near, 2.0f);
    pivot->PositionEntity(3, 0, 0);
    // After the pivot moves to x 3, EntityX with 1 gives 3 for the copy, so the copy moves with
    // its parent.
    EXPECT_NEAR(copy->EntityX(1), 3, 1e-6);
    copy->FreeEntity();
    EXPECT_EQ(TCamera::world_cameras.size(), 1u);
    // Freeing the pivot also takes the original camera out of world_cameras, so both lists end
    // empty.
    pivot->FreeEntity();
    EXPECT_TRUE(TCamera::world_cameras.empty());
    EXPECT_TRUE(TEntity::world_entities.empty());
}

}  // namespace
