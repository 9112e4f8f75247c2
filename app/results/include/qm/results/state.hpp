#pragma once
// The UI thread's state of the render results: which document is current,
// the page preview's sequences, the page rows' progress, the placed-page image
// cache, and the hooks through which this module reaches work owned elsewhere
// (the document's slides, the per-slide canvas models, the batch-export list).
#include "qm/platform/clock.hpp"
#include "qm/platform/config.hpp"
#include "qm/render/log.hpp"
#include "qm/results/image_cache.hpp"
#include "qm/results/open_gate.hpp"
#include "qm/results/thumb_keep.hpp"

#include <QPointer>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class QQuickWindow;
class QThread;

namespace qm::core {
struct Project;
}

namespace qm::ui {
class AppBridge;
class AppWindow;
class RowModel;
class SlideNav;
} // namespace qm::ui

namespace qm::results {

// What the handlers of this module work on: the main window and its singletons.
struct UiTarget {
    QQuickWindow* window = nullptr;
    ui::AppBridge* bridge = nullptr;
    ui::SlideNav* nav = nullptr;
};
UiTarget ui_target(const ui::AppWindow& window);
// The target of a window that may be gone: nothing when it is.
std::optional<UiTarget> ui_target(const QPointer<QQuickWindow>& window);

// Work of other modules this one calls; each may be left empty.
struct EditingHooks {
    // The open document's slides; null while there is none.
    std::function<const core::Project*()> project;
    // One CanvasPageRow model per slide, in slide order.
    std::function<std::vector<ui::RowModel*>()> canvas_row_models;
    // Moves whenever those models' rows or "page" values change, or the list
    // does; without it, nothing learnt from the models is kept.
    std::function<std::uint64_t()> canvas_rows_epoch;
};

struct BatchExportHooks {
    // The batch-export list as read at start, in file order ("key=value" or a bare key).
    std::function<std::vector<std::string>()> entries;
    // Whether a probe count was configured (read under its lock).
    std::function<bool()> probe_configured;
    // Runs one entry by its key, and the probe runner.
    std::function<void(const std::string& key)> run_entry;
    std::function<void()> probe_runner;
    // Runs `fn` once on the UI thread after `delay` (default: a Qt single-shot timer).
    std::function<void(std::chrono::milliseconds delay, std::function<void()> fn)> single_shot;
    // The record the entries' values are kept in (default: the process-wide one).
    const platform::Config* config = nullptr;
};

struct PageRowFill;

// The page thumbnails decoded in memory (see thumb_keep.hpp): which pages hold
// one, what the strip shows, and the pages asked again from the disk cache.
struct ThumbMemory {
    static constexpr std::uint64_t default_budget_bytes = std::uint64_t{64} << 20;
    std::uint64_t budget_bytes = default_budget_bytes;  // QM_THUMB_MEMORY_MB in the program
    std::map<std::uint32_t, std::uint64_t> held;  // page -> pixel bytes (rows made or still to make)
    std::uint64_t held_bytes = 0;
    // The strip's run of cards now and the one before (it may still be moving away from it).
    std::optional<PageRun> strip_now;
    std::optional<PageRun> strip_before;
    // Pages whose picture was asked for again, and when; their answer is not a new thumbnail.
    std::map<std::uint32_t, std::chrono::steady_clock::time_point> asked;
};

// Where the slides' page models show each page: (model, row) by page, learnt
// at the epoch given and kept until it moves (see placed_rows_of).
struct PlacedRows {
    std::optional<std::uint64_t> epoch;
    std::unordered_map<std::uint32_t, std::vector<std::pair<ui::RowModel*, int>>> rows;
};

struct ResultsState {
    ResultsState();
    ~ResultsState();

    render::LogSink log;                           // default: standard error
    std::shared_ptr<const platform::Clock> clock;  // default: the steady clock
    std::chrono::steady_clock::time_point t0;      // the program's start instant

    // Generation of the newest successfully opened document (0 before).
    std::uint64_t current_generation = 0;
    // Set by the first successful open of the run; never cleared.
    std::atomic<bool> first_open_done{false};

    // The page preview: the sequence its page and region requests carry (each
    // starts at 1), and its last page request (page, width), which is not sent twice.
    std::uint32_t preview_page_seq = 1;
    std::uint32_t preview_region_seq = 1;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> last_preview_request;

    // The page rows of the current document: built by the first successful open.
    bool has_page_rows = false;
    bool viewport_logged = false;
    bool first_ten_logged = false;  // the first ten rows all have their thumbnails
    std::int64_t thumbnails_done = 0;  // thumbnails applied since the document opened
    // The rows of the open document still being made, turn by turn; none once all are in.
    std::shared_ptr<PageRowFill> page_row_fill;
    UiPageImageCache image_cache;
    ThumbMemory thumbs;
    PlacedRows placed_rows;

    // The document opens once the window has drawn its first frame.
    OpenGate open_gate;

    EditingHooks editing;
    BatchExportHooks batch;
    // The visible width of the page strip in logical pixels (default: the window's strip width).
    std::function<double(const UiTarget&)> page_strip_width;

    void write(std::string_view line) const;  // one whole line, "\n" added
    std::uint64_t ms_since_start() const;
    double ms_between(std::chrono::steady_clock::time_point from) const;  // until now, fractional
};

// The application's state (UI thread; made on first use).
const std::shared_ptr<ResultsState>& results_state();

} // namespace qm::results
