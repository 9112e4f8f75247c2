#pragma once
// Shared set-up of the UI tests: one QGuiApplication per test process, made
// on first use, on the offscreen platform unless the environment names one.

#include <QGuiApplication>
#include <cstdlib>

namespace qm::ui::test {

inline QGuiApplication& app()
{
    static int argc = 1;
    static char name[] = "ui_tests";
    static char platform_flag[] = "-platform";
    static char offscreen[] = "offscreen";
    static char* argv[] = {name, nullptr, nullptr, nullptr};
    static QGuiApplication* instance = [] {
        if (!std::getenv("QT_QPA_PLATFORM")) {
            argv[1] = platform_flag;
            argv[2] = offscreen;
            argc = 3;
        }
        return new QGuiApplication(argc, argv);
    }();
    return *instance;
}

} // namespace qm::ui::test
