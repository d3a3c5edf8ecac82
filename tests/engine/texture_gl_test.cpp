// Textures with a real GL context: uploads, mipmap chains, animation frames, cube-map faces,
// the cache and filters, read back from GL.

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "engine/global.h"
#include "engine/texture.h"
#include "runtime/files.h"
#include "runtime/graphics.h"
#include "runtime/pixmap.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::TempFolder;

constexpr int kWidth = 320;
// The size of the window, also used to find the top row of the back buffer, whose origin is at the
// bottom left.
constexpr int kHeight = 240;

class TextureGl : public ::testing::Test {
protected:
    void SetUp() override {
        EngineReset();
        TGlobal::Graphics3D(kWidth, kHeight, 0, 2, 0, -1);
        ASSERT_EQ(TGlobal::window_opened, 1) << "no window: " << rt::graphicsFailure();
        previous_ = rt::currentFolder();
        // Working in a temporary folder lets bare file names resolve to the images the tests
        // write.
        rt::changeFolder(folder_.path().string());
        TTexture::texture_cache.clear();
        TTexture::ClearTextureFilters();
        // GL errors left over from opening the window are drained here, so TearDown's check only
        // sees errors from the test itself.
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    void TearDown() override {
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        // FreeTexture removes a texture from the cache, so the loop walks a snapshot rather than
        // the live list.
        for (const auto& t : ListSnapshot(TTexture::texture_cache)) t->FreeTexture();
        TTexture::ClearTextureFilters();
        rt::changeFolder(previous_);
        EngineReset();
        rt::endGraphics();
    }

    // Writes a PNG whose pixel (x, y) is colour(x, y) as 0xAARRGGBB.
    static void WriteImage(const std::string& name, int w, int h, rt::PixelFormat format,
                           const std::function<uint32_t(int, int)>& colour) {
        auto p = rt::Pixmap::create(w, h, format);
        ASSERT_NE(p, nullptr);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) p->writePixel(x, y, colour(x, y));
        // The image is saved as a PNG under the given name in the current (temporary) folder.
        ASSERT_TRUE(rt::savePixmapPng(*p, name));
    }
    static void WriteFlat(const std::string& name, int w, int h) {
        WriteImage(name, w, h, rt::PixelFormat::RGB888, [](int, int) { return 0xFF808080u; });
    }

    // The RGBA pixels of one level of a texture target, read back from GL.
    static std::vector<uint8_t> Read(GLenum bind_target, GLuint name, GLenum image_target,
                                     int level, int* w = nullptr, int* h = nullptr) {
        // The texture is bound before the query. An absent level reports width 0 and gives an
        // empty result.
        glBindTexture(bind_target, name);
        GLint width = 0, height = 0;
        glGetTexLevelParameteriv(image_target, level, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(image_target, level, GL_TEXTURE_HEIGHT, &height);
        if (w) *w = width;
        if (h) *h = height;
        std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
        // With an alignment of 1, rows are packed with no padding, matching the width · height · 4
        // bytes reserved above.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        if (!pixels.empty())
            glGetTexImage(image_target, level, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }
    static std::vector<uint8_t> Read2D(const TTexture& t, size_t frame, int level = 0,
                                       int* w = nullptr, int* h = nullptr) {
        // at() throws for a frame number that the texture does not have.
        return Read(GL_TEXTURE_2D, static_cast<GLuint>(t.gltex.at(frame)), GL_TEXTURE_2D, level, w,
                    h);
    }

    TempFolder folder_;
    std::string previous_;
};

TEST_F(TextureGl, DefaultFilterMipmapsAndTheCacheReturnsTheSameTexture) {
    WriteFlat("wall.png", 4, 4);
    // An empty pattern matches every file. The 9 is ORed into the flags passed in, so flags of 1
    // end up as 9.
    TTexture::TextureFilter("", 9);
    auto a = TTexture::LoadTexture("wall.png", 1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->flags, 9);
    // A 4 × 4 image has levels of 2 × 2 and 1 × 1 below level 0. CountMipmaps counts those 2 and
    // leaves out level 0.
    EXPECT_EQ(a->CountMipmaps(), 2);
    ASSERT_EQ(a->gltex.size(), 1u);
    EXPECT_TRUE(glIsTexture(static_cast<GLuint>(a->gltex[0])));
    int w = 0, h = 0;
    for (int level = 0; level <= 2; ++level) {
        Read2D(*a, 0, level, &w, &h);
        EXPECT_EQ(w, 4 >> level);
        EXPECT_EQ(h, 4 >> level);
    }
    EXPECT_EQ(TTexture::LoadTexture("wall.png", 1), a);
    // After the filter, flags of 0 and 1 both become 9, so both requests find the cached texture.
    EXPECT_EQ(TTexture::LoadTexture("wall.png", 0), a);
    EXPECT_EQ(TTexture::texture_cache.size(), 1u);

    TTexture::ClearTextureFilters();
    // With the filter gone, flags of 0 no longer match the cached 9, so a second texture is loaded
    // and cached.
    auto b = TTexture::LoadTexture("wall.png", 0);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b, a);
    EXPECT_EQ(b->flags, 0);
    EXPECT_EQ(b->CountMipmaps(), 0);
    EXPECT_EQ(TTexture::texture_cache.size(), 2u);
}

TEST_F(TextureGl, MissingFolderFallsBackToTheBareName) {
    WriteFlat("skin.png", 2, 2);
    // The folder part does not exist, so the search falls back to the bare file name in the
    // current folder.
    auto t = TTexture::LoadTexture("C:\\no\\where/skin.png", 1);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->file, "skin.png");
    EXPECT_EQ(t->TextureName(), rt::currentFolder() + "/skin.png");
}

TEST_F(TextureGl, SidesGrowToPowersOfTwoAndMipmapQueries) {
    WriteFlat("odd.png", 100, 60);
    auto t = TTexture::LoadTexture("odd.png", 1);
    ASSERT_NE(t, nullptr);
    // Each side is rounded up to the next power of two: 100 becomes 128 and 60 becomes 64.
    EXPECT_EQ(t->TextureWidth(), 128);
    EXPECT_EQ(t->TextureHeight(), 64);
    int w = 0, h = 0;
    Read2D(*t, 0, 0, &w, &h);
    EXPECT_EQ(w, 128);
    EXPECT_EQ(h, 64);

    WriteFlat("big.png", 256, 256);
    auto m = TTexture::LoadTexture("big.png", 8);
    ASSERT_NE(m, nullptr);
    // 256 halves 8 times down to 1, so there are 8 levels below level 0. Asking for level 9
    // returns 0.
    EXPECT_EQ(m->CountMipmaps(), 8);
    EXPECT_EQ(m->MipmapWidth(9), 0);
    // Every level's size is the one uploaded, down to 1 x 1.
    for (int level = 0; level <= 8; ++level) {
        Read2D(*m, 0, level, &w, &h);
        EXPECT_EQ(m->MipmapWidth(level), w) << level;
        EXPECT_EQ(m->MipmapHeight(level), h) << level;
    }
    // The width of level 2 is 256 >> 2.
    EXPECT_EQ(m->MipmapWidth(2), 64);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 1);
}

TEST_F(TextureGl, MipmapChainOfAWideImageStopsAtOneByOne) {
    WriteFlat("wide.png", 16, 2);
    auto t = TTexture::LoadTexture("wide.png", 8);
    ASSERT_NE(t, nullptr);
    // The chain is 8×1, 4×1, 2×1 and 1×1. The short side stops at 1 while the long side keeps
    // halving, which gives 4 levels.
    EXPECT_EQ(t->CountMipmaps(), 4);
    int w = 0, h = 0;
    Read2D(*t, 0, 4, &w, &h);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 1);
}

// Frame (column c, row r) of a grid of 64 x 64 cells is filled with red 10c + 1, green 10r + 1.
uint32_t GridColour(int x, int y) {
    // For example, pixel (130, 70) is in column 2, row 1, so it gets red 21 and green 11.
    const uint32_t c = static_cast<uint32_t>(x / 64), r = static_cast<uint32_t>(y / 64);
    return 0xFF000000u | ((10 * c + 1) << 16) | ((10 * r + 1) << 8);
}

TEST_F(TextureGl, AnimationFramesAreCutFromTheGrid) {
    WriteImage("strip.png", 256, 64, rt::PixelFormat::RGB888, GridColour);
    // A 256 × 64 strip holds four 64 × 64 cells. Starting at frame 1 with 3 frames takes columns 1
    // to 3, whose red values are 11, 21 and 31.
    auto t = TTexture::LoadAnimTexture("strip.png", 1, 64, 64, 1, 3);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->no_frames, 3);
    ASSERT_EQ(t->gltex.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const auto px = Read2D(*t, i);
        ASSERT_FALSE(px.empty());
        EXPECT_EQ(px[0], 10 * (i + 1) + 1) << "frame " << i;
        EXPECT_EQ(px[1], 1) << "frame " << i;
    }

    WriteImage("grid.png", 128, 192, rt::PixelFormat::RGB888, GridColour);
    // A 128 × 192 grid is 2 columns by 3 rows. Frames are numbered across each row, so frame 4 is
    // column 0 of row 2 and frame 5 is column 1 of row 2.
    auto g = TTexture::LoadAnimTexture("grid.png", 1, 64, 64, 4, 2);
    ASSERT_NE(g, nullptr);
    const auto f0 = Read2D(*g, 0);
    const auto f1 = Read2D(*g, 1);
    EXPECT_EQ(f0[0], 1);   // column 0
    EXPECT_EQ(f0[1], 21);  // row 2
    EXPECT_EQ(f1[0], 11);  // column 1
    EXPECT_EQ(f1[1], 21);
}

TEST_F(TextureGl, FramesOutsideTheGridAreRefused) {
    WriteImage("grid.png", 128, 192, rt::PixelFormat::RGB888, GridColour);
    const struct {
        int fw, fh, first, count;
    } cases[] = {
        {64, 64, 5, 2},   // runs past the last row
        {64, 64, 0, 7},   // more frames than cells
        {64, 64, 0, 0},   // no frames
        {64, 64, -1, 1},  // negative first frame
        {64, 0, 0, 1},    // one side zero
        {256, 64, 0, 1},  // wider than the image
        {-64, 64, 0, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TTexture::LoadAnimTexture("grid.png", 1, c.fw, c.fh, c.first, c.count), nullptr)
            << c.fw << "x" << c.fh << " first " << c.first << " count " << c.count;
    }
    // A refused load leaves nothing behind in the cache.
    EXPECT_TRUE(TTexture::texture_cache.empty());
    // The whole grid fits: six frames, the last one in row 2.
    auto t = TTexture::LoadAnimTexture("grid.png", 1, 64, 64, 0, 6);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(Read2D(*t, 5)[1], 21);
}

TEST_F(TextureGl, AlphaFromColourAndMasking) {
    auto pattern = [](int x, int) {
        return x == 0 ? 0xFFFFFFFFu : x == 1 ? 0xFF000000u : 0xFF3C1E00u;
    };
    WriteImage("rgb.png", 4, 1, rt::PixelFormat::RGB888, pattern);
    // With flag 2, an opaque RGB image gets alpha from the average of its colour. For example,
    // (0x3C + 0x1E + 0) / 3 = 30.
    auto a = TTexture::LoadTexture("rgb.png", 2);
    ASSERT_NE(a, nullptr);
    auto px = Read2D(*a, 0);
    EXPECT_EQ(px[3], 255);  // white stays opaque
    EXPECT_EQ(px[7], 0);    // black becomes transparent
    EXPECT_EQ(px[11], (0x3C + 0x1E) / 3);

    WriteImage("rgba.png", 4, 1, rt::PixelFormat::RGBA8888,
               [](int x, int) { return x == 0 ? 0x80FFFFFFu : 0x40000000u; });
    // An image with its own alpha keeps that alpha under the same flag.
    auto own = TTexture::LoadTexture("rgba.png", 2);
    ASSERT_NE(own, nullptr);
    px = Read2D(*own, 0);
    EXPECT_EQ(px[3], 0x80);  // its own alpha is kept
    EXPECT_EQ(px[7], 0x40);

    // With flag 4, exactly black pixels become transparent and all others become fully opaque.
    auto masked = TTexture::LoadTexture("rgb.png", 4);
    ASSERT_NE(masked, nullptr);
    px = Read2D(*masked, 0);
    EXPECT_EQ(px[3], 255);
    EXPECT_EQ(px[7], 0);  // exactly black
    EXPECT_EQ(px[11], 255);
}

TEST_F(TextureGl, ChangedSettingsOrFreeingMakeTheNextLoadNew) {
    WriteFlat("wall.png", 2, 2);
    auto a = TTexture::LoadTexture("wall.png", 1);
    ASSERT_NE(a, nullptr);
    // Changing the blend means the cached texture no longer matches the request, so the next load
    // makes a new texture.
    a->TextureBlend(3);
    auto b = TTexture::LoadTexture("wall.png", 1);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b, a);

    const GLuint name = static_cast<GLuint>(b->gltex[0]);
    // Freeing deletes the GL names, empties gltex and removes the texture from the cache.
    b->FreeTexture();
    EXPECT_TRUE(b->gltex.empty());
    EXPECT_FALSE(glIsTexture(name));
    EXPECT_FALSE(ListContains(TTexture::texture_cache, b.get()));
    auto c = TTexture::LoadTexture("wall.png", 1);
    EXPECT_NE(c, b);
    // The cache now holds a and c.
    EXPECT_EQ(TTexture::texture_cache.size(), 2u);
}

TEST_F(TextureGl, TexturePassedInIsFilledOrAnswersWithTheCachedOne) {
    WriteFlat("wall.png", 2, 2);
    auto first = std::make_shared<TTexture>();
    first->blend = 3;
    first->u_scale = 2.0f;
    first->coords = 1;
    // A texture that is passed in is filled in place and returned.
    EXPECT_EQ(TTexture::LoadTexture("wall.png", 1, first), first);
    EXPECT_NE(first->gltex[0], 0);
    auto second = std::make_shared<TTexture>();
    second->blend = 3;
    second->u_scale = 2.0f;
    // "maps/wall.png" falls back to "wall.png". With the same flags, blend and u_scale, the
    // request finds first in the cache and returns it, even though coords differ. second keeps
    // only what was written before the search and gets no GL name.
    EXPECT_EQ(TTexture::LoadTexture("maps/wall.png", 5 - 4, second), first);
    EXPECT_EQ(second->file, "wall.png");  // keeps what was written before the search
    EXPECT_EQ(second->flags, 1);
    EXPECT_EQ(second->gltex[0], 0);
    EXPECT_EQ(TTexture::texture_cache.size(), 1u);
    // Reloading a cached texture into itself keeps its place in the cache.
    EXPECT_EQ(TTexture::LoadTexture("wall.png", 1, first), first);
    EXPECT_EQ(TTexture::texture_cache.size(), 1u);
}

TEST_F(TextureGl, CreateTextureMakesOneNamePerFrame) {
    // Each frame gets its own GL name. With flag 8, the 16 × 8 size gives 4 levels, because the
    // larger side halves 4 times to reach 1.
    auto t = TTexture::CreateTexture(16, 8, 8, 3);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->no_frames, 3);
    EXPECT_EQ(t->width, 16);
    EXPECT_EQ(t->height, 8);
    EXPECT_EQ(t->CountMipmaps(), 4);
    ASSERT_EQ(t->gltex.size(), 3u);
    EXPECT_NE(t->gltex[0], t->gltex[1]);
    EXPECT_NE(t->gltex[1], t->gltex[2]);
    ASSERT_NE(t->pixmap, nullptr);
    // The pixmap holds the 3 frames of width 16 side by side, which makes it 48 pixels wide.
    EXPECT_EQ(t->pixmap->width(), 48);
    EXPECT_EQ(TTexture::texture_cache.size(), 1u);
    // Filters are not consulted.
    TTexture::TextureFilter("", 64);
    // The filter's 64 is not added, so the flags stay at the 1 passed in.
    EXPECT_EQ(TTexture::CreateTexture(4, 4, 1, 1)->flags, 1);
}

// Faces of a strip, in strip order, and the cube target each must land on.
const GLenum kStripTargets[6] = {GL_TEXTURE_CUBE_MAP_NEGATIVE_X, GL_TEXTURE_CUBE_MAP_POSITIVE_Z,
                                 GL_TEXTURE_CUBE_MAP_POSITIVE_X, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z,
                                 GL_TEXTURE_CUBE_MAP_POSITIVE_Y, GL_TEXTURE_CUBE_MAP_NEGATIVE_Y};

TEST_F(TextureGl, CubeMapFacesFollowTheStripOrder) {
    // The 48 × 8 strip cuts into six 8 × 8 faces. Face i has red i·40 + 5, because x / 8 gives the
    // face number.
    WriteImage("sky.png", 48, 8, rt::PixelFormat::RGB888, [](int x, int) {
        return 0xFF000000u | (static_cast<uint32_t>(x / 8 * 40 + 5) << 16);
    });
    TTexture::TextureFilter("", 9);
    auto t = TTexture::LoadTexture("sky.png", 128);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->flags, 128 | 9);
    EXPECT_EQ(t->no_frames, 1);
    // A cube map builds no mipmaps even when the filter adds the mipmap flag. The width is that of
    // a single face.
    EXPECT_EQ(t->no_mipmaps, 0);
    EXPECT_EQ(t->width, 8);
    ASSERT_EQ(t->gltex.size(), 1u);
    for (int i = 0; i < 6; ++i) {
        int w = 0;
        const auto px =
            Read(GL_TEXTURE_CUBE_MAP, static_cast<GLuint>(t->gltex[0]), kStripTargets[i], 0, &w);
        EXPECT_EQ(w, 8);
        ASSERT_FALSE(px.empty());
        EXPECT_EQ(px[0], i * 40 + 5) << "face " << i;
    }
    // Loading through the cube-map entry point finds the same cached texture.
    EXPECT_EQ(TTexture::LoadCubeMapTexture("sky.png", 128), t);

    auto created = TTexture::CreateTexture(4, 4, 128 | 8, 1);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->no_mipmaps, 0);
    EXPECT_TRUE(glIsTexture(static_cast<GLuint>(created->gltex[0])));

    WriteFlat("thin.png", 5, 4);
    // A strip 5 pixels wide cannot be cut into six faces, so it is refused.
    EXPECT_EQ(TTexture::LoadCubeMapTexture("thin.png", 128), nullptr);
}

TEST_F(TextureGl, AFilterThatAddsTheCubeMapFlagLoadsACubeMap) {
    WriteImage("env_sky.png", 48, 8, rt::PixelFormat::RGB888, [](int x, int) {
        return 0xFF000000u | (static_cast<uint32_t>(x / 8 * 40 + 5) << 16);
    });
    // A filter whose pattern matches the file name can add the cube-map flag, which turns an
    // ordinary load into a cube-map load. Here 1 | 128 = 129.
    TTexture::TextureFilter("env_", 128);
    auto t = TTexture::LoadTexture("env_sky.png", 1);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->flags, 129);
    EXPECT_EQ(t->width, 8);
    ASSERT_EQ(t->gltex.size(), 1u);
    const GLuint name = static_cast<GLuint>(t->gltex[0]);
    // The name is a cube map (binding it to the 2D target is refused) with the strip's faces.
    glBindTexture(GL_TEXTURE_2D, name);
    // Binding to the wrong target raises an error. Reading it here also clears it before TearDown
    // checks.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_OPERATION));
    for (int i = 0; i < 6; ++i) {
        const auto px = Read(GL_TEXTURE_CUBE_MAP, name, kStripTargets[i], 0);
        ASSERT_FALSE(px.empty()) << "face " << i;
        EXPECT_EQ(px[0], i * 40 + 5) << "face " << i;
    }
    EXPECT_EQ(TTexture::texture_cache.size(), 1u);
    EXPECT_EQ(TTexture::LoadTexture("env_sky.png", 1), t);
}

TEST_F(TextureGl, FillingATextureAgainDeletesItsOldNames) {
    WriteFlat("wall.png", 4, 4);
    WriteImage("sky.png", 24, 4, rt::PixelFormat::RGB888, [](int, int) { return 0xFF102030u; });
    struct Case {
        const char* name;
        std::function<std::shared_ptr<TTexture>(std::shared_ptr<TTexture>)> fill;
    };
    const Case cases[] = {
        {"reload", [](auto t) { return TTexture::LoadTexture("wall.png", 1, t); }},
        {"frames", [](auto t) { return TTexture::LoadAnimTexture("wall.png", 1, 2, 2, 0, 3, t); }},
        {"cube", [](auto t) { return TTexture::LoadTexture("sky.png", 128, t); }},
        {"create", [](auto t) { return TTexture::CreateTexture(4, 4, 1, 2, t); }},
        {"create cube", [](auto t) { return TTexture::CreateTexture(4, 4, 128, 1, t); }},
    };
    for (const Case& c : cases) {
        // A texture of two frames already in the cache, filled again in place.
        auto t = TTexture::LoadAnimTexture("wall.png", 1, 2, 4, 0, 2);
        ASSERT_NE(t, nullptr) << c.name;
        const std::vector<int32_t> old_names = t->gltex;
        ASSERT_EQ(c.fill(t), t) << c.name;
        // Deleting the new names leaves none of the old ones behind (GL may hand a name out
        // again once it is deleted).
        t->FreeTexture();
        for (const int32_t old : old_names)
            EXPECT_FALSE(glIsTexture(static_cast<GLuint>(old))) << c.name;
        // Any pending GL error is cleared so that a case's leftovers are not counted against the
        // next one.
        while (glGetError() != GL_NO_ERROR) {
        }
    }
}

TEST_F(TextureGl, BackBufferToTexCopiesTheTopLeftCorner) {
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // The top-left 8 x 8 pixels red.
    glEnable(GL_SCISSOR_TEST);
    // The origin of GL window coordinates is at the bottom left, so the top 8 rows start at
    // kHeight - 8.
    glScissor(0, kHeight - 8, 8, 8);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    glReadBuffer(GL_BACK);

    auto t = TTexture::CreateTexture(8, 8, 1, 2);
    ASSERT_NE(t, nullptr);
    // The copy goes into frame 1. Its first pixel (red 255, blue 0) and its last pixel are both
    // red, so the whole 8 × 8 came from the red corner.
    t->BackBufferToTex(0, 1);
    auto px = Read2D(*t, 1);
    EXPECT_EQ(px[0], 255);
    EXPECT_EQ(px[2], 0);
    EXPECT_EQ(px[(8 * 8 - 1) * 4], 255);
    // The texture has only frames 0 and 1.
    t->BackBufferToTex(0, 2);  // no such frame: nothing happens

    auto cube = TTexture::CreateCubeMapTexture(8, 8, 128);
    ASSERT_NE(cube, nullptr);
    // Face 4 is copied into the negative-y target here, while positive y keeps zeros.
    cube->SetCubeFace(4);
    cube->BackBufferToTex(0, 0);
    px = Read(GL_TEXTURE_CUBE_MAP, static_cast<GLuint>(cube->gltex[0]),
              GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, 0);
    EXPECT_EQ(px[0], 255);
    px = Read(GL_TEXTURE_CUBE_MAP, static_cast<GLuint>(cube->gltex[0]),
              GL_TEXTURE_CUBE_MAP_POSITIVE_Y, 0);
    EXPECT_EQ(px[0], 0);
    // A face number past 5 is accepted without raising a GL error, which TearDown checks.
    cube->SetCubeFace(6);
    cube->BackBufferToTex(0, 0);
}

TEST_F(TextureGl, NamesOfAClosedWindowAreNotDeletedInTheNextOne) {
    auto old = TTexture::CreateTexture(4, 4, 1, 2);
    ASSERT_NE(old, nullptr);
    EngineReset();
    rt::endGraphics();
    TGlobal::Graphics3D(kWidth, kHeight, 0, 2, 0, -1);
    ASSERT_EQ(TGlobal::window_opened, 1);
    // The new window may hand out the same names again, so old's numbers may now belong to fresh.
    auto fresh = TTexture::CreateTexture(4, 4, 1, 2);
    ASSERT_NE(fresh, nullptr);
    // Names from a closed window are only forgotten and not deleted, so fresh's textures survive.
    old->FreeTexture();
    EXPECT_TRUE(old->gltex.empty());
    EXPECT_TRUE(glIsTexture(static_cast<GLuint>(fresh->gltex[0])));
    EXPECT_TRUE(glIsTexture(static_cast<GLuint>(fresh->gltex[1])));
}

}  // namespace
