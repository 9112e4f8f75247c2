// Tool gestures on the canvas: strokes become marks, text and note boxes are
// made at the press, the eraser removes what it passes over; and the pointer
// poll that begins, drives and ends strokes the canvas did not begin itself.
#include "internal.hpp"
#include "qm/core/geometry.hpp"
#include "qm/core/history.hpp"
#include "qm/core/mark_path.hpp"
#include "qm/editor/drawing.hpp"
#include "qm/editor/mark_rows.hpp"
#include "qm/editor/pointer.hpp"
#include "qm/shell/editor_state.hpp"
#include "qm/ui/app_bridge.hpp"

#include <QColor>
#include <QCursor>
#include <QGuiApplication>
#include <QQuickWindow>

#include <fmt/format.h>

#include <cmath>

namespace qm::editor {

QVariantMap mark_row(const CanvasMarkRow& r);

// Copies the bridge's settings as they are; new_mark brings the numbers into range.
ToolStyle bridge_tool_style(const ui::AppBridge& b)
{
    ToolStyle s;
    const QColor c = b.stroke_color(), f = b.fill_color();
    s.color[0] = static_cast<std::uint8_t>(c.red());
    s.color[1] = static_cast<std::uint8_t>(c.green());
    s.color[2] = static_cast<std::uint8_t>(c.blue());
    s.fill_color[0] = static_cast<std::uint8_t>(f.red());
    s.fill_color[1] = static_cast<std::uint8_t>(f.green());
    s.fill_color[2] = static_cast<std::uint8_t>(f.blue());
    s.width = static_cast<float>(b.stroke_width());
    s.opacity = static_cast<float>(b.stroke_opacity());
    s.fill = b.fill_enabled();
    s.dash = b.dash_style();
    s.arrows = b.arrow_heads();
    s.radius = static_cast<float>(b.cloud_radius());
    s.font_size = static_cast<float>(b.font_size());
    s.bold = b.bold_text();
    return s;
}

namespace {

// Draws the draft from a row of its own, so the project and its rows stay untouched while the
// stroke grows.
void show_preview(const UiTarget& ui, Editor& ed, const core::Mark& draft)
{
    const auto [cw, ch] = ed.canvas_size(ui);
    const auto w = static_cast<float>(cw), h = static_cast<float>(ch);
    QVariantMap row = mark_row(mark_item_row(draft, w, h));
    // The same outline in pixels of the whole canvas, beside the row's own: the
    // row's box follows the stroke, so its path changes everywhere when the
    // stroke grows left or up, while this one only grows at its end.
    if (w >= 1.0f && h >= 1.0f && std::isfinite(w) && std::isfinite(h)) {
        const core::MarkPathFrame canvas{0, 0, w, h, w, h, core::output_unit(w)};
        row.insert(QStringLiteral("canvas_path"), QString::fromStdString(core::mark_path(draft, canvas).text));
        row.insert(QStringLiteral("canvas_px_w"), static_cast<double>(w));
        row.insert(QStringLiteral("canvas_px_h"), static_cast<double>(h));
    }
    ui.bridge->set_stroke_preview(row);
}

// Removes the topmost mark under (x, y); true when one went.
bool erase_one(const UiTarget& ui, std::size_t s, float x, float y)
{
    auto& project = shell::editor_state().project;
    const auto hit = core::hit_test_mark(project, s, x, y);
    if (!hit)
        return false;
    // Takes no undo snapshot, so a caller must have one pending or filed before it calls.
    core::delete_mark(project, s, *hit);
    if (ui.bridge->selected_mark() == core::ui_id(*hit)) {
        // Closed first: an open panel would otherwise remake its rows for the
        // tool before it goes.
        ui.bridge->set_style_panel_open(false);
        ui.bridge->set_selected_mark(-1);
    }
    return true;
}

bool finite(double x, double y) { return std::isfinite(x) && std::isfinite(y); }

} // namespace

// Starts whatever the tool does at a press. The undo snapshot opened here stays pending through an
// erase or a stroke and is filed when that ends, while a text or note box files it at once.
void handle_begin_tool_gesture(const UiTarget& ui, Editor& ed, int tool_index, double xd, double yd)
{
    if (!finite(xd, yd))
        return;
    ed.timed("begin_tool_gesture", [&] {
        // Text still being typed goes into the project first, so that the snapshot taken below
        // already contains it.
        if (ed.flush_text_edit)
            ed.flush_text_edit(ui);
        auto& state = shell::editor_state();
        const std::size_t s = nav_slide(ui);
        const auto x = static_cast<float>(xd), y = static_cast<float>(yd);
        const std::string_view tool = tool_id_of_index(tool_index);
        if (!tool_press_acts(tool, ui.bridge->presenting()))
            return;
        // Comes before the new snapshot, so undoing this gesture does not bring an empty text mark
        // back.
        if (tool == "text" && core::remove_empty_text_marks(state.project, s))
            core::drop_unchanged_undo_snapshot(state.project, state.history);
        core::begin_pending_snapshot(state.project, state.history);

        if (tool == "eraser") {
            state.erasing = true;
            // Later moves and the commit use this slide, even if another one is shown by then.
            state.gesture_slide = s;
            state.erase_last_point = {x, y};
            // The press point is erased here because the samples of a later move leave out their
            // starting point; a click without a move erases too.
            if (erase_one(ui, s, x, y))
                rebuild_canvas_items(ui, ed, s);
            return;
        }
        const auto kind = core::tool_kind_from_id(tool);
        if (!kind)
            return;
        core::Mark m = new_mark(*kind, bridge_tool_style(*ui.bridge), x, y);
        if (*kind == core::ToolKind::Text || *kind == core::ToolKind::Note) {
            core::remove_empty_text_marks(state.project, s);
            if (slide_refuses_mark(ui, s, m.pts.size())) {
                // Nothing was added, so the pending snapshot is dropped and no undo step appears
                // for a refused box.
                state.history.pending.reset();
                return;
            }
            const auto id = core::add_mark(state.project, s, std::move(m));
            ed.write(fmt::format("[M3] text/note id={} at {:.1f},{:.1f}", id, x, y));
            ui.bridge->set_selected_mark(core::ui_id(id));
            // Its canvas item writes the kind only once the rows are built: the
            // panel would first be made for the previous kind and then remade.
            const std::string_view kind_name = kind_id(*kind);
            ui.bridge->set_selected_mark_kind(
                QString::fromUtf8(kind_name.data(), static_cast<qsizetype>(kind_name.size())));
            ui.bridge->set_edit_text(QString());
            ui.bridge->set_style_panel_open(true);
            // The box is complete at the press and no release will follow it up, so its undo step
            // is filed now.
            core::commit_pending_snapshot(state.project, state.history);
            rebuild_canvas_items(ui, ed, s);
            return;
        }
        ed.write(fmt::format("[M3] begin tool={} at {:.1f},{:.1f}", tool, x, y));
        // The draft lives outside the project until end_stroke adds it, so dropping a stroke needs
        // no repair of the slide.
        state.stroke_draft = std::move(m);
        state.gesture_slide = s;
        ui.bridge->set_drawing_active(true);
        show_preview(ui, ed, *state.stroke_draft);
    });
}

// Carries a running gesture to a new point and does nothing if none is running. The bridge's
// current tool decides between erasing and drawing, while the kind stored in the draft decides how
// the point is used.
void handle_tool_gesture_move(const UiTarget& ui, Editor& ed, double xd, double yd)
{
    if (!finite(xd, yd))
        return;  // a point that is not a number never enters a mark
    auto& state = shell::editor_state();
    const auto x = static_cast<float>(xd), y = static_cast<float>(yd);
    if (ui.bridge->tool() != QLatin1String("eraser")) {
        if (!state.stroke_draft)
            return;
        core::Mark& d = *state.stroke_draft;
        if (d.kind == core::ToolKind::Pen || d.kind == core::ToolKind::Highlighter) {
            // A freehand stroke takes the point only when it lies more than 2 reference pixels
            // from the last one, which keeps a slow hand from piling up points.
            if (d.pts.empty() || freehand_point_counts(d.pts.back(), x, y))
                d.pts.push_back({x, y});
        } else if (d.pts.size() >= 2) {
            // The other shapes keep their first point and only move the second, so the preview
            // follows the pointer without growing.
            d.pts[1] = {x, y};
        }
        show_preview(ui, ed, d);
        return;
    }
    if (!state.erasing)
        return;
    const core::Point from = state.erase_last_point;
    // Stored before the samples are tested, so the next move carries on from here whether or not
    // anything was hit.
    state.erase_last_point = {x, y};
    const std::size_t s = state.gesture_slide;
    const int n = eraser_samples(from, x, y);
    bool removed = false;
    for (int k = 1; k <= n; ++k) {
        // Runs from 1/n to 1, so the last sample is the pointer itself. From x 10 to 11 there are
        // three samples, near 10.33, 10.67 and 11, and a thin mark between two pointer events is
        // still met.
        const float t = static_cast<float>(k) / static_cast<float>(n);
        removed |= erase_one(ui, s, from.x + (x - from.x) * t, from.y + (y - from.y) * t);
    }
    // One rebuild serves all the marks removed by this move.
    if (removed)
        rebuild_canvas_items(ui, ed, s);
}

namespace {

// Files every removal since the press as one undo step, because they all share the snapshot opened
// there.
void end_erasing(const UiTarget& ui, Editor& ed, std::size_t slide)
{
    auto& state = shell::editor_state();
    state.erasing = false;
    core::commit_pending_snapshot(state.project, state.history);
    rebuild_canvas_items(ui, ed, slide);
}

void end_stroke(const UiTarget& ui, Editor& ed)
{
    auto& state = shell::editor_state();
    auto draft = std::move(state.stroke_draft);
    // An optional that was moved from still holds a value, so it is reset by hand; otherwise the
    // state would still seem to have a stroke under way.
    state.stroke_draft.reset();
    ui.bridge->set_drawing_active(false);
    if (!draft)
        return;
    if (!stroke_counts(*draft)) {
        // A click or a very short drag leaves neither a mark nor an undo step.
        state.history.pending.reset();
        return;
    }
    const std::size_t s = state.gesture_slide;
    // A slide that holds all it may: the stroke goes, as one too short does.
    if (slide_refuses_mark(ui, s, draft->pts.size())) {
        state.history.pending.reset();
        return;
    }
    ed.write(fmt::format("[M3] end commit pts={}", draft->pts.size()));
    core::add_mark(state.project, s, std::move(*draft));
    core::commit_pending_snapshot(state.project, state.history);
    rebuild_canvas_items(ui, ed, s);
}

} // namespace

void handle_commit_drawn_mark(const UiTarget& ui, Editor& ed)
{
    ed.timed("commit_drawn_mark", [&] {
        if (ui.bridge->tool() == QLatin1String("eraser")) {
            const auto& state = shell::editor_state();
            // The slide is picked before end_erasing clears the flag it depends on. With no erase
            // running, the shown slide is rebuilt.
            end_erasing(ui, ed, state.erasing ? state.gesture_slide : nav_slide(ui));
            return;
        }
        end_stroke(ui, ed);
    });
}

// Ends whatever is held by keeping its result, unlike forget_gestures, which throws it away. A
// stroke or erase that is not running is skipped, so it can be called at any time.
void end_held_gestures(const UiTarget& ui, Editor& ed)
{
    auto& state = shell::editor_state();
    if (state.erasing)
        end_erasing(ui, ed, state.gesture_slide);
    if (state.stroke_draft)
        end_stroke(ui, ed);
    end_page_drag(ui, ed);
    end_mark_drag(ui, ed);
    // A slide card held in the strip is let go as well: the slide under it
    // may be another one by now, or gone.
    ui.bridge->set_slide_drag_index(-1);
    ui.bridge->set_slide_drop_slot(-1);
}

// Leaves nothing half done for a caller that is about to work on the project: typed text goes in
// first, then the held gestures end.
void settle_pending_edits(const UiTarget& ui, Editor& ed)
{
    if (ed.flush_text_edit)
        ed.flush_text_edit(ui);
    end_held_gestures(ui, ed);
}

void handle_erase_at(const UiTarget& ui, Editor& ed, double xd, double yd)
{
    if (!finite(xd, yd))
        return;
    auto& state = shell::editor_state();
    const std::size_t s = nav_slide(ui);
    const auto x = static_cast<float>(xd), y = static_cast<float>(yd);
    // Tested before the snapshot, so a miss files no undo step. This erase is complete in one call
    // and therefore pushes its snapshot directly instead of holding one pending.
    if (!core::hit_test_mark(state.project, s, x, y))
        return;
    core::push_undo_snapshot(state.project, state.history);
    erase_one(ui, s, x, y);
    rebuild_canvas_items(ui, ed, s);
}

// Runs one poll: reads the button, lets poll_step decide, then calls the same handlers the canvas
// uses. Strokes the canvas began are left to the canvas, since poll_step neither drags nor commits
// a gesture the poll did not begin.
void poll_pointer_fallback(const UiTarget& ui, Editor& ed)
{
    if (!ed.pointer || !ui.window)
        return;
    auto& state = shell::editor_state();
    auto& bridge = *ui.bridge;
    PollCells cells{state.poll_button_down, state.poll_down_ticks, state.poll_gesture};
    const std::string tool = bridge.tool().toStdString();
    const PollStep step = poll_step(cells, {.page_drag_active = state.page_drag_active,
                                            .down = ed.pointer->left_down(),
                                            .tool = tool,
                                            .presenting = bridge.presenting(),
                                            .stroke_active = bridge.drawing_active(),
                                            .erasing = state.erasing});
    // Saved before any of the returns below, so that a poll which leads to no action still counts
    // towards the second tick that begins a stroke.
    state.poll_button_down = cells.button_down;
    state.poll_down_ticks = cells.down_ticks;
    state.poll_gesture = cells.gesture;
    if (step.action == PollAction::None)
        return;
    // Handled before the position is read: a release outside the canvas, or where no position can
    // be had, still ends the stroke.
    if (step.action == PollAction::End) {
        if (step.commit) {
            handle_commit_drawn_mark(ui, ed);
            ed.write("[M3] poll-end (pointer up tối)");
        }
        return;
    }
    const auto pos = ed.pointer->position_in(*ui.window);
    if (!pos)
        return;  // no cursor position on this platform: the poll leaves gestures to the canvas
    const auto at = poll_slide_point(pos->x(), pos->y(), ui.window->property("canvas_left").toDouble(),
                                     ui.window->property("canvas_top").toDouble(),
                                     ui.window->property("canvas_width").toDouble(),
                                     ui.window->property("canvas_height").toDouble());
    // Away from the slide nothing is sent, but the gesture stays open and goes on when the pointer
    // returns.
    if (!at)
        return;
    if (step.action == PollAction::Drag) {
        handle_tool_gesture_move(ui, ed, at->x, at->y);
        return;
    }
    ed.write(fmt::format("[M3] poll-begin tool={} tại {:.1f},{:.1f}", tool, at->x, at->y));
    handle_begin_tool_gesture(ui, ed, step.tool_index, at->x, at->y);
    // The begin handler may have declined the press, so the gesture is claimed only if something
    // really started. Without this flag the following polls would neither drag the stroke nor
    // commit it at the release.
    if (bridge.drawing_active() || state.erasing)
        state.poll_gesture = true;
}

bool QtPointerSource::left_down() const { return QGuiApplication::mouseButtons().testFlag(Qt::LeftButton); }

std::optional<QPointF> QtPointerSource::position_in(const QQuickWindow& window) const
{
    // Wayland does not tell a client where the pointer is on the whole screen, so a position
    // worked out from it could be wrong.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return std::nullopt;
    return QPointF(window.mapFromGlobal(QCursor::pos()));
}

} // namespace qm::editor
