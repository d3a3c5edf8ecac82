#pragma once
// TTexture, TTextureFilter and the texture cache.
//
// A texture is an image loaded from a file (or created empty) and uploaded to OpenGL as one GL
// texture name per animation frame, or as one cube map of six faces, together with the drawing
// settings the mesh drawer applies (blend mode, coordinate set, texture-matrix scale, position
// and rotation, cube mode).
//
// Every texture created or loaded and not yet freed sits in texture_cache, in creation order.
// Loading a file whose name, flags and settings equal those of a cached texture returns that
// texture instead of loading again. Texture filters are (text, flags) pairs: a texture loaded
// while a filter is in place gets the filter's flags when the text occurs in its file name.
//
// Two kinds of texture names reach the loaders. A path a program passes itself (LoadTexture,
// LoadAnimTexture, LoadCubeMapTexture, and through them LoadBrush and LoadSprite) opens as
// given, else its bare file name is tried in the current folder. A name read from a model or
// material file is outside input (LoadNamedTexture): it is resolved in the folder of the file
// that named it and opened as given only when it is a relative path that stays inside that
// folder (no "..", no root, no drive, no "protocol::" prefix); otherwise, or when nothing is
// there, its bare file name is tried in that folder. Only regular files are opened, never
// folders, devices or pipes.
//
// Creation, loading, FreeTexture and BackBufferToTex need the engine's GL context.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/list.h"

namespace rt {
class Pixmap;
}
class TBrush;

class TTextureFilter {
public:
    std::string text;
    int32_t flags = 0;

    // The filters in the order they were added.
    static TList<TTextureFilter> texture_filters;
};

class TTexture {
public:
    // Bits of flags.
    static constexpr int32_t kFlagColor = 1;
    static constexpr int32_t kFlagAlpha = 2;
    static constexpr int32_t kFlagMasked = 4;
    static constexpr int32_t kFlagMipmapped = 8;
    static constexpr int32_t kFlagClampU = 16;
    static constexpr int32_t kFlagClampV = 32;
    static constexpr int32_t kFlagSphereMap = 64;
    static constexpr int32_t kFlagCubeMap = 128;

    std::string file;   // the name FileFind found: the given path, or its bare name
    int32_t flags = 0;  // after filters are applied
    int32_t blend = 2;
    int32_t coords = 0;                    // texture-coordinate set, 0 or 1
    float u_scale = 1.0f, v_scale = 1.0f;  // reciprocals of what ScaleTexture was given
    float u_pos = 0.0f, v_pos = 0.0f;      // negated offsets
    float angle = 0.0f;                    // degrees
    std::string file_abs;                  // absolute path with forward slashes
    int32_t width = 0, height = 0;         // size of an uploaded frame, after the power-of-two step
    std::shared_ptr<rt::Pixmap> pixmap;    // the whole source image after conversion and masking
    std::vector<int32_t> gltex{0};         // GL texture names, one per frame (a cube map uses [0])
    std::vector<std::shared_ptr<rt::Pixmap>> cube_pixmap =
        std::vector<std::shared_ptr<rt::Pixmap>>(7);  // reserved, never filled
    int32_t no_frames = 1;
    int32_t no_mipmaps = 0;  // last uploaded mipmap level
    int32_t cube_face = 0;   // face BackBufferToTex writes, 0 to 5
    int32_t cube_mode = 1;   // 1 reflection map, 2 normal map

    // Every texture created or loaded and not yet freed, in creation order.
    static TList<TTexture> texture_cache;

    virtual ~TTexture() = default;

    // Takes the texture out of the cache and gives its GL names back. Brushes that hold it keep
    // the object (with no GL names).
    virtual int32_t FreeTexture();
    // An empty texture of frames frames, each width x height; with flag 128 a cube map. tex is
    // filled in place when given, else a new texture joins the cache. Null for a size or frame
    // count below 1.
    static std::shared_ptr<TTexture> CreateTexture(int32_t width, int32_t height, int32_t flags = 9,
                                                   int32_t frames = 1,
                                                   std::shared_ptr<TTexture> tex = nullptr);
    static std::shared_ptr<TTexture> LoadTexture(const std::string& file, int32_t flags = 1,
                                                 std::shared_ptr<TTexture> tex = nullptr);
    // LoadTexture of a name read from a model or material file kept in `folder` (joined to the
    // name as it is: it ends in a separator, or is "" for the current folder): the name cannot
    // leave that folder, and `file` holds the folder and the name found.
    static std::shared_ptr<TTexture> LoadNamedTexture(const std::string& name,
                                                      const std::string& folder, int32_t flags = 1,
                                                      std::shared_ptr<TTexture> tex = nullptr);
    // frame_count frames of frame_width x frame_height cut from one image, from first_frame on.
    // Null when the file is not found, cannot be decoded, or the frames do not fit the image.
    // May return a cached texture instead of tex.
    static std::shared_ptr<TTexture> LoadAnimTexture(const std::string& file, int32_t flags,
                                                     int32_t frame_width, int32_t frame_height,
                                                     int32_t first_frame, int32_t frame_count,
                                                     std::shared_ptr<TTexture> tex = nullptr);
    static std::shared_ptr<TTexture> CreateCubeMapTexture(int32_t width, int32_t height,
                                                          int32_t flags,
                                                          std::shared_ptr<TTexture> tex = nullptr);
    // A cube map whose six faces lie side by side in one image.
    static std::shared_ptr<TTexture> LoadCubeMapTexture(const std::string& file, int32_t flags,
                                                        std::shared_ptr<TTexture> tex = nullptr);
    virtual int32_t TextureBlend(int32_t blend_no);
    virtual int32_t TextureCoords(int32_t coords_no);
    virtual int32_t ScaleTexture(float u_s, float v_s);
    virtual int32_t PositionTexture(float u_p, float v_p);
    virtual int32_t RotateTexture(float ang);
    virtual int32_t TextureWidth();
    virtual int32_t TextureHeight();
    virtual std::string TextureName();
    // The texture in the brush's layer itself; Null for an empty layer or one outside 0 to 7.
    static std::shared_ptr<TTexture> GetBrushTexture(const TBrush* brush, int32_t index = 0);
    static int32_t ClearTextureFilters();
    static int32_t TextureFilter(const std::string& match_text, int32_t flags);
    virtual int32_t SetCubeFace(int32_t face);
    virtual int32_t SetCubeMode(int32_t mode);
    // Copies the top-left width x height pixels of the back buffer into a frame (or, for a cube
    // map, the face cube_face). A frame the texture does not have writes nothing.
    virtual int32_t BackBufferToTex(int32_t mipmap_no = 0, int32_t frame = 0);
    virtual int32_t CountMipmaps();
    // The size of an uploaded level, max(1, side >> level), for 0 <= level <= no_mipmaps;
    // else 0.
    virtual int32_t MipmapWidth(int32_t mipmap_no);
    virtual int32_t MipmapHeight(int32_t mipmap_no);
    // 1 when the file is found as given (file unchanged) or by its bare name (file becomes the
    // bare name); else 0 with "ERROR: Cannot find texture: " + bare name to the debug log.
    static int32_t FileFind(std::string& file);
    // FileFind of a name read from a file kept in folder: the name as given only when it stays
    // inside the folder, else its bare name there; file becomes the folder and the name found.
    static int32_t FileFindIn(std::string& file, const std::string& folder);
    // The current folder + "/" + file unless file holds a ":" or starts with "/"; "\\" becomes
    // "/".
    static std::string FileAbs(const std::string& file);
    // The first cached texture with the same file, flags, blend, scale, position and angle.
    virtual std::shared_ptr<TTexture> TexInList();
    // ORs in the flags of every filter whose text occurs in file.
    virtual int32_t FilterFlags();
    // The pixmap resized to power-of-two sides, or the very same pixmap when they already are.
    // Null when the resize is refused (beyond the pixmap limits).
    static std::shared_ptr<rt::Pixmap> AdjustPixmap(const std::shared_ptr<rt::Pixmap>& pixmap);
    // The smallest power of two >= n, at least 1 (2^30 for anything above it).
    static int32_t Pow2Size(int32_t n);
    // A new RGBA copy whose alpha is (r + g + b) / 3.
    static std::shared_ptr<rt::Pixmap> ApplyAlpha(const std::shared_ptr<rt::Pixmap>& pixmap);

    // The graphics window whose context made the names in gltex: FreeTexture deletes them only
    // there, never in a later window where they may name other textures.
    uint64_t gl_context = 0;

private:
    // The loaders' common bodies: folder is Null for a program's own path, else the folder a
    // name read from a file is confined to.
    static std::shared_ptr<TTexture> LoadFrames(const std::string& file, const std::string* folder,
                                                int32_t flags, int32_t frame_width,
                                                int32_t frame_height, int32_t first_frame,
                                                int32_t frame_count, std::shared_ptr<TTexture> tex);
    static std::shared_ptr<TTexture> LoadCubeMap(const std::string& file, const std::string* folder,
                                                 int32_t flags, std::shared_ptr<TTexture> tex);
    // Reads the found file of tex and uploads its six faces; joins the cache unless in_cache.
    static std::shared_ptr<TTexture> LoadCubeFaces(const std::shared_ptr<TTexture>& tex,
                                                   bool in_cache);
};
