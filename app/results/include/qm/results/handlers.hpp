#pragma once
// The bridge callbacks answered here, and the application's start of the
// rendering service.
#include "qm/render/messages.hpp"
#include "qm/results/state.hpp"

#include <QPointer>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

class QQuickWindow;

namespace qm::ui {
class AppBridge;
class AppWindow;
}

namespace qm::results {

// request_thumbnails: the zoom read-out, then a 200-px thumbnail request for
// every page, nearest the page the strip points at first.
void handle_request_all_thumbnails(const UiTarget& ui);
// Sends requests[from..] to the service, a chunk per turn of the event loop, so a
// document of many thousand pages never holds the UI thread with its requests;
// the rest is dropped once a newer document has been asked for.
inline constexpr std::size_t thumbnail_request_chunk = 1024;
// The requests still to send for one document: positions next..count-1 of its
// pages taken nearest `focus` first, heights from the bridge's page aspects.
struct ThumbnailWalk {
    QPointer<ui::AppBridge> bridge;
    std::uint32_t focus = 0;
    std::uint32_t count = 0;
    std::uint32_t next = 0;
    std::uint64_t generation = 0;
};
void send_thumbnail_requests(std::shared_ptr<ThumbnailWalk> walk);

// The number of cards the strip shows at its width now, for the render thread:
// a document opened next has those pages drawn at once, not by the pool.
void publish_first_screen(const UiTarget& ui, const ResultsState& state);

// max(0, (strip width × 0.5 − x) ÷ 168) as a page index (NaN 0, saturating).
std::uint32_t strip_hover_page(float strip_width, float x);
// page_strip_hover: the page the thumbnail pool serves first.
std::uint32_t handle_page_strip_hover(const UiTarget& ui, const ResultsState& state, double x);

// Installs request_thumbnails, page_strip_hover, page_strip_cards and load_page_preview.
void install_result_handlers(const ui::AppWindow& window, std::shared_ptr<ResultsState> state);

// Starts the rendering service with render_callback, keeps it in the editor
// state and installs the handlers. Once per process, before the window shows.
void start_rendering(const ui::AppWindow& window, std::shared_ptr<ResultsState> state);

// Opens asked for from now until the window, not shown yet, swaps its first
// frame wait for it (or for `guard`): until then the UI thread could take in
// none of the open's results, and the open took the processor from the frame.
void hold_opens_until_first_frame(QQuickWindow& window, ResultsState& state, std::chrono::milliseconds guard);
inline constexpr std::chrono::milliseconds first_frame_open_guard{2000};

// Asks the service to open `path` (remembered for a failed open's message),
// once the window's first frame is shown. Without a running service nothing is sent.
void open_pdf(const std::filesystem::path& path);
// The same with a precomputed signature (a merged file: its inputs' merge
// signature, so a later run over the same inputs finds its thumbnails).
void open_pdf_with_hint(const std::filesystem::path& path, std::uint64_t signature);

} // namespace qm::results
