/*
 * Filters one window's events before the UI sees them. The hook records input times and the held
 * button in the shared editor state and tracks the pointer in physical pixels. When a left button
 * event disagrees with the tracked position, it swallows the event and sends a move and a button
 * event in its place; right buttons get through only in a strip at the bottom. A dropped file is
 * checked, stored as the path to open and announced through the bridge. Coming back from minimised
 * or unexposed schedules a short repaint pulse.
 */
#include "qm/app/event_hook.hpp"

#include "qm/diag/perf.hpp"
#include "qm/i18n/tr.hpp"
#include "qm/shell/editor_state.hpp"
#include "qm/ui/app_bridge.hpp"
#include "qm/ui/app_window.hpp"
#include "qm/ui/ui_globals.hpp"

#include <QCoreApplication>
#include <QDebug>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QThread>
#include <QTimer>
#include <QWindowStateChangeEvent>

#include <cmath>
#include <cstdio>
#include <fmt/format.h>
#include <limits>

namespace qm::app {

using steady = std::chrono::steady_clock;

void set_path_to_open(const std::filesystem::path& path) { shell::editor_state().path_to_open = path; }

// Judges by the name alone, folding only ASCII letters: "A.PDF" passes, while a file named just
// ".pdf" has no extension and is refused.
bool droppable_file(const std::filesystem::path& path)
{
    std::string ext = path.extension().string();
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return ext == ".pdf" || ext == ".pdfqm";
}

// The limit itself still counts as too soon, and the cast drops fractions of a millisecond, so a
// gap less than 1 ms over the limit is refused too.
bool drop_debounced(std::optional<steady::time_point> last, steady::time_point now)
{
    if (!last)
        return false;
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - *last);
    return elapsed <= drop_debounce;
}

// Cuts to at most max bytes of UTF-8. For "aé" (61 C3 A9) and max 2, byte 2 is a continuation, so
// end steps back to 1 and only "a" is left. The result is a view into text, which must stay alive.
std::string_view cut_at_char_boundary(std::string_view text, std::size_t max)
{
    if (text.size() <= max)
        return text;
    std::size_t end = max;
    // Step back over continuation bytes so no character is cut in half.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

// tx and ty are the tracked position, rx and ry the event's own; an unknown tracked position
// prints as nan.
std::string compensation_line(bool press, double tx, double ty, double rx, double ry)
{
    return fmt::format("[input] {} bù vị trí: qt({:.0f},{:.0f}) → thật({:.0f},{:.0f})", press ? "press" : "release", tx,
                       ty, rx, ry);
}

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

ui::AppBridge* bridge_of(QQuickWindow* window)
{
    if (!window)
        return nullptr;
    QQmlEngine* engine = qmlEngine(window);
    ui::UiGlobals* globals = engine ? ui::UiGlobals::find(*engine) : nullptr;
    return globals ? &globals->bridge() : nullptr;
}

std::string describe(QEvent* event)
{
    QString text;
    QDebug(&text).nospace() << event;
    return text.toStdString();
}

// A child of the window it watches, so it is destroyed along with it. The filter returns true to
// swallow an event and false to let it go on.
class WindowEventHook : public QObject {
public:
    WindowEventHook(QQuickWindow* window, WindowHookOptions options)
        : QObject(window), window_(window), ui_thread_(QThread::currentThread()), options_(std::move(options))
    {
        if (!options_.clock)
            options_.clock = &platform::steady_clock();
        setObjectName(QStringLiteral("window_event_hook"));
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // sendEvent runs the filters before it returns, so without this flag a right button event
        // sent from here would come back and be sent again without end.
        if (watched != window_ || sending_)
            return false;  // events this hook sends pass through unchanged
        trace(event);
        auto& cells = shell::editor_state();
        const auto now = options_.clock->now();
        switch (event->type()) {
        case QEvent::Resize: {
            const auto* e = static_cast<QResizeEvent*>(event);
            // Resize and state change share minimised_, so whichever reports the return first
            // clears it and the other adds no second pulse.
            if (e->size().width() == 0 || e->size().height() == 0)
                minimised_ = true;
            else
                restored(minimised_);
            return false;
        }
        case QEvent::WindowStateChange:
            if (window_->windowStates() & Qt::WindowMinimized)
                minimised_ = true;
            else
                restored(minimised_);
            return false;
        case QEvent::Expose:
            if (!window_->isExposed())
                occluded_ = true;
            else
                restored(occluded_);
            return false;
        case QEvent::FocusOut:
            // The release may go to another window once focus is lost, which would leave the flag
            // set.
            cells.mouse_button_held = false;
            return false;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Wheel:
            cells.last_input_instant = now;
            return false;
        case QEvent::MouseMove: {
            cells.last_input_instant = now;
            const auto* e = static_cast<QMouseEvent*>(event);
            const double dpr = window_->devicePixelRatio();
            // Qt gives logical positions: x = 100 at a ratio of 1.5 is stored as 150.
            last_x_ = e->position().x() * dpr;
            last_y_ = e->position().y() * dpr;
            return false;
        }
        case QEvent::Leave:
            // NaN marks the position as unknown, so the next left press or release inside the
            // window is compensated.
            last_x_ = last_y_ = nan;
            return false;
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* e = static_cast<QDropEvent*>(event);
            if (!e->mimeData() || !e->mimeData()->hasUrls())
                return false;
            e->acceptProposedAction();
            return true;
        }
        case QEvent::Drop:
            dropped(static_cast<QDropEvent*>(event), now);
            return false;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick: {
            cells.last_input_instant = now;
            auto* e = static_cast<QMouseEvent*>(event);
            cells.mouse_button_held = event->type() != QEvent::MouseButtonRelease;
            // A left double click passes untouched; only presses and releases are compared with
            // the tracked position.
            if (e->button() == Qt::LeftButton)
                return event->type() == QEvent::MouseButtonDblClick ? false : left_button(e);
            if (e->button() == Qt::RightButton)
                return right_button(e);
            return true;  // other buttons never reach the UI
        }
        default:
            return false;
        }
    }

private:
    bool alive() const { return QThread::currentThread() == ui_thread_ && window_; }

    void write(const std::string& line) const
    {
        if (options_.line) {
            options_.line(line);
            return;
        }
        const std::string out = line + "\n";
        std::fwrite(out.data(), 1, out.size(), stderr);
    }

    // The event is turned into text only while one of the two traces is on. The first event 1500
    // ms or more after pres_diag_instant resets it, which ends that trace.
    void trace(QEvent* event)
    {
        auto& cells = shell::editor_state();
        if (cells.pres_diag_instant) {
            const auto since = options_.clock->now() - *cells.pres_diag_instant;
            if (since < std::chrono::milliseconds(1500)) {
                const double ms = std::chrono::duration<double, std::milli>(since).count();
                write(fmt::format("[ev] +{:.1f}ms {}", ms, cut_at_char_boundary(describe(event), 48)));
            } else {
                cells.pres_diag_instant.reset();
            }
        }
        if (diag::pointer_trace().armed())
            diag::pointer_trace_note(cut_at_char_boundary(describe(event), 22));
    }

    // Pulses only when the flag goes from set to clear, so ordinary resizes and exposes schedule
    // nothing.
    void restored(bool& flag)
    {
        if (!flag)
            return;
        flag = false;
        schedule_restore_pulse(ui_thread_, window_);
    }

    void send(QEvent::Type type, QPointF pos, Qt::MouseButton button)
    {
        // Qt's buttons value is the state after the event: a press includes its own button, a
        // release does not.
        Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton;
        QMouseEvent event(type, pos, pos, window_->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : button,
                          held, Qt::NoModifier);
        sending_ = true;
        QCoreApplication::sendEvent(window_, &event);
        sending_ = false;
    }

    // Returns true when it has replaced the event. At a ratio of 1.5, a press at (100, 40) is
    // really at (150, 60): a tracked (150.5, 60) is within one pixel and the press passes as it
    // is, while a tracked (120, 60) is 30 off, so the line is written and a move and a press are
    // sent instead.
    bool left_button(QMouseEvent* e)
    {
        // The event's own position is where the button really went; the tracked
        // one is what the UI last saw of the pointer.
        const double dpr = window_->devicePixelRatio();
        const double rx = e->position().x() * dpr, ry = e->position().y() * dpr;
        const bool known = std::isfinite(last_x_) && std::isfinite(last_y_);
        const bool differ = !known || std::abs(last_x_ - rx) > 1 || std::abs(last_y_ - ry) > 1;
        // input_fix_test forces the replacement even when the positions agree; no line is written
        // then.
        if (!(differ || options_.input_fix_test) || !std::isfinite(rx))
            return false;
        const double width = window_->width() * dpr, height = window_->height() * dpr;
        // A position outside the window, such as a release after dragging out, is left to the
        // toolkit.
        if (!(rx >= 0 && rx < width && ry >= 0 && ry < height))
            return false;
        const bool press = e->type() == QEvent::MouseButtonPress;
        if (differ)
            write(compensation_line(press, last_x_, last_y_, rx, ry));
        // Set by hand, because the move sent below skips the tracking while sending_ is on.
        last_x_ = rx;
        last_y_ = ry;
        const QPointF pos(rx / dpr, ry / dpr);
        // The move goes first, so the UI has the pointer in the right place when the button
        // arrives.
        send(QEvent::MouseMove, pos, Qt::NoButton);
        send(e->type(), pos, Qt::LeftButton);
        return true;
    }

    // Swallows every right button event. Those in the bottom strip are sent again at the tracked
    // position, not the event's own; the strip is measured in logical pixels.
    bool right_button(QMouseEvent* e)
    {
        if (!alive() || !std::isfinite(last_x_) || !std::isfinite(last_y_))
            return true;
        const double dpr = window_->devicePixelRatio();
        const QPointF pos(last_x_ / dpr, last_y_ / dpr);
        if (pos.y() >= window_->height() - right_strip_height) {
            send(QEvent::MouseMove, pos, Qt::NoButton);
            // A double click is passed on as a plain press.
            send(e->type() == QEvent::MouseButtonRelease ? QEvent::MouseButtonRelease : QEvent::MouseButtonPress, pos,
                 Qt::RightButton);
        }
        return true;
    }

    void dropped(QDropEvent* e, steady::time_point now)
    {
        if (drop_debounced(last_drop_, now) || !alive())
            return;
        const auto urls = e->mimeData() ? e->mimeData()->urls() : QList<QUrl>();
        if (urls.isEmpty())
            return;
        ui::AppBridge* bridge = bridge_of(window_);
        if (!bridge)
            return;
        // Set before the file type is checked, so a refused file starts the debounce too; a
        // debounced drop does not extend it.
        last_drop_ = now;
        // Only the first of several dropped files counts.
        const QUrl& url = urls.front();
        const std::filesystem::path path = url.toLocalFile().toStdString();
        if (!url.isLocalFile() || !droppable_file(path)) {
            bridge->set_status_text(QString::fromStdString(i18n::tr("Chỉ mở được tệp .pdf hoặc .pdfqm")));
            bridge->set_status_age_ticks(0);  // a fresh message gets its full time on screen
            return;
        }
        // While presenting, or with a question or the about box open, the drop is ignored without
        // a message and path_to_open keeps its value.
        if (bridge->presenting() || !bridge->dialog_kind().isEmpty() || bridge->about_open())
            return;
        // The signal carries no path, so the cell must be filled before it is emitted.
        set_path_to_open(path);
        Q_EMIT bridge->request_open();
    }

    QPointer<QQuickWindow> window_;
    QThread* ui_thread_;
    WindowHookOptions options_;
    std::optional<steady::time_point> last_drop_;
    double last_x_ = nan, last_y_ = nan;  // physical pixels of the window
    bool minimised_ = false;
    bool occluded_ = false;
    bool sending_ = false;
};

} // namespace

// Installing again replaces the earlier hook. Two at once would disturb each other, since sending_
// belongs to one hook and the other would treat its sent events as real input. The window owns the
// returned object.
QObject* install_window_event_hook(const ui::AppWindow& app_window, WindowHookOptions options)
{
    QQuickWindow* window = &app_window.window();
    if (auto* old = window->findChild<QObject*>(QStringLiteral("window_event_hook"), Qt::FindDirectChildrenOnly)) {
        window->removeEventFilter(old);
        delete old;
    }
    auto* hook = new WindowEventHook(window, std::move(options));
    window->installEventFilter(hook);
    return hook;
}

// Raises the pulse 30 ms from now and lowers it 60 ms later, at about 90 ms. The window is the
// timers' context, so neither fires once it is gone, and the bridge is looked up afresh each time.
void schedule_restore_pulse(QThread* ui_thread, QPointer<QQuickWindow> window)
{
    if (!window)
        return;
    QTimer::singleShot(30, window, [ui_thread, window] {
        ui::AppBridge* bridge = QThread::currentThread() == ui_thread ? bridge_of(window) : nullptr;
        if (!bridge)
            return;
        bridge->set_repaint_pulse(true);
        QTimer::singleShot(60, window, [window] {
            if (ui::AppBridge* b = bridge_of(window))
                b->set_repaint_pulse(false);
        });
    });
}

} // namespace qm::app
