#include "startup_hooks.hpp"

#include "dialog_answers.hpp"

#include "qm/app/actions.hpp"
#include "qm/app/handlers.hpp"
#include "qm/buf/manager.hpp"
#include "qm/core/file_names.hpp"
#include "qm/diag/driver.hpp"
#include "qm/diag/ui_dump.hpp"
#include "qm/editor/editor.hpp"
#include "qm/files/drafts.hpp"
#include "qm/files/project_files.hpp"
#include "qm/i18n/tr.hpp"
#include "qm/pdf/sources.hpp"
#include "qm/presenting/presenting.hpp"
#include "qm/platform/config.hpp"
#include "qm/platform/exe_path.hpp"
#include "qm/platform/folders.hpp"
#include "qm/platform/process.hpp"
#include "qm/results/handlers.hpp"
#include "qm/results/state.hpp"
#include "qm/shell/desktop_integration.hpp"
#include "qm/presenter/presenter.hpp"
#include "qm/shell/editor_state.hpp"
#include "qm/shell/search_path.hpp"
#include "qm/shell/status.hpp"
#include "qm/shell/switches.hpp"
#include "qm/shell/temp_sweep.hpp"
#include "qm/diag/perf.hpp"
#include "qm/diag/runners.hpp"
#include "qm/sources/sources.hpp"
#include "qm/ui/app_window.hpp"
#include "qm/exports/jobs.hpp"
#include "qm/pdf/merge.hpp"
#include "qm/platform/thread_name.hpp"
#include "qm/render/signature.hpp"
#include "qm/shell/status.hpp"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QQuickWindow>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <fmt/format.h>
#include <memory>
#include <optional>
#include <thread>
#include <unistd.h>
#include <utility>

namespace qm::app::hooks {

namespace {
// What an end asked from outside needs of the start's wiring.
std::optional<qm::files::DraftContext> end_drafts;
} // namespace

void sweep_temp_folder()
{
    if (auto tmp = qm::platform::temp_root())
        qm::shell::sweep_temp_folder(*tmp);
}

void read_batch_export_list()
{
    const auto err = [](const std::string& line) { std::fputs((line + "\n").c_str(), stderr); };
    auto read = qm::shell::read_batch_list(qm::shell::batch_list_folders(qm::platform::executable_path()), err);
    if (!read)
        return;
    auto list = qm::shell::parse_batch_list(read->second);
    // Kept in the process's records, never in the environment.
    if (list.fps)
        qm::diag::set_fps_log_path(*list.fps);
    if (list.probe)
        qm::diag::set_probe_count(*list.probe);
    err(fmt::format("[autoexport] {} mục từ {}", list.entries.size(), read->first.string()));
    qm::results::results_state()->batch.entries = [entries = std::move(list.entries)] { return entries; };
}

std::expected<void, std::string> write_ui_dump(const qm::ui::AppWindow& window, const std::string& path)
{
    return qm::diag::write_ui_dump(window, path);
}

void hold_backdrop_until_first_frame(const qm::ui::AppWindow& window, const std::shared_ptr<qm::editor::Editor>& editor,
                                     std::chrono::milliseconds guard)
{
    editor->hold_backdrop = true;
    QPointer<QQuickWindow> weak(&window.window());
    after_first_frame(window.window(), [weak, editor] {
        if (const auto ui = qm::results::ui_target(weak))
            qm::editor::release_backdrop(*ui, *editor);
        else
            editor->hold_backdrop = false;
    }, guard);
}

void start_document_services(const qm::ui::AppWindow& window, bool)
{
    // The rendering service with the results' callback, its sender in the
    // editor state, and the handlers of thumbnails, strip hover and preview labels.
    qm::results::start_rendering(window, qm::results::results_state());
    // run-action: the file menu's actions through the dispatcher.
    auto actions = qm::app::make_action_context(window);
    qm::app::wire_run_action(window, actions);
    // Ctrl+S and the open request: the same flows as the menu's "save" and "open".
    window.on_request_save([actions] {
        if (actions->apply_pending_text_edit)
            actions->apply_pending_text_edit();
        if (auto* bridge = actions->main_window.bridge(); bridge && !qm::shell::editor_state().pdf_path) {
            qm::shell::set_status_and_log(*bridge, qm::i18n::tr("Chưa có trang PDF nào để lưu"));
            return;
        }
        qm::files::request_save(actions->files);
    });
    window.on_request_open([actions] { qm::files::request_open(actions->files); });
    // The periodic draft: every minute (QM_TEST_DRAFT_MS in tests).
    {
        const auto sw = qm::shell::read_shell_switches(qm::platform::config());
        const auto period = std::chrono::milliseconds(sw.test_draft_ms.value_or(60'000));
        qm::files::DraftContext drafts{actions->main_window};
        end_drafts = drafts;
        qm::files::start_draft_timer(&window.window(), period, [drafts] { qm::files::draft_tick(drafts); },
                                     qm::platform::steady_clock(),
                                     std::min<std::chrono::milliseconds>(period, std::chrono::seconds(1)));
    }
    // The question's answers, and the window system's close request.
    window.on_dialog_action([actions](const QString& answer) { handle_dialog_action(actions, answer.toStdString()); });
    // PDF sources: add-pdf, remove-pdf-source and the add-source action.
    qm::sources::install_source_handlers(window);
    // Slide editing: the page and slide handlers, the per-slide row models
    // (one empty slide at start) and the backdrop of that slide.
    const auto& editor = qm::editor::editor();
    qm::editor::install_editor_handlers(window, editor);
    const auto ui = qm::results::ui_target(window);
    // Saving and the file menu's actions write the text being typed into its mark first.
    actions->apply_pending_text_edit = [editor, w = QPointer<QQuickWindow>(ui.window)] {
        if (const auto target = qm::results::ui_target(w); target && editor->flush_text_edit)
            editor->flush_text_edit(*target);
    };
    hold_backdrop_until_first_frame(window, editor);
    qm::editor::go_to_slide(ui, *editor, 0);
    // Presenting: the full-screen switch, the cube pictures and the three timers of the whole run.
    {
        qm::presenting::PresentingHooks presenting;
        presenting.pres_diag = qm::shell::read_shell_switches(qm::platform::config()).pres_diag;
        presenting.startup = qm::results::results_state()->t0;
        qm::presenting::install_presenting(window, editor, std::move(presenting));
    }
    // TODO(render service): the remaining document handlers
    // of the wiring table, pan-and-zoom drift, the presentation and performance
    // timers, OpenContext with request-save/open, dialog-action, and the draft timer.
}

void open_start_file(const qm::ui::AppWindow& window, const std::filesystem::path& path)
{
    qm::pdf::sources_set(std::nullopt);
    qm::results::open_pdf(path);
    qm::files::check_lock_and_offer_recovery(qm::exports::WeakMainWindow::of(window), path);
}

namespace {

struct StartMergeJob {
    std::vector<std::filesystem::path> inputs;
    std::filesystem::path output;
    std::filesystem::path document_path;
    qm::exports::WeakMainWindow window;
};

struct StartMergeResult {
    std::expected<std::vector<std::int32_t>, std::string> counts;
    std::uint64_t signature = 0;
};

// The source's name in the list: the file stem (".." and ".name" whole).
std::string source_stem(const std::filesystem::path& path)
{
    if (path.filename().empty())
        return qm::i18n::tr("trang PDF");
    return path.stem().string();
}

// One line per failed start-up merge, kept with the launch log. Opened without
// following a link and private to the user; nothing is written when it cannot be.
void append_merge_result_log(const std::string& line)
{
    auto dir = qm::platform::data_root();
    if (!dir)
        return;
    const auto path = *dir / "merge_result.log";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    (void)qm::platform::write_all(fd, line);
    ::close(fd);
}

void merge_result_apply(const StartMergeJob& job, const StartMergeResult& result)
{
    auto* bridge = job.window.bridge();
    if (!bridge)
        return;
    if (!result.counts) {
        const std::string& e = result.counts.error();
        const auto k = job.inputs.size();
        std::fputs(fmt::format("[merge] gộp {} tệp thất bại: {} — rơi về tệp đầu\n", k, e).c_str(), stderr);
        const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
        append_merge_result_log(fmt::format("[{}] {} files: {}\n", now, k, e));
        std::fputs(fmt::format("[merge] {}\n", e).c_str(), stderr);
        bridge->set_status_text(QString::fromStdString(qm::i18n::tr("Không gộp được hồ sơ — chỉ mở tệp đầu")));
        qm::results::open_pdf(job.inputs.front());
        return;
    }
    const auto& counts = *result.counts;
    std::vector<qm::pdf::PdfSource> sources;
    for (size_t i = 0; i < std::min(counts.size(), job.inputs.size()); ++i)
        sources.push_back({source_stem(job.inputs[i]), static_cast<std::uint32_t>(counts[i])});
    qm::pdf::sources_set(std::move(sources));
    // The document is named after its folder, as it is saved.
    const auto folder = job.document_path.parent_path().filename();
    if (!folder.empty())
        qm::shell::editor_state().pending_document_title = qm::core::utf8_lossy(folder.native());
    qm::shell::set_current_document_path(job.document_path);
    std::fputs(fmt::format("[app] opening {}\n", job.output.string()).c_str(), stderr);
    qm::results::open_pdf_with_hint(job.output, result.signature);
    qm::files::check_lock_and_offer_recovery(job.window, job.document_path);
}

void merge_pdfs_thread(StartMergeJob job)
{
    qm::platform::set_thread_name("merge-pdfs");
    StartMergeResult result{qm::pdf::merge_pdfs(job.inputs, job.output), 0};
    std::vector<qm::render::DocumentSignature> sigs;
    for (const auto& p : job.inputs)
        sigs.push_back(qm::render::document_signature(p));
    result.signature = qm::render::merge_signature(sigs);
    qm::exports::post_to_ui([job = std::move(job), result = std::move(result)] { merge_result_apply(job, result); });
}

} // namespace

void open_start_folder(const qm::ui::AppWindow& window, const std::vector<std::filesystem::path>& pdfs,
                       const std::filesystem::path& merged, const std::filesystem::path& display)
{
    if (pdfs.empty())
        return;
    StartMergeJob job{pdfs, merged, display, qm::exports::WeakMainWindow::of(window)};
    try {
        std::thread(merge_pdfs_thread, std::move(job)).detach();
    } catch (const std::system_error& e) {
        // No thread: report it as a failed merge, which opens the first file.
        StartMergeJob failed{pdfs, merged, display, qm::exports::WeakMainWindow::of(window)};
        merge_result_apply(failed, StartMergeResult{std::unexpected(std::string(e.what())), 0});
    }
}

void open_start_project(const qm::ui::AppWindow& window)
{
    // Runs once the event loop does: the project waiting in path_to_open opens without a dialog.
    qm::files::FilesContext ctx;
    ctx.main_window = qm::exports::WeakMainWindow::of(window);
    qm::files::open_document(ctx);
}

void clear_sources(const qm::ui::AppWindow&)
{
    qm::pdf::sources_set(std::nullopt);
}

void finish_start(const qm::ui::AppWindow& window)
{
    // The start-up document counts as saved: nothing asks or drafts until it changes.
    {
        auto& st = qm::shell::editor_state();
        const auto revision = st.history.revision;
        st.draft_revision = revision;
        st.draft_typed.reset();
        qm::files::mark_saved(revision, qm::core::clone_slides(st.project));
    }
    qm::presenter::install_presenter_hooks(window);
    const auto& cfg = qm::platform::config();
    qm::diag::start_driver(window, qm::shell::read_shell_switches(cfg).fix_command_dir);

    // The project file type and the application entry, off the UI thread.
    if (auto data = qm::platform::data_root(cfg)) {
        qm::shell::AssociationSetup setup;
        setup.data_home = data->parent_path();
        setup.executable = qm::platform::executable_path();
        setup.type_comment = qm::i18n::tr("Dự án Quillmere");
        QFile logo(QStringLiteral(":/qm/icons/logo.svg"));
        if (logo.open(QIODevice::ReadOnly))
            setup.logo_svg = logo.readAll().toStdString();
        const std::string dirs = cfg.get("PATH").value_or("");
        setup.path = qm::shell::path_folders(&dirs);
        // After the first frame: the update tools it runs would otherwise
        // take the processor from the window's first frame.
        after_first_frame(window.window(),
                          [setup = std::make_shared<qm::shell::AssociationSetup>(std::move(setup))] {
                              qm::shell::start_file_association(std::move(*setup));
                          });
    }
}

void preset_background_image(QQuickWindow* window, int preset)
{
    if (const auto ui = qm::results::ui_target(QPointer<QQuickWindow>(window)))
        qm::editor::preset_background_image(*ui, *qm::editor::editor(), preset);
}

bool undo_available()
{
    return !qm::shell::editor_state().history.undo.empty();
}

void stop_export()
{
    // Before the page buffer: the export may be reading pages through it.
    if (!qm::exports::stop_running_export(std::chrono::seconds(5)))
        std::fputs("[exit] the export did not stop in time\n", stderr);
}

void stop_page_buffer()
{
    // Waits up to 5 s for the buffer's workers to go and its folder to be removed.
    qm::buf::stop_page_buffer();
}

void delete_draft_unless_recovery_offered()
{
    qm::files::delete_draft_at_exit();
}

bool write_draft_before_end()
{
    // Text typed into an open box goes into the draft as the minute's draft
    // takes it: as if applied.
    return end_drafts && qm::files::write_draft_at_end(*end_drafts, std::chrono::seconds(5));
}

} // namespace qm::app::hooks
