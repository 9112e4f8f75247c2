/*
 * Turns a page of 4-byte pixels into separately encoded WebP tiles. encode_page_tiles cuts the
 * page into a grid, and several threads claim tile numbers from one shared counter, pack each tile
 * to RGB and pass it to encode_tile. That encodes losslessly first and, only when the result is
 * large, measures a JPEG of the same pixels to decide whether a lossy WebP replaces it. Results
 * sit at their tile number whatever order the threads finish in, and a tile that could not be
 * encoded keeps its default TileResult.
 */
#include "qm/buf/encode.hpp"

#include "qm/platform/config.hpp"
#include "qm/platform/parse.hpp"

#include <turbojpeg.h>
#include <webp/encode.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <system_error>
#include <thread>

namespace qm::buf {

namespace {

// Encodes a picture imported from RGB with this configuration.
std::optional<std::vector<std::uint8_t>> encode_webp(const std::uint8_t* rgb, std::uint32_t width,
                                                     std::uint32_t height, const WebPConfig& config, bool argb) {
    if (!WebPValidateConfig(&config)) return std::nullopt;
    WebPPicture picture;
    if (!WebPPictureInit(&picture)) return std::nullopt;
    // Must be set before the import, which fills either ARGB or YUV planes according to this flag.
    // Lossless output needs ARGB, because a trip through subsampled YUV would already lose colour.
    picture.use_argb = argb ? 1 : 0;
    picture.width = static_cast<int>(width);
    picture.height = static_cast<int>(height);
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    std::optional<std::vector<std::uint8_t>> out;
    // The stride passed is width * 3, so rows must follow each other without padding.
    if (WebPPictureImportRGB(&picture, rgb, static_cast<int>(width * 3))) {
        picture.writer = WebPMemoryWrite;
        picture.custom_ptr = &writer;
        // The bytes are copied out here because the writer owns its memory and is cleared below.
        if (WebPEncode(&config, &picture) && writer.size > 0) out.emplace(writer.mem, writer.mem + writer.size);
    }
    // Reached after a failed import or encode too, since either may leave memory held by the
    // picture or the writer.
    WebPPictureFree(&picture);
    WebPMemoryWriterClear(&writer);
    return out;
}

} // namespace

// Quality and method keep their defaults when the variable is absent or does not parse. Ranges are
// not checked here: a value libwebp refuses makes WebPValidateConfig fail in encode_webp, and then
// no tile is encoded.
EncodeSettings encode_settings(const platform::Config& cfg) {
    EncodeSettings s;
    if (auto v = cfg.get("QM_BUF_THREADS")) s.threads = platform::parse_u32(*v);
    if (auto v = cfg.get("QM_WEBP_Q"))
        if (auto q = platform::parse_real(*v)) s.lossless_quality = static_cast<float>(*q);
    if (auto v = cfg.get("QM_WEBP_METHOD"))
        if (auto m = platform::parse_i32(*v)) s.lossless_method = *m;
    return s;
}

// An explicit setting is not held to 8, only to the number of tiles. With no setting, 16
// processors and 5 tiles give min(16, 8) = 8, then 5; an unknown processor count (0) starts from
// 4. The result is at least 1, which encode_page_tiles relies on when it subtracts one.
unsigned encoder_thread_count(const EncodeSettings& settings, std::size_t tiles, unsigned processors) {
    std::uint64_t t = settings.threads ? *settings.threads : (processors == 0 ? 4u : std::min(processors, 8u));
    t = std::min<std::uint64_t>(t, tiles);
    return static_cast<unsigned>(std::max<std::uint64_t>(t, 1));
}

JpegProbe::JpegProbe() = default;

JpegProbe::~JpegProbe() {
    if (handle_) tjDestroy(static_cast<tjhandle>(handle_));
}

// Only the size of the JPEG is wanted, so the image itself is thrown away. The handle is kept for
// later calls and must not be used by two threads at once, which is why each worker in
// encode_page_tiles has its own probe.
std::optional<std::size_t> JpegProbe::size_of(const std::uint8_t* rgb, std::uint32_t width, std::uint32_t height) {
    // Made on first use: most tiles never need a probe.
    if (!handle_) handle_ = tjInitCompress();
    if (!handle_) return std::nullopt;
    // A null buffer with size 0 makes TurboJPEG allocate the output itself, so it has to go back
    // through tjFree, also when compression failed part-way.
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    // Standard Huffman tables (no optimisation), baseline, no restart markers.
    const int rc = tjCompress2(static_cast<tjhandle>(handle_), rgb, static_cast<int>(width), 0,
                               static_cast<int>(height), TJPF_RGB, &jpeg, &size, TJSAMP_420, 85, 0);
    if (jpeg) tjFree(jpeg);
    if (rc != 0) return std::nullopt;
    return static_cast<std::size_t>(size);
}

// The callbacks run only when needed: a lossless result of at most k_lossless_keep_bytes is kept
// without calling either. Above that, a JPEG smaller than the lossless data selects lossy; the
// size of the lossy WebP itself is not compared. A failed probe or a failed lossy encode falls
// back to the lossless bytes, so this always returns an encoded tile.
TileResult choose_tile_encoding(std::vector<std::uint8_t> lossless,
                                const std::function<std::optional<std::size_t>()>& jpeg_probe,
                                const std::function<std::optional<std::vector<std::uint8_t>>()>& lossy) {
    TileResult r;
    r.encoded = true;
    r.payload.kind = TileKind::lossless_webp;
    if (lossless.size() > k_lossless_keep_bytes) {
        auto probe = jpeg_probe();
        if (probe && *probe < lossless.size()) {
            if (auto small = lossy()) {
                r.payload.kind = TileKind::lossy_webp;
                r.payload.bytes = std::move(*small);
                return r;
            }
        }
    }
    r.payload.bytes = std::move(lossless);
    return r;
}

std::optional<std::vector<std::uint8_t>> encode_lossless_webp(const std::uint8_t* rgb, std::uint32_t width,
                                                              std::uint32_t height, const EncodeSettings& settings) {
    WebPConfig config;
    if (!WebPConfigInit(&config)) return std::nullopt;
    config.lossless = 1;
    // In lossless mode libwebp reads quality as effort spent on compression; the pixels are not
    // degraded by a low value.
    config.quality = settings.lossless_quality;
    config.method = settings.lossless_method;
    return encode_webp(rgb, width, height, config, true);
}

// Quality and method are fixed here, so EncodeSettings affects lossless tiles only.
std::optional<std::vector<std::uint8_t>> encode_lossy_webp(const std::uint8_t* rgb, std::uint32_t width,
                                                           std::uint32_t height) {
    WebPConfig config;
    if (!WebPConfigInit(&config)) return std::nullopt;
    config.quality = 90;
    config.method = 2;
    return encode_webp(rgb, width, height, config, false);
}

// The lambdas hold references to the arguments, which is enough because choose_tile_encoding calls
// them before it returns and does not keep them.
TileResult encode_tile(const std::uint8_t* rgb, std::uint32_t width, std::uint32_t height,
                       const EncodeSettings& settings, JpegProbe& probe) {
    auto lossless = encode_lossless_webp(rgb, width, height, settings);
    if (!lossless) return {};
    return choose_tile_encoding(
        std::move(*lossless), [&] { return probe.size_of(rgb, width, height); },
        [&] { return encode_lossy_webp(rgb, width, height); });
}

std::vector<TileResult> encode_page_tiles(const std::uint8_t* pixels, std::size_t stride, std::uint32_t width,
                                          std::uint32_t height, std::uint32_t tiles_across, std::uint32_t tile_count,
                                          const EncodeSettings& settings, unsigned* threads_used) {
    std::vector<TileResult> results(tile_count);
    const unsigned threads = encoder_thread_count(settings, tile_count, std::thread::hardware_concurrency());
    // Reports the planned number; fewer may run if the system refuses to start a thread.
    if (threads_used) *threads_used = threads;
    if (tile_count == 0 || tiles_across == 0) return results;
    std::atomic<std::uint32_t> next{0};
    std::mutex slots;
    auto work = [&] {
        JpegProbe probe;
        std::vector<std::uint8_t> rgb;
        for (;;) {
            // Each number is handed out once. A thread that draws one past the end stops, so a
            // slow tile holds up only the thread working on it.
            const std::uint32_t i = next.fetch_add(1);
            if (i >= tile_count) return;
            const std::uint32_t x0 = (i % tiles_across) * k_tile_side;
            const std::uint32_t y0 = (i / tiles_across) * k_tile_side;
            if (x0 >= width || y0 >= height) continue; // stays failed
            // Tiles in the last column and row are cut to the page: a page 2.5 tile sides wide
            // ends in a tile half a side wide.
            const std::uint32_t tw = std::min(k_tile_side, width - x0);
            const std::uint32_t th = std::min(k_tile_side, height - y0);
            // The vector lives across tiles, so its memory is reused once the largest tile has
            // been seen.
            rgb.resize(std::size_t{tw} * th * 3);
            std::uint8_t* dst = rgb.data();
            for (std::uint32_t r = 0; r < th; ++r) {
                // Rows are found through stride, which may include padding. The first three bytes
                // of each pixel are copied in order and the fourth is dropped.
                const std::uint8_t* src = pixels + stride * (y0 + r) + std::size_t{4} * x0;
                for (std::uint32_t c = 0; c < tw; ++c, src += 4, dst += 3) {
                    dst[0] = src[0];
                    dst[1] = src[1];
                    dst[2] = src[2];
                }
            }
            TileResult result = encode_tile(rgb.data(), tw, th, settings, probe);
            // Taken only after encoding, so threads wait for each other just for the move into the
            // slot.
            std::lock_guard lock(slots);
            results[i] = std::move(result);
        }
    };
    std::vector<std::jthread> pool;
    // One thread fewer than planned, as the calling thread does a share of the work itself.
    pool.reserve(threads - 1);
    try {
        for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
    } catch (const std::system_error&) {
        // Fewer threads than asked: the counter hands the tiles to those running.
    }
    work();
    // Destroying the jthreads joins them. This must come before the return, because they write
    // into results and use the counter and mutex of this frame.
    pool.clear();
    return results;
}

} // namespace qm::buf
