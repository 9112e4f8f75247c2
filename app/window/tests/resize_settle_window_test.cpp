// Resize settle on the real main window (offscreen the software back end,
// settled all the same here): a resize keeps the layout at the old size under
// the frozen picture; the timer, once the clock has moved past the period,
// lays out once at the new size and the next frame writes one line. Not
// configured, or on software, the layout follows the window at once.
#include "qm/ui_testing/offscreen_app.hpp"

#include "qm/platform/clock.hpp"
#include "qm/renderer/resize_settle_controller.hpp"
#include "qm/ui/app_window.hpp"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using qm::renderer::ResizeSettleController;

QRectF scene_rect(const qm::ui::AppWindow& win, const char* name)
{
    auto* it = qobject_cast<QQuickItem*>(win.find_item(QString::fromLatin1(name)));
    EXPECT_NE(it, nullptr) << name;
    return it ? it->mapRectToScene(QRectF(0, 0, it->width(), it->height())) : QRectF();
}

// Waits for one more frame to reach the screen.
bool next_frame(QQuickWindow& window)
{
    QSignalSpy swapped(&window, &QQuickWindow::frameSwapped);
    window.update();
    return QTest::qWaitFor([&] { return swapped.count() > 0; }, 10000);
}

// On a display server the window takes its new size with the server's
// answer, not with the call (QWindow::width() tells the size asked for at
// once; the content item follows the answer).
bool took_size(QQuickWindow& window, int w, int h)
{
    QQuickItem* content = window.contentItem();
    return QTest::qWaitFor([&] { return content->width() == w && content->height() == h; }, 10000);
}

// Shown, its first frame drawn and the settle machine running with `period`.
bool shown_with_period(qm::ui::AppWindow& win, ResizeSettleController& settle, uint64_t period)
{
    QQuickWindow& window = win.window();
    return win.show() && QTest::qWaitForWindowExposed(&window, 10000) && next_frame(window) &&
           QTest::qWaitFor([&] { return settle.active_period_ms() == period; }, 5000);
}

TEST(ResizeSettleWindow, TheLayoutWaitsUnderThePictureAndSettlesOnce)
{
    auto win = qm::ui_testing::own_window(1456, 859);
    ASSERT_TRUE(win);
    QQuickWindow& window = win->window();
    auto* settle = qobject_cast<ResizeSettleController*>(win->find_item(QStringLiteral("resize_settle")));
    ASSERT_NE(settle, nullptr);
    auto* picture = qobject_cast<QQuickItem*>(win->find_item(QStringLiteral("settle_picture")));
    ASSERT_NE(picture, nullptr);
    EXPECT_FALSE(picture->isVisible());

    qm::platform::ManualClock clock;
    std::vector<std::string> lines;
    settle->set_line_out([&](const std::string& l) { lines.push_back(l); });
    settle->configure(150, &clock, true);
    ASSERT_TRUE(win->show());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 10000));
    ASSERT_TRUE(next_frame(window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return settle->active_period_ms() == 150; }, 5000));
    ASSERT_TRUE(next_frame(window));

    QSignalSpy laid_out(settle, &ResizeSettleController::settled_changed);
    window.resize(1300, 800);
    window.resize(1280, 790);
    ASSERT_TRUE(took_size(window, 1280, 790));
    EXPECT_TRUE(settle->snapshot_shown());
    EXPECT_TRUE(picture->isVisible());
    EXPECT_EQ(picture->width(), 1280);
    EXPECT_EQ(scene_rect(*win, "top_band"), QRectF(0, 0, 1456, 144));  // the old layout, hidden
    EXPECT_EQ(scene_rect(*win, "bottom_band"), QRectF(0, 795, 1456, 64));
    EXPECT_TRUE(settle->timer().isActive());
    EXPECT_EQ(laid_out.count(), 0);
    ASSERT_TRUE(next_frame(window));
    EXPECT_TRUE(lines.empty());

    clock.advance(200ms);
    settle->fire_timer();
    EXPECT_EQ(laid_out.count(), 1);
    EXPECT_FALSE(settle->snapshot_shown());
    EXPECT_FALSE(picture->isVisible());
    EXPECT_EQ(scene_rect(*win, "top_band"), QRectF(0, 0, 1280, 144));
    EXPECT_EQ(scene_rect(*win, "bottom_band"), QRectF(0, 726, 1280, 64));
    ASSERT_TRUE(next_frame(window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !lines.empty(); }, 5000));
    EXPECT_EQ(lines, std::vector<std::string>{"[resize-settle] ms=200"});
    ASSERT_TRUE(next_frame(window));
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_EQ(laid_out.count(), 1);
}

TEST(ResizeSettleWindow, NotConfiguredItFollowsTheWindowAtOnce)
{
    auto win = qm::ui_testing::own_window(1456, 859);
    ASSERT_TRUE(win);
    QQuickWindow& window = win->window();
    auto* settle = qobject_cast<ResizeSettleController*>(win->find_item(QStringLiteral("resize_settle")));
    ASSERT_NE(settle, nullptr);
    ASSERT_TRUE(shown_with_period(*win, *settle, 0));
    window.resize(1300, 800);
    ASSERT_TRUE(took_size(window, 1300, 800));
    EXPECT_FALSE(settle->snapshot_shown());
    EXPECT_EQ(scene_rect(*win, "top_band"), QRectF(0, 0, 1300, 144));
}

// Only OpenGL frames settle: a window drawn by the software back end (the
// offscreen platform's) follows its size at once although a period is set.
TEST(ResizeSettleWindow, OnSoftwareItFollowsTheWindowAtOnce)
{
    auto win = qm::ui_testing::own_window(1456, 859);
    ASSERT_TRUE(win);
    QQuickWindow& window = win->window();
    auto* settle = qobject_cast<ResizeSettleController*>(win->find_item(QStringLiteral("resize_settle")));
    ASSERT_NE(settle, nullptr);
    settle->configure(150);
    ASSERT_TRUE(win->show());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 10000));
    ASSERT_TRUE(next_frame(window));
    // The back end is chosen once per process: on a display with OpenGL
    // this case has nothing to look at.
    if (window.rendererInterface()->graphicsApi() != QSGRendererInterface::Software)
        GTEST_SKIP() << "the window does not draw with the software back end";
    ASSERT_TRUE(QTest::qWaitFor([&] { return settle->active_period_ms() == 0; }, 5000));
    window.resize(1300, 800);
    ASSERT_TRUE(took_size(window, 1300, 800));
    EXPECT_FALSE(settle->snapshot_shown());
    EXPECT_EQ(scene_rect(*win, "top_band"), QRectF(0, 0, 1300, 144));
}

} // namespace
