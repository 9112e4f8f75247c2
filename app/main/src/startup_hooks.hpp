#pragma once

#include <chrono>
// Start-up and exit steps whose subsystems arrive with later work. Each is one
// function here, called from the start sequence in its place; the work that
// builds the subsystem fills the body (and nothing else in the sequence needs
// to change).
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class QQuickWindow;

namespace qm::ui {
class AppWindow;
}
namespace qm::editor {
struct Editor;
}

namespace qm::app::hooks {

// Temporary-folder sweep and the batch-export list ("autoexport.txt").
void sweep_temp_folder();
void read_batch_export_list();

// "--ui-dump": writes the UI description.
std::expected<void, std::string> write_ui_dump(const qm::ui::AppWindow& window, const std::string& path);

// The first frame does not show the backdrop: until that frame is out the
// editor only notes the backdrop asked for, then draws it.
// `guard`: drawn after that long without a frame.
void hold_backdrop_until_first_frame(const qm::ui::AppWindow& window,
                                     const std::shared_ptr<qm::editor::Editor>& editor,
                                     std::chrono::milliseconds guard = std::chrono::seconds(2));

// Rendering service start and the handlers that need it (steps 16–25).
void start_document_services(const qm::ui::AppWindow& window, bool performance_mode);

// The start-up document. The file case: hand the path to the rendering service
// and check for a draft to recover.
void open_start_file(const qm::ui::AppWindow& window, const std::filesystem::path& path);
// A folder of PDFs: merge them into `merged` on the "merge-pdfs" thread, then open.
void open_start_folder(const qm::ui::AppWindow& window, const std::vector<std::filesystem::path>& pdfs,
                       const std::filesystem::path& merged, const std::filesystem::path& display);
// A project (.pdfqm): runs from a zero-delay timer once the loop runs.
void open_start_project(const qm::ui::AppWindow& window);
// No document at all: the PDF-source list is emptied.
void clear_sources(const qm::ui::AppWindow& window);

// After the start-up document: saved-state baseline, presenter hooks, test
// driver, file association, taskbar.
void finish_start(const qm::ui::AppWindow& window);

// tone-hint: the 288 x 164 backdrop preview of a tone preset.
void preset_background_image(QQuickWindow* window, int preset);

// Whether the undo stack holds anything (the can-undo mirror).
bool undo_available();

// Exit: stop a running export (waits up to 5 s, so that it removes its
// unpublished files), stop the page buffer (waits up to 5 s) and delete this
// document's draft unless a recovery is still on offer.
void stop_export();
void stop_page_buffer();
void delete_draft_unless_recovery_offered();
// An end asked from outside (logout, Ctrl+C): the text being typed goes into
// its mark, and edits the last draft does not hold are written to it now
// (waiting up to 5 s); whether the document has unsaved edits, whose draft
// the exit then keeps.
bool write_draft_before_end();

} // namespace qm::app::hooks
