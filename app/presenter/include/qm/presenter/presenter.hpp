#pragma once
// The presenter window's life on the UI thread: opening it (full screen on
// another screen while presenting, else an ordinary 1280 x 720 window),
// closing it, its 100 ms clock, its navigation of the main window, and the
// "presenter-render" threads that compose its current and next slide.
//
//   auto* p = qm::presenter::install_presenter_hooks(main_window);  // once, at start
//   p->open(true);  ...  p->close();
#include "qm/core/model.hpp"
#include "qm/export/text_fonts.hpp"
#include "qm/presenter/rules.hpp"
#include "qm/presenter/view.hpp"

#include <QImage>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>
#include <string>
#include <utility>
#include <vector>

class QQuickWindow;
class QTimer;

namespace qm::ui {
class AppWindow;
}

namespace qm::presenter {

using Instant = std::chrono::steady_clock::time_point;

// What the presenter reaches outside; every member left empty takes the default.
struct PresenterHooks {
    std::function<Instant()> now;                      // default: the steady clock
    std::function<std::pair<int, int>()> local_time;   // hour, minute; default: the local time
    std::function<std::vector<Rect>()> screens;        // default: QGuiApplication::screens()
    // Runs a render job's body off the UI thread (default: the presenter's one
    // "presenter-render" thread, which drops a waiting body for a newer one).
    std::function<void(std::function<void()>)> run_render;
    // Runs `fn` later on the UI thread, ahead of other posted events (default:
    // a high-priority posted event).
    std::function<void(std::function<void()>)> post;
    // Runs `fn` once on the UI thread after `delay` (default: a Qt single-shot timer).
    std::function<void(std::chrono::milliseconds, std::function<void()>)> single_shot;
    std::function<void(const std::string&)> log;       // default: standard error
    // The fonts of text marks (default: the export fonts).
    std::function<std::expected<exporter::TextFonts, std::string>()> load_fonts;
    QUrl markup;               // default: PresenterView::default_markup()
    bool start_timer = true;   // tests tick the clock by hand
    // Pictures of slides composed lately are shown again while the slide, the
    // document and the size are unchanged, and the slide after the next one is
    // composed ahead; tests of the jobs' order turn it off.
    bool reuse_frames = true;
};

// A slide's picture as composed, with what it was composed from.
struct ComposedFrame {
    std::string path;
    std::uint64_t document_generation = 0;
    std::uint32_t height = 0;
    core::Slide slide;
    QImage image;
};

// Shared with the running render jobs.
struct RenderShared {
    std::atomic<std::uint64_t> newest{0};        // the generation of the newest request
    std::atomic<std::uint64_t> compositions{0};  // jobs that composed (found newest once holding the engine)
    std::atomic<std::uint64_t> stale{0};         // jobs that found a newer request and composed nothing
    std::atomic<std::uint64_t> superseded{0};    // jobs dropped for a newer one before they ran
    std::atomic<std::uint64_t> started{0};
    std::atomic<std::uint64_t> finished{0};
    std::mutex mutex;
    std::condition_variable done;
    // The faces of text marks, loaded by the first job and kept; one job uses them at a time.
    std::mutex fonts_mutex;
    std::optional<exporter::TextFonts> fonts;
    // The pictures composed lately, newest first (at most `kept_frames`).
    static constexpr std::size_t kept_frames = 6;
    std::mutex frames_mutex;
    std::vector<ComposedFrame> frames;
    std::atomic<std::uint64_t> reused{0};    // pictures shown again instead of composed
    std::atomic<std::uint64_t> ahead{0};     // slides composed ahead of a step forward
    std::atomic<std::uint64_t> at_once{0};   // refreshes applied on the UI thread, every picture known

    // The picture of `slide` as composed for that document and height, if kept.
    QImage find_frame(const std::string& path, std::uint64_t document_generation, std::uint32_t height,
                      const core::Slide& slide);
    void keep_frame(ComposedFrame frame);
};

class Presenter : public QObject {
    Q_OBJECT

public:
    Presenter(const ui::AppWindow& main, PresenterHooks hooks);
    ~Presenter() override;

    // Opens the window unless one is open; `presenting` sends it full screen to
    // another screen when there are two or more.
    void open(bool presenting);
    // Stops the clock and closes the window if one is open.
    void close();
    // F6 and P: closes an open window, else opens one for the current `presenting`.
    void toggle();
    bool is_open() const { return view_ != nullptr; }
    PresenterView* view() const { return view_.get(); }
    QQuickWindow* window() const;

    // The 100 ms clock's body: the two clock texts, then a refresh when the
    // slide or the history moved.
    void clock_tick();
    void restart_clock();
    // The window's navigation signals: move the main window's slide.
    void navigate(KeyAction action);
    // Composes the current and next slide anew (texts at once, images later).
    void render_setup();
    // Re-evaluates the window's translated texts (after a language switch).
    void retranslate();

    const RenderShared& render_counts() const { return *shared_; }
    // Waits (bounded) until every render job started has ended.
    bool wait_for_render_jobs(std::chrono::milliseconds bound) const;

    const PresenterHooks& hooks() const { return hooks_; }

    struct Frames;

private Q_SLOTS:
    void on_request_close();
    void on_restart_clock();
    void on_go_next();
    void on_go_previous();
    void on_go_first();
    void on_go_last();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply_frames(Frames frames);
    void schedule_close();

    QPointer<QQuickWindow> main_;
    PresenterHooks hooks_;
    std::unique_ptr<PresenterView> view_;
    QTimer* clock_timer_ = nullptr;
    std::optional<Instant> clock_start_;
    // What the last refresh was made for: the slide, the history's revision,
    // and the document (its generation and its PDF, empty while there is none).
    using Seen = std::tuple<int, std::uint64_t, std::uint64_t, std::string>;
    Seen seen_now() const;
    Seen last_seen_{-1, 0, 0, {}};
    std::shared_ptr<RenderShared> shared_ = std::make_shared<RenderShared>();
};

// Installs the presenter on the main window once at start: the open and close
// cells of the editor state, the open_presenter handler, the driver's probe
// and, under QM_TEST_PRESENTER, the opening 1.5 s after start. Installing again
// replaces the earlier one. The main window owns the result.
Presenter* install_presenter_hooks(const ui::AppWindow& main, PresenterHooks hooks = {});
// The installed presenter of a main window, if any.
Presenter* presenter_of(const ui::AppWindow& main);
// Re-evaluates the translated texts of the installed presenter's open window.
void retranslate_presenter();

} // namespace qm::presenter
