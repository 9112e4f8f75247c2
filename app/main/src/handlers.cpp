#include "qm/app/handlers.hpp"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <expected>

#include <fmt/format.h>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "qm/i18n/qt_translator.hpp"
#include "qm/platform/config.hpp"
#include "qm/presenter/presenter.hpp"
#include "qm/results/page_size_label.hpp"
#include "qm/shell/browser.hpp"
#include "qm/shell/editor_state.hpp"
#include "qm/shell/launch_log.hpp"
#include "qm/shell/search_path.hpp"
#include "qm/shell/settings.hpp"
#include "qm/shell/support_links.hpp"
#include "qm/ui/app_window.hpp"
#include "qm/ui/theme.hpp"

namespace qm::app {
namespace {

// A handler that keeps the UI thread and a weak window does nothing elsewhere
// or once the window is gone.
struct UiGuard {
    QThread* thread = QThread::currentThread();
    QPointer<QQuickWindow> window;
    bool ok() const { return QThread::currentThread() == thread && window; }
};

std::filesystem::path settings_file() { return qm::shell::settings_path(qm::platform::config()); }

// A choice that could not be stored is lost at the next start: say so where a
// developer or a support request will see it. The UI stays quiet.
void report_settings_failure(const std::filesystem::path& path, const std::expected<void, std::string>& result)
{
    if (!result)
        std::fprintf(stderr, "[settings] cannot write %s: %s\n", path.string().c_str(), result.error().c_str());
}

void post_focus_key(const UiGuard& guard, int direction)
{
    if (!guard.ok())
        return;
    const bool back = direction < 0;
    const int key = back ? Qt::Key_Backtab : Qt::Key_Tab;
    const auto mods = back ? Qt::ShiftModifier : Qt::NoModifier;
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QCoreApplication::sendEvent(guard.window, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods);
    QCoreApplication::sendEvent(guard.window, &release);
}

} // namespace

void apply_language(const qm::ui::AppWindow& window, bool english)
{
    apply_language(&window.engine(), &window.bridge(), english);
}

void apply_language(QQmlEngine* engine, qm::ui::AppBridge* bridge, bool english)
{
    qm::i18n::switch_language(english, engine);
    // The presenter window's engine is its own: its texts follow as well.
    qm::presenter::retranslate_presenter();
    if (!bridge)
        return;
    bridge->set_ui_language(english ? 1 : 0);
    // The page-size label was translated when the PDF opened; a label on show is
    // made again from the kept sizes so "nhiều khổ" follows the switch.
    const auto& kept = qm::shell::editor_state().page_sizes;
    if (bridge->page_size_label().isEmpty() || kept.empty())
        return;
    std::vector<qm::render::PageSize> sizes;
    sizes.reserve(kept.size());
    for (const auto& s : kept)
        sizes.emplace_back(static_cast<float>(s.width_pt), static_cast<float>(s.height_pt));
    bridge->set_page_size_label(QString::fromStdString(qm::results::page_size_label(sizes)));
}

void after_first_frame(QQuickWindow& window, std::function<void()> fn, std::chrono::milliseconds guard)
{
    // Once the main window's first frame is out (a window merely shown may
    // not have drawn it yet); other windows wait for their next frame.
    if (window.property("first_frame_out").toBool()) {
        fn();
        return;
    }
    auto* once = new QObject(&window);
    auto run = [once, fn = std::move(fn)] {
        if (once->property("ran").toBool())
            return;
        once->setProperty("ran", true);
        fn();
        once->deleteLater();
    };
    // Queued: the swap may come from the render thread.
    QObject::connect(&window, &QQuickWindow::frameSwapped, once, run, Qt::QueuedConnection);
    QTimer::singleShot(guard, once, run);
}

void wire_support_link(const qm::ui::AppWindow& window)
{
    window.on_open_support_link([](int kind) {
        const std::string_view url = qm::shell::support_link_url(kind);
        qm::shell::launch_log(fmt::format("support-link kind={} url={}", kind, url));
        // The opener runs, and is waited for, on a thread of its own; the
        // address is in the launch log, so the line tells the cause.
        const auto path = qm::platform::config().get("PATH");
        try {
            std::thread([url = std::string(url), folders = qm::shell::path_folders(path ? &*path : nullptr)] {
                if (auto opened = qm::shell::open_in_browser(url, folders); !opened)
                    std::fprintf(stderr, "[support] Cannot open browser: %s\n", opened.error().c_str());
            }).detach();
        } catch (const std::system_error& e) {
            std::fprintf(stderr, "[support] Cannot open browser: %s\n", e.code().message().c_str());
        }
    });
}

void wire_language_focus_theme(const qm::ui::AppWindow& window)
{
    // Handlers keep weak handles: the window owns them, so strong ones would
    // keep it alive through its own callbacks.
    UiGuard guard{QThread::currentThread(), &window.window()};
    QPointer<QQmlEngine> engine(&window.engine());
    QPointer<qm::ui::AppBridge> bridge(&window.bridge());
    QPointer<qm::ui::Theme> theme(&window.theme());
    window.on_set_language([guard, engine, bridge](int english) {
        if (!guard.ok())
            return;
        apply_language(engine, bridge, english == 1);
        report_settings_failure(settings_file(),
                                qm::shell::settings_set(settings_file(), "lang", english == 1 ? "en" : "vi"));
    });
    window.on_move_focus([guard](int direction) {
        if (!QCoreApplication::instance())
            return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [guard, direction] { post_focus_key(guard, direction); },
            Qt::QueuedConnection);
    });
    window.on_set_theme([theme](int mode) {
        report_settings_failure(settings_file(), qm::shell::settings_set(settings_file(), "mode",
                                                                         qm::shell::theme_mode_name(mode)));
        if (qm::shell::editor_state().main_window_cell.window && theme)
            theme->set_mode(mode);
    });
}

void wire_settled_render(const qm::ui::AppWindow& window)
{
    UiGuard guard{QThread::currentThread(), &window.window()};
    auto* timer = new QTimer(&window.window());
    timer->setSingleShot(true);
    timer->setInterval(220);
    QPointer<qm::ui::AppBridge> bridge(&window.bridge());
    QObject::connect(timer, &QTimer::timeout, timer, [guard, bridge] {
        if (guard.ok() && bridge)
            Q_EMIT bridge->request_preview_render();
    });
    QPointer<QTimer> weak(timer);
    window.on_schedule_settled_render([weak] {
        if (weak)
            weak->start();
    });
}

void status_autoclear_tick(qm::ui::AppBridge& bridge, StatusClock& clock)
{
    const QString text = bridge.status_text();
    // A writer that replaced the text without resetting the age would leave
    // the new message only the old one's remaining ticks.
    const bool replaced = !text.isEmpty() && (clock.replaced || text != clock.seen);
    clock.replaced = false;
    clock.seen = text;
    if (text.isEmpty())
        return;
    auto step = qm::shell::status_autoclear_step(false, bridge.status_age_ticks(), replaced, bridge.export_running());
    bridge.set_status_age_ticks(step.age);
    if (step.clear) {
        bridge.set_status_text(QString());
        clock.seen.clear();
    }
}

void mirror_state_flag_tick(qm::ui::AppBridge& bridge, bool undo_available)
{
    bridge.set_can_undo(undo_available);  // notifies only on a real change
}

void start_state_timers(const qm::ui::AppWindow& window, std::function<bool()> undo_available)
{
    auto* status = new QTimer(&window.window());
    status->setInterval(400);
    QPointer<qm::ui::AppBridge> bridge(&window.bridge());
    auto clock = std::make_shared<StatusClock>();
    QObject::connect(&window.bridge(), &qm::ui::AppBridge::status_text_changed, status, [clock] {
        clock->replaced = true;
    });
    QObject::connect(status, &QTimer::timeout, status, [bridge, clock] {
        if (bridge)
            status_autoclear_tick(*bridge, *clock);
    });
    status->start();

    auto* mirror = new QTimer(&window.window());
    mirror->setInterval(100);
    QObject::connect(mirror, &QTimer::timeout, mirror, [bridge, undo_available] {
        if (bridge)
            mirror_state_flag_tick(*bridge, undo_available && undo_available());
    });
    mirror->start();
}

} // namespace qm::app
