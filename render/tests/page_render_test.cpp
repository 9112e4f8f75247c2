/*
 * Checks the pixel arithmetic of halving an image, the fitting of a page into a width and height
 * limit, and the one-shot set of preview keys. Halving averages 2 × 2 blocks per channel, with 2
 * added before the shift so that the result rounds to nearest.
 */
#include "qm/render/page_render.hpp"

#include <gtest/gtest.h>

using namespace qm::render;

namespace {
PageImage image(std::uint32_t w, std::uint32_t h, std::vector<std::uint8_t> px) {
    return PageImage{w, h, std::move(px)};
}
}  // namespace

TEST(HalveImage, ThreeByThreeUsesTheTopLeftBlock) {
    std::vector<std::uint8_t> px(9 * 4, 0);
    // Gives the four channels different values, v to v + 3, so that mixing up channels would
    // change the result.
    auto set = [&](int x, int y, std::uint8_t v) {
        for (int c = 0; c < 4; ++c) px[(y * 3 + x) * 4 + c] = static_cast<std::uint8_t>(v + c);
    };
    set(0, 0, 10);
    set(1, 0, 20);
    set(0, 1, 30);
    set(1, 1, 41);
    set(2, 2, 200);  // outside the block
    auto out = halve_image(image(3, 3, px));
    EXPECT_EQ(out.width, 1u);
    EXPECT_EQ(out.height, 1u);
    // (10 + 20 + 30 + 41 + 2) >> 2 = 25, and +c on each channel.
    EXPECT_EQ(out.pixels, (std::vector<std::uint8_t>{25, 26, 27, 28}));
}

TEST(HalveImage, OnePixelWideStaysOneWideAndRepeatsTheEdge) {
    // 1 × 2: the column pair is (0, 0), the row pair (0, 1).
    auto out = halve_image(image(1, 2, {0, 0, 0, 255, 3, 3, 3, 255}));
    EXPECT_EQ(out.width, 1u);
    EXPECT_EQ(out.height, 1u);
    EXPECT_EQ(out.pixels, (std::vector<std::uint8_t>{2, 2, 2, 255}));  // (0+0+3+3+2)>>2
}

TEST(HalveImage, EvenSizesHalveExactly) {
    std::vector<std::uint8_t> px(4 * 2 * 4, 100);
    auto out = halve_image(image(4, 2, px));
    EXPECT_EQ(out.width, 2u);
    EXPECT_EQ(out.height, 1u);
    EXPECT_EQ(out.pixels, std::vector<std::uint8_t>(2 * 4, 100));
}

// Height follows from the width: 842 × 200 / 595 is 283. When that exceeds max_height the width is
// worked back from it, 595 × 145 / 842 = 102. Neither side drops below 1, even for a zero request.
TEST(FitRenderSize, Table) {
    struct Case {
        float pw, ph;
        std::uint32_t width, max_height;
        BitmapSize expected;
    } cases[] = {
        {595, 842, 200, 8000, {200, 283}},
        {595, 842, 200, 145, {102, 145}},  // 283 tall at 200 wide: limited by the height
        {842, 595, 200, 145, {200, 141}},
        {100, 1000, 200, 500, {50, 500}},  // taller than allowed: scaled down further
        {0.5f, 0.5f, 64, 68, {64, 64}},
        {14400, 7200, 4096, 4100, {4096, 2048}},
        {100, 100, 0, 0, {1, 1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fit_render_size(c.pw, c.ph, c.width, c.max_height), c.expected) << c.pw << "x" << c.ph << " @" << c.width;
    }
}

// The set outlives a single call, so the first check needs a key that no earlier test has added
// and left behind.
TEST(PreviewKeys, ConsumedByTheFirstTake) {
    const RenderKey key = placed_page_key(77, 12345);
    EXPECT_FALSE(take_preview_key(key));
    add_preview_key(key);
    EXPECT_TRUE(take_preview_key(key));
    EXPECT_FALSE(take_preview_key(key));
}
