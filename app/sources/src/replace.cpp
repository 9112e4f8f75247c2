#include "qm/sources/sources.hpp"

#include "common.hpp"

#include "qm/core/page_runs.hpp"
#include "qm/editor/editor.hpp"
#include "qm/pdf/sources.hpp"
#include "qm/shell/editor_state.hpp"
#include "qm/ui/app_bridge.hpp"

namespace qm::sources {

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
    core::drop_all_placed_pages(state.project.slides);
    state.history = core::UndoHistory{};
    state.history.revision = 1;
    state.force_dirty = true;
    state.saved_slides.reset();
    state.saved_revision.reset();
    state.pdf_path.reset();
    ++state.document_generation;
    pdf::sources_set(std::nullopt);
    if (state.add_source_action)
        state.add_source_action({record.path});
    editor::go_to_slide(*ui, *editor::editor(), static_cast<std::int64_t>(state.current_slide));
}

} // namespace qm::sources
