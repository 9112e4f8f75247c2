/*
 * Computes the texts, sizes and positions of the top bar, the page strip and the current-slide
 * card from plain values, keeping nothing between calls. top_bar_layout describes the bar as cells
 * and runs solve_box twice: first across the bar, then inside the width the button row was given.
 * The strip functions share one coordinate system, in which a card's window x is card_x plus a
 * scroll offset that is 0 or negative. The caller holds that offset, passes it in, and stores what
 * wheel_scroll or strip_scroll_revealing returns.
 */
#include "qm/topbar/rules.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <QTextBoundaryFinder>

namespace qm::topbar {

namespace {
// Distance between the left edges of neighbouring cards: a 120 wide card and a gap of 24.
// strip_content_width writes the same 144 as a literal, so the two must change together.
constexpr double card_pitch = 144.0;
constexpr double strip_lead = 24.0;  // content left of the first card
// The hover card's anchor lies this far right of its page card's left edge; the
// card is 296 px wide and keeps 40 px from the window's right edge.
constexpr double hover_anchor = 50.0;
constexpr double hover_card_room = 296.0 + 40.0;
// Limit shared by fitted_card_caption, which cuts text to it, and caption_box_width, which sizes
// the box, so a fitted caption fills its box at most.
constexpr double caption_box_max = 142.0;
}  // namespace

// Case is ignored. The first two states match by prefix, so text may follow them, but "no file"
// must match in full: "Loading a.pdf" is opening, while "no file chosen" is as_written.
StatusKind status_kind(const QString& file_status) {
  const QString key = file_status.toLower();
  if (key.startsWith(QStringLiteral("loading"))) return StatusKind::opening;
  if (key.startsWith(QStringLiteral("open failed"))) return StatusKind::cant_open;
  if (key == QStringLiteral("no file")) return StatusKind::no_file;
  return StatusKind::as_written;
}

bool page_count_text_shown(const QString& file_status) {
  return !file_status.startsWith(QStringLiteral("open failed"));
}

QString page_count_text(const QString& file_status, const QString& pattern, int page_count,
                        const QString& page_size_label) {
  if (!page_count_text_shown(file_status)) return {};
  QString text = pattern;
  // Every "{}" is replaced, and the size label is appended afterwards so its own text is never
  // treated as a pattern. "{} trang PDF" with 12 and "A4" gives "12 trang PDF · A4".
  text.replace(QStringLiteral("{}"), QString::number(page_count));
  if (!page_size_label.isEmpty()) text += QStringLiteral(" \u00b7 ") + page_size_label;
  return text;
}

bool shows_file_stack(const QString& file_status, int page_count) {
  if (page_count < 1) return false;
  const QString key = file_status.toLower();
  // A status that ends like a single file's name, or reports no usable file, gets no stack. Any
  // other wording, such as "3 files", does once there is a page.
  if (key.endsWith(QStringLiteral(".pdf")) || key.endsWith(QStringLiteral(".pdfqm")) ||
      key == QStringLiteral("no file") || key.startsWith(QStringLiteral("loading")) ||
      key.startsWith(QStringLiteral("open failed")))
    return false;
  return true;
}

double status_text_width(double natural_width, double region_width, int mode) {
  // Width set aside for the rest of the bar. In a region of 1400 outside high contrast, 342 is
  // left, so a natural width of 500 becomes 342. The result's room never drops below 40, and the
  // text never exceeds 420.
  const double reserved = look_of(mode) == Look::high_contrast ? 1118.0 : 1058.0;
  return std::min(std::min(natural_width, 420.0), std::max(40.0, region_width - reserved));
}

// Help wins if both flags are set. link_button_label tests them in the same order, so width and
// label belong to the same button.
double link_button_width(bool is_help, bool is_community) {
  if (is_help) return 64;
  return is_community ? 124 : 96;
}

QString link_button_label(bool is_help, bool is_community) {
  if (is_help) return QStringLiteral("Help");
  return is_community ? QStringLiteral("Join Discord") : QStringLiteral("Feedback");
}

QString theme_icon_name(int mode) {
  switch (look_of(mode)) {
    case Look::dark: return QStringLiteral("moon");
    case Look::high_contrast: return QStringLiteral("contrast");
    // Light shares the final return, which also gives any value outside the enumerators an icon.
    case Look::light: break;
  }
  return QStringLiteral("sun");
}

namespace {
double finite_or(double v, double fallback) { return std::isfinite(v) ? v : fallback; }
}  // namespace

std::vector<BoxSlot> solve_box(std::span<const BoxCell> cells, double size, double spacing, double padding_start,
                               double padding_end, BoxAlign align) {
  const std::size_t n = cells.size();
  std::vector<BoxSlot> out(n);
  if (n == 0) return out;
  std::vector<BoxCell> c(cells.begin(), cells.end());
  // The order matters: the minimum is made sound first, the maximum is raised to it, and only then
  // is the preferred size clamped, because std::clamp requires its lower bound not to exceed its
  // upper one.
  for (BoxCell& cell : c) {
    cell.minimum = std::max(0.0, finite_or(cell.minimum, 0));
    cell.maximum = std::isnan(cell.maximum) ? cell.minimum : std::max(cell.maximum, cell.minimum);
    cell.preferred = std::clamp(finite_or(cell.preferred, 0), cell.minimum, cell.maximum);
    cell.stretch = std::max(0.0, finite_or(cell.stretch, 0));
  }
  spacing = finite_or(spacing, 0);
  padding_start = finite_or(padding_start, 0);
  // What the cells may share after paddings and gaps. It can be negative, which sends every cell
  // to its minimum. The early return for an empty list keeps n - 1 from wrapping around.
  const double room = finite_or(size, 0) - padding_start - finite_or(padding_end, 0) -
                      spacing * static_cast<double>(n - 1);
  std::vector<double> sizes(n);
  double total = 0;
  for (std::size_t i = 0; i < n; ++i) total += sizes[i] = c[i].preferred;
  double leftover = 0;
  if (room < total) {
    double give = 0;
    for (std::size_t i = 0; i < n; ++i) give += sizes[i] - c[i].minimum;
    const double deficit = total - room;
    // Cells with minimum/preferred 50/100 and 100/300 in a room of 275 lack 125 of the 250 they
    // can give, so each gives half: 75 and 200. Testing deficit >= give first also avoids dividing
    // by zero when nothing can shrink.
    for (std::size_t i = 0; i < n; ++i)
      sizes[i] = deficit >= give ? c[i].minimum : sizes[i] - deficit * (sizes[i] - c[i].minimum) / give;
  } else {
    // Each pass either places all the extra or fills at least one cell to its maximum.
    double extra = room - total;
    // Room that a full cell could not take is offered again in the next pass. With 100 extra and
    // two equal stretches, one able to grow by only 20, the first pass adds 20 and 50 and the
    // second adds the remaining 30 to the other.
    for (std::size_t pass = 0; pass < n && extra > 0; ++pass) {
      double weight = 0;
      for (std::size_t i = 0; i < n; ++i)
        if (c[i].stretch > 0 && sizes[i] < c[i].maximum) weight += c[i].stretch;
      if (weight <= 0) break;
      double placed = 0;
      for (std::size_t i = 0; i < n; ++i) {
        if (c[i].stretch <= 0 || sizes[i] >= c[i].maximum) continue;
        // `extra` and `weight` stay fixed during a pass, so the shares do not depend on the order
        // of the cells.
        const double grow = std::min(extra * c[i].stretch / weight, c[i].maximum - sizes[i]);
        sizes[i] += grow;
        placed += grow;
      }
      extra -= placed;
    }
    // Rounding can leave `extra` slightly below 0, which must not shift centred cells to the left.
    leftover = std::max(0.0, extra);
  }
  double at = padding_start + (align == BoxAlign::centre ? leftover / 2 : 0);
  for (std::size_t i = 0; i < n; ++i) {
    out[i] = {at, sizes[i]};
    at += sizes[i] + spacing;
  }
  return out;
}

namespace {
constexpr double bar_padding = 24.0;
constexpr double bar_spacing = 16.0;
constexpr double button_spacing = 8.0;
constexpr double unbounded = std::numeric_limits<double>::infinity();

// Equal minimum, preferred and maximum keep solve_box from shrinking or growing the cell.
BoxCell fixed(double width) { return {width, width, width, 0}; }
}  // namespace

TopBarLayout top_bar_layout(const TopBarMeasures& m) {
  // The buttons' sizes are summed into the row's, so their measures are made
  // sound here; solve_box does so for the bar's own cells.
  const std::array<BoxCell, 6> buttons = {
      fixed(link_button_width(false, false)),
      fixed(link_button_width(false, true)),
      fixed(link_button_width(true, false)),
      fixed(language_switch_width),
      BoxCell{theme_button_minimum, std::max(theme_button_minimum, finite_or(m.theme_preferred, 0)), unbounded, 0},
      BoxCell{file_button_minimum, std::max(file_button_minimum, finite_or(m.file_preferred, 0)), unbounded, 0},
  };
  // Starts with the five gaps, 40 in all, because the row is a single cell in the bar. With the
  // buttons' minimums added, the row never goes below 602.
  BoxCell row{button_spacing * (buttons.size() - 1), button_spacing * (buttons.size() - 1), unbounded, 0};
  for (const BoxCell& b : buttons) {
    row.minimum += b.minimum;
    row.preferred += b.preferred;
  }
  const std::array<BoxCell, 5> bar = {
      fixed(m.brand),
      fixed(1),
      BoxCell{m.status_minimum, m.status_preferred, unbounded, 0},
      BoxCell{0, 0, unbounded, 1},
      row,
  };
  // The spacer alone has stretch, so it takes all the slack and pushes the button row to the right
  // padding. Width 1400, brand 200, status 300, theme 100 and file 130 give a row of 622 and a
  // spacer of 165; the row starts at 754 and ends at 1376.
  const std::vector<BoxSlot> cells = solve_box(bar, m.width, bar_spacing, bar_padding, bar_padding);
  TopBarLayout out;
  out.brand = cells[0];
  out.divider = cells[1];
  out.status = cells[2];
  out.spacer = cells[3];
  out.button_row = cells[4];
  // Solved in the width the row really got, so when the bar is tight the theme and File buttons
  // absorb the row's loss. Without paddings, positions start at 0 in the row.
  const std::vector<BoxSlot> placed = solve_box(buttons, out.button_row.size, button_spacing, 0, 0);
  // Copied by position, so the `buttons` array has to keep the order of TopBarButton.
  std::copy(placed.begin(), placed.end(), out.buttons.begin());
  return out;
}

QString card_caption(const QString& title, const QString& label, int page_index) {
  if (!title.isEmpty()) return title + QStringLiteral(" \u00b7 ") + label;
  if (!label.isEmpty()) return label;
  // Widened before adding 1, so the largest int does not overflow; page index 0 gives "T1".
  return QStringLiteral("T") + QString::number(static_cast<long long>(page_index) + 1);
}

QString fitted_card_caption(const QString& title, const QString& label, int page_index,
                            const std::function<double(const QString&)>& width_of) {
  const QString whole = card_caption(title, label, page_index);
  if (title.isEmpty() || label.isEmpty() || width_of(whole) <= caption_box_max) return whole;
  const QString tail = QStringLiteral("\u2026 \u00b7 ") + label;
  if (width_of(tail) > caption_box_max) return whole;
  // Character ends of the title, so that no cut splits a letter from its marks.
  std::vector<int> ends;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, title);
  for (int at = finder.toNextBoundary(); at != -1; at = finder.toNextBoundary()) ends.push_back(at);
  // `count` is the number of whole characters kept. Trimming stops a cut after a space from
  // leaving a gap before the ellipsis.
  const auto shown = [&](int count) {
    return count == 0 ? tail : title.left(ends[static_cast<std::size_t>(count - 1)]).trimmed() + tail;
  };
  // The longest cut that fits: widths grow with the cut's length.
  int lo = 0, hi = static_cast<int>(ends.size()) - 1;
  // Binary search, to measure few candidates. Keeping 0 characters is known to fit from the test
  // of `tail`, and the full title is excluded from the range because the whole caption was already
  // too wide. `mid` rounds up; rounding down would loop forever at lo = 3, hi = 4 whenever 3 fits.
  while (lo < hi) {
    const int mid = (lo + hi + 1) / 2;
    if (width_of(shown(mid)) <= caption_box_max)
      lo = mid;
    else
      hi = mid - 1;
  }
  return shown(lo);
}

double caption_box_width(double caption_width) { return std::min(caption_width, caption_box_max); }

// Centres the box on a width of 100. A caption of 60 starts at 20, and one at the limit of 142
// starts at -21, sticking out equally on both sides.
double caption_box_x(double caption_width) { return (100.0 - caption_box_width(caption_width)) / 2.0; }

Box fit_inside(double image_width, double image_height, double box_width, double box_height) {
  // Written as !(x > 0) so that NaN is caught along with zero and negative sizes.
  if (!(image_width > 0) || !(image_height > 0) || !std::isfinite(image_width) || !std::isfinite(image_height))
    return {0, 0, box_width, box_height};
  // The smaller ratio keeps both sides inside, and small images are enlarged too. 200 × 100 in a
  // 100 × 100 box scales by 0.5 to 100 × 50, placed at y 25.
  const double scale = std::min(box_width / image_width, box_height / image_height);
  const double w = image_width * scale, h = image_height * scale;
  return {(box_width - w) / 2.0, (box_height - h) / 2.0, w, h};
}

// Both x bounds are inclusive; y has no lower bound, so a negative y passes.
bool in_preview_zone(double mx, double my) { return mx >= 66 && mx <= 101 && my <= 36; }

double card_x(int page_index) { return strip_lead + card_pitch * page_index; }

double hover_card_x(double strip_scroll, int page_index) {
  return strip_scroll + (card_x(page_index) + hover_anchor);
}

// Both comparisons are strict: in a window 1000 wide the anchor must lie above 0 and below 664. A
// negative page means none is hovered.
bool hover_card_shown(int hovered_page, double hover_x, double window_width) {
  return hovered_page >= 0 && hover_x > 0 && window_width - hover_card_room > hover_x;
}

Point card_drag_position(double mx, double my, int page_index, double strip_scroll) {
  return {mx + (card_x(page_index) + strip_scroll), 56.0 + my};
}

// The 168 is the lead of 24 plus one more pitch of 144 for the tile at card_x(rows). Ten rows give
// 1608.
double strip_content_width(int rows) { return 144.0 * std::max(rows, 0) + 168.0; }

// The strip's viewport is the region less 336. A region of 1336 with ten rows gives 1000 - 1608 =
// -608; content that fits gives 0, so nothing scrolls.
double strip_scroll_minimum(double region_width, int rows) {
  return std::min(0.0, (region_width - 336.0) - strip_content_width(rows));
}

float wheel_scroll(float strip_scroll, double dy, double region_width, int rows) {
  double s = static_cast<double>(strip_scroll) + 2.5 * dy;
  // A NaN delta would poison the offset for good; keep the old value.
  if (!std::isfinite(s)) return strip_scroll;
  // The lower limit is never above 0, so the two clamps cannot conflict. From -100, a dy of -240
  // asks for -700 and stops at a limit of -608.
  s = std::max(s, strip_scroll_minimum(region_width, rows));
  return static_cast<float>(std::min(s, 0.0));
}

// True while content remains past the right edge. The tolerance of 1 keeps rounding in the float
// offset from showing the fade at the very end.
bool strip_fade_shown(double strip_scroll, int rows, double region_width) {
  return strip_scroll + strip_content_width(rows) > (region_width - 336.0) + 1.0;
}

namespace {
constexpr double caption_overhang = 21.0;  // a caption may stick out this far on each side of the frame
constexpr double card_width = 120.0;
}  // namespace

double strip_scroll_revealing(double strip_scroll, double view_width, int index) {
  const double left = strip_lead + card_pitch * std::max(index, 0);
  const double right = left + card_width;
  double s = strip_scroll;
  // A card cut off on either side is moved to 24 inside that edge. Card 2 spans 312 to 432: an
  // offset of -400 becomes -288, while offset 0 in a view of 400 becomes -56.
  if (left + s < 0) s = -left + strip_lead;
  else if (right + s > view_width) s = view_width - right - strip_lead;
  return std::min(s, 0.0);
}

bool page_on_slide(std::span<const int> use_counts, int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= use_counts.size()) return false;
  return use_counts[static_cast<std::size_t>(index)] > 0;
}

int first_page_on_slide(std::span<const int> use_counts) {
  // Any page counts: a slide of late pages names its first one.
  for (std::size_t i = 0; i < use_counts.size(); ++i)
    if (use_counts[i] > 0) return static_cast<int>(i);
  return -1;
}

PageTitle current_page_title(bool row_exists, bool title_empty, int slide_page_count) {
  // The note follows the count the header shows, so the two never disagree.
  if (slide_page_count <= 0) return PageTitle::note;
  return row_exists && !title_empty ? PageTitle::title : PageTitle::none;
}


// At least 1, so segment_width never divides by zero.
int segment_count(int slide_count) { return std::max(slide_count, 1); }

double segment_width(int slide_count) {
  const double n = segment_count(slide_count);
  // The segments and the gaps of 3 between them fill 268 exactly: 10 slides give 24.1 each. At 90
  // slides the width is still just positive, and at 91 it turns negative, which is where
  // segments_made drops to 0.
  return (268.0 - 3.0 * (n - 1.0)) / n;
}

int segments_made(int slide_count) { return segment_width(slide_count) > 0 ? segment_count(slide_count) : 0; }

double segment_x(int index, int slide_count) { return index * (segment_width(slide_count) + 3.0); }

SegmentState segment_state(int index, int current_slide, int current_page_count) {
  // The current slide reads as done while it has no pages.
  if (index == current_slide) return current_page_count > 0 ? SegmentState::current : SegmentState::done;
  return index < current_slide ? SegmentState::done : SegmentState::ahead;
}

QString chip_text(const QString& label, int page_index) {
  if (!label.isEmpty()) return label;
  return QStringLiteral("T") + QString::number(static_cast<long long>(page_index) + 1);
}

QString more_pages_text(int current_page_count) {
  return QStringLiteral("+") + QString::number(static_cast<long long>(current_page_count) - 1);
}

QString slide_number_text(int current_slide) {
  const long long n = static_cast<long long>(current_slide) + 1;
  // The index is zero-based, so the padding test is < 9 here but <= 9 for the counts below: index
  // 8 gives "09" and index 9 gives "10".
  return current_slide < 9 ? QStringLiteral("0") + QString::number(n) : QString::number(n);
}

QString slide_count_text(int slide_count) {
  return QStringLiteral("/ ") + (slide_count <= 9 ? QStringLiteral("0") : QString()) +
         QString::number(slide_count);
}

QString slide_pages_text(int page_count) {
  return (page_count <= 9 ? QStringLiteral("0") : QString()) + QString::number(page_count);
}

bool language_choice_changes(int row, int ui_language) { return row != ui_language; }

}  // namespace qm::topbar
