#pragma once
// Decisions of the top bar and the page strip, kept as pure functions so they
// can be tested without a window. The shared controls' own rules are in
// qm/controls/rules.hpp.

#include "qm/controls/rules.hpp"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <vector>

namespace qm::topbar {

using controls::Look;
using controls::look_of;
using controls::current_slide_page_count;
using controls::strip_window;
using controls::strip_window_capacity;
using controls::StripGeometry;
using controls::StripWindow;

// ---- document status ----------------------------------------------------
enum class StatusKind { opening, cant_open, no_file, as_written };
StatusKind status_kind(const QString& file_status);
bool page_count_text_shown(const QString& file_status);
// `pattern` is the translated "{} trang PDF" pattern.
QString page_count_text(const QString& file_status, const QString& pattern, int page_count,
                        const QString& page_size_label);
bool shows_file_stack(const QString& file_status, int page_count);
double status_text_width(double natural_width, double region_width, int mode);

// ---- top bar buttons ----------------------------------------------------
double link_button_width(bool is_help, bool is_community);
QString link_button_label(bool is_help, bool is_community);
QString theme_icon_name(int mode);
// The language switch's width, and the narrowest the theme and File buttons
// get when the bar runs out of room.
inline constexpr double language_switch_width = 68;
inline constexpr double theme_button_minimum = 92;
inline constexpr double file_button_minimum = 118;

// ---- box layout -----------------------------------------------------------
// One cell of a row or column: it never goes below `minimum` nor above
// `maximum`, starts at `preferred`, and shares room beyond the preferred sizes
// by `stretch` (0 takes none).
struct BoxCell {
  double minimum = 0;
  double preferred = 0;
  double maximum = std::numeric_limits<double>::infinity();
  double stretch = 0;
};
struct BoxSlot {
  double position = 0;
  double size = 0;
};
// Where room that no cell takes is left: after the cells, or half on each side.
enum class BoxAlign { start, centre };
// Lays `cells` out along `size` with `spacing` between neighbours and the
// paddings at the two ends. With too little room every cell gives up the same
// share of what it has above its minimum, so all reach their minimums
// together; below the minimums the cells stay at them and run past the end.
// Cells never overlap. A value that is not a finite number counts as 0 (an
// infinite maximum is no limit).
std::vector<BoxSlot> solve_box(std::span<const BoxCell> cells, double size, double spacing, double padding_start,
                               double padding_end, BoxAlign align = BoxAlign::start);

// The top bar row: brand, divider, document status, a spacer and the button
// row (three link buttons, the language switch, the theme and File buttons),
// solved across the region's width. Widths come measured from the markup.
struct TopBarMeasures {
  double width = 0;             // the region's width
  double brand = 0;             // the brand's natural width; it never shrinks
  double status_minimum = 0;    // the document status without its page count
  double status_preferred = 0;  // the document status with its whole page count
  double theme_preferred = 0;   // the theme button's content width (at least theme_button_minimum)
  double file_preferred = 0;    // the File button's content width (at least file_button_minimum)
};
enum TopBarButton { feedback_button, community_button, help_button, language_button, theme_button, file_button };
struct TopBarLayout {
  BoxSlot brand, divider, status, spacer, button_row;
  // In the button row's own coordinates, by TopBarButton.
  std::array<BoxSlot, 6> buttons;
};
TopBarLayout top_bar_layout(const TopBarMeasures& measures);

// ---- PDF page card and strip --------------------------------------------
QString card_caption(const QString& title, const QString& label, int page_index);
// The caption as it fits its box (`width_of` measures a text as shown): when
// the whole does not fit, the title gives way first, cut on a character with
// an ellipsis, so that the page's own label stays readable beside it. A label
// too wide even alone leaves the whole caption to the label's own elision.
QString fitted_card_caption(const QString& title, const QString& label, int page_index,
                            const std::function<double(const QString&)>& width_of);
double caption_box_width(double caption_width);
double caption_box_x(double caption_width);
bool in_preview_zone(double mx, double my);
struct Point {
  double x = 0;
  double y = 0;
};
struct Box {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};
// The largest box of the image's aspect inside a box_width × box_height box,
// centred in it; the whole box for an image with no size.
Box fit_inside(double image_width, double image_height, double box_width, double box_height);
// Window position of a pointer at (mx, my) inside card `page_index`.
Point card_drag_position(double mx, double my, int page_index, double strip_scroll);
// The x of page `page_index`'s card in the strip's content (the lead, then one
// pitch per card); the add-page tile sits at card_x(rows).
double card_x(int page_index);
// The strip's hover card: its anchor x in the window for the hovered page, and
// whether it shows there (right of the window's left edge, and room for the
// 296 px card and its 40 px margin on the right).
double hover_card_x(double strip_scroll, int page_index);
bool hover_card_shown(int hovered_page, double hover_x, double window_width);
double strip_content_width(int rows);
double strip_scroll_minimum(double region_width, int rows);
float wheel_scroll(float strip_scroll, double dy, double region_width, int rows);
bool strip_fade_shown(double strip_scroll, int rows, double region_width);
bool page_on_slide(std::span<const int> use_counts, int index);
// The strip offset (0 or negative) that brings card `index` fully into a viewport of
// `view_width`, starting from `strip_scroll`; unchanged when it is already in view.
double strip_scroll_revealing(double strip_scroll, double view_width, int index);

// ---- current-slide card --------------------------------------------------
// The smallest index of a page on the slide, among all pages; -1 for none.
int first_page_on_slide(std::span<const int> use_counts);
// What the title place of the card's page row shows: the first page's title,
// the note that the slide has no PDF page (only when its page count is 0),
// or nothing (a page whose row or title is not there).
enum class PageTitle { none, title, note };
PageTitle current_page_title(bool row_exists, bool title_empty, int slide_page_count);
int segment_count(int slide_count);
double segment_width(int slide_count);
// Segments worth making: none once they would have no width (91 slides and
// more), so a long project does not make and remake hundreds of invisible ones.
int segments_made(int slide_count);
double segment_x(int index, int slide_count);
enum class SegmentState { current, done, ahead };
SegmentState segment_state(int index, int current_slide, int current_page_count);
QString chip_text(const QString& label, int page_index);
QString more_pages_text(int current_page_count);
QString slide_number_text(int current_slide);
QString slide_count_text(int slide_count);
QString slide_pages_text(int page_count);

// ---- language switch ------------------------------------------------------
// The choose action changes the language only when another row is chosen.
bool language_choice_changes(int row, int ui_language);

}  // namespace qm::topbar
