/*
 * Checks the label built from a list of page sizes, and the paper name that can lead it. Each
 * table row goes through the label function twice, under the Vietnamese and then the English
 * interface, while a separate test asks for paper names directly in millimetres. The interface
 * language is shared state, so the test body sets it before each check and the fixture puts
 * Vietnamese back afterwards.
 */
#include "qm/results/page_size_label.hpp"

#include "qm/i18n/tr.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Sizes = std::vector<qm::render::PageSize>;

// Page sizes are in points: 595 × 25.4 / 72 is 209.9, which the label shows as 210 mm.
struct LabelCase {
    const char* name;
    Sizes sizes;
    const char* vietnamese;
    const char* english;
};

// Cases print by name.
void PrintTo(const LabelCase& c, std::ostream* out) { *out << c.name; }

class PageSizeLabel : public ::testing::TestWithParam<LabelCase> {
protected:
    // Runs even after a failed check, so English does not leak into the next test.
    void TearDown() override { qm::i18n::set_english_ui(false); }
};

TEST_P(PageSizeLabel, Text)
{
    const auto& c = GetParam();
    qm::i18n::set_english_ui(false);
    EXPECT_EQ(qm::results::page_size_label(c.sizes), c.vietnamese);
    qm::i18n::set_english_ui(true);
    EXPECT_EQ(qm::results::page_size_label(c.sizes), c.english);
}

// 620 pt is 218.7 mm and 621 pt is 219.1 mm. Both print as 219, yet only the first is named
// Letter, so the tolerance has to be applied before rounding.
INSTANTIATE_TEST_SUITE_P(
    Table, PageSizeLabel,
    ::testing::Values(
        LabelCase{"none", {}, "", ""},
        LabelCase{"a4", {{595, 842}}, "A4 · 210 × 297 mm", "A4 · 210 × 297 mm"},
        LabelCase{"a4_landscape", {{842, 595}}, "A4 · 297 × 210 mm", "A4 · 297 × 210 mm"},
        LabelCase{"a3", {{842, 1191}}, "A3 · 297 × 420 mm", "A3 · 297 × 420 mm"},
        LabelCase{"a2", {{1191, 1684}}, "A2 · 420 × 594 mm", "A2 · 420 × 594 mm"},
        LabelCase{"a1", {{1684, 2384}}, "A1 · 594 × 841 mm", "A1 · 594 × 841 mm"},
        LabelCase{"a0_landscape", {{3370, 2384}}, "A0 · 1189 × 841 mm", "A0 · 1189 × 841 mm"},
        LabelCase{"letter", {{612, 792}}, "Letter · 216 × 279 mm", "Letter · 216 × 279 mm"},
        // 3 mm either way still names the paper; a little more does not.
        LabelCase{"letter_within_3mm", {{612 + 8, 792 - 8}}, "Letter · 219 × 277 mm", "Letter · 219 × 277 mm"},
        LabelCase{"letter_beyond_3mm", {{612 + 9, 792}}, "219 × 279 mm", "219 × 279 mm"},
        LabelCase{"no_paper", {{283.5f, 425.2f}}, "100 × 150 mm", "100 × 150 mm"},
        LabelCase{"same_within_3mm", {{595, 842}, {600, 845}}, "A4 · 210 × 297 mm", "A4 · 210 × 297 mm"},
        LabelCase{"a4_then_landscape", {{595, 842}, {842, 595}}, "A4 · nhiều khổ", "A4 · multiple sizes"},
        LabelCase{"unnamed_mixed", {{283.5f, 425.2f}, {595, 842}}, "nhiều khổ", "multiple sizes"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PaperName, FirstMatchingRowWins)
{
    EXPECT_EQ(qm::results::paper_name(210, 297), "A4");
    EXPECT_EQ(qm::results::paper_name(297, 210), "A4");
    // 213 × 279 lies within 3 mm of A4's short side only, and of Letter on both.
    EXPECT_EQ(qm::results::paper_name(213, 279), "Letter");
    EXPECT_FALSE(qm::results::paper_name(100, 150).has_value());
}

} // namespace
