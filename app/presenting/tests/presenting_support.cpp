/*
 * Builds and takes down the fixture that presenting tests run on, replacing each outside input
 * with something the test controls. SetUp resets the shared bridge and state, then installs
 * presenting with hooks that read the manual clock and the fixture's pointer and screen count, and
 * that record timers and trace notes instead of acting on them. A test then moves time with
 * advance, fires recorded delays with run_timers and waits for background cube work with
 * cube_jobs_settle. TearDown lets that work end before the installation is deleted.
 */
#include "presenting_support.hpp"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQuickWindow>

namespace qm::presenting::test {

void PresentingCase::SetUp()
{
    EditorCase::SetUp();
    auto& b = bridge();
    b.set_transition(QStringLiteral("slide"));
    b.set_ken_burns(false);
    b.set_cursor_visible(true);
    b.set_cube_snapshot_taken(false);
    nav().set_slide_change_count(0);
    state().open_presenter = nullptr;
    state().close_presenter = nullptr;
    state().pres_diag_instant.reset();

    PresentingHooks hooks;
    hooks.now = [c = clock] { return c->now(); };
    hooks.pointer_pos = [this] { return pointer; };
    // Read at each call, so a test can set screens after SetUp and still affect the next switch.
    hooks.screen_count = [this] { return screens.value_or(static_cast<int>(QGuiApplication::screens().size())); };
    hooks.single_shot = [this](std::chrono::milliseconds d, std::function<void()> fn) {
        timers.emplace_back(d, std::move(fn));
    };
    hooks.arm_trace = [this] { trace.emplace_back("arm"); };
    hooks.trace_note = [this](std::string_view text) { trace.emplace_back(text); };
    hooks.startup = clock->now();
    hooks.start_timers = false;
    presenting = install_presenting(window(), ed, std::move(hooks));
    // Drops the requests sent during setup, so a test sees only those it causes.
    sent.clear();
}

void PresentingCase::TearDown()
{
    if (presenting)
        cube_jobs_settle();
    // Leaves the presentation while presenting is still installed, so the shared bridge does not
    // start the next case in that mode.
    if (bridge().presenting())
        bridge().set_presenting(false);
    EditorCase::TearDown();
    timers.clear();
    // The next case installs its own; nothing may reach this one after it ends.
    delete presenting;
    presenting = nullptr;
    state().open_presenter = nullptr;
    state().close_presenter = nullptr;
    window().window().showNormal();
}

void PresentingCase::advance(std::chrono::milliseconds by)
{
    // The clock moves before the ticks, so all three see the new time. Zero is useful too: it runs
    // the ticks at the present instant.
    clock->advance(by);
    presenting->transition_tick();
    presenting->drift_tick();
    presenting->cursor_tick();
}

void PresentingCase::run_timers()
{
    // Takes the list out first: a callback that arms another timer adds to the fresh list, not to
    // the one being walked, and that timer waits for the next call.
    auto due = std::move(timers);
    timers.clear();
    for (auto& [delay, fn] : due)
        fn();
}

bool PresentingCase::cube_jobs_settle()
{
    const bool ended =
        pump_until([this] { return presenting->cube_jobs_finished() == presenting->cube_jobs_started(); });
    // The last job posts just before it counts itself finished.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    return ended;
}

} // namespace qm::presenting::test
