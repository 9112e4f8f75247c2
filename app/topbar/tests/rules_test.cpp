/*
 * Pins down the arithmetic and wording behind the top region with plain function calls: values go
 * in, and texts, widths, positions or flags come out, with no window or QML engine. The tests
 * share no state, so they can run in any order, and the larger ones loop over a table and print
 * the failing row's input. The strip tests lean on one geometry, where card p starts at 24 + 144 *
 * p and is 120 px wide, so a change to those numbers moves scrolling, windowing, dragging and
 * hover expectations together. Later tests solve a generic row of cells first and then the real
 * top bar as one such row.
 */
#include "qm/topbar/rules.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <vector>

using namespace qm::topbar;

namespace {

// Kind and count visibility are separate answers. Both spellings of the failed status are
// cant_open, but the page count disappears just for the lower-case one, so neither result can be
// derived from the other.
TEST(TopBarRules, StatusKinds) {
  struct Case {
    QString status;
    StatusKind kind;
    bool count_shown;
  };
  // The match on "no file" ignores case but takes the whole text: "no file yet" stays as_written
  // and would be shown as it stands.
  const std::vector<Case> cases = {
      {"no file", StatusKind::no_file, true},
      {"NO FILE", StatusKind::no_file, true},
      {"no file yet", StatusKind::as_written, true},
      {QStringLiteral("loading\u2026"), StatusKind::opening, true},
      {QStringLiteral("Loading\u2026"), StatusKind::opening, true},
      {QStringLiteral("open failed \u2014 see console"), StatusKind::cant_open, false},
      {QStringLiteral("open failed \u2014 password"), StatusKind::cant_open, false},
      {QStringLiteral("Open failed \u2014 password"), StatusKind::cant_open, true},
      {"talk.pdf", StatusKind::as_written, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(status_kind(c.status), c.kind) << c.status.toStdString();
    EXPECT_EQ(page_count_text_shown(c.status), c.count_shown) << c.status.toStdString();
  }
}

// The count replaces {} wherever it stands in the pattern, and a size label follows after a middle
// dot. An empty label adds no dot, and the lower-case failed status gives an empty text even with
// 3 pages and a label.
TEST(TopBarRules, PageCountText) {
  EXPECT_EQ(page_count_text("no file", "{} trang PDF", 0, ""), "0 trang PDF");
  EXPECT_EQ(page_count_text("a.pdf", "PDF pages: {}", 12, "A4"), QStringLiteral("PDF pages: 12 \u00b7 A4"));
  EXPECT_EQ(page_count_text(QStringLiteral("open failed \u2014 password"), "{} trang PDF", 3, "A4"), "");
  EXPECT_EQ(page_count_text("Open failed", "{} trang PDF", 3, ""), "3 trang PDF");
}

// The stack icon needs an as-written status that is not a .pdf or .pdfqm name, together with a
// page count above 0. "lectures (3 PDFs)" mentions PDFs without being such a name, so it passes
// with 3 pages and fails with 0.
TEST(TopBarRules, FileStackIcon) {
  EXPECT_FALSE(shows_file_stack("no file", 0));
  EXPECT_FALSE(shows_file_stack("Deck.PDF", 12));
  EXPECT_FALSE(shows_file_stack("talk.pdfqm", 4));
  EXPECT_FALSE(shows_file_stack(QStringLiteral("open failed \u2014 password"), 3));
  EXPECT_FALSE(shows_file_stack(QStringLiteral("loading\u2026"), 3));
  EXPECT_FALSE(shows_file_stack("NO FILE", 3));
  EXPECT_TRUE(shows_file_stack("lectures (3 PDFs)", 3));
  EXPECT_FALSE(shows_file_stack("lectures (3 PDFs)", 0));
}

// Arguments are the text's own width, the window width and the theme mode. The room is the window
// less 1058 px, or less 1118 in mode 2, held between 40 and 420: 1456 - 1058 = 398, and 2000 -
// 1058 = 942 is cut to 420.
TEST(TopBarRules, StatusWidth) {
  EXPECT_EQ(status_text_width(100, 1456, 0), 100);
  EXPECT_EQ(status_text_width(900, 2000, 0), 420);
  EXPECT_EQ(status_text_width(900, 1456, 0), 398);
  EXPECT_EQ(status_text_width(900, 1456, 2), 338);
  EXPECT_EQ(status_text_width(900, 1456, 5), 398);
  EXPECT_EQ(status_text_width(900, 800, 1), 40);
  // The floor of 40 applies to the room and not to the text, so a text of 20 px keeps its own
  // width.
  EXPECT_EQ(status_text_width(20, 800, 1), 20);
}

// The first flag is help and the second community. Help wins when both are set, for the width and
// for the label.
TEST(TopBarRules, LinkButtons) {
  EXPECT_EQ(link_button_width(false, false), 96);
  EXPECT_EQ(link_button_width(false, true), 124);
  EXPECT_EQ(link_button_width(true, false), 64);
  EXPECT_EQ(link_button_width(true, true), 64);
  EXPECT_EQ(link_button_label(false, false), "Feedback");
  EXPECT_EQ(link_button_label(false, true), "Join Discord");
  EXPECT_EQ(link_button_label(true, true), "Help");
}

TEST(TopBarRules, ThemeIcon) {
  EXPECT_EQ(theme_icon_name(0), "sun");
  EXPECT_EQ(theme_icon_name(1), "moon");
  EXPECT_EQ(theme_icon_name(2), "contrast");
  // A mode outside the known ones falls back to the icon of mode 0.
  EXPECT_EQ(theme_icon_name(7), "sun");
}

// A caption joins title and label. Without a title the label stands alone, and without either the
// zero-based index gives T and the page number, so index 11 reads T12. A title without a label
// keeps its trailing separator.
TEST(TopBarRules, CardCaption) {
  EXPECT_EQ(card_caption("Intro", "iv", 0), QStringLiteral("Intro \u00b7 iv"));
  EXPECT_EQ(qm::controls::caps_text(card_caption("Intro", "iv", 0)), QStringLiteral("INTRO \u00b7 IV"));
  EXPECT_EQ(card_caption("", "iv", 3), "iv");
  EXPECT_EQ(card_caption("", "", 11), "T12");
  EXPECT_EQ(card_caption("", "", 0), "T1");
  EXPECT_EQ(card_caption("Intro", "", 0), QStringLiteral("Intro \u00b7 "));
  // The box takes the text's width up to 142 px and is centred 50 px into the card: 50 - 142 / 2 =
  // -21, and for 60 px 50 - 60 / 2 = 20. A negative x means the caption hangs out to the left of
  // its card.
  EXPECT_EQ(caption_box_width(200), 142);
  EXPECT_EQ(caption_box_x(200), -21);
  EXPECT_EQ(caption_box_width(60), 60);
  EXPECT_EQ(caption_box_x(60), 20);
}

// Ten pixels a character (the ellipsis too): the box of 142 px holds 14.
TEST(TopBarRules, AFittedCaptionKeepsThePagesLabel) {
  const auto width_of = [](const QString& text) { return 10.0 * text.size(); };
  struct Case {
    QString title, label;
    int index;
    QString shown;
  };
  // The label and its separator are reserved first and the title gets the rest. For label 12 that
  // is 5 of 14 characters, leaving 9: eight letters and the ellipsis. If not even a bare ellipsis
  // fits beside the label, or the label is empty, the caption comes back uncut.
  const std::vector<Case> cases = {
      {"Intro", "iv", 0, QStringLiteral("Intro \u00b7 iv")},                    // fits whole
      {"Townhouse_design_set", "12", 3, QStringLiteral("Townhous\u2026 \u00b7 12")},  // the title gives way
      {"Townhouse_design_set", "", 3, QStringLiteral("Townhouse_design_set \u00b7 ")},
      {"", "A label far too long for the box", 0, "A label far too long for the box"},
      {"", "", 11, "T12"},
      {"Plans", "A label far too long for the box", 0, QStringLiteral("Plans \u00b7 A label far too long for the box")},
      {"Ground floor plan", "B-12", 0, QStringLiteral("Ground\u2026 \u00b7 B-12")},
      {"Ground floor plan", QStringLiteral("M\u1eb7t \u0111\u1ee9ng A"), 0, QStringLiteral("\u2026 \u00b7 M\u1eb7t \u0111\u1ee9ng A")},  // nothing of the title left
      {"Ab cd ef gh ijklmnop", "7", 0, QStringLiteral("Ab cd ef\u2026 \u00b7 7")},  // no space before the ellipsis
  };
  for (const auto& c : cases) {
    const QString shown = fitted_card_caption(c.title, c.label, c.index, width_of);
    EXPECT_EQ(shown, c.shown) << c.title.toStdString() << " / " << c.label.toStdString();
    // The limit holds for shortened captions alone, because an uncut one may be wider than the
    // box, as with the long labels above.
    if (shown != card_caption(c.title, c.label, c.index)) {
      EXPECT_LE(width_of(shown), 142);
    }
  }
  // A cut never splits a letter from its combining mark (e + U+0301 is one character of two code units).
  const QString marked = QString("Nh") + QChar(u'e') + QChar(0x0301) + QString("abcdefghijklmn");
  // Measures by visible character, so the letter with its mark costs 10 px and not 20. The
  // separator and label take 4 of the 14 places and the ellipsis one, leaving nine characters,
  // which are ten code units here.
  const auto by_character = [](const QString& text) { return 10.0 * qm::controls::grapheme_count(text); };
  EXPECT_EQ(fitted_card_caption(marked, "5", 0, by_character),
            QString("Nh") + QChar(u'e') + QChar(0x0301) + QString("abcdef") + QStringLiteral("\u2026 \u00b7 5"));
}

// The zone's edges belong to it: x 66 and 101 and y 36 are inside, while a fraction of a pixel
// beyond them is outside.
TEST(TopBarRules, PreviewZoneAndDragStart) {
  EXPECT_TRUE(in_preview_zone(70, 20));
  EXPECT_TRUE(in_preview_zone(66, 0));
  EXPECT_TRUE(in_preview_zone(101, 36));
  EXPECT_FALSE(in_preview_zone(65.9, 20));
  EXPECT_FALSE(in_preview_zone(101.5, 20));
  EXPECT_FALSE(in_preview_zone(70, 36.5));
  EXPECT_FALSE(in_preview_zone(50, 20));
  // A point inside the card becomes a point in the region: x adds the card's place and the scroll,
  // 50 + 24 + 144 * 3 - 100 = 406, and y adds 56, giving 76.
  const Point p = card_drag_position(50, 20, 3, -100);
  EXPECT_EQ(p.x, 50 + 432 - 100 + 24);
  EXPECT_EQ(p.y, 76);
}

// The content is 24 px plus one 144 px slot per row and one slot more, so an empty strip still
// measures 168. Scroll runs from 0 down to viewport less content, and is therefore zero or
// negative.
TEST(TopBarRules, WheelScrolling) {
  EXPECT_EQ(strip_content_width(0), 168);
  EXPECT_EQ(strip_content_width(10), 1608);
  // 37 rows at W 1456: content 5496, viewport 1120, minimum -4376.
  EXPECT_EQ(strip_scroll_minimum(1456, 37), -4376);
  // A wheel delta counts 2.5 px per unit, so -40 moves the strip by -100. The next rows run into
  // both ends: -4300 - 100 stops at -4376, and -10 + 300 stops at 0.
  EXPECT_EQ(wheel_scroll(-100, -40, 1456, 37), -200);
  EXPECT_EQ(wheel_scroll(-4300, -40, 1456, 37), -4376);
  EXPECT_EQ(wheel_scroll(-10, 120, 1456, 37), 0);
  EXPECT_EQ(wheel_scroll(0, -120, 1456, 3), 0);  // content fits
  // A delta that is not a number leaves the scroll where it was, while a huge finite one is
  // clamped like any other.
  EXPECT_EQ(wheel_scroll(-50, std::nan(""), 1456, 37), -50);
  EXPECT_EQ(wheel_scroll(-50, 1e300, 1456, 37), 0);
}

// The fade needs more than one pixel of content beyond the right edge. At width 503 the viewport
// is 167 against 168 of content, so one pixel is hidden and no fade shows; at 502 two are hidden.
// Scrolls of -487 and -486 draw the same line for ten rows.
TEST(TopBarRules, StripFade) {
  EXPECT_FALSE(strip_fade_shown(0, 0, 1456));
  EXPECT_FALSE(strip_fade_shown(0, 0, 503));
  EXPECT_TRUE(strip_fade_shown(0, 0, 502));
  EXPECT_TRUE(strip_fade_shown(-486, 10, 1456));
  EXPECT_FALSE(strip_fade_shown(-487, 10, 1456));
}

TEST(TopBarRules, StripWindowCoversTheViewportAndAMargin) {
  // A 1120 px viewport: at most 8 + 2 cards in view, 3 more on each side.
  EXPECT_EQ(strip_window_capacity(1120), 16);
  // A width that is not a number counts as 0, which leaves the 2 extra cards and the 3 spare on
  // each side: 8.
  EXPECT_EQ(strip_window_capacity(std::nan("")), 8);
  struct Case {
    double left;
    double width;
    int rows;
    int first;
    int count;
  };
  // The count stays at the capacity unless there are fewer rows, so scrolling moves the run
  // without resizing it. Out-of-range positions are pulled to the nearest end: 1e300 over 3000
  // rows starts at 3000 - 16 = 2984, and a position that is not a number starts at 0.
  const std::vector<Case> cases = {
      {0, 1120, 37, 0, 16},
      {0, 1120, 5, 0, 5},
      {0, 1120, 0, 0, 0},
      // Card 10 spans 1464..1584 (captions 1443..1605): at 1500 it is cut, so 7 is the first kept.
      {1500, 1120, 3000, 7, 16},
      {1606, 1120, 3000, 7, 16},  // 8 cards seen: 4 spare on each side
      {4376, 1120, 37, 21, 16},  // the end of 37 rows: the run stops at the last row
      {288000, 1120, 3000, 1996, 16},  // page 2000 at the left edge
      {-500, 1120, 3000, 0, 16},
      {std::nan(""), 1120, 3000, 0, 16},
      {1e300, 1120, 3000, 2984, 16},
  };
  for (const auto& c : cases) {
    const StripWindow w = strip_window(c.left, c.width, c.rows);
    EXPECT_EQ(w.first, c.first) << c.left << " " << c.rows;
    EXPECT_EQ(w.count, c.count) << c.left << " " << c.rows;
  }
  // Moving: both views when they fit together, else the view where the strip is.
  EXPECT_EQ(strip_window(0, 150, 1120, 3000).first, 0);
  EXPECT_EQ(strip_window(1500, 1644, 1120, 3000).first, 7);  // cards 10..19 seen, 3 spare on each side
  EXPECT_EQ(strip_window(1500, 1644, 1120, 3000).count, 16);
  // The two views are too far apart for one run of 16, so the first argument, the strip's present
  // place, decides.
  EXPECT_EQ(strip_window(1500, 300000, 1120, 3000).first, 7);
  // Every card that shows any pixel (caption included) is in the run.
  for (double left = 0; left < 20000; left += 37) {
    const StripWindow w = strip_window(left, 1120, 3000);
    for (int p = 0; p < 3000; ++p) {
      const double x0 = 24 + 144.0 * p - 21, x1 = 24 + 144.0 * p + 141;
      if (x1 > left && x0 < left + 1120) {
        EXPECT_GE(p, w.first) << left;
        EXPECT_LT(p, w.first + w.count) << left;
      }
    }
  }
}

TEST(TopBarRules, StripWindowTakesAnotherStripsGeometry) {
  // Cards of 40 px every 48 px from the content's left edge, no captions.
  const StripGeometry slides{0.0, 40.0, 48.0, 0.0};
  EXPECT_EQ(strip_window_capacity(500, slides), 19);  // 11 + 2 in view, 3 more on each side
  EXPECT_EQ(strip_window(0, 0, 500, 500, slides).first, 0);
  EXPECT_EQ(strip_window(0, 0, 500, 500, slides).count, 19);
  EXPECT_EQ(strip_window(0, 0, 500, 5, slides).count, 5);
  for (const StripGeometry g : {slides, StripGeometry{0.0, 154.0, 162.0, 0.0}, StripGeometry{0.0, 88.0, 96.0, 0.0}}) {
    // Here too 53 shares no factor with any of the three pitches. With the 48 px pitch the sweep
    // runs past the last card, where no card is in view and nothing is checked.
    for (double left = 0; left < 30000; left += 53) {
      const StripWindow w = strip_window(left, left, 500, 500, g);
      for (int p = 0; p < 500; ++p) {
        const double x0 = g.pitch * p, x1 = x0 + g.card_width;
        if (x1 > left && x0 < left + 500) {
          EXPECT_GE(p, w.first) << left << " pitch " << g.pitch;
          EXPECT_LT(p, w.first + w.count) << left << " pitch " << g.pitch;
        }
      }
    }
  }
}

// The scroll changes just enough to bring the card in with 24 px to spare. Card 10 ends at 1584,
// so coming from the left the scroll becomes -488; coming from the right its start at 1464 less 24
// gives -1440. Card 0 lands exactly on 0.
TEST(TopBarRules, RevealingACard) {
  EXPECT_EQ(strip_scroll_revealing(0, 1120, 3), 0);            // already in view
  EXPECT_EQ(strip_scroll_revealing(0, 1120, 10), -(1584 - 1120 + 24));
  EXPECT_EQ(strip_scroll_revealing(-3000, 1120, 10), -1440);   // left of the view: 24 px lead
  EXPECT_EQ(strip_scroll_revealing(-100, 1120, 0), 0);
}

// The vector holds a use count per page. An index beyond either end is answered with false, and a
// search that finds nothing returns -1, also for an empty vector.
TEST(TopBarRules, PagesOnSlide) {
  const std::vector<int> uses = {0, 0, 1, 0, 1};
  EXPECT_FALSE(page_on_slide(uses, 1));
  EXPECT_TRUE(page_on_slide(uses, 2));
  EXPECT_FALSE(page_on_slide(uses, 5));
  EXPECT_FALSE(page_on_slide(uses, -1));
  EXPECT_EQ(first_page_on_slide(uses), 2);
  std::vector<int> late(40, 0);
  late[29] = 1;
  EXPECT_EQ(first_page_on_slide(late), 29);  // any page, not only the first 24
  late[39] = 1;
  EXPECT_EQ(first_page_on_slide(late), 29);
  EXPECT_EQ(first_page_on_slide(std::vector<int>(40, 0)), -1);
  EXPECT_EQ(first_page_on_slide({}), -1);
}

// The page count is looked at before the row: zero or less gives the note even where a titled row
// exists. With one page the title shows if the row exists and its title is not empty.
TEST(TopBarRules, TheCardsNoteFollowsTheSlidesPageCount) {
  struct Case {
    bool row_exists, title_empty;
    int page_count;
    PageTitle shown;
  };
  const Case cases[] = {
      {true, false, 1, PageTitle::title},  {true, true, 1, PageTitle::none},
      {false, false, 1, PageTitle::none},  // a page without its row (an unreadable PDF): no note
      {false, true, 2, PageTitle::none},   {false, true, 0, PageTitle::note},
      {true, false, 0, PageTitle::note},   {false, true, -1, PageTitle::note},
  };
  for (const Case& c : cases)
    EXPECT_EQ(current_page_title(c.row_exists, c.title_empty, c.page_count), c.shown)
        << c.row_exists << c.title_empty << c.page_count;
}

// An index past the end takes the fallback in the last argument, but a negative index means no
// slide and gives 0, not the fallback.
TEST(TopBarRules, CurrentSlidePageCount) {
  const std::vector<int> counts = {2, 0, 3};
  EXPECT_EQ(current_slide_page_count(counts, 0, 9), 2);
  EXPECT_EQ(current_slide_page_count(counts, 2, 9), 3);
  EXPECT_EQ(current_slide_page_count(counts, 3, 9), 9);
  EXPECT_EQ(current_slide_page_count(counts, -1, 9), 0);
}

// Segments share 268 px with 3 px between neighbours: five get (268 - 12) / 5 = 51.2, and the next
// starts 54.2 further on. Ninety still leave 1 px to share; ninety-one would need 270 px for the
// gaps, so the width turns negative and none are made.
TEST(TopBarRules, ProgressSegments) {
  EXPECT_EQ(segment_count(0), 1);
  EXPECT_EQ(segment_count(-3), 1);
  EXPECT_EQ(segment_width(1), 268);
  EXPECT_EQ(segment_width(0), 268);
  EXPECT_EQ(segment_width(-2), 268);
  EXPECT_NEAR(segment_width(90), 1.0 / 90, 1e-12);
  EXPECT_LT(segment_width(91), 0);
  for (const auto& [slides, made] : {std::pair{0, 1}, {1, 1}, {5, 5}, {90, 90}, {91, 0}, {500, 0}})
    EXPECT_EQ(segments_made(slides), made) << slides;
  EXPECT_EQ(segment_width(5), 51.2);
  EXPECT_EQ(segment_x(2, 5), 2 * 54.2);
  EXPECT_EQ(segment_state(2, 2, 1), SegmentState::current);
  // With 0 as the last argument the segment at the current index counts as done instead of
  // current.
  EXPECT_EQ(segment_state(2, 2, 0), SegmentState::done);
  EXPECT_EQ(segment_state(1, 2, 1), SegmentState::done);
  EXPECT_EQ(segment_state(3, 2, 1), SegmentState::ahead);
}

// Texts built from an index add one, so index 8 reads 09, while counts are printed as they are.
// Both are padded to two digits, and the +2 for three pages leaves out the first page.
TEST(TopBarRules, CardTexts) {
  EXPECT_EQ(chip_text("", 4), "T5");
  EXPECT_EQ(chip_text("iv", 4), "iv");
  EXPECT_EQ(more_pages_text(3), "+2");
  EXPECT_EQ(slide_number_text(0), "01");
  EXPECT_EQ(slide_number_text(8), "09");
  EXPECT_EQ(slide_number_text(9), "10");
  EXPECT_EQ(slide_count_text(3), "/ 03");
  EXPECT_EQ(slide_count_text(9), "/ 09");
  EXPECT_EQ(slide_count_text(12), "/ 12");
  EXPECT_EQ(slide_pages_text(0), "00");
  EXPECT_EQ(slide_pages_text(3), "03");
  EXPECT_EQ(slide_pages_text(12), "12");
}

TEST(TopBarRules, ThumbnailsKeepTheirAspectInsideTheCardBox) {
  struct Case {
    double w, h;
    Box expected;
  };
  // The smaller of 94 / w and 56 / h sets the scale, and the free side is split evenly. For 300 x
  // 100 that is 94 / 300: a height of about 31.3 with about 12.3 px above. A size of zero must not
  // be divided by, so it takes the whole box.
  const Case cases[] = {
      {595, 842, {(94 - 56 * 595.0 / 842.0) / 2, 0, 56 * 595.0 / 842.0, 56}},  // portrait A4: full height, centred
      {842, 595, {(94 - 56 * 842.0 / 595.0) / 2, 0, 56 * 842.0 / 595.0, 56}},  // landscape A4: full height too
      {300, 100, {0, (56 - 94 / 3.0) / 2, 94, 94 / 3.0}},                      // wider than the box: full width
      {94, 56, {0, 0, 94, 56}},                                                 // the box's own aspect
      {0, 0, {0, 0, 94, 56}},                                                   // not rendered yet
  };
  for (const auto& c : cases) {
    const Box b = fit_inside(c.w, c.h, 94, 56);
    EXPECT_NEAR(b.x, c.expected.x, 1e-9) << c.w << "x" << c.h;
    EXPECT_NEAR(b.y, c.expected.y, 1e-9) << c.w << "x" << c.h;
    EXPECT_NEAR(b.width, c.expected.width, 1e-9) << c.w << "x" << c.h;
    EXPECT_NEAR(b.height, c.expected.height, 1e-9) << c.w << "x" << c.h;
  }
}

TEST(TopBarRules, LanguageChoice) {
  EXPECT_FALSE(language_choice_changes(1, 1));
  EXPECT_TRUE(language_choice_changes(1, 0));
  EXPECT_TRUE(language_choice_changes(0, 1));
}

TEST(TopBarRules, CardPlacesAndTheHoverCard) {
  EXPECT_EQ(card_x(0), 24);
  EXPECT_EQ(card_x(1), 168);
  EXPECT_EQ(card_x(7), 24 + 144 * 7);
  // The card's anchor: 50 px into the card, moved with the strip's scroll.
  EXPECT_EQ(hover_card_x(0, 0), 74);
  EXPECT_EQ(hover_card_x(-288, 3), -288 + 24 + 144 * 3 + 50);
  EXPECT_EQ(card_drag_position(10, 4, 2, -100).x, 10 + card_x(2) - 100);
  struct Case {
    int page;
    double x, window_width;
    bool shown;
  };
  // The card shows when x is above 0 and x + 336 is less than the window width. At 1440 - 337 the
  // sum is 1439 and passes; one pixel further it is 1440 and fails.
  const Case cases[] = {
      {0, 1, 1440, true},
      {0, 0, 1440, false},            // at the window's left edge
      {0, -20, 1440, false},
      {0, 1440 - 337, 1440, true},    // room for the 296 px card and its 40 px margin
      {0, 1440 - 336, 1440, false},   // one pixel short
      {-1, 500, 1440, false},         // nothing hovered
  };
  for (const Case& c : cases) EXPECT_EQ(hover_card_shown(c.page, c.x, c.window_width), c.shown) << c.x;
}

TEST(TopBarRules, BoxSolve) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    std::vector<BoxCell> cells;
    double size, spacing, start, end;
    BoxAlign align;
    std::vector<BoxSlot> expected;
  };
  // A cell is minimum, preferred, maximum and stretch. In the first row 100 less 20 px of margins
  // and 10 of spacing leaves 70, and the fixed cells take 30, so the stretching one gets 40. In
  // the shrinking row 50 px remain above the minimums where 100 are wanted, so those cells get
  // half: 75 and 25. Where minimum and maximum conflict, the minimum wins.
  const std::vector<Case> cases = {
      {"a stretching cell takes the room",
       {{10, 10, 10, 0}, {0, 0, inf, 1}, {20, 20, 20, 0}}, 100, 5, 10, 10, BoxAlign::start,
       {{10, 10}, {25, 40}, {70, 20}}},
      {"room shared by stretch",
       {{0, 0, inf, 1}, {0, 0, inf, 3}}, 80, 0, 0, 0, BoxAlign::start, {{0, 20}, {20, 60}}},
      {"a full cell passes the rest on",
       {{0, 0, 10, 1}, {0, 0, inf, 1}}, 50, 0, 0, 0, BoxAlign::start, {{0, 10}, {10, 40}}},
      {"no stretch: the room stays after the cells",
       {{0, 30, inf, 0}, {0, 20, inf, 0}}, 100, 10, 0, 0, BoxAlign::start, {{0, 30}, {40, 20}}},
      {"no stretch, centred",
       {{0, 30, inf, 0}, {0, 20, inf, 0}}, 100, 10, 0, 0, BoxAlign::centre, {{20, 30}, {60, 20}}},
      {"too little room: each gives the same share of what it has above its minimum",
       {{50, 100, inf, 0}, {0, 50, inf, 0}, {30, 30, 30, 0}}, 130, 0, 0, 0, BoxAlign::start,
       {{0, 75}, {75, 25}, {100, 30}}},
      {"uneven room to give",
       {{0, 100, inf, 0}, {60, 80, inf, 1}}, 150, 0, 0, 0, BoxAlign::start, {{0, 75}, {75, 75}}},
      {"below the minimums the cells stay at them and run past the end",
       {{40, 60, inf, 0}, {0, 0, inf, 1}, {50, 80, inf, 0}}, 60, 10, 5, 5, BoxAlign::start,
       {{5, 40}, {55, 0}, {65, 50}}},
      {"values that are not numbers count as 0",
       {{nan, nan, nan, nan}, {0, 10, inf, 0}}, 40, nan, nan, 0, BoxAlign::start, {{0, 0}, {0, 10}}},
      {"a preferred size beyond the maximum is held to it",
       {{0, 90, 50, 0}, {10, 0, 5, 0}}, 200, 0, 0, 0, BoxAlign::start, {{0, 50}, {50, 10}}},
      {"no cells", {}, 100, 10, 0, 0, BoxAlign::start, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<BoxSlot> got = solve_box(c.cells, c.size, c.spacing, c.start, c.end, c.align);
    // Stops the case here on a wrong count, since the loop below indexes the expected slots by the
    // result's size.
    ASSERT_EQ(got.size(), c.expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_DOUBLE_EQ(got[i].position, c.expected[i].position) << "cell " << i;
      EXPECT_DOUBLE_EQ(got[i].size, c.expected[i].size) << "cell " << i;
    }
  }
}

TEST(TopBarRules, TopBarRowIsOneBox) {
  // A 134 px brand, a document status of 76 px without its page count and 176
  // with it, a theme button that would be 192 and a File button at its 118.
  struct Case {
    double width;
    double status_width, spacer_width, row_x, theme_width;
  };
  // At 960 the margins, gaps, brand and divider leave 713 px for status and buttons. Their
  // minimums are 76 and 602, so 35 px remain for 200 wanted, or 17.5 for each: 76 + 17.5 = 93.5
  // and 92 + 17.5 = 109.5.
  const Case cases[] = {
      // too narrow for both: the status and the button row each give up 82.5 of their 100 px
      {960, 93.5, 0, 316.5, 109.5},
      {1280, 176, 155, 554, 192},
      {1920, 176, 795, 1194, 192},
      // the minimums alone do not fit: every cell at its minimum, none covering another
      {800, 76, 0, 299, 92},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    const TopBarLayout l = top_bar_layout({c.width, 134, 76, 176, 192, 100});
    EXPECT_DOUBLE_EQ(l.brand.position, 24);
    EXPECT_DOUBLE_EQ(l.brand.size, 134);
    EXPECT_DOUBLE_EQ(l.divider.position, 174);
    EXPECT_DOUBLE_EQ(l.divider.size, 1);
    EXPECT_DOUBLE_EQ(l.status.position, 191);
    EXPECT_DOUBLE_EQ(l.status.size, c.status_width);
    EXPECT_DOUBLE_EQ(l.spacer.size, c.spacer_width);
    EXPECT_DOUBLE_EQ(l.button_row.position, c.row_x);
    EXPECT_DOUBLE_EQ(l.buttons[theme_button].size, c.theme_width);
    EXPECT_DOUBLE_EQ(l.buttons[file_button].size, 118);
    // Cells 16 px apart in the bar, buttons 8 px apart in the row.
    const BoxSlot bar[] = {l.brand, l.divider, l.status, l.spacer, l.button_row};
    for (std::size_t i = 1; i < std::size(bar); ++i)
      EXPECT_DOUBLE_EQ(bar[i].position, bar[i - 1].position + bar[i - 1].size + 16) << i;
    const double fixed[] = {96, 124, 64, 68};
    for (std::size_t i = 0; i < l.buttons.size(); ++i) {
      if (i < 4) {
        EXPECT_DOUBLE_EQ(l.buttons[i].size, fixed[i]) << i;
      }
      EXPECT_DOUBLE_EQ(l.buttons[i].position, i == 0 ? 0 : l.buttons[i - 1].position + l.buttons[i - 1].size + 8)
          << i;
    }
    // The File button ends 24 px before the right edge wherever the minimums fit.
    const double end = l.button_row.position + l.buttons[file_button].position + l.buttons[file_button].size;
    // At 800 the row starts at 299 and needs 602 px, so it ends at 901, beyond the window; the
    // right margin cannot hold there.
    if (c.width >= 960) {
      EXPECT_DOUBLE_EQ(end, c.width - 24);
    }
  }
}

}  // namespace
