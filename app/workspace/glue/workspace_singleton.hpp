#pragma once
// The editor workspace's rules as seen from the markup: one stateless
// singleton whose methods forward to qm/workspace/rules.hpp. Rectangles travel
// as the markup's rect values, records as maps.

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace qm::workspace {

class WorkspaceSingleton : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(WorkspaceRules)
  QML_SINGLETON
  Q_PROPERTY(double ruler_room READ ruler_room CONSTANT)
  Q_PROPERTY(int max_ruler_ticks READ max_ruler_ticks CONSTANT)

public:
  using QObject::QObject;

  double ruler_room() const;
  int max_ruler_ticks() const;

  // ---- slide on the desk
  Q_INVOKABLE double output_aspect(int output_width, int output_height) const;
  Q_INVOKABLE double text_px(double font_size, double canvas_width) const;
  Q_INVOKABLE double stroke_px(double width, double canvas_width) const;
  Q_INVOKABLE QRectF slide_view(double desk_width, double desk_height, int output_width, int output_height,
                                bool presenting) const;
  // dot_free_left/top/right/bottom, room_below_slide.
  Q_INVOKABLE QVariantMap desk_frame(double desk_height, const QRectF& view) const;
  // The four band rows (top, bottom, left, right) as rects; a new list each call.
  Q_INVOKABLE QVariantList dot_bands(double desk_width, double desk_height, const QRectF& view) const;
  Q_INVOKABLE QRectF content_box(const QRectF& view, double zoom, double pan_percent) const;

  // ---- badge and read-out
  Q_INVOKABLE bool size_badge_below(bool presenting, int selected_page, const QString& tool, int live_page_id,
                                    const QRectF& frame, const QRectF& view, double room_below_slide) const;
  Q_INVOKABLE bool zoom_readout_shown(bool presenting, double desk_height, const QRectF& view, bool badge_below,
                                      double frame_x, double frame_width) const;
  Q_INVOKABLE int frame_output_px(int output_width, double frame_length, double view_width) const;
  Q_INVOKABLE QString size_badge_text(int px_width, int px_height) const;
  Q_INVOKABLE double size_badge_x(const QRectF& view, double frame_x, double frame_width, double pill_width) const;
  Q_INVOKABLE double size_badge_y(const QRectF& view) const;
  Q_INVOKABLE QString zoom_text(double view_width, int output_width) const;
  Q_INVOKABLE QPointF zoom_readout_position(const QRectF& view, double row_width) const;

  // ---- slide-change transition and presenting controls
  Q_INVOKABLE double transition_progress(int clock, int change_time) const;
  // a_/b_ + in_front, progress, scale, x, opacity, visible, opaque_backdrop.
  Q_INVOKABLE QVariantMap layer_poses(double progress, int change_count, int direction, const QString& transition,
                                      double content_width) const;
  Q_INVOKABLE bool layer_a_in_front(int change_count) const;
  Q_INVOKABLE bool end_guard_running(int clock, int change_time) const;
  Q_INVOKABLE int end_guard_tick(int clock, int change_time) const;
  Q_INVOKABLE bool controls_hide_timer_running(bool presenting, bool controls_visible) const;
  // hovered, idle_ticks, visible after one tick, a pointer move or a hover change.
  Q_INVOKABLE QVariantMap controls_hide_tick(bool hovered, int idle_ticks, bool visible) const;
  Q_INVOKABLE QVariantMap controls_woken(bool hovered, int idle_ticks, bool visible) const;
  Q_INVOKABLE QVariantMap controls_hover_changed(bool hovered, int idle_ticks, bool visible, bool now_hovered) const;
  Q_INVOKABLE bool controls_shown(bool presenting, bool visible, bool cursor_visible, int idle_ticks) const;

  // ---- the presenting bar
  Q_INVOKABLE int bar_page_index(int page_rows, int first_row_page) const;
  Q_INVOKABLE bool bar_has_page_label(int page_index, int pdf_page_rows) const;
  Q_INVOKABLE double bar_label_row_width(double chip_width, double title_width) const;
  Q_INVOKABLE double bar_label_group_width(bool has_label, double label_row_width) const;
  Q_INVOKABLE double bar_width(bool has_label, double label_row_width) const;
  // The seven cells' x, left to right.
  Q_INVOKABLE QVariantList bar_cells(bool has_label, double label_row_width) const;
  Q_INVOKABLE double bar_x(double workspace_width, double bar_width) const;
  Q_INVOKABLE double bar_y(double workspace_height, bool shown) const;
  Q_INVOKABLE double bar_progress_width(int current_slide, int slide_count) const;
  // The page's own label when it has 1 to 8 grapheme clusters, else `page_template` ("TRANG PDF {}") with the number.
  Q_INVOKABLE QString bar_chip_text(const QString& page_template, const QString& label, int page_index) const;
  // "01 / 03"
  Q_INVOKABLE QString bar_counter_text(int current_slide, int slide_count) const;

  // ---- rulers
  Q_INVOKABLE int ruler_major_step(int output_width) const;
  Q_INVOKABLE int ruler_minor_step(int output_width) const;
  Q_INVOKABLE int ruler_tick_count(int output_size, int output_width) const;
  // Values of the major cells among the ruler's cells, in order.
  Q_INVOKABLE QVariantList ruler_major_values(int output_size, int output_width) const;
  Q_INVOKABLE bool ruler_end_label_shown(int output_size, int output_width) const;
  Q_INVOKABLE bool ruler_marker_shown(int selected_page, const QString& tool, double frame_extent,
                                      int live_page_id) const;
  Q_INVOKABLE double ruler_tick_pos(int value, int output_size, double view_length) const;
  Q_INVOKABLE bool ruler_label_hits_marker(bool marker_shown, double x, double frame_start, double frame_extent,
                                           double view_length) const;
  Q_INVOKABLE bool ruler_label_shown(int value, int output_size, int output_width, double view_length,
                                     bool end_label_shown, bool vertical, bool marker_shown, double frame_start,
                                     double frame_extent) const;
  Q_INVOKABLE double marker_band_length(double view_length, double frame_start, double frame_extent) const;
  Q_INVOKABLE QString marker_start_text(int output_size, double frame_start, double view_length) const;
  Q_INVOKABLE QString marker_end_text(int output_size, double frame_start, double frame_extent,
                                      double view_length) const;
  Q_INVOKABLE bool marker_end_badge_shown(double frame_extent) const;

  // ---- placed page frame; `row` is a page row (a map or the delegate's model object)
  // x, y, width, height, page_full_width, page_full_height, image_x, image_y, cropped.
  Q_INVOKABLE QVariantMap frame_box(double canvas_width, double canvas_height, const QVariant& row) const;
  // What the view of `row` publishes: key (empty: nothing), x, y, width, height, cropped, page.
  Q_INVOKABLE QVariantMap frame_publication(int selected_page, bool presenting, bool in_front, double canvas_width,
                                            double canvas_height, const QVariant& row) const;
  // The page image's drawn size (the row's `image`), `scale` physical pixels per layer unit.
  Q_INVOKABLE QSizeF page_image_size(bool presenting, double full_width, double full_height, const QVariant& image,
                                     double scale) const;

  // ---- placed-page pointer router; `area` 0..8 in stacking order (body, corners br/tl/tr/bl, edges r/l/t/b)
  Q_INVOKABLE QRectF router_area_rect(int area, double frame_width, double frame_height) const;
  Q_INVOKABLE int router_press_gesture(int area, const QString& edit_mode) const;
  // The calls of one drag step: crop, crop_code, crop_dx, crop_dy; size, size_with_aspect, size_w,
  // size_aspect; move, move_x, move_y. `press` holds FrameDragState's press_x/_y and page_start_*.
  Q_INVOKABLE QVariantMap router_drag_step(int area, int gesture, bool shift, const QVariant& row,
                                           const QVariant& press, double slide_width, double slide_height,
                                           double px, double py) const;
  Q_INVOKABLE QString router_press_line(int id, const QString& mode, int gesture, double mx, double my,
                                        double pw, double ph, const QVariant& row) const;
  Q_INVOKABLE bool router_area_shows_handle(int area, const QString& edit_mode) const;
  // The area (1..8) whose handle on the selected frame takes a press at (x, y), frame-relative, ahead of
  // other pages and marks; -1 leaves the press to what lies under it.
  Q_INVOKABLE int selected_handle_press(double frame_width, double frame_height, const QString& edit_mode,
                                        double x, double y, bool covered) const;

  // ---- mark badges
  Q_INVOKABLE QString badge_text(int index) const;
  Q_INVOKABLE double badge_place(double box_percent, double slide_length, double size) const;

  // ---- the selected frame's size chip and corner marks
  Q_INVOKABLE QString frame_chip_text(int output_width, const QVariant& row) const;
  Q_INVOKABLE bool frame_chip_shown(bool selected, bool select_tool, int live_page_id, double slide_height,
                                    double frame_y, double frame_height, double room_below_slide) const;
  Q_INVOKABLE double frame_chip_y(double slide_height, double frame_y, double frame_height) const;
  Q_INVOKABLE double corner_inset(double fraction, double length) const;

  // ---- marks and pointer areas
  Q_INVOKABLE QRectF mark_box(double canvas_width, double canvas_height, double x, double y, double w,
                              double h) const;
  Q_INVOKABLE double mark_pointer_percent(double row_start, double pointer, double canvas_size) const;
  // Whether the mark hides the point (x, y) of its box; `row` is the mark's canvas row (kind, path,
  // fill, box_w_px, box_h_px).
  Q_INVOKABLE bool mark_covers(const QVariant& row, double box_width, double box_height, double x,
                               double y) const;
  Q_INVOKABLE int tool_gesture_index(const QString& tool) const;
  Q_INVOKABLE double slide_percent(double pointer, double view_size) const;
  Q_INVOKABLE int slide_target(int current, int step) const;
  Q_INVOKABLE QRectF laser_dot(double laser_x, double laser_y, const QRectF& view) const;
  Q_INVOKABLE QVariantList line_pair_rows() const;
  Q_INVOKABLE QRectF line_pair_box(double right, double bottom, double view_width, double view_height) const;

  // ---- the state card over an empty slide (workspace_card_singleton.cpp)
  // 0 opening, 1 password, 2 open failed, 3 no document, 4 empty slide.
  Q_INVOKABLE int state_class(const QString& status) const;
  Q_INVOKABLE bool failed_open(const QString& status) const;
  Q_INVOKABLE bool no_document(const QString& status) const;
  // state_class, or 5 for a file that does not exist.
  Q_INVOKABLE int hint_index(const QString& status) const;
  // safe_label, icon, hint, mode_switch, open_button, first_page.
  Q_INVOKABLE QVariantMap card_children(const QString& status, double view_height, int page_rows,
                                        double card_y) const;
  // content_width/_x/_y, card_x/_y/_width/_height, dash_count_x/_y, dash_step_x/_y, title_size.
  Q_INVOKABLE QVariantMap card_geometry(double view_width, double view_height, double content_height) const;
  Q_INVOKABLE double card_open_gap(double view_height) const;
  Q_INVOKABLE double card_first_page_gap(double view_height) const;
  Q_INVOKABLE double centred_x(double container, double width) const;
  Q_INVOKABLE double dash_offset(int index, double step) const;
  // x, y and the label's text with the pattern's two "{}" filled.
  Q_INVOKABLE QVariantMap safe_label(const QString& pattern, double view_width, double view_height, int output_width,
                                     int output_height) const;
  // The fan's three cards in drawing order: offset, page, rotation.
  Q_INVOKABLE QVariantList fan_cards() const;
  Q_INVOKABLE bool fan_card_shown(int page_rows, int page) const;
  Q_INVOKABLE int fan_card_row(int page_rows, int page) const;

  // A field of a row given as a map, a script object or a model object; `fallback` when absent.
  static QVariant row_field(const QVariant& row, const char* name, const QVariant& fallback = {});
};

}  // namespace qm::workspace
