// qm_bench_presenter [--software] [--changes N]: the main window with a deck
// of N + 3 slides of rendered PDF pages and the presenter window open.
//   change: from the clock's tick that sees a slide change to both presenter frames
//     applied, against load_export_fonts + compose_slides of the same two slides
//     run directly in this invocation (goal 1.3 at p50); with the PDF engine
//     idle, and busy (another thread composing full-size slides in a loop);
//     and the floors: compose_slides alone with the fonts loaded beforehand,
//     a bare window's frame showing two new pictures of that size, and the
//     main window's own frames the UI thread drew between the tick and the
//     pictures' arrival (a software back end draws them on the UI thread);
//     also when the presenter window's next frame showed them;
//   burst: 30 changes in 1 s: requests, compositions, jobs dropped for a newer
//     one before they ran and jobs that found a newer request once holding the
//     engine (both compose nothing: every composition began as the newest
//     request), and the last frames' arrival against one refresh (goal 2);
//   frames: the main window's slide-change frames with the presenter open
//     and composing, against the same changes with it closed (goal 1.5 at p50);
//   step: N steps forward with the presenter as the program makes it (pictures
//     composed before shown again, the slide after the next composed ahead),
//     against compose_slides of the same two slides run directly (goal 1.3).
// change, burst and frames go back and forth over three slides with nothing
// shown again: both pictures are composed for every change.
// Run offscreen (QT_QPA_PLATFORM=offscreen) or under Xvfb.
#include "qm/bench/ui_frames.hpp"
#include "qm/editor/editor.hpp"
#include "qm/export/compositor.hpp"
#include "qm/export/text_fonts.hpp"
#include "qm/fixtures/pdf_fixtures.hpp"
#include "qm/presenter/presenter.hpp"
#include "qm/presenter/render_worker.hpp"
#include "qm/renderer/program_image.hpp"
#include "qm/results/state.hpp"
#include "qm/shell/editor_state.hpp"
#include "qm/ui/app_bridge.hpp"
#include "qm/ui/row_model.hpp"
#include "qm/ui/slide_nav.hpp"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQuickWindow>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

using namespace qm::bench;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

double thread_cpu_ms()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

struct Lines {
    std::mutex mutex;
    std::size_t refreshes = 0;
    int last_cur = -1;
    Clock::time_point last_refresh;
    Clock::time_point last_post;
    std::vector<double> job_cpu, job_wall, job_wait;  // per job run on the render thread
};

// A window's frames as [start of synchronizing, swapped] intervals.
struct FrameLog {
    std::mutex mutex;
    std::vector<std::pair<Clock::time_point, Clock::time_point>> frames;
    Clock::time_point open_start;
    bool open = false;

    void watch(QQuickWindow& w)
    {
        QObject::connect(&w, &QQuickWindow::beforeSynchronizing, &w, [this] {
            std::lock_guard lock(mutex);
            open_start = Clock::now();
            open = true;
        }, Qt::DirectConnection);
        QObject::connect(&w, &QQuickWindow::frameSwapped, &w, [this] {
            std::lock_guard lock(mutex);
            if (open)
                frames.emplace_back(open_start, Clock::now());
            open = false;
        }, Qt::DirectConnection);
    }
    // Milliseconds of frames inside [from, to].
    double busy_ms(Clock::time_point from, Clock::time_point to)
    {
        std::lock_guard lock(mutex);
        double ms = 0;
        for (const auto& [a, b] : frames) {
            const auto lo = std::max(a, from), hi = std::min(b, to);
            if (hi > lo)
                ms += std::chrono::duration<double, std::milli>(hi - lo).count();
        }
        return ms;
    }
    // The end of the first frame that began at or after `t` (nothing yet: none).
    std::optional<Clock::time_point> first_swap_after(Clock::time_point t)
    {
        std::lock_guard lock(mutex);
        for (const auto& [a, b] : frames)
            if (a >= t)
                return b;
        return std::nullopt;
    }
};

// A bare window of the presenter's size with two program images where the
// presenter has its frames: the time from handing it two new pictures to the
// frame that shows them.
struct BareWindow {
    QQuickWindow window;
    qm::renderer::ProgramImage* current = nullptr;
    qm::renderer::ProgramImage* next = nullptr;
    FrameLog log;

    BareWindow()
    {
        window.resize(1280, 720);
        current = new qm::renderer::ProgramImage(window.contentItem());
        current->setSize(QSizeF(739, 600));
        current->setPosition(QPointF(16, 80));
        current->set_fill_mode(qm::renderer::ProgramImage::Fit);
        next = new qm::renderer::ProgramImage(window.contentItem());
        next->setSize(QSizeF(490, 380));
        next->setPosition(QPointF(775, 80));
        next->set_fill_mode(qm::renderer::ProgramImage::Fit);
        log.watch(window);
        window.show();
    }
    double show(const QImage& a, const QImage& b)
    {
        const auto t0 = Clock::now();
        current->set_image(a);
        next->set_image(b);
        std::optional<Clock::time_point> shown;
        const auto until = t0 + std::chrono::seconds(5);
        while (!(shown = log.first_swap_after(t0)) && Clock::now() < until)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        return shown ? std::chrono::duration<double, std::milli>(*shown - t0).count() : -1;
    }
};

bool pump_until(const std::function<bool()>& done, int bound_ms = 30000)
{
    const auto until = Clock::now() + std::chrono::milliseconds(bound_ms);
    while (!done() && Clock::now() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    return done();
}

}  // namespace

int main(int argc, char** argv)
{
    const bool software = take_software_flag(argc, argv);
    int changes = 12;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--changes") == 0 && i + 1 < argc)
            changes = std::max(2, std::atoi(argv[++i]));
    QGuiApplication app(argc, argv);
    auto made = make_window();
    if (!made)
        return 1;
    qm::ui::AppWindow& win = *made;
    QQuickWindow& window = win.window();
    if (!show_settled(win, 1456, 859))
        return 1;
    print_back_end(window, software);

    // The deck: slide i shows page i of a PDF of A4-landscape pages with text,
    // enough for the steps forward.
    const int deck = changes + 3;
    const auto dir = std::filesystem::temp_directory_path() / ("qm-bench-presenter-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto pdf = dir / "deck.pdf";
    {
        std::ofstream out(pdf, std::ios::binary);
        out << qm::fixtures::pages(deck, qm::fixtures::a4_landscape);
    }
    auto results = std::make_shared<qm::results::ResultsState>();
    results->log = [](std::string_view) {};
    auto ed = std::make_shared<qm::editor::Editor>();
    ed->results = results;
    ed->send = [](qm::render::RenderRequest) {};
    qm::editor::install_editor_handlers(win, ed);
    qm::editor::reset_document(qm::results::ui_target(win), *ed);
    QVariantList aspects;
    for (int p = 0; p < deck; ++p)
        aspects.append(842.0 / 595.0);
    win.bridge().page_aspects()->set_values(aspects);
    win.bridge().set_page_count(deck);
    qm::shell::editor_state().pdf_path = pdf;
    for (int i = 0; i < deck; ++i) {
        if (i > 0)
            win.invoke_add_slide();
        win.invoke_place_pdf_page(i, 0, 0);
    }
    win.nav().slide_nav_go_to(0, -1);

    auto lines = std::make_shared<Lines>();
    qm::presenter::PresenterHooks hooks;
    hooks.start_timer = false;
    // The changes back and forth over three slides: both pictures composed each time.
    hooks.reuse_frames = false;
    hooks.log = [lines](const std::string& line) {
        static const std::string refresh = "[M7] presenter refresh cur=";
        if (line.rfind(refresh, 0) == 0) {
            std::lock_guard lock(lines->mutex);
            ++lines->refreshes;
            lines->last_cur = std::atoi(line.c_str() + refresh.size());
            lines->last_refresh = Clock::now();
        }
    };
    // Where a refresh spends its time: on the render thread until it posts, then
    // waiting for the UI thread. The presenter's own kind of render thread, each
    // job's CPU and wall time noted.
    auto worker = std::make_shared<qm::presenter::NewestJobWorker>("presenter-render");
    hooks.run_render = [worker, lines](std::function<void()> body) {
        worker->submit([lines, body = std::move(body), submitted = Clock::now()] {
            const double cpu0 = thread_cpu_ms();
            const auto t0 = Clock::now();
            const double wait = std::chrono::duration<double, std::milli>(t0 - submitted).count();
            body();  // posts its pictures (the presenter's own post) as it ends
            const double cpu = thread_cpu_ms() - cpu0, wall = ms_since(t0);
            std::lock_guard lock(lines->mutex);
            lines->last_post = Clock::now();
            lines->job_cpu.push_back(cpu);
            lines->job_wall.push_back(wall);
            lines->job_wait.push_back(wait);
        });
    };
    auto* presenter = qm::presenter::install_presenter_hooks(win, hooks);
    const auto refreshes = [lines] {
        std::lock_guard lock(lines->mutex);
        return lines->refreshes;
    };
    presenter->open(false);
    if (!pump_until([&] { return refreshes() >= 1; })) {
        std::fprintf(stderr, "the presenter never refreshed\n");
        return 1;
    }

    int current = 0;
    const auto move_slide = [&] {
        current = (current + 1) % 3;  // always a next slide: two compositions a refresh
        win.nav().slide_nav_go_to(current, 1);
    };
    const auto change = [&] {
        move_slide();
        presenter->clock_tick();
    };
    const auto direct = [&](int c) {
        const auto t0 = Clock::now();
        auto fonts = qm::exporter::load_export_fonts();
        auto list = qm::exporter::compose_slides(pdf.string(), qm::core::clone_slides(qm::shell::editor_state().project),
                                                 {std::size_t(c), std::size_t(c + 1)}, 960, 540, *fonts);
        (void)list;
        return ms_since(t0);
    };
    // The compositor alone: the fonts loaded once, the two slides composed.
    auto kept_fonts = qm::exporter::load_export_fonts();
    std::vector<double> bare_cpu;
    const auto bare = [&](int c) {
        const double cpu0 = thread_cpu_ms();
        const auto t0 = Clock::now();
        auto list = qm::exporter::compose_slides(pdf.string(), qm::core::clone_slides(qm::shell::editor_state().project),
                                                 {std::size_t(c), std::size_t(c + 1)}, 960, 540, *kept_fonts);
        (void)list;
        bare_cpu.push_back(thread_cpu_ms() - cpu0);
        return ms_since(t0);
    };
    // The frames the UI thread draws, and a bare window to show pictures of the
    // presenter's size in, with two composed slides to show.
    FrameLog main_frames, presenter_frames;
    main_frames.watch(window);
    presenter_frames.watch(*presenter->window());
    BareWindow bare_window;
    QImage shown_a, shown_b;
    {
        auto list = qm::exporter::compose_slides(pdf.string(), qm::core::clone_slides(qm::shell::editor_state().project),
                                                 {0, 1}, 960, 540, *kept_fonts);
        if (!list || list->size() != 2) {
            std::fprintf(stderr, "compose_slides failed\n");
            return 1;
        }
        const auto image = [](const qm::exporter::SlideBitmap& b) {
            return QImage(b.pixels.data(), int(b.width), int(b.height), int(b.width) * 4, QImage::Format_RGBX8888)
                .copy();
        };
        shown_a = image((*list)[0]);
        shown_b = image((*list)[1]);
    }
    std::vector<double> bare_show;
    const auto show_bare = [&] {
        // New images (new cache keys), made before the clock starts.
        const QImage a = shown_a.copy(), b = shown_b.copy();
        bare_show.push_back(bare_window.show(a, b));
    };
    pump_until([] { return false; }, 200);

    std::vector<double> one_refresh;
    for (const bool busy : {false, true}) {
        std::atomic<bool> stop{false};
        std::thread hog;
        if (busy)
            hog = std::thread([&] {
                auto fonts = qm::exporter::load_export_fonts();
                const auto slides = qm::core::clone_slides(qm::shell::editor_state().project);
                // Full-size compositions with a short breath between, as a render
                // thread answering requests takes the engine again and again.
                while (!stop.load()) {
                    (void)qm::exporter::compose_slides(pdf.string(), slides, {0}, 1920, 1080, *fonts);
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
            });
        Series s, floor, shown;
        std::vector<double> setup_part, thread_part, queue_part, main_busy, own_busy, without_frames;
        std::size_t behind_main_frame = 0;
        bare_cpu.clear();
        bare_show.clear();
        {
            std::lock_guard lock(lines->mutex);
            lines->job_cpu.clear();
            lines->job_wall.clear();
            lines->job_wait.clear();
        }
        const auto one_change = [&] {
            const std::size_t before = refreshes();
            // From the clock's tick that sees the change: the main window's own
            // work for the new slide is not the presenter's.
            move_slide();
            const auto t0 = Clock::now();
            presenter->clock_tick();
            setup_part.push_back(ms_since(t0));
            pump_until([&] { return refreshes() > before; });
            Clock::time_point posted, arrived;
            {
                std::lock_guard lock(lines->mutex);
                posted = lines->last_post;
                arrived = lines->last_refresh;
            }
            const double applied = std::chrono::duration<double, std::milli>(arrived - t0).count();
            s.change.push_back(applied);
            thread_part.push_back(std::chrono::duration<double, std::milli>(posted - t0).count());
            queue_part.push_back(std::chrono::duration<double, std::milli>(arrived - posted).count());
            const double in_main = main_frames.busy_ms(t0, arrived);
            const double in_own = presenter_frames.busy_ms(t0, arrived);
            main_busy.push_back(in_main);
            own_busy.push_back(in_own);
            without_frames.push_back(applied - in_main - in_own);
            if (main_frames.busy_ms(posted, arrived) > 0)
                ++behind_main_frame;
            std::optional<Clock::time_point> swap;
            pump_until([&] { return (swap = presenter_frames.first_swap_after(arrived)).has_value(); }, 5000);
            shown.change.push_back(swap ? std::chrono::duration<double, std::milli>(*swap - t0).count() : -1);
        };
        for (int i = 0; i < changes; ++i) {
            // Subject and references take turns at going first (warm caches).
            if (i % 2 == 0) {
                one_change();
                s.idle.push_back(direct(current));
                floor.idle.push_back(bare(current));
                show_bare();
            } else {
                const int next = (current + 1) % 3;
                show_bare();
                floor.idle.push_back(bare(next));
                s.idle.push_back(direct(next));
                one_change();
            }
            pump_until([] { return false; }, 20);
        }
        floor.change = s.change;
        for (std::size_t i = 0; i < s.idle.size() && i < bare_show.size(); ++i)
            shown.idle.push_back(s.idle[i] + bare_show[i]);
        stop.store(true);
        if (hog.joinable())
            hog.join();
        if (!busy)
            one_refresh = s.change;
        report("change", busy ? "both frames applied, engine busy" : "both frames applied, engine idle", s, 1.3);
        std::printf("         of which the tick's own work p50 %.2f ms, request to posted p50 %.2f ms, posted to "
                    "applied p50 %.2f ms\n",
                    percentile(setup_part, 0.5), percentile(thread_part, 0.5), percentile(queue_part, 0.5));
        std::printf("         floor: compose_slides alone (fonts loaded before) p50 %.2f ms; direct with "
                    "load_export_fonts p50 %.2f ms; change / floor %.2f\n",
                    percentile(floor.idle, 0.5), percentile(s.idle, 0.5),
                    percentile(s.change, 0.5) / percentile(floor.idle, 0.5));
        std::printf("         UI thread before the pictures were applied: main-window frames p50 %.2f ms (pictures "
                    "posted during one in %zu of %zu changes), presenter's own frames p50 %.2f ms; change without "
                    "them p50 %.2f ms (%.2fx direct)\n",
                    percentile(main_busy, 0.5), behind_main_frame, s.change.size(), percentile(own_busy, 0.5),
                    percentile(without_frames, 0.5), percentile(without_frames, 0.5) / percentile(s.idle, 0.5));
        report("shown", busy ? "both frames on screen, engine busy" : "both frames on screen, engine idle", shown, 1.3);
        std::printf("         (reference: direct + a bare 1280 x 720 window's frame showing two new 960 x 540 "
                    "pictures, p50 %.2f ms alone)\n",
                    percentile(bare_show, 0.5));
        std::lock_guard lock(lines->mutex);
        std::printf("         render job: from the request to its start p50 %.2f ms; CPU p50 %.2f ms against "
                    "compose_slides alone p50 %.2f ms CPU (%.2fx); wall p50 %.2f ms (the rest waits for the engine "
                    "or a core)\n",
                    percentile(lines->job_wait, 0.5), percentile(lines->job_cpu, 0.5), percentile(bare_cpu, 0.5),
                    percentile(lines->job_cpu, 0.5) / percentile(bare_cpu, 0.5), percentile(lines->job_wall, 0.5));
    }

    // 30 changes in one second.
    presenter->wait_for_render_jobs(std::chrono::seconds(30));
    pump_until([] { return false; }, 50);
    const auto& counts = presenter->render_counts();
    const auto started0 = counts.started.load(), composed0 = counts.compositions.load(), stale0 = counts.stale.load(),
               superseded0 = counts.superseded.load();
    const std::size_t refreshes0 = refreshes();
    Series frames;
    const auto burst_start = Clock::now();
    Clock::time_point last_request;
    for (int i = 0; i < 30; ++i) {
        frames.change.push_back(frame_after(window, [&] {
            last_request = Clock::now();
            change();
        }));
        const auto slot = burst_start + std::chrono::milliseconds(33 * (i + 1));
        while (Clock::now() < slot)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    presenter->wait_for_render_jobs(std::chrono::seconds(30));
    // The refresh of the last request: its slide, arrived after it.
    pump_until([&] {
        std::lock_guard lock(lines->mutex);
        return lines->refreshes > refreshes0 && lines->last_cur == current && lines->last_refresh > last_request;
    });
    Clock::time_point last_refresh;
    {
        std::lock_guard lock(lines->mutex);
        last_refresh = lines->last_refresh;
    }
    const double last_ms = std::chrono::duration<double, std::milli>(last_refresh - last_request).count();
    const double refresh_p50 = percentile(one_refresh, 0.5);
    std::printf("burst: 30 requests in %.0f ms: %llu jobs, %llu composed, %llu dropped for a newer one before they "
                "ran, %llu found a newer request once holding the engine (every composition began as the newest "
                "request), %zu refreshes applied\n",
                std::chrono::duration<double, std::milli>(last_request - burst_start).count(),
                static_cast<unsigned long long>(counts.started.load() - started0),
                static_cast<unsigned long long>(counts.compositions.load() - composed0),
                static_cast<unsigned long long>(counts.superseded.load() - superseded0),
                static_cast<unsigned long long>(counts.stale.load() - stale0), refreshes() - refreshes0);
    std::printf("burst: last frames %.1f ms after the last request, one refresh p50 %.1f ms: %.2fx (goal 2)\n",
                last_ms, refresh_p50, last_ms / refresh_p50);
    // The floor of that figure: the main window's own frame of the last
    // change, which the UI thread draws (software) or syncs (OpenGL) before
    // it can take the pictures; only what follows it is the presenter's.
    const double last_main = frames.change.empty() ? 0 : frames.change.back();
    const double after_main = std::max(0.0, last_ms - last_main);  // 0: they came while it was drawn
    std::printf("burst: the main window's frame of the last change took %.1f ms; the pictures came %.1f ms after it: "
                "%.2fx one refresh\n",
                last_main, after_main, after_main / refresh_p50);

    // The same main-window changes with the presenter closed.
    presenter->close();
    for (int i = 0; i < 30; ++i) {
        frames.idle.push_back(frame_after(window, [&] { change(); }));
        wait_ms(33);
    }
    report("frames", "main-window slide change, presenter composing vs closed", frames, 1.5);
    // The UI thread draws the main window's own frame of the change before it
    // can apply the pictures: with a software back end that frame is the floor.
    std::printf("change, engine idle p50 %.1f ms against the main window's own frame of a change (presenter closed) "
                "p50 %.1f ms: %.2fx\n",
                percentile(one_refresh, 0.5), percentile(frames.idle, 0.5),
                percentile(one_refresh, 0.5) / percentile(frames.idle, 0.5));

    // Steps forward with the presenter as the program makes it: a step's current
    // slide was the last next one and the slide after its next was composed
    // ahead, so its pictures are applied within the tick. The speaker's pace:
    // the composition ahead has ended before the next step.
    delete presenter;
    hooks.reuse_frames = true;
    presenter = qm::presenter::install_presenter_hooks(win, hooks);
    win.nav().slide_nav_go_to(0, -1);
    {
        const std::size_t before = refreshes();
        presenter->open(false);
        if (!pump_until([&] { return refreshes() > before; })) {
            std::fprintf(stderr, "the presenter never refreshed\n");
            return 1;
        }
    }
    const auto& kept = presenter->render_counts();
    const auto at_once0 = kept.at_once.load(), ahead0 = kept.ahead.load(), composed_steps0 = kept.compositions.load();
    Series steps;
    for (int i = 1; i <= changes; ++i) {
        presenter->wait_for_render_jobs(std::chrono::seconds(30));
        pump_until([] { return false; }, 20);
        if (i % 2 == 0)
            steps.idle.push_back(direct(i));
        const std::size_t before = refreshes();
        win.nav().slide_nav_go_to(i, 1);
        const auto t0 = Clock::now();
        presenter->clock_tick();
        pump_until([&] { return refreshes() > before; });
        {
            std::lock_guard lock(lines->mutex);
            steps.change.push_back(std::chrono::duration<double, std::milli>(lines->last_refresh - t0).count());
        }
        if (i % 2 == 1)
            steps.idle.push_back(direct(i));
    }
    presenter->wait_for_render_jobs(std::chrono::seconds(30));
    report("step", "a step forward, both frames applied", steps, 1.3);
    std::printf("         %llu of %d steps applied within the tick (both pictures composed before), %llu slides "
                "composed ahead, %llu jobs composed\n",
                static_cast<unsigned long long>(kept.at_once.load() - at_once0), changes,
                static_cast<unsigned long long>(kept.ahead.load() - ahead0),
                static_cast<unsigned long long>(kept.compositions.load() - composed_steps0));
    delete presenter;
    std::filesystem::remove_all(dir);
    return 0;
}
