/*
 * Holds process-wide thumbnail state, three atomic page numbers and a gate that threads can wait
 * at; each is created on first use and never destroyed, so late threads can still touch it.
 */
#include "qm/render/thumb_pool.hpp"

namespace qm::render {

std::atomic<std::uint32_t>& thumb_pool_page_count() {
    static auto& value = *new std::atomic<std::uint32_t>(0);
    return value;
}

std::atomic<std::uint32_t>& thumb_priority_page() {
    static auto& value = *new std::atomic<std::uint32_t>(0);
    return value;
}

std::atomic<std::uint32_t>& thumb_first_screen_pages() {
    static auto& value = *new std::atomic<std::uint32_t>(0);
    return value;
}

void ThumbPoolGate::close() {
    std::lock_guard lock(mutex_);
    open_ = false;
}

// Notifies after unlocking, so a woken waiter does not at once block on mutex_.
void ThumbPoolGate::open() {
    {
        std::lock_guard lock(mutex_);
        if (open_) return;
        open_ = true;
    }
    changed_.notify_all();
}

bool ThumbPoolGate::is_open() {
    std::lock_guard lock(mutex_);
    return open_;
}

// False means the time ran out with the gate still closed; an open gate returns at once.
bool ThumbPoolGate::wait(std::chrono::milliseconds at_most) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, at_most, [this] { return open_; });
}

ThumbPoolGate& thumb_first_screen_gate() {
    static auto& value = *new ThumbPoolGate();
    return value;
}

}  // namespace qm::render
