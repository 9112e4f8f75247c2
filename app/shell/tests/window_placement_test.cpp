/*
 * Checks the main window's placement on Qt's offscreen platform, so no display is needed. A normal
 * start centres the window at the design size and reports one line; under the test driver it is
 * parked far off screen and nothing is reported. Both cases share the one application object.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include "qm/shell/placement.hpp"
#include "qm/shell/window_placement.hpp"

using namespace qm::shell;

namespace {
// Creates the application on the first call and returns the same one later, as Qt allows one per
// process. Qt keeps references to argc and argv, so they are static too.
QGuiApplication& app()
{
    static int argc = 3;
    static char a0[] = "shell_tests", a1[] = "-platform", a2[] = "offscreen";
    static char* argv[] = {a0, a1, a2, nullptr};
    static auto* a = new QGuiApplication(argc, argv);
    return *a;
}
} // namespace

TEST(WindowPlacement, CentresInThePrimaryWorkArea)
{
    app();
    QWindow window;
    std::vector<std::string> lines;
    place_main_window(&window, false, [&](const std::string& l) { lines.push_back(l); });
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    // The far edges are built from left plus width because QRect::right() and bottom() are one
    // pixel less.
    const Point expected = centred_position({work.left(), work.top(), work.left() + work.width(),
                                             work.top() + work.height()},
                                            design_width, design_height);
    EXPECT_EQ(window.position(), QPoint(expected.x, expected.y));
    EXPECT_EQ(window.size(), QSize(design_width, design_height));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], placement_line({design_width, design_height}, expected));
}

TEST(WindowPlacement, TestDriverParksTheWindowSilently)
{
    app();
    QWindow window;
    std::vector<std::string> lines;
    place_main_window(&window, true, [&](const std::string& l) { lines.push_back(l); });
    start_window_placement_timer(&window, true, [&](const std::string& l) { lines.push_back(l); });
    // Lets events that are already due run, so a late move or line would show up in the checks
    // below.
    QCoreApplication::processEvents();
    EXPECT_EQ(window.position(), QPoint(-20000, -20000));
    EXPECT_EQ(window.size(), QSize(design_width, design_height));
    EXPECT_TRUE(lines.empty());
}
