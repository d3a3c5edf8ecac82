/*
 * Implements pixmap storage and the pixel operations built on it. create allocates a zeroed byte
 * vector whose rows are padded to a pitch. window hands out a second Pixmap that points into the
 * same shared vector, so the vector lives as long as any of them. Conversion, clearing and masking
 * use decodePixel and encodePixel to go through 0xAARRGGBB, while copy and resize work on raw
 * bytes row by row and never touch the padding after each row.
 */
#include "runtime/pixmap.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace rt {

// Falls back to 4 for a value outside the enumerators, so callers never get 0 as a stride.
int bytesPerPixel(PixelFormat format) {
    switch (format) {
        case PixelFormat::A8:
        case PixelFormat::I8:
            return 1;
        case PixelFormat::RGB888:
        case PixelFormat::BGR888:
            return 3;
        case PixelFormat::RGBA8888:
        case PixelFormat::BGRA8888:
            return 4;
    }
    return 4;
}

bool formatHasAlpha(PixelFormat format) {
    return format == PixelFormat::A8 || format == PixelFormat::RGBA8888 ||
           format == PixelFormat::BGRA8888;
}

namespace {

// The product is taken in 64 bits so it cannot overflow. For example, 16384 x 16384 passes both
// side checks but is 2^28 pixels, four times kMaxPixmapPixels, so it is refused.
bool sizeAllowed(int width, int height) {
    return width >= 1 && height >= 1 && width <= kMaxPixmapSide && height <= kMaxPixmapSide &&
           int64_t{width} * height <= kMaxPixmapPixels;
}

inline uint32_t argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// One pixel of the given format as 0xAARRGGBB.
inline uint32_t decodePixel(PixelFormat format, const uint8_t* p) {
    switch (format) {
        case PixelFormat::A8:
            return argb(p[0], 255, 255, 255);
        case PixelFormat::I8:
            return argb(255, p[0], p[0], p[0]);
        case PixelFormat::RGB888:
            return argb(255, p[0], p[1], p[2]);
        case PixelFormat::BGR888:
            return argb(255, p[2], p[1], p[0]);
        case PixelFormat::RGBA8888:
            return argb(p[3], p[0], p[1], p[2]);
        case PixelFormat::BGRA8888:
            return argb(p[3], p[2], p[1], p[0]);
    }
    return 0;
}

// The uint8_t casts keep only each channel's own byte. I8 averages the colour and ignores alpha,
// so 0xFF806040 gives (128 + 96 + 64) / 3 = 96.
inline void encodePixel(PixelFormat format, uint8_t* p, uint32_t value) {
    const auto a = static_cast<uint8_t>(value >> 24);
    const auto r = static_cast<uint8_t>(value >> 16);
    const auto g = static_cast<uint8_t>(value >> 8);
    const auto b = static_cast<uint8_t>(value);
    switch (format) {
        case PixelFormat::A8:
            p[0] = a;
            break;
        case PixelFormat::I8:
            p[0] = static_cast<uint8_t>((r + g + b) / 3);
            break;
        case PixelFormat::RGB888:
            p[0] = r, p[1] = g, p[2] = b;
            break;
        case PixelFormat::BGR888:
            p[0] = b, p[1] = g, p[2] = r;
            break;
        case PixelFormat::RGBA8888:
            p[0] = r, p[1] = g, p[2] = b, p[3] = a;
            break;
        case PixelFormat::BGRA8888:
            p[0] = b, p[1] = g, p[2] = r, p[3] = a;
            break;
    }
}

}  // namespace

std::shared_ptr<Pixmap> Pixmap::create(int width, int height, PixelFormat format, int align) {
    if (!sizeAllowed(width, height)) return nullptr;
    if (align != 1 && align != 2 && align != 4 && align != 8) return nullptr;
    const int rowBytes = width * bytesPerPixel(format);
    // Rounds the row up to the next multiple of align. For example, 5 RGB888 pixels are 15 bytes,
    // which with align 4 becomes a pitch of 16.
    const int pitch = (rowBytes + align - 1) / align * align;
    std::shared_ptr<Pixmap> pixmap(new Pixmap);
    // A failed allocation returns null rather than throwing. The vector is zero-filled, so the
    // padding bytes start at zero.
    try {
        pixmap->storage_ =
            std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(pitch) * height, 0);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    pixmap->pixels_ = pixmap->storage_->data();
    pixmap->width_ = width;
    pixmap->height_ = height;
    pixmap->pitch_ = pitch;
    pixmap->format_ = format;
    return pixmap;
}

// There is no bounds check: row and the offset are plain pointer arithmetic, so x and y must
// already lie inside the pixmap.
uint32_t Pixmap::readPixel(int x, int y) const {
    return decodePixel(format_, row(y) + x * bytesPerPixel(format_));
}

void Pixmap::writePixel(int x, int y, uint32_t value) {
    encodePixel(format_, row(y) + x * bytesPerPixel(format_), value);
}

// Encodes the value once into a 4-byte buffer, enough for the widest format, then copies those bpp
// bytes into every pixel and leaves the row padding untouched.
void Pixmap::clear(uint32_t value) {
    const int bpp = bytesPerPixel(format_);
    uint8_t sample[4];
    encodePixel(format_, sample, value);
    for (int y = 0; y < height_; ++y) {
        uint8_t* p = row(y);
        for (int x = 0; x < width_; ++x, p += bpp) std::memcpy(p, sample, bpp);
    }
}

std::shared_ptr<Pixmap> Pixmap::window(int x, int y, int w, int h) {
    // Written as x > width_ - w rather than x + w > width_ so that a large x or w cannot overflow
    // int.
    if (w < 1 || h < 1 || x < 0 || y < 0 || x > width_ - w || y > height_ - h) return nullptr;
    std::shared_ptr<Pixmap> part(new Pixmap);
    part->storage_ = storage_;
    // The window starts inside the parent's rows and keeps the parent's pitch, so row(y) of the
    // window steps through the parent's memory.
    part->pixels_ = row(y) + x * bytesPerPixel(format_);
    part->width_ = w;
    part->height_ = h;
    part->pitch_ = pitch_;
    part->format_ = format_;
    return part;
}

std::shared_ptr<Pixmap> Pixmap::copy() const {
    auto result = create(width_, height_, format_);
    if (!result) return nullptr;
    // Only the visible bytes of each row are copied. The result's pitch (align 4) may differ from
    // the source's, and its padding stays zero.
    const size_t rowBytes = static_cast<size_t>(width_) * bytesPerPixel(format_);
    for (int y = 0; y < height_; ++y) std::memcpy(result->row(y), row(y), rowBytes);
    return result;
}

// Every pixel goes through 0xAARRGGBB, so alpha and grey follow decodePixel and encodePixel; for
// example, RGB888 converted to A8 gives 255 everywhere.
std::shared_ptr<Pixmap> convertPixmap(const Pixmap& source, PixelFormat format) {
    if (source.format() == format) return source.copy();
    auto result = Pixmap::create(source.width(), source.height(), format);
    if (!result) return nullptr;
    const PixelFormat from = source.format();
    const int inBpp = bytesPerPixel(from);
    const int outBpp = bytesPerPixel(format);
    for (int y = 0; y < source.height(); ++y) {
        const uint8_t* in = source.row(y);
        uint8_t* out = result->row(y);
        for (int x = 0; x < source.width(); ++x, in += inBpp, out += outBpp)
            encodePixel(format, out, decodePixel(from, in));
    }
    return result;
}

namespace {

// Source position of each destination column (or row) for a resize from `from` to `to`
// samples, with pixel centres aligned: first index, second index and the second's weight in
// 1/256ths.
struct Taps {
    std::vector<int> first, second, weight;
};

Taps makeTaps(int from, int to) {
    Taps taps;
    taps.first.resize(to);
    taps.second.resize(to);
    taps.weight.resize(to);
    for (int i = 0; i < to; ++i) {
        // Centre of destination sample i in source samples, times 256, minus half a sample.
        const int64_t pos = (int64_t{2 * i + 1} * from * 256) / (int64_t{2} * to) - 128;
        // Uses floor division for negative pos as well. Halving (from 2, to 1) gives pos 128,
        // index 0 and weight 128, which averages samples 0 and 1. Equal sizes give pos i * 256 and
        // weight 0, a plain copy. Upscaling 1 to 2 gives pos -64, index -1, which the clamp turns
        // into sample 0 with weight 0.
        int64_t index = pos >= 0 ? pos / 256 : -((-pos + 255) / 256);
        int64_t frac = pos - index * 256;
        if (index < 0) index = 0, frac = 0;
        if (index >= from - 1) index = from - 1, frac = 0;
        taps.first[i] = static_cast<int>(index);
        taps.second[i] = static_cast<int>(std::min<int64_t>(index + 1, from - 1));
        taps.weight[i] = static_cast<int>(frac);
    }
    return taps;
}

}  // namespace

std::shared_ptr<Pixmap> resizePixmap(const Pixmap& source, int width, int height) {
    auto result = Pixmap::create(width, height, source.format());
    if (!result) return nullptr;
    const int bpp = bytesPerPixel(source.format());
    const Taps xs = makeTaps(source.width(), width);
    const Taps ys = makeTaps(source.height(), height);
    for (int y = 0; y < height; ++y) {
        const uint8_t* top = source.row(ys.first[y]);
        const uint8_t* bottom = source.row(ys.second[y]);
        const uint32_t wy = static_cast<uint32_t>(ys.weight[y]);
        uint8_t* out = result->row(y);
        for (int x = 0; x < width; ++x) {
            const int a = xs.first[x] * bpp;
            const int b = xs.second[x] * bpp;
            const uint32_t wx = static_cast<uint32_t>(xs.weight[x]);
            for (int c = 0; c < bpp; ++c) {
                // Each stage multiplies by weights that sum to 256, so sum is at most 255 x 65536
                // and fits in 32 bits. Adding 32768 before the 16-bit shift rounds to nearest.
                const uint32_t upper = top[a + c] * (256 - wx) + top[b + c] * wx;
                const uint32_t lower = bottom[a + c] * (256 - wx) + bottom[b + c] * wx;
                const uint32_t sum = upper * (256 - wy) + lower * wy;
                *out++ = static_cast<uint8_t>((sum + 32768) >> 16);
            }
        }
    }
    return result;
}

// Converting to RGBA8888 first gives every pixel an alpha byte to overwrite, and the source's own
// alpha is discarded. The comparison uses the converted bytes, so an I8 source can only match a
// mask colour whose red, green and blue are equal.
std::shared_ptr<Pixmap> maskPixmap(const Pixmap& source, uint8_t red, uint8_t green, uint8_t blue) {
    auto result = convertPixmap(source, PixelFormat::RGBA8888);
    if (!result) return nullptr;
    for (int y = 0; y < result->height(); ++y) {
        uint8_t* p = result->row(y);
        for (int x = 0; x < result->width(); ++x, p += 4)
            p[3] = (p[0] == red && p[1] == green && p[2] == blue) ? 0 : 255;
    }
    return result;
}

}  // namespace rt
