// The resize-settle setting and machine, with a clock moved by hand.
#include "qm/renderer/resize_settle.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <limits>

using namespace std::chrono_literals;
using qm::renderer::parse_resize_settle_ms;
using qm::renderer::resize_settle_period;
using qm::renderer::ResizeSettle;
using qm::renderer::SettleSize;

namespace {
// Lies 1000 s past the clock's zero, so no time used below equals a default-constructed Instant.
const ResizeSettle::Instant t0 = ResizeSettle::Instant{} + 1000s;
}

TEST(ResizeSettleSetting, Grammar)
{
    struct Row {
        std::optional<std::string> value;
        uint64_t period;
    };
    // Accepted are decimal digits after at most one plus sign, leading zeros included. Anything
    // else, and a number past the uint64_t maximum, falls back to 150; "0" is a valid value and
    // does not.
    const std::vector<Row> rows = {
        {std::nullopt, 150},
        {"0", 0},
        {"200", 200},
        {"+200", 200},
        {"007", 7},
        {"18446744073709551615", std::numeric_limits<uint64_t>::max()},
        {"", 150},
        {"+", 150},
        {"-", 150},
        {" 200", 150},
        {"200 ", 150},
        {"200ms", 150},
        {"-5", 150},
        {"++5", 150},
        {"18446744073709551616", 150},
        {"99999999999999999999", 150},
    };
    for (const auto& row : rows)
        EXPECT_EQ(resize_settle_period(row.value), row.period) << (row.value ? *row.value : "(unset)");
    // The parser answers bad text with an empty optional, which keeps it apart from a parsed 0;
    // the default of 150 comes in with resize_settle_period.
    EXPECT_FALSE(parse_resize_settle_ms("").has_value());
    EXPECT_EQ(parse_resize_settle_ms("0"), 0u);
}

TEST(ResizeSettleMachine, BeforeTheFirstFrameAResizeLaysOutAtOnce)
{
    // No frame has been swapped before this resize, so the new size is laid out directly and no
    // settle begins.
    ResizeSettle s(150, {800, 600});
    const auto act = s.on_resize(t0, 900, 700);
    EXPECT_EQ(act.lay_out, (SettleSize{900, 700}));
    EXPECT_FALSE(act.take_snapshot);
    EXPECT_FALSE(act.arm_timer);
    // The first frame itself is a full frame and writes no line.
    EXPECT_FALSE(s.on_frame_swapped(t0 + 5ms).line);
    EXPECT_FALSE(s.settling());
}

TEST(ResizeSettleMachine, ADragMakesOneSnapshotReArmsAndEndsWithOneLine)
{
    ResizeSettle s(150, {800, 600});
    (void)s.on_frame_swapped(t0);
    // The frame swapped at t0 is what makes this resize start a settle instead of laying out at
    // once.
    auto first = s.on_resize(t0 + 10ms, 810, 600);
    EXPECT_TRUE(first.take_snapshot);
    EXPECT_FALSE(first.lay_out);
    EXPECT_EQ(first.arm_timer, 170ms);  // period + 20
    // The rest of the drag: no new snapshot, no lay-out, the timer left alone.
    int snapshots = 0;
    // Nine more resizes at 20 to 100 ms, each well inside the 150 ms period, end at 819 by 609. A
    // frame swapped 2 ms after each one must not be taken for the end of the settle.
    for (int i = 1; i < 10; ++i) {
        const auto act = s.on_resize(t0 + 10ms + i * 10ms, 810 + i, 600 + i);
        snapshots += act.take_snapshot;
        EXPECT_FALSE(act.lay_out);
        EXPECT_FALSE(act.arm_timer);
        EXPECT_FALSE(s.on_frame_swapped(t0 + 12ms + i * 10ms).line);
    }
    EXPECT_EQ(snapshots, 0);
    // The settled size stays at the one from before the drag until the timer finally lays out the
    // new one.
    EXPECT_EQ(s.settled(), (SettleSize{800, 600}));
    // Last resize at t0 + 100 ms; the timer fires at t0 + 180 ms: 80 ms since, wait 150 - 80 + 1.
    const auto early = s.on_timer(t0 + 180ms);
    EXPECT_EQ(early.arm_timer, 71ms);
    EXPECT_FALSE(early.lay_out);
    EXPECT_TRUE(s.settling());
    // Now 251 - 100 = 151 ms have passed since the last resize, so the period is over and the last
    // size seen is laid out in one step.
    const auto done = s.on_timer(t0 + 251ms);
    EXPECT_EQ(done.lay_out, (SettleSize{819, 609}));
    EXPECT_TRUE(done.hide_snapshot);
    EXPECT_FALSE(done.arm_timer);
    EXPECT_FALSE(s.settling());
    // The line waits for the first frame after the lay-out and counts from the last resize, not
    // the first: 260 - 100 = 160 ms.
    const auto frame = s.on_frame_swapped(t0 + 260ms);
    ASSERT_TRUE(frame.line);
    EXPECT_EQ(*frame.line, "[resize-settle] ms=160");  // at least the period
    EXPECT_FALSE(s.on_frame_swapped(t0 + 280ms).line);  // one line per settle
    EXPECT_FALSE(s.on_timer(t0 + 300ms).lay_out);        // a stray timer does nothing
    // The next drag starts a new settle with a new snapshot.
    EXPECT_TRUE(s.on_resize(t0 + 400ms, 700, 500).take_snapshot);
}

TEST(ResizeSettleMachine, PeriodZeroIsInert)
{
    ResizeSettle s(0, {800, 600});
    (void)s.on_frame_swapped(t0);
    // With period 0 each resize is laid out at once even though a frame has been shown, so there
    // is no snapshot, timer or line.
    for (int i = 1; i <= 5; ++i) {
        const auto act = s.on_resize(t0 + i * 10ms, 800 + i, 600);
        EXPECT_EQ(act.lay_out, (SettleSize{800 + i, 600}));
        EXPECT_FALSE(act.take_snapshot);
        EXPECT_FALSE(act.arm_timer);
        EXPECT_FALSE(s.on_frame_swapped(t0 + i * 10ms + 5ms).line);
    }
    // No settle is under way, so even a late timer has nothing to lay out.
    EXPECT_FALSE(s.on_timer(t0 + 1s).lay_out);
}

TEST(ResizeSettleMachine, TheSameSizeIsNoResize)
{
    ResizeSettle s(150, {800, 600});
    (void)s.on_frame_swapped(t0);
    // The size equals the one given to the constructor, so no settle starts although a frame has
    // been shown.
    const auto act = s.on_resize(t0, 800, 600);
    EXPECT_FALSE(act.take_snapshot);
    EXPECT_FALSE(act.lay_out);
}

TEST(ResizeSettleMachine, AnOverlongPeriodSaturatesTheTimer)
{
    struct Row {
        uint64_t period;
        std::chrono::milliseconds first, again;
    };
    // The first wait is period + 20 and the next, 5 ms later, period - 5 + 1, both capped at
    // INT_MAX ms. A period of INT_MAX - 20 reaches the cap exactly, then gives INT_MAX - 24. For
    // the uint64_t maximum a plain + 20 would wrap round to 19, so the cap has to apply before the
    // sum can overflow.
    const std::vector<Row> rows = {
        {std::numeric_limits<uint64_t>::max(), std::chrono::milliseconds(INT_MAX), std::chrono::milliseconds(INT_MAX)},
        {std::numeric_limits<uint64_t>::max() - 10, std::chrono::milliseconds(INT_MAX),
         std::chrono::milliseconds(INT_MAX)},
        {static_cast<uint64_t>(INT_MAX) - 20, std::chrono::milliseconds(INT_MAX),
         std::chrono::milliseconds(INT_MAX - 20 - 5 + 1)},
    };
    for (const auto& row : rows) {
        ResizeSettle s(row.period, {800, 600});
        (void)s.on_frame_swapped(t0);
        EXPECT_EQ(s.on_resize(t0, 900, 600).arm_timer, row.first) << row.period;
        const auto again = s.on_timer(t0 + 5ms);
        EXPECT_EQ(again.arm_timer, row.again) << row.period;
        // The timer fired long before the period was over, so it must only re-arm and leave the
        // settle running.
        EXPECT_TRUE(s.settling());
    }
}
