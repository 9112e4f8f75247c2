// Editing marks already on the slide: selecting (which loads the mark's style
// into the panel), dragging, restacking, copying, removing and clearing, the
// panel written back into a mark, and the typed colour.
#include "internal.hpp"
#include "qm/core/history.hpp"
#include "qm/editor/editing.hpp"
#include "qm/editor/mark_rows.hpp"
#include "qm/shell/editor_state.hpp"
#include "qm/ui/app_bridge.hpp"
#include "qm/ui/row_model.hpp"

#include <QColor>

#include <fmt/format.h>

#include <cmath>

namespace qm::editor {

QVariantMap mark_row(const CanvasMarkRow& r);
ToolStyle bridge_tool_style(const ui::AppBridge& b);

namespace {

core::Mark* find_mark_in(core::Project& project, std::size_t s, int id)
{
    auto& slides = project.slides;
    if (id < 0 || s >= slides.size())
        return nullptr;
    const auto wanted = core::widen_ui_id(id);
    for (core::Mark& m : slides[s].marks)
        if (m.id == wanted)
            return &m;
    return nullptr;
}

core::Mark* find_mark(std::size_t s, int id) { return find_mark_in(shell::editor_state().project, s, id); }

// What an apply writes of the panel into a text or note mark: the style, the
// typed text (an empty one is never written) and the box fitted to it.
void write_panel_into(const UiTarget& ui, Editor& ed, core::Mark& m, const std::string& edit)
{
    apply_tool_style(m, bridge_tool_style(*ui.bridge));
    if (!edit.empty())
        m.text = edit;
    const auto [cw, ch] = ed.canvas_size(ui);
    fit_text_box(m, static_cast<float>(cw), static_cast<float>(ch));
}

QColor colour(core::Rgb c)
{
    const Rgba8 v = to_rgba8(c);
    return QColor(v.r, v.g, v.b, 255);
}

void load_style(ui::AppBridge& b, const core::Mark& m)
{
    b.set_stroke_color(colour(m.color));
    b.set_stroke_width(m.width);
    b.set_stroke_opacity(m.opacity);
    b.set_fill_enabled(m.fill);
    b.set_fill_color(colour(m.fill_color));
    b.set_dash_style(m.dash);
    b.set_arrow_heads(m.arrows);
    b.set_cloud_radius(m.radius);
    b.set_font_size(m.font_size);
    b.set_bold_text(m.bold);
    b.set_edit_text(QString::fromStdString(m.text));
}

void clear_selection(ui::AppBridge& b)
{
    b.set_style_panel_open(false);
    b.set_selected_mark(-1);
}

} // namespace

void handle_select_mark(const UiTarget& ui, Editor& ed, int id)
{
    auto& b = *ui.bridge;
    b.set_slide_strip_focused(false);
    if (ed.flush_text_edit)
        ed.flush_text_edit(ui);
    auto& state = shell::editor_state();
    const std::size_t s = nav_slide(ui);
    ed.write(fmt::format("[M3] select id={}", id));
    if (id < 0) {
        if (core::remove_empty_text_marks(state.project, s))
            core::drop_unchanged_undo_snapshot(state.project, state.history);
        b.set_style_panel_open(false);
        b.set_selected_mark(id);
        rebuild_canvas_items(ui, ed, s);  // `selected` follows the selection
        return;
    }
    b.set_selected_page(-1);
    b.set_selected_mark(id);
    // The style goes in before the panel opens: a panel made afterwards reads
    // it once instead of following each of its cells.
    if (const core::Mark* m = find_mark(s, id)) {
        state.mark_drag_origin = *m;
        load_style(b, *m);
    }
    b.set_style_panel_open(true);
    rebuild_canvas_items(ui, ed, s);
}

void handle_begin_mark_drag(const UiTarget& ui, Editor& ed, int id)
{
    const std::size_t s = nav_slide(ui);
    ed.write(fmt::format("[M3] begin-drag id={}", id));
    if (id < 0)
        return;
    auto& state = shell::editor_state();
    core::begin_pending_snapshot(state.project, state.history);
    state.mark_drag_slide = s;
    if (const core::Mark* m = find_mark(s, id))
        state.mark_drag_origin = *m;
}

void end_mark_drag(const UiTarget& ui, Editor& ed)
{
    auto& b = *ui.bridge;
    if (!b.mark_dragging())
        return;
    // Cleared first: the markup then sends neither more movement nor a commit
    // of its own for this press.
    b.set_mark_dragging(false);
    auto& state = shell::editor_state();
    state.mark_drag_origin.reset();
    core::commit_pending_snapshot(state.project, state.history);
    rebuild_canvas_items(ui, ed, state.mark_drag_slide);
}

void handle_drag_mark(const UiTarget& ui, Editor& ed, int id, double dx, double dy)
{
    auto& state = shell::editor_state();
    if (id < 0 || !state.mark_drag_origin || !std::isfinite(dx) || !std::isfinite(dy))
        return;
    // Another mark than the drag's would take the origin's points.
    if (state.mark_drag_origin->id != core::widen_ui_id(id))
        return;
    const std::size_t s = nav_slide(ui);
    core::Mark* m = find_mark(s, id);
    if (!m)
        return;
    const auto fx = static_cast<float>(dx), fy = static_cast<float>(dy);
    m->pts = state.mark_drag_origin->pts;
    for (core::Point& p : m->pts) {
        p.x += fx;
        p.y += fy;
    }
    ui::RowModel* model = mark_model(s);
    if (!model)
        return;
    const int row = find_row(model, id);
    if (row < 0)
        return;
    const auto [cw, ch] = ed.canvas_size(ui);
    model->set_row(row, mark_row(slide_item_geometry(*m, ui.bridge->selected_mark(), static_cast<float>(cw),
                                                     static_cast<float>(ch))));
}

void handle_delete_mark(const UiTarget& ui, Editor& ed, int id)
{
    if (id < 0)
        return;
    end_held_gestures(ui, ed);
    auto& state = shell::editor_state();
    const std::size_t s = nav_slide(ui);
    core::push_undo_snapshot(state.project, state.history);
    core::delete_mark(state.project, s, core::widen_ui_id(id));
    clear_selection(*ui.bridge);
    rebuild_canvas_items(ui, ed, s);
}

void handle_duplicate_mark(const UiTarget& ui, Editor& ed, int id)
{
    if (id < 0)
        return;
    end_held_gestures(ui, ed);
    auto& state = shell::editor_state();
    const std::size_t s = nav_slide(ui);
    if (const core::Mark* m = find_mark(s, id); m && slide_refuses_mark(ui, s, m->pts.size()))
        return;
    core::push_undo_snapshot(state.project, state.history);
    const core::Mark* m = find_mark(s, id);
    if (!m)
        return;
    core::Mark copy = *m;
    copy.id = 0;
    for (core::Point& p : copy.pts) {
        p.x += 4;
        p.y += 4;
    }
    const auto new_id = core::add_mark(state.project, s, std::move(copy));
    ui.bridge->set_selected_mark(core::ui_id(new_id));
    rebuild_canvas_items(ui, ed, s);
}

void handle_restack_mark(const UiTarget& ui, Editor& ed, int id, bool to_front)
{
    if (id < 0)
        return;
    end_held_gestures(ui, ed);
    auto& state = shell::editor_state();
    const std::size_t s = nav_slide(ui);
    core::push_undo_snapshot(state.project, state.history);
    if (to_front)
        core::bring_mark_to_front(state.project, s, core::widen_ui_id(id));
    else
        core::send_mark_to_back(state.project, s, core::widen_ui_id(id));
    rebuild_canvas_items(ui, ed, s);
}

void handle_clear_marks(const UiTarget& ui, Editor& ed)
{
    auto& state = shell::editor_state();
    const std::size_t s = nav_slide(ui);
    core::push_undo_snapshot(state.project, state.history);
    if (s < state.project.slides.size())
        state.project.slides[s].marks.clear();
    clear_selection(*ui.bridge);
    rebuild_canvas_items(ui, ed, s);
}

namespace {

void apply_text_style_on(const UiTarget& ui, Editor& ed, std::size_t s, int id)
{
    auto& b = *ui.bridge;
    ed.write(fmt::format("[M3] apply-props id={} fill={}", id, b.fill_enabled()));
    if (id < 0)
        return;
    auto& state = shell::editor_state();
    const std::string edit = b.edit_text().toStdString();
    core::Mark* m = find_mark(s, id);
    // The first text of a new box files no step of its own: one undo takes the box away.
    const bool first_text = !edit.empty() && m &&
                            (m->kind == core::ToolKind::Text || m->kind == core::ToolKind::Note) && m->text.empty();
    if (!first_text) {
        core::push_undo_snapshot(state.project, state.history);
        m = find_mark(s, id);
    } else {
        ++state.history.revision;  // part of the box's step, yet a change a save or a draft must see
    }
    if (m)
        write_panel_into(ui, ed, *m, edit);
    rebuild_canvas_items(ui, ed, s);
}

// The slide of the box whose typed text an apply would write, when it would
// write one: a text or note mark selected, a text typed, and not its own yet.
std::optional<std::size_t> typed_text_slide(const UiTarget& ui)
{
    auto& b = *ui.bridge;
    const int id = b.selected_mark();
    if (id < 0 || b.edit_text().isEmpty())
        return std::nullopt;
    // The box is on the slide the canvas showed while the text was typed: a
    // slide change has already moved the strip's current slide when it flushes.
    std::size_t s = shell::editor_state().current_slide;
    const core::Mark* m = find_mark(s, id);
    if (!m) {
        s = nav_slide(ui);
        m = find_mark(s, id);
    }
    if (!m || (m->kind != core::ToolKind::Text && m->kind != core::ToolKind::Note))
        return std::nullopt;
    if (m->text == b.edit_text().toStdString())
        return std::nullopt;
    return s;
}

} // namespace

void handle_apply_text_style(const UiTarget& ui, Editor& ed, int id)
{
    apply_text_style_on(ui, ed, nav_slide(ui), id);
}

void handle_hex_color_input(const UiTarget& ui, Editor&, const QString& text)
{
    const auto c = parse_hex_color(text.trimmed().toStdString());
    if (c)
        ui.bridge->set_stroke_color(QColor(c->r, c->g, c->b, 255));
}

void flush_text_edit(const UiTarget& ui, Editor& ed)
{
    if (const auto s = typed_text_slide(ui))
        apply_text_style_on(ui, ed, *s, ui.bridge->selected_mark());
}

std::optional<TypedText> typed_text_into(const UiTarget& ui, Editor& ed, core::Project& project)
{
    const auto s = typed_text_slide(ui);
    if (!s)
        return std::nullopt;
    const int id = ui.bridge->selected_mark();
    core::Mark* m = find_mark_in(project, *s, id);
    if (!m)
        return std::nullopt;
    const std::string edit = ui.bridge->edit_text().toStdString();
    write_panel_into(ui, ed, *m, edit);
    return TypedText{*s, id, edit};
}

} // namespace qm::editor
