/*
 * Connects the pure step functions of the rules header to the live window. Each timer tick gathers
 * bridge values and the clock, passes them to a step function and writes back what it returns. A
 * cube picture starts in a request on the UI thread, is composed by a job from copies of the
 * state, and is posted back to be stored in a cache that the slide-change tick reads. Cache and
 * generation counter belong to the UI thread; jobs share only the atomic counters. Installing ties
 * the handlers, editor hooks and timers to one object owned by the window.
 */
#include "qm/presenting/presenting.hpp"

#include "qm/diag/driver.hpp"
#include "qm/diag/perf.hpp"
#include "qm/export/compositor.hpp"
#include "qm/export/text_fonts.hpp"
#include "qm/export/transitions.hpp"
#include "qm/exports/jobs.hpp"
#include "qm/pdf/engine.hpp"
#include "qm/platform/thread_name.hpp"
#include "qm/render/policy.hpp"
#include "qm/results/state.hpp"
#include "qm/results/thumb_memory.hpp"
#include "qm/shell/editor_state.hpp"
#include "qm/ui/app_bridge.hpp"
#include "qm/ui/app_window.hpp"
#include "qm/ui/slide_nav.hpp"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QQuickWindow>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include <fmt/format.h>

#include <cstring>
#include <mutex>
#include <thread>

namespace qm::presenting {

namespace {

// The constructor sets this name and install_presenting searches by it, so an earlier instance can
// be found and replaced.
const QString object_name = QStringLiteral("qm_presenting");

double ms_between(Instant from, Instant to)
{
    // Counting in double keeps the fraction: 1500 microseconds give 1.5, which the trace prints to
    // one decimal.
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Fills only the hooks left empty, so the methods call the function hooks without checking them.
// The default clock holds its own share of the editor and keeps it alive as long as the hooks.
void fill_defaults(PresentingHooks& h, const std::shared_ptr<editor::Editor>& ed)
{
    if (!h.now)
        h.now = [ed] { return ed->now(); };
    if (!h.pointer_pos)
        h.pointer_pos = []() -> std::optional<PointerPos> {
            // A driven pointer takes precedence over the real one.
            if (const auto driven = diag::driven_pointer())
                return PointerPos{driven->first, driven->second};
            const QPoint p = QCursor::pos();
            return PointerPos{p.x(), p.y()};
        };
    if (!h.screen_count)
        h.screen_count = [] { return static_cast<int>(QGuiApplication::screens().size()); };
    if (!h.single_shot)
        h.single_shot = [](std::chrono::milliseconds delay, std::function<void()> fn) {
            // Without a running event loop's application the refresh is skipped.
            if (QCoreApplication* app = QCoreApplication::instance())
                QTimer::singleShot(delay, app, std::move(fn));
        };
    if (!h.arm_trace)
        h.arm_trace = [] { diag::arm_pointer_trace(); };
    if (!h.trace_note)
        h.trace_note = [](std::string_view text) { diag::pointer_trace_note(text); };
    if (!h.run_cube_job)
        h.run_cube_job = [](std::function<void()> body) {
            // Nothing joins this thread, so the body has to own whatever it uses.
            std::thread([body = std::move(body)] {
                platform::set_thread_name("cube-cache");
                body();
            }).detach();
        };
    if (!h.post)
        h.post = [](std::function<void()> fn) { exports::post_to_ui(std::move(fn)); };
}

} // namespace

// The window is the QObject parent and deletes this object with itself. Defaults are filled before
// the drift origin is read, since that reading goes through the clock hook.
Presenting::Presenting(const ui::AppWindow& window, std::shared_ptr<editor::Editor> ed, PresentingHooks hooks)
    : QObject(&window.window()), window_(&window.window()), ed_(std::move(ed)), hooks_(std::move(hooks))
{
    setObjectName(object_name);
    fill_defaults(hooks_, ed_);
    drift_origin_ = hooks_.now();
}

Presenting::~Presenting() = default;

std::optional<results::UiTarget> Presenting::target() const { return results::ui_target(window_); }

// ---- the switch ------------------------------------------------------------------

void Presenting::handle_toggle_presentation(bool on)
{
    const auto ui = target();
    if (!ui)
        return;
    auto& bridge = *ui->bridge;
    auto& state = shell::editor_state();
    // The three durations in the trace all count from this instant, so they are cumulative: fs 12,
    // sel 20 means 8 ms between the two points.
    const Instant start = hooks_.now();
    if (hooks_.pres_diag)
        state.pres_diag_instant = start;
    hooks_.arm_trace();

    QQuickWindow& w = *ui->window;
    if (on) {
        // The earlier state is noted only when the window is not yet full screen. A second "on"
        // would otherwise replace it with the state of the slideshow itself.
        if (!(w.windowStates() & Qt::WindowFullScreen))
            restore_maximized_ = (w.windowStates() & Qt::WindowMaximized) != 0;
        w.showFullScreen();
    } else if (restore_maximized_) {
        w.showMaximized();
    } else {
        w.showNormal();
    }
    const double fs = ms_between(start, hooks_.now());

    // A text still being typed was written into its mark when `presenting`
    // changed, just before this handler ran.
    if (on) {
        // Selection and style panel are reset on the way in only; leaving does not bring them back
        // here.
        bridge.set_selected_mark(-1);
        bridge.set_style_panel_open(false);
        bridge.set_selected_page(-1);
    }
    // On: the next slide's pictures are asked for and drawn in the backdrop;
    // off: the backdrop lets them go.
    editor::prefetch_next_slide_renders(*ui, *ed_, static_cast<std::size_t>(std::max(ui->nav->current_slide(), 0)));
    if (on) {
        // The next slide is now on the canvas: its placeholders let go while
        // it was off screen come back before its renders do.
        if (ed_->results)
            results::fill_shown_placeholders(*ui, *ed_->results);
    }
    const double sel = ms_between(start, hooks_.now());

    editor::refresh_page_renders_for_width(*ui, *ed_);

    if (on) {
        // With one screen the slideshow runs in this window alone.
        if (hooks_.screen_count() >= 2 && state.open_presenter)
            state.open_presenter(true);
    } else if (state.close_presenter) {
        // Closing does not ask for the screen count, so a presenter view opened with two screens
        // is closed even if one has been unplugged since.
        state.close_presenter();
    }
    const Instant end = hooks_.now();
    const double pres = ms_between(start, end);
    const auto t = std::chrono::duration_cast<std::chrono::milliseconds>(end - hooks_.startup).count();
    hooks_.trace_note(fmt::format("present t={}ms on={} fs {:.1f} sel {:.1f} pres {:.1f}", t, on, fs, sel, pres));

    if (!on) {
        // The window takes a while to settle into its earlier size: measure again twice.
        for (const auto delay : {std::chrono::milliseconds(350), std::chrono::milliseconds(800)}) {
            // The object may be deleted before the delay is over, by the window closing or by a
            // new installation, so the callback holds a weak pointer.
            hooks_.single_shot(delay, [self = QPointer<Presenting>(this)] {
                if (self)
                    self->refresh_zoom_and_renders();
            });
        }
    }
}

// Measures the canvas at the time of the call, so each delayed call works from the size the window
// has reached by then.
void Presenting::refresh_zoom_and_renders()
{
    const auto ui = target();
    if (!ui)
        return;
    // Without a canvas hook the width counts as 0.
    const double canvas = ed_->canvas_size ? ed_->canvas_size(*ui).first : 0.0;
    ui->bridge->set_zoom_percent(render::zoom_percent(static_cast<float>(canvas), ui->bridge->output_width()));
    editor::refresh_page_renders_for_width(*ui, *ed_);
}

// ---- timers ---------------------------------------------------------------------------

void Presenting::transition_tick()
{
    const auto ui = target();
    if (!ui)
        return;
    auto& bridge = *ui->bridge;
    const auto& state = shell::editor_state();
    TickInputs in;
    in.presenting = bridge.presenting();
    // A default stamp means no slide was selected yet. The span then stays empty instead of
    // becoming the whole time since the clock's epoch.
    if (state.slide_shown_at != Instant{})
        in.since_selection = hooks_.now() - state.slide_shown_at;
    in.clock = bridge.slide_anim_clock();
    in.change_time = bridge.slide_change_time();
    in.cube = bridge.transition() == QLatin1String("cube");
    in.snapshot_taken = bridge.cube_snapshot_taken();
    const TickStep step = transition_step(in);
    // The clock and the flag are written before any of the returns below, so the slide change runs
    // on even when no cube can be drawn.
    if (step.clock)
        bridge.set_slide_anim_clock(*step.clock);
    if (step.snapshot_taken)
        bridge.set_cube_snapshot_taken(*step.snapshot_taken);
    if (!step.draw_cube)
        return;
    // An output of 1920 x 1080 gives 315 rows, one of 4:3 gives 420. Cached pictures must have
    // exactly this height.
    const std::uint32_t height = cube_frame_height(bridge.output_width(), bridge.output_height());
    if (height > cube_max_height)
        return;
    // A negative index is raised to 0 before the cast, which would otherwise turn it into a huge
    // slide number. Both pointers lead into the cache and stay good here because nothing below
    // changes it.
    const CubeEntry* from = usable_entry(static_cast<std::size_t>(std::max(ui->nav->previous_slide(), 0)), height);
    const CubeEntry* to = usable_entry(static_cast<std::size_t>(std::max(ui->nav->current_slide(), 0)), height);
    if (!from || !to)
        return;  // not composed yet: this tick shows no cube
    // The buffer is allocated again only when the size changes; at 560 x 315 it takes 705,600
    // bytes. Filling with 255 starts every pixel opaque.
    if (frame_.width != cube_width || frame_.height != height) {
        frame_.width = cube_width;
        frame_.height = height;
        frame_.pixels.assign(static_cast<std::size_t>(cube_width) * height * 4, 255);
    }
    exporter::cube_transition_frame(from->image, to->image, cube_width, height, step.t, ui->nav->slide_direction(),
                                    frame_);
    const QImage picture = cube_picture(frame_);
    if (picture.isNull())
        return;
    bridge.set_cube_snapshot(picture);
    // Set after the picture, so the flag does not announce one that is not there yet.
    bridge.set_cube_snapshot_taken(true);
}

QImage cube_picture(const exporter::SlideBitmap& frame)
{
    // Every pixel's alpha is 255 (the frame is drawn so): the item that shows
    // it then need not read its pixels to know.
    QImage picture(static_cast<int>(frame.width), static_cast<int>(frame.height), QImage::Format_RGBX8888);
    // Checks the buffer's length before the copy, which would otherwise read past its end. The
    // product is formed in size_t so that it does not wrap at 32 bits.
    if (picture.isNull() || frame.pixels.size() < std::size_t{frame.width} * frame.height * 4)
        return {};
    // The picture gets its own copy of the pixels, so the next tick can draw into the frame while
    // this one is still shown. Going through scanLine leaves the row stride to QImage.
    for (std::uint32_t y = 0; y < frame.height; ++y)
        std::memcpy(picture.scanLine(static_cast<int>(y)), frame.at(0, y), std::size_t{frame.width} * 4);
    return picture;
}

void Presenting::drift_tick()
{
    const auto ui = target();
    if (!ui)
        return;
    auto& bridge = *ui->bridge;
    // Time counts from construction, not from the start of the slideshow, so the drift is entered
    // at whatever phase it has reached. At 7 s the pan is 2; at 14 s the zoom is 1.07 and the pan
    // is back at 0.
    const double seconds = std::chrono::duration<double>(hooks_.now() - drift_origin_).count();
    if (const auto pose = drift_step(bridge.presenting(), bridge.ken_burns(), seconds, bridge.ken_burns_zoom())) {
        bridge.set_ken_burns_zoom(pose->zoom);
        bridge.set_ken_burns_pan(pose->pan);
    }
}

void Presenting::cursor_tick()
{
    const auto ui = target();
    if (!ui)
        return;
    auto& bridge = *ui->bridge;
    const bool presenting = bridge.presenting();
    // The pointer is read only while presenting; otherwise the step gets an empty position, the
    // same as when it cannot be read.
    const auto step = cursor_step(cursor_, presenting, presenting ? hooks_.pointer_pos() : std::nullopt,
                                  hooks_.now(), bridge.cursor_visible());
    cursor_ = step.state;
    if (step.set_visible)
        bridge.set_cursor_visible(*step.set_visible);
}

// ---- cube pictures ------------------------------------------------------------------

const CubeEntry* Presenting::cube_entry(std::size_t slide) const
{
    const auto it = cube_cache_.find(slide);
    return it == cube_cache_.end() ? nullptr : &it->second;
}

const CubeEntry* Presenting::usable_entry(std::size_t slide, std::uint32_t height) const
{
    const CubeEntry* e = cube_entry(slide);
    // A picture of another revision, document or PDF, or of another output size, is a miss.
    if (!e || !live(*e) || e->image.width != cube_width || e->image.height != height)
        return nullptr;
    return e;
}

bool Presenting::live(const CubeEntry& e) const
{
    // A source removed moves the pages under the slides and starts the history
    // again in the same document: only the PDF's name tells its pictures apart.
    const auto& state = shell::editor_state();
    // With no PDF open no entry is live.
    return e.revision == state.history.revision && e.document_generation == state.document_generation &&
           state.pdf_path && e.pdf == state.pdf_path->string();
}

// Answers from the cache or starts one job. Only the latest request counts: if job 5 is for slide
// 3 and job 6 for slide 4, job 5 is given up or its picture dropped.
void Presenting::start_cube_cache(std::size_t slide)
{
    const auto ui = target();
    if (!ui)
        return;
    const auto& state = shell::editor_state();
    if (!state.pdf_path)
        return;
    const std::uint32_t height = cube_frame_height(ui->bridge->output_width(), ui->bridge->output_height());
    // A hit only renews the use stamp. The generation stays, so a job under way for another slide
    // can still deliver.
    if (usable_entry(slide, height)) {
        cube_cache_[slide].used = ++cube_use_stamp_;
        return;
    }
    if (height > cube_max_height)
        return;
    const std::uint64_t generation = ++cube_generation_;
    shared_->newest.store(generation);
    ++jobs_started_;
    // Taken now, not on arrival: if the document is edited meanwhile, the picture arrives with the
    // old revision and does not count as live.
    const std::uint64_t revision = state.history.revision;
    const std::uint64_t document = state.document_generation;
    // The picture is keyed on the document's name and drawn from the file the window opened.
    auto source = shell::source_pdf_to_read();
    // The job gets copies of all it needs, with the slides cloned, so editing can go on while it
    // composes. What the source holds moves in too and lives as long as the job.
    auto run = [shared = shared_, post = hooks_.post, self = QPointer<Presenting>(this),
                path = state.pdf_path->string(), read = source->path.string(), hold = std::move(source->held),
                slides = core::clone_slides(state.project), slide, height, generation, revision,
                document]() mutable {
        // The destructor counts the job on every way out, the early return included. The count
        // rises after the result is posted, not after it is stored.
        struct Finished {
            Shared& shared;
            ~Finished() { shared.finished.fetch_add(1); }
        } finished{*shared};
        std::optional<exporter::SlideBitmap> image;
        if (auto fonts = exporter::load_export_fonts()) {
            // The fonts are loaded before the lock is taken. It is then held until the document is
            // closed, so opening, composing and closing happen as one turn on the engine.
            std::lock_guard engine(pdf::pdf_engine_lock());
            // A newer job was started while this one waited for the engine:
            // its picture would be dropped on arrival, so compose nothing.
            if (shared->newest.load() != generation)
                return;
            shared->compositions.fetch_add(1);
            if (auto doc = exporter::open_source_document(read)) {
                exporter::ComposeContext ctx{read, &*fonts, cube_width, height, {}, true};
                if (auto bmp = exporter::compose_slide_bitmap(*doc, slides, slide, ctx))
                    image = std::move(*bmp);
                doc->close();
            }
        }
        // A failed composition is posted too, with an empty image that apply_cube_cache discards.
        // The weak pointer is tested on the UI thread, where the object lives.
        post([self, slide, generation, revision, document, path = std::move(path), image = std::move(image)]() mutable {
            if (self)
                self->apply_cube_cache(slide, generation, revision, document, std::move(path), std::move(image));
        });
    };
    hooks_.run_cube_job(std::move(run));
}

void Presenting::apply_cube_cache(std::size_t slide, std::uint64_t generation, std::uint64_t revision,
                                  std::uint64_t document_generation, std::string pdf,
                                  std::optional<exporter::SlideBitmap> image)
{
    // Catches a job that was already composing when a newer request or a clear raised the
    // generation.
    if (generation != cube_generation_ || !image)
        return;
    // The new entry takes the highest stamp, so it is the last to go among the live ones.
    cube_cache_[slide] = CubeEntry{revision, document_generation, std::move(pdf), std::move(*image), ++cube_use_stamp_};
    std::vector<CubeKept> kept;
    kept.reserve(cube_cache_.size());
    // Liveness is worked out afresh for every entry, so each store also sweeps out pictures of
    // earlier revisions. With nine live entries and eight kept, the one with the lowest stamp
    // goes.
    for (const auto& [k, e] : cube_cache_)
        kept.push_back({k, e.used, live(e)});
    for (const std::size_t k : cube_evictions(std::move(kept)))
        cube_cache_.erase(k);
}

// Raising the generation here stops jobs at both points: those waiting for the engine return
// without composing, and those already composing are refused on arrival.
void Presenting::clear_cube_cache()
{
    cube_cache_.clear();
    // Jobs still running were made for slides that moved: drop what they bring.
    shared_->newest.store(++cube_generation_);
}

// ---- installation -----------------------------------------------------------------------

Presenting* install_presenting(const ui::AppWindow& window, std::shared_ptr<editor::Editor> ed, PresentingHooks hooks)
{
    // The earlier instance goes first, taking its timers with it as children; deleting null does
    // nothing when there is none.
    delete window.window().findChild<Presenting*>(object_name, Qt::FindDirectChildrenOnly);
    // Read before the hooks are moved into the new object.
    const bool timers = hooks.start_timers;
    auto* p = new Presenting(window, ed, std::move(hooks));
    // The window and the editor keep the handlers below and may call them after this object is
    // gone, so they hold it weakly.
    QPointer<Presenting> weak(p);
    window.on_toggle_presentation([weak](bool on) {
        if (weak)
            weak->handle_toggle_presentation(on);
    });
    ed->start_cube_cache = [weak](std::size_t slide) {
        if (weak)
            weak->start_cube_cache(slide);
    };
    ed->clear_cube_cache = [weak] {
        if (weak)
            weak->clear_cube_cache();
    };
    if (timers) {
        const auto every = [p](std::chrono::milliseconds period, void (Presenting::*body)()) {
            // As children of the object, the timers stop and go with it, so the plain pointer is
            // enough.
            auto* t = new QTimer(p);
            t->setInterval(period);
            QObject::connect(t, &QTimer::timeout, p, body);
            t->start();
        };
        every(tick_period, &Presenting::transition_tick);
        every(drift_period, &Presenting::drift_tick);
        every(cursor_period, &Presenting::cursor_tick);
    }
    // The pointer is good only until the window goes or presenting is installed again.
    return p;
}

} // namespace qm::presenting
