#pragma once
// Export jobs: what the action dispatcher hands to an export thread, the
// thread bodies, and the progress and result tasks they post back to the UI
// thread. A thread never touches the UI itself; every status change is a task
// posted to the event loop that reaches the main window through a weak handle.
#include "qm/core/model.hpp"
#include "qm/platform/held_file.hpp"

#include <QPointer>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QQuickWindow;
class QThread;

namespace qm::ui {
class AppBridge;
class AppWindow;
} // namespace qm::ui

namespace qm::exports {

// 1 while an export job exists; exports run one at a time.
std::atomic<std::uint8_t>& export_busy_flag();

// For the exit: asks a running image or video export to stop and waits, up
// to `bound`, for its job to end, which removes the files it had not
// published yet. True when no export job is left.
bool stop_running_export(std::chrono::milliseconds bound);

// The job's hold on the busy flag: set by the dispatcher, cleared when the
// job ends however it ends (its body returns, it throws, or it never starts).
class ExportBusyClaim {
public:
    ExportBusyClaim() = default;
    // Sets the flag (exchange) and takes ownership of clearing it.
    static ExportBusyClaim take();
    // The same, but only when the flag was clear: nothing when another job
    // holds it (whose claim then still clears it).
    static std::optional<ExportBusyClaim> try_take();
    ExportBusyClaim(ExportBusyClaim&& other) noexcept;
    ExportBusyClaim& operator=(ExportBusyClaim&& other) noexcept;
    ExportBusyClaim(const ExportBusyClaim&) = delete;
    ExportBusyClaim& operator=(const ExportBusyClaim&) = delete;
    ~ExportBusyClaim();
    void release();

private:
    bool held_ = false;
};

// A reference to the main window that does not keep it alive and yields it
// only on the thread that made the handle.
class WeakMainWindow {
public:
    WeakMainWindow() = default;
    static WeakMainWindow of(const ui::AppWindow& window);
    static WeakMainWindow of(QQuickWindow* window);
    // The window and its bridge while it exists and the caller is on its thread.
    QQuickWindow* window() const;
    ui::AppBridge* bridge() const;

private:
    QPointer<QQuickWindow> window_;
    QThread* thread_ = nullptr;
};

// Runs `task` later on the UI thread, in posting order; dropped when the
// event loop no longer runs.
void post_to_ui(std::function<void()> task);

// The program's launcher entry shows an export's progress as the status line
// does: a fraction from 0 to 1 while it runs, nothing (cleared) once it ends.
// By default it goes to qm::shell::launcher_progress / launcher_progress_clear;
// tests put their own recorder here (an empty function restores the default).
using LauncherProgressFn = std::function<void(std::optional<double> fraction)>;
void set_launcher_progress(LauncherProgressFn fn);
void report_launcher_progress(std::optional<double> fraction);
// done / total, within 0..1; 0 while the total is unknown (0).
double export_fraction(std::uint64_t done, std::uint64_t total);

struct ImageExportJob {
    std::string source_path;
    // Keeps `source_path` naming the PDF the window opened while the export
    // runs; written in place meanwhile, it ends the export unpublished.
    std::shared_ptr<const platform::HeldFile> source_hold;
    // What failure texts call the source in place of `source_path` (empty: as it stands).
    std::string source_name;
    std::vector<core::Slide> slides;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    WeakMainWindow main_window;
    std::filesystem::path folder;
    std::string format_label;  // "PNG" or "JPG"
    bool jpeg = false;
    bool tv_names = false;
    ExportBusyClaim busy;
};

// An export's last point of stopping, on its thread, right before it renames
// its output onto the user's files: false when a stop stands (the export ends
// stopped); else the publish is claimed, so a stop asked from then on is
// refused, and the window is told to withdraw its stop control.
bool claim_publish_for(const WeakMainWindow& window);

// Runs on the export thread right before its last point of stopping (tests:
// a stop asked there must still end the export).
using BeforePublish = std::function<void()>;

// QM_TEST_EXPORT_HOLD names a phase ("writing": the vector PDF going into its
// temporary file; "publishing": any export at its last point of stopping) at
// which the export thread waits until a stop is asked (at most two minutes),
// after the line "[export] held for a stop: {phase}": end-to-end tests stop
// the program's export there without racing it.
void hold_for_test_stop(std::string_view phase);

using ExportOutcome = std::expected<std::uint64_t, std::string>;
using ProgressFn = std::function<void(std::uint64_t done, std::uint64_t total)>;
// What the image thread runs: fonts, then the slide images.
using ImageExporter = std::function<ExportOutcome(const ImageExportJob& job, const ProgressFn& progress)>;
ExportOutcome run_image_export(const ImageExportJob& job, const ProgressFn& progress);
// The same, with `before_publish` run right before its last point of stopping.
ExportOutcome run_image_export_with(const ImageExportJob& job, const ProgressFn& progress,
                                    const BeforePublish& before_publish);

// Body of "export-img". Every failure, a thrown one included, is posted as
// the job's result; the busy flag is cleared after the result is posted.
void export_images_thread(ImageExportJob job, const ImageExporter& exporter);

// Starts "export-img" with the job; false when the thread cannot be started
// (the job is dropped, which clears the busy flag).
bool start_image_export(ImageExportJob job, ImageExporter exporter);

// "Đang xuất {label}… {percent}%": percent = done × 100 / max(total, 1).
std::string image_progress_text(const std::string& format_label, std::uint64_t done, std::uint64_t total);

struct PdfExportJob {
    std::string source_path;
    // Keeps `source_path` naming the PDF the window opened while the export
    // runs; written in place meanwhile, it ends the export unpublished.
    std::shared_ptr<const platform::HeldFile> source_hold;
    // What failure texts call the source in place of `source_path` (empty: as it stands).
    std::string source_name;
    std::vector<core::Slide> slides;
    std::filesystem::path destination;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    WeakMainWindow main_window;
    ExportBusyClaim busy;
};

using PdfOutcome = std::expected<void, std::string>;
// What the PDF thread runs: the vector PDF with the built-in faces.
using PdfExporter = std::function<PdfOutcome(const PdfExportJob& job)>;
PdfOutcome run_pdf_export(const PdfExportJob& job);
PdfOutcome run_pdf_export_with(const PdfExportJob& job, const BeforePublish& before_publish);
void export_pdf_thread(PdfExportJob job, const PdfExporter& exporter);
bool start_pdf_export(PdfExportJob job, PdfExporter exporter);

struct Mp4ExportJob {
    std::string source_path;
    // Keeps `source_path` naming the PDF the window opened while the export
    // runs; written in place meanwhile, it ends the export unpublished.
    std::shared_ptr<const platform::HeldFile> source_hold;
    // What failure texts call the source in place of `source_path` (empty: as it stands).
    std::string source_name;
    std::vector<core::Slide> slides;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    WeakMainWindow main_window;
    std::string transition;  // "slide", "zoom", "fade" or "cube"
    std::filesystem::path destination;
    ExportBusyClaim busy;
};

// (stage, done, total), as the MP4 writer reports composed slides.
using StageProgressFn = std::function<void(const std::string& stage, std::uint64_t done, std::uint64_t total)>;
// What the MP4 thread runs: fonts, then the video at 30 fps, 3 s a slide, 8 Mbit/s.
using Mp4Exporter = std::function<ExportOutcome(const Mp4ExportJob& job, const StageProgressFn& progress)>;
ExportOutcome run_mp4_export(const Mp4ExportJob& job, const StageProgressFn& progress);
ExportOutcome run_mp4_export_with(const Mp4ExportJob& job, const StageProgressFn& progress,
                                  const BeforePublish& before_publish);

// Body of "export-mp4", like the image thread's.
void export_mp4_thread(Mp4ExportJob job, const Mp4Exporter& exporter);
bool start_mp4_export(Mp4ExportJob job, Mp4Exporter exporter);

// "Đang xuất MP4… dựng slide {done}/{total}".
std::string mp4_progress_text(std::uint64_t done, std::uint64_t total);

// The detail a failed MP4 export shows: when a file cannot be made in the
// destination's folder, that failure's own text (so the user reads the
// folder's reason, not the encoder's); else the export's error. The probe is a
// fresh name made exclusively and removed only when this call made it.
std::string mp4_failure_detail(const std::filesystem::path& destination, const std::string& error);

// "Đang xuất — đợi xong rồi xuất tiếp", in the window's language: what an
// export asked for while another runs shows.
std::string busy_notice_text();
// That notice keeps the status line this many ticks of its clock before the
// running export's progress takes it again: the progress comes many times a
// second and would hide it before it could be read.
inline constexpr int k_busy_notice_ticks = 4;
// Whether a progress text may take the status line, which shows `shown`,
// `age_ticks` old; never while the job is `stopping`.
bool progress_takes_status(std::string_view shown, int age_ticks, std::string_view busy_notice,
                           bool stopping = false);

// UI-thread tasks.
void apply_export_progress_text(const WeakMainWindow& window, const std::string& text);
void apply_image_export_result(const WeakMainWindow& window, const std::filesystem::path& folder,
                               const ExportOutcome& outcome);
void apply_pdf_export_result(const WeakMainWindow& window, const std::filesystem::path& destination,
                             const PdfOutcome& outcome);
void apply_mp4_export_result(const WeakMainWindow& window, const std::filesystem::path& destination,
                             const ExportOutcome& outcome);

// Debug form of an outcome: Ok(3) or Err("…") with \ and " escaped.
std::string outcome_debug_text(const ExportOutcome& outcome);
// The last component of a path (a trailing separator ignored); invalid UTF-8 replaced.
std::string last_component(const std::filesystem::path& path);

} // namespace qm::exports
