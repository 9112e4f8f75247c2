#include "qm/shell/window_placement.hpp"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include "qm/shell/placement.hpp"

namespace qm::shell {
namespace {

bool compositor_places_windows()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

std::optional<Rect> primary_work_area()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return std::nullopt;
    QRect r = screen->availableGeometry();
    if (!r.isValid())
        return std::nullopt;
    return Rect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

} // namespace

void place_main_window(QWindow* window, bool park_offscreen, const LogLine& log)
{
    if (!window)
        return;
    // The window opens at the size the layout is designed for; the markup's
    // preferred size is only what it asks of a window system that chooses.
    window->resize(design_width, design_height);
    if (park_offscreen) {
        window->setPosition(offscreen_pos, offscreen_pos);
        return;
    }
    if (compositor_places_windows()) {
        if (log)
            log("[win] Wayland: the compositor places the window");
        return;
    }
    auto work = primary_work_area();
    if (!work)
        return;
    // Qt positions windows in device-independent pixels and scales them itself,
    // so the design size is used as it is (96 dots per inch).
    Size estimate = estimated_size(96.0);
    Point pos = centred_position(*work, estimate.width, estimate.height);
    window->setPosition(pos.x, pos.y);
    if (log)
        log(placement_line(estimate, pos));
}

void start_window_placement_timer(QWindow* window, bool park_offscreen, const LogLine& log)
{
    if (!window || park_offscreen || compositor_places_windows())
        return;
    QPointer<QWindow> weak(window);
    QThread* ui_thread = QThread::currentThread();
    QTimer::singleShot(0, window, [weak, ui_thread, log] {
        if (QThread::currentThread() != ui_thread || !weak)
            return;
        QRect frame = weak->frameGeometry();
        auto work = primary_work_area();
        if (!work)
            return;
        Point from{frame.x(), frame.y()};
        Size real{frame.width(), frame.height()};
        if (auto to = corrected_position(*work, from, real)) {
            weak->setFramePosition(QPoint(to->x, to->y));
            if (log)
                log(correction_line(real, from, *to));
        }
    });
}

} // namespace qm::shell
