// The hardware information read from a real driver, and the 2D overlay's GL state hand-over and
// text, checked by reading GL state and pixels back.

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/global.h"
#include "engine/hardware_info.h"
#include "engine/quenda2d.h"
#include "runtime/graphics.h"
#include "runtime/text2d.h"

namespace {

// The window size used to open both suites' windows, to size the pixel buffers, and to flip rows
// and clip glyphs in readRed and expectedText.
constexpr int kWidth = 320;
constexpr int kHeight = 240;

// One runtime window for the whole suite.
class OverlayGl : public ::testing::Test {
protected:
    // The window is opened once for every test in the suite, with a depth buffer because the tests
    // clear depth and run with depth testing on.
    static void SetUpTestSuite() {
        // A failed open is only recorded here; each test's SetUp then fails on it and shows the
        // runtime's failure text.
        opened_ =
            rt::graphics(kWidth, kHeight, 0, 0, rt::kGraphicsBackBuffer | rt::kGraphicsDepthBuffer);
    }
    static void TearDownTestSuite() { rt::endGraphics(); }
    // Tests share one context, so GL state left by one test carries into the next unless that test
    // resets it.
    void SetUp() override {
        ASSERT_TRUE(opened_) << "no window: " << rt::graphicsFailure();
        rt::makeGraphicsCurrent();
        // glGetError returns one pending flag per call, so it is drained until empty; later error
        // checks then see only errors raised inside the test.
        while (glGetError() != GL_NO_ERROR) {
        }
    }

    static bool opened_;
};

bool OverlayGl::opened_ = false;

TEST_F(OverlayGl, GetInfoReadsTheDriver) {
    // Poisoned values that GetInfo must overwrite: the stale string has no VBO extension name in
    // it, and 7 is neither 0 nor 1.
    THardwareInfo::gl_extensions = "stale";
    THardwareInfo::vbo_support = 7;
    EXPECT_EQ(THardwareInfo::GetInfo(), 0);

    EXPECT_EQ(THardwareInfo::gl_vendor, reinterpret_cast<const char*>(glGetString(GL_VENDOR)));
    EXPECT_EQ(THardwareInfo::gl_renderer, reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    EXPECT_EQ(THardwareInfo::gl_version, reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    EXPECT_FALSE(THardwareInfo::gl_vendor.empty());
    ASSERT_FALSE(THardwareInfo::gl_version.empty());
    // The version string must begin with its major version digit.
    EXPECT_TRUE(THardwareInfo::gl_version[0] >= '1' && THardwareInfo::gl_version[0] <= '9')
        << THardwareInfo::gl_version;
    EXPECT_NE(THardwareInfo::gl_extensions.find("GL_ARB_vertex_buffer_object"), std::string::npos);

    // The flags agree with the extension loader's own detection.
    EXPECT_EQ(THardwareInfo::vbo_support, 1);
    // VBO support is required outright above, and here must also match GLEW's own detection.
    EXPECT_EQ(THardwareInfo::vbo_support, GLEW_ARB_vertex_buffer_object ? 1 : 0);
    EXPECT_EQ(THardwareInfo::multitex_support, GLEW_ARB_multitexture ? 1 : 0);
    EXPECT_EQ(THardwareInfo::cube_map_support, GLEW_ARB_texture_cube_map ? 1 : 0);
    EXPECT_EQ(THardwareInfo::tex_compression_support, GLEW_ARB_texture_compression ? 1 : 0);
    EXPECT_EQ(THardwareInfo::anisotropy_support, GLEW_EXT_texture_filter_anisotropic ? 1 : 0);
    EXPECT_EQ(THardwareInfo::depth_texture_support, GLEW_ARB_depth_texture ? 1 : 0);
    EXPECT_EQ(THardwareInfo::vertex_shader_support, GLEW_ARB_vertex_shader ? 1 : 0);
    EXPECT_EQ(THardwareInfo::fragment_shader_support, GLEW_ARB_fragment_shader ? 1 : 0);
    // The shader flag is 1 only when all three of these extensions are present.
    EXPECT_EQ(
        THardwareInfo::shader_support,
        GLEW_ARB_shader_objects && GLEW_ARB_vertex_shader && GLEW_ARB_fragment_shader ? 1 : 0);

    // Limits a fixed-function driver must at least have.
    EXPECT_GE(THardwareInfo::max_tex_units, 2);
    EXPECT_GE(THardwareInfo::max_tex_size, 64);
    EXPECT_GE(THardwareInfo::max_gl_lights, 8);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(OverlayGl, ReportListsTheDriversExtensions) {
    THardwareInfo::GetInfo();
    // glGetStringi and GL_NUM_EXTENSIONS need GL 3.0, so older contexts skip the test.
    if (!GLEW_VERSION_3_0) GTEST_SKIP() << "no indexed extension query to compare with";
    // The driver's indexed list is an independent account of the same names.
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    ASSERT_GT(count, 0);
    std::vector<std::string> expected;
    for (GLint i = 0; i < count; ++i)
        expected.emplace_back(reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, i)));

    const std::vector<std::string> lines = THardwareInfo::ReportLines();
    // The report has eleven lines before the extension names (index 8 is the light count, index 10
    // the heading), then one line per extension, then two trailing lines. For example, 150
    // extensions give 163 lines, with names at indexes 11 to 160.
    ASSERT_EQ(lines.size(), 11 + expected.size() + 2);
    EXPECT_EQ(lines[10], "OpenGL Extensions:");
    // The two lists may differ in order only.
    std::vector<std::string> listed(lines.begin() + 11, lines.end() - 2);
    // Both lists are sorted so that only order is ignored; a duplicate or missing name still
    // fails.
    std::sort(listed.begin(), listed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);
    // The label is padded to a fixed width before the number.
    EXPECT_EQ(lines[8], "Max Lights:        " + std::to_string(THardwareInfo::max_gl_lights));
    EXPECT_EQ(lines.back(), "- Ready -");
}

// Depth of every stack the overlay pushes and pops.
struct StackDepths {
    GLint attrib, client, modelview, projection, texture;
    // The defaulted comparison checks all five depths member by member.
    bool operator==(const StackDepths&) const = default;
};

StackDepths stackDepths() {
    StackDepths d{};
    glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &d.attrib);
    glGetIntegerv(GL_CLIENT_ATTRIB_STACK_DEPTH, &d.client);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &d.modelview);
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &d.projection);
    glGetIntegerv(GL_TEXTURE_STACK_DEPTH, &d.texture);
    return d;
}

GLint glInt(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

float glFloat(GLenum name) {
    GLfloat value = 0;
    glGetFloatv(name, &value);
    return value;
}

// GL matrices are column-major, so element 12 is the x translation. After glTranslatef(5, 0, 0) on
// identity, it reads 5.
float modelviewX() {
    GLfloat m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    return m[12];
}

// The state a 2D drawer might leave: nothing of the engine's switched on.
void set2dState() {
    // Each setting here is the opposite of what EndPictrel is expected to set, so every later
    // check shows a real change.
    for (GLenum cap :
         {GL_LIGHTING, GL_DEPTH_TEST, GL_FOG, GL_CULL_FACE, GL_SCISSOR_TEST, GL_NORMALIZE})
        glDisable(cap);
    for (GLenum array : {GL_VERTEX_ARRAY, GL_COLOR_ARRAY, GL_NORMAL_ARRAY})
        glDisableClientState(array);
    glEnable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    // ALWAYS, LESS and 0.25 differ from the engine's LEQUAL, GEQUAL and 0.5, so the restore after
    // BeginPictrel can be told apart.
    glDepthFunc(GL_ALWAYS);
    glAlphaFunc(GL_LESS, 0.25f);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // This translation is read back through modelviewX to show that the matrix survives both the
    // push and the pop.
    glTranslatef(5, 0, 0);
}

TEST_F(OverlayGl, EndPictrelSavesThe2dStateAndBeginPictrelGivesItBack) {
    set2dState();
    const StackDepths before = stackDepths();

    // EndPictrel pushes exactly one level onto the attribute, client-attribute, modelview and
    // projection stacks.
    EXPECT_EQ(TQuenda2D::EndPictrel(), 0);
    const StackDepths pushed = stackDepths();
    EXPECT_EQ(pushed.attrib, before.attrib + 1);
    EXPECT_EQ(pushed.client, before.client + 1);
    EXPECT_EQ(pushed.modelview, before.modelview + 1);
    EXPECT_EQ(pushed.projection, before.projection + 1);
    // The colour matrix stack exists only with the imaging subset; without it the texture stack
    // takes its push as well.
    EXPECT_GE(pushed.texture, before.texture + 1);
    EXPECT_LE(pushed.texture, before.texture + 2);

    // The engine's state.
    for (GLenum cap : {GL_LIGHTING, GL_DEPTH_TEST, GL_FOG, GL_CULL_FACE, GL_SCISSOR_TEST,
                       GL_NORMALIZE, GL_VERTEX_ARRAY, GL_COLOR_ARRAY, GL_NORMAL_ARRAY})
        EXPECT_TRUE(glIsEnabled(cap)) << std::hex << cap;
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(glInt(GL_LIGHT_MODEL_COLOR_CONTROL), GL_SEPARATE_SPECULAR_COLOR);
    EXPECT_EQ(glInt(GL_LIGHT_MODEL_LOCAL_VIEWER), 1);
    EXPECT_EQ(glFloat(GL_DEPTH_CLEAR_VALUE), 1.0f);
    EXPECT_EQ(glInt(GL_DEPTH_FUNC), GL_LEQUAL);
    EXPECT_EQ(glInt(GL_PERSPECTIVE_CORRECTION_HINT), GL_NICEST);
    EXPECT_EQ(glInt(GL_ALPHA_TEST_FUNC), GL_GEQUAL);
    EXPECT_EQ(glFloat(GL_ALPHA_TEST_REF), 0.5f);
    // The matrices are kept (a push copies the top), for the engine to load its own.
    glMatrixMode(GL_MODELVIEW);
    // The modelview still carries the 2D drawer's translation of 5, because a push copies the top
    // of the stack.
    EXPECT_EQ(modelviewX(), 5.0f);

    // The engine draws and changes things...
    glLoadIdentity();
    // The engine's own changes must all be undone by BeginPictrel's pops.
    glDisable(GL_BLEND);
    glDepthFunc(GL_GREATER);
    glDisableClientState(GL_COLOR_ARRAY);

    // ...and the 2D drawing gets its own state back.
    EXPECT_EQ(TQuenda2D::BeginPictrel(), 0);
    // Every stack is back at the depth it had before EndPictrel.
    EXPECT_EQ(stackDepths(), before);
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(glInt(GL_DEPTH_FUNC), GL_ALWAYS);
    EXPECT_EQ(glInt(GL_ALPHA_TEST_FUNC), GL_LESS);
    glMatrixMode(GL_MODELVIEW);
    // The identity loaded by the engine was popped away, leaving the translation of 5 again.
    EXPECT_EQ(modelviewX(), 5.0f);
    // The context is shared, so the matrix is reset to keep later tests from inheriting the
    // translation.
    glLoadIdentity();
}

TEST_F(OverlayGl, PairsNestAndAnUnmatchedBeginPictrelIsOnlyAGlError) {
    const StackDepths start = stackDepths();
    // Three nested EndPictrel calls followed by three BeginPictrel calls return every stack to its
    // starting depth.
    for (int i = 0; i < 3; ++i) TQuenda2D::EndPictrel();
    for (int i = 0; i < 3; ++i) TQuenda2D::BeginPictrel();
    EXPECT_EQ(stackDepths(), start);

    // Nothing pushed: the pops underflow, which GL reports and survives.
    ASSERT_EQ(start.attrib, 0);
    // Drained first so the next error check sees only what BeginPictrel raises.
    while (glGetError() != GL_NO_ERROR) {
    }
    // BeginPictrel still returns 0 when its pops fail.
    EXPECT_EQ(TQuenda2D::BeginPictrel(), 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_STACK_UNDERFLOW));
    // Several pops can each leave an underflow flag, so the rest are drained before later checks.
    while (glGetError() != GL_NO_ERROR) {
    }
    // The failed pops leave every stack depth unchanged.
    EXPECT_EQ(stackDepths(), start);
}

// The window's pixels, top row first, one byte of red per pixel.
std::vector<uint8_t> readRed() {
    // Waits for all queued drawing to finish before the pixels are read.
    glFinish();
    std::vector<uint8_t> rgba(size_t{kWidth} * kHeight * 4);
    // Packing alignment 1 makes the rows contiguous, matching the index arithmetic below.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    std::vector<uint8_t> red(size_t{kWidth} * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            red[static_cast<size_t>(y) * kWidth + x] =
                rgba[(static_cast<size_t>(kHeight - 1 - y) * kWidth + x) * 4];
    return red;
}

// The picture text should give at (x, y): 255 where a glyph bit is set, 0 elsewhere.
std::vector<uint8_t> expectedText(int x, int y, const std::string& text) {
    std::vector<uint8_t> red(size_t{kWidth} * kHeight, 0);
    int left = x;
    for (unsigned char c : text) {
        // Each glyph is one byte per row, and the most significant bit is the leftmost column.
        const uint8_t* rows = rt::fontGlyph(c);
        for (int row = 0; row < rt::kFontCharHeight; ++row)
            for (int col = 0; col < rt::kFontCharWidth; ++col)
                if (rows[row] & (0x80 >> col)) {
                    const int px = left + col, py = y + row;
                    // Pixels outside the window are dropped. Text at (-4, -8) loses its first 4
                    // columns and its top 8 rows.
                    if (px >= 0 && px < kWidth && py >= 0 && py < kHeight)
                        red[static_cast<size_t>(py) * kWidth + px] = 255;
                }
        // Glyphs are placed at a fixed advance of one character width, with no extra spacing.
        left += rt::kFontCharWidth;
    }
    return red;
}

// Counts pixels that differ, and says where the first one is.
::testing::AssertionResult samePicture(const std::vector<uint8_t>& actual,
                                       const std::vector<uint8_t>& expected) {
    int differ = 0, first = -1;
    for (size_t i = 0; i < actual.size(); ++i)
        if ((actual[i] > 127) != (expected[i] > 127)) {
            if (first < 0) first = static_cast<int>(i);
            ++differ;
        }
    if (differ == 0) return ::testing::AssertionSuccess();
    // The first index becomes a pixel position. With a width of 320, index 650 is (10, 2).
    return ::testing::AssertionFailure() << differ << " pixels differ, first at (" << first % kWidth
                                         << ", " << first / kWidth << ")";
}

void clearBlack() {
    // glClear honours the scissor box, so scissoring is turned off to clear the whole window.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 1);
    glClearDepth(1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// The state after the engine's set-up, as Text meets it between rendering and the flip.
void setEngineState() {
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The settings after this call match those that EndPictrel is checked to produce.
    TGlobal::EnableStates();
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 1);
    glDepthFunc(GL_LEQUAL);
    glAlphaFunc(GL_GEQUAL, 0.5f);
    // The scissor box spans the whole window, so if scissoring is on it clips nothing.
    glScissor(0, 0, kWidth, kHeight);
}

TEST_F(OverlayGl, TextDrawsTheFontAtItsPixelPosition) {
    THardwareInfo::GetInfo();
    set2dState();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    clearBlack();
    EXPECT_EQ(TQuenda2D::Text(16, 32, "FPS: 60"), 0);
    // Text at (16, 32) is measured from the window's top-left corner, as readRed's flip assumes.
    EXPECT_TRUE(samePicture(readRed(), expectedText(16, 32, "FPS: 60")));
}

TEST_F(OverlayGl, TextOverTheEnginesStateAndWhatItLeaves) {
    THardwareInfo::GetInfo();
    setEngineState();
    clearBlack();
    // clearBlack turns scissoring off, so the engine state is set again after clearing.
    setEngineState();
    // Leftovers of a draw: the second texture unit selected, blending with an additive function.
    glActiveTextureARB(GL_TEXTURE1_ARB);
    glClientActiveTextureARB(GL_TEXTURE1_ARB);
    glBlendFunc(GL_ONE, GL_ONE);

    TQuenda2D::Text(0, 0, "FPS: 0");
    TQuenda2D::Text(0, 20, "+/- to animate");
    std::vector<uint8_t> expected = expectedText(0, 0, "FPS: 0");
    const std::vector<uint8_t> second = expectedText(0, 20, "+/- to animate");
    // The two expected pictures are merged with OR: a pixel is lit if either string lights it.
    for (size_t i = 0; i < expected.size(); ++i) expected[i] |= second[i];
    EXPECT_TRUE(samePicture(readRed(), expected));

    // Lighting on, blending and 2D texturing off, unit 0 selected.
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    // Text leaves unit 0 selected on both the server side and the client side.
    EXPECT_EQ(glInt(GL_ACTIVE_TEXTURE_ARB), GL_TEXTURE0_ARB);
    EXPECT_EQ(glInt(GL_CLIENT_ACTIVE_TEXTURE_ARB), GL_TEXTURE0_ARB);
    // The blend function is left as the caller set it, even though blending ends up off.
    EXPECT_EQ(glInt(GL_BLEND_SRC), GL_ONE);
    EXPECT_EQ(glInt(GL_BLEND_DST), GL_ONE);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(OverlayGl, TextLeavesLightingOnBlendingAndTexturingOff) {
    // Whatever they were before.
    THardwareInfo::GetInfo();
    set2dState();
    // A single glyph is enough to check the state Text leaves behind.
    TQuenda2D::Text(0, 0, "x");
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
}

TEST_F(OverlayGl, TextPartlyOutsideTheWindowIsClipped) {
    THardwareInfo::GetInfo();
    setEngineState();
    clearBlack();
    setEngineState();
    // The first string sticks out past the left and top edges; the second starts 12 columns before
    // the right edge and 10 rows before the bottom.
    TQuenda2D::Text(-4, -8, "AB");
    TQuenda2D::Text(kWidth - 12, kHeight - 10, "CD");
    std::vector<uint8_t> expected = expectedText(-4, -8, "AB");
    const std::vector<uint8_t> second = expectedText(kWidth - 12, kHeight - 10, "CD");
    for (size_t i = 0; i < expected.size(); ++i) expected[i] |= second[i];
    EXPECT_TRUE(samePicture(readRed(), expected));
}

// The engine's own window: the state GraphicsInit saved is the one BeginPictrel gives back, and
// the programs' frame-rate and help lines land where they should.
class OverlayAfterGraphics3D : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        EngineInit();
        // The engine opens its own window here, at the same size as the first suite's.
        TGlobal::Graphics3D(kWidth, kHeight, 0, 2, 0, -1);
    }
    static void TearDownTestSuite() { rt::endGraphics(); }
    void SetUp() override {
        ASSERT_EQ(TGlobal::window_opened, 1) << "no window: " << rt::graphicsFailure();
        rt::makeGraphicsCurrent();
    }
};

TEST_F(OverlayAfterGraphics3D, TextOnTheEnginesWindow) {
    // The window's opening asked the driver.
    EXPECT_FALSE(THardwareInfo::gl_renderer.empty());
    EXPECT_EQ(THardwareInfo::vbo_support, 1);

    clearBlack();
    // Scissoring is on with whatever box the engine's set-up left, and the text must still appear
    // in full.
    glEnable(GL_SCISSOR_TEST);
    TQuenda2D::Text(0, 0, "FPS: 0");
    TQuenda2D::Text(0, 20, "+/- to animate");
    std::vector<uint8_t> expected = expectedText(0, 0, "FPS: 0");
    const std::vector<uint8_t> second = expectedText(0, 20, "+/- to animate");
    for (size_t i = 0; i < expected.size(); ++i) expected[i] |= second[i];
    EXPECT_TRUE(samePicture(readRed(), expected));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(OverlayAfterGraphics3D, BeginPictrelGivesBackTheStateBeforeTheEngine) {
    const StackDepths engine = stackDepths();
    // The engine's state sits one push above the runtime's on the attribute and client-attribute
    // stacks.
    EXPECT_EQ(engine.attrib, 1);
    EXPECT_EQ(engine.client, 1);

    // BeginPictrel pops back to the runtime's state, leaving each matrix stack at its single base
    // level.
    TQuenda2D::BeginPictrel();
    const StackDepths runtime = stackDepths();
    EXPECT_EQ(runtime.attrib, 0);
    EXPECT_EQ(runtime.client, 0);
    EXPECT_EQ(runtime.modelview, 1);
    EXPECT_EQ(runtime.projection, 1);
    EXPECT_EQ(runtime.texture, 1);
    // A fresh context's state: none of the engine's switches.
    for (GLenum cap : {GL_LIGHTING, GL_DEPTH_TEST, GL_FOG, GL_CULL_FACE, GL_NORMALIZE,
                       GL_VERTEX_ARRAY, GL_COLOR_ARRAY, GL_NORMAL_ARRAY})
        EXPECT_FALSE(glIsEnabled(cap)) << std::hex << cap;
    // GL_LESS and GL_SINGLE_COLOR are GL's initial values, showing the state from before the
    // engine's set-up.
    EXPECT_EQ(glInt(GL_DEPTH_FUNC), GL_LESS);
    EXPECT_EQ(glInt(GL_LIGHT_MODEL_COLOR_CONTROL), GL_SINGLE_COLOR);

    // EndPictrel pushes again and reinstates the engine's switches and stack depths.
    TQuenda2D::EndPictrel();
    EXPECT_EQ(stackDepths(), engine);
    for (GLenum cap : {GL_LIGHTING, GL_DEPTH_TEST, GL_FOG, GL_CULL_FACE, GL_SCISSOR_TEST,
                       GL_NORMALIZE, GL_VERTEX_ARRAY, GL_COLOR_ARRAY, GL_NORMAL_ARRAY})
        EXPECT_TRUE(glIsEnabled(cap)) << std::hex << cap;
    EXPECT_EQ(glInt(GL_DEPTH_FUNC), GL_LEQUAL);
    EXPECT_EQ(glInt(GL_LIGHT_MODEL_COLOR_CONTROL), GL_SEPARATE_SPECULAR_COLOR);
}

}  // namespace
