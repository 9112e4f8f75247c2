#pragma once
// One offscreen application per test process and the real main window.
#include "qm/ui/app_window.hpp"

#include <QCoreApplication>
#include <QGuiApplication>

#include <chrono>
#include <thread>

namespace qm::diag::test {

QGuiApplication& app();
// Made on first use, shown, and taken down after the last case.
const ui::AppWindow& window();

// Runs the event loop until `done` holds; false after a generous bound (a hang guard, not a timing check).
template <typename F>
bool pump_until(F done)
{
    for (int i = 0; i < 6000; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

} // namespace qm::diag::test
