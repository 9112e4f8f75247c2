#pragma once
// One application per test process, on the offscreen platform unless
// QT_QPA_PLATFORM names another, and the real main window; both are made on
// first use and taken down after the last case, so the leak checker sees what
// the code under test leaves behind, not what a live window holds. Any
// warning of the QML engine fails the running case (qm/qml_guard: declare an
// expected one with ExpectedQmlWarning, listen to messages with MessageTap).
#include "qm/qml_guard/qml_guard.hpp"
#include "qm/ui/app_window.hpp"

#include <QCoreApplication>
#include <QGuiApplication>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

namespace qm::ui_testing {

// The process's application: a QApplication, as the program makes, so that
// code paths falling back to widget dialogs work and QtTest's event helpers,
// which take the application for a QApplication wherever Widgets is linked,
// find one.
QGuiApplication& app();

// The main window, made on first use (after the application), not shown.
ui::AppWindow& window();

// The main window, resized to w × h and shown the first time it is asked for
// (then exposed).
ui::AppWindow& shown_window(int w, int h);

// Work to do after the last case, before the window and the application go
// (stopping services that call into them); run in the order given.
void before_teardown(std::function<void()> work);

// A main window of one case's own (the shared application made first), resized
// to w × h when given and not shown; nothing after a test failure naming why.
std::unique_ptr<ui::AppWindow> own_window(int w = 0, int h = 0);

// Runs the event loop until `done` holds; false after a generous bound (a hang
// guard, not a timing check).
template <typename F>
bool pump_until(F done)
{
    for (int i = 0; i < 6000; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

// The sandbox's temporary folder (ctest sets TMPDIR), else /tmp.
std::filesystem::path test_tmp();

} // namespace qm::ui_testing
