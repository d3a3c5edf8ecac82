// Drawing meshes with a real GL context: merged brush colours, blending, effects, the vertex
// buffer threshold, texture layers and their clean-up, animated positions. Each test draws into
// a small window and reads pixels or GL state back.

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "engine/brush.h"
#include "engine/global.h"
#include "engine/hardware_info.h"
#include "engine/mesh.h"
#include "engine/surface.h"
#include "engine/texture.h"
#include "runtime/graphics.h"
#include "tests/support/engine_gl_window.h"

namespace {

using Pixel = EngineGlTest::Pixel;

class MeshGl : public EngineGlTest {
protected:
    void SetUp() override {
        EngineGlTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(THardwareInfo::vbo_support, 1) << "the driver offers no vertex buffers";
    }
};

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
    t1->u_scale = t1->v_scale = 3;  // a texture matrix that clean-up must put back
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

// A 1 x 1 cube map whose faces have the colours of kCubeColours, in GL's face order (+x, -x,
// +y, -y, +z, -z).
const Pixel kCubeColours[6] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},
                               {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};
GLuint ColouredCube() {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_CUBE_MAP, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int f = 0; f < 6; ++f) {
        const unsigned char texel[4] = {static_cast<unsigned char>(kCubeColours[f][0]),
                                        static_cast<unsigned char>(kCubeColours[f][1]),
                                        static_cast<unsigned char>(kCubeColours[f][2]), 255};
        glTexImage2D(static_cast<GLenum>(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f), 0, GL_RGBA8, 1, 1, 0,
                     GL_RGBA, GL_UNSIGNED_BYTE, texel);
    }
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    return name;
}
constexpr int kPosX = 0, kNegX = 1, kNegY = 3, kNegZ = 5;

TEST_F(MeshGl, TextureMatrixAndCoordinateGenerationShowInThePixels) {
    // The two-texel texture (red left, green right) across a quad whose set 0 runs 0..1 in u,
    // clamped at the edges.
    // Probes at u = 0.2 (left) and u = 0.82 (right), halfway up.
    const Pixel red{255, 0, 0}, green{0, 255, 0};
    const int left = 12, right = 52, mid = 32;
    struct Case {
        const char* name;
        std::function<void(TTexture&, TSurface&)> set;
        Pixel at_left, at_right;
    };
    const Case cases[] = {
        {"plain", [](TTexture&, TSurface&) {}, red, green},
        {"translate", [](TTexture& t, TSurface&) { t.PositionTexture(-0.7f, 0); }, green, green},
        {"rotate", [](TTexture& t, TSurface&) { t.RotateTexture(180); }, red, red},
        {"scale", [](TTexture& t, TSurface&) { t.ScaleTexture(0.25f, 1); }, green, green},
        // A scale of 0 stores 0, which draws with no scale at all.
        {"scale 0", [](TTexture& t, TSurface&) { t.ScaleTexture(0, 0); }, red, green},
        {"scale fields 0", [](TTexture& t, TSurface&) { t.u_scale = t.v_scale = 0; }, red, green},
        // Sphere mapping replaces the vertices' own coordinates (all pointing at the green
        // texel) with ones generated from the eye position: left of centre is red.
        {"sphere map",
         [](TTexture& t, TSurface& s) {
             t.flags |= TTexture::kFlagSphereMap;
             for (int32_t v = 0; v < s.CountVertices(); ++v) s.VertexTexCoords(v, 0.9f, 0.5f);
         },
         red, green},
    };
    for (const Case& c : cases) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        auto tex = std::make_shared<TTexture>();
        tex->gltex = {static_cast<int32_t>(TwoTexels())};
        tex->flags = TTexture::kFlagClampU | TTexture::kFlagClampV;
        auto m = Grid(8);  // generated coordinates are made per vertex
        auto s = m->GetSurface(1);
        for (int32_t v = 0; v < s->CountVertices(); ++v) s->VertexNormal(v, 0, 0, -1);
        c.set(*tex, *s);
        m->EntityTexture(tex);
        m->Update();
        EXPECT_TRUE(Near(Read(left, mid), c.at_left[0], c.at_left[1], c.at_left[2])) << c.name;
        EXPECT_TRUE(Near(Read(right, mid), c.at_right[0], c.at_right[1], c.at_right[2])) << c.name;
        GLuint name = static_cast<GLuint>(tex->gltex[0]);
        glDeleteTextures(1, &name);
    }

    // Cube maps: reflection vectors off a quad facing the camera point outwards in eye space,
    // y flipped by the texture matrix; normal vectors point at the camera and turn to -z.
    struct CubeCase {
        int32_t mode;
        int left_face, right_face, top_face;
    };
    for (const CubeCase& c : {CubeCase{1, kNegX, kPosX, kNegY}, CubeCase{2, kNegZ, kNegZ, kNegZ}}) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        auto tex = std::make_shared<TTexture>();
        tex->gltex = {static_cast<int32_t>(ColouredCube())};
        tex->flags = TTexture::kFlagCubeMap;
        tex->SetCubeMode(c.mode);
        auto m = Grid(8);  // generated coordinates are made per vertex
        auto s = m->GetSurface(1);
        for (int32_t v = 0; v < s->CountVertices(); ++v) s->VertexNormal(v, 0, 0, -1);
        m->EntityTexture(tex);
        m->Update();
        const Pixel l = kCubeColours[c.left_face], r = kCubeColours[c.right_face],
                    t = kCubeColours[c.top_face];
        EXPECT_TRUE(Near(Read(left, mid), l[0], l[1], l[2])) << "cube mode " << c.mode;
        EXPECT_TRUE(Near(Read(right, mid), r[0], r[1], r[2])) << "cube mode " << c.mode;
        EXPECT_TRUE(Near(Read(mid, right), t[0], t[1], t[2])) << "cube mode " << c.mode;
        GLuint name = static_cast<GLuint>(tex->gltex[0]);
        glDeleteTextures(1, &name);
    }
}

TEST_F(MeshGl, TextureEnvironmentModesAreSetAsTheTextureBlendSays) {
    struct Case {
        int32_t blend;
        GLint mode, combine_rgb;
        float rgb_scale;
    };
    const Case cases[] = {
        {3, GL_ADD, 0, 0},
        {4, GL_COMBINE, GL_DOT3_RGB_EXT, 0},
        {5, GL_COMBINE, GL_MODULATE, 2.0f},
        {2, GL_MODULATE, 0, 0},
        {1, GL_REPLACE, 0, 0},
        {9, GL_MODULATE, 0, 0},
    };
    auto tex = std::make_shared<TTexture>();
    tex->gltex = {static_cast<int32_t>(TwoTexels())};
    auto m = Grid(1);
    m->EntityTexture(tex);
    for (const Case& c : cases) {
        tex->TextureBlend(c.blend);
        m->Update();
        // The environment is not part of the clean-up: it stays as the layer set it.
        GLint mode = 0, combine = 0;
        GLfloat scale = 0;
        glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
        EXPECT_EQ(mode, c.mode) << c.blend;
        if (c.combine_rgb != 0) {
            glGetTexEnviv(GL_TEXTURE_ENV, GL_COMBINE_RGB, &combine);
            EXPECT_EQ(combine, c.combine_rgb) << c.blend;
        }
        if (c.rgb_scale != 0) {
            glGetTexEnvfv(GL_TEXTURE_ENV, GL_RGB_SCALE, &scale);
            EXPECT_EQ(scale, c.rgb_scale) << c.blend;
        }
    }
    glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 1.0f);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    GLuint name = static_cast<GLuint>(tex->gltex[0]);
    glDeleteTextures(1, &name);
}

TEST_F(MeshGl, LayersBeyondTheDriversTextureUnitsAreNotDrawn) {
    const int32_t units = THardwareInfo::max_tex_units;
    ASSERT_GE(units, 2);
    THardwareInfo::max_tex_units = 1;
    auto t0 = std::make_shared<TTexture>();
    auto t1 = std::make_shared<TTexture>();
    t0->gltex = {static_cast<int32_t>(TwoTexels())};
    t1->gltex = {static_cast<int32_t>(TwoTexels())};
    t1->TextureBlend(3);
    auto m = Grid(1);
    m->EntityTexture(t0, 0, 0);
    m->EntityTexture(t1, 0, 1);
    m->Update();
    THardwareInfo::max_tex_units = units;
    glActiveTextureARB(GL_TEXTURE1_ARB);
    GLint mode = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
    EXPECT_EQ(mode, GL_MODULATE);  // unit 1 untouched: still GL's default
    glActiveTextureARB(GL_TEXTURE0_ARB);
    for (auto* t : {t0.get(), t1.get()}) {
        GLuint name = static_cast<GLuint>(t->gltex[0]);
        glDeleteTextures(1, &name);
    }
}

TEST_F(MeshGl, TrianglesNamingVerticesPastTheCountAreNeverDrawn) {
    // Each case leaves a surface whose triangles name vertices it does not have; it draws
    // nothing (neither the bad triangle nor the good ones), from client arrays and buffers.
    struct Case {
        const char* name;
        std::function<void(TMesh&)> spoil;
        bool drawn;
    };
    const Case cases[] = {
        {"untouched", [](TMesh&) {}, true},
        {"index past the vertices", [](TMesh& m) { m.GetSurface(1)->AddTriangle(0, 1, 65000); },
         false},
        {"vertices cleared, fewer added",
         [](TMesh& m) {
             auto s = m.GetSurface(1);
             s->ClearSurface(1, 0);
             for (int i = 0; i < 3; ++i) s->AddVertex(-2, -2, 0);
         },
         false},
        {"merged: triangles without vertices",
         [](TMesh& m) {
             auto src = TMesh::CreateMesh();
             src->CreateSurface()->AddTriangle(0, 1, 2);
             src->AddMesh(&m);  // same brush: lands in the grid's surface
         },
         true},
    };
    for (int buffered = 0; buffered <= 1; ++buffered) {
        TGlobal::use_vbo = buffered;
        for (const Case& c : cases) {
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            auto m = Grid(12);
            m->Update();  // buffers made from the good surface first
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            c.spoil(*m);
            m->Update();
            const int v = c.drawn ? 255 : 0;
            EXPECT_TRUE(Near(Read(32, 32), v, v, v)) << c.name << (buffered ? " buffered" : "");
        }
    }
}

// Calls the mesh and surface functions with hostile vertex and triangle numbers, direct array
// writes and merges, drawing between the steps. Every call must stay inside the arrays (the
// sanitiser checks), every bad number must read 0, and GL must report no error.
TEST_F(MeshGl, HostileIndicesNeverReachOutsideTheArrays) {
    std::mt19937 rng(15);
    auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    // Mostly near the edge of the vertices, sometimes far out.
    auto index = [&](int32_t count) -> int32_t {
        switch (pick(0, 5)) {
            case 0:
                return INT_MIN + pick(0, 3);
            case 1:
                return INT_MAX - pick(0, 3);
            case 2:
                return pick(-70000, 70000);
            default:
                return pick(-2, count + 2);
        }
    };
    auto a = Grid(4);
    auto b = Grid(12);
    b->EntityColor(0, 255, 0);
    std::vector<std::shared_ptr<TMesh>> meshes{a, b};
    for (int step = 0; step < 600; ++step) {
        TMesh& m = *meshes[static_cast<size_t>(pick(0, 1))];
        if (m.CountSurfaces() == 0) m.CreateSurface();
        auto s = m.GetSurface(pick(1, m.CountSurfaces()));
        ASSERT_NE(s, nullptr);
        const int32_t nv = s->CountVertices(), nt = s->CountTriangles();
        const int32_t v = index(nv), t = index(nt);
        const bool bad_v = v < 0 || v >= nv;
        switch (pick(0, 17)) {
            case 0:
                s->AddVertex(float(pick(-2, 2)), float(pick(-2, 2)), 0, 0.5f, 0.5f);
                break;
            case 1:
                s->AddTriangle(index(nv), index(nv), index(nv));
                break;
            case 2:
                s->VertexCoords(v, 1, 1, 0);
                break;
            case 3:
                s->VertexColor(v, 255, 0, 0, 1);
                break;
            case 4:
                s->VertexNormal(v, 0, 0, -1);
                break;
            case 5:
                s->VertexTexCoords(v, 1, 1, 0, pick(-1, 2));
                break;
            case 6: {
                const float got[] = {s->VertexX(v),
                                     s->VertexY(v),
                                     s->VertexZ(v),
                                     s->VertexRed(v),
                                     s->VertexAlpha(v),
                                     s->VertexNZ(v),
                                     s->VertexU(v, pick(0, 1)),
                                     s->VertexV(v, pick(0, 1))};
                if (bad_v) {
                    for (float f : got) EXPECT_EQ(f, 0.0f) << "vertex " << v << " of " << nv;
                }
                break;
            }
            case 7: {
                const int32_t corner = pick(-1, 3);
                const int32_t got = s->TriangleVertex(t, corner);
                if (t < 0 || t >= nt || corner < 0 || corner > 2) {
                    EXPECT_EQ(got, 0);
                }
                s->TriangleNX(t);
                break;
            }
            case 8:
                s->ClearSurface(pick(0, 1), pick(0, 1));
                break;
            case 9: {  // a direct writer leaves one array shorter than the count
                std::vector<float>* arrays[] = {&s->vert_coords, &s->vert_norm, &s->vert_col,
                                                &s->vert_tex_coords0, &s->vert_tex_coords1};
                std::vector<float>& arr = *arrays[pick(0, 4)];
                arr.resize(arr.size() / 2);
                s->reset_vbo |= TSurface::kVboCoords | TSurface::kVboNormals;
                break;
            }
            case 10:
                if (a->CountVertices() + b->CountVertices() < 4000)
                    meshes[static_cast<size_t>(pick(0, 1))]->AddMesh(&m);
                break;
            case 11:
                TSurface::RemoveTri(s, t);
                break;
            case 12:
                TSurface::RemoveVerts(s);
                break;
            case 13:
                m.FlipMesh();
                break;
            case 14:
                m.UpdateNormals();
                break;
            case 15:
                m.FitMesh(-2, -2, 0, float(pick(0, 4)), float(pick(0, 4)), 0, pick(0, 1));
                break;
            case 16: {  // keep the meshes from growing without end
                if (s->CountVertices() > 2000 || s->CountTriangles() > 2000) s->ClearSurface(1, 1);
                break;
            }
            default:
                TGlobal::use_vbo = pick(0, 1);
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                for (const auto& mesh : meshes) mesh->Update();
                glFinish();
                ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "step " << step;
                break;
        }
    }
    for (const auto& mesh : meshes) mesh->Update();
}

}  // namespace
