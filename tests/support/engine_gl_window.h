#pragma once
// A small window with the engine's fixed GL state, for tests that draw through the engine and
// read pixels or GL state back. The window opens once per test suite; each test starts from a
// reset engine, cleared buffers and an orthographic camera at the origin looking along the
// engine's +z (GL's -z), seeing -2..2 on both axes.

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

#include "engine/global.h"
#include "engine/hardware_info.h"
#include "runtime/graphics.h"

class EngineGlTest : public ::testing::Test {
public:
    static constexpr int kSize = 64;
    using Pixel = std::array<int, 3>;

protected:

    static void SetUpTestSuite() {
        opened_ =
            rt::graphics(kSize, kSize, 0, 0, rt::kGraphicsBackBuffer | rt::kGraphicsDepthBuffer);
        if (opened_) THardwareInfo::GetInfo();
    }
    static void TearDownTestSuite() { rt::endGraphics(); }

    void SetUp() override {
        ASSERT_TRUE(opened_) << "no window: " << rt::graphicsFailure();
        rt::makeGraphicsCurrent();
        while (glGetError() != GL_NO_ERROR) {
        }
        EngineInit();
        EngineReset();
        // The fixed state the engine sets when its window opens; fog is left to each test (its
        // default density would darken everything).
        TGlobal::EnableStates();
        glDisable(GL_FOG);
        glDepthFunc(GL_LEQUAL);
        glAlphaFunc(GL_GEQUAL, 0.5f);
        glViewport(0, 0, kSize, kSize);
        glScissor(0, 0, kSize, kSize);
        glClearColor(0, 0, 0, 1);
        glDepthMask(GL_TRUE);  // a test may leave depth writes off, and the clear obeys them
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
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
    // A 2 x 1 RGBA texture: left texel transparent red, right texel opaque green.
    static GLuint TwoTexels() {
        const unsigned char texels[8] = {255, 0, 0, 0, 0, 255, 0, 255};
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
        glBindTexture(GL_TEXTURE_2D, 0);
        return name;
    }
    static bool White(const Pixel& p) { return p[0] > 250 && p[1] > 250 && p[2] > 250; }
    static bool Black(const Pixel& p) { return p[0] < 5 && p[1] < 5 && p[2] < 5; }

    static inline bool opened_ = false;
};
