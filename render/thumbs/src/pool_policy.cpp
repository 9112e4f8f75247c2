// How many workers, at which priority, and which page comes next.
#include "qm/platform/config.hpp"
#include "qm/platform/parse.hpp"
#include "qm/platform/text.hpp"
#include "qm/thumbs/args.hpp"
#include "qm/thumbs/pool.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace qm::thumbs {

// A number that fits 32 bits is clamped to 1 through 16, so "0" gives one worker and "40" gives
// 16. Text that is no number, such as "x", "-2" or an empty value, falls through to the processor
// count.
std::uint32_t thumb_pool_size(const platform::Config& cfg, unsigned processors) {
    if (auto v = cfg.get("QM_POOL_N"); v && platform::valid_utf8(*v)) {
        if (auto n = platform::parse_u32(*v)) return std::clamp<std::uint32_t>(*n, 1, 16);
        // Beyond 32 bits but still a number: as many as allowed.
        std::string_view digits = *v;
        if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
        // "99999999999" ends here: all digits, yet refused by parse_u32. The empty check matters
        // because all_of is true on an empty range, so a lone "+" would otherwise ask for 16
        // workers.
        if (!digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return 16;
    }
    // Must come before the subtraction: 0 - 1 wraps to the largest unsigned value and would clamp
    // to 8.
    if (processors == 0) return 4;
    // One processor is left out: 6 give 5 workers, 2 give the floor of 4, 12 the cap of 8.
    return std::clamp<std::uint32_t>(processors - 1, 4, 8);
}

// The match is exact and case-sensitive; "Above" or an unset variable gives idle.
platform::Priority pool_priority(const platform::Config& cfg) {
    auto v = cfg.get("QM_POOL_PRIO");
    if (v == "above") return platform::Priority::above_normal;
    if (v == "normal") return platform::Priority::normal;
    return platform::Priority::idle;
}

// Removes the page it returns. The set is ordered, so only the two neighbours of the focus can be
// nearest.
std::optional<std::uint32_t> take_nearest(std::set<std::uint32_t>& pages, std::uint32_t focus) {
    if (pages.empty()) return std::nullopt;
    auto above = pages.lower_bound(focus);
    std::optional<std::uint32_t> pick;
    // Every page lies below the focus, so the last is nearest; the set is not empty here, which
    // keeps std::prev valid.
    if (above == pages.end()) {
        pick = *std::prev(above);
    } else if (above == pages.begin()) {
        pick = *above;
    } else {
        std::uint32_t below = *std::prev(above);
        // below < focus <= *above, so neither unsigned difference can wrap. The strict comparison
        // sends ties up: 10 and 90 around 50 are both 40 away, and 90 is taken.
        pick = (focus - below < *above - focus) ? below : *above;
    }
    pages.erase(*pick);
    return pick;
}

// A missing list means sequential mode, while an empty list means no pages at all. The two atomics
// are kept by reference and must outlive the queue.
ThumbPageQueue::ThumbPageQueue(std::optional<std::vector<std::uint32_t>> pages,
                               const std::atomic<std::uint32_t>& page_count,
                               const std::atomic<std::uint32_t>& priority_page, std::uint32_t first_page)
    : sequential_(!pages), next_page_(std::max<std::uint32_t>(1, first_page)), page_count_(page_count),
      priority_page_(priority_page) {
    if (pages) remaining_.insert(pages->begin(), pages->end());
}

// Call with mutex_ held. A count of 0 means not known yet; the first other value ends sequential
// mode for good.
void ThumbPageQueue::settle_locked() {
    if (!sequential_) return;
    const std::uint32_t count = page_count_.load(std::memory_order_relaxed);
    if (count == 0) return;
    sequential_ = false;
    // next_page_ is the first page not handed out: after 1 and 2, a count of 6 adds 3, 4 and 5.
    // Pages given back earlier stay in the set.
    for (std::uint32_t p = next_page_; p < count; ++p) remaining_.insert(p);
}

std::optional<std::uint32_t> ThumbPageQueue::next() {
    std::lock_guard lock(mutex_);
    settle_locked();
    if (sequential_) {
        // Pages given back while the end is unknown go out before new ones.
        if (!remaining_.empty()) return take_nearest(remaining_, priority_page_.load(std::memory_order_relaxed));
        // With the count unknown this may run past the last page; pipe_mode answers such a page
        // with the end marker.
        return next_page_++;
    }
    return take_nearest(remaining_, priority_page_.load(std::memory_order_relaxed));
}

void ThumbPageQueue::hold_until(render::ThumbPoolGate* gate, std::chrono::steady_clock::time_point deadline) {
    gate_ = gate;
    deadline_ = deadline;
    gate_passed_ = gate == nullptr;
}

// False means stop() asked to quit while the pages were held; true means the gate opened, the
// deadline passed or nothing held them.
bool ThumbPageQueue::wait_while_held(const std::function<bool()>& stop) {
    constexpr auto slice = std::chrono::milliseconds(50);
    while (!gate_passed_.load()) {
        if (stop()) return false;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline_) {
            guard_fired_ = true;
            gate_passed_ = true;
            break;
        }
        // The cast rounds down, so the last fraction of a millisecond would become a wait of 0 and
        // the loop would spin; the added millisecond prevents that.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - now) +
                          std::chrono::milliseconds(1);
        if (gate_->wait(std::min<std::chrono::milliseconds>(slice, left))) gate_passed_ = true;
    }
    return true;
}

std::string ThumbPageQueue::first_page_line(std::uint32_t page) {
    // The exchange lets one caller through, so the line is told once even when several threads
    // ask.
    if (first_told_.exchange(true)) return {};
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - made_);
    if (!gate_) return fmt::format("[thumb-pool] first page out: {}\n", page);
    return fmt::format("[thumb-pool] first page out: {} after {} ms, {}\n", page, waited.count(),
                       guard_fired_ ? "the first screen never opened the gate" : "once the first screen was shown");
}

std::optional<std::uint64_t> ThumbPageQueue::remaining() {
    std::lock_guard lock(mutex_);
    settle_locked();
    if (sequential_) return std::nullopt;
    return remaining_.size();
}

// Pages returned after next() has run dry make it yield again.
void ThumbPageQueue::give_back(const std::vector<std::uint32_t>& pages) {
    std::lock_guard lock(mutex_);
    remaining_.insert(pages.begin(), pages.end());
}

} // namespace qm::thumbs
