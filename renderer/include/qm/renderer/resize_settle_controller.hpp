#pragma once
// ResizeSettleController: drives the resize-settle machine (resize_settle.hpp)
// for one window. The markup lays its content out at settled_width ×
// settled_height and shows a frozen picture of it, stretched to the window,
// while snapshot_shown holds; the controller follows the window's size and
// frames, and a restartable single-shot timer ends the settle.
//
//   ResizeSettleController { id: settle; objectName: "resize_settle"; window: root
//       onSnapshot_requested: picture.scheduleUpdate() }
//
// Program code sets the period (QM_RESIZE_MS) and may give a clock; until
// then, and on any window that does not draw with OpenGL, it is inert and
// follows none of the window's frames.
#include "qm/renderer/resize_settle.hpp"

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <string>

namespace qm::platform {
struct Clock;
}

namespace qm::renderer {

class ResizeSettleController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickWindow* window READ window WRITE set_window NOTIFY window_changed)
    Q_PROPERTY(qreal settled_width READ settled_width NOTIFY settled_changed)
    Q_PROPERTY(qreal settled_height READ settled_height NOTIFY settled_changed)
    Q_PROPERTY(bool snapshot_shown READ snapshot_shown NOTIFY snapshot_shown_changed)

public:
    explicit ResizeSettleController(QObject* parent = nullptr);
    ~ResizeSettleController() override;

    QQuickWindow* window() const { return window_; }
    void set_window(QQuickWindow* window);
    qreal settled_width() const;
    qreal settled_height() const;
    bool snapshot_shown() const { return snapshot_shown_; }

    // The settle period in ms (0 off) and the clock its times come from (the
    // real one when null; it must outlive the controller). `any_back_end`
    // lets tests settle a software window.
    void configure(uint64_t period_ms, const platform::Clock* clock = nullptr, bool any_back_end = false);
    // Where "[resize-settle] ms=N" goes (standard error by default).
    void set_line_out(std::function<void(const std::string&)> out) { line_out_ = std::move(out); }

    // The period the machine runs with now (0 while inert).
    uint64_t active_period_ms() const;
    // The period given to configure (the one an OpenGL window runs with).
    uint64_t configured_period_ms() const { return period_ms_; }
    // The timer as the window arms it; tests fire it after moving their clock.
    const QTimer& timer() const { return timer_; }
    void fire_timer();

Q_SIGNALS:
    void window_changed();
    void settled_changed();
    void snapshot_shown_changed();
    // The markup freezes its picture now (ShaderEffectSource::scheduleUpdate).
    void snapshot_requested();

private:
    void restart_machine();
    void on_size();
    void on_frame();
    void apply(const SettleActions& act);
    std::chrono::steady_clock::time_point now() const;

    QPointer<QQuickWindow> window_;
    std::unique_ptr<ResizeSettle> machine_;
    uint64_t period_ms_ = 0;
    const platform::Clock* clock_ = nullptr;
    bool any_back_end_ = false;
    bool back_end_known_ = false;
    bool snapshot_shown_ = false;
    QTimer timer_;
    std::function<void(const std::string&)> line_out_;
    QMetaObject::Connection size_w_, size_h_, frame_;
};

} // namespace qm::renderer
