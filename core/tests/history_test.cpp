/*
 * Exercises undo and redo as whole copies of the slides. A snapshot is filed before a change; undo
 * swaps it in and files the state it replaced for redo, unless the two are equal. Gestures use a
 * pending snapshot instead, which is filed once the gesture turns out to have changed something.
 * The revision counter rises with filed snapshots and with undo and redo steps, and the history
 * drops its oldest entries by count and by memory.
 */
#include "qm/core/history.hpp"

#include <gtest/gtest.h>

using namespace qm::core;

namespace {

// The x value makes marks differ, so states holding different marks do not compare equal.
void add_pen(Project& p, float x) {
    Mark m;
    m.pts = {{x, x}, {x + 1, x}};
    add_mark(p, 0, m);
}

} // namespace

// The snapshots hold 0 to 100 marks, as each is taken before its mark is added. The revision still
// counts the dropped one, so it cannot be derived from the list's size.
TEST(History, CapOfOneHundred) {
    Project p = new_project();
    UndoHistory h;
    for (int i = 0; i < 101; ++i) {
        push_undo_snapshot(p, h);
        add_pen(p, static_cast<float>(i));
    }
    ASSERT_EQ(h.undo.size(), 100u);
    EXPECT_EQ(h.revision, 101u);
    // The first snapshot (no marks) is gone; the oldest left holds one mark.
    EXPECT_EQ(h.undo.front()[0].marks.size(), 1u);
}

TEST(History, GestureWithoutChangeFilesNothingAndKeepsRedo) {
    Project p = new_project();
    UndoHistory h;
    push_undo_snapshot(p, h);
    add_pen(p, 1);
    ASSERT_TRUE(history_undo(p, h));
    ASSERT_EQ(h.redo.size(), 1u);
    uint64_t rev = h.revision;
    // Opening a gesture leaves redo and the revision alone. A click that changes nothing must not
    // cost the user the redo steps, so these are cleared at commit, and just when the slides
    // differ.
    begin_pending_snapshot(p, h);
    EXPECT_FALSE(commit_pending_snapshot(p, h));
    EXPECT_FALSE(h.pending);
    EXPECT_EQ(h.redo.size(), 1u);
    EXPECT_EQ(h.revision, rev);
    begin_pending_snapshot(p, h);
    add_pen(p, 2);
    EXPECT_TRUE(commit_pending_snapshot(p, h));
    EXPECT_TRUE(h.redo.empty());
    EXPECT_EQ(h.revision, rev + 1);
    // The commit above used up the pending snapshot, so a second one has nothing to compare and
    // files nothing.
    EXPECT_FALSE(commit_pending_snapshot(p, h));
}

// Undo consumes the step and raises the revision even when the slides stay the same, but files no
// redo entry, as redoing would change nothing.
TEST(History, UndoOntoEqualStateStillCounts) {
    Project p = new_project();
    UndoHistory h;
    push_undo_snapshot(p, h);  // nothing changed afterwards
    uint64_t rev = h.revision;
    EXPECT_TRUE(history_undo(p, h));
    EXPECT_TRUE(h.redo.empty());
    EXPECT_EQ(h.revision, rev + 1);
    EXPECT_FALSE(history_undo(p, h));
    EXPECT_FALSE(history_redo(p, h));
}

TEST(History, AStepReportsTheSlidesItChangedAndFilesWhatItTookOut) {
    Project p = new_project();
    p.slides.resize(4);
    UndoHistory h;
    push_undo_snapshot(p, h);
    Mark m;
    m.pts = {{1, 1}, {2, 1}};
    add_mark(p, 1, m);
    add_mark(p, 3, m);
    const auto drawn = clone_slides(p);
    // The stale 99 shows that a successful step replaces the list rather than appending to it.
    std::vector<std::size_t> changed{99};
    ASSERT_TRUE(history_undo(p, h, &changed));
    EXPECT_EQ(changed, (std::vector<std::size_t>{1, 3}));
    EXPECT_TRUE(p.slides[1].marks.empty());
    ASSERT_EQ(h.redo.size(), 1u);
    EXPECT_TRUE(slides_equal(h.redo.back(), drawn));
    ASSERT_TRUE(history_redo(p, h, &changed));
    EXPECT_EQ(changed, (std::vector<std::size_t>{1, 3}));
    EXPECT_TRUE(slides_equal(p.slides, drawn));
    changed = {7};
    EXPECT_FALSE(history_redo(p, h, &changed));  // nothing to redo: left alone
    EXPECT_EQ(changed, (std::vector<std::size_t>{7}));
}

// Slides are compared by index. Indexes beyond the shorter list count as changed in both
// directions, so an added plain slide is reported although it is empty.
TEST(History, DifferingSlides) {
    Mark m;
    m.pts = {{1, 1}, {2, 1}};
    Slide marked;
    marked.marks = {m};
    const Slide plain;
    struct Case {
        Snapshot before, after;
        std::vector<std::size_t> want;
    };
    const Case cases[] = {
        {{}, {}, {}},
        {{plain, plain}, {plain, plain}, {}},
        {{plain, marked, plain}, {plain, plain, plain}, {1}},
        {{plain}, {plain, marked, plain}, {1, 2}},  // added slides differ
        {{marked, plain, plain}, {plain}, {0, 1, 2}},
    };
    for (const Case& c : cases) EXPECT_EQ(differing_slides(c.before, c.after), c.want);
}

TEST(History, UndoRedoRestoreAndNeverTouchTheCounter) {
    Project p = new_project();
    UndoHistory h;
    push_undo_snapshot(p, h);
    add_pen(p, 1);
    push_undo_snapshot(p, h);
    add_pen(p, 2);
    // The id counter is not part of a snapshot. If undo wound it back, a new mark could receive an
    // id that an earlier one already had.
    uint64_t next = p.next_id;
    auto two = clone_slides(p);
    ASSERT_TRUE(history_undo(p, h));
    EXPECT_EQ(p.slides[0].marks.size(), 1u);
    ASSERT_TRUE(history_undo(p, h));
    EXPECT_TRUE(p.slides[0].marks.empty());
    ASSERT_TRUE(history_redo(p, h));
    ASSERT_TRUE(history_redo(p, h));
    EXPECT_TRUE(slides_equal(p.slides, two));
    EXPECT_EQ(p.next_id, next);
    // Two snapshots, two undos and two redos.
    EXPECT_EQ(h.revision, 6u);
}

TEST(History, RedoNeverBringsBackAnEmptyTextMark) {
    Project p = new_project();
    UndoHistory h;
    push_undo_snapshot(p, h);
    Mark t;
    t.kind = ToolKind::Text;
    add_mark(p, 0, t);  // still empty while being typed
    ASSERT_TRUE(history_undo(p, h));
    EXPECT_TRUE(h.redo.empty());  // the state without the empty box equals the restored one
}

// This takes back the newest snapshot if nothing changed since it was filed. The revision keeps
// the value it reached at the push.
TEST(History, DropUnchangedSnapshot) {
    Project p = new_project();
    UndoHistory h;
    push_undo_snapshot(p, h);
    uint64_t rev = h.revision;
    drop_unchanged_undo_snapshot(p, h);
    EXPECT_TRUE(h.undo.empty());
    EXPECT_EQ(h.revision, rev);
    push_undo_snapshot(p, h);
    add_pen(p, 3);
    drop_unchanged_undo_snapshot(p, h);
    EXPECT_EQ(h.undo.size(), 1u);
}

// The steps kept fit the history's memory: a hundred of a small project, as
// many as fit of a large one (each step's copy measured when it is filed),
// never fewer than eight; the oldest go first.
TEST(History, StepsKeptFitTheMemoryBudget) {
    Project p = new_project();
    for (int i = 0; i < 200; ++i) add_pen(p, static_cast<float>(i % 50));
    const size_t copy = snapshot_bytes(clone_slides(p));
    EXPECT_GE(copy, 200 * sizeof(Mark));
    struct Case {
        size_t budget;
        size_t kept;
    };
    // The extra half copy keeps the second budget clear of a rounding edge: 20 copies fit, 21 do
    // not. Three copies would allow 3 steps, but the floor of eight wins.
    for (const Case c : {Case{undo_memory_budget, 100}, Case{copy * 20 + copy / 2, 20}, Case{copy * 3, 8}}) {
        SCOPED_TRACE(c.budget);
        UndoHistory h;
        h.memory_budget = c.budget;
        for (int i = 0; i < 120; ++i) {
            push_undo_snapshot(p, h);
            p.slides[0].marks[0].width = static_cast<float>(i);
        }
        EXPECT_EQ(h.undo.size(), c.kept);
        // A snapshot precedes its round's change, so the last of 120 holds width 118. With 20
        // kept, the oldest comes from round 100 and holds 99, which is 119 - 20.
        EXPECT_EQ(h.undo.back()[0].marks[0].width, 118.0f);
        EXPECT_EQ(h.undo.front()[0].marks[0].width, static_cast<float>(119 - c.kept));
    }
    // A copy of the project's size: the default budget keeps fewer steps of a larger one.
    EXPECT_EQ(undo_steps_kept(copy, undo_memory_budget), 100u);
    EXPECT_EQ(undo_steps_kept(undo_memory_budget / 16, undo_memory_budget), 16u);
    // Just one copy of this size would fit, so the floor decides.
    EXPECT_EQ(undo_steps_kept(undo_memory_budget, undo_memory_budget), undo_steps_floor);
}
