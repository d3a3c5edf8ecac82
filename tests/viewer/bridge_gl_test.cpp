// The bridge in a real GL window: the material's maps load as engine textures on the material's
// brush, the character's meshes carry them every frame, and the built character renders.

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <memory>
#include <string>
#include <vector>

#include "anim/core_material.h"
#include "engine/brush.h"
#include "engine/camera.h"
#include "engine/global.h"
#include "engine/light.h"
#include "engine/mesh.h"
#include "engine/surface.h"
#include "engine/texture.h"
#include "loading/load_core.h"
#include "loading/loader.h"
#include "runtime/files.h"
#include "runtime/graphics.h"
#include "tests/support/test_support.h"
#include "viewer/model.h"

namespace {

using testing_support::LogCapture;

// Window size in pixels; pixels() reads back exactly this area, 256 * 192 * 4 = 196608 bytes of
// RGBA.
constexpr int kWidth = 256;
constexpr int kHeight = 192;
// Absolute prefix for the loaders that take full paths; the material, by contrast, is loaded by a
// bare name that resolves against the folder SetUp changes to.
const std::string kDir = std::string(CHARVIEW_PROGRAM_DIR) + "/";

class BridgeGl : public ::testing::Test {
protected:
    // Order matters: bridge and loader setup, then a clean engine, then the window; the ASSERT
    // ends the test before any drawing if no window opened, and reports why.
    void SetUp() override {
        BridgeInit();
        LoaderInit();
        EngineReset();
        TGlobal::Graphics3D(kWidth, kHeight, 0, 2, 0, -1);
        ASSERT_EQ(TGlobal::window_opened, 1) << "no window: " << rt::graphicsFailure();
        // Like the programs, load the material's images from the characters' own folder.
        previous_folder_ = rt::currentFolder();
        ASSERT_TRUE(rt::changeFolder(CHARVIEW_PROGRAM_DIR));
    }
    // The folder is restored only if SetUp got far enough to save one, and the engine is reset
    // before the graphics are ended.
    void TearDown() override {
        if (!previous_folder_.empty()) rt::changeFolder(previous_folder_);
        EngineReset();
        rt::endGraphics();
    }

    std::string previous_folder_;

    // glFinish waits for queued drawing to complete, so the readback sees the whole frame; rows
    // come back bottom-up, which the pixel count ignores.
    static std::vector<uint8_t> pixels() {
        glFinish();
        std::vector<uint8_t> rgba(static_cast<size_t>(kWidth) * kHeight * 4);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    }
    // A pixel counts as lit when any of red, green or blue is above 8, so a near-black background
    // is not counted; alpha is ignored. Example: (9,0,0) counts, (8,8,8) does not.
    static int litPixels(const std::vector<uint8_t>& rgba) {
        int n = 0;
        for (size_t i = 0; i < rgba.size(); i += 4)
            if (rgba[i] > 8 || rgba[i + 1] > 8 || rgba[i + 2] > 8) ++n;
        return n;
    }
};

TEST_F(BridgeGl, PaladinCarriesItsTextureAndRendersFrameAfterFrame) {
    auto model = std::make_shared<CB3DModel>();
    model->SetSkeleton(LoadCoreSkeleton(kDir + "test.xsf"));
    model->AddMesh(LoadCoreMesh(kDir + "testp.xmf"));
    model->AddMesh(LoadCoreMesh(kDir + "paladin_cape1.xmf"));
    model->AddAnim(LoadCoreAnimation(kDir + "run.xaf", model->Skele));
    LogCapture log;
    std::shared_ptr<CB3DMaterial> material =
        model->AddMaterial(LoadCoreMaterial("paladin_chest.xrf"), 0, "");
    ASSERT_TRUE(material);
    EXPECT_TRUE(log.contains("Created Material: 0"));
    EXPECT_TRUE(log.contains("Mapcount: 1"));
    EXPECT_TRUE(log.contains("Fetch: paladin.png"));
    EXPECT_FALSE(log.contains("texture was null"));
    ASSERT_EQ(model->Materials.size(), 1u);
    ASSERT_EQ(material->maps.size(), 1u);
    // Held by reference so every frame below can compare the meshes' brushes against this map's
    // texture.
    const CB3DTexture& map = *material->maps[0];
    ASSERT_TRUE(map.tex);
    EXPECT_EQ(map.name, "paladin");
    EXPECT_EQ(map.id, 0);
    EXPECT_EQ(map.parentmat.lock(), material);
    EXPECT_EQ(map.tex->TextureWidth(), 256);
    EXPECT_EQ(material->B3dBrush->tex[0], map.tex);
    EXPECT_FLOAT_EQ(material->B3dBrush->red, 1.0f);

    // Build makes the instance and its surfaces; Animate(0) starts the running cycle; the half
    // turn and the camera placed at y 30, z -125 put the character in view.
    model->Build();
    model->Animate(0);
    model->B3dModel->RotateEntity(0, 180, 0, 0);
    std::shared_ptr<TCamera> camera = TCamera::CreateCamera(nullptr);
    camera->PositionEntity(0, 30, -125, 0);
    TLight::CreateLight(1, nullptr);

    std::vector<uint8_t> previous;
    for (int frame = 0; frame < 3; ++frame) {
        // Update returns 0 when an instance exists; each call advances the cycle 0.1 seconds.
        ASSERT_EQ(model->Update(0.1f), 0);
        for (const auto& mesh : model->Meshes) {
            EXPECT_EQ(mesh->B3dMesh->brush->tex[0], map.tex);  // painted with the material
            // After every Update the low three bits (coordinates, texture coordinates, normals)
            // must be set on every surface, asking the draw path to take up the new arrays.
            for (const auto& surface : mesh->surf) EXPECT_EQ(surface->reset_vbo & 7, 7);
        }
        TGlobal::RenderWorld();
        // Whatever the draw path, the refreshed parts were taken up.
        const TSurface& body = *model->Meshes[0]->surf[0];
        // On the vertex-buffer path, drawing must have created a buffer and cleared every refresh
        // flag; the other path has no such state to check.
        if (TGlobal::use_vbo) {
            EXPECT_NE(body.vbo_id[0], 0);
            EXPECT_EQ(body.reset_vbo, 0);
        }
        const std::vector<uint8_t> now = pixels();
        // Out of 49152 pixels, more than 500 must be lit, so the character is really on screen.
        EXPECT_GT(litPixels(now), 500) << "frame " << frame;
        if (!previous.empty()) {
            // Each frame is 0.1 seconds further through the cycle, so two frames in a row must
            // differ.
            EXPECT_NE(now, previous) << "frame " << frame << " did not change";
        }
        previous = now;
        // The flip comes after the readback, so each check sees the frame RenderWorld just drew.
        rt::flip(0);
    }
    // No GL error flag may be left set by the three frames.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A map whose file cannot be found is still recorded: no texture, nothing on the brush, and the
// material still counts as loaded.
TEST_F(BridgeGl, MapWhoseImageIsMissingIsRecordedWithoutTexture) {
    auto cmat = std::make_shared<CalCoreMaterial>();
    // One map slot is reserved so setMap(0, ...) has room.
    ASSERT_TRUE(cmat->reserve(1));
    ASSERT_TRUE(cmat->setMap(0, CalMap{"textures/nosuch.png", nullptr}));
    auto model = std::make_shared<CB3DModel>();
    LogCapture log;
    // Material id 2 is passed through unchanged to matid.
    std::shared_ptr<CB3DMaterial> material = model->AddMaterial(cmat, 2, "");
    ASSERT_TRUE(material);
    EXPECT_TRUE(log.contains("Fetch: textures/nosuch.png"));
    EXPECT_TRUE(log.contains("texture was null"));
    EXPECT_EQ(material->matid, 2);
    ASSERT_EQ(material->maps.size(), 1u);
    EXPECT_FALSE(material->maps[0]->tex);
    // The recorded name drops the folder and the extension: "textures/nosuch.png" becomes
    // "nosuch".
    EXPECT_EQ(material->maps[0]->name, "nosuch");
    EXPECT_FALSE(material->B3dBrush->tex[0]);
    EXPECT_EQ(material->B3dBrush->no_texs, 0);
    EXPECT_EQ(material->isloaded, 1);
}

}  // namespace
