// qm_bench_ui_popups [cycles]: starts the main window (offscreen unless a
// platform is named) and, for the confirmation dialog ("close"), the
// status toast, the file and help menus, About, the theme picker, the three
// panels of a selected placed page (floating bar, toolbar, inspector), the
// slide menu and a "Remove PDF" list of 200 sources, measures the time from
// setting the bridge property (the selection) to the
// end of the next frame, as a ratio to an idle frame (a plain repaint) of the
// same run; then opens and closes each layer `cycles` times (default 500)
// and prints VmRSS after 10 cycles and after all of them.
#include "qm/ui/app_bridge.hpp"
#include "qm/ui/app_window.hpp"
#include "qm/ui/frame_drag_state.hpp"
#include "qm/ui/row_model.hpp"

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

    // The placed-page panels: one page selected, its frame small in the
    // canvas's middle (the floating bar) or filling it; a filling frame
    // takes the inspector in a wide window and the toolbar when the room
    // right of the canvas is between the toolbar's width + 24 and 244.
    qm::ui::FrameDragState& frame = win->frame_drag();
    bridge.page_rows_a()->set_rows({QVariantMap{{QStringLiteral("id"), 1}}, QVariantMap{{QStringLiteral("id"), 2}}});
    const auto root = [&](const char* name) { return window.property(name).toDouble(); };
    const auto set_frame = [&](double x, double y, double w, double h) {
        frame.set_frame_x(x);
        frame.set_frame_y(y);
        frame.set_frame_width(w);
        frame.set_frame_height(h);
    };
    const std::function<void()> frame_small = [&] {
        set_frame(root("slide_view_width") / 3, root("slide_view_height") / 3, 120, 90);
    };
    const std::function<void()> frame_filling = [&] {
        window.resize(1456, 859);
        QCoreApplication::processEvents();
        set_frame(0, 0, root("slide_view_width"), root("slide_view_height"));
    };
    const std::function<void()> frame_filling_narrow = [&] {
        const double target = 24 + root("page_toolbar_width") + 20;
        for (int turn = 0; turn < 6; ++turn) {
            const double room = window.width() - root("canvas_left") - root("canvas_width");
            if (room >= target && room < target + 1)
                break;
            window.resize(window.width() + int(2 * (target - room)), 859);
            QCoreApplication::processEvents();
        }
        set_frame(0, 0, root("slide_view_width"), root("slide_view_height"));
    };
    const auto select = [&](bool on, const std::function<void()>& place) {
        if (on)
            place();
        bridge.set_selected_page(on ? 1 : -1);
    };
    QList<QVariantMap> sources;
    for (int i = 0; i < 200; ++i)
        sources.append({{QStringLiteral("value"), QStringLiteral("/home/user/talks/part-%1.pdf").arg(i)}});
    bridge.source_rows()->set_rows(sources);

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
        {"bar", "placed_page_action_bar", [&](bool on) { select(on, frame_small); }},
        {"toolbar", "placed_page_toolbar", [&](bool on) { select(on, frame_filling_narrow); }},
        {"inspect", "selection_inspector", [&](bool on) { select(on, frame_filling); }},
        {"slidemenu", "slide_menu_host", [&](bool on) { bridge.set_slide_menu_index(on ? 0 : -1); }},
        {"sources", "source_list_host", [&](bool on) { bridge.set_source_list_open(on); }},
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
