#pragma once
// A monotonic clock that tests can replace.
#include <chrono>
#include <cstdint>
#include <mutex>

namespace qm::platform {

struct Clock {
    virtual ~Clock();
    virtual std::chrono::steady_clock::time_point now() const = 0;
};

// The real monotonic clock.
const Clock& steady_clock();

// A clock that only moves when told to (thread-safe).
class ManualClock : public Clock {
public:
    ManualClock();
    explicit ManualClock(std::chrono::steady_clock::time_point start);
    std::chrono::steady_clock::time_point now() const override;
    void advance(std::chrono::steady_clock::duration d);
    void set(std::chrono::steady_clock::time_point t);

private:
    mutable std::mutex mutex_;
    std::chrono::steady_clock::time_point now_;
};

// Wall-clock Unix time in milliseconds (for log lines).
int64_t unix_millis_now();

} // namespace qm::platform
