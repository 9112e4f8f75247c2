/*
 * Pins the decisions that turn layout, zoom and slide contents into image requests: sizes, keys,
 * order and sharing. Many expectations are tables of inputs with results worked out by hand.
 * Request heights carry 4 rows beyond width divided by aspect, and a page with no aspect row
 * counts as 1.414. The refresh width and SharedRequests keep state between calls, so the order of
 * steps in their tests matters.
 */
#include "qm/render/policy.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace qm::render;

// Truncates toward zero and clamps to the range, with NaN as 0. 4294967040 is the largest float
// below 2^32, so it must pass unchanged, while 2^32 itself clamps to the maximum.
TEST(Policy, ToU32Conversion) {
    struct Case {
        float in;
        std::uint32_t out;
    } cases[] = {
        {0.f, 0}, {1.9f, 1}, {-3.f, 0}, {std::nanf(""), 0}, {4'294'967'040.f, 4'294'967'040u},
        {4'294'967'296.f, 4'294'967'295u}, {std::numeric_limits<float>::infinity(), 4'294'967'295u},
    };
    for (auto c : cases) EXPECT_EQ(to_u32(c.in), c.out) << c.in;
}

// Stage times scale is rounded up to a step, which keeps small resizes on the same width: 641 goes
// to 768 while 640 stays. Presenting, or a stage too small to measure, takes the full output
// width.
TEST(Policy, RenderWidth) {
    struct Case {
        std::int64_t output;
        float stage, scale;
        bool presenting;
        float expected;
    } cases[] = {
        {1920, 500, 1.5f, false, 768},   // 750 → 768
        {1920, 200, 1.0f, false, 640},   // at least 640
        {1920, 3000, 1.0f, false, 1920}, // at most the output
        {1920, 500, 1.5f, true, 1920},   // presenting
        {1920, 0.5f, 1.0f, false, 1920}, // stage below 1 px
        {1920, 640, 1.0f, false, 640},
        {1920, 641, 1.0f, false, 768},
    };
    for (auto c : cases) {
        EXPECT_EQ(render_width({c.output, c.stage, c.scale, c.presenting}), c.expected) << c.stage;
    }
}

// The width is the page's share of the render width divided by the part left visible: 768 × 50% =
// 384, and 384 / (1 - 0.2 - 0.3) = 768. It is held between 64 and 4096. The height is width /
// aspect + 4, so 1000 / 1.414 gives 707 + 4 = 711.
TEST(Policy, PlacedPageSizes) {
    struct Case {
        float render_width;
        PlacedPageGeometry geometry;
        float aspect;
        RequestSize expected;
    } cases[] = {
        {768, {0, 50, 0.2f, 0.3f}, 1.0f, {768, 772}},
        {768, {0, 50, 0.48f, 0.48f}, 1.0f, {4096, 4100}},  // visible share taken as 0.05
        {640, {0, 2, 0, 0}, 1.0f, {64, 68}},
        {1000, {0, 100, 0, 0}, 1.414f, {1000, 711}},
        {1000, {0, 100, 0.7f, 0.7f}, 2.0f, {4096, 2052}},  // negative visible share
        {1000, {0, 100, 0, 0}, 0.0f, {1000, 10004}},        // aspect taken as at least 0.1
        {1000, {0, 100, 0, 0}, std::nanf(""), {1000, 10004}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(placed_page_request_size(c.render_width, c.geometry, c.aspect), c.expected)
            << c.geometry.width_percent;
    }
}

TEST(Policy, PlacedPageRequestUsesKeyGenerationAndAspect) {
    const float aspects[] = {1.0f, 2.0f};
    auto r = placed_page_request(3, 0xABCD'0000'0007ull, {1, 100, 0, 0}, 1000, aspects, 42);
    EXPECT_EQ(r.page, 1u);
    EXPECT_EQ(r.width, 1000u);
    EXPECT_EQ(r.height, 504u);
    // Slide 3 fills the high half and only the low 32 bits of the id survive, so 0xABCD above them
    // is dropped.
    EXPECT_EQ(r.key, 0x0000000300000007ull);
    EXPECT_EQ(r.generation, 42u);
    // A page without an aspect row uses 1.414.
    auto d = placed_page_request(0, 1, {5, 100, 0, 0}, 1000, aspects, 0);
    EXPECT_EQ(d.height, 711u);
}

// A wider view refreshes at once, a narrower one only when it falls below four fifths of the
// stored width: from 1000, 800 stays and 790 refreshes. The stored width moves only on a refresh,
// so slow shrinking adds up instead of being forgotten.
TEST(Policy, RefreshHysteresis) {
    std::optional<float> last;
    EXPECT_FALSE(should_refresh_for_width(last, 0));  // first call stores 0, nothing to do
    ASSERT_TRUE(last);
    EXPECT_EQ(*last, 0.f);

    struct Case {
        float last, w;
        bool refresh;
    } cases[] = {{1000, 900, false}, {1000, 790, true}, {1000, 1001, true}, {1000, 1000, false}, {1000, 800, false}};
    for (auto c : cases) {
        std::optional<float> l = c.last;
        EXPECT_EQ(should_refresh_for_width(l, c.w), c.refresh) << c.w;
        EXPECT_EQ(*l, c.refresh ? c.w : c.last);
    }
}

// The outer index is the slide number. Row 2 shows no images yet and is skipped. Page and size
// come from the record with the same id: row 7 takes page 2 at 50%, so 1280 becomes 640.
TEST(Policy, RefreshRequestsOnlyRowsShowingImagesWithAPlacedPage) {
    std::vector<std::vector<PlacedRow>> rows = {
        {{1, 3, {}}, {2, 0, {}}, {99, 1, {}}},  // id 99 has no placed page
        {{7, 1, {}}},
    };
    std::vector<std::vector<PlacedPageRecord>> slides = {
        {{1, {0, 100, 0, 0}}, {2, {1, 100, 0, 0}}},
        {{7, {2, 50, 0, 0}}},
    };
    const float aspects[] = {1.0f, 1.0f, 1.0f};
    auto out = refresh_requests(rows, slides, 1280, aspects, 5);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].key, placed_page_key(0, 1));
    EXPECT_EQ(out[0].width, 1280u);
    EXPECT_EQ(out[1].key, placed_page_key(1, 7));
    EXPECT_EQ(out[1].page, 2u);
    EXPECT_EQ(out[1].width, 640u);
}

// The reverse of a refresh: the row with an image count of 0 is requested and the one that already
// has 5 is left out. An empty aspect list is allowed.
TEST(Policy, NextSlideRequestsRowsWithoutImages) {
    std::vector<PlacedRow> rows = {{1, 0, {4, 100, 0, 0}}, {2, 5, {0, 100, 0, 0}}};
    auto out = next_slide_requests(3, rows, 800, {}, 9);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].key, placed_page_key(3, 1));
    EXPECT_EQ(out[0].page, 4u);
    EXPECT_EQ(out[0].generation, 9u);
}

// Heights at the fixed width of 200: 200 / 0.5 + 4 = 404, and an aspect of 0 is taken as 0.1,
// giving 2004. The count is signed, and a negative one yields no requests.
TEST(Policy, AllThumbnails) {
    const float aspects[] = {1.414f, 0.5f};
    auto out = all_thumbnail_requests(3, aspects, 2);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].height, 145u);  // 141 + 4
    EXPECT_EQ(out[1].height, 404u);
    EXPECT_EQ(out[2].height, 145u);  // no aspect row
    for (std::uint32_t p = 0; p < 3; ++p) {
        EXPECT_EQ(out[p].width, 200u);
        EXPECT_EQ(out[p].key, thumbnail_key(p));
        EXPECT_EQ(out[p].generation, 2u);
    }
    EXPECT_TRUE(all_thumbnail_requests(0, aspects, 2).empty());
    const float flat[] = {0.0f};
    EXPECT_EQ(all_thumbnail_requests(1, flat, 2).at(0).height, 2004u);
    EXPECT_TRUE(all_thumbnail_requests(-4, aspects, 2).empty());
}

// The i-th page is computed directly from focus and count. With focus 4 of 6 the sides alternate
// as 3, 5, 2, then the upper side is used up and 1, 0 follow.
TEST(Policy, PagesNearestTheFocusFirst) {
    struct Case {
        std::uint32_t focus, count;
        std::vector<std::uint32_t> order;
    };
    const Case cases[] = {
        {2, 6, {2, 1, 3, 0, 4, 5}},  // lower first at equal distance, then the longer side
        {4, 6, {4, 3, 5, 2, 1, 0}},
        {0, 4, {0, 1, 2, 3}},
        {3, 4, {3, 2, 1, 0}},
        {90, 3, {2, 1, 0}},  // past the end: from the last page
        {0, 1, {0}},
    };
    for (const auto& c : cases) {
        std::vector<std::uint32_t> got;
        for (std::uint32_t i = 0; i < c.count; ++i) got.push_back(nearest_first_page(c.focus, c.count, i));
        EXPECT_EQ(got, c.order) << c.focus << " of " << c.count;
    }
    // Every page exactly once, in the order of a stable sort by distance.
    for (std::uint32_t focus : {0u, 1u, 500u, 998u, 999u, 5000u}) {
        std::vector<std::uint32_t> sorted(1000);
        for (std::uint32_t p = 0; p < 1000; ++p) sorted[p] = p;
        // Clamped as the function does it, so a focus of 5000 sorts by distance from page 999.
        const std::uint32_t f = std::min(focus, 999u);
        // Pages are unsigned, so the larger is always the minuend; a plain difference would wrap.
        // Stability keeps the lower page first at equal distance.
        std::stable_sort(sorted.begin(), sorted.end(), [f](std::uint32_t a, std::uint32_t b) {
            return (a > f ? a - f : f - a) < (b > f ? b - f : f - b);
        });
        for (std::uint32_t i = 0; i < 1000; ++i) ASSERT_EQ(nearest_first_page(focus, 1000, i), sorted[i]) << focus;
    }
    EXPECT_EQ(thumbnail_request(7, 0.5f, 3).height, 404u);
    EXPECT_EQ(thumbnail_request(7, 0.5f, 3).key, thumbnail_key(7));
}

// Picks between the nearest candidates on either side. A tie goes to the page above, unlike
// nearest_first_page, which puts the lower one first. With one side empty the other wins at any
// distance.
TEST(Policy, TheThumbnailNearestThePointedPageGoesFirst) {
    struct Case {
        std::optional<std::uint32_t> below, above;
        std::uint32_t focus, next;
    };
    const Case cases[] = {
        {10, 90, 50, 90},  // both 40 away: the one above
        {11, 90, 50, 11},
        {std::nullopt, 50, 50, 50},
        {49, 51, 50, 51},
        {7, std::nullopt, 50, 7},
        {std::nullopt, 3, 0, 3},
    };
    for (const auto& c : cases) EXPECT_EQ(nearer_page(c.below, c.above, c.focus), c.next) << c.focus;
}

// Without an output width the answer is 100 rather than a division by zero. Huge ratios saturate
// at the largest int, and NaN becomes 0.
TEST(Policy, ZoomPercent) {
    EXPECT_EQ(zoom_percent(960, 1920), 50);
    EXPECT_EQ(zoom_percent(0, 0), 100);
    EXPECT_EQ(zoom_percent(1e12f, 1), 2'147'483'647);
    EXPECT_EQ(zoom_percent(std::nanf(""), 1920), 0);
}

// Zoom 1 at scale 1 is 1250 wide, and 1250 / 1.414 gives 884. Zoom 4 at 1.5 would be 7500, so the
// width stops at 2048. At aspect 0.5 that width would need 4096 rows; the height stops at 2048 and
// the width falls to 1024.
TEST(Policy, PreviewPageSize) {
    struct Case {
        double zoom, scale;
        float aspect;
        std::uint32_t w, h;
    } cases[] = {
        {1, 1, 1.414f, 1250, 884},   // the request adds 4 rows to the height
        {0.1, 1, 1.414f, 200, 141},  // at least 200 wide
        {4, 1.5, 1.414f, 2048, 1448},
        {2, 1, 0.5f, 1024, 2048},    // a tall page: the height limits instead
        {0.01, 1, 0.05f, 200, 2000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zoom);
        EXPECT_EQ(preview_page_size(c.zoom, c.scale, c.aspect), (RequestSize{c.w, c.h}));
    }
}

// One view is changed step by step, so each check inherits the fields set before it.
TEST(Policy, PreviewRegionDecisions) {
    PreviewView v;
    v.scale = 1;
    v.aspect = 1.414f;
    v.picture_width = 1250;
    v.view_width = 1000;
    v.view_height = 800;
    // Shown 1000 px wide against a 1250 px picture: no region wanted.
    v.page_width = 1000;
    EXPECT_EQ(preview_region(v), RegionDecision(NoRegion{}));
    // An empty viewport wants none either.
    v.page_width = 4000;
    // The page is already 4000 wide, enough to want a region, so only the height can be what
    // refuses it here.
    v.view_height = 1;
    EXPECT_EQ(preview_region(v), RegionDecision(NoRegion{}));

    // The middle half of the page across: x0 0.15, x1 0.85.
    v.view_height = 800;
    v.view_width = 2000;
    v.page_width = 4000;
    // 2000 of 4000 pixels are visible, centred at 0.25 to 0.75; the region reaches 0.1 further on
    // each side.
    const auto mid = std::get<PreviewRegion>(preview_region(v));
    EXPECT_NEAR(mid.x0, 0.15, 1e-9);
    EXPECT_NEAR(mid.x1, 0.85, 1e-9);
    EXPECT_EQ(mid.width, 2800u);  // 0.7 × 4000
    EXPECT_GE(mid.y0, 0.0);
    EXPECT_LE(mid.y1, 1.0);

    // Panned completely out of view: no request, nothing cleared.
    v.pan_x = 100000;
    // A different answer from NoRegion, so the caller can tell a page panned away from one that
    // needs no sharper picture.
    EXPECT_EQ(preview_region(v), RegionDecision(RegionOutOfView{}));
}

TEST(Policy, PreviewRegionStaysWithinItsPixelBudget) {
    PreviewView v;
    v.aspect = 1.0f;
    v.picture_width = 2048;
    v.page_width = 100000;  // far larger than any region: every side caps at 8192
    v.view_width = 100000;
    v.view_height = 100000;
    v.scale = 1;
    const auto r = std::get<PreviewRegion>(preview_region(v));
    // Two sides of 8192 would be about 67 million pixels; the result is scaled down to 4000 ×
    // 4000, which is 16 million, with both sides equal because the aspect is 1.
    EXPECT_EQ(r.width, 4000u);
    EXPECT_EQ(r.height, 4000u);
    // A small visible part is never below 8 pixels a side.
    v.page_width = 3000;
    // The page stays wider than the 2048 picture, so a region is still wanted although only two
    // pixels show.
    v.view_width = 2;
    v.view_height = 2;
    const auto tiny = std::get<PreviewRegion>(preview_region(v));
    EXPECT_GE(tiny.width, 8u);
    EXPECT_GE(tiny.height, 8u);
}

// Width over height, with 1.414 standing in whenever the height is not positive or the width is
// not finite, so no later division meets a zero or NaN aspect from here.
TEST(Policy, SizeAspectIsWhatThePageAspectModelHolds) {
    struct Case {
        PageSize size;
        float aspect;
    };
    for (const Case& c : {Case{{595.f, 842.f}, static_cast<float>(595.0 / 842.0)},
                         Case{{842.f, 595.f}, static_cast<float>(842.0 / 595.0)}, Case{{100.f, 0.f}, 1.414f},
                         Case{{100.f, -3.f}, 1.414f}, Case{{std::numeric_limits<float>::infinity(), 1.f}, 1.414f},
                         Case{{std::numeric_limits<float>::quiet_NaN(), 1.f}, 1.414f}})
        EXPECT_EQ(size_aspect(c.size), c.aspect) << c.size.first << "x" << c.size.second;
}

TEST(Policy, CopiesAskingForOnePictureShareOneRequest) {
    const auto ask = [](std::uint32_t id, std::uint32_t page, std::uint32_t width) {
        return request::PageImage{page, width, width + 4, placed_page_key(0, id), 1};
    };
    // Following outlives a batch, while the batch holds what one pass has already asked for.
    // Requests match on page, size and generation, not on key; the first becomes the leader and
    // later ones follow it.
    SharedRequests shared;
    SharedRequests::Batch batch;
    // Rows 1..4 of one page at one size, 5 at another, 6 another page, 7 row 1's size at another generation.
    const struct {
        request::PageImage r;
        bool sent;
    } first[] = {
        {ask(1, 0, 300), true}, {ask(2, 0, 300), false}, {ask(3, 0, 300), false}, {ask(4, 0, 300), false},
        {ask(5, 0, 301), true}, {ask(6, 1, 300), true}, {{0, 300, 304, placed_page_key(0, 7), 2}, true},
        {ask(1, 0, 300), true},  // the same row again is no copy
    };
    for (const auto& c : first) EXPECT_EQ(shared.admit(c.r, batch), c.sent) << key_low(c.r.key);
    using Keys = std::vector<RenderKey>;
    EXPECT_EQ(shared.followers(placed_page_key(0, 1)), (Keys{placed_page_key(0, 2), placed_page_key(0, 3),
                                                             placed_page_key(0, 4)}));
    EXPECT_TRUE(shared.followers(placed_page_key(0, 5)).empty());
    // Rows 2, 3 and 4; rows that were sent themselves are not counted.
    EXPECT_EQ(shared.following(), 3u);

    // Row 3 asks on its own (a resize): it follows row 1 no more.
    shared.sent_alone(placed_page_key(0, 3));
    EXPECT_EQ(shared.followers(placed_page_key(0, 1)), (Keys{placed_page_key(0, 2), placed_page_key(0, 4)}));
    // A later pass: row 4 leads, row 2 follows it; row 1 has no one left.
    SharedRequests::Batch next;
    // A fresh batch has no leader at this width, so row 4 is sent and stops following row 1. Row 2
    // then matches row 4 and changes leader.
    EXPECT_TRUE(shared.admit(ask(4, 0, 200), next));
    EXPECT_FALSE(shared.admit(ask(2, 0, 200), next));
    EXPECT_TRUE(shared.followers(placed_page_key(0, 1)).empty());
    EXPECT_EQ(shared.followers(placed_page_key(0, 4)), (Keys{placed_page_key(0, 2)}));
    shared.clear();
    EXPECT_TRUE(shared.followers(placed_page_key(0, 4)).empty());
    EXPECT_EQ(shared.following(), 0u);
}
