#include "qm/app/actions.hpp"

#include "qm/export/slide_images.hpp"
#include "qm/exports/stop.hpp"
#include "qm/i18n/tr.hpp"
#include "qm/platform/atomic_file.hpp"
#include "qm/platform/config.hpp"
#include "qm/results/sources_ui.hpp"
#include "qm/results/state.hpp"
#include "qm/shell/editor_state.hpp"
#include "qm/shell/status.hpp"
#include "qm/sources/sources.hpp"
#include "qm/ui/app_bridge.hpp"
#include "qm/ui/app_window.hpp"

#include <QCoreApplication>
#include <QFileDialog>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>
#include <array>
#include <chrono>

namespace qm::app {
namespace {

// The image exports: "img" writes PNG files into a folder, "usb" JPEG files
// named for a TV into a folder on the stick.
struct ImageExportKind {
    std::string_view id;
    std::string_view test_variable;
    std::string_view dialog_title;
    std::string_view format_label;
    bool jpeg;
};

constexpr std::array<ImageExportKind, 2> k_image_exports{{
    {"img", "QM_TEST_EXPORT_IMG", "Chọn thư mục ảnh", "PNG", false},
    {"usb", "QM_TEST_EXPORT_USB", "Chọn thư mục USB cho TV", "JPG", true},
}};

// A test switch replaces the dialog when it holds non-empty, valid text. It is
// read at dispatch time: the batch-export list sets it after start-up.
std::optional<std::filesystem::path> test_destination(std::string_view variable)
{
    auto value = platform::config().get(variable);
    if (!value || value->empty() || QString::fromUtf8(*value).toUtf8().toStdString() != *value)
        return std::nullopt;
    return std::filesystem::path(*value);
}

struct ExportStart {
    ui::AppBridge* bridge = nullptr;
    std::filesystem::path destination;
    exports::ExportBusyClaim busy;
};

// The shared start of an export: refused while one runs; the destination from
// the test switch or the dialog. Returns the live bridge, the destination and
// the claim on the busy flag, or nothing when the action ends here.
std::optional<ExportStart> export_destination(
    ActionContext& ctx, ui::AppBridge& bridge, std::string_view variable,
    const std::function<std::optional<std::filesystem::path>()>& ask)
{
    if (exports::export_busy_flag().load() != 0) {
        shell::set_status_and_log(bridge, exports::busy_notice_text());
        return std::nullopt;
    }
    auto destination = test_destination(variable);
    if (!destination && ask)
        destination = ask();
    if (!destination)
        return std::nullopt;  // cancelled: nothing starts, nothing is shown
    // The dialog ran its own event loop: the window may be gone, or an export may have started.
    auto* live = ctx.main_window.bridge();
    if (!live || !shell::editor_state().pdf_path)
        return std::nullopt;
    // Claimed by exchange: of two dispatches that both passed the first check, one gets the flag.
    auto claim = exports::ExportBusyClaim::try_take();
    if (!claim) {
        shell::set_status_and_log(*live, exports::busy_notice_text());
        return std::nullopt;
    }
    return ExportStart{live, *destination, std::move(*claim)};
}

std::uint32_t output_size(int v) { return static_cast<std::uint32_t>(std::max(v, 0)); }

// Refused before the job starts, with nothing written: a source PDF written
// in place since it opened (its bytes are no longer the slides' pages), or a
// pipe or a device where a file the export writes would go.
bool export_refused(ui::AppBridge& bridge, const std::vector<std::filesystem::path>& targets)
{
    std::string detail;
    if (shell::source_pdf_changed())
        detail = shell::k_source_changed_text;
    for (std::size_t i = 0; detail.empty() && i < targets.size(); ++i)
        if (auto ok = platform::check_replaceable(targets[i]); !ok)
            detail = ok.error();
    if (detail.empty())
        return false;
    shell::set_status_and_log(bridge,
                              shell::write_error_text(i18n::translation_lookup(i18n::english_ui(), "Xuất"), detail));
    return true;
}

// The job reads the PDF the window opened, even once its name is gone or names another file.
template <typename Job>
void take_source(Job& job)
{
    auto source = shell::source_pdf_to_read();
    job.source_path = source->path.string();
    if (source->held)
        job.source_name = source->held->path().string();
    job.source_hold = std::move(source->held);
}

void run_image_export_action(ActionContext& ctx, ui::AppBridge& bridge, const ImageExportKind& kind)
{
    auto start = export_destination(ctx, bridge, kind.test_variable, [&]() -> std::optional<std::filesystem::path> {
        if (!ctx.choose_folder)
            return std::nullopt;
        return ctx.choose_folder(i18n::tr(kind.dialog_title));
    });
    if (!start)
        return;
    auto* live = start->bridge;
    const auto& folder = start->destination;
    const auto& editor = shell::editor_state();
    std::vector<std::filesystem::path> images;
    for (std::uint64_t k = 1; k <= editor.project.slides.size(); ++k)
        images.push_back(folder / exporter::slide_image_name(k, kind.jpeg, kind.jpeg));
    if (export_refused(*live, images))
        return;
    exports::ImageExportJob job;
    take_source(job);
    job.slides = core::clone_slides(editor.project);
    job.width = output_size(live->output_width());
    job.height = output_size(live->output_height());
    job.main_window = ctx.main_window;
    job.folder = folder;
    job.format_label = std::string(kind.format_label);
    job.jpeg = kind.jpeg;
    job.tv_names = kind.jpeg;
    job.busy = std::move(start->busy);
    shell::set_status_and_log(*live, i18n::tr("Đang xuất {}… 0%", kind.format_label));
    exports::start_image_export(std::move(job), ctx.image_exporter ? ctx.image_exporter : exports::run_image_export);
}

void run_pdf_export_action(ActionContext& ctx, ui::AppBridge& bridge)
{
    auto start = export_destination(ctx, bridge, "QM_TEST_EXPORT_PDF", [&]() -> std::optional<std::filesystem::path> {
        if (!ctx.choose_save_file)
            return std::nullopt;
        return ctx.choose_save_file(SaveDialog{i18n::tr("Xuất tệp PDF"), "PDF", "pdf",
                                               files::default_documents_folder().value_or(std::filesystem::path()),
                                               i18n::tr("{} (trình chiếu).pdf", files::default_project_title())});
    });
    if (!start)
        return;
    auto* live = start->bridge;
    const auto& destination = start->destination;
    const auto& editor = shell::editor_state();
    // Chosen through a link of one's own, the file the link names is the one replaced.
    if (export_refused(*live, {platform::write_target(destination)}))
        return;
    exports::PdfExportJob job;
    take_source(job);
    job.slides = core::clone_slides(editor.project);
    job.width = output_size(live->output_width());
    job.height = output_size(live->output_height());
    job.main_window = ctx.main_window;
    job.destination = destination;
    job.busy = std::move(start->busy);
    shell::set_status_and_log(*live, i18n::tr("Đang xuất PDF…"));
    exports::start_pdf_export(std::move(job), ctx.pdf_exporter ? ctx.pdf_exporter : exports::run_pdf_export);
}

void run_mp4_export_action(ActionContext& ctx, ui::AppBridge& bridge)
{
    auto start = export_destination(ctx, bridge, "QM_TEST_EXPORT_MP4", [&]() -> std::optional<std::filesystem::path> {
        if (!ctx.choose_save_file)
            return std::nullopt;
        return ctx.choose_save_file(SaveDialog{i18n::tr("Xuất video MP4 cho TV"), i18n::tr("Video MP4"), "mp4", {},
                                               "slides.mp4"});
    });
    if (!start)
        return;
    auto* live = start->bridge;
    const auto& destination = start->destination;
    const auto& editor = shell::editor_state();
    // Chosen through a link of one's own, the file the link names is the one replaced.
    if (export_refused(*live, {platform::write_target(destination)}))
        return;
    exports::Mp4ExportJob job;
    take_source(job);
    job.slides = core::clone_slides(editor.project);
    job.width = output_size(live->output_width());
    job.height = output_size(live->output_height());
    job.main_window = ctx.main_window;
    job.transition = live->transition().toStdString();
    job.destination = destination;
    job.busy = std::move(start->busy);
    shell::set_status_and_log(*live, i18n::tr("Đang xuất MP4…"));
    exports::start_mp4_export(std::move(job), ctx.mp4_exporter ? ctx.mp4_exporter : exports::run_mp4_export);
}

// "open-pdf": one PDF in place of the document's; asks first when pages are placed.
void run_open_pdf_action(ActionContext& ctx, ui::AppBridge&)
{
    if (shell::editor_state().source_job_running)
        return;
    auto path = test_destination("QM_TEST_OPEN_PDF");
    if (!path && ctx.files.dialogs.open)
        path = ctx.files.dialogs.open(files::OpenFileDialog{i18n::tr("Mở PDF"), {{"PDF", {"pdf"}}}, std::nullopt});
    if (!path)
        return;
    sources::ReplaceRecord record{*path, ctx.main_window};
    const auto& slides = shell::editor_state().project.slides;
    const bool placed = std::any_of(slides.begin(), slides.end(), [](const core::Slide& s) { return !s.items.empty(); });
    if (placed)
        sources::confirm_replace_source(ctx.main_window, std::move(record));
    else
        sources::replace_pdf_source(std::move(record));
}

struct ActionRow {
    std::string_view id;
    // Refused with the no-PDF text while no document is open.
    bool needs_pdf;
    void (*run)(ActionContext&, ui::AppBridge&);
};

// Rows without work of their own yet skip the PDF check, as their actions will.
const std::array<ActionRow, 10> k_actions{{
    {"open", false, [](ActionContext& ctx, ui::AppBridge&) { files::request_open(ctx.files); }},
    {"save", true, [](ActionContext& ctx, ui::AppBridge&) { files::request_save(ctx.files); }},
    {"open-pdf", false, run_open_pdf_action},
    {"add-pdf", false, [](ActionContext&, ui::AppBridge& bridge) { Q_EMIT bridge.add_pdf(); }},
    {"remove-pdf", false,
     [](ActionContext& ctx, ui::AppBridge& bridge) {
         if (auto target = results::ui_target(QPointer<QQuickWindow>(ctx.main_window.window())))
             results::build_source_rows(*target);
         bridge.set_source_list_open(true);
     }},
    {"img", true, [](ActionContext& ctx, ui::AppBridge& bridge) { run_image_export_action(ctx, bridge, k_image_exports[0]); }},
    {"usb", true, [](ActionContext& ctx, ui::AppBridge& bridge) { run_image_export_action(ctx, bridge, k_image_exports[1]); }},
    {"pdf", true, run_pdf_export_action},
    {"mp4", true, run_mp4_export_action},
    // The File menu's row and the button beside the status while an export runs.
    {"stop-export", false, [](ActionContext&, ui::AppBridge& bridge) { exports::stop_export_from_window(bridge); }},
}};

std::optional<std::filesystem::path> qt_folder_dialog(const std::string& title)
{
    const QString start = QString::fromStdString(files::default_documents_folder().value_or(std::filesystem::path()).string());
    const QString chosen = QFileDialog::getExistingDirectory(nullptr, QString::fromStdString(title), start);
    if (chosen.isEmpty())
        return std::nullopt;
    return std::filesystem::path(chosen.toStdString());
}

std::optional<std::filesystem::path> qt_save_dialog(const SaveDialog& d)
{
    QFileDialog dialog;
    prepare_save_dialog(dialog, d);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QString chosen = dialog.selectedFiles().value(0);
    if (chosen.isEmpty())
        return std::nullopt;
    return std::filesystem::path(chosen.toStdString());
}

} // namespace

void prepare_save_dialog(QFileDialog& dialog, const SaveDialog& d)
{
    dialog.setWindowTitle(QString::fromStdString(d.title));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QString::fromStdString(d.filter_name + " (*." + d.extension + ")"));
    dialog.setDefaultSuffix(QString::fromStdString(d.extension));
    if (!d.start_folder.empty())
        dialog.setDirectory(QString::fromStdString(d.start_folder.string()));
    dialog.selectFile(QString::fromStdString(d.default_name));
}

std::shared_ptr<ActionContext> make_action_context(const ui::AppWindow& window)
{
    auto ctx = std::make_shared<ActionContext>();
    ctx->main_window = exports::WeakMainWindow::of(window);
    ctx->files.main_window = ctx->main_window;
    ctx->files.dialogs = files::qt_file_dialogs();
    ctx->choose_folder = qt_folder_dialog;
    ctx->choose_save_file = qt_save_dialog;
    ctx->image_exporter = exports::run_image_export;
    ctx->pdf_exporter = exports::run_pdf_export;
    ctx->mp4_exporter = exports::run_mp4_export;
    return ctx;
}

void handle_run_action(const std::shared_ptr<ActionContext>& context, std::string id)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    // Each call arms a timer of its own: two calls run the dispatcher twice, in order.
    QTimer::singleShot(std::chrono::milliseconds(60), app,
                       [context, id = std::move(id)] { dispatch_action(*context, id); });
}

namespace {
// Set while an action runs on the UI thread. Its dialogs run nested event
// loops in which armed timers still fire.
bool g_action_running = false;
} // namespace

void dispatch_action(ActionContext& ctx, std::string_view id)
{
    if (g_action_running) {
        if (auto self = ctx.weak_from_this().lock())
            handle_run_action(self, std::string(id));
        return;
    }
    struct Running {
        Running() { g_action_running = true; }
        ~Running() { g_action_running = false; }
    } running;
    if (ctx.apply_pending_text_edit)
        ctx.apply_pending_text_edit();
    auto* bridge = ctx.main_window.bridge();
    if (!bridge)
        return;
    const auto row = std::find_if(k_actions.begin(), k_actions.end(), [&](const ActionRow& r) { return r.id == id; });
    const bool needs_pdf = row == k_actions.end() || row->needs_pdf;
    if (needs_pdf && !shell::editor_state().pdf_path) {
        shell::set_status_and_log(*bridge, i18n::tr(id == "save" ? "Chưa có trang PDF nào để lưu"
                                                                  : "Chưa có trang PDF nào để xuất"));
        return;
    }
    if (row != k_actions.end())
        row->run(ctx, *bridge);
}

void wire_run_action(const ui::AppWindow& window, std::shared_ptr<ActionContext> context)
{
    window.on_run_action([context = std::move(context)](const QString& id) { handle_run_action(context, id.toStdString()); });
}

} // namespace qm::app
