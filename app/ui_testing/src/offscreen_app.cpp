/*
 * Gives the tests of one process a shared application and main window, held in file-level pointers
 * and built on demand: shown_window goes through window, which goes through app, so the
 * application exists before a window does. A global gtest environment later undoes this in
 * reverse: registered work, window, pending deletions, application. The pointers and the shown
 * flag are reset there, so a later request starts afresh.
 */
#include "qm/ui_testing/offscreen_app.hpp"

#include "qm/qml_guard/qml_guard.hpp"

#include <QApplication>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <utility>
#include <vector>

namespace qm::ui_testing {

namespace {

QGuiApplication* the_app = nullptr;
ui::AppWindow* the_window = nullptr;
bool the_window_shown = false;
std::vector<std::function<void()>> teardown_work;

class UiEnvironment : public ::testing::Environment {
public:
    void TearDown() override
    {
        // The list is emptied before the walk, so work that itself calls before_teardown cannot
        // grow the vector being iterated.
        for (auto& work : std::exchange(teardown_work, {}))
            work();
        delete the_window;
        the_window = nullptr;
        the_window_shown = false;
        if (the_app) {
            // Objects given to deleteLater wait for an event loop, and none runs after this point;
            // they are freed here while the application still exists.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            delete the_app;
            the_app = nullptr;
        }
    }
};

// gtest owns the environment and deletes it.
[[maybe_unused]] ::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new UiEnvironment);

} // namespace

QGuiApplication& app()
{
    // The program's name is the test binary's, as the per-module copies had it.
    static char platform_flag[] = "-platform";
    static char offscreen[] = "offscreen";
    static char* argv[] = {program_invocation_short_name, nullptr, nullptr, nullptr};
    // Static, like argv, because QApplication keeps references to both for its whole life.
    static int argc = 1;
    if (!the_app) {
        if (!std::getenv("QT_QPA_PLATFORM")) {
            argv[1] = platform_flag;
            argv[2] = offscreen;
            argc = 3;
        }
        the_app = new QApplication(argc, argv);
        // Any warning of the QML engine fails the running case.
        qml_guard::install();
    }
    return *the_app;
}

ui::AppWindow& window()
{
    app();
    if (!the_window)
        the_window = new ui::AppWindow(*ui::AppWindow::create());
    return *the_window;
}

ui::AppWindow& shown_window(int w, int h)
{
    auto& win = window();
    if (!the_window_shown) {
        // Later calls ignore w and h: shown_window(800, 600) followed by shown_window(1456, 859)
        // does not resize again.
        the_window_shown = true;
        win.window().resize(w, h);
        (void)win.show();
        pump_until([&] { return win.window().isExposed(); });
    }
    return win;
}

void before_teardown(std::function<void()> work) { teardown_work.push_back(std::move(work)); }

std::unique_ptr<ui::AppWindow> own_window(int w, int h)
{
    app();
    auto created = ui::AppWindow::create();
    if (!created) {
        ADD_FAILURE() << created.error();
        return nullptr;
    }
    auto win = std::make_unique<ui::AppWindow>(*created);
    // Both must be positive; own_window(800, 0) keeps the size the markup gives.
    if (w > 0 && h > 0)
        win->window().resize(w, h);
    return win;
}

std::filesystem::path test_tmp()
{
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    return std::filesystem::path(tmp && *tmp ? tmp : "/tmp");
}

} // namespace qm::ui_testing

// fontconfig keeps its caches until the process ends; that is not ours to free.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
