#pragma once
// Pixmaps: rectangles of pixels in memory, loaded from PNG, JPEG, BMP and TGA images.
//
// A pixmap has a width and height in pixels, a pixel format and a pitch (bytes from one row to
// the next, which may be more than width x bytes per pixel). Rows run top to bottom. A window
// of a pixmap shares its parent's pixels and pitch, so writes through either show in both;
// every other operation (conversion, resize, mask, copy) makes a new pixmap with its own pixels.
//
// The loaders decode into the format that fits the image: grey images give I8, colour images
// RGB888, images with alpha (an alpha channel or a transparent palette entry) RGBA8888. Any
// file that cannot be decoded, corrupt or truncated data included, gives Null; no loader throws.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace rt {

class Stream;

enum class PixelFormat {
    A8,        // one byte of alpha; colour reads as white
    I8,        // one byte of intensity (grey); alpha reads as opaque
    RGB888,    // bytes red, green, blue
    BGR888,    // bytes blue, green, red
    RGBA8888,  // bytes red, green, blue, alpha
    BGRA8888,  // bytes blue, green, red, alpha
};

int bytesPerPixel(PixelFormat format);
// True for the formats that carry alpha of their own (A8, RGBA8888, BGRA8888).
bool formatHasAlpha(PixelFormat format);

// Largest width or height a pixmap may have; larger images are refused.
inline constexpr int kMaxPixmapSide = 16384;
// Largest number of pixels in one pixmap (a 256 MB RGBA image).
inline constexpr int64_t kMaxPixmapPixels = int64_t{1} << 26;

class Pixmap {
public:
    // A new pixmap with its own pixels, all bytes zero. Each row is padded so the pitch is a
    // multiple of align (1, 2, 4 or 8). Null when a side is below 1, the size is beyond the
    // limits above, or align is not one of those values.
    static std::shared_ptr<Pixmap> create(int width, int height, PixelFormat format, int align = 4);

    int width() const { return width_; }
    int height() const { return height_; }
    int pitch() const { return pitch_; }
    PixelFormat format() const { return format_; }
    uint8_t* pixels() { return pixels_; }
    const uint8_t* pixels() const { return pixels_; }
    uint8_t* row(int y) { return pixels_ + static_cast<ptrdiff_t>(y) * pitch_; }
    const uint8_t* row(int y) const { return pixels_ + static_cast<ptrdiff_t>(y) * pitch_; }

    // The pixel at (x, y) as 0xAARRGGBB (A8 reads as white with that alpha, I8 and formats
    // without alpha read as opaque). The coordinates must lie inside the pixmap.
    uint32_t readPixel(int x, int y) const;
    // Stores 0xAARRGGBB at (x, y) in the pixmap's format (I8 takes (r + g + b) / 3, A8 takes
    // the alpha). The coordinates must lie inside the pixmap.
    void writePixel(int x, int y, uint32_t argb);
    // Sets every pixel to 0xAARRGGBB.
    void clear(uint32_t argb);

    // A window of w x h pixels at (x, y) that shares this pixmap's pixels and pitch. Null
    // unless the window lies wholly inside the pixmap and w and h are at least 1.
    std::shared_ptr<Pixmap> window(int x, int y, int w, int h);
    // A tightly packed copy (rows aligned to 4 bytes) in the same format.
    std::shared_ptr<Pixmap> copy() const;

private:
    Pixmap() = default;
    std::shared_ptr<std::vector<uint8_t>> storage_;  // shared with windows
    uint8_t* pixels_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    int pitch_ = 0;
    PixelFormat format_ = PixelFormat::RGBA8888;
};

// Loads an image file (a path, or any url rt::openStream takes). The format is told by the
// file's first bytes: PNG and JPEG by their signatures, BMP by "BM", anything else is tried as
// TGA. Null when the file cannot be read or decoded.
std::shared_ptr<Pixmap> loadPixmap(std::string_view url);
// Loads an image from a stream's current position to its end. Null on failure.
std::shared_ptr<Pixmap> loadPixmap(Stream& stream);
// Decodes an image held in memory. Null on failure.
std::shared_ptr<Pixmap> decodePixmap(const uint8_t* data, size_t size);

// A new pixmap holding the pixels in another format (see readPixel/writePixel for how alpha and
// grey are read and written). A conversion to the same format is a plain copy.
std::shared_ptr<Pixmap> convertPixmap(const Pixmap& source, PixelFormat format);

// A new pixmap of width x height in the source's format, sampled bilinearly with pixel centres
// aligned (so halving a side averages pairs of pixels and an unchanged size copies). Each byte
// channel is filtered on its own and rounded to nearest. Null when a side is below 1 or beyond
// the limits.
std::shared_ptr<Pixmap> resizePixmap(const Pixmap& source, int width, int height);

// A new RGBA8888 pixmap of the source's colours in which every pixel whose red, green and blue
// equal the mask colour is fully transparent (alpha 0) and every other pixel fully opaque.
std::shared_ptr<Pixmap> maskPixmap(const Pixmap& source, uint8_t red, uint8_t green, uint8_t blue);

// Writes the pixmap as a PNG file (8-bit grey, RGB or RGBA as its format has colour and
// alpha). False when the file cannot be written.
bool savePixmapPng(const Pixmap& pixmap, std::string_view url);

}  // namespace rt
