#include "qm/app/application.hpp"

#include <QApplication>
#include <QPointer>
#include <QQuickWindow>
#include <QSocketNotifier>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fmt/format.h>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include "qm/app/event_hook.hpp"
#include "qm/app/handlers.hpp"
#include "qm/core/project_json.hpp"
#include "qm/diag/perf.hpp"
#include "qm/diag/runners.hpp"
#include "qm/diag/scene_dump.hpp"
#include "qm/i18n/qt_translator.hpp"
#include "qm/i18n/tr.hpp"
#include "qm/platform/clock.hpp"
#include "qm/platform/config.hpp"
#include "qm/platform/end_request.hpp"
#include "qm/platform/folders.hpp"
#include "qm/renderer/render_ahead.hpp"
#include "qm/renderer/repaint_watch.hpp"
#include "qm/renderer/resize_settle.hpp"
#include "qm/renderer/resize_settle_controller.hpp"
#include "qm/renderer/surface_probes.hpp"
#include "qm/renderer/vulkan_device.hpp"
#include "qm/results/state.hpp"
#include "qm/shell/editor_state.hpp"
#include "qm/shell/launch_log.hpp"
#include "qm/shell/panic_hook.hpp"
#include "qm/shell/placement.hpp"
#include "qm/shell/settings.hpp"
#include "qm/shell/start_options.hpp"
#include "qm/shell/startup_document.hpp"
#include "qm/shell/stderr_forward.hpp"
#include "qm/shell/switches.hpp"
#include "qm/shell/temp_sweep.hpp"
#include "qm/shell/window_placement.hpp"
#include "qm/ui/app_bridge.hpp"
#include "qm/ui/app_window.hpp"
#include "qm/ui/bridge_start.hpp"
#include "qm/ui/start_size.hpp"
#include "qm/ui/start_theme.hpp"
#include "qm/ui/theme.hpp"
#include "startup_hooks.hpp"

#ifndef QM_DEV_APP_DIR
#define QM_DEV_APP_DIR ""
#endif

namespace qm::app {
namespace {

using steady = std::chrono::steady_clock;

void err_line(const std::string& line)
{
    std::string out = line + "\n";
    std::fwrite(out.data(), 1, out.size(), stderr);
}

long long ms_since(steady::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(steady::now() - start).count();
}

// Test hooks of this build: quit after a delay, or end with a fatal error.
void arm_test_hooks(const qm::shell::ShellSwitches& sw)
{
    if (sw.test_quit_ms)
        QTimer::singleShot(std::chrono::milliseconds(*sw.test_quit_ms), qApp, [] { QCoreApplication::quit(); });
    if (sw.test_panic) {
        const std::string kind = *sw.test_panic;
        QTimer::singleShot(0, qApp, [kind] {
            if (kind == "qfatal")
                qFatal("test panic requested by QM_TEST_PANIC");
            try {
                throw std::runtime_error("test panic requested by QM_TEST_PANIC");
            } catch (...) {
                std::terminate();
            }
        });
    }
}

// `keep_draft`: the draft holds edits nobody was asked to save (an end asked
// from outside), and stays for the next start to offer.
[[noreturn]] void exit_clean_up(int code = 0, bool keep_draft = false)
{
    qm::shell::launch_log("thoat em");
    hooks::stop_export();
    hooks::stop_page_buffer();
    if (!keep_draft)
        hooks::delete_draft_unless_recovery_offered();
    if (auto tmp = qm::platform::temp_root()) {
        qm::shell::delete_own_merged_files(*tmp, static_cast<long>(::getpid()));
        qm::shell::delete_own_extractions(*tmp, ::getpid());
    }
    std::fflush(nullptr);
    qm::shell::finish_stderr_forwarding(2000);
    std::_Exit(code);
}

// A logout, Ctrl+C or a closed terminal ends the program as closing it does,
// without the save question nobody could answer: the edits since the last
// draft go into it first, and the export, the page buffer and the temporary
// files are ended and removed as at every exit.
void end_on_outside_request()
{
    const auto fd = qm::platform::catch_end_requests();
    if (!fd) {
        err_line(fmt::format("[app] end requests are not caught: {}", fd.error()));
        return;
    }
    // A project being read when the request comes stops there: the end follows at once.
    qm::core::stop_project_reads_on(qm::platform::end_request_flag());
    auto* notifier = new QSocketNotifier(*fd, QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [fd = *fd] {
        const int sig = qm::platform::take_end_request(fd);
        if (sig == 0)
            return;
        err_line(fmt::format("[app] ending on signal {} ({})", sig, strsignal(sig)));
        exit_clean_up(0, hooks::write_draft_before_end());
    });
}

void open_start_document(const qm::ui::AppWindow& window, const qm::shell::StartOptions& opts)
{
    using Kind = qm::shell::StartDocument::Kind;
    auto doc = qm::shell::plan_start_document(opts.path, QM_DEV_APP_DIR);
    auto& bridge = window.bridge();
    switch (doc.kind) {
    case Kind::empty:
    case Kind::project:
        hooks::clear_sources(window);
        err_line("[app] no pdf given and sample missing; starting empty");
        bridge.set_file_status(QStringLiteral("no file"));
        if (doc.kind == Kind::project) {
            qm::shell::set_pending_project_path(doc.path);
            QTimer::singleShot(0, qApp, [window] { hooks::open_start_project(window); });
        }
        break;
    case Kind::folder: {
        auto tmp = qm::platform::temp_root();
        auto merged = qm::shell::merged_start_pdf(tmp ? *tmp : std::filesystem::path(),
                                                  static_cast<long>(::getpid()));
        hooks::open_start_folder(window, doc.pdfs, merged, qm::shell::merged_display_path(doc.path));
        bridge.set_file_status(QString::fromStdString(qm::i18n::tr("Đang mở hồ sơ…")));
        break;
    }
    case Kind::file:
        hooks::clear_sources(window);
        err_line(fmt::format("[app] opening {}", doc.path.string()));
        qm::shell::set_current_document_path(doc.path);
        hooks::open_start_file(window, doc.path);
        break;
    }
}

} // namespace

int run_application(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    const std::vector<std::string> args(argv, argv + argc);
    const std::span<const std::string> rest = std::span(args).subspan(args.empty() ? 0 : 1);
    const auto& cfg = qm::platform::config();  // the environment, read once

    // "--help" and "--version" answer without starting anything.
    {
        auto probe = qm::shell::parse_start_options(rest);
        if (probe.help || probe.version) {
            std::fputs(probe.help ? qm::shell::help_text(args.empty() ? "quillmere" : args[0]).c_str()
                                  : qm::shell::version_text().c_str(),
                       stdout);
            return 0;
        }
    }

    // 1–2: launch log and panic hook.
    qm::shell::launch_log(fmt::format("main v{} args={}", qm::shell::app_version, qm::shell::quoted_arg_list(args)));
    qm::shell::install_panic_hook();

    // 6, taken before the forwarder thread starts: "--scale" writes Qt's scale
    // variable, and nothing may write the environment once threads run.
    const auto opts = qm::shell::parse_start_options(rest, [&cfg](const std::string& value) {
        cfg.set_override("QT_SCALE_FACTOR", value);
        ::setenv("QT_SCALE_FACTOR", value.c_str(), 1);
    });
    const auto sw = qm::shell::read_shell_switches(cfg);

    // 3–5
    qm::shell::start_stderr_forwarding(sw.stderr_direct);
    hooks::sweep_temp_folder();
    hooks::read_batch_export_list();

    // 7: Qt picks its native platform plugin when QT_QPA_PLATFORM is unset.
    const bool back_end_forced =
        qm::renderer::back_end_forced([&cfg](std::string_view name) { return cfg.is_set(name); });
    qm::renderer::prepare_graphics_defaults(!back_end_forced);
    QApplication app(argc, argv);
    // The application object is the last to write the environment and the C
    // locale (its platform plugin removes the start-up notice's id): the font
    // thread, which reads both, starts only now.
    qm::ui::begin_font_setup();
    err_line(fmt::format("[app] QT_QPA_PLATFORM={} platform={}", cfg.get_or("QT_QPA_PLATFORM", "(unset)"),
                         QGuiApplication::platformName().toStdString()));
    // The Vulkan windows' adapter and how their device is shared, known before the probes.
    qm::renderer::set_vulkan_options(qm::renderer::vulkan_options_from([&cfg](std::string_view name) {
        return cfg.get(name);
    }));
    // The windows' back end: chosen here unless the environment names one.
    if (back_end_forced) {
        if (!cfg.is_set("QT_QUICK_BACKEND") && !cfg.is_set("QMLSCENE_DEVICE")) {
            if (auto failed = qm::renderer::named_back_end_failure(cfg.get_or("QSG_RHI_BACKEND", ""))) {
                qm::shell::launch_log(*failed);
                exit_clean_up(1);
            }
        }
    } else {
        const auto choice = qm::renderer::apply_surface_choice();
        if (!choice.chosen) {
            err_line(choice.error);
            qm::shell::launch_log(choice.error);
            exit_clean_up(1);
        }
    }

    // 8–9
    qm::shell::editor_state();
    const auto start = steady::now();
    qm::results::results_state()->t0 = start;  // the origin of the render results' "t=" values
    // The theme of steps 12–13, read now: the window is built in it.
    const auto settings = qm::shell::settings_path(cfg);
    const int mode = qm::shell::theme_mode_option(opts).value_or(
        qm::shell::saved_theme_mode(qm::shell::settings_get(settings, "mode")));
    qm::ui::set_start_theme_mode(mode);
    // The language too: the window's texts are then made in it once, not made
    // and translated again.
    const auto stored_lang = qm::shell::settings_get(settings, "lang");
    const bool english = qm::shell::english_option(opts).value_or(qm::shell::is_english_language(stored_lang));
    qm::i18n::switch_language(english, nullptr);
    // And at the size step 32 places it at.
    qm::ui::set_start_window_size({qm::shell::design_width, qm::shell::design_height});
    // The bridge's values of steps 11–13 and 16–25 known by now, given before
    // the markup reads them.
    qm::ui::set_bridge_start([&opts, english](qm::ui::AppBridge& bridge) {
        bridge.set_app_version(QString::fromUtf8(qm::shell::app_version.data(),
                                                 static_cast<qsizetype>(qm::shell::app_version.size())));
        bridge.set_slide_count(1);
        bridge.set_ui_language(english ? 1 : 0);
        // An "fps=" line of the batch-export list acts as "--fps".
        bridge.set_performance_mode(opts.fps || qm::diag::fps_log_path().has_value());
        bridge.set_file_status(QStringLiteral("loading…"));
    });
    auto created = qm::ui::AppWindow::create();
    if (!created) {
        err_line(fmt::format("[app] {}", created.error()));
        qm::shell::fatal("create AppWindow");
    }
    const qm::ui::AppWindow window = std::move(*created);
    // On Vulkan, the device its later windows share too.
    qm::renderer::prepare_vulkan_window(window.window(), "main");
    // QM_SKIA_PARTIAL_RENDERING=log: each frame's repainted share.
    qm::renderer::watch_repaint_share(window.window(), qm::renderer::read_dirty_region_debug_mode(
                                                           cfg.get(qm::renderer::partial_rendering_variable)));
    err_line(fmt::format("[mark] AppWindow::new xong t={}ms", ms_since(start)));
    // The shadows and icons of the first frame are made beside what the UI
    // thread does until then: the window was made at the size it opens at.
    qm::renderer::render_ahead(window.window());
    // A back end that fails on the window itself ends the program like any
    // start-up failure, not through Qt's abort.
    qm::renderer::watch_window_back_end(window.window(), {start, err_line, [](const std::string& why) {
                                                              qm::shell::launch_log(why);
                                                              exit_clean_up(1);
                                                          },
                                                          {}});

    // The settle time of a resize (OpenGL windows only; the controller checks).
    if (auto* settle = qobject_cast<qm::renderer::ResizeSettleController*>(
            window.find_item(QStringLiteral("resize_settle"))))
        settle->configure(qm::renderer::resize_settle_period(cfg.get("QM_RESIZE_MS")));

    // 10
    qm::shell::remember_main_window(&window.window());
    WindowHookOptions hook_options;
    hook_options.input_fix_test = sw.input_fix_test;
    install_window_event_hook(window, std::move(hook_options));

    // 11 (the version and the slide count are the bridge's already)
    auto& bridge = window.bridge();
    wire_support_link(window);
    if (opts.about)
        bridge.set_about_open(true);

    // 12–13: the window was made in its theme and language.

    // 14–15
    wire_language_focus_theme(window);
    if (opts.ui_dump_path) {
        auto dumped = hooks::write_ui_dump(window, *opts.ui_dump_path);
        if (!dumped) {
            err_line(fmt::format("[app] {}", dumped.error()));
            std::fflush(nullptr);
            qm::shell::finish_stderr_forwarding(2000);
            std::_Exit(1);
        }
        std::fflush(nullptr);
        qm::shell::finish_stderr_forwarding(2000);
        std::_Exit(0);
    }

    // 16–25 (the performance mode and the "loading…" status are the bridge's already)
    hooks::start_document_services(window, opts.fps);
    wire_settled_render(window);
    {
        QPointer<QQuickWindow> weak(&window.window());
        wire_tone_hint(window, [weak](int preset) { hooks::preset_background_image(weak.data(), preset); }, start);
    }
    wire_close_request(window);
    end_on_outside_request();
    qm::shell::clear_ken_burns_timer();
    start_state_timers(window, hooks::undo_available);
    qm::diag::install_runners(window, *qm::results::results_state());
    if (opts.fps || qm::diag::fps_log_path()) {
        qm::diag::PerfOptions perf;
        perf.start = start;
        perf.mem_log = sw.mem_log;
        perf.slow_render = sw.slow_render;
        qm::diag::start_performance_mode(window, std::move(perf));
    }
    if (opts.layout_probe)
        qm::diag::start_layout_probe(window);
    // The first-frame bench's floor: that frame as plain items.
    if (auto scene = cfg.get("QM_SCENE_DUMP"); scene && !scene->empty())
        qm::diag::dump_first_frame_scene(window.window(), *scene);

    // 26–31
    // The start-up document (a file, a folder to merge or a project) waits
    // at the same gate as every open asked for before the first frame: its
    // work would otherwise share the processor with that frame, which does
    // not show the document's rows yet anyway.
    qm::results::results_state()->open_gate.ask([window, opts] { open_start_document(window, opts); });
    hooks::finish_start(window);

    // 32–36
    const bool park = sw.fix_command_dir.has_value();
    qm::shell::place_main_window(&window.window(), park, err_line);
    err_line(fmt::format("[mark] truoc show t={}ms", ms_since(start)));
    if (auto shown = window.show(); !shown) {
        err_line(fmt::format("[app] {}", shown.error()));
        qm::shell::fatal("show window");
    }
    err_line(fmt::format("[mark] sau show t={}ms", ms_since(start)));
    if (opts.width && opts.height) {
        // A window far beyond any screen would only make the toolkit allocate a huge surface.
        constexpr uint32_t largest = 16384;
        window.window().resize(static_cast<int>(std::min(*opts.width, largest)),
                               static_cast<int>(std::min(*opts.height, largest)));
    }
    qm::shell::start_window_placement_timer(&window.window(), park, err_line);
    const auto shown_ms = ms_since(start);
    err_line(fmt::format("[perf] t+{}ms window shown", shown_ms));
    {
        // Once, at the swap itself: a queued call would come out only after
        // the turns already waiting (the open's). Under the threaded loop the
        // swap is the render thread's; the flag and the line are safe there.
        auto told = std::make_shared<std::atomic<bool>>(false);
        QObject::connect(&window.window(), &QQuickWindow::frameSwapped, &window.window(), [told, start] {
            if (!told->exchange(true))
                err_line(fmt::format("[perf] t+{}ms first frame", ms_since(start)));
        }, Qt::DirectConnection);
    }
    qm::shell::launch_log(fmt::format("cua so da hien t={}ms", shown_ms));

    // 37–38
    if (auto status = qm::shell::take_pending_status())
        bridge.set_status_text(QString::fromStdString(*status));
    arm_test_hooks(sw);
    const int loop = app.exec();
    if (loop != 0)
        qm::shell::fatal("event loop");
    exit_clean_up();
}

} // namespace qm::app
