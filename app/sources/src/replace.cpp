/*
 * Swaps the document's PDF for another and keeps a way back. confirm_replace_source parks the
 * replacement in pending_confirm and raises the question; when that runs, replace_pdf_source
 * captures the old document through make_restore, drops the placed pages, starts the history over
 * and hands the new file to add_source_action. The closure waits in restore_after_failed_open and
 * acts while the document generation is the one the replacement set. All of it works on the shared
 * editor state, so the capture has to come before the clearing.
 */
#include "qm/sources/sources.hpp"

#include "common.hpp"

#include "qm/core/page_runs.hpp"
#include "qm/i18n/tr.hpp"
#include "qm/results/handlers.hpp"
#include "qm/editor/editor.hpp"
#include "qm/pdf/sources.hpp"
#include "qm/shell/editor_state.hpp"
#include "qm/ui/app_bridge.hpp"

#include <memory>
#include <string>
#include <vector>

namespace qm::sources {
namespace {

// What a replacement drops, kept until the new PDF has opened: a file that
// cannot be opened must not cost the user the placed pages and the old PDF.
struct ReplacedDocument {
    core::Project project;
    core::UndoHistory history;
    bool force_dirty = false;
    std::optional<std::vector<core::Slide>> saved_slides;
    std::optional<std::uint64_t> saved_revision;
    std::optional<std::filesystem::path> pdf_path;
    std::optional<std::vector<pdf::PdfSource>> sources;
    std::string title;
};

// Moves the undo history out of `state` but copies the rest, so the caller has to give the state a
// fresh history afterwards. The closure is good for one call, as it moves the kept values back
// out.
std::function<void()> make_restore(const exports::WeakMainWindow& window, shell::EditorState& state)
{
    auto kept = std::make_shared<ReplacedDocument>(ReplacedDocument{
        state.project,
        std::move(state.history),
        state.force_dirty,
        state.saved_slides,
        state.saved_revision,
        state.pdf_path,
        pdf::sources_get(),
        state.document_title,
    });
    return [window, kept] {
        auto& st = shell::editor_state();
        // A result still on its way for the abandoned document carries the older number and is
        // dropped on arrival.
        ++st.document_generation;
        st.project = std::move(kept->project);
        st.history = std::move(kept->history);
        st.force_dirty = kept->force_dirty;
        st.saved_slides = std::move(kept->saved_slides);
        st.saved_revision = kept->saved_revision;
        st.pdf_path = kept->pdf_path;
        pdf::sources_set(std::move(kept->sources));
        const auto ui = detail::live_target(window);
        if (ui)
            ui->bridge->set_status_text(
                QString::fromStdString(i18n::tr("Không mở được PDF mới; giữ bản cũ")));
        if (st.pdf_path) {
            // Without a pending title the reopened PDF could lose the name the document had
            // before.
            if (!kept->title.empty())
                st.pending_document_title = kept->title;
            results::open_pdf(*st.pdf_path);
        }
        const auto& editor = editor::editor();
        if (!ui || !editor)
            return;
        // Builds every slide again and shows the current one, which alone asks for pictures.
        editor::go_to_slide(*ui, *editor, static_cast<std::int64_t>(st.current_slide));
    };
}

} // namespace

void confirm_replace_source(const exports::WeakMainWindow& window, ReplaceRecord record)
{
    auto* bridge = window.bridge();
    if (!bridge)
        return;
    shell::editor_state().pending_confirm = [record = std::move(record)] { replace_pdf_source(record); };
    bridge->set_dialog_kind(QStringLiteral("replace-source"));
}

void replace_pdf_source(ReplaceRecord record)
{
    auto& state = shell::editor_state();
    // Confirmed while an add or remove started meanwhile: that job's result
    // would land on the new document.
    if (state.source_job_running)
        return;
    const auto ui = detail::live_target(record.window);
    if (!ui)
        return;
    auto restore = make_restore(record.window, state);
    // Page numbers in the old undo steps mean nothing in the new PDF, so the history goes together
    // with the placed pages.
    core::drop_all_placed_pages(state.project.slides);
    detail::start_history_over(*ui);
    state.pdf_path.reset();
    ++state.document_generation;
    pdf::sources_set(std::nullopt);
    // Raised just before, the generation is captured here: if it went from 7 to 8, the closure
    // acts at 8 and does nothing once another document makes it 9.
    state.restore_after_failed_open = [restore = std::move(restore), generation = state.document_generation] {
        if (shell::editor_state().document_generation == generation)
            restore();
    };
    if (state.add_source_action)
        state.add_source_action({record.path});
    editor::go_to_slide(*ui, *editor::editor(), static_cast<std::int64_t>(state.current_slide));
}

} // namespace qm::sources
