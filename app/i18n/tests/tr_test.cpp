/*
 * Covers the path of a program text: lookup by language, conversion and filling of arguments, and
 * the single build of the table. The language flag and the table are shared by the whole process,
 * so tests that switch the flag must restore it and none may assume a fresh table.
 */
#include <gtest/gtest.h>

#include "qm/i18n/tr.hpp"

using namespace qm::i18n;

namespace {
// Restores the flag in its destructor, so it is put back even when a test returns early.
struct LanguageGuard {
    bool saved = english_ui();
    ~LanguageGuard() { set_english_ui(saved); }
};
} // namespace

TEST(TranslationLookup, Cases)
{
    struct Case { bool english; const char* id; const char* out; };
    const Case cases[] = {
        {true, "Mở PDF", "Open PDF"},
        {false, "Mở PDF", "Mở PDF"},
        {true, "Một trạng thái chưa từng được thêm", "Một trạng thái chưa từng được thêm"},
        {true, "", ""},
        {true, "Tiếng Anh", "English"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(translation_lookup(c.english, c.id), c.out) << c.id;
}

TEST(Tr, FillsPlaceholders)
{
    LanguageGuard guard;
    set_english_ui(true);
    EXPECT_EQ(tr("Đang xuất {}… {}%", "PDF", 40), "Exporting PDF… 40%");
    // One argument for two holes: the second hole disappears, but the "%" behind it stays.
    EXPECT_EQ(tr("Đang xuất {}… {}%", "PDF"), "Exporting PDF… %");
    EXPECT_EQ(tr("Mở PDF", "x", 2), "Open PDF");
    EXPECT_EQ(tr("Đã lưu → {}", std::string("/tmp/a b.pdfqm")), "Saved → /tmp/a b.pdfqm");
    // Unsigned, 64-bit and negative numbers all pass through the arithmetic arg_text overload.
    EXPECT_EQ(tr("Đang xuất MP4… {}% (khung {}/{})", 7u, int64_t{3}, -1),
              "Exporting MP4… 7% (frame 3/-1)");
    set_english_ui(false);
    EXPECT_EQ(tr("Đang xuất {}… {}%", "PDF", 40), "Đang xuất PDF… 40%");
    EXPECT_EQ(tr("Trang {}", std::string_view("3")), "Trang 3");
}

TEST(FillPlaceholders, Cases)
{
    struct Case { const char* text; std::vector<std::string> args; const char* out; };
    // Braces have no escape form: in "{{}}" the hole is found at index 1 and the outer braces
    // stay. "{ }" is not a hole.
    const Case cases[] = {
        {"{}", {"a"}, "a"},
        {"{}{}", {"a"}, "a"},
        {"x{}y{}z", {"1", "2", "3"}, "x1y2z"},
        {"no holes", {"a", "b"}, "no holes"},
        {"{ } {}", {"a"}, "{ } a"},
        {"{{}}", {"a"}, "{a}"},
        {"", {}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fill_placeholders(c.text, c.args), c.out) << c.text;
}

TEST(TranslationTable, BuiltOnceAndOnlyForEnglish)
{
    // Vietnamese lookups never need the table.
    EXPECT_EQ(translation_lookup(false, "Mở PDF"), "Mở PDF");
    // Either 0 or 1, depending on whether an earlier test in this process has asked for English.
    const int before = translation_table_builds();
    EXPECT_LE(before, 1);
    translation_lookup(true, "Mở PDF");
    translation_lookup(false, "Mở PDF");
    translation_lookup(true, "Tối");
    // Two English lookups lie between, so this shows both that the table was built and that it was
    // reused.
    EXPECT_EQ(translation_table_builds(), 1);
}
