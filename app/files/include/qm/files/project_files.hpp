#pragma once
// Opening and saving projects from the main window. Everything here runs on
// the UI thread except the body of the "save-pdfqm" writer, which works on its
// own copies and posts its result back.
#include "qm/core/archive.hpp"
#include "qm/core/model.hpp"
#include "qm/core/project_json.hpp"
#include "qm/editor/editor.hpp"
#include "qm/platform/held_file.hpp"
#include "qm/exports/jobs.hpp"
#include "qm/results/state.hpp"

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qm::ui {
class AppBridge;
}

namespace qm::files {

// The native file dialogs, replaceable by tests. Texts are already translated.
struct SaveFileDialog {
    std::string title;
    std::string filter_name;
    std::string extension;
    std::optional<std::filesystem::path> start_folder;
    std::string default_name;
};
struct OpenFileDialog {
    std::string title;
    // (name, extensions) in the order shown.
    std::vector<std::pair<std::string, std::vector<std::string>>> filters;
    std::optional<std::filesystem::path> start_folder;
};
struct FileDialogs {
    std::function<std::optional<std::filesystem::path>(const SaveFileDialog&)> save;
    std::function<std::optional<std::filesystem::path>(const OpenFileDialog&)> open;
};
// The Qt dialogs, owned by the main window when it is known.
FileDialogs qt_file_dialogs();

// Number of project or draft writers running (draft ticks wait while it is
// not 0). Counting, not a flag: one finished save never clears another's hold.
std::atomic<std::uint32_t>& save_busy_flag();

// What the UI thread hands to the writer and gets back with the result.
struct SaveRecord {
    std::string path_text;
    std::optional<std::vector<core::Slide>> slides;
    std::uint64_t revision = 0;
    exports::WeakMainWindow window;
    std::filesystem::path target;
};

struct SaveJob {
    std::filesystem::path source_pdf;
    std::vector<core::Slide> slides;
    std::string project_json;
    std::filesystem::path target;
    // When set, the writer thread serialises this record (with the page labels)
    // into project_json, so a large project does not hold the UI thread.
    std::optional<core::ProjectIo> record;
    std::optional<std::vector<core::PdfSource>> page_labels;
    // Keeps `source_pdf` naming the file the window opened while the job runs.
    std::shared_ptr<const platform::HeldFile> source_held;
    // Who may read the file written: a draft is its owner's alone.
    core::FileReaders readers = core::FileReaders::usual;
};
using SaveOutcome = std::expected<void, std::string>;
// What the writer thread runs: "read source pdf: {}" when the PDF cannot be
// read, then the thumbnail, then the archive streamed from the PDF file.
using ProjectWriter = std::function<SaveOutcome(const SaveJob&)>;
SaveOutcome write_project(const SaveJob& job);

// The state a save or a draft writes, collected on the UI thread: the project
// record, the page labels and copies of the slides (serialised by the writer).
// "chưa có PDF nguồn" without a source PDF, k_source_changed_text when it was
// written in place since it opened (shell::source_pdf_changed).
std::expected<SaveJob, std::string> collect_project_state(ui::AppBridge& bridge, const std::filesystem::path& target);
// The same for `project` in place of the document's own.
std::expected<SaveJob, std::string> collect_project_state(ui::AppBridge& bridge, const std::filesystem::path& target,
                                                          const core::Project& project);
// Runs `writer` on a new "save-pdfqm" thread and `done` with its outcome on the
// UI thread. When no thread can start, `done` runs at once with the error.
void start_writer_thread(SaveJob job, ProjectWriter writer, std::function<void(SaveOutcome)> done);

// The thumbnail of a project file: slide 0 at 320 × 180 as PNG.
std::expected<std::vector<std::uint8_t>, std::string> project_thumbnail(const std::filesystem::path& pdf,
                                                                        const std::vector<core::Slide>& slides);

// Deep copy of the current slides.
std::optional<std::vector<core::Slide>> clone_current_slides();

// Unsaved: forced dirty, or the revision moved since the save and the slides differ from the saved ones.
bool has_unsaved_changes();

// The document as the window shows it: with text typed into an open box and
// not applied yet, a copy of the project with that text written in as an apply
// would write it; else the document itself, not copied (a draft tick asks every
// minute). The document, its history and the box are left as they are.
struct SeenDocument {
    std::optional<core::Project> typed_copy;
    std::optional<shell::TypedText> typed;  // none: no copy, the document is what shows
    const core::Project& project() const;
};
SeenDocument seen_document(const exports::WeakMainWindow& window);
// is_dirty and has_unsaved_changes of what the window shows: a typed text that
// makes the slides differ from the saved ones is a change though no revision
// shows it.
bool is_dirty(const SeenDocument& seen);
bool has_unsaved_changes(const SeenDocument& seen);
// The saved state after a start, a load or a save: revision, slides, no forced dirt.
void mark_saved(std::uint64_t revision, std::vector<core::Slide> slides);

struct FilesContext {
    exports::WeakMainWindow main_window;
    FileDialogs dialogs;
    ProjectWriter writer = write_project;
};

// The save flow: returns at once, the result arrives later in the status line.
// `after_save` runs once the save succeeded; a cancel or a failure drops it.
void request_save(const FilesContext& ctx, std::function<void()> after_save = {});
// UI-thread completion of the writer: the busy count goes down, then the result is applied.
void finish_project_save(const SaveRecord& record, const SaveOutcome& outcome);
void apply_save_result(const SaveRecord& record, const SaveOutcome& outcome);

// The save flow from a chosen target on, without the question below.
void save_to(const FilesContext& ctx, const std::filesystem::path& target);

// What a file on disk was when this window last opened or saved it.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modified_ns = 0;
    bool operator==(const FileStamp&) const = default;
};
std::optional<FileStamp> file_stamp(const std::filesystem::path& path);
// Each window is its own process and remembers the files it opened or saved;
// a save onto one that has changed since ("changed-on-disk" in dialog_kind)
// waits for the user: "save" writes over it, "discard" saves beside it as
// "{stem} (2).pdfqm" (the next free number), "cancel" saves nothing and
// drops what waited for the save.
void remember_file_as_seen(const std::filesystem::path& path);
void forget_seen_files();
bool changed_since_seen(const std::filesystem::path& path);
void answer_changed_on_disk(const FilesContext& ctx, const std::string& answer);

// The open flow: asks first when something is unsaved ("open" in dialog_kind).
void request_open(const FilesContext& ctx);
// Opens the path waiting in path_to_open, the test switch's path or the dialog's choice.
void open_document(const FilesContext& ctx);
// Loads a project file into the window; the error text when it cannot, and nothing changed then.
std::expected<void, std::string> load_project_into_ui(const results::UiTarget& ui, editor::Editor& ed,
                                                      const std::filesystem::path& path);
// Project files being read on their thread now. open_document shows
// "Đang mở {}…" meanwhile; the result replaces the document then, unless
// another open was asked since, or the document was edited meanwhile (then
// the unsaved-changes question comes first, and its answer opens it again).
std::atomic<std::uint32_t>& project_opens_running();

// The user's text of a load error (the detail goes to standard error).
std::string open_error_text(std::string_view error);
// "Documents" in the home folder when it exists, else home; nothing without a home.
std::optional<std::filesystem::path> default_documents_folder();
// The save dialog's default name: the document title's stem or "Presentation".
std::string default_project_title();

} // namespace qm::files
