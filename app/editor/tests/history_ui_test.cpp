// Undo, redo, commit and cancel through the real window and bridge.
#include "editor_support.hpp"

#include "qm/core/history.hpp"

#include <algorithm>

namespace {

using namespace qm::editor;
namespace core = qm::core;
using namespace qm::editor::test;

// Steps reach the history in two ways here: place() goes through the window, while add_mark()
// files its own snapshot and edits the project directly. The tests then compare the project and
// its history with the bridge's rows and selection, which have to agree after an undo or redo.
class History : public EditorCase {
protected:
    // Relies on the window appending the new page to the shown slide. If nothing were placed,
    // back() would give an older page's id, or have no element to give.
    int place(int page)
    {
        window().invoke_place_pdf_page(page);
        return core::ui_id(project().slides[nav_slide_now()].items.back().id);
    }
    // Clamped at 0 before the cast: a current slide of -1 would otherwise turn into a huge index.
    std::size_t nav_slide_now() const { return static_cast<std::size_t>(std::max(nav().current_slide(), 0)); }
    // A mark filed as one step, as a finished drawing is.
    std::uint64_t add_mark(core::ToolKind kind, std::string text = {})
    {
        // Pushed before the mark is added, so that an undo returns to slides without it.
        core::push_undo_snapshot(project(), state().history);
        core::Mark m;
        m.kind = kind;
        m.pts = {{10, 10}, {20, 20}};
        m.text = std::move(text);
        const auto id = core::add_mark(project(), nav_slide_now(), m);
        // The core calls above bypass the window, so the bridge's rows are rebuilt by hand;
        // otherwise the tests would read rows from before the mark.
        rebuild_canvas_items(ui(), *ed, nav_slide_now());
        return id;
    }
    qm::ui::RowModel& marks() const { return *bridge().mark_rows_a(); }
};

TEST_F(History, RowsAndCountsFollowTheMarks)
{
    add_mark(core::ToolKind::Rect);
    add_mark(core::ToolKind::Pen);
    EXPECT_EQ(bridge().mark_rows_a(), mark_model(0));
    ASSERT_EQ(marks().count(), 2);
    EXPECT_EQ(marks().value(0, "kind").toString(), "rect");
    EXPECT_EQ(marks().value(1, "kind").toString(), "pen");
    // The row carries the same geometry under two names, x with box_x and view_w with box_w_px,
    // and the two must not drift apart.
    EXPECT_EQ(marks().value(0, "x").toDouble(), marks().value(0, "box_x").toDouble());
    EXPECT_EQ(marks().value(0, "view_w").toDouble(), marks().value(0, "box_w_px").toDouble());
    EXPECT_TRUE(marks().value(0, "path").toString().startsWith("M 0 0 L "));
    EXPECT_EQ(bridge().slide_mark_counts()->values().value(0).toInt(), 2);

    window().invoke_undo();
    EXPECT_EQ(marks().count(), 1);
    EXPECT_EQ(bridge().slide_mark_counts()->values().value(0).toInt(), 1);
    window().invoke_redo();
    EXPECT_EQ(marks().count(), 2);
    EXPECT_EQ(bridge().mark_rows_a(), mark_model(0));  // the same model object throughout
}

TEST_F(History, UndoClearsTheMarkSelectionAndKeepsOnlyAPageOnTheSlide)
{
    fake_document(2);
    // The order matters: the page placed last is the one the undo below takes away, so kept
    // survives it and gone does not.
    const int kept = place(0);
    const int gone = place(1);
    const auto next_id = project().next_id;
    // Three selections to carry over an undo: a page still there stays selected, the one taken
    // away becomes -1, and so does -7, which is no page's id.
    for (const auto& [selected, expected] : {std::pair{kept, kept}, std::pair{gone, -1}, std::pair{-7, -1}}) {
        bridge().set_selected_page(selected);
        bridge().set_selected_mark(3);
        bridge().set_style_panel_open(true);
        window().invoke_undo();
        EXPECT_EQ(bridge().selected_page(), expected) << selected;
        EXPECT_EQ(bridge().selected_mark(), -1);
        EXPECT_FALSE(bridge().style_panel_open());
        // Puts the second page back, so that the next round starts from two pages again.
        window().invoke_redo();
    }
    // The id counter is not wound back with the slides; if it were, a new item could be given the
    // id of one that was taken back.
    EXPECT_EQ(project().next_id, next_id);
    EXPECT_EQ(rows(0).count(), 2);
}

TEST_F(History, UndoUpdatesThePageRowsInPlace)
{
    // The canvas keeps the items of pages an undo leaves as they were.
    fake_document(2);
    place(0);
    place(1);
    // Held by reference over the undo and the redo, so that the last check can tell whether the
    // slide still uses this very object.
    qm::ui::RowModel& model = rows(0);
    int resets = 0, removed = 0, inserted = 0;
    QObject scope;  // the model outlives this case: the counters go with it
    QObject::connect(&model, &QAbstractItemModel::modelReset, &scope, [&] { ++resets; });
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &scope, [&] { ++removed; });
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, &scope, [&] { ++inserted; });
    const QVariant first = model.value(0, "id");
    window().invoke_undo();
    EXPECT_EQ(model.count(), 1);
    EXPECT_EQ(model.value(0, "id"), first);
    window().invoke_redo();
    EXPECT_EQ(model.count(), 2);
    EXPECT_EQ(resets, 0);
    // Two pages go to one and back to two: one removal and one insertion. A reset would end with
    // the same rows but make the canvas remake the untouched page as well.
    EXPECT_EQ(removed, 1);
    EXPECT_EQ(inserted, 1);
    EXPECT_EQ(&rows(0), &model);
}

TEST_F(History, UndoAndRedoLeaveTheRowsOfOtherSlidesAlone)
{
    // Three slides of two pages; the last step adds a page to the middle one.
    fake_document(3);
    window().invoke_add_slide();
    window().invoke_add_slide();
    ASSERT_EQ(project().slides.size(), 3u);
    for (int s = 0; s < 3; ++s) {
        nav().slide_nav_go_to(s, 1);
        place(0);
        place(1);
    }
    nav().slide_nav_go_to(1, 1);
    // The step that the undos and redos below work on: slide 1 goes between 3 and 2 rows while
    // slides 0 and 2 keep their 2.
    place(2);

    // What an untouched slide looked like before: its model, a copy of its rows, and the number of
    // signals since.
    struct Watch {
        qm::ui::RowModel* model;
        QList<QVariantMap> rows;
        int announced = 0;
    };
    std::vector<Watch> watched;
    for (std::size_t s : {0u, 2u}) {
        Watch w{&rows(s), {}, 0};
        for (int r = 0; r < w.model->count(); ++r)
            w.rows.append(w.model->row(r));
        watched.push_back(w);
    }
    QObject scope;  // the models outlive this case: the counters go with it
    for (Watch& w : watched) {
        // The handlers keep this address into the vector, so watched must not grow from here on.
        // scope is declared after it and so destroyed first, which drops the connections before
        // the counters go.
        int* n = &w.announced;
        QObject::connect(w.model, &QAbstractItemModel::modelReset, &scope, [n] { ++*n; });
        QObject::connect(w.model, &QAbstractItemModel::dataChanged, &scope, [n] { ++*n; });
        QObject::connect(w.model, &QAbstractItemModel::rowsInserted, &scope, [n] { ++*n; });
        QObject::connect(w.model, &QAbstractItemModel::rowsRemoved, &scope, [n] { ++*n; });
        QObject::connect(w.model, &QAbstractItemModel::rowsMoved, &scope, [n] { ++*n; });
        QObject::connect(w.model, &QAbstractItemModel::layoutChanged, &scope, [n] { ++*n; });
    }
    // The rows of a slide are its pages in stacking order.
    const auto rows_follow_project = [&](std::size_t s) {
        // A copy, so that sorting leaves the project alone. The stable sort keeps pages of equal z
        // in list order: z values 1, 0, 1 give second, first, third.
        auto items = project().slides[s].items;
        std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.z < b.z; });
        qm::ui::RowModel& m = rows(s);
        // Compared first, since the loop below indexes items by row.
        if (m.count() != static_cast<int>(items.size()))
            return false;
        for (int r = 0; r < m.count(); ++r) {
            const auto& p = items[static_cast<std::size_t>(r)];
            // The floats are widened to double and compared without tolerance, so a row has to
            // hold the page's exact values.
            if (m.value(r, "id").toInt() != core::ui_id(p.id) || m.value(r, "page").toInt() != static_cast<int>(p.page) ||
                m.value(r, "x").toDouble() != static_cast<double>(p.x) ||
                m.value(r, "y").toDouble() != static_cast<double>(p.y) ||
                m.value(r, "w").toDouble() != static_cast<double>(p.w))
                return false;
        }
        return true;
    };
    // Takes the row count expected on slide 1. The signal counters are not put back between calls,
    // so a signal caused by a slide change in between would fail the next check too.
    const auto check = [&](int middle_rows) {
        EXPECT_EQ(rows(1).count(), middle_rows);
        for (std::size_t s = 0; s < 3; ++s)
            EXPECT_TRUE(rows_follow_project(s)) << s;
        for (std::size_t i = 0; i < watched.size(); ++i) {
            const Watch& w = watched[i];
            SCOPED_TRACE(i);
            EXPECT_EQ(w.announced, 0);
            EXPECT_EQ(w.model, &rows(i == 0 ? 0 : 2));
            // On a mismatch this leaves the lambda, not the test, before the loop can index past
            // the saved rows.
            ASSERT_EQ(w.model->count(), w.rows.size());
            for (int r = 0; r < w.model->count(); ++r)
                EXPECT_EQ(w.model->row(r), w.rows[r]) << r;
        }
    };
    // No page has its picture here, so a slide built again asks for its pages
    // again: only the slides an undo or redo built ask.
    const auto not_ready = [&](std::size_t s) {
        int n = 0;
        for (int r = 0; r < rows(s).count(); ++r)
            n += rows(s).value(r, "ready").toInt() == 0 ? 1 : 0;
        return n;
    };
    // With the changed slide shown.
    take_page_requests();
    window().invoke_undo();
    check(2);
    EXPECT_EQ(take_page_requests().size(), static_cast<std::size_t>(not_ready(1)));
    window().invoke_redo();
    check(3);
    EXPECT_EQ(take_page_requests().size(), static_cast<std::size_t>(not_ready(1)));
    // With another slide shown: that one is built again too, to the rows it had,
    // so nothing is announced for it either. Only the shown slide asks; the
    // changed one asks once it is shown.
    nav().slide_nav_go_to(2, 1);
    // Takes the requests made by showing slide 2, so that the count below holds just those of the
    // undo.
    take_page_requests();
    window().invoke_undo();
    check(2);
    const auto asked = take_page_requests();
    EXPECT_EQ(asked.size(), static_cast<std::size_t>(not_ready(2)));
    for (const auto& r : asked)
        EXPECT_EQ(qm::render::key_high(r.key), 2u);
    // The redo further down, after two more slide changes, depends on this step still being there.
    EXPECT_EQ(state().history.redo.size(), 1u);
    nav().slide_nav_go_to(1, -1);
    EXPECT_EQ(take_page_requests().size(), static_cast<std::size_t>(not_ready(1)));
    nav().slide_nav_go_to(2, 1);
    take_page_requests();
    window().invoke_redo();
    check(3);
    // Slide 0 still has rows without a picture, so the counts above matched although its pages
    // were waiting: it did not ask.
    EXPECT_GT(not_ready(0), 0);
}

// A real undo sets the selected mark to -1. With an empty history the calls must not get that far,
// so the 4 set here has to stay.
TEST_F(History, NothingToUndoOrRedoChangesNothing)
{
    bridge().set_selected_mark(4);
    window().invoke_undo();
    window().invoke_redo();
    EXPECT_EQ(bridge().selected_mark(), 4);
    EXPECT_EQ(project().slides.size(), 1u);
}

TEST_F(History, UndoDropsAnEmptyTextMarkAndTheStepThatWouldOnlyBringItBack)
{
    add_mark(core::ToolKind::Rect);
    add_mark(core::ToolKind::Text);  // empty text
    add_mark(core::ToolKind::Pen);
    // The steps hold the slides before each mark: none, rect, rect with empty text. The undo
    // restores the third and drops the text, which leaves the rect alone. The second step now
    // equals what is shown, so undoing to it would change nothing; it goes too and one step is
    // left.
    ASSERT_EQ(state().history.undo.size(), 3u);
    window().invoke_undo();  // back to rect + empty text: the text goes, and so does the step equal to it
    ASSERT_EQ(project().slides[0].marks.size(), 1u);
    EXPECT_EQ(project().slides[0].marks[0].kind, core::ToolKind::Rect);
    EXPECT_EQ(state().history.undo.size(), 1u);
    // The slides before the undo had the empty text as well, so it has to be dropped on the way
    // forward too.
    window().invoke_redo();
    for (const auto& m : project().slides[0].marks)
        EXPECT_FALSE(core::text_mark_is_empty(m));
}

TEST_F(History, CommitFilesTheGesturesStepOnlyWhenSomethingChanged)
{
    const auto id = add_mark(core::ToolKind::Rect);
    const auto steps = state().history.undo.size();
    // The snapshot stays pending until the commit compares it with the slides. Nothing was edited
    // in between, so no step is filed.
    core::begin_pending_snapshot(project(), state().history);
    window().invoke_commit_snapshot();
    EXPECT_EQ(state().history.undo.size(), steps);
    core::begin_pending_snapshot(project(), state().history);
    // Edited directly between begin and commit: a difference in one coordinate is enough for a
    // step.
    project().slides[0].marks[0].pts[0].x = 50;
    window().invoke_commit_snapshot();
    EXPECT_EQ(state().history.undo.size(), steps + 1);
    EXPECT_EQ(project().slides[0].marks[0].id, id);
}

TEST_F(History, CancelTakesBackTheGestureOrTheDragJustEndedOnce)
{
    fake_document(1);
    const int id = place(0);
    const auto start = core::clone_slides(project());
    const auto steps = state().history.undo.size();

    // During the drag: back to its start.
    window().invoke_drag_start(id);
    window().invoke_move_placed_page(id, 5, 5);
    window().invoke_cancel_pending_edit();
    EXPECT_TRUE(core::slides_equal(project().slides, start));
    // The cancel used up the gesture, so the drag end that still follows must not file a step.
    window().invoke_drag_end();
    EXPECT_EQ(state().history.undo.size(), steps);

    // Right after the drag: its step goes and no redo step is left; a second cancel does nothing.
    window().invoke_drag_start(id);
    window().invoke_move_placed_page(id, 5, 5);
    window().invoke_drag_end();
    ASSERT_EQ(state().history.undo.size(), steps + 1);
    // Read after the drag's step was filed: the cancel takes that step off but leaves the revision
    // at this value.
    const auto revision = state().history.revision;
    window().invoke_cancel_pending_edit();
    EXPECT_TRUE(core::slides_equal(project().slides, start));
    EXPECT_EQ(state().history.undo.size(), steps);
    EXPECT_TRUE(state().history.redo.empty());
    EXPECT_EQ(state().history.revision, revision);
    EXPECT_EQ(rows(0).value(0, "x").toDouble(), static_cast<double>(start[0].items[0].x));
    window().invoke_cancel_pending_edit();
    EXPECT_TRUE(core::slides_equal(project().slides, start));
    EXPECT_EQ(state().history.undo.size(), steps);
}

// An ended drag can be cancelled just as long as nothing has followed it. Here a placed page, and
// then an undo, come in between. A cancel that still went back to the drag's start would wipe out
// the newer work.
TEST_F(History, CancelAfterALaterEditOrUndoKeepsThatWork)
{
    fake_document(2);
    const int id = place(0);
    window().invoke_drag_start(id);
    window().invoke_move_placed_page(id, 5, 5);
    window().invoke_drag_end();

    place(1);  // a later edit
    const auto after = core::clone_slides(project());
    const auto steps = state().history.undo.size();
    window().invoke_cancel_pending_edit();
    EXPECT_TRUE(core::slides_equal(project().slides, after));
    EXPECT_EQ(state().history.undo.size(), steps);

    // A fresh drag, so that there is again an ended one that a cancel could mistake for the latest
    // work.
    window().invoke_drag_start(id);
    window().invoke_move_placed_page(id, 30, 30);
    window().invoke_drag_end();
    window().invoke_undo();  // a later undo
    const auto undone = core::clone_slides(project());
    window().invoke_cancel_pending_edit();
    EXPECT_TRUE(core::slides_equal(project().slides, undone));
    // The undone drag can still be redone: the cancel left the redo side alone.
    EXPECT_EQ(state().history.redo.size(), 1u);
}

} // namespace
