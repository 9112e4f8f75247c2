#pragma once
// Presenting in the main window, on the UI thread: the switch into and out of
// the full-screen slideshow, the three timers that run for the whole run (the
// 16 ms slide-change clock with its cube frames, the 60 ms pan-and-zoom drift
// and the 150 ms pointer hide), and the cube pictures composed on
// "cube-cache" threads.
#include "qm/editor/editor.hpp"
#include "qm/export/bitmap.hpp"
#include "qm/presenting/rules.hpp"

#include <QImage>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QQuickWindow;
class QTimer;

namespace qm::ui {
class AppWindow;
}

namespace qm::presenting {

// What the handlers reach outside; every member left empty takes the default.
struct PresentingHooks {
  // The clock (default: the editor's, the one slide selections are stamped with).
  std::function<Instant()> now;
  // The pointer in screen pixels (default: QCursor::pos()).
  std::function<std::optional<PointerPos>()> pointer_pos;
  // Number of screens (default: QGuiApplication::screens()).
  std::function<int()> screen_count;
  // Runs `fn` once on the UI thread after `delay` (default: a Qt single-shot timer).
  std::function<void(std::chrono::milliseconds delay, std::function<void()> fn)> single_shot;
  // The pointer trace (default: the diagnostics' UI-thread trace).
  std::function<void()> arm_trace;
  std::function<void(std::string_view)> trace_note;
  // Runs a cube job's body off the UI thread (default: a detached "cube-cache" thread).
  std::function<void(std::function<void()>)> run_cube_job;
  // Runs `fn` later on the UI thread (default: the exports' post_to_ui).
  std::function<void(std::function<void()>)> post;
  bool pres_diag = false;   // QM_PRES_DIAG was set
  Instant startup{};        // the start-up instant the trace's "t=" counts from
  bool start_timers = true;  // tests drive the ticks by hand
};

// One cube picture: the slide at the history revision, document generation
// and PDF it was composed for.
struct CubeEntry {
  std::uint64_t revision = 0;
  std::uint64_t document_generation = 0;
  std::string pdf;
  exporter::SlideBitmap image;
  std::uint64_t used = 0;  // the cache's use stamp when last stored or hit
};

class Presenting : public QObject {
public:
  Presenting(const ui::AppWindow& window, std::shared_ptr<editor::Editor> ed, PresentingHooks hooks);
  ~Presenting() override;

  // The toggle_presentation handler.
  void handle_toggle_presentation(bool on);
  // The delayed refresh after leaving: zoom read-out and page renders.
  void refresh_zoom_and_renders();

  // Timer bodies.
  void transition_tick();
  void drift_tick();
  void cursor_tick();

  // The editor's cube hooks.
  void start_cube_cache(std::size_t slide);
  void clear_cube_cache();

  // For tests and benches: jobs started, compositions run, the entry of a slide.
  std::uint64_t cube_jobs_started() const { return jobs_started_; }
  std::uint64_t cube_compositions() const { return shared_->compositions.load(); }
  std::uint64_t cube_jobs_finished() const { return shared_->finished.load(); }
  const CubeEntry* cube_entry(std::size_t slide) const;
  std::size_t cube_entry_count() const { return cube_cache_.size(); }

  // Shared with running cube jobs.
  struct Shared {
    std::atomic<std::uint64_t> newest{0};
    std::atomic<std::uint64_t> compositions{0};
    std::atomic<std::uint64_t> finished{0};
  };

private:
  struct Job;
  void apply_cube_cache(std::size_t slide, std::uint64_t generation, std::uint64_t revision,
                        std::uint64_t document_generation, std::string pdf,
                        std::optional<exporter::SlideBitmap> image);
  bool live(const CubeEntry& e) const;
  const CubeEntry* usable_entry(std::size_t slide, std::uint32_t height) const;
  std::optional<results::UiTarget> target() const;

  QPointer<QQuickWindow> window_;
  std::shared_ptr<editor::Editor> ed_;
  PresentingHooks hooks_;
  bool restore_maximized_ = false;
  Instant drift_origin_{};
  CursorState cursor_;
  std::map<std::size_t, CubeEntry> cube_cache_;
  std::uint64_t cube_generation_ = 0;
  std::uint64_t cube_use_stamp_ = 0;
  std::uint64_t jobs_started_ = 0;
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  exporter::SlideBitmap frame_;  // the cube frame, drawn into again every tick
};

// The picture of a drawn cube frame that the presenting layer shows (null
// when it cannot be made). Its pixels are opaque, and its format says so.
QImage cube_picture(const exporter::SlideBitmap& frame);

// Installs presenting on the main window: the toggle handler, the editor's
// cube hooks and, unless told otherwise, the three timers for the whole run.
// Installing again replaces the earlier one. The window owns the result.
Presenting* install_presenting(const ui::AppWindow& window, std::shared_ptr<editor::Editor> ed,
                               PresentingHooks hooks = {});

}  // namespace qm::presenting
