// The band's rules as tables: strip mode, drop slot, wheel, fades, marker,
// keeping the current card in view, the choice list, sizes, transitions and
// the settings row's measures.
#include "qm/slidestrip/rules.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ss = qm::slidestrip;

namespace {
// Used only as an input. It can't serve as an expected value, because NaN compares unequal to
// everything, itself included.
constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();
}

TEST(SlideStripRules, ModeShrinksTheCardsInTwoStepsBeforeTheStripScrolls)
{
    struct Case {
        double ws;
        int n;
        int mode;
    };
    // A mode holds while n pitches fit the width: 5 × 162 = 810 still gives mode 0, 809 drops to
    // mode 1, and 5 × 96 = 480 is the last width before mode 2. With no cards any positive width
    // gives mode 0, while a zero or negative width gives mode 2.
    const Case cases[] = {
        {810, 5, 0}, {809, 5, 1}, {480, 5, 1}, {479, 5, 2}, {2000, 1, 0}, {0, 0, 2}, {40, 0, 0}, {-1, 3, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ss::strip_mode(c.ws, c.n), c.mode) << c.ws << " " << c.n;
    EXPECT_EQ(ss::row_width(5, 0), 850);  // 5 × 162 + 40: scrolls by up to 40 px in 810
    // The viewport is the larger of the strip and the row, so it never gets narrower than its
    // content.
    EXPECT_EQ(ss::viewport_width(810, 5, 0), 850);
    EXPECT_EQ(ss::viewport_width(900, 5, 0), 900);
    EXPECT_EQ(ss::pitch(0), 162);
    EXPECT_EQ(ss::pitch(1), 96);
    EXPECT_EQ(ss::pitch(2), 48);
    // A mode past the last one falls back to the narrowest card, 40 px.
    EXPECT_EQ(ss::card_width(7), 40);
}

TEST(SlideStripRules, DropSlotFollowsThePointerAndStaysWithinTheRow)
{
    struct Case {
        int index;
        double x;
        int mode;
        int n;
        int slot;
    };
    // x counts from the left edge of the dragged card, and the slot changes at half a pitch: card
    // 2 in mode 1 with x 48 gives (2 × 96 + 48) / 96 = 2.5, which rounds up to slot 3. Results are
    // held within 0 to n, where n means after the last card. A pointer that is not a number leaves
    // the card at its own index.
    const Case cases[] = {
        {0, 80, 0, 5, 0},     {0, 81, 0, 5, 1},      {0, -5000, 0, 5, 0}, {0, 5000, 0, 5, 5},
        {2, 0, 1, 5, 2},      {2, 48, 1, 5, 3},      {4, 23, 2, 6, 4},    {4, 24, 2, 6, 5},
        {3, not_a_number, 0, 5, 3},    {0, 200, 1, 3, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ss::drop_slot(c.index, c.x, c.mode, c.n), c.slot) << c.index << " at " << c.x;
    // The distance must exceed 5 px in either direction; exactly 5 is still a click.
    EXPECT_FALSE(ss::drag_started(10, 15));
    EXPECT_TRUE(ss::drag_started(10, 15.5));
    EXPECT_TRUE(ss::drag_started(10, 4));
}

TEST(SlideStripRules, MoveTargetIsTheEditorsRule)
{
    // Slots 2 and 3 are the two sides of card 2 itself, so dropping there moves nothing and no
    // target comes back.
    EXPECT_EQ(ss::move_target(2, 2, 5), std::nullopt);
    EXPECT_EQ(ss::move_target(2, 3, 5), std::nullopt);
    // A slot counts positions before the card is taken out. Moving right therefore lands one
    // lower: slot 2 becomes index 1.
    EXPECT_EQ(ss::move_target(0, 2, 3), 1);
    EXPECT_EQ(ss::move_target(4, 0, 5), 0);
    // Slot 9 is first held to 5, the end of the row, then lowered by one for the removed card.
    EXPECT_EQ(ss::move_target(0, 9, 5), 4);
    // A source index outside the row, below or above, yields no target.
    EXPECT_EQ(ss::move_target(-1, 0, 5), std::nullopt);
    EXPECT_EQ(ss::move_target(5, 0, 5), std::nullopt);
}

TEST(SlideStripRules, WheelStopsAtBothEndsAndIgnoresWhatIsNoNumber)
{
    // W 700, content 900: vx runs from 0 to -200.
    struct Case {
        double vx, dx, dy;
        double out;
    };
    // The axis with the larger magnitude wins, so (-30, -10) and (-10, -30) both move by -30. The
    // sum is then clamped: -180 - 60 = -240 stops at -200. A delta that is not a number leaves the
    // offset as it was.
    const Case cases[] = {
        {0, 0, -60, -60},   {-60, 0, -60, -120}, {-180, 0, -60, -200}, {-200, 0, -60, -200},
        {-20, 0, 60, 0},    {0, 0, 60, 0},       {0, -30, -10, -30},   {0, -10, -30, -30},
        {-50, 0, not_a_number, -50}, {-50, not_a_number, 0, -50},
    };
    for (const Case& c : cases) {
        const ss::Wheel w = ss::wheel(c.vx, c.dx, c.dy, 700, 900);
        // The event counts as accepted even when the offset is already at an end and doesn't move;
        // only content that fits is refused, as checked below.
        EXPECT_TRUE(w.accepted);
        EXPECT_EQ(w.vx, c.out) << c.vx << " " << c.dx << " " << c.dy;
    }
    const ss::Wheel fits = ss::wheel(0, 0, -60, 900, 900);
    EXPECT_FALSE(fits.accepted);
    EXPECT_EQ(fits.vx, 0);
    // The angle delta is halved, -120 to -60, but a nonzero pixel delta takes precedence and is
    // used as it is.
    EXPECT_EQ(ss::wheel_pixels(0, -120), -60);
    EXPECT_EQ(ss::wheel_pixels(-7, -120), -7);
}

TEST(SlideStripRules, FadesAppearHalfAPixelFromEitherEnd)
{
    EXPECT_FALSE(ss::start_fade(-0.4));
    EXPECT_TRUE(ss::start_fade(-0.6));
    EXPECT_FALSE(ss::start_fade(0));
    // vw 900, W 700.
    EXPECT_TRUE(ss::end_fade(-199.4, 700, 900));
    // The end lies at 700 - 900 = -200. The fade needs more than half a pixel left to scroll, so
    // -199.5 itself shows none.
    EXPECT_FALSE(ss::end_fade(-199.5, 700, 900));
    EXPECT_FALSE(ss::end_fade(-200, 700, 900));
    EXPECT_FALSE(ss::end_fade(0, 900, 900));
}

TEST(SlideStripRules, MarkerStandsAtTheLeftEdgeOfTheSlotsCard)
{
    EXPECT_EQ(ss::marker_x(3, 2), 144);
    EXPECT_EQ(ss::marker_x(0, 0), 0);
    EXPECT_EQ(ss::marker_x(5, 0), 810);
    EXPECT_EQ(ss::marker_x(2, 1), 192);
    // The slot is simply multiplied by the pitch, with no clamping, so a negative slot gives a
    // position left of the row.
    EXPECT_EQ(ss::marker_x(-1, 1), -96);
}

TEST(SlideStripRules, RevealKeepsTheCurrentCardInViewWithTheModesPitch)
{
    // Mode 2, W 400, C 1000.
    double vx = ss::reveal(0, 400, 1000, 9, 2);
    // Card 9 spans 432 to 472 in the content. At offset -128 it shows at 304 to 344, leaving 56 px
    // to its right within the 400 px strip.
    EXPECT_EQ(vx, -128);
    vx = ss::reveal(vx, 400, 1000, 0, 2);
    EXPECT_EQ(vx, 0);
    // Content that fits resets the offset.
    EXPECT_EQ(ss::reveal(-300, 1000, 1000, 9, 2), 0);
    // An offset beyond the end is pulled back.
    EXPECT_EQ(ss::reveal(-900, 400, 1000, 19, 2), -600);

    // Mode 0, 20 slides in a 500 px strip: every card, the last included, is
    // wholly shown once it is current.
    const int n = 20;
    const double W = 500, C = ss::row_width(n, 0);
    double v = 0;
    for (int c = 0; c < n; ++c) {
        // The offset carries over from card to card, so each step starts where the previous one
        // left the strip, as when paging through the slides.
        v = ss::reveal(v, W, C, c, 0);
        const double left = c * ss::pitch(0) + v, right = left + ss::card_width(0);
        EXPECT_GE(left, 0) << c;
        EXPECT_LE(right, W) << c;
    }
    v = ss::reveal(v, W, C, 19, 0);
    // The content is 20 × 162 + 40 = 3280 px, so the last card brings the strip to its far end,
    // 500 - 3280 = -2780.
    EXPECT_EQ(v, W - C);
    // And back to the first.
    EXPECT_EQ(ss::reveal(v, W, C, 0, 0), 0);
    // A step of 48 px would have cut the second card in mode 0.
    v = ss::reveal(0, W, C, 2, 0);
    EXPECT_LE(2 * 162 + 154 + v, W);
}

TEST(SlideStripRules, CardTexts)
{
    // Pages take precedence over marks, and any nonzero page count selects them, even -1 below.
    EXPECT_EQ(ss::summary_kind(2, 5), ss::Summary::pages);
    EXPECT_EQ(ss::summary_kind(0, 1), ss::Summary::marks);
    EXPECT_EQ(ss::summary_kind(0, 0), ss::Summary::empty);
    EXPECT_EQ(ss::summary_kind(-1, 0), ss::Summary::pages);
    // The index counts from zero and the text from one. Mode 2 drops the template and keeps the
    // bare number.
    EXPECT_EQ(ss::caption("Slide {}", 2, 1), "Slide 3");
    EXPECT_EQ(ss::caption("Trang {}", 2, 0), "Trang 3");
    EXPECT_EQ(ss::caption("Trang {}", 2, 2), "3");
    // An equal index counts as forward.
    EXPECT_EQ(ss::direction(3, 3), 1);
    EXPECT_EQ(ss::direction(2, 3), -1);
}

// The content row stays inside the card's 14 px padding: centred while it
// fits, else the summary is cut, or dropped with its separator when not even
// an ellipsis (12 px here) is left for it.
TEST(SlideStripRules, ACardsTextsStayInsideItsPadding)
{
    struct Case {
        const char* what;
        int mode;
        double caption, separator, summary;
        double x, caption_width;
        bool shown;
        double summary_width;
    };
    // Mode 0 leaves 154 - 2 × 14 = 126 px. The separator takes 4 plus a 6 px gap on both sides, 16
    // in all, so a caption of 47 leaves 63 for the summary. At caption 98 exactly 12 remain and
    // the summary survives; at 99 only 11 remain, so it goes and the caption alone is centred at
    // (154 - 99) / 2 = 27.5. Measures that are not numbers count as 0, leaving just the two gaps:
    // (154 - 12) / 2 = 71.
    const Case cases[] = {
        {"fits, centred", 0, 47, 4, 40, 25.5, 47, true, 40},
        {"fills the room exactly", 0, 47, 4, 63, 14, 47, true, 63},
        {"one pixel too long: cut", 0, 47, 4, 64, 14, 47, true, 63},
        {"long English count", 0, 55, 4, 76, 14, 55, true, 55},
        {"an ellipsis left", 0, 98, 4, 76, 14, 98, true, 12},
        {"less than an ellipsis", 0, 99, 4, 76, 27.5, 99, false, 0},
        {"caption wider than the room", 0, 200, 4, 76, 14, 126, false, 0},
        {"caption only in mode 1", 1, 47, 4, 76, 20.5, 47, false, 0},
        {"mode 1, caption cut", 1, 70, 4, 76, 14, 60, false, 0},
        {"mode 2: no padding", 2, 8, 4, 76, 16, 8, false, 0},
        {"not a number", 0, not_a_number, not_a_number, not_a_number, 71, 0, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ss::CardRow r = ss::card_row(c.mode, c.caption, c.separator, c.summary, 12);
        EXPECT_DOUBLE_EQ(r.x, c.x);
        EXPECT_DOUBLE_EQ(r.caption_width, c.caption_width);
        EXPECT_EQ(r.summary_shown, c.shown);
        EXPECT_DOUBLE_EQ(r.summary_width, c.summary_width);
        const double padding = c.mode == 2 ? 0 : 14;
        // Mirrors how card_row treats a separator that is not a number; otherwise the sum below
        // would be NaN and the comparison would fail.
        const double separator = std::isfinite(c.separator) ? c.separator : 0;
        const double right = r.x + r.caption_width + (r.summary_shown ? 6 + separator + 6 + r.summary_width : 0);
        EXPECT_LE(right, ss::card_width(c.mode) - padding + 1e-9);
    }
}

TEST(SlideStripRules, PanelValues)
{
    EXPECT_TRUE(ss::nothing_to_present(0, 1, 0));
    // A second argument of 0 is enough here, even with a nonzero third. With 1, as in the lines
    // around it, the first and third must be 0 too.
    EXPECT_TRUE(ss::nothing_to_present(0, 0, 1));
    EXPECT_FALSE(ss::nothing_to_present(0, 1, 2));
    EXPECT_FALSE(ss::nothing_to_present(1, 1, 0));
    EXPECT_FALSE(ss::nothing_to_present(0, 2, 0));
    EXPECT_FALSE(ss::wide(1099));
    EXPECT_FALSE(ss::wide(1099.9));
    EXPECT_TRUE(ss::wide(1100));
    EXPECT_EQ(ss::caption_width(30), 34);
    // The text plus 66 px, but at least 140: 60 + 66 = 126 is raised, 100 + 66 = 166 stands.
    EXPECT_EQ(ss::present_width(60), 140);
    EXPECT_EQ(ss::present_width(100), 166);
    EXPECT_EQ(ss::sheen_width(140), 112);
    EXPECT_EQ(ss::knob_size(false, 2), 8);
    EXPECT_EQ(ss::knob_size(true, 2), 12);
    EXPECT_EQ(ss::knob_size(false, 0), 12);
    EXPECT_EQ(ss::knob_x(false, 0), 2);
    // The 8 px knob sits 2 px further in than the 12 px one, so both have their centre at 8.
    EXPECT_EQ(ss::knob_x(false, 2), 4);
    EXPECT_EQ(ss::knob_x(true, 2), 14);
    EXPECT_EQ(ss::hover_card_width(200, 239), 268);
    // The card is centred over a 134 px wide item: (134 - 268) / 2 = -67, and a wider card moves
    // further left.
    EXPECT_EQ(ss::hover_card_x(268), -67);
    EXPECT_EQ(ss::hover_card_width(200, 300), 328);
    EXPECT_EQ(ss::hover_card_x(328), -97);
}

TEST(SlideStripRules, ChoiceListOpensUpwardCentredOverTheField)
{
    struct Case {
        double field, text;
        int n;
        ss::Rect r;
    };
    // The height is 36 px a row plus 8, and y is 2 minus the height, so the bottom edge stays at 2
    // for every row count, zero included. The width is the field's unless text plus 64 is larger:
    // 180 + 64 = 244 overhangs a 214 field by 15 on both sides.
    const Case cases[] = {
        {214, 120, 6, {0, -222, 214, 224}},
        {138, 40, 4, {0, -150, 138, 152}},
        {214, 180, 6, {-15, -222, 244, 224}},
        {138, 40, 0, {0, -6, 138, 8}},
    };
    for (const Case& c : cases) {
        const ss::Rect r = ss::list_geometry(c.field, c.text, c.n);
        EXPECT_EQ(r.x, c.r.x);
        EXPECT_EQ(r.y, c.r.y);
        EXPECT_EQ(r.width, c.r.width);
        EXPECT_EQ(r.height, c.r.height);
    }
    const ss::Rect hole = ss::catcher_hole(400, 800, {0, 144, 152, 651});
    // The hole is shifted by 5000 less the given position: 5000 - 400 + 0 = 4600 and 5000 - 800 +
    // 144 = 4344.
    EXPECT_EQ(hole.x, 4600);
    EXPECT_EQ(hole.y, 4344);
    EXPECT_EQ(hole.width, 152);
    const ss::Rect e = ss::catcher_edges(hole);
    EXPECT_EQ(e.x, 4600);
    EXPECT_EQ(e.y, 4344);
    // In this result width and height hold the right and bottom edges, not extents: 4600 + 152 and
    // 4344 + 651. All four edges are held within 0 to 10000, as the next case shows.
    EXPECT_EQ(e.width, 4752);
    EXPECT_EQ(e.height, 4995);
    const ss::Rect clamped = ss::catcher_edges({-20, 9990, 100, 100});
    EXPECT_EQ(clamped.x, 0);
    EXPECT_EQ(clamped.width, 80);
    EXPECT_EQ(clamped.y, 9990);
    EXPECT_EQ(clamped.height, 10000);
    EXPECT_EQ(ss::toggled_popup(0, 2), 2);
    // Choosing the popup that is already open closes it, with 0 meaning none; another id replaces
    // the open one.
    EXPECT_EQ(ss::toggled_popup(2, 2), 0);
    EXPECT_EQ(ss::toggled_popup(1, 2), 2);
}

TEST(SlideStripRules, OutputSizeIndexMatchesOnlyExactPairs)
{
    struct Case {
        double w, h;
        int index;
    };
    // Index 5 stands for a custom size. Width and height must match in order, so 1080 × 1920 is
    // custom. A tiny rounding error still matches, while 0.01 px does not.
    const Case cases[] = {
        {1920, 1080, 0}, {3840, 2160, 1}, {1280, 720, 2}, {1024, 768, 3}, {4961, 3508, 4},
        {1080, 1920, 5}, {1600, 900, 5},  {1920.0000001, 1080, 0}, {1920.01, 1080, 5}, {not_a_number, 1080, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ss::size_index(c.w, c.h), c.index) << c.w << " × " << c.h;
    EXPECT_EQ(ss::custom_option("{} × {} · tuỳ", "Tự chọn…", 1080, 1920), "1080 × 1920 · tuỳ");
    EXPECT_EQ(ss::custom_option("{} × {} · custom", "Custom…", 1600, 900), "1600 × 900 · custom");
    // A size that equals a preset shows the plain label; the numbers are filled in only for a
    // custom one.
    EXPECT_EQ(ss::custom_option("{} × {} · tuỳ", "Tự chọn…", 1280, 720), "Tự chọn…");
    EXPECT_EQ(ss::presets()[1].text, "3840 \u00d7 2160 \u00b7 4K");
    ASSERT_TRUE(ss::preset_size(4));
    EXPECT_EQ(ss::preset_size(4)->width, 4961);
    EXPECT_EQ(ss::preset_size(4)->height, 3508);
    EXPECT_FALSE(ss::preset_size(5));
    EXPECT_FALSE(ss::preset_size(-1));
    // The dialog needs both the custom index and the flag; neither alone opens it.
    EXPECT_TRUE(ss::opens_custom_dialog(5, true));
    EXPECT_FALSE(ss::opens_custom_dialog(5, false));
    EXPECT_FALSE(ss::opens_custom_dialog(1, true));
}

TEST(SlideStripRules, TransitionIdsAreComparedByteByByte)
{
    struct Case {
        const char* id;
        int index;
    };
    // Upper case, empty and unknown ids all fall back to index 0.
    const Case cases[] = {{"slide", 0}, {"zoom", 1}, {"fade", 2}, {"cube", 3}, {"CUBE", 0}, {"", 0}, {"spin", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(ss::transition_index(c.id), c.index) << c.id;
    EXPECT_EQ(ss::transition_id(0), "slide");
    EXPECT_EQ(ss::transition_id(2), "fade");
    EXPECT_EQ(ss::transition_id(3), "cube");
    // The reverse lookup falls back differently: an index out of range gives the last id, "cube",
    // not the first.
    EXPECT_EQ(ss::transition_id(9), "cube");
    EXPECT_EQ(ss::transition_id(-1), "cube");
}

TEST(SlideStripRules, SettingsRowGrowsByTheCaptionsWhenWide)
{
    const ss::SettingsLayout narrow = ss::settings_layout(false, 30, 90, 70);
    EXPECT_EQ(narrow.size_field_x, 0);
    // The 214 px size field plus a 12 px gap; the 138 px transition field and another gap then
    // lead to 376.
    EXPECT_EQ(narrow.transition_field_x, 226);
    EXPECT_EQ(narrow.pan_x, 376);
    EXPECT_EQ(narrow.present_x, 546);  // after the 12 px spacer and its gaps
    EXPECT_EQ(narrow.present_width, 140);
    EXPECT_EQ(narrow.width, 686);
    const ss::SettingsLayout wide = ss::settings_layout(true, 30, 90, 70);
    EXPECT_EQ(wide.size_caption_x, 0);
    EXPECT_EQ(wide.size_caption_width, 34);
    EXPECT_EQ(wide.size_field_x, 46);
    // 34 + 12 puts the size field at 46, and 46 + 214 + 12 = 272 starts the second caption. Its 94
    // px and a gap give 378.
    EXPECT_EQ(wide.transition_caption_x, 272);
    EXPECT_EQ(wide.transition_caption_width, 94);
    EXPECT_EQ(wide.transition_field_x, 378);
    // Both captions and two more gaps.
    EXPECT_EQ(wide.width - narrow.width, 34 + 94 + 2 * 12);
    // The last argument is the present button's text width, here 100 + 66, past the 140 px minimum
    // that held for 70 above.
    EXPECT_EQ(ss::settings_layout(false, 0, 0, 100).present_width, 166);
}
