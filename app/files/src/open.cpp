#include "qm/files/project_files.hpp"

#include "qm/core/archive.hpp"
#include "qm/core/project_json.hpp"
#include "qm/editor/editor.hpp"
#include "qm/files/drafts.hpp"
#include "qm/files/rules.hpp"
#include "qm/i18n/tr.hpp"
#include "qm/pdf/sources.hpp"
#include "qm/platform/config.hpp"
#include "qm/platform/exe_path.hpp"
#include "qm/platform/thread_name.hpp"
#include "qm/results/apply.hpp"
#include "qm/results/handlers.hpp"
#include "qm/shell/editor_state.hpp"
#include "qm/shell/status.hpp"
#include "qm/ui/app_bridge.hpp"
#include "qm/ui/slide_nav.hpp"

#include <QFileDialog>
#include <QProcess>
#include <QQuickWindow>

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <system_error>
#include <thread>

namespace qm::files {
namespace {

void err_line(const std::string& line)
{
    const std::string out = line + "\n";
    std::fwrite(out.data(), 1, out.size(), stderr);
}

std::optional<std::filesystem::path> test_path(std::string_view variable)
{
    auto value = platform::config().get(variable);
    if (!value || value->empty() || QString::fromUtf8(*value).toUtf8().toStdString() != *value)
        return std::nullopt;
    return std::filesystem::path(*value);
}

// "…/{folder}/{name}", or the name alone without a folder.
std::string short_display_path(const std::filesystem::path& path)
{
    const std::string name = path.filename().string();
    const std::string folder = path.parent_path().filename().string();
    return folder.empty() ? name : fmt::format("…/{}/{}", folder, name);
}

QString dialog_filter(const std::string& name, const std::vector<std::string>& extensions)
{
    QString patterns;
    for (const auto& e : extensions)
        patterns += (patterns.isEmpty() ? QString() : QStringLiteral(" ")) + QStringLiteral("*.") + QString::fromStdString(e);
    return QString::fromStdString(name) + QStringLiteral(" (") + patterns + QStringLiteral(")");
}

// A project file's load in two halves. Reading: the archive with its PDF
// extracted, the record and the version rule; touches no UI state, so
// open_document runs it on the "open-pdfqm" thread (a large PDF comes out
// while the window answers).
struct ReadProject {
    core::LoadedProjectFile file;
    core::ProjectIo record;
};
std::expected<ReadProject, std::string> read_project(const std::filesystem::path& path);
// Applying, on the UI thread; on an error its extracted PDF is removed.
std::expected<void, std::string> apply_read_project(const results::UiTarget& ui, editor::Editor& ed, ReadProject read);
// Removes a read project's extracted PDF that will not be shown.
void discard_extracted_pdf(const core::LoadedProjectFile& file);

// An open of a project file, from its ask to its result on the UI thread.
struct ProjectOpen {
    FilesContext ctx;
    std::filesystem::path path;
    std::uint64_t ticket = 0;      // the newest ask wins
    std::uint64_t revision = 0;    // the document as it was when asked
    std::uint64_t generation = 0;
};
std::uint64_t& project_opens_asked();
void finish_project_open(const ProjectOpen& open, std::expected<ReadProject, std::string> read);

QWidget* no_widget_parent()
{
    // The main window is a QML window, not a widget: the dialog is made
    // application-modal instead of parented.
    return nullptr;
}

} // namespace

FileDialogs qt_file_dialogs()
{
    FileDialogs d;
    d.save = [](const SaveFileDialog& s) -> std::optional<std::filesystem::path> {
        const QString start = QString::fromStdString(
            (s.start_folder.value_or(std::filesystem::path()) / s.default_name).string());
        const QString chosen = QFileDialog::getSaveFileName(no_widget_parent(), QString::fromStdString(s.title), start,
                                                            dialog_filter(s.filter_name, {s.extension}));
        if (chosen.isEmpty())
            return std::nullopt;
        return std::filesystem::path(chosen.toStdString());
    };
    d.open = [](const OpenFileDialog& o) -> std::optional<std::filesystem::path> {
        QStringList filters;
        for (const auto& [name, exts] : o.filters)
            filters << dialog_filter(name, exts);
        const QString start = o.start_folder ? QString::fromStdString(o.start_folder->string()) : QString();
        const QString chosen = QFileDialog::getOpenFileName(no_widget_parent(), QString::fromStdString(o.title), start,
                                                            filters.join(QStringLiteral(";;")));
        if (chosen.isEmpty())
            return std::nullopt;
        return std::filesystem::path(chosen.toStdString());
    };
    return d;
}

std::string open_error_text(std::string_view error)
{
    err_line(fmt::format("[open] chi tiết lỗi: {}", error));
    return i18n::translation_lookup(i18n::english_ui(), open_error_class(error));
}

std::optional<std::filesystem::path> default_documents_folder()
{
    const auto& cfg = platform::config();
    auto home = cfg.get("USERPROFILE");
    if (!home)
        home = cfg.get("HOME");
    if (!home)
        return std::nullopt;
    const std::filesystem::path docs = std::filesystem::path(*home) / "Documents";
    std::error_code ec;
    if (std::filesystem::is_directory(docs, ec))
        return docs;
    return std::filesystem::path(*home);
}

std::string default_project_title()
{
    if (auto stem = title_stem(shell::editor_state().document_title))
        return *stem;
    return i18n::translation_lookup(i18n::english_ui(), "Bản trình bày");
}

namespace {

std::expected<ReadProject, std::string> read_project(const std::filesystem::path& path)
{
    auto loaded = core::load_project_file(path);
    if (!loaded)
        return std::unexpected(loaded.error());
    auto record = core::read_project_json(loaded->project_json);
    if (!record) {
        discard_extracted_pdf(*loaded);
        return std::unexpected(record.error());
    }
    if (auto version = core::check_project_version(*record); !version) {
        discard_extracted_pdf(*loaded);
        return std::unexpected(version.error());
    }
    return ReadProject{std::move(*loaded), std::move(*record)};
}

void discard_extracted_pdf(const core::LoadedProjectFile& file)
{
    std::error_code ec;
    if (!file.source_pdf_path.empty())
        std::filesystem::remove(file.source_pdf_path, ec);
}

std::expected<void, std::string> apply_read_project(const results::UiTarget& ui, editor::Editor& ed, ReadProject read)
{
    const auto* loaded = &read.file;
    const auto* record = &read.record;
    // A draft on offer for the document being replaced is moved aside first.
    if (auto kept = keep_pending_draft(ui.bridge); !kept) {
        discard_extracted_pdf(*loaded);
        return std::unexpected(kept.error());
    } else if (*kept)
        ui.bridge->set_status_text(QString::fromStdString(i18n::tr("Nháp cũ được giữ lại: {}", **kept)));

    const core::ProjectSettings settings = core::settings_from_record(*record);
    ui.bridge->set_output_width(settings.res_w);
    ui.bridge->set_output_height(settings.res_h);
    shell::editor_state().output_size_seen = {ui.bridge->output_width(), ui.bridge->output_height()};
    ui.bridge->set_transition(QString::fromStdString(settings.transition));
    ui.bridge->set_ken_burns(settings.ken_burns);
    ui.bridge->set_selected_page(-1);
    ui.bridge->set_selected_mark(-1);
    ui.bridge->set_style_panel_open(false);

    auto& st = shell::editor_state();
    // Another document: add or remove results still on their way belong to the old one.
    ++st.document_generation;
    st.project = core::slides_from_record(*record);
    st.history = core::UndoHistory{};
    editor::forget_gestures(ui, ed);
    st.draft_revision = 0;
    st.draft_typed.reset();
    st.project_path.reset();
    mark_saved(0, core::clone_slides(st.project));
    const std::size_t count = st.project.slides.size();
    // Every slide's rows are rebuilt from the new project; the old rows' pictures belong to the old document.
    for (auto& m : st.page_row_models)
        if (m)
            m->reset_rows({});
    st.current_slide = 0;
    editor::sync_slide_count(ui, ed);
    editor::rebuild_every_slide_view(ui, ed);

    if (!settings.page_aspects.empty()) {
        QVariantList aspects;
        for (float a : settings.page_aspects)
            aspects.push_back(static_cast<double>(a));
        ui.bridge->page_aspects()->set_values(aspects);
    }
    st.pdf_path = loaded->source_pdf_path;
    if (!settings.source_name.empty())
        st.pending_document_title = settings.source_name;
    pdf::sources_set(core::read_page_labels(loaded->project_json));
    results::open_pdf(loaded->source_pdf_path);

    const ui::CanvasLayersHold hold(ui.bridge);
    ui.nav->set_current_slide(0);
    ui.nav->set_previous_slide(count == 0 ? 0 : static_cast<int>(std::min<std::size_t>(count - 1, INT32_MAX)));
    ui.nav->set_slide_direction(1);
    const int changes = ui.nav->slide_change_count();
    ui.nav->set_slide_change_count(changes == INT32_MAX ? changes : changes + 1);
    editor::handle_select_slide(ui, ed, 0, ui.nav->previous_slide());
    return {};
}

} // namespace

std::expected<void, std::string> load_project_into_ui(const results::UiTarget& ui, editor::Editor& ed,
                                                      const std::filesystem::path& path)
{
    auto read = read_project(path);
    if (!read)
        return std::unexpected(read.error());
    return apply_read_project(ui, ed, std::move(*read));
}

void open_document(const FilesContext& ctx)
{
    auto& st = shell::editor_state();
    std::optional<std::filesystem::path> path;
    if (st.path_to_open) {
        path = std::move(st.path_to_open);
        st.path_to_open.reset();
    }
    if (!path)
        path = test_path("QM_TEST_OPEN");
    if (!path && ctx.dialogs.open) {
        const bool en = i18n::english_ui();
        path = ctx.dialogs.open(OpenFileDialog{
            i18n::translation_lookup(en, "Mở dự án hoặc PDF"),
            {{i18n::translation_lookup(en, "Dự án Quillmere / PDF"), {"pdfqm", "pdf"}},
             {"Quillmere", {"pdfqm"}},
             {"PDF", {"pdf"}}},
            default_documents_folder()});
    }
    if (!path)
        return;  // cancelled: nothing to say
    // The dialog ran its own event loop: take the window and the cells afresh.
    auto* bridge = ctx.main_window.bridge();
    if (!bridge)
        return;
    auto& state = shell::editor_state();
    const std::string short_path = short_display_path(*path);
    // What was asked last is opened: a project still being read is not shown over it.
    const std::uint64_t ticket = ++project_opens_asked();

    if (is_pdf_path(*path)) {
        if (!state.pdf_path) {
            // Its old draft goes aside first; one that cannot stops the opening.
            auto kept = keep_old_draft(*path);
            if (!kept) {
                shell::set_status_and_log(*bridge, i18n::tr("Chưa mở {}: {} (nháp giữ nguyên)", short_path, kept.error()));
                return;
            }
            auto& st2 = shell::editor_state();
            if (st2.add_source_action)
                st2.add_source_action({*path});
            else
                results::open_pdf(*path);
            if (auto* live = ctx.main_window.bridge())
                shell::set_status_and_log(*live, *kept ? i18n::tr("Đã mở {} — giữ nháp cũ: {}", short_path, **kept)
                                                       : i18n::tr("Đã mở {}", short_path));
            return;
        }
        // This window holds a document: the PDF opens in a process of its own,
        // not waited for and not ended with this one.
        const auto kept = keep_old_draft(*path);
        std::error_code ec;
        const auto absolute = std::filesystem::absolute(*path, ec);
        const auto exe = platform::executable_path();
        qint64 pid = 0;
        const bool started =
            !exe.empty() && QProcess::startDetached(QString::fromStdString(exe.string()),
                                                    {QString::fromStdString((ec ? *path : absolute).string())}, {}, &pid);
        if (!started) {
            err_line(fmt::format("[open] không mở được cửa sổ mới: {}", exe.empty() ? "no executable path" : "start failed"));
            shell::set_status_and_log(*bridge, i18n::translation_lookup(i18n::english_ui(), "Mở thất bại"));
            return;
        }
        if (!kept)
            shell::set_status_and_log(*bridge, i18n::tr("Mở {} ở cửa sổ mới — nháp cũ chưa cất được: {}", short_path, kept.error()));
        else if (*kept)
            shell::set_status_and_log(*bridge, i18n::tr("Đã mở {} trong cửa sổ mới — giữ nháp cũ: {}", short_path, **kept));
        else
            shell::set_status_and_log(*bridge, i18n::tr("Đã mở {} trong cửa sổ mới", short_path));
        return;
    }

    // The archive is read and its PDF extracted off the UI thread: a large
    // project keeps the window answering while it comes out.
    ProjectOpen open{ctx, *path, ticket, state.history.revision, state.document_generation};
    shell::set_status_and_log(*bridge, i18n::tr("Đang mở {}…", short_path));
    project_opens_running().fetch_add(1);
    try {
        // A copy: when no thread starts, the open is still at hand to report it.
        std::thread([open]() mutable {
            platform::set_thread_name("open-pdfqm");
            auto read = std::make_shared<std::expected<ReadProject, std::string>>(read_project(open.path));
            // Counted down once the result is posted: who sees 0 finds the result queued.
            exports::post_to_ui([open = std::move(open), read] { finish_project_open(open, std::move(*read)); });
            project_opens_running().fetch_sub(1);
        }).detach();
    } catch (const std::system_error& e) {
        project_opens_running().fetch_sub(1);
        finish_project_open(open, std::unexpected(fmt::format("open thread: {}", e.what())));
    }
}

std::atomic<std::uint32_t>& project_opens_running()
{
    static std::atomic<std::uint32_t>& count = *new std::atomic<std::uint32_t>(0);  // outlives exit
    return count;
}

namespace {

std::uint64_t& project_opens_asked()
{
    static std::uint64_t asked = 0;
    return asked;
}

void finish_project_open(const ProjectOpen& open, std::expected<ReadProject, std::string> read)
{
    // Another open was asked for since, or the window is gone: this one is over.
    auto* bridge = open.ctx.main_window.bridge();
    if (open.ticket != project_opens_asked() || !bridge) {
        if (read)
            discard_extracted_pdf(read->file);
        return;
    }
    auto& state = shell::editor_state();
    const std::string short_path = short_display_path(open.path);
    if (read && (state.history.revision != open.revision || state.document_generation != open.generation) &&
        has_unsaved_changes(seen_document(open.ctx.main_window))) {
        // Edited while the project came out: asked first, as any open with
        // unsaved changes is; its answer opens the project again.
        discard_extracted_pdf(read->file);
        state.path_to_open = open.path;
        request_open(open.ctx);
        return;
    }
    QQuickWindow* window = open.ctx.main_window.window();
    auto ui = window ? results::ui_target(QPointer<QQuickWindow>(window)) : std::nullopt;
    if (!ui) {
        if (read)
            discard_extracted_pdf(read->file);
        return;
    }
    // The draft of the document this window leaves, while its lock is still this window's.
    const auto left_draft = claim_document_lock();
    std::expected<void, std::string> loaded =
        read ? apply_read_project(*ui, *editor::editor(), std::move(*read)) : std::unexpected(read.error());
    if (loaded) {
        // Its edits were saved or let go when the user chose to open another:
        // its draft goes, as closing deletes it.
        leave_document_draft(left_draft);
        // The project's draft and lock follow its file, and its draft is offered.
        std::error_code ec;
        const auto absolute = std::filesystem::absolute(open.path, ec);
        set_current_project_path(ec ? open.path : absolute);
        remember_file_as_seen(open.path);
        if (auto* live = open.ctx.main_window.bridge())
            shell::set_status_and_log(*live, i18n::tr("Đã mở {}", short_path));
        check_lock_and_offer_recovery(open.ctx.main_window, ec ? open.path : absolute);
        return;
    }
    // A path that names nothing is not a damaged project: say so, with the path.
    const std::string failure = results::open_failure_status(open.path.string());
    const bool missing = failure == "open failed — missing";
    if (!state.pdf_path)
        bridge->set_file_status(QString::fromStdString(missing ? failure : "open failed — see console"));
    const std::string detail = open_error_text(loaded.error());
    shell::set_status_and_log(*bridge, missing ? results::missing_file_text(open.path.string())
                                               : i18n::tr("Mở thất bại: {}", detail));
}

} // namespace

void request_open(const FilesContext& ctx)
{
    if (!has_unsaved_changes(seen_document(ctx.main_window))) {
        open_document(ctx);
        return;
    }
    auto* bridge = ctx.main_window.bridge();
    if (!bridge)
        return;
    // A draft on offer is kept aside before the question, whatever its answer.
    if (auto kept = keep_pending_draft(bridge); !kept)
        bridge->set_status_text(QString::fromStdString(i18n::tr("Nháp cũ chưa cất được: {}", kept.error())));
    else if (*kept)
        bridge->set_status_text(QString::fromStdString(i18n::tr("Nháp cũ được giữ lại: {}", **kept)));
    // The answer comes through the dialog's handler, which opens after a save or a discard.
    bridge->set_dialog_kind(QStringLiteral("open"));
}

} // namespace qm::files
