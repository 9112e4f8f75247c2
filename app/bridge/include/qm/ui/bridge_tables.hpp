/*
 * Generates the members of the UI singletons from macro tables: a class passes one macro per kind
 * of row and the table applies it to each row, so AppBridge expands its property table again for
 * accessors, signals and storage, with an empty macro for the kinds that need nothing there. A
 * callback row becomes a signal and a handler slot in AppBridge, and a setter and an invoker in
 * AppWindow. Generated names share one class scope: a property called language would add a
 * set_language() beside the callback of that name and make calls ambiguous. Types such as QImage
 * must be known where a table is expanded.
 */
#pragma once
// The declaration tables of the UI singletons: every property and callback is
// listed here once, in declared order; the classes expand these tables into
// their Q_PROPERTY lines, signals, accessors, storage and handler slots.
//
// Property rows: P(C++ type, name, initial value); model rows: M(name, fields);
// W rows are models program code can point at another model object (a slide's
// own rows), initially the bridge's own empty model;
// R rows are read-only from outside and change through a function of the class.
// Callback rows: C(name, (parameters), (argument names)).
// Lengths and floats are doubles (QML's real).

#include <QColor>

namespace qm::ui {
// Takes the colour as 0xRRGGBB: 0xe5484d gives red 229, green 72 and blue 77. The masks keep each
// channel within 0 to 255, the range fromRgb needs for a valid colour, and drop the bits above the
// low 24, so an alpha byte put there has no effect and the result is opaque. The table rows call
// it with its full namespace because they are expanded wherever a class uses them. It is inline
// because several source files may include this header.
inline QColor rgb_color(unsigned rgb) { return QColor::fromRgb((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff); }
} // namespace qm::ui

// Fields of the row records of the list models (snake_case role names).
#define QM_CANVAS_PAGE_ROW_FIELDS \
    "image", "aspect", "crop_bottom", "crop_left", "crop_right", "crop_top", "id", "page", "ready", \
        "version", "w", "x", "y", "z"
// The order matters as well as the names: RowModel keeps its cells row after row in the order of
// its fields, so in a model built from these 27 names the "id" of row 2 is cell 2 * 27 + 9 = 63. A
// field added in the middle shifts the cells after it, and code that fills rows by position must
// change with it. Both mark models name this list, so a canvas layer can be pointed from one to
// the other and find the same roles. The list is bare, with commas: a macro that hands it on to
// another macro would have it split into many arguments.
#define QM_CANVAS_MARK_ROW_FIELDS \
    "kind", "path", "text", "arrows", "color", "dash", "fill_color", "font_size", "box_h", "id", \
        "opacity", "radius", "stroke_width", "box_h_px", "box_w_px", "box_w", "box_x", "box_y", "bold", \
        "fill", "selected", "h", "view_h", "view_w", "w", "x", "y"
// Seven fields, so cells for a model built from them must come in groups of seven: appending 17
// cells adds two rows and drops the last three. The model that uses this list is an M row, whose
// property is CONSTANT and has no change signal; bindings learn of new pages from the model's own
// row signals, so the rows are to be changed inside the model and the object stays the same for
// the bridge's life.
#define QM_PDF_PAGE_ROW_FIELDS "image", "code", "title", "page", "version", "thumbnail", "label"
// Models of plain values (float, int, string) have the single field "value".
#define QM_VALUE_FIELDS "value"

// AppBridge properties (110).
#define QM_APP_BRIDGE_PROPERTIES(P, M, R, W) \
    P(bool, about_open, false) \
    P(QString, app_version, QStringLiteral("0.1.1")) \
    P(QImage, backdrop_image, QImage()) \
    P(bool, can_undo, false) \
    P(bool, cursor_visible, true) \
    P(QString, dialog_kind, QString()) \
    P(QImage, cube_snapshot, QImage()) \
    P(bool, cube_snapshot_taken, false) \
    P(int, slide_page_count_fallback, 0) \
    W(page_rows_a, QM_CANVAS_PAGE_ROW_FIELDS) \
    P(bool, custom_resolution_open, false) \
    P(QVariantMap, stroke_preview, QVariantMap()) \
    P(bool, drawing_active, false) \
    P(bool, file_menu_open, false) \
    P(QString, file_status, QStringLiteral("no file")) \
    P(int, slide_change_time, -10000) \
    P(QString, fps_text, QString()) \
    P(int, zoom_percent, 100) \
    P(bool, help_menu_open, false) \
    P(QString, hex_color_text, QString()) \
    P(QString, hover_page_label, QString()) \
    P(int, hover_page, -1) \
    P(QString, hover_page_title, QString()) \
    P(double, ken_burns_pan, 0.0) \
    P(double, ken_burns_zoom, 1.0) \
    P(bool, ken_burns, false) \
    P(int, menu_focus_target, 0) \
    P(bool, focus_request, false) \
    P(int, ui_language, 1) \
    P(double, pointer_x_percent, 50.0) \
    P(double, pointer_y_percent, 50.0) \
    P(int, live_page_id, -1) \
    P(QVariantMap, live_page_row, QVariantMap()) \
    P(int, arrow_heads, 1) \
    P(bool, bold_text, true) \
    P(QColor, stroke_color, qm::ui::rgb_color(0xe5484d)) \
    P(int, dash_style, 0) \
    P(bool, fill_enabled, false) \
    P(QColor, fill_color, qm::ui::rgb_color(0xffb224)) \
    P(double, font_size, 18.0) \
    W(mark_rows_a, QM_CANVAS_MARK_ROW_FIELDS) \
    P(double, stroke_opacity, 1.0) \
    P(double, cloud_radius, 0.12) \
    P(double, stroke_width, 3.0) \
    P(bool, mark_dragging, false) \
    P(double, mark_drag_x, 0.0) \
    P(double, mark_drag_y, 0.0) \
    P(int, hover_mark, -1) \
    P(int, selected_mark, -1) \
    P(QString, selected_mark_kind, QString()) \
    M(page_aspects, QM_VALUE_FIELDS) \
    P(int, page_count, 0) \
    M(page_use_counts, QM_VALUE_FIELDS) \
    M(source_rows, QM_VALUE_FIELDS) \
    R(bool, presenting, false) \
    W(page_rows_b, QM_CANVAS_PAGE_ROW_FIELDS) \
    W(mark_rows_b, QM_CANVAS_MARK_ROW_FIELDS) \
    P(bool, keep_animating, true) \
    P(double, frame_tick, 0.0) \
    P(bool, style_panel_open, false) \
    P(QString, edit_text, QString()) \
    P(QString, tooltip_text, QString()) \
    P(double, tooltip_x, -1.0) \
    P(double, tooltip_y, 0.0) \
    P(bool, source_list_open, false) \
    P(bool, repaint_pulse, false) \
    P(int, output_height, 1080) \
    P(int, output_width, 1920) \
    P(int, selected_page, -1) \
    P(QString, page_edit_mode, QStringLiteral("scale")) \
    P(int, open_settings_popup, 0) \
    P(QString, page_size_label, QString()) \
    P(bool, shift_held, false) \
    P(bool, performance_mode, false) \
    P(int, slide_count, 1) \
    P(QString, status_text, QString()) \
    P(int, status_age_ticks, 0) \
    P(bool, export_running, false) \
    P(bool, export_stopping, false) \
    P(bool, export_stop_offered, false) \
    M(slide_page_counts, QM_VALUE_FIELDS) \
    M(slide_mark_counts, QM_VALUE_FIELDS) \
    P(int, slide_drag_index, -1) \
    P(int, slide_drop_slot, -1) \
    M(current_slide_pages, QM_VALUE_FIELDS) \
    P(int, slide_menu_index, -1) \
    P(double, slide_menu_x, 24.0) \
    P(int, slide_menu_row, -1) \
    P(bool, slide_strip_focused, false) \
    M(pdf_page_rows, QM_PDF_PAGE_ROW_FIELDS) \
    P(int, slide_anim_clock, 0) \
    P(QString, tool, QStringLiteral("select")) \
    P(QString, transition, QStringLiteral("slide")) \
    P(bool, theme_picker_open, false) \
    P(double, preview_view_height, 0.0) \
    P(double, preview_view_width, 0.0) \
    P(double, page_aspect, 1.414) \
    P(double, preview_page_width, 0.0) \
    P(QImage, preview_image, QImage()) \
    P(bool, page_preview_open, false) \
    P(int, preview_page, 0) \
    P(double, preview_pan_x, 0.0) \
    P(double, preview_pan_y, 0.0) \
    P(QImage, preview_region_image, QImage()) \
    P(double, preview_region_h, 1.0) \
    P(double, preview_region_w, 1.0) \
    P(double, preview_region_x, 0.0) \
    P(double, preview_region_y, 0.0) \
    P(QString, preview_title, QString()) \
    P(double, preview_zoom, 1.0) \
    W(next_slide_page_rows, QM_CANVAS_PAGE_ROW_FIELDS)

// AppBridge callbacks (55).
#define QM_APP_BRIDGE_CALLBACKS(C) \
    C(add_slide, (), ()) \
    C(dialog_action, (const QString& answer), (answer)) \
    C(request_thumbnails, (), ()) \
    C(run_action, (const QString& id), (id)) \
    C(request_open, (), ()) \
    C(request_save, (), ()) \
    C(drag_start, (int page_id), (page_id)) \
    C(cancel_pending_edit, (), ()) \
    C(drag_end, (), ()) \
    C(send_page_to_back, (int page_id), (page_id)) \
    C(crop_drag, (int page_id, int edge, double a, double b), (page_id, edge, a, b)) \
    C(remove_placed_page, (int page_id), (page_id)) \
    C(duplicate_placed_page, (int page_id), (page_id)) \
    C(bring_page_to_front, (int page_id), (page_id)) \
    C(nudge_placed_page, (int page_id, double dx, double dy), (page_id, dx, dy)) \
    C(move_placed_page, (int page_id, double x, double y), (page_id, x, y)) \
    C(reset_page_crop, (int page_id), (page_id)) \
    C(set_page_size, (int page_id, double width), (page_id, width)) \
    C(set_page_size_and_scale, (int page_id, double width, double scale), (page_id, width, scale)) \
    C(move_focus, (int direction), (direction)) \
    C(set_language, (int english), (english)) \
    C(apply_text_style, (int mark_id), (mark_id)) \
    C(send_mark_to_back, (int mark_id), (mark_id)) \
    C(begin_tool_gesture, (int tool, double x, double y), (tool, x, y)) \
    C(begin_mark_drag, (int mark_id), (mark_id)) \
    C(clear_marks, (), ()) \
    C(delete_mark, (int mark_id), (mark_id)) \
    C(duplicate_mark, (int mark_id), (mark_id)) \
    C(commit_drawn_mark, (), ()) \
    C(commit_snapshot, (), ()) \
    C(erase_at, (double x, double y), (x, y)) \
    C(bring_mark_to_front, (int mark_id), (mark_id)) \
    C(hex_color_input, (const QString& text), (text)) \
    C(tool_gesture_move, (double x, double y), (x, y)) \
    C(drag_mark, (int mark_id, double dx, double dy), (mark_id, dx, dy)) \
    C(select_mark, (int mark_id), (mark_id)) \
    C(set_theme, (int mode), (mode)) \
    C(select_slide, (int index, int previous), (index, previous)) \
    C(add_pdf, (), ()) \
    C(remove_pdf_source, (const QString& action, int index), (action, index)) \
    C(place_pdf_page, (int page, double x, double y), (page, x, y)) \
    C(toggle_presentation, (bool on), (on)) \
    C(redo, (), ()) \
    C(rescale_marks, (int width, int height), (width, height)) \
    C(slide_action, (const QString& kind, int index), (kind, index)) \
    C(move_slide, (int from_index, int to), (from_index, to)) \
    C(canvas_resized, (), ()) \
    C(page_strip_hover, (double x), (x)) \
    C(page_strip_cards, (int first, int count), (first, count)) \
    C(open_support_link, (int kind), (kind)) \
    C(open_presenter, (), ()) \
    C(tone_hint, (int preset), (preset)) \
    C(undo, (), ()) \
    C(load_page_preview, (int page), (page)) \
    C(request_preview_render, (), ()) \
    C(schedule_settled_render, (), ())

// SlideNav properties (front_layer is derived, declared by the class).
#define QM_SLIDE_NAV_PROPERTIES(P) \
    P(int, current_slide, 0) \
    P(int, slide_direction, 1) \
    P(int, slide_change_count, 0) \
    P(int, previous_slide, 0)

// Each row has its own setter and signal, so a group of values never changes as one step: when
// start_x and then start_y are set, a binding that reads both runs first with the new start_x and
// the old start_y. Setting an equal value emits nothing; for image this means that a separate copy
// with the same pixels does not notify, and that finding this out can cost a comparison of the
// pixels. A line comment between the rows would swallow the rest of the table, since the
// backslashes join the lines before comments are removed.
#define QM_PAGE_DRAG_STATE_PROPERTIES(P) \
    P(bool, dragging, false) \
    P(double, drop_height, 0.0) \
    P(double, drop_width, 0.0) \
    P(double, drop_x, 0.0) \
    P(double, drop_y, 0.0) \
    P(QImage, image, QImage()) \
    P(int, page, -1) \
    P(double, start_x, 0.0) \
    P(double, start_y, 0.0) \
    P(double, x, 0.0) \
    P(double, y, 0.0)

// The initial values are in place without any signal, and writing the same value again stays
// silent: setting frame_x to 0.0 on a new object emits nothing, so no code may wait for that
// signal to learn that a gesture has begun. The page_start_aspect of 0.0 is no usable divisor
// until it has been written. A NaN that reaches one of the double rows counts as changed on every
// write, so even repeating it notifies each time. No initial value refers to another row, so the
// order of rows sets only the order of the stored fields and the declarations.
#define QM_FRAME_DRAG_STATE_PROPERTIES(P) \
    P(double, page_start_aspect, 0.0) \
    P(double, frame_height, 0.0) \
    P(double, frame_width, 0.0) \
    P(double, frame_x, 0.0) \
    P(double, frame_y, 0.0) \
    P(bool, is_cropped, false) \
    P(int, gesture, -1) \
    P(int, gesture_page, -1) \
    P(double, press_x, 0.0) \
    P(double, press_y, 0.0) \
    P(int, frame_row_page, -1) \
    P(double, page_start_width, 0.0) \
    P(double, page_start_x, 0.0) \
    P(double, page_start_y, 0.0)
