#pragma once
// What the service's threads share (private to the module).
#include "qm/platform/clock.hpp"
#include "qm/platform/config.hpp"
#include "qm/render/log.hpp"
#include "qm/render/messages.hpp"
#include "qm/render/page_image_cache.hpp"
#include "qm/render/thumb_cache.hpp"
#include "qm/render/thumb_pool.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <fmt/format.h>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qm::render::detail {

using Instant = std::chrono::steady_clock::time_point;

// Whole milliseconds from `from` to `to`; a clock that went back counts as 0.
inline std::uint64_t whole_ms(Instant from, Instant to) {
    if (to <= from) return 0;
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count());
}

struct ServiceEnv {
    EventCallback events;  // through filter_stale_page_images
    // Events that belong together, in order (through the same filter); without
    // a receiver for them together, each goes to `events`.
    std::function<void(std::vector<RenderEvent>)> events_together;
    LogSink log;
    std::shared_ptr<const platform::Clock> clock;
    std::shared_ptr<PageImageCache> cache;
    ThumbCache thumb_cache;
    std::shared_ptr<ThumbPool> pool;
    std::shared_ptr<const platform::Config> config;
    // Set when the service stops: background helpers end at their next step.
    std::atomic<bool> stopping{false};
    // Set once the page buffer reports it cannot serve: the render thread then
    // draws viewer regions itself.
    std::atomic<bool> buffer_unavailable{false};

    void send_together(std::vector<RenderEvent> batch) const {
        if (events_together) {
            events_together(std::move(batch));
            return;
        }
        for (auto& e : batch) events(std::move(e));
    }

    Instant now() const { return clock->now(); }
    std::uint64_t ms_since(Instant t) const { return whole_ms(t, now()); }

    template <class... Args>
    void logf(fmt::format_string<Args...> format, Args&&... args) const {
        if (log) log(fmt::format(format, std::forward<Args>(args)...));
    }
};

// Threads the render thread starts for background work (prefetch, store);
// every one is joined, finished ones at the next start, the rest at the end.
class HelperThreads {
public:
    HelperThreads() = default;
    HelperThreads(const HelperThreads&) = delete;
    HelperThreads& operator=(const HelperThreads&) = delete;
    ~HelperThreads() { join_all(); }

    void start(std::string name, std::function<void()> body);
    void reap_finished();
    void join_all();
    std::size_t running() const;

private:
    struct Entry {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<Entry> threads_;
};

}  // namespace qm::render::detail
