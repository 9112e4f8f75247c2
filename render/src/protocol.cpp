/*
 * Holds the process-wide values by which threads recognise outdated render work. Viewer keys are
 * compared with the newest sequence numbers, other work with the open epoch, and page images with
 * the width recorded for their key. These objects are allocated once and never freed, so threads
 * still running at process exit can use them.
 */
#include "qm/render/protocol.hpp"

namespace qm::render {

std::atomic<std::uint64_t>& newest_viewer_page_seq() {
    static auto& value = *new std::atomic<std::uint64_t>(0);
    return value;
}

std::atomic<std::uint64_t>& newest_viewer_region_seq() {
    static auto& value = *new std::atomic<std::uint64_t>(0);
    return value;
}

std::atomic<std::uint64_t>& open_epoch() {
    static auto& value = *new std::atomic<std::uint64_t>(0);
    return value;
}

// The first call wins; later calls get the stored instant back, whatever they pass.
std::chrono::steady_clock::time_point FirstOpenInstant::set_once(std::chrono::steady_clock::time_point t) {
    std::lock_guard lock(mutex_);
    if (!value_) value_ = t;
    return *value_;
}

std::optional<std::chrono::steady_clock::time_point> FirstOpenInstant::get() const {
    std::lock_guard lock(mutex_);
    return value_;
}

FirstOpenInstant& first_open_instant() {
    static auto& value = *new FirstOpenInstant;
    return value;
}

// The high half of the key picks the counter and the low half is compared with it. With 7 as the
// newest, 6 is stale and 7 is not; other kinds of key are never stale.
bool is_stale_viewer_key(RenderKey key, std::uint64_t newest_page_seq, std::uint64_t newest_region_seq) {
    const std::uint64_t low = key_low(key);
    switch (key_high(key)) {
    case kViewerPageKeyHigh: return low < newest_page_seq;
    case kViewerRegionKeyHigh: return low < newest_region_seq;
    default: return false;
    }
}

bool is_stale_viewer_key(RenderKey key) {
    return is_stale_viewer_key(key, newest_viewer_page_seq().load(std::memory_order_relaxed),
                               newest_viewer_region_seq().load(std::memory_order_relaxed));
}

PageImageWidthMap& page_image_width_map() {
    static auto& value = *new PageImageWidthMap;
    return value;
}

// Drops a page image narrower than the width recorded for its key: with 1280 recorded, 640 is
// dropped and 1280 passes. The callback runs inside with_lock, so the recorded width cannot change
// between the check and the delivery.
void filter_stale_page_images(const EventCallback& callback, RenderEvent event, PageImageWidthMap& widths) {
    widths.with_lock([&](const auto& map) {
        if (const auto* image = std::get_if<event::PageImage>(&event); image && !map.empty()) {
            auto it = map.find(image->key);
            if (it != map.end() && image->requested_width < it->second) return;
        }
        if (callback) callback(std::move(event));
    });
}

}  // namespace qm::render
