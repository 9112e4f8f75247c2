/*
 * Pins the byte-limited image cache, keyed by page and width: what a hit returns, what is evicted
 * and what is refused. A get makes an entry the most recent, while putting an existing key again
 * only replaces its image. Small limits such as 100 bytes keep the eviction sums easy to follow.
 */
#include "qm/render/page_image_cache.hpp"

#include <gtest/gtest.h>

using namespace qm::render;

namespace {
// Four bytes per pixel in a single row, so bytes should be a multiple of 4: 40 bytes give a 10 × 1
// image.
PageImage image_of(std::size_t bytes, std::uint8_t fill = 1) {
    PageImage img;
    img.width = static_cast<std::uint32_t>(bytes / 4);
    img.height = 1;
    img.pixels.assign(bytes, fill);
    return img;
}
}  // namespace

TEST(PageImageCache, LimitIsTwelveMiB) {
    EXPECT_EQ(PageImageCache{}.limit(), 12'582'912u);
}

TEST(PageImageCache, GetReturnsACopyAndMissChangesNothing) {
    PageImageCache cache(100);
    cache.put(1, 200, image_of(40, 9));
    auto hit = cache.get(1, 200);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->pixels, std::vector<std::uint8_t>(40, 9));
    // Width is part of the key: the same page at 201 is a miss although 200 is stored.
    EXPECT_FALSE(cache.get(1, 201));
    EXPECT_FALSE(cache.get(2, 200));
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(cache.total_bytes(), 40u);
}

TEST(PageImageCache, EvictsLeastRecentlyUsedFirst) {
    PageImageCache cache(100);
    cache.put(0, 10, image_of(40));
    cache.put(1, 10, image_of(40));
    ASSERT_TRUE(cache.get(0, 10));  // page 0 becomes most recent
    cache.put(2, 10, image_of(40));  // 120 > 100: the oldest (page 1) leaves
    EXPECT_TRUE(cache.contains(0, 10));
    EXPECT_FALSE(cache.contains(1, 10));
    EXPECT_TRUE(cache.contains(2, 10));
    EXPECT_EQ(cache.total_bytes(), 80u);
}

TEST(PageImageCache, ReputKeepsPositionAndReplacesSize) {
    PageImageCache cache(100);
    cache.put(0, 10, image_of(40));
    cache.put(1, 10, image_of(40));
    cache.put(0, 10, image_of(20));  // replaced, but not made recent
    EXPECT_EQ(cache.total_bytes(), 60u);
    EXPECT_EQ(cache.size(), 2u);
    cache.put(2, 10, image_of(60));  // 120: page 0 is still the oldest
    EXPECT_FALSE(cache.contains(0, 10));
    EXPECT_TRUE(cache.contains(1, 10));
    // 20 + 40 + 60 = 120, and dropping page 0's 20 bytes leaves 100, so eviction stops there and
    // page 1 survives.
    EXPECT_EQ(cache.total_bytes(), 100u);  // exactly the limit stays
}

TEST(PageImageCache, ImageOverTheLimitIsNeverStoredAndEvictsNothing) {
    PageImageCache cache;
    cache.put(0, 10, image_of(1000));
    // Four bytes too large on its own, so evicting page 0 could not make room and must not be
    // tried.
    cache.put(1, 10, image_of(12'582'912 + 4));
    EXPECT_FALSE(cache.contains(1, 10));
    EXPECT_TRUE(cache.contains(0, 10));
    cache.put(2, 10, image_of(12'582'912 - 1000));  // exactly at the limit in total
    EXPECT_TRUE(cache.contains(0, 10));
    EXPECT_EQ(cache.total_bytes(), 12'582'912u);
}

TEST(PageImageCache, ClearEmptiesEverything) {
    PageImageCache cache(100);
    cache.put(0, 10, image_of(40));
    cache.clear();
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_EQ(cache.total_bytes(), 0u);
    EXPECT_FALSE(cache.get(0, 10));
}

TEST(PageImageCache, PutIfChecksUnderTheLockAndWithCachedDeliversCopies) {
    PageImageCache cache(100);
    EXPECT_FALSE(cache.put_if(0, 10, image_of(8), [] { return false; }));
    EXPECT_TRUE(cache.put_if(1, 10, image_of(8, 3), [] { return true; }));
    std::vector<std::uint8_t> seen;
    EXPECT_TRUE(cache.with_cached(1, 10, [&](PageImage img) { seen = img.pixels; }));
    EXPECT_EQ(seen, std::vector<std::uint8_t>(8, 3));
    // Page 0 was refused by its condition above, so this is a miss and the callback must not run
    // at all.
    EXPECT_FALSE(cache.with_cached(0, 10, [&](PageImage) { FAIL(); }));
}
