/*
 * Creates one offscreen Qt application and one main window on first request and returns the same
 * ones afterwards. Asking for the window makes the application first, then waits until the window
 * is exposed. A global test environment deletes the window before the application.
 */
#include "ui_support.hpp"

#include <QQuickWindow>
#include <gtest/gtest.h>

namespace qm::diag::test {

namespace {

QGuiApplication* the_app = nullptr;
ui::AppWindow* the_window = nullptr;

class UiEnvironment : public ::testing::Environment {
public:
    void TearDown() override
    {
        delete the_window;
        the_window = nullptr;
        if (the_app) {
            // Objects waiting for deferred deletion are freed while the application still exists.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            delete the_app;
            the_app = nullptr;
        }
    }
};

[[maybe_unused]] ::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new UiEnvironment);

} // namespace

QGuiApplication& app()
{
    // Qt keeps referring to argc and argv, so they must live as long as the application.
    static int argc = 3;
    static char name[] = "diag_tests";
    static char platform_flag[] = "-platform";
    static char offscreen[] = "offscreen";
    static char* argv[] = {name, platform_flag, offscreen, nullptr};
    if (!the_app)
        the_app = new QGuiApplication(argc, argv);
    return *the_app;
}

const ui::AppWindow& window()
{
    app();
    if (!the_window) {
        the_window = new ui::AppWindow(*ui::AppWindow::create());
        the_window->window().resize(1456, 859);
        (void)the_window->show();
        pump_until([] { return the_window->window().isExposed(); });
    }
    return *the_window;
}

} // namespace qm::diag::test

// fontconfig keeps its caches until the process ends; that is not ours to free.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
