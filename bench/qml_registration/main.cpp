// qm_bench_qml_registration: in a fresh process (a process registers once),
// times each QML module's generated registration function and the
// renderer's items, in the order prepare_engine calls them, and their sum
// (goal <= 5 ms), after an empty module that starts Qt's type system; then
// the first engine made, with nothing loaded. Run it several times: a loaded
// machine gives outliers, and the first run after a build pays for cold pages.
#include "qm/renderer/register.hpp"
#include "qm/ui/app_window.hpp"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlEngine>

#include <cstdio>
#include <cstdlib>

#define QM_UI_MODULE(name) extern void qml_register_types_##name();
#include "qm_ui_modules.inc"
#undef QM_UI_MODULE

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);  // before any thread starts
    QGuiApplication app(argc, argv);
    QElapsedTimer all;
    QElapsedTimer one;
    double sum = 0;
    const auto timed = [&](const char* name, void (*call)()) {
        one.start();
        call();
        const double ms = static_cast<double>(one.nsecsElapsed()) / 1e6;
        sum += ms;
        std::printf("%-24s %8.3f ms\n", name, ms);
    };
    // Qt's own start of the QML type system, paid by the first registration
    // of any program: timed apart, with an empty module.
    one.start();
    qmlRegisterModule("QmBench.Floor", 1, 0);
    std::printf("%-24s %8.3f ms (Qt's floor, not counted)\n", "first registration", static_cast<double>(one.nsecsElapsed()) / 1e6);
    all.start();
#define QM_UI_MODULE(name) timed(#name, &qml_register_types_##name);
#include "qm_ui_modules.inc"
#undef QM_UI_MODULE
    timed("Quillmere_Renderer", &qm::renderer::register_qml_types);
    const double total = static_cast<double>(all.nsecsElapsed()) / 1e6;
    std::printf("all modules              %8.3f ms (sum %.3f; goal <= 5) %s\n", total, sum,
                total <= 5 ? "ok" : "MISSED");

    // What the first window pays besides: an engine.
    one.start();
    QQmlEngine engine;
    const double engine_ms = static_cast<double>(one.nsecsElapsed()) / 1e6;
    std::printf("first QQmlEngine         %8.3f ms\n", engine_ms);
    return 0;
}
