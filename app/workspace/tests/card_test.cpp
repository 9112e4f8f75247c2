/*
 * Checks the plain rules that turn a status text, a slide size and a row count into what the card
 * on the slide shows and where it sits. The status decides the class and the hint, then slide
 * height and page count decide which children appear; separate functions place the column, the
 * card, its dashed edge and the fan of pages. The table tests loop with EXPECT, so a wrong row
 * does not hide later ones, and most of them stream the input to name the row. Nothing is shared
 * between calls. The height of 280 recurs in several tests, so moving it changes rows in each.
 */
#include "qm/workspace/card.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace qm::workspace;

namespace {

// The hint needs both the prefix and the ending: "missing" alone gives 4, but after "open failed"
// it gives 5. Two texts of the same class can therefore carry different hints.
TEST(CardStates, AMissingFileHasItsOwnHint) {
  EXPECT_EQ(state_class("open failed — missing"), StateClass::open_failed);
  EXPECT_EQ(hint_index("open failed — missing"), 5);
  EXPECT_EQ(hint_index("open failed — see console"), 2);
  EXPECT_EQ(hint_index("open failed — password"), 1);
  EXPECT_EQ(hint_index("missing"), 4);
  EXPECT_EQ(hint_index("no file"), 3);
}

// The rows fix which check wins. "loading-password" is opening, so the loading prefix beats the
// password ending, while "open failed — password" takes the password class and still counts as a
// failed open. Matching is case-sensitive, and "no file" must be the whole text: one trailing
// space makes it an empty slide.
TEST(CardStates, ClassesByPrefixSuffixAndWholeText) {
  struct Case {
    std::string status;
    StateClass cls;
    bool failed, nothing_open;
  };
  const std::vector<Case> cases = {
      {"loading…", StateClass::opening, false, false},
      {"loading", StateClass::opening, false, false},
      {"open failed — password", StateClass::password, true, false},
      {"open failed — see console", StateClass::open_failed, true, false},
      {"open failed", StateClass::open_failed, true, false},
      {"password", StateClass::password, false, false},
      {"no file", StateClass::no_document, false, true},
      {"no file ", StateClass::empty_slide, false, false},
      {"No file", StateClass::empty_slide, false, false},
      {"", StateClass::empty_slide, false, false},
      {"deck.pdf", StateClass::empty_slide, false, false},
      {"Open failed", StateClass::empty_slide, false, false},
      {"open fail", StateClass::empty_slide, false, false},
      {"report: open failed", StateClass::empty_slide, false, false},
      {"loading-password", StateClass::opening, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(state_class(c.status), c.cls) << c.status;
    EXPECT_EQ(failed_open(c.status), c.failed) << c.status;
    EXPECT_EQ(no_document(c.status), c.nothing_open) << c.status;
  }
}

// Two heights switch children: the icon needs 400, while the label, hint and mode switch need 280.
// A failed open removes the mode switch, the open button follows a failure or "no file", and the
// first-page child follows the page count at any height.
TEST(CardStates, ChildrenByStatusHeightAndPages) {
  struct Case {
    std::string status;
    float height;
    int pages;
    CardChildren want;  // safe label, icon, hint, mode switch, open button, first page
  };
  // A card far below the safe inset, so the label depends on the height only.
  const std::vector<Case> cases = {
      {"loading…", 450, 0, {true, true, true, true, false, false}},
      {"loading…", 450, 2, {true, true, true, true, false, true}},
      {"open failed — password", 450, 0, {true, true, true, false, true, false}},
      {"open failed — see console", 450, 3, {true, true, true, false, true, true}},
      {"no file", 450, 0, {true, true, true, true, true, false}},
      {"deck.pdf", 450, 1, {true, true, true, true, false, true}},
      {"no file", 400, 0, {true, true, true, true, true, false}},
      {"no file", 399, 0, {true, false, true, true, true, false}},
      {"no file", 280, 0, {true, false, true, true, true, false}},
      {"no file", 279.9f, 0, {false, false, false, false, true, false}},
      {"deck.pdf", 279.9f, 1, {false, false, false, false, false, true}},
      {"open failed — see console", 300, 0, {true, false, true, false, true, false}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(card_children(c.status, c.height, c.pages, 200), c.want) << c.status << " at " << c.height;
}

// Worked width: 600 less 2 × (30 inset + 16) is 508, and (600 − 508) / 2 puts the column at 46.
// The card adds 44 on each side, so 400 wide gives a card at −4, past the slide's edge. The 270
// high row has the compact 16 margin instead.
TEST(CardGeometryRules, WorkedSlideViews) {
  struct Case {
    float w, h;
    float content_width, content_x, title, card_width, card_x;
  };
  const std::vector<Case> cases = {
      {800, 450, 560, 120, 24, 648, 76},
      {600, 337.5f, 508, 46, 24, 596, 2},
      {590, 332, 499, 45.5f, 20, 587, 1.5f},
      {480, 270, 400, 40, 16, 432, 24},
      {400, 711, 320, 40, 20, 408, -4},
  };
  for (const auto& c : cases) {
    const CardGeometry g = card_geometry(c.w, c.h, 100);
    EXPECT_FLOAT_EQ(g.content_width, c.content_width) << c.w;
    EXPECT_FLOAT_EQ(g.content_x, c.content_x) << c.w;
    EXPECT_FLOAT_EQ(g.title_size, c.title) << c.w;
    EXPECT_FLOAT_EQ(g.card_width, c.card_width) << c.w;
    EXPECT_FLOAT_EQ(g.card_x, c.card_x) << c.w;
  }
}

// Just below 280 the card hugs the column: (279.9 − 200) / 2 − 14 = 25.95, height 200 + 28. From
// 280 the margin is 40, so the card starts at 40 − 40 = 0 and is 280 high.
TEST(CardGeometryRules, MarginsAndSizesAtTheHeightEdges) {
  struct Case {
    float h;
    float card_y, card_height, title, open, first;
  };
  // Slide 800 wide, column 200 high.
  const std::vector<Case> cases = {
      {279.9f, 25.95f, 228, 16, 10, 12},
      {280, 0, 280, 24, 24, 28},
      {399, 59.5f, 280, 24, 24, 28},
      {400, 60, 280, 24, 24, 28},
  };
  for (const auto& c : cases) {
    const CardGeometry g = card_geometry(800, c.h, 200);
    EXPECT_NEAR(g.card_y, c.card_y, 1e-3) << c.h;
    EXPECT_FLOAT_EQ(g.content_y, (c.h - 200) * 0.5f) << c.h;
    EXPECT_FLOAT_EQ(g.card_height, c.card_height) << c.h;
    EXPECT_FLOAT_EQ(g.title_size, c.title) << c.h;
    EXPECT_FLOAT_EQ(open_gap(c.h), c.open) << c.h;
    EXPECT_FLOAT_EQ(first_page_gap(c.h), c.first) << c.h;
  }
  // Compact margins: 16 across, 14 down.
  const CardGeometry compact = card_geometry(800, 279.9f, 200);
  EXPECT_FLOAT_EQ(compact.card_x, compact.content_x - 16);
  EXPECT_FLOAT_EQ(compact.card_width, compact.content_width + 32);
}

TEST(CardGeometryRules, TinySlidesGiveNoFailure) {
  // 80 px wide: an empty column; narrower: a negative one, the card narrower than its margins.
  EXPECT_FLOAT_EQ(card_geometry(80, 45, 0).content_width, 0);
  // Negative widths are passed on, not clamped: 30 − 80 = −50, and the compact margins make the
  // card −50 + 32 = −18. The dash count still keeps its minimum of 2, and NaN sizes fall back to
  // the limits 560 and 2.
  const CardGeometry g = card_geometry(30, 20, 0);
  EXPECT_FLOAT_EQ(g.content_width, -50);
  EXPECT_FLOAT_EQ(g.card_width, -18);
  EXPECT_EQ(g.dash_count_x, 2);
  EXPECT_LT(g.dash_step_x, 0);
  const CardGeometry nan_slide = card_geometry(std::nanf(""), std::nanf(""), std::nanf(""));
  EXPECT_FLOAT_EQ(nan_slide.content_width, 560);
  EXPECT_EQ(nan_slide.dash_count_y, 2);
  EXPECT_EQ(dash_count(std::nanf("")), 2);
  EXPECT_FLOAT_EQ(centred_x(100, 148), 0);
  EXPECT_FLOAT_EQ(centred_x(560, 148), 206);
  EXPECT_FLOAT_EQ(centred_x(-50, 148), 0);
}

// An edge loses 20 px at each end and the rest is split into periods of at least 14 px, but never
// fewer than two. For 100: 60 / 14 rounds down to 4, the step is 60 / 4 = 15, and the first dash
// starts at 20 + 0.2 × 15 = 23.
TEST(CardDashes, WorkedEdges) {
  struct Case {
    float length;
    int count;
    float step;
    std::vector<float> starts;
  };
  const std::vector<Case> cases = {
      {60, 2, 10, {22, 32}},
      {68, 2, 14, {22.8f, 36.8f}},
      {100, 4, 15, {23, 38, 53, 68}},
      {200, 11, 160.0f / 11, {22.909f, 37.455f}},
      {400, 25, 14.4f, {22.88f, 37.28f}},
      {96, 4, 14, {22.8f}},
      {110, 5, 14, {22.8f}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dash_count(c.length), c.count) << c.length;
    EXPECT_FLOAT_EQ(dash_step(c.length), c.step) << c.length;
    for (std::size_t i = 0; i < c.starts.size(); ++i)
      EXPECT_NEAR(dash_offset(static_cast<int>(i), dash_step(c.length)), c.starts[i], 1e-3) << c.length << " #" << i;
  }
  // Last dashes of the long edges, and each dash 0.6 of its period.
  EXPECT_NEAR(dash_offset(10, dash_step(200)), 168.364f, 1e-3);
  EXPECT_NEAR(dash_offset(24, dash_step(400)), 368.48f, 1e-3);
  EXPECT_NEAR(0.6f * dash_step(100), 9.0f, 1e-5);
  EXPECT_NEAR(dash_offset(3, dash_step(100)) + 0.6f * dash_step(100), 77.0f, 1e-4);
  // 40 px or less: no positive period, so nothing is drawn; huge edges saturate.
  EXPECT_LE(dash_step(40), 0);
  EXPECT_LT(dash_step(20), 0);
  EXPECT_EQ(dash_count(std::numeric_limits<float>::infinity()), INT_MAX);
}

// The label gives the inset area in output pixels, rounded. At 560 x 315 the 5 percent inset,
// 15.75, is raised to 16, so the height is 283 / 315 × 1080 = 970 and not 972. The label's x is
// the side inset plus 28.
TEST(CardSafeArea, LabelRows) {
  struct Case {
    float w, h;
    int ow, oh;
    SafeLabel want;
  };
  const std::vector<Case> cases = {
      {800, 450, 1920, 1080, {1728, 972, 68, 22.5f}},
      {560, 315, 1920, 1080, {1728, 970, 56, 16}},
      {498, 280, 1920, 1080, {1728, 957, 52.9f, 16}},
      {640, 360, 3840, 2160, {3456, 1944, 60, 18}},
      {400, 711, 1080, 1920, {950, 1728, 52, 35.55f}},
      {500, 889, 1080, 1920, {972, 1728, 53, 44.45f}},
  };
  for (const auto& c : cases) {
    const SafeLabel l = safe_label(c.w, c.h, c.ow, c.oh);
    EXPECT_EQ(l.output_width, c.want.output_width) << c.w;
    EXPECT_EQ(l.output_height, c.want.output_height) << c.w;
    EXPECT_NEAR(l.x, c.want.x, 1e-4) << c.w;
    EXPECT_NEAR(l.y, c.want.y, 1e-4) << c.w;
  }
  EXPECT_FLOAT_EQ(safe_inset_x(800), 40);
  EXPECT_FLOAT_EQ(safe_inset_y(315), 16);
  EXPECT_EQ(safe_label_text("SAFE AREA · {} × {} px", safe_label(800, 450, 1920, 1080)), "SAFE AREA · 1728 × 972 px");
  EXPECT_EQ(safe_label_text("VÙNG AN TOÀN · {} × {} px", safe_label(800, 450, 1920, 1080)),
            "VÙNG AN TOÀN · 1728 × 972 px");
}

TEST(CardSafeArea, LabelNeedsHeightAndRoomAboveTheCard) {
  // 800 x 450: inset 22.5, so the card must start at 44.5 or lower.
  EXPECT_FALSE(safe_label_shown(450, 22.5f + 21));
  EXPECT_TRUE(safe_label_shown(450, 22.5f + 22));
  EXPECT_FALSE(safe_label_shown(279, 200));
  EXPECT_TRUE(safe_label_shown(280, 200));
}

// A card is shown when its page index is below the row count; otherwise its row falls back to 0,
// which keeps the index valid. With two rows the left card, page 2, is hidden and reads row 0.
TEST(CardFan, CardsPagesAndThumbnails) {
  EXPECT_EQ(fan_card(0), (FanCard{-58, 2, -9}));
  EXPECT_EQ(fan_card(1), (FanCard{58, 1, 9}));
  EXPECT_EQ(fan_card(2), (FanCard{0, 0, 0}));
  struct Case {
    int rows;
    bool left, right, middle;
    int left_row, right_row;
  };
  const std::vector<Case> cases = {
      {1, false, false, true, 0, 0},
      {2, false, true, true, 0, 1},
      {3, true, true, true, 2, 1},
      {5, true, true, true, 2, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fan_card_shown(c.rows, fan_card(0).page), c.left) << c.rows;
    EXPECT_EQ(fan_card_shown(c.rows, fan_card(1).page), c.right) << c.rows;
    EXPECT_EQ(fan_card_shown(c.rows, fan_card(2).page), c.middle) << c.rows;
    EXPECT_EQ(fan_card_row(c.rows, fan_card(0).page), c.left_row) << c.rows;
    EXPECT_EQ(fan_card_row(c.rows, fan_card(1).page), c.right_row) << c.rows;
  }
}

}  // namespace
