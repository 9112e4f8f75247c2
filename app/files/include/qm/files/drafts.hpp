#pragma once
// Drafts, document locks and recovery. While a document has unsaved changes a
// draft (a complete project file) is written every minute beside it, or in the
// private draft folder when its folder refuses new files. One window per
// document writes drafts: the window holding the document's lock. A draft
// found when a document opens is offered for recovery; an old draft is moved
// aside under a new name before it would be overwritten. UI thread only,
// except the writer thread's body.
#include "qm/files/project_files.hpp"
#include "qm/platform/clock.hpp"

#include <QObject>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

class QTimer;

namespace qm::ui {
class AppBridge;
}

namespace qm::files {

// The draft's path: beside the document, or in the private draft folder when
// the folder refuses a probe file or the name would be 251 bytes or longer.
// The probe runs once per document and folder.
std::filesystem::path autosave_path(const std::filesystem::path& document);
// state_root()/Quillmere-autosave[-{hash of QM_SETTINGS}], created 0700; nothing without a state folder.
std::optional<std::filesystem::path> temp_draft_folder();
// state_root()/Quillmere-locks, shared by every process of the user whatever its TMPDIR.
std::optional<std::filesystem::path> lock_folder();
// The lock file of a draft: named after the draft's file on disk, however its
// path is written. None without a lock folder.
std::optional<std::filesystem::path> lock_file_for(const std::filesystem::path& draft);

// The document this window's draft and lock follow, if any.
std::optional<std::filesystem::path> current_draft_document();
// The draft path this window may write, or nothing when it must write none
// (no document, or another process holds the document's lock).
std::optional<std::filesystem::path> claim_document_lock();
// Claims the lock and offers a non-empty draft of `document` ("recover").
// Refused the lock: "Đang mở ở cửa sổ khác — không ghi nháp" goes to the
// status line (queued while the window is not shown yet).
void check_lock_and_offer_recovery(const exports::WeakMainWindow& window, const std::filesystem::path& document);

// Moves the document's draft aside as an old draft. Nothing when there is no
// (non-empty) draft; otherwise the text naming where it went (the new file
// name beside the document, else "thư mục tạm Quillmere-autosave"), or the
// error text.
using KeepOutcome = std::expected<std::optional<std::string>, std::string>;
KeepOutcome keep_old_draft(const std::filesystem::path& document);
// keep_old_draft for the draft on offer, which is then no longer offered
// (its dialog closes); nothing when none is.
KeepOutcome keep_pending_draft(ui::AppBridge* bridge);

// The slides differ from their saved state (or a change forces it).
bool is_dirty();
void clear_saved_slides();
void set_current_project_path(std::optional<std::filesystem::path> path);

// Number of writer threads (saves and drafts) still running; the exit waits
// for them before it deletes the draft.
std::atomic<std::uint32_t>& writers_running();
// Waits up to `bound` for the running writers to finish; whether they did.
bool wait_for_writers(std::chrono::milliseconds bound);

struct DraftContext {
    exports::WeakMainWindow main_window;
    ProjectWriter writer = write_project;
};

// One periodic draft step: moves an offered draft aside once the document
// changed, deletes the draft when the edits led back to the saved state,
// otherwise writes a draft on the "save-pdfqm" thread when the revision moved
// or the text typed into an open box changed. The draft holds what the window
// shows: that text is in its box as if applied (seen_document).
void draft_tick(const DraftContext& ctx);
// `typed`: the text typed into an open box that the draft holds as if applied.
void finish_draft_write(const std::filesystem::path& draft, std::uint64_t revision,
                        const std::optional<shell::TypedText>& typed, const SaveOutcome& outcome);
// The draft step of an end asked from outside (logout, Ctrl+C), where nobody
// is asked to save: waits up to `wait` for the writers running, whose
// completions will not run any more (so a save or draft just written leaves
// no step waiting for them), then takes one draft step and waits for its
// writer. Whether the document still has unsaved edits, whose draft the exit
// then keeps.
bool write_draft_at_end(const DraftContext& ctx, std::chrono::milliseconds wait);
// "[M5] autosave -> {}" or "[M5] autosave FAILED: {}" on standard error.
void log_autosave_result(const std::filesystem::path& draft, const SaveOutcome& outcome);

// The repeating draft timer: checks `clock` every `poll` and runs `tick` once
// a whole `period` has passed since the last run. Owned by `parent`.
QTimer* start_draft_timer(QObject* parent, std::chrono::milliseconds period, std::function<void()> tick,
                          const platform::Clock& clock = platform::steady_clock(),
                          std::chrono::milliseconds poll = std::chrono::seconds(1));

// The exit's draft step: waits up to 5 s for a running writer, then, unless a
// recovery is still on offer, deletes this window's draft (a crash draft kept
// aside is moved aside first).
void delete_draft_at_exit(std::chrono::milliseconds wait = std::chrono::seconds(5));
// Once another document has replaced this window's: the draft of the one
// left (`draft`, claimed before the replacement; nothing when this window
// wrote none) goes as at the exit, after up to `wait` for a running writer.
// A draft kept for a recovery stays, for that document's next start.
void leave_document_draft(const std::optional<std::filesystem::path>& draft,
                          std::chrono::milliseconds wait = std::chrono::seconds(5));

// The answers of the "recover" question: "save" restores the draft (or, when
// the document changed since, moves it aside), "discard" deletes it, "cancel"
// keeps it for later.
void answer_recovery(const FilesContext& ctx, const std::string& answer);

} // namespace qm::files
