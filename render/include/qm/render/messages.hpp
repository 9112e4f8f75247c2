#pragma once
// The messages of the rendering service: requests the UI (and the page buffer)
// send to the render thread, and the events every result comes back as.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace qm::platform {
class HeldFile;
}

namespace qm::render {

// A raster: RGBA8 (R, G, B, A), rows from the top, no row padding.
struct PageImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;

    friend bool operator==(const PageImage&, const PageImage&) = default;
};

// A page's code and title as the page strip shows them.
struct PageLabel {
    std::string code;
    std::string title;

    friend bool operator==(const PageLabel&, const PageLabel&) = default;
};

// Page size in PDF points (width, height).
using PageSize = std::pair<float, float>;

// 64-bit hash of a PDF file naming its cache entries.
using DocumentSignature = std::uint64_t;

// ---- RenderKey: echoed by every answer; the high 32 bits tell who asked.
using RenderKey = std::uint64_t;

inline constexpr std::uint32_t kThumbnailKeyHigh = 0xFFFFFFFFu;
inline constexpr std::uint32_t kViewerPageKeyHigh = 0xFFFFFFFEu;
inline constexpr std::uint32_t kViewerRegionKeyHigh = 0xFFFFFFFDu;
inline constexpr std::uint32_t kThumbnailWidth = 200;

constexpr std::uint32_t key_high(RenderKey key) { return static_cast<std::uint32_t>(key >> 32); }
constexpr std::uint32_t key_low(RenderKey key) { return static_cast<std::uint32_t>(key); }
constexpr RenderKey make_key(std::uint32_t high, std::uint32_t low) {
    return (static_cast<RenderKey>(high) << 32) | low;
}
constexpr RenderKey thumbnail_key(std::uint32_t page) { return make_key(kThumbnailKeyHigh, page); }
constexpr RenderKey viewer_page_key(std::uint32_t seq) { return make_key(kViewerPageKeyHigh, seq); }
constexpr RenderKey viewer_region_key(std::uint32_t seq) { return make_key(kViewerRegionKeyHigh, seq); }
// Placed page on a slide: slide index in the high part, the low 32 bits of the placed page's id.
constexpr RenderKey placed_page_key(std::uint32_t slide_index, std::uint64_t placed_id) {
    return make_key(slide_index, static_cast<std::uint32_t>(placed_id));
}
// A thumbnail request: thumbnail key and exactly the thumbnail width.
constexpr bool is_thumbnail_request(RenderKey key, std::uint32_t width) {
    return width == kThumbnailWidth && key_high(key) == kThumbnailKeyHigh;
}

// ---- Requests to the render thread (variant index = wire tag 0..3).
namespace request {

struct Open {
    std::uint64_t request_id = 0;
    std::string path;
    std::optional<DocumentSignature> signature_hint;
    // The file as it was when the open was asked for; every reader of the
    // document (threads and worker processes) reads it, not `path`.
    std::shared_ptr<const platform::HeldFile> held;
};

struct PageImage {
    std::uint32_t page = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;  // largest acceptable height
    RenderKey key = 0;
    std::uint64_t generation = 0;
};

// Handed back by the page buffer manager: always rendered directly.
struct DirectPageImage {
    std::uint32_t page = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    RenderKey key = 0;
    std::uint64_t generation = 0;
};

struct Region {
    std::uint32_t page = 0;
    double x0 = 0, y0 = 0, x1 = 1, y1 = 1;  // fractions of the page, y downward
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    RenderKey key = 0;
    std::uint64_t generation = 0;
};

}  // namespace request

using RenderRequest =
    std::variant<request::Open, request::PageImage, request::DirectPageImage, request::Region>;

// ---- Events (variant index = kind number 0..4).
namespace event {

struct BufferUnavailable {
    std::string message;
    // Set when the engine could not load this page (0-based) at all, as for a
    // page past the end of its PDF: the page itself is at fault, not the
    // buffer, and drawing it directly fails as well.
    std::optional<std::uint32_t> unloadable_page{};
};

struct RegionImage {
    std::vector<std::uint8_t> pixels;
    RenderKey key = 0;
    std::uint64_t generation = 0;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::uint32_t page = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t from_pdf = 0;
};

struct OpenedDocument {
    std::uint64_t open_ms = 0;
    std::vector<PageSize> page_sizes;
    std::vector<PageLabel> page_labels;
    std::string path;
    std::uint64_t generation = 0;
    std::uint32_t page_count = 0;
    // The file the pages come from (that of the Open).
    std::shared_ptr<const platform::HeldFile> held;
};

// Success, or the failure text.
struct DocumentOpened {
    std::expected<OpenedDocument, std::string> result;
};

struct PageSizes {
    std::vector<PageSize> page_sizes;
    std::uint64_t generation = 0;
};

struct PageImage {
    render::PageImage image;
    RenderKey key = 0;
    std::uint64_t generation = 0;
    std::uint32_t page = 0;
    std::uint32_t requested_width = 0;  // 0 for a quick preview
};

}  // namespace event

using RenderEvent = std::variant<event::BufferUnavailable, event::RegionImage, event::DocumentOpened,
                                 event::PageSizes, event::PageImage>;

// Receives every event by value; called from several threads at once, must not block.
using EventCallback = std::function<void(RenderEvent)>;

// The one failure text of an Open.
inline constexpr const char* kDocumentLoadFailed = "nạp tài liệu thất bại";

}  // namespace qm::render
