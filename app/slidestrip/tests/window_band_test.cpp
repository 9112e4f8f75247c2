// The band in the real main window, shown and active: where the window puts it and
// what it binds into it, the side band left free by an open list, Escape and
// Delete through the window's keys, and the band gone while presenting.
#include "qm/ui_testing/offscreen_app.hpp"

#include "qm/ui/app_bridge.hpp"
#include "qm/ui/app_window.hpp"
#include "qm/ui/row_model.hpp"
#include "qm/ui/slide_nav.hpp"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QQuickItem* find_visual(QQuickItem* root, const QString& name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* hit = find_visual(child, name))
            return hit;
    return nullptr;
}

class WindowBand : public ::testing::Test {
protected:
    void SetUp() override
    {
        win = qm::ui_testing::own_window(1456, 859);
        ASSERT_TRUE(win);
        ASSERT_TRUE(win->show().has_value());
        // Keys reach only the active window, as they do a person's: a display
        // without a window manager activates no window by itself.
        win->window().requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&win->window(), 10000));
        auto& b = win->bridge();
        b.set_slide_count(3);
        b.slide_page_counts()->set_values({1, 0, 0});
        b.slide_mark_counts()->set_values({0, 0, 0});
        b.on_slide_action([this](const QString& kind, int index) { actions.push_back({kind, index}); });
        settle();
    }
    void settle() const
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qWait(0);
    }
    QQuickItem* band() const
    {
        return qobject_cast<QQuickItem*>(win->window().property("bottom_bar").value<QObject*>());
    }
    QQuickItem* field(const char* name) const
    {
        return qobject_cast<QQuickItem*>(band()->property(name).value<QObject*>());
    }
    void click(QPointF at) const
    {
        QTest::mouseClick(&win->window(), Qt::LeftButton, {}, at.toPoint());
        settle();
    }
    void key(Qt::Key k) const
    {
        QTest::keyClick(&win->window(), k);
        settle();
    }

    std::unique_ptr<qm::ui::AppWindow> win;
    std::vector<std::pair<QString, int>> actions;
};

TEST_F(WindowBand, TheWindowPlacesTheBandAndBindsItsInputs)
{
    QQuickItem* b = band();
    ASSERT_TRUE(b);
    EXPECT_DOUBLE_EQ(b->mapToScene({0, 0}).y(), 859 - 64);
    EXPECT_DOUBLE_EQ(b->height(), 64);
    EXPECT_DOUBLE_EQ(b->property("window_width").toDouble(), 1456);
    // The pop-up area is the side band: 152 wide under the 144 px top part.
    EXPECT_DOUBLE_EQ(b->property("popup_x").toDouble(), 0);
    EXPECT_DOUBLE_EQ(b->property("popup_y").toDouble(), 144);
    EXPECT_DOUBLE_EQ(b->property("popup_width").toDouble(), 152);
    EXPECT_DOUBLE_EQ(b->property("popup_height").toDouble(), 859 - 144 - 64);
    // On a display server the new size comes back with the server's answer.
    win->window().resize(1200, 859);
    EXPECT_TRUE(QTest::qWaitFor([&] { return b->property("window_width").toDouble() == 1200; }, 10000))
        << b->property("window_width").toDouble();
    // While presenting: 0 px, hidden, and no room kept for the side band.
    win->bridge().set_presenting(true);
    settle();
    EXPECT_DOUBLE_EQ(b->height(), 0);
    EXPECT_FALSE(b->isVisible());
    EXPECT_DOUBLE_EQ(b->property("popup_width").toDouble(), 0);
    win->bridge().set_presenting(false);
}

TEST_F(WindowBand, ASidePanelClickKeepsAListOpenTheCanvasOrEscapeClosesIt)
{
    auto& b = win->bridge();
    QQuickItem* size = field("size_field");
    ASSERT_TRUE(size);
    click(size->mapToScene({size->width() / 2, 20}));
    ASSERT_EQ(b.open_settings_popup(), 2);
    // The catcher leaves the side band free.
    auto* catcher = qobject_cast<QQuickItem*>(size->property("catcher_host").value<QObject*>()->property("item").value<QObject*>());
    ASSERT_TRUE(catcher);
    const QPointF hole_top_left = catcher->mapToScene({catcher->property("anchor_left").toDouble(),
                                                       catcher->property("anchor_top").toDouble()});
    EXPECT_NEAR(hole_top_left.x(), 0, 1e-6);
    EXPECT_NEAR(hole_top_left.y(), 144, 1e-6);
    EXPECT_NEAR(catcher->property("anchor_right").toDouble() - catcher->property("anchor_left").toDouble(), 152, 1e-6);
    EXPECT_NEAR(catcher->property("anchor_bottom").toDouble() - catcher->property("anchor_top").toDouble(),
                859 - 144 - 64, 1e-6);
    // A click on the side band reaches the side band (the pen is chosen);
    // the rail's own rule then closes the pop-ups, the catcher never saw it.
    b.set_tool("select");
    QQuickItem* pen = find_visual(win->window().contentItem(), "tool_pen");
    ASSERT_TRUE(pen);
    click(pen->mapToScene({pen->width() / 2, pen->height() / 2}));
    EXPECT_EQ(b.tool(), "pen");
    b.set_tool("select");
    click(size->mapToScene({size->width() / 2, 20}));
    ASSERT_EQ(b.open_settings_popup(), 2);
    // A click on the canvas closes it.
    click({800, 400});
    EXPECT_EQ(b.open_settings_popup(), 0);
    // Escape, through the window's keys.
    click(size->mapToScene({size->width() / 2, 20}));
    ASSERT_EQ(b.open_settings_popup(), 2);
    key(Qt::Key_Escape);
    EXPECT_EQ(b.open_settings_popup(), 0);
}

TEST_F(WindowBand, DeleteAfterAStripClickDeletesTheCurrentSlide)
{
    QQuickItem* b = band();
    QVariant card;
    QMetaObject::invokeMethod(b, "card_of", Q_RETURN_ARG(QVariant, card), Q_ARG(QVariant, 2));
    auto* c = qobject_cast<QQuickItem*>(card.value<QObject*>());
    ASSERT_TRUE(c);
    click(c->mapToScene({c->width() / 2, 20}));
    EXPECT_EQ(win->nav().current_slide(), 2);
    EXPECT_TRUE(win->bridge().slide_strip_focused());
    key(Qt::Key_Delete);
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0], (std::pair<QString, int>{"delete", 2}));
}

} // namespace
