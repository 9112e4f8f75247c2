/*
 * Checks how a tiled picture is cut and resampled to an asked size, first in its parts and then
 * end to end. The Resample tests take the weights of one axis, their grouping into bands of source
 * rows, and the sharing of rows among threads. The Compose tests build a tile file in memory, keep
 * the pixels it was made from, and compare composed crops and fitted pages with those pixels or
 * with values worked out by hand. A tile file must be made and its header parsed before composing,
 * since the header's index says where each tile's bytes lie.
 */
#include "qm/buf/compose.hpp"
#include "test_util.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <set>

using namespace qm;
using namespace qm::buf;
using namespace qm::buf::testing_support;

namespace {

const BufferThreadSettings keep_priority{std::nullopt, 0};

// One test picture in three forms: the RGBA pixels, the tile file made from them, and that file's
// parsed header. The header is a separate value, so a test may damage the file's bytes afterwards
// and the index still points at the same places.
struct Level {
    std::vector<std::uint8_t> pixels;
    std::vector<std::uint8_t> file;
    TileFileHeader header;
};

Level make_level(std::vector<std::uint8_t> px, std::uint32_t w, std::uint32_t h) {
    Level l;
    l.pixels = std::move(px);
    // Built from l.pixels, because px has been moved from by now and may be empty.
    l.file = tile_file_of(l.pixels, w, h);
    l.header = *parse_tile_file_header(l.file, l.file.size());
    return l;
}

// A smooth opaque picture: resampling it gives values near the exact ones.
std::vector<std::uint8_t> gradient(std::uint32_t w, std::uint32_t h) {
    std::vector<std::uint8_t> px(std::size_t{w} * h * 4);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            auto* p = &px[(std::size_t{y} * w + x) * 4];
            // Divides by w - 1 so the last column reaches exactly 255, which means w and h must be
            // at least 2. The cast drops the fraction, so a stored value can be almost 1 below the
            // exact one; the comparisons below allow for that.
            p[0] = static_cast<std::uint8_t>(255.0 * x / (w - 1));
            p[1] = static_cast<std::uint8_t>(255.0 * y / (h - 1));
            p[2] = 128;
            p[3] = 255;
        }
    return px;
}

// The weights of all targets lie in one flat array. Those of target i run from offsets[i] up to
// but not including offsets[i + 1], so offsets holds one entry more than there are targets.
double sum_of(const ResampleWeights& p, std::size_t i) {
    double s = 0;
    for (std::size_t k = p.offsets[i]; k < p.offsets[i + 1]; ++k) s += p.weights[k];
    return s;
}

} // namespace

TEST(Resample, PlainCopyWhenTheIntervalIsWholePixels) {
    // The arguments are the source span, the start and length of the interval, and the number of
    // targets. Here target i takes source pixel 10 + i alone, so the last start is 59 and 50
    // targets hold 50 weights.
    auto p = resample_weights(100, 10, 50, 50);
    EXPECT_TRUE(p.identity);
    EXPECT_EQ(p.starts.front(), 10u);
    EXPECT_EQ(p.starts.back(), 59u);
    EXPECT_EQ(p.offsets.back(), 50u);
    // Not a copy: a fraction of a pixel off, past the span, or another extent.
    EXPECT_FALSE(resample_weights(100, 10.5, 50, 50).identity);
    // The interval ends at 60, one pixel past a span of 59.
    EXPECT_FALSE(resample_weights(59, 10, 50, 50).identity);
    EXPECT_FALSE(resample_weights(100, 10, 50, 49).identity);
    EXPECT_FALSE(resample_weights(100, -1, 50, 50).identity);
}

TEST(Resample, TentTapsSumToOneAndFoldAtTheEdges) {
    // Reducing 3000 to 100: 60 taps a row, 45 for the first (cut at the top).
    auto down = resample_weights(3000, 0, 3000, 100);
    EXPECT_FALSE(down.identity);
    // Each target covers 30 source pixels and its tent reaches 30 to either side. Target 0 is
    // centred on 14.5, so it reaches from -15.5 to 44.5 and keeps pixels 0 to 44, which is 45.
    // Target 1 is centred on 44.5 and takes pixels 15 to 74, which is 60.
    EXPECT_EQ(down.offsets[1] - down.offsets[0], 45u);
    EXPECT_EQ(down.offsets[2] - down.offsets[1], 60u);
    EXPECT_EQ(down.starts[1], 15u);
    for (std::size_t i = 0; i < 100; ++i) EXPECT_NEAR(sum_of(down, i), 1.0, 1e-5) << i;
    // Enlarging 2 to 4 (bilinear): the outer targets lean on the edge pixels.
    auto up = resample_weights(2, 0, 2, 4);
    ASSERT_EQ(up.starts.size(), 4u);
    EXPECT_EQ(up.starts[0], 0u);
    EXPECT_NEAR(up.weights[up.offsets[0]], 1.0, 1e-6); // 0.25 folded onto pixel 0 with 0.75
    // Target 1 is centred on 1.5 * 0.5 - 0.5 = 0.25, a quarter of the way from pixel 0 to pixel 1.
    EXPECT_NEAR(up.weights[up.offsets[1]], 0.75, 1e-6);
    EXPECT_NEAR(up.weights[up.offsets[1] + 1], 0.25, 1e-6);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(sum_of(up, i), 1.0, 1e-6);
}

TEST(Resample, BandsHoldAtMost1024SourceRows) {
    using B = std::vector<std::pair<std::size_t, std::size_t>>;
    // Target 32 ends at source row 1004, so the first band needs 1005 rows; target 33 would raise
    // that to 1035. The next band starts at source row 975, since the windows of neighbouring
    // targets overlap. Target 99 stands alone because adding it to the third band would need rows
    // 1965 to 2999, which is 1035.
    EXPECT_EQ(compose_bands(resample_weights(3000, 0, 3000, 100)), (B{{0, 32}, {33, 65}, {66, 98}, {99, 99}}));
    // Each row alone needs more than 1024 rows: one row a band.
    EXPECT_EQ(compose_bands(resample_weights(5000, 0, 5000, 2)), (B{{0, 0}, {1, 1}}));
    EXPECT_EQ(compose_bands(resample_weights(1000, 0, 1000, 1000)), (B{{0, 999}}));
}

TEST(Resample, RowChunksCoverEveryRowOnce) {
    for (unsigned threads : {1u, 3u, 4u, 16u}) {
        std::vector<std::uint8_t> buf(10 * 6, 0);
        std::mutex m;
        std::set<std::thread::id> ids;
        run_row_chunks(
            threads, buf, 6,
            [&](std::size_t r, std::span<std::uint8_t> row) {
                ASSERT_EQ(row.size(), 6u);
                // Adding to a zeroed buffer, rather than assigning, shows a row handled twice as 2
                // * (r + 1) and a missed one as 0.
                for (auto& b : row) b = static_cast<std::uint8_t>(b + r + 1);
                // Guards only the shared set of ids; each call writes to its own row.
                std::lock_guard g(m);
                ids.insert(std::this_thread::get_id());
            },
            keep_priority);
        for (std::size_t r = 0; r < 10; ++r)
            for (std::size_t k = 0; k < 6; ++k) EXPECT_EQ(buf[r * 6 + k], r + 1) << threads;
        // Only an upper bound, since a thread id may be used again once its thread has ended.
        EXPECT_LE(ids.size(), std::min(threads, 10u));
        // The calling thread handles no row itself, even when one thread is asked for.
        EXPECT_EQ(ids.count(std::this_thread::get_id()), 0u);
    }
}

TEST(Compose, TheWholeCropAtLevelSizeIsTheLevelItself) {
    const std::uint32_t w = 1100, h = 700;
    auto l = make_level(position_image(w, h), w, h);
    auto out = compose_region_from_tiles(l.header, l.file, 0, 0, 1, 1, w, h, keep_priority);
    ASSERT_TRUE(out);
    // Exact equality holds only if both axes are plain copies and the tiles give back the very
    // pixels they were made from.
    EXPECT_EQ(*out, l.pixels);
    // The width limits the scale to 1 here and the height does so in the next call, so the spare
    // room in the box must not enlarge the page.
    auto page = compose_page_to_fit(l.header, l.file, w, 5000, keep_priority);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->width, w);
    EXPECT_EQ(page->height, h);
    EXPECT_EQ(page->pixels, l.pixels);
    auto tall = compose_page_to_fit(l.header, l.file, 9000, h, keep_priority);
    ASSERT_TRUE(tall);
    EXPECT_EQ(tall->pixels, l.pixels);
}

TEST(Compose, CropsAreCutAndStretchedToTheAskedSize) {
    const std::uint32_t w = 1200, h = 900;
    auto l = make_level(gradient(w, h), w, h);
    // A square crop stretched to 100 x 400; values follow the gradient.
    auto out = compose_region_from_tiles(l.header, l.file, 0.25, 0.25, 0.75, 0.75, 100, 400, keep_priority);
    ASSERT_TRUE(out);
    ASSERT_EQ(out->size(), 100u * 400 * 4);
    for (std::uint32_t y : {0u, 199u, 399u})
        for (std::uint32_t x : {0u, 50u, 99u}) {
            const auto* p = &(*out)[(std::size_t{y} * 100 + x) * 4];
            // Maps an output pixel's centre back to the level: the crop starts at column 300 and
            // row 225, with 6 columns and 1.125 rows to each output pixel. For x = 0 this gives
            // 303, and the 0.5 taken off below turns a position into a pixel index, 302.5, so red
            // should be near 64.3.
            const double sx = 300 + (x + 0.5) * 6, sy = 225 + (y + 0.5) * 450.0 / 400;
            EXPECT_NEAR(p[0], 255.0 * (sx - 0.5) / (w - 1), 2.0) << x << "," << y;
            EXPECT_NEAR(p[1], 255.0 * (sy - 0.5) / (h - 1), 2.0) << x << "," << y;
            EXPECT_EQ(p[2], 128);
            EXPECT_EQ(p[3], 255);
        }
    // Values outside [0, 1] are clamped first; an empty crop is absent.
    auto clamped = compose_region_from_tiles(l.header, l.file, -1, -0.5, 2, 1.5, w, h, keep_priority);
    ASSERT_TRUE(clamped);
    EXPECT_EQ(*clamped, l.pixels);
    EXPECT_FALSE(compose_region_from_tiles(l.header, l.file, 0.5, 0, 0.5, 1, 10, 10, keep_priority));
    EXPECT_FALSE(compose_region_from_tiles(l.header, l.file, 0.6, 0, 0.5, 1, 10, 10, keep_priority));
    EXPECT_FALSE(compose_region_from_tiles(l.header, l.file, 0, 0.2, 1, 0.1, 10, 10, keep_priority));
}

TEST(Compose, TheLeftEdgeRepeatsItsColumn) {
    // Column 0 red, the rest blue: enlarging from x0 = 0 keeps the first output
    // column pure red (no margin to the left, the edge repeats).
    const std::uint32_t w = 600, h = 20;
    std::vector<std::uint8_t> px(std::size_t{w} * h * 4);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            auto* p = &px[(std::size_t{y} * w + x) * 4];
            p[0] = x == 0 ? 255 : 0;
            p[1] = 0;
            p[2] = x == 0 ? 0 : 255;
            p[3] = 255;
        }
    auto l = make_level(px, w, h);
    // Ten source columns become 40. Output 0 is centred on -0.375, so its weights fall on column
    // -1, folded onto column 0, and on column 0 itself. Output 39 is centred on 9.375, between two
    // blue columns.
    auto out = compose_region_from_tiles(l.header, l.file, 0, 0, 10.0 / w, 1, 40, h, keep_priority);
    ASSERT_TRUE(out);
    EXPECT_EQ((*out)[0], 255);
    EXPECT_EQ((*out)[2], 0);
    EXPECT_EQ((*out)[39 * 4 + 2], 255);
}

TEST(Compose, FittingScalesUniformly) {
    const std::uint32_t w = 1000, h = 1400;
    auto l = make_level(gradient(w, h), w, h);
    struct Case {
        // The box asked for, then the size expected. The smaller of the two ratios sets the scale:
        // a 100 x 100 box gives 100 / 1400, so the width is 71.4 and becomes 71.
        std::uint32_t bw, bh, tw, th;
    } cases[] = {{2000, 2800, 2000, 2800}, {500, 700, 500, 700}, {500, 5000, 500, 700}, {100, 100, 71, 100}};
    for (const auto& c : cases) {
        auto img = compose_page_to_fit(l.header, l.file, c.bw, c.bh, keep_priority);
        ASSERT_TRUE(img) << c.bw;
        EXPECT_EQ(img->width, c.tw);
        EXPECT_EQ(img->height, c.th);
        ASSERT_EQ(img->pixels.size(), std::size_t{c.tw} * c.th * 4);
        // The middle pixel keeps the middle colour.
        const auto* p = &img->pixels[(std::size_t{c.th / 2} * c.tw + c.tw / 2) * 4];
        EXPECT_NEAR(p[0], 127.5, 3) << c.bw;
        EXPECT_NEAR(p[1], 127.5, 3) << c.bw;
    }
}

TEST(Compose, APageFarLongerThanItIsWideFitsWithAPixelAcross) {
    // A 14,400 x 1 pt strip keeps one pixel row at every level size; fitted
    // to a frame, it stays one pixel across rather than none.
    struct Case {
        // The short side would come out below one pixel: 4096 x 3 in a 300 x 4 box scales by about
        // 0.073, which makes 3 rows 0.22 of a row, and it is raised to 1.
        std::uint32_t w, h, bw, bh, tw, th;
    } cases[] = {{4096, 1, 330, 2, 330, 1}, {1, 4096, 2, 330, 1, 330}, {4096, 3, 300, 4, 300, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.w);
        std::vector<std::uint8_t> px(std::size_t{c.w} * c.h * 4);
        for (std::size_t i = 0; i < px.size(); i += 4) px[i] = 200, px[i + 1] = 40, px[i + 2] = 10, px[i + 3] = 255;
        auto l = make_level(px, c.w, c.h);
        auto img = compose_page_to_fit(l.header, l.file, c.bw, c.bh, keep_priority);
        ASSERT_TRUE(img);
        EXPECT_EQ(img->width, c.tw);
        EXPECT_EQ(img->height, c.th);
        ASSERT_EQ(img->pixels.size(), std::size_t{c.tw} * c.th * 4);
        EXPECT_NEAR(img->pixels[0], 200, 2);
        EXPECT_NEAR(img->pixels[1], 40, 2);
    }
    auto l = make_level(std::vector<std::uint8_t>(4096 * 4, 255), 4096, 1);
    // The minimum of one pixel applies to the page, not to the box: a box with no width gives no
    // picture.
    EXPECT_FALSE(compose_page_to_fit(l.header, l.file, 0, 2, keep_priority));
}

TEST(Compose, ATallPageIsComposedInBands) {
    // 3000 rows to 100: four bands; the result equals averaging 60-row windows.
    const std::uint32_t w = 8, h = 3000;
    std::vector<std::uint8_t> px(std::size_t{w} * h * 4);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            auto* p = &px[(std::size_t{y} * w + x) * 4];
            p[0] = y < 1500 ? 0 : 250;
            p[1] = p[2] = 0;
            p[3] = 255;
        }
    auto l = make_level(px, w, h);
    auto out = compose_region_from_tiles(l.header, l.file, 0, 0, 1, 1, w, 100, keep_priority);
    ASSERT_TRUE(out);
    for (std::uint32_t y = 0; y < 100; ++y) {
        const int r = (*out)[std::size_t{y} * w * 4];
        // Row 48 reads source rows up to 1484 and row 51 starts at 1515, so both lie wholly on one
        // side of the step at 1500.
        if (y < 49) {
            EXPECT_EQ(r, 0) << y;
        } else if (y > 50) {
            EXPECT_EQ(r, 250) << y;
        }
    }
    // The two rows whose windows straddle the edge mirror each other.
    const int r49 = (*out)[49 * w * 4], r50 = (*out)[50 * w * 4];
    EXPECT_GT(r49, 0);
    EXPECT_LT(r49, 125);
    // Row 49 has 15 of its 60 source rows past the step, at the thin end of the tent: 112.5 / 900
    // of the weight, or about 31. Row 50 gets the remaining 219 or so, and the margin of 1 covers
    // rounding.
    EXPECT_NEAR(r49 + r50, 250, 1);
}

TEST(Compose, ABadTileAnywhereUnderTheCropGivesNothing) {
    const std::uint32_t w = 1536, h = 1024;
    auto l = make_level(gradient(w, h), w, h);
    const auto& e = l.header.index[4]; // the middle tile of the bottom row
    // Leaves the tile's first 20 bytes and the parsed header as they were, so the damage has to be
    // noticed when the tile itself is read.
    for (std::uint32_t k = 20; k < e.length; k += 5) l.file[e.offset + k] ^= 0xA5;
    EXPECT_FALSE(compose_region_from_tiles(l.header, l.file, 0, 0, 1, 1, 300, 200, keep_priority));
    EXPECT_FALSE(compose_page_to_fit(l.header, l.file, 300, 200, keep_priority));
    // A crop that stays on the top row still composes.
    EXPECT_TRUE(compose_region_from_tiles(l.header, l.file, 0, 0, 1, 0.4, 300, 100, keep_priority));
}
