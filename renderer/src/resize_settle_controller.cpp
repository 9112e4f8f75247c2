/*
 * Feeds a window's size changes, swapped frames and timer expiries, each with the current time, to
 * a state machine and carries out the actions it returns. They all leave through apply(), as
 * signals about the snapshot and the settled size, a timer start or a line of text. A new window
 * or configuration replaces the machine and drops its state. The first swapped frame replaces it
 * once more, because the back end is looked up only then.
 */
#include "qm/renderer/resize_settle_controller.hpp"

#include "qm/platform/clock.hpp"

#include <QSGRendererInterface>

#include <cstdio>

namespace qm::renderer {

ResizeSettleController::ResizeSettleController(QObject* parent) : QObject(parent)
{
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &ResizeSettleController::fire_timer);
    // The size and period getters read the machine unchecked, so one must exist from construction
    // on.
    restart_machine();
}

ResizeSettleController::~ResizeSettleController() = default;

std::chrono::steady_clock::time_point ResizeSettleController::now() const
{
    // The clock is borrowed, not owned: one given to configure() must outlive its use here.
    return (clock_ ? *clock_ : platform::steady_clock()).now();
}

qreal ResizeSettleController::settled_width() const { return machine_->settled().width; }
qreal ResizeSettleController::settled_height() const { return machine_->settled().height; }
uint64_t ResizeSettleController::active_period_ms() const { return machine_->period_ms(); }

void ResizeSettleController::set_window(QQuickWindow* window)
{
    if (window == window_)
        return;
    disconnect(size_w_);
    disconnect(size_h_);
    disconnect(frame_);
    window_ = window;
    // The next window may draw with another back end, so its first frame has to find out again.
    back_end_known_ = false;
    if (window_) {
        size_w_ = connect(window_, &QWindow::widthChanged, this, &ResizeSettleController::on_size);
        size_h_ = connect(window_, &QWindow::heightChanged, this, &ResizeSettleController::on_size);
    }
    restart_machine();
    emit window_changed();
}

void ResizeSettleController::configure(uint64_t period_ms, const platform::Clock* clock, bool any_back_end)
{
    period_ms_ = period_ms;
    clock_ = clock;
    any_back_end_ = any_back_end;
    restart_machine();
}

void ResizeSettleController::restart_machine()
{
    // Only OpenGL windows settle: Vulkan and software frames cost no swap-bound double render.
    bool settles = true;
    // Until a frame has been swapped, the window counts as one that settles, which keeps the frame
    // signal connected so that on_frame() can look. With a period of 200 on Vulkan and
    // any_back_end_ off, the first machine gets 200 and the one after the first frame gets 0.
    if (window_ && back_end_known_ && !any_back_end_) {
        const QSGRendererInterface* ri = window_->rendererInterface();
        settles = ri && ri->graphicsApi() == QSGRendererInterface::OpenGL;
    }
    const SettleSize size = window_ ? SettleSize{window_->width(), window_->height()} : SettleSize{};
    const bool had_picture = snapshot_shown_;
    machine_ = std::make_unique<ResizeSettle>(settles ? period_ms_ : 0, size);
    // Only a machine that settles needs the frames: an inert one (no period,
    // or a back end that does not settle) costs the window nothing per frame.
    if (window_ && machine_->period_ms() > 0) {
        // Emitted on the render thread by the threaded loop: queued to this object's thread there.
        if (!frame_)
            frame_ = connect(window_, &QQuickWindow::frameSwapped, this, &ResizeSettleController::on_frame);
    } else {
        disconnect(frame_);
    }
    timer_.stop();
    // Cleared before the signals go out, so that a handler reading the flag or the settled size
    // sees the new state.
    snapshot_shown_ = false;
    if (had_picture)
        emit snapshot_shown_changed();
    emit settled_changed();
}

void ResizeSettleController::on_size()
{
    if (!window_)
        return;
    // A resize that changes both width and height arrives here twice, once per signal.
    apply(machine_->on_resize(now(), window_->width(), window_->height()));
}

void ResizeSettleController::on_frame()
{
    if (!window_)
        return;
    if (!back_end_known_) {
        back_end_known_ = true;
        restart_machine();
    }
    // After a restart this goes to the new machine, so the first frame is not lost to it.
    apply(machine_->on_frame_swapped(now()));
}

void ResizeSettleController::fire_timer()
{
    timer_.stop();
    apply(machine_->on_timer(now()));
}

void ResizeSettleController::apply(const SettleActions& act)
{
    if (act.take_snapshot) {
        // Requested before the flag is set and before any new layout is announced: a directly
        // connected handler still finds the old picture.
        emit snapshot_requested();
        snapshot_shown_ = true;
        emit snapshot_shown_changed();
    }
    if (act.lay_out)
        emit settled_changed();
    if (act.hide_snapshot && snapshot_shown_) {
        snapshot_shown_ = false;
        emit snapshot_shown_changed();
    }
    if (act.arm_timer)
        timer_.start(*act.arm_timer);
    if (act.line) {
        if (line_out_) {
            line_out_(*act.line);
        } else {
            const std::string text = *act.line + "\n";
            std::fwrite(text.data(), 1, text.size(), stderr);
        }
    }
}

} // namespace qm::renderer
