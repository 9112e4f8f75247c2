// Moving, nudging, cropping and sizing placed pages. During a gesture the
// project changes at once and the dragged page is drawn from the live row;
// the slide's rows are written back when the gesture ends.
#include "internal.hpp"
#include "qm/editor/arithmetic.hpp"
#include "qm/shell/editor_state.hpp"
#include "qm/ui/app_bridge.hpp"
#include "qm/ui/row_model.hpp"
#include "qm/ui/slide_nav.hpp"

#include <fmt/format.h>

#include <cmath>

namespace qm::editor {

namespace {

using Patch = QVariantMap;

// The fields a gesture may change, with the same keys as full_geometry. Only these are copied back
// into the model, so its other fields survive.
const QStringList geometry_fields{QStringLiteral("aspect"),   QStringLiteral("crop_bottom"), QStringLiteral("crop_left"),
                                  QStringLiteral("crop_right"), QStringLiteral("crop_top"),  QStringLiteral("w"),
                                  QStringLiteral("x"),        QStringLiteral("y")};

Patch full_geometry(const core::PlacedPage& p)
{
    return Patch{{QStringLiteral("aspect"), static_cast<double>(p.aspect)},
                 {QStringLiteral("crop_bottom"), static_cast<double>(p.crop.bottom)},
                 {QStringLiteral("crop_left"), static_cast<double>(p.crop.left)},
                 {QStringLiteral("crop_right"), static_cast<double>(p.crop.right)},
                 {QStringLiteral("crop_top"), static_cast<double>(p.crop.top)},
                 {QStringLiteral("w"), static_cast<double>(p.w)},
                 {QStringLiteral("x"), static_cast<double>(p.x)},
                 {QStringLiteral("y"), static_cast<double>(p.y)}};
}

std::uint64_t micros_since_start(const Editor& ed)
{
    const auto d = ed.now() - ed.results->t0;
    // A clock reading before the start would wrap to a huge unsigned number, so it is reported as
    // 0.
    return d.count() < 0 ? 0 : static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(d).count());
}

bool finite_args(std::initializer_list<double> values)
{
    for (double v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}

FrameState frame_of(const core::PlacedPage& p) { return {p.crop, p.x, p.y, p.w, p.aspect}; }

} // namespace

// Ends the live display of a page by copying its geometry into the slide's model. With no live
// page it does nothing, so callers need not check first.
void refresh_selected_page_row(const UiTarget& ui)
{
    auto& bridge = *ui.bridge;
    const int live = bridge.live_page_id();
    if (live < 0)
        return;
    const QVariantMap live_row = bridge.live_page_row();
    // Uses the slide the live row was taken from, which need not be the one shown now.
    if (ui::RowModel* model = page_model(shell::editor_state().live_row_slide)) {
        const int r = find_row(model, live);
        if (r >= 0) {
            QVariantMap row = model->row(r);
            for (const auto& f : geometry_fields)
                if (live_row.contains(f))
                    row[f] = live_row.value(f);
            model->set_row(r, row);
        }
    }
    // Comes last: the page is drawn from the live row until the model holds the new geometry, so
    // the old place does not flash up.
    bridge.set_live_page_id(-1);
}

// Shows a gesture's new values through the live row and leaves the model alone. The first call for
// a page copies its model row; later calls only merge the patch.
void update_live_page_row(const UiTarget& ui, std::size_t s, std::int32_t id, const Patch& patch)
{
    auto& bridge = *ui.bridge;
    auto& state = shell::editor_state();
    if (bridge.live_page_id() == id && state.live_row_slide == s) {
        QVariantMap row = bridge.live_page_row();
        for (auto it = patch.begin(); it != patch.end(); ++it)
            row[it.key()] = it.value();
        bridge.set_live_page_row(row);
        bridge.set_live_page_id(id);
        return;
    }
    // Another page may still be live; its geometry goes back to its model before the single live
    // row is taken over.
    refresh_selected_page_row(ui);
    ui::RowModel* model = page_model(s);
    const int r = find_row(model, id);
    if (r < 0)
        return;
    QVariantMap row = model->row(r);
    // The live row carries no image of its own. The model keeps its image, since only geometry is
    // copied back.
    row[QStringLiteral("image")] = QImage();
    for (auto it = patch.begin(); it != patch.end(); ++it)
        row[it.key()] = it.value();
    // Set before the live id, so the two already agree when the bridge announces the change.
    state.live_row_slide = s;
    bridge.set_live_page_row(row);
    bridge.set_live_page_id(id);
}

// Opens a page drag: the snapshot and the start values are taken before any move, because the move
// handlers write straight into the project.
void handle_drag_start(const UiTarget& ui, Editor& ed, int id)
{
    ed.timed("gesture_begin", [&] {
        auto& state = shell::editor_state();
        state.page_drag_active = true;
        if (ed.set_page_buffer_interactive)
            ed.set_page_buffer_interactive(true);
        ed.write(fmt::format("[drag] start id={} t={}", id, micros_since_start(ed)));
        const std::size_t s = nav_slide(ui);
        state.page_drag_slide = s;
        state.page_drag_cut = false;
        core::begin_pending_snapshot(state.project, state.history);
        state.drag_start_slides = core::clone_slides(state.project);
        state.drag_committed = false;
        state.drag_dropped_step.reset();
        const core::PlacedPage* p = find_page(s, id);
        // A copy rather than a pointer, since crop_drag reckons from the start values while the
        // page itself keeps changing.
        state.drag_start_page = p ? std::optional(*p) : std::nullopt;
    });
}

// Settles the live row, files the drag as one undo step and asks for a new image only when the
// page's crop or size calls for it.
void handle_drag_end(const UiTarget& ui, Editor& ed)
{
    ed.timed("gesture_end", [&] {
        auto& state = shell::editor_state();
        // The drag's own slide: another may be shown by the time it ends.
        const std::size_t s = state.page_drag_active ? state.page_drag_slide : nav_slide(ui);
        state.page_drag_active = false;
        state.page_drag_cut = false;
        if (ed.set_page_buffer_interactive)
            ed.set_page_buffer_interactive(false);
        ed.write(fmt::format("[drag] end t={}", micros_since_start(ed)));
        refresh_selected_page_row(ui);
        const auto start = std::move(state.drag_start_page);
        // Moving from an optional does not empty it, so it is reset here; crop drags take its
        // presence as a sign that a drag has started.
        state.drag_start_page.reset();
        // In a full history the step filed pushes the oldest out: it is kept
        // aside, so that a cancel of this drag leaves the history as it was.
        auto& undo = state.history.undo;
        std::optional<core::Snapshot> oldest;
        // Only when a step is waiting to be filed, since otherwise nothing would be pushed out.
        // Taking the oldest away first leaves a free place for the new step.
        if (state.history.pending && undo.size() >= core::undo_limit) {
            oldest = std::move(undo.front());
            undo.erase(undo.begin());
        }
        const bool filed = core::commit_pending_snapshot(state.project, state.history);
        // Nothing was filed, so the oldest step returns to the front and the history is as it was.
        if (!filed && oldest) {
            undo.insert(undo.begin(), std::move(*oldest));
            oldest.reset();
        }
        state.drag_dropped_step = std::move(oldest);
        if (filed) {
            state.drag_committed = true;
            state.drag_committed_revision = state.history.revision;
        }
        if (!start || !filed)
            return;
        const core::PlacedPage* p = find_page(s, core::ui_id(start->id));
        // The lookup goes through the narrower interface id, so the full id is compared as well
        // before the page is trusted to be the same one.
        if (!p || p->id != start->id)
            return;
        const bool crop_changed = p->crop.left != start->crop.left || p->crop.right != start->crop.right ||
                                  p->crop.top != start->crop.top || p->crop.bottom != start->crop.bottom;
        // A plain move keeps the image it has. A width change from 40 to 40.005 is within the
        // tolerance and asks for nothing, while 40 to 42 asks for a new render.
        if (crop_changed || p->aspect != start->aspect || std::abs(p->w - start->w) > 0.01f)
            request_page_render(ui, ed, s, *p, render_width(ui, ed));
    });
}

void end_page_drag(const UiTarget& ui, Editor& ed)
{
    auto& state = shell::editor_state();
    if (!state.page_drag_active)
        return;
    handle_drag_end(ui, ed);
    // Set after handle_drag_end, which clears it. The pointer may still be held, and this makes
    // the move, crop and size handlers ignore it until the next drag starts or an end arrives.
    state.page_drag_cut = true;
}

// Takes no snapshot of its own; the one opened at the drag's start covers all its moves.
void handle_move_placed_page(const UiTarget& ui, Editor&, int id, double x, double y)
{
    if (shell::editor_state().page_drag_cut)
        return;
    const std::size_t s = nav_slide(ui);
    const auto cx = clamp_page_position(static_cast<float>(x));
    const auto cy = clamp_page_position(static_cast<float>(y));
    core::PlacedPage* p = find_page(s, id);
    // Both coordinates must be usable before either is written, so a page is never moved on one
    // axis only.
    if (!p || !cx || !cy)
        return;
    p->x = *cx;
    p->y = *cy;
    update_live_page_row(ui, s, id, {{QStringLiteral("x"), static_cast<double>(p->x)},
                                     {QStringLiteral("y"), static_cast<double>(p->y)}});
}

// Moves a page by a small step outside any drag. Nudges in a row can share one undo step, and the
// new place goes straight into the model, as no end event will write a live row back.
void handle_nudge_placed_page(const UiTarget& ui, Editor& ed, int id, double dx, double dy)
{
    ed.write(fmt::format("[M2] move-rel id={} dx={:.1f} dy={:.1f}", id, dx, dy));
    // A drag in progress is filed first, so the nudge does not become part of its undo step.
    end_page_drag(ui, ed);
    const std::size_t s = nav_slide(ui);
    auto& state = shell::editor_state();
    ui::RowModel* model = page_model(s);
    core::PlacedPage* p = find_page(s, id);
    // Without a row model the nudge has nothing to show, so it changes nothing.
    if (!p || !model || !finite_args({dx, dy}))
        return;
    const auto x = clamp_page_position(p->x + static_cast<float>(dx));
    const auto y = clamp_page_position(p->y + static_cast<float>(dy));
    if (!x || !y)
        return;
    const auto now = ed.now();
    const auto& last = state.last_nudge;
    // The time, page and history revision of the last nudge decide whether this one starts a new
    // undo step. The reference must be read before the record is overwritten below.
    if (nudge_files_step(last.time, last.id, last.revision, id, state.history.revision, now))
        core::push_undo_snapshot(state.project, state.history);
    else
        ++state.history.revision;  // one step with the nudge before, yet a change a save or a draft must see
    // Holds the revision after this nudge, so any other change in between shows up as a different
    // number and the next nudge can be told apart.
    state.last_nudge = {now, id, state.history.revision};
    p = find_page(s, id);
    p->x = *x;
    p->y = *y;
    const int r = find_row(model, id);
    if (r >= 0) {
        QVariantMap row = model->row(r);
        row[QStringLiteral("x")] = static_cast<double>(p->x);
        row[QStringLiteral("y")] = static_cast<double>(p->y);
        model->set_row(r, row);
    }
}

void handle_crop_drag(const UiTarget& ui, Editor& ed, int id, int code, double dx, double dy)
{
    ed.write(fmt::format("[M2] crop-delta id={} edge={} dx={:.1f} dy={:.1f}", id, code, dx, dy));
    const std::size_t s = nav_slide(ui);
    auto& state = shell::editor_state();
    if (!state.drag_start_page || state.page_drag_cut)
        return;
    const core::PlacedPage& start = *state.drag_start_page;
    // Reckoned from the start frame and not from the page as it is now, so dx and dy are whole
    // offsets since the press. A call with 3 and then one with 5 ends at 5, not at 8.
    const auto f = crop_drag(frame_of(start), page_aspect_of(ui, start.page), slide_aspect(ui), code,
                             static_cast<float>(dx), static_cast<float>(dy));
    core::PlacedPage* p = find_page(s, id);
    // The whole frame is checked before any field is written; a refused crop leaves the page as
    // the previous call set it.
    if (!f || !p)
        return;
    p->crop = f->crop;
    p->w = f->w;
    p->x = f->x;
    p->y = f->y;
    p->aspect = f->aspect;
    update_live_page_row(ui, s, id, full_geometry(*p));
}

// Resets the crop as a single step outside a drag, so it pushes its snapshot at once and rebuilds
// the slide's rows instead of using the live row.
void handle_reset_page_crop(const UiTarget& ui, Editor& ed, int id)
{
    const std::size_t s = nav_slide(ui);
    auto& state = shell::editor_state();
    core::push_undo_snapshot(state.project, state.history);
    core::PlacedPage* p = find_page(s, id);
    if (p) {
        if (const auto f = reset_crop(frame_of(*p), page_aspect_of(ui, p->page), slide_aspect(ui))) {
            p->crop = f->crop;
            p->x = f->x;
            p->y = f->y;
            p->w = f->w;
            p->aspect = f->aspect;
        }
    }
    rebuild_slide_view(ui, ed, s);
    // Looked up again after the rebuild instead of reusing the earlier pointer. The changed crop
    // needs a fresh image.
    if (const core::PlacedPage* q = find_page(s, id))
        request_page_render(ui, ed, s, *q, render_width(ui, ed));
}

// Sizes a page during a drag, with the drag's pending snapshot covering the change. Without an
// aspect the page keeps the one it has.
void handle_set_page_size(const UiTarget& ui, Editor&, int id, double w, std::optional<double> aspect)
{
    if (shell::editor_state().page_drag_cut)
        return;
    // The slide on the canvas, as every other page handler reads it.
    const std::size_t s = nav_slide(ui);
    const auto cw = clamp_page_width(static_cast<float>(w));
    std::optional<float> ca;
    if (aspect) {
        ca = clamp_frame_aspect(static_cast<float>(*aspect));
        // An aspect that was given but cannot be used refuses the whole call, so the width is not
        // changed without it.
        if (!ca)
            return;
    }
    core::PlacedPage* p = find_page(s, id);
    if (!p || !cw)
        return;
    p->w = *cw;
    if (ca)
        p->aspect = *ca;
    update_live_page_row(ui, s, id, {{QStringLiteral("w"), static_cast<double>(p->w)},
                                     {QStringLiteral("aspect"), static_cast<double>(p->aspect)}});
}

} // namespace qm::editor
