/*
 * Pins the editing rules of the project model: how ids are handed out, how pages and marks are
 * placed, copied, reordered and removed, and what counts as equal. The tests start from a small
 * project, call one or two edits and look at the slides and at next_id, the counter that pages and
 * marks share. Out-of-range slides and unknown ids are passed in as well, to fix what each edit
 * returns and leaves untouched. The rest covers helpers for text, crops, aspects and ids narrowed
 * for the interface.
 */
#include "qm/core/model.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace qm::core;

namespace {

Mark text_mark(ToolKind kind, std::string text) {
    Mark m;
    m.kind = kind;
    m.text = std::move(text);
    return m;
}

} // namespace

// The two orders differ. With the counter at 7, the page takes 7 and leaves 8; the mark raises it
// to 9 and takes 9; the next page takes 9 too. A page and a mark can therefore hold the same
// number, so an id tells an object apart only within its own kind.
TEST(ModelIds, PageTakesThenBumpsMarkBumpsThenTakes) {
    Project p = new_project();
    p.next_id = 7;
    EXPECT_EQ(add_placed_page(p, 0, 0, 10, 10, 50, 1.5f), 7u);
    EXPECT_EQ(p.next_id, 8u);
    EXPECT_EQ(add_mark(p, 0, Mark{}), 9u);
    EXPECT_EQ(p.next_id, 9u);
    EXPECT_EQ(add_placed_page(p, 0, 1, 10, 10, 50, 1.5f), 9u);
    EXPECT_EQ(p.slides[0].marks[0].id, 9u);
}

TEST(ModelIds, MarkOnMissingSlideStillConsumesAnId) {
    Project p = new_project();
    p.next_id = 4;
    // The id is returned although slide 5 does not exist, so the return value alone does not show
    // that a mark was stored.
    EXPECT_EQ(add_mark(p, 5, Mark{}), 5u);
    EXPECT_EQ(p.next_id, 5u);
    EXPECT_TRUE(p.slides[0].marks.empty());
}

TEST(ModelPlace, PastTheEndGoesToLastSlideWithZ1) {
    Project p = new_project();
    p.slides.emplace_back();
    add_placed_page(p, 1, 0, 0, 0, 50, 1);
    add_placed_page(p, 1, 0, 0, 0, 50, 1);
    EXPECT_EQ(p.slides[1].items[1].z, 2u);
    // Index 9 is past the two slides, so the page lands on the last one, but with z 1 rather than
    // the 3 that its two earlier pages would suggest.
    add_placed_page(p, 9, 3, 0, 0, 50, 1);
    ASSERT_EQ(p.slides[1].items.size(), 3u);
    EXPECT_EQ(p.slides[1].items[2].z, 1u);
    EXPECT_EQ(p.slides[1].items[2].page, 3u);
}

TEST(ModelPlace, ProjectWithoutSlidesGetsOne) {
    Project p;
    add_placed_page(p, 0, 0, 0, 0, 50, 1);
    ASSERT_EQ(p.slides.size(), 1u);
    EXPECT_EQ(p.slides[0].items.size(), 1u);
}

TEST(ModelPlace, Clamps) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float x, y, w, aspect;
        float ex, ey, ew, easpect;
    };
    // The limits are 0.05 to 1000 for the aspect and 6 to 120 for the width; an aspect that is not
    // finite becomes 1.414. Positions are held too: x = -10 moves to 0 and y = 90 to 85.
    const Case cases[] = {
        {10, 10, 50, nan, 10, 10, 50, 1.414f},   {10, 10, 50, inf, 10, 10, 50, 1.414f},
        {10, 10, 50, 0.01f, 10, 10, 50, 0.05f},  {10, 10, 50, 5000, 10, 10, 50, 1000},
        {10, 10, 3, 1, 10, 10, 6, 1},            {10, 10, 200, 1, 10, 10, 120, 1},
        {-10, 90, 50, 1, 0, 85, 50, 1},
    };
    for (const auto& c : cases) {
        Project p = new_project();
        add_placed_page(p, 0, 0, c.x, c.y, c.w, c.aspect);
        const auto& it = p.slides[0].items[0];
        EXPECT_EQ(it.x, c.ex);
        EXPECT_EQ(it.y, c.ey);
        EXPECT_EQ(it.w, c.ew);
        EXPECT_EQ(it.aspect, c.easpect);
        EXPECT_EQ(it.crop.left + it.crop.right + it.crop.top + it.crop.bottom, 0.0f);
    }
    // A NaN position or width passes through placement unchanged, unlike a NaN aspect, so code
    // that reads pages in memory can meet one.
    Project p = new_project();
    add_placed_page(p, 0, 0, nan, 10, nan, 1);
    EXPECT_TRUE(std::isnan(p.slides[0].items[0].x));
    EXPECT_TRUE(std::isnan(p.slides[0].items[0].w));
}

TEST(ModelDuplicate, OffsetClampedAndMissingIdLeavesCounter) {
    Project p = new_project();
    // The copy is shifted by 2 both ways: y goes from 10 to 12, while x would reach 86 and is held
    // at 85.
    uint64_t id = add_placed_page(p, 0, 2, 84, 10, 30, 2);
    p.slides[0].items[0].crop = {0.1f, 0.2f, 0.3f, 0.1f};
    auto copy = duplicate_placed_page(p, 0, id);
    ASSERT_TRUE(copy);
    const auto& c = p.slides[0].items[1];
    EXPECT_EQ(c.id, *copy);
    EXPECT_EQ(c.x, 85.0f);
    EXPECT_EQ(c.y, 12.0f);
    EXPECT_EQ(c.z, 2u);
    EXPECT_EQ(c.page, 2u);
    EXPECT_EQ(c.crop.right, 0.2f);
    // A failed copy uses up no id, whether the page or the slide is missing; add_mark() on a
    // missing slide does use one.
    uint64_t before = p.next_id;
    EXPECT_FALSE(duplicate_placed_page(p, 0, 999));
    EXPECT_FALSE(duplicate_placed_page(p, 3, id));
    EXPECT_EQ(p.next_id, before);
}

TEST(ModelMarks, DeleteRemovesAllSharingAnId) {
    Project p = new_project();
    Mark a;
    a.id = 5;
    Mark b;
    b.id = 6;
    // Two marks share id 5. Both must go in one call, and the second call then finds nothing and
    // returns false.
    p.slides[0].marks = {a, b, a};
    EXPECT_TRUE(delete_mark(p, 0, 5));
    ASSERT_EQ(p.slides[0].marks.size(), 1u);
    EXPECT_EQ(p.slides[0].marks[0].id, 6u);
    EXPECT_FALSE(delete_mark(p, 0, 5));
    EXPECT_FALSE(delete_mark(p, 4, 6));
}

TEST(ModelMarks, ReorderKeepsOthersInOrder) {
    Project p = new_project();
    for (uint64_t id : {1, 2, 3, 4}) {
        Mark m;
        m.id = id;
        p.slides[0].marks.push_back(m);
    }
    auto ids = [&] {
        std::vector<uint64_t> out;
        for (const auto& m : p.slides[0].marks) out.push_back(m.id);
        return out;
    };
    // Later in the list means nearer the front. Taking 3 to the back turns 1 2 3 4 into 3 1 2 4,
    // and bringing 1 to the front gives 3 2 4 1.
    EXPECT_TRUE(send_mark_to_back(p, 0, 3));
    EXPECT_EQ(ids(), (std::vector<uint64_t>{3, 1, 2, 4}));
    EXPECT_TRUE(bring_mark_to_front(p, 0, 1));
    EXPECT_EQ(ids(), (std::vector<uint64_t>{3, 2, 4, 1}));
    EXPECT_FALSE(bring_mark_to_front(p, 0, 9));
    EXPECT_FALSE(send_mark_to_back(p, 1, 3));
}

TEST(ModelMarks, EmptyTextRule) {
    struct Case {
        ToolKind kind;
        std::string text;
        bool empty;
    };
    const Case cases[] = {
        {ToolKind::Text, "", true},
        {ToolKind::Text, "   \xc2\xa0", true},  // three spaces and a no-break space
        {ToolKind::Note, "\t\n\r\x0b\x0c \xc2\x85\xe1\x9a\x80\xe2\x80\x80\xe2\x80\x8a\xe2\x80\xa8\xe2\x80\xa9"
                         "\xe2\x80\xaf\xe2\x81\x9f\xe3\x80\x80",
         true},
        {ToolKind::Text, " a ", false},
        {ToolKind::Text, "\xe2\x80\x8b", false},  // zero-width space is not white space
        {ToolKind::Pen, "", false},
        {ToolKind::Rect, " ", false},
    };
    for (const auto& c : cases) EXPECT_EQ(text_mark_is_empty(text_mark(c.kind, c.text)), c.empty) << c.text;
    // Trimming has to work on whole characters: the é left at the end is the bytes c3 a9, and the
    // no-break space at the start is c2 a0.
    EXPECT_EQ(trim_unicode_space("\xc2\xa0 x\xc3\xa9 \xe3\x80\x80"), "x\xc3\xa9");
}

TEST(ModelMarks, RemoveEmptyTextMarks) {
    Project p = new_project();
    p.slides[0].marks = {text_mark(ToolKind::Text, " "), text_mark(ToolKind::Pen, ""),
                         text_mark(ToolKind::Note, "hi")};
    // The return value tells whether anything was removed. The pen stays in spite of its empty
    // text, since the rule covers text and notes.
    EXPECT_TRUE(remove_empty_text_marks(p, 0));
    EXPECT_EQ(p.slides[0].marks.size(), 2u);
    EXPECT_FALSE(remove_empty_text_marks(p, 0));
    EXPECT_FALSE(remove_empty_text_marks(p, 3));
}

TEST(ModelTools, FromId) {
    EXPECT_EQ(tool_kind_from_id("pen"), ToolKind::Pen);
    EXPECT_EQ(tool_kind_from_id("hi"), ToolKind::Highlighter);
    EXPECT_EQ(tool_kind_from_id("note"), ToolKind::Note);
    EXPECT_EQ(tool_kind_from_id("cloud"), ToolKind::Cloud);
    // The lookup is case-sensitive, and tools that draw no mark give no kind, even "eraser", which
    // ToolKind does contain.
    for (const char* none : {"eraser", "select", "laser", "Pen", ""}) EXPECT_FALSE(tool_kind_from_id(none)) << none;
    // Runs through the kinds by number, so a new kind must be counted in tool_kind_count and be
    // known to both name functions.
    for (int k = 0; k < tool_kind_count; ++k)
        EXPECT_EQ(tool_kind_from_name(tool_kind_name(static_cast<ToolKind>(k))), static_cast<ToolKind>(k));
}

TEST(ModelEquality, FloatsNumericallyAndOrderMatters) {
    Project p = new_project();
    add_placed_page(p, 0, 0, 0, 10, 50, 1);
    Mark a;
    a.id = 1;
    a.pts = {{1, 2}};
    Mark b = a;
    b.id = 2;
    p.slides[0].marks = {a, b};
    auto copy = clone_slides(p);
    EXPECT_TRUE(slides_equal(copy, p.slides));
    // Values are compared, not bits: -0 equals the 0 that the page was placed at.
    copy[0].items[0].x = -0.0f;
    EXPECT_TRUE(slides_equal(copy, p.slides));
    std::swap(copy[0].marks[0], copy[0].marks[1]);
    EXPECT_FALSE(slides_equal(copy, p.slides));
    auto nan_copy = clone_slides(p);
    nan_copy[0].marks[0].pts[0].x = std::numeric_limits<float>::quiet_NaN();
    // NaN differs from itself, so a list holding one is unequal even to itself; a check for
    // changes by slides_equal() would then keep reporting one.
    EXPECT_FALSE(slides_equal(nan_copy, nan_copy));
    auto text_copy = clone_marks(p.slides[0].marks);
    text_copy[0].text = "x";
    EXPECT_FALSE(mark_equal(text_copy[0], p.slides[0].marks[0]));
    EXPECT_TRUE(p.slides[0].marks[0].text.empty());  // deep copy
}

TEST(ModelSafety, CropAndAspectHelpers) {
    // Left and right add up to 1.8 and are scaled down together to 0.95, giving 0.475 each. A NaN
    // edge becomes 0, and 1.5 on one edge is cut to 0.95.
    Crop c = sane_crop({0.9f, 0.9f, std::numeric_limits<float>::quiet_NaN(), 1.5f});
    EXPECT_LE(c.left + c.right, 0.95f);
    EXPECT_FLOAT_EQ(c.left, 0.475f);
    EXPECT_EQ(c.top, 0.0f);
    EXPECT_EQ(c.bottom, 0.95f);
    EXPECT_EQ(divisor_aspect(0.05f), 0.1f);
    EXPECT_EQ(divisor_aspect(std::numeric_limits<float>::infinity()), 1.414f);
    EXPECT_EQ(divisor_aspect(2.0f), 2.0f);
}

// Ids up to 2^31 - 1 come back unchanged. Larger ones may not: 0x100000007 loses its high bits and
// becomes 7, and 0xFFFFFFFF becomes -1, which widens to the largest 64-bit value.
TEST(ModelIds, UiIdsAreTheLowBitsWidenedWithTheirSign) {
    EXPECT_EQ(ui_id(5), 5);
    EXPECT_EQ(widen_ui_id(ui_id(5)), 5u);
    EXPECT_EQ(ui_id(0xFFFFFFFFu), -1);
    EXPECT_EQ(widen_ui_id(-1), UINT64_MAX);
    EXPECT_EQ(ui_id(0x100000007ull), 7);
}

TEST(ModelPlace, StackingNeverWrapsToTheBottom) {
    Project p = new_project();
    uint64_t id = add_placed_page(p, 0, 0, 0, 0, 50, 1);
    // One more than this z would wrap to 0 and put the new page at the bottom; both adding and
    // duplicating stay at the maximum instead.
    p.slides[0].items[0].z = UINT32_MAX;
    add_placed_page(p, 0, 0, 0, 0, 50, 1);
    duplicate_placed_page(p, 0, id);
    EXPECT_EQ(p.slides[0].items[1].z, UINT32_MAX);
    EXPECT_EQ(p.slides[0].items[2].z, UINT32_MAX);
}
