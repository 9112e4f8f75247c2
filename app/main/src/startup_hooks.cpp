#include "startup_hooks.hpp"

#include "qm/diag/driver.hpp"
#include "qm/pdf/sources.hpp"
#include "qm/platform/config.hpp"
#include "qm/results/handlers.hpp"
#include "qm/results/state.hpp"
#include "qm/shell/switches.hpp"
#include "qm/ui/app_window.hpp"

namespace qm::app::hooks {

void sweep_temp_folder()
{
    // TODO(temp sweep): delete stale merged PDFs and old drafts in the temporary folder.
}

void read_batch_export_list()
{
    // TODO(batch export): read "autoexport.txt" with its "fps=" and "probe=" settings.
}

std::expected<void, std::string> write_ui_dump(const qm::ui::AppWindow&, const std::string&)
{
    // TODO(ui dump): write the UI description.
    return std::unexpected(std::string("--ui-dump is not part of this build yet"));
}

void start_document_services(const qm::ui::AppWindow& window, bool)
{
    // The rendering service with the results' callback, its sender in the
    // editor state, and the handlers of thumbnails, strip hover and preview labels.
    qm::results::start_rendering(window, qm::results::results_state());
    // TODO(render service): bind the row models, backdrop preset, tone-hint,
    // add-source action, the document handlers of the wiring table, pan-and-zoom
    // drift, the presentation and performance timers, OpenContext with
    // request-save/open, dialog-action, run-action, and the draft timer.
}

void open_start_file(const qm::ui::AppWindow&, const std::filesystem::path& path)
{
    qm::pdf::sources_set(std::nullopt);
    qm::results::open_pdf(path);
    // TODO(project files): check_lock_and_offer_recovery(window, path).
}

void open_start_folder(const qm::ui::AppWindow& window, const std::vector<std::filesystem::path>& pdfs,
                       const std::filesystem::path&, const std::filesystem::path&)
{
    // TODO(render results): start "merge-pdfs" with merge_pdfs_thread; until then
    // the first file of the folder is opened on its own.
    if (!pdfs.empty())
        open_start_file(window, pdfs.front());
}

void open_start_project(const qm::ui::AppWindow&)
{
    // TODO(project files): open_document(OpenContext) opens path_to_open without a dialog.
}

void clear_sources(const qm::ui::AppWindow&)
{
    qm::pdf::sources_set(std::nullopt);
}

void finish_start(const qm::ui::AppWindow& window)
{
    // TODO: saved_revision = draft_revision = current_history_revision; mark_saved_baseline;
    // install_presenter_hooks.
    qm::diag::start_driver(window, qm::shell::read_shell_switches(qm::platform::config()).fix_command_dir);
}

bool undo_available()
{
    // TODO(document model): !undo_history.undo_stack.empty().
    return false;
}

void stop_page_buffer()
{
    // TODO(render service): stop_page_buffer() (waits up to 5 s).
}

void delete_draft_unless_recovery_offered()
{
    // TODO(project files): unless recovery_offered, claim_document_lock and delete the draft.
}

} // namespace qm::app::hooks
