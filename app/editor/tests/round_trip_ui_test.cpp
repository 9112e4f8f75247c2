// Every edit a user can make, driven through the real handlers, undoes to the
// document it started from and redoes to the document it made, as one step.
#include "editor_support.hpp"

#include "qm/core/history.hpp"
#include "qm/core/project_json.hpp"

#include <functional>
#include <string>

namespace {

using namespace qm::editor;
namespace core = qm::core;
using namespace qm::editor::test;

// Runs edits through the window's handlers and compares whole documents as project text, so a
// saved field that undo misses shows up as a difference. build() makes a fixed two-slide document,
// a case changes it, and saved() turns it into a string to compare. An edit has to come out as one
// history step however many handler calls it took. Further tests cover text typed but not applied,
// the history's limit, and a cancel in the middle of a gesture. Ids are looked up while a case
// runs, because the document is rebuilt for it.
class RoundTrip : public EditorCase {
protected:
    // The document as a project file would hold i The id counter is left
    // out: undo never hands an id out twice, so it does not go back.
    std::string saved() const
    {
        // The aspects are read from the bridge, as are the output size and the transition. They go
        // into the saved text, so a change to them counts as a difference as well.
        std::vector<float> aspects;
        for (const QVariant& v : bridge().page_aspects()->values())
            aspects.push_back(v.toFloat());
        core::ProjectIo record = core::build_project_record(
            project(), bridge().output_width(), bridge().output_height(), bridge().transition().toStdString(),
            bridge().ken_burns(), aspects, "deck.pdf");
        // A fixed value keeps the counter out of the comparison. With it in, placing a page and
        // undoing that would differ from the start by the id handed out.
        record.next_id = 0;
        auto text = core::write_project_json(record);
        // A failed write gives a string with the error in it. If the documents before and after an
        // edit both fail alike, the ASSERT_NE in the edit test stops the case.
        return text ? *text : "unwritable: " + text.error();
    }
    // Finds an id by slide and list position and converts it to the int the window's handlers
    // take. The position must exist, as nothing checks it here.
    int page(std::size_t slide, std::size_t at) const { return core::ui_id(project().slides[slide].items[at].id); }
    int mark(std::size_t slide, std::size_t at) const { return core::ui_id(project().slides[slide].marks[at].id); }
    // Plays a whole gesture: the first point is the press, the rest are moves, then comes the
    // commit. The list needs at least one point; a single one, as for a text or a note, is a press
    // with no move. The name goes to the bridge and the number to the handler, so they must belong
    // together, such as "rect" with 4 or "eraser" with 9. The tool ends on select, so later calls
    // do not start with this one.
    void draw(const char* tool, int index, std::initializer_list<std::pair<double, double>> points)
    {
        bridge().set_tool(tool);
        auto it = points.begin();
        window().invoke_begin_tool_gesture(index, it->first, it->second);
        for (++it; it != points.end(); ++it)
            window().invoke_tool_gesture_move(it->first, it->second);
        window().invoke_commit_drawn_mark();
        bridge().set_tool("select");
    }
    void type_text(int id, const char* text)
    {
        // The mark is selected first, so that the text set next belongs to it.
        window().invoke_select_mark(id);
        bridge().set_edit_text(QString::fromUtf8(text));
        window().invoke_apply_text_style(id);
    }
    // Two slides: two pages, a rectangle and a text on the first, a page and
    // a stroke on the second; the first is shown.
    void build()
    {
        fake_document(3);
        window().invoke_place_pdf_page(0);
        window().invoke_place_pdf_page(1);
        draw("rect", 4, {{10, 10}, {30, 40}});
        draw("text", 7, {{50, 60}});
        bridge().set_edit_text("Hello");
        // The rectangle was drawn first, so it is mark 0 and the text box is mark 1. The cases
        // rely on these positions.
        window().invoke_apply_text_style(mark(0, 1));
        // Ends the text edit before the slide is added, since adding a slide first writes
        // unapplied text into the selected box.
        window().invoke_select_mark(-1);
        window().invoke_add_slide();
        // The added slide is now the one shown, so this page and the stroke land on slide 1.
        window().invoke_place_pdf_page(2);
        draw("pen", 0, {{5, 5}, {15, 20}, {25, 10}, {40, 30}});
        nav().slide_nav_go_to(0, -1);
        ASSERT_EQ(project().slides.size(), 2u);
        ASSERT_EQ(project().slides[0].items.size(), 2u);
        ASSERT_EQ(project().slides[0].marks.size(), 2u);
        ASSERT_EQ(project().slides[0].marks[1].text, "Hello");
    }
};

TEST_F(RoundTrip, EveryEditUndoesToItsStartAndRedoesToItsResultAsOneStep)
{
    const struct {
        const char* name;
        std::function<void()> edit;
        // Runs after build() but before the first snapshot, so what it changes is part of the
        // starting document and its step is not counted.
        std::function<void()> prepare = {};
    } cases[] = {
        {"place a page", [this] { window().invoke_place_pdf_page(2); }},
        {"move a page",
         [this] {
             const int id = page(0, 0);
             // The moves between start and end make one step. They finish at 10 + 3 * 5 = 25 and
             // 12 + 2 * 5 = 22, and one undo has to return to the place before the first move, not
             // to the fourth.
             window().invoke_drag_start(id);
             for (int i = 1; i <= 5; ++i)
                 window().invoke_move_placed_page(id, 10 + 3 * i, 12 + 2 * i);
             window().invoke_drag_end();
         }},
        {"size a page",
         [this] {
             const int id = page(0, 1);
             window().invoke_drag_start(id);
             // Sizes 34, 38, 42 and 46, again as one step.
             for (int i = 1; i <= 4; ++i)
                 window().invoke_set_page_size(id, 30 + 4 * i);
             window().invoke_drag_end();
         }},
        {"crop a page",
         [this] {
             const int id = page(0, 0);
             window().invoke_drag_start(id);
             // The two moves differ in their second argument, 0 and then 4, so the one step has to
             // take back both kinds of crop.
             window().invoke_crop_drag(id, 0, 2, 0);
             window().invoke_crop_drag(id, 4, 5, 3);
             window().invoke_drag_end();
         }},
        {"change a page's aspect",
         [this] {
             const int id = page(0, 0);
             window().invoke_drag_start(id);
             window().invoke_set_page_size_and_scale(id, 35, 2.2);
             window().invoke_set_page_size_and_scale(id, 38, 2.5);
             window().invoke_drag_end();
         }},
        {"reset a crop",
         [this] {
             const int id = page(0, 0);
             window().invoke_reset_page_crop(id);
         },
         [this] {
             // A reset needs a crop to take away. Without this the edit would leave the document
             // as it was and fail the check that something changed.
             const int id = page(0, 0);
             window().invoke_drag_start(id);
             window().invoke_crop_drag(id, 5, -4, 3);
             window().invoke_drag_end();
         }},
        {"nudge a page three times", [this] {
             // No drag start and end surround these calls, yet the three nudges have to merge into
             // one step.
             for (int i = 0; i < 3; ++i)
                 window().invoke_nudge_placed_page(page(0, 1), 1, 0);
         }},
        {"page to the back", [this] { window().invoke_send_page_to_back(page(0, 1)); }},
        {"page to the front", [this] { window().invoke_bring_page_to_front(page(0, 0)); }},
        {"copy a page", [this] { window().invoke_duplicate_placed_page(page(0, 0)); }},
        {"remove a page", [this] { window().invoke_remove_placed_page(page(0, 0)); }},
        {"draw a pen stroke", [this] { draw("pen", 0, {{60, 10}, {65, 15}, {70, 12}, {80, 30}}); }},
        {"draw a highlight", [this] { draw("hi", 1, {{60, 10}, {65, 15}, {70, 12}, {80, 30}}); }},
        {"draw a line", [this] { draw("line", 2, {{60, 10}, {70, 20}, {80, 30}}); }},
        {"draw an arrow", [this] { draw("arrow", 3, {{60, 10}, {80, 30}}); }},
        {"draw a rectangle", [this] { draw("rect", 4, {{60, 10}, {80, 30}}); }},
        {"draw an ellipse", [this] { draw("ellipse", 5, {{60, 10}, {80, 30}}); }},
        {"draw a cloud", [this] { draw("cloud", 6, {{60, 10}, {80, 30}}); }},
        {"write a text box",
         [this] {
             draw("text", 7, {{70, 70}});
             bridge().set_edit_text("New words");
             // build() left two marks on the slide, so the new one is at index 2. The press that
             // makes the box and the text applied to it have to count as one step.
             window().invoke_apply_text_style(mark(0, 2));
         }},
        {"write a note",
         [this] {
             draw("note", 8, {{70, 70}});
             // The two lines also check that a line break comes through undo and redo.
             bridge().set_edit_text("A note\nof two lines");
             window().invoke_apply_text_style(mark(0, 2));
         }},
        {"edit a text", [this] { type_text(mark(0, 1), "Hello there"); }},
        {"move a mark",
         [this] {
             const int id = mark(0, 0);
             window().invoke_select_mark(id);
             // The flag goes up before the drag begins and comes down before the commit. The moves
             // run from (1, 2) to (5, 10), and the commit at the end leaves one step for all of
             // them.
             bridge().set_mark_dragging(true);
             window().invoke_begin_mark_drag(id);
             for (int i = 1; i <= 5; ++i)
                 window().invoke_drag_mark(id, i, 2 * i);
             bridge().set_mark_dragging(false);
             window().invoke_commit_snapshot();
         }},
        {"restyle a mark",
         [this] {
             const int id = mark(0, 0);
             window().invoke_select_mark(id);
             // Color, width and dash are only set on the bridge here; the apply call writes them
             // to the mark together, hence one step.
             bridge().set_stroke_color(QColor(10, 200, 30));
             bridge().set_stroke_width(9);
             bridge().set_dash_style(2);
             window().invoke_apply_text_style(id);
         }},
        {"erase with a sweep",
         [this] { draw("eraser", 9, {{5, 25}, {10, 25}, {20, 25}, {30, 25}, {35, 25}}); }},
        {"erase with a click", [this] { window().invoke_erase_at(10, 25); }},
        {"mark to the back", [this] { window().invoke_send_mark_to_back(mark(0, 1)); }},
        {"mark to the front", [this] { window().invoke_bring_mark_to_front(mark(0, 0)); }},
        {"copy a mark", [this] { window().invoke_duplicate_mark(mark(0, 0)); }},
        {"delete a mark", [this] { window().invoke_delete_mark(mark(0, 1)); }},
        {"clear the marks", [this] { window().invoke_clear_marks(); }},
        {"add a slide", [this] { window().invoke_add_slide(); }},
        {"copy a slide", [this] { window().invoke_slide_action("duplicate", 0); }},
        {"move a slide by dragging", [this] { window().invoke_move_slide(0, 2); }},
        {"move a slide right", [this] { window().invoke_slide_action("right", 0); }},
        {"move a slide left", [this] { window().invoke_slide_action("left", 1); }},
        {"delete a slide",
         [this] {
             window().invoke_slide_action("delete", 1);
             ASSERT_TRUE(state().pending_confirm);
             // Deleting a slide waits for a confirmation, kept as a callable. The exchange empties
             // the slot before the callable runs, so no confirmation is left over for the next
             // case.
             std::exchange(state().pending_confirm, nullptr)();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases share one window, so the document is made afresh for each. The step count is read
        // after build() and prepare, so their own steps do not matter.
        reset_document(ui(), *ed);
        build();
        if (c.prepare)
            c.prepare();
        const std::string before = saved();
        const auto steps = state().history.undo.size();
        const auto next_id = project().next_id;
        c.edit();
        const std::string after = saved();
        // An edit that changed nothing would pass the undo checks below without testing them, so
        // the test stops here.
        ASSERT_NE(after, before);
        EXPECT_EQ(state().history.undo.size(), steps + 1);
        EXPECT_FALSE(state().history.pending.has_value());
        const auto made_ids = project().next_id;
        // Equal is allowed, because moving or restyling something hands out no id.
        EXPECT_GE(made_ids, next_id);

        window().invoke_undo();
        EXPECT_EQ(saved(), before);
        EXPECT_EQ(state().history.undo.size(), steps);
        window().invoke_redo();
        EXPECT_EQ(saved(), after);
        // Back and forth once more: the stacks hold what they held.
        window().invoke_undo();
        EXPECT_EQ(saved(), before);
        window().invoke_redo();
        EXPECT_EQ(saved(), after);
        EXPECT_TRUE(state().history.redo.empty());
        // Redo brings things back under the ids they had, so going back and forth must not use up
        // new ones.
        EXPECT_EQ(project().next_id, made_ids);
    }
}

// Text typed into the panel and not yet applied is the newest edit: the edits
// that act on the slides write it into its box first, on the slide it is on.
TEST_F(RoundTrip, TypedTextReachesItsBoxBeforeTheSlidesChange)
{
    // Showing another slide files no step, so one undo takes back the typing. Adding or moving a
    // slide files a second step, so those need two. For undo the count is 0, because the edit
    // itself files the typing and takes it back.
    const struct {
        const char* name;
        std::function<void()> edit;
        const char* text_after;  // in the box once the edit is done
        int undos;               // back to the document before the typing
    } cases[] = {
        {"another slide shown", [this] { nav().slide_nav_go_to(1, 1); }, "Hello world", 1},
        {"a slide added", [this] { window().invoke_add_slide(); }, "Hello world", 2},
        {"a slide dragged", [this] { window().invoke_move_slide(0, 2); }, "Hello world", 2},
        {"slides swapped", [this] { window().invoke_slide_action("right", 0); }, "Hello world", 2},
        // Undo takes back the typing, and only it.
        {"undo", [this] { window().invoke_undo(); }, "Hello", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_document(ui(), *ed);
        build();
        const std::string before = saved();
        // The box is remembered by id, since moving its slide changes the position it would be
        // found at. The search below goes through all slides for the same reason.
        const auto text_id = project().slides[0].marks[1].id;
        window().invoke_select_mark(mark(0, 1));
        bridge().set_edit_text("Hello world");  // typed, no Enter yet
        c.edit();
        const auto box_text = [&]() -> std::string {
            for (const auto& slide : project().slides)
                for (const auto& m : slide.marks)
                    if (m.id == text_id)
                        return m.text;
            return "(no box)";
        };
        EXPECT_EQ(box_text(), c.text_after);
        // The typing and the edit are a step each, undone newest first.
        for (int i = 0; i < c.undos; ++i)
            window().invoke_undo();
        EXPECT_EQ(saved(), before);
        // The typing was undone last, so it is the first to be redone, whether or not a slide edit
        // follows it.
        window().invoke_redo();
        EXPECT_EQ(box_text(), "Hello world");
    }
}

// Past the history's limit the oldest steps go; every step left still undoes
// and redoes to its own document, and a drag's cancel takes back only the drag.
TEST_F(RoundTrip, TheLimitDropsTheOldestStepsAndKeepsTheRestWhole)
{
    fake_document(3);
    // states[k] is the document after k edits, and states[0] the one with nothing placed. The undo
    // and redo loops below index into it.
    std::vector<std::string> states{saved()};
    // The last index is undo_limit + 10, which falls on the drag case when undo_limit is a
    // multiple of 4: with 40, say, 50 % 4 = 2. The 11 extra edits are the ones whose steps must be
    // dropped.
    const std::size_t edits = core::undo_limit + 11;  // the last one a drag, on a slide with a page
    for (std::size_t i = 0; i < edits; ++i) {
        // Four edits make a round on one slide: place a page, draw a rectangle, drag the page, add
        // a slide. The drag needs the page from case 0, and the added slide is the one shown for
        // the next round.
        switch (i % 4) {
        case 0:
            // i is 0, 4, 8, 12 and so on here, giving pages 0, 1, 2, 0. Placements in a row thus
            // use different pages and are not taken for a button pressed twice.
            window().invoke_place_pdf_page(static_cast<int>(i % 3));
            break;
        case 1:
            draw("rect", 4, {{5.0 + static_cast<double>(i % 50), 5}, {60, 40}});
            break;
        case 2: {
            const int id = page(state().current_slide, 0);
            window().invoke_drag_start(id);
            window().invoke_move_placed_page(id, static_cast<double>(i % 40), 10);
            window().invoke_move_placed_page(id, static_cast<double>(i % 40) + 1, 12);
            // Two moves, one step: edits and steps have to match one to one, or the indexes used
            // below would slip.
            window().invoke_drag_end();
            break;
        }
        default:
            window().invoke_add_slide();
        }
        states.push_back(saved());
    }
    ASSERT_EQ(state().history.undo.size(), core::undo_limit);
    // The last edit, a drag, taken back by a cancel.
    const int id = page(state().current_slide, 0);
    // This drag runs to its end before the cancel, on a history that is already full. Its step
    // must not cost the oldest one: the undo loop below still has to go back undo_limit times.
    window().invoke_drag_start(id);
    window().invoke_move_placed_page(id, 70, 70);
    window().invoke_drag_end();
    window().invoke_cancel_pending_edit();
    EXPECT_EQ(saved(), states.back());
    ASSERT_EQ(state().history.undo.size(), core::undo_limit);

    for (std::size_t i = 1; i <= core::undo_limit; ++i) {
        window().invoke_undo();
        // The first undo gives the document before the last edit, and the last gives states[11].
        ASSERT_EQ(saved(), states[edits - i]) << i;
    }
    const std::size_t oldest = edits - core::undo_limit;
    window().invoke_undo();  // nothing older is kept
    EXPECT_EQ(saved(), states[oldest]);
    for (std::size_t i = 1; i <= core::undo_limit; ++i) {
        window().invoke_redo();
        ASSERT_EQ(saved(), states[oldest + i]) << i;
    }
    // Nothing is left to redo, so the document stays at its last state.
    window().invoke_redo();
    EXPECT_EQ(saved(), states.back());
}

// A cancel while a stroke, an eraser sweep or a mark drag is held takes the
// gesture back, and the rest of its press changes nothing: it went on with no
// step, so the next undo took it back together with the edit before.
TEST_F(RoundTrip, ACancelDuringAGestureTakesItBackForTheWholePress)
{
    const struct {
        const char* name;
        // press runs up to the cancel; release is the rest of the same press, which must have no
        // effect.
        std::function<void()> press, release;
    } cases[] = {
        {"a stroke",
         [this] {
             bridge().set_tool("pen");
             window().invoke_begin_tool_gesture(0, 60, 10);
             window().invoke_tool_gesture_move(70, 20);
         },
         [this] {
             // The pointer still moves after the cancel. Neither this point nor the commit may
             // bring the stroke back.
             window().invoke_tool_gesture_move(80, 30);
             window().invoke_commit_drawn_mark();
             bridge().set_tool("select");
         }},
        {"an eraser sweep",
         [this] {
             bridge().set_tool("eraser");
             // The sweep runs along y = 25 through the rectangle from (10, 10) to (30, 40). Going
             // from x = 5 to 20 it has crossed the left side before the cancel comes.
             window().invoke_begin_tool_gesture(9, 5, 25);
             window().invoke_tool_gesture_move(20, 25);
         },
         [this] {
             window().invoke_tool_gesture_move(35, 25);
             window().invoke_commit_drawn_mark();
             bridge().set_tool("select");
         }},
        {"a mark drag",
         [this] {
             window().invoke_select_mark(mark(0, 0));
             bridge().set_mark_dragging(true);
             window().invoke_begin_mark_drag(mark(0, 0));
             window().invoke_drag_mark(mark(0, 0), 4, 4);
         },
         [this] {
             window().invoke_drag_mark(mark(0, 0), 8, 8);
             // The drag is finished only if the flag is still up. Should the cancel have lowered
             // it there is no commit, and the checks below must hold either way.
             if (bridge().mark_dragging()) {
                 bridge().set_mark_dragging(false);
                 window().invoke_commit_snapshot();
             }
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_document(ui(), *ed);
        build();
        const std::string before = saved();
        const auto steps = state().history.undo.size();
        c.press();
        window().invoke_cancel_pending_edit();
        // Compared here for the cancel itself, and again after the release for what the rest of
        // the press did.
        EXPECT_EQ(saved(), before);
        c.release();
        EXPECT_EQ(saved(), before);
        EXPECT_EQ(state().history.undo.size(), steps);
        EXPECT_FALSE(bridge().drawing_active());
    }
}

} // namespace
