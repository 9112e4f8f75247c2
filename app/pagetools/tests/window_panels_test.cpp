// The placed-page panels in the real main window, offscreen: which layer the
// window loads for a slide-filling frame as the room right of the canvas
// passes the toolbar's and the inspector's widths, and that a gesture on the
// page takes each of the three panels away and a new one fades in after it.
#include "qm/ui_testing/offscreen_app.hpp"

#include "qm/ui/app_bridge.hpp"
#include "qm/ui/app_window.hpp"
#include "qm/ui/frame_drag_state.hpp"
#include "qm/ui/row_model.hpp"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <QPointer>

#include <cmath>

namespace {

class WindowPanels : public ::testing::Test {
protected:
    void SetUp() override
    {
        win = qm::ui_testing::own_window(1456, 859);
        ASSERT_TRUE(win);
        ASSERT_TRUE(win->show().has_value());
        auto& b = win->bridge();
        b.page_rows_a()->set_rows({QVariantMap{{"id", 1}}});
        b.set_tool("select");
        b.set_selected_page(1);
        fill_frame();
    }
    void TearDown() override
    {
        win->bridge().set_selected_page(-1);
        win->bridge().set_live_page_id(-1);
    }
    QVariant root(const char* name) const { return win->window().property(name); }
    double margin() const { return win->window().width() - root("canvas_left").toDouble() - root("canvas_width").toDouble(); }
    void settle() const
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qWait(0);
    }
    void fill_frame()
    {
        settle();
        auto& f = win->frame_drag();
        f.set_frame_x(0);
        f.set_frame_y(0);
        f.set_frame_width(root("slide_view_width").toDouble());
        f.set_frame_height(root("slide_view_height").toDouble());
    }
    // Widens the window until the room right of the canvas is within half a
    // pixel above `target` (the canvas is centred, so the room grows by half
    // of every pixel added).
    void room_right(double target)
    {
        for (int turn = 0; turn < 6; ++turn) {
            const double m = margin();
            if (m >= target && m < target + 0.75)
                break;
            const int w = win->window().width() + int(std::floor(2 * (target - m) + 0.5));
            win->window().resize(w, win->window().height());
            settle();
        }
        fill_frame();
        settle();
    }
    QQuickItem* panel(const char* layer) const
    {
        auto* slot = qobject_cast<QQuickItem*>(win->find_item(QString::fromLatin1(layer)));
        return slot ? qobject_cast<QQuickItem*>(slot->property("item").value<QObject*>()) : nullptr;
    }
    // Which of the three layers holds a panel; -1 none, -2 more than one.
    int shown() const
    {
        int found = -1;
        for (int layer : {9, 10, 11}) {
            if (panel(("layer_" + std::to_string(layer)).c_str()))
                found = found == -1 ? layer : -2;
        }
        return found;
    }

    std::unique_ptr<qm::ui::AppWindow> win;
};

TEST_F(WindowPanels, ASlideFillingFrameTakesTheToolbarFromItsWidthOnAndTheInspectorFrom244)
{
    const double toolbar = root("page_toolbar_width").toDouble();
    EXPECT_GE(toolbar, 124);
    struct Step {
        double room;
        int layer;
    };
    const Step steps[] = {{24 + toolbar - 1, 9}, {24 + toolbar, 10}, {243, 10}, {244, 11}, {300, 11}};
    for (const Step& s : steps) {
        room_right(s.room);
        SCOPED_TRACE(testing::Message() << "room " << margin() << " for " << s.room);
        ASSERT_GE(margin(), s.room);
        ASSERT_LT(margin(), s.room + 1);
        EXPECT_EQ(shown(), s.layer);
        if (s.layer == 10) {
            QQuickItem* t = panel("layer_10");
            EXPECT_EQ(t->width(), toolbar);
            EXPECT_LE(t->property("x").toDouble(), win->window().width() - 12 - toolbar + 8);
        }
        if (s.layer == 11) {
            EXPECT_EQ(panel("layer_11")->objectName(), "selection_inspector");
        }
    }
}

TEST_F(WindowPanels, AGestureTakesEachPanelAwayAndANewOneFadesInAfter)
{
    struct Case {
        const char* name;
        int layer;
        double room;  // room right of the canvas for a slide-filling frame; 0: a small frame
    };
    const double toolbar = root("page_toolbar_width").toDouble();
    const Case cases[] = {
        {"placed_page_action_bar", 9, 0},
        {"placed_page_toolbar", 10, 24 + toolbar + 1},
        {"selection_inspector", 11, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The frame: filling the slide with that room, or small in the middle.
        const auto place = [&] {
            if (c.room > 0) {
                room_right(c.room);
                return;
            }
            auto& f = win->frame_drag();
            f.set_frame_x(root("slide_view_width").toDouble() / 3);
            f.set_frame_y(root("slide_view_height").toDouble() / 3);
            f.set_frame_width(100);
            f.set_frame_height(80);
            settle();
        };
        place();
        ASSERT_EQ(shown(), c.layer);
        const std::string layer = "layer_" + std::to_string(c.layer);
        QQuickItem* before = panel(layer.c_str());
        EXPECT_EQ(before->objectName(), c.name);
        EXPECT_TRUE(before->property("appeared").toBool());
        QPointer<QQuickItem> gone = before;

        win->bridge().set_live_page_id(1);
        settle();
        EXPECT_EQ(shown(), -1);
        EXPECT_TRUE(gone.isNull());

        win->bridge().set_live_page_id(-1);
        // The page's view publishes its frame again when the gesture ends;
        // this window's row has no geometry, so the test writes it.
        place();
        ASSERT_EQ(shown(), c.layer);
        QQuickItem* after = panel(layer.c_str());
        EXPECT_EQ(after->objectName(), c.name);
        EXPECT_TRUE(after->property("appeared").toBool());
        // Its fade ends at full opacity.
        EXPECT_TRUE(QTest::qWaitFor([&] { return after->opacity() == 1.0; }, 10000));
    }
}

TEST_F(WindowPanels, EveryOtherConditionTakesTheBarAwayToo)
{
    auto& f = win->frame_drag();
    f.set_frame_x(root("slide_view_width").toDouble() / 3);
    f.set_frame_y(root("slide_view_height").toDouble() / 3);
    f.set_frame_width(100);
    f.set_frame_height(80);
    settle();
    ASSERT_EQ(shown(), 9);
    win->bridge().set_tool("pen");
    settle();
    EXPECT_EQ(shown(), -1);
    win->bridge().set_tool("select");
    settle();
    EXPECT_EQ(shown(), 9);
    win->bridge().set_file_menu_open(true);
    settle();
    EXPECT_EQ(shown(), -1);
    win->bridge().set_file_menu_open(false);
    settle();
    EXPECT_EQ(shown(), 9);
    win->bridge().set_selected_page(-1);
    settle();
    EXPECT_EQ(shown(), -1);
}

} // namespace
