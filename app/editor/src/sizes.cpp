// The canvas's on-screen size and the output size: page images asked again at
// the resolution the new size needs, the zoom read-out and the mark rows.
#include "internal.hpp"
#include "qm/render/policy.hpp"
#include "qm/shell/editor_state.hpp"
#include "qm/ui/app_bridge.hpp"
#include "qm/ui/row_model.hpp"
#include "qm/ui/slide_nav.hpp"

#include <QQuickWindow>

namespace qm::editor {

namespace {

void refresh_for_canvas(const UiTarget& ui, Editor& ed)
{
    refresh_page_renders_for_width(ui, ed);
    auto& state = shell::editor_state();
    if (state.current_slide < state.project.slides.size())
        rebuild_canvas_items(ui, ed, state.current_slide);
}

} // namespace

void note_settings_change()
{
    // No undo step (the history holds the slides), but a change all the same:
    // the revision moves, so the next draft is written with it.
    auto& state = shell::editor_state();
    state.force_dirty = true;
    ++state.history.revision;
}

void handle_canvas_resized(const UiTarget& ui, Editor& ed, CanvasSizeSeen& seen)
{
    const auto [cw, ch] = ed.canvas_size(ui);
    const auto w = static_cast<float>(cw);
    const auto h = static_cast<float>(ch);
    const bool busy = ui.bridge->mark_dragging() || ui.bridge->drawing_active();
    if (!(h >= 1) || !(w >= 1)) {
        return;
    }
    if (w == seen.width && h == seen.height) {
        // A refresh skipped during a mark drag or stroke is made once both are over.
        if (seen.refresh_owed && !busy) {
            seen.refresh_owed = false;
            refresh_for_canvas(ui, ed);
        }
        return;
    }
    seen.width = w;
    seen.height = h;
    if (busy) {
        seen.refresh_owed = true;
        return;
    }
    seen.refresh_owed = false;
    refresh_for_canvas(ui, ed);
}

void handle_rescale_marks(const UiTarget& ui, Editor& ed)
{
    auto& state = shell::editor_state();
    auto& bridge = *ui.bridge;
    const std::pair<int, int> size{bridge.output_width(), bridge.output_height()};
    if (size != state.output_size_seen) {
        state.output_size_seen = size;
        note_settings_change();
    }
    const float rw = render_width(ui, ed);
    state.last_render_width = rw;
    const double canvas = ed.canvas_size(ui).first;
    bridge.set_zoom_percent(render::zoom_percent(static_cast<float>(canvas), bridge.output_width()));
    // Each slide's rows in one change: a change per row made the views of a
    // slide of thousands of pages walk all their items for each row.
    for (auto& model : state.page_row_models) {
        if (!model)
            continue;
        const int ready = model->field_index("ready");
        if (ready < 0)
            continue;
        const std::size_t fields = model->fields().size();
        std::vector<QVariant> cells = model->cells();
        for (std::size_t at = static_cast<std::size_t>(ready); at < cells.size(); at += fields)
            cells[at] = 0;
        model->set_cells(std::move(cells));
    }
    const std::size_t cur = nav_slide(ui);
    if (ui::RowModel* model = page_model(cur)) {
        // Sized by the frame alone: its own aspect, no crop.
        render::SharedRequests::Batch batch;
        for (int r = 0; r < model->count(); ++r)
            send_page_request(ed, cur, model->value(r, QStringLiteral("id")).toInt(),
                              static_cast<std::uint32_t>(std::max(model->value(r, QStringLiteral("page")).toInt(), 0)),
                              model->value(r, QStringLiteral("w")).toFloat(), 0, 0,
                              model->value(r, QStringLiteral("aspect")).toFloat(), rw, &batch);
    }
}

} // namespace qm::editor
