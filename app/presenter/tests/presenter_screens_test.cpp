// Two offscreen screens, 1920 x 1080 at (0, 0) and 1280 x 800 at (1920, 0):
// while presenting the window goes full screen to the screen the main window
// is not on.
#include "presenter_support.hpp"

#include <QGuiApplication>
#include <QQuickWindow>

namespace {

using namespace qm::presenter::test;

// The fixture puts the main window at (100, 100) with 1456 x 859, so its centre is (828, 529), on
// the first screen. That makes the first screen the host and the second the target.
TEST_F(PresenterCase, PresentingPutsItFullScreenOnTheOtherScreen)
{
    ASSERT_EQ(QGuiApplication::screens().size(), 2) << "the offscreen configuration gives two screens";
    colour_document(2);
    presenter->open(true);
    ASSERT_TRUE(presenter->is_open());
    EXPECT_EQ(count_lines("[M7] presenter open monitors=2 second=true host=0,0,1920x1080"), 1u);
    QQuickWindow* w = presenter->window();
    // The window system applies full-screen geometry through the event loop, so it is polled for
    // and not read at once.
    ASSERT_TRUE(pump_until([&] { return w->geometry() == QRect(1920, 0, 1280, 800); }))
        << w->geometry().x() << "," << w->geometry().y() << " " << w->width() << "x" << w->height();
    EXPECT_TRUE(w->windowStates() & Qt::WindowFullScreen);
    presenter->close();
}

// Both screens are counted in the line, but without a presentation neither is taken over.
TEST_F(PresenterCase, NotPresentingItOpensAsAnOrdinaryWindowEvenWithTwoScreens)
{
    colour_document(1);
    presenter->open(false);
    EXPECT_EQ(count_lines("[M7] presenter open monitors=2 second=false host=0,0,1920x1080"), 1u);
    QQuickWindow* w = presenter->window();
    EXPECT_FALSE(w->windowStates() & Qt::WindowFullScreen);
    EXPECT_EQ(w->size(), QSize(1280, 720));
    presenter->close();
}

TEST_F(PresenterCase, AMainWindowOnTheSecondScreenSendsItToTheFirst)
{
    colour_document(1);
    // The centre becomes (2500, 400), inside the second screen, which spans x from 1920 to 3199.
    // Host and target change places.
    window().window().setGeometry(2000, 50, 1000, 700);
    presenter->open(true);
    EXPECT_EQ(count_lines("[M7] presenter open monitors=2 second=true host=1920,0,1280x800"), 1u);
    QQuickWindow* w = presenter->window();
    ASSERT_TRUE(pump_until([&] { return w->geometry() == QRect(0, 0, 1920, 1080); }))
        << w->geometry().x() << "," << w->geometry().y() << " " << w->width() << "x" << w->height();
    presenter->close();
}

} // namespace
