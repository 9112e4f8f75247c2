/*
 * Supplies the batch state with its diagnostic runners and logs layout numbers on a timer.
 * install_runners fills the hooks; the probe hook leads through probe_runner_tick to begin_probe,
 * which picks the first row of the current slide, and a 16 ms timer then calls probe_zoom_step
 * until the run ends. That run swings the page sideways, then zooms a preview, while
 * zoom_measuring makes the performance heartbeat log single frames. The layout probe is
 * independent of this and appends one line of window geometry per tick.
 */
#include "qm/diag/runners.hpp"

#include "qm/diag/perf.hpp"
#include "qm/results/state.hpp"
#include "qm/ui/app_bridge.hpp"
#include "qm/ui/app_window.hpp"
#include "qm/ui/row_model.hpp"
#include "qm/ui/slide_nav.hpp"
#include "qm/ui/ui_globals.hpp"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fmt/format.h>
#include <fstream>
#include <mutex>
#include <numbers>
#include <unistd.h>

namespace qm::diag {

namespace {

ui::UiGlobals* globals_of(QQuickWindow* window)
{
    QQmlEngine* engine = window ? qmlEngine(window) : nullptr;
    return engine ? ui::UiGlobals::find(*engine) : nullptr;
}

// An empty count means that no probe is configured; install_runners relies on this difference from
// a stored number.
struct ProbeCount {
    std::mutex mutex;
    std::optional<uint32_t> n;
};

ProbeCount& probe_count_cell()
{
    static auto* cell = new ProbeCount();
    return *cell;
}

// The row of the run's page in its slide's model, or -1.
int row_of(ui::RowModel& model, int page_id)
{
    for (int i = 0; i < model.count(); ++i)
        if (model.value(i, QStringLiteral("id")).toInt() == page_id)
            return i;
    return -1;
}

// Fetches the models and looks the row up by id on each call, so a row that moved within its model
// is still found. A slide out of range, a null model or a missing page leaves everything
// unchanged.
void set_page_x(ProbeRun& run, float x)
{
    if (!run.ctx.models)
        return;
    const auto models = run.ctx.models();
    if (run.slide < 0 || static_cast<size_t>(run.slide) >= models.size() || !models[run.slide])
        return;
    ui::RowModel& model = *models[run.slide];
    const int row = row_of(model, run.page_id);
    if (row < 0)
        return;
    // Only the view row moves: the document, its history and drafts stay as they are.
    QVariantMap values = model.row(row);
    // The whole row is read, changed in one field and written back, so the other fields keep their
    // values.
    values.insert(QStringLiteral("x"), static_cast<double>(x));
    model.set_row(row, values);
}

} // namespace

void set_probe_count(std::optional<uint32_t> n)
{
    std::lock_guard lock(probe_count_cell().mutex);
    probe_count_cell().n = n;
}

std::optional<uint32_t> probe_count()
{
    std::lock_guard lock(probe_count_cell().mutex);
    return probe_count_cell().n;
}

// Length of each of the two phases: a third of n, but at least 4 seconds. 30 gives 10, while 9
// would give 3 and is raised to 4.
uint32_t probe_phase_seconds(uint32_t n) { return std::max<uint32_t>(4, n / 3); }

// A sine of 6 units with a period of 1.5 s. It starts at base, reaches base + 6 at 0.375 s and is
// back at base at 0.75 s.
float probe_swing_x(float base, float t)
{
    return base + 6.0f * std::sin(2.0f * std::numbers::pi_v<float> * t / 1.5f);
}

// Starts at 1.0, peaks at 1.25 after 1.5 s and returns to 1.0 after 3 s. Starting at 1.0 matches
// the zoom set when the phase opens, so there is no jump.
double probe_zoom(double s) { return 1.125 - 0.125 * std::cos(2.0 * std::numbers::pi * s / 3.0); }

void probe_log(std::string_view message, const LineOut& out)
{
    const std::string line = fmt::format("{} pid={}", message, ::getpid());
    write_out(out, line);
    append_fps_log(line);
}

// Prepares a run, or returns null when the globals, the slide's model or its first row is missing.
// The measuring flag is raised only after those checks, so a refused run leaves it alone.
std::shared_ptr<ProbeRun> begin_probe(ProbeContext ctx, uint32_t n)
{
    ui::UiGlobals* g = globals_of(ctx.window);
    if (!g)
        return nullptr;
    // Emitted before the slide and models are read, so that rows added by a directly connected
    // handler are already counted.
    Q_EMIT g->bridge().place_pdf_page(0, 33, 20);
    auto run = std::make_shared<ProbeRun>();
    run->slide = g->nav().current_slide();
    const auto models = ctx.models ? ctx.models() : std::vector<ui::RowModel*>{};
    ui::RowModel* model =
        run->slide >= 0 && static_cast<size_t>(run->slide) < models.size() ? models[run->slide] : nullptr;
    if (!model || model->count() == 0) {
        probe_log("[probe] bo qua: slide khong co item", ctx.out);
        return nullptr;
    }
    run->page_id = model->value(0, QStringLiteral("id")).toInt();
    // The starting x is kept because the drag phase swings around it and the zoom phase puts the
    // page back there.
    run->base_x = model->value(0, QStringLiteral("x")).toFloat();
    zoom_measuring() = true;
    run->drag_secs = run->zoom_secs = probe_phase_seconds(n);
    probe_log(fmt::format("[probe] bat_dau secs={} drag={}s zoom={}s", n, run->drag_secs, run->zoom_secs), ctx.out);
    const platform::Clock& clock = ctx.clock ? *ctx.clock : platform::steady_clock();
    run->start = clock.now();
    // The context is moved last, since the log calls and the clock choice above still read it.
    run->ctx = std::move(ctx);
    return run;
}

// The phase follows from elapsed time, not from the number of calls, so a slow frame skips
// positions instead of lengthening the run. With n = 30 the drag lasts from 0 to 10 s and the zoom
// from 10 to 20 s, and the first step after that finishes.
void probe_zoom_step(ProbeRun& run)
{
    const platform::Clock& clock = run.ctx.clock ? *run.ctx.clock : platform::steady_clock();
    const float t = std::chrono::duration<float>(clock.now() - run.start).count();
    const auto d = static_cast<float>(run.drag_secs), z = static_cast<float>(run.zoom_secs);
    ui::UiGlobals* g = globals_of(run.ctx.window);
    if (t < d) {
        set_page_x(run, probe_swing_x(run.base_x, t));
        return;
    }
    if (t < d + z) {
        // Done once, on the first zoom step: the page returns to its starting x and the preview is
        // opened at zoom 1.0.
        if (run.phase == 0) {
            run.phase = 1;
            probe_log("[probe] zoom begin", run.ctx.out);
            set_page_x(run, run.base_x);
            if (g) {
                g->bridge().set_preview_page(0);
                g->bridge().set_preview_zoom(1.0);
                g->bridge().set_page_preview_open(true);
                Q_EMIT g->bridge().load_page_preview(0);
            }
        }
        if (g) {
            g->bridge().set_preview_zoom(probe_zoom(t - d));
            Q_EMIT g->bridge().request_preview_render();
        }
        return;
    }
    // Phase 2 is final, so a further call neither logs the end again nor touches the preview.
    if (run.phase == 2)
        return;
    run.phase = 2;
    if (run.timer)
        run.timer->stop();
    if (g)
        g->bridge().set_page_preview_open(false);
    // Ends the per-frame entries that heartbeat_tick adds to the log during a run.
    zoom_measuring() = false;
    probe_log(fmt::format("[probe] ket_thuc t={:.1f}s", t), run.ctx.out);
}

void probe_runner_tick(ProbeContext ctx, uint32_t n)
{
    // The window pointer is copied first because ctx is moved away on the next line.
    QPointer<QQuickWindow> window = ctx.window;
    auto run = begin_probe(std::move(ctx), n);
    if (!run || !window)
        return;
    // As a child of the window, the timer goes away with it. Its lambda holds the run, so the run
    // lasts as long as the connection.
    auto* timer = new QTimer(window);
    timer->setInterval(16);
    run->timer = timer;
    QObject::connect(timer, &QTimer::timeout, timer, [run] { probe_zoom_step(*run); });
    timer->start();
}

void run_autoexport_entry(const std::string& action, QQuickWindow* window, const LineOut& out)
{
    write_out(out, fmt::format("[autoexport] chạy: {}", action));
    if (ui::UiGlobals* g = globals_of(window))
        Q_EMIT g->bridge().run_action(QString::fromStdString(action));
}

// The hooks look up the probe count when they are called, so a count set after installation still
// takes effect.
void install_runners(const ui::AppWindow& app_window, results::ResultsState& state)
{
    QPointer<QQuickWindow> window(&app_window.window());
    results::ResultsState* s = &state;  // the state lives as long as the process
    state.batch.probe_configured = [] { return probe_count().has_value(); };
    state.batch.run_entry = [window](const std::string& key) { run_autoexport_entry(key, window.data()); };
    state.batch.probe_runner = [window, s] {
        const auto n = probe_count();
        if (!n)
            return;
        ProbeContext ctx;
        ctx.window = window;
        // Read when the run starts: the canvas models arrive with the editing work.
        ctx.models = [s] {
            return s->editing.canvas_row_models ? s->editing.canvas_row_models() : std::vector<ui::RowModel*>{};
        };
        ctx.clock = s->clock.get();
        probe_runner_tick(std::move(ctx), *n);
    };
}

// ---- layout probe ----

std::string layout_probe_line(const std::vector<double>& v)
{
    // The positions below are fixed, so a list of any other length gives an empty string instead
    // of reading out of range.
    if (v.size() != 26)
        return {};
    auto group = [&](size_t i) { return fmt::format("{:.0f},{:.0f},{:.0f},{:.0f}", v[i], v[i + 1], v[i + 2], v[i + 3]); };
    return fmt::format("hdr={} strip={} rack={} stage={} ftr={} win={:.0f}x{:.0f} props={}", group(0), group(4),
                       group(8), group(12), group(16), v[20], v[21], group(22));
}

void layout_probe_tick(QQuickWindow& window, const std::filesystem::path& file)
{
    // The order must match the indexes in layout_probe_line: five groups of four, then the window
    // size at 20 and 21, and the last group from 22. A property the window lacks reads as 0.
    static constexpr const char* names[26] = {
        "hdr_x",       "hdr_y",      "hdr_width",    "hdr_height",    "strip_x",    "strip_y",     "strip_width",
        "strip_height", "rack_x",    "rack_y",       "rack_width",    "rack_height", "canvas_left", "canvas_top",
        "canvas_width", "canvas_height", "ftr_x",    "ftr_y",         "ftr_width",  "ftr_height",  "win_width",
        "win_height",  "props_x",    "props_y",      "props_width",   "props_height"};
    std::vector<double> numbers;
    numbers.reserve(26);
    for (const char* name : names)
        numbers.push_back(window.property(name).toDouble());
    // Opened and closed each tick; the folder is never created here.
    std::ofstream out(file, std::ios::app | std::ios::binary);
    if (out)
        out << layout_probe_line(numbers) << '\n';
}

void start_layout_probe(const ui::AppWindow& app_window)
{
    QQuickWindow* window = &app_window.window();
    auto* timer = new QTimer(window);
    timer->setInterval(16);
    // The tick runs only while this guarded pointer still refers to a live window.
    QPointer<QQuickWindow> weak(window);
    QObject::connect(timer, &QTimer::timeout, timer, [weak] {
        if (weak)
            layout_probe_tick(*weak);
    });
    timer->start();
}

} // namespace qm::diag
