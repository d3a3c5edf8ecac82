/*
 * Builds small images in memory from one 5 x 3 test pattern, as PNG and JPEG through libpng and
 * libjpeg and as BMP and TGA byte by byte, and checks that the runtime's decoders give back the
 * expected size, pixel format and pixels. The same writers, cut short, randomly damaged or given
 * header sizes their data cannot hold, check that decoding gives null or a well-formed pixmap,
 * within a heap budget where `AllocationWatch` can measure it. Files are decoded from memory or
 * saved into a `TempFolder` and loaded by path or from a stream. The remaining tests cover PNG
 * saving and the pixmap operations: creation limits, conversion, windows, bilinear resize and
 * masking.
 */
#include "runtime/pixmap.h"

#include <gtest/gtest.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "runtime/bank.h"
#include "runtime/stream.h"
#include "tests/support/allocation_watch.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::TempFolder;
using Bytes = std::vector<uint8_t>;

// A small test image: 5 x 3 pixels (an odd width, so BMP rows are padded), each pixel a
// distinct colour and alpha, given as 0xAARRGGBB.
constexpr int kW = 5, kH = 3;
// Red is 40x + 10, green 100y + 7 and blue 255 - 30x - 50y; alpha is 255 where x + y is odd and
// 60x + 20 otherwise. For example, (2, 1) gives 0xFF5A6B91, and (0, 0) gives alpha 20 with r 10, g
// 7 and b 255.
uint32_t testPixel(int x, int y) {
    const uint32_t r = 40 * x + 10, g = 100 * y + 7, b = 255 - 30 * x - 50 * y;
    const uint32_t a = (x + y) % 2 ? 255 : 60 * x + 20;
    return (a << 24) | (r << 16) | (g << 8) | b;
}
// Shifts of 24, 16, 8 and 0 give alpha, red, green and blue out of a 0xAARRGGBB value.
uint8_t chan(uint32_t argb, int shift) {
    return static_cast<uint8_t>(argb >> shift);
}

// ---- fixture writers ------------------------------------------------------------------------

void pngSink(png_structp png, png_bytep data, size_t n) {
    // libpng hands the encoded bytes to this callback in pieces; each piece is appended to the
    // vector given as the io pointer.
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}
// The output is a vector in memory, so there is nothing to flush.
void pngNoFlush(png_structp) {}

// colorType: PNG_COLOR_TYPE_GRAY, _GRAY_ALPHA, _RGB, _RGB_ALPHA or _PALETTE (with a transparent
// entry for index 0).
Bytes writePng(int colorType) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng jumps back here on a write error; the test is marked as failed and whatever was
    // written so far is returned.
    if (setjmp(png_jmpbuf(png))) {
        ADD_FAILURE() << "libpng write failed";
        return out;
    }
    png_set_write_fn(png, &out, pngSink, pngNoFlush);
    png_set_IHDR(png, info, kW, kH, 8, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // The palette has one entry per pixel, and each pixel's index is its own position y * kW + x,
    // so a decoded palette image reproduces the test colours.
    png_color palette[kW * kH];
    // A single tRNS entry of 0 makes only index 0 transparent; every later index is opaque, as
    // `PaletteWithTransparentEntryGivesRgba` expects.
    png_byte alphas[1] = {0};
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        for (int i = 0; i < kW * kH; ++i) {
            const uint32_t p = testPixel(i % kW, i / kW);
            palette[i] = {chan(p, 16), chan(p, 8), chan(p, 0)};
        }
        png_set_PLTE(png, info, palette, kW * kH);
        png_set_tRNS(png, info, alphas, 1, nullptr);
    }
    png_write_info(png, info);
    // Bytes per pixel for each colour type; a palette image stores one index byte per pixel.
    const int channels = colorType == PNG_COLOR_TYPE_GRAY         ? 1
                         : colorType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                         : colorType == PNG_COLOR_TYPE_RGB        ? 3
                         : colorType == PNG_COLOR_TYPE_PALETTE    ? 1
                                                                  : 4;
    std::vector<png_byte> row(kW * channels);
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const uint32_t p = testPixel(x, y);
            png_byte* o = &row[x * channels];
            // Grey types take the red channel; with one channel o[channels - 1] is o[0] itself,
            // and with two it receives the alpha.
            if (colorType == PNG_COLOR_TYPE_PALETTE)
                o[0] = static_cast<png_byte>(y * kW + x);
            else if (channels <= 2)
                o[0] = chan(p, 16), o[channels - 1] = channels == 2 ? chan(p, 24) : o[0];
            else
                o[0] = chan(p, 16), o[1] = chan(p, 8), o[2] = chan(p, 0);
            if (channels == 4) o[3] = chan(p, 24);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Quality 100 with every sampling factor set to 1 keeps the loss within the load tolerances.
// `progressive` selects libjpeg's simple progression script, and `arithmetic` selects arithmetic
// coding in place of Huffman coding.
Bytes writeJpeg(bool grey, bool progressive = false, bool arithmetic = false) {
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = kW;
    info.image_height = kH;
    info.input_components = grey ? 1 : 3;
    info.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    if (progressive) jpeg_simple_progression(&info);
    info.arith_code = arithmetic;
    // No chroma subsampling, so colours survive within a few steps.
    for (int c = 0; c < info.num_components; ++c)
        info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    jpeg_start_compress(&info, TRUE);
    // The row is sized for three channels; a grey image uses only its first kW bytes.
    std::vector<uint8_t> row(kW * 3);
    while (info.next_scanline < info.image_height) {
        const int y = static_cast<int>(info.next_scanline);
        for (int x = 0; x < kW; ++x) {
            const uint32_t p = testPixel(x, y);
            if (grey)
                row[x] = chan(p, 16);
            else
                row[x * 3] = chan(p, 16), row[x * 3 + 1] = chan(p, 8), row[x * 3 + 2] = chan(p, 0);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // `jpeg_mem_dest` allocates the buffer itself, so the bytes are copied out and the buffer is
    // freed with `std::free`.
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

void put16(Bytes& b, uint32_t v) {
    b.push_back(v & 0xFF), b.push_back((v >> 8) & 0xFF);
}
void put32(Bytes& b, uint32_t v) {
    put16(b, v & 0xFFFF), put16(b, v >> 16);
}

// Uncompressed BMP, bottom-up, 24 bits (rows padded to 4 bytes) or 32 bits with alpha masks.
Bytes writeBmp(int bits) {
    // Rows are rounded up to a multiple of 4 bytes: at 24 bits 5 x 3 = 15 becomes 16, and at 32
    // bits 20 stays 20.
    const int stride = (kW * bits / 8 + 3) / 4 * 4;
    // A 14-byte file header plus a 40-byte info header, or a 108-byte one for the 32-bit case,
    // which carries the channel masks and the colour space.
    const int header = bits == 32 ? 14 + 108 : 14 + 40;
    Bytes b{'B', 'M'};
    // The total file size: 54 + 16 * 3 = 102 bytes at 24 bits.
    put32(b, header + stride * kH);
    put32(b, 0);
    put32(b, header);
    // The info header size (40 or 108) tells the reader which header version follows.
    put32(b, header - 14);
    put32(b, kW);
    put32(b, kH);
    put16(b, 1);
    put16(b, bits);
    put32(b, bits == 32 ? 3 : 0);  // BI_BITFIELDS for 32 bits
    put32(b, stride * kH);
    put32(b, 2835), put32(b, 2835), put32(b, 0), put32(b, 0);
    if (bits == 32) {
        // Red, green, blue and alpha masks, in that order, matching the B, G, R, A bytes written
        // per pixel below.
        put32(b, 0x00FF0000), put32(b, 0x0000FF00), put32(b, 0x000000FF), put32(b, 0xFF000000);
        put32(b, 0x57696E20);  // colour space "Win "
        // Twelve zero words, the colour endpoints and the gamma values, bring the info header to
        // 108 bytes.
        for (int i = 0; i < 12; ++i) put32(b, 0);
    }
    // BMP stores the bottom row first, so y counts down.
    for (int y = kH - 1; y >= 0; --y) {
        size_t start = b.size();
        for (int x = 0; x < kW; ++x) {
            const uint32_t p = testPixel(x, y);
            b.push_back(chan(p, 0)), b.push_back(chan(p, 8)), b.push_back(chan(p, 16));
            if (bits == 32) b.push_back(chan(p, 24));
        }
        while (b.size() - start < static_cast<size_t>(stride)) b.push_back(0);
    }
    return b;
}

// TGA true colour: 24 bits uncompressed bottom-up, or 32 bits run-length coded top-down.
Bytes writeTga(bool rle) {
    // The header is 12 bytes: image type 10 for run-length true colour or 2 for plain, and zeros
    // for the ID, colour map and origin fields. Width and height follow at offsets 12 and 14, the
    // bytes the size tests overwrite.
    const int bits = rle ? 32 : 24;
    Bytes b{0, 0, static_cast<uint8_t>(rle ? 10 : 2), 0, 0, 0, 0, 0, 0, 0, 0, 0};
    put16(b, kW);
    put16(b, kH);
    b.push_back(static_cast<uint8_t>(bits));
    b.push_back(rle ? 0x28 : 0x00);  // top-left origin (bit 5) and 8 alpha bits for the RLE one
    for (int row = 0; row < kH; ++row) {
        // The run-length file is top-down, as its descriptor bit says; the plain one is bottom-up.
        const int y = rle ? row : kH - 1 - row;
        int x = 0;
        if (rle) {
            // A run of the first pixel repeated once, then a raw packet for the rest, so both
            // packet kinds appear: the image's first two pixels are made equal by the test.
            b.push_back(0x80 | 1);
            const uint32_t p = testPixel(0, y);
            b.push_back(chan(p, 0)), b.push_back(chan(p, 8)), b.push_back(chan(p, 16)),
                b.push_back(chan(p, 24));
            x = 2;
            // TGA packet counts are one less than the pixels they cover: the run header 0x80 | 1
            // gives two pixels, and this raw header of 2 gives the three pixels still left in the
            // row.
            b.push_back(static_cast<uint8_t>(kW - 2 - 1));
        }
        for (; x < kW; ++x) {
            const uint32_t p = testPixel(x, y);
            b.push_back(chan(p, 0)), b.push_back(chan(p, 8)), b.push_back(chan(p, 16));
            if (bits == 32) b.push_back(chan(p, 24));
        }
    }
    return b;
}

// Writes the bytes through the runtime's own stream to a file in the folder and returns its path
// for `loadPixmap`.
std::string save(const TempFolder& folder, const std::string& name, const Bytes& bytes) {
    const std::string path = folder.file(name);
    auto out = rt::writeStream(path);
    out->writeBytes(bytes.data(), bytes.size());
    out->close();
    return path;
}

// ---- loading --------------------------------------------------------------------------------

struct LoadCase {
    const char* name;
    std::function<Bytes()> write;
    // The format the decoder is expected to choose for this file.
    rt::PixelFormat format;
    bool alpha;           // the file keeps the test alpha
    bool grey;            // stored as grey (the red channel)
    int tolerance;        // lossy formats
    bool firstPairEqual;  // the RLE TGA repeats pixel 0 at x = 1
};

// Alpha is expected only from the formats that store it. The tolerances allow JPEG's loss: 6 steps
// in colour, 3 in grey.
const LoadCase kLoadCases[] = {
    {"png_rgb.png", [] { return writePng(PNG_COLOR_TYPE_RGB); }, rt::PixelFormat::RGB888, false,
     false, 0, false},
    {"png_rgba.png", [] { return writePng(PNG_COLOR_TYPE_RGB_ALPHA); }, rt::PixelFormat::RGBA8888,
     true, false, 0, false},
    {"png_grey.png", [] { return writePng(PNG_COLOR_TYPE_GRAY); }, rt::PixelFormat::I8, false, true,
     0, false},
    {"png_grey_alpha.png", [] { return writePng(PNG_COLOR_TYPE_GRAY_ALPHA); },
     rt::PixelFormat::RGBA8888, true, true, 0, false},
    {"jpeg_rgb.jpg", [] { return writeJpeg(false); }, rt::PixelFormat::RGB888, false, false, 6,
     false},
    {"jpeg_grey.jpg", [] { return writeJpeg(true); }, rt::PixelFormat::I8, false, true, 3, false},
    {"bmp24.bmp", [] { return writeBmp(24); }, rt::PixelFormat::RGB888, false, false, 0, false},
    {"bmp32.bmp", [] { return writeBmp(32); }, rt::PixelFormat::RGBA8888, true, false, 0, false},
    {"tga24.tga", [] { return writeTga(false); }, rt::PixelFormat::RGB888, false, false, 0, false},
    {"tga32rle.tga", [] { return writeTga(true); }, rt::PixelFormat::RGBA8888, true, false, 0,
     true},
};

TEST(PixmapLoad, RoundTripsEveryFormat) {
    TempFolder folder;
    for (const LoadCase& c : kLoadCases) {
        SCOPED_TRACE(c.name);
        auto pixmap = rt::loadPixmap(save(folder, c.name, c.write()));
        ASSERT_TRUE(pixmap);
        EXPECT_EQ(pixmap->width(), kW);
        EXPECT_EQ(pixmap->height(), kH);
        EXPECT_EQ(pixmap->format(), c.format);
        // Each row's pitch is expected to be a multiple of 4 bytes whatever the width.
        EXPECT_EQ(pixmap->pitch() % 4, 0);
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                // The run packet in the run-length TGA repeats pixel 0 at x = 1, so that pixel is
                // expected to equal pixel 0.
                const uint32_t want = testPixel(c.firstPairEqual && x == 1 ? 0 : x, y);
                const uint32_t got = pixmap->readPixel(x, y);
                const int shifts[3] = {16, 8, 0};
                for (int s : shifts) {
                    // A grey decode gives the stored red value in all three channels.
                    const int expected = c.grey ? chan(want, 16) : chan(want, s);
                    EXPECT_NEAR(chan(got, s), expected, c.tolerance)
                        << x << "," << y << " shift " << s;
                }
                // Formats without alpha are expected to read back fully opaque.
                EXPECT_EQ(chan(got, 24), c.alpha ? chan(want, 24) : 255) << x << "," << y;
            }
        }
    }
}

TEST(PixmapLoad, PaletteWithTransparentEntryGivesRgba) {
    const Bytes png = writePng(PNG_COLOR_TYPE_PALETTE);
    auto pixmap = rt::decodePixmap(png.data(), png.size());
    ASSERT_TRUE(pixmap);
    EXPECT_EQ(pixmap->format(), rt::PixelFormat::RGBA8888);
    // Index 0 has alpha 0 but keeps its colour bits.
    EXPECT_EQ(pixmap->readPixel(0, 0), testPixel(0, 0) & 0x00FFFFFF);  // entry 0 transparent
    // Pixel (2, 1) is index 7, which has no tRNS entry and is therefore opaque.
    EXPECT_EQ(pixmap->readPixel(2, 1), testPixel(2, 1) | 0xFF000000);
}

// Every truncation of every format, a damaged byte in the PNG data, and files that are no
// image at all give Null and never crash (the test build runs under the address sanitizer).
TEST(PixmapLoad, TruncatedAndCorruptFilesGiveNull) {
    for (const LoadCase& c : kLoadCases) {
        SCOPED_TRACE(c.name);
        const Bytes whole = c.write();
        // Every prefix from 0 bytes up to one short of the whole file is tried.
        for (size_t cut = 0; cut < whole.size(); ++cut) {
            // The heap copy of exactly `cut` bytes lets the sanitizer catch a read past the end.
            Bytes part(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(cut));
            EXPECT_FALSE(rt::decodePixmap(part.data(), part.size())) << "cut at " << cut;
        }
    }
    Bytes png = writePng(PNG_COLOR_TYPE_RGB);
    png[png.size() / 2] ^= 0x5A;  // inside the compressed data: its checksum no longer matches
    EXPECT_FALSE(rt::decodePixmap(png.data(), png.size()));

    const std::string garbage = "this is plainly no image, though it is long enough to be read";
    EXPECT_FALSE(
        rt::decodePixmap(reinterpret_cast<const uint8_t*>(garbage.data()), garbage.size()));
    EXPECT_FALSE(rt::decodePixmap(nullptr, 0));
    Bytes hugeBmp = writeBmp(24);
    // The width field starts at offset 18 and is little-endian; its low three bytes set to 0xFF
    // give 16 777 215 pixels.
    hugeBmp[18] = 0xFF, hugeBmp[19] = 0xFF, hugeBmp[20] = 0xFF;  // width 16 M pixels
    EXPECT_FALSE(rt::decodePixmap(hugeBmp.data(), hugeBmp.size()));
    Bytes hugeTga = writeTga(false);
    // Width and height are the little-endian words at offsets 12 and 14; 0x4000 is 16384.
    hugeTga[12] = 0x00, hugeTga[13] = 0x40, hugeTga[14] = 0x00,
    hugeTga[15] = 0x40;  // 16384 x 16384
    EXPECT_FALSE(rt::decodePixmap(hugeTga.data(), hugeTga.size()));

    TempFolder folder;
    EXPECT_FALSE(rt::loadPixmap(folder.file("missing.png")));
}

// ---- hostile headers -------------------------------------------------------------------------

uint32_t crc32Of(const uint8_t* bytes, size_t count) {
    // The table-driven CRC-32 that PNG chunks carry: 0u - (c & 1u) is all ones when the low bit is
    // set, so the polynomial is applied without a branch.
    static const std::vector<uint32_t> table = [] {
        std::vector<uint32_t> entries(256);
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int bit = 0; bit < 8; ++bit) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
            entries[n] = c;
        }
        return entries;
    }();
    // The register starts at all ones and is inverted at the end, as PNG's CRC requires.
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < count; ++i) crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}
// PNG stores its integers big-endian.
void putBig32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}
// A PNG chunk whose length field says `length` (its data's size unless given).
Bytes pngChunk(const char* type, const std::string& data, int64_t length = -1) {
    // A chunk is laid out as a 4-byte length, a 4-byte type, the data and a 4-byte CRC.
    Bytes b(4);
    putBig32(b, 0, static_cast<uint32_t>(length < 0 ? static_cast<int64_t>(data.size()) : length));
    b.insert(b.end(), type, type + 4);
    b.insert(b.end(), data.begin(), data.end());
    b.resize(b.size() + 4);
    // The CRC covers the type and the data but not the length, so it starts at offset 4 and spans
    // all but 8 bytes.
    putBig32(b, b.size() - 4, crc32Of(b.data() + 4, b.size() - 8));
    return b;
}
// 8 signature bytes plus the IHDR chunk's 4 + 4 + 13 + 4 = 25.
constexpr size_t kAfterIhdr = 8 + 25;  // the signature and the IHDR chunk
Bytes withChunkAfterIhdr(Bytes png, const Bytes& chunk) {
    png.insert(png.begin() + kAfterIhdr, chunk.begin(), chunk.end());
    return png;
}
// IHDR's width and height sit at offsets 16 and 20. Its CRC, at offset 29, is recomputed over the
// 17 bytes from its type at offset 12, so the new size passes the checksum.
Bytes withPngSize(Bytes png, uint32_t width, uint32_t height) {
    putBig32(png, 16, width);
    putBig32(png, 20, height);
    putBig32(png, 29, crc32Of(png.data() + 12, 17));
    return png;
}
// The JPEG with its frame header's size changed, and comment segments after its start marker to
// make the file at least `atLeast` bytes long.
Bytes withJpegSize(Bytes jpeg, uint16_t width, uint16_t height, size_t atLeast = 0) {
    // The walk starts after the two-byte start-of-image marker. Each segment's length counts its
    // own two length bytes but not the marker, so the next one begins at at + 2 + length. Stopping
    // at at + 9 keeps the size bytes inside the file.
    for (size_t at = 2; at + 9 < jpeg.size(); at += 2 + (jpeg[at + 2] << 8 | jpeg[at + 3])) {
        // C0, C2 and C9 are the frame headers of baseline, progressive and arithmetic-coded
        // sequential JPEG, the three kinds `writeJpeg` produces.
        if (jpeg[at + 1] == 0xC0 || jpeg[at + 1] == 0xC2 || jpeg[at + 1] == 0xC9) {
            // After the marker and the length come one precision byte, then height and width as
            // big-endian 16-bit values at offsets 5 to 8.
            jpeg[at + 5] = height >> 8, jpeg[at + 6] = height & 0xFF;
            jpeg[at + 7] = width >> 8, jpeg[at + 8] = width & 0xFF;
            break;
        }
    }
    while (jpeg.size() < atLeast) {
        Bytes comment{0xFF, 0xFE, 0x40, 0x02};  // 16384 bytes of comment
        comment.resize(2 + 0x4002, 'c');
        // The comments go straight after the start marker, where a decoder reads past them to the
        // frame header.
        jpeg.insert(jpeg.begin() + 2, comment.begin(), comment.end());
    }
    return jpeg;
}

// Sizes a header announces are not taken on trust: a file whose data could never hold what its
// header claims is refused before the claim is allocated, within a budget far below it, and
// quickly (the first case took seconds and 800 MB before).
TEST(PixmapLoad, HeadersClaimingMoreThanTheirDataAreRefusedWithinBudget) {
    // 16 MB is far below what any of these headers claims.
    constexpr size_t kBudget = 16 * 1024 * 1024;
    Bytes announcingText =
        withChunkAfterIhdr(writePng(PNG_COLOR_TYPE_RGB), pngChunk("tEXt", "Comment", 0x30000000));
    // The file keeps the chunk's 8-byte head, the 7 bytes of "Comment" and 20 more, then ends.
    announcingText.resize(kAfterIhdr + 8 + 7 + 20);  // the file ends soon after
    Bytes bmp = writeBmp(24);
    // The low 16-bit halves of the width and height fields become 0x2000, 8192 each, while the
    // data is still 5 x 3 pixels' 48 bytes.
    bmp[18] = 0x00, bmp[19] = 0x20, bmp[22] = 0x00, bmp[23] = 0x20;  // 8192 x 8192
    Bytes tga = writeTga(true);
    // Width and height become 0x2000 in the run-length TGA, whose packets still cover only 15
    // pixels.
    tga[12] = 0x00, tga[13] = 0x20, tga[14] = 0x00, tga[15] = 0x20;  // 8192 x 8192
    const struct {
        const char* what;
        Bytes file;
    } cases[] = {
        {"PNG text chunk announcing 805 MB", announcingText},
        {"PNG of 16384 x 4096 pixels from 5 x 3 pixels' data",
         withPngSize(writePng(PNG_COLOR_TYPE_RGB_ALPHA), 16384, 4096)},
        {"JPEG of 16384 x 4096 pixels from 5 x 3 pixels' data",
         withJpegSize(writeJpeg(false), 16384, 4096)},
        // Arithmetic coding could hold them in so few bytes, but only for a single colour.
        {"arithmetic-coded JPEG of 16384 x 4096 pixels from 5 x 3 pixels' data",
         withJpegSize(writeJpeg(false, false, true), 16384, 4096)},
        // Long enough to hold its pixels, but decoding it would keep 384 MB of coefficients.
        {"progressive JPEG of 16384 x 4096 pixels",
         withJpegSize(writeJpeg(false, true), 16384, 4096, 9000)},
        {"BMP of 8192 x 8192 pixels", bmp},
        {"TGA of 8192 x 8192 pixels", tga},
    };
    for (const auto& c : cases) {
        testing_support::AllocationWatch watch;
        EXPECT_FALSE(rt::decodePixmap(c.file.data(), c.file.size())) << c.what;
        // The peak is checked only where the build provides the allocation hooks; elsewhere the
        // decode still has to give null.
        if (watch.available()) {
            EXPECT_LT(watch.peak(), kBudget) << c.what;
        }
    }
}

// The bounds leave files alone that hold what they claim: ancillary chunks the file really
// holds and bytes after the end change nothing in what a PNG decodes to (and text the decoder
// has no use for is not read into memory, however long), and progressive and arithmetic-coded
// JPEGs decode.
TEST(PixmapLoad, FilesThatHoldWhatTheyClaimStillDecode) {
    const Bytes plain = writePng(PNG_COLOR_TYPE_RGB);
    Bytes decorated = withChunkAfterIhdr(
        plain, pngChunk("tEXt", "Comment" + std::string(1, '\0') + std::string(2000000, 'x')));
    decorated =
        withChunkAfterIhdr(decorated, pngChunk("iTXt", "Title" + std::string(5, '\0') + "t"));
    // A lowercase first letter marks "zzZz" as ancillary, so a decoder may skip it. Each insert
    // goes straight after IHDR, so the final order is zzZz, iTXt, tEXt.
    decorated = withChunkAfterIhdr(decorated, pngChunk("zzZz", std::string(5000, 'z')));
    decorated.insert(decorated.end(), {'t', 'r', 'a', 'i', 'l'});
    Bytes progressive = writeJpeg(false, true);
    Bytes arithmetic = writeJpeg(false, false, true);
    auto want = rt::decodePixmap(plain.data(), plain.size());
    // The watch starts after the plain decode, so the peak covers only the decorated file. A limit
    // of 1 MB against 2 MB of text shows the text is not held in memory.
    testing_support::AllocationWatch watch;
    auto got = rt::decodePixmap(decorated.data(), decorated.size());
    if (watch.available()) {
        EXPECT_LT(watch.peak(), 1024u * 1024);
    }
    ASSERT_TRUE(want && got);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) EXPECT_EQ(got->readPixel(x, y), want->readPixel(x, y));
    EXPECT_TRUE(rt::decodePixmap(progressive.data(), progressive.size()));
    EXPECT_TRUE(rt::decodePixmap(arithmetic.data(), arithmetic.size()));
}

// Damaged bytes anywhere in a file: the decoders return Null or a well-formed pixmap, never
// read or write out of bounds (the test build runs under the address sanitizer).
TEST(PixmapLoad, RandomlyDamagedFilesNeverCrash) {
    // A fixed seed makes every run damage the same bytes, so a failure can be repeated.
    std::mt19937 random(20261214);
    for (const LoadCase& c : kLoadCases) {
        SCOPED_TRACE(c.name);
        const Bytes whole = c.write();
        for (int trial = 0; trial < 300; ++trial) {
            Bytes damaged = whole;
            // One to four random bytes per trial are overwritten with random values.
            const int changes = 1 + static_cast<int>(random() % 4);
            for (int k = 0; k < changes; ++k)
                damaged[random() % damaged.size()] = static_cast<uint8_t>(random());
            auto pixmap = rt::decodePixmap(damaged.data(), damaged.size());
            if (!pixmap) continue;
            EXPECT_GE(pixmap->width(), 1);
            EXPECT_GE(pixmap->height(), 1);
            EXPECT_LE(int64_t{pixmap->width()} * pixmap->height(), rt::kMaxPixmapPixels);
            // Every pixel can be read.
            uint32_t sum = 0;
            // Every pixel is read so that a buffer smaller than the reported size shows up under
            // the sanitizer.
            for (int y = 0; y < pixmap->height(); ++y)
                for (int x = 0; x < pixmap->width(); ++x) sum += pixmap->readPixel(x, y);
            (void)sum;
        }
    }
}

TEST(PixmapLoad, FromStreamAtItsPosition) {
    const Bytes png = writePng(PNG_COLOR_TYPE_RGB);
    // The PNG starts 3 bytes into the bank; after the seek, `loadPixmap` is expected to read from
    // the stream's current position and not from its start.
    auto bank = std::make_shared<rt::Bank>(3 + png.size());
    std::memcpy(bank->data() + 3, png.data(), png.size());
    rt::BankStream stream(bank);
    stream.seek(3);
    auto pixmap = rt::loadPixmap(stream);
    ASSERT_TRUE(pixmap);
    // An RGB PNG has no alpha, so the pixel reads back opaque.
    EXPECT_EQ(pixmap->readPixel(4, 2), testPixel(4, 2) | 0xFF000000);
}

TEST(PixmapSave, PngRoundTripOfEveryFormat) {
    TempFolder folder;
    const rt::PixelFormat formats[] = {rt::PixelFormat::A8,       rt::PixelFormat::I8,
                                       rt::PixelFormat::RGB888,   rt::PixelFormat::BGR888,
                                       rt::PixelFormat::RGBA8888, rt::PixelFormat::BGRA8888};
    for (rt::PixelFormat format : formats) {
        SCOPED_TRACE(static_cast<int>(format));
        auto source = rt::Pixmap::create(kW, kH, format, 1);
        ASSERT_TRUE(source);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) source->writePixel(x, y, testPixel(x, y));
        const std::string path = folder.file("saved.png");
        // Each loaded pixel is compared with the source's own reading, since a format such as A8
        // or I8 keeps only part of the test colour.
        ASSERT_TRUE(rt::savePixmapPng(*source, path));
        auto loaded = rt::loadPixmap(path);
        ASSERT_TRUE(loaded);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                EXPECT_EQ(loaded->readPixel(x, y), source->readPixel(x, y)) << x << "," << y;
    }
    auto pixmap = rt::Pixmap::create(2, 2, rt::PixelFormat::RGB888);
    // Saving into a folder that does not exist reports failure.
    EXPECT_FALSE(rt::savePixmapPng(*pixmap, folder.file("no/such/folder/x.png")));
}

// ---- pixmap operations ----------------------------------------------------------------------

TEST(Pixmap, CreateRefusesBadSizes) {
    EXPECT_FALSE(rt::Pixmap::create(0, 5, rt::PixelFormat::RGB888));
    EXPECT_FALSE(rt::Pixmap::create(5, -1, rt::PixelFormat::RGB888));
    EXPECT_FALSE(rt::Pixmap::create(rt::kMaxPixmapSide + 1, 1, rt::PixelFormat::A8));
    // A square with kMaxPixmapSide on each side is refused as well, so each side being within its
    // limit does not make a size acceptable.
    EXPECT_FALSE(rt::Pixmap::create(rt::kMaxPixmapSide, rt::kMaxPixmapSide, rt::PixelFormat::A8));
    EXPECT_FALSE(rt::Pixmap::create(4, 4, rt::PixelFormat::A8, 3));
    // With 4 as the last argument, a 3-pixel RGB888 row of 9 bytes gets a pitch of 12; a value of
    // 3 is refused above.
    auto p = rt::Pixmap::create(3, 2, rt::PixelFormat::RGB888, 4);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->pitch(), 12);
    // A new RGB888 pixmap reads as black with full alpha, since the format has no alpha of its
    // own.
    EXPECT_EQ(p->readPixel(2, 1), 0xFF000000u);
}

TEST(Pixmap, ConversionsBetweenFormats) {
    struct Case {
        rt::PixelFormat from, to;
        // `in` is written with `clear` in the source format and `out` is read back from the
        // converted one. Channels the target lacks read as 0xFF, as with A8 to RGBA8888 giving
        // white with the alpha kept.
        uint32_t in, out;
    } cases[] = {
        {rt::PixelFormat::RGB888, rt::PixelFormat::RGBA8888, 0x12345678, 0xFF345678},
        {rt::PixelFormat::RGBA8888, rt::PixelFormat::BGRA8888, 0x12345678, 0x12345678},
        {rt::PixelFormat::BGR888, rt::PixelFormat::RGB888, 0x00A0B0C0, 0xFFA0B0C0},
        {rt::PixelFormat::RGB888, rt::PixelFormat::I8, 0x00102030, 0xFF202020},  // (16+32+48)/3
        {rt::PixelFormat::I8, rt::PixelFormat::RGBA8888, 0x00777777, 0xFF777777},
        {rt::PixelFormat::A8, rt::PixelFormat::RGBA8888, 0x80000000, 0x80FFFFFF},
        {rt::PixelFormat::RGBA8888, rt::PixelFormat::A8, 0x40123456, 0x40FFFFFF},
        {rt::PixelFormat::RGBA8888, rt::PixelFormat::RGB888, 0x00123456, 0xFF123456},
    };
    for (const Case& c : cases) {
        auto source = rt::Pixmap::create(3, 2, c.from);
        source->clear(c.in);
        auto converted = rt::convertPixmap(*source, c.to);
        ASSERT_TRUE(converted);
        EXPECT_EQ(converted->format(), c.to);
        EXPECT_EQ(converted->readPixel(2, 1), c.out) << std::hex << c.in;
        // The raw bytes are in the format's order.
        if (c.to == rt::PixelFormat::BGRA8888) {
            // BGRA8888 keeps its bytes in memory as B, G, R, A: 0x78, 0x56, 0x34, 0x12 for
            // 0x12345678.
            const uint8_t* p = converted->pixels();
            EXPECT_EQ(p[0], 0x78);
            EXPECT_EQ(p[2], 0x34);
            EXPECT_EQ(p[3], 0x12);
        }
    }
}

TEST(Pixmap, WindowSharesPixelsAndPitch) {
    auto image = rt::Pixmap::create(8, 4, rt::PixelFormat::RGBA8888);
    // The window's origin is at (2, 1) in the image and it is 3 x 2 pixels.
    auto window = image->window(2, 1, 3, 2);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->pitch(), image->pitch());
    window->writePixel(0, 0, 0xFF112233);
    // The window's (0, 0) is the image's (2, 1), and writes through either one show in the other.
    EXPECT_EQ(image->readPixel(2, 1), 0xFF112233u);
    image->writePixel(4, 2, 0x01020304);
    EXPECT_EQ(window->readPixel(2, 1), 0x01020304u);
    // 6 + 3 is past the image's 8 columns, so this window is refused.
    EXPECT_FALSE(image->window(6, 0, 3, 1));
    EXPECT_FALSE(image->window(0, 0, 0, 1));
    EXPECT_FALSE(image->window(-1, 0, 2, 2));
    // Operations on a window read only the window.
    auto copy = window->copy();
    EXPECT_EQ(copy->width(), 3);
    EXPECT_EQ(copy->readPixel(0, 0), 0xFF112233u);
    // Resizing the window to its own size reproduces its pixels, including (2, 1), which is the
    // image's (4, 2).
    auto resized = rt::resizePixmap(*window, 3, 2);
    EXPECT_EQ(resized->readPixel(2, 1), 0x01020304u);
}

TEST(Pixmap, BilinearResize) {
    auto row = rt::Pixmap::create(4, 1, rt::PixelFormat::I8);
    const uint8_t values[4] = {0, 100, 200, 255};
    std::memcpy(row->pixels(), values, 4);
    // Halving averages each pair: (0 + 100) / 2 = 50, and (200 + 255) / 2 = 227.5, which rounds to
    // 228.
    auto half = rt::resizePixmap(*row, 2, 1);
    EXPECT_EQ(half->pixels()[0], 50);
    EXPECT_EQ(half->pixels()[1], 228);  // (200 + 255) / 2 rounded

    auto pair = rt::Pixmap::create(2, 1, rt::PixelFormat::I8);
    pair->pixels()[0] = 0, pair->pixels()[1] = 255;
    auto doubled = rt::resizePixmap(*pair, 4, 1);
    // Coordinates beyond the edge clamp: -0.25 reads 0 and 1.25 reads 255, while 0.25 gives 63.75,
    // rounded to 64, and 0.75 gives 191.25, rounded to 191.
    const uint8_t expect[4] = {0, 64, 191, 255};  // centres at -0.25, 0.25, 0.75, 1.25
    for (int i = 0; i < 4; ++i) EXPECT_EQ(doubled->pixels()[i], expect[i]) << i;

    // 2 x 2 to 1 x 1 averages all four in every channel; to 3 x 3 keeps the corners.
    auto square = rt::Pixmap::create(2, 2, rt::PixelFormat::RGBA8888);
    square->writePixel(0, 0, 0xFF000000);
    square->writePixel(1, 0, 0xFF0000FF);
    square->writePixel(0, 1, 0x0000FF00);
    square->writePixel(1, 1, 0x00FF0000);
    // Each channel is the mean of the four pixels. Alpha (255 + 255 + 0 + 0) / 4 = 127.5 rounds to
    // 0x80, and red, green and blue each have one 0xFF among four, 63.75, which rounds to 0x40.
    EXPECT_EQ(rt::resizePixmap(*square, 1, 1)->readPixel(0, 0), 0x80404040u);
    auto three = rt::resizePixmap(*square, 3, 3);
    // Corner centres map to -1/6 and 7/6, which clamp to the source corners and copy them exactly.
    EXPECT_EQ(three->readPixel(0, 0), 0xFF000000u);
    EXPECT_EQ(three->readPixel(2, 2), 0x00FF0000u);
    EXPECT_EQ(three->readPixel(1, 1), 0x80404040u);

    // Same size copies exactly; a constant image stays constant at any size.
    auto image = rt::Pixmap::create(kW, kH, rt::PixelFormat::RGBA8888);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) image->writePixel(x, y, testPixel(x, y));
    auto same = rt::resizePixmap(*image, kW, kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) EXPECT_EQ(same->readPixel(x, y), testPixel(x, y));
    auto flat = rt::Pixmap::create(3, 5, rt::PixelFormat::RGB888);
    flat->clear(0xFF336699);
    // Sizes include shrinking to a single pixel, enlarging to 64 x 64 and changing the aspect
    // ratio both ways.
    for (auto [w, h] : {std::pair{1, 1}, {7, 2}, {64, 64}, {2, 9}}) {
        auto r = rt::resizePixmap(*flat, w, h);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->readPixel(w - 1, h - 1), 0xFF336699u);
        EXPECT_EQ(r->readPixel(w / 2, h / 2), 0xFF336699u);
    }
    // A zero width is refused.
    EXPECT_FALSE(rt::resizePixmap(*flat, 0, 4));
}

TEST(Pixmap, MaskMakesTheMaskColourTransparentAndTheRestOpaque) {
    auto image = rt::Pixmap::create(3, 1, rt::PixelFormat::RGB888);
    image->writePixel(0, 0, 0xFF000000);  // black
    image->writePixel(1, 0, 0xFF000001);  // almost black
    image->writePixel(2, 0, 0xFFFFFFFF);
    auto masked = rt::maskPixmap(*image, 0, 0, 0);
    ASSERT_TRUE(masked);
    EXPECT_EQ(masked->format(), rt::PixelFormat::RGBA8888);
    EXPECT_EQ(masked->readPixel(0, 0), 0x00000000u);
    // Only an exact match is made transparent: one step off in blue stays opaque.
    EXPECT_EQ(masked->readPixel(1, 0), 0xFF000001u);
    EXPECT_EQ(masked->readPixel(2, 0), 0xFFFFFFFFu);
    // A source with its own alpha: the mask decides alone.
    auto rgba = rt::Pixmap::create(2, 1, rt::PixelFormat::RGBA8888);
    rgba->writePixel(0, 0, 0x10FF00FF);
    rgba->writePixel(1, 0, 0x10FF00FE);
    // The matching pixel gets alpha 0 with its colour kept, and the other pixel becomes fully
    // opaque whatever its own alpha of 0x10.
    auto byMagenta = rt::maskPixmap(*rgba, 255, 0, 255);
    EXPECT_EQ(byMagenta->readPixel(0, 0), 0x00FF00FFu);
    EXPECT_EQ(byMagenta->readPixel(1, 0), 0xFFFF00FEu);
}

}  // namespace
