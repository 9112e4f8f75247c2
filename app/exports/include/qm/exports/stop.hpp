#pragma once
// Stopping an export from the window: the rules (when a stop is offered, what
// the status line says meanwhile and after), and the UI-thread step that asks
// the running job to stop. The job ends at its next slide, frame or page,
// removes what it had not published and leaves an earlier file of the same
// name as it was.
#include <string>
#include <string_view>

namespace qm::ui {
class AppBridge;
} // namespace qm::ui

namespace qm::exports {

// What the window knows of the export: one runs from the start of its job to
// the arrival of its result; `stopping` once the user asked it to stop;
// `publishing` once it has passed its last point of stopping and renames its
// output onto the user's files (its result follows).
struct ExportUiState {
    bool running = false;
    bool stopping = false;
    bool publishing = false;
    bool operator==(const ExportUiState&) const = default;
};

// The stop control shows (File menu row, button beside the status) while an
// export runs, has not been asked to stop yet and can still be stopped.
bool stop_offered(ExportUiState state);

// Whether a stop asked for now reaches a job: the window shows one running,
// not yet stopping, and its job still holds the busy flag (it may have ended
// a moment before its result arrives).
bool stop_reaches_job(ExportUiState state, bool busy_flag);

// The three bridge properties that mirror the state, set together.
void show_export_state(ui::AppBridge& bridge, ExportUiState state);
ExportUiState export_state_of(const ui::AppBridge& bridge);

// How a job ended, from its error (none: it finished).
enum class ExportEnd { finished, stopped, failed };
ExportEnd export_end_of(const std::string* error);

// "Đang dừng xuất…" while the job winds down; "Đã dừng xuất — không ghi tệp
// nào" once it has (nothing of this run is left, an earlier file is kept).
std::string stopping_text();
std::string stopped_text();

// The action "stop-export": asks the running job to stop and says so; does
// nothing when no stop is offered. A job already publishing refuses: the
// control goes, and the status keeps the export's text until its result.
void stop_export_from_window(ui::AppBridge& bridge);

// The job has passed its last point of stopping: the control goes (a job
// being stopped, or no job, is left as it is).
void show_export_publishing(ui::AppBridge& bridge);

} // namespace qm::exports
