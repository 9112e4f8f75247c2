// Undo, redo, the commit of a gesture's pending step and the cancel of an
// abandoned gesture. Each rebuilds the views of the slides it changed, once.
#include "internal.hpp"
#include "qm/core/history.hpp"
#include "qm/results/thumb_memory.hpp"
#include "qm/shell/editor_state.hpp"
#include "qm/ui/app_bridge.hpp"
#include "qm/ui/row_model.hpp"

#include <utility>
#include <vector>

namespace qm::editor {

// After the slides were replaced (undo, redo, cancel, a move): the page rows
// of the slides at `changed`, and of the shown slide, are built again; the
// other slides' rows and models stay as they are (their rows are a function of
// a record that did not change), so a large project does not pay for every slide.
// No picture is asked for here: the slide shown after the edit may not be set
// yet, and off-screen slides asking first would keep its render waiting
// behind theirs (they let their pictures go anyway and ask when shown).
void rebuild_changed_slide_views(const UiTarget& ui, Editor& ed, const std::vector<std::size_t>& changed)
{
    auto& state = shell::editor_state();
    auto& bridge = *ui.bridge;
    const auto n = static_cast<std::size_t>(std::max(bridge.slide_count(), 0));
    // The live row belongs to a gesture that the replaced slides ended.
    if (bridge.live_page_id() >= 0 && state.live_row_slide < n)
        bridge.set_live_page_id(-1);
    const std::size_t shown = nav_slide(ui);
    std::vector<std::size_t> built = changed;
    built.push_back(shown);
    // Taken before any of them is built again: the rows of a slide that moved
    // are in the model of the place it left.
    const CarriedImages carried = rendered_page_images(built);
    bool shown_done = false;
    for (const std::size_t s : changed) {
        if (s >= n)
            break;
        rebuild_slide_view(ui, ed, s, carried, false);
        shown_done = shown_done || s == shown;
    }
    if (!shown_done && shown < n)
        rebuild_slide_view(ui, ed, shown, carried, false);
    mark_used_source_pages(ui, ed);
    // The slide shown now may have been off screen, its strip pictures let go.
    if (ed.results)
        results::fill_shown_placeholders(ui, *ed.results);
}

namespace {

// After a history step changed the slides at `changed`.
void show_restored(const UiTarget& ui, Editor& ed, const std::vector<std::size_t>& changed)
{
    sync_slide_count(ui, ed);
    rebuild_changed_slide_views(ui, ed, changed);
    const std::size_t cur = nav_slide(ui);
    keep_selection_on_slide(ui, cur);
    ui.bridge->set_style_panel_open(false);
    ui.bridge->set_selected_mark(-1);
    rebuild_canvas_items(ui, ed, cur);
    ask_for_shown_pictures(ui, ed, cur);
}

} // namespace

void keep_selection_on_slide(const UiTarget& ui, std::size_t slide)
{
    auto& bridge = *ui.bridge;
    const int selected = bridge.selected_page();
    if (selected < 0) {
        bridge.set_selected_page(-1);
        return;
    }
    const auto& slides = shell::editor_state().project.slides;
    if (slide >= slides.size()) {
        bridge.set_selected_page(-1);
        return;
    }
    const auto wanted = core::widen_ui_id(selected);
    for (const core::PlacedPage& p : slides[slide].items)
        if (p.id == wanted)
            return;
    bridge.set_selected_page(-1);
}

void handle_undo(const UiTarget& ui, Editor& ed)
{
    // Text typed and not yet applied, and a gesture still held, are the newest
    // edits: each goes in as a step first, so that undo takes back the typing
    // and not the edit before it, and a release does not file the slides from
    // before the undo as its step.
    settle_pending_edits(ui, ed);
    ed.timed("undo", [&] {
        auto& state = shell::editor_state();
        if (state.history.undo.empty())
            return;
        std::vector<std::size_t> changed;
        if (!core::history_undo(state.project, state.history, &changed))
            return;
        // An empty text mark brought back is dropped, and with it a step that would only restore it.
        if (core::remove_empty_text_marks(state.project, nav_slide(ui)))
            core::drop_unchanged_undo_snapshot(state.project, state.history);
        show_restored(ui, ed, changed);
    });
}

void handle_redo(const UiTarget& ui, Editor& ed)
{
    settle_pending_edits(ui, ed);
    ed.timed("redo", [&] {
        auto& state = shell::editor_state();
        if (state.history.redo.empty())
            return;
        std::vector<std::size_t> changed;
        if (!core::history_redo(state.project, state.history, &changed))
            return;
        show_restored(ui, ed, changed);
    });
}

void handle_commit_snapshot(const UiTarget& ui, Editor& ed)
{
    auto& state = shell::editor_state();
    core::commit_pending_snapshot(state.project, state.history);
    rebuild_canvas_items(ui, ed, nav_slide(ui));
}

void handle_cancel_pending_edit(const UiTarget& ui, Editor& ed)
{
    auto& state = shell::editor_state();
    if (state.page_drag_active) {
        // The press goes on until its release: what it sends by then would
        // move the page again with no step to take it back. Its live row is
        // dropped, not written back, as the rows are rebuilt from the start.
        state.page_drag_active = false;
        state.page_drag_cut = true;
        state.drag_start_page.reset();
        if (ed.set_page_buffer_interactive)
            ed.set_page_buffer_interactive(false);
        ui.bridge->set_live_page_id(-1);
    }
    std::optional<core::Snapshot> restore = std::move(state.history.pending);
    state.history.pending.reset();
    // A stroke, an eraser sweep or a mark drag held now goes back with the
    // slides: the rest of its press would change them with no step.
    if (restore)
        drop_held_mark_gestures(ui);
    if (!restore && state.drag_committed) {
        state.drag_committed = false;
        auto start = std::move(state.drag_start_slides);
        state.drag_start_slides.reset();
        auto dropped = std::move(state.drag_dropped_step);
        state.drag_dropped_step.reset();
        // Only while the drag's step is still the newest: after any later edit,
        // undo or redo, taking it back would throw that later work away.
        if (start && state.drag_committed_revision == state.history.revision && !state.history.undo.empty()) {
            auto& undo = state.history.undo;
            undo.pop_back();
            if (dropped)
                undo.insert(undo.begin(), std::move(*dropped));
            state.history.redo.clear();
            restore = std::move(start);
        }
    }
    if (!restore)
        return;
    // The count stays, but a save or a draft made at it may hold the slides
    // being taken back: neither counts as up to date any more, and the slides
    // themselves tell whether the document is changed.
    state.saved_revision.reset();
    state.draft_revision.reset();
    state.draft_typed.reset();
    const core::Snapshot before = std::exchange(state.project.slides, std::move(*restore));
    rebuild_changed_slide_views(ui, ed, core::differing_slides(before, state.project.slides));
    ask_for_shown_pictures(ui, ed, nav_slide(ui));
}

} // namespace qm::editor
