// Tables of the page preview's, the output-size dialog's and the hover card's rules.
#include "qm/preview/rules.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using namespace qm::preview;

// Converts to UTF-8 so that EXPECT_EQ compares the text itself with a const char* literal,
// including the Vietnamese ones, and prints it readably on failure.
std::string s(const QString& q) { return q.toStdString(); }

TEST(PreviewTexts, TheCaptionNumbersThePageWithAtLeastTwoDigitsInBothLanguages)
{
    struct Row {
        int page;
        const char* vi;
        const char* en;
    };
    // The page is a zero-based index and the caption shows index plus one: 8 gives 09, padded to
    // two digits, while 123 gives 124 and is not cut.
    const std::vector<Row> rows = {
        {0, "TRANG PDF 01", "PDF PAGE 01"},
        {8, "TRANG PDF 09", "PDF PAGE 09"},
        {9, "TRANG PDF 10", "PDF PAGE 10"},
        {123, "TRANG PDF 124", "PDF PAGE 124"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.page);
        EXPECT_EQ(s(page_caption(r.page, false)), r.vi);
        EXPECT_EQ(s(page_caption(r.page, true)), r.en);
    }
}

TEST(PreviewTexts, TheZoomReadOutShowsHundredthsWithoutTrailingZeros)
{
    struct Row {
        double zoom;
        const char* text;
    };
    // The zoom is rounded to hundredths before zeros are dropped: 0.996 and 1.004 both become 1.00
    // and read 1×, 1.006 becomes 1.01, and 1.5625 becomes 1.56.
    const std::vector<Row> rows = {
        {1, "1×"},       {0.996, "1×"}, {1.004, "1×"},    {1.25, "1.25×"}, {0.8, "0.8×"},
        {1.5625, "1.56×"}, {2, "2×"},   {0.5, "0.5×"},    {64, "64×"},     {1.12, "1.12×"},
        {1.006, "1.01×"},  {3.05, "3.05×"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.zoom);
        EXPECT_EQ(s(zoom_readout(r.zoom)), r.text);
    }
}

TEST(PreviewTexts, FitIsOfferedOnlyAwayFromTheFittedView)
{
    // The fitted state is judged at the read-out's precision: 0.996 and 1.004 read 1× and leave
    // nothing to fit, while 1.006 reads 1.01× and enables it. A change to one rounding needs the
    // same change in the other, or the button and the number disagree.
    EXPECT_FALSE(fit_enabled(1, 0, 0));
    EXPECT_FALSE(fit_enabled(0.996, 0, 0));
    EXPECT_FALSE(fit_enabled(1.004, 0, 0));
    EXPECT_TRUE(fit_enabled(1.006, 0, 0));
    EXPECT_TRUE(fit_enabled(0.8, 0, 0));
    EXPECT_TRUE(fit_enabled(1, 0.5, 0));
    EXPECT_TRUE(fit_enabled(1, 0, -0.25));
    // Pan has a tolerance too, so a residue of 1e-7 left by zoom arithmetic counts as centred,
    // whereas -0.25 above does not.
    EXPECT_FALSE(fit_enabled(1, 0.0000001, 0));
}

TEST(PreviewTexts, ThePageLabelIsTheRowLabelElseTNElseTheTitle)
{
    struct Row {
        int page;
        int rows;
        const char* label;
        const char* expected;
    };
    // A label counts only for an index from 0 to rows - 1. Index 5 of 5 rows is one past the end,
    // so its label is ignored and the document title is used, as for -1; an empty label inside the
    // range gives T and the one-based number.
    const std::vector<Row> rows = {
        {0, 5, "Intro", "Intro"},
        {1, 5, "Chapter 12", "Chapter 12"},
        {2, 5, "", "T3"},
        {5, 5, "ignored", "Doc title"},
        {-1, 5, "", "Doc title"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.expected);
        EXPECT_EQ(s(page_label_source(r.page, r.rows, QString::fromUtf8(r.label), QStringLiteral("Doc title"))),
                  r.expected);
    }
}

TEST(PreviewGeometry, TheCardAndViewportFollowTheWindow)
{
    struct Row {
        double w, h;
        double card, viewport;
    };
    // The card is the window width less 80, capped at 1200, so 1000 gives 920 and 1400 gives 1200
    // instead of 1320. The viewport is the window height less 136: 700 gives 564.
    const std::vector<Row> rows = {
        {1000, 700, 920, 564}, {1280, 800, 1200, 664}, {1400, 800, 1200, 664}, {1600, 900, 1200, 764},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.w);
        EXPECT_EQ(card_width(r.w), r.card);
        EXPECT_EQ(viewport_height(r.h), r.viewport);
    }
}

// The width is the smaller of 0.86 × viewport width and 0.86 × viewport height × aspect. For 920 ×
// 564 at 1.414 these are 791.2 and about 685.8, so the height decides. The comparison is made in
// 32-bit floats, within a few units in the last place.
TEST(PreviewGeometry, TheFittedPageFills86PercentOfTheTighterDirection)
{
    // 920 × 564, A4 landscape: the height is tighter.
    EXPECT_FLOAT_EQ(fit_width(920, 564, 1.414), 0.86f * 564 * 1.414f);
    // A wide viewport and a portrait page.
    EXPECT_FLOAT_EQ(fit_width(1200, 664, 0.707), 0.86f * 664 * 0.707f);
    // A tall viewport: the width is tighter.
    EXPECT_FLOAT_EQ(fit_width(400, 900, 1.414), 0.86f * 400);

    // At zoom 1 without pan the page sits in the middle of the viewport, at (460, 282).
    const Rect fitted = page_rect(920, 564, 1.414, 1, 0, 0);
    EXPECT_NEAR(fitted.x + fitted.width / 2, 460, 0.01);
    EXPECT_NEAR(fitted.y + fitted.height / 2, 282, 0.01);
    // Pan shifts the page centre in viewport pixels and is not multiplied by the zoom: 460 + 10 =
    // 470 and 282 - 4 = 278, even at zoom 2.
    const Rect doubled = page_rect(920, 564, 1.414, 2, 10, -4);
    EXPECT_NEAR(doubled.width, 2 * fitted.width, 0.001);
    EXPECT_NEAR(doubled.x + doubled.width / 2, 470, 0.01);
    EXPECT_NEAR(doubled.y + doubled.height / 2, 278, 0.01);
}

TEST(PreviewGeometry, TheRegionImageLiesOverItsFractionsOfThePage)
{
    // The fractions are taken of the page's size and then offset by its corner: x = 100 + 0.25 ×
    // 400 = 200, y = 20 + 0.25 × 566 = 161.5.
    const Rect r = region_rect({100, 20, 400, 566}, 0.25, 0.25, 0.5, 0.5);
    EXPECT_DOUBLE_EQ(r.x, 200);
    EXPECT_DOUBLE_EQ(r.y, 161.5);
    EXPECT_DOUBLE_EQ(r.width, 200);
    EXPECT_DOUBLE_EQ(r.height, 283);
    const Rect whole = region_rect({100, 20, 400, 566}, 0, 0, 1, 1);
    EXPECT_DOUBLE_EQ(whole.width, 400);
    EXPECT_DOUBLE_EQ(whole.height, 566);
}

TEST(PreviewGeometry, TheHeaderRowGivesTheLabelWhatTheOtherCellsLeave)
{
    // With false the 80 passed in does not widen the button, which stays at 36; with true the
    // second argument of 30 yields 80.
    EXPECT_EQ(header_button_width(false, 80), 36);
    EXPECT_EQ(header_button_width(true, 30), 80);
    // The left side is laid out from the caption: it starts at 20, is 90 wide, and 8 further on
    // comes the separator at 118; the label follows 9 after that, at 127.
    const HeaderRow row = header_row(920, 90, 80, 140);
    EXPECT_EQ(row.caption_x, 20);
    EXPECT_EQ(row.separator_x, 118);
    EXPECT_EQ(row.label_x, 127);
    // The right side is anchored to the card's edge: the close button is 36 wide and ends 10
    // before it. The label takes what remains, ending 8 before the zoom cell.
    EXPECT_EQ(row.close_x + 36 + 10, 920);
    EXPECT_EQ(row.zoom_x, row.label_x + row.label_width + 8);
    EXPECT_EQ(row.add_x, row.fit_x + 80 + 8);
    // A card too narrow for everything: the label takes nothing.
    EXPECT_EQ(header_row(300, 90, 80, 140).label_width, 0);
}

TEST(PreviewWheel, OnlyTheSignOfTheVerticalDeltaCounts)
{
    // A nonzero first argument is used as it is, giving 3 and not the sum of -117. The second
    // argument counts when the first is zero.
    EXPECT_EQ(wheel_delta(3, -120), 3);
    EXPECT_EQ(wheel_delta(0, -120), -120);
    EXPECT_EQ(wheel_delta(0, 0), 0);
}

TEST(PreviewWheel, AStepZoomsAboutThePointerWithinTheLimits)
{
    const double cw = 920, vh = 564;
    struct Row {
        const char* what;
        View before;
        double dy;
        double px, py;
        View after;
    };
    // The new pan is d - (d - pan) × k, where d is the pointer's offset from the viewport centre
    // and k the zoom ratio really applied. At the centre d is 0, so 10 becomes 11.2. From 60, 67.2
    // is clamped to 64, k is 64 / 60 and 30 becomes 32; at a limit k is 1 and the pan stays,
    // wherever the pointer is.
    const std::vector<Row> rows = {
        {"up at the centre", {1, 0, 0}, 120, 460, 282, {1.12, 0, 0}},
        {"down at the centre", {1, 0, 0}, -120, 460, 282, {1 / 1.12, 0, 0}},
        {"no vertical delta zooms out", {1, 0, 0}, 0, 460, 282, {1 / 1.12, 0, 0}},
        {"up at 64 changes nothing", {64, 12, -7}, 120, 100, 100, {64, 12, -7}},
        {"down at 0.5 changes nothing", {0.5, 3, 4}, -120, 100, 100, {0.5, 3, 4}},
        {"up from 60 stops at 64", {60, 30, 0}, 120, 460, 282, {64, 32, 0}},
        {"the pan is scaled at the centre", {2, 10, -20}, 120, 460, 282, {2.24, 11.2, -22.4}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const View v = wheel_step(r.before, r.dy, r.px, r.py, cw, vh);
        // The tolerances absorb the difference between the double factors in the table and the
        // 32-bit factors used for the step.
        EXPECT_NEAR(v.zoom, r.after.zoom, 1e-5);
        EXPECT_NEAR(v.pan_x, r.after.pan_x, 1e-4);
        EXPECT_NEAR(v.pan_y, r.after.pan_y, 1e-4);
    }
    // The step factors are the 32-bit floats.
    EXPECT_EQ(wheel_step({1, 0, 0}, -1, 0, 0, cw, vh).zoom, static_cast<double>(0.89285713f));
    // A delta of 1 steps as far as one of 120, since the amount is not used, and the clamp lands
    // on 64 exactly.
    EXPECT_EQ(wheel_step({60, 0, 0}, 1, 0, 0, cw, vh).zoom, 64);
}

TEST(PreviewWheel, ThePageCornerUnderThePointerStaysThere)
{
    const double cw = 920, vh = 564, aspect = 1.414;
    View v{1, 0, 0};
    // Eight steps in and four out peak at about 2.48, far from the limits, so each step really
    // zooms. Every step is compared with the rectangle just before it, which also proves that
    // page_rect and wheel_step read the pan the same way.
    for (int step = 0; step < 12; ++step) {
        const Rect before = page_rect(cw, vh, aspect, v.zoom, v.pan_x, v.pan_y);
        // The pointer over the page's top-left corner.
        const double px = before.x, py = before.y;
        v = wheel_step(v, step < 8 ? 1 : -1, px, py, cw, vh);
        const Rect after = page_rect(cw, vh, aspect, v.zoom, v.pan_x, v.pan_y);
        SCOPED_TRACE(step);
        EXPECT_NEAR(after.x, px, 0.01);
        EXPECT_NEAR(after.y, py, 0.01);
    }
}

TEST(PreviewWheel, ADragMovesThePanOneToOne)
{
    // The drag distance is added without dividing by the zoom: at zoom 3, 10 - 15 = -5 and 20 +
    // 7.5 = 27.5.
    const View v = drag_step({3, 10, 20}, -15, 7.5);
    EXPECT_EQ(v.zoom, 3);
    EXPECT_EQ(v.pan_x, -5);
    EXPECT_EQ(v.pan_y, 27.5);
}

TEST(PreviewBuilding, TheBandAndTheBlockTakeTheirPhaseFromTheClock)
{
    // The band runs linearly from -0.25 to 1.25 of the width in 1800 ms and wraps: at 1500 ms of
    // 400 px it is at -100 + 600 × 1500 / 1800 = 400. Whole periods drop out.
    EXPECT_DOUBLE_EQ(shimmer_x(0, 400), -100);
    EXPECT_DOUBLE_EQ(shimmer_x(900, 400), 200);
    EXPECT_DOUBLE_EQ(shimmer_x(1800, 400), -100);
    EXPECT_DOUBLE_EQ(shimmer_x(1800 * 5 + 1500, 400), 400);
    // The block covers 256 px from -80 in 1400 ms, so half a period gives 48 and 1312.5 ms gives
    // 160.
    EXPECT_DOUBLE_EQ(progress_block_x(0), -80);
    EXPECT_DOUBLE_EQ(progress_block_x(700), 48);
    EXPECT_NEAR(progress_block_x(1400 * 3 + 1312.5), 160, 1e-4);
}

TEST(OutputSizeNumbers, OnlyTheWholeNumberFormReads)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Row {
        const char* text;
        QChar point;
        std::optional<double> value;
    };
    // An empty value means the text must be refused. That covers spaces at either end, units,
    // group separators, the typographic minus sign, non-ASCII digits and a decimal point other
    // than the one passed in; infinity is accepted as a number.
    const std::vector<Row> rows = {
        {"1920", '.', 1920},     {"1920.7", '.', 1920.7}, {"2e3", '.', 2000},    {"1e9", '.', 1e9},
        {"0.5", '.', 0.5},       {"-5", '.', -5},         {"+7", '.', 7},        {".5", '.', 0.5},
        {"3.", '.', 3},          {"1920,5", ',', 1920.5}, {"1920.5", ',', {}},   {"inf", '.', inf},
        {"Infinity", '.', inf},  {" 1920", '.', {}},      {"1920 ", '.', {}},    {"1920px", '.', {}},
        {"", '.', {}},           {"abc", '.', {}},        {"1e", '.', {}},       {".", '.', {}},
        {"1,920", '.', {}},      {"−5", '.', {}},         {"1e+3", '.', 1000},   {"١٢", '.', {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        const auto v = parse_ui_number(QString::fromUtf8(r.text), r.point);
        ASSERT_EQ(v.has_value(), r.value.has_value());
        if (v) {
            EXPECT_DOUBLE_EQ(*v, *r.value);
        }
    }
    // NaN is checked apart from the table because it compares unequal to itself, so no expected
    // value could match it.
    const auto nan = parse_ui_number(QStringLiteral("NaN"), QLatin1Char('.'));
    ASSERT_TRUE(nan.has_value());
    EXPECT_TRUE(std::isnan(*nan));
}

TEST(OutputSizeNumbers, AFieldAppliesANumberOfAtLeastOneClampedAndCutElseKeepsTheSize)
{
    struct Row {
        const char* text;
        QChar point;
        int result;
    };
    // 1111 lies within the limits and is no result of a clamp here, so it shows that the old size
    // was kept. Numbers below 1 are refused before clamping: 0.5 keeps 1111 while 1 becomes 320.
    // Infinity gives 8192, so the clamp must come before the conversion to int.
    const std::vector<Row> rows = {
        {"3000", '.', 3000},   {"100", '.', 320},      {"1", '.', 320},       {"9000", '.', 8192},
        {"1e9", '.', 8192},    {"1920.9", '.', 1920},  {"inf", '.', 8192},    {"1920,5", ',', 1920},
        {"1920.5", ',', 1111}, {"0", '.', 1111},       {"-5", '.', 1111},     {"−5", '.', 1111},
        {"0.5", '.', 1111},    {"nan", '.', 1111},     {"abc", '.', 1111},    {"", '.', 1111},
        {" 1920", '.', 1111},  {"1920px", '.', 1111},  {"-inf", '.', 1111},   {"320.99", '.', 320},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(applied_size(QString::fromUtf8(r.text), 1111, r.point), r.result);
    }
}

TEST(HoverCardTexts, AShortLabelNamesThePageALongOneMovesToTheTitleLine)
{
    // "Việt" spelt with combining marks counts as four characters, like its precomposed form.
    const QString combining = QString::fromUtf8("Vie\u0323\u0302t 1");  // 6 graphemes
    // Seven graphemes, one over the limit for a name. The six-grapheme string above already has
    // eight UTF-16 units, so a limit based on QString::size() would reject it.
    const QString combining7 = QString::fromUtf8("Vie\u0323\u0302t 12");
    struct Row {
        int page;
        QString label;
        QString title;
        const char* name_vi;
        const char* name_en;
        const char* title_en;
        bool secondary;
        double spacing;
    };
    // Up to six graphemes the label, in upper case, is the name; a longer one gives way to the
    // caption and fills the title line if there is no title, with 0.3 spacing. The length is taken
    // before upper-casing: straße has six, though STRASSE has seven.
    const std::vector<Row> rows = {
        {4, "", "", "T5", "T5", "Untitled PDF page", true, 0},
        {0, "iv", "", "IV", "IV", "Untitled PDF page", true, 0},
        {0, "abcdef", "Intro", "ABCDEF", "ABCDEF", "Intro", false, 0},
        {4, "Chapter 3", "", "TRANG PDF 05", "PDF PAGE 05", "CHAPTER 3", false, 0.3},
        {8, "Chapter 3", "", "TRANG PDF 09", "PDF PAGE 09", "CHAPTER 3", false, 0.3},
        {9, "abcdefg", "Body", "TRANG PDF 10", "PDF PAGE 10", "Body", false, 0},
        {99, "abcdefg", "", "TRANG PDF 100", "PDF PAGE 100", "ABCDEFG", false, 0.3},
        {2, combining, "", "", "", "Untitled PDF page", true, 0},
        {2, combining7, "", "TRANG PDF 03", "PDF PAGE 03", "", false, 0.3},
        {0, "straße", "", "STRASSE", "STRASSE", "Untitled PDF page", true, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(s(r.label));
        const QString name_vi = hover_name(r.page, r.label, false);
        const QString name_en = hover_name(r.page, r.label, true);
        // An empty expected text stands for the label in upper case, compared as QString so that
        // the combining marks need no spelling out.
        if (*r.name_vi) {
            EXPECT_EQ(s(name_vi), r.name_vi);
            EXPECT_EQ(s(name_en), r.name_en);
        } else {
            EXPECT_EQ(name_vi, r.label.toUpper());
            EXPECT_EQ(name_en, r.label.toUpper());
        }
        const HoverTitle t = hover_title(r.label, r.title, true);
        if (*r.title_en)
            EXPECT_EQ(s(t.text), r.title_en);
        else
            EXPECT_EQ(t.text, r.label.toUpper());
        EXPECT_EQ(t.secondary, r.secondary);
        EXPECT_EQ(t.letter_spacing, r.spacing);
    }
    EXPECT_EQ(s(hover_title("", "", false).text), "Chưa đặt tiêu đề trang PDF");
}

TEST(HoverCardGeometry, TheWidthIsCappedAndTheCardStaysInsideItsBounds)
{
    // The width is 28 plus the wider of two lines, at most 288. The first line is 40, or with the
    // flag 40 + 6 + 110 = 156; the second is the last argument. So 100 gives 128, and 156 beats
    // 100 in the next case.
    EXPECT_EQ(hover_card_width(40, false, 0, 100), 128);
    EXPECT_EQ(hover_card_width(40, true, 110, 100), 28 + 156);
    EXPECT_EQ(hover_card_width(40, false, 0, 900), 288);
    EXPECT_EQ(hover_card_width(500, true, 110, 10), 288);

    const double W = 1456, w = 200;
    // The card is centred on the hovered position, 600 - 200 / 2 = 500, before the bounds apply.
    // The left bound has the last word, as the narrow window below shows: 300 - 200 - 8 = 92 still
    // becomes 160.
    EXPECT_EQ(hover_card_x(W, w, 600), 500);
    // Near the left: never left of 160.
    EXPECT_EQ(hover_card_x(W, w, 74), 160);
    // Near the right: 8 px inside the window.
    EXPECT_EQ(hover_card_x(W, w, W - 100), W - w - 8);
    // A window too narrow for both: 160 wins.
    EXPECT_EQ(hover_card_x(300, w, 200), 160);
}

TEST(HoverCardGeometry, TheTailShowsWhileTheHoveredCardLies18PxInsideBothEnds)
{
    // Both limits are inclusive: for a card from 160 to 360 the tail shows from 178 to 342.
    const double x = 160, w = 200;
    EXPECT_FALSE(hover_tail_shown(x + 17.9, x, w));
    EXPECT_TRUE(hover_tail_shown(x + 18, x, w));
    EXPECT_TRUE(hover_tail_shown(x + w - 18, x, w));
    EXPECT_FALSE(hover_tail_shown(x + w - 17.9, x, w));
}

} // namespace
