/*
 * Runs image, PDF and MP4 exports on detached threads and brings their progress and results back
 * to the window. A start function shows the export as running and moves the job into its thread.
 * The thread body calls the exporter under a guard that turns exceptions into text, posts the
 * result to the UI thread and then releases the busy claim. The run functions turn a job into the
 * writer's options, with a publish step asked before output reaches the user's files. The three
 * kinds share one busy flag and one stop request, so a claim is taken before a job starts.
 */
#include "qm/exports/jobs.hpp"
#include "qm/exports/stop.hpp"

#include "qm/export/embedded_fonts.hpp"
#include "qm/export/mp4.hpp"
#include "qm/export/vector_pdf_module.hpp"
#include "qm/export/slide_images.hpp"
#include "qm/export/stop.hpp"
#include "qm/buf/manager.hpp"
#include "qm/export/text_fonts.hpp"
#include "qm/i18n/tr.hpp"
#include "qm/platform/atomic_file.hpp"
#include "qm/platform/config.hpp"
#include "qm/platform/held_file.hpp"
#include "qm/platform/memory.hpp"
#include "qm/platform/thread_name.hpp"
#include "qm/shell/desktop_integration.hpp"
#include "qm/shell/status.hpp"
#include "qm/ui/app_bridge.hpp"
#include "qm/ui/app_window.hpp"
#include "qm/ui/ui_globals.hpp"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QThread>

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <new>
#include <system_error>
#include <thread>

#include <unistd.h>

namespace qm::exports {
namespace {

void err_line(const std::string& line)
{
    // The line feed is joined on first so that the line goes out in one write; written separately,
    // output from another thread could land between the two.
    const std::string out = line + "\n";
    std::fwrite(out.data(), 1, out.size(), stderr);
}

// For example, a"b\c becomes a\"b\\c. Other characters, line feeds included, pass through as they
// are.
std::string escaped(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        if (c == '\\' || c == '"')
            out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

// Runs an export, turning anything it throws into its failure text.
template <typename Fn>
ExportOutcome guarded(std::string_view label, Fn&& fn)
{
    // An exception that left the thread body would end the program through std::terminate, so it
    // becomes an error here. bad_alloc is caught first because it derives from std::exception,
    // whose branch would otherwise take it.
    try {
        return fn();
    } catch (const std::bad_alloc&) {
        return std::unexpected(fmt::format("{}: {}", label, platform::k_out_of_memory_text));
    } catch (const std::exception& e) {
        return std::unexpected(fmt::format("{}: {}", label, e.what()));
    } catch (...) {
        return std::unexpected(fmt::format("{}: unknown failure", label));
    }
}

// A failure read through the held source's own name names the file the user opened.
template <typename Outcome, typename Job>
void name_source_for_user(Outcome& outcome, const Job& job)
{
    // A success, or a job without a source_name, passes through untouched.
    if (!outcome && !job.source_name.empty())
        outcome = std::unexpected(platform::named_for_user(outcome.error(), job.source_path, job.source_name));
}

// The window shows the export running from its start until its result
// arrives; a thread that cannot start shows nothing running.
template <typename Body>
bool start_named_thread(const char* name, const WeakMainWindow& window, Body body)
{
    // The third member, publishing, stays false. Off the window's thread, or with the window gone,
    // bridge() is null: nothing is shown, but the thread still starts.
    if (auto* bridge = window.bridge())
        show_export_state(*bridge, {true, false});
    const auto failed = [&] {
        if (auto* bridge = window.bridge())
            show_export_state(*bridge, {});
        return false;
    };
    try {
        // The closure is mutable so that the body can move its job out when it runs. `name` is
        // kept as a bare pointer and must outlive the thread; the callers pass string literals.
        // Nothing joins the thread: its end is seen through the busy flag.
        std::thread([name, body = std::move(body)]() mutable {
            platform::set_thread_name(name);
            body();
        }).detach();
        return true;
    } catch (const std::system_error&) {
        return failed();  // the job went with the failed start, and its claim with it
    }
}

// `success` is used for a finished export alone, so callers may pass an empty text for the other
// ends. The last line reads the error, which is there because a missing one counts as finished.
std::string result_text(const ExportOutcome& outcome, const std::string& success)
{
    switch (export_end_of(outcome ? nullptr : &outcome.error())) {
    case ExportEnd::finished:
        return success;
    case ExportEnd::stopped:
        return stopped_text();
    case ExportEnd::failed:
        break;
    }
    return shell::write_error_text(i18n::translation_lookup(i18n::english_ui(), "Xuất"), outcome.error());
}

// The result has arrived: nothing runs any more, and a new export may be stopped again.
ui::AppBridge* ended_on(const WeakMainWindow& window)
{
    // Null when the window is gone; callers then skip the status text but still write their log
    // line.
    auto* bridge = window.bridge();
    if (bridge)
        show_export_state(*bridge, {});
    return bridge;
}

} // namespace

std::atomic<std::uint8_t>& export_busy_flag()
{
    // The atomic is allocated once and not destroyed, because a detached export thread can still
    // clear it while the process is running its static destructors.
    static std::atomic<std::uint8_t>& flag = *new std::atomic<std::uint8_t>(0);  // outlives exit
    return flag;
}

bool stop_running_export(std::chrono::milliseconds bound)
{
    // With no job running no stop is requested, and the caller does not wait.
    if (export_busy_flag().load() == 0)
        return true;
    exporter::request_export_stop();
    const auto until = std::chrono::steady_clock::now() + bound;
    // The request is cooperative, so the wait polls the flag the job clears as it ends. The
    // deadline is tested before each sleep: a bound of 0 fails at once if the job still runs, and
    // a wait can overrun its bound by about one 10 ms step. A job's result is posted before the
    // flag clears, so it may still be queued when this returns true.
    while (export_busy_flag().load() != 0) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Does not look at who held the flag. The caller must know that no other claim is live: two claims
// would share the one flag, and the first released would clear it for both.
ExportBusyClaim ExportBusyClaim::take()
{
    export_busy_flag().exchange(1);
    exporter::clear_current_export_stop();
    ExportBusyClaim c;
    c.held_ = true;
    return c;
}

std::optional<ExportBusyClaim> ExportBusyClaim::try_take()
{
    // Test and set are one atomic step, so two callers cannot both find the flag clear. For the
    // loser, writing 1 over 1 changes nothing.
    if (export_busy_flag().exchange(1) != 0)
        return std::nullopt;
    // Done after the flag is won: a refused attempt must not withdraw a stop asked of the job that
    // is running.
    exporter::clear_current_export_stop();  // a stop asked of the job before is not this one's
    ExportBusyClaim c;
    c.held_ = true;
    // The move into the optional leaves held_ false in `c`, so its destructor does not clear the
    // flag just taken.
    return c;
}

// Ownership moves with held_, so a job passed from dispatcher to thread clears the flag once, at
// its last holder.
ExportBusyClaim::ExportBusyClaim(ExportBusyClaim&& o) noexcept : held_(std::exchange(o.held_, false)) {}

ExportBusyClaim& ExportBusyClaim::operator=(ExportBusyClaim&& o) noexcept
{
    // Without this test a self-move would release the claim it is meant to keep.
    if (this != &o) {
        release();
        held_ = std::exchange(o.held_, false);
    }
    return *this;
}

ExportBusyClaim::~ExportBusyClaim() { release(); }

void ExportBusyClaim::release()
{
    // Safe to repeat: after an explicit release the destructor finds held_ false and leaves the
    // flag alone, which by then may belong to the next job.
    if (std::exchange(held_, false))
        export_busy_flag().store(0);
}

WeakMainWindow WeakMainWindow::of(const ui::AppWindow& window) { return of(&window.window()); }

WeakMainWindow WeakMainWindow::of(QQuickWindow* window)
{
    WeakMainWindow w;
    w.window_ = window;
    // Records the calling thread, so handles are to be made on the window's own thread; copies
    // carried to an export thread yield null there.
    w.thread_ = QThread::currentThread();
    return w;
}

QQuickWindow* WeakMainWindow::window() const
{
    // On another thread the window could be destroyed between this test and the caller's use of
    // the pointer. On its own thread nothing runs in between.
    if (!window_ || QThread::currentThread() != thread_)
        return nullptr;
    return window_.data();
}

ui::AppBridge* WeakMainWindow::bridge() const
{
    QQuickWindow* w = window();
    if (!w)
        return nullptr;
    // A missing window, QML engine or globals object gives null alike, and callers take null as
    // nothing to update.
    QQmlEngine* engine = qmlEngine(w);
    ui::UiGlobals* globals = engine ? ui::UiGlobals::find(*engine) : nullptr;
    return globals ? &globals->bridge() : nullptr;
}

void post_to_ui(std::function<void()> task)
{
    QCoreApplication* app = QCoreApplication::instance();
    // There is no application object before it is built or after it is destroyed; the task is then
    // dropped.
    if (!app)
        return;
    // Queued even when the caller is already on the UI thread, so the task does not run inside
    // this call. Progress posted by an export therefore arrives before its result.
    QMetaObject::invokeMethod(app, std::move(task), Qt::QueuedConnection);
}

std::string image_progress_text(const std::string& format_label, std::uint64_t done, std::uint64_t total)
{
    // Whole-number division rounds down: 2 of 3 gives 66. An unknown total of 0 is divided as 1,
    // so 0 of 0 gives 0.
    const std::uint64_t percent = done * 100 / std::max<std::uint64_t>(total, 1);
    return i18n::tr("Đang xuất {}… {}%", format_label, percent);
}

namespace {
LauncherProgressFn& launcher_progress_fn()
{
    // Not locked: the function is to be set and called on one thread. The export threads reach it
    // through tasks posted to the UI thread.
    static LauncherProgressFn fn;
    return fn;
}
} // namespace

void set_launcher_progress(LauncherProgressFn fn) { launcher_progress_fn() = std::move(fn); }

void report_launcher_progress(std::optional<double> fraction)
{
    // A function set here replaces the launcher calls altogether; an empty one tests false and
    // falls through to them.
    if (const LauncherProgressFn& fn = launcher_progress_fn()) {
        fn(fraction);
        return;
    }
    if (fraction)
        shell::launcher_progress(*fraction);
    else
        shell::launcher_progress_clear();
}

double export_fraction(std::uint64_t done, std::uint64_t total)
{
    if (total == 0)
        return 0.0;
    // 3 of 4 gives 0.75; a count that runs past its total, such as 5 of 4, is held at 1.
    return std::min(1.0, static_cast<double>(done) / static_cast<double>(total));
}

std::string busy_notice_text() { return i18n::tr("Đang xuất — đợi xong rồi xuất tiếp"); }

bool progress_takes_status(std::string_view shown, int age_ticks, std::string_view busy_notice, bool stopping)
{
    if (stopping)
        return false;  // the job is winding down: its progress would say it still runs
    // With a limit of 4 ticks, the notice stays at ages 0 to 3 and gives way at 4. Other texts
    // give way at once. The notice is recognised by its exact text, so `busy_notice` must be
    // worded as it was shown.
    return shown != busy_notice || age_ticks >= k_busy_notice_ticks;
}

void apply_export_progress_text(const WeakMainWindow& window, const std::string& text)
{
    if (auto* bridge = window.bridge()) {
        // A refused text is dropped, not kept for later; the next progress report tries again.
        if (!progress_takes_status(bridge->status_text().toStdString(), bridge->status_age_ticks(),
                                   busy_notice_text(), bridge->export_stopping()))
            return;
        bridge->set_status_age_ticks(0);
        bridge->set_status_text(QString::fromStdString(text));
    }
}

std::string outcome_debug_text(const ExportOutcome& outcome)
{
    return outcome ? fmt::format("Ok({})", *outcome) : fmt::format("Err(\"{}\")", escaped(outcome.error()));
}

std::string last_component(const std::filesystem::path& path)
{
    std::filesystem::path p = path;
    // "/a/b/" has an empty filename, so its parent "/a/b" is used and gives "b". The root has no
    // relative part, stays as it is and gives an empty text.
    if (p.filename().empty() && p.has_relative_path())
        p = p.parent_path();
    // The pass through QString puts replacement characters in place of invalid UTF-8, which a file
    // name may contain.
    return QString::fromUtf8(p.filename().string()).toStdString();
}

void apply_image_export_result(const WeakMainWindow& window, const std::filesystem::path& folder,
                               const ExportOutcome& outcome)
{
    // Cleared before the window is looked up, so the launcher entry does not keep its progress
    // when the window has closed.
    report_launcher_progress(std::nullopt);
    if (auto* bridge = ended_on(window)) {
        // The success text is built before result_text runs, so the count may be read here just
        // when there is one.
        const std::string text =
            result_text(outcome, outcome ? i18n::tr("Đã xuất {} slide → {}", *outcome, last_component(folder)) : "");
        bridge->set_status_text(QString::fromStdString(text));
    }
    err_line("[M5] export images: " + outcome_debug_text(outcome));
}

bool claim_publish_for(const WeakMainWindow& window)
{
    if (!exporter::claim_publish())
        return false;
    // The claim already stands when this task is queued. Until it runs the window may still offer
    // a stop, which the claim then refuses.
    post_to_ui([window] {
        if (auto* bridge = window.bridge())
            show_export_publishing(*bridge);
    });
    return true;
}

void hold_for_test_stop(std::string_view phase)
{
    const auto held = platform::config().get("QM_TEST_EXPORT_HOLD");
    if (!held || *held != phase)
        return;
    // Written before the wait, so a test that reads the line knows the thread is at this phase.
    err_line(fmt::format("[export] held for a stop: {}", phase));
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    // Returns the same way after a stop as after the two minutes; the caller's next check for a
    // stop decides how the export goes on.
    while (!exporter::export_stop_requested() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

namespace {
// What each export asks right before it publishes: not when the PDF it read
// was written in place meanwhile (its pages are no longer the slides'; the
// export then ends with that reason), nor once a stop stands.
struct PublishStep {
    std::function<bool()> ask;
    // Shared because `ask` is copied into the writer's options: the mark its copy sets must be
    // seen by outcome() on this object.
    std::shared_ptr<std::atomic<bool>> source_changed = std::make_shared<std::atomic<bool>>(false);

    template <typename Outcome>
    Outcome outcome(Outcome done) const
    {
        // To the writer a refused publish looks the same whatever the cause, so the changed source
        // is put in as the reason here. A finished export keeps its result.
        if (!done && source_changed->load())
            return std::unexpected(std::string(shell::k_source_changed_text));
        return done;
    }
};

template <typename Job>
PublishStep publish_step(const Job& job, const BeforePublish& before_publish)
{
    PublishStep step;
    // Captures are copies, so the step does not depend on the job's lifetime. The test hooks run
    // first so that a stop asked during them is still seen by the claim at the end.
    step.ask = [window = job.main_window, source = job.source_hold, changed = step.source_changed, before_publish] {
        if (before_publish)
            before_publish();
        hold_for_test_stop("publishing");
        // Checked before the claim: claiming first would withdraw the stop control for an export
        // that is not going to publish. A job without a hold skips the check.
        if (source && source->changed_since_open()) {
            changed->store(true);
            return false;
        }
        return claim_publish_for(window);
    };
    return step;
}
} // namespace

ExportOutcome run_image_export(const ImageExportJob& job, const ProgressFn& progress)
{
    return run_image_export_with(job, progress, {});
}

ExportOutcome run_image_export_with(const ImageExportJob& job, const ProgressFn& progress,
                                    const BeforePublish& before_publish)
{
    auto fonts = exporter::load_export_fonts();
    if (!fonts)
        return std::unexpected(fonts.error());
    const PublishStep publish = publish_step(job, before_publish);
    return publish.outcome(exporter::export_slide_images(job.source_path, job.slides, job.width, job.height, *fonts,
                                                         job.folder, job.jpeg, job.tv_names, progress,
                                                         buf::read_buffered_page_region, publish.ask));
}

void export_images_thread(ImageExportJob job, const ImageExporter& exporter)
{
    const WeakMainWindow window = job.main_window;
    const std::string label = job.format_label;
    ProgressFn progress = [window, label](std::uint64_t done, std::uint64_t total) {
        // Text and fraction are worked out on the export thread and carried by value, since the
        // task may run after the job is gone. The launcher gets its fraction even when the status
        // line refuses the text.
        post_to_ui([window, text = image_progress_text(label, done, total), fraction = export_fraction(done, total)] {
            apply_export_progress_text(window, text);
            report_launcher_progress(fraction);
        });
    };
    platform::remove_dead_temp_siblings(job.folder);
    ExportOutcome outcome = guarded("export images", [&] { return exporter(job, progress); });
    name_source_for_user(outcome, job);
    // Posted before the claim is released, so this result is queued ahead of whatever an export
    // that claims the flag afterwards posts.
    post_to_ui([window, folder = job.folder, outcome] { apply_image_export_result(window, folder, outcome); });
    job.busy.release();
}

bool start_image_export(ImageExportJob job, ImageExporter exporter)
{
    // Copied out first, because the capture below moves the job away in the same call that needs
    // the handle.
    const WeakMainWindow window = job.main_window;
    return start_named_thread("export-img", window, [job = std::move(job), exporter = std::move(exporter)]() mutable {
        export_images_thread(std::move(job), exporter);
    });
}

PdfOutcome run_pdf_export(const PdfExportJob& job) { return run_pdf_export_with(job, {}); }

PdfOutcome run_pdf_export_with(const PdfExportJob& job, const BeforePublish& before_publish)
{
    // The faces are copied for the job; the writer only reads them.
    auto copy = [](std::span<const std::uint8_t> bytes) {
        return std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
    };
    exporter::PdfExportOptions options;
    options.width = job.width;
    options.height = job.height;
    options.fonts = std::pair{copy(fonts::be_vietnam_pro_regular()), copy(fonts::be_vietnam_pro_bold())};
    // Lets the writer ask for a stop while it works; the publish step is its last such question.
    options.stopped = [] { return exporter::export_stop_requested(); };
    options.writing = [] { hold_for_test_stop("writing"); };
    const PublishStep publish = publish_step(job, before_publish);
    options.may_publish = publish.ask;
    // With a substitute name, log lines are rewritten too, so they do not show the path the source
    // is read through. Lines are written as received, with no line feed added.
    if (!job.source_name.empty())
        options.log = [read = job.source_path, name = job.source_name](const std::string& line) {
            const std::string out = platform::named_for_user(line, read, name);
            std::fwrite(out.data(), 1, out.size(), stderr);
        };
    return publish.outcome(
        exporter::export_vector_pdf_through_module(job.source_path, job.slides, options, job.destination));
}

void export_pdf_thread(PdfExportJob job, const PdfExporter& exporter)
{
    const WeakMainWindow window = job.main_window;
    // Where the export's own temporary goes: beside the file a chosen link names.
    platform::remove_dead_temp_siblings(platform::write_target(job.destination).parent_path());
    // guarded() returns a count, which a PDF export does not have: 0 stands for success and is
    // dropped below.
    ExportOutcome guarded_outcome = guarded("export pdf", [&]() -> ExportOutcome {
        auto done = exporter(job);
        if (!done)
            return std::unexpected(done.error());
        return 0;
    });
    // A default-made outcome is a success; an error replaces it.
    PdfOutcome outcome;
    if (!guarded_outcome)
        outcome = std::unexpected(guarded_outcome.error());
    name_source_for_user(outcome, job);
    post_to_ui([window, destination = job.destination, outcome] { apply_pdf_export_result(window, destination, outcome); });
    job.busy.release();
}

bool start_pdf_export(PdfExportJob job, PdfExporter exporter)
{
    const WeakMainWindow window = job.main_window;
    return start_named_thread("export-pdf", window, [job = std::move(job), exporter = std::move(exporter)]() mutable {
        export_pdf_thread(std::move(job), exporter);
    });
}

void apply_pdf_export_result(const WeakMainWindow& window, const std::filesystem::path& destination,
                             const PdfOutcome& outcome)
{
    report_launcher_progress(std::nullopt);
    // result_text looks at the error alone, so the 0 is not shown. The success text does not read
    // the outcome and can be built for a failure as well.
    const ExportOutcome as_count = outcome ? ExportOutcome(0) : ExportOutcome(std::unexpected(outcome.error()));
    if (auto* bridge = ended_on(window)) {
        const std::string text = result_text(as_count, i18n::tr("Đã xuất PDF → {}", last_component(destination)));
        bridge->set_status_text(QString::fromStdString(text));
    }
    const std::string debug = outcome ? fmt::format("Ok(\"{}\")", escaped(destination.string()))
                                      : fmt::format("Err(\"{}\")", escaped(outcome.error()));
    err_line("[M5] export pdf: " + debug);
}

std::string mp4_progress_text(std::uint64_t done, std::uint64_t total)
{
    return i18n::tr("Đang xuất MP4… dựng slide {}/{}", done, total);
}

ExportOutcome run_mp4_export(const Mp4ExportJob& job, const StageProgressFn& progress)
{
    return run_mp4_export_with(job, progress, {});
}

ExportOutcome run_mp4_export_with(const Mp4ExportJob& job, const StageProgressFn& progress,
                                  const BeforePublish& before_publish)
{
    exporter::Mp4Options options;
    options.transition = job.transition;
    // An empty function leaves options.progress unset instead of wrapping something that cannot be
    // called.
    if (progress)
        options.progress = std::make_shared<const exporter::Mp4Progress>(progress);
    // 3 s at 30 frames a second comes to 90 frames a slide; at 8 Mbit/s that is about 3 MB.
    options.fps = 30;
    options.seconds_per_slide = 3.0f;
    options.bitrate = 8'000'000;
    const PublishStep publish = publish_step(job, before_publish);
    options.may_publish = publish.ask;
    auto fonts = exporter::load_export_fonts();
    if (!fonts)
        return std::unexpected(fonts.error());
    return publish.outcome(exporter::export_mp4(job.source_path, job.slides, job.width, job.height, *fonts,
                                                job.destination, options, buf::read_buffered_page_region));
}

void export_mp4_thread(Mp4ExportJob job, const Mp4Exporter& exporter)
{
    const WeakMainWindow window = job.main_window;
    StageProgressFn progress = [window](const std::string& stage, std::uint64_t done, std::uint64_t total) {
        // Other stages count other things; shown under the same text, they would make the slide
        // number jump.
        if (stage != "compose")
            return;
        post_to_ui([window, text = mp4_progress_text(done, total), fraction = export_fraction(done, total)] {
            apply_export_progress_text(window, text);
            report_launcher_progress(fraction);
        });
    };
    // Where the export's own temporary goes: beside the file a chosen link names.
    platform::remove_dead_temp_siblings(platform::write_target(job.destination).parent_path());
    ExportOutcome outcome = guarded("export mp4", [&] { return exporter(job, progress); });
    name_source_for_user(outcome, job);
    post_to_ui([window, destination = job.destination, outcome] { apply_mp4_export_result(window, destination, outcome); });
    job.busy.release();
}

bool start_mp4_export(Mp4ExportJob job, Mp4Exporter exporter)
{
    const WeakMainWindow window = job.main_window;
    return start_named_thread("export-mp4", window, [job = std::move(job), exporter = std::move(exporter)]() mutable {
        export_mp4_thread(std::move(job), exporter);
    });
}

std::string mp4_failure_detail(const std::filesystem::path& destination, const std::string& error)
{
    static std::atomic<std::uint64_t> counter{0};
    std::filesystem::path folder = destination.parent_path();
    // For "/a/b/" parent_path() gives "/a/b", the destination itself, so one more step up is
    // needed to reach "/a".
    if (destination.filename().empty() && destination.has_relative_path())
        folder = folder.parent_path();
    // The process id separates running programs and the counter separates calls within one, as in
    // .qm_probe_4321_0 and then .qm_probe_4321_1.
    const auto probe = folder / fmt::format(".qm_probe_{}_{}", ::getpid(), counter.fetch_add(1));
    auto made = platform::claim_file(probe);
    if (!made)
        return made.error();
    // False means the name was already there: the file is not this call's to remove, and the
    // export's own error is returned.
    if (*made) {
        // The error_code form keeps a failed removal from throwing and hiding the export's error.
        std::error_code ignored;
        std::filesystem::remove(probe, ignored);
    }
    return error;
}

void apply_mp4_export_result(const WeakMainWindow& window, const std::filesystem::path& destination,
                             const ExportOutcome& outcome)
{
    report_launcher_progress(std::nullopt);
    if (auto* bridge = ended_on(window)) {
        // A copy, so that the log line below still carries the export's own error when the
        // folder's reason is what the user sees.
        ExportOutcome shown = outcome;
        // A stop is no failure of the folder: no probe.
        if (!outcome && export_end_of(&outcome.error()) == ExportEnd::failed)
            shown = std::unexpected(mp4_failure_detail(destination, outcome.error()));
        const std::string text =
            result_text(shown, outcome ? i18n::tr("Đã xuất MP4 ({} khung) → {}", *outcome, last_component(destination))
                                       : std::string());
        bridge->set_status_text(QString::fromStdString(text));
    }
    err_line("[M8] export mp4: " + outcome_debug_text(outcome));
}

} // namespace qm::exports
