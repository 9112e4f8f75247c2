// The repainted-share log on a real window (offscreen: the software back
// end, whose frames the grab reads): one line per frame, the first frame
// whole, then the share of pixels that changed; nothing outside log mode.
#include "qm/renderer/repaint_watch.hpp"
#include "offscreen_app.hpp"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using qm::renderer::DirtyRegionDebugMode;

// A 200 x 100 grey window with a grey 50 x 40 block (a tenth of it) at its top left.
struct BlockWindow {
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QObject* block = nullptr;
    std::vector<std::string> lines;
    int swaps = 0;

    explicit BlockWindow(DirtyRegionDebugMode mode)
    {
        QQmlComponent component(&engine);
        component.setData("import QtQuick\n"
                          "Window { width: 200; height: 100; color: '#808080'\n"
                          "  Rectangle { objectName: 'block'; width: 50; height: 40; color: '#808080' } }",
                          QUrl());
        window.reset(qobject_cast<QQuickWindow*>(component.create()));
        if (!window)
            return;
        block = window->findChild<QObject*>(QStringLiteral("block"));
        QObject::connect(window.get(), &QQuickWindow::frameSwapped, window.get(), [this] { ++swaps; });
        qm::renderer::watch_repaint_share(*window, mode, [this](const std::string& l) { lines.push_back(l); });
    }
    bool shown()
    {
        window->show();
        return QTest::qWaitForWindowExposed(window.get(), 10000) &&
               QTest::qWaitFor([&] { return swaps > 0; }, 10000);
    }
    // Waits for a line `text` after the first `from` lines.
    bool line_after(std::size_t from, const std::string& text)
    {
        return QTest::qWaitFor(
            [&] { return std::find(lines.begin() + static_cast<long>(from), lines.end(), text) != lines.end(); },
            10000);
    }
};

TEST(RepaintWatch, EachFrameSaysTheShareOfItsPixelsThatChanged)
{
    qm::renderer::testing::offscreen_app();
    BlockWindow w(DirtyRegionDebugMode::log);
    ASSERT_TRUE(w.window);
    ASSERT_NE(w.block, nullptr);
    ASSERT_TRUE(w.shown());
    ASSERT_TRUE(w.line_after(0, "repainting 100.00%"));
    EXPECT_EQ(w.lines.front(), "repainting 100.00%");
    if (w.window->devicePixelRatio() != 1.0)
        GTEST_SKIP() << "the shares below are for whole pixels at ratio 1";

    // The block, a tenth of the window, turns red.
    std::size_t from = w.lines.size();
    w.block->setProperty("color", QColor(Qt::red));
    ASSERT_TRUE(w.line_after(from, "repainting 10.00%")) << w.lines.back();

    // Nothing changes: a frame asked for repaints nothing.
    from = w.lines.size();
    w.window->update();
    ASSERT_TRUE(w.line_after(from, "repainting 0.00%")) << w.lines.back();

    // It moves right by its width: where it was and where it is, 2 × 10 %.
    from = w.lines.size();
    w.block->setProperty("x", 50.0);
    ASSERT_TRUE(w.line_after(from, "repainting 20.00%")) << w.lines.back();
    // Every line is a share of whole frames.
    for (const std::string& line : w.lines)
        EXPECT_EQ(line.rfind("repainting ", 0), 0u) << line;
}

TEST(RepaintWatch, OutsideLogModeNothingIsRead)
{
    qm::renderer::testing::offscreen_app();
    for (const DirtyRegionDebugMode mode : {DirtyRegionDebugMode::none, DirtyRegionDebugMode::visualize}) {
        BlockWindow w(mode);
        ASSERT_TRUE(w.window);
        ASSERT_TRUE(w.shown());
        const int before = w.swaps;
        w.block->setProperty("color", QColor(Qt::red));
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.swaps > before; }, 10000));
        EXPECT_TRUE(w.lines.empty());
    }
}

} // namespace
