#pragma once
// The page buffer manager: the "buf-mgr" thread that owns the buffer's folders
// and worker processes, turns page-image and region requests into level builds,
// answers them from tiles, and hands back to the render thread whatever the
// buffer cannot do, so every page image is answered.
//
// One manager runs per process; the entry points below reach it through a
// process-wide sender slot. Everything here is free of Qt.
#include "qm/platform/clock.hpp"
#include "qm/render/buffer_request.hpp"
#include "qm/render/channel.hpp"
#include "qm/render/log.hpp"
#include "qm/render/messages.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qm::platform {
class Config;
}

namespace qm::buf {

// What the manager looks like after one turn of its loop (a test seam).
struct ManagerSnapshot {
    bool paused = false;
    bool document_set = false;
    std::size_t workers = 0;
    std::size_t busy_workers = 0;
    std::vector<int> worker_pids;
    std::uint32_t failure_count = 0;
    std::uint64_t buffered_bytes = 0;
    std::size_t pending_requests = 0;
    std::size_t in_progress = 0;
    std::size_t failed_levels = 0;
    std::size_t cached_headers = 0;
    bool region_waiting = false;
    bool region_in_flight = false;
    std::uint64_t turns = 0;
};

struct PageBufferOptions {
    std::shared_ptr<const platform::Config> config;  // default: the process's record
    std::shared_ptr<const platform::Clock> clock;    // default: the steady clock
    // With a clock that only moves when told to, how often the loop looks at
    // it while waiting (0: wait in real time for the clock's durations).
    std::chrono::milliseconds clock_poll{0};
    render::LogSink log;                             // default: standard error
    std::filesystem::path executable;                // default: the running executable
    std::function<void(const ManagerSnapshot&)> after_turn;  // on "buf-mgr", after every turn
};

// Starts "buf-mgr" and stores its sender in the process-wide slot (dropping an
// earlier one). A render::PageBufferStarter.
std::optional<render::Sender<render::BufferRequest>> start_page_buffer(render::EventCallback events,
                                                                       render::Sender<render::RenderRequest> requests);
std::optional<render::Sender<render::BufferRequest>> start_page_buffer_with(
    PageBufferOptions options, render::EventCallback events, render::Sender<render::RenderRequest> requests);

// Empties the slot and shuts the manager down, waiting up to 5 s for it. The
// manager's thread is joined when it acknowledged in time. Idempotent.
void stop_page_buffer();

// Suspends (true) or resumes (false) the workers for a drag; never blocks.
void set_page_buffer_interactive(bool active);

// A copy of the running manager's sender, if any.
std::optional<render::Sender<render::BufferRequest>> page_buffer_sender();

// The document whose tiles the buffer holds.
struct BufferedDocument {
    std::filesystem::path pdf;
    std::filesystem::path tile_folder;
};
std::optional<BufferedDocument> buffered_document();

// The crop of a page at exactly width x height, cut from the buffered large
// level of `pdf`; nothing when the buffer does not hold that document, the
// level is missing or broken, or the crop would have to be enlarged.
std::optional<std::vector<std::uint8_t>> read_buffered_page_region(const std::string& pdf, std::uint32_t page,
                                                                   double x0, double y0, double x1, double y1,
                                                                   std::uint32_t width, std::uint32_t height);
// How many crops read_buffered_page_region has served in this process.
std::uint64_t buffered_region_reads();

// ---- Rules, exposed for tests.

// The quick direct render of a page without tiles: width at most 1024, the
// height scaled with it plus one.
struct QuickSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const QuickSize&, const QuickSize&) = default;
};
QuickSize quick_render_size(std::uint32_t width, std::uint32_t height);

// The box a full page image from a level of level_w x level_h is fitted into.
QuickSize serve_box(std::uint32_t level_w, std::uint32_t level_h, std::uint32_t width, std::uint32_t height);

// QM_BUF_CAP_MB in bytes: unsigned decimal with an optional "+", else 1024 MiB.
std::uint64_t buffer_capacity_bytes(const platform::Config& cfg);

// What a waiting region needs, from the widths of the page's levels.
enum class RegionNeed { tiles, region_render, level0, level1 };
RegionNeed classify_region(std::optional<std::uint32_t> w0, std::optional<std::uint32_t> w1, double x0, double x1,
                           std::uint32_t width);

// A slide item's key (not a thumbnail, viewer page or viewer region key).
bool is_slide_item_key(render::RenderKey key);

// The manager's diagnostic texts.
inline constexpr const char* k_cannot_run_workers = "không chạy được tiến trình dựng đệm";
inline constexpr const char* k_worker_stopped = "tiến trình dựng đệm ảnh dừng bất ngờ";
// The PDF was written over in place after it was opened: its new bytes are not the pages shown.
inline constexpr const char* k_document_changed = "tệp PDF đã bị ghi đè sau khi mở; dùng dựng trực tiếp";
std::string instance_dir_failed_message(const std::string& error);
std::string level_failed_message(std::uint32_t page, const std::string& detail);
std::string region_failed_message(const std::string& line);

}  // namespace qm::buf
