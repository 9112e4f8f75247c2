/*
 * Exercises the on-disk thumbnail cache from file names up to trimming, each test in its own
 * temporary folder. Entries and document metadata are encoded to bytes, written under the cache
 * folder by signature, page and width, and read back; a damaged or unsuitable file has to come
 * back as a miss. Several tests plant files directly to reach states the writer would not produce.
 * The trimming tests rely on a write also triggering the size check, and two of them replace the
 * cache's clock to control when that happens.
 */
#include "qm/render/thumb_cache.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <set>

using namespace qm::render;
using qm::render::testing::TempDir;

namespace {

// Four bytes per pixel, counting up from the seed and wrapping at 256. Widening w first keeps the
// product out of 32-bit arithmetic.
std::vector<std::uint8_t> pixels(std::uint32_t w, std::uint32_t h, std::uint8_t seed = 1) {
    std::vector<std::uint8_t> v(static_cast<std::size_t>(w) * h * 4);
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<std::uint8_t>(i + seed);
    return v;
}

void write_raw(const std::filesystem::path& p, std::string_view bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A set makes comparisons independent of the order in which the directory is listed. The folder
// must exist, since the iterator throws otherwise.
std::set<std::string> names_in(const std::filesystem::path& dir) {
    std::set<std::string> out;
    for (auto& e : std::filesystem::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
}

}  // namespace

TEST(ThumbCacheNames, Table) {
    struct Case {
        std::uint32_t page;
        const char* name;
    } cases[] = {
        {0, "00000000000000ab_p0000_w200.bin"},
        {7, "00000000000000ab_p0007_w200.bin"},
        {10000, "00000000000000ab_p10000_w200.bin"},
        {12345, "00000000000000ab_p12345_w200.bin"},
    };
    // The page number is padded to at least four digits and simply grows beyond that, so page 7
    // gives p0007 and page 12345 gives p12345. The signature always fills 16 hex digits.
    for (auto c : cases) EXPECT_EQ(thumb_cache_page_name(0xab, c.page, 200), c.name);
    EXPECT_EQ(thumb_cache_meta_name(0xab), "00000000000000ab_meta.bin");
    auto cache = make_thumb_cache("/x/Quillmere_thumbs");
    EXPECT_EQ(thumb_cache_dir(cache), "/x/Quillmere_thumbs/cache");
    EXPECT_EQ(thumb_cache_page_path(cache, 1, 2, 200), "/x/Quillmere_thumbs/cache/0000000000000001_p0002_w200.bin");
    EXPECT_EQ(thumb_cache_meta_path(cache, 1), "/x/Quillmere_thumbs/cache/0000000000000001_meta.bin");
}

// The whole name has to match: upper-case hex, a three-digit page, a temporary name lacking its
// number, and extra characters before or after a valid name are all refused.
TEST(ThumbCacheNames, OwnNamesOnly) {
    for (const char* ours : {"00000000000000ab_p0007_w200.bin", "00000000000000ab_p12345_w200.bin",
                             "00000000000000ab_meta.bin", ".tmp123_4", ".meta99"})
        EXPECT_TRUE(is_thumb_cache_file_name(ours)) << ours;
    for (const char* foreign : {"notes.txt", "00000000000000AB_p0007_w200.bin", "00000000000000ab_p007_w200.bin",
                                ".tmp123", ".meta", "00000000000000ab_meta.bin.bak", "x00000000000000ab_meta.bin"})
        EXPECT_FALSE(is_thumb_cache_file_name(foreign)) << foreign;
}

TEST(ThumbCacheEntry, RoundTripAndFormat) {
    TempDir dir;
    auto cache = make_thumb_cache(dir.path() / "Quillmere_thumbs");
    auto px = pixels(3, 2);
    write_thumb_cache_entry(cache, 0x42, 7, 200, 3, 2, px);
    auto path = thumb_cache_page_path(cache, 0x42, 7, 200);
    ASSERT_TRUE(std::filesystem::exists(path));
    // An 8-byte header, then 3 x 2 pixels of 4 bytes each.
    EXPECT_EQ(std::filesystem::file_size(path), 8u + 24u);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    auto img = read_thumb_cache_entry(cache, 0x42, 7, 200);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->width, 3u);
    EXPECT_EQ(img->height, 2u);
    EXPECT_EQ(img->pixels, px);
    // Nothing but the entry is left in the folder.
    EXPECT_EQ(names_in(thumb_cache_dir(cache)), std::set<std::string>{path.filename().string()});
    // Header bytes are little-endian.
    auto bytes = encode_thumb_cache_entry(0x01020304, 5, {});
    // The explicit length is needed because the expected bytes contain zeros; without it the
    // string would end after \x05.
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x04\x03\x02\x01\x05\x00\x00\x00", 8));
}

TEST(ThumbCacheEntry, WrongLengthOrEmptySizeIsAMiss) {
    // 8 header bytes plus 2 x 2 x 4 pixel bytes make 24, so the cut and extended variants below
    // are 23 and 25 bytes long. In the zero-width and zero-height cases the length does agree with
    // the header (8 bytes, no pixels), so they have to be refused for the empty size itself.
    const std::string good = encode_thumb_cache_entry(2, 2, pixels(2, 2));
    struct Case {
        std::string bytes;
        bool valid;
    } cases[] = {
        {good, true},
        {good.substr(0, good.size() - 1), false},
        {good + "x", false},
        {encode_thumb_cache_entry(0, 2, pixels(0, 2)), false},
        {encode_thumb_cache_entry(2, 0, pixels(2, 0)), false},
        {good.substr(0, 7), false},
        {std::string(), false},
        {encode_thumb_cache_entry(0xFFFFFFFF, 0xFFFFFFFF, pixels(1, 1)), false},
    };
    for (const auto& c : cases) EXPECT_EQ(decode_thumb_cache_entry(c.bytes).has_value(), c.valid) << c.bytes.size();

    TempDir dir;
    auto cache = make_thumb_cache(dir.path());
    // The folder is made by hand because write_raw does not create it, whereas
    // write_thumb_cache_entry does, as the round-trip test shows.
    std::filesystem::create_directories(thumb_cache_dir(cache));
    write_raw(thumb_cache_page_path(cache, 1, 0, 200), good.substr(0, good.size() - 1));
    EXPECT_FALSE(read_thumb_cache_entry(cache, 1, 0, 200));
    EXPECT_FALSE(read_thumb_cache_entry(cache, 1, 1, 200));  // missing
}

TEST(ThumbCacheEntry, HeaderWhoseSizeWrapsAroundIsAMiss) {
    // 2^31 x 2^31 x 4 bytes is 2^64: wrapped to 0, the 8-byte header alone would "match".
    const std::string header = encode_thumb_cache_entry(0x80000000u, 0x80000000u, {});
    // Confirms that the encoder wrote the header as given, without checking it against the empty
    // pixel data; the case depends on that.
    ASSERT_EQ(header.size(), 8u);
    EXPECT_FALSE(decode_thumb_cache_entry(header));

    TempDir dir;
    auto cache = make_thumb_cache(dir.path());
    std::filesystem::create_directories(thumb_cache_dir(cache));
    write_raw(thumb_cache_page_path(cache, 1, 0, 200), header);
    EXPECT_FALSE(read_thumb_cache_entry(cache, 1, 0, 200));
    // The validity check is a separate entry point from the reader, so it has to refuse the
    // wrapped size as well.
    EXPECT_FALSE(thumb_cache_entry_valid(cache, 1, 0, 200));
}

// With no writer on the FIFO, a blocking open would hang the test instead of failing it. Both page
// readers, the validity check and the metadata reader are covered.
TEST(ThumbCacheEntry, FifoInPlaceOfAnEntryIsAMissWithoutBlocking) {
    TempDir dir;
    auto cache = make_thumb_cache(dir.path());
    std::filesystem::create_directories(thumb_cache_dir(cache));
    ASSERT_EQ(::mkfifo(thumb_cache_page_path(cache, 1, 0, 200).c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(thumb_cache_meta_path(cache, 1).c_str(), 0600), 0);
    EXPECT_FALSE(read_thumb_cache_entry(cache, 1, 0, 200));
    EXPECT_FALSE(read_thumb_cache_entry_file(thumb_cache_page_path(cache, 1, 0, 200)));
    EXPECT_FALSE(thumb_cache_entry_valid(cache, 1, 0, 200));
    EXPECT_FALSE(read_meta_cache_entry(cache, 1));
}

TEST(ThumbCacheEntry, SymlinkIsNotFollowed) {
    TempDir dir;
    auto cache = make_thumb_cache(dir.path());
    std::filesystem::create_directories(thumb_cache_dir(cache));
    // The link's target is a well-formed 1 x 1 entry, so the miss can come only from the link and
    // not from bad contents.
    write_raw(dir.path() / "elsewhere.bin", encode_thumb_cache_entry(1, 1, pixels(1, 1)));
    std::filesystem::create_symlink(dir.path() / "elsewhere.bin", thumb_cache_page_path(cache, 1, 0, 200));
    EXPECT_FALSE(read_thumb_cache_entry(cache, 1, 0, 200));
}

namespace {
std::vector<PageSize> sizes_of(std::uint32_t n) { return std::vector<PageSize>(n, PageSize{595.f, 842.f}); }
std::vector<PageLabel> labels_of(std::uint32_t n) {
    std::vector<PageLabel> out;
    for (std::uint32_t i = 0; i < n; ++i) out.push_back(default_page_label(i));
    return out;
}
}  // namespace

TEST(ThumbCacheMeta, RoundTripAndLayout) {
    TempDir dir;
    auto cache = make_thumb_cache(dir.path());
    std::vector<PageSize> sizes = {{595.f, 842.f}, {842.f, 595.f}};
    std::vector<PageLabel> labels = {{"P01", ""}, {"A-2", "Mặt bằng"}};
    write_meta_cache_entry(cache, 9, 2, sizes, labels);
    auto meta = read_meta_cache_entry(cache, 9);
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->page_count, 2u);
    EXPECT_EQ(meta->page_sizes, sizes);
    EXPECT_EQ(meta->page_labels, labels);
    EXPECT_EQ(names_in(thumb_cache_dir(cache)), std::set<std::string>{"0000000000000009_meta.bin"});
    const auto bytes = encode_thumb_cache_meta(1, sizes_of(1), std::vector<PageLabel>{{"P1", "t"}});
    // 23 bytes for one page: 4 for the page count, 8 for the two floats, and for each string 4
    // bytes more than its text ("P1" and "t").
    EXPECT_EQ(bytes.size(), 4u + 8u + 4u + 2u + 4u + 1u);
}

TEST(ThumbCacheMeta, InvalidFilesAreIgnoredWhole) {
    // This record is 42 bytes: 4 for the count, 16 for two sizes, and 11 for each label (a
    // three-byte code, an empty title and 4 more bytes for each). Cutting two bytes therefore ends
    // inside the last label, and keeping 10 ends inside the sizes.
    const auto good = encode_thumb_cache_meta(2, sizes_of(2), labels_of(2));
    const float nan = std::nanf("");
    struct Case {
        const char* what;
        std::string bytes;
        bool valid;
    } cases[] = {
        {"good", good, true},
        {"zero pages", encode_thumb_cache_meta(0, {}, {}), false},
        {"10001 pages", encode_thumb_cache_meta(10001, sizes_of(10001), labels_of(10001)), false},
        {"10000 pages", encode_thumb_cache_meta(10000, sizes_of(10000), labels_of(10000)), true},
        {"cut inside labels", good.substr(0, good.size() - 2), false},
        {"cut inside sizes", good.substr(0, 10), false},
        {"trailing byte", good + "x", false},
        {"short", std::string("\x01\x00", 2), false},
        {"bad utf8 code", encode_thumb_cache_meta(1, sizes_of(1), std::vector<PageLabel>{{"\xff", ""}}), false},
        {"bad utf8 title", encode_thumb_cache_meta(1, sizes_of(1), std::vector<PageLabel>{{"a", "\xc3"}}), false},
        {"nan size", encode_thumb_cache_meta(1, std::vector<PageSize>{{nan, 1.f}}, labels_of(1)), false},
        {"negative size", encode_thumb_cache_meta(1, std::vector<PageSize>{{-1.f, 1.f}}, labels_of(1)), false},
    };
    // One bad field rejects the whole record instead of dropping a page. Page counts from 1 to
    // 10000 are accepted; the cases try 0 and both sides of the upper limit.
    for (const auto& c : cases) EXPECT_EQ(decode_thumb_cache_meta(c.bytes).has_value(), c.valid) << c.what;
}

// A title that starts with the upper-case words and the space after them, 11 bytes in UTF-8, comes
// back empty after encoding and decoding. The match is case-sensitive, and without the final space
// the title is kept.
TEST(ThumbCacheMeta, DrawingTitlePrefixReadsEmpty) {
    struct Case {
        std::string title, expected;
    } cases[] = {
        {"BẢN VẼ KIẾN TRÚC", ""},
        {"BẢN VẼ ", ""},
        {"BẢN VẼ", "BẢN VẼ"},  // 10 bytes, no trailing space
        {"Bản vẽ 1", "Bản vẽ 1"},
    };
    for (const auto& c : cases) {
        auto meta = decode_thumb_cache_meta(encode_thumb_cache_meta(1, sizes_of(1), std::vector<PageLabel>{{"P01", c.title}}));
        ASSERT_TRUE(meta);
        EXPECT_EQ(meta->page_labels[0].title, c.expected) << c.title;
    }
}

TEST(ThumbCacheMeta, HoldsDocumentOnlyWithEveryPageEntry) {
    TempDir dir;
    auto cache = make_thumb_cache(dir.path());
    const DocumentSignature sig = 0x1234;
    write_meta_cache_entry(cache, sig, 3, sizes_of(3), labels_of(3));
    // The metadata counts as present before any page is stored; whether the pages are complete is
    // a separate question, asked below.
    EXPECT_TRUE(meta_cache_entry_exists(cache, sig));
    EXPECT_FALSE(meta_cache_entry_exists(cache, sig + 1));
    for (std::uint32_t p = 0; p < 3; ++p) write_thumb_cache_entry(cache, sig, p, 200, 1, 1, pixels(1, 1));
    write_thumb_cache_entry(cache, sig, 0, 201, 1, 1, pixels(1, 1));
    EXPECT_TRUE(thumb_cache_has_all_pages(cache, sig, 3));
    // Three page files still remain: page 0 at widths 200 and 201, and page 2 at 200. The document
    // is incomplete all the same, so counting files would not be enough; each page must be there
    // at width 200.
    std::filesystem::remove(thumb_cache_page_path(cache, sig, 1, 200));
    EXPECT_FALSE(thumb_cache_has_all_pages(cache, sig, 3));
    EXPECT_FALSE(thumb_cache_has_all_pages(cache, sig + 1, 1));
}

namespace {

// A sparse file of the given apparent size and modification time.
void make_sized(const std::filesystem::path& p, std::uint64_t size, time_t mtime) {
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    // Extending the file this way sets its size without writing data, so the tests can build
    // hundreds of MiB cheaply on file systems with sparse files.
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
    ::close(fd);
    // Set last, because changing the size updates the modification time.
    struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
}

constexpr std::uint64_t MiB = 1024 * 1024;

}  // namespace

TEST(ThumbCacheTrim, OldestOfOurFilesGoFirstDownTo192MiB) {
    TempDir dir;
    auto cache = make_thumb_cache(dir.path());
    std::int64_t now = 1'000'000;
    // The lambda reads now by reference, so the test controls the cache's idea of time.
    cache.unix_seconds = [&] { return now; };
    const auto folder = thumb_cache_dir(cache);
    std::filesystem::create_directories(folder);
    // 32 entries of 9 MiB = 288 MiB (over 256), plus a foreign file that is older than all of them.
    make_sized(folder / "keep-me.txt", 1 * MiB, 100);
    // The modification time rises with the page number, so page 0 is the oldest entry and should
    // be the first to go.
    for (std::uint32_t p = 0; p < 32; ++p) make_sized(thumb_cache_page_path(cache, 7, p, 200), 9 * MiB, 1000 + p);
    write_thumb_cache_entry(cache, 8, 0, 200, 1, 1, pixels(1, 1));  // triggers the first check

    auto names = names_in(folder);
    EXPECT_TRUE(names.contains("keep-me.txt"));
    EXPECT_TRUE(names.contains(thumb_cache_page_name(8, 0, 200)));
    std::uint64_t total = 0;
    for (auto& e : std::filesystem::directory_iterator(folder)) total += e.file_size();
    EXPECT_LE(total, 192 * MiB);
    // 289 MiB + 12 bytes: deleting the 11 oldest 9-MiB entries leaves 190 MiB; 10 would leave 199.
    for (std::uint32_t p = 0; p < 11; ++p) EXPECT_FALSE(names.contains(thumb_cache_page_name(7, p, 200))) << p;
    // The remaining 21 entries must survive: trimming stops as soon as the total is down to the
    // target.
    for (std::uint32_t p = 11; p < 32; ++p) EXPECT_TRUE(names.contains(thumb_cache_page_name(7, p, 200))) << p;
}

TEST(ThumbCacheTrim, ChecksAtMostEveryTenSeconds) {
    TempDir dir;
    auto cache = make_thumb_cache(dir.path());
    std::int64_t now = 5'000;
    cache.unix_seconds = [&] { return now; };
    const auto folder = thumb_cache_dir(cache);
    write_thumb_cache_entry(cache, 1, 0, 200, 1, 1, pixels(1, 1));  // first check: under the limit
    // 300 MiB, well over the limit, but planted without the cache's writer, so nothing checks the
    // total until the next write.
    for (std::uint32_t p = 0; p < 30; ++p) make_sized(thumb_cache_page_path(cache, 7, p, 200), 10 * MiB, 100 + p);

    // The clock now reads 5009, nine seconds after the first check and one short of the interval.
    now += 9;
    write_thumb_cache_entry(cache, 1, 1, 200, 1, 1, pixels(1, 1));
    EXPECT_TRUE(std::filesystem::exists(thumb_cache_page_path(cache, 7, 0, 200)));  // no check yet
    now -= 100;  // a clock that went back counts as no time passed
    write_thumb_cache_entry(cache, 1, 2, 200, 1, 1, pixels(1, 1));
    EXPECT_TRUE(std::filesystem::exists(thumb_cache_page_path(cache, 7, 0, 200)));
    // From 4909 to 5019: more than ten seconds after the first check at 5000 and also after the
    // moment the clock went back, so a check is due whichever one counts.
    now += 110;
    write_thumb_cache_entry(cache, 1, 3, 200, 1, 1, pixels(1, 1));
    EXPECT_FALSE(std::filesystem::exists(thumb_cache_page_path(cache, 7, 0, 200)));
    EXPECT_TRUE(std::filesystem::exists(thumb_cache_page_path(cache, 1, 3, 200)));
}

TEST(ThumbCacheTrim, UnderTheLimitNothingIsDeleted) {
    TempDir dir;
    auto cache = make_thumb_cache(dir.path());
    const auto folder = thumb_cache_dir(cache);
    std::filesystem::create_directories(folder);
    // 16 files of 16 MiB add up to exactly 256 MiB. That is above the 192 MiB target, yet nothing
    // goes, because trimming starts only when the total exceeds the limit.
    for (std::uint32_t p = 0; p < 16; ++p) make_sized(thumb_cache_page_path(cache, 7, p, 200), 16 * MiB, 100 + p);
    trim_thumb_cache(cache);  // exactly 256 MiB
    EXPECT_EQ(names_in(folder).size(), 16u);
}

TEST(ThumbWorkDir, FreshEmptyFolderNamedAfterPidAndNumber) {
    TempDir dir;
    auto cache = make_thumb_cache(dir.path() / "Quillmere_thumbs");
    auto work = make_thumb_work_dir(cache, 3);
    ASSERT_TRUE(work);
    EXPECT_EQ(work->filename(), "work-" + std::to_string(::getpid()) + "-3");
    EXPECT_EQ(work->parent_path(), cache.root);
    // Leaves something behind in the folder, so that the second call with the same number has to
    // clear it and not just find it already there.
    write_raw(*work / "p5.bin", "old");
    auto again = make_thumb_work_dir(cache, 3);
    ASSERT_TRUE(again);
    EXPECT_TRUE(std::filesystem::is_empty(*again));
}

TEST(ThumbStore, WritesEveryEntryAtWidth200) {
    TempDir dir;
    auto cache = make_thumb_cache(dir.path());
    // Each item gives page, width, height and pixels. The images are 2 x 1 and 1 x 3, yet both are
    // looked up under 200: the width in the file name is a fixed key, not the image's own width.
    std::vector<StoredThumb> entries = {{1, 2, 1, pixels(2, 1)}, {4, 1, 3, pixels(1, 3)}};
    write_thumb_cache_thread(cache, 5, entries);
    auto a = read_thumb_cache_entry(cache, 5, 1, 200);
    auto b = read_thumb_cache_entry(cache, 5, 4, 200);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->pixels, pixels(2, 1));
    EXPECT_EQ(b->height, 3u);
    // The flag is already set when the call begins, so the first item must not be stored either.
    std::atomic<bool> stop{true};
    write_thumb_cache_thread(cache, 6, entries, &stop);
    EXPECT_FALSE(read_thumb_cache_entry(cache, 6, 1, 200));
}

// The code is the zero-based index plus one, padded to at least two digits: 0 gives P01, 9 gives
// P10 and 99 gives P100. The title stays empty.
TEST(PageLabels, DefaultCodes) {
    EXPECT_EQ(default_page_label(0), (PageLabel{"P01", ""}));
    EXPECT_EQ(default_page_label(9), (PageLabel{"P10", ""}));
    EXPECT_EQ(default_page_label(99), (PageLabel{"P100", ""}));
}
