#pragma once
// The UI thread's working state: one record, created on the UI thread at start
// and only touched there. Other threads hand results back by posting closures
// to the UI event loop. Cells whose types belong to modules still to come
// are added by them here.
#include <QImage>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include "qm/core/history.hpp"
#include "qm/core/model.hpp"
#include "qm/platform/document_lock.hpp"
#include "qm/platform/held_file.hpp"
#include "qm/render/policy.hpp"
#include "qm/render/service.hpp"
#include "qm/shell/typed_text.hpp"
#include "qm/ui/row_model.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <vector>

namespace qm::shell {

struct PageSize {
    double width_pt = 0;
    double height_pt = 0;
};

struct MainWindowCell {
    QThread* ui_thread = nullptr;
    QPointer<QWindow> window;  // weak: empty once the window is gone
};

// The last nudge: merged into the previous undo step when it follows it soon
// enough on the same page with no other edit between.
struct LastNudge {
    std::optional<std::chrono::steady_clock::time_point> time;
    std::int32_t id = 0;
    std::uint64_t revision = 0;
};

// The lock this window holds on its document, and where its drafts go.
struct DocumentLockCell {
    std::filesystem::path draft_path;
    qm::platform::DocumentLock lock;
};

// A draft found when a document was opened: offered for recovery, or kept
// aside after "later" or a failed restore until this run drafts over it.
struct PendingRecovery {
    std::filesystem::path draft_path;
    std::filesystem::path document_path;
};

struct EditorState {
    // The open document (one empty slide at start) and the PDF its pages come
    // from (none before a document is opened).
    qm::core::Project project = qm::core::new_project();
    std::optional<std::filesystem::path> pdf_path;
    // That PDF held open since it opened: saves and drafts read the pages the
    // window shows even once the file is moved, deleted or replaced under its name.
    std::shared_ptr<const qm::platform::HeldFile> source_held;
    // Its undo history and the slide on the canvas.
    qm::core::UndoHistory history;
    std::size_t current_slide = 0;

    // One placed-page row model and one mark row model per slide, by slide
    // index, parented to the bridge. A model cut off the end waits in
    // `retired_row_models` until no bridge property shows it, then goes.
    std::vector<QPointer<qm::ui::RowModel>> page_row_models;
    // Moves with every change of where pages sit in page_row_models (their
    // rows' "page" values, rows added or removed, models made, cut or gone).
    std::shared_ptr<std::uint64_t> page_rows_epoch = std::make_shared<std::uint64_t>(qm::ui::RowModel::fresh_epoch());
    std::vector<QPointer<qm::ui::RowModel>> mark_row_models;
    std::vector<QPointer<qm::ui::RowModel>> retired_row_models;

    // A page gesture: from drag start to drag end, the page as it started, the
    // slides as they were (for a cancel), and whether the end filed a step.
    bool page_drag_active = false;
    // The slide the drag began on, and whether another edit ended it before
    // the release: what that press still sends then changes nothing.
    std::size_t page_drag_slide = 0;
    bool page_drag_cut = false;
    std::optional<qm::core::PlacedPage> drag_start_page;
    std::optional<std::vector<qm::core::Slide>> drag_start_slides;
    bool drag_committed = false;
    // The history's revision the filing drag left; a cancel takes the drag back only while it holds.
    std::uint64_t drag_committed_revision = 0;
    // The oldest step that drag's filing pushed out of a full history: its cancel puts it back.
    std::optional<std::vector<qm::core::Slide>> drag_dropped_step;
    LastNudge last_nudge;

    // Drawing: the stroke being drawn, an eraser gesture and where it was last,
    // and the pointer poll's cells (button seen last tick, ticks held, whether
    // the running gesture is the poll's own).
    std::optional<qm::core::Mark> stroke_draft;
    bool erasing = false;
    // The slide the running stroke or eraser gesture began on: it ends there
    // even when another slide is shown before the release.
    std::size_t gesture_slide = 0;
    qm::core::Point erase_last_point{};
    bool poll_button_down = false;
    std::uint32_t poll_down_ticks = 0;
    bool poll_gesture = false;
    // A mark drag: the mark as it was when the drag began.
    std::optional<qm::core::Mark> mark_drag_origin;
    std::size_t mark_drag_slide = 0;
    // The slide whose row model the live row (live_page_row) was taken from.
    std::size_t live_row_slide = 0;

    // A confirmation waiting for the dialog's answer (a slide deletion, ...).
    std::function<void()> pending_confirm;
    // Slide selection: which deferred image release still counts, and when the slide showed.
    std::uint64_t release_generation = 0;
    std::chrono::steady_clock::time_point slide_shown_at{};
    // The width the current slide's page images were last asked for (0 before).
    float last_render_width = 0;
    // Placed pages whose picture comes with another's request (copies of a page at one size).
    qm::render::SharedRequests shared_requests;
    // Backdrop images by tone preset (0..7), drawn once each.
    std::map<std::uint8_t, QImage> backdrop_cache;

    // Document and its saved state: the revision and slides last saved (or
    // loaded), a change that no revision shows (a replaced source), the
    // project file the document came from, and the action waiting for a save.
    std::optional<uint64_t> saved_revision;
    // None: nothing saved yet, so the slides count as changed.
    std::optional<std::vector<qm::core::Slide>> saved_slides;
    bool force_dirty = false;
    // The output size the document had when it was loaded or last re-projected
    // to: a new size is an unsaved change, which no revision of the slides shows.
    std::pair<int, int> output_size_seen{1920, 1080};
    std::optional<std::filesystem::path> project_path;
    std::function<void()> after_save;
    std::optional<uint64_t> draft_revision;
    // The text typed into an open box and not applied that the draft at
    // draft_revision holds (none: it holds the document as it is).
    std::optional<TypedText> draft_typed;
    bool recovery_offered = false;
    // The document lock (held from the first successful claim; dropping it
    // releases the lock), the draft on offer, and a crash draft the user put
    // off or failed to restore: moved aside before this run drafts over it.
    std::optional<DocumentLockCell> document_lock;
    std::optional<PendingRecovery> pending_recovery;
    std::optional<PendingRecovery> kept_crash_draft;
    // The draft whose lock another window held when this one last asked: a
    // draft found there once the lock is granted is that window's, not ours.
    std::optional<std::filesystem::path> lock_refused_draft;
    std::filesystem::path current_document_path;
    std::optional<std::filesystem::path> path_to_open;  // next open without a dialog
    std::optional<std::string> pending_status;          // queued before the window shows
    std::vector<PageSize> page_sizes;                   // of the current PDF, for the size label

    // The window and the pan-and-zoom drift timer.
    MainWindowCell main_window_cell;
    // The presenter window, filled by whoever builds it (empty until then):
    // open it (full screen on another screen while presenting), close it.
    std::function<void(bool presenting)> open_presenter;
    std::function<void()> close_presenter;
    std::unique_ptr<QTimer> ken_burns_timer_slot;

    // Start-up values shared by handlers: how a PDF file becomes a source of
    // the open document (installed with the PDF-source handlers).
    std::function<void(std::vector<std::filesystem::path>)> add_source_action;

    // The rendering service (handlers send through copies of it) and the
    // document it shows: the path whose opening was asked for last, the title
    // the next successful open takes, and the current document's title.
    std::optional<qm::render::RenderService> render;
    std::optional<std::string> requested_open_path;
    std::optional<std::string> pending_document_title;
    std::string document_title;
    // While an add or remove of a PDF source runs in the background, further
    // adds, removes and PDF opens are ignored.
    bool source_job_running = false;
    // Set while a replacement PDF is being opened: a failed open runs it to
    // bring back the document and placed pages the replacement dropped.
    std::function<void()> restore_after_failed_open;
    // Advanced whenever another document takes the window's place (a project
    // opens, a draft is recovered, the PDF is replaced): an add or remove result
    // made for an older document is dropped.
    std::uint64_t document_generation = 0;

    // Input cells kept by the window event hook and read by performance mode:
    // the last keyboard, wheel or pointer input, and whether a button is held.
    std::optional<std::chrono::steady_clock::time_point> last_input_instant;
    bool mouse_button_held = false;
    // Set by the presentation switch under QM_PRES_DIAG: the hook traces window
    // events for 1500 ms after it.
    std::optional<std::chrono::steady_clock::time_point> pres_diag_instant;
};

// The UI thread's record (created on first use). Asserts the UI thread in debug builds.
EditorState& editor_state();

void remember_main_window(QWindow* window);
void set_current_document_path(const std::filesystem::path& path);
void set_pending_project_path(const std::filesystem::path& path);
void queue_pending_status(std::string text);
std::optional<std::string> take_pending_status();
// Puts a new, stopped timer in the slot; the previous one stops as it is dropped.
void clear_ken_burns_timer();

// The source PDF to read for the open document: the file the window opened,
// by the held file's name, the one the page buffer keys its tiles on (so an
// export reuses them); `held` keeps the name valid while a reader off the UI
// thread uses it. None without a source PDF.
struct SourceToRead {
    std::filesystem::path path;
    std::shared_ptr<const qm::platform::HeldFile> held;
};
std::optional<SourceToRead> source_pdf_to_read();
// Asked by everything that copies the source's bytes into a file (a save, a
// draft, each export, a merge) before it reads them: the held file was written
// in place since it opened, as some editors, generators and sync tools do, so
// what it holds now is not what the slides were made on. Such an operation is
// refused with k_source_changed_text and writes nothing. Cheap enough for the
// UI thread: a look at the file's size and at its first and last 16 KiB
// (platform::FileFingerprint); its time alone changing is no change.
bool source_pdf_changed();

// The status-text clear rule, as a pure step: given the text and its age in
// 400 ms ticks, the new age and whether the text is cleared now.
// `text_replaced`: since the previous tick the text changed to another
// non-empty one; its display period starts afresh even when the writer left
// the age as it was. `hold`: an export runs, so the text (its progress, most
// often, and the stop control beside it) stays however old; the age still
// counts, up to the last tick before the clear, which comes once the hold ends.
struct StatusTick {
    int age = 0;
    bool clear = false;
};
StatusTick status_autoclear_step(bool text_empty, int age, bool text_replaced = false, bool hold = false);

} // namespace qm::shell
