// Pixmap loading and resizing as texture loading uses them: decoding a 512 x 512 PNG, JPEG,
// BMP and TGA, converting to RGBA, and the CPU mipmap chain of repeated bilinear halving.
// stb_image (decoding PNG) and stb_image_resize (a triangle filter, the closest it has to
// bilinear) do the same jobs on the same input, so the figures read as ratios.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "runtime/bank.h"
#include "runtime/pixmap.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include <stb/stb_image.h>
#define STB_IMAGE_RESIZE_STATIC
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb/stb_image_resize.h>
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace {

// Compares the runtime's pixmap decoding, conversion and resizing with stb_image, stb_image_resize
// and libjpeg, all working on one 512 x 512 test picture. makeImage draws the picture, and
// pngBytes, jpegBytes and stbWritten encode it into PNG, JPEG, BMP or TGA bytes in memory before
// any timed loop starts, so the loops only decode. decodeBench counts the decoded RGB size, kSide
// * kSide * 3 bytes, for every format, so figures for different formats can be compared. The
// mipmap benchmarks halve a level down to 1 x 1 and count the base level's pixels once per chain.
constexpr int kSide = 512;

// A texture-like image: smooth gradients with some noise, so it compresses as photos and
// painted textures do rather than as flat colour.
std::shared_ptr<rt::Pixmap> makeImage(rt::PixelFormat format) {
    auto image = rt::Pixmap::create(kSide, kSide, format);
    // The fixed seed makes every call draw the same pixels, so each library decodes identical
    // content.
    std::mt19937 random(7);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            // Noise runs from 0 to 23. For x = 100, y = 40 and noise 5, the channels come out as r
            // = 55, g = 25, b = 40 and a = 100 ^ 40 = 76, packed as alpha, red, green, blue from
            // the top byte down.
            const uint32_t noise = random() % 24;
            const uint32_t r = (x / 2 + noise) & 0xFF, g = (y / 2 + noise) & 0xFF,
                           b = ((x + y) / 4 + noise) & 0xFF, a = (x ^ y) & 0xFF;
            image->writePixel(x, y, (a << 24) | (r << 16) | (g << 8) | b);
        }
    return image;
}

std::vector<uint8_t> fileBytes(const std::string& path) {
    auto bank = rt::loadBank(path);
    // An unreadable file gives an empty vector.
    return bank ? bank->bytes() : std::vector<uint8_t>{};
}

std::string tempPath(const char* name) {
    return (std::filesystem::temp_directory_path() / (std::string("charview-bench-") + name))
        .string();
}

std::vector<uint8_t> pngBytes() {
    // Built once on first use: the picture is written through savePixmapPng to a temporary file,
    // read back, and the file removed. Later calls return a copy of the same bytes.
    static const std::vector<uint8_t> bytes = [] {
        const std::string path = tempPath("image.png");
        rt::savePixmapPng(*makeImage(rt::PixelFormat::RGB888), path);
        auto data = fileBytes(path);
        std::filesystem::remove(path);
        return data;
    }();
    return bytes;
}

// Callback for stb's writers that appends each chunk they emit to the vector passed as context.
void appendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

std::vector<uint8_t> stbWritten(bool bmp) {
    auto image = makeImage(rt::PixelFormat::RGB888);
    // stb's writers take rows with no padding, so the first kSide * 3 bytes of each pixmap row are
    // copied into one packed buffer.
    std::vector<uint8_t> packed(static_cast<size_t>(kSide) * kSide * 3);
    for (int y = 0; y < kSide; ++y)
        std::copy(image->row(y), image->row(y) + kSide * 3, packed.begin() + y * kSide * 3);
    std::vector<uint8_t> out;
    if (bmp)
        stbi_write_bmp_to_func(appendBytes, &out, kSide, kSide, 3, packed.data());
    else
        stbi_write_tga_to_func(appendBytes, &out, kSide, kSide, 3, packed.data());
    return out;
}

std::vector<uint8_t> jpegBytes() {
    auto image = makeImage(rt::PixelFormat::RGB888);
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the output buffer and sets size as it writes. The buffer is copied out and
    // freed with std::free below.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = kSide;
    info.image_height = kSide;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    // The image is fed one pixmap row per call. Each row is read as 3 bytes per pixel, which
    // matches RGB888 and JCS_RGB with three components.
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = image->row(static_cast<int>(info.next_scanline));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

void decodeBench(benchmark::State& state, const std::vector<uint8_t>& bytes) {
    for (auto _ : state) {
        auto pixmap = rt::decodePixmap(bytes.data(), bytes.size());
        benchmark::DoNotOptimize(pixmap);
    }
    // Counts 786,432 decoded bytes per load for every format, so compressed size does not enter
    // the figure.
    state.SetBytesProcessed(state.iterations() * int64_t{kSide} * kSide * 3);
}

void BM_DecodePng(benchmark::State& state) {
    decodeBench(state, pngBytes());
}
BENCHMARK(BM_DecodePng)->Unit(benchmark::kMillisecond);

void BM_DecodePngStb(benchmark::State& state) {
    const std::vector<uint8_t> bytes = pngBytes();
    for (auto _ : state) {
        int w, h, n;
        // Zero requested components keeps the file's own channel count. The free is inside the
        // loop, so it is timed too.
        stbi_uc* pixels =
            stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &n, 0);
        benchmark::DoNotOptimize(pixels);
        stbi_image_free(pixels);
    }
    state.SetBytesProcessed(state.iterations() * int64_t{kSide} * kSide * 3);
}
BENCHMARK(BM_DecodePngStb)->Unit(benchmark::kMillisecond);

void BM_DecodeJpeg(benchmark::State& state) {
    decodeBench(state, jpegBytes());
}
BENCHMARK(BM_DecodeJpeg)->Unit(benchmark::kMillisecond);

void BM_DecodeBmp(benchmark::State& state) {
    decodeBench(state, stbWritten(true));
}
BENCHMARK(BM_DecodeBmp)->Unit(benchmark::kMillisecond);

void BM_DecodeTgaRle(benchmark::State& state) {
    decodeBench(state, stbWritten(false));
}
BENCHMARK(BM_DecodeTgaRle)->Unit(benchmark::kMillisecond);

void BM_ConvertRgbToRgba(benchmark::State& state) {
    auto image = makeImage(rt::PixelFormat::RGB888);
    for (auto _ : state) {
        auto converted = rt::convertPixmap(*image, rt::PixelFormat::RGBA8888);
        benchmark::DoNotOptimize(converted);
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kSide} * kSide);
}
BENCHMARK(BM_ConvertRgbToRgba)->Unit(benchmark::kMillisecond);

// The whole mipmap chain of a 512 x 512 RGBA texture, each level halved from the previous.
void BM_MipmapChain(benchmark::State& state) {
    auto image = makeImage(rt::PixelFormat::RGBA8888);
    for (auto _ : state) {
        std::shared_ptr<rt::Pixmap> level = image;
        // Produces sides 256, 128 and so on down to 1, nine levels in all, each resized from the
        // level before rather than from the base.
        for (int side = kSide / 2; side >= 1; side /= 2)
            level = rt::resizePixmap(*level, side, side);
        benchmark::DoNotOptimize(level);
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kSide} * kSide);
}
BENCHMARK(BM_MipmapChain)->Unit(benchmark::kMillisecond);

void BM_MipmapChainStbTriangle(benchmark::State& state) {
    auto image = makeImage(rt::PixelFormat::RGBA8888);
    for (auto _ : state) {
        // The copy of the base level is made inside the timed loop, whereas BM_MipmapChain starts
        // from the shared image without copying.
        std::vector<uint8_t> previous(image->pixels(), image->pixels() + image->pitch() * kSide);
        int previousSide = kSide;
        for (int side = kSide / 2; side >= 1; side /= 2) {
            std::vector<uint8_t> next(static_cast<size_t>(side) * side * 4);
            // STBIR_ALPHA_CHANNEL_NONE filters all four channels alike, with clamped edges and a
            // linear colour space.
            stbir_resize_uint8_generic(previous.data(), previousSide, previousSide,
                                       previousSide * 4, next.data(), side, side, side * 4, 4,
                                       STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP,
                                       STBIR_FILTER_TRIANGLE, STBIR_COLORSPACE_LINEAR, nullptr);
            // The new level becomes the source of the next halving.
            previous.swap(next);
            previousSide = side;
        }
        benchmark::DoNotOptimize(previous);
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kSide} * kSide);
}
BENCHMARK(BM_MipmapChainStbTriangle)->Unit(benchmark::kMillisecond);

// Enlarging a 100 x 60 image to 128 x 64, the power-of-two adjustment of a texture.
void BM_ResizeUpToPowerOfTwo(benchmark::State& state) {
    // The 100 x 60 input is made once, outside the timed loop, by shrinking the test picture. 128
    // and 64 are the next powers of two up from 100 and 60.
    auto image = rt::resizePixmap(*makeImage(rt::PixelFormat::RGBA8888), 100, 60);
    for (auto _ : state) {
        auto resized = rt::resizePixmap(*image, 128, 64);
        benchmark::DoNotOptimize(resized);
    }
}
BENCHMARK(BM_ResizeUpToPowerOfTwo)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
