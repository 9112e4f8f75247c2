#pragma once
// The pool of thumbnail worker processes behind render::ThumbPool.
#include "qm/platform/thread_name.hpp"
#include "qm/render/thumb_pool.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qm::platform {
class Config;
}

namespace qm::thumbs {

// QM_POOL_N (0 → 1, above 16 → 16), else the processor rule: 0 processors
// give 4, otherwise clamp(count − 1, 4, 8).
std::uint32_t thumb_pool_size(const platform::Config& cfg, unsigned processors);
// QM_POOL_PRIO exactly "above" or "normal"; anything else is idle.
platform::Priority pool_priority(const platform::Config& cfg);

// The page nearest `focus` in `pages` (a tie goes to the one at or above it),
// removed from the set; nothing when the set is empty.
std::optional<std::uint32_t> take_nearest(std::set<std::uint32_t>& pages, std::uint32_t focus);

// Which page a pipe-mode worker draws next; shared by the "thumb-io" threads.
class ThumbPageQueue {
public:
    // No list: pages `first_page` (at least 1), `first_page` + 1, … until
    // `page_count` is known. A list: exactly those.
    ThumbPageQueue(std::optional<std::vector<std::uint32_t>> pages, const std::atomic<std::uint32_t>& page_count,
                   const std::atomic<std::uint32_t>& priority_page, std::uint32_t first_page = 1);

    std::optional<std::uint32_t> next();

    // No page goes out before `gate` opens or `deadline` passes (a hang guard:
    // the gate is opened by another part of the program).
    void hold_until(render::ThumbPoolGate* gate, std::chrono::steady_clock::time_point deadline);
    // Waits while the pages are held, checking `stop` between short waits;
    // false when `stop` ended the wait.
    bool wait_while_held(const std::function<bool()>& stop);
    // The line for the first page handed out, once per queue ("" after that):
    // which page and why it went out when it did.
    std::string first_page_line(std::uint32_t page);
    // Pages not yet handed out; nothing while the count is unknown (unlimited).
    std::optional<std::uint64_t> remaining();
    // Gives pages back (a worker died holding them).
    void give_back(const std::vector<std::uint32_t>& pages);

private:
    void settle_locked();
    std::mutex mutex_;
    render::ThumbPoolGate* gate_ = nullptr;
    std::chrono::steady_clock::time_point made_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point deadline_{};
    std::atomic<bool> gate_passed_{true};
    std::atomic<bool> guard_fired_{false};
    std::atomic<bool> first_told_{false};
    bool sequential_;
    std::uint32_t next_page_ = 1;
    std::set<std::uint32_t> remaining_;
    const std::atomic<std::uint32_t>& page_count_;
    const std::atomic<std::uint32_t>& priority_page_;
};

struct PoolOptions {
    // The program to start and the arguments before the worker's own; empty:
    // "qm-thumb-worker" beside the running executable when it is there, else
    // the running executable itself (both take "--thumb-worker").
    std::filesystem::path program;
    std::vector<std::string> role_args{"--thumb-worker"};
    std::uint32_t width = 200;
    // The record whose values the workers inherit and the pool reads; must
    // outlive the pool. Nothing: the process-wide record.
    const platform::Config* config = nullptr;
    std::atomic<std::uint32_t>* page_count = nullptr;     // default render::thumb_pool_page_count()
    std::atomic<std::uint32_t>* priority_page = nullptr;  // default render::thumb_priority_page()
    // How long a worker that was told to stop may take before it is killed.
    std::chrono::milliseconds stop_grace{2000};
    // How long a pipe-mode worker may stay silent before the pool checks
    // whether it is idle (every page it holds failed to draw).
    std::chrono::milliseconds idle_check{500};
    // Pages wait for the first screen's gate (default
    // render::thumb_first_screen_gate()) at most this long from the pool's
    // start; QM_POOL_FIRST_SCREEN_MS overrides it.
    render::ThumbPoolGate* first_screen_gate = nullptr;
    std::chrono::milliseconds first_screen_wait{3000};
    // A pipe-mode worker is handed no new page while this many thumbnails
    // wait unread on the result channel (about 230 KB each at 200 px): a
    // receiver that passes them on slower than the workers draw them then
    // holds a bounded number, not a whole large document's.
    std::size_t backlog_limit = 128;
    // Workers restarted per "thumb-io" thread when one dies mid-run.
    int restarts = 1;
    // Folder deletion: attempts, pause between them, and one attempt (true
    // when the folder is gone); empty: delete it with everything in it.
    int clean_attempts = 20;
    std::chrono::milliseconds clean_pause{250};
    std::function<bool(const std::filesystem::path&)> remove_dir;
};

std::unique_ptr<render::ThumbPool> make_thumb_pool(PoolOptions options = {});

} // namespace qm::thumbs
