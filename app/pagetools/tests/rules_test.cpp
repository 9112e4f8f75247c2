// Tables of the placed-page tools' rules.
#include "qm/pagetools/rules.hpp"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using namespace qm::pagetools;

// A window whose canvas starts at (200, 170) with a 600 × 338 slide.
Scene scene(double window_width, double window_height, Box frame = {0, 0, 600, 338})
{
    // The canvas ends at x = 800 and y = 508. The default frame covers it completely, which leaves
    // the room beside the canvas to decide. With one page and no crop the inspector has two rows.
    Scene s;
    s.window_width = window_width;
    s.window_height = window_height;
    s.canvas = {200, 170, 600, 338};
    s.frame = frame;
    s.page_rows = 1;
    return s;
}

// Turns the choice into a word, so that a failed row prints "bar" against "toolbar" and not two
// numbers.
const char* name(Panel p)
{
    switch (p) {
    case Panel::none: return "none";
    case Panel::action_bar: return "bar";
    case Panel::toolbar: return "toolbar";
    case Panel::inspector: return "inspector";
    }
    return "?";
}

TEST(PanelChoice, ASlideFillingFrameGoesByTheRoomRightOfTheCanvasAndTheHeight)
{
    struct Row {
        double right_room;  // W − Rc
        double height;
        bool cropped;
        int pages;
        double toolbar_width;
        Panel expected;
    };
    // The pairs sit on either side of a limit. The toolbar needs its width plus 24, so 148 for 124
    // and 185 for 161, and from 244 on the inspector takes over. The available height is H less
    // 220, so 298 is reached at H 518. With a room of 300 and H 575 the five-row inspector misses
    // by 1 px and the bar is chosen, not the toolbar, although the toolbar's height would fit.
    const std::vector<Row> rows = {
        {147, 800, false, 1, 124, Panel::action_bar},
        {148, 800, false, 1, 124, Panel::toolbar},
        {243, 800, false, 1, 124, Panel::toolbar},
        {244, 800, false, 1, 124, Panel::inspector},
        // A wider toolbar needs as much more room.
        {184, 800, false, 1, 161, Panel::action_bar},
        {185, 800, false, 1, 161, Panel::toolbar},
        // The toolbar needs an available height of 298: H 518.
        {200, 517, false, 1, 124, Panel::action_bar},
        {200, 518, false, 1, 124, Panel::toolbar},
        // Inspector of two rows needs Ah 242, of five rows 356.
        {300, 461, false, 1, 124, Panel::action_bar},
        {300, 462, false, 1, 124, Panel::inspector},
        {300, 575, true, 2, 124, Panel::action_bar},
        {300, 576, true, 2, 124, Panel::inspector},
    };
    for (const Row& r : rows) {
        // The canvas ends at 800, so adding the wanted room to that gives the window's width.
        Scene s = scene(800 + r.right_room, r.height);
        s.is_cropped = r.cropped;
        s.page_rows = r.pages;
        s.toolbar_width = r.toolbar_width;
        EXPECT_STREQ(name(panel_choice(true, s)), name(r.expected))
            << "W − Rc " << r.right_room << ", H " << r.height;
        // An unwanted panel gives none in every row, whatever would fit.
        EXPECT_EQ(panel_choice(false, s), Panel::none);
    }
}

TEST(PanelChoice, RoomAboveOrBelowTheFrameAlwaysGivesTheBar)
{
    // Plenty of room right of the frame and of the canvas, but the bar fits above.
    Scene s = scene(1456, 900, {20, 100, 100, 100});
    EXPECT_TRUE(room(s).above);
    EXPECT_TRUE(room(s).right_of_frame);
    // Room above the frame comes before all other rules; the free space to the right does not
    // bring up the inspector.
    EXPECT_EQ(panel_choice(true, s), Panel::action_bar);
    // Below only.
    s.frame = {20, 0, 100, 100};
    EXPECT_FALSE(room(s).above);
    EXPECT_TRUE(room(s).below);
    EXPECT_EQ(panel_choice(true, s), Panel::action_bar);
}

TEST(PanelChoice, TheInspectorAndTheToolbarNeverFitTogether)
{
    // Widths from 900 to 1299 give 100 to 499 px beside the canvas, which spans the limits of 148
    // and 244, and the heights span those of both panels. The frame offsets add room at its left
    // or right side. One or three pages give the inspector two or four rows.
    for (double w = 900; w <= 1300; w += 7)
        for (double h = 440; h <= 700; h += 11)
            for (double fx : {-50.0, 0.0, 120.0, 300.0})
                for (int pages : {1, 3}) {
                    Scene s = scene(w, h, {fx, 0, 600, 338});
                    s.page_rows = pages;
                    EXPECT_FALSE(inspector_fits(s) && toolbar_fits(s)) << w << " " << h << " " << fx;
                }
}

TEST(PanelChoice, EveryConditionOfThePanelsIsNeeded)
{
    // The page and the live page are told apart by their ids: 3 is selected and -1 means that no
    // page is live. The values are positional, so a new field in the struct must not shift them.
    const Wants base{3, false, "select", false, 0, -1};
    EXPECT_TRUE(panel_wanted(base));
    // Six copies of a state that wants the panel, each spoiled in a single field. If one condition
    // were dropped from the rule, its copy would still want a panel and fail here.
    std::vector<Wants> off(6, base);
    off[0].selected_page = -1;
    off[1].presenting = true;
    off[2].tool = "pen";
    off[3].popup_layer_open = true;
    off[4].open_settings_popup = 2;
    off[5].live_page_id = 3;
    for (const Wants& w : off)
        EXPECT_FALSE(panel_wanted(w));
}

TEST(PanelChoice, HeightsOfTheInspector)
{
    // Two rows are there in any case, a crop adds one, and more than one page adds two. A page
    // count of 0 is treated like 1.
    EXPECT_EQ(inspector_rows(false, 1), 2);
    EXPECT_EQ(inspector_rows(true, 0), 3);
    EXPECT_EQ(inspector_rows(false, 2), 4);
    EXPECT_EQ(inspector_rows(true, 5), 5);
    // Each row adds 38, so the height is 166 + 38 × rows; four rows give 318.
    EXPECT_EQ(inspector_height(2), 242);
    EXPECT_EQ(inspector_height(3), 280);
    EXPECT_EQ(inspector_height(4), 318);
    EXPECT_EQ(inspector_height(5), 356);
    Scene s = scene(1456, 859);
    EXPECT_EQ(available_height(s), 859 - 72 - 144 - 4);
    s.presenting = true;
    // While presenting, the 144 px are not taken off, so 783 remain instead of 639.
    EXPECT_EQ(available_height(s), 859 - 72 - 4);
}

TEST(Actions, EachActionAppliesByItsRuleAndSaysWhatItDoes)
{
    struct Row {
        Action a;
        bool cropped;
        int pages;
        // Exactly one of mode and callback is filled when the action applies, and both are empty
        // when it does not. This emptiness is what nothing() is compared against below.
        const char* mode;
        const char* callback;
    };
    const std::vector<Row> rows = {
        {Action::scale, false, 0, "scale", ""},
        {Action::crop, false, 0, "crop", ""},
        {Action::reset_crop, false, 3, "", ""},
        {Action::reset_crop, true, 1, "", "reset_page_crop"},
        {Action::duplicate, false, 0, "", "duplicate_placed_page"},
        {Action::bring_forward, true, 1, "", ""},
        {Action::bring_forward, false, 2, "", "bring_page_to_front"},
        {Action::send_backward, false, 1, "", ""},
        {Action::send_backward, false, 2, "", "send_page_to_back"},
        {Action::remove, false, 0, "", "remove_placed_page"},
    };
    // Checks run() and applies() against each other as well, so a button cannot look available
    // while its action does nothing, or the reverse.
    for (const Row& r : rows) {
        const Effect e = run(r.a, r.cropped, r.pages);
        EXPECT_EQ(e.mode, r.mode) << static_cast<int>(r.a);
        EXPECT_EQ(e.callback, r.callback) << static_cast<int>(r.a);
        EXPECT_EQ(applies(r.a, r.cropped, r.pages), !e.nothing());
    }
    // The index is the position in actions(), so the order of that table matters; an unknown key
    // gives -1.
    EXPECT_EQ(action_index("send_backward"), 5);
    EXPECT_EQ(action_index("nope"), -1);
    EXPECT_EQ(actions()[2].icon, "rotate-ccw");
    EXPECT_EQ(actions()[6].label, "Xoá");
}

TEST(ActionBar, WidthIsTheButtonsWithTheirInsetsAndSeparators)
{
    const std::array<double, 7> labels{10, 20, 30, 40, 50, 60, 70};
    // 280 of labels, 7 × 48 of padding, 46 of insets, separators and gaps.
    EXPECT_EQ(bar_width(labels), 280 + 336 + 46);
    EXPECT_EQ(bar_button_width(35), 83);
}

TEST(ActionBar, XIsCentredOnTheFrameAndKeptInTheWindow)
{
    struct Row {
        double window_width;
        double frame_x;  // canvas coordinates; the canvas starts at 200
        double bar;
        double x;
    };
    // The right limit is the window's width less the bar and 12. At 993 that is 164 and meets the
    // left limit; at 992 it wins over it with 163. At 800 it would be -29, so the final limit of
    // 12 takes effect. In the first row the frame's centre is 550 and half the bar is 200, so x is
    // 350.
    const std::vector<Row> rows = {
        {1456, 300, 400, 200 + 300 + 50 - 200},  // centred
        {1456, -200, 400, 164},                  // held 164 from the left
        {1456, 1100, 400, 1456 - 400 - 12},      // held 12 inside the right edge
        {993, 0, 817, 164},                      // exactly room for both
        {992, 0, 817, 163},                      // narrower: Delete stays in the window
        {960, 0, 817, 131},
        {800, 0, 817, 12},                       // never left of 12
    };
    for (const Row& r : rows) {
        const Scene s = scene(r.window_width, 859, {r.frame_x, 50, 100, 100});
        EXPECT_EQ(bar_x(s, r.bar), r.x) << r.window_width << " " << r.frame_x;
    }
}

TEST(ActionBar, YFollowsTheFirstRuleThatHolds)
{
    struct Row {
        double canvas_top;
        Box frame;
        double y;
    };
    // The rules are tried from the top. With the canvas at 200 the frame's top less 56 would be
    // 144, so 148 holds; at 260 it is 204. The last row would give 170 - 20 + 12 = 162, which the
    // canvas's top plus 8 raises to 178.
    const std::vector<Row> rows = {
        {170, {0, 100, 100, 100}, 170 + 100 - 56},   // room above
        {170, {0, 0, 100, 100}, 170 + 100 + 42},     // room below only
        {200, {0, 0, 600, 338}, 148},                // frame top at 196 or lower: above it, not over 148
        {260, {0, 0, 600, 338}, 204},                // FT − 56
        {170, {0, 0, 600, 338}, 182},                // inside the frame, 12 below its top
        {170, {0, -20, 600, 400}, 178},              // but not above CT + 8
    };
    for (const Row& r : rows) {
        Scene s = scene(1456, 900, r.frame);
        s.canvas.y = r.canvas_top;
        EXPECT_EQ(bar_y(s), r.y) << r.canvas_top << " " << r.frame.y;
    }
}

TEST(Toolbar, WidthHoldsTheWidestRow)
{
    // Labels up to 64 px keep the rows at 112 and the panel at 124.
    EXPECT_EQ(toolbar_width(std::array<double, 7>{40, 30, 64, 50, 50, 60, 20}), 124);
    // "Xuống dưới" ≈ 73 px: a 121 px row, a 133 px panel.
    EXPECT_EQ(toolbar_width(std::array<double, 7>{45, 48, 70, 55, 52, 73, 25}), 133);
    // English: "Send backward" ≈ 97 px.
    EXPECT_EQ(toolbar_width(std::array<double, 7>{35, 31, 67, 62, 90, 97, 43}), 157);
    // A row is its label plus 48 but at least 112, and the panel adds 12 to the widest row. So 73
    // gives 121 and 133, and 97 gives 145 and 157.
    EXPECT_EQ(toolbar_row_width(20), 112);
    EXPECT_EQ(toolbar_row_width(73), 121);
}

TEST(Toolbar, PlaceRightOfTheCanvas)
{
    struct Row {
        double window_height;
        double canvas_top;
        bool presenting;
        double y;
    };
    // The toolbar stands 24 above the canvas's top, so 300 gives 276, unless the window's height
    // less 370 is smaller. The floor of 148 is applied last and drops to 4 while presenting, where
    // a canvas at 10 would otherwise give -14.
    const std::vector<Row> rows = {
        {859, 172, false, 148},
        {859, 100, false, 148},
        {859, 300, false, 276},
        {518, 300, false, 148},  // Wh − 370
        {518, 150, false, 148},
        {859, 300, true, 276},
        {859, 10, true, 4},
    };
    for (const Row& r : rows) {
        Scene s = scene(1456, r.window_height);
        s.canvas.y = r.canvas_top;
        s.presenting = r.presenting;
        EXPECT_EQ(toolbar_y(s), r.y) << r.window_height << " " << r.canvas_top;
    }
    const Scene s = scene(1456, 859);
    // Twelve right of the canvas's edge at 800. With false the toolbar is 8 px further right; the
    // inspector's x shifts by the same amount.
    EXPECT_EQ(toolbar_x(s, true), 812);
    EXPECT_EQ(toolbar_x(s, false), 820);
}

TEST(Inspector, PlaceBesideTheFrameOrTheCanvas)
{
    struct Row {
        const char* what;
        double window_width;
        Box frame;
        double x;
        double y;
    };
    // Canvas (200, 170, 600, 338): CR 800, CB 508. H 859.
    const std::vector<Row> rows = {
        // 16 right of the frame, level with its top.
        {"right of frame", 1000, {10, 40, 300, 260}, 200 + 310 + 16, 210},
        // Level with the top, but 8 inside the canvas's top.
        {"right of frame, over the canvas top", 1000, {10, -30, 300, 360}, 526, 178},
        // Right of the canvas: max(CR + 12, W − 232), 24 above the canvas.
        {"right of canvas", 1100, {0, 0, 600, 338}, 868, 146},
        {"right of canvas, wide", 1456, {0, 0, 600, 338}, 1224, 146},
        // Left of the frame only.
        {"left of frame", 1000, {300, 0, 300, 338}, 200 + 300 - 224, 178},
    };
    // inspector_fits is checked first because the positions mean something only where the
    // inspector has room. In the last row 200 px are left to the right of the frame, too few, so
    // the card goes to its left.
    for (const Row& r : rows) {
        Scene s = scene(r.window_width, 859, r.frame);
        EXPECT_TRUE(inspector_fits(s)) << r.what;
        EXPECT_EQ(inspector_x(s, true), r.x) << r.what;
        EXPECT_EQ(inspector_x(s, false), r.x + 8) << r.what;
        EXPECT_EQ(inspector_y(s), r.y) << r.what;
    }
    // A short window keeps the card 72 above its bottom.
    Scene s = scene(1000, 480, {10, 300, 300, 30});
    s.canvas.height = 600;
    // Level with the frame's top would be 470, far too low for a card of 242, so the bottom limit
    // lifts it to 166.
    EXPECT_EQ(inspector_y(s), 480 - 72 - 242);
}

TEST(Inspector, RowsAndModeSegments)
{
    // A row is the label plus 24 but at least 196.
    EXPECT_EQ(inspector_row_width(100), 196);
    EXPECT_EQ(inspector_row_width(180), 204);
    // The two segments share 190 equally while each label has 8 px to spare. A label of 90 needs
    // 98 and leaves 92 to the other. When both are too long, as with 100 and 100, each takes 108
    // and the sum grows past 190.
    EXPECT_EQ((mode_segment_widths(55, 50)), (std::array<double, 2>{95, 95}));
    EXPECT_EQ((mode_segment_widths(90, 50)), (std::array<double, 2>{98, 92}));
    EXPECT_EQ((mode_segment_widths(50, 95)), (std::array<double, 2>{87, 103}));
    EXPECT_EQ((mode_segment_widths(100, 100)), (std::array<double, 2>{108, 108}));
}

TEST(Inspector, PageNumbersAndLabels)
{
    EXPECT_EQ(page_number(-1), "");
    EXPECT_EQ(page_number(0), "01");
    EXPECT_EQ(page_number(6), "07");
    EXPECT_EQ(page_number(11), "12");
    EXPECT_EQ(page_number(99), "100");

    // The arguments are the page's row, the number of rows in the model and the row's own label.
    // The label comes back unchanged here; the capitals seen in the inspector are added elsewhere.
    EXPECT_EQ(page_label(3, 10, "iv"), "iv");
    EXPECT_EQ(page_label(6, 10, ""), "T7");
    EXPECT_EQ(page_label(6, 6, "x"), "");   // a model too short for the page
    EXPECT_EQ(page_label(-1, 10, "x"), "");
}

TEST(SlideMenu, CardStaysEightInsideTheRightEdge)
{
    // The right edge limits x to 1000 - 212 - 8 = 780, while 120 is below that and stays. The y
    // does not depend on x; for a height of 700 it is 540.
    EXPECT_EQ(slide_menu_card(900, 1000, 700).x, 780);
    EXPECT_EQ(slide_menu_card(120, 1000, 700).x, 120);
    EXPECT_EQ(slide_menu_card(120, 1000, 700).y, 540);
    EXPECT_EQ(slide_menu_card(120, 1000, 700).width, 212);
    EXPECT_EQ(slide_menu_card(120, 1000, 700).height, 92);
    EXPECT_EQ(slide_menu_kind(0), "duplicate");
    EXPECT_EQ(slide_menu_kind(1), "delete");
}

TEST(SourceList, CardGrowsWithTheRowsUntilTheWindowBottom)
{
    struct Row {
        double window_width;
        double window_height;
        int rows;
        double height;
        double viewport;
    };
    // The height is 50 + 40 for each row, up to the window's height less 204, that is the card's
    // top at 180 and 24 below it. So 859 allows 655 and 480 allows 276. The viewport is the card
    // less the 50, which is 0 for an empty list.
    const std::vector<Row> rows = {
        {1456, 859, 0, 50, 0},
        {1456, 859, 1, 90, 40},
        {1456, 859, 3, 170, 120},
        {1456, 480, 40, 276, 226},  // 24 above the bottom; the rows scroll
        {1456, 859, 40, 655, 605},
    };
    for (const Row& r : rows) {
        const Box card = source_list_card(r.window_width, r.window_height, r.rows);
        EXPECT_EQ(card.height, r.height) << r.rows;
        EXPECT_EQ(card.y, 180);
        EXPECT_EQ(card.x, (r.window_width - 460) / 2);
        EXPECT_EQ(source_rows_viewport(r.window_width, r.window_height, r.rows), r.viewport) << r.rows;
    }
    // A window narrower than the 460 px card still centres it, so x turns negative and both sides
    // are cut off equally.
    EXPECT_EQ(source_list_card(400, 859, 1).x, -30);
}

} // namespace
