#include "qm/files/project_files.hpp"

#include "qm/core/archive.hpp"
#include "qm/core/project_json.hpp"
#include "qm/export/thumbnail.hpp"
#include "qm/editor/editor.hpp"
#include "qm/files/drafts.hpp"
#include "qm/files/rules.hpp"
#include "qm/i18n/tr.hpp"
#include "qm/pdf/sources.hpp"
#include "qm/platform/atomic_file.hpp"
#include "qm/platform/config.hpp"
#include "qm/platform/thread_name.hpp"
#include "qm/shell/editor_state.hpp"
#include "qm/shell/status.hpp"
#include "qm/ui/app_bridge.hpp"

#include <QQuickWindow>

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <span>
#include <cstring>
#include <fstream>
#include <system_error>
#include <map>
#include <sys/stat.h>
#include <thread>

namespace qm::files {
namespace {

// A test switch replaces a dialog when it holds non-empty, valid UTF-8.
std::optional<std::filesystem::path> test_path(std::string_view variable)
{
    auto value = platform::config().get(variable);
    if (!value || value->empty() || QString::fromUtf8(*value).toUtf8().toStdString() != *value)
        return std::nullopt;
    return std::filesystem::path(*value);
}

std::map<std::filesystem::path, FileStamp>& known_files()
{
    static auto& known = *new std::map<std::filesystem::path, FileStamp>;
    return known;
}

// A save held back by the question whether to write over a file changed on disk.
std::optional<std::filesystem::path>& held_save_target()
{
    static auto& held = *new std::optional<std::filesystem::path>;
    return held;
}

std::filesystem::path file_key(const std::filesystem::path& path)
{
    std::error_code ec;
    const auto target = platform::write_target(path);
    auto key = std::filesystem::weakly_canonical(std::filesystem::absolute(target, ec), ec);
    return ec ? target : key;
}

std::vector<float> page_aspects(ui::AppBridge& bridge)
{
    std::vector<float> out;
    for (const QVariant& v : bridge.page_aspects()->values())
        out.push_back(v.toFloat());
    return out;
}

} // namespace

std::optional<FileStamp> file_stamp(const std::filesystem::path& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return FileStamp{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                     static_cast<std::int64_t>(info.st_size),
                     static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

void remember_file_as_seen(const std::filesystem::path& path)
{
    if (auto stamp = file_stamp(path))
        known_files()[file_key(path)] = *stamp;
}

void forget_seen_files() { known_files().clear(); }

bool changed_since_seen(const std::filesystem::path& path)
{
    const auto& known = known_files();
    const auto it = known.find(file_key(path));
    if (it == known.end())
        return false;  // never opened or saved here: the save dialog asked about replacing it
    const auto now = file_stamp(path);
    return now && *now != it->second;  // gone since: nothing there to lose
}

std::atomic<std::uint32_t>& save_busy_flag()
{
    static std::atomic<std::uint32_t>& flag = *new std::atomic<std::uint32_t>(0);  // outlives exit
    return flag;
}

std::optional<std::vector<core::Slide>> clone_current_slides()
{
    return core::clone_slides(shell::editor_state().project);
}

bool is_dirty()
{
    const auto& st = shell::editor_state();
    if (st.force_dirty || !st.saved_slides)
        return true;
    return !core::slides_equal(st.project.slides, *st.saved_slides);
}

bool has_unsaved_changes()
{
    const auto& st = shell::editor_state();
    if (st.force_dirty)
        return true;
    return st.history.revision != st.saved_revision.value_or(0) && is_dirty();
}

const core::Project& SeenDocument::project() const
{
    return typed_copy ? *typed_copy : shell::editor_state().project;
}

SeenDocument seen_document(const exports::WeakMainWindow& window)
{
    SeenDocument seen;
    const auto& ed = editor::editor();
    QQuickWindow* w = window.window();
    if (!w || !ed)
        return seen;
    const auto ui = results::ui_target(QPointer<QQuickWindow>(w));
    // Only a selected mark with a text in the panel can be a box typed into.
    if (!ui || !ui->bridge || ui->bridge->selected_mark() < 0 || ui->bridge->edit_text().isEmpty())
        return seen;
    seen.typed_copy = shell::editor_state().project;
    seen.typed = editor::typed_text_into(*ui, *ed, *seen.typed_copy);
    if (!seen.typed)
        seen.typed_copy.reset();
    return seen;
}

bool is_dirty(const SeenDocument& seen)
{
    const auto& st = shell::editor_state();
    if (st.force_dirty || !st.saved_slides)
        return true;
    return !core::slides_equal(seen.project().slides, *st.saved_slides);
}

bool has_unsaved_changes(const SeenDocument& seen)
{
    const auto& st = shell::editor_state();
    if (st.force_dirty)
        return true;
    return (seen.typed || st.history.revision != st.saved_revision.value_or(0)) && is_dirty(seen);
}

void clear_saved_slides()
{
    shell::editor_state().saved_slides.reset();
}

void mark_saved(std::uint64_t revision, std::vector<core::Slide> slides)
{
    auto& st = shell::editor_state();
    st.saved_revision = revision;
    st.saved_slides = std::move(slides);
    st.force_dirty = false;
}

std::expected<std::vector<std::uint8_t>, std::string> project_thumbnail(const std::filesystem::path& pdf,
                                                                        const std::vector<core::Slide>& slides)
{
    return exporter::project_thumbnail_png(pdf.string(), slides);
}

SaveOutcome write_project(const SaveJob& job)
{
    std::string built;
    if (job.record) {
        auto json = core::write_project_json(*job.record);
        if (json)
            json = core::add_page_labels_to_json(*json, job.page_labels);
        if (!json)
            return std::unexpected(json.error());
        built = std::move(*json);
    }
    const std::string& project_json = job.record ? built : job.project_json;
    // The PDF is streamed into the archive; this only makes an unreadable
    // source fail with its own text before any work is done. A held source is
    // read through its descriptor: a file made unreadable since it opened
    // still saves.
    if (!job.source_held) {
        std::ifstream probe(job.source_pdf, std::ios::binary);
        if (!probe)
            return std::unexpected(fmt::format("read source pdf: {} (os error {})", std::strerror(errno), errno));
    }
    // The thumbnail is only a picture for file browsers: a source the engine
    // cannot draw still saves, with its bytes as they are and no thumbnail,
    // so the user's work is never trapped by a damaged PDF.
    auto thumb = project_thumbnail(job.source_pdf, job.slides);
    if (!thumb)
        std::fputs(fmt::format("[save] thumbnail left out: {}\n",
                               job.source_held ? job.source_held->named_for_user(thumb.error()) : thumb.error())
                       .c_str(),
                   stderr);
    const auto thumb_bytes = thumb ? std::span<const std::uint8_t>(*thumb) : std::span<const std::uint8_t>();
    if (job.source_held) {
        // Written in place while the archive was made: the project keeps its old bytes.
        const auto unchanged = [&held = *job.source_held]() -> std::expected<void, std::string> {
            if (held.changed_since_open())
                return std::unexpected(std::string(shell::k_source_changed_text));
            return {};
        };
        return core::save_project_file_from_fd(job.target, project_json, job.source_held->fd(), thumb_bytes,
                                               job.readers, unchanged);
    }
    return core::save_project_file(job.target, project_json, job.source_pdf, thumb_bytes, job.readers);
}

void apply_save_result(const SaveRecord& record, const SaveOutcome& outcome)
{
    if (auto* bridge = record.window.bridge()) {
        const std::string text =
            outcome ? i18n::tr("Đã lưu → {}", record.path_text)
                    : shell::write_error_text(i18n::translation_lookup(i18n::english_ui(), "Lưu"), outcome.error());
        bridge->set_status_text(QString::fromStdString(text));
    }
    auto& st = shell::editor_state();
    // An older save finishing after a newer one never moves the saved state
    // back, nor takes the newer save's waiting action.
    if (outcome && st.saved_revision && *st.saved_revision > record.revision)
        return;
    auto action = std::move(st.after_save);
    st.after_save = nullptr;
    if (!outcome)
        return;
    mark_saved(record.revision, record.slides.value_or(std::vector<core::Slide>{}));
    // What this window wrote: a later save here asks before writing over a change made elsewhere.
    remember_file_as_seen(record.target);
    if (action)
        action();
}

void finish_project_save(const SaveRecord& record, const SaveOutcome& outcome)
{
    auto& busy = save_busy_flag();
    if (busy.load() > 0)
        busy.fetch_sub(1);
    if (outcome) {
        auto& st = shell::editor_state();
        if (!st.draft_revision || *st.draft_revision < record.revision) {
            st.draft_revision = record.revision;
            st.draft_typed.reset();  // the save wrote the typed text into its box first
        }
    }
    apply_save_result(record, outcome);
}

std::expected<SaveJob, std::string> collect_project_state(ui::AppBridge& bridge, const std::filesystem::path& target)
{
    return collect_project_state(bridge, target, shell::editor_state().project);
}

std::expected<SaveJob, std::string> collect_project_state(ui::AppBridge& bridge, const std::filesystem::path& target,
                                                          const core::Project& project)
{
    auto& st = shell::editor_state();
    if (!st.pdf_path)
        return std::unexpected(i18n::translation_lookup(i18n::english_ui(), "chưa có PDF nguồn"));
    if (shell::source_pdf_changed())
        return std::unexpected(std::string(shell::k_source_changed_text));
    // The file as the window opened it, not whatever its name holds now: a PDF
    // replaced under its name would put other pages under the slides.
    auto source = shell::source_pdf_to_read();
    SaveJob job{source->path,  core::clone_slides(project), std::string(),         target,
                std::nullopt,  pdf::sources_get(),          std::move(source->held)};
    job.record = core::build_project_record(project, bridge.output_width(), bridge.output_height(),
                                            bridge.transition().toStdString(), bridge.ken_burns(),
                                            page_aspects(bridge), st.document_title);
    return job;
}

void start_writer_thread(SaveJob job, ProjectWriter writer, std::function<void(SaveOutcome)> done)
{
    writers_running().fetch_add(1);
    try {
        std::thread([job = std::move(job), writer = std::move(writer), done]() {
            platform::set_thread_name("save-pdfqm");
            SaveOutcome outcome = std::unexpected(std::string("save: unknown failure"));
            try {
                outcome = writer ? writer(job) : write_project(job);
            } catch (const std::exception& e) {
                outcome = std::unexpected(fmt::format("save: {}", e.what()));
            } catch (...) {
            }
            // Counted down before the result is posted: the exit waits on this
            // count once the event loop no longer runs the posted result.
            writers_running().fetch_sub(1);
            exports::post_to_ui([done, outcome] { done(outcome); });
        }).detach();
    } catch (const std::system_error& e) {
        // No thread, no completion: report here so the counts and the action are settled.
        writers_running().fetch_sub(1);
        done(std::unexpected(fmt::format("save thread: {}", e.what())));
    }
}

void request_save(const FilesContext& ctx, std::function<void()> after_save)
{
    auto* bridge = ctx.main_window.bridge();
    if (!bridge)
        return;
    // The file holds what the user sees: a text still being typed is written first.
    if (QQuickWindow* window = ctx.main_window.window()) {
        const auto& ed = editor::editor();
        if (auto ui = results::ui_target(QPointer<QQuickWindow>(window)); ui && ed && ed->flush_text_edit)
            ed->flush_text_edit(*ui);
        bridge = ctx.main_window.bridge();
        if (!bridge)
            return;
    }
    shell::editor_state().after_save = std::move(after_save);

    auto target = test_path("QM_TEST_SAVE");
    if (!target) {
        std::optional<std::filesystem::path> chosen;
        if (ctx.dialogs.save)
            chosen = ctx.dialogs.save(SaveFileDialog{i18n::translation_lookup(i18n::english_ui(), "Lưu dự án"),
                                                     "Quillmere", "pdfqm", default_documents_folder(),
                                                     default_project_title() + ".pdfqm"});
        if (!chosen) {
            shell::editor_state().after_save = nullptr;  // cancelled: dropped uncalled
            return;
        }
        target = with_project_extension(*chosen);
    }
    // The dialog ran its own event loop: read the window and the cells afresh.
    bridge = ctx.main_window.bridge();
    if (bridge && changed_since_seen(*target)) {
        // Saved from another window (or program) since this one opened or saved
        // it: the user says whether to write over that, keep both, or neither.
        held_save_target() = *target;
        bridge->set_dialog_kind(QStringLiteral("changed-on-disk"));
        return;
    }
    save_to(ctx, *target);
}

void save_to(const FilesContext& ctx, const std::filesystem::path& target)
{
    auto* bridge = ctx.main_window.bridge();
    auto& st = shell::editor_state();
    SaveRecord record{target.string(), clone_current_slides(), st.history.revision, ctx.main_window, target};
    if (!bridge) {
        st.after_save = nullptr;
        return;
    }
    auto job = collect_project_state(*bridge, target);
    if (!job) {
        apply_save_result(record, std::unexpected(job.error()));
        return;
    }
    save_busy_flag().fetch_add(1);
    start_writer_thread(std::move(*job), ctx.writer,
                        [record](const SaveOutcome& outcome) { finish_project_save(record, outcome); });
}

void answer_changed_on_disk(const FilesContext& ctx, const std::string& answer)
{
    auto* bridge = ctx.main_window.bridge();
    if (bridge)
        bridge->set_dialog_kind(QString());
    auto target = std::exchange(held_save_target(), std::nullopt);
    if (!target || !bridge) {
        shell::editor_state().after_save = nullptr;
        return;
    }
    if (answer == "save") {
        save_to(ctx, *target);
        return;
    }
    if (answer == "discard") {
        // Both kept: this window's work goes beside the other version.
        save_to(ctx, copy_beside(*target, platform::names_an_entry));
        return;
    }
    shell::editor_state().after_save = nullptr;  // not saved: what waited for the save does not run
    bridge->set_status_text(QString::fromStdString(
        i18n::tr("Chưa lưu: {} đã được lưu từ nơi khác", target->filename().string())));
}

} // namespace qm::files
