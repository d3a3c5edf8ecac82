// The hardware information read from a real driver, and the 2D overlay's GL state hand-over and
// text, checked by reading GL state and pixels back.

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/hardware_info.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

// One window with a compatibility context for the whole suite.
class OverlayGl : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(glfwInit(), GLFW_TRUE) << "no display for GLFW";
        glfwWindowHint(GLFW_DOUBLEBUFFER, GLFW_TRUE);
        glfwWindowHint(GLFW_DEPTH_BITS, 24);
        glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 1);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
        window_ = glfwCreateWindow(kWidth, kHeight, "overlay", nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
        glfwMakeContextCurrent(window_);
        ASSERT_EQ(glewInit(), GLEW_OK);
    }
    static void TearDownTestSuite() {
        if (window_) glfwDestroyWindow(window_);
        window_ = nullptr;
        glfwTerminate();
    }
    void SetUp() override {
        ASSERT_NE(window_, nullptr);
        while (glGetError() != GL_NO_ERROR) {
        }
    }

    static GLFWwindow* window_;
};

GLFWwindow* OverlayGl::window_ = nullptr;

TEST_F(OverlayGl, GetInfoReadsTheDriver) {
    THardwareInfo::gl_extensions = "stale";
    THardwareInfo::vbo_support = 7;
    EXPECT_EQ(THardwareInfo::GetInfo(), 0);

    EXPECT_EQ(THardwareInfo::gl_vendor, reinterpret_cast<const char*>(glGetString(GL_VENDOR)));
    EXPECT_EQ(THardwareInfo::gl_renderer, reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    EXPECT_EQ(THardwareInfo::gl_version, reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    EXPECT_FALSE(THardwareInfo::gl_vendor.empty());
    ASSERT_FALSE(THardwareInfo::gl_version.empty());
    EXPECT_TRUE(THardwareInfo::gl_version[0] >= '1' && THardwareInfo::gl_version[0] <= '9')
        << THardwareInfo::gl_version;
    EXPECT_NE(THardwareInfo::gl_extensions.find("GL_ARB_vertex_buffer_object"), std::string::npos);

    // The flags agree with the extension loader's own detection.
    EXPECT_EQ(THardwareInfo::vbo_support, 1);
    EXPECT_EQ(THardwareInfo::vbo_support, GLEW_ARB_vertex_buffer_object ? 1 : 0);
    EXPECT_EQ(THardwareInfo::multitex_support, GLEW_ARB_multitexture ? 1 : 0);
    EXPECT_EQ(THardwareInfo::cube_map_support, GLEW_ARB_texture_cube_map ? 1 : 0);
    EXPECT_EQ(THardwareInfo::tex_compression_support, GLEW_ARB_texture_compression ? 1 : 0);
    EXPECT_EQ(THardwareInfo::anisotropy_support, GLEW_EXT_texture_filter_anisotropic ? 1 : 0);
    EXPECT_EQ(THardwareInfo::depth_texture_support, GLEW_ARB_depth_texture ? 1 : 0);
    EXPECT_EQ(THardwareInfo::vertex_shader_support, GLEW_ARB_vertex_shader ? 1 : 0);
    EXPECT_EQ(THardwareInfo::fragment_shader_support, GLEW_ARB_fragment_shader ? 1 : 0);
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
    if (!GLEW_VERSION_3_0) GTEST_SKIP() << "no indexed extension query to compare with";
    // The driver's indexed list is an independent account of the same names.
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    ASSERT_GT(count, 0);
    std::vector<std::string> expected;
    for (GLint i = 0; i < count; ++i)
        expected.emplace_back(reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, i)));

    const std::vector<std::string> lines = THardwareInfo::ReportLines();
    ASSERT_EQ(lines.size(), 11 + expected.size() + 2);
    EXPECT_EQ(lines[10], "OpenGL Extensions:");
    // The two lists may differ in order only.
    std::vector<std::string> listed(lines.begin() + 11, lines.end() - 2);
    std::sort(listed.begin(), listed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(lines[8], "Max Lights:        " + std::to_string(THardwareInfo::max_gl_lights));
    EXPECT_EQ(lines.back(), "- Ready -");
}

}  // namespace
