#pragma once
// What the render thread needs from a pool of thumbnail worker processes.
//
// The render thread starts a pool when it opens a document that the disk cache
// does not hold: early (before it loads the document itself, every page after
// the strip's first screen, page count not yet known) or late (after the load,
// for the missing pages after the first screen).
// A pipe-mode pool hands its thumbnails back on a channel; a file-mode pool
// writes "p{page}.bin" files into a work folder that the render thread made
// and reads. The render thread drops the receiver to stop a pipe-mode pool and
// asks for the work folder to be cleaned to stop a file-mode one.
//
// The implementation (worker processes, "thumb-pool", "thumb-io", "thumb-wait"
// and "thumb-clean" threads) lives in render/thumbs and is handed to
// start_render_service in its options; without one, every thumbnail is
// rendered on the render thread.
#include "qm/render/channel.hpp"
#include "qm/render/messages.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qm::render {

enum class ThumbPoolMode { pipe, file };

// One thumbnail from a pipe-mode worker; it belongs to the pool whose channel delivered it.
struct ThumbPoolResult {
    std::uint32_t page = 0;
    PageImage image;  // 1..4096 × 1..4096
};

// Page count of the document whose pool runs: 0 until the load has counted the
// pages. Written by the render thread, read by the pool's page feeders.
std::atomic<std::uint32_t>& thumb_pool_page_count();

// The page the user points at in the page strip; the pool hands out the pages
// nearest to it first. Written by the UI thread.
std::atomic<std::uint32_t>& thumb_priority_page();

// How many cards a freshly opened document's strip shows (its pages 0 to n - 1);
// 0 when the UI has not said. Written by the UI thread, read by the render
// thread when a document opens: those pages are drawn by the render thread
// itself when asked, never by the pool, whose workers need longer to start.
std::atomic<std::uint32_t>& thumb_first_screen_pages();

// Whether a pool may hand pages to its workers. The render thread closes it
// when a cold open starts a pool; the UI opens it once the strip's first ten
// cards show their pictures. Until then the render thread draws those alone:
// workers drawing later pages at the same time only slow the first screen.
// Open when nobody closed it.
class ThumbPoolGate {
public:
    void close();
    void open();
    bool is_open();
    // Waits up to `at_most` for the gate to open; whether it is open.
    bool wait(std::chrono::milliseconds at_most);

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = true;
};

ThumbPoolGate& thumb_first_screen_gate();

class ThumbPool {
public:
    virtual ~ThumbPool() = default;

    // Number of workers to start (1..16).
    virtual std::uint32_t pool_size() = 0;

    // Starts a pipe-mode pool of `workers` processes for `pdf`. No page list:
    // every page from `first_page` (at least 1) on, in order, until
    // thumb_pool_page_count() says where the document ends. A list: exactly
    // those pages (nearest the priority page first). Returns the receiving end
    // of the result channel, which closes when every worker is done; nothing
    // when the pool cannot be started.
    virtual std::optional<Receiver<ThumbPoolResult>> spawn_pipes(
        const std::filesystem::path& pdf, std::optional<std::vector<std::uint32_t>> pages,
        std::uint32_t workers, std::uint32_t first_page = 1) = 0;

    // Starts a file-mode pool working in `work_dir` (already made, possibly with
    // claim files in it). `page_list` is "*" for every page or page numbers in
    // decimal joined by ",". False when nothing could be started.
    virtual bool spawn_files(const std::filesystem::path& pdf, const std::filesystem::path& work_dir,
                             const std::string& page_list, std::uint32_t workers) = 0;

    // Deletes a work folder in the background (retrying while workers still
    // hold files in it). An empty path does nothing.
    virtual void clean_work_dir(const std::filesystem::path& work_dir) = 0;

    // Ends every worker still running, joins every thread the pool started and
    // reaps every child. Called once, after the render thread has ended.
    virtual void shutdown() = 0;
};

}  // namespace qm::render
