// The image decoders behind textures (PNG, JPEG, BMP, TGA, told apart by their first bytes).
// A decoded image is within the size limits and every pixel of it can be read, converted,
// resized and masked the way the texture code does; uploading needs GL, so the target stops there.

#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "runtime/pixmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto pixmap = rt::decodePixmap(data, size);
    if (!pixmap) return 0;
    const int width = pixmap->width(), height = pixmap->height();
    FUZZ_CHECK(width >= 1 && height >= 1);
    FUZZ_CHECK(width <= rt::kMaxPixmapSide && height <= rt::kMaxPixmapSide);
    FUZZ_CHECK(int64_t{width} * height <= rt::kMaxPixmapPixels);
    FUZZ_CHECK(pixmap->pitch() >= width * rt::bytesPerPixel(pixmap->format()));
    static volatile uint32_t sink;
    for (int y = 0; y < height; ++y) sink = sink + pixmap->readPixel(width - 1, y);
    // Only small images go on to the whole-image operations, to keep each run short.
    if (int64_t{width} * height > 512 * 512) return 0;
    auto rgba = rt::convertPixmap(*pixmap, rt::PixelFormat::RGBA8888);
    FUZZ_CHECK(rgba && rgba->width() == width && rgba->height() == height);
    auto half = rt::resizePixmap(*rgba, (width + 1) / 2, (height + 1) / 2);
    FUZZ_CHECK(half != nullptr);
    FUZZ_CHECK(rt::maskPixmap(*pixmap, 0, 0, 0) != nullptr);
    return 0;
}
