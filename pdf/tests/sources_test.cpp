/*
 * Pins down how source paths are shortened for display, how the shared source list is stored and
 * replaced, and how its page counts map to positions in the joined document. The list tests go
 * through one process-wide value, so they clear it when done; the page run and coverage tests pass
 * their lists directly and leave that value alone.
 */
#include "qm/pdf/sources.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using qm::pdf::PdfSource;
using qm::pdf::PageRun;

struct NameCase {
    const char* path;
    const char* display;
};

TEST(SourceDisplayName, DropsOnlyANumericCopySuffix)
{
    // Digits go only when they fill the space between a dash and the last dot: "x-9.tar-3.gz"
    // loses "-3" but keeps "-9", and "v-1.2.pdf" stays since "1.2" is not all digits. A path
    // ending in a slash comes back whole.
    const NameCase cases[] = {
        {"/docs/name-1234.pdf", "name.pdf"},
        {"/docs/report-12.pdf", "report.pdf"},
        {"a-b-3.pdf", "a-b.pdf"},
        {"/docs/name-.pdf", "name-.pdf"},
        {"/docs/name-x1.pdf", "name-x1.pdf"},
        {"/docs/report-x2.pdf", "report-x2.pdf"},
        {"/docs/plain", "plain"},
        {"/docs/no-dot-12", "no-dot-12"},
        {"/docs/v-1.2.pdf", "v-1.2.pdf"},
        {"/docs/draft-7.final.pdf", "draft-7.final.pdf"},
        {"/docs/set-3.tar.gz", "set-3.tar.gz"},
        {"/docs/x-9.tar-3.gz", "x-9.tar.gz"},
        {"/docs/.hidden-2", ".hidden-2"},
        {"/docs/sub/", "/docs/sub/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qm::pdf::source_display_name(c.path), c.display) << c.path;
}

TEST(SourceDisplayName, BadBytesBecomeReplacementCharacters)
{
    // The single byte FF turns into the three bytes of U+FFFD, and the copy suffix is still
    // dropped.
    EXPECT_EQ(qm::pdf::source_display_name("/d/ab\xff-2.pdf"), "ab\xEF\xBF\xBD.pdf");
}

TEST(ShortDisplayPath, ParentFolderAndName)
{
    const NameCase cases[] = {
        {"/home/u/docs/file.pdf", "\u2026/docs/file.pdf"},
        {"/file.pdf", "file.pdf"},
        {"file.pdf", "file.pdf"},
        {"docs/file.pdf", "\u2026/docs/file.pdf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qm::pdf::short_display_path(c.path), c.display) << c.path;
}

TEST(Sources, SetAndGetWholeLists)
{
    qm::pdf::sources_set(std::nullopt);
    EXPECT_FALSE(qm::pdf::sources_get().has_value());
    // An empty list is a value of its own, distinct from no list at all.
    qm::pdf::sources_set(std::vector<PdfSource>{});
    ASSERT_TRUE(qm::pdf::sources_get().has_value());
    EXPECT_TRUE(qm::pdf::sources_get()->empty());
    const std::vector<PdfSource> list{{"a", 2}, {"b", 5}, {"c", 1}};
    qm::pdf::sources_set(list);
    EXPECT_EQ(qm::pdf::sources_get(), list);
    qm::pdf::sources_set(std::nullopt);
    EXPECT_FALSE(qm::pdf::sources_get().has_value());
}

TEST(Sources, ReadersAlwaysSeeAWholeList)
{
    const std::vector<PdfSource> one{{"one", 1}};
    const std::vector<PdfSource> three{{"a", 2}, {"b", 5}, {"c", 1}};
    // Set before the reader starts, so that a missing list counts as an error too.
    qm::pdf::sources_set(one);
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!stop.load()) {
            auto got = qm::pdf::sources_get();
            if (!got || (*got != one && *got != three))
                ++torn;
        }
    });
    for (int i = 0; i < 2000; ++i)
        qm::pdf::sources_set(i % 2 ? one : three);
    // The reader loops until this is set; joining first would hang.
    stop = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
    qm::pdf::sources_set(std::nullopt);
}

TEST(SourcePageRun, OffsetsFollowListOrder)
{
    const std::vector<PdfSource> list{{"a", 2}, {"b", 5}, {"c", 1}};
    EXPECT_EQ(qm::pdf::source_page_run(list, 0), (PageRun{0, 2}));
    EXPECT_EQ(qm::pdf::source_page_run(list, 1), (PageRun{2, 5}));  // pages 2 to 6
    EXPECT_EQ(qm::pdf::source_page_run(list, 2), (PageRun{7, 1}));
    EXPECT_FALSE(qm::pdf::source_page_run(list, 3).has_value());
    // The second run would end past 32 bits, so its 0x100 pages are cut to 0xF, ending at
    // 0xFFFFFFFF.
    const std::vector<PdfSource> huge{{"a", 0xFFFFFFF0u}, {"b", 0x100}};
    EXPECT_EQ(qm::pdf::source_page_run(huge, 1), (PageRun{0xFFFFFFF0u, 0xF}));
}

TEST(SourcesCoverPages, TheListMustAddUpToTheDocument)
{
    struct Case {
        std::vector<PdfSource> list;
        std::uint64_t pages;
        bool covers;
    };
    // The last two rows need a 64-bit sum: 0xFFFFFFFF + 1 is 0x100000000, which would wrap to 0 in
    // 32 bits and match the wrong row.
    const Case cases[] = {
        {{{"a", 4}, {"b", 3}, {"c", 2}}, 9, true},
        {{{"a", 4}, {"b", 3}, {"c", 2}}, 8, false},
        {{{"a", 4}, {"b", 3}}, 9, false},
        {{}, 0, true},
        {{{"a", 0xFFFFFFFFu}, {"b", 1}}, 0x100000000ull, true},
        {{{"a", 0xFFFFFFFFu}, {"b", 1}}, 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qm::pdf::sources_cover_pages(c.list, c.pages), c.covers) << c.list.size() << " / " << c.pages;
}

} // namespace
