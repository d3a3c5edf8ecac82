// Drawing meshes with a real GL context: merged brush colours, blending, effects, the vertex
// buffer threshold, texture layers and their clean-up, animated positions. Each test draws into
// a small window and reads pixels or GL state back.

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/brush.h"
#include "engine/global.h"
#include "engine/hardware_info.h"
#include "engine/mesh.h"
#include "engine/surface.h"
#include "engine/texture.h"
#include "runtime/graphics.h"

namespace {

constexpr int kSize = 64;

using Pixel = std::array<int, 3>;

class MeshGl : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        opened_ =
            rt::graphics(kSize, kSize, 0, 0, rt::kGraphicsBackBuffer | rt::kGraphicsDepthBuffer);
        if (!opened_) return;
        THardwareInfo::GetInfo();
    }
    static void TearDownTestSuite() { rt::endGraphics(); }

    void SetUp() override {
        ASSERT_TRUE(opened_) << "no window";
        rt::makeGraphicsCurrent();
        ASSERT_EQ(THardwareInfo::vbo_support, 1) << "the driver offers no vertex buffers";
        while (glGetError() != GL_NO_ERROR) {
        }
        EngineInit();
        EngineReset();
        // The fixed state the engine sets when its window opens; fog is left to each test
        // (its default density would darken everything).
        TGlobal::EnableStates();
        glDisable(GL_FOG);
        glDepthFunc(GL_LEQUAL);
        glAlphaFunc(GL_GEQUAL, 0.5f);
        glViewport(0, 0, kSize, kSize);
        glScissor(0, 0, kSize, kSize);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // A camera at the origin looking along +z (the engine's z is GL's -z), seeing -2..2.
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-2, 2, -2, 2, -10, 10);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
    void TearDown() override {
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        glMatrixMode(GL_MODELVIEW);
        EngineReset();
    }

    static Pixel Read(int x, int y) {
        glFinish();
        unsigned char p[4] = {0, 0, 0, 0};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return {p[0], p[1], p[2]};
    }
    static ::testing::AssertionResult Near(const Pixel& p, int r, int g, int b) {
        if (std::abs(p[0] - r) <= 2 && std::abs(p[1] - g) <= 2 && std::abs(p[2] - b) <= 2)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "(" << p[0] << ", " << p[1] << ", " << p[2]
                                             << ") != (" << r << ", " << g << ", " << b << ")";
    }

    static bool opened_;
};

bool MeshGl::opened_ = false;

// A full-bright mesh of one quad (-w..w square at depth z) facing the camera, made of n x n
// cells (2 n^2 triangles), texture set 0 running 0..1 across.
std::shared_ptr<TMesh> Grid(int n, float w = 2.0f, float z = 0.0f) {
    auto m = TMesh::CreateMesh();
    m->EntityFX(1);
    auto s = m->CreateSurface();
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            const float u = static_cast<float>(i) / static_cast<float>(n);
            const float v = static_cast<float>(j) / static_cast<float>(n);
            s->AddVertex(-w + 2 * w * u, -w + 2 * w * v, z, u, v);
        }
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const int a = j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
            // Clockwise as seen from the camera: the engine's front faces.
            s->AddTriangle(a, c, d);
            s->AddTriangle(a, d, b);
        }
    return m;
}

// A 2 x 1 RGBA texture: left texel transparent red, right texel opaque green.
GLuint TwoTexels() {
    const unsigned char texels[8] = {255, 0, 0, 0, 0, 255, 0, 255};
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    glBindTexture(GL_TEXTURE_2D, 0);
    return name;
}

TEST_F(MeshGl, CubeIsDrawnInTheMergedBrushColour) {
    auto cube = TMesh::CreateCube();
    cube->EntityFX(1);
    cube->EntityColor(255, 127.5f, 255);
    cube->EntityShininess(0);
    auto s = cube->GetSurface(1);
    s->brush->red = 0.5f;
    s->brush->shine = 0.5f;
    cube->Update();
    EXPECT_TRUE(Near(Read(32, 32), 128, 128, 255));
    EXPECT_TRUE(Near(Read(2, 2), 0, 0, 0));  // the cube spans -1..1 of -2..2

    float desc[4], ambient[4];
    glGetMaterialfv(GL_FRONT, GL_SPECULAR, desc);
    EXPECT_FLOAT_EQ(desc[0], 0.25f);  // an entity shine of 0 gives the surface's squared
    glGetFloatv(GL_LIGHT_MODEL_AMBIENT, ambient);
    EXPECT_FLOAT_EQ(ambient[0], 1.0f);  // full-bright
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));

    // Without full-bright the engine's ambient light lights it.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    cube->EntityFX(0);
    s->brush->red = 1.0f;
    cube->EntityColor(255, 255, 255);
    TGlobal::ambient_r = TGlobal::ambient_g = TGlobal::ambient_b = 0.25f;
    cube->Update();
    EXPECT_TRUE(Near(Read(32, 32), 64, 64, 64));
}

TEST_F(MeshGl, BlendModesAndEffectsSetTheirState) {
    auto m = Grid(1);
    auto s = m->GetSurface(1);
    s->brush->blend = 3;
    m->EntityFX(1 | 4 | 16);
    glEnable(GL_FOG);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogf(GL_FOG_START, 100);
    glFogf(GL_FOG_END, 200);
    m->EntityFX(1 | 4 | 8 | 16);
    m->Update();
    GLint src = 0, dst = 0, shade = 0;
    glGetIntegerv(GL_BLEND_SRC, &src);
    glGetIntegerv(GL_BLEND_DST, &dst);
    glGetIntegerv(GL_SHADE_MODEL, &shade);
    EXPECT_EQ(src, GL_SRC_ALPHA);
    EXPECT_EQ(dst, GL_ONE);
    EXPECT_EQ(shade, GL_FLAT);
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    EXPECT_TRUE(glIsEnabled(GL_FOG));  // fx 8 turns fog off only while the surface draws
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));

    // An entity blend wins over the surface's; order 1 draws without the depth test.
    m->EntityBlend(2);
    m->EntityFX(1);
    m->EntityOrder(1);
    glDepthMask(GL_FALSE);
    m->Update();
    glGetIntegerv(GL_BLEND_SRC, &src);
    glGetIntegerv(GL_BLEND_DST, &dst);
    glGetIntegerv(GL_SHADE_MODEL, &shade);
    EXPECT_EQ(src, GL_DST_COLOR);
    EXPECT_EQ(dst, GL_ZERO);
    EXPECT_EQ(shade, GL_SMOOTH);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    GLboolean depth_mask = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_mask);
    EXPECT_EQ(depth_mask, GL_TRUE);
    glDisable(GL_FOG);
}

TEST_F(MeshGl, TransparentSurfacesBlendAndDrawAfterOpaqueOnes) {
    auto m = Grid(1);
    m->EntityColor(255, 0, 0);
    m->EntityAlpha(0.5f);
    ASSERT_EQ(m->Alpha(), 1);
    m->Update();
    EXPECT_TRUE(Near(Read(32, 32), 128, 0, 0));

    // Two surfaces over each other at the same depth: the blended one (listed first) is drawn
    // last, so it ends on top.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    auto two = TMesh::CreateMesh();
    two->EntityFX(1);
    auto first = two->CreateSurface();
    auto second = two->CreateSurface();
    for (const auto& surf : {first, second}) {
        surf->AddVertex(-2, -2, 0);
        surf->AddVertex(-2, 2, 0);
        surf->AddVertex(2, 2, 0);
        surf->AddVertex(2, -2, 0);
        surf->AddTriangle(0, 1, 2);
        surf->AddTriangle(0, 2, 3);
    }
    first->brush->green = first->brush->blue = 0;  // red
    second->brush->red = second->brush->blue = 0;  // green
    first->alpha_enable = 1;
    two->Update();
    EXPECT_TRUE(Near(Read(32, 32), 255, 0, 0));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));  // the last surface drawn blends
}

TEST_F(MeshGl, LargeSurfacesUseBuffersAndSmallOnesGiveThemBack) {
    TGlobal::use_vbo = 1;
    auto m = Grid(9);  // 162 triangles
    auto s = m->GetSurface(1);
    m->Update();
    EXPECT_EQ(s->vbo_id[0], 0);  // below 250 triangles: client arrays

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    auto big = Grid(12);  // 288 triangles
    auto b = big->GetSurface(1);
    big->EntityColor(0, 255, 0);
    big->Update();
    EXPECT_NE(b->vbo_id[0], 0);
    EXPECT_EQ(b->reset_vbo, 0);
    EXPECT_TRUE(Near(Read(32, 32), 0, 255, 0));
    EXPECT_TRUE(Near(Read(1, 62), 0, 255, 0));

    // Moved through a setter: only that part goes up again, and the draw shows it.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    big->PositionMesh(10, 0, 0);
    EXPECT_EQ(b->reset_vbo, TSurface::kVboCoords);
    big->Update();
    EXPECT_EQ(b->reset_vbo, 0);
    EXPECT_TRUE(Near(Read(32, 32), 0, 0, 0));
    big->PositionMesh(-10, 0, 0);

    // Down to 249 triangles: the buffers are deleted and the surface still draws.
    while (b->no_tris > 249) TSurface::RemoveTri(b, b->no_tris - 1);
    const GLuint old_buffer = static_cast<GLuint>(b->vbo_id[0]);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    big->Update();
    EXPECT_EQ(b->vbo_id[0], 0);
    EXPECT_FALSE(glIsBufferARB(old_buffer));
    EXPECT_TRUE(Near(Read(32, 32), 0, 255, 0));

    // With the switch off even large surfaces draw from client arrays.
    TGlobal::use_vbo = 0;
    auto off = Grid(12);
    off->Update();
    EXPECT_EQ(off->GetSurface(1)->vbo_id[0], 0);
}

TEST_F(MeshGl, AnimatedPositionsComeFromTheAnimatedCopy) {
    for (int buffered = 0; buffered <= 1; ++buffered) {
        SCOPED_TRACE(buffered ? "buffered" : "client arrays");
        TGlobal::use_vbo = buffered;
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        auto m = Grid(12, 0.5f);  // a small quad in the middle
        auto s = m->GetSurface(1);
        // The copy holds positions only (as the model loader makes it), moved to the corner.
        auto copy = TSurface::New();
        copy->no_verts = s->no_verts;
        copy->vert_coords.assign(s->vert_coords.begin(), s->vert_coords.begin() + s->no_verts * 3);
        for (int32_t v = 0; v < copy->no_verts; ++v) {
            copy->vert_coords[static_cast<size_t>(v) * 3] += 1.5f;
            copy->vert_coords[static_cast<size_t>(v) * 3 + 1] += 1.5f;
        }
        m->anim_surf_list.push_back(copy);
        m->anim = 1;
        m->Update();  // not posed yet: the surface's own positions
        EXPECT_TRUE(Near(Read(32, 32), 255, 255, 255));
        EXPECT_EQ(copy->vbo_id[0] != 0, buffered == 1);

        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        m->anim_render = 1;
        copy->reset_vbo = -1;
        m->Update();
        EXPECT_TRUE(Near(Read(32, 32), 0, 0, 0));
        EXPECT_TRUE(Near(Read(56, 56), 255, 255, 255));
        if (buffered) {
            EXPECT_EQ(copy->reset_vbo, 0);
        }
    }
}

TEST_F(MeshGl, MaskedTextureDiscardsTransparentTexels) {
    auto tex = std::make_shared<TTexture>();
    tex->flags = TTexture::kFlagMasked | TTexture::kFlagClampU | TTexture::kFlagClampV;
    tex->gltex = {static_cast<int32_t>(TwoTexels())};
    auto m = Grid(1);
    m->EntityTexture(tex);
    m->Update();
    EXPECT_TRUE(Near(Read(6, 32), 0, 0, 0));  // alpha 0: discarded
    EXPECT_TRUE(Near(Read(58, 32), 0, 255, 0));
    EXPECT_TRUE(glIsEnabled(GL_ALPHA_TEST));  // left as the last layer set it

    // Without the mask flag the transparent texel is drawn (replace mode shows its colour).
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    tex->flags = TTexture::kFlagClampU | TTexture::kFlagClampV;
    tex->blend = 1;
    m->Update();
    EXPECT_TRUE(Near(Read(6, 32), 255, 0, 0));
    EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
    GLuint name = static_cast<GLuint>(tex->gltex[0]);
    glDeleteTextures(1, &name);
}

TEST_F(MeshGl, TextureLayersAreCleanedUpAfterTheDraw) {
    auto t0 = std::make_shared<TTexture>();
    auto t1 = std::make_shared<TTexture>();
    t0->gltex = {static_cast<int32_t>(TwoTexels())};
    t1->gltex = {static_cast<int32_t>(TwoTexels())};
    t1->coords = 1;
    t1->u_scale = t1->v_scale = 0;  // no scale in its texture matrix
    auto m = Grid(1);
    m->EntityTexture(t0, 0, 0);
    m->GetSurface(1)->brush->BrushTexture(t1, 0, 1);
    m->Update();
    for (int unit = 0; unit < 2; ++unit) {
        glActiveTextureARB(GL_TEXTURE0_ARB + unit);
        glClientActiveTextureARB(GL_TEXTURE0_ARB + unit);
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY)) << unit;
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D)) << unit;
        float tm[16];
        glGetFloatv(GL_TEXTURE_MATRIX, tm);
        EXPECT_EQ(tm[0], 1.0f);
        EXPECT_EQ(tm[5], 1.0f);
    }
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_TEXTURE);
    glActiveTextureARB(GL_TEXTURE0_ARB);
    glClientActiveTextureARB(GL_TEXTURE0_ARB);
    for (auto* t : {t0.get(), t1.get()}) {
        GLuint name = static_cast<GLuint>(t->gltex[0]);
        glDeleteTextures(1, &name);
    }

    // A texture freed while the brush still holds it, or a frame it lacks, draws as no layer.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    auto freed = std::make_shared<TTexture>();
    freed->gltex.clear();
    auto plain = Grid(1);
    plain->EntityColor(0, 0, 255);
    plain->EntityTexture(freed);
    plain->Update();
    EXPECT_TRUE(Near(Read(32, 32), 0, 0, 255));
}

TEST_F(MeshGl, ArraysShorterThanTheVerticesAreNotReadPast) {
    // A layer reading a coordinate set the surface does not hold draws as no layer.
    auto tex = std::make_shared<TTexture>();
    tex->gltex = {static_cast<int32_t>(TwoTexels())};
    tex->coords = 1;
    auto m = Grid(1);
    m->EntityColor(0, 0, 255);
    m->EntityTexture(tex);
    m->GetSurface(1)->vert_tex_coords1.clear();
    m->Update();
    EXPECT_TRUE(Near(Read(32, 32), 0, 0, 255));
    GLuint name = static_cast<GLuint>(tex->gltex[0]);
    glDeleteTextures(1, &name);

    // Positions replaced by an array too short for the vertex count: nothing is drawn.
    for (int buffered = 0; buffered <= 1; ++buffered) {
        TGlobal::use_vbo = buffered;
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        auto big = Grid(12);
        auto s = big->GetSurface(1);
        s->vert_coords = std::vector<float>(9, 0.0f);
        s->reset_vbo |= TSurface::kVboCoords;
        big->Update();
        EXPECT_TRUE(Near(Read(32, 32), 0, 0, 0)) << buffered;
    }
}

}  // namespace
