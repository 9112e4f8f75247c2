/*
 * Checks single transition frames on small synthetic bitmaps, where the expected colour of a pixel
 * can be worked out by hand. Most tests go through transition_frame, which picks the effect by id,
 * while the cube and the push are also called directly for their direction and shift. Output
 * bitmaps usually start in a colour that differs from the expected one, so a pixel that was never
 * written shows up as a failure.
 */
#include "qm/export/transitions.hpp"

#include <gtest/gtest.h>

using namespace qm::exporter;

namespace {

SlideBitmap solid(uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b) {
    SlideBitmap s;
    s.width = w;
    s.height = h;
    s.pixels.resize(size_t{w} * h * 4);
    for (size_t i = 0; i < s.pixels.size(); i += 4) s.pixels[i] = r, s.pixels[i + 1] = g, s.pixels[i + 2] = b, s.pixels[i + 3] = 255;
    return s;
}

// Column x has red = x (mod 256): shows resampling and mirroring.
SlideBitmap ramp(uint32_t w, uint32_t h) {
    // Every width used here is at most 200, so red never wraps and rises strictly from left to
    // right.
    auto s = solid(w, h, 0, 0, 0);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) s.at(x, y)[0] = uint8_t(x);
    return s;
}

uint8_t red_at(const SlideBitmap& b, uint32_t x, uint32_t y) { return b.at(x, y)[0]; }

// Alpha is the fourth byte of each pixel, so the walk starts at 3 and steps by 4. An empty bitmap
// counts as opaque.
bool all_alpha_opaque(const SlideBitmap& b) {
    for (size_t i = 3; i < b.pixels.size(); i += 4)
        if (b.pixels[i] != 255) return false;
    return true;
}

} // namespace

TEST(Transitions, FadeEndsAndMiddle) {
    auto from = solid(8, 4, 0, 0, 0), to = solid(8, 4, 255, 255, 255), out = solid(8, 4, 1, 2, 3);
    struct Row {
        float t;
        uint8_t want;
    };
    // Halfway between 0 and 255 is 127.5, expected as 128. The values −3 and 7 lie outside the
    // range and must act like 0 and 1.
    for (auto r : {Row{0, 0}, Row{1, 255}, Row{0.5f, 128}, Row{-3, 0}, Row{7, 255}}) {
        transition_frame("fade", from, to, r.t, 1, out);
        EXPECT_EQ(red_at(out, 3, 2), r.want) << r.t;
    }
}

TEST(Transitions, EveryKindClampsTAndLeavesAlphaOpaque) {
    const auto from = ramp(64, 8), to = solid(64, 8, 10, 200, 30);
    // The empty id and "spin" name no effect of their own; they must still clamp and fill the
    // frame like the others.
    for (std::string_view id : {"cube", "fade", "zoom", "slide", "", "spin"}) {
        SlideBitmap a = solid(64, 8, 0, 0, 0), b = a;
        transition_frame(id, from, to, -0.5f, 1, a);
        transition_frame(id, from, to, 0.0f, 1, b);
        EXPECT_EQ(a.pixels, b.pixels) << id;
        transition_frame(id, from, to, 9.0f, 1, a);
        transition_frame(id, from, to, 1.0f, 1, b);
        EXPECT_EQ(a.pixels, b.pixels) << id;
        EXPECT_TRUE(all_alpha_opaque(a)) << id;
        EXPECT_EQ(b.at(63, 3)[1], 200) << id;  // at the end only `to` shows (the cube at full brightness on the right)
    }
}

TEST(Transitions, SlideTravelsNinePercentAndOtherIdsSlide) {
    const auto from = solid(1920, 2, 0, 0, 0), to = solid(1920, 2, 255, 255, 255);
    auto out = solid(1920, 2, 7, 7, 7), other = out;
    transition_frame("slide", from, to, 0, 1, out);
    // 9 % of 1920 is 172.8, cut to 172: at t = 0 the entering slide already covers the columns
    // from 172 on, and column 171 is the last to show the leaving one.
    EXPECT_EQ(red_at(out, 171, 0), 0);
    EXPECT_EQ(red_at(out, 172, 0), 255);
    transition_frame("", from, to, 0, 1, other);
    EXPECT_EQ(out.pixels, other.pixels);
    transition_frame("slide", from, to, 1, 1, out);
    EXPECT_EQ(red_at(out, 0, 0), 255);
    EXPECT_EQ(red_at(out, 1919, 1), 255);
}

TEST(Transitions, ZoomStartsAt85PercentAndEndsFull) {
    const auto from = solid(100, 100, 0, 0, 0), to = solid(100, 100, 255, 255, 255);
    auto out = solid(100, 100, 9, 9, 9);
    transition_frame("zoom", from, to, 0, 1, out);
    // 85 of 100 columns leave a border of 7.5 on each side, so column 8 is inside and column 6
    // outside. Column 7 straddles the edge and is not tested.
    EXPECT_EQ(red_at(out, 50, 50), 255);  // entering slide, 85 % wide, centred
    EXPECT_EQ(red_at(out, 8, 50), 255);
    EXPECT_EQ(red_at(out, 6, 50), 0);  // the leaving slide around it
    transition_frame("zoom", from, to, 1, 1, out);
    EXPECT_EQ(red_at(out, 0, 0), 255);
}

TEST(Transitions, CubeEndsAndBackwardKeepsOrientation) {
    const auto pic = ramp(200, 4);
    const auto white = solid(200, 4, 255, 255, 255);
    auto out = solid(200, 4, 0, 0, 0);
    cube_transition_frame(pic, white, 200, 4, 0, 1, out);
    for (uint32_t x : {0u, 50u, 199u}) EXPECT_NEAR(red_at(out, x, 1), x, 1);  // unchanged but for resampling
    cube_transition_frame(white, white, 200, 4, 1, 1, out);
    // Both faces are white, so any difference in the result is shading: at the end the left edge
    // is dimmed to 0.91 and the right edge has full brightness.
    EXPECT_NEAR(red_at(out, 0, 0), 232, 1);  // 0.91 × 255
    EXPECT_EQ(red_at(out, 199, 0), 255);

    // Backward: the leaving face turns away to the right, pictures not mirrored.
    cube_transition_frame(pic, white, 200, 4, 0, -1, out);
    for (uint32_t x : {0u, 50u, 199u}) EXPECT_NEAR(red_at(out, x, 1), x, 1);
    // A mirrored face would have red falling from left to right, which the comparison of columns
    // 120 and 190 would catch.
    cube_transition_frame(pic, white, 200, 4, 0.3f, -1, out);
    // The leaving face now lies on the right and still runs left to right.
    EXPECT_LT(red_at(out, 120, 0), red_at(out, 190, 0));
}

TEST(Transitions, SmallerInputsAreNeverReadPastTheirEnds) {
    const auto from = solid(50, 3, 0, 0, 0), to = solid(30, 2, 0, 0, 0);
    for (std::string_view id : {"cube", "fade", "zoom", "slide"}) {
        auto out = solid(100, 6, 1, 1, 1);
        transition_frame(id, from, to, 0.5f, 1, out);
        EXPECT_TRUE(all_alpha_opaque(out)) << id;
        // Pixel (99, 5) lies beyond both inputs, 50 × 3 and 30 × 2. Both are black and the output
        // began at 1, so 255 can only come from the fill.
        EXPECT_EQ(red_at(out, 99, 5), 255) << id;  // no source there: white
    }
}

TEST(Transitions, PushMovesColoursAndKeepsAlphaWhateverTheSourceSize) {
    struct Row {
        uint32_t source_w, source_h;
        int64_t shift;
    };
    // The rows cover shifts to the right, to the left and none, sources smaller than the output, a
    // shift of 55 that exceeds the width of 40 and so paints nothing, and an empty source.
    for (const Row r : {Row{40, 6, 7}, Row{40, 6, -9}, Row{40, 6, 0}, Row{25, 4, 3}, Row{25, 4, -30}, Row{40, 6, 55},
                        Row{0, 0, 2}}) {
        SCOPED_TRACE(testing::Message() << r.source_w << "x" << r.source_h << " by " << r.shift);
        auto source = ramp(r.source_w, r.source_h);
        // Scrambles all channels, alpha included, so swapped channels or a copied source alpha
        // can't go unnoticed.
        for (size_t i = 0; i < source.pixels.size(); ++i) source.pixels[i] ^= uint8_t(i * 37);
        SlideBitmap out = solid(40, 6, 9, 8, 7);
        // Gives the output varying alpha values; the push has to leave each of them as it is.
        for (size_t i = 3; i < out.pixels.size(); i += 4) out.pixels[i] = uint8_t(i);
        SlideBitmap want = out;
        // Column by column, as the transition is defined.
        for (int64_t y = 0; y < 6; ++y)
            for (int64_t x = 0; x < 40; ++x) {
                // Columns that the moving picture doesn't reach keep their old content: 0 to 6 for
                // a shift of 7, 31 to 39 for −9.
                if (r.shift > 0 ? x < r.shift : x >= 40 + r.shift) continue;
                const int64_t sx = x - r.shift;
                // With a 25 × 4 source shifted by 3, columns 3 to 27 take source columns 0 to 24,
                // while 28 to 39 and the rows 4 and 5 turn white. Shifted by −30, columns 0 to 9
                // would need source columns 30 to 39, so they are all white.
                const bool inside = sx >= 0 && sx < int64_t{r.source_w} && y < int64_t{r.source_h};
                for (int k = 0; k < 3; ++k)
                    want.at(uint32_t(x), uint32_t(y))[k] = inside ? source.at(uint32_t(sx), uint32_t(y))[k] : 255;
            }
        push_transition_frame(source, out, r.shift);
        EXPECT_EQ(out.pixels, want.pixels);
    }
}
