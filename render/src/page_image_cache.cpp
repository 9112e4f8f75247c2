/*
 * Keeps rendered images by page and width within a byte limit. entries_ holds the images, order_
 * lists their keys with the next to evict in front, and total_bytes_ is the sum of their pixel
 * sizes; the three change together under mutex_. The _locked functions expect the caller to hold
 * it.
 */
#include "qm/render/page_image_cache.hpp"

#include <algorithm>

namespace qm::render {

std::optional<PageImage> PageImageCache::get(std::uint32_t page, std::uint32_t width) {
    std::lock_guard lock(mutex_);
    return get_locked(page, width);
}

void PageImageCache::put(std::uint32_t page, std::uint32_t width, PageImage image) {
    std::lock_guard lock(mutex_);
    put_locked(page, width, std::move(image));
}

std::optional<PageImage> PageImageCache::get_locked(std::uint32_t page, std::uint32_t width) {
    const Key key{page, width};
    auto it = entries_.find(key);
    if (it == entries_.end()) return std::nullopt;
    // A copy, so the caller's image outlives a later eviction.
    PageImage copy = it->second;
    // A hit moves its key to the back, which makes it the last to be evicted.
    if (auto pos = std::find(order_.begin(), order_.end(), key); pos != order_.end()) order_.erase(pos);
    order_.push_back(key);
    return copy;
}

void PageImageCache::put_locked(std::uint32_t page, std::uint32_t width, PageImage image) {
    // Storing it would only flush everything else out.
    if (image.pixels.size() > limit_) return;
    const Key key{page, width};
    total_bytes_ += image.pixels.size();
    auto [it, inserted] = entries_.try_emplace(key);
    if (!inserted) {
        // The old image's size must come off before the assignment below replaces it.
        total_bytes_ -= it->second.pixels.size();
    } else {
        order_.push_back(key);
    }
    it->second = std::move(image);
    // With a limit of 100 bytes and images of 60 and 30, adding 40 makes 130; dropping the 60 in
    // front leaves 70.
    while (total_bytes_ > limit_ && !order_.empty()) {
        Key oldest = order_.front();
        order_.pop_front();
        if (auto victim = entries_.find(oldest); victim != entries_.end()) {
            total_bytes_ -= victim->second.pixels.size();
            entries_.erase(victim);
        }
    }
}

void PageImageCache::clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
    order_.clear();
    total_bytes_ = 0;
}

std::uint64_t PageImageCache::total_bytes() const {
    std::lock_guard lock(mutex_);
    return total_bytes_;
}

std::size_t PageImageCache::size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

bool PageImageCache::contains(std::uint32_t page, std::uint32_t width) const {
    std::lock_guard lock(mutex_);
    // Does not count as a use: order_ stays as it is.
    return entries_.contains({page, width});
}

}  // namespace qm::render
