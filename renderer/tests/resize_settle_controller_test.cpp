// The resize-settle controller on a bare window (offscreen: the software back
// end): it follows the window's frames only while its machine can settle.
#include "qm/renderer/resize_settle_controller.hpp"
#include "offscreen_app.hpp"

#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using qm::renderer::ResizeSettleController;

// Says how many slots its frames reach.
class CountedWindow : public QQuickWindow {
public:
    int frame_followers() const { return receivers(SIGNAL(frameSwapped())); }
};

bool next_frame(QQuickWindow& window)
{
    QSignalSpy swapped(&window, &QQuickWindow::frameSwapped);
    window.update();
    return QTest::qWaitFor([&] { return swapped.count() > 0; }, 10000);
}

TEST(ResizeSettleController, OnlyAMachineThatSettlesFollowsTheFrames)
{
    qm::renderer::testing::offscreen_app();
    CountedWindow window;
    window.resize(200, 100);
    const int others = window.frame_followers();
    ResizeSettleController settle;
    settle.set_window(&window);
    EXPECT_EQ(window.frame_followers(), others) << "no period given";

    // A period: the first frame says whether the back end settles at all.
    settle.configure(150);
    EXPECT_EQ(window.frame_followers(), others + 1);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 10000));
    ASSERT_TRUE(next_frame(window));
    ASSERT_TRUE(next_frame(window));
    if (window.rendererInterface()->graphicsApi() != QSGRendererInterface::Software)
        GTEST_SKIP() << "the window does not draw with the software back end";
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.frame_followers() == others; }, 5000))
        << "a software window never settles";
    EXPECT_EQ(settle.active_period_ms(), 0u);

    // Told to settle on any back end, it follows them again.
    settle.configure(150, nullptr, true);
    EXPECT_EQ(window.frame_followers(), others + 1);
    EXPECT_EQ(settle.active_period_ms(), 150u);
    settle.configure(0, nullptr, true);
    EXPECT_EQ(window.frame_followers(), others);
    settle.set_window(nullptr);
    EXPECT_EQ(window.frame_followers(), others);
}

} // namespace
