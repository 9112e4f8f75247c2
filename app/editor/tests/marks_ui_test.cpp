// Editing marks through the real window and bridge.
#include "editor_support.hpp"

#include <algorithm>
#include <functional>

namespace {

using namespace qm::editor;
namespace core = qm::core;
using namespace qm::editor::test;

// Marks are drawn with the calls for a press, a move and a release. The tests set the bridge's
// tool by name and pass the gesture the number that goes with it: 4 with rect, 7 with text, 8 with
// note, 9 with eraser.
class Marks : public EditorCase {
protected:
    int draw(int tool, float x0, float y0, float x1, float y1)
    {
        window().invoke_begin_tool_gesture(tool, x0, y0);
        window().invoke_tool_gesture_move(x1, y1);
        window().invoke_commit_drawn_mark();
        // Takes the new mark from the end of slide 0's list, so draw() gives the right id just
        // while slide 0 is shown and the gesture files a mark. Tests that add a slide go back to
        // slide 0 first.
        return core::ui_id(marks().back().id);
    }
    std::vector<core::Mark>& marks() const { return project().slides[0].marks; }
};

TEST_F(Marks, SelectingLoadsTheStyleAndMarksTheRow)
{
    bridge().set_tool("rect");
    const int id = draw(4, 10, 10, 30, 30);
    // Written straight into the mark, so that the colour and width read from the bridge below show
    // the mark's style and not what the tool was set to.
    marks()[0].color = {0.5f, 0, 1};
    marks()[0].width = 7;
    // A page is selected first because selecting a mark has to drop it.
    bridge().set_selected_page(3);
    window().invoke_select_mark(id);
    EXPECT_EQ(bridge().selected_page(), -1);
    EXPECT_TRUE(bridge().style_panel_open());
    EXPECT_EQ(bridge().stroke_color(), QColor(127, 0, 255));
    EXPECT_EQ(bridge().stroke_width(), 7.0);
    EXPECT_TRUE(bridge().edit_text().isEmpty());
    EXPECT_TRUE(bridge().mark_rows_a()->value(0, "selected").toBool());
    window().invoke_select_mark(-1);
    EXPECT_FALSE(bridge().mark_rows_a()->value(0, "selected").toBool());
}

TEST_F(Marks, ThePanelClosesBeforeTheSelectionGoes)
{
    // Cleared in the other order, an open panel would remake its rows for the
    // tool just before it goes.
    std::vector<bool> open_when_cleared;
    // Records whether the panel is open at the moment the selection goes. A single false means
    // that the panel closed first and the selection was cleared once; true would be the wrong
    // order, and two entries a repeated clear.
    const auto conn = QObject::connect(&bridge(), &qm::ui::AppBridge::selected_mark_changed, [&] {
        if (bridge().selected_mark() < 0)
            open_when_cleared.push_back(bridge().style_panel_open());
    });
    const struct {
        const char* name;
        std::function<void(int)> clear;
    } cases[] = {
        {"select none", [&](int) { window().invoke_select_mark(-1); }},
        {"eraser press",
         [&](int) {
             window().invoke_begin_tool_gesture(9, 10, 20);  // on its left side
             window().invoke_commit_drawn_mark();
         }},
        {"delete", [&](int id) { window().invoke_delete_mark(id); }},
        {"undo", [&](int) { window().invoke_undo(); }},
        {"another slide", [&](int) { nav().slide_nav_go_to(1, 1); }},  // last: the others draw on slide 0
    };
    // The second slide is the target of the last case. The view then returns to slide 0, where
    // draw() looks for its marks.
    window().invoke_add_slide();
    nav().slide_nav_go_to(0, -1);
    ASSERT_EQ(nav().current_slide(), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bridge().set_tool("rect");
        const int id = draw(4, 10, 10, 30, 30);
        window().invoke_select_mark(id);
        ASSERT_TRUE(bridge().style_panel_open());
        // Drops what the setup of this case or the case before recorded, so that just the clearing
        // under test counts.
        open_when_cleared.clear();
        bridge().set_tool("eraser");
        c.clear(id);
        EXPECT_EQ(bridge().selected_mark(), -1);
        EXPECT_FALSE(bridge().style_panel_open());
        EXPECT_EQ(open_when_cleared, std::vector<bool>{false});
    }
    // The handler writes to a local vector and has no context object to end it, so it is removed
    // before the vector goes.
    QObject::disconnect(conn);
}

TEST_F(Marks, ADragMovesOffTheSlideAndBackExactlyAndIsOneStep)
{
    bridge().set_tool("rect");
    const int id = draw(4, 10, 10, 30, 30);
    const auto start = marks()[0].pts;
    const auto steps = state().history.undo.size();
    window().invoke_select_mark(id);
    window().invoke_begin_mark_drag(id);
    // The offset counts from the start of the drag, not from the last move: 10 - 120 = -110. The
    // mark itself may leave the slide; its row's x stops at 0.
    window().invoke_drag_mark(id, -120, 0);
    EXPECT_FLOAT_EQ(marks()[0].pts[0].x, -110);
    EXPECT_NEAR(bridge().mark_rows_a()->value(0, "x").toDouble(), 0, 1e-6);
    window().invoke_drag_mark(id + 1, 5, 5);  // another mark's id: nothing
    // A NaN has to be turned away as well: once added to a coordinate, it would make the point
    // NaN.
    window().invoke_drag_mark(id, std::nan(""), 0);
    EXPECT_FLOAT_EQ(marks()[0].pts[0].x, -110);
    // Offset 0 has to give back the starting numbers exactly, hence EXPECT_EQ. Adding up one move
    // after another could leave rounding errors.
    window().invoke_drag_mark(id, 0, 0);
    EXPECT_EQ(marks()[0].pts[0].x, start[0].x);
    EXPECT_EQ(marks()[0].pts[1].y, start[1].y);
    window().invoke_drag_mark(id, 5, 5);
    // One commit ends the whole press, so the many moves above make a single step.
    window().invoke_commit_snapshot();
    EXPECT_EQ(state().history.undo.size(), steps + 1);
}

TEST_F(Marks, DeleteDuplicateRestackAndClear)
{
    bridge().set_tool("rect");
    const int a = draw(4, 10, 10, 30, 30);
    const int b = draw(4, 90, 90, 98, 98);
    const auto steps = state().history.undo.size();
    // The copy is shifted by 4, so 98 becomes 102, past the edge and not clamped. The restacking
    // checks below recognise the copy by that value.
    window().invoke_duplicate_mark(b);
    ASSERT_EQ(marks().size(), 3u);
    EXPECT_FLOAT_EQ(marks()[2].pts[1].x, 102);
    EXPECT_EQ(bridge().selected_mark(), core::ui_id(marks()[2].id));
    window().invoke_send_mark_to_back(core::ui_id(marks()[2].id));
    EXPECT_FLOAT_EQ(marks()[0].pts[1].x, 102);
    window().invoke_bring_mark_to_front(a);
    EXPECT_EQ(core::ui_id(marks().back().id), a);
    window().invoke_delete_mark(9999);  // not on the slide: a step all the same
    EXPECT_EQ(marks().size(), 3u);
    EXPECT_EQ(bridge().selected_mark(), -1);
    window().invoke_delete_mark(a);
    EXPECT_EQ(marks().size(), 2u);
    EXPECT_EQ(bridge().mark_rows_a()->count(), 2);
    window().invoke_clear_marks();
    window().invoke_clear_marks();  // a slide without marks still files a step
    EXPECT_TRUE(marks().empty());
    // Seven steps since the two drawings: duplicate, to back, to front, two deletes and two
    // clears.
    EXPECT_EQ(state().history.undo.size(), steps + 7);
    EXPECT_EQ(bridge().slide_mark_counts()->values().value(0).toInt(), 0);
}

TEST_F(Marks, TheFirstTextOfABoxIsNoStepALaterOneIs)
{
    bridge().set_tool("text");
    window().invoke_begin_tool_gesture(7, 10, 20);
    window().invoke_commit_drawn_mark();
    const int id = bridge().selected_mark();
    // Counted after the press has filed the box, so the first text must leave this number as it is
    // and the second adds one.
    const auto steps = state().history.undo.size();
    bridge().set_edit_text("Xin chào");
    window().invoke_apply_text_style(id);
    EXPECT_EQ(marks()[0].text, "Xin chào");
    EXPECT_EQ(state().history.undo.size(), steps);
    bridge().set_edit_text("Tạm biệt");
    window().invoke_apply_text_style(id);
    EXPECT_EQ(state().history.undo.size(), steps + 1);
    // The first undo brings back the earlier text; the second takes away the box together with its
    // first text.
    window().invoke_undo();
    window().invoke_undo();
    EXPECT_TRUE(marks().empty());
}

TEST_F(Marks, ANoteGrowsDownButNotPastTheSlide)
{
    bridge().set_tool("note");
    // The press alone already selects the note, so its text can be edited without a commit.
    window().invoke_begin_tool_gesture(8, 10, 80);
    const int id = bridge().selected_mark();
    // The line breaks need more than the 20% left below the press. The bottom point stops at 100
    // and the top stays at 80: the mark's own points do not move up to make room.
    bridge().set_edit_text(QString(40, QChar('\n')));
    window().invoke_apply_text_style(id);
    EXPECT_FLOAT_EQ(marks()[0].pts.back().y, 100);
    EXPECT_FLOAT_EQ(marks()[0].pts.front().y, 80);
}

TEST_F(Marks, TypedColourSetsTheStrokeColour)
{
    // The spaces and both # signs are skipped; 1A, 2B and 3C are 26, 43 and 60.
    window().invoke_hex_color_input(" ##1A2B3C ");
    EXPECT_EQ(bridge().stroke_color(), QColor(26, 43, 60));
    // Five digits are not taken as a colour, so the last one stays. Six characters with one that
    // is no hex digit do change it, to plain red.
    window().invoke_hex_color_input("#1A2B3");
    EXPECT_EQ(bridge().stroke_color(), QColor(26, 43, 60));
    window().invoke_hex_color_input("#1A2B3G");
    EXPECT_EQ(bridge().stroke_color(), QColor(255, 0, 0));
}

TEST_F(Marks, APendingTextIsWrittenOnlyWhenNewAndNotEmpty)
{
    // Counts the applied edits by the line they log, since writing the same text again would not
    // show in the mark.
    const auto applies = [&] {
        return std::count_if(lines.begin(), lines.end(),
                             [](const std::string& l) { return l.find("[M3] apply-props") != std::string::npos; });
    };
    bridge().set_tool("rect");
    // Drawn first, so that the rect is marks()[0] and the text marks()[1] in the checks below.
    const int rect = draw(4, 60, 60, 80, 80);
    bridge().set_tool("text");
    window().invoke_begin_tool_gesture(7, 10, 20);
    window().invoke_commit_drawn_mark();
    const int text = bridge().selected_mark();
    bridge().set_edit_text("Xin chào");
    window().invoke_select_mark(rect);  // selecting another mark writes the typed text first
    EXPECT_EQ(marks()[1].text, "Xin chào");
    EXPECT_EQ(applies(), 1);

    // Selected again: an empty edit text is never written; an unchanged one applies nothing.
    window().invoke_select_mark(text);
    bridge().set_edit_text("");
    ed->flush_text_edit(ui());
    EXPECT_EQ(marks()[1].text, "Xin chào");
    bridge().set_edit_text("Xin chào");
    ed->flush_text_edit(ui());
    EXPECT_EQ(applies(), 1);
    // A new text, written by a tool gesture's start.
    bridge().set_edit_text("Tạm biệt");
    bridge().set_tool("rect");
    window().invoke_begin_tool_gesture(4, 40, 40);
    EXPECT_EQ(marks()[1].text, "Tạm biệt");
    EXPECT_EQ(applies(), 2);
    window().invoke_commit_drawn_mark();

    // Not a text or note mark: the edit text stays out of it.
    window().invoke_select_mark(rect);
    bridge().set_edit_text("x");
    ed->flush_text_edit(ui());
    EXPECT_EQ(marks()[0].text, "");
    // Nothing selected: nothing written.
    bridge().set_selected_mark(-1);
    ed->flush_text_edit(ui());
    EXPECT_EQ(applies(), 2);
}

TEST_F(Marks, StartingOrStoppingThePresentationWritesThePendingText)
{
    bridge().set_tool("text");
    window().invoke_begin_tool_gesture(7, 10, 20);
    window().invoke_commit_drawn_mark();
    const auto steps = state().history.undo.size();
    bridge().set_edit_text("Trang một");
    // Changing the flag is enough to write the text; no apply call comes in between. The second
    // text, on the way out, replaces one already there and so files a step.
    bridge().set_presenting(true);
    EXPECT_EQ(marks()[0].text, "Trang một");
    EXPECT_EQ(state().history.undo.size(), steps);  // a new box's first text is part of its press
    bridge().set_edit_text("Trang hai");
    bridge().set_presenting(false);
    EXPECT_EQ(marks()[0].text, "Trang hai");
    EXPECT_EQ(state().history.undo.size(), steps + 1);
}

TEST_F(Marks, ARebuildAnnouncesOnlyTheRowsThatChanged)
{
    bridge().set_tool("rect");
    const int a = draw(4, 10, 10, 20, 20);
    draw(4, 30, 30, 40, 40);
    const int c = draw(4, 50, 50, 60, 60);
    qm::ui::RowModel* model = bridge().mark_rows_a();
    int resets = 0, removed = 0;
    std::vector<std::pair<int, int>> changed;
    QObject scope;  // the model outlives this case: the counters go with it
    QObject::connect(model, &QAbstractItemModel::modelReset, &scope, [&] { ++resets; });
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, &scope, [&] { ++removed; });
    QObject::connect(model, &QAbstractItemModel::dataChanged, &scope,
                     [&](const QModelIndex& from, const QModelIndex& to) { changed.emplace_back(from.row(), to.row()); });
    rebuild_canvas_items(ui(), *ed, 0);
    EXPECT_TRUE(changed.empty());  // nothing differs: nothing to announce
    // Row 2 alone differs, in its selected value, so one range of one row is announced.
    window().invoke_select_mark(c);
    EXPECT_EQ(changed, (std::vector<std::pair<int, int>>{{2, 2}}));
    changed.clear();
    // b and c now fill rows 0 and 1, announced as one changed range, and one row is removed. Were
    // each row announced by itself, the list would hold two entries.
    window().invoke_delete_mark(a);  // the rows after it move up one
    EXPECT_EQ(changed, (std::vector<std::pair<int, int>>{{0, 1}}));
    EXPECT_EQ(removed, 1);
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(bridge().mark_rows_a(), model);
    EXPECT_EQ(model->count(), 2);
    EXPECT_FLOAT_EQ(model->value(0, "box_x").toFloat(), bridge().mark_rows_a()->value(0, "x").toFloat());
    EXPECT_FALSE(model->value(0, "selected").toBool());
}

} // namespace

namespace {

// Another edit while a mark is held: the drag so far is filed first as a step
// of its own, and the rest of the press moves nothing.
TEST_F(Marks, AMarkHeldAcrossAnotherEditIsItsOwnStep)
{
    const struct {
        const char* edit;
        // One for the drag's own step, plus one if the edit files a step too. Changing the slide
        // or presenting files none, and undo has already taken the drag back.
        int undos;  // back to the slides before the drag
    } cases[] = {{"undo", 0}, {"next slide", 1}, {"present", 1}, {"delete", 2}, {"delete slide", 2},
                 {"duplicate", 2}, {"front", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edit);
        const std::string edit = c.edit;
        // Run by hand so that each case starts afresh. The test framework calls SetUp before the
        // body and TearDown after it as well, so both have to bear being called twice in a row.
        SetUp();
        window().invoke_add_slide();
        nav().slide_nav_go_to(0, -1);
        bridge().set_tool("rect");
        const int id = draw(4, 10, 10, 30, 30);
        bridge().set_tool("select");
        // Taken after the drawing and before the press, so going back to it means undoing the edit
        // and the drag but not the mark.
        const auto before = core::clone_slides(project());
        window().invoke_select_mark(id);
        window().invoke_begin_mark_drag(id);
        bridge().set_mark_dragging(true);  // as the markup does at the press
        window().invoke_drag_mark(id, 10, 0);
        if (edit == "undo")
            window().invoke_undo();
        else if (edit == "next slide")
            nav().slide_nav_go_to(1, 1);
        else if (edit == "present")
            bridge().set_presenting(true);
        else if (edit == "delete")
            window().invoke_delete_mark(id);
        else if (edit == "duplicate")
            window().invoke_duplicate_mark(id);
        else if (edit == "front")
            window().invoke_bring_mark_to_front(id);
        else
            window().invoke_slide_action(QStringLiteral("delete"), 1);
        // The edit itself has to end the hold. The release further down commits just while the
        // flag is set, so a flag left on would file the rest of the press too.
        EXPECT_FALSE(bridge().mark_dragging());
        // The rest of the press, then its release as the markup ends it.
        window().invoke_drag_mark(id, 40, 40);
        if (bridge().mark_dragging()) {
            bridge().set_mark_dragging(false);
            window().invoke_commit_snapshot();
        }
        // Leaves the presentation of the present case before the slides are checked; in the other
        // cases the flag was not set.
        bridge().set_presenting(false);
        EXPECT_FALSE(state().history.pending);
        // The undo took back the drag it had just filed, so the slides match the start. The redo
        // then proves that the drag had become a step: 10 + 10 = 20.
        if (edit == "undo") {
            EXPECT_TRUE(core::slides_equal(project().slides, before));
            window().invoke_redo();
            ASSERT_EQ(marks().size(), 1u);
            EXPECT_FLOAT_EQ(marks()[0].pts[0].x, 20);
            TearDown();
            continue;
        }
        if (edit == "delete") {
            EXPECT_TRUE(marks().empty());
        } else {
            ASSERT_EQ(marks().size(), edit == "duplicate" ? 2u : 1u);
            // 10 + 10 from the drag before the edit. Had the later move by 40 been obeyed, this
            // would be 50.
            EXPECT_FLOAT_EQ(marks()[0].pts[0].x, 20);
        }
        // For delete, the first undo brings the mark back at 20 and the second puts it back at 10.
        for (int i = 0; i < c.undos; ++i)
            window().invoke_undo();
        EXPECT_TRUE(core::slides_equal(project().slides, before));
        TearDown();
    }
}

} // namespace
