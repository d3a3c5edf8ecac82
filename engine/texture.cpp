#include "engine/texture.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "engine/brush.h"
#include "engine/global.h"
#include "runtime/debug_log.h"
#include "runtime/files.h"
#include "runtime/graphics.h"
#include "runtime/pixmap.h"
#include "runtime/stream.h"

TList<TTextureFilter> TTextureFilter::texture_filters;
TList<TTexture> TTexture::texture_cache;

namespace {

// The cube-map creators fill the faces of a strip in this order.
constexpr GLenum kCubeFaceTargets[6] = {
    GL_TEXTURE_CUBE_MAP_NEGATIVE_X, GL_TEXTURE_CUBE_MAP_POSITIVE_Z, GL_TEXTURE_CUBE_MAP_POSITIVE_X,
    GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, GL_TEXTURE_CUBE_MAP_POSITIVE_Y, GL_TEXTURE_CUBE_MAP_NEGATIVE_Y,
};

// BackBufferToTex's face numbering: faces 4 and 5 are swapped against the strip order.
constexpr GLenum kBackBufferFaceTargets[6] = {
    GL_TEXTURE_CUBE_MAP_NEGATIVE_X, GL_TEXTURE_CUBE_MAP_POSITIVE_Z, GL_TEXTURE_CUBE_MAP_POSITIVE_X,
    GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, GL_TEXTURE_CUBE_MAP_POSITIVE_Y,
};

// True when a name read from a file may be opened as it stands: a relative path that stays in
// the folder it is resolved in. Roots, drives, "protocol::" prefixes and ".." are refused.
bool StaysInFolder(const std::string& name) {
    if (name.empty()) return false;
    if (name[0] == '/' || name[0] == '\\') return false;
    if (name.find(':') != std::string::npos) return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    return true;
}

// Opens a regular file for reading: never a folder, device or pipe (a read from one of those
// could block or never end).
std::shared_ptr<rt::FileStream> OpenRegularFile(const std::string& name) {
    // A name with a NUL byte would be cut short by the file system: refused.
    if (name.empty() || name.find('\0') != std::string::npos) return nullptr;
    // The runtime's file type calls anything that is not a folder a file: ask for a regular
    // file itself (a program's own path may name a device).
    std::error_code error;
    if (!std::filesystem::is_regular_file(std::filesystem::path(name), error) || error)
        return nullptr;
    return rt::FileStream::open(name, true, false);
}

std::string BareName(const std::string& file) {
    std::string bare = file;
    const size_t back = bare.rfind('\\');
    if (back != std::string::npos) bare = bare.substr(back + 1);
    const size_t slash = bare.rfind('/');
    if (slash != std::string::npos) bare = bare.substr(slash + 1);
    return bare;
}

// A name inside a folder: the two joined as they are (the folder ends in a separator, or is
// empty for the current folder).
std::string InFolder(const std::string& folder, const std::string& name) {
    return folder + name;
}

// True when the file opens as a regular file (the probe is closed again).
bool Opens(const std::string& name) {
    std::shared_ptr<rt::FileStream> probe = OpenRegularFile(name);
    if (!probe) return false;
    probe->close();
    return true;
}

// Deletes the GL names a texture holds (only in the window that made them) before it is filled
// anew, so reloading or re-creating into a texture leaves no orphaned names behind.
void ReleaseNames(TTexture& tex) {
    for (const int32_t name : tex.gltex) {
        if (name == 0 || tex.gl_context != rt::graphicsContextId()) continue;
        const GLuint id = static_cast<GLuint>(name);
        glDeleteTextures(1, &id);
    }
    tex.gltex.assign(1, 0);
}

// Uploads one image (a frame or a cube face) at level 0 and, for a mipmapped 2D frame, every
// smaller level down to 1 x 1. The target's texture must be bound. Sets width, height and
// no_mipmaps. False when the image could not be brought to power-of-two sides.
bool UploadImage(TTexture& tex, const std::shared_ptr<rt::Pixmap>& image, GLenum target,
                 bool mipmapped) {
    std::shared_ptr<rt::Pixmap> level_image = TTexture::AdjustPixmap(image);
    if (!level_image) return false;
    int w = level_image->width();
    int h = level_image->height();
    tex.width = w;
    tex.height = h;
    int level = 0;
    for (;;) {
        glPixelStorei(GL_UNPACK_ROW_LENGTH,
                      level_image->pitch() / rt::bytesPerPixel(level_image->format()));
        glTexImage2D(target, level, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     level_image->pixels());
        if (!mipmapped || (w == 1 && h == 1)) break;
        if (w > 1) w /= 2;
        if (h > 1) h /= 2;
        std::shared_ptr<rt::Pixmap> smaller = rt::resizePixmap(*level_image, w, h);
        if (!smaller) break;
        level_image = std::move(smaller);
        ++level;
    }
    // Leave the unpack state as GL's default for every other upload.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    tex.no_mipmaps = level;
    return true;
}

GLuint NewTextureName(TTexture& tex, GLenum target) {
    tex.gl_context = rt::graphicsContextId();
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(target, name);
    return name;
}

// Uploads six faces, window i of the strip at x = i x face_width, as one cube map (level 0).
bool UploadCubeFaces(TTexture& tex, const std::shared_ptr<rt::Pixmap>& strip, int face_width,
                     int face_height) {
    const GLuint name = NewTextureName(tex, GL_TEXTURE_CUBE_MAP);
    tex.no_frames = 1;
    tex.gltex.assign(1, static_cast<int32_t>(name));
    for (int i = 0; i < 6; ++i) {
        std::shared_ptr<rt::Pixmap> face =
            strip->window(i * face_width, 0, face_width, face_height);
        if (!face || !UploadImage(tex, face, kCubeFaceTargets[i], false)) return false;
    }
    tex.no_mipmaps = 0;
    return true;
}

void AppendToCache(const std::shared_ptr<TTexture>& tex) {
    TTexture::texture_cache.push_back(tex);
}

// Finds, names and filters a texture to be loaded and searches the cache: steps shared by the
// 2D and cube-map loaders. Returns the texture to hand back at once (found elsewhere in the
// cache), or Null to go on loading; *missing is set when the file was not found.
std::shared_ptr<TTexture> PrepareLoad(const std::string& file, const std::string* folder,
                                      int32_t flags, const std::shared_ptr<TTexture>& tex,
                                      bool* missing, bool* in_cache) {
    std::string found = file;
    *missing = (folder ? TTexture::FileFindIn(found, *folder) : TTexture::FileFind(found)) == 0;
    if (*missing) return nullptr;
    tex->file = found;
    tex->file_abs = TTexture::FileAbs(found);
    tex->flags = flags;
    tex->FilterFlags();
    std::shared_ptr<TTexture> cached = tex->TexInList();
    *in_cache = cached == tex;
    if (cached && cached != tex) return cached;
    return nullptr;
}

// Reads the found file as an RGBA image with the alpha and mask flags applied. Null when it
// cannot be read or decoded.
std::shared_ptr<rt::Pixmap> LoadImage(const TTexture& tex) {
    std::shared_ptr<rt::FileStream> stream = OpenRegularFile(tex.file);
    if (!stream) return nullptr;
    std::shared_ptr<rt::Pixmap> image = rt::loadPixmap(*stream);
    stream->close();
    if (!image) return nullptr;
    const bool own_alpha = rt::formatHasAlpha(image->format());
    if (image->format() != rt::PixelFormat::RGBA8888)
        image = rt::convertPixmap(*image, rt::PixelFormat::RGBA8888);
    if (!image) return nullptr;
    if ((tex.flags & TTexture::kFlagAlpha) && !own_alpha) image = TTexture::ApplyAlpha(image);
    if (image && (tex.flags & TTexture::kFlagMasked)) image = rt::maskPixmap(*image, 0, 0, 0);
    return image;
}

void LogMissing(const std::string& what) {
    if (rt::DebugLogEnabled()) rt::DebugLog(what);
}

}  // namespace

int32_t TTexture::FreeTexture() {
    ListRemove(texture_cache, this);
    pixmap.reset();
    cube_pixmap.clear();
    ReleaseNames(*this);
    gltex.clear();
    return 0;
}

std::shared_ptr<TTexture> TTexture::CreateTexture(int32_t width, int32_t height, int32_t flags,
                                                  int32_t frames, std::shared_ptr<TTexture> tex) {
    if (flags & kFlagCubeMap) return CreateCubeMapTexture(width, height, flags, std::move(tex));
    if (width < 1 || height < 1 || frames < 1 ||
        int64_t{width} * frames > int64_t{rt::kMaxPixmapSide})
        return nullptr;
    std::shared_ptr<rt::Pixmap> image =
        rt::Pixmap::create(width * frames, height, rt::PixelFormat::RGBA8888, 4);
    if (!image) return nullptr;
    if (!tex) {
        tex = std::make_shared<TTexture>();
        AppendToCache(tex);
    }
    ReleaseNames(*tex);
    tex->pixmap = image;
    tex->flags = flags;
    tex->no_frames = frames;
    tex->gltex.assign(static_cast<size_t>(frames), 0);
    for (int32_t i = 0; i < frames; ++i) {
        const GLuint name = NewTextureName(*tex, GL_TEXTURE_2D);
        tex->gltex[static_cast<size_t>(i)] = static_cast<int32_t>(name);
        UploadImage(*tex, image->window(i * width, 0, width, height), GL_TEXTURE_2D,
                    (flags & kFlagMipmapped) != 0);
    }
    return tex;
}

std::shared_ptr<TTexture> TTexture::LoadTexture(const std::string& file, int32_t flags,
                                                std::shared_ptr<TTexture> tex) {
    return LoadAnimTexture(file, flags, 0, 0, 0, 1, std::move(tex));
}

std::shared_ptr<TTexture> TTexture::LoadNamedTexture(const std::string& name,
                                                     const std::string& folder, int32_t flags,
                                                     std::shared_ptr<TTexture> tex) {
    return LoadFrames(name, &folder, flags, 0, 0, 0, 1, std::move(tex));
}

std::shared_ptr<TTexture> TTexture::LoadAnimTexture(const std::string& file, int32_t flags,
                                                    int32_t frame_width, int32_t frame_height,
                                                    int32_t first_frame, int32_t frame_count,
                                                    std::shared_ptr<TTexture> tex) {
    return LoadFrames(file, nullptr, flags, frame_width, frame_height, first_frame, frame_count,
                      std::move(tex));
}

std::shared_ptr<TTexture> TTexture::LoadFrames(const std::string& file, const std::string* folder,
                                               int32_t flags, int32_t frame_width,
                                               int32_t frame_height, int32_t first_frame,
                                               int32_t frame_count, std::shared_ptr<TTexture> tex) {
    if (flags & kFlagCubeMap) return LoadCubeMap(file, folder, flags, std::move(tex));
    if (!tex) tex = std::make_shared<TTexture>();
    bool missing = false, in_cache = false;
    if (std::shared_ptr<TTexture> cached =
            PrepareLoad(file, folder, flags, tex, &missing, &in_cache))
        return cached;
    if (missing) return nullptr;
    // A filter may have added the cube-map flag: the texture is then loaded as a cube map.
    if (tex->flags & kFlagCubeMap) return LoadCubeFaces(tex, in_cache);

    std::shared_ptr<rt::Pixmap> image = LoadImage(*tex);
    if (!image) {
        LogMissing("ERROR: Cannot load texture: " + tex->file);
        return nullptr;
    }
    if (frame_width == 0 && frame_height == 0) {
        frame_width = image->width();
        frame_height = image->height();
    }
    // The frames must lie in the image's grid: no zero or negative sizes, no frame past the
    // last row (they would be cut from outside the image).
    if (frame_count < 1 || first_frame < 0 || frame_width < 1 || frame_height < 1 ||
        frame_width > image->width() || frame_height > image->height())
        return nullptr;
    const int32_t across = image->width() / frame_width;
    const int32_t down = image->height() / frame_height;
    int32_t column = first_frame % across;
    int32_t row = (first_frame / across) % down;
    if (int64_t{row} * across + column + frame_count > int64_t{across} * down) return nullptr;

    ReleaseNames(*tex);
    tex->pixmap = image;
    tex->no_frames = frame_count;
    tex->gltex.assign(static_cast<size_t>(frame_count), 0);
    const bool mipmapped = (tex->flags & kFlagMipmapped) != 0;
    for (int32_t i = 0; i < frame_count; ++i) {
        std::shared_ptr<rt::Pixmap> window =
            image->window(column * frame_width, row * frame_height, frame_width, frame_height);
        const GLuint name = NewTextureName(*tex, GL_TEXTURE_2D);
        tex->gltex[static_cast<size_t>(i)] = static_cast<int32_t>(name);
        if (!UploadImage(*tex, window, GL_TEXTURE_2D, mipmapped)) {
            // Too large to bring to power-of-two sides: give the names back and fail.
            for (const int32_t made : tex->gltex) {
                const GLuint id = static_cast<GLuint>(made);
                if (id != 0) glDeleteTextures(1, &id);
            }
            tex->gltex.assign(1, 0);
            tex->pixmap.reset();
            return nullptr;
        }
        if (++column == across) {
            column = 0;
            ++row;
        }
    }
    if (!in_cache) AppendToCache(tex);
    return tex;
}

std::shared_ptr<TTexture> TTexture::CreateCubeMapTexture(int32_t width, int32_t height,
                                                         int32_t flags,
                                                         std::shared_ptr<TTexture> tex) {
    if (width < 1 || height < 1 || int64_t{width} * 6 > int64_t{rt::kMaxPixmapSide}) return nullptr;
    std::shared_ptr<rt::Pixmap> strip =
        rt::Pixmap::create(width * 6, height, rt::PixelFormat::RGBA8888, 4);
    if (!strip) return nullptr;
    if (!tex) {
        tex = std::make_shared<TTexture>();
        AppendToCache(tex);
    }
    ReleaseNames(*tex);
    tex->pixmap = strip;
    tex->flags = flags;
    UploadCubeFaces(*tex, strip, width, height);
    return tex;
}

std::shared_ptr<TTexture> TTexture::LoadCubeMapTexture(const std::string& file, int32_t flags,
                                                       std::shared_ptr<TTexture> tex) {
    return LoadCubeMap(file, nullptr, flags, std::move(tex));
}

std::shared_ptr<TTexture> TTexture::LoadCubeMap(const std::string& file, const std::string* folder,
                                                int32_t flags, std::shared_ptr<TTexture> tex) {
    if (!tex) tex = std::make_shared<TTexture>();
    bool missing = false, in_cache = false;
    if (std::shared_ptr<TTexture> cached =
            PrepareLoad(file, folder, flags, tex, &missing, &in_cache))
        return cached;
    if (missing) return nullptr;
    return LoadCubeFaces(tex, in_cache);
}

std::shared_ptr<TTexture> TTexture::LoadCubeFaces(const std::shared_ptr<TTexture>& tex,
                                                  bool in_cache) {
    std::shared_ptr<rt::Pixmap> image = LoadImage(*tex);
    if (!image) {
        LogMissing("ERROR: Cannot load texture: " + tex->file);
        return nullptr;
    }
    // Six faces side by side: a strip narrower than six pixels has no faces.
    const int face_width = image->width() / 6;
    if (face_width < 1) return nullptr;
    ReleaseNames(*tex);
    tex->pixmap = image;
    if (!UploadCubeFaces(*tex, image, face_width, image->height())) {
        const GLuint id = static_cast<GLuint>(tex->gltex[0]);
        glDeleteTextures(1, &id);
        tex->gltex.assign(1, 0);
        tex->pixmap.reset();
        return nullptr;
    }
    if (!in_cache) AppendToCache(tex);
    return tex;
}

int32_t TTexture::TextureBlend(int32_t blend_no) {
    blend = blend_no;
    return 0;
}

int32_t TTexture::TextureCoords(int32_t coords_no) {
    coords = coords_no;
    return 0;
}

int32_t TTexture::ScaleTexture(float u_s, float v_s) {
    // A scale of 0 (or one too small for its reciprocal) stores 0, which the drawer reads as
    // "no scale", instead of an infinity that would turn the coordinates into NaN.
    const auto reciprocal = [](float s) {
        const float r = 1.0f / s;
        return std::isfinite(r) ? r : 0.0f;
    };
    u_scale = reciprocal(u_s);
    v_scale = reciprocal(v_s);
    return 0;
}

int32_t TTexture::PositionTexture(float u_p, float v_p) {
    u_pos = -u_p;
    v_pos = -v_p;
    return 0;
}

int32_t TTexture::RotateTexture(float ang) {
    angle = ang;
    return 0;
}

int32_t TTexture::TextureWidth() {
    return width;
}
int32_t TTexture::TextureHeight() {
    return height;
}
std::string TTexture::TextureName() {
    return file_abs;
}

std::shared_ptr<TTexture> TTexture::GetBrushTexture(const TBrush* brush, int32_t index) {
    if (brush == nullptr || index < 0 || index >= TBrush::kMaxLayers) return nullptr;
    return brush->tex[static_cast<size_t>(index)];
}

int32_t TTexture::ClearTextureFilters() {
    TTextureFilter::texture_filters.clear();
    return 0;
}

int32_t TTexture::TextureFilter(const std::string& match_text, int32_t flags) {
    auto filter = std::make_shared<TTextureFilter>();
    filter->text = match_text;
    filter->flags = flags;
    TTextureFilter::texture_filters.push_back(std::move(filter));
    return 0;
}

int32_t TTexture::SetCubeFace(int32_t face) {
    cube_face = face;
    return 0;
}

int32_t TTexture::SetCubeMode(int32_t mode) {
    cube_mode = mode;
    return 0;
}

int32_t TTexture::BackBufferToTex(int32_t mipmap_no, int32_t frame) {
    const GLint y = TGlobal::graphics_height - height;
    if (flags & kFlagCubeMap) {
        if (gltex.empty() || cube_face < 0 || cube_face > 5) return 0;
        glBindTexture(GL_TEXTURE_CUBE_MAP, static_cast<GLuint>(gltex[0]));
        glCopyTexImage2D(kBackBufferFaceTargets[cube_face], mipmap_no, GL_RGBA8, 0, y, width,
                         height, 0);
        return 0;
    }
    // A frame the texture does not have (or a freed texture) has no name to write into.
    if (frame < 0 || static_cast<size_t>(frame) >= gltex.size()) return 0;
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(gltex[static_cast<size_t>(frame)]));
    glCopyTexImage2D(GL_TEXTURE_2D, mipmap_no, GL_RGBA8, 0, y, width, height, 0);
    return 0;
}

int32_t TTexture::CountMipmaps() {
    return no_mipmaps;
}

namespace {

// The side of a mipmap level as uploaded: halved at every level, never below 1.
int32_t LevelSide(int32_t side, int32_t level) {
    if (side <= 0) return 0;
    return level >= 31 ? 1 : std::max(1, side >> level);
}

}  // namespace

int32_t TTexture::MipmapWidth(int32_t mipmap_no) {
    if (mipmap_no < 0 || mipmap_no > no_mipmaps) return 0;
    return LevelSide(width, mipmap_no);
}

int32_t TTexture::MipmapHeight(int32_t mipmap_no) {
    if (mipmap_no < 0 || mipmap_no > no_mipmaps) return 0;
    return LevelSide(height, mipmap_no);
}

int32_t TTexture::FileFind(std::string& file) {
    if (Opens(file)) return 1;
    const std::string bare = BareName(file);
    if (bare != "." && bare != ".." && Opens(bare)) {
        file = bare;
        return 1;
    }
    LogMissing("ERROR: Cannot find texture: " + bare);
    return 0;
}

int32_t TTexture::FileFindIn(std::string& file, const std::string& folder) {
    const bool as_given = StaysInFolder(file);
    if (as_given && Opens(InFolder(folder, file))) {
        file = InFolder(folder, file);
        return 1;
    }
    // A bare name already tried as given is not looked for twice.
    const std::string bare = BareName(file);
    if (bare != "." && bare != ".." && !(as_given && bare == file) &&
        Opens(InFolder(folder, bare))) {
        file = InFolder(folder, bare);
        return 1;
    }
    LogMissing("ERROR: Cannot find texture: " + bare);
    return 0;
}

std::string TTexture::FileAbs(const std::string& file) {
    std::string path = file;
    // A rooted path is absolute already, like one with a drive.
    if (path.find(':') == std::string::npos && (path.empty() || path[0] != '/'))
        path = rt::currentFolder() + "/" + path;
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

std::shared_ptr<TTexture> TTexture::TexInList() {
    for (const std::shared_ptr<TTexture>& t : texture_cache) {
        if (t->file == file && t->flags == flags && t->blend == blend && t->u_scale == u_scale &&
            t->v_scale == v_scale && t->u_pos == u_pos && t->v_pos == v_pos && t->angle == angle)
            return t;
    }
    return nullptr;
}

int32_t TTexture::FilterFlags() {
    for (const std::shared_ptr<TTextureFilter>& filter : TTextureFilter::texture_filters)
        if (file.find(filter->text) != std::string::npos) flags |= filter->flags;
    return 0;
}

std::shared_ptr<rt::Pixmap> TTexture::AdjustPixmap(const std::shared_ptr<rt::Pixmap>& pixmap) {
    if (!pixmap) return nullptr;
    const int32_t w = Pow2Size(pixmap->width());
    const int32_t h = Pow2Size(pixmap->height());
    if (w == pixmap->width() && h == pixmap->height()) return pixmap;
    return rt::resizePixmap(*pixmap, w, h);
}

int32_t TTexture::Pow2Size(int32_t n) {
    // Stops at the largest power of two an int32 holds instead of overflowing.
    int32_t size = 1;
    while (size < n && size < (int32_t{1} << 30)) size *= 2;
    return size;
}

std::shared_ptr<rt::Pixmap> TTexture::ApplyAlpha(const std::shared_ptr<rt::Pixmap>& pixmap) {
    if (!pixmap) return nullptr;
    std::shared_ptr<rt::Pixmap> out = rt::convertPixmap(*pixmap, rt::PixelFormat::RGBA8888);
    if (!out) return nullptr;
    for (int y = 0; y < out->height(); ++y) {
        uint8_t* p = out->row(y);
        for (int x = 0; x < out->width(); ++x, p += 4)
            p[3] = static_cast<uint8_t>((p[0] + p[1] + p[2]) / 3);
    }
    return out;
}
