/*
 * Starts the render service for a window and connects the window's requests to it. start_rendering
 * sets up the options and callbacks, holds opens back until the first frame and installs the
 * handlers; open_pdf and open_pdf_with_hint pass through that same gate. Thumbnail requests go out
 * in chunks over several event-loop turns, outward from the page the strip last pointed at, and
 * stop once the service has a newer generation.
 */
#include "qm/results/handlers.hpp"
#include "qm/buf/manager.hpp"

#include "qm/render/policy.hpp"
#include "qm/render/service.hpp"
#include "qm/render/thumb_pool.hpp"
#include "qm/results/apply.hpp"
#include "qm/results/page_rows.hpp"
#include "qm/results/sources_ui.hpp"
#include "qm/results/thumb_memory.hpp"
#include "qm/shell/editor_state.hpp"
#include "qm/shell/handler_timer.hpp"
#include "qm/shell/switches.hpp"
#include "qm/platform/config.hpp"
#include "qm/thumbs/pool.hpp"
#include "qm/ui/app_bridge.hpp"
#include "qm/ui/app_window.hpp"
#include "qm/ui/row_model.hpp"
#include "qm/ui/slow_turns.hpp"

#include <QCoreApplication>
#include <QQuickWindow>
#include <QThread>
#include <QTimer>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace qm::results {

void handle_request_all_thumbnails(const UiTarget& ui)
{
    auto& bridge = *ui.bridge;
    // The slide stage is the canvas the workspace shows the slide in.
    const double stage = ui.window ? ui.window->property("canvas_width").toDouble() : 0.0;
    // Set before the service is looked up, so the zoom is right even when there is none to ask.
    bridge.set_zoom_percent(render::zoom_percent(static_cast<float>(stage), bridge.output_width()));
    const auto& service = shell::editor_state().render;
    if (!service)
        return;
    // Pages near the one the strip points at first: what is on screen is answered first.
    auto walk = std::make_shared<ThumbnailWalk>();
    walk->bridge = &bridge;
    // Read once and kept in the walk: each page follows from focus and position alone, so a focus
    // that changed midway would send some pages twice and leave others out.
    walk->focus = render::thumb_priority_page().load(std::memory_order_relaxed);
    walk->count = static_cast<std::uint32_t>(std::max(bridge.page_count(), 0));
    walk->generation = render::current_generation(*service);
    send_thumbnail_requests(std::move(walk));
}

void send_thumbnail_requests(std::shared_ptr<ThumbnailWalk> walk)
{
    // Looked up afresh for each chunk, as the service, the bridge or the document may have changed
    // between turns.
    const auto& service = shell::editor_state().render;
    // Gone, done, or a newer document has asked for its own.
    if (!service || !walk->bridge || walk->next >= walk->count ||
        walk->generation != render::current_generation(*service))
        return;
    const ui::RowModel& aspects = *walk->bridge->page_aspects();
    // Added in 64 bits so that a position near the top of the 32-bit range cannot wrap; the min
    // brings the result back within the count.
    const auto end = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(walk->count, std::uint64_t{walk->next} + thumbnail_request_chunk));
    for (; walk->next < end; ++walk->next) {
        const std::uint32_t page = render::nearest_first_page(walk->focus, walk->count, walk->next);
        // The model may have fewer rows than the walk has pages. Such a page gets an invalid
        // QVariant and then the aspect that page_aspect gives for an empty size list.
        const QVariant aspect = page < static_cast<std::uint32_t>(aspects.count()) ? aspects.get(static_cast<int>(page))
                                                                                   : QVariant();
        render::send_render_request(
            *service, render::thumbnail_request(page,
                                                aspect.isValid() ? aspect.toFloat() : render::page_aspect({}, page),
                                                walk->generation));
    }
    // A zero timer lets the event loop turn between chunks, so a long document does not hold the
    // UI thread for its whole length.
    if (walk->next < walk->count)
        QTimer::singleShot(0, QCoreApplication::instance(), [walk = std::move(walk)] { send_thumbnail_requests(walk); });
}

std::uint32_t strip_hover_page(float strip_width, float x)
{
    // With a width of 1680 and x at -840, (840 + 840) / 168 gives page 10. Negative results and
    // NaN become page 0.
    const float v = (strip_width * 0.5f - x) / 168.0f;
    return render::to_u32(std::isnan(v) ? 0.0f : std::max(0.0f, v));
}

void publish_first_screen(const UiTarget& ui, const ResultsState& state)
{
    const double width = state.page_strip_width ? state.page_strip_width(ui) : 0.0;
    // The cards in view, and never fewer than the first screen the pool waits for.
    const auto cards = std::max<std::uint64_t>(visible_thumbnail_count(width, std::numeric_limits<std::uint32_t>::max()),
                                               first_screen_thumbnails);
    render::thumb_first_screen_pages().store(static_cast<std::uint32_t>(cards), std::memory_order_relaxed);
}

std::uint32_t handle_page_strip_hover(const UiTarget& ui, const ResultsState& state, double x)
{
    const double width = state.page_strip_width ? state.page_strip_width(ui) : 0.0;
    const std::uint32_t page = strip_hover_page(static_cast<float>(width), static_cast<float>(x));
    // The next handle_request_all_thumbnails starts from this page; a walk already under way keeps
    // its own focus. Relaxed order is enough, as no other data is handed over with the number.
    render::thumb_priority_page().store(page, std::memory_order_relaxed);
    return page;
}

// The handlers share ownership of the state but hold the window weakly, so a request that finds it
// gone does nothing.
void install_result_handlers(const ui::AppWindow& window, std::shared_ptr<ResultsState> state)
{
    QPointer<QQuickWindow> weak(&window.window());
    window.on_request_thumbnails([weak] {
        if (auto ui = ui_target(weak))
            handle_request_all_thumbnails(*ui);
    });
    window.on_page_strip_hover([weak, state](double x) {
        if (auto ui = ui_target(weak))
            handle_page_strip_hover(*ui, *state, x);
    });
    window.on_page_strip_cards([weak, state](int first, int count) {
        if (auto ui = ui_target(weak))
            note_strip_cards(*ui, *state, first, count);
    });
    window.on_load_page_preview([weak, state](int page) {
        if (auto ui = ui_target(weak))
            handle_page_labels(*ui, *state, page);
    });
    window.on_request_preview_render([weak, state] {
        if (auto ui = ui_target(weak))
            handle_request_preview_render(*ui, *state);
    });
}

void start_rendering(const ui::AppWindow& window, std::shared_ptr<ResultsState> state)
{
    auto& editor = shell::editor_state();
    // A second call changes nothing: the running service keeps its first callbacks.
    if (editor.render)
        return;
    // Must be made on the UI thread: apply_render_event drops each event that arrives on a thread
    // other than the one recorded here.
    CallbackContext context{QThread::currentThread(), QPointer<QQuickWindow>(&window.window()), state};
    render::RenderServiceOptions options;
    state->thumbs.budget_bytes = thumbnail_budget_from_config();
    // Thumbnails of a cold open come from worker copies of this program.
    options.thumb_pool = std::shared_ptr<render::ThumbPool>(thumbs::make_thumb_pool());
    // Placed pages and zoomed regions come from the page buffer's tiles (QM_BUF=0 keeps it off).
    options.start_page_buffer = buf::start_page_buffer;
    options.stop_page_buffer = buf::stop_page_buffer;
    // Takes a copy of the context before the next line moves it away. In the other order this
    // callback would carry an empty state and its events would be dropped.
    options.events_together = render_callback_together(context);
    editor.render = render::start_render_service(render_callback(std::move(context)), std::move(options));
    hold_opens_until_first_frame(window.window(), *state, first_frame_open_guard);
    // The next document's first screen follows the strip's width.
    QPointer<QQuickWindow> weak(&window.window());
    const auto publish = [weak, state] {
        if (auto ui = ui_target(weak))
            publish_first_screen(*ui, *state);
    };
    publish();
    // The window is also the connection's context, so the connection ends with it.
    QObject::connect(&window.window(), &QWindow::widthChanged, &window.window(), publish);
    // A test on a loaded machine has slow turns count the UI thread's own CPU time.
    if (shell::read_shell_switches(platform::config()).test_ui_cpu_time)
        ui::set_turn_time(ui::TurnTime::thread_cpu);
    // The strip's card-making turns are reported like the result handlers.
    ui::set_slow_turn_sink([state](std::string_view label, std::chrono::nanoseconds took) {
        // The sink is given only a duration, so the start is reckoned back from now.
        const auto end = state->clock->now();
        if (const auto line = shell::ui_slow_line(state->t0, end - took, end, std::string(label)); !line.empty())
            state->write(line);
    });
    install_result_handlers(window, std::move(state));
}

namespace {

void ask_open(const std::filesystem::path& path, std::optional<std::uint64_t> signature)
{
    // Set at once, even while the gate holds the request, because apply_open_failed reads it to
    // name the path.
    shell::editor_state().requested_open_path = path.string();
    results_state()->open_gate.ask([path = path.string(), signature] {
        const auto& state = results_state();
        state->write(fmt::format("[perf] t+{}ms open requested", state->ms_since_start()));
        // Looked up when the gate lets the request run, not when it was asked, since the service
        // may have changed in between.
        const auto& service = shell::editor_state().render;
        if (!service)
            return;
        if (signature)
            render::send_open_document_request_with_hint(*service, path, *signature);
        else
            render::send_open_document_request(*service, path);
    });
}

} // namespace

// Opens wait until a frame is shown or the guard time runs out, whichever comes first. The state
// is captured by reference and must outlive that wait.
void hold_opens_until_first_frame(QQuickWindow& window, ResultsState& state, std::chrono::milliseconds guard)
{
    if (window.isVisible())
        return;  // shown already: its first frame is behind it
    state.open_gate.hold();
    // Receiver of both triggers: deleting it removes the signal connection and the timer together.
    auto* once = new QObject(&window);
    const auto release = [once, &state] {
        // Deletion happens only later in the event loop, so the second trigger may still arrive;
        // it finds the gate open and leaves.
        if (!state.open_gate.held())
            return;
        state.open_gate.release();
        once->deleteLater();
    };
    // Qt may emit frameSwapped on its scene graph thread; the queued connection brings the release
    // back to the thread of the receiver.
    QObject::connect(&window, &QQuickWindow::frameSwapped, once, release, Qt::QueuedConnection);
    // A window never drawn (hidden, or a platform that draws nothing) still opens its document.
    QTimer::singleShot(guard, once, release);
}

void open_pdf(const std::filesystem::path& path) { ask_open(path, std::nullopt); }

void open_pdf_with_hint(const std::filesystem::path& path, std::uint64_t signature) { ask_open(path, signature); }

} // namespace qm::results
