#pragma once
// The service's in-memory page images by (page, requested width), least
// recently used first out, at most 12 MiB of pixels. Shared by the render
// thread, the document thread and the prefetch threads behind its own lock;
// that lock is never held while the engine lock is taken.
#include "qm/render/messages.hpp"

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

namespace qm::render {

inline constexpr std::uint64_t kPageImageCacheLimit = 12'582'912;  // 12 MiB of pixel bytes

class PageImageCache {
public:
    explicit PageImageCache(std::uint64_t limit = kPageImageCacheLimit) : limit_(limit) {}

    // A copy of the stored image; a hit becomes the most recently used.
    std::optional<PageImage> get(std::uint32_t page, std::uint32_t width);

    // Stores the image (an existing key keeps its place in the order), then
    // evicts from the least recently used end while over the limit.
    void put(std::uint32_t page, std::uint32_t width, PageImage image);

    // put() only when keep() still holds under the cache lock.
    template <class Pred>
    bool put_if(std::uint32_t page, std::uint32_t width, PageImage image, Pred&& keep) {
        std::lock_guard lock(mutex_);
        if (!keep()) return false;
        put_locked(page, width, std::move(image));
        return true;
    }

    // On a hit calls deliver(copy) with the cache lock still held; returns whether it hit.
    template <class F>
    bool with_cached(std::uint32_t page, std::uint32_t width, F&& deliver) {
        std::lock_guard lock(mutex_);
        auto copy = get_locked(page, width);
        if (!copy) return false;
        deliver(std::move(*copy));
        return true;
    }

    void clear();

    std::uint64_t limit() const { return limit_; }
    std::uint64_t total_bytes() const;
    std::size_t size() const;
    bool contains(std::uint32_t page, std::uint32_t width) const;

private:
    using Key = std::pair<std::uint32_t, std::uint32_t>;
    std::optional<PageImage> get_locked(std::uint32_t page, std::uint32_t width);
    void put_locked(std::uint32_t page, std::uint32_t width, PageImage image);

    const std::uint64_t limit_;
    mutable std::mutex mutex_;
    std::map<Key, PageImage> entries_;
    std::deque<Key> order_;
    std::uint64_t total_bytes_ = 0;
};

}  // namespace qm::render
