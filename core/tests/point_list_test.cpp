/*
 * Checks that PointList copies share their points until one of them is changed, and that the
 * change stays on its own side. The table runs the ways of changing a list against both the copy
 * and the original. The second test shows that const access keeps the sharing, and the last one
 * follows a shared list through undo and redo, where a filed step must keep its old points.
 */
#include "qm/core/history.hpp"
#include "qm/core/model.hpp"

#include <functional>
#include <gtest/gtest.h>
#include <vector>

using namespace qm::core;

namespace {

// Takes the list by const reference, so looking at it for a comparison does not itself end the
// sharing.
std::vector<Point> points(const PointList& list) { return list.view(); }

bool same(const std::vector<Point>& a, const std::vector<Point>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].x != b[i].x || a[i].y != b[i].y) return false;
    return true;
}

} // namespace

// A copy reads the same points without copying them; whatever changes one
// list leaves the other as it was.
TEST(PointList, CopiesShareUntilOneChangesAndNeverSeeEachOthersChanges) {
    // Each change goes through non-const access, which has to give the list its own points before
    // it hands out a reference or iterator.
    struct Case {
        const char* name;
        std::function<void(PointList&)> change;
        std::vector<Point> after;
    };
    const Case cases[] = {
        {"index", [](PointList& l) { l[1].x = 9; }, {{1, 2}, {9, 4}}},
        {"push_back", [](PointList& l) { l.push_back({5, 6}); }, {{1, 2}, {3, 4}, {5, 6}}},
        {"front", [](PointList& l) { l.front().y = 0; }, {{1, 0}, {3, 4}}},
        {"back", [](PointList& l) { l.back() = {7, 7}; }, {{1, 2}, {7, 7}}},
        {"range for", [](PointList& l) { for (Point& p : l) p.x += 1; }, {{2, 2}, {4, 4}}},
        {"assign", [](PointList& l) { l = {{0, 0}}; }, {{0, 0}}},
        {"clear", [](PointList& l) { l.clear(); }, {}},
        {"erase", [](PointList& l) { l.erase(l.view().begin(), l.view().begin() + 1); }, {{3, 4}}},
        {"own", [](PointList& l) { l.own().pop_back(); }, {{1, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PointList original{{1, 2}, {3, 4}};
        PointList copy = original;
        // Sharing is confirmed first; otherwise the check after the change would pass for a copy
        // that had been separate from the start.
        EXPECT_TRUE(copy.shares_with(original));
        c.change(copy);
        EXPECT_TRUE(same(points(copy), c.after));
        EXPECT_TRUE(same(points(original), {{1, 2}, {3, 4}}));
        EXPECT_FALSE(copy.shares_with(original));
        // The other direction: the original changed, the copy kept.
        PointList second = original;
        c.change(original);
        EXPECT_TRUE(same(points(second), {{1, 2}, {3, 4}}));
    }
}

TEST(PointList, EmptyListsAndReadingNeverCopy) {
    PointList none;
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none.size(), 0u);
    EXPECT_EQ(none.begin(), none.end());
    PointList list{{1, 1}};
    const PointList copy = list;
    // Reading goes through a const reference on purpose: the same index on the non-const list
    // would count as a change and end the sharing.
    const PointList& read = list;
    EXPECT_EQ(read[0].x, 1);
    EXPECT_EQ(read.front().y, 1);
    EXPECT_EQ(read.size(), 1u);
    EXPECT_TRUE(copy.shares_with(list));  // const access kept the sharing
}

// Undo steps are copies of every slide; a gesture that changes one mark's
// points after a step was filed must not reach into the step.
TEST(PointList, AFiledStepKeepsThePointsAfterTheSlideChanges) {
    Project p = new_project();
    Mark m;
    m.pts = {{1, 1}, {2, 2}};
    add_mark(p, 0, m);
    UndoHistory h;
    push_undo_snapshot(p, h);
    // Filing the step copied no points; the two writes below are what separate the slide from it.
    EXPECT_TRUE(h.undo.back()[0].marks[0].pts.shares_with(p.slides[0].marks[0].pts));
    p.slides[0].marks[0].pts[0] = {50, 50};
    p.slides[0].marks[0].pts.push_back({60, 60});
    EXPECT_TRUE(same(points(h.undo.back()[0].marks[0].pts), {{1, 1}, {2, 2}}));
    ASSERT_TRUE(history_undo(p, h));
    EXPECT_TRUE(same(points(p.slides[0].marks[0].pts), {{1, 1}, {2, 2}}));
    // Redo can bring back both the moved and the added point because undo keeps the state it
    // replaces.
    ASSERT_TRUE(history_redo(p, h));
    EXPECT_TRUE(same(points(p.slides[0].marks[0].pts), {{50, 50}, {2, 2}, {60, 60}}));
}
