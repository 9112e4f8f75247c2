// Drawing through the real window and bridge, as the canvas and the poll drive it.
#include "editor_support.hpp"

#include "qm/editor/pointer.hpp"

namespace {

using namespace qm::editor;
namespace core = qm::core;
using namespace qm::editor::test;

struct FakePointer final : PointerSource {
    bool down = false;
    std::optional<QPointF> at;
    bool left_down() const override { return down; }
    std::optional<QPointF> position_in(const QQuickWindow&) const override { return at; }
};

class Drawing : public EditorCase {
protected:
    void stroke(int tool, std::vector<core::Point> pts)
    {
        window().invoke_begin_tool_gesture(tool, pts[0].x, pts[0].y);
        for (std::size_t i = 1; i < pts.size(); ++i)
            window().invoke_tool_gesture_move(pts[i].x, pts[i].y);
        window().invoke_commit_drawn_mark();
    }
    const std::vector<core::Mark>& marks() const { return project().slides[0].marks; }
};

TEST_F(Drawing, APenStrokeIsOneMarkOneStepAndOneRow)
{
    bridge().set_tool("pen");
    stroke(0, {{10, 10}, {12, 11}, {20, 15}});
    ASSERT_EQ(marks().size(), 1u);
    EXPECT_EQ(marks()[0].pts.size(), 3u);
    EXPECT_EQ(state().history.undo.size(), 1u);
    EXPECT_FALSE(bridge().drawing_active());
    ASSERT_EQ(bridge().mark_rows_a()->count(), 1);
    EXPECT_EQ(bridge().mark_rows_a()->value(0, "kind").toString(), "pen");
    EXPECT_EQ(bridge().slide_mark_counts()->values().value(0).toInt(), 1);
    EXPECT_TRUE(has_line("[M3] begin tool=pen at 10.0,10.0"));
    EXPECT_TRUE(has_line("[M3] end commit pts=3"));
}

TEST_F(Drawing, AClickLeavesNothingAndKeepsRedo)
{
    bridge().set_tool("pen");
    stroke(0, {{10, 10}, {20, 20}});
    window().invoke_undo();
    ASSERT_EQ(state().history.redo.size(), 1u);
    window().invoke_begin_tool_gesture(0, 30, 30);
    EXPECT_TRUE(bridge().drawing_active());
    EXPECT_EQ(bridge().stroke_preview().value("id").toInt(), -1);
    window().invoke_tool_gesture_move(std::nan(""), 30);  // ignored
    window().invoke_commit_drawn_mark();
    EXPECT_TRUE(marks().empty());
    EXPECT_EQ(state().history.redo.size(), 1u);
    EXPECT_FALSE(state().history.pending);
}

TEST_F(Drawing, ATextPressMakesASelectedBoxAndASecondOneDropsTheEmptyFirst)
{
    bridge().set_tool("text");
    window().invoke_begin_tool_gesture(7, 10, 20);
    ASSERT_EQ(marks().size(), 1u);
    EXPECT_FLOAT_EQ(marks()[0].pts[2].x, 34);
    EXPECT_EQ(bridge().selected_mark(), core::ui_id(marks()[0].id));
    EXPECT_TRUE(bridge().style_panel_open());
    EXPECT_EQ(state().history.undo.size(), 1u);
    window().invoke_commit_drawn_mark();
    window().invoke_begin_tool_gesture(7, 50, 50);
    ASSERT_EQ(marks().size(), 1u);
    EXPECT_FLOAT_EQ(marks()[0].pts[0].x, 50);
    EXPECT_EQ(state().history.undo.size(), 1u);  // no step that would only bring the empty box back
}

TEST_F(Drawing, ATextOrNotePressOpensThePanelWithTheNewBoxKindAndAnEmptyText)
{
    // What the panel reads when it is made: the box's own kind and text, not
    // those of the mark selected before (which would have it made twice).
    struct Seen {
        int selected;
        QString kind;
        QString text;
    };
    std::vector<Seen> seen;
    const auto conn = QObject::connect(&bridge(), &qm::ui::AppBridge::style_panel_open_changed, [&] {
        if (bridge().style_panel_open())
            seen.push_back({bridge().selected_mark(), bridge().selected_mark_kind(), bridge().edit_text()});
    });
    const struct {
        const char* tool;
        int index;
    } cases[] = {{"text", 7}, {"note", 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool);
        seen.clear();
        bridge().set_style_panel_open(false);
        bridge().set_selected_mark_kind("rect");
        bridge().set_edit_text("left over");
        bridge().set_tool(c.tool);
        window().invoke_begin_tool_gesture(c.index, 10, 20);
        window().invoke_commit_drawn_mark();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].selected, core::ui_id(marks().back().id));
        EXPECT_EQ(seen[0].kind, QString::fromLatin1(c.tool));
        EXPECT_TRUE(seen[0].text.isEmpty());
        EXPECT_EQ(bridge().selected_mark_kind(), QString::fromLatin1(c.tool));
    }
    QObject::disconnect(conn);
}

TEST_F(Drawing, OneEraserDragRemovesTwoMarksAsOneStep)
{
    bridge().set_tool("rect");
    stroke(4, {{10, 10}, {20, 20}});
    stroke(4, {{40, 10}, {50, 20}});
    stroke(4, {{70, 70}, {80, 80}});
    bridge().set_selected_mark(core::ui_id(marks()[0].id));
    bridge().set_tool("eraser");
    const auto steps = state().history.undo.size();
    stroke(9, {{5, 10}, {60, 10}});
    ASSERT_EQ(marks().size(), 1u);
    EXPECT_EQ(state().history.undo.size(), steps + 1);
    EXPECT_EQ(bridge().selected_mark(), -1);
    EXPECT_EQ(bridge().mark_rows_a()->count(), 1);
    window().invoke_erase_at(75, 70);
    EXPECT_TRUE(marks().empty());
    EXPECT_EQ(state().history.undo.size(), steps + 2);
}

TEST_F(Drawing, ThePollDrawsAStrokeTheCanvasNeverSaw)
{
    auto pointer = std::make_shared<FakePointer>();
    ed->pointer = pointer;
    bridge().set_tool("pen");
    const double left = window().window().property("canvas_left").toDouble();
    const double top = window().window().property("canvas_top").toDouble();
    const double w = window().window().property("canvas_width").toDouble();
    const double h = window().window().property("canvas_height").toDouble();
    ASSERT_GT(w, 1);
    auto at = [&](double x, double y) { pointer->at = QPointF(left + x / 100 * w, top + y / 100 * h); };
    pointer->down = true;
    at(10, 10);
    poll_pointer_fallback(ui(), *ed);
    EXPECT_FALSE(bridge().drawing_active());
    poll_pointer_fallback(ui(), *ed);
    EXPECT_TRUE(bridge().drawing_active());
    at(30, 20);
    poll_pointer_fallback(ui(), *ed);
    pointer->down = false;
    poll_pointer_fallback(ui(), *ed);
    EXPECT_FALSE(bridge().drawing_active());
    ASSERT_EQ(marks().size(), 1u);
    EXPECT_TRUE(has_line("[M3] poll-end (pointer up tối)"));

    // Without a position the poll begins nothing.
    pointer->at.reset();
    pointer->down = true;
    for (int i = 0; i < 3; ++i)
        poll_pointer_fallback(ui(), *ed);
    EXPECT_FALSE(bridge().drawing_active());
}

TEST_F(Drawing, AGestureHeldAcrossASlideChangeEndsOnItsOwnSlide)
{
    // Page Down, an arrow key or the wheel while the button is held: the
    // gesture ends on the slide it was begun on; what follows before the
    // release reaches neither slide.
    const struct {
        const char* tool;
        int index;
        std::size_t points;  // of the mark left on slide 0
    } cases[] = {{"pen", 0, 2}, {"hi", 1, 2}, {"rect", 4, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool);
        SetUp();
        window().invoke_add_slide();
        nav().slide_nav_go_to(0, -1);
        bridge().set_tool(c.tool);
        const auto steps = state().history.undo.size();
        window().invoke_begin_tool_gesture(c.index, 10, 10);
        window().invoke_tool_gesture_move(30, 20);
        nav().slide_nav_go_to(1, 1);
        EXPECT_FALSE(bridge().drawing_active());
        window().invoke_tool_gesture_move(60, 60);
        window().invoke_tool_gesture_move(70, 80);
        window().invoke_commit_drawn_mark();
        ASSERT_EQ(project().slides[0].marks.size(), 1u);
        const auto& m = project().slides[0].marks[0];
        ASSERT_EQ(m.pts.size(), c.points);
        EXPECT_FLOAT_EQ(m.pts.back().x, 30);
        EXPECT_TRUE(project().slides[1].marks.empty());
        EXPECT_EQ(state().history.undo.size(), steps + 1);
        EXPECT_FALSE(state().history.pending);
        EXPECT_EQ(bridge().mark_rows_a()->count(), 0);  // the shown slide's rows
        TearDown();
    }
}

// Undo, redo or a change of the slides' order while the button is held: the
// stroke so far is filed first, as its own step on its own slide, and what
// follows before the release reaches no slide.
TEST_F(Drawing, AStrokeHeldAcrossAnUndoOrASlideEditIsItsOwnStepOnItsOwnSlide)
{
    const struct {
        const char* edit;
        std::size_t slide_of_stroke;  // where the first slide is once the edit is done
    } cases[] = {{"undo", 0}, {"redo", 0}, {"right", 1}, {"move", 1}, {"add", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edit);
        const std::string edit = c.edit;
        SetUp();
        window().invoke_add_slide();
        nav().slide_nav_go_to(0, -1);
        bridge().set_tool("pen");
        stroke(0, {{10, 10}, {20, 20}});
        if (edit == "redo") {  // something to redo
            stroke(0, {{15, 30}, {25, 35}});
            window().invoke_undo();
        }
        window().invoke_begin_tool_gesture(0, 40, 40);
        window().invoke_tool_gesture_move(50, 45);
        if (edit == "undo")
            window().invoke_undo();
        else if (edit == "redo")
            window().invoke_redo();
        else if (edit == "right")
            window().invoke_slide_action(QStringLiteral("right"), 0);
        else if (edit == "move")
            window().invoke_move_slide(0, 2);
        else
            window().invoke_add_slide();
        EXPECT_FALSE(bridge().drawing_active());
        window().invoke_tool_gesture_move(70, 80);
        window().invoke_commit_drawn_mark();
        EXPECT_FALSE(state().history.pending);
        const auto& slides = project().slides;
        const auto& first = slides[c.slide_of_stroke].marks;
        for (std::size_t i = 0; i < slides.size(); ++i)
            if (i != c.slide_of_stroke) {
                EXPECT_TRUE(slides[i].marks.empty()) << "slide " << i;
            }
        if (edit == "undo") {
            // The undo took back the held stroke itself; a redo brings it as it was at the undo.
            ASSERT_EQ(first.size(), 1u);
            window().invoke_redo();
            ASSERT_EQ(slides[0].marks.size(), 2u);
            EXPECT_FLOAT_EQ(slides[0].marks[1].pts.back().x, 50);
            TearDown();
            continue;
        }
        // The earlier mark and the stroke up to the edit; after a redo the
        // stroke is a new step, so nothing is redone over it.
        ASSERT_EQ(first.size(), 2u);
        EXPECT_EQ(first[1].pts.size(), 2u);
        EXPECT_FLOAT_EQ(first[1].pts.back().x, 50);
        // One undo takes the edit back (a redo made none), the next the stroke alone.
        if (edit != "redo") {
            window().invoke_undo();
            ASSERT_EQ(slides.size(), 2u);
            EXPECT_EQ(slides[0].marks.size(), 2u);
        }
        window().invoke_undo();
        EXPECT_EQ(slides[0].marks.size(), 1u);
        TearDown();
    }
}

// A slide card held in the strip is let go by the edits that end the other
// held gestures, so its release cannot move whatever slide took its place.
TEST_F(Drawing, ASlideCardHeldAcrossAnUndoOrASlideEditIsLetGo)
{
    const char* const edits[] = {"undo", "redo", "delete", "show"};
    for (const char* edit : edits) {
        SCOPED_TRACE(edit);
        SetUp();
        window().invoke_add_slide();
        window().invoke_add_slide();
        bridge().set_slide_drag_index(2);
        bridge().set_slide_drop_slot(0);
        const std::string e = edit;
        if (e == "undo")
            window().invoke_undo();
        else if (e == "redo")
            window().invoke_redo();
        else if (e == "delete")
            window().invoke_slide_action(QStringLiteral("delete"), 1);
        else
            nav().slide_nav_go_to(0, -1);
        EXPECT_EQ(bridge().slide_drag_index(), -1);
        EXPECT_EQ(bridge().slide_drop_slot(), -1);
        TearDown();
    }
}

TEST_F(Drawing, AnEraserHeldAcrossASlideChangeErasesOnlyItsOwnSlide)
{
    window().invoke_add_slide();
    nav().slide_nav_go_to(0, -1);
    bridge().set_tool("rect");
    stroke(4, {{10, 10}, {20, 20}});
    nav().slide_nav_go_to(1, 1);
    stroke(4, {{40, 10}, {50, 20}});
    nav().slide_nav_go_to(0, -1);
    bridge().set_tool("eraser");
    const auto steps = state().history.undo.size();
    window().invoke_begin_tool_gesture(9, 10, 10);
    EXPECT_TRUE(project().slides[0].marks.empty());
    nav().slide_nav_go_to(1, 1);
    EXPECT_FALSE(state().erasing);
    window().invoke_tool_gesture_move(40, 10);
    window().invoke_commit_drawn_mark();
    EXPECT_EQ(project().slides[1].marks.size(), 1u);
    EXPECT_EQ(state().history.undo.size(), steps + 1);
}

TEST_F(Drawing, AStrokeHeldWhileThePresentationStartsOrStopsEndsThere)
{
    // The canvas changes size under the pointer: later points would be in
    // percent of another rectangle and zig-zag across the slide.
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on);
        SetUp();
        bridge().set_presenting(!on);
        bridge().set_tool("pen");
        window().invoke_begin_tool_gesture(0, 10, 10);
        window().invoke_tool_gesture_move(20, 12);
        window().invoke_tool_gesture_move(30, 14);
        bridge().set_presenting(on);
        EXPECT_FALSE(bridge().drawing_active());
        window().invoke_tool_gesture_move(5, 60);
        window().invoke_commit_drawn_mark();
        ASSERT_EQ(marks().size(), 1u);
        ASSERT_EQ(marks()[0].pts.size(), 3u);
        EXPECT_FLOAT_EQ(marks()[0].pts.back().x, 30);
        bridge().set_presenting(false);
        TearDown();
    }
}

TEST_F(Drawing, TextAndNotePressesMakeNothingWhilePresenting)
{
    const struct {
        const char* tool;
        int index;
    } cases[] = {{"text", 7}, {"note", 8}};
    bridge().set_presenting(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool);
        bridge().set_tool(c.tool);
        window().invoke_begin_tool_gesture(c.index, 10, 20);
        window().invoke_commit_drawn_mark();
        EXPECT_TRUE(marks().empty());
        EXPECT_TRUE(state().history.undo.empty());
        EXPECT_FALSE(state().history.pending);
        EXPECT_EQ(bridge().selected_mark(), -1);
        EXPECT_FALSE(bridge().style_panel_open());
    }
    // The other tools still draw while presenting.
    bridge().set_tool("pen");
    stroke(0, {{10, 10}, {20, 20}});
    EXPECT_EQ(marks().size(), 1u);
    bridge().set_presenting(false);
}

} // namespace
