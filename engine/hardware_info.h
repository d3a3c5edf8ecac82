#pragma once
// THardwareInfo: what the OpenGL driver says about itself, asked once when the engine opens its
// window. The answers live in class globals: the driver's vendor, renderer, version and extension
// strings, one flag per extension the engine cares about, and three limits. The engine reads
// `vbo_support` to decide whether surfaces may use vertex buffer objects and whether texture
// units are selected with the multitexture entry points.
//
// Strings are empty and numbers 0 until GetInfo runs; they are not refreshed afterwards.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class THardwareInfo {
public:
    // Asks the current GL context for its strings, flags and limits. A driver string that the
    // context does not give (no context, or a query the context refuses) reads as "". Returns 0.
    static int32_t GetInfo();

    // Writes the hardware report to "VontrelLog.txt" in the current folder when to_file is not
    // 0, else prints it to standard output. Returns 0, or -1 (with a debug-log message) when the
    // log file cannot be created or written.
    static int32_t DisplayInfo(int32_t to_file);

    // Sets every extension flag from `gl_extensions`: a flag is 1 when its extension's name is
    // one of the space-separated names of the string. Part of GetInfo; needs no GL context.
    static void SetExtensionFlags();

    // True when name is one of the space-separated names of extensions.
    static bool HasExtension(std::string_view extensions, std::string_view name);

    // The lines of the hardware report, without line ends. Needs no GL context.
    static std::vector<std::string> ReportLines();

    static std::string gl_vendor;
    static std::string gl_renderer;
    static std::string gl_version;
    static std::string gl_extensions;  // space-separated extension names

    // 1 when the driver has the extension, else 0.
    static int32_t vbo_support;               // GL_ARB_vertex_buffer_object
    static int32_t tex_compression_support;   // GL_ARB_texture_compression
    static int32_t s3tc_support;              // GL_EXT_texture_compression_s3tc
    static int32_t anisotropy_support;        // GL_EXT_texture_filter_anisotropic
    static int32_t multitex_support;          // GL_ARB_multitexture
    static int32_t tex_combine_support;       // GL_EXT_texture_env_combine, else the ARB one
    static int32_t cube_map_support;          // GL_ARB_texture_cube_map
    static int32_t depth_texture_support;     // GL_ARB_depth_texture
    static int32_t vertex_program_support;    // GL_ARB_vertex_program
    static int32_t fragment_program_support;  // GL_ARB_fragment_program
    // GL_ARB_shader_objects together with both shader flags below.
    static int32_t shader_support;
    static int32_t vertex_shader_support;    // GL_ARB_vertex_shader
    static int32_t fragment_shader_support;  // GL_ARB_fragment_shader
    static int32_t glsl_support;             // GL_ARB_shading_language_100

    static int32_t max_tex_units;  // GL_MAX_TEXTURE_UNITS_ARB
    static int32_t max_tex_size;   // GL_MAX_TEXTURE_SIZE, in texels
    static int32_t max_gl_lights;  // GL_MAX_LIGHTS
};
