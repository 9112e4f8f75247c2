#pragma once
// The action dispatcher: the file menu's "run-action" ids run from a fresh
// 60 ms single-shot timer on the UI thread, never inside the UI callback,
// because they open dialogs and start threads. Each id is one row of the
// table in actions.cpp; later work adds its rows there.
#include "qm/exports/jobs.hpp"
#include "qm/files/project_files.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QFileDialog;

namespace qm::ui {
class AppWindow;
}

namespace qm::app {

// A native save dialog's settings (texts already translated).
struct SaveDialog {
    std::string title;
    std::string filter_name;
    std::string extension;
    std::filesystem::path start_folder;  // empty: the toolkit's choice
    std::string default_name;
};

// Sets up the toolkit's save dialog for `d`. A name typed without an extension
// gets d.extension, so the file written is one its kind opens with, and the
// dialog's overwrite question is about that file.
void prepare_save_dialog(QFileDialog& dialog, const SaveDialog& d);

struct ActionContext : std::enable_shared_from_this<ActionContext> {
    // The main window, weakly: armed timers and export threads never keep it alive.
    exports::WeakMainWindow main_window;
    // Commits a text being typed into the style panel before any action runs.
    std::function<void()> apply_pending_text_edit;
    // A native folder dialog (title translated); nothing when cancelled.
    std::function<std::optional<std::filesystem::path>(const std::string& title)> choose_folder;
    // A native save-one-file dialog; nothing when cancelled.
    std::function<std::optional<std::filesystem::path>(const SaveDialog&)> choose_save_file;
    // Opening and saving projects: the same window, the file dialogs, the writer.
    files::FilesContext files;
    // What the export threads run.
    exports::ImageExporter image_exporter;
    exports::PdfExporter pdf_exporter;
    exports::Mp4Exporter mp4_exporter;
};

// The context start-up gives the run-action handler: the window's weak
// handle, the Qt folder dialog and the real image export.
std::shared_ptr<ActionContext> make_action_context(const ui::AppWindow& window);

// Arms a new 60 ms single-shot timer that runs dispatch_action; returns at once.
void handle_run_action(const std::shared_ptr<ActionContext>& context, std::string id);
// Runs one action on the UI thread. An action arriving while another one's
// dialog is open (its timer fired in the dialog's own event loop) is armed
// again, so it runs after that dialog has closed.
void dispatch_action(ActionContext& context, std::string_view id);

// Installs handle_run_action as the window's run-action handler.
void wire_run_action(const ui::AppWindow& window, std::shared_ptr<ActionContext> context);

} // namespace qm::app
