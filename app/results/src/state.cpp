/*
 * Provides the UiTarget handles that result code works on and the one ResultsState it shares. A
 * target comes straight from an AppWindow, or from a window pointer through its QML engine, where
 * a missing link gives nullopt. The state's constructor installs a stderr log, the steady clock, a
 * Qt timer and the strip's width. The time helpers read the replaceable clock, so t0 has to come
 * from that same clock.
 */
#include "qm/results/state.hpp"
#include "qm/results/page_rows.hpp"

#include "qm/ui/app_bridge.hpp"
#include "qm/ui/app_window.hpp"
#include "qm/ui/slide_nav.hpp"
#include "qm/ui/ui_globals.hpp"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>

namespace qm::results {

UiTarget ui_target(const ui::AppWindow& window)
{
    return UiTarget{&window.window(), &window.bridge(), &window.nav()};
}

std::optional<UiTarget> ui_target(const QPointer<QQuickWindow>& window)
{
    if (!window)
        return std::nullopt;
    QQmlEngine* engine = qmlEngine(window.data());
    ui::UiGlobals* globals = engine ? ui::UiGlobals::find(*engine) : nullptr;
    if (!globals)
        return std::nullopt;
    return UiTarget{window.data(), &globals->bridge(), &globals->nav()};
}

ResultsState::~ResultsState() = default;

// The clock is a static object, so the pointer's deleter does nothing. t0 reads clock, which must
// therefore be initialised first.
ResultsState::ResultsState()
    : log(render::stderr_log_sink()),
      clock(std::shared_ptr<const platform::Clock>(&platform::steady_clock(), [](const platform::Clock*) {})),
      t0(clock->now())
{
    batch.single_shot = [](std::chrono::milliseconds delay, std::function<void()> fn) {
        QTimer::singleShot(delay, QCoreApplication::instance(), std::move(fn));
    };
    page_strip_width = [](const UiTarget& ui) {
        // The page strip spans the window's top band.
        return ui.window ? ui.window->property("strip_width").toDouble() : 0.0;
    };
}

void ResultsState::write(std::string_view line) const
{
    std::string out(line);
    out += '\n';
    if (log)
        log(out);
}

std::uint64_t ResultsState::ms_since_start() const
{
    const auto d = clock->now() - t0;
    // A clock behind t0 gives 0; the unsigned cast would otherwise turn it into a huge number.
    return d.count() < 0 ? 0 : static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

double ResultsState::ms_between(std::chrono::steady_clock::time_point from) const
{
    return std::chrono::duration<double, std::milli>(clock->now() - from).count();
}

const std::shared_ptr<ResultsState>& results_state()
{
    // Never deleted, so late callbacks still find it at process exit.
    static auto* state = new std::shared_ptr<ResultsState>(std::make_shared<ResultsState>());
    return *state;
}

} // namespace qm::results
