// qm_bench_ui_popups [cycles]: starts the main window (offscreen unless a
// platform is named) and, for the confirmation dialog ("close"), the
// status toast, the file and help menus, About and the theme picker, measures the time from setting the bridge property to the
// end of the next frame, as a ratio to an idle frame (a plain repaint) of the
// same run; then opens and closes each layer `cycles` times (default 500)
// and prints VmRSS after 10 cycles and after all of them.
#include "qm/ui/app_bridge.hpp"
#include "qm/ui/app_window.hpp"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

long vm_rss_kib()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// Runs `change`, then waits for the window's next finished frame; the time in ms.
double frame_after(QQuickWindow& window, const std::function<void()>& change)
{
    QEventLoop loop;
    auto done = QObject::connect(&window, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    change();
    window.update();
    guard.start(2000);
    loop.exec();
    QObject::disconnect(done);
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);  // before any thread starts
    QGuiApplication app(argc, argv);
    const int cycles = argc > 1 ? std::max(10, std::atoi(argv[1])) : 500;

    auto win = qm::ui::AppWindow::create();
    if (!win) {
        std::fprintf(stderr, "create AppWindow: %s\n", win.error().c_str());
        return 1;
    }
    QQuickWindow& window = win->window();
    window.resize(1456, 859);
    if (!win->show()) {
        std::fprintf(stderr, "show window failed\n");
        return 1;
    }
    qm::ui::AppBridge& bridge = win->bridge();
    for (int i = 0; i < 10; ++i)
        frame_after(window, [] {});

    struct Layer {
        const char* name;
        const char* item;
        std::function<void(bool)> set;
    };
    const Layer layers[] = {
        {"dialog", "modal_dialog",
         [&](bool on) { bridge.set_dialog_kind(on ? QStringLiteral("close") : QString()); }},
        {"toast", "toast",
         [&](bool on) { bridge.set_status_text(on ? QStringLiteral("Đã lưu → /tmp/deck.pdfqm") : QString()); }},
        {"file", "file_menu", [&](bool on) { bridge.set_file_menu_open(on); }},
        {"help", "help_menu", [&](bool on) { bridge.set_help_menu_open(on); }},
        {"about", "about_dialog", [&](bool on) { bridge.set_about_open(on); }},
        {"theme", "theme_picker", [&](bool on) { bridge.set_theme_picker_open(on); }},
    };

    std::printf("%-8s %10s %10s %8s %12s %12s %10s\n", "layer", "idle ms", "show ms", "ratio", "RSS@10 KiB",
                "RSS@N KiB", "growth");
    for (const Layer& layer : layers) {
        std::vector<double> idle, shown;
        bool present = true;
        for (int i = 0; i < 30; ++i) {
            idle.push_back(frame_after(window, [] {}));
            shown.push_back(frame_after(window, [&] { layer.set(true); }));
            present = present && win->find_item(QString::fromLatin1(layer.item)) != nullptr;
            frame_after(window, [&] { layer.set(false); });
        }
        long rss_10 = 0;
        for (int i = 1; i <= cycles; ++i) {
            frame_after(window, [&] { layer.set(true); });
            frame_after(window, [&] { layer.set(false); });
            if (i == 10)
                rss_10 = vm_rss_kib();
        }
        const long rss_n = vm_rss_kib();
        const double idle_ms = median(idle);
        const double show_ms = median(shown);
        std::printf("%-8s %10.3f %10.3f %8.2f %12ld %12ld %9.1f%%%s\n", layer.name, idle_ms, show_ms,
                    idle_ms > 0 ? show_ms / idle_ms : 0.0, rss_10, rss_n,
                    rss_10 > 0 ? 100.0 * static_cast<double>(rss_n - rss_10) / static_cast<double>(rss_10) : 0.0,
                    present ? "" : "  (layer missing in its frame!)");
    }
    std::printf("cycles: %d\n", cycles);
    return 0;
}
