/*
 * Encodes an RGBA bitmap into PNG bytes through libpng or JPEG bytes through TurboJPEG. Both
 * functions first check that the pixel buffer matches width and height, because the encoders read
 * it by those numbers alone. A libpng error leaves by longjmp: png_fail stores its text in PngSink
 * and jumps back into write_png, which frees the encoder and returns false, and encode_png turns
 * the stored text into its result.
 */
#include "qm/export/encode.hpp"

#include "qm/platform/memory.hpp"

#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <new>

namespace qm::exporter {
namespace {

// Owned by encode_png and so outside the frames the jump abandons; out and message are still valid
// after it.
struct PngSink {
    std::vector<std::uint8_t>* out = nullptr;
    bool failed = false;
    char message[256] = {};
};

// A C++ exception must not travel through libpng's C code, so a failed insert becomes a png_error,
// which does not return.
void png_write(png_structp png, png_bytep data, png_size_t size) {
    auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    try {
        sink->out->insert(sink->out->end(), data, data + size);
    } catch (const std::bad_alloc&) {
        sink->failed = true;
        png_error(png, platform::k_out_of_memory_text.data());
    }
}

void png_flush(png_structp) {}

// libpng requires that an error handler never returns, hence the jump. Long messages are cut to
// the buffer.
void png_fail(png_structp png, png_const_charp msg) {
    auto* sink = static_cast<PngSink*>(png_get_error_ptr(png));
    std::snprintf(sink->message, sizeof sink->message, "%s", msg ? msg : "error");
    png_longjmp(png, 1);
}

void png_warn(png_structp, png_const_charp) {}

// Plain C-style body: nothing with a destructor lives across the setjmp.
bool write_png(const SlideBitmap& b, PngSink& sink) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, png_fail, png_warn);
    if (!png) {
        std::snprintf(sink.message, sizeof sink.message, "%s", "cannot create the encoder");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        std::snprintf(sink.message, sizeof sink.message, "%s", "cannot create the encoder");
        return false;
    }
    // Reached a second time, with a non-zero value, whenever a libpng call below fails.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &sink, png_write, png_flush);
    png_set_IHDR(png, info, b.width, b.height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB | PNG_FILTER_UP | PNG_FILTER_AVG | PNG_FILTER_PAETH);
    // The fastest zlib level, at the price of larger files.
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    for (std::uint32_t y = 0; y < b.height; ++y)
        png_write_row(png, const_cast<png_bytep>(b.pixels.data() + static_cast<size_t>(y) * b.width * 4));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

std::expected<std::vector<std::uint8_t>, std::string> encode_png(const SlideBitmap& b) {
    if (b.width == 0 || b.height == 0 || b.pixels.size() != static_cast<size_t>(b.width) * b.height * 4)
        return std::unexpected(std::string("png: invalid bitmap size"));
    std::vector<std::uint8_t> out;
    PngSink sink;
    sink.out = &out;
    try {
        // A first guess of about an eighth of the raw size, 1,037,824 bytes for 1920 × 1080, saves
        // regrowth; the vector still grows if needed.
        out.reserve(static_cast<size_t>(b.width) * b.height / 2 + 1024);
    } catch (const std::bad_alloc&) {
        return std::unexpected(std::string("png: ") + std::string(platform::k_out_of_memory_text));
    }
    if (!write_png(b, sink)) return std::unexpected(std::string("png: ") + sink.message);
    return out;
}

std::expected<std::vector<std::uint8_t>, std::string> encode_jpeg(const SlideBitmap& b, std::uint8_t quality) {
    if (b.width == 0 || b.height == 0 || b.pixels.size() != static_cast<size_t>(b.width) * b.height * 4 ||
        b.width > static_cast<std::uint32_t>(INT32_MAX) || b.height > static_cast<std::uint32_t>(INT32_MAX))
        return std::unexpected(std::string("jpeg: invalid bitmap size"));
    const int q = std::clamp<int>(quality, 1, 100);
    tjhandle tj = tjInitCompress();
    if (!tj) return std::unexpected(std::string("jpeg: ") + tjGetErrorStr2(nullptr));
    // Starting from null lets TurboJPEG allocate the output, so it must go back through tjFree on
    // every path.
    unsigned char* data = nullptr;
    unsigned long size = 0;
    // The encoder reads RGBA as it stands and ignores the alpha bytes.
    const int rc = tjCompress2(tj, b.pixels.data(), static_cast<int>(b.width), 0, static_cast<int>(b.height), TJPF_RGBA,
                               &data, &size, TJSAMP_444, q, TJFLAG_ACCURATEDCT);
    if (rc != 0) {
        // The text is copied first, as it belongs to the handle destroyed below.
        std::string err = std::string("jpeg: ") + tjGetErrorStr2(tj);
        if (data) tjFree(data);
        tjDestroy(tj);
        return std::unexpected(err);
    }
    std::vector<std::uint8_t> out;
    try {
        out.assign(data, data + size);
    } catch (const std::bad_alloc&) {
        tjFree(data);
        tjDestroy(tj);
        return std::unexpected(std::string("jpeg: ") + std::string(platform::k_out_of_memory_text));
    }
    tjFree(data);
    tjDestroy(tj);
    return out;
}

} // namespace qm::exporter
