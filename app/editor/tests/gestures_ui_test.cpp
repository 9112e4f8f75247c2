// Moving, nudging, cropping and sizing placed pages on the real window.
#include "editor_support.hpp"
#include "qm/render/policy.hpp"

#include <QSignalSpy>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace {

using namespace qm::editor;
namespace core = qm::core;
using namespace qm::editor::test;
using std::chrono::milliseconds;

class Gestures : public EditorCase {
protected:
    int place(int page)
    {
        window().invoke_place_pdf_page(page, 1, 1);
        sent.clear();
        return core::ui_id(project().slides[0].items.back().id);
    }
    const core::PlacedPage& page_by(int id)
    {
        for (const auto& p : project().slides[0].items)
            if (core::ui_id(p.id) == id)
                return p;
        throw std::runtime_error("no page");
    }
};

TEST_F(Gestures, AMoveIsOneStepAndAsksForNoNewPicture)
{
    fake_document(2);
    const int id = place(0);
    const auto steps = state().history.undo.size();
    window().invoke_drag_start(id);
    EXPECT_TRUE(state().page_drag_active);
    window().invoke_move_placed_page(id, -5, 100);
    EXPECT_EQ(bridge().live_page_id(), id);
    EXPECT_EQ(bridge().live_page_row().value("x").toDouble(), 0.0);
    EXPECT_EQ(bridge().live_page_row().value("y").toDouble(), 85.0);
    EXPECT_TRUE(bridge().live_page_row().value("image").value<QImage>().isNull());
    EXPECT_NE(rows(0).value(0, "y").toDouble(), 85.0);  // the model row waits for the end
    window().invoke_drag_end();

    EXPECT_FALSE(state().page_drag_active);
    EXPECT_EQ(bridge().live_page_id(), -1);
    EXPECT_EQ(rows(0).value(0, "y").toDouble(), 85.0);
    EXPECT_FALSE(rows(0).value(0, "image").value<QImage>().isNull());  // keeps its picture
    EXPECT_EQ(state().history.undo.size(), steps + 1);
    EXPECT_TRUE(state().drag_committed);
    EXPECT_TRUE(take_page_requests().empty());
    EXPECT_TRUE(has_line("[drag] start id=" + std::to_string(id) + " t="));
    EXPECT_TRUE(has_line("[drag] end t="));

    // A drag that changes nothing files nothing.
    window().invoke_drag_start(id);
    window().invoke_drag_end();
    EXPECT_EQ(state().history.undo.size(), steps + 1);
    EXPECT_FALSE(state().drag_committed);
}

TEST_F(Gestures, ACropDragRequestsOnePictureAtTheEnd)
{
    fake_document(1);
    const int id = place(0);
    const auto start = page_by(id);
    window().invoke_drag_start(id);
    // Total displacement each time: only the last call counts.
    window().invoke_crop_drag(id, 0, start.w / 20, 0);
    window().invoke_crop_drag(id, 0, start.w / 10, 0);
    EXPECT_TRUE(take_page_requests().empty());
    EXPECT_NEAR(bridge().live_page_row().value("crop_left").toDouble(), 0.1, 1e-5);
    EXPECT_NEAR(page_by(id).x + page_by(id).w, start.x + start.w, 1e-4);
    window().invoke_drag_end();
    EXPECT_NEAR(rows(0).value(0, "crop_left").toDouble(), 0.1, 1e-5);
    EXPECT_EQ(take_page_requests().size(), 1u);
    EXPECT_TRUE(has_line("[M2] crop-delta id="));

    // Without a drag start a crop does nothing.
    window().invoke_crop_drag(id, 1, -5, 0);
    EXPECT_FLOAT_EQ(page_by(id).crop.right, 0.0f);

    // Resetting files a step, brings the whole page back and asks for it.
    const auto steps = state().history.undo.size();
    window().invoke_reset_page_crop(id);
    EXPECT_EQ(state().history.undo.size(), steps + 1);
    EXPECT_FLOAT_EQ(page_by(id).crop.left, 0.0f);
    EXPECT_NEAR(page_by(id).w, start.w, 1e-3);
    EXPECT_EQ(take_page_requests().size(), 1u);
}

TEST_F(Gestures, MovingAnotherPageWritesTheFirstLiveRowBack)
{
    fake_document(2);
    const int a = place(0);
    const int b = place(1);
    window().invoke_drag_start(a);
    window().invoke_move_placed_page(a, 10, 10);
    window().invoke_move_placed_page(b, 20, 20);
    EXPECT_EQ(bridge().live_page_id(), b);
    const int row_a = rows(0).value(0, "id").toInt() == a ? 0 : 1;
    EXPECT_EQ(rows(0).value(row_a, "x").toDouble(), 10.0);
    window().invoke_drag_end();
}

TEST_F(Gestures, SizesAreClampedAndBadNumbersChangeNothing)
{
    fake_document(1);
    const int id = place(0);
    window().invoke_set_page_size(id, 3);
    EXPECT_FLOAT_EQ(page_by(id).w, 6.0f);
    window().invoke_set_page_size(id, 200);
    EXPECT_FLOAT_EQ(page_by(id).w, 120.0f);
    window().invoke_set_page_size_and_scale(id, 50, 50);
    EXPECT_FLOAT_EQ(page_by(id).aspect, 10.0f);
    EXPECT_EQ(bridge().live_page_row().value("aspect").toDouble(), 10.0);

    const auto before = page_by(id);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    window().invoke_set_page_size(id, nan);
    window().invoke_set_page_size_and_scale(id, 40, inf);
    window().invoke_move_placed_page(id, nan, 3);
    window().invoke_nudge_placed_page(id, inf, 0);
    window().invoke_drag_start(id);
    window().invoke_crop_drag(id, 0, nan, 0);
    window().invoke_drag_end();
    EXPECT_TRUE(core::placed_page_equal(page_by(id), before));
}

TEST_F(Gestures, QuickNudgesOfOnePageMakeOneStep)
{
    fake_document(2);
    const int a = place(0);
    const int b = place(1);
    const auto steps = state().history.undo.size();
    const float x0 = page_by(a).x;
    window().invoke_nudge_placed_page(a, 1, 0);
    clock->advance(milliseconds(500));
    window().invoke_nudge_placed_page(a, 1, 0);
    EXPECT_EQ(state().history.undo.size(), steps + 1);
    EXPECT_FLOAT_EQ(page_by(a).x, x0 + 2);
    const int row_a = rows(0).value(0, "id").toInt() == a ? 0 : 1;
    EXPECT_FLOAT_EQ(rows(0).value(row_a, "x").toFloat(), x0 + 2);
    clock->advance(milliseconds(900));
    window().invoke_nudge_placed_page(a, 1, 0);
    EXPECT_EQ(state().history.undo.size(), steps + 2);
    window().invoke_nudge_placed_page(b, 1, 0);  // another page starts a new step
    EXPECT_EQ(state().history.undo.size(), steps + 3);
    EXPECT_TRUE(has_line("[M2] move-rel id="));
    EXPECT_TRUE(take_page_requests().empty());
    // A nudge of a page that is not there changes nothing.
    window().invoke_nudge_placed_page(404, 1, 0);
    EXPECT_EQ(state().history.undo.size(), steps + 3);
}

TEST_F(Gestures, ARebuildDropsTheLiveRowOfItsSlide)
{
    fake_document(1);
    const int id = place(0);
    window().invoke_move_placed_page(id, 30, 30);
    ASSERT_EQ(bridge().live_page_id(), id);
    rebuild_slide_view(ui(), *ed, 0);
    EXPECT_EQ(bridge().live_page_id(), -1);
    EXPECT_EQ(rows(0).value(0, "x").toDouble(), 30.0);
}

TEST_F(Gestures, ResizesWaitForAMarkDragAndAreMadeAfterIt)
{
    fake_document(1);
    place(0);
    canvas = {1200, 0};  // a canvas without height is ignored
    window().invoke_canvas_resized();
    canvas = {960, 540};
    state().last_render_width = 1;  // any width larger than this asks again
    bridge().set_mark_dragging(true);
    window().invoke_canvas_resized();
    EXPECT_TRUE(take_page_requests().empty());
    bridge().set_mark_dragging(false);
    EXPECT_EQ(take_page_requests().size(), 1u);
    // The same size again: nothing.
    window().invoke_canvas_resized();
    EXPECT_TRUE(take_page_requests().empty());
    // A larger canvas asks again.
    canvas = {1600, 900};
    window().invoke_canvas_resized();
    EXPECT_EQ(take_page_requests().size(), 1u);
}

TEST_F(Gestures, AnOutputSizeChangeAsksAgainAtTheFramesSize)
{
    fake_document(2);
    place(0);
    window().invoke_add_slide();
    window().invoke_place_pdf_page(0, 1, 1);
    window().invoke_place_pdf_page(1, 30, 30);
    for (int r = 0; r < rows(1).count(); ++r) {
        QVariantMap row = rows(1).row(r);
        row["ready"] = 1;
        rows(1).set_row(r, row);
    }
    bridge().set_output_width(3840);
    bridge().set_output_height(2160);
    sent.clear();  // the workspace's own resize reports are not this handler's
    QSignalSpy changes(&rows(1), &QAbstractItemModel::dataChanged);
    window().invoke_rescale_marks(3840, 2160);
    EXPECT_EQ(bridge().zoom_percent(), 25);  // a 960-px canvas against 3840
    EXPECT_EQ(rows(0).value(0, "ready").toInt(), 0);
    for (int r = 0; r < rows(1).count(); ++r)
        EXPECT_EQ(rows(1).value(r, "ready").toInt(), 0) << r;
    // The slide's rows change at once, not one by one.
    EXPECT_EQ(changes.count(), 1);
    const auto requests = take_page_requests();
    ASSERT_EQ(requests.size(), 2u);  // the current slide's rows
    const float rw = render_width(ui(), *ed);
    const float w = rows(1).value(0, "w").toFloat();
    EXPECT_NEAR(requests[0].width, std::clamp<std::uint32_t>(qm::render::to_u32(rw * w / 100), 64, 4096), 1);
}

} // namespace

namespace {

// Where the page with `id` sits in any slide, or nothing once it is gone.
std::optional<float> page_x(const core::Project& project, int id)
{
    for (const auto& s : project.slides)
        for (const auto& p : s.items)
            if (core::ui_id(p.id) == id)
                return p.x;
    return std::nullopt;
}

// Another edit while a page is held: the drag so far is filed first as a step
// of its own on its own slide, and what the press sends before its release
// changes nothing, so one undo takes back one user action.
TEST_F(Gestures, APageHeldAcrossAnotherEditIsItsOwnStep)
{
    const struct {
        const char* edit;
        std::optional<float> x_after;  // the held page once the edit is done
        int undos;                      // back to the slides before the drag
    } cases[] = {{"undo", std::nullopt, 0}, {"redo", 40, 1},    {"next slide", 40, 1}, {"present", 40, 1},
                 {"remove", std::nullopt, 2}, {"nudge", 41, 2}, {"move slide", 40, 2}, {"delete slide", 40, 2},
                 {"cancel", std::nullopt, 0}, {"duplicate", 40, 2}, {"front", 40, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edit);
        const std::string edit = c.edit;
        SetUp();
        fake_document(2);
        const int id = place(0);
        window().invoke_add_slide();
        nav().slide_nav_go_to(0, -1);
        if (edit == "redo") {  // something to redo
            window().invoke_place_pdf_page(1, 1, 1);
            window().invoke_undo();
        }
        const auto before = core::clone_slides(project());
        const float start_x = project().slides[0].items[0].x;
        window().invoke_drag_start(id);
        window().invoke_move_placed_page(id, 40, 30);
        if (edit == "undo")
            window().invoke_undo();
        else if (edit == "redo")
            window().invoke_redo();
        else if (edit == "next slide")
            nav().slide_nav_go_to(1, 1);
        else if (edit == "present")
            bridge().set_presenting(true);
        else if (edit == "remove")
            window().invoke_remove_placed_page(id);
        else if (edit == "nudge")
            window().invoke_nudge_placed_page(id, 1, 0);
        else if (edit == "move slide")
            window().invoke_move_slide(0, 2);
        else if (edit == "delete slide")
            window().invoke_slide_action(QStringLiteral("delete"), 1);
        else if (edit == "duplicate")
            window().invoke_duplicate_placed_page(id);
        else if (edit == "front")
            window().invoke_bring_page_to_front(id);
        else
            window().invoke_cancel_pending_edit();
        EXPECT_FALSE(state().page_drag_active);
        // The rest of the press, on whichever slide is shown now.
        window().invoke_move_placed_page(id, 70, 70);
        window().invoke_crop_drag(id, 0, 5, 0);
        window().invoke_set_page_size(id, 20);
        window().invoke_drag_end();
        bridge().set_presenting(false);
        EXPECT_FALSE(state().history.pending);
        EXPECT_EQ(bridge().live_page_id(), -1);
        const auto x = page_x(project(), id);
        if (edit == "undo" || edit == "cancel") {
            EXPECT_TRUE(core::slides_equal(project().slides, before));
            EXPECT_EQ(rows(0).value(0, "x").toDouble(), static_cast<double>(start_x));  // the row follows
            if (edit == "undo") {  // which a redo brings back as it was at the undo
                window().invoke_redo();
                EXPECT_EQ(page_x(project(), id), std::optional<float>(40));
            }
            TearDown();
            continue;
        }
        EXPECT_EQ(x, c.x_after);
        if (edit != "remove") {
            EXPECT_EQ(project().slides[edit == "move slide" ? 1 : 0].items[0].w, before[0].items[0].w);
        }
        for (int i = 0; i < c.undos; ++i)
            window().invoke_undo();
        EXPECT_TRUE(core::slides_equal(project().slides, before));
        TearDown();
    }
}

} // namespace
