/*
 * Fills THardwareInfo's class globals from the current GL context and reports them. GetInfo reads
 * the driver's four strings, then derives every extension flag from the extension string by
 * whole-name matching, then reads three integer limits. ReportLines turns the stored values into
 * text lines, one extension name per line. DisplayInfo prints those lines or writes them to the
 * log file.
 */
#include "engine/hardware_info.h"

#include <GL/glew.h>

#include <memory>

#include "runtime/debug_log.h"
#include "runtime/stream.h"
#include "runtime/text.h"

// These stay empty until GetInfo runs, and each GetInfo call overwrites them.
std::string THardwareInfo::gl_vendor;
std::string THardwareInfo::gl_renderer;
std::string THardwareInfo::gl_version;
std::string THardwareInfo::gl_extensions;

// All flags stay 0 until GetInfo sets them from gl_extensions.
int32_t THardwareInfo::vbo_support = 0;
int32_t THardwareInfo::tex_compression_support = 0;
int32_t THardwareInfo::s3tc_support = 0;
int32_t THardwareInfo::anisotropy_support = 0;
int32_t THardwareInfo::multitex_support = 0;
int32_t THardwareInfo::tex_combine_support = 0;
int32_t THardwareInfo::cube_map_support = 0;
int32_t THardwareInfo::depth_texture_support = 0;
int32_t THardwareInfo::vertex_program_support = 0;
int32_t THardwareInfo::fragment_program_support = 0;
int32_t THardwareInfo::shader_support = 0;
int32_t THardwareInfo::vertex_shader_support = 0;
int32_t THardwareInfo::fragment_shader_support = 0;
int32_t THardwareInfo::glsl_support = 0;

// These stay 0 until GetInfo runs, and a query the driver rejects leaves 0 as well.
int32_t THardwareInfo::max_tex_units = 0;
int32_t THardwareInfo::max_tex_size = 0;
int32_t THardwareInfo::max_gl_lights = 0;

namespace {

// The name is relative, so the report is written in the process's current folder.
const char kLogFile[] = "VontrelLog.txt";

// A driver string as text: its bytes are 8-bit characters. Null (no context, or a name the
// context refuses) reads as "".
std::string glText(GLenum name) {
    // The null case yields an empty string, from which every extension flag comes out 0.
    const GLubyte* bytes = glGetString(name);
    if (bytes == nullptr) return std::string();
    return rt::latin1ToText(reinterpret_cast<const char*>(bytes));
}

int32_t glInteger(GLenum name) {
    // Starting at 0 matters because a query GL rejects writes nothing, so it reads as 0.
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

}  // namespace

bool THardwareInfo::HasExtension(std::string_view extensions, std::string_view name) {
    if (name.empty()) return false;
    // A name counts only as a whole: "GL_ARB_texture_compression" is not present because
    // "GL_ARB_texture_compression_bptc" is.
    size_t pos = 0;
    // For example, with extensions "GL_A_b GL_A" and name "GL_A", the match at 0 is followed by
    // '_'. The search resumes at 4 and finds the whole name at 7, which follows a space and ends
    // the string.
    while ((pos = extensions.find(name, pos)) != std::string_view::npos) {
        const size_t end = pos + name.size();
        const bool starts = pos == 0 || extensions[pos - 1] == ' ';
        const bool ends = end == extensions.size() || extensions[end] == ' ';
        if (starts && ends) return true;
        // Resuming after the rejected match keeps the loop from finding it again.
        pos = end;
    }
    return false;
}

void THardwareInfo::SetExtensionFlags() {
    // Each flag is 1 or 0, the bool result converted to int32_t.
    auto has = [](std::string_view name) -> int32_t { return HasExtension(gl_extensions, name); };
    vbo_support = has("GL_ARB_vertex_buffer_object");
    tex_compression_support = has("GL_ARB_texture_compression");
    s3tc_support = has("GL_EXT_texture_compression_s3tc");
    anisotropy_support = has("GL_EXT_texture_filter_anisotropic");
    multitex_support = has("GL_ARB_multitexture");
    tex_combine_support = has("GL_EXT_texture_env_combine");
    // Either spelling of the combine extension sets the flag, and the EXT name is checked first.
    if (tex_combine_support == 0) tex_combine_support = has("GL_ARB_texture_env_combine");
    cube_map_support = has("GL_ARB_texture_cube_map");
    depth_texture_support = has("GL_ARB_depth_texture");
    vertex_program_support = has("GL_ARB_vertex_program");
    fragment_program_support = has("GL_ARB_fragment_program");
    shader_support = has("GL_ARB_shader_objects");
    vertex_shader_support = has("GL_ARB_vertex_shader");
    fragment_shader_support = has("GL_ARB_fragment_shader");
    glsl_support = has("GL_ARB_shading_language_100");
    // Shader objects count only with both the vertex and the fragment shader extensions, and
    // glsl_support stays independent of them.
    if (vertex_shader_support == 0 || fragment_shader_support == 0) shader_support = 0;
}

int32_t THardwareInfo::GetInfo() {
    gl_vendor = glText(GL_VENDOR);
    gl_renderer = glText(GL_RENDERER);
    gl_version = glText(GL_VERSION);
    // The extension string is stored before SetExtensionFlags runs, because the flags are read
    // only from it.
    gl_extensions = glText(GL_EXTENSIONS);
    SetExtensionFlags();
    // This is queried whatever multitex_support says, and a rejected query leaves 0.
    max_tex_units = glInteger(GL_MAX_TEXTURE_UNITS_ARB);
    max_tex_size = glInteger(GL_MAX_TEXTURE_SIZE);
    max_gl_lights = glInteger(GL_MAX_LIGHTS);
    return 0;
}

std::vector<std::string> THardwareInfo::ReportLines() {
    std::vector<std::string> lines;
    lines.emplace_back("Vontrel Hardwareinfo:");
    lines.emplace_back();
    lines.push_back("Vendor:         " + gl_vendor);
    lines.push_back("Renderer:       " + gl_renderer);
    lines.push_back("OpenGL-Version: " + gl_version);
    lines.emplace_back();
    lines.push_back("Max Texture Units: " + rt::intToText(max_tex_units));
    lines.push_back("Max Texture Size:  " + rt::intToText(max_tex_size));
    lines.push_back("Max Lights:        " + rt::intToText(max_gl_lights));
    lines.emplace_back();
    lines.emplace_back("OpenGL Extensions:");
    // One line per name, the last one included whether or not the driver ends its string with
    // a space; runs of spaces give no empty names.
    std::string_view names = gl_extensions;
    size_t pos = 0;
    // For example, "A  B " gives the lines "A" and "B". The second space yields an empty span,
    // which is skipped, and after the trailing space pos passes the end and the loop stops.
    while (pos < names.size()) {
        size_t space = names.find(' ', pos);
        if (space == std::string_view::npos) space = names.size();
        if (space > pos) lines.emplace_back(names.substr(pos, space - pos));
        pos = space + 1;
    }
    lines.emplace_back();
    lines.emplace_back("- Ready -");
    return lines;
}

int32_t THardwareInfo::DisplayInfo(int32_t to_file) {
    const std::vector<std::string> lines = ReportLines();
    // 0 prints every line, and any other value writes the log file.
    if (to_file == 0) {
        for (const auto& line : lines) rt::print(line);
        return 0;
    }
    std::shared_ptr<rt::FileStream> file = rt::FileStream::open(kLogFile, false, true);
    if (!file) {
        rt::DebugLog("Could not create \"VontrelLog.txt\" for the hardware report");
        return -1;
    }
    try {
        for (const auto& line : lines) file->writeLine(line);
        file->flush();
    } catch (const rt::StreamWriteError&) {
        // The file is closed before the failure is logged, so a failed write leaves no open file.
        file->close();
        rt::DebugLog("Could not write the hardware report to \"VontrelLog.txt\"");
        return -1;
    }
    file->close();
    return 0;
}
