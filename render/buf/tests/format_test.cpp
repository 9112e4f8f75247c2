/*
 * Checks the sizes, names and byte layouts used for page tiles and region images. The tests go
 * from a page's size in points to level pixels, from pixels to a tile grid, and then to the
 * assembled files, which they read back at fixed little-endian offsets. They share no state, so
 * they can run in any order.
 */
#include "qm/buf/format.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace qm::buf;

// A level has one scale for both sides, lowered when the longer side would pass the cap: 14400 x
// 7200 at level 1 becomes 7680 x 3840. Each side is then at least one pixel, so 1e6 x 1 gives 7680
// x 1.
TEST(TileFormat, LevelSizes) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        float w_pt, h_pt;
        std::uint8_t level;
        LevelSize size;
    } cases[] = {
        {"A4 high", 595.276f, 841.89f, 1, {1918, 2713}},
        {"A4 low", 595.276f, 841.89f, 0, {1023, 1447}},
        {"Letter high", 612, 792, 1, {1972, 2552}},
        {"Letter low", 612, 792, 0, {1052, 1361}},
        {"largest page high", 14400, 7200, 1, {7680, 3840}},
        {"largest page low", 14400, 7200, 0, {4096, 2048}},
        {"any other level is low", 14400, 7200, 2, {4096, 2048}},
        {"tiny high", 0.5f, 0.5f, 1, {2, 2}},
        {"tiny low", 0.5f, 0.5f, 0, {1, 1}},
        {"a million points by one", 1e6f, 1, 1, {7680, 1}},
        {"a zero side", 0, 500, 1, {1, 1611}},
        {"a NaN side counts as the other", nan, 500, 1, {1, 1611}},
        {"both NaN", nan, nan, 1, {1, 1}},
        {"an infinite side", std::numeric_limits<float>::infinity(), 10, 1, {1, 1}},
        {"a negative side", -50, 100, 1, {1, 322}},
    };
    for (const auto& c : cases) {
        const LevelSize s = level_size(c.w_pt, c.h_pt, c.level);
        EXPECT_EQ(s, c.size) << c.what << ": " << s.width << " x " << s.height;
        EXPECT_GE(s.width, 1u) << c.what;
        EXPECT_LE(std::max(s.width, s.height), k_max_level_side) << c.what;
    }
}

TEST(TileFormat, TileGridAndNames) {
    EXPECT_EQ(tiles_for(1), 1u);
    EXPECT_EQ(tiles_for(512), 1u);
    EXPECT_EQ(tiles_for(513), 2u);
    EXPECT_EQ(tiles_for(1918), 4u);
    EXPECT_EQ(tiles_for(2713), 6u);
    EXPECT_EQ(tile_rect(513, 10, 1), (TileRect{512, 0, 1, 10}));
    // Tiles are numbered row by row. With 4 columns, index 23 is row 5, column 3, so it starts at
    // 1536, 2560 and keeps the remaining 382 x 153 pixels.
    EXPECT_EQ(tile_rect(1918, 2713, 23), (TileRect{1536, 2560, 382, 153}));
    // Five digits is a minimum width: longer page numbers are kept whole.
    EXPECT_EQ(tile_file_name(4, 1), "p00004_1.tw");
    EXPECT_EQ(tile_file_name(123456, 0), "p123456_0.tw");
    EXPECT_EQ(tile_file_name(3, 2), "p00003_2.tw");
    EXPECT_EQ(region_file_name(7), "r7.raw");
}

TEST(TileFormat, OnePixelFileHasItsPayloadAt44) {
    TileFile f{1, 1, 0.5f, 0.25f, {}};
    f.tiles.push_back({TileKind::lossy_webp, {1, 2, 3}});
    const auto bytes = assemble_tile_file(f);
    // Stops here on a wrong size, since the reads below index up to byte 44.
    ASSERT_EQ(bytes.size(), 44u + 3u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "TWB1");
    EXPECT_EQ(read_u32le(&bytes[4]), 1u);
    EXPECT_EQ(read_u32le(&bytes[12]), 1u);
    EXPECT_EQ(read_u32le(&bytes[16]), 1u);
    EXPECT_EQ(read_f32le(&bytes[20]), 0.5f);
    EXPECT_EQ(read_f32le(&bytes[24]), 0.25f);
    EXPECT_EQ(read_u64le(&bytes[28]), 44u);
    EXPECT_EQ(read_u32le(&bytes[36]), 3u);
    EXPECT_EQ(bytes[40], 1u);
    EXPECT_EQ(bytes[41] | bytes[42] | bytes[43], 0);
    EXPECT_EQ(bytes[44], 1u);
}

TEST(TileFormat, PayloadsFollowTheIndexBackToBack) {
    TileFile f{1918, 2713, 595.276f, 841.89f, {}};
    // Tile i holds i + 1 bytes of value i, so a swapped payload or wrong length shows.
    for (std::uint8_t i = 0; i < 24; ++i)
        f.tiles.push_back({TileKind::lossless_webp, std::vector<std::uint8_t>(i + 1u, i)});
    const auto bytes = assemble_tile_file(f);
    EXPECT_EQ(tile_index_end(24), 412u);
    EXPECT_EQ(read_u32le(&bytes[12]), 4u);
    EXPECT_EQ(read_u32le(&bytes[16]), 6u);
    // 28 header bytes plus 24 entries of 16 bytes make 412, where the first payload starts.
    std::uint64_t expect = 412;
    for (std::size_t i = 0; i < 24; ++i) {
        const auto* e = &bytes[28 + 16 * i];
        EXPECT_EQ(read_u64le(e), expect) << i;
        EXPECT_EQ(read_u32le(e + 8), i + 1) << i;
        EXPECT_EQ(bytes[read_u64le(e)], i) << i;
        expect += i + 1;
    }
    EXPECT_EQ(bytes.size(), expect);
}

TEST(RegionFormat, SizeAndExactReading) {
    EXPECT_EQ(region_file_size(800, 600), 1'920'008u);
    // Two source rows of 16 bytes, each 12 of pixels and 4 of padding that the file drops.
    std::vector<std::uint8_t> px(3 * 2 * 4 + 8, 9); // rows 3 px wide, 8 bytes of padding per... stride 16
    const auto file = assemble_region_file(3, 2, px.data(), 16);
    ASSERT_EQ(file.size(), region_file_size(3, 2));
    EXPECT_EQ(read_u32le(&file[0]), 3u);
    EXPECT_EQ(read_u32le(&file[4]), 2u);
    ASSERT_TRUE(parse_region_file(file, 3, 2));
    EXPECT_EQ(parse_region_file(file, 3, 2)->pixels.size(), 24u);
    // 2 x 3 needs the same byte count as 3 x 2, so only the stored sides can reject it.
    EXPECT_FALSE(parse_region_file(file, 2, 3)); // another size than asked for
    auto shorter = file;
    shorter.pop_back();
    EXPECT_FALSE(parse_region_file(shorter, 3, 2));
    auto longer = file;
    longer.push_back(0);
    EXPECT_FALSE(parse_region_file(longer, 3, 2));
}
