// Textures without a GL context: name resolution (hostile names included), filters, the cache
// search, settings and the image helpers. Uploads are checked in texture_gl_test.cpp.

#include "engine/texture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "runtime/files.h"
#include "runtime/pixmap.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::LogCapture;
using testing_support::TempFolder;

// Runs a test inside a fresh folder and goes back afterwards.
class InFolder {
public:
    // folder_ is declared before previous_, so the temporary folder exists before the current
    // folder is recorded and the body moves into it.
    InFolder() : previous_(rt::currentFolder()) { rt::changeFolder(folder_.path().string()); }
    // The destructor body runs before folder_ is destroyed, so the process leaves the temporary
    // folder before that member goes away.
    ~InFolder() { rt::changeFolder(previous_); }
    const TempFolder& folder() const { return folder_; }
    // The stream is a temporary, so it is flushed and closed at the end of the statement and the
    // file is complete before the next line reads it; the path is relative to the current folder.
    static void Write(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }

private:
    TempFolder folder_;
    std::string previous_;
};

class TextureTest : public ::testing::Test {
protected:
    // The texture cache and the filter list are static and shared by every test, so each test
    // starts with both empty.
    void SetUp() override {
        TTexture::texture_cache.clear();
        TTexture::ClearTextureFilters();
    }
    // Emptying them again on the way out keeps any texture or filter made here from reaching tests
    // outside this fixture.
    void TearDown() override { SetUp(); }
};

TEST_F(TextureTest, NewTextureDefaults) {
    TTexture t;
    EXPECT_EQ(t.flags, 0);
    EXPECT_EQ(t.blend, 2);
    EXPECT_EQ(t.coords, 0);
    EXPECT_EQ(t.u_scale, 1.0f);
    EXPECT_EQ(t.v_scale, 1.0f);
    EXPECT_EQ(t.u_pos, 0.0f);
    EXPECT_EQ(t.angle, 0.0f);
    EXPECT_EQ(t.gltex, std::vector<int32_t>{0});
    // Before any upload, cube_pixmap already holds 7 entries and gltex holds one zero name.
    EXPECT_EQ(t.cube_pixmap.size(), 7u);
    EXPECT_EQ(t.no_frames, 1);
    EXPECT_EQ(t.no_mipmaps, 0);
    EXPECT_EQ(t.cube_mode, 1);
}

TEST_F(TextureTest, SettingsAreStoredAsTheDrawerUsesThem) {
    TTexture t;
    t.TextureBlend(3);
    t.TextureCoords(1);
    t.ScaleTexture(2.0f, 4.0f);
    t.PositionTexture(0.25f, -0.5f);
    t.RotateTexture(30.0f);
    t.SetCubeFace(4);
    t.SetCubeMode(2);
    EXPECT_EQ(t.blend, 3);
    EXPECT_EQ(t.coords, 1);
    // ScaleTexture stores reciprocals: 2 gives 0.5 and 4 gives 0.25.
    EXPECT_EQ(t.u_scale, 0.5f);
    EXPECT_EQ(t.v_scale, 0.25f);
    // PositionTexture stores the negated values: 0.25 gives -0.25 and -0.5 gives 0.5.
    EXPECT_EQ(t.u_pos, -0.25f);
    EXPECT_EQ(t.v_pos, 0.5f);
    EXPECT_EQ(t.angle, 30.0f);
    EXPECT_EQ(t.cube_face, 4);
    EXPECT_EQ(t.cube_mode, 2);

    // A scale of 0 has no reciprocal: 0 is stored, which the drawer reads as "no scale".
    const struct {
        float u, v, u_scale, v_scale;
    } scales[] = {{0.0f, 0.0f, 0.0f, 0.0f},
                  {0.0f, 2.0f, 0.0f, 0.5f},
                  {-0.0f, 4.0f, 0.0f, 0.25f},
                  {1e-45f, 1.0f, 0.0f, 1.0f}};
    // -0.0 compares equal to 0.0 here. 1e-45 is a denormal whose float reciprocal would overflow
    // to infinity, and the expected 0 shows that it is treated like zero.
    for (const auto& c : scales) {
        t.ScaleTexture(c.u, c.v);
        EXPECT_EQ(t.u_scale, c.u_scale) << c.u;
        EXPECT_EQ(t.v_scale, c.v_scale) << c.v;
    }
}

TEST_F(TextureTest, MipmapSizesHalveAtEveryLevelDownToOne) {
    TTexture t;
    t.width = 256;
    t.height = 128;
    t.no_mipmaps = 8;
    const struct {
        int level, w, h;
    } cases[] = {{0, 256, 128}, {1, 128, 64}, {2, 64, 32}, {7, 2, 1},
                 {8, 1, 1},     {9, 0, 0},    {-1, 0, 0}};
    // Each level shifts the side right by the level number and floors the result at 1 while the
    // level is within no_mipmaps. Level 7 gives 256>>7 = 2 and 128>>7 = 1, and level 8 gives 1 and
    // a floored 0 -> 1. Levels above no_mipmaps or below 0 answer 0.
    for (const auto& c : cases) {
        EXPECT_EQ(t.MipmapWidth(c.level), c.w) << c.level;
        EXPECT_EQ(t.MipmapHeight(c.level), c.h) << c.level;
    }
    EXPECT_EQ(t.CountMipmaps(), 8);
    EXPECT_EQ(t.TextureWidth(), 256);
    EXPECT_EQ(t.TextureHeight(), 128);
    // A level count set by hand beyond the bits of the side still answers 1.
    t.no_mipmaps = 40;
    // Level 40 is within the count of 40, so it is a valid level and its answer is floored at 1.
    EXPECT_EQ(t.MipmapWidth(40), 1);
}

TEST_F(TextureTest, Pow2Size) {
    const struct {
        int32_t n, expected;
    } cases[] = {{-5, 1},
                 {0, 1},
                 {1, 1},
                 {2, 2},
                 {3, 4},
                 {60, 64},
                 {64, 64},
                 {100, 128},
                 {16385, 32768},
                 {(1 << 30), (1 << 30)},
                 {(1 << 30) + 1, (1 << 30)},
                 {2147483647, (1 << 30)}};
    // Rounds up to the next power of two, with 1 for anything at or below 1 and 1<<30 as the
    // ceiling. For example 60 -> 64 and 16385 -> 32768, while (1<<30)+1 and INT32_MAX stay at
    // 1<<30 because 1<<31 does not fit in int32.
    for (const auto& c : cases) EXPECT_EQ(TTexture::Pow2Size(c.n), c.expected) << c.n;
}

TEST_F(TextureTest, AdjustPixmapResizesOnlyOtherSizes) {
    auto square = rt::Pixmap::create(64, 32, rt::PixelFormat::RGBA8888);
    // 64 and 32 are both powers of two, so the same pointer comes back.
    EXPECT_EQ(TTexture::AdjustPixmap(square), square);  // the same object, no copy
    auto odd = rt::Pixmap::create(100, 60, rt::PixelFormat::RGB888);
    // 100x60 rounds up side by side to 128x64, and the pixel format is kept.
    auto adjusted = TTexture::AdjustPixmap(odd);
    ASSERT_NE(adjusted, nullptr);
    EXPECT_EQ(adjusted->width(), 128);
    EXPECT_EQ(adjusted->height(), 64);
    EXPECT_EQ(adjusted->format(), rt::PixelFormat::RGB888);
    EXPECT_EQ(TTexture::AdjustPixmap(nullptr), nullptr);
}

TEST_F(TextureTest, ApplyAlphaAveragesTheColour) {
    auto rgb = rt::Pixmap::create(3, 1, rt::PixelFormat::RGB888);
    rgb->writePixel(0, 0, 0xFFFFFFFF);
    rgb->writePixel(1, 0, 0xFF000000);
    rgb->writePixel(2, 0, 0xFF0A0B0D);  // (10 + 11 + 13) / 3 = 11.33 -> 11
    // The result is a new RGBA8888 pixmap. Alpha takes the top byte of the read value, replacing
    // 0xFF, so opaque black reads back as 0x00000000.
    auto out = TTexture::ApplyAlpha(rgb);
    ASSERT_NE(out, nullptr);
    EXPECT_NE(out, rgb);
    EXPECT_EQ(out->format(), rt::PixelFormat::RGBA8888);
    EXPECT_EQ(out->readPixel(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(out->readPixel(1, 0), 0x00000000u);
    EXPECT_EQ(out->readPixel(2, 0), 0x0B0A0B0Du);
    EXPECT_EQ(rgb->readPixel(2, 0), 0xFF0A0B0Du);  // source untouched
}

TEST_F(TextureTest, FileAbs) {
    const std::string here = rt::currentFolder();
    // Backslashes become forward slashes. A name with a drive letter or a leading slash is kept as
    // it is, and any other name is prefixed with the current folder.
    EXPECT_EQ(TTexture::FileAbs("a.png"), here + "/a.png");
    EXPECT_EQ(TTexture::FileAbs("maps\\skin\\a.png"), here + "/maps/skin/a.png");
    EXPECT_EQ(TTexture::FileAbs("C:\\maps\\a.png"), "C:/maps/a.png");
    EXPECT_EQ(TTexture::FileAbs("/maps/a.png"), "/maps/a.png");
}

TEST_F(TextureTest, FileFindTriesThePathThenTheBareName) {
    InFolder in;
    InFolder::Write("skin.png", "x");
    std::filesystem::create_directories("maps");
    InFolder::Write("maps/face.png", "x");
    LogCapture log;
    const struct {
        const char* given;
        int found;
        const char* result;
    } cases[] = {
        {"skin.png", 1, "skin.png"},
        {"maps/face.png", 1, "maps/face.png"},
        {"no/such/folder/skin.png", 1, "skin.png"},
        {"no\\such\\folder\\skin.png", 1, "skin.png"},
        {"maps/skin.png", 1, "skin.png"},
        {"face.png", 0, "face.png"},  // only in a subfolder: not found
        {"missing.png", 0, "missing.png"},
    };
    // FileFind returns 1 or 0 and rewrites name in place. When the path as given does not open, it
    // falls back to the bare file name in the current folder, splitting on either slash. That
    // fallback never searches subfolders, so face.png fails and is logged.
    for (const auto& c : cases) {
        std::string name = c.given;
        EXPECT_EQ(TTexture::FileFind(name), c.found) << c.given;
        EXPECT_EQ(name, c.result) << c.given;
    }
    EXPECT_TRUE(log.contains("ERROR: Cannot find texture: face.png"));
    EXPECT_TRUE(log.contains("ERROR: Cannot find texture: missing.png"));
}

TEST_F(TextureTest, AProgramsOwnPathOpensAsGiven) {
    TempFolder outside;
    InFolder::Write(outside.file("beside.png"), "x");
    InFolder in;
    const std::string rel =
        std::filesystem::relative(outside.file("beside.png"), in.folder().path()).string();
    // The assertion checks that rel really climbs out with "..", so the relative case does leave
    // the current folder.
    ASSERT_EQ(rel.rfind("..", 0), 0u) << rel;
    // Paths given directly by the program open unchanged even when they lead outside the current
    // folder.
    for (const std::string& given : {outside.file("beside.png"), rel}) {
        std::string name = given;
        EXPECT_EQ(TTexture::FileFind(name), 1) << given;
        EXPECT_EQ(name, given);
    }
    // Only regular files open, whoever names them.
    std::filesystem::create_directories("sub");
    LogCapture log;
    // A device, a folder, an empty name, the parent folder and a name with an embedded NUL all
    // fail. The last string keeps its NUL because its length of 3 is passed explicitly.
    for (const std::string& given : {std::string("/dev/zero"), std::string("sub"), std::string(""),
                                     std::string(".."), std::string("x\0y", 3)}) {
        std::string name = given;
        EXPECT_EQ(TTexture::FileFind(name), 0) << given;
    }
    // Loading a device returns null and leaves the cache empty.
    EXPECT_EQ(TTexture::LoadTexture("/dev/zero", 1), nullptr);
    EXPECT_TRUE(TTexture::texture_cache.empty());
}

TEST_F(TextureTest, NamesFromFilesCannotLeaveTheFolderThatNamedThem) {
    TempFolder outside;
    InFolder::Write(outside.file("secret.png"), "x");
    InFolder in;
    std::filesystem::create_directories("model/sub");
    const std::string outside_rel =
        std::filesystem::relative(outside.file("secret.png"), in.folder().path() / "model")
            .string();
    LogCapture log;
    const std::string names[] = {
        outside.file("secret.png"),  // absolute path
        outside_rel,                 // climbs out with ".."
        "sub/../" + outside_rel,
        "littleendian::" + outside.file("secret.png"),
        "..",
        ".",
        "sub",  // a folder
        "",
        "/dev/zero",               // a device: reading it would never end
        std::string("..\0/x", 5),  // cut short at the NUL it would name the folder above
    };
    // The loop runs once with "model/" as the prefix and once with an empty prefix while standing
    // inside model, so both ways of naming the containing folder refuse the same names.
    for (const std::string& folder : {std::string("model/"), std::string("")}) {
        if (folder.empty()) rt::changeFolder("model");
        for (const std::string& given : names) {
            std::string name = given;
            EXPECT_EQ(TTexture::FileFindIn(name, folder), 0) << folder << given;
        }
        // Going back up keeps the later relative paths, such as "model/sub", valid.
        if (folder.empty()) rt::changeFolder("..");
    }
    // Inside the folder a path opens as given; the bare name of a hostile path resolves there.
    InFolder::Write("model/sub/skin.png", "y");
    InFolder::Write("model/secret.png", "y");
    InFolder::Write("secret.png", "z");  // beside the folder, not in it
    const struct {
        std::string given, found;
    } cases[] = {
        {"sub/skin.png", "model/sub/skin.png"},
        {outside.file("secret.png"), "model/secret.png"},
        {"../secret.png", "model/secret.png"},
    };
    // The absolute path and "../secret.png" both fall back to their bare name inside model, giving
    // model/secret.png and never the secret.png placed beside model.
    for (const auto& c : cases) {
        std::string name = c.given;
        EXPECT_EQ(TTexture::FileFindIn(name, "model/"), 1) << c.given;
        EXPECT_EQ(name, c.found) << c.given;
    }
    // A missing texture adds nothing to the cache.
    EXPECT_EQ(TTexture::LoadNamedTexture("/dev/zero", "model/", 1), nullptr);
    // The extra "x" names a file that exists nowhere, so the bare-name fallback inside model fails
    // too.
    EXPECT_EQ(TTexture::LoadNamedTexture(outside_rel + "x", "model/", 1), nullptr);
    EXPECT_TRUE(TTexture::texture_cache.empty());
}

TEST_F(TextureTest, UndecodableFileLoadsNothing) {
    InFolder in;
    // The file starts with a PNG-like header followed by garbage, so it is found but cannot be
    // decoded.
    InFolder::Write("broken.png", std::string("\x89PNG\r\n\x1a\n", 8) + "garbage");
    LogCapture log;
    auto t = std::make_shared<TTexture>();
    EXPECT_EQ(TTexture::LoadTexture("broken.png", 1), nullptr);
    // Passing an existing texture to fill still returns null, and neither call caches anything.
    EXPECT_EQ(TTexture::LoadTexture("broken.png", 1, t), nullptr);
    EXPECT_TRUE(TTexture::texture_cache.empty());
    EXPECT_TRUE(log.contains("ERROR: Cannot load texture: broken.png"));
}

TEST_F(TextureTest, FiltersOrInFlagsWhenTheirTextOccurs) {
    // FilterFlags ORs in the flags of each filter whose text occurs in file. The empty text occurs
    // in every name, so 9 is always added.
    TTexture::TextureFilter("", 9);
    TTexture::TextureFilter("_mask", 4);
    TTexture::TextureFilter("Sky", 16);
    EXPECT_EQ(TTextureFilter::texture_filters.size(), 3u);
    const struct {
        const char* file;
        int32_t flags, expected;
    } cases[] = {
        {"wall.png", 0, 9},
        {"wall_mask.png", 2, 15},
        {"sky.png", 0, 9},  // case-sensitive
        {"Sky_mask.bmp", 64, 64 | 16 | 9 | 4},
    };
    // The match is case-sensitive. Sky_mask.bmp collects 64 | 16 | 9 | 4 = 93, and wall_mask.png
    // with flags 2 collects 2 | 9 | 4 = 15.
    for (const auto& c : cases) {
        TTexture t;
        t.file = c.file;
        t.flags = c.flags;
        t.FilterFlags();
        EXPECT_EQ(t.flags, c.expected) << c.file;
    }
    TTexture::ClearTextureFilters();
    EXPECT_TRUE(TTextureFilter::texture_filters.empty());
}

TEST_F(TextureTest, TexInListMatchesFileFlagsAndSettings) {
    auto cached = std::make_shared<TTexture>();
    cached->file = "a.png";
    cached->flags = 9;
    TTexture::texture_cache.push_back(cached);
    auto second = std::make_shared<TTexture>();
    *second = *cached;
    TTexture::texture_cache.push_back(second);

    struct Case {
        const char* name;
        void (*change)(TTexture&);
        bool found;
    };
    const Case cases[] = {
        {"same", [](TTexture&) {}, true},
        {"coords ignored", [](TTexture& t) { t.coords = 1; }, true},
        {"file_abs ignored", [](TTexture& t) { t.file_abs = "/x/a.png"; }, true},
        {"file", [](TTexture& t) { t.file = "A.png"; }, false},
        {"flags", [](TTexture& t) { t.flags = 1; }, false},
        {"blend", [](TTexture& t) { t.blend = 3; }, false},
        {"u_scale", [](TTexture& t) { t.u_scale = 2; }, false},
        {"v_scale", [](TTexture& t) { t.v_scale = 2; }, false},
        {"u_pos", [](TTexture& t) { t.u_pos = 2; }, false},
        {"v_pos", [](TTexture& t) { t.v_pos = 2; }, false},
        {"angle", [](TTexture& t) { t.angle = 2; }, false},
    };
    // TexInList compares file (case-sensitive), flags, blend, both scales, both positions and the
    // angle. coords and file_abs play no part in the match.
    for (const Case& c : cases) {
        TTexture probe;
        probe.file = "a.png";
        probe.flags = 9;
        c.change(probe);
        EXPECT_EQ(probe.TexInList(), c.found ? cached : nullptr) << c.name;
    }
}

TEST_F(TextureTest, FreeTextureLeavesTheCacheAndItsNames) {
    auto a = std::make_shared<TTexture>();
    auto b = std::make_shared<TTexture>();
    TTexture::texture_cache.push_back(a);
    TTexture::texture_cache.push_back(b);
    a->pixmap = rt::Pixmap::create(2, 2, rt::PixelFormat::RGBA8888);
    // Freeing removes a from the cache by pointer identity and keeps b. It also drops the pixmap,
    // the GL names and the cube pixmaps.
    a->FreeTexture();
    ASSERT_EQ(TTexture::texture_cache.size(), 1u);
    EXPECT_EQ(TTexture::texture_cache.front(), b);
    EXPECT_EQ(a->pixmap, nullptr);
    EXPECT_TRUE(a->gltex.empty());
    EXPECT_TRUE(a->cube_pixmap.empty());
    // A freed texture has no frame to copy into.
    EXPECT_EQ(a->BackBufferToTex(0, 0), 0);
}

TEST_F(TextureTest, CreatorsRefuseEmptySizes) {
    // Zero or negative sides and zero frames are refused, as is a 4096-wide texture of 100 frames,
    // for plain and cube textures alike. Nothing reaches the cache.
    EXPECT_EQ(TTexture::CreateTexture(0, 4, 1, 1), nullptr);
    EXPECT_EQ(TTexture::CreateTexture(4, -1, 1, 1), nullptr);
    EXPECT_EQ(TTexture::CreateTexture(4, 4, 1, 0), nullptr);
    EXPECT_EQ(TTexture::CreateTexture(4096, 4, 1, 100), nullptr);
    EXPECT_EQ(TTexture::CreateTexture(0, 4, 128, 1), nullptr);
    EXPECT_EQ(TTexture::CreateCubeMapTexture(4, 0, 128), nullptr);
    EXPECT_TRUE(TTexture::texture_cache.empty());
}

}  // namespace
