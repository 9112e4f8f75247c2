/*
 * Pins how render keys are laid out, when viewer requests are out of date, and which image events
 * are held back because a better one is already shown. The high 32 bits of a key say what kind of
 * image it is, or which slide it belongs to, and the low 32 bits hold a page, sequence number or
 * id.
 */
#include "qm/render/protocol.hpp"

#include <gtest/gtest.h>

using namespace qm::render;

TEST(RenderKey, Conventions) {
    EXPECT_EQ(thumbnail_key(5), 0xFFFFFFFF00000005ull);
    EXPECT_EQ(viewer_page_key(7), 0xFFFFFFFE00000007ull);
    EXPECT_EQ(viewer_region_key(9), 0xFFFFFFFD00000009ull);
    EXPECT_EQ(placed_page_key(3, 0x1234'0000'0042ull), 0x0000000300000042ull);
    EXPECT_TRUE(is_thumbnail_request(thumbnail_key(5), 200));
    // The key alone is not enough; a thumbnail request must also have the thumbnail width of 200.
    EXPECT_FALSE(is_thumbnail_request(thumbnail_key(5), 201));
    EXPECT_FALSE(is_thumbnail_request(placed_page_key(0, 5), 200));
}

// A viewer key is stale when its number is below the current sequence of its own kind. Equal or
// newer numbers stay, and thumbnails and placed pages are never stale whatever the sequences.
TEST(StaleViewerKey, Table) {
    struct Case {
        RenderKey key;
        std::uint64_t page_seq, region_seq;
        bool stale;
    } cases[] = {
        {viewer_page_key(4), 5, 0, true},
        {viewer_page_key(5), 5, 0, false},
        {viewer_page_key(6), 5, 0, false},
        {viewer_region_key(2), 0, 3, true},
        {viewer_region_key(3), 0, 3, false},
        {viewer_region_key(3), 100, 3, false},  // the page sequence does not apply
        {thumbnail_key(0), 100, 100, false},
        {placed_page_key(1, 0), 100, 100, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_stale_viewer_key(c.key, c.page_seq, c.region_seq), c.stale) << std::hex << c.key;
    }
}

namespace {
event::PageImage page_image(RenderKey key, std::uint32_t requested) {
    event::PageImage e;
    e.key = key;
    e.requested_width = requested;
    return e;
}
event::RegionImage region_image(RenderKey key) {
    event::RegionImage e;
    e.key = key;
    return e;
}
}  // namespace

// Only page images are filtered, against the width last recorded for their key: with 1280
// recorded, 1280 passes and 1024 is dropped. Other events go straight to the callback, as does a
// key with no record.
TEST(FilterStalePageImages, DropsNarrowerThanTheBuffersLastImage) {
    PageImageWidthMap widths;
    const RenderKey key = placed_page_key(1, 1);
    int passed = 0;
    EventCallback cb = [&](RenderEvent) { ++passed; };

    filter_stale_page_images(cb, page_image(key, 0), widths);  // empty map: everything passes
    EXPECT_EQ(passed, 1);

    widths.with_lock([&](auto& m) { m[key] = 1280; });
    struct Case {
        RenderEvent event;
        bool passes;
    } cases[] = {
        {page_image(placed_page_key(9, 9), 10), true},  // key absent
        {page_image(key, 1280), true},
        {page_image(key, 1281), true},
        {page_image(key, 1024), false},
        {page_image(key, 0), false},  // preview
        {region_image(key), true},
        {event::DocumentOpened{std::unexpected(std::string("x"))}, true},
        {event::PageSizes{}, true},
        {event::BufferUnavailable{"m"}, true},
    };
    for (auto& c : cases) {
        // Counting the change per case keeps one wrong result from upsetting the cases after it.
        int before = passed;
        filter_stale_page_images(cb, c.event, widths);
        EXPECT_EQ(passed - before, c.passes ? 1 : 0) << "event kind " << c.event.index();
    }
}

// The first instant wins: a later call changes nothing and gets back the stored value, not its own
// argument.
TEST(FirstOpenInstant, SetOnlyOnce) {
    FirstOpenInstant v;
    EXPECT_FALSE(v.get());
    auto t0 = std::chrono::steady_clock::time_point{} + std::chrono::seconds(5);
    EXPECT_EQ(v.set_once(t0), t0);
    EXPECT_EQ(v.set_once(t0 + std::chrono::seconds(1)), t0);
    EXPECT_EQ(*v.get(), t0);
}
