// The older mesh drawing steps with a real GL context: depth test and depth writes by the mesh's
// order and the surface's alpha_enable, the blend table with mode 4, and the alpha test of
// masked layers. Each test draws into a small window and reads GL state or pixels back.

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>

#include "cubemorphview/older_mesh_drawing.h"
#include "engine/brush.h"
#include "engine/global.h"
#include "engine/hardware_info.h"
#include "engine/mesh.h"
#include "engine/surface.h"
#include "engine/texture.h"
#include "runtime/graphics.h"
#include "tests/support/engine_gl_window.h"

namespace {

class OlderDrawingGl : public EngineGlTest {
protected:
    void SetUp() override {
        EngineGlTest::SetUp();
        TMesh::drawing_states = older::MeshDrawingStates();
    }
    void TearDown() override {
        TMesh::drawing_states = TMesh::CurrentDrawingStates();
        EngineGlTest::TearDown();
    }

    static bool DepthWrites() {
        GLboolean mask = GL_FALSE;
        glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
        return mask == GL_TRUE;
    }
    static std::array<GLint, 2> BlendFunc() {
        GLint src = 0, dst = 0;
        glGetIntegerv(GL_BLEND_SRC, &src);
        glGetIntegerv(GL_BLEND_DST, &dst);
        return {src, dst};
    }
};

// A full-bright square (-2..2) at depth z facing the camera, in the colour given.
std::shared_ptr<TMesh> Square(float z, float r, float g, float b) {
    auto m = TMesh::CreateMesh();
    m->EntityFX(1);
    m->EntityColor(r, g, b);
    auto s = m->CreateSurface();
    s->AddVertex(-2, -2, z, 0, 0);
    s->AddVertex(-2, 2, z, 0, 1);
    s->AddVertex(2, 2, z, 1, 1);
    s->AddVertex(2, -2, z, 1, 0);
    s->AddTriangle(0, 1, 2);
    s->AddTriangle(0, 2, 3);
    return m;
}

TEST_F(OlderDrawingGl, DepthStateFollowsTheOrderAndThenEachSurfacesAlpha) {
    struct Case {
        int32_t order, alpha_enable;
        bool depth_test, depth_writes, blend;
    };
    const Case cases[] = {
        {0, 0, true, true, false},
        {1, 0, false, true, false},  // the opaque surface turns depth writes back on
        {0, 1, true, false, true},
        {1, 1, false, false, true},
    };
    for (const Case& c : cases) {
        auto m = Square(0, 255, 255, 255);
        m->EntityOrder(c.order);
        m->GetSurface(1)->alpha_enable = c.alpha_enable;
        glDepthMask(c.depth_writes ? GL_FALSE : GL_TRUE);
        m->Update();
        EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST) == GL_TRUE, c.depth_test) << c.order << c.alpha_enable;
        EXPECT_EQ(DepthWrites(), c.depth_writes) << c.order << c.alpha_enable;
        EXPECT_EQ(glIsEnabled(GL_BLEND) == GL_TRUE, c.blend) << c.order << c.alpha_enable;
        m->FreeEntity();
    }
}

TEST_F(OlderDrawingGl, ABlendedSurfaceWritesNoDepthSoAnOpaqueOneBehindShowsThrough) {
    // Red at half alpha in front, drawn first; green behind it, drawn after.
    auto front = Square(-1, 255, 0, 0);
    front->EntityAlpha(0.5f);
    front->EntityBlend(1);
    ASSERT_EQ(front->Alpha(), 1);
    auto behind = Square(1, 0, 255, 0);
    front->Update();
    EXPECT_EQ(BlendFunc(), (std::array<GLint, 2>{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}));
    EXPECT_FALSE(DepthWrites());
    EXPECT_TRUE(Near(Read(32, 32), 128, 0, 0));
    behind->Update();
    EXPECT_TRUE(Near(Read(32, 32), 0, 255, 0));

    // The current steps: the blended surface writes depth and hides what is behind it.
    TMesh::drawing_states = TMesh::CurrentDrawingStates();
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    front->Update();
    behind->Update();
    EXPECT_TRUE(Near(Read(32, 32), 128, 0, 0));
}

TEST_F(OlderDrawingGl, BlendModesSetTheirFunctionsAndModeFourAddsWhateverWasSetBefore) {
    struct Case {
        int32_t blend;
        GLint src, dst;
    };
    const Case cases[] = {
        {0, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
        {1, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
        {2, GL_DST_COLOR, GL_ZERO},
        {3, GL_SRC_ALPHA, GL_ONE},
        {4, GL_ONE, GL_ONE},
        {7, GL_ZERO, GL_SRC_COLOR},  // any other mode leaves the function in force
    };
    auto m = Square(0, 255, 255, 255);
    for (const Case& c : cases) {
        glBlendFunc(GL_ZERO, GL_SRC_COLOR);
        m->GetSurface(1)->brush->blend = c.blend;
        m->Update();
        EXPECT_EQ(BlendFunc(), (std::array<GLint, 2>{c.src, c.dst})) << "blend " << c.blend;
    }
}

TEST_F(OlderDrawingGl, AMaskedLayerDiscardsTransparentTexelsAndTheRestWriteDepth) {
    const GLuint name = TwoTexels();
    auto tex = std::make_shared<TTexture>();
    tex->flags = TTexture::kFlagMasked | TTexture::kFlagClampU | TTexture::kFlagClampV;
    tex->gltex = {static_cast<int32_t>(name)};

    auto m = Square(-1, 255, 255, 255);
    m->EntityTexture(tex);
    glDepthMask(GL_FALSE);
    m->Update();
    EXPECT_TRUE(glIsEnabled(GL_ALPHA_TEST));
    EXPECT_TRUE(DepthWrites());
    GLint func = 0;
    GLfloat ref = 0;
    glGetIntegerv(GL_ALPHA_TEST_FUNC, &func);
    glGetFloatv(GL_ALPHA_TEST_REF, &ref);
    EXPECT_EQ(func, GL_GEQUAL);
    EXPECT_FLOAT_EQ(ref, 0.5f);
    EXPECT_TRUE(Near(Read(6, 32), 0, 0, 0));
    EXPECT_TRUE(Near(Read(58, 32), 0, 255, 0));

    // The drawn half wrote depth: blue behind it shows only where the texel was discarded.
    auto behind = Square(1, 0, 0, 255);
    behind->Update();
    EXPECT_TRUE(Near(Read(6, 32), 0, 0, 255));
    EXPECT_TRUE(Near(Read(58, 32), 0, 255, 0));
    glDeleteTextures(1, &name);
}

}  // namespace
