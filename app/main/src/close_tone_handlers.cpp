// The tone preview and the main window's close request.
#include "qm/app/handlers.hpp"

#include "qm/shell/handler_timer.hpp"
#include "qm/ui/app_bridge.hpp"
#include "qm/ui/app_window.hpp"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QPointer>
#include <QQuickWindow>
#include <QThread>

#include <string>

namespace qm::app {

namespace {

// Turns the window system's close into the dialog-action handler's question.
class CloseRequestFilter : public QObject {
public:
    CloseRequestFilter(QQuickWindow* window, qm::ui::AppBridge* bridge)
        : QObject(window), window_(window), bridge_(bridge), thread_(QThread::currentThread())
    {
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The toolkit's quit closes every window the way the window system
        // does; once it was asked for, closes go through.
        if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit)
            quitting_ = true;
        if (watched != window_ || event->type() != QEvent::Close)
            return false;
        const bool alive = QThread::currentThread() == thread_ && window_ && bridge_;
        if (!refuse_close(event->spontaneous() && !quitting_, alive, alive && bridge_->has_dialog_action_handler()))
            return false;
        event->ignore();
        Q_EMIT bridge_->dialog_action(QStringLiteral("close-request"));
        return true;
    }

private:
    QPointer<QQuickWindow> window_;
    QPointer<qm::ui::AppBridge> bridge_;
    QThread* thread_;
    bool quitting_ = false;
};

} // namespace

bool refuse_close(bool spontaneous, bool on_ui_thread_with_window, bool has_dialog_handler)
{
    // Only the window system's close (its button, a shortcut) asks; the
    // program's own quit closes its windows without a question.
    return spontaneous && on_ui_thread_with_window && has_dialog_handler;
}

QObject* wire_close_request(const qm::ui::AppWindow& window)
{
    auto* filter = new CloseRequestFilter(&window.window(), &window.bridge());
    window.window().installEventFilter(filter);
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(filter);
    return filter;
}

void wire_tone_hint(const qm::ui::AppWindow& window, std::function<void(int)> preview,
                    std::chrono::steady_clock::time_point reference, const qm::platform::Clock& clock,
                    std::function<void(const std::string&)> sink)
{
    QPointer<QQuickWindow> weak(&window.window());
    QThread* thread = QThread::currentThread();
    window.on_tone_hint([weak, thread, preview = std::move(preview), reference, &clock, sink](int preset) {
        qm::shell::HandlerTimer timer("tone_hint " + std::to_string(preset), reference, clock, sink);
        if (QThread::currentThread() == thread && weak && preview)
            preview(preset);
    });
}

} // namespace qm::app
