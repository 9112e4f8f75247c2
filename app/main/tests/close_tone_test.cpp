// The tone preview's timing line, the settled render and the close request, on the real window.
#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QQuickWindow>
#include <QtTest/qtestspontaneevent.h>

#include <chrono>
#include <thread>

#include "qm/app/handlers.hpp"
#include "qm/ui/app_bridge.hpp"
#include "qm/ui/app_window.hpp"
#include "qm/ui_testing/offscreen_app.hpp"

using namespace std::chrono_literals;

namespace {

// A close as the window system sends it, through the window's close filter;
// the filter stands first among the window's filters. True when it let the close through.
bool system_close(QObject* filter, QWindow& window)
{
    QCloseEvent event;
    QSpontaneKeyEvent::setSpontaneous(&event);
    if (filter->eventFilter(&window, &event))
        return false;
    window.close();  // what the window does with a close nobody refused
    return true;
}

class ShellHandlers : public ::testing::Test {
protected:
    void SetUp() override
    {
        window_ = qm::ui_testing::own_window();
        ASSERT_TRUE(window_);
    }
    std::unique_ptr<qm::ui::AppWindow> window_;
};

} // namespace

TEST_F(ShellHandlers, SlowTonePreviewWritesOneLine)
{
    qm::platform::ManualClock clock(std::chrono::steady_clock::time_point(100s));
    const auto reference = clock.now() - 2s;
    std::vector<std::string> lines;
    std::vector<int> shown;
    qm::app::wire_tone_hint(
        *window_,
        [&](int preset) {
            shown.push_back(preset);
            clock.advance(preset == 3 ? 12ms : 8ms);
        },
        reference, clock, [&lines](const std::string& l) { lines.push_back(l); });
    window_->invoke_tone_hint(3);
    window_->invoke_tone_hint(1);  // 8 ms: no line
    EXPECT_EQ(shown, (std::vector<int>{3, 1}));
    EXPECT_EQ(lines, std::vector<std::string>{"[ui-slow] t=2012ms dur=12.0ms tone_hint 3"});
}

TEST_F(ShellHandlers, SettledRenderFiresOnceAfterTheLastCall)
{
    qm::app::wire_settled_render(*window_);
    int renders = 0;
    window_->on_request_preview_render([&renders] { ++renders; });
    for (int i = 0; i < 5; ++i) {
        window_->invoke_schedule_settled_render();
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(renders, 0);
    for (int i = 0; i < 3000 && renders == 0; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(1ms);
    }
    // Well past another 220 ms: still once.
    const auto until = std::chrono::steady_clock::now() + 400ms;
    while (std::chrono::steady_clock::now() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(renders, 1);
}

TEST(CloseRule, OnlyTheWindowSystemsCloseAsks)
{
    EXPECT_TRUE(qm::app::refuse_close(true, true, true));
    EXPECT_FALSE(qm::app::refuse_close(false, true, true));  // the program's own quit
    EXPECT_FALSE(qm::app::refuse_close(true, false, true));
    EXPECT_FALSE(qm::app::refuse_close(true, true, false));  // no handler: the close goes through
}

TEST_F(ShellHandlers, CloseRequestGoesThroughDialogAction)
{
    QObject* filter = qm::app::wire_close_request(*window_);
    (void)window_->show();
    std::vector<std::string> actions;
    window_->on_dialog_action([&actions](const QString& kind) { actions.push_back(kind.toStdString()); });
    EXPECT_FALSE(system_close(filter, window_->window()));
    EXPECT_EQ(actions, std::vector<std::string>{"close-request"});
    EXPECT_TRUE(window_->window().isVisible());
    // The program's own quit closes the window without asking.
    QEvent quit(QEvent::Quit);
    EXPECT_FALSE(filter->eventFilter(QCoreApplication::instance(), &quit));
    EXPECT_TRUE(system_close(filter, window_->window()));
    EXPECT_EQ(actions.size(), 1u);
}

TEST_F(ShellHandlers, WithoutADialogHandlerTheCloseGoesThrough)
{
    QObject* filter = qm::app::wire_close_request(*window_);
    (void)window_->show();
    EXPECT_TRUE(system_close(filter, window_->window()));
    EXPECT_FALSE(window_->window().isVisible());
}
