#include "qm/sources/sources.hpp"

#include "common.hpp"

#include "qm/core/page_runs.hpp"
#include "qm/editor/editor.hpp"
#include "qm/i18n/tr.hpp"
#include "qm/pdf/merge.hpp"
#include "qm/pdf/sources.hpp"
#include "qm/results/handlers.hpp"
#include "qm/results/sources_ui.hpp"
#include "qm/shell/editor_state.hpp"
#include "qm/shell/status.hpp"
#include "qm/ui/app_bridge.hpp"
#include "qm/ui/row_model.hpp"

#include <algorithm>
#include <expected>
#include <string>
#include <vector>

namespace qm::sources {
namespace {

// What the removal thread gets, and gets back with its result.
struct RemoveJob {
    exports::WeakMainWindow window;
    std::vector<pdf::PdfSource> remaining;
    std::filesystem::path working;
    std::shared_ptr<const platform::HeldFile> working_held;  // keeps `working` readable
    std::uint32_t offset = 0;
    std::uint32_t count = 0;
    std::uint64_t document_generation = 0;
};

struct RemoveResult {
    std::filesystem::path output;
    std::expected<void, std::string> outcome;
};

void apply_remove_source_result(const RemoveJob& job, const RemoveResult& result)
{
    auto& state = shell::editor_state();
    state.source_job_running = false;
    const auto ui = detail::live_target(job.window);
    if (!ui || job.document_generation != state.document_generation)
        return;
    auto& bridge = *ui->bridge;
    if (!result.outcome) {
        bridge.set_status_text(QString::fromStdString(
            job.working_held ? job.working_held->named_for_user(result.outcome.error()) : result.outcome.error()));
        return;
    }
    core::drop_page_run(state.project.slides, job.offset, job.count);
    // Page numbers moved under every undo step: none of them can be restored.
    detail::start_history_over(*ui);
    const bool any_left = !job.remaining.empty();
    pdf::sources_set(job.remaining);
    results::build_source_rows(*ui);
    results::results_state()->image_cache.clear();
    for (auto& model : state.page_row_models)
        if (model)
            model->reset_rows({});
    if (any_left) {
        // The removal's output is a temporary file whose name means nothing to
        // the user: the one source left names the document, else it keeps its title.
        if (job.remaining.size() == 1)
            state.pending_document_title = job.remaining.front().text;
        else if (!state.document_title.empty())
            state.pending_document_title = state.document_title;
        state.pdf_path = result.output;
        results::open_pdf(result.output);
    } else {
        state.pdf_path.reset();
        bridge.set_page_count(0);
        bridge.set_file_status(QStringLiteral("no file"));
        bridge.pdf_page_rows()->reset_rows({});
    }
    editor::go_to_slide(*ui, *editor::editor(), static_cast<std::int64_t>(state.current_slide));
}

void remove_source_thread(RemoveJob job)
{
    RemoveResult result{pdf::remove_output(detail::temp_folder()), {}};
    if (!job.remaining.empty())
        result.outcome = pdf::cut_pdf_pages(job.working, result.output, static_cast<int>(job.offset),
                                            static_cast<int>(job.count));
    exports::post_to_ui([job = std::move(job), result = std::move(result)] { apply_remove_source_result(job, result); });
}

} // namespace

void handle_remove_source(const exports::WeakMainWindow& window, std::string_view action, int index)
{
    if (action != "remove")
        return;
    remove_source_at_row(window, std::max(index, 0), false);
}

void remove_source_at_row(const exports::WeakMainWindow& window, std::int64_t row, bool confirmed)
{
    auto& state = shell::editor_state();
    if (state.source_job_running || row < 0)
        return;
    const auto ui = detail::live_target(window);
    if (!ui)
        return;
    const auto list = pdf::sources_get();
    if (!list || static_cast<std::uint64_t>(row) >= list->size())
        return;
    const auto index = static_cast<std::size_t>(row);
    // A list that does not add up to the document would put the cut on other pages.
    const auto pages = static_cast<std::uint64_t>(std::max(ui->bridge->page_count(), 0));
    if (state.pdf_path && !pdf::sources_cover_pages(*list, pages)) {
        shell::set_status_and_log(*ui->bridge,
                                  i18n::tr("Danh sách nguồn PDF không khớp tài liệu — không gỡ được"));
        return;
    }
    const auto run = *pdf::source_page_run(*list, index);
    if (!confirmed && core::shows_page_in_run(state.project.slides, run.first, run.count)) {
        state.pending_confirm = [window, row] { remove_source_at_row(window, row, true); };
        ui->bridge->set_dialog_kind(QStringLiteral("remove-source"));
        return;
    }
    if (!state.pdf_path)
        return;
    // The pages left are cut from the file the window opened: one written in
    // place since would put other pages under the slides.
    if (list->size() > 1 && shell::source_pdf_changed()) {
        shell::set_status_and_log(*ui->bridge,
                                  i18n::translation_lookup(i18n::english_ui(), shell::k_source_changed_text));
        return;
    }
    RemoveJob job;
    job.window = window;
    job.remaining = *list;
    job.remaining.erase(job.remaining.begin() + static_cast<std::ptrdiff_t>(index));
    // The pages cut from are those the window opened, whatever the name names now.
    auto source = shell::source_pdf_to_read();
    job.working = source->path;
    job.working_held = std::move(source->held);
    job.offset = run.first;
    job.count = run.count;
    job.document_generation = state.document_generation;
    state.source_job_running = true;
    if (source_seams().start_thread && source_seams().start_thread(nullptr, [job] { remove_source_thread(job); }))
        return;
    // No thread: reported as a failed removal; nothing changes.
    apply_remove_source_result(job, RemoveResult{{}, std::unexpected(std::string("could not start the removal thread"))});
}

} // namespace qm::sources
