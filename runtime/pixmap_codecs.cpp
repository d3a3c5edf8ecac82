// Image decoders and the PNG writer behind runtime/pixmap.h: PNG through libpng, JPEG through
// libjpeg, BMP and TGA through stb_image.
//
// libpng and libjpeg report errors by longjmp. Each decoder keeps everything that owns memory
// (the pixmap, row tables) in a job record that lives in the caller's frame, and the function
// that calls setjmp holds no object with a destructor, so a longjmp skips no destructor.

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>

#include "runtime/bank.h"
#include "runtime/pixmap.h"
#include "runtime/stream.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS 16384
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace rt {

namespace {

// ---- PNG ------------------------------------------------------------------------------------

struct PngJob {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t pos = 0;
    uint64_t idatBytes = 0;  // the compressed image data in the file, all IDAT chunks together
    std::shared_ptr<Pixmap> pixmap;
    std::vector<png_bytep> rows;
};

void pngRead(png_structp png, png_bytep out, size_t count) {
    auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
    if (count > job->size - job->pos) png_error(png, "truncated");
    std::memcpy(out, job->data + job->pos, count);
    job->pos += count;
}

// Ancillary chunks kept at most: their size and their number.
constexpr png_alloc_size_t kMaxPngChunkBytes = 8 * 1024 * 1024;
constexpr png_uint_32 kMaxPngAncillaryChunks = 1000;
// Deflate gives at most 1032 bytes for one byte of compressed data (a 258-byte copy costs at
// least two bits).
constexpr uint64_t kMaxInflateRatio = 1032;

uint32_t bigEndian32(const uint8_t* bytes) {
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
           bytes[3];
}

// Walks the chunks after the signature up to IEND without reading them: true when every chunk
// (length, type, data, checksum) lies inside the data, with the IDAT lengths summed. libpng
// allocates and clears the length a chunk announces before reading its data, and a chunk over
// the size limit above only draws a warning when it is ancillary: a few bytes announcing a
// chunk of hundreds of megabytes would cost that memory and the time to clear it before the
// read past the end refused the file. Such a file could never be decoded, so it is refused here.
bool pngChunksFit(PngJob& job) {
    size_t pos = 8;
    job.idatBytes = 0;
    for (;;) {
        if (job.size - pos < 12) return false;
        const uint32_t length = bigEndian32(job.data + pos);
        if (length > job.size - pos - 12) return false;
        const uint8_t* type = job.data + pos + 4;
        if (std::memcmp(type, "IDAT", 4) == 0) job.idatBytes += length;
        pos += 12 + size_t{length};
        if (std::memcmp(type, "IEND", 4) == 0) return true;
    }
}

void pngError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void pngWarning(png_structp, png_const_charp) {}

bool runPngDecode(png_structp png, png_infop info, PngJob& job) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, &job, pngRead);
    png_set_user_limits(png, kMaxPixmapSide, kMaxPixmapSide);
    // Text, profiles and the other ancillary chunks that libpng knows would be read whole into
    // memory before the pixels, whatever their size (one over the size limit only draws a
    // warning); none of them changes the pixels as they are decoded here, so they are passed
    // over unread, as unknown chunks are. Only tRNS is kept.
    static const png_byte kUnusedChunks[] =
        "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0pHYs\0sBIT\0sCAL\0sPLT\0sRGB\0"
        "tEXt\0tIME\0zTXt";
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kUnusedChunks,
                                static_cast<int>(sizeof kUnusedChunks / 5));
    png_set_chunk_malloc_max(png, kMaxPngChunkBytes);
    png_set_chunk_cache_max(png, kMaxPngAncillaryChunks);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    // The image's packed pixels (without filter bytes) must fit in what its compressed data can
    // give: a header claiming more than that would have its pixmap allocated for nothing.
    const uint64_t packedBytes =
        uint64_t{width} * height * png_get_bit_depth(png, info) * png_get_channels(png, info) / 8;
    if (packedBytes > kMaxInflateRatio * job.idatBytes) return false;
    const int colorType = png_get_color_type(png, info);
    const bool transparentEntry = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    png_set_strip_16(png);
    png_set_packing(png);
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && !transparentEntry) png_set_expand_gray_1_2_4_to_8(png);
    if (transparentEntry) png_set_tRNS_to_alpha(png);
    // Grey with alpha has no format of its own here: it becomes RGBA.
    if ((colorType & PNG_COLOR_MASK_COLOR) == 0 &&
        ((colorType & PNG_COLOR_MASK_ALPHA) != 0 || transparentEntry))
        png_set_gray_to_rgb(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    PixelFormat format;
    switch (png_get_channels(png, info)) {
        case 1:
            format = PixelFormat::I8;
            break;
        case 3:
            format = PixelFormat::RGB888;
            break;
        case 4:
            format = PixelFormat::RGBA8888;
            break;
        default:
            return false;
    }
    if (png_get_rowbytes(png, info) !=
        static_cast<size_t>(width) * static_cast<size_t>(bytesPerPixel(format)))
        return false;
    job.pixmap = Pixmap::create(static_cast<int>(width), static_cast<int>(height), format);
    if (!job.pixmap) return false;
    job.rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) job.rows[y] = job.pixmap->row(static_cast<int>(y));
    png_read_image(png, job.rows.data());
    png_read_end(png, nullptr);
    return true;
}

std::shared_ptr<Pixmap> decodePng(const uint8_t* data, size_t size) {
    PngJob job;
    job.data = data;
    job.size = size;
    if (!pngChunksFit(job)) return nullptr;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (!png) return nullptr;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return nullptr;
    }
    const bool ok = runPngDecode(png, info, job);
    png_destroy_read_struct(&png, &info, nullptr);
    return ok ? job.pixmap : nullptr;
}

// ---- JPEG -----------------------------------------------------------------------------------

struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void jpegErrorExit(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

// Warnings mean damaged data (a truncated file, a corrupt segment): the image is refused
// rather than shown with invented pixels. Trace messages (level > 0) are ignored.
void jpegMessage(j_common_ptr info, int level) {
    if (level < 0) std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

// What libjpeg may allocate for its own work while decoding (a progressive image keeps every
// coefficient of the image, two bytes a sample): a file that needs more is refused.
constexpr long kMaxJpegWorkBytes = 256L * 1024 * 1024;
// Huffman-coded data spends at least one bit on every 8 x 8 block of a component it covers, and a
// block of the least finely sampled component covers at most 32 x 32 pixels (sampling factors
// go up to 4): so a byte of the file holds at most 8192 pixels. Arithmetic coding has no such
// floor (a single-colour image of 16384 x 4096 pixels takes a few hundred bytes), so the same
// bound is a choice there: an arithmetic-coded image flatter than that is refused too, since a
// few bytes would otherwise cost the allocation and seconds of decoding of the largest image.
constexpr int64_t kMaxJpegPixelsPerByte = 8192;

struct JpegJob {
    std::shared_ptr<Pixmap> pixmap;
    std::vector<uint8_t> cmykRow;
};

bool runJpegDecode(jpeg_decompress_struct& info, JpegError& error, const uint8_t* data, size_t size,
                   JpegJob& job) {
    if (setjmp(error.jump)) return false;
    jpeg_create_decompress(&info);
    info.mem->max_memory_to_use = kMaxJpegWorkBytes;
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    if (cmyk)
        info.out_color_space = JCS_CMYK;
    else if (info.jpeg_color_space != JCS_GRAYSCALE)
        info.out_color_space = JCS_RGB;
    if (info.image_width > static_cast<JDIMENSION>(kMaxPixmapSide) ||
        info.image_height > static_cast<JDIMENSION>(kMaxPixmapSide))
        return false;
    // A header claiming more pixels than its data can hold would have its pixmap allocated and
    // decoded from nothing.
    if (int64_t{info.image_width} * info.image_height >
        kMaxJpegPixelsPerByte * static_cast<int64_t>(size))
        return false;
    jpeg_start_decompress(&info);
    const PixelFormat format =
        info.out_color_components == 1 ? PixelFormat::I8 : PixelFormat::RGB888;
    if (info.out_color_components != (cmyk ? 4 : bytesPerPixel(format))) return false;
    job.pixmap = Pixmap::create(static_cast<int>(info.output_width),
                                static_cast<int>(info.output_height), format);
    if (!job.pixmap) return false;
    if (cmyk) job.cmykRow.resize(static_cast<size_t>(info.output_width) * 4);
    while (info.output_scanline < info.output_height) {
        const int y = static_cast<int>(info.output_scanline);
        JSAMPROW row = cmyk ? job.cmykRow.data() : job.pixmap->row(y);
        if (jpeg_read_scanlines(&info, &row, 1) != 1) return false;
        if (cmyk) {
            // Stored inverted, as the common writers of CMYK JPEG files do.
            uint8_t* out = job.pixmap->row(y);
            const uint8_t* in = job.cmykRow.data();
            for (JDIMENSION x = 0; x < info.output_width; ++x, in += 4, out += 3) {
                out[0] = static_cast<uint8_t>(in[0] * in[3] / 255);
                out[1] = static_cast<uint8_t>(in[1] * in[3] / 255);
                out[2] = static_cast<uint8_t>(in[2] * in[3] / 255);
            }
        }
    }
    jpeg_finish_decompress(&info);
    return true;
}

std::shared_ptr<Pixmap> decodeJpeg(const uint8_t* data, size_t size) {
    jpeg_decompress_struct info{};
    JpegError error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegErrorExit;
    error.manager.emit_message = jpegMessage;
    JpegJob job;
    const bool ok = runJpegDecode(info, error, data, size, job);
    jpeg_destroy_decompress(&info);
    return ok ? job.pixmap : nullptr;
}

// ---- BMP and TGA ----------------------------------------------------------------------------

// stb_image reads missing bytes as zeros; the reader below notes when it is asked for bytes
// past the end, so a truncated file is refused instead of padded.
struct StbSource {
    const uint8_t* data;
    size_t size;
    size_t pos;
    bool starved;
};

int stbRead(void* user, char* out, int count) {
    auto* source = static_cast<StbSource*>(user);
    const size_t left = source->size - source->pos;
    if (count > 0 && left == 0) source->starved = true;
    const size_t n = std::min(left, static_cast<size_t>(count < 0 ? 0 : count));
    std::memcpy(out, source->data + source->pos, n);
    source->pos += n;
    // A short read that is not the usual look-ahead refill is a read of pixel data that ran out.
    if (n < static_cast<size_t>(count) && count != 128) source->starved = true;
    return static_cast<int>(n);
}

void stbSkip(void* user, int count) {
    auto* source = static_cast<StbSource*>(user);
    if (count < 0) {
        const size_t back = static_cast<size_t>(-static_cast<int64_t>(count));
        source->pos = back > source->pos ? 0 : source->pos - back;
        return;
    }
    if (static_cast<size_t>(count) > source->size - source->pos) {
        source->starved = true;
        source->pos = source->size;
    } else {
        source->pos += static_cast<size_t>(count);
    }
}

int stbEof(void* user) {
    auto* source = static_cast<StbSource*>(user);
    return source->pos >= source->size ? 1 : 0;
}

std::shared_ptr<Pixmap> decodeWithStb(const uint8_t* data, size_t size) {
    if (size > static_cast<size_t>(INT32_MAX)) return nullptr;
    StbSource source{data, size, 0, false};
    const stbi_io_callbacks callbacks{stbRead, stbSkip, stbEof};
    int width = 0, height = 0, channels = 0;
    // The decoder allocates the whole image before it reads a pixel: a size beyond the limits
    // is refused from the header alone, so a small damaged file cannot ask for gigabytes.
    if (!stbi_info_from_callbacks(&callbacks, &source, &width, &height, &channels)) return nullptr;
    if (width < 1 || height < 1 || int64_t{width} * height > kMaxPixmapPixels) return nullptr;
    // BMP and TGA hold at most 128 pixels in a byte (a run of 128 from two bytes, or one bit a
    // pixel); a header claiming more than its data can hold would be decoded from nothing, a
    // pixel at a time.
    if (int64_t{width} * height > int64_t{128} * static_cast<int64_t>(size)) return nullptr;
    source.pos = 0;
    source.starved = false;
    stbi_uc* decoded = stbi_load_from_callbacks(&callbacks, &source, &width, &height, &channels, 0);
    if (!decoded) return nullptr;
    std::shared_ptr<Pixmap> pixmap;
    if (!source.starved && channels >= 1 && channels <= 4) {
        const PixelFormat format = channels == 1   ? PixelFormat::I8
                                   : channels == 3 ? PixelFormat::RGB888
                                                   : PixelFormat::RGBA8888;
        pixmap = Pixmap::create(width, height, format);
    }
    if (pixmap) {
        const uint8_t* in = decoded;
        for (int y = 0; y < height; ++y) {
            uint8_t* out = pixmap->row(y);
            if (channels == 2) {
                for (int x = 0; x < width; ++x, in += 2, out += 4)
                    out[0] = out[1] = out[2] = in[0], out[3] = in[1];
            } else {
                std::memcpy(out, in, static_cast<size_t>(width) * channels);
                in += static_cast<size_t>(width) * channels;
            }
        }
    }
    stbi_image_free(decoded);
    return pixmap;
}

// ---- PNG writing ----------------------------------------------------------------------------

struct PngWriteJob {
    Stream* stream = nullptr;
    std::shared_ptr<Pixmap> image;  // the pixmap in a format PNG stores
    std::vector<png_bytep> rows;
};

void pngWrite(png_structp png, png_bytep data, size_t count) {
    auto* job = static_cast<PngWriteJob*>(png_get_io_ptr(png));
    if (job->stream->write(data, count) != count) png_error(png, "write failed");
}

void pngFlush(png_structp) {}

bool runPngEncode(png_structp png, png_infop info, PngWriteJob& job) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, &job, pngWrite, pngFlush);
    const PixelFormat format = job.image->format();
    const int colorType = format == PixelFormat::I8       ? PNG_COLOR_TYPE_GRAY
                          : format == PixelFormat::RGB888 ? PNG_COLOR_TYPE_RGB
                                                          : PNG_COLOR_TYPE_RGBA;
    png_set_IHDR(png, info, static_cast<png_uint_32>(job.image->width()),
                 static_cast<png_uint_32>(job.image->height()), 8, colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    job.rows.resize(static_cast<size_t>(job.image->height()));
    for (int y = 0; y < job.image->height(); ++y) job.rows[y] = job.image->row(y);
    png_set_rows(png, info, job.rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    return true;
}

}  // namespace

std::shared_ptr<Pixmap> decodePixmap(const uint8_t* data, size_t size) {
    if (!data || size == 0) return nullptr;
    try {
        static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        if (size >= 8 && std::memcmp(data, kPng, 8) == 0) return decodePng(data, size);
        if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF)
            return decodeJpeg(data, size);
        return decodeWithStb(data, size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

std::shared_ptr<Pixmap> loadPixmap(Stream& stream) {
    auto bank = loadBank(stream);
    if (!bank) return nullptr;
    return decodePixmap(bank->data(), bank->size());
}

std::shared_ptr<Pixmap> loadPixmap(std::string_view url) {
    auto bank = loadBank(url);
    if (!bank) return nullptr;
    return decodePixmap(bank->data(), bank->size());
}

bool savePixmapPng(const Pixmap& pixmap, std::string_view url) {
    PngWriteJob job;
    switch (pixmap.format()) {
        case PixelFormat::I8:
        case PixelFormat::RGB888:
        case PixelFormat::RGBA8888:
            job.image = pixmap.copy();
            break;
        case PixelFormat::BGR888:
            job.image = convertPixmap(pixmap, PixelFormat::RGB888);
            break;
        case PixelFormat::A8:
        case PixelFormat::BGRA8888:
            job.image = convertPixmap(pixmap, PixelFormat::RGBA8888);
            break;
    }
    if (!job.image) return false;
    auto stream = writeStream(url);
    if (!stream) return false;
    job.stream = stream.get();
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    bool ok = false;
    if (info) ok = runPngEncode(png, info, job);
    png_destroy_write_struct(&png, info ? &info : nullptr);
    stream->close();
    return ok;
}

}  // namespace rt
