// The hardware information's extension flags and report, from extension strings set by hand
// (no GL context needed), and TUtility's interpolation.

#include "engine/hardware_info.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/utilities.h"
#include "runtime/debug_log.h"
#include "runtime/files.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::LogCapture;
using testing_support::TempFolder;

// Every flag, named, so a table can say which are expected to be set.
struct Flag {
    const char* name;
    int32_t* value;
};

std::vector<Flag> allFlags() {
    using H = THardwareInfo;
    return {{"vbo", &H::vbo_support},
            {"tex_compression", &H::tex_compression_support},
            {"s3tc", &H::s3tc_support},
            {"anisotropy", &H::anisotropy_support},
            {"multitex", &H::multitex_support},
            {"tex_combine", &H::tex_combine_support},
            {"cube_map", &H::cube_map_support},
            {"depth_texture", &H::depth_texture_support},
            {"vertex_program", &H::vertex_program_support},
            {"fragment_program", &H::fragment_program_support},
            {"shader", &H::shader_support},
            {"vertex_shader", &H::vertex_shader_support},
            {"fragment_shader", &H::fragment_shader_support},
            {"glsl", &H::glsl_support}};
}

// The names of the flags that are set after SetExtensionFlags on extensions. Every flag is
// poisoned first, so one the call forgets to write shows up.
std::string flagsFor(const std::string& extensions) {
    THardwareInfo::gl_extensions = extensions;
    for (auto& flag : allFlags()) *flag.value = 7;
    THardwareInfo::SetExtensionFlags();
    std::string set;
    for (auto& flag : allFlags()) {
        if (*flag.value == 1) {
            if (!set.empty()) set += ' ';
            set += flag.name;
        } else if (*flag.value != 0) {
            set += std::string(" ?") + flag.name;
        }
    }
    return set;
}

TEST(HardwareInfo, ExtensionFlags) {
    struct Case {
        std::string extensions;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"", ""},
        {"GL_ARB_multitexture GL_ARB_vertex_buffer_object ", "vbo multitex"},
        {"GL_ARB_vertex_buffer_object", "vbo"},
        // The shader flag needs the objects extension and both shader kinds.
        {"GL_ARB_shader_objects GL_ARB_vertex_shader ", "vertex_shader"},
        {"GL_ARB_shader_objects GL_ARB_fragment_shader", "fragment_shader"},
        {"GL_ARB_vertex_shader GL_ARB_fragment_shader", "vertex_shader fragment_shader"},
        {"GL_ARB_fragment_shader GL_ARB_shader_objects GL_ARB_vertex_shader",
         "shader vertex_shader fragment_shader"},
        // Either combine extension sets the combine flag.
        {"GL_EXT_texture_env_combine", "tex_combine"},
        {"GL_ARB_texture_env_combine", "tex_combine"},
        {"GL_ARB_texture_compression GL_EXT_texture_compression_s3tc "
         "GL_EXT_texture_filter_anisotropic GL_ARB_texture_cube_map GL_ARB_depth_texture "
         "GL_ARB_vertex_program GL_ARB_fragment_program GL_ARB_shading_language_100",
         "tex_compression s3tc anisotropy cube_map depth_texture vertex_program fragment_program "
         "glsl"},
        // Only whole names count: longer names that start with a known one do not set its flag.
        {"GL_ARB_texture_compression_bptc GL_ARB_fragment_program_shadow GL_ARB_multitexture2", ""},
        {"XGL_ARB_multitexture", ""},
        {"GL_ARB_texture_compression_rgtc GL_ARB_texture_compression", "tex_compression"},
        // Runs of spaces between names are harmless.
        {"  GL_ARB_multitexture   GL_ARB_depth_texture  ", "multitex depth_texture"},
    };
    for (const auto& c : cases) EXPECT_EQ(flagsFor(c.extensions), c.expected) << c.extensions;
}

TEST(HardwareInfo, GetInfoWithoutAContextReadsNothing) {
    // No GL context is current in this program: every driver string reads as "" (the driver
    // gives none) and every flag and limit as 0, without a crash.
    THardwareInfo::gl_vendor = "stale";
    THardwareInfo::gl_extensions = "GL_ARB_vertex_buffer_object";
    THardwareInfo::vbo_support = 1;
    THardwareInfo::max_gl_lights = 8;
    EXPECT_EQ(THardwareInfo::GetInfo(), 0);
    EXPECT_EQ(THardwareInfo::gl_vendor, "");
    EXPECT_EQ(THardwareInfo::gl_renderer, "");
    EXPECT_EQ(THardwareInfo::gl_version, "");
    EXPECT_EQ(THardwareInfo::gl_extensions, "");
    EXPECT_EQ(THardwareInfo::vbo_support, 0);
    EXPECT_EQ(THardwareInfo::max_gl_lights, 0);
}

TEST(HardwareInfo, HasExtensionMatchesWholeNames) {
    EXPECT_TRUE(THardwareInfo::HasExtension("A B C", "B"));
    EXPECT_TRUE(THardwareInfo::HasExtension("AB B", "B"));
    EXPECT_TRUE(THardwareInfo::HasExtension("BB B", "B"));
    EXPECT_FALSE(THardwareInfo::HasExtension("AB BA BB", "B"));
    EXPECT_FALSE(THardwareInfo::HasExtension("A B", ""));
    EXPECT_FALSE(THardwareInfo::HasExtension("", "B"));
}

// Fills the globals with a known driver.
void setDriver(const std::string& extensions) {
    THardwareInfo::gl_vendor = "Acme";
    THardwareInfo::gl_renderer = "Rasteriser %s %n";
    THardwareInfo::gl_version = "1.1 Test";
    THardwareInfo::gl_extensions = extensions;
    THardwareInfo::max_tex_units = 4;
    THardwareInfo::max_tex_size = 2048;
    THardwareInfo::max_gl_lights = 8;
}

TEST(HardwareInfo, ReportListsEveryExtensionName) {
    auto expected = [](std::vector<std::string> names) {
        std::vector<std::string> lines = {
            "Vontrel Hardwareinfo:",    "",
            "Vendor:         Acme",     "Renderer:       Rasteriser %s %n",
            "OpenGL-Version: 1.1 Test", "",
            "Max Texture Units: 4",     "Max Texture Size:  2048",
            "Max Lights:        8",     "",
            "OpenGL Extensions:"};
        lines.insert(lines.end(), names.begin(), names.end());
        lines.emplace_back("");
        lines.emplace_back("- Ready -");
        return lines;
    };
    struct Case {
        std::string extensions;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases = {
        // The last name is listed whether or not the driver's string ends with a space.
        {"GL_A GL_B GL_C", {"GL_A", "GL_B", "GL_C"}},
        {"GL_A GL_B GL_C ", {"GL_A", "GL_B", "GL_C"}},
        {"GL_A", {"GL_A"}},
        {"", {}},
        {" ", {}},
        {"  GL_A   GL_B  ", {"GL_A", "GL_B"}},
    };
    for (const auto& c : cases) {
        setDriver(c.extensions);
        EXPECT_EQ(THardwareInfo::ReportLines(), expected(c.names)) << '"' << c.extensions << '"';
    }
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs body with the current folder set to a fresh temporary folder.
class InTempFolder : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = rt::currentFolder();
        ASSERT_TRUE(rt::changeFolder(folder_.path().string()));
    }
    void TearDown() override { rt::changeFolder(previous_); }
    TempFolder folder_;
    std::string previous_;
};

using HardwareReport = InTempFolder;

TEST_F(HardwareReport, WritesTheLogFileWithRuntimeLineEnds) {
    // Driver texts are written as they are, format characters and 8-bit characters included.
    setDriver("GL_A GL_B");
    THardwareInfo::gl_vendor = "Acm\xC3\xA9";  // U+00E9 as text: one byte 0xE9 in the file
    EXPECT_EQ(THardwareInfo::DisplayInfo(1), 0);
    EXPECT_EQ(readFile(folder_.file("VontrelLog.txt")),
              "Vontrel Hardwareinfo:\r\n"
              "\r\n"
              "Vendor:         Acm\xE9\r\n"
              "Renderer:       Rasteriser %s %n\r\n"
              "OpenGL-Version: 1.1 Test\r\n"
              "\r\n"
              "Max Texture Units: 4\r\n"
              "Max Texture Size:  2048\r\n"
              "Max Lights:        8\r\n"
              "\r\n"
              "OpenGL Extensions:\r\n"
              "GL_A\r\n"
              "GL_B\r\n"
              "\r\n"
              "- Ready -\r\n");

    // A second report replaces the first.
    setDriver("");
    EXPECT_EQ(THardwareInfo::DisplayInfo(1), 0);
    EXPECT_EQ(readFile(folder_.file("VontrelLog.txt")).find("GL_A"), std::string::npos);
}

TEST_F(HardwareReport, PrintsToStandardOutputWithoutTouchingTheFile) {
    setDriver("GL_A GL_B");
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(THardwareInfo::DisplayInfo(0), 0);
    const std::string out = ::testing::internal::GetCapturedStdout();
    std::string expected;
    for (const auto& line : THardwareInfo::ReportLines()) expected += line + "\n";
    EXPECT_EQ(out, expected);
    EXPECT_EQ(rt::fileType("VontrelLog.txt"), rt::kFileNone);
}

TEST_F(HardwareReport, UnwritableLogFileIsReported) {
    // A folder in the log file's place cannot be opened for writing.
    ASSERT_TRUE(rt::createFolder("VontrelLog.txt"));
    setDriver("GL_A");
    LogCapture log;
    EXPECT_EQ(THardwareInfo::DisplayInfo(1), -1);
    EXPECT_TRUE(log.contains("Could not create \"VontrelLog.txt\" for the hardware report"));
    EXPECT_EQ(rt::fileType("VontrelLog.txt"), rt::kFileFolder);
}

TEST(Utility, UpdateValue) {
    struct Case {
        float current, target, rate, expected;
    };
    const Case cases[] = {
        {10, 20, 0.25f, 12.5f}, {10, 20, 0, 10},  {10, 20, 1, 20},
        {20, 10, 0.5f, 15},     {-4, 4, 0.5f, 0}, {10, 20, 2, 30},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(TUtility::UpdateValue(c.current, c.target, c.rate), c.expected)
            << c.current << " " << c.target << " " << c.rate;
}

}  // namespace
