#pragma once
// Shared set-up of the UI tests: one QGuiApplication per test process
// (offscreen), made on first use.

#include <QGuiApplication>

namespace qm::ui::test {

inline QGuiApplication& app()
{
    static int argc = 1;
    static char name[] = "ui_tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* instance = new QGuiApplication(argc, argv);
    return *instance;
}

} // namespace qm::ui::test
