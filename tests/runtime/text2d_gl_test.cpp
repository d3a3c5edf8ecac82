// 2D text drawn into a real window and read back: the font's pixels land in the text colour
// exactly where the glyphs say, and the caller's GL state is left as it was.

#include "runtime/text2d.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "runtime/graphics.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768;

class Text2d : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(rt::graphics(kWidth, kHeight, 0, 60, 42)) << rt::graphicsFailure();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    void TearDown() override {
        rt::setTextColor(255, 255, 255);
        rt::endGraphics();
    }

    // The back buffer's pixels of a w x h box whose top-left is window pixel (x, y), as
    // 0xRRGGBB, rows top first.
    static std::vector<uint32_t> readBox(int x, int y, int w, int h) {
        std::vector<unsigned char> raw(static_cast<size_t>(w) * h * 4);
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, kHeight - y - h, w, h, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
        std::vector<uint32_t> box(static_cast<size_t>(w) * h);
        for (int row = 0; row < h; ++row)
            for (int col = 0; col < w; ++col) {
                const unsigned char* p = &raw[((h - 1 - row) * w + col) * 4];
                box[row * w + col] = (p[0] << 16) | (p[1] << 8) | p[2];
            }
        return box;
    }

    // Checks that the text's glyphs appear at (x, y) in colour and that a margin of 4 pixels
    // around the text stays black.
    static void expectText(const std::string& text, int x, int y, uint32_t colour) {
        constexpr int kMargin = 4;
        const int w = rt::textWidth(text) + 2 * kMargin, h = rt::textHeight(text) + 2 * kMargin;
        const std::vector<uint32_t> box = readBox(x - kMargin, y - kMargin, w, h);
        int wrong = 0;
        for (int row = 0; row < h; ++row)
            for (int col = 0; col < w; ++col) {
                const int tx = col - kMargin, ty = row - kMargin;
                bool lit = false;
                if (tx >= 0 && ty >= 0 && tx < rt::textWidth(text) && ty < rt::kFontCharHeight) {
                    const uint8_t* glyph =
                        rt::fontGlyph(static_cast<unsigned char>(text[tx / rt::kFontCharWidth]));
                    lit = (glyph[ty] & (0x80 >> (tx % rt::kFontCharWidth))) != 0;
                }
                const uint32_t want = lit ? colour : 0;
                if (box[row * w + col] != want && ++wrong <= 5)
                    ADD_FAILURE() << "pixel (" << tx << ", " << ty << ") of \"" << text << "\" is "
                                  << std::hex << box[row * w + col] << ", not " << want;
            }
        EXPECT_EQ(wrong, 0);
    }
};

TEST_F(Text2d, GlyphPixelsInTheTextColourInsideTheBox) {
    rt::setTextColor(255, 128, 0);
    rt::drawText("Hi! FPS: 60", 100, 50);
    expectText("Hi! FPS: 60", 100, 50, 0xFF8000);
    rt::setTextColor(255, 255, 255);
    rt::drawText("+/- to animate", 0, 20);  // against the window's left edge
    expectText("+/- to animate", 0, 20, 0xFFFFFF);
}

TEST_F(Text2d, DrawsWhateverStateTheEngineLeftAndRestoresIt) {
    // State as a 3D frame leaves it: lighting, depth test, fog, culling of the side the text
    // faces, a scissor box elsewhere, a perspective projection, a moved camera, a texture
    // matrix, a texture bound on a second unit, wireframe, a small viewport.
    glEnable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glClearDepth(0.0);
    glClear(GL_DEPTH_BUFFER_BIT);  // every depth test fails
    glEnable(GL_FOG);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_FRONT_AND_BACK);
    glEnable(GL_SCISSOR_TEST);
    glScissor(900, 700, 10, 10);
    glViewport(10, 10, 200, 100);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-1, 1, -1, 1, 1, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(3, 4, -5);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    GLuint texture = 0;
    glActiveTexture(GL_TEXTURE1);
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    const unsigned char black[4] = {0, 0, 0, 0};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, black);
    glEnable(GL_TEXTURE_2D);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glScalef(2, 2, 2);
    glColor4f(0.1f, 0.2f, 0.3f, 0.4f);

    std::array<GLfloat, 16> projection{}, modelview{}, textureMatrix{};
    glMatrixMode(GL_PROJECTION);
    glGetFloatv(GL_PROJECTION_MATRIX, projection.data());
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview.data());
    glGetFloatv(GL_TEXTURE_MATRIX, textureMatrix.data());

    rt::setTextColor(0, 255, 0);
    rt::drawText("Wg|", 300, 400);
    glDisable(GL_SCISSOR_TEST);  // so the read-back sees the whole window
    expectText("Wg|", 300, 400, 0x00FF00);
    glEnable(GL_SCISSOR_TEST);

    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_FOG));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], 10);
    EXPECT_EQ(viewport[2], 200);
    GLint activeTexture = 0, polygonMode[2] = {0, 0};
    glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture);
    EXPECT_EQ(activeTexture, GL_TEXTURE1);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));  // on unit 1
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), texture);
    glGetIntegerv(GL_POLYGON_MODE, polygonMode);
    EXPECT_EQ(polygonMode[0], GL_LINE);
    GLint matrixMode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
    EXPECT_EQ(matrixMode, GL_PROJECTION);
    std::array<GLfloat, 16> after{};
    glGetFloatv(GL_PROJECTION_MATRIX, after.data());
    EXPECT_EQ(after, projection);
    glGetFloatv(GL_MODELVIEW_MATRIX, after.data());
    EXPECT_EQ(after, modelview);
    glGetFloatv(GL_TEXTURE_MATRIX, after.data());
    EXPECT_EQ(after, textureMatrix);
    glActiveTexture(GL_TEXTURE0);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_FLOAT_EQ(colour[1], 0.2f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(Text2d, TheFontIsRemadeForANewWindow) {
    rt::drawText("one", 10, 10);
    expectText("one", 10, 10, 0xFFFFFF);
    ASSERT_TRUE(rt::graphics(kWidth, kHeight, 0, 60, 42)) << rt::graphicsFailure();
    glClear(GL_COLOR_BUFFER_BIT);
    rt::drawText("two", 10, 10);
    expectText("two", 10, 10, 0xFFFFFF);
}

}  // namespace
