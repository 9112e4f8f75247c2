// The functions of the singletons: slide_nav_go_to, finish_page_drag,
// set_presenting and zoom_page_preview_by, called from the markup.
#include "globals_fixture.hpp"

#include <climits>
#include <cmath>
#include <limits>

namespace {

using Globals = qm::ui::test::GlobalsFixture;

// Goes from slide 0 to 2, tries three requests that must be ignored, then returns to 0. The change
// count is 1 after the first move, so the front layer is 1; the return makes it 2 and the layer 0.
TEST_F(Globals, GoToMakesTheSlideCurrentAndTellsTheProgram)
{
    qm::ui::AppBridge& bridge = globals().bridge();
    qm::ui::SlideNav& nav = globals().nav();
    // With three slides the highest valid index is 2, so index 3 in the ignored list lies just
    // past the end.
    bridge.set_slide_count(3);
    std::vector<std::pair<int, int>> selected;
    bridge.on_select_slide([&](int index, int previous) { selected.emplace_back(index, previous); });

    QObject* probe = make("Item { function go(i, d) { SlideNav.slide_nav_go_to(i, d) } }");
    // Untyped parameters of a markup function appear to C++ as QVariant, so plain int arguments
    // would not match its signature.
    QMetaObject::invokeMethod(probe, "go", Q_ARG(QVariant, 2), Q_ARG(QVariant, 1));
    EXPECT_EQ(nav.current_slide(), 2);
    EXPECT_EQ(nav.previous_slide(), 0);
    EXPECT_EQ(nav.slide_direction(), 1);
    EXPECT_EQ(nav.slide_change_count(), 1);
    EXPECT_EQ(nav.front_layer(), 1);
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0], std::make_pair(2, 0));

    // Unchanged, out of range or negative: nothing changes, nothing is invoked.
    const std::pair<int, int> ignored[] = {{2, 1}, {3, 1}, {-1, -1}};
    // The three pairs each meet a different check: 2 is already current, 3 equals the slide count,
    // and -1 is negative.
    for (auto [index, direction] : ignored) {
        nav.slide_nav_go_to(index, direction);
        EXPECT_EQ(nav.current_slide(), 2);
        EXPECT_EQ(nav.slide_change_count(), 1);
    }
    EXPECT_EQ(selected.size(), 1u);

    // Back to the previous slide is a change too; the front layer flips again.
    nav.slide_nav_go_to(0, -1);
    EXPECT_EQ(nav.current_slide(), 0);
    EXPECT_EQ(nav.previous_slide(), 2);
    EXPECT_EQ(nav.slide_direction(), -1);
    EXPECT_EQ(nav.front_layer(), 0);
    EXPECT_EQ(selected.back(), std::make_pair(0, 2));
}

TEST_F(Globals, FrontLayerFollowsTheParityOfTheChangeCount)
{
    qm::ui::SlideNav& nav = globals().nav();
    // Navigation starts at slide 0, so with ten slides each step from 1 to 5 is in range and a
    // real change.
    globals().bridge().set_slide_count(10);
    for (int i = 1; i <= 5; ++i) {
        nav.slide_nav_go_to(i, 1);
        EXPECT_EQ(nav.front_layer(), i % 2);
    }
}

TEST_F(Globals, ChangeCountSaturates)
{
    qm::ui::SlideNav& nav = globals().nav();
    globals().bridge().set_slide_count(3);
    // Starts one below the limit: the first move reaches INT_MAX, and the second leaves the count
    // there but still changes the slide.
    nav.set_slide_change_count(INT_MAX - 1);
    nav.slide_nav_go_to(1, 1);
    EXPECT_EQ(nav.slide_change_count(), INT_MAX);
    nav.slide_nav_go_to(2, 1);
    EXPECT_EQ(nav.slide_change_count(), INT_MAX);
    EXPECT_EQ(nav.current_slide(), 2);
}

// One release of a dragged page: the press point, the release point, and the expected outcome. px
// and py are compared just when placed is true.
struct DropCase {
    const char* what;
    double start_x, start_y, x, y;
    bool placed;
    double px, py;
};

TEST_F(Globals, FinishPageDragClicksDropsOrDoesNothing)
{
    // Drop rectangle: x 200..600, y 100..400.
    const DropCase cases[] = {
        {"release 5 px from the press is a click", 900, 700, 905, 695, true, 33, 20},
        {"centre of the drop rectangle", 50, 50, 400, 250, true, 40, 40},
        {"bottom-right corner", 50, 50, 600, 400, true, 80, 85},
        {"top-left corner", 50, 50, 200, 100, true, 0, 0},
        {"outside to the right", 50, 50, 601, 250, false, 0, 0},
        {"outside above", 50, 50, 400, 99, false, 0, 0},
    };
    qm::ui::PageDragState& drag = globals().page_drag();
    std::vector<std::tuple<int, double, double>> placed;
    globals().bridge().on_place_pdf_page([&](int page, double x, double y) { placed.emplace_back(page, x, y); });
    QObject* probe = make("Item { function finish() { PageDragState.finish_page_drag() } }");
    // The expected positions agree with the percentage across the rectangle less 10, held to 0..80
    // in x and 0..85 in y. The centre gives 50 - 10 = 40 on both axes; the bottom-right corner
    // gives 90, cut to 80 and 85; the top-left gives -10, raised to 0.
    for (const DropCase& c : cases) {
        SCOPED_TRACE(c.what);
        placed.clear();
        drag.set_drop_x(200);
        drag.set_drop_y(100);
        drag.set_drop_width(400);
        drag.set_drop_height(300);
        drag.set_page(6);
        drag.set_start_x(c.start_x);
        drag.set_start_y(c.start_y);
        drag.set_x(c.x);
        drag.set_y(c.y);
        // Set anew for each case, because finish_page_drag clears it whether or not the page is
        // placed.
        drag.set_dragging(true);
        QMetaObject::invokeMethod(probe, "finish");
        EXPECT_FALSE(drag.dragging());
        if (c.placed) {
            ASSERT_EQ(placed.size(), 1u);
            EXPECT_EQ(std::get<0>(placed[0]), 6);
            EXPECT_DOUBLE_EQ(std::get<1>(placed[0]), c.px);
            EXPECT_DOUBLE_EQ(std::get<2>(placed[0]), c.py);
        } else {
            EXPECT_TRUE(placed.empty());
        }
    }
    // No drag running: nothing at all.
    placed.clear();
    // This is the centre of the drop rectangle, which placed a page above; now dragging is false,
    // so the same point must place nothing.
    drag.set_x(400);
    drag.set_y(250);
    drag.finish_page_drag();
    EXPECT_TRUE(placed.empty());
}

TEST(PageDrop, EmptyOrBrokenDropRectangleNeverPlaces)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A zero-sized rectangle would divide by zero; a NaN pointer compares false.
    EXPECT_FALSE(qm::ui::page_drop_position({0, 0, 200, 100, 200, 100, 0, 0}).has_value());
    // The press point, pointer, rectangle origin and rectangle size are given in that order.
    EXPECT_FALSE(qm::ui::page_drop_position({0, 0, nan, 100, 0, 0, 400, 300}).has_value());
    // The pointer is 100 / 400 = 25 percent across and 150 / 300 = 50 percent down; less 10 each,
    // that is 15 and 40.
    const auto inside = qm::ui::page_drop_position({0, 0, 100, 150, 0, 0, 400, 300});
    ASSERT_TRUE(inside.has_value());
    EXPECT_DOUBLE_EQ(inside->x, 15);
    EXPECT_DOUBLE_EQ(inside->y, 40);
}

TEST_F(Globals, SetPresentingClosesPopUpsAndTellsTheProgramOnce)
{
    qm::ui::AppBridge& bridge = globals().bridge();
    std::vector<bool> toggled;
    // Keeps the whole history of calls, so a repeated notification would show as an extra element.
    bridge.on_toggle_presentation([&](bool on) { toggled.push_back(on); });
    bridge.set_file_menu_open(true);
    bridge.set_help_menu_open(true);
    bridge.set_theme_picker_open(true);
    bridge.set_open_settings_popup(3);

    QObject* probe = make("Item { function present(on) { AppBridge.set_presenting(on) } }");
    QMetaObject::invokeMethod(probe, "present", Q_ARG(QVariant, true));
    EXPECT_TRUE(bridge.presenting());
    EXPECT_FALSE(bridge.file_menu_open());
    EXPECT_FALSE(bridge.help_menu_open());
    EXPECT_FALSE(bridge.theme_picker_open());
    EXPECT_EQ(bridge.open_settings_popup(), 0);
    EXPECT_EQ(toggled, std::vector<bool>{true});

    // Presenting is already on, so this second request must not reach the handler.
    QMetaObject::invokeMethod(probe, "present", Q_ARG(QVariant, true));
    EXPECT_EQ(toggled, std::vector<bool>{true});

    bridge.set_presenting(false);
    EXPECT_FALSE(bridge.presenting());
    EXPECT_FALSE(bridge.file_menu_open());
    EXPECT_FALSE(bridge.help_menu_open());
    EXPECT_EQ(toggled, (std::vector<bool>{true, false}));
}

TEST_F(Globals, ZoomPagePreviewStaysWithinItsLimits)
{
    qm::ui::AppBridge& bridge = globals().bridge();
    int scheduled = 0;
    bridge.on_schedule_settled_render([&] { ++scheduled; });
    const struct {
        double start, factor, expected;
    } cases[] = {
        {1, 1.25, 1.25}, {1, 0.8, 0.8}, {60, 1.25, 64}, {0.55, 0.8, 0.5}, {2, 0, 0.5},
    };
    // Three cases hit a limit: 60 x 1.25 = 75 is cut to 64, while 0.55 x 0.8 = 0.44 and 2 x 0 = 0
    // are raised to 0.5.
    for (const auto& c : cases) {
        bridge.set_preview_zoom(c.start);
        bridge.zoom_page_preview_by(c.factor);
        EXPECT_DOUBLE_EQ(bridge.preview_zoom(), c.expected) << c.start << " x " << c.factor;
    }
    // One render is scheduled for each of the five cases, those cut to a limit included.
    EXPECT_EQ(scheduled, 5);
    // A non-finite factor leaves the zoom as it was.
    bridge.set_preview_zoom(2);
    bridge.zoom_page_preview_by(std::numeric_limits<double>::infinity());
    bridge.zoom_page_preview_by(std::numeric_limits<double>::quiet_NaN());
    EXPECT_DOUBLE_EQ(bridge.preview_zoom(), 2);
}

TEST_F(Globals, FrameTickIsMinusOneWhileNotAnimating)
{
    qm::ui::AppBridge& bridge = globals().bridge();
    // Set explicitly, so the result does not depend on the property's initial value.
    bridge.set_keep_animating(false);
    EXPECT_DOUBLE_EQ(bridge.frame_tick(), -1);
}

} // namespace
