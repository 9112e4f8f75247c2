#pragma once
// The UI end of the rendering service: the event callback posts every event to
// the UI thread, where apply_render_event applies it to the bridge.
#include "qm/render/messages.hpp"
#include "qm/results/state.hpp"

#include <QImage>
#include <QPointer>
#include <QVariant>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

class QQuickWindow;
class QThread;

namespace qm::results {

// Fixed when the service starts: the UI thread, the main window (weak), and the state.
struct CallbackContext {
    QThread* ui_thread = nullptr;
    QPointer<QQuickWindow> window;
    std::shared_ptr<ResultsState> state;
};

// An event on its way to the UI thread; for PageImage and RegionImage the
// pixels travel as `image` (the event's byte vector is empty).
struct PostedItem {
    render::RenderEvent event;
    QImage image;
    CallbackContext context;
};

// The event turned into a posted item: pixels moved into an image, no copy.
PostedItem make_posted_item(render::RenderEvent event, CallbackContext context);

// The callback handed to start_render_service: converts and posts, nothing else.
// Without an application object the event is dropped.
render::EventCallback render_callback(CallbackContext context);

// The receiver of events the render thread sends together: converted like the
// callback's, and posted as one, so that the UI thread applies them one after
// the other, each a turn of its own, with no frame or timer between.
std::function<void(std::vector<render::RenderEvent>)> render_callback_together(CallbackContext context);

// UI thread: drops the item on another thread or once the window is gone.
void apply_render_event(PostedItem item);

// The state text of a failed open: "open failed — password" when the file
// carries "/Encrypt" in its first or last 16 KiB, "open failed — missing"
// when nothing exists at the path, else "open failed — see console". Only a
// regular file is read, and never in a blocking way.
std::string open_failure_status(const std::optional<std::string>& requested_path);
// The status line of a file that does not exist, naming its path.
std::string missing_file_text(const std::string& path);
// The status line of a page buffer report. A page the engine could not load
// (0-based `unloadable_page`) is named with its cause: past the end of a
// document of `page_count` pages, or there but not drawable. Any other report
// is the buffer's own trouble: its pages are drawn directly instead.
std::string buffer_report_status(std::optional<std::uint32_t> unloadable_page, int page_count);

// Keeps the sizes in the editor state and publishes the size label.
void store_page_sizes(const UiTarget& ui, std::span<const render::PageSize> sizes);
// width ÷ height per page; 1.414 where the height is not above 0 or the ratio is not finite.
std::vector<QVariant> page_aspect_values(std::span<const render::PageSize> sizes);

// The batch-export list after a successful open: values kept in the
// configuration record, each entry's run scheduled 10 s + 25 s × i later.
void schedule_batch_export(const ResultsState& state);

} // namespace qm::results
