// take_window_snapshot: the window's picture as RGBA 8888 at its physical
// size, or the error texts when the window is gone or gives no picture.
#include "qm/renderer/window_snapshot.hpp"
#include "offscreen_app.hpp"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using qm::renderer::take_window_snapshot;

TEST(WindowSnapshot, AWindowThatIsGoneHasNoRenderer)
{
    qm::renderer::testing::offscreen_app();
    auto window = std::make_unique<QQuickWindow>();
    QPointer<QQuickWindow> weak(window.get());
    // Destroying the window nulls the QPointer, and that null is what take_window_snapshot is
    // given.
    window.reset();
    const auto picture = take_window_snapshot(weak);
    ASSERT_FALSE(picture);
    EXPECT_EQ(picture.error(), "Renderer must be associated with component before use");
}

TEST(WindowSnapshot, NoPictureOrAnEmptyOneCannotBeWrapped)
{
    qm::renderer::testing::offscreen_app();
    QQuickWindow window;
    // All three are null to Qt: a QImage with a zero width or height holds no pixels.
    for (const QImage& grabbed : {QImage(), QImage(0, 0, QImage::Format_RGBA8888), QImage(10, 0, QImage::Format_ARGB32)}) {
        // The second argument supplies the picture in place of a real grab, so the window need not
        // be shown.
        const auto picture = take_window_snapshot(&window, [&](QQuickWindow&) { return grabbed; });
        ASSERT_FALSE(picture);
        EXPECT_EQ(picture.error(), "Error wrapping target buffer for rendering into with Skia");
    }
}

TEST(WindowSnapshot, AShownWindowGivesRgbaAtItsPhysicalSize)
{
    qm::renderer::testing::offscreen_app();
    QQuickWindow window;
    window.setColor(QColor(10, 200, 30));
    window.resize(123, 45);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 5000));
    const auto picture = take_window_snapshot(&window);
    ASSERT_TRUE(picture) << picture.error();
    const qreal dpr = window.devicePixelRatio();
    EXPECT_EQ(picture->format(), QImage::Format_RGBA8888);
    // lround takes halves away from zero: at ratio 1.5 the 123 x 45 window must give 185 x 68,
    // from 184.5 x 67.5.
    EXPECT_EQ(picture->width(), std::lround(123 * dpr));
    EXPECT_EQ(picture->height(), std::lround(45 * dpr));
    // The middle pixel, at four bytes each: at ratio 1 that is row 22, pixel 61, byte 244.
    // RGBA8888 fixes the byte order in memory, so px[0] is red on any machine.
    const uchar* px = picture->constScanLine(picture->height() / 2) + 4 * (picture->width() / 2);
    EXPECT_EQ(px[0], 10);
    EXPECT_EQ(px[1], 200);
    EXPECT_EQ(px[2], 30);
    EXPECT_EQ(px[3], 255);
}

// There is no show() and no wait for an expose, so the picture must come without a frame on
// screen.
TEST(WindowSnapshot, AWindowNeverShownStillGivesAPicture)
{
    qm::renderer::testing::offscreen_app();
    QQuickWindow window;
    window.setColor(QColor(200, 10, 30));
    window.resize(40, 30);
    const auto picture = take_window_snapshot(&window);
    ASSERT_TRUE(picture) << picture.error();
    EXPECT_EQ(picture->width(), std::lround(40 * window.devicePixelRatio()));
}

} // namespace
