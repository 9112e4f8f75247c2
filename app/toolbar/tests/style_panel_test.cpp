/*
 * Checks the style panel's rules from the chosen kind through to rows, captions, geometry,
 * steppers, tooltips and keys. Most tests run a table of cases and name the failing row with
 * SCOPED_TRACE. The stepper tests feed each result into the next call, as repeated clicks would,
 * so rounding errors that build up are caught. Expected limits are written as floats widened to
 * double, because that is what the step functions return.
 */
#include "qm/toolbar/style_panel.hpp"

#include <QtCore/qnamespace.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace qm::toolbar;

namespace {

// Rows as a string of seven flags: width, line style, fill, arrows, cloud, font, text.
std::string rows_of(const StyleRows& r) {
  std::string s;
  // The order here fixes the meaning of each digit in the expected strings below; a new row flag
  // must be added in both places.
  for (bool b : {r.stroke_width, r.line_style, r.fill, r.arrow_heads, r.cloud_bumps, r.font_size, r.text_content})
    s += b ? '1' : '0';
  return s;
}

// Runs one kind through the whole chain: target, row flags, title and caption. The last six kinds
// have no style of their own and must give all seven rows with the general title. "Pen" is one of
// them, since kinds are matched by exact case.
TEST(StylePanelTarget, RowsTitleAndCaptionByKind) {
  struct Case {
    const char* kind;
    bool text, shape, styled;
    const char* rows;
    const char* title;
    const char* caption;
  };
  const std::vector<Case> cases = {
      {"pen", false, false, true, "1100000", "Bút", "MÀU NÉT"},
      {"hi", false, false, true, "1100000", "Tô sáng", "MÀU NÉT"},
      {"line", false, false, true, "1101000", "Đường", "MÀU NÉT"},
      {"arrow", false, false, true, "1101000", "Mũi tên", "MÀU NÉT"},
      {"rect", false, true, true, "1110000", "Khung", "MÀU NÉT"},
      {"ellipse", false, true, true, "1110000", "Elip", "MÀU NÉT"},
      {"cloud", false, true, true, "1110100", "Mây", "MÀU NÉT"},
      {"text", true, false, true, "0000011", "Chữ", "MÀU CHỮ"},
      {"note", true, false, true, "0000011", "Ghi chú", "MÀU GIẤY"},
      {"select", false, false, false, "1111111", "Nét & màu", "MÀU NÉT"},
      {"eraser", false, false, false, "1111111", "Nét & màu", "MÀU NÉT"},
      {"laser", false, false, false, "1111111", "Nét & màu", "MÀU NÉT"},
      {"", false, false, false, "1111111", "Nét & màu", "MÀU NÉT"},
      {"Pen", false, false, false, "1111111", "Nét & màu", "MÀU NÉT"},
      {"stamp", false, false, false, "1111111", "Nét & màu", "MÀU NÉT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    const QString kind = QString::fromUtf8(c.kind);
    // The selected kind is "note" on purpose. With index -1 it must be ignored, and if it leaked
    // through, the rows would come out as those of a text kind.
    const StyleTarget t = style_target(-1, QStringLiteral("note"), kind);
    EXPECT_EQ(t.kind, kind);
    EXPECT_EQ(t.is_text, c.text);
    EXPECT_EQ(t.is_shape, c.shape);
    EXPECT_EQ(t.has_style, c.styled);
    EXPECT_EQ(rows_of(style_rows(t)), c.rows);
    EXPECT_EQ(panel_title(kind), QString::fromUtf8(c.title));
    EXPECT_EQ(colour_caption(kind), QString::fromUtf8(c.caption));
  }
}

TEST(StylePanelTarget, SelectedMarkWinsOverTheTool) {
  // Index 0 is the first mark, not "nothing selected".
  EXPECT_EQ(style_target(0, QStringLiteral("note"), QStringLiteral("pen")).kind, QStringLiteral("note"));
  EXPECT_EQ(style_target(-1, QStringLiteral("note"), QStringLiteral("pen")).kind, QStringLiteral("pen"));
  EXPECT_EQ(style_target(7, QStringLiteral("ellipse"), QStringLiteral("select")).kind, QStringLiteral("ellipse"));
  EXPECT_EQ(text_placeholder(QStringLiteral("note")), QStringLiteral("Nội dung ghi chú…"));
  EXPECT_EQ(text_placeholder(QStringLiteral("text")), QStringLiteral("Nội dung chữ…"));
  EXPECT_EQ(text_placeholder(QStringLiteral("select")), QStringLiteral("Nội dung chữ…"));
}

TEST(StylePanelGeometry, PlaceAndHeightByWindow) {
  // The roomy case, where the limits decide: 859 - 64 = 795 for bottom, 795 - 194 = 601 cut to
  // 600, and 795 - 10 - 600 = 185 cut to 184.
  const PanelGeometry big = panel_geometry(1456, 859, false);
  EXPECT_EQ(big.panel_width, 224);
  EXPECT_EQ(big.content_width, 204);
  EXPECT_EQ(big.x, 1208);
  EXPECT_EQ(big.bottom, 795);
  EXPECT_EQ(big.max_height, 600);
  EXPECT_EQ(big.y, 184);

  // In a low window 336 - 194 = 142 is raised to 200, so the panel has to move up: 336 - 10 - 200
  // = 126.
  const PanelGeometry low = panel_geometry(1456, 400, false);
  EXPECT_EQ(low.bottom, 336);
  EXPECT_EQ(low.max_height, 200);
  EXPECT_EQ(low.y, 126);
  // Presenting drops the 64 px kept free at the bottom.
  EXPECT_EQ(panel_geometry(1456, 400, true).bottom, 400);

  // Below a window width of 240 the panel shrinks with the window: 200 - 16 = 184, less 20 for the
  // content. The 203 px column is then wider than the content by 39 px, and half of that is the
  // offset.
  const PanelGeometry narrow = panel_geometry(200, 859, false);
  EXPECT_EQ(narrow.panel_width, 184);
  EXPECT_EQ(narrow.content_width, 164);
  EXPECT_EQ(scroll_width(narrow.content_width, 203), 203);
  EXPECT_EQ(column_offset(narrow.content_width, 203), 19.5);
  EXPECT_EQ(scroll_width(big.content_width, 203), 204);
  EXPECT_EQ(column_offset(big.content_width, 203), 0);

  EXPECT_EQ(panel_height(600, 300), 320);
  EXPECT_EQ(panel_height(600, 900), 600);
  // 180 + 20 meets the maximum exactly.
  EXPECT_EQ(panel_height(200, 180), 200);
  // The text field: 54 for one or two lines, then as tall as its text needs.
  EXPECT_EQ(text_field_height(17), 54);
  // 38 + 16 is exactly 54, the last text height that does not make the field grow.
  EXPECT_EQ(text_field_height(38), 54);
  EXPECT_EQ(text_field_height(85), 101);
  EXPECT_EQ(text_field_height(std::nan("")), 54);
}

// Only the number of characters counts here, so "GGGGGG" is ready. The accented and emoji rows
// make sure that graphemes are counted, not code units: the family emoji and five digits are six
// characters, though the string is much longer.
TEST(StylePanelColourEntry, ReadyForSixOrSevenCharacters) {
  struct Case {
    QString text;
    bool ready;
  };
  const std::vector<Case> cases = {
      {QString(), false},
      {QStringLiteral("#1f5f"), false},
      {QStringLiteral("#1f5fa"), true},
      {QStringLiteral("#1f5faf"), true},
      {QStringLiteral("#1f5faf0"), false},
      {QStringLiteral("1f5fa"), false},
      {QStringLiteral("1f5faf"), true},
      {QStringLiteral("GGGGGG"), true},
      {QStringLiteral("ééé123"), true},
      // e + combining acute: still one character each
      {QString::fromUtf8("e\xCC\x81" "e\xCC\x81" "e\xCC\x81" "123"), true},
      // family emoji (one grapheme of seven code points) and five digits
      {QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7" "12345"), true},
      {QString(10000, QLatin1Char('a')), false},
  };
  for (const auto& c : cases) {
    // Cut to 20 so that the 10000-character case does not flood a failure message.
    SCOPED_TRACE(c.text.left(20).toStdString());
    EXPECT_EQ(hex_ready(c.text), c.ready);
  }
}

// Starts at full opacity and feeds each result back in. Nine steps reach 10%, and two further
// steps must stay there. The readout is compared as text because the stored floats are only close
// to the tenths.
TEST(StylePanelSteppers, OpacityDownNineTimesThenStays) {
  double v = 1.0;
  const char* expected[] = {"90%", "80%", "70%", "60%", "50%", "40%", "30%", "20%", "10%", "10%", "10%"};
  for (const char* e : expected) {
    v = step_down(Stepper::opacity, v);
    EXPECT_EQ(readout(Stepper::opacity, v), QString::fromLatin1(e));
  }
  // The floor is the float 0.1f; comparing with the double 0.1 would fail.
  EXPECT_EQ(v, static_cast<double>(0.1f));
  for (int i = 0; i < 9; ++i) v = step_up(Stepper::opacity, v);
  // Nine steps back up must land on 1.0 exactly, with no drift left from the way down.
  EXPECT_EQ(v, 1.0);
  EXPECT_EQ(step_up(Stepper::opacity, 1.0), 1.0);
  // Values between the 10% steps are shown as they are, not snapped to the nearest step.
  EXPECT_EQ(readout(Stepper::opacity, 0.45), QStringLiteral("45%"));
  EXPECT_EQ(readout(Stepper::opacity, 0.35), QStringLiteral("35%"));
}

// A value may start outside the range. Stepping down checks only the minimum and stepping up only
// the maximum, so width 25 goes down to 24 but up to 20, and 0.5 goes down to 1 but up to 1.5.
TEST(StylePanelSteppers, EachStepEnforcesOnlyItsOwnLimit) {
  struct Case {
    Stepper which;
    double from, down, up;
  };
  const std::vector<Case> cases = {
      {Stepper::width, 25, 24, 20},
      {Stepper::width, 0.5, 1, 1.5},
      {Stepper::width, 3, 2, 4},
      {Stepper::font, 17.5, 15.5, 19.5},
      {Stepper::font, 95, 93, 96},
      {Stepper::font, 9, 8, 11},
      {Stepper::font, 8, 8, 10},
      {Stepper::font, 96, 94, 96},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from);
    EXPECT_EQ(step_down(c.which, c.from), c.down);
    EXPECT_EQ(step_up(c.which, c.from), c.up);
  }
  // The readout rounds while the value keeps its half: 17.5 shows as 18, and one step up gives
  // 19.5, shown as 20.
  EXPECT_EQ(readout(Stepper::font, 17.5), QStringLiteral("18 px"));
  EXPECT_EQ(readout(Stepper::font, step_up(Stepper::font, 17.5)), QStringLiteral("20 px"));
  EXPECT_EQ(readout(Stepper::width, 3), QStringLiteral("3 px"));
}

// The readout is the value times 100 without a percent sign. From 6 a full step would give 4, so
// the minimum of 5 takes over and then holds.
TEST(StylePanelSteppers, CloudBumpsStepInHundredths) {
  double v = 0.12f;
  EXPECT_EQ(readout(Stepper::cloud, v), QStringLiteral("12"));
  for (const char* e : {"10", "8", "6", "5", "5"}) {
    v = step_down(Stepper::cloud, v);
    EXPECT_EQ(readout(Stepper::cloud, v), QString::fromLatin1(e));
  }
  EXPECT_EQ(v, static_cast<double>(0.05f));
  // 0.49 + 0.02 passes the maximum and is cut to 0.5.
  EXPECT_EQ(step_up(Stepper::cloud, 0.49f), static_cast<double>(0.5f));
}

// The button decides the result, not the sign of the value: stepping down from +infinity gives the
// minimum, and stepping up from -infinity gives the maximum. One click therefore always brings a
// broken value back into range.
TEST(StylePanelSteppers, NonFiniteValuesStepToTheButtonsLimit) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    Stepper which;
    double low, high;
  };
  const std::vector<Case> cases = {
      {Stepper::opacity, 0.1f, 1.0f}, {Stepper::width, 1, 20}, {Stepper::cloud, 0.05f, 0.5f}, {Stepper::font, 8, 96}};
  for (const auto& c : cases) {
    for (double v : {nan, inf, -inf}) {
      SCOPED_TRACE(v);
      EXPECT_EQ(step_down(c.which, v), c.low);
      EXPECT_EQ(step_up(c.which, v), c.high);
    }
  }
  // Values beyond a float's range become infinite when narrowed.
  EXPECT_EQ(step_down(Stepper::width, 1e300), 1);
  // The readout shows 0 for NaN, though 0 is below the minimum width; it does not use the step
  // limits.
  EXPECT_EQ(readout(Stepper::width, nan), QStringLiteral("0 px"));
}

// Only x is held at 0: 20 - 40 becomes 0, while 10 - 22 stays -12.
TEST(StylePanelTooltips, AnchorAndBubblePlace) {
  EXPECT_EQ(tooltip_x_for(20), 0);
  EXPECT_EQ(tooltip_x_for(1300), 1260);
  EXPECT_EQ(tooltip_y_for(10), -12);
}

TEST(StylePanelTooltips, BubbleStaysInsideTheWindow) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double tooltip_x;
    bool presenting;
    double width, window;
    double x;
  };
  // A tooltip_x of 0 is a real place, and only negative values or NaN select the default. Several
  // rows sit on the boundary itself: 836 + 124 is exactly 960 and must not move, while 872 + 121.5
  // passes the edge and moves to 960 - 121.5 = 838.5.
  for (const Case c : {
           // Room enough: the published place, or 160 / 8 when none is published.
           Case{-1, false, 120, 1456, 160},
           Case{-1, true, 120, 1456, 8},
           Case{nan, false, 120, 1456, 160},
           Case{0, true, 120, 1456, 0},
           Case{42.5, false, 120, 1456, 42.5},
           // Ending exactly at the right edge stays.
           Case{836, false, 124, 960, 836},
           // "Increase thickness" near the right edge of a 960 px window: moved left to end at the edge.
           Case{872, false, 121.5, 960, 838.5},
           Case{1000, false, 100, 960, 860},
           // The unpublished place moves too, in a window narrower than 160 + the bubble.
           Case{-1, false, 120, 240, 120},
           // Wider than the window: it starts at the left edge.
           Case{300, false, 500, 400, 0},
           Case{-1, true, 500, 400, 0},
           // No usable window width or bubble width: nothing moves.
           Case{900, false, 120, 0, 900},
           Case{900, false, 120, -5, 900},
           Case{900, false, 120, nan, 900},
           Case{900, false, 120, inf, 900},
           Case{900, false, nan, 960, 900},
       }) {
    SCOPED_TRACE(testing::Message() << c.tooltip_x << " " << c.presenting << " " << c.width << " " << c.window);
    EXPECT_EQ(bubble_x(c.tooltip_x, c.presenting, c.width, c.window), c.x);
  }
}

TEST(StylePanelTextField, KeyTable) {
  struct Case {
    int key;
    bool control, presenting;
    TextFieldKey result;
  };
  // Escape is listed in three states because neither control nor presenting may block it. Save and
  // open need control and are refused while presenting. The last two rows are keys the field does
  // not handle, with and without control.
  const std::vector<Case> cases = {
      {Qt::Key_Escape, false, false, TextFieldKey::escape},
      {Qt::Key_Escape, true, false, TextFieldKey::escape},
      {Qt::Key_Escape, false, true, TextFieldKey::escape},
      {Qt::Key_S, true, false, TextFieldKey::save},
      {Qt::Key_O, true, false, TextFieldKey::open},
      {Qt::Key_S, false, false, TextFieldKey::none},  // a plain "s" is typed
      {Qt::Key_O, false, false, TextFieldKey::none},
      {Qt::Key_S, true, true, TextFieldKey::none},
      {Qt::Key_O, true, true, TextFieldKey::none},
      {Qt::Key_F5, false, false, TextFieldKey::none},
      {Qt::Key_Z, true, false, TextFieldKey::none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(text_field_key(c.key, c.control, c.presenting), c.result);
  }
}

}  // namespace
