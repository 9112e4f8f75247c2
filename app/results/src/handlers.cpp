#include "qm/results/handlers.hpp"

#include "qm/render/policy.hpp"
#include "qm/render/service.hpp"
#include "qm/render/thumb_pool.hpp"
#include "qm/results/apply.hpp"
#include "qm/results/page_rows.hpp"
#include "qm/results/sources_ui.hpp"
#include "qm/shell/editor_state.hpp"
#include "qm/thumbs/pool.hpp"
#include "qm/ui/app_bridge.hpp"
#include "qm/ui/app_window.hpp"
#include "qm/ui/row_model.hpp"

#include <QCoreApplication>
#include <QQuickWindow>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace qm::results {

namespace {

std::vector<float> aspects_of(const ui::AppBridge& bridge)
{
    std::vector<float> out;
    const QVariantList values = bridge.page_aspects()->values();
    out.reserve(static_cast<std::size_t>(values.size()));
    for (const auto& v : values)
        out.push_back(v.toFloat());
    return out;
}

} // namespace

void handle_request_all_thumbnails(const UiTarget& ui)
{
    auto& bridge = *ui.bridge;
    // The slide stage is the canvas the workspace shows the slide in.
    const double stage = ui.window ? ui.window->property("canvas_width").toDouble() : 0.0;
    bridge.set_zoom_percent(render::zoom_percent(static_cast<float>(stage), bridge.output_width()));
    const auto& service = shell::editor_state().render;
    if (!service)
        return;
    const auto aspects = aspects_of(bridge);
    auto requests = render::all_thumbnail_requests(bridge.page_count(), aspects, render::current_generation(*service));
    // Pages near the one the strip points at first: what is on screen is answered first.
    const std::uint32_t focus = render::thumb_priority_page().load(std::memory_order_relaxed);
    std::stable_sort(requests.begin(), requests.end(), [focus](const auto& a, const auto& b) {
        const auto distance = [focus](std::uint32_t p) { return p > focus ? p - focus : focus - p; };
        return distance(a.page) < distance(b.page);
    });
    send_thumbnail_requests(std::make_shared<std::vector<render::request::PageImage>>(std::move(requests)), 0);
}

void send_thumbnail_requests(std::shared_ptr<std::vector<render::request::PageImage>> requests, std::size_t from)
{
    const auto& service = shell::editor_state().render;
    if (!service || from >= requests->size())
        return;
    // A newer document has asked for its own.
    if (requests->front().generation != render::current_generation(*service))
        return;
    const std::size_t end = std::min(requests->size(), from + thumbnail_request_chunk);
    for (std::size_t i = from; i < end; ++i)
        render::send_render_request(*service, (*requests)[i]);
    if (end < requests->size())
        QTimer::singleShot(0, QCoreApplication::instance(),
                           [requests = std::move(requests), end] { send_thumbnail_requests(requests, end); });
}

std::uint32_t strip_hover_page(float strip_width, float x)
{
    const float v = (strip_width * 0.5f - x) / 168.0f;
    return render::to_u32(std::isnan(v) ? 0.0f : std::max(0.0f, v));
}

void publish_first_screen(const UiTarget& ui, const ResultsState& state)
{
    const double width = state.page_strip_width ? state.page_strip_width(ui) : 0.0;
    const auto cards = visible_thumbnail_count(width, std::numeric_limits<std::uint32_t>::max());
    render::thumb_first_screen_pages().store(static_cast<std::uint32_t>(cards), std::memory_order_relaxed);
}

std::uint32_t handle_page_strip_hover(const UiTarget& ui, const ResultsState& state, double x)
{
    const double width = state.page_strip_width ? state.page_strip_width(ui) : 0.0;
    const std::uint32_t page = strip_hover_page(static_cast<float>(width), static_cast<float>(x));
    render::thumb_priority_page().store(page, std::memory_order_relaxed);
    return page;
}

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
    if (editor.render)
        return;
    CallbackContext context{QThread::currentThread(), QPointer<QQuickWindow>(&window.window()), state};
    render::RenderServiceOptions options;
    // Thumbnails of a cold open come from worker copies of this program.
    options.thumb_pool = std::shared_ptr<render::ThumbPool>(thumbs::make_thumb_pool());
    editor.render = render::start_render_service(render_callback(std::move(context)), std::move(options));
    // The next document's first screen follows the strip's width.
    QPointer<QQuickWindow> weak(&window.window());
    const auto publish = [weak, state] {
        if (auto ui = ui_target(weak))
            publish_first_screen(*ui, *state);
    };
    publish();
    QObject::connect(&window.window(), &QWindow::widthChanged, &window.window(), publish);
    install_result_handlers(window, std::move(state));
}

void open_pdf(const std::filesystem::path& path)
{
    auto& editor = shell::editor_state();
    editor.requested_open_path = path.string();
    if (editor.render)
        render::send_open_document_request(*editor.render, path.string());
}

void open_pdf_with_hint(const std::filesystem::path& path, std::uint64_t signature)
{
    auto& editor = shell::editor_state();
    editor.requested_open_path = path.string();
    if (editor.render)
        render::send_open_document_request_with_hint(*editor.render, path.string(), signature);
}

} // namespace qm::results
