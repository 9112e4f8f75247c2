/*
 * Tests reading tile files, from header checks through rectangle decoding to the settings of the
 * decoding threads. Header tests use files with dummy payloads, since parsing looks at sizes and
 * offsets without decoding; decoding tests encode a real image whose pixels tell their position
 * and compare what comes back. A header is parsed first and then passed to the decoder along with
 * the file's bytes, which lets a test damage the bytes while keeping a valid header. The last
 * tests cover how environment values become thread counts and nice values.
 */
#include "qm/buf/reader.hpp"
#include "qm/platform/config.hpp"
#include "qm/platform/memory.hpp"
#include "test_util.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/syscall.h>

#include <cstring>

using namespace qm;
using namespace qm::buf;
using namespace qm::buf::testing_support;

namespace {

// Writes the low byte first, whatever the machine's own byte order. The vector must already reach
// at + 4, as nothing here grows it.
void put_u32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void put_u64(std::vector<std::uint8_t>& b, std::size_t at, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A file of fake payloads (not WebP) for header checks: `lengths` bytes each.
std::vector<std::uint8_t> fake_file(std::uint32_t w, std::uint32_t h, std::uint32_t across, std::uint32_t down,
                                    std::uint32_t payload = 10) {
    // The layout is a 28-byte header, 16 bytes per index entry, then the payloads. A 2 x 2 grid
    // with 10-byte payloads takes 28 + 64 + 40 = 132 bytes.
    const std::uint32_t n = across * down;
    std::vector<std::uint8_t> b(28 + 16 * std::size_t{n} + std::size_t{payload} * n, 0);
    std::memcpy(b.data(), "TWB1", 4);
    put_u32(b, 4, w);
    put_u32(b, 8, h);
    put_u32(b, 12, across);
    put_u32(b, 16, down);
    for (std::uint32_t i = 0; i < n; ++i) {
        // An entry holds an 8-byte offset counted from the start of the file, then a 4-byte
        // length; its last four bytes stay zero. Payloads follow one another without gaps, so the
        // last one ends at the end of the file.
        put_u64(b, 28 + 16 * i, 28 + 16 * std::size_t{n} + std::size_t{payload} * i);
        put_u32(b, 28 + 16 * i + 8, payload);
    }
    return b;
}

// Passes the vector's own length as the file size, so adding or dropping bytes is enough to test
// the length check.
std::optional<TileFileHeader> parse(const std::vector<std::uint8_t>& b) { return parse_tile_file_header(b, b.size()); }

// An absent count leaves the number of threads to be worked out from the jobs and processors.
BufferThreadSettings threads(std::optional<std::uint32_t> n) { return BufferThreadSettings{n, 0}; }

// A position image's pixel at (x, y), RGBA.
std::array<std::uint8_t, 4> at(std::uint32_t x, std::uint32_t y) {
    return {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), static_cast<std::uint8_t>(x + y), 255};
}

bool matches_position(const std::vector<std::uint8_t>& px, std::uint32_t x0, std::uint32_t y0, std::uint32_t w,
                      std::uint32_t h) {
    // The size is compared first, so a short buffer fails here and is not read past its end below.
    if (px.size() != std::size_t{w} * h * 4) return false;
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            if (std::memcmp(&px[(std::size_t{y} * w + x) * 4], at(x0 + x, y0 + y).data(), 4) != 0) return false;
    return true;
}

} // namespace

TEST(TileReader, HeaderChecks) {
    // Tiles are 512 pixels wide and the count is rounded up: 1000 and 1024 need two across, 1025
    // needs three. A header whose grid disagrees with its size is refused.
    EXPECT_TRUE(parse(fake_file(1000, 10, 2, 1)));
    EXPECT_FALSE(parse(fake_file(1000, 10, 3, 1)));
    EXPECT_TRUE(parse(fake_file(1024, 10, 2, 1)));
    EXPECT_FALSE(parse(fake_file(1024, 10, 3, 1)));
    EXPECT_TRUE(parse(fake_file(1025, 10, 3, 1)));
    EXPECT_FALSE(parse(fake_file(1025, 10, 2, 1)));
    // A zero side is refused even though a count of zero tiles would agree with it.
    EXPECT_FALSE(parse(fake_file(0, 10, 0, 1)));
    EXPECT_FALSE(parse(fake_file(10, 0, 1, 0)));
    // 8192 is the longest side allowed. For 8193 the grid of 17 is right, so it is the limit
    // itself that refuses the file.
    EXPECT_TRUE(parse(fake_file(8192, 1, 16, 1)));
    EXPECT_FALSE(parse(fake_file(8193, 1, 17, 1)));
    EXPECT_FALSE(parse(fake_file(1, 8193, 1, 17)));
    // A hostile size whose tile count would wrap 32 bits.
    auto wrap = fake_file(1, 1, 1, 1);
    put_u32(wrap, 4, 0xFFFFFFFF);
    put_u32(wrap, 8, 0xFFFFFFFF);
    // 0xFFFFFFFF / 512 rounded up is 0x800000, so the grid agrees with the size. The product of
    // the two counts is 2^46, whose low 32 bits are zero; a 32-bit count would see no tiles at
    // all.
    put_u32(wrap, 12, 0x800000);
    put_u32(wrap, 16, 0x800000);
    EXPECT_FALSE(parse(wrap));
    auto magic = fake_file(10, 10, 1, 1);
    magic[3] = '2';
    EXPECT_FALSE(parse(magic));

    auto good = fake_file(600, 600, 2, 2);
    auto h = parse(good);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->index.size(), 4u);
    // The fourth payload starts after the header, 64 bytes of index and three payloads of 10, at
    // 122, and ends at 132, the file's size.
    EXPECT_EQ(h->index[3], (TileIndexEntry{28 + 64 + 30, 10, 0}));
    EXPECT_EQ(h->file_size, good.size());
}

TEST(TileReader, TheFileMustBeExactlyAsLongAsItsHeaderSays) {
    auto good = fake_file(600, 600, 2, 2);
    // The last entry ends at the end of the file; one byte more or less fails.
    auto longer = good;
    longer.push_back(0);
    EXPECT_FALSE(parse(longer));
    auto last_past = good;
    // Entry 3 now claims 11 bytes from offset 122 and would end at 133, one past the end.
    put_u32(last_past, 28 + 16 * 3 + 8, 11);
    EXPECT_FALSE(parse(last_past));
    // An empty payload, one over 4 MiB, an offset past the end, an overflowing one.
    auto empty = good;
    put_u32(empty, 28 + 8, 0);
    EXPECT_FALSE(parse(empty));
    // The file is as long as its header says, so the payload limit alone decides; exactly 4 MiB
    // passes below.
    auto huge = fake_file(1, 1, 1, 1, (4u << 20) + 1);
    EXPECT_FALSE(parse(huge));
    EXPECT_TRUE(parse(fake_file(1, 1, 1, 1, 4u << 20)));
    auto wrap = good;
    // The offset is 2^64 - 4. Adding the length of 10 wraps round to 6, which would look like an
    // end well inside the file if the sum were not guarded.
    put_u64(wrap, 28, ~std::uint64_t{0} - 3);
    EXPECT_FALSE(parse(wrap));
    // Payloads may lie in any order, so long as the lengths add up.
    auto swapped = good;
    // Swaps the offsets of the first and last entries. Both payloads are 10 bytes long, so the
    // same ranges stay covered.
    put_u64(swapped, 28, 28 + 64 + 30);
    put_u64(swapped, 28 + 48, 28 + 64);
    EXPECT_TRUE(parse(swapped));
}

TEST(TileReader, AFileCutAtEachSectionIsRefused) {
    auto dir = fresh_dir();
    const auto file = tile_file_of(position_image(700, 600), 700, 600);
    const auto h = parse(file);
    ASSERT_TRUE(h);
    const std::size_t index_end = 28 + 16 * 4;
    // Cuts fall inside and just after the magic, around the end of the header at 28, around the
    // end of the index at 92, at the second payload, and one byte short of the whole.
    const std::size_t cuts[] = {0, 3, 4, 27, 28, 29, index_end - 1, index_end, index_end + 1,
                                static_cast<std::size_t>(h->index[1].offset), file.size() - 1};
    for (std::size_t cut : cuts) {
        auto p = write_bytes(dir / "cut.tw", std::vector<std::uint8_t>(file.begin(), file.begin() + cut));
        EXPECT_FALSE(read_tile_file_header(p)) << cut;
    }
    // The uncut file must be accepted, which shows that the refusals above come from the cuts.
    auto p = write_bytes(dir / "whole.tw", file);
    auto whole = read_tile_file_header(p);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->path, p);
    EXPECT_EQ(whole->width, 700u);
    EXPECT_EQ(whole->page_width_pt, 100.0f);
    EXPECT_FALSE(read_tile_file_header(dir / "missing.tw"));
    EXPECT_FALSE(read_tile_file_header(dir)); // a folder
    // The link points to the file just read successfully, so it is refused for being a link and
    // not for its content.
    fs::create_symlink(p, dir / "link.tw");
    EXPECT_FALSE(read_tile_file_header(dir / "link.tw"));
}

TEST(TileReader, RectanglesDecodeTheirPixelsOnly) {
    const std::uint32_t w = 1000, h = 1300; // 2 x 3 tiles; last column 488 wide, last row 276 tall
    const auto file = tile_file_of(position_image(w, h), w, h);
    const auto header = parse(file);
    ASSERT_TRUE(header);
    struct Case {
        std::uint32_t x0, y0, x1, y1;
        std::uint32_t w, h; // expected size, 0 for absent
    } cases[] = {
        {0, 0, 1000, 1300, 1000, 1300},
        {10, 20, 30, 40, 20, 20},     // inside one tile
        {500, 500, 530, 530, 30, 30}, // across four tiles
        {600, 1100, 2000, 5000, 400, 200}, // clamped to the image: the right column, 488 wide
        {512, 1024, 1000, 1300, 488, 276}, // exactly the last tile
        {1000, 0, 1200, 10, 0, 0},    // x0 at the width
        {10, 10, 10, 20, 0, 0},       // empty
        {20, 10, 10, 20, 0, 0},
    };
    for (const auto& c : cases) {
        // One thread, several, and an automatic count must all give the same pixels. The automatic
        // case is printed as 99 in failure messages.
        for (std::optional<std::uint32_t> n : {std::optional<std::uint32_t>{1}, std::optional<std::uint32_t>{3}, std::optional<std::uint32_t>{}}) {
            auto px = decode_tile_rect(*header, file, c.x0, c.y0, c.x1, c.y1, threads(n));
            if (c.w == 0) {
                EXPECT_FALSE(px) << c.x0 << "," << c.y0;
                continue;
            }
            ASSERT_TRUE(px) << c.x0 << "," << c.y0;
            EXPECT_TRUE(matches_position(*px, c.x0, c.y0, c.w, c.h)) << c.x0 << "," << c.y0 << " threads "
                                                                     << n.value_or(99);
        }
    }
}

TEST(TileReader, BothKindsDecodeTheSameWay) {
    const std::uint32_t w = 1024, h = 10;
    auto px = position_image(w, h);
    auto file = tile_file_of(px, w, h);
    auto header = parse(file);
    ASSERT_TRUE(header);
    // The kind byte follows an entry's 8-byte offset and 4-byte length, so it is at 12 within the
    // entry. At 1024 wide there are two tiles, and each gets a different kind.
    file[28 + 12] = 0;
    file[28 + 16 + 12] = 1; // the kind byte says lossy: decided nothing
    auto out = decode_tile_rect(*header, file, 0, 0, w, h, threads(2));
    ASSERT_TRUE(out);
    EXPECT_TRUE(matches_position(*out, 0, 0, w, h));
}

TEST(TileReader, OneBadTileOfTwelveMakesTheRectangleAbsent) {
    const std::uint32_t w = 2048, h = 1536; // 4 x 3 tiles
    auto good = tile_file_of(position_image(w, h), w, h);
    auto header = parse(good);
    ASSERT_TRUE(header);
    // Tiles are numbered row by row, so number 6 is the third in the second row, covering x from
    // 1024 and y from 512.
    const auto& e = header->index[6];
    auto corrupt = good;
    // XOR with a nonzero value changes each byte it touches but no length or offset, so the header
    // of the good file still fits and the fault can show only while decoding.
    for (std::uint32_t k = 20; k < e.length; k += 7) corrupt[e.offset + k] ^= 0x5A; // past the RIFF header

    // A payload of another size, patched in: a 1 x 1 image where 512 x 512 belongs.
    std::vector<std::uint8_t> one_px{1, 2, 3, 255};
    auto small = tile_file_of(one_px, 1, 1);
    // With a single tile the payload starts at 28 + 16 = 44.
    auto small_payload = std::vector<std::uint8_t>(small.begin() + 44, small.end());
    TileFile other{w, h, 100, 100, {}};
    for (std::uint32_t i = 0; i < 12; ++i) {
        const auto& ei = header->index[i];
        other.tiles.push_back({TileKind::lossless_webp, i == 6 ? small_payload
                                                                : std::vector<std::uint8_t>(good.begin() + ei.offset,
                                                                                            good.begin() + ei.offset + ei.length)});
    }
    // Assembled afresh because the replaced payload has a different length. The header parses, so
    // the wrong image size has to be caught when the tile is decoded.
    auto resized = assemble_tile_file(other);
    auto resized_header = parse(resized);
    ASSERT_TRUE(resized_header);

    // The bad tile must be reported whether one thread does all the work, threads share it, or
    // there is one for each of the twelve tiles.
    for (std::uint32_t n : {1u, 4u, 12u}) {
        EXPECT_FALSE(decode_tile_rect(*header, corrupt, 0, 0, w, h, threads(n))) << n;
        EXPECT_FALSE(decode_tile_rect(*resized_header, resized, 0, 0, w, h, threads(n))) << n;
        // Rectangles that miss the bad tile still decode.
        auto top = decode_tile_rect(*header, corrupt, 0, 0, w, 512, threads(n));
        ASSERT_TRUE(top);
        EXPECT_TRUE(matches_position(*top, 0, 0, w, 512));
    }
    // Bytes shorter than the header promised: the payload lies outside them.
    std::vector<std::uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(header->index[11].offset));
    EXPECT_FALSE(decode_tile_rect(*header, cut, 0, 0, w, h, threads(2)));
}

TEST(TileReader, MemoryThatCannotBeHadGivesNoRectangle) {
    const std::uint32_t w = 1200, h = 1200;
    const auto file = tile_file_of(position_image(w, h), w, h);
    const auto header = parse(file);
    ASSERT_TRUE(header);
    // Reports 1024 bytes available. The full image needs 1200 x 1200 x 4 = 5,760,000 bytes and is
    // refused; the small one needs 40,000, also more than 1024, but is too small for the probe to
    // be consulted.
    platform::install_memory_probe([] { return std::optional<std::uint64_t>(1024); });
    auto refused = decode_tile_rect(*header, file, 0, 0, w, h, threads(2));
    auto small = decode_tile_rect(*header, file, 0, 0, 100, 100, threads(2)); // below the checked size
    // The probe is removed before the results are checked, so it cannot affect later tests.
    platform::install_memory_probe({});
    EXPECT_FALSE(refused);
    EXPECT_TRUE(small);
}

TEST(BufferThreads, DecodeThreadCounts) {
    // A readable setting is used as given, though 0 becomes 1. Anything else, such as "-1" or a
    // leading space, counts as unset: half the processors, at most 4, so 6 give 3 and 32 give 4.
    // An unknown processor count, 0, gives 2.
    struct Case {
        std::map<std::string, std::string> env;
        std::size_t jobs;
        unsigned processors;
        unsigned threads;
    } cases[] = {
        {{{"QM_BUF_DEC_THREADS", "0"}}, 12, 8, 1},  {{{"QM_BUF_DEC_THREADS", "+3"}}, 12, 8, 3},
        {{{"QM_BUF_DEC_THREADS", "-1"}}, 12, 8, 4}, {{{"QM_BUF_DEC_THREADS", " 3"}}, 12, 8, 4},
        {{{"QM_BUF_DEC_THREADS", "three"}}, 12, 8, 4}, {{}, 12, 2, 1}, {{}, 12, 6, 3}, {{}, 12, 32, 4},
        {{}, 12, 0, 2}, {{{"QM_BUF_DEC_THREADS", "9"}}, 1, 8, 1}, // one tile: one thread whatever the setting
        {{{"QM_BUF_DEC_THREADS", "9"}}, 12, 8, 9},
    };
    for (const auto& c : cases) {
        auto s = buffer_thread_settings(platform::Config::from_map(c.env));
        EXPECT_EQ(decode_thread_count(s, c.jobs, c.processors), c.threads)
            << (c.env.empty() ? "" : c.env.begin()->second) << " " << c.jobs << " " << c.processors;
    }
}

TEST(BufferThreads, PriorityLevelsBecomeNiceValues) {
    auto nice_of_this_thread = [] {
        errno = 0;
        // Linux keeps a nice value per thread, so the kernel's thread id is passed; the process id
        // would name the main thread instead.
        return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
    };
    // Raising priority needs the right to; without it those rows keep the start value.
    const bool may_raise = [&] {
        bool ok = false;
        // Tried on a thread that ends at once, so the test's own thread keeps its priority.
        std::thread([&] { ok = platform::set_thread_priority(-1); }).join();
        return ok;
    }();
    // Positive levels raise priority, which means lower nice values. Unset and unreadable values
    // act like "-1" and give 10, whereas "0" and the unlisted level "7" give no value and leave
    // the thread as it was.
    struct Case {
        const char* value; // nullptr: unset
        std::optional<int> nice;
    } cases[] = {
        {"-15", 19}, {"-2", 15}, {"-1", 10}, {nullptr, 10}, {"abc", 10}, {"1", -5},
        {"2", -10},  {"15", -20}, {"0", std::nullopt}, {"7", std::nullopt}, {"+2", -10},
    };
    for (const auto& c : cases) {
        std::map<std::string, std::string> env;
        if (c.value) env["QM_BUF_TPRIO"] = c.value;
        const auto settings = buffer_thread_settings(platform::Config::from_map(env));
        EXPECT_EQ(buffer_thread_nice(settings.priority), c.nice) << (c.value ? c.value : "unset");
        int before = 0, after = 0;
        // Each row gets a new thread, because a thread that has lowered its priority may not be
        // allowed to raise it again for the next row.
        std::thread([&] {
            platform::set_thread_priority(3); // a start value no row asks for
            // Read back and not assumed to be 3, since setting the start value can itself be
            // refused.
            before = nice_of_this_thread();
            set_buffer_thread_priority(settings);
            after = nice_of_this_thread();
        }).join();
        int expect = c.nice.value_or(before);
        // A lower nice value is a raise. Without the right to it, a thread starting at 3 and asked
        // for -5 is expected to stay at 3.
        if (expect < before && !may_raise) expect = before;
        EXPECT_EQ(after, expect) << (c.value ? c.value : "unset");
    }
}
