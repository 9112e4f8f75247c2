/*
 * Lets the markup use the top bar and page strip rules by converting markup values into the plain
 * types that the functions in rules.hpp take, and converting their results back into numbers,
 * strings, points, rectangles or a map. Nothing is stored between calls, so an answer depends only
 * on the arguments and on the model or item passed in. Page use counts arrive either as a list,
 * which is copied whole, or as a model, which is read through its "value" role.
 * stack_children_by_x stands apart: it consults no rule and reorders live items.
 */
#include "top_bar_singleton.hpp"

#include "qm/topbar/rules.hpp"
#include "qm/ui/row_model.hpp"

#include <QDebug>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QQuickItem>

#include <algorithm>
#include <cmath>
#include <vector>

namespace qm::topbar {

namespace {
// Keeps one output entry per list entry, so page indexes still line up. A value that cannot be
// converted becomes 0, which the rules read as "not on the slide".
std::vector<int> ints(const QVariantList& list) {
  std::vector<int> out;
  out.reserve(static_cast<std::size_t>(list.size()));
  for (const QVariant& v : list) out.push_back(v.toInt());
  return out;
}
}  // namespace

// The topbar:: qualifier is needed here and in the other forwarding methods: inside the class the
// bare name finds the member first, so the method would call itself without end.
double TopBarSingleton::card_x(int page_index) const { return topbar::card_x(page_index); }
double TopBarSingleton::hover_card_x(double strip_scroll, int page_index) const {
  return topbar::hover_card_x(strip_scroll, page_index);
}
// hover_x is a window coordinate of the kind hover_card_x returns, with the strip offset already
// added in.
bool TopBarSingleton::hover_card_shown(int hovered_page, double hover_x, double window_width) const {
  return topbar::hover_card_shown(hovered_page, hover_x, window_width);
}
// The number is the enumerator's position in StatusKind, so reordering that enum changes what the
// markup receives.
int TopBarSingleton::status_kind(const QString& file_status) const {
  return static_cast<int>(topbar::status_kind(file_status));
}
QString TopBarSingleton::page_count_text(const QString& file_status, const QString& pattern, int page_count,
                                         const QString& page_size_label) const {
  return topbar::page_count_text(file_status, pattern, page_count, page_size_label);
}
bool TopBarSingleton::shows_file_stack(const QString& file_status, int page_count) const {
  return topbar::shows_file_stack(file_status, page_count);
}
double TopBarSingleton::status_text_width(double natural_width, double region_width, int mode) const {
  return topbar::status_text_width(natural_width, region_width, mode);
}
double TopBarSingleton::link_button_width(bool is_help, bool is_community) const {
  return topbar::link_button_width(is_help, is_community);
}
QString TopBarSingleton::link_button_label(bool is_help, bool is_community) const {
  return topbar::link_button_label(is_help, is_community);
}
QString TopBarSingleton::theme_icon_name(int mode) const { return topbar::theme_icon_name(mode); }
double TopBarSingleton::language_switch_width() const { return topbar::language_switch_width; }
double TopBarSingleton::theme_button_minimum() const { return topbar::theme_button_minimum; }
double TopBarSingleton::file_button_minimum() const { return topbar::file_button_minimum; }
QString TopBarSingleton::card_caption(const QString& title, const QString& label, int page_index) const {
  return topbar::card_caption(title, label, page_index);
}
QVariantMap TopBarSingleton::top_bar_layout(double width, double brand, double status_minimum,
                                            double status_preferred, double theme_preferred,
                                            double file_preferred) const {
  // The braces fill TopBarMeasures by position. All six fields are doubles, so a swapped pair
  // would still compile and silently give a wrong layout.
  const TopBarLayout l =
      topbar::top_bar_layout({width, brand, status_minimum, status_preferred, theme_preferred, file_preferred});
  // The keys are what the markup looks up by name, so renaming one here breaks its readers without
  // a compile error. Button positions are relative to the row: in the bar's coordinates the theme
  // button starts at row_x + theme_x.
  return {
      {QStringLiteral("brand_x"), l.brand.position},
      {QStringLiteral("divider_x"), l.divider.position},
      {QStringLiteral("status_x"), l.status.position},
      {QStringLiteral("status_width"), l.status.size},
      {QStringLiteral("spacer_x"), l.spacer.position},
      {QStringLiteral("spacer_width"), l.spacer.size},
      {QStringLiteral("row_x"), l.button_row.position},
      {QStringLiteral("row_width"), l.button_row.size},
      {QStringLiteral("feedback_x"), l.buttons[feedback_button].position},
      {QStringLiteral("community_x"), l.buttons[community_button].position},
      {QStringLiteral("help_x"), l.buttons[help_button].position},
      {QStringLiteral("language_x"), l.buttons[language_button].position},
      {QStringLiteral("theme_x"), l.buttons[theme_button].position},
      {QStringLiteral("theme_width"), l.buttons[theme_button].size},
      {QStringLiteral("file_x"), l.buttons[file_button].position},
      {QStringLiteral("file_width"), l.buttons[file_button].size},
  };
}
QString TopBarSingleton::fitted_card_caption(const QString& title, const QString& label, int page_index,
                                             const QString& family, int pixel_size, int weight) const {
  QFont font(family);
  // QFont rejects a pixel size of 0 or less, so such sizes are raised to 1.
  font.setPixelSize(std::max(1, pixel_size));
  font.setWeight(static_cast<QFont::Weight>(weight));
  const QFontMetricsF metrics(font);
  // Each candidate is measured in its controls::caps_text form, but the string returned is the
  // unconverted one. The fit therefore holds only if the caption is displayed with the same
  // conversion and the same font.
  return topbar::fitted_card_caption(title, label, page_index, [&metrics](const QString& text) {
    return metrics.horizontalAdvance(controls::caps_text(text));
  });
}
double TopBarSingleton::caption_box_width(double w) const { return topbar::caption_box_width(w); }
double TopBarSingleton::caption_box_x(double w) const { return topbar::caption_box_x(w); }
QRectF TopBarSingleton::fit_inside(const QVariant& image, double box_width, double box_height) const {
  // Anything but a QImage becomes a null image of size 0 × 0, for which the rule returns the whole
  // box.
  const QImage img = image.metaType() == QMetaType::fromType<QImage>() ? image.value<QImage>() : QImage();
  const Box b = topbar::fit_inside(img.width(), img.height(), box_width, box_height);
  return {b.x, b.y, b.width, b.height};
}
bool TopBarSingleton::in_preview_zone(double mx, double my) const { return topbar::in_preview_zone(mx, my); }
QPointF TopBarSingleton::card_drag_position(double mx, double my, int page_index, double strip_scroll) const {
  const Point p = topbar::card_drag_position(mx, my, page_index, strip_scroll);
  return {p.x, p.y};
}
double TopBarSingleton::strip_content_width(int rows) const { return topbar::strip_content_width(rows); }
// The rule works on a float offset, so the value is narrowed on the way in and the result widened
// again on return.
double TopBarSingleton::wheel_scroll(double strip_scroll, double dy, double region_width, int rows) const {
  return topbar::wheel_scroll(static_cast<float>(strip_scroll), dy, region_width, rows);
}
bool TopBarSingleton::strip_fade_shown(double strip_scroll, int rows, double region_width) const {
  return topbar::strip_fade_shown(strip_scroll, rows, region_width);
}
// Converts the whole list to test one entry; page_on_slide_in reads just the one row.
bool TopBarSingleton::page_on_slide(const QVariantList& use_counts, int index) const {
  return topbar::page_on_slide(ints(use_counts), index);
}
int TopBarSingleton::first_page_on_slide(const QVariantList& use_counts) const {
  return topbar::first_page_on_slide(ints(use_counts));
}
namespace {
// Value of row `index` of a plain-value model, 0 when there is none.
int model_int(const QAbstractItemModel& model, int index) {
  if (index < 0 || index >= model.rowCount()) return 0;
  // The role is found by its name "value"; a model without that name is read at Qt::UserRole + 1
  // instead.
  return model.data(model.index(index, 0), model.roleNames().key("value", Qt::UserRole + 1)).toInt();
}
}  // namespace

// A null model, an index outside the rows and a count of 0 all give false.
bool TopBarSingleton::page_on_slide_in(QAbstractItemModel* use_counts, int index) const {
  return use_counts && model_int(*use_counts, index) > 0;
}
int TopBarSingleton::first_page_on_slide_in(QAbstractItemModel* use_counts) const {
  if (!use_counts) return -1;
  // Our own model is read cell by cell, without a variant made per row: a
  // slide of late pages in a long document reads many rows.
  if (const auto* rows = qobject_cast<const ui::RowModel*>(use_counts)) {
    // Resolved once before the loop, so that the name is not looked up again for each row.
    const int field = rows->field_index("value");
    for (int i = 0, n = rows->count(); i < n; ++i)
      if (rows->at(i, field).toInt() > 0) return i;
    return -1;
  }
  // Also resolved ahead of the loop: roleNames() returns a hash by value and key() searches it
  // linearly, which would be costly per row.
  const int role = use_counts->roleNames().key("value", Qt::UserRole + 1);
  for (int i = 0, n = use_counts->rowCount(); i < n; ++i)
    if (use_counts->data(use_counts->index(i, 0), role).toInt() > 0) return i;
  return -1;
}
double TopBarSingleton::strip_scroll_revealing(double strip_scroll, double view_width, int index) const {
  return topbar::strip_scroll_revealing(strip_scroll, view_width, index);
}
void TopBarSingleton::stack_children_by_x(QObject* parent) const {
  // The cast gives null for a null parent and for an object that is not a visual item; both leave
  // everything as it is.
  auto* item = qobject_cast<QQuickItem*>(parent);
  if (!item) return;
  QList<QQuickItem*> children = item->childItems();
  // A stable sort keeps children with equal x in their present order, so repeated calls do not
  // shuffle them.
  std::stable_sort(children.begin(), children.end(), [](QQuickItem* a, QQuickItem* b) { return a->x() < b->x(); });
  // Each child goes directly after its left neighbour, so one pass settles the whole order:
  // children at x 168, 24 and 312 end up as 24, 168, 312. childItems() returned a separate list,
  // so restacking does not disturb the loop.
  for (qsizetype i = 1; i < children.size(); ++i) children[i]->stackAfter(children[i - 1]);
}
int TopBarSingleton::current_slide_page_count(QAbstractItemModel* counts, int current_slide, int fallback) const {
  const int n = counts ? counts->rowCount() : 0;
  // With no model or no such row, an empty list is passed and the answer is left to the rule and
  // `fallback`.
  if (current_slide < 0 || current_slide >= n) return topbar::current_slide_page_count({}, current_slide, fallback);
  // The rule takes a list indexed by slide, so the one count read is put at the current slide's
  // position and the earlier entries stay 0. Slide index 2 with 5 pages gives {0, 0, 5}.
  std::vector<int> head(static_cast<std::size_t>(current_slide) + 1, 0);
  head.back() = model_int(*counts, current_slide);
  return topbar::current_slide_page_count(head, current_slide, fallback);
}
int TopBarSingleton::segment_count(int slide_count) const { return topbar::segment_count(slide_count); }
double TopBarSingleton::segment_width(int slide_count) const { return topbar::segment_width(slide_count); }
int TopBarSingleton::segments_made(int slide_count) const { return topbar::segments_made(slide_count); }
double TopBarSingleton::segment_x(int index, int slide_count) const { return topbar::segment_x(index, slide_count); }
// As with status_kind, the number follows the order of the enumerators in SegmentState.
int TopBarSingleton::segment_state(int index, int current_slide, int current_page_count) const {
  return static_cast<int>(topbar::segment_state(index, current_slide, current_page_count));
}
int TopBarSingleton::current_page_title(bool row_exists, const QString& title, int slide_page_count) const {
  // Each enumerator is mapped to its number by hand, so the markup's values survive a reordering
  // of PageTitle.
  switch (topbar::current_page_title(row_exists, title.isEmpty(), slide_page_count)) {
  case topbar::PageTitle::none: return 0;
  case topbar::PageTitle::title: return 1;
  case topbar::PageTitle::note: return 2;
  }
  return 0;
}
QString TopBarSingleton::chip_text(const QString& label, int page_index) const {
  return topbar::chip_text(label, page_index);
}
QString TopBarSingleton::more_pages_text(int n) const { return topbar::more_pages_text(n); }
// Takes a zero-based slide index, whereas slide_count_text and slide_pages_text take counts: index
// 0 reads "01".
QString TopBarSingleton::slide_number_text(int c) const { return topbar::slide_number_text(c); }
QString TopBarSingleton::slide_count_text(int k) const { return topbar::slide_count_text(k); }
QString TopBarSingleton::slide_pages_text(int p) const { return topbar::slide_pages_text(p); }
// Both arguments are compared as plain numbers, so the rows must be numbered the same way as the
// languages.
bool TopBarSingleton::language_choice_changes(int row, int ui_language) const {
  return topbar::language_choice_changes(row, ui_language);
}

}  // namespace qm::topbar
