#pragma once
// Cutting a drawn page into 512 x 512 tiles and encoding each as WebP on
// several threads: lossless, unless the lossless image is large and a JPEG of
// the same tile (made only to compare sizes) is smaller; then lossy.
#include "qm/buf/format.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qm::platform {
class Config;
}

namespace qm::buf {

struct EncodeSettings {
    std::optional<std::uint32_t> threads; // QM_BUF_THREADS, when it parses
    float lossless_quality = 50;          // QM_WEBP_Q: libwebp's effort for lossless
    int lossless_method = 2;              // QM_WEBP_METHOD
};
// Missing or unparsable values give the defaults.
EncodeSettings encode_settings(const platform::Config& cfg);

// Lossless payloads up to this size are kept without a probe.
inline constexpr std::size_t k_lossless_keep_bytes = 24576;

// The thread count for n tiles: the setting, else the processors (at most 8,
// 4 when unknown), never more than the tiles and at least 1.
unsigned encoder_thread_count(const EncodeSettings& settings, std::size_t tiles, unsigned processors);

// One tile's outcome; `encoded` false when its lossless encoding failed.
struct TileResult {
    bool encoded = false;
    TilePayload payload;
};

// A TurboJPEG compressor used only to measure sizes (quality 85, 4:2:0,
// baseline); one per thread.
class JpegProbe {
public:
    JpegProbe();
    ~JpegProbe();
    JpegProbe(const JpegProbe&) = delete;
    JpegProbe& operator=(const JpegProbe&) = delete;
    // The JPEG's size in bytes, nothing when it cannot be made.
    std::optional<std::size_t> size_of(const std::uint8_t* rgb, std::uint32_t width, std::uint32_t height);

private:
    void* handle_ = nullptr;
};

// The decision once the lossless payload exists: kept when at most 24,576
// bytes; otherwise the probe runs and, when it is smaller, the lossy payload
// replaces it if it can be made.
TileResult choose_tile_encoding(std::vector<std::uint8_t> lossless,
                                const std::function<std::optional<std::size_t>()>& jpeg_probe,
                                const std::function<std::optional<std::vector<std::uint8_t>>()>& lossy);

// Lossless and lossy WebP of a tight RGB buffer; nothing on failure.
std::optional<std::vector<std::uint8_t>> encode_lossless_webp(const std::uint8_t* rgb, std::uint32_t width,
                                                              std::uint32_t height, const EncodeSettings& settings);
std::optional<std::vector<std::uint8_t>> encode_lossy_webp(const std::uint8_t* rgb, std::uint32_t width,
                                                           std::uint32_t height);

// One tile from a tight RGB buffer (width x 3 bytes a row).
TileResult encode_tile(const std::uint8_t* rgb, std::uint32_t width, std::uint32_t height,
                       const EncodeSettings& settings, JpegProbe& probe);

// Every tile of an RGBA image (rows `stride` bytes apart, alpha dropped), in
// tile order, on encoder_thread_count threads. `threads_used` (optional) gets
// the count.
std::vector<TileResult> encode_page_tiles(const std::uint8_t* pixels, std::size_t stride, std::uint32_t width,
                                          std::uint32_t height, std::uint32_t tiles_across, std::uint32_t tile_count,
                                          const EncodeSettings& settings, unsigned* threads_used = nullptr);

} // namespace qm::buf
