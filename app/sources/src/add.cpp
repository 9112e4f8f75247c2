#include "qm/sources/sources.hpp"

#include "common.hpp"

#include "qm/core/file_names.hpp"
#include "qm/i18n/tr.hpp"
#include "qm/pdf/merge.hpp"
#include "qm/pdf/sources.hpp"
#include "qm/render/signature.hpp"
#include "qm/results/handlers.hpp"
#include "qm/shell/editor_state.hpp"
#include "qm/shell/status.hpp"
#include "qm/ui/app_bridge.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <expected>
#include <limits>
#include <string>
#include <vector>

namespace qm::sources {
namespace {

// What the "merge-add" thread gets.
struct AddJob {
    exports::WeakMainWindow window;
    std::filesystem::path working;  // W
    std::shared_ptr<const platform::HeldFile> working_held;  // keeps `working` readable
    std::filesystem::path added;    // A
    std::filesystem::path output;
    std::string display_name;
    std::filesystem::path document_path;  // restored when the result is applied
    std::uint64_t document_generation = 0;
};

struct AddResult {
    std::expected<std::vector<std::int32_t>, std::string> counts;
    std::uint64_t signature = 0;
};

// The added file's name as text; nothing when the path has none.
std::optional<std::string> file_name_text(const std::filesystem::path& path)
{
    const auto name = path.filename();
    if (name.empty())
        return std::nullopt;
    return core::utf8_lossy(name.native());
}

void apply_add_source_result(const AddJob& job, const AddResult& result)
{
    // A window that is gone, or another thread: nothing here is ours to touch.
    auto* bridge = job.window.bridge();
    if (!bridge)
        return;
    auto& state = shell::editor_state();
    state.source_job_running = false;
    // Made for a document that has since left the window: its pages are not this document's.
    if (job.document_generation != state.document_generation)
        return;
    if (!result.counts) {
        // Not translated: the cause is the engine's or the system's own text.
        const std::string cause =
            job.working_held ? job.working_held->named_for_user(result.counts.error()) : result.counts.error();
        bridge->set_status_text(QString::fromStdString(fmt::format("Add PDF failed: {}", cause)));
        return;
    }
    const auto& counts = *result.counts;
    const auto name = file_name_text(job.added);
    if (name)
        state.pending_document_title = *name;
    else
        state.pending_document_title.reset();
    if (auto list = pdf::sources_get()) {
        const std::int64_t added = counts.size() >= 2 ? counts[1] : 1;
        list->push_back(pdf::PdfSource{
            job.display_name,
            static_cast<std::uint32_t>(std::clamp<std::int64_t>(added, 0, std::numeric_limits<std::uint32_t>::max()))});
        pdf::sources_set(std::move(list));
    }
    shell::set_current_document_path(job.document_path);
    // The pages follow every existing one, so placed pages keep their numbers:
    // no undo step, but the document has changed.
    state.force_dirty = true;
    ++state.history.revision;
    state.pdf_path = job.output;
    detail::err_line(fmt::format("[app] thêm bản vẽ: {}", job.output.string()));
    results::open_pdf_with_hint(job.output, result.signature);
}

void add_source_thread(AddJob job)
{
    const std::array<render::DocumentSignature, 2> signatures{render::document_signature(job.working),
                                                              render::document_signature(job.added)};
    const std::array<std::filesystem::path, 2> inputs{job.working, job.added};
    AddResult result{pdf::merge_pdfs(inputs, job.output), render::merge_signature(signatures)};
    exports::post_to_ui([job = std::move(job), result = std::move(result)] { apply_add_source_result(job, result); });
}

} // namespace

void handle_add_pdf(const exports::WeakMainWindow& window)
{
    auto path = detail::test_path("QM_TEST_OPEN_PDF");
    if (!path) {
        auto& choose = source_seams().choose_file;
        if (!choose)
            return;
        path = choose(files::OpenFileDialog{i18n::tr("Thêm trang PDF"), {{"PDF", {"pdf"}}}, std::nullopt});
    }
    if (!path)
        return;  // cancelled
    add_pdf_source(window, *path);
}

void add_pdf_source(const exports::WeakMainWindow& window, const std::filesystem::path& path)
{
    auto& state = shell::editor_state();
    if (state.source_job_running)
        return;
    state.source_job_running = true;

    std::error_code ec;
    const auto working = state.pdf_path;
    // The pages merged onto are those the window opened, even if another file
    // has since taken the name.
    auto source = shell::source_pdf_to_read();
    // A working PDF deleted under its name is still read through the held
    // file: its pages stay, and the slides keep pointing at them.
    if (!working || !source || (!source->held && !std::filesystem::exists(*working, ec))) {
        // Nothing to merge onto: the file becomes the document's only PDF.
        state.source_job_running = false;
        pdf::sources_set(std::nullopt);
        state.pdf_path = path;
        detail::err_line(fmt::format("[app] thêm bản vẽ: {}", path.string()));
        results::open_pdf(path);
        return;
    }

    // Written in place since it opened: merged now, the pages under the slides would change.
    if (shell::source_pdf_changed()) {
        state.source_job_running = false;
        if (auto* bridge = window.bridge())
            shell::set_status_and_log(
                *bridge, fmt::format("Add PDF failed: {}", i18n::translation_lookup(i18n::english_ui(),
                                                                                     shell::k_source_changed_text)));
        return;
    }

    AddJob job;
    job.window = window;
    job.working = source->path;
    job.working_held = std::move(source->held);
    job.added = path;
    job.output = pdf::merged_add_output(detail::temp_folder());
    job.display_name = file_name_text(path).value_or(i18n::tr("trang PDF"));
    job.document_path = state.current_document_path.empty() ? *working : state.current_document_path;
    job.document_generation = state.document_generation;

    auto body = [job] { add_source_thread(job); };
    if (source_seams().start_thread && source_seams().start_thread("merge-add", std::move(body)))
        return;
    // No thread: reported as a failed add, and the next one may start.
    apply_add_source_result(job, AddResult{std::unexpected(std::string("could not start the merge-add thread")), 0});
}

} // namespace qm::sources
