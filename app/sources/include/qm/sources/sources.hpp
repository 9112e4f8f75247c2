#pragma once
// The document's PDF sources on the UI thread: adding a PDF (merged onto the
// end of the working PDF on the "merge-add" thread), removing one source with
// its run of pages (cut on a background thread), and replacing the whole PDF.
// Threads work on copies and post their result back; the result is applied
// only while the window and the document it was made for still exist.
#include "qm/exports/jobs.hpp"
#include "qm/files/project_files.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace qm::ui {
class AppWindow;
}

namespace qm::sources {

// What tests replace: the open-one-file dialog and how a job thread starts
// (a null name leaves the thread unnamed; false when it cannot start).
struct SourceSeams {
    std::function<std::optional<std::filesystem::path>(const files::OpenFileDialog&)> choose_file;
    std::function<bool(const char* name, std::function<void()> body)> start_thread;
};
// The process-wide seams (UI thread); default: the Qt dialog and a detached std::thread.
SourceSeams& source_seams();

// add-pdf: the path from QM_TEST_OPEN_PDF or the "Thêm trang PDF" dialog, then add_pdf_source.
void handle_add_pdf(const exports::WeakMainWindow& window);
// Appends the PDF at `path` to the working PDF; without a working PDF on disk
// the file opens as the document's only PDF. Ignored while a source job runs.
void add_pdf_source(const exports::WeakMainWindow& window, const std::filesystem::path& path);

// remove-pdf-source: only "remove" acts; a negative index means row 0.
void handle_remove_source(const exports::WeakMainWindow& window, std::string_view action, int index);
// Removes source `row` and its pages. Unless confirmed, a source whose pages
// are placed on a slide asks first ("remove-source").
void remove_source_at_row(const exports::WeakMainWindow& window, std::int64_t row, bool confirmed);

// A new PDF in place of the document's PDF.
struct ReplaceRecord {
    std::filesystem::path path;
    exports::WeakMainWindow window;
};
// Stores the replacement as the action the "replace-source" question runs when confirmed.
void confirm_replace_source(const exports::WeakMainWindow& window, ReplaceRecord record);
// Drops every placed page, empties the history, marks the document changed and
// adds the new PDF as its only source. Ignored while a source job runs.
void replace_pdf_source(ReplaceRecord record);

// Connects add-pdf and remove-pdf-source and installs the editor state's add-source action.
void install_source_handlers(const ui::AppWindow& window);

} // namespace qm::sources
