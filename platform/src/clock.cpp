#include "qm/platform/clock.hpp"

namespace qm::platform {

Clock::~Clock() = default;

namespace {
struct SteadyClock final : Clock {
    std::chrono::steady_clock::time_point now() const override { return std::chrono::steady_clock::now(); }
};
} // namespace

const Clock& steady_clock() {
    // Never destroyed: threads may still ask for the time while the program exits.
    static const SteadyClock* clock = new SteadyClock;
    return *clock;
}

// Starts well away from the epoch so that "now minus an age" never underflows.
ManualClock::ManualClock() : now_(std::chrono::steady_clock::time_point(std::chrono::hours(24 * 365))) {}

ManualClock::ManualClock(std::chrono::steady_clock::time_point start) : now_(start) {}

std::chrono::steady_clock::time_point ManualClock::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

void ManualClock::advance(std::chrono::steady_clock::duration d) {
    std::lock_guard lock(mutex_);
    now_ += d;
}

void ManualClock::set(std::chrono::steady_clock::time_point t) {
    std::lock_guard lock(mutex_);
    now_ = t;
}

int64_t unix_millis_now() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace qm::platform
