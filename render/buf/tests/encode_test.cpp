/*
 * Checks how a page's RGBA pixels become separate WebP tiles. Settings are read from a
 * configuration map, a thread count is worked out from them, and each tile is encoded losslessly,
 * with a lossy form taken only when the lossless one is large and a probe promises something
 * smaller. The settings, the thread count and that choice are tested alone with tables of cases.
 * The remaining tests encode whole pages and decode the payloads with libwebp, comparing lossless
 * tiles pixel by pixel with the source.
 */
#include "qm/buf/encode.hpp"
#include "qm/platform/config.hpp"
#include "test_util.hpp"

#include <gtest/gtest.h>

#include <webp/decode.h>

using namespace qm;
using namespace qm::buf;
using namespace qm::buf::testing_support;

namespace {

// The RGB pixels a payload decodes to, or nothing.
std::optional<std::vector<std::uint8_t>> decode_rgb(const std::vector<std::uint8_t>& webp, int w, int h) {
    // Three bytes a pixel with no padding between rows, the same layout as rgb_of, so the two can
    // be compared directly. The size passed in must be the tile's true size, because libwebp
    // refuses a buffer that is too small.
    std::vector<std::uint8_t> out(std::size_t(w) * h * 3);
    if (!WebPDecodeRGBInto(webp.data(), webp.size(), out.data(), out.size(), w * 3)) return std::nullopt;
    return out;
}

// Cuts one tile out of the page and drops alpha. Here w is the width of the whole page, needed to
// step from row to row, while tw and th are the tile's own size.
std::vector<std::uint8_t> rgb_of(const std::vector<std::uint8_t>& rgba, std::uint32_t w, std::uint32_t x0,
                                 std::uint32_t y0, std::uint32_t tw, std::uint32_t th) {
    std::vector<std::uint8_t> out;
    for (std::uint32_t y = y0; y < y0 + th; ++y)
        for (std::uint32_t x = x0; x < x0 + tw; ++x)
            for (int c = 0; c < 3; ++c) out.push_back(rgba[(std::size_t{y} * w + x) * 4 + c]);
    return out;
}

} // namespace

TEST(TileEncoder, SettingsFromTheRecord) {
    // Text that is not a number falls back to the default, and so does 2.5 for the whole-number
    // method. A number out of range for libwebp, such as 9, -1 or 101, is passed on as it is and
    // is refused only when a tile is encoded. A negative thread count counts as unset, while +0 is
    // a real 0.
    struct Case {
        std::map<std::string, std::string> env;
        std::optional<std::uint32_t> threads;
        float q;
        int method;
    } cases[] = {
        {{}, std::nullopt, 50, 2},
        {{{"QM_BUF_THREADS", "3"}, {"QM_WEBP_Q", "75.5"}, {"QM_WEBP_METHOD", "4"}}, 3u, 75.5f, 4},
        {{{"QM_BUF_THREADS", "+0"}, {"QM_WEBP_Q", "abc"}, {"QM_WEBP_METHOD", "9"}}, 0u, 50, 9},
        {{{"QM_BUF_THREADS", "abc"}, {"QM_WEBP_Q", "+101"}, {"QM_WEBP_METHOD", "-1"}}, std::nullopt, 101, -1},
        {{{"QM_BUF_THREADS", "-2"}, {"QM_WEBP_Q", ""}, {"QM_WEBP_METHOD", "2.5"}}, std::nullopt, 50, 2},
    };
    for (const auto& c : cases) {
        auto s = encode_settings(platform::Config::from_map(c.env));
        EXPECT_EQ(s.threads, c.threads);
        EXPECT_EQ(s.lossless_quality, c.q);
        EXPECT_EQ(s.lossless_method, c.method);
    }
}

TEST(TileEncoder, ThreadCounts) {
    // A given setting ignores the processor count and is held between 1 and the number of tiles,
    // so 0 gives 1 and 100 gives 24 for 24 tiles. Unset, the processor count is used up to 8, with
    // 4 standing in when it is 0, and again no more than the tiles. No tiles still gives 1.
    struct Case {
        std::optional<std::uint32_t> setting;
        std::size_t tiles;
        unsigned processors;
        unsigned threads;
    } cases[] = {
        {0u, 24, 8, 1},   {100u, 24, 8, 24}, {std::nullopt, 24, 16, 8}, {std::nullopt, 24, 2, 2},
        {std::nullopt, 24, 0, 4}, {std::nullopt, 1, 8, 1}, {3u, 24, 1, 3}, {std::nullopt, 0, 8, 1},
    };
    for (const auto& c : cases) {
        EncodeSettings s;
        s.threads = c.setting;
        EXPECT_EQ(encoder_thread_count(s, c.tiles, c.processors), c.threads)
            << c.setting.value_or(999) << " " << c.tiles << " " << c.processors;
    }
}

TEST(TileEncoder, TheProbeRunsOnlyAboveTheLimit) {
    struct Case {
        // The limit itself still counts as small: 24576 bytes are kept without a probe, 24577 are
        // not.
        std::size_t lossless;
        // The size the probe reports, or nothing if it fails. It must be strictly below the
        // lossless size: 24576 against 24577 chooses lossy, 24577 against 24577 does not.
        std::optional<std::size_t> probe;
        bool lossy_ok;
        bool probed;
        TileKind kind;
    } cases[] = {
        {24576, 10, true, false, TileKind::lossless_webp},
        {24577, 10, true, true, TileKind::lossy_webp},
        {24577, 24577, true, true, TileKind::lossless_webp}, // not smaller
        {24577, 24576, true, true, TileKind::lossy_webp},
        {24577, std::nullopt, true, true, TileKind::lossless_webp}, // the probe failed
        {24577, 10, false, true, TileKind::lossless_webp},           // the lossy encoding failed
        {100, 10, true, false, TileKind::lossless_webp},
    };
    for (const auto& c : cases) {
        bool probed = false;
        // At 30000 bytes this is larger than the lossless form, which shows that the probe's
        // figure decides and the finished lossy size is not compared again.
        const std::vector<std::uint8_t> lossy_bytes(30000, 7); // kept whatever its size
        auto r = choose_tile_encoding(
            std::vector<std::uint8_t>(c.lossless, 1),
            [&] {
                probed = true;
                return c.probe;
            },
            [&]() -> std::optional<std::vector<std::uint8_t>> {
                if (!c.lossy_ok) return std::nullopt;
                return lossy_bytes;
            });
        // A failed probe or lossy encoding does not fail the tile, since the lossless bytes are
        // already there to fall back on.
        EXPECT_TRUE(r.encoded);
        EXPECT_EQ(probed, c.probed) << c.lossless;
        EXPECT_EQ(r.payload.kind, c.kind) << c.lossless;
        EXPECT_EQ(r.payload.bytes, c.kind == TileKind::lossy_webp ? lossy_bytes : std::vector<std::uint8_t>(c.lossless, 1));
    }
}

TEST(TileEncoder, ABlankPageIsAllLosslessAndExact) {
    const std::uint32_t w = 1918, h = 2713;
    std::vector<std::uint8_t> white(std::size_t{w} * h * 4, 255);
    // Tiles are 512 pixels a side, so 1918 x 2713 needs 4 columns and 6 rows, 24 in all. The last
    // column is 382 wide and the last row 153 high, which the size checks below cover.
    auto tiles = encode_page_tiles(white.data(), std::size_t{w} * 4, w, h, 4, 24, EncodeSettings{});
    ASSERT_EQ(tiles.size(), 24u);
    for (std::uint32_t i = 0; i < 24; ++i) {
        ASSERT_TRUE(tiles[i].encoded) << i;
        EXPECT_EQ(tiles[i].payload.kind, TileKind::lossless_webp) << i;
        EXPECT_LT(tiles[i].payload.bytes.size(), k_lossless_keep_bytes) << i;
        const TileRect r = tile_rect(w, h, i);
        int iw = 0, ih = 0;
        ASSERT_TRUE(WebPGetInfo(tiles[i].payload.bytes.data(), tiles[i].payload.bytes.size(), &iw, &ih));
        EXPECT_EQ(iw, static_cast<int>(r.width)) << i;
        EXPECT_EQ(ih, static_cast<int>(r.height)) << i;
    }
}

TEST(TileEncoder, NoiseGivesLossyTilesAndPatternsStayExact) {
    // Left half noise, right half a smooth pattern; alpha is dropped either way.
    const std::uint32_t w = 1024, h = 600;
    // The halves meet at column 512, exactly on a tile edge, so no tile mixes noise with pattern.
    // The second row of tiles is only 88 high, but 512 x 88 pixels of noise still take far more
    // than the lossless limit.
    auto px = noise_image(w, h);
    auto pattern = position_image(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        std::copy_n(&pattern[(std::size_t{y} * w + 512) * 4], 512 * 4, &px[(std::size_t{y} * w + 512) * 4]);
    px[3] = 0; // a transparent pixel is stored opaque with its colour
    auto tiles = encode_page_tiles(px.data(), std::size_t{w} * 4, w, h, 2, 4, EncodeSettings{});
    ASSERT_EQ(tiles.size(), 4u);
    for (std::uint32_t i = 0; i < 4; ++i) {
        ASSERT_TRUE(tiles[i].encoded);
        const TileRect r = tile_rect(w, h, i);
        const bool noisy = r.x == 0;
        EXPECT_EQ(tiles[i].payload.kind, noisy ? TileKind::lossy_webp : TileKind::lossless_webp) << i;
        auto rgb = decode_rgb(tiles[i].payload.bytes, static_cast<int>(r.width), static_cast<int>(r.height));
        ASSERT_TRUE(rgb) << i;
        // Lossy tiles only have to decode; their pixels differ from the source, so an exact
        // comparison makes sense for the pattern alone.
        if (!noisy) {
            EXPECT_EQ(*rgb, rgb_of(px, w, r.x, r.y, r.width, r.height)) << i;
        }
    }
}

TEST(TileEncoder, TheThreadCountChangesNothingButTheTime) {
    const std::uint32_t w = 1500, h = 1100; // 3 x 3 tiles, the last narrower and shorter
    auto px = position_image(w, h);
    std::vector<std::vector<std::uint8_t>> first;
    for (std::uint32_t threads : {1u, 2u, 9u, 100u}) {
        EncodeSettings s;
        s.threads = threads;
        unsigned used = 0;
        // Rows further apart than the pixels: the stride is the engine's own.
        std::vector<std::uint8_t> strided(std::size_t{w * 4 + 64} * h, 0);
        // Each row is followed by 64 zero bytes. Code that stepped by w * 4 instead of the given
        // stride would read rows that drift further from their place with each line, and the pixel
        // comparison would fail.
        for (std::uint32_t y = 0; y < h; ++y)
            std::copy_n(&px[std::size_t{y} * w * 4], w * 4, &strided[std::size_t{y} * (w * 4 + 64)]);
        auto tiles = encode_page_tiles(strided.data(), w * 4 + 64, w, h, 3, 9, s, &used);
        // There are 9 tiles, so a request for 100 threads uses 9.
        EXPECT_EQ(used, std::min(threads, 9u));
        std::vector<std::vector<std::uint8_t>> payloads;
        for (std::uint32_t i = 0; i < tiles.size(); ++i) {
            ASSERT_TRUE(tiles[i].encoded);
            const TileRect r = tile_rect(w, h, i);
            auto rgb = decode_rgb(tiles[i].payload.bytes, static_cast<int>(r.width), static_cast<int>(r.height));
            ASSERT_TRUE(rgb);
            EXPECT_EQ(*rgb, rgb_of(px, w, r.x, r.y, r.width, r.height)) << threads << " " << i;
            payloads.push_back(tiles[i].payload.bytes);
        }
        // The run with one thread sets the reference, and the later runs must match it byte for
        // byte and in the same tile order.
        if (first.empty()) first = payloads;
        EXPECT_EQ(payloads, first) << threads;
    }
}

TEST(TileEncoder, ASettingLibwebpRefusesFailsEveryTile) {
    const std::uint32_t w = 600, h = 10;
    auto px = position_image(w, h);
    // Each pair breaks one value and leaves the other valid: libwebp takes methods 0 to 6 and
    // qualities 0 to 100.
    for (auto [q, m] : {std::pair{50.0f, 9}, std::pair{101.0f, 2}, std::pair{50.0f, -1}}) {
        EncodeSettings s;
        s.lossless_quality = q;
        s.lossless_method = m;
        auto tiles = encode_page_tiles(px.data(), w * 4, w, h, 2, 2, s);
        // The refusal is reported on each tile through its encoded flag, so callers have to check
        // that before using a payload.
        for (auto& t : tiles) EXPECT_FALSE(t.encoded) << q << " " << m;
    }
}

TEST(TileEncoder, OnePixel) {
    std::vector<std::uint8_t> px{10, 20, 30, 255};
    unsigned used = 0;
    auto tiles = encode_page_tiles(px.data(), 4, 1, 1, 1, 1, EncodeSettings{}, &used);
    EXPECT_EQ(used, 1u);
    ASSERT_EQ(tiles.size(), 1u);
    ASSERT_TRUE(tiles[0].encoded);
    // Compares an optional with a plain vector, so a payload that does not decode counts as
    // unequal and fails here too.
    EXPECT_EQ(decode_rgb(tiles[0].payload.bytes, 1, 1), (std::vector<std::uint8_t>{10, 20, 30}));
}
