// The presenting rules: drift, pointer hiding, the slide-change clock and the
// cube pictures kept.
#include "qm/presenting/rules.hpp"
#include "qm/render/policy.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using namespace qm::presenting;
using namespace std::chrono_literals;

TEST(Drift, PoseAlongTheCycle)
{
    struct Row {
        double t;
        float zoom, pan;
    };
    for (const Row& r : {Row{0, 1.0f, 0.0f}, Row{7, 1.035f, 2.0f}, Row{14, 1.07f, 0.0f}, Row{21, 1.035f, -2.0f},
                         Row{28, 1.0f, 0.0f}, Row{35, 1.035f, 2.0f}}) {
        const DriftPose p = drift_pose(r.t);
        EXPECT_NEAR(p.zoom, r.zoom, 1e-6) << r.t;
        EXPECT_NEAR(p.pan, r.pan, 1e-5) << r.t;
    }
}

TEST(Drift, WritesWhileOnAndResetsOnceWhenOff)
{
    // On: every tick writes the pose of its time.
    const auto on = drift_step(true, true, 14.0, 1.0);
    ASSERT_TRUE(on);
    EXPECT_NEAR(on->zoom, 1.07f, 1e-6);
    // Off while zoomed (drift switched off, or presenting ended): one reset...
    struct Row {
        bool presenting, ken_burns;
        double zoom;
        bool writes;
    };
    for (const Row& r : {Row{true, false, 1.07, true}, Row{false, true, 1.02, true}, Row{false, false, 1.0, false},
                         Row{true, false, 1.0, false}, Row{false, false, std::nan(""), true}}) {
        const auto w = drift_step(r.presenting, r.ken_burns, 3.0, r.zoom);
        EXPECT_EQ(w.has_value(), r.writes) << r.presenting << r.ken_burns << r.zoom;
        if (w) {
            EXPECT_EQ(*w, (DriftPose{1.0f, 0.0f}));
        }
    }
    // ...after which the zoom is 1 and the next tick writes nothing.
    EXPECT_FALSE(drift_step(true, false, 3.06, 1.0f));
}

struct CursorRun {
    CursorState state;
    bool visible = true;
    Instant now{std::chrono::seconds(100)};
    void tick(bool presenting, std::optional<PointerPos> pos)
    {
        const auto s = cursor_step(state, presenting, pos, now, visible);
        state = s.state;
        if (s.set_visible) {
            EXPECT_NE(*s.set_visible, visible) << "writes only changes";
            visible = *s.set_visible;
        }
        now += cursor_period;
    }
};

TEST(Cursor, HidesTwoSecondsAfterTheLastMoveAndShowsOnAOnePixelMove)
{
    CursorRun run;
    run.tick(true, PointerPos{300, 200});  // a move: deadline now + 2 s
    int ticks = 0;
    while (run.visible && ticks < 40) {
        run.tick(true, PointerPos{300, 200});
        ++ticks;
    }
    // 2 s are 13.3 periods: hidden at the first tick at or after the deadline.
    EXPECT_EQ(ticks, 14);
    EXPECT_FALSE(run.visible);
    run.tick(true, PointerPos{301, 200});
    EXPECT_TRUE(run.visible);
    // A position that cannot be read counts as no movement.
    for (int i = 0; i < 14; ++i)
        run.tick(true, std::nullopt);
    EXPECT_FALSE(run.visible);
}

TEST(Cursor, StaysTwoSecondsAfterStartingAndShowsWhenLeaving)
{
    CursorRun run;
    run.state.last = {5, 5};
    run.tick(true, PointerPos{5, 5});  // still: the first tick only sets the deadline
    EXPECT_TRUE(run.visible);
    ASSERT_TRUE(run.state.deadline);
    for (int i = 0; i < 14; ++i)
        run.tick(true, PointerPos{5, 5});
    EXPECT_FALSE(run.visible);
    run.tick(false, PointerPos{5, 5});
    EXPECT_TRUE(run.visible);
    EXPECT_FALSE(run.state.deadline);
    EXPECT_EQ(run.state.last, (PointerPos{5, 5}));  // the position is kept between presentations
}

TEST(TransitionClock, Table)
{
    struct Row {
        bool presenting;
        std::optional<std::chrono::nanoseconds> since;
        int clock, change_time;
        bool cube, snapshot;
        std::optional<int> new_clock;
        bool draw;
        std::optional<bool> new_snapshot;
    };
    const Row rows[] = {
        // a change in editing animates too: 0 -> 700 over 700 ms
        {false, 0ms, 700, 0, false, false, 0, false, std::nullopt},
        {false, 350ms, 0, 0, false, false, 350, false, std::nullopt},
        {false, 699ms, 350, 0, false, false, 699, false, std::nullopt},
        // not presenting, 800 ms after a change: 700, no snapshot
        {false, 800ms, 699, 0, true, true, std::nullopt, false, false},
        {false, 800ms, 699, 0, true, false, 700, false, std::nullopt},
        {false, 800ms, 700, 0, true, false, std::nullopt, false, std::nullopt},
        // presenting: the clock settles at 700 and stays
        {true, 5000ms, 700, 0, false, false, std::nullopt, false, std::nullopt},
        {true, std::nullopt, 0, 0, false, false, 700, false, std::nullopt},
        // cube frames only inside the change
        {true, 650ms, 600, 0, true, false, 650, true, std::nullopt},
        {true, 699ms, 650, 0, true, true, 699, true, std::nullopt},
        {true, 700ms, 699, 0, true, true, 700, false, false},
        // a slide shown at once (change time far back) runs no clock outside presenting:
        // the clock goes to its end in one write and stays there
        {false, 0ms, 0, -10000, false, false, 700, false, std::nullopt},
        {false, 16ms, 700, -10000, false, false, std::nullopt, false, std::nullopt},
        {false, 350ms, 700, -10000, true, true, std::nullopt, false, false},
        {false, 350ms, 700, -699, false, false, 350, false, std::nullopt},
        {false, 350ms, 700, -700, false, false, std::nullopt, false, std::nullopt},
        // a change made by a jump (change time far back) draws nothing
        {true, 100ms, 0, -10000, true, false, 100, false, std::nullopt},
        {true, 100ms, 0, 0, false, true, 100, false, false},
    };
    for (const Row& r : rows) {
        TickInputs in{r.presenting, r.since, r.clock, r.change_time, r.cube, r.snapshot};
        const TickStep s = transition_step(in);
        const auto since = r.since ? std::chrono::duration_cast<std::chrono::milliseconds>(*r.since).count() : -1;
        EXPECT_EQ(s.clock, r.new_clock) << since;
        EXPECT_EQ(s.draw_cube, r.draw) << since;
        EXPECT_EQ(s.snapshot_taken, r.new_snapshot) << since;
    }
    TickInputs at650{true, 650ms, 600, 0, true, false};
    EXPECT_FLOAT_EQ(transition_step(at650).t, 650.0f / 600.0f);
}

TEST(CubePicture, HeightFollowsTheOutputAspect)
{
    struct Row {
        std::int64_t w, h;
        std::uint32_t height;
    };
    for (const Row& r : {Row{1920, 1080, 315}, Row{1080, 1920, 996}, Row{1024, 768, 420}, Row{560, 1, 2},
                         Row{0, 0, 2}, Row{1, 0, 2}, Row{100000, 1, 2}}) {
        EXPECT_EQ(cube_frame_height(r.w, r.h), r.height) << r.w << "x" << r.h;
    }
    // A zero width asks for an endless picture: saturated, and more than a frame may be.
    EXPECT_EQ(cube_frame_height(0, 1080), std::numeric_limits<std::uint32_t>::max());
    EXPECT_GT(cube_frame_height(0, 1080), cube_max_height);
}

TEST(CubePicture, StalePicturesGoThenTheLeastLatelyUsedBeyondTheKeptNumber)
{
    struct Row {
        const char* what;
        std::vector<CubeKept> entries;
        std::size_t keep;
        std::vector<std::size_t> gone;  // in any order
    };
    const Row rows[] = {
        {"none", {}, 2, {}},
        {"within the number", {{4, 1, true}, {5, 2, true}}, 2, {}},
        {"the oldest use goes, whatever its slide", {{1, 9, true}, {2, 3, true}, {9, 5, true}}, 2, {2}},
        {"stale ones go even within the number", {{1, 1, false}, {2, 2, true}}, 2, {1}},
        {"stale ones do not count against the number",
         {{1, 5, false}, {2, 1, true}, {3, 2, true}, {4, 3, false}}, 2, {1, 4}},
        {"nothing kept", {{1, 1, true}, {2, 2, true}}, 0, {1, 2}},
        {"beyond the number by three", {{0, 10, true}, {1, 11, true}, {2, 12, true}, {3, 13, true}, {4, 14, true}}, 2,
         {0, 1, 2}},
    };
    for (const Row& r : rows) {
        auto gone = cube_evictions(r.entries, r.keep);
        std::ranges::sort(gone);
        auto want = r.gone;
        std::ranges::sort(want);
        EXPECT_EQ(gone, want) << r.what;
    }
    EXPECT_GE(cube_kept, 2u) << "a change needs two pictures";
}

TEST(ZoomReadout, AfterLeavingDividesByAtLeastOne)
{
    EXPECT_EQ(qm::render::zoom_percent(960.0f, 1920), 50);
    EXPECT_EQ(qm::render::zoom_percent(960.0f, 0), 96000);
    EXPECT_EQ(qm::render::zoom_percent(960.0f, 1), 96000);
    EXPECT_EQ(qm::render::zoom_percent(0.0f, 1920), 0);  // the canvas counts as at least 1 px: 0.05 rounds to 0
}

} // namespace
