/*
 * Tests the editor's small state helpers: the ageing of the status text, the one-shot pending
 * status, the document paths, the support links and the defaults of a new EditorState. The status
 * step holds no state itself; callers feed the returned age into the next call. The pending status
 * and editor_state() are shared by the whole process, so what one test leaves there is visible to
 * later ones.
 */
#include <gtest/gtest.h>

#include "qm/shell/editor_state.hpp"
#include "qm/shell/support_links.hpp"

using namespace qm::shell;

TEST(EditorState, StatusClearsOnTheNinthTick)
{
    int age = 0;
    int ticks = 0;
    bool cleared = false;
    // Eight ticks raise the age from 0 to 8, and the ninth clears and returns it to 0. The limit
    // of 20 ends the loop should clearing never come.
    while (!cleared && ticks < 20) {
        auto step = status_autoclear_step(false, age);
        age = step.age;
        cleared = step.clear;
        ++ticks;
    }
    EXPECT_EQ(ticks, 9);
    EXPECT_EQ(age, 0);
    // An empty text does not age.
    auto idle = status_autoclear_step(true, 3);
    EXPECT_EQ(idle.age, 3);
    EXPECT_FALSE(idle.clear);
}

TEST(EditorState, AReplacedTextStartsAFullPeriod)
{
    // Age 8 is one tick from clearing; a replacement restarts at the first tick.
    auto step = status_autoclear_step(false, 8, true);
    EXPECT_EQ(step.age, 1);
    EXPECT_FALSE(step.clear);
    EXPECT_TRUE(status_autoclear_step(false, 8, false).clear);
}

// While an export runs the status line keeps its text, which carries the
// export's progress and has the stop control beside it; the age still counts.
TEST(EditorState, AHeldTextAgesButStaysUntilTheHoldEnds)
{
    struct Case {
        bool empty;
        int age;
        bool replaced;
        bool hold;
        int want_age;
        bool want_clear;
    };
    // Under a hold the age stops at 8, so the first tick after the hold ends clears the text, as
    // the last case shows. A replacement still restarts the count at 1, and an empty text keeps
    // its age of 3.
    for (const Case c : {Case{false, 0, false, true, 1, false}, Case{false, 7, false, true, 8, false},
                         Case{false, 8, false, true, 8, false}, Case{false, 8, true, true, 1, false},
                         Case{true, 3, false, true, 3, false}, Case{false, 8, false, false, 0, true}}) {
        const auto step = status_autoclear_step(c.empty, c.age, c.replaced, c.hold);
        EXPECT_EQ(step.age, c.want_age) << c.age << " hold " << c.hold;
        EXPECT_EQ(step.clear, c.want_clear) << c.age << " hold " << c.hold;
    }
}

// The first check relies on nothing having been queued earlier in the process. Taking the text
// also empties the slot.
TEST(EditorState, PendingStatusIsTakenOnce)
{
    EXPECT_EQ(take_pending_status(), std::nullopt);
    queue_pending_status("Đang mở ở cửa sổ khác — không ghi nháp");
    EXPECT_EQ(take_pending_status(), std::optional<std::string>("Đang mở ở cửa sổ khác — không ghi nháp"));
    EXPECT_EQ(take_pending_status(), std::nullopt);
}

TEST(EditorState, PathsAndKenBurnsSlot)
{
    set_current_document_path("/x/a.pdf");
    set_pending_project_path("/x/p.pdfqm");
    // The second path replaces the first; pending projects do not queue up.
    set_pending_project_path("/x/q.pdfqm");
    EXPECT_EQ(editor_state().current_document_path, "/x/a.pdf");
    EXPECT_EQ(editor_state().path_to_open, std::optional<std::filesystem::path>("/x/q.pdfqm"));
    clear_ken_burns_timer();
    ASSERT_TRUE(editor_state().ken_burns_timer_slot);
    EXPECT_FALSE(editor_state().ken_burns_timer_slot->isActive());
    EXPECT_FALSE(editor_state().recovery_offered);
}

TEST(SupportLinks, KindsAndHttps)
{
    EXPECT_EQ(support_link_url(1), community_invite_url);
    // Only kind 1 leads to the community invite; the other values tried, negative ones included,
    // fall back to feedback.
    for (int kind : {0, 2, -1, 99})
        EXPECT_EQ(support_link_url(kind), feedback_url);
    for (auto url : {website_url, community_invite_url, feedback_url})
        EXPECT_TRUE(url.starts_with("https://"));
}

TEST(EditorState, StartsWithOneEmptySlideAndAnEmptyHistory)
{
    // A separate object is used because the shared state was changed by the test of the paths.
    const EditorState fresh;
    ASSERT_EQ(fresh.project.slides.size(), 1u);
    EXPECT_TRUE(fresh.project.slides[0].items.empty());
    EXPECT_TRUE(fresh.project.slides[0].marks.empty());
    EXPECT_EQ(fresh.project.next_id, 1u);
    EXPECT_TRUE(fresh.history.undo.empty());
    EXPECT_EQ(fresh.current_slide, 0u);
    EXPECT_FALSE(fresh.last_nudge.time.has_value());
}
