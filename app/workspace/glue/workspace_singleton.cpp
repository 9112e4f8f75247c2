/*
 * Carries calls from the QML markup to the workspace rules and turns the answers into values the
 * markup can read. On the way in, doubles are narrowed to float and Qt strings become std::string;
 * on the way out, the rules' records are unpacked into Qt rectangles, maps and lists. Page rows,
 * mark rows and drag records are read through row_field, so the methods below it need not care
 * which kind of object the markup handed over. No method keeps anything between calls, so a
 * running state such as that of the presenting controls has to be stored by the markup and passed
 * in again. A few methods add steps of their own: the chip text, the major ruler values, the ruler
 * label test and the frame publication.
 */
#include "workspace_singleton.hpp"

#include "qm/workspace/canvas.hpp"
#include "qm/workspace/mark_press.hpp"
#include "qm/workspace/router.hpp"
#include "qm/workspace/rules.hpp"

#include <QImage>
#include <QJSValue>
#include <QTextBoundaryFinder>

namespace qm::workspace {

namespace {
// The explicit cast is needed because the brace initialisers below reject an implicit narrowing
// from double to float. Precision is lost here: 0.1 comes back to the markup as about
// 0.1000000015, so results should not be compared for exact equality with the doubles that went
// in.
float f(double v) { return static_cast<float>(v); }
Rect rect_of(const QRectF& r) { return {f(r.x()), f(r.y()), f(r.width()), f(r.height())}; }
QRectF qrect(const Rect& r) { return {r.x, r.y, r.width, r.height}; }
// Both this and tool_of convert through UTF-8, so text outside ASCII survives the trip in either
// direction.
QString text(const std::string& s) { return QString::fromStdString(s); }
std::string tool_of(const QString& tool) { return tool.toStdString(); }
// The keys match the parameter names of the controls_ methods, so the markup can store the three
// values and hand them to the next call.
QVariantMap controls_map(const ControlsState& s) {
  return {{QStringLiteral("hovered"), s.hovered},
          {QStringLiteral("idle_ticks"), s.idle_ticks},
          {QStringLiteral("visible"), s.visible}};
}
// The fallback applies twice: row_field returns it when the field is absent, and the conversion
// check returns it when the field is there but is not a number. With a fallback of 1, a missing
// field and the text "abc" both give 1, while a stored 0 stays 0.
float field_f(const QVariant& row, const char* name, double fallback = 0) {
  bool ok = false;
  const double v = WorkspaceSingleton::row_field(row, name, fallback).toDouble(&ok);
  return ok ? f(v) : f(fallback);
}
// The row's flat fields are placed by position, so their order must follow the members of
// PageRowBox, with the crop margins as left, right, top, bottom. Absent positions, width and
// margins read as 0, but aspect reads as 1 because a ratio of 0 would describe no usable shape.
PageRowBox page_box(const QVariant& row) {
  return {field_f(row, "x"),
          field_f(row, "y"),
          field_f(row, "w"),
          field_f(row, "aspect", 1),
          {field_f(row, "crop_left"), field_f(row, "crop_right"), field_f(row, "crop_top"),
           field_f(row, "crop_bottom")}};
}
}  // namespace

// Tries three kinds of row in turn: a script object, anything that converts to a map, and a
// QObject with properties. A row of no such kind, or an empty variant, leaves value invalid and so
// gives the fallback.
QVariant WorkspaceSingleton::row_field(const QVariant& row, const char* name, const QVariant& fallback) {
  QVariant value;
  // The exact type check is what makes the cast of constData below valid. It reads the QJSValue in
  // place instead of turning the whole script object into a map to fetch one field.
  if (row.metaType() == QMetaType::fromType<QJSValue>()) {
    // One look-up: a missing field reads as undefined, which has no value either.
    const QJSValue field = static_cast<const QJSValue*>(row.constData())->property(QLatin1String(name));
    if (!field.isUndefined()) value = field.toVariant();
  } else if (row.canConvert<QVariantMap>() && row.metaType() != QMetaType::fromType<QObject*>()) {
    // A key that is not in the map gives an invalid variant, which ends in the fallback. QObject
    // pointers are kept out of this branch so that their fields are read as properties below.
    value = row.toMap().value(QLatin1String(name));
  } else if (QObject* object = row.value<QObject*>()) {
    // A null pointer does not enter this branch, and an unknown property name gives an invalid
    // variant, so both end in the fallback.
    value = object->property(name);
  }
  // The test is for validity, not for truth: a stored 0, false or empty string is a real value and
  // is returned as it is.
  return value.isValid() ? value : fallback;
}

// The workspace:: qualifier matters here and in the other methods that share a name with a rule.
// Inside the class the plain name finds the member first, so without the qualifier the code would
// call itself or fail to compile.
double WorkspaceSingleton::ruler_room() const { return workspace::ruler_room; }
int WorkspaceSingleton::max_ruler_ticks() const { return workspace::max_ruler_ticks; }

double WorkspaceSingleton::text_px(double font_size, double canvas_width) const {
  return workspace::text_px(font_size, canvas_width);
}
double WorkspaceSingleton::stroke_px(double width, double canvas_width) const {
  return workspace::stroke_px(width, canvas_width);
}

// Only the aspect is taken from the fit, so the desk is passed as 0 by 0 and the view is thrown
// away. This holds as long as fit_slide derives output_aspect from the output size alone.
double WorkspaceSingleton::output_aspect(int output_width, int output_height) const {
  return fit_slide(0, 0, output_width, output_height, false).output_aspect;
}

QRectF WorkspaceSingleton::slide_view(double desk_width, double desk_height, int output_width, int output_height,
                                      bool presenting) const {
  return qrect(fit_slide(f(desk_width), f(desk_height), output_width, output_height, presenting).view);
}

QVariantMap WorkspaceSingleton::desk_frame(double desk_height, const QRectF& view) const {
  const DeskFrame d = workspace::desk_frame(f(desk_height), rect_of(view));
  return {{QStringLiteral("dot_free_left"), d.dot_free_left},
          {QStringLiteral("dot_free_top"), d.dot_free_top},
          {QStringLiteral("dot_free_right"), d.dot_free_right},
          {QStringLiteral("dot_free_bottom"), d.dot_free_bottom},
          {QStringLiteral("room_below_slide"), d.room_below_slide}};
}

// Works out the desk frame again from desk_height and view instead of taking the map that
// desk_frame returned. The bands agree with that map only if both calls get the same height and
// view.
QVariantList WorkspaceSingleton::dot_bands(double desk_width, double desk_height, const QRectF& view) const {
  const DeskFrame d = workspace::desk_frame(f(desk_height), rect_of(view));
  QVariantList rows;
  for (const Rect& band : workspace::dot_bands(f(desk_width), f(desk_height), d)) rows.append(qrect(band));
  return rows;
}

QRectF WorkspaceSingleton::content_box(const QRectF& view, double zoom, double pan_percent) const {
  return qrect(workspace::content_box(rect_of(view), f(zoom), f(pan_percent)));
}

bool WorkspaceSingleton::size_badge_below(bool presenting, int selected_page, const QString& tool, int live_page_id,
                                          const QRectF& frame, const QRectF& view, double room_below_slide) const {
  // The converted text is kept in a named local so that it outlives the inputs record built from
  // it, whether that record copies the text or only refers to it.
  const std::string t = tool_of(tool);
  const SelectionInputs in{presenting, selected_page, t, live_page_id,
                           f(frame.x()), f(frame.y()), f(frame.width()), f(frame.height())};
  return workspace::size_badge_below(in, rect_of(view), f(room_below_slide));
}

// The badge's place is taken as given and not worked out here, so the caller needs the answer of
// size_badge_below first and should pass the same view to both.
bool WorkspaceSingleton::zoom_readout_shown(bool presenting, double desk_height, const QRectF& view,
                                            bool badge_below, double frame_x, double frame_width) const {
  return workspace::zoom_readout_shown(presenting, f(desk_height), rect_of(view), badge_below, f(frame_x),
                                       f(frame_width));
}

int WorkspaceSingleton::frame_output_px(int output_width, double frame_length, double view_width) const {
  return workspace::frame_output_px(output_width, f(frame_length), f(view_width));
}

QString WorkspaceSingleton::size_badge_text(int px_width, int px_height) const {
  return text(workspace::size_badge_text(px_width, px_height));
}

double WorkspaceSingleton::size_badge_x(const QRectF& view, double frame_x, double frame_width,
                                        double pill_width) const {
  return workspace::size_badge_x(rect_of(view), f(frame_x), f(frame_width), f(pill_width));
}

double WorkspaceSingleton::size_badge_y(const QRectF& view) const { return workspace::size_badge_y(rect_of(view)); }

QString WorkspaceSingleton::zoom_text(double view_width, int output_width) const {
  return text(workspace::zoom_text(f(view_width), output_width));
}

QPointF WorkspaceSingleton::zoom_readout_position(const QRectF& view, double row_width) const {
  const Point p = workspace::zoom_readout_position(rect_of(view), f(row_width));
  return {p.x, p.y};
}

double WorkspaceSingleton::transition_progress(int clock, int change_time) const {
  return workspace::transition_progress(clock, change_time);
}

// Both layers travel in one flat map, told apart by a prefix on the key. The seven fields of each
// pose give fourteen entries, for example a_opacity and b_opacity.
QVariantMap WorkspaceSingleton::layer_poses(double progress, int change_count, int direction,
                                            const QString& transition, double content_width) const {
  const std::string kind = transition.toStdString();
  const LayerPair pair = workspace::layer_poses(f(progress), change_count, direction, kind, f(content_width));
  QVariantMap out;
  // Both layers are written by this one lambda, so a field added here appears for each of them and
  // the two sets of keys cannot drift apart.
  auto put = [&out](const QString& prefix, const LayerPose& p) {
    out.insert(prefix + QStringLiteral("in_front"), p.in_front);
    out.insert(prefix + QStringLiteral("progress"), p.progress);
    out.insert(prefix + QStringLiteral("scale"), p.scale);
    out.insert(prefix + QStringLiteral("x"), p.x);
    out.insert(prefix + QStringLiteral("opacity"), p.opacity);
    out.insert(prefix + QStringLiteral("visible"), p.visible);
    out.insert(prefix + QStringLiteral("opaque_backdrop"), p.opaque_backdrop);
  };
  put(QStringLiteral("a_"), pair.a);
  put(QStringLiteral("b_"), pair.b);
  return out;
}

bool WorkspaceSingleton::layer_a_in_front(int change_count) const { return workspace::layer_a_in_front(change_count); }

bool WorkspaceSingleton::end_guard_running(int clock, int change_time) const {
  return workspace::end_guard_running(clock, change_time);
}

int WorkspaceSingleton::end_guard_tick(int clock, int change_time) const {
  return workspace::end_guard_tick(clock, change_time);
}

bool WorkspaceSingleton::controls_hide_timer_running(bool presenting, bool controls_visible) const {
  return workspace::controls_hide_timer_running(presenting, controls_visible);
}

// The braces fill ControlsState by position as hovered, idle_ticks, visible. Two of the three are
// bools, so swapping them would still compile and would quietly change the behaviour. The returned
// map is the new state and takes effect only if the caller stores it.
QVariantMap WorkspaceSingleton::controls_hide_tick(bool hovered, int idle_ticks, bool visible) const {
  return controls_map(workspace::controls_hide_tick({hovered, idle_ticks, visible}));
}

QVariantMap WorkspaceSingleton::controls_woken(bool hovered, int idle_ticks, bool visible) const {
  return controls_map(workspace::controls_woken({hovered, idle_ticks, visible}));
}

// The first three arguments describe the state before the change, and now_hovered is the new
// pointer state. Passing the new value as hovered as well would hide the change from the rule.
QVariantMap WorkspaceSingleton::controls_hover_changed(bool hovered, int idle_ticks, bool visible,
                                                       bool now_hovered) const {
  return controls_map(workspace::controls_hover_changed({hovered, idle_ticks, visible}, now_hovered));
}

// The parameters come in a different order from the members of ControlsState, so visible moves to
// the last place in the braces. The caller has no hover state to give here, and hovered is fixed
// to false.
bool WorkspaceSingleton::controls_shown(bool presenting, bool visible, bool cursor_visible, int idle_ticks) const {
  return workspace::controls_shown(presenting, {false, idle_ticks, visible}, cursor_visible);
}

int WorkspaceSingleton::bar_page_index(int page_rows, int first_row_page) const {
  return workspace::bar_page_index(page_rows, first_row_page);
}
bool WorkspaceSingleton::bar_has_page_label(int page_index, int pdf_page_rows) const {
  return workspace::bar_has_page_label(page_index, pdf_page_rows);
}
double WorkspaceSingleton::bar_label_row_width(double chip_width, double title_width) const {
  return workspace::bar_label_row_width(static_cast<float>(chip_width), static_cast<float>(title_width));
}
double WorkspaceSingleton::bar_label_group_width(bool has_label, double label_row_width) const {
  return workspace::bar_label_group_width(has_label, static_cast<float>(label_row_width));
}
double WorkspaceSingleton::bar_width(bool has_label, double label_row_width) const {
  return workspace::bar_width(has_label, static_cast<float>(label_row_width));
}
// Each position is widened to double so that the variants in the list hold the same number type as
// the other lengths returned to the markup.
QVariantList WorkspaceSingleton::bar_cells(bool has_label, double label_row_width) const {
  QVariantList out;
  for (float x : workspace::bar_cells(has_label, static_cast<float>(label_row_width)))
    out.append(static_cast<double>(x));
  return out;
}
double WorkspaceSingleton::bar_x(double workspace_width, double width) const {
  return workspace::bar_x(static_cast<float>(workspace_width), static_cast<float>(width));
}
double WorkspaceSingleton::bar_y(double workspace_height, bool shown) const {
  return workspace::bar_y(static_cast<float>(workspace_height), shown);
}
double WorkspaceSingleton::bar_progress_width(int current_slide, int slide_count) const {
  return workspace::bar_progress_width(current_slide, slide_count);
}
// Chooses between the page's own label and the numbered template by the label's length as a reader
// sees it, not by its count of QChars.
QString WorkspaceSingleton::bar_chip_text(const QString& page_template, const QString& label, int page_index) const {
  // Counts grapheme clusters by stepping from boundary to boundary until -1. For "ab" the finder
  // stops at 1 and 2, which gives 2; an "e" followed by a combining accent is two QChars but
  // counts once. An empty label stays at 0.
  int graphemes = 0;
  if (!label.isEmpty()) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, label);
    while (finder.toNextBoundary() != -1) ++graphemes;
  }
  if (workspace::bar_chip_shows_label(graphemes))
    return label;
  // A copy is needed because replace changes the string in place and the template is const. Each
  // "{}" in it is replaced, and a template without one comes back unchanged. This local also hides
  // the text helper, so the number has to be converted with fromStdString.
  QString text = page_template;
  return text.replace(QStringLiteral("{}"), QString::fromStdString(workspace::bar_page_number_text(page_index)));
}
QString WorkspaceSingleton::bar_counter_text(int current_slide, int slide_count) const {
  return QString::fromStdString(workspace::bar_counter_text(current_slide, slide_count));
}

int WorkspaceSingleton::ruler_major_step(int output_width) const { return workspace::ruler_major_step(output_width); }
int WorkspaceSingleton::ruler_minor_step(int output_width) const { return workspace::ruler_minor_step(output_width); }
int WorkspaceSingleton::ruler_tick_count(int output_size, int output_width) const {
  return workspace::ruler_tick_count(output_size, output_width);
}

// Walks the same cells the ruler draws and keeps the values that count as major. Cell i stands for
// minor step times i + 1, so the value 0 is not in the list: with a step of 50 and three cells,
// the values tested are 50, 100 and 150. A tick count of 0 gives an empty list.
QVariantList WorkspaceSingleton::ruler_major_values(int output_size, int output_width) const {
  const int n = workspace::ruler_tick_count(output_size, output_width);
  const int m = workspace::ruler_minor_step(output_width);
  QVariantList values;
  for (int i = 0; i < n; ++i) {
    // The product is formed in double because a large step times a large index could overflow int,
    // which is undefined behaviour.
    const int value = workspace::to_int(static_cast<double>(m) * (i + 1));
    if (workspace::ruler_tick_major(value, output_width)) values.append(value);
  }
  return values;
}

bool WorkspaceSingleton::ruler_end_label_shown(int output_size, int output_width) const {
  return workspace::ruler_end_label_shown(output_size, output_width);
}

bool WorkspaceSingleton::ruler_marker_shown(int selected_page, const QString& tool, double frame_extent,
                                            int live_page_id) const {
  return workspace::ruler_marker_shown(selected_page, tool_of(tool), f(frame_extent), live_page_id);
}

double WorkspaceSingleton::ruler_tick_pos(int value, int output_size, double view_length) const {
  return workspace::ruler_tick_pos(value, output_size, f(view_length));
}

bool WorkspaceSingleton::ruler_label_hits_marker(bool marker_shown, double x, double frame_start,
                                                 double frame_extent, double view_length) const {
  return workspace::ruler_label_hits_marker(marker_shown, f(x), f(frame_start), f(frame_extent), f(view_length));
}

// Joins three rules into one answer: where the tick lies, whether its label would run into the
// marker, and whether the value is major. The markup can then ask once per label without passing
// the results of the separate methods along.
bool WorkspaceSingleton::ruler_label_shown(int value, int output_size, int output_width, double view_length,
                                           bool end_label_shown, bool vertical, bool marker_shown,
                                           double frame_start, double frame_extent) const {
  const float pos = workspace::ruler_tick_pos(value, output_size, f(view_length));
  // The marker test gets a point 38 before the tick, while the label rule below gets the tick
  // position itself. A tick at 100 is therefore tested at 62. The same offset is used whether or
  // not the ruler is vertical.
  const bool hits = workspace::ruler_label_hits_marker(marker_shown, f(static_cast<double>(pos) - 38.0),
                                                       f(frame_start), f(frame_extent), f(view_length));
  return workspace::ruler_label_shown(workspace::ruler_tick_major(value, output_width), value, output_size, pos,
                                      f(view_length), end_label_shown, vertical, hits);
}

double WorkspaceSingleton::marker_band_length(double view_length, double frame_start, double frame_extent) const {
  return workspace::marker_band_length(f(view_length), f(frame_start), f(frame_extent));
}

// QString::number ignores the locale and adds no group separators, so 1920 reads "1920".
QString WorkspaceSingleton::marker_start_text(int output_size, double frame_start, double view_length) const {
  return QString::number(workspace::marker_start_value(output_size, f(frame_start), f(view_length)));
}

QString WorkspaceSingleton::marker_end_text(int output_size, double frame_start, double frame_extent,
                                            double view_length) const {
  return QString::number(workspace::marker_end_value(output_size, f(frame_start), f(frame_extent), f(view_length)));
}

bool WorkspaceSingleton::marker_end_badge_shown(double frame_extent) const {
  return workspace::marker_end_badge_shown(f(frame_extent));
}

QVariantMap WorkspaceSingleton::frame_box(double canvas_width, double canvas_height, const QVariant& row) const {
  // Read once and used twice, so the geometry and the cropped flag below describe the same state
  // of the row.
  const PageRowBox box = page_box(row);
  const FrameBox fb = workspace::frame_box(f(canvas_width), f(canvas_height), box);
  return {{QStringLiteral("x"), fb.x},
          {QStringLiteral("y"), fb.y},
          {QStringLiteral("width"), fb.width},
          {QStringLiteral("height"), fb.height},
          {QStringLiteral("page_full_width"), fb.page_full_width},
          {QStringLiteral("page_full_height"), fb.page_full_height},
          {QStringLiteral("image_x"), fb.image_x},
          {QStringLiteral("image_y"), fb.image_y},
          {QStringLiteral("cropped"), workspace::frame_cropped(box.crop)}};
}

// Decides from the id alone whether this view publishes at all, and reads the box and page only
// when it does. When there is nothing to publish, the map holds an empty key and no other entry,
// so the caller must check key before reading x, y or the rest.
QVariantMap WorkspaceSingleton::frame_publication(int selected_page, bool presenting, bool in_front,
                                                  double canvas_width, double canvas_height,
                                                  const QVariant& row) const {
  const QVariant id = row_field(row, "id");
  bool id_ok = false;
  const int id_value = id.toInt(&id_ok);
  // An absent id and one that is not a number both become nullopt, which keeps them distinct from
  // a real id of 0. An id stored as the text "7" is accepted as 7.
  const std::optional<int> row_id = id.isValid() && id_ok ? std::optional<int>(id_value) : std::nullopt;
  // Any other view reads no more of its row.
  if (!workspace::frame_published(selected_page, presenting, in_front, row_id))
    return {{QStringLiteral("key"), QString()}};
  // A row without a page field is passed as page -1, which cannot be confused with page 0.
  const workspace::FramePublication p =
      workspace::frame_publication(selected_page, presenting, in_front, f(canvas_width), f(canvas_height), row_id,
                                   page_box(row), row_field(row, "page", -1).toInt());
  // The rule can still decline after the first check by returning an empty key, and the answer
  // then has the same form as the early return above.
  if (p.key.empty()) return {{QStringLiteral("key"), QString()}};
  return {{QStringLiteral("key"), text(p.key)},          {QStringLiteral("x"), p.frame.x},
          {QStringLiteral("y"), p.frame.y},              {QStringLiteral("width"), p.frame.width},
          {QStringLiteral("height"), p.frame.height},    {QStringLiteral("cropped"), p.cropped},
          {QStringLiteral("page"), p.page}};
}

QSizeF WorkspaceSingleton::page_image_size(bool presenting, double full_width, double full_height,
                                           const QVariant& image, double scale) const {
  // A variant that does not hold exactly a QImage, such as an absent image, counts as 0 by 0
  // pixels, the same size a null QImage reports. Taking the image out of the variant shares its
  // pixels and does not copy them.
  const QSize pixels = image.metaType() == QMetaType::fromType<QImage>() ? image.value<QImage>().size() : QSize(0, 0);
  const ImageSize size =
      workspace::page_image_size(presenting, f(full_width), f(full_height), pixels.width(), pixels.height(), f(scale));
  return {size.width, size.height};
}

QRectF WorkspaceSingleton::mark_box(double canvas_width, double canvas_height, double x, double y, double w,
                                    double h) const {
  return qrect(workspace::mark_box(f(canvas_width), f(canvas_height), f(x), f(y), f(w), f(h)));
}

double WorkspaceSingleton::mark_pointer_percent(double row_start, double pointer, double canvas_size) const {
  return workspace::mark_pointer_percent(f(row_start), f(pointer), f(canvas_size));
}

int WorkspaceSingleton::tool_gesture_index(const QString& tool) const {
  return workspace::tool_gesture_index(tool_of(tool));
}

double WorkspaceSingleton::slide_percent(double pointer, double view_size) const {
  return workspace::slide_percent(f(pointer), f(view_size));
}

int WorkspaceSingleton::slide_target(int current, int step) const { return workspace::slide_target(current, step); }

QRectF WorkspaceSingleton::laser_dot(double laser_x, double laser_y, const QRectF& view) const {
  return qrect(workspace::laser_dot(f(laser_x), f(laser_y), rect_of(view)));
}

// Lists the four combinations of right and bottom, running through right first. Each row supplies
// the two numbers that line_pair_box takes as its first arguments.
QVariantList WorkspaceSingleton::line_pair_rows() const {
  QVariantList rows;
  // The first element must name its type: the bare braces after it take the pair type from there,
  // and the list would not compile without it.
  for (const auto& [right, bottom] : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 1}})
    rows.append(QVariantMap{{QStringLiteral("right"), right}, {QStringLiteral("bottom"), bottom}});
  return rows;
}

QRectF WorkspaceSingleton::line_pair_box(double right, double bottom, double view_width, double view_height) const {
  return qrect(workspace::line_pair_box(f(right), f(bottom), f(view_width), f(view_height)));
}

}  // namespace qm::workspace

namespace qm::workspace {

// The area arrives as a plain number and is turned into the rules' own type by router_area, here
// and in the other methods that take an area. The numbering listed in the header is therefore a
// contract with the markup.
QRectF WorkspaceSingleton::router_area_rect(int area, double frame_width, double frame_height) const {
  return qrect(workspace::router_area_rect(router_area(area), f(frame_width), f(frame_height)));
}

int WorkspaceSingleton::router_press_gesture(int area, const QString& edit_mode) const {
  return press_gesture(router_area(area), edit_mode.toStdString());
}

// Combines two records: row holds the page's box as it is now, and press holds the pointer and the
// box as they were when the drag began. The result changes nothing by itself; crop, size and move
// tell the caller which of the value groups to apply.
QVariantMap WorkspaceSingleton::router_drag_step(int area, int gesture, bool shift, const QVariant& row,
                                                 const QVariant& press, double slide_width, double slide_height,
                                                 double px, double py) const {
  const PageRowBox box = page_box(row);
  // Filled by position, with absent fields read as 0 and the starting aspect as 1, just as
  // page_box does for the row.
  const RouterPress p{field_f(press, "press_x"),          field_f(press, "press_y"),
                      field_f(press, "page_start_x"),     field_f(press, "page_start_y"),
                      field_f(press, "page_start_width"), field_f(press, "page_start_aspect", 1)};
  // Only position, width and aspect of the row are passed on; the crop margins that page_box also
  // read are left out.
  const RouterStep s = workspace::router_drag_step(router_area(area), gesture, shift,
                                                   {box.x, box.y, box.w, box.aspect}, p, f(slide_width),
                                                   f(slide_height), f(px), f(py));
  return {{QStringLiteral("crop"), s.crop},
          {QStringLiteral("crop_code"), s.crop_code},
          {QStringLiteral("crop_dx"), s.crop_dx},
          {QStringLiteral("crop_dy"), s.crop_dy},
          {QStringLiteral("size"), s.size},
          {QStringLiteral("size_with_aspect"), s.size_with_aspect},
          {QStringLiteral("size_w"), s.size_w},
          {QStringLiteral("size_aspect"), s.size_aspect},
          {QStringLiteral("move"), s.move},
          {QStringLiteral("move_x"), s.move_x},
          {QStringLiteral("move_y"), s.move_y}};
}

// Only the crop margins of the row go into the line; the page size comes from pw and ph, not from
// the row's own w and aspect.
QString WorkspaceSingleton::router_press_line(int id, const QString& mode, int gesture, double mx, double my,
                                              double pw, double ph, const QVariant& row) const {
  const std::string m = mode.toStdString();
  return text(workspace::router_press_line({id, m, gesture, f(mx), f(my), f(pw), f(ph), page_box(row).crop}));
}

bool WorkspaceSingleton::router_area_shows_handle(int area, const QString& edit_mode) const {
  return area_shows_handle(router_area(area), edit_mode.toStdString());
}

int WorkspaceSingleton::selected_handle_press(double frame_width, double frame_height, const QString& edit_mode,
                                              double x, double y, bool covered) const {
  return workspace::selected_handle_press(f(frame_width), f(frame_height), edit_mode.toStdString(), f(x), f(y),
                                          covered);
}

namespace {
// The row's strings live as long as the returned texts the ink points into.
struct InkTexts {
  std::string kind, path;
};
// Fills texts first and then builds the ink on top of it, so the caller must keep texts alive and
// must not refill it for another row while the ink is in use. The size stored in the row and the
// box size from the arguments are separate values, and both are passed on. An absent kind or path
// gives an empty string, and an absent fill gives false.
MarkInk mark_ink(const QVariant& row, InkTexts& texts, double box_width, double box_height) {
  texts.kind = WorkspaceSingleton::row_field(row, "kind").toString().toStdString();
  texts.path = WorkspaceSingleton::row_field(row, "path").toString().toStdString();
  return {texts.kind,
          texts.path,
          WorkspaceSingleton::row_field(row, "fill", false).toBool(),
          field_f(row, "box_w_px"),
          field_f(row, "box_h_px"),
          f(box_width),
          f(box_height)};
}
}  // namespace

bool WorkspaceSingleton::mark_covers(const QVariant& row, double box_width, double box_height, double x,
                                     double y) const {
  // Declared here and not inside mark_ink so that the strings last until the covering test has
  // returned.
  InkTexts texts;
  return workspace::mark_covers(mark_ink(row, texts, box_width, box_height), f(x), f(y));
}

}  // namespace qm::workspace

namespace qm::workspace {

QString WorkspaceSingleton::badge_text(int index) const { return text(workspace::badge_text(index)); }

double WorkspaceSingleton::badge_place(double box_percent, double slide_length, double size) const {
  return workspace::badge_place(f(box_percent), f(slide_length), f(size));
}

}  // namespace qm::workspace

namespace qm::workspace {

// Derives the pixel size from the output width and the row's width and aspect, then formats it
// with the same rule as size_badge_text, so chip and badge write a size alike. The row's position
// and crop play no part.
QString WorkspaceSingleton::frame_chip_text(int output_width, const QVariant& row) const {
  const PageRowBox box = page_box(row);
  const ChipSize c = workspace::frame_chip_size(output_width, box.w, box.aspect);
  return text(workspace::size_badge_text(c.width, c.height));
}

bool WorkspaceSingleton::frame_chip_shown(bool selected, bool select_tool, int live_page_id, double slide_height,
                                          double frame_y, double frame_height, double room_below_slide) const {
  return workspace::frame_chip_shown(selected, select_tool, live_page_id, f(slide_height), f(frame_y),
                                     f(frame_height), f(room_below_slide));
}

double WorkspaceSingleton::frame_chip_y(double slide_height, double frame_y, double frame_height) const {
  return workspace::frame_chip_y(f(slide_height), f(frame_y), f(frame_height));
}

double WorkspaceSingleton::corner_inset(double fraction, double length) const {
  return workspace::corner_inset(f(fraction), f(length));
}

}  // namespace qm::workspace
