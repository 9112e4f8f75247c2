// A slide full to its bounds takes no more: drawing, a text or note press,
// duplicating a mark, placing or duplicating a page are refused with a
// status line that says why, and the slide, the selection and the history
// stay as they were; one below the bound still takes the add.
#include "editor_support.hpp"

#include "qm/editor/editor.hpp"

#include <functional>
#include <string>

namespace {

using namespace qm::editor::test;
namespace core = qm::core;

// Fills slides to their bounds and checks that one more add is refused without a trace: same
// contents, same history revision, and a status line with the reason. The filling goes through the
// core or straight into the lists, so it files no undo steps, while the add goes through the
// window's handlers. The first test takes a slide's own bounds, the second those of the whole
// project, and the last the add that exactly reaches a slide's bound.
class SlideBounds : public EditorCase {
protected:
    // Looks the slide up at each call, because the cases replace the whole project.
    core::Slide& slide() const { return project().slides[0]; }
    // `n` small marks on slide 0, drawn before this case's steps.
    void fill_marks(std::size_t n)
    {
        // Starts at the present size, so it tops the slide up to n. With two points a mark, a full
        // slide has 20000 * 2 = 40000 points, far below 1000000, so the bound on marks is the one
        // that is met.
        for (std::size_t i = slide().marks.size(); i < n; ++i) {
            core::Mark m;
            m.kind = core::ToolKind::Rect;
            m.pts = {{10, 10}, {20, 20}};
            core::add_mark(project(), 0, std::move(m));
        }
    }
    void fill_pages(std::size_t n)
    {
        while (slide().items.size() < n)
            core::add_placed_page(project(), 0, 0, 10, 10, 20, 1.414f);
    }
    std::string status() const { return bridge().status_text().toStdString(); }
    void draw_rect()
    {
        // The tool stays on rect afterwards, so the tests set it back to select at their end.
        bridge().set_tool("rect");
        window().invoke_begin_tool_gesture(4, 30, 30);
        window().invoke_tool_gesture_move(50, 50);
        window().invoke_commit_drawn_mark();
    }
};

// The whole status line is compared, so a change to the wording or to a bound has to be made here
// too.
const std::string full_of_marks = "Không thêm được: một slide giữ nhiều nhất 20000 đánh dấu";
const std::string full_of_points = "Không thêm được: các nét của một slide có nhiều nhất 1000000 điểm";
const std::string full_of_pages = "Không đặt được: một slide giữ nhiều nhất 20000 trang PDF";

TEST_F(SlideBounds, AFullSlideRefusesEveryAddAndKeepsWhatItHolds)
{
    fake_document(2);
    struct Case {
        const char* what;
        std::function<void()> fill;  // to the bound
        std::function<void()> add;
        const std::string* refusal;
    };
    const Case cases[] = {
        {"a drawn rectangle", [&] { fill_marks(core::max_slide_marks); }, [&] { draw_rect(); }, &full_of_marks},
        {"a text press",
         [&] { fill_marks(core::max_slide_marks); },
         [&] {
             bridge().set_tool("text");
             window().invoke_begin_tool_gesture(7, 40, 40);
             // No move comes between the press and the commit: the press alone asks for the box.
             window().invoke_commit_drawn_mark();
         },
         &full_of_marks},
        {"a note press",
         [&] { fill_marks(core::max_slide_marks); },
         [&] {
             bridge().set_tool("note");
             window().invoke_begin_tool_gesture(8, 40, 40);
             window().invoke_commit_drawn_mark();
         },
         &full_of_marks},
        {"a duplicated mark",
         [&] { fill_marks(core::max_slide_marks); },
         [&] { window().invoke_duplicate_mark(core::ui_id(slide().marks.back().id)); },
         &full_of_marks},
        {"a stroke past the points",
         [&] {
             // One mark holds all but one of the points allowed. The two corners of the rectangle
             // drawn next would make 999999 + 2 = 1000001, while the slide is far from its bound
             // on marks.
             fill_marks(1);
             slide().marks[0].pts.assign(core::max_slide_points - 1, core::Point{15, 15});
         },
         [&] { draw_rect(); },
         &full_of_points},
        {"a placed page", [&] { fill_pages(core::max_slide_pages); },
         [&] { window().invoke_place_pdf_page(1, 40, 40); }, &full_of_pages},
        {"a duplicated page",
         [&] { fill_pages(core::max_slide_pages); },
         [&] { window().invoke_duplicate_placed_page(core::ui_id(slide().items.back().id)); },
         &full_of_pages},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // With a new project and an empty history, an undo step found after the add can only come
        // from the add.
        project() = core::new_project();
        state().history = {};
        c.fill();
        bridge().set_selected_mark(-1);
        // Cleared so that the same words left by the case before cannot pass for this refusal.
        bridge().set_status_text(QString());
        const auto before = core::clone_slides(project());
        const auto revision = state().history.revision;
        c.add();
        EXPECT_EQ(status(), *c.refusal);
        EXPECT_TRUE(core::slides_equal(project().slides, before));
        EXPECT_EQ(state().history.revision, revision);
        EXPECT_TRUE(state().history.undo.empty());
        EXPECT_FALSE(state().history.pending.has_value());
        EXPECT_EQ(bridge().selected_mark(), -1);
        EXPECT_FALSE(bridge().drawing_active());
    }
    bridge().set_tool("select");
}

// A project holding all the marks (or pages) a project may refuses one more
// on any slide, and a copy of a slide that would pass its bounds.
TEST_F(SlideBounds, AFullProjectRefusesMoreAndACopyOfASlide)
{
    fake_document(1);
    const auto full_project = [&](bool marks) {
        project() = core::new_project();
        state().history = {};
        // 400000 / 20000 = 20 full slides, and one more that stays empty. A slide's bound is 20000
        // for marks and for pages, so one divisor serves both.
        const std::size_t slides = (marks ? core::max_project_marks : core::max_project_pages) / core::max_slide_marks;
        project().slides.resize(slides + 1);
        for (std::size_t s = 0; s < slides; ++s) {
            // Default-made entries are enough, as only their number matters here.
            if (marks)
                project().slides[s].marks.resize(core::max_slide_marks);
            else
                project().slides[s].items.resize(core::max_slide_pages);
        }
        // The last slide, the one shown, is empty.
        sync_slide_count(ui(), *ed);
        // Going to index 20, the empty slide, keeps the slide's own bounds out of play, so an add
        // refused there is refused for the project's sake.
        nav().slide_nav_go_to(static_cast<int>(slides), 1);
        bridge().set_status_text(QString());
    };
    struct Case {
        const char* what;
        bool marks;
        std::function<void()> add;
        std::string refusal;
    };
    // The copies name slide 0, a full one: 400000 + 20000 would pass the project's bound. Their
    // status line names both kinds, whichever one is full.
    const Case cases[] = {
        {"a drawn rectangle", true, [&] { draw_rect(); }, "Không thêm được: một dự án giữ nhiều nhất 400000 đánh dấu"},
        {"a placed page", false, [&] { window().invoke_place_pdf_page(0, 40, 40); },
         "Không đặt được: một dự án giữ nhiều nhất 400000 trang PDF"},
        {"a copy of a full slide of marks", true, [&] { window().invoke_slide_action(QStringLiteral("duplicate"), 0); },
         "Không nhân đôi được: một dự án giữ nhiều nhất 400000 đánh dấu và 400000 trang PDF"},
        {"a copy of a full slide of pages", false,
         [&] { window().invoke_slide_action(QStringLiteral("duplicate"), 0); },
         "Không nhân đôi được: một dự án giữ nhiều nhất 400000 đánh dấu và 400000 trang PDF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        full_project(c.marks);
        const std::size_t slides = project().slides.size();
        const auto revision = state().history.revision;
        c.add();
        EXPECT_EQ(status(), c.refusal);
        EXPECT_EQ(project().slides.size(), slides);
        // The kind that was filled is still exactly at its bound, and the other still at 0.
        EXPECT_EQ(core::project_marks(project()), c.marks ? core::max_project_marks : 0u);
        EXPECT_EQ(core::project_pages(project()), c.marks ? 0u : core::max_project_pages);
        EXPECT_EQ(state().history.revision, revision);
    }
    bridge().set_tool("select");
}

TEST_F(SlideBounds, OneBelowTheBoundStillTakesTheAdd)
{
    fake_document(1);
    // One place is left, and 19999 + 1 = 20000 is allowed: the bound itself is a size a slide may
    // have.
    fill_marks(core::max_slide_marks - 1);
    bridge().set_status_text(QString());
    draw_rect();
    EXPECT_EQ(slide().marks.size(), core::max_slide_marks);
    // The filling bypassed the history, so the one step is the rectangle's.
    EXPECT_EQ(state().history.undo.size(), 1u);
    EXPECT_NE(status(), full_of_marks);
    // Marks and pages are counted apart: the slide is now full of marks and still takes a page.
    fill_pages(core::max_slide_pages - 1);
    window().invoke_place_pdf_page(0, 40, 40);
    EXPECT_EQ(slide().items.size(), core::max_slide_pages);
    EXPECT_NE(status(), full_of_pages);
    bridge().set_tool("select");
}

} // namespace
