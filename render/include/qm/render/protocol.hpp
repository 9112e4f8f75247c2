#pragma once
// Process-wide values of the render protocol and the stale-answer rules.
// They live for the whole process (never destroyed), so threads that outlive
// main's statics can still touch them safely.
#include "qm/render/messages.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace qm::render {

// Newest sequence a viewer page / viewer region sender stored before sending.
std::atomic<std::uint64_t>& newest_viewer_page_seq();
std::atomic<std::uint64_t>& newest_viewer_region_seq();

// Moves on at the start of every Open; prefetch jobs of an earlier open stop on a change.
std::atomic<std::uint64_t>& open_epoch();

// Set once per process, at the first Open the render thread handles.
class FirstOpenInstant {
public:
    // Sets it when unset; returns the stored instant.
    std::chrono::steady_clock::time_point set_once(std::chrono::steady_clock::time_point t);
    std::optional<std::chrono::steady_clock::time_point> get() const;

private:
    mutable std::mutex mutex_;
    std::optional<std::chrono::steady_clock::time_point> value_;
};
FirstOpenInstant& first_open_instant();

// A viewer request whose sequence is older than the newest one sent gets no answer.
// Equal passes; keys that are not viewer keys never count as stale.
bool is_stale_viewer_key(RenderKey key, std::uint64_t newest_page_seq, std::uint64_t newest_region_seq);
bool is_stale_viewer_key(RenderKey key);  // against the process-wide values

// RenderKey -> width of the page image the page buffer last delivered for it.
// Its lock is held while an image passes the filter or is delivered by the page
// buffer, so an event callback must never take it.
class PageImageWidthMap {
public:
    // Runs f(map) under the lock.
    template <class F>
    decltype(auto) with_lock(F&& f) {
        std::lock_guard lock(mutex_);
        return f(map_);
    }

private:
    std::mutex mutex_;
    std::unordered_map<RenderKey, std::uint32_t> map_;
};
PageImageWidthMap& page_image_width_map();

// Hands `event` to `callback` unless it is a page image narrower than the one
// the page buffer last delivered for its key (a quick preview, requested
// width 0, is dropped for any such key). The callback runs under the map's lock.
void filter_stale_page_images(const EventCallback& callback, RenderEvent event,
                              PageImageWidthMap& widths = page_image_width_map());

}  // namespace qm::render
