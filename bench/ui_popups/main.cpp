// qm_bench_ui_popups [cycles]: starts the main window (offscreen unless a
// platform is named) and, for the confirmation dialog ("close"), the
// status toast, the file and help menus, About, the theme picker, the three
// panels of a selected placed page (floating bar, toolbar, inspector), the
// slide menu and a "Remove PDF" list of 200 sources, measures the time from
// setting the bridge property (the selection) to the end of the next frame,
// as a ratio to an idle frame of the same run in which the whole window is
// repainted; then opens and closes each layer `cycles` times (default 500)
// and prints VmRSS after 10 cycles and after all of them. Two floors of the
// toolkit come first, shown the same way: a bare Rectangle with one Text
// ("item") and a Qt Quick Controls Popup with one Text ("popup"), each made
// by a Loader in the window as a layer is.
#include "qm/bench/ui_frames.hpp"
#include "qm/ui/app_bridge.hpp"
#include "qm/ui/app_window.hpp"
#include "qm/ui/frame_drag_state.hpp"
#include "qm/ui/row_model.hpp"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QQmlComponent>
#include <QQmlEngine>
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
    // takes the toolbar when the room right of the canvas is between the
    // toolbar's width + 24 and 244, the inspector from 244 on. The window is
    // sized for a panel before its cycles; the selected page's view
    // publishes its frame (empty here: the rows have no geometry) when the
    // selection changes, so the frame is written after the selection.
    qm::ui::FrameDragState& frame = win->frame_drag();
    bridge.set_tool(QStringLiteral("select"));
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
        set_frame(0, 0, root("slide_view_width"), root("slide_view_height"));
    };
    // Widens or narrows the window until the room right of the canvas is
    // within a pixel above `target` (the canvas is centred: half of each
    // pixel added goes to the room).
    const auto room_right = [&](double target) {
        for (int turn = 0; turn < 6; ++turn) {
            const double room = window.width() - root("canvas_left") - root("canvas_width");
            if (room >= target && room < target + 1)
                break;
            window.resize(window.width() + int(2 * (target - room)), 859);
            for (int i = 0; i < 3; ++i)
                frame_after(window, [] {});
        }
    };
    const std::function<void()> base_window = [&] {
        window.resize(1456, 859);
        for (int i = 0; i < 3; ++i)
            frame_after(window, [] {});
    };
    const auto select = [&](bool on, const std::function<void()>& place) {
        bridge.set_selected_page(on ? 1 : -1);
        if (on)
            place();
    };
    QList<QVariantMap> sources;
    for (int i = 0; i < 200; ++i)
        sources.append({{QStringLiteral("value"), QStringLiteral("/home/user/talks/part-%1.pdf").arg(i)}});
    bridge.source_rows()->set_rows(sources);

    // The toolkit's floors: what any conditional child costs to appear.
    QQmlComponent floor_component(&win->engine());
    floor_component.setData(R"(
import QtQuick
import QtQuick.Controls
Item {
    anchors.fill: parent
    z: 1000
    property bool item_on: false
    property bool popup_on: false
    Loader {
        active: parent.item_on
        sourceComponent: Rectangle {
            objectName: "floor_item"
            x: 400; y: 200; width: 360; height: 160; radius: 12; color: "white"; border.color: "#cbd2dd"
            Text { anchors.centerIn: parent; text: "Lưu thay đổi?"; font.pixelSize: 18 }
        }
    }
    Loader {
        active: parent.popup_on
        sourceComponent: Popup {
            objectName: "floor_popup"
            x: 400; y: 200; width: 360; height: 160; visible: true; modal: true
            Text { anchors.centerIn: parent; text: "Lưu thay đổi?"; font.pixelSize: 18 }
        }
    }
})",
                            QUrl(QStringLiteral("qrc:/bench/floor.qml")));
    auto* floors = qobject_cast<QQuickItem*>(floor_component.create());
    if (!floors) {
        std::fprintf(stderr, "floor: %s\n", qPrintable(floor_component.errorString()));
        return 1;
    }
    floors->setParentItem(window.contentItem());
    const auto floor_found = [&](const char* name) {
        return floors->findChild<QObject*>(QString::fromLatin1(name)) != nullptr;
    };

    struct Layer {
        const char* name;
        const char* item;
        std::function<void(bool)> set;
        std::function<void()> prepare = [] {};
        std::function<bool()> present = {};
    };
    const Layer layers[] = {
        {"floor:item", "floor_item", [&](bool on) { floors->setProperty("item_on", on); }, base_window,
         [&] { return floor_found("floor_item"); }},
        {"floor:popup", "floor_popup", [&](bool on) { floors->setProperty("popup_on", on); }, base_window,
         [&] { return floor_found("floor_popup"); }},
        {"dialog", "modal_dialog",
         [&](bool on) { bridge.set_dialog_kind(on ? QStringLiteral("close") : QString()); }},
        {"toast", "toast",
         [&](bool on) { bridge.set_status_text(on ? QStringLiteral("Đã lưu → /tmp/deck.pdfqm") : QString()); }},
        {"file", "file_menu", [&](bool on) { bridge.set_file_menu_open(on); }},
        {"help", "help_menu", [&](bool on) { bridge.set_help_menu_open(on); }},
        {"about", "about_dialog", [&](bool on) { bridge.set_about_open(on); }},
        {"theme", "theme_picker", [&](bool on) { bridge.set_theme_picker_open(on); }},
        {"bar", "placed_page_action_bar", [&](bool on) { select(on, frame_small); }, base_window},
        {"toolbar", "placed_page_toolbar", [&](bool on) { select(on, frame_filling); },
         [&] { room_right(24 + root("page_toolbar_width") + 20); }},
        {"inspect", "selection_inspector", [&](bool on) { select(on, frame_filling); }, [&] { room_right(300); }},
        {"slidemenu", "slide_menu_host", [&](bool on) { bridge.set_slide_menu_index(on ? 0 : -1); }, base_window},
        {"sources", "source_list_host", [&](bool on) { bridge.set_source_list_open(on); }},
    };

    std::printf("%-11s %10s %10s %8s %12s %12s %10s\n", "layer", "idle ms", "show ms", "ratio", "RSS@10 KiB",
                "RSS@N KiB", "growth");
    for (const Layer& layer : layers) {
        layer.prepare();
        std::vector<double> idle, shown;
        bool present = true;
        for (int i = 0; i < 30; ++i) {
            idle.push_back(frame_after(window, [&] { qm::bench::repaint_all(window); }));
            shown.push_back(frame_after(window, [&] { layer.set(true); }));
            present = present && (layer.present ? layer.present()
                                                : win->find_item(QString::fromLatin1(layer.item)) != nullptr);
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
        std::printf("%-11s %10.3f %10.3f %8.2f %12ld %12ld %9.1f%%%s\n", layer.name, idle_ms, show_ms,
                    idle_ms > 0 ? show_ms / idle_ms : 0.0, rss_10, rss_n,
                    rss_10 > 0 ? 100.0 * static_cast<double>(rss_n - rss_10) / static_cast<double>(rss_10) : 0.0,
                    present ? "" : "  (layer missing in its frame!)");
    }
    std::printf("cycles: %d\n", cycles);
    return 0;
}
