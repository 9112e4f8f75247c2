// Tables of the presenter window's rules.
#include "qm/presenter/rules.hpp"

#include <Qt>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace qm::presenter;

// The host is the screen that contains the centre of the main window, or the first in the list
// when none does. The second flag needs both presenting and at least two screens. The target is
// then the first screen whose rectangle differs from the host's, so two identical rectangles give
// second=true and still no target.
TEST(PresenterScreens, TheHostHoldsTheCentreAndTheTargetIsTheFirstScreenUnlikeIt)
{
    const Rect a{0, 0, 1920, 1080};
    // The second screen starts at x = 1920, the first column outside the other one, so a centre at
    // exactly 1920 belongs here. The row at 1900 with width 40 gives 1900 + 20 = 1920.
    const Rect b{1920, 0, 1280, 800};
    struct Row {
        const char* name;
        std::vector<Rect> screens;
        Rect main;
        bool presenting;
        std::optional<Rect> host;
        bool second;
        std::optional<Rect> target;
        const char* line;
    };
    // The order of the screens matters in the row with the centre outside: the list is {b, a}, so
    // the fallback host is b and the target a. With no screens at all the host is empty and the
    // line prints a dash for it.
    const std::vector<Row> rows = {
        {"one screen", {a}, {232, 110, 1456, 859}, false, a, false, std::nullopt,
         "[M7] presenter open monitors=1 second=false host=0,0,1920x1080"},
        {"one screen, presenting", {a}, {0, 0, 1920, 1080}, true, a, false, std::nullopt,
         "[M7] presenter open monitors=1 second=false host=0,0,1920x1080"},
        {"main window on the second of two", {a, b}, {2000, 100, 1000, 600}, true, b, true, a,
         "[M7] presenter open monitors=2 second=true host=1920,0,1280x800"},
        {"main window on the first of two", {a, b}, {0, 0, 1920, 1080}, true, a, true, b,
         "[M7] presenter open monitors=2 second=true host=0,0,1920x1080"},
        {"two screens, not presenting", {a, b}, {0, 0, 1920, 1080}, false, a, false, std::nullopt,
         "[M7] presenter open monitors=2 second=false host=0,0,1920x1080"},
        {"centre outside every screen", {b, a}, {5000, 5000, 100, 100}, true, b, true, a,
         "[M7] presenter open monitors=2 second=true host=1920,0,1280x800"},
        // The centre sits on the right edge's pixel: right edges are outside.
        {"centre on the right edge", {a, b}, {1900, 0, 40, 40}, true, b, true, a,
         "[M7] presenter open monitors=2 second=true host=1920,0,1280x800"},
        {"identical rectangles", {a, a}, {0, 0, 800, 600}, true, a, true, std::nullopt,
         "[M7] presenter open monitors=2 second=true host=0,0,1920x1080"},
        {"none", {}, {0, 0, 800, 600}, true, std::nullopt, false, std::nullopt,
         "[M7] presenter open monitors=0 second=false host=-"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const ScreenChoice c = choose_screen(r.screens, r.main, r.presenting);
        EXPECT_EQ(c.host, r.host);
        EXPECT_EQ(c.second, r.second);
        EXPECT_EQ(c.target, r.target);
        EXPECT_EQ(open_line(c), r.line);
    }
}

TEST(PresenterScreens, TheCentreTruncatesTowardZero)
{
    // x = -3, width 5: the centre is -3 + 2 = -1, on the left screen.
    const Rect left{-100, 0, 100, 100};
    const Rect right{0, 0, 100, 100};
    // The right screen is listed first, so falling back to the first screen could not give this
    // answer. Halving comes before adding: -3 + 2.5 = -0.5 cut as a whole would be 0, on the right
    // screen.
    EXPECT_EQ(choose_screen({right, left}, {-3, 10, 5, 10}, false).host, left);
    // Here -1 + 3 / 2 = -1 + 1 = 0, the first column of the right screen. The left one is listed
    // first, so again the fallback cannot produce the result.
    EXPECT_EQ(choose_screen({left, right}, {-1, 10, 3, 10}, false).host, right);
}

TEST(PresenterClock, ElapsedAndWallClockTexts)
{
    struct Row {
        std::int64_t s;
        const char* text;
    };
    // The hours appear from 3600 seconds on and are not padded, while minutes and seconds keep two
    // digits: 754 = 12 * 60 + 34 gives "12:34", and 3661 gives "1:01:01". Hours do not wrap at a
    // day, so 360000 seconds read as 100 hours.
    for (const Row& r : std::vector<Row>{{0, "00:00"},
                                         {59, "00:59"},
                                         {754, "12:34"},
                                         {3599, "59:59"},
                                         {3600, "1:00:00"},
                                         {3661, "1:01:01"},
                                         {36000, "10:00:00"},
                                         {360000, "100:00:00"}}) {
        SCOPED_TRACE(r.s);
        EXPECT_EQ(elapsed_text(r.s), r.text);
    }
    // Unlike the elapsed text, the wall clock pads its hours too.
    EXPECT_EQ(clock_text(9, 5), "09:05");
    EXPECT_EQ(clock_text(0, 0), "00:00");
    EXPECT_EQ(clock_text(23, 59), "23:59");
}

// The rules keep Qt's key codes without including Qt.
static_assert(key::escape == Qt::Key_Escape && key::ret == Qt::Key_Return && key::enter == Qt::Key_Enter);
// A code that differs from Qt's stops the build, so key_action can be given a Qt key as it is,
// with no translation step.
static_assert(key::home == Qt::Key_Home && key::end == Qt::Key_End && key::left == Qt::Key_Left);
static_assert(key::up == Qt::Key_Up && key::right == Qt::Key_Right && key::down == Qt::Key_Down);
static_assert(key::page_up == Qt::Key_PageUp && key::page_down == Qt::Key_PageDown && key::space == Qt::Key_Space);

TEST(PresenterKeys, EveryRowOfTheTableAndTheKeysNotTaken)
{
    struct Row {
        int key;
        KeyAction action;
    };
    // Keys outside the table must come back as none, and so must 0. The window relies on that to
    // leave such keys to others.
    const std::vector<Row> rows = {
        {Qt::Key_Right, KeyAction::next},     {Qt::Key_PageDown, KeyAction::next},
        {Qt::Key_Space, KeyAction::next},     {Qt::Key_Down, KeyAction::next},
        {Qt::Key_Enter, KeyAction::next},     {Qt::Key_Return, KeyAction::next},
        {Qt::Key_Left, KeyAction::previous},  {Qt::Key_PageUp, KeyAction::previous},
        {Qt::Key_Up, KeyAction::previous},    {Qt::Key_Home, KeyAction::first},
        {Qt::Key_End, KeyAction::last},       {Qt::Key_Escape, KeyAction::close},
        {Qt::Key_Tab, KeyAction::none},       {Qt::Key_A, KeyAction::none},
        {Qt::Key_R, KeyAction::none},         {Qt::Key_5, KeyAction::none},
        {Qt::Key_F5, KeyAction::none},        {Qt::Key_F6, KeyAction::none},
        {Qt::Key_Backspace, KeyAction::none}, {0, KeyAction::none},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.key);
        EXPECT_EQ(key_action(r.key), r.action);
    }
    // Ctrl+Right and Shift+Space: the key code is the same whatever is held,
    // and nothing else is read.
    EXPECT_EQ(key_action(Qt::Key_Right), KeyAction::next);
    EXPECT_EQ(key_action(Qt::Key_Space), KeyAction::next);
}

// A step holds the slide to go to and the direction, 1 forward or -1 back. An empty result means
// that nothing moves: at either end, for an action that is no move, or in an empty deck.
TEST(PresenterNavigation, MovesWithoutWrapping)
{
    struct Row {
        KeyAction action;
        int current, count;
        std::optional<NavStep> step;
    };
    // First gives a step even when slide 0 is already current, whereas previous does not. The row
    // with the largest int checks that the end is recognised without relying on current + 1, which
    // would overflow.
    const std::vector<Row> rows = {
        {KeyAction::next, 0, 3, NavStep{1, 1}},      {KeyAction::next, 2, 3, std::nullopt},
        {KeyAction::previous, 1, 3, NavStep{0, -1}}, {KeyAction::previous, 0, 3, std::nullopt},
        {KeyAction::first, 2, 3, NavStep{0, -1}},    {KeyAction::first, 0, 3, NavStep{0, -1}},
        {KeyAction::last, 0, 3, NavStep{2, 1}},      {KeyAction::last, 0, 0, std::nullopt},
        {KeyAction::next, 0, 1, std::nullopt},       {KeyAction::close, 0, 3, std::nullopt},
        {KeyAction::next, std::numeric_limits<int>::max(), std::numeric_limits<int>::max(), std::nullopt},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << static_cast<int>(r.action) << " " << r.current << "/" << r.count);
        EXPECT_EQ(navigation(r.action, r.current, r.count), r.step);
    }
}

// Sets just the kind and the text, the two things the notes tables vary; the rest of the mark
// keeps its defaults.
qm::core::Mark mark(qm::core::ToolKind kind, std::string text)
{
    qm::core::Mark m;
    m.kind = kind;
    m.text = std::move(text);
    return m;
}

// The count is the number of marks that gave text, not the number of note marks. An empty note
// adds neither to the count nor a line feed, so "one", "" and "two" become "one\ntwo" with a count
// of 2.
TEST(PresenterNotes, TextsOfTextAndNoteMarksJoinedByOneLineFeed)
{
    using qm::core::ToolKind;
    struct Row {
        const char* name;
        std::vector<qm::core::Mark> marks;
        std::string text;
        std::size_t count;
    };
    const std::vector<Row> rows = {
        {"a text", {mark(ToolKind::Text, "Mở đầu")}, "Mở đầu", 1},
        {"an empty note", {mark(ToolKind::Note, "")}, "", 0},
        {"text, empty note, note",
         {mark(ToolKind::Text, "one"), mark(ToolKind::Note, ""), mark(ToolKind::Note, "two")},
         "one\ntwo",
         2},
        {"a space counts", {mark(ToolKind::Note, " ")}, " ", 1},
        {"other kinds carry no notes", {mark(ToolKind::Rect, "x"), mark(ToolKind::Pen, "y")}, "", 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        qm::core::Slide slide;
        slide.marks = r.marks;
        const Notes n = slide_notes(&slide);
        EXPECT_EQ(n.text, r.text);
        EXPECT_EQ(n.count, r.count);
    }
    // A null slide is accepted and counts as having no notes.
    EXPECT_EQ(slide_notes(nullptr).count, 0u);
}

TEST(PresenterFrames, CounterIndicesAndRenderHeight)
{
    EXPECT_EQ(counter_text(0, 1), "1 / 1");
    EXPECT_EQ(counter_text(1, 3), "2 / 3");
    // Indices start at 0 and the counter at 1. The list holds the current slide and the one after
    // it, and on the last slide of 3 just index 2 remains.
    EXPECT_EQ(frame_indices(0, 3), (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(frame_indices(2, 3), (std::vector<std::size_t>{2}));
    struct Row {
        std::int64_t w, h;
        std::uint32_t height;
    };
    // The height is the one that keeps the page's shape at a width of 960: 1024x768 gives 960 *
    // 768 / 1024 = 720. A size that is not positive falls back to 540. Very flat pages stop at 2,
    // since 1920x2 would give 1. The tallest page would overflow the product, so its result is
    // held at the largest 32-bit value.
    for (const Row& r : std::vector<Row>{{1920, 1080, 540},
                                         {0, 0, 540},
                                         {-5, 1080, 540},
                                         {1920, 0, 540},
                                         {1920, 2, 2},
                                         {1920, 1, 2},
                                         {1024, 768, 720},
                                         {1920, 1200, 600},
                                         {1, 100000, 96000000},
                                         {1, std::numeric_limits<std::int64_t>::max(),
                                          std::numeric_limits<std::uint32_t>::max()}}) {
        SCOPED_TRACE(::testing::Message() << r.w << "x" << r.h);
        EXPECT_EQ(render_height(r.w, r.h), r.height);
    }
    // One decimal is kept. 3.25 is exact in binary, a true tie, and it goes to the even digit:
    // 3.2, not 3.3.
    EXPECT_EQ(slow_apply_line(3.25, 9.4), "[ui-slow] presenter apply cur=3.2ms tổng=9.4ms");
}

// Three margins of 16 come off the width first: 1280 - 48 = 1232. Each column gets its minimum,
// and what is left is split 0.6 to 0.4. With minimums of 100 and 120 that is 1232 - 220 = 1012 to
// share. At width 200 nothing is left over, so the minimums stand even though they do not fit.
TEST(PresenterLayout, ColumnsShareWhatTheirMinimumsLeaveThreeToTwo)
{
    struct Row {
        double width, a, b, left, right;
    };
    for (const Row& r : std::vector<Row>{{1280, 0, 0, 739.2, 492.8},
                                         {1280, 100, 120, 100 + 0.6 * 1012, 120 + 0.4 * 1012},
                                         {640, 0, 0, 355.2, 236.8},
                                         {200, 100, 120, 100, 120}}) {
        SCOPED_TRACE(::testing::Message() << r.width << " " << r.a << " " << r.b);
        const Columns c = columns(r.width, r.a, r.b);
        EXPECT_NEAR(c.left, r.left, 1e-9);
        EXPECT_NEAR(c.right, r.right, 1e-9);
        EXPECT_NEAR(c.right_x, 16 + r.left + 16, 1e-9);
    }
}

TEST(PresenterLayout, RightColumnFramesTakeTheirMinimumsThenTwoToOne)
{
    // 720 high: columns 632; captions 16 each; 632 - 32 - 24 - 140 = 436 left over.
    EXPECT_DOUBLE_EQ(column_height(720), 632);
    // The 24 taken off is three gaps of 8: below the first caption, between the frames, and below
    // the second caption. So the next frame starts at 16 + 8 = 24, and the notes must end exactly
    // at 632.
    RightRows r = right_rows(632, 16, 16);
    EXPECT_DOUBLE_EQ(r.next_y, 24);
    EXPECT_NEAR(r.next_height, 80 + 436 * 2.0 / 3.0, 1e-9);
    EXPECT_NEAR(r.notes_height, 60 + 436 / 3.0, 1e-9);
    EXPECT_NEAR(r.notes_caption_y, 24 + r.next_height + 8, 1e-9);
    EXPECT_NEAR(r.notes_y + r.notes_height, 632, 1e-9);
    // Too low for both: the minimums stay.
    r = right_rows(100, 16, 16);
    // 100 - 32 - 24 - 140 is below zero, and a negative rest must not shrink the frames.
    EXPECT_DOUBLE_EQ(r.next_height, 80);
    EXPECT_DOUBLE_EQ(r.notes_height, 60);
    // The caption and its gap of 8 come off: 632 - 16 - 8 = 608. A column lower than that gives 0,
    // not a negative height.
    EXPECT_DOUBLE_EQ(current_frame_height(632, 16), 608);
    EXPECT_DOUBLE_EQ(current_frame_height(10, 16), 0);
}

// Places are worked out from the right edge: close sits at 1280 - 16 - 82 = 1182, then clock,
// reset and time block follow to the left with gaps of 12. The counter does not depend on them
// while it has room: (1280 - 60) / 2 = 610.
TEST(PresenterLayout, TheHeaderGroupRunsLeftFromCloseAndTheCounterIsCentred)
{
    const HeaderPlaces p = header_places(1280, 45, 60);
    EXPECT_DOUBLE_EQ(p.close_x, 1182);
    EXPECT_DOUBLE_EQ(p.clock_x, 1182 - 12 - 45);
    EXPECT_DOUBLE_EQ(p.reset_x, 1182 - 12 - 45 - 12 - 82);
    EXPECT_DOUBLE_EQ(p.time_x, 1182 - 12 - 45 - 12 - 82 - 12 - 100);
    EXPECT_DOUBLE_EQ(p.counter_x, 610);
    // A wider clock moves the Reset button and the time block by the same amount.
    const HeaderPlaces q = header_places(1280, 55, 60);
    EXPECT_DOUBLE_EQ(p.reset_x - q.reset_x, 10);
    EXPECT_DOUBLE_EQ(p.time_x - q.time_x, 10);
    EXPECT_DOUBLE_EQ(q.close_x, p.close_x);
}

// When the counter does not fit, things give way in a fixed order: it leaves the centre, then the
// title goes, then Reset, then the wall clock. Each part left out on the right lets the time block
// move right and gives the counter more room.
TEST(PresenterLayout, ANarrowHeaderMovesTheCounterThenLeavesOutTitleResetAndClock)
{
  // Title, counter, clock and elapsed widths as the fonts give them (about).
  const struct {
    const char* what;
    double width, title, counter, clock;
    double counter_x;  // < 0: centred
    bool title_shown, reset, clock_shown;
  } cases[] = {
      {"wide: as laid out for 1280", 1280, 85, 66, 45, -1, true, true, true},
      {"the least width: the counter moves left", 640, 85, 66, 45, 16 + 85 + 12 + (154 - 66), true, true, true},
      {"a longer counter still fits beside the title", 640, 85, 120, 45, 16 + 85 + 12 + (154 - 120), true, true,
       true},
      {"a counter longer than the room left: no title", 640, 85, 170, 45, 16 + (251 - 170), false, true, true},
      {"narrower still: no Reset button", 540, 85, 170, 45, 16 + (245 - 170), false, false, true},
      {"narrowest: no wall clock", 400, 85, 170, 45, 16 + (162 - 170), false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The elapsed width of 0 leaves the time block at its least width, 100. At 640 it starts at
    // 279, so the counter has to end by 267. The title and its gap reach 113, which leaves 267 -
    // 113 = 154: a counter of 66 moves to 201, and one of 170 costs the title.
    const HeaderPlaces p = header_places(c.width, c.clock, c.counter, c.title, 0);
    EXPECT_EQ(p.title_shown, c.title_shown);
    EXPECT_EQ(p.reset_shown, c.reset);
    EXPECT_EQ(p.clock_shown, c.clock_shown);
    EXPECT_DOUBLE_EQ(p.close_x, c.width - 98);
    // The counter is never pushed past the left margin: at width 400 the sum gives 16 + 162 - 170
    // = 8, and 16 is used.
    EXPECT_DOUBLE_EQ(p.counter_x, c.counter_x < 0 ? (c.width - c.counter) / 2 : std::max(c.counter_x, 16.0));
  }
}

TEST(PresenterLayout, NothingInTheHeaderOverlapsFromTheLeastWidthUp)
{
  struct Span {
    double from, to;
  };
  // The step of 7 mixes odd and even widths, so halves in the centring are covered as well.
  for (double w = 640; w <= 2000; w += 7) {
    for (const double counter : {40.0, 66.0, 120.0, 160.0}) {
      for (const double elapsed : {66.0, 92.0, 130.0}) {
        SCOPED_TRACE(testing::Message() << w << " " << counter << " " << elapsed);
        const double title = 85, clock = 45;
        const HeaderPlaces p = header_places(w, clock, counter, title, elapsed);
        // Close, the counter and the time block are present at every width; the other three join
        // only when their flags say they are shown.
        std::vector<Span> shown{{p.close_x, p.close_x + 82},
                                {p.counter_x, p.counter_x + counter},
                                {p.time_x, p.time_x + std::max(100.0, elapsed)}};
        if (p.title_shown)
          shown.push_back({16, 16 + title});
        if (p.reset_shown)
          shown.push_back({p.reset_x, p.reset_x + 82});
        if (p.clock_shown)
          shown.push_back({p.clock_x, p.clock_x + clock});
        // Sorting by left edge means the check below compares real neighbours, whichever parts are
        // missing.
        std::sort(shown.begin(), shown.end(), [](const Span& a, const Span& b) { return a.from < b.from; });
        EXPECT_GE(shown.front().from, 16);
        EXPECT_LE(shown.back().to, w - 16);
        // Neighbours must keep the whole gap of 12, not merely avoid touching. The small allowance
        // is for rounding in the sums.
        for (std::size_t i = 1; i < shown.size(); ++i)
          EXPECT_LE(shown[i - 1].to + 12, shown[i].from + 1e-9) << i;
      }
    }
  }
}

} // namespace
