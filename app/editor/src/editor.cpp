/*
 * Connects the editor to Qt timers, the render service, the page buffer and the window, and holds
 * the lookups and resets the gesture handlers share. The Editor keeps these links as function
 * members, and handlers call through them, so one can be replaced without touching a handler. The
 * lookups work on the shared editor state and report a miss as null, -1 or a default.
 */
#include "qm/editor/editor.hpp"
#include "qm/buf/manager.hpp"

#include "internal.hpp"
#include "qm/editor/arithmetic.hpp"
#include "qm/editor/pointer.hpp"
#include "qm/render/policy.hpp"
#include "qm/render/service.hpp"
#include "qm/shell/editor_state.hpp"
#include "qm/shell/handler_timer.hpp"
#include "qm/ui/app_bridge.hpp"
#include "qm/ui/row_model.hpp"
#include "qm/ui/slide_nav.hpp"

#include <QCoreApplication>
#include <QQuickWindow>
#include <QTimer>

namespace qm::editor {

Editor::Editor() : results(results::results_state())
{
    single_shot = [](std::chrono::milliseconds delay, std::function<void()> fn) {
        // The application object is the context, so the callback runs in its thread and is dropped
        // if that object is gone first.
        QTimer::singleShot(delay, QCoreApplication::instance(), std::move(fn));
    };
    send = [](render::RenderRequest request) {
        // Without a render service the request is silently dropped, and the generation below reads
        // as 0.
        if (const auto& service = shell::editor_state().render)
            render::send_render_request(*service, std::move(request));
    };
    generation = [] {
        const auto& service = shell::editor_state().render;
        return service ? render::current_generation(*service) : std::uint64_t{0};
    };
    pointer = std::make_shared<QtPointerSource>();
    scale_factor = [](const UiTarget& ui) {
        const double s = ui.window ? ui.window->effectiveDevicePixelRatio() : 1.0;
        // A scale that is not finite, or is below 1, counts as 1.
        return std::isfinite(s) && s > 1.0 ? s : 1.0;
    };
    canvas_size = [](const UiTarget& ui) {
        if (!ui.window)
            return std::pair{0.0, 0.0};
        return std::pair{ui.window->property("canvas_width").toDouble(), ui.window->property("canvas_height").toDouble()};
    };
    // A drag pauses the page buffer's workers, so the gesture keeps the processor.
    set_page_buffer_interactive = [](bool active) { buf::set_page_buffer_interactive(active); };
    timed = [this](const std::string& label, const std::function<void()>& body) {
        const shell::HandlerTimer timer(label, results->t0, *results->clock,
                                        [this](const std::string& line) { write(line); });
        body();
    };
}

void Editor::write(std::string_view line) const
{
    if (results)
        results->write(line);
}

std::chrono::steady_clock::time_point Editor::now() const { return results->clock->now(); }

const std::shared_ptr<Editor>& editor()
{
    // Allocated once and never deleted, so no editor destructor runs during static teardown at
    // exit.
    static auto* ed = new std::shared_ptr<Editor>(std::make_shared<Editor>());
    return *ed;
}

// A negative current slide counts as slide 0; the index may still lie past the end, which
// find_page checks.
std::size_t nav_slide(const UiTarget& ui) { return static_cast<std::size_t>(std::max(ui.nav->current_slide(), 0)); }

// The pointer leads into the slide's own list, so look the page up again after anything that may
// change that list.
core::PlacedPage* find_page(std::size_t s, std::int32_t id)
{
    auto& state = shell::editor_state();
    if (s >= state.project.slides.size())
        return nullptr;
    for (auto& p : state.project.slides[s].items)
        if (p.id == core::widen_ui_id(id))
            return &p;
    return nullptr;
}

int find_row(const ui::RowModel* model, std::int32_t id)
{
    if (!model)
        return -1;
    for (int r = 0; r < model->count(); ++r)
        if (model->value(r, QStringLiteral("id")).toInt() == id)
            return r;
    return -1;
}

float page_aspect_of(const UiTarget& ui, std::int64_t page)
{
    const QVariant v = page >= 0 && page <= INT32_MAX ? ui.bridge->page_aspects()->get(static_cast<int>(page)) : QVariant();
    return v.isValid() ? v.toFloat() : render::kDefaultPageAspect;
}

float slide_aspect(const UiTarget& ui)
{
    const auto out = output_size(ui.bridge->output_width(), ui.bridge->output_height());
    return out.width / out.height;
}

// Drops every gesture without filing an undo step. What a drag has already changed in the project
// stays changed, so this suits a caller that replaces the project.
void forget_gestures(const UiTarget& ui, Editor& ed)
{
    auto& state = shell::editor_state();
    if (state.page_drag_active && ed.set_page_buffer_interactive)
        ed.set_page_buffer_interactive(false);
    // Read before the flag is cleared on the next line: if a drag was running, moves that still
    // arrive from the held pointer are then ignored.
    state.page_drag_cut = state.page_drag_active;
    state.page_drag_active = false;
    state.drag_start_page.reset();
    state.drag_start_slides.reset();
    state.drag_committed = false;
    state.drag_dropped_step.reset();
    state.last_nudge = {};
    drop_held_mark_gestures(ui);
    state.history.pending.reset();
    ui.bridge->set_live_page_id(-1);
}

void drop_held_mark_gestures(const UiTarget& ui)
{
    auto& state = shell::editor_state();
    state.stroke_draft.reset();
    state.erasing = false;
    state.mark_drag_origin.reset();
    ui.bridge->set_drawing_active(false);
    ui.bridge->set_mark_dragging(false);
}

void reset_document(const UiTarget& ui, Editor& ed)
{
    auto& state = shell::editor_state();
    state.project = core::new_project();
    state.history = core::UndoHistory{};
    forget_gestures(ui, ed);
    // Must follow forget_gestures, which may just have set it; a new document starts with no drag
    // cut short.
    state.page_drag_cut = false;
    state.current_slide = 0;
    state.pending_confirm = nullptr;
    state.last_render_width = 0;
    go_to_slide(ui, ed, 0);
}

} // namespace qm::editor
