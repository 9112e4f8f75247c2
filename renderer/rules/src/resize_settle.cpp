/*
 * Decides what a window does while its size changes, as a state machine that neither reads a clock
 * nor starts a timer: each event returns the actions its caller carries out. The resize that opens
 * a settle asks for a snapshot and a timer; further ones only move the recorded size and time. The
 * timer event then either waits again or ends the settle, and the next swapped frame yields the
 * log line.
 */
#include "qm/renderer/resize_settle.hpp"

#include <fmt/format.h>

#include <climits>
#include <limits>

namespace qm::renderer {

std::optional<uint64_t> parse_resize_settle_ms(std::string_view text)
{
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const auto digit = static_cast<uint64_t>(c - '0');
        // Tested before multiplying, since unsigned overflow would wrap silently: after
        // 1844674407370955161 a digit 5 still fits, a 6 is refused.
        if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

uint64_t resize_settle_period(const std::optional<std::string>& value)
{
    if (!value)
        return default_resize_settle_ms;
    return parse_resize_settle_ms(*value).value_or(default_resize_settle_ms);
}

std::chrono::milliseconds settle_timer_interval(uint64_t ms)
{
    constexpr auto largest = static_cast<uint64_t>(INT_MAX);
    return std::chrono::milliseconds(static_cast<int64_t>(ms < largest ? ms : largest));
}

namespace {

uint64_t saturating_add(uint64_t a, uint64_t b)
{
    return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}

} // namespace

ResizeSettle::ResizeSettle(uint64_t period_ms, SettleSize window)
    : period_ms_(period_ms), window_(window), settled_(window)
{
}

uint64_t ResizeSettle::since_resize_ms(Instant now) const
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - last_resize_).count();
    // A time before the last resize counts as 0; cast to unsigned it would become huge and end the
    // settle at once.
    return ms < 0 ? 0 : static_cast<uint64_t>(ms);
}

SettleActions ResizeSettle::on_resize(Instant now, int width, int height)
{
    SettleActions act;
    const SettleSize size{width, height};
    // A repeated size leaves the last resize time alone, so it cannot prolong a settle.
    if (size == window_)
        return act;
    window_ = size;
    // Off, or nothing shown yet: there is no picture worth keeping, lay out at once.
    if (period_ms_ == 0 || !framed_) {
        settled_ = size;
        act.lay_out = size;
        return act;
    }
    last_resize_ = now;
    if (!settling_) {
        settling_ = true;
        // A new settle drops the previous one's line if no frame has written it yet.
        line_pending_ = false;
        act.take_snapshot = true;
        act.arm_timer = settle_timer_interval(saturating_add(period_ms_, resize_settle_slack_ms));
    }
    // While settling the armed timer stays; when it fires it waits again for
    // what is left since this resize.
    return act;
}

SettleActions ResizeSettle::on_timer(Instant now)
{
    SettleActions act;
    if (!settling_)
        return act;
    const uint64_t since = since_resize_ms(now);
    if (since < period_ms_) {
        // With a period of 150, a timer firing 170 ms after the first resize and 70 ms after the
        // last waits 150 - 70 + 1 = 81 ms; the extra one covers the fraction lost in rounding
        // down.
        act.arm_timer = settle_timer_interval(saturating_add(period_ms_ - since, 1));
        return act;
    }
    settling_ = false;
    line_pending_ = true;
    settled_ = window_;
    act.lay_out = window_;
    act.hide_snapshot = true;
    return act;
}

SettleActions ResizeSettle::on_frame_swapped(Instant now)
{
    SettleActions act;
    framed_ = true;
    if (line_pending_) {
        line_pending_ = false;
        act.line = fmt::format("[resize-settle] ms={}", since_resize_ms(now));
    }
    return act;
}

} // namespace qm::renderer
