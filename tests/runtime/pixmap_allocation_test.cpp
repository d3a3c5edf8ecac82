// Image files holding the largest image each decoder allows per byte of file: the peak heap in
// use while one decodes stays within a stated multiple of the file's size at about 100 KB and
// about 1 MB (or, where the largest image a file that size could hold is past the pixmap limit,
// within the cost of the largest pixmap), so cost that grows faster than the file fails. Needs
// the allocation hooks of the sanitizer build; elsewhere the decodes run unchecked.

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "runtime/pixmap.h"
#include "tests/support/allocation_watch.h"

namespace {

using Bytes = std::vector<uint8_t>;

void put16(Bytes& b, uint32_t v) {
    b.push_back(v & 0xFF), b.push_back((v >> 8) & 0xFF);
}
void put32(Bytes& b, uint32_t v) {
    put16(b, v & 0xFFFF), put16(b, v >> 16);
}

constexpr int kWide = 8192;

// A one-bit BMP, kWide pixels wide: eight pixels a byte, each decoded to three bytes.
Bytes bmpOneBit(size_t target) {
    const uint32_t rowBytes = kWide / 8;
    const auto height = static_cast<uint32_t>((target - 62) / rowBytes);
    Bytes b{'B', 'M'};
    put32(b, 62 + rowBytes * height), put32(b, 0), put32(b, 62);
    put32(b, 40), put32(b, kWide), put32(b, height), put16(b, 1), put16(b, 1);
    put32(b, 0), put32(b, rowBytes * height), put32(b, 2835), put32(b, 2835), put32(b, 2);
    put32(b, 0);
    put32(b, 0), put32(b, 0x00FFFFFF);  // palette: black, white
    b.resize(62 + size_t{rowBytes} * height, 0x5A);
    return b;
}

// A run-length TGA of colour-map indices into 32-bit colours: a two-byte packet gives 128
// pixels, each decoded to four bytes.
Bytes tgaRunsOfIndices(size_t target) {
    const size_t packets = (target - 18 - 1024) / 2;
    const auto height = static_cast<uint16_t>(packets * 128 / kWide);
    Bytes b{0, 1, 9};
    put16(b, 0), put16(b, 256), b.push_back(32);
    put16(b, 0), put16(b, 0), put16(b, kWide), put16(b, height), b.push_back(8), b.push_back(0x20);
    for (int k = 0; k < 256; ++k) put32(b, 0xFF000000u | k * 0x010101u);
    for (size_t p = 0; p < size_t{kWide} * height / 128; ++p) b.push_back(0xFF), b.push_back(7);
    return b;
}

// A PNG of the largest pixmap, one bit a pixel with a transparent grey (each pixel decoded to
// four bytes), every row 0 so it compresses as far as deflate goes; an unknown chunk that the
// decoder passes over brings it to the target size.
Bytes pngLargest(size_t target) {
    const int side = 8192;  // 8192 x 8192 is the most pixels a pixmap may have
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, size_t n) {
            auto* o = static_cast<Bytes*>(png_get_io_ptr(p));
            o->insert(o->end(), data, data + n);
        },
        nullptr);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, side, side, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color_16 transparent{};
    transparent.gray = 1;
    png_set_tRNS(png, info, nullptr, 0, &transparent);
    png_write_info(png, info);
    const Bytes row(side / 8, 0);
    for (int y = 0; y < side; ++y) png_write_row(png, row.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // Pad with a private chunk ahead of IEND (its checksum left 0: an unknown ancillary chunk
    // is skipped unread).
    if (out.size() + 12 < target) {
        const size_t pad = target - out.size() - 12;
        Bytes chunk;
        for (int s = 24; s >= 0; s -= 8) chunk.push_back((pad >> s) & 0xFF);
        chunk.insert(chunk.end(), {'p', 'a', 'D', 'x'});
        chunk.resize(chunk.size() + pad, 0);
        chunk.insert(chunk.end(), 4, 0);
        out.insert(out.end() - 12, chunk.begin(), chunk.end());
    }
    return out;
}

// A flat colour JPEG of 16384-pixel rows, chroma subsampled as encoders do by default, with
// Huffman codes fitted to it: each 16 x 16 block of pixels takes a few bits and decodes to 768
// bytes. As many rows as fit the target (measured from a first, smaller encoding).
Bytes jpegFlat(int height) {
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = 16384;
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 50, TRUE);
    info.optimize_coding = TRUE;  // the shortest codes for what the image uses
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> row(16384 * 3, 128);
    while (info.next_scanline < info.image_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}
Bytes jpegFlatOf(size_t target) {
    const Bytes probe = jpegFlat(256);
    const double perRow = static_cast<double>(probe.size()) / 256;
    // No more rows than the largest pixmap holds; comment segments after the start of image
    // make up the rest of the target.
    const int rows = std::min(4096, static_cast<int>(static_cast<double>(target) / perRow));
    Bytes out = jpegFlat(rows / 16 * 16);
    while (out.size() + 4 < target) {
        const size_t n = std::min<size_t>(65533, target - out.size() - 4);
        Bytes segment{0xFF, 0xFE, static_cast<uint8_t>((n + 2) >> 8),
                      static_cast<uint8_t>((n + 2) & 0xFF)};
        segment.resize(4 + n, 'c');
        out.insert(out.begin() + 2, segment.begin(), segment.end());
    }
    return out;
}

constexpr double kLargestPixmapBytes = static_cast<double>(rt::kMaxPixmapPixels) * 4;

struct Case {
    const char* what;
    std::function<Bytes(size_t)> make;
    // Peak bytes per byte of file: what one byte can decode to, in the decoder's buffer and in
    // the pixmap.
    double perByte;
};

// The watch counts the block being allocated once more (it errs high): the largest block, the
// pixmap, counts twice below.
const Case kCases[] = {
    // 8 pixels a byte, 3 bytes each in the decoder's buffer and 3 (counted twice) in the
    // pixmap: 72.
    {"one-bit BMP", bmpOneBit, 80},
    // 64 pixels a byte, 4 bytes each in the decoder's buffer and 4 (counted twice) in the
    // pixmap: 768 (the decoder refuses more than 128 pixels a byte from any BMP or TGA header).
    {"run-length colour-mapped TGA", tgaRunsOfIndices, 800},
    // Deflate gives at most 1032 bytes a byte, and one bit a pixel becomes four bytes: past the
    // largest pixmap at either size.
    {"one-bit PNG of the largest pixmap", pngLargest, 1032 * 4 * 8 * 2},
    // Six blocks of 8 x 8 (four of brightness, two of colour) per 16 x 16 pixels, each a DC
    // difference and an end of block of one bit each with fitted codes: 170 pixels a byte, 3
    // bytes each counted twice, 1024; libjpeg decodes a baseline image a row of blocks at a
    // time. At 1 MB the largest pixmap binds.
    {"flat subsampled JPEG", jpegFlatOf, 1100},
};

TEST(PixmapAllocation, PeakMemoryStaysWithinWhatTheFileCanHold) {
    for (const Case& c : kCases) {
        for (const size_t target : {size_t{100} << 10, size_t{1} << 20}) {
            SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(target) + " bytes");
            const Bytes file = c.make(target);
            size_t peak = 0;
            bool decoded = false;
            {
                testing_support::AllocationWatch watch;
                decoded = rt::decodePixmap(file.data(), file.size()) != nullptr;
                peak = watch.peak();
            }
            EXPECT_TRUE(decoded);
            const double size = static_cast<double>(file.size());
            if (!testing_support::AllocationWatch::available()) continue;
            // What the bytes can decode to, or the largest image (in the BMP and TGA decoder's
            // buffer, and in the pixmap counted twice, and a little more for rows and tables),
            // whichever is less.
            const double bound = std::min(c.perByte * size, kLargestPixmapBytes * 3.125);
            EXPECT_LE(static_cast<double>(peak), bound) << peak / size << " per byte";
        }
    }
}

}  // namespace
