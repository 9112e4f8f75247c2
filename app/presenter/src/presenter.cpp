#include "qm/presenter/presenter.hpp"

#include "qm/presenter/render_worker.hpp"
#include "qm/renderer/resize_settle.hpp"
#include "qm/renderer/resize_settle_controller.hpp"
#include "qm/renderer/repaint_watch.hpp"
#include "qm/renderer/surface_probes.hpp"

#include "qm/core/model.hpp"
#include "qm/diag/driver.hpp"
#include "qm/export/compositor.hpp"
#include "qm/export/text_fonts.hpp"
#include "qm/pdf/engine.hpp"
#include "qm/platform/config.hpp"
#include "qm/results/pixels.hpp"
#include "qm/results/state.hpp"
#include "qm/shell/editor_state.hpp"
#include "qm/shell/switches.hpp"
#include "qm/ui/app_bridge.hpp"
#include "qm/ui/app_window.hpp"
#include "qm/ui/slide_nav.hpp"
#include "qm/ui/theme.hpp"
#include "qm/ui/ui_globals.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QThread>
#include <QTime>
#include <QTimer>

#include <fmt/format.h>

#include <cstdio>
#include <algorithm>
#include <cstring>

namespace qm::presenter {

namespace {

const QString object_name = QStringLiteral("qm_presenter");

// The presenter of the program's main window, for the language switch.
QPointer<Presenter> installed;

QString q(const std::string& s) { return QString::fromStdString(s); }

// Runs what the render thread posts on the UI thread ahead of the other posted
// events: the pictures reach the window before work queued behind them.
class UiRunner : public QObject {
public:
    struct Run : QEvent {
        explicit Run(std::function<void()> f) : QEvent(run_type()), fn(std::move(f)) {}
        std::function<void()> fn;
    };
    static QEvent::Type run_type()
    {
        static const auto t = static_cast<QEvent::Type>(QEvent::registerEventType());
        return t;
    }
    // One for the application's life, made on the UI thread.
    static QPointer<UiRunner> instance()
    {
        static QPointer<UiRunner> runner;
        if (!runner && QCoreApplication::instance()) {
            runner = new UiRunner();
            runner->setParent(QCoreApplication::instance());
        }
        return runner;
    }
    bool event(QEvent* e) override
    {
        if (e->type() != run_type())
            return QObject::event(e);
        static_cast<Run*>(e)->fn();
        return true;
    }
};

void fill_defaults(PresenterHooks& h)
{
    if (!h.now)
        h.now = [] { return std::chrono::steady_clock::now(); };
    if (!h.local_time)
        h.local_time = [] {
            const QTime t = QTime::currentTime();
            return std::pair<int, int>{t.hour(), t.minute()};
        };
    if (!h.screens)
        h.screens = [] {
            std::vector<Rect> out;
            for (const QScreen* s : QGuiApplication::screens()) {
                const QRect g = s->geometry();
                out.push_back({g.x(), g.y(), g.width(), g.height()});
            }
            return out;
        };
    if (!h.run_render) {
        // One thread for the presenter's life, fed the newest request: its
        // fonts and allocator stay warm, and a request superseded before it
        // started is never composed.
        auto worker = std::make_shared<NewestJobWorker>("presenter-render");
        h.run_render = [worker](std::function<void()> body) { worker->submit(std::move(body)); };
    }
    if (!h.post)
        h.post = [runner = UiRunner::instance()](std::function<void()> fn) {
            if (runner)
                QCoreApplication::postEvent(runner, new UiRunner::Run(std::move(fn)), Qt::HighEventPriority);
        };
    if (!h.single_shot)
        h.single_shot = [](std::chrono::milliseconds delay, std::function<void()> fn) {
            if (QCoreApplication* app = QCoreApplication::instance())
                QTimer::singleShot(delay, app, std::move(fn));
        };
    if (!h.log)
        h.log = [](const std::string& line) {
            const std::string out = line + "\n";
            std::fwrite(out.data(), 1, out.size(), stderr);
        };
    if (!h.load_fonts)
        h.load_fonts = [] { return exporter::load_export_fonts(); };
    if (h.markup.isEmpty())
        h.markup = PresenterView::default_markup();
}

// The image takes the bitmap's pixels over (rows of width × 4 bytes, as QImage
// wants them aligned): no copy of 2 MB per frame on the render thread. A slide
// is composed on white, so its pixels are opaque: said by the format (the same
// bytes), the window takes the picture without converting and scanning it on
// the UI thread.
QImage to_image(exporter::SlideBitmap&& b)
{
    return results::image_from_pixels(std::move(b.pixels), b.width, b.height);
}

int theme_mode_of(QQuickWindow* window)
{
    QQmlEngine* engine = window ? qmlEngine(window) : nullptr;
    const ui::UiGlobals* g = engine ? ui::UiGlobals::find(*engine) : nullptr;
    return g ? g->theme().mode() : 0;
}

// Counts a job as ended once: when its body returns, or when the body is
// dropped for a newer one without running (with the last copy of the body).
struct JobTicket {
    std::shared_ptr<RenderShared> shared;
    bool counted = false;
    void count(bool ran)
    {
        if (counted)
            return;
        counted = true;
        {
            std::lock_guard lock(shared->mutex);
            if (!ran)
                shared->superseded.fetch_add(1);
            shared->finished.fetch_add(1);
        }
        shared->done.notify_all();
    }
    ~JobTicket() { count(false); }
};

struct JobEnd {
    JobTicket& ticket;
    ~JobEnd() { ticket.count(true); }
};

} // namespace

// What a render job brings back to the UI thread.
struct Presenter::Frames {
    std::uint64_t generation = 0;
    std::uint64_t document_generation = 0;
    int current = 0;
    std::size_t notes_count = 0;
    QPointer<QQuickWindow> window;
    std::optional<std::string> error;
    std::vector<QImage> images;
};

Presenter::Presenter(const ui::AppWindow& main, PresenterHooks hooks)
    : QObject(&main.window()), main_(&main.window()), hooks_(std::move(hooks))
{
    setObjectName(object_name);
    fill_defaults(hooks_);
}

Presenter::~Presenter()
{
    // Jobs still waiting for the engine compose nothing now; the window goes
    // before the program's state does, and no job outlives the presenter.
    shared_->newest.fetch_add(1);
    close();
    wait_for_render_jobs(std::chrono::seconds(10));
}

QQuickWindow* Presenter::window() const { return view_ ? &view_->window() : nullptr; }

void Presenter::open(bool presenting)
{
    if (view_)
        return;
    clock_start_ = hooks_.now();
    const auto ui = results::ui_target(main_);
    if (!ui)
        return;
    auto made = PresenterView::create(theme_mode_of(main_), hooks_.markup);
    if (!made) {
        hooks_.log(fmt::format("[M7] tao PresenterWindow that bai: {}", made.error()));
        return;
    }
    view_ = std::move(*made);
    QQuickWindow* w = &view_->window();
    // Its first frame says what it draws with; a back end that fails on it closes it, not the program.
    {
        QPointer<Presenter> self(this);
        renderer::watch_window_back_end(*w, {std::chrono::steady_clock::now(), hooks_.log,
                                             [self](const std::string&) {
                                                 if (self)
                                                     self->schedule_close();
                                             },
                                             "presenter"});
    }
    renderer::watch_repaint_share(
        *w, renderer::read_dirty_region_debug_mode(platform::config().get(renderer::partial_rendering_variable)));
    // Its border drags settle as the main window's do, with a machine and a line of its own.
    if (auto* settle = w->findChild<renderer::ResizeSettleController*>(QStringLiteral("resize_settle")))
        settle->configure(renderer::resize_settle_period(platform::config().get("QM_RESIZE_MS")));
    QObject::connect(w, SIGNAL(request_close()), this, SLOT(on_request_close()));
    QObject::connect(w, SIGNAL(restart_clock()), this, SLOT(on_restart_clock()));
    QObject::connect(w, SIGNAL(go_next()), this, SLOT(on_go_next()));
    QObject::connect(w, SIGNAL(go_previous()), this, SLOT(on_go_previous()));
    QObject::connect(w, SIGNAL(go_first()), this, SLOT(on_go_first()));
    QObject::connect(w, SIGNAL(go_last()), this, SLOT(on_go_last()));

    const QRect g = main_->geometry();
    const ScreenChoice choice = choose_screen(hooks_.screens(), Rect{g.x(), g.y(), g.width(), g.height()}, presenting);
    if (choice.second) {
        if (choice.target) {
            const QRect target(choice.target->x, choice.target->y, choice.target->width, choice.target->height);
            for (QScreen* s : QGuiApplication::screens())
                if (s->geometry() == target)
                    w->setScreen(s);
            // Ignored where the windowing system places windows itself (Wayland).
            w->setPosition(target.x() + target_inset, target.y() + target_inset);
        }
        w->show();
        w->showFullScreen();
    } else {
        w->show();
    }
    // Its own close (title bar, system command): the window hides at once and
    // goes from the event loop.
    w->installEventFilter(this);

    delete clock_timer_;
    clock_timer_ = nullptr;
    if (hooks_.start_timer) {
        clock_timer_ = new QTimer(this);
        clock_timer_->setInterval(clock_period_ms);
        QObject::connect(clock_timer_, &QTimer::timeout, this, &Presenter::clock_tick);
        clock_timer_->start();
    }
    last_seen_ = seen_now();
    // Before the refresh, which may be applied at once (its pictures known).
    hooks_.log(open_line(choice));
    render_setup();
}

void Presenter::close()
{
    delete clock_timer_;
    clock_timer_ = nullptr;
    if (!view_)
        return;
    auto view = std::move(view_);
    view->window().hide();
}

bool Presenter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Close && view_ && watched == &view_->window())
        schedule_close();
    return QObject::eventFilter(watched, event);
}

void Presenter::toggle()
{
    if (view_) {
        close();
        return;
    }
    const auto ui = results::ui_target(main_);
    if (ui)
        open(ui->bridge->presenting());
}

void Presenter::schedule_close()
{
    // Never from inside the window's own handler: the window goes once it has returned.
    if (QCoreApplication::instance())
        QTimer::singleShot(0, this, [this] { close(); });
}

void Presenter::clock_tick()
{
    if (!view_ || !main_ || QThread::currentThread() != main_->thread())
        return;
    const auto ui = results::ui_target(main_);
    if (!ui)
        return;
    std::int64_t s = 0;
    if (clock_start_)
        s = std::chrono::duration_cast<std::chrono::seconds>(hooks_.now() - *clock_start_).count();
    view_->set_elapsed_text(q(elapsed_text(s)));
    const auto [hour, minute] = hooks_.local_time();
    view_->set_clock_text(q(clock_text(hour, minute)));
    const Seen seen = seen_now();
    if (seen != last_seen_) {
        last_seen_ = seen;
        render_setup();
    }
}

Presenter::Seen Presenter::seen_now() const
{
    const auto ui = results::ui_target(main_);
    const auto& state = shell::editor_state();
    return {ui ? ui->nav->current_slide() : -1, state.history.revision, state.document_generation,
            state.pdf_path ? state.pdf_path->string() : std::string()};
}

void Presenter::restart_clock() { clock_start_ = hooks_.now(); }

void Presenter::navigate(KeyAction action)
{
    if (!main_ || QThread::currentThread() != main_->thread())
        return;
    const auto ui = results::ui_target(main_);
    if (!ui)
        return;
    if (const auto step = navigation(action, ui->nav->current_slide(), ui->bridge->slide_count()))
        ui->nav->slide_nav_go_to(step->index, step->direction);
}

QImage RenderShared::find_frame(const std::string& path, std::uint64_t document_generation, std::uint32_t height,
                                const core::Slide& slide)
{
    std::lock_guard lock(frames_mutex);
    for (auto it = frames.begin(); it != frames.end(); ++it)
        if (it->document_generation == document_generation && it->height == height && it->path == path &&
            core::slide_equal(it->slide, slide)) {
            // The newest use first: what is shown stays longest.
            std::rotate(frames.begin(), it, it + 1);
            return frames.front().image;
        }
    return {};
}

void RenderShared::keep_frame(ComposedFrame frame)
{
    std::lock_guard lock(frames_mutex);
    std::erase_if(frames, [&](const ComposedFrame& f) {
        return f.document_generation == frame.document_generation && f.height == frame.height &&
               f.path == frame.path && core::slide_equal(f.slide, frame.slide);
    });
    frames.insert(frames.begin(), std::move(frame));
    if (frames.size() > kept_frames)
        frames.resize(kept_frames);
}

void Presenter::render_setup()
{
    const auto ui = results::ui_target(main_);
    if (!ui)
        return;
    const int current = ui->nav->current_slide();
    const int count = ui->bridge->slide_count();
    auto& state = shell::editor_state();
    const auto& slides_now = state.project.slides;
    const core::Slide* slide =
        current >= 0 && static_cast<std::size_t>(current) < slides_now.size() ? &slides_now[current] : nullptr;
    const Notes notes = slide_notes(slide);
    const int out_w = ui->bridge->output_width();
    const int out_h = ui->bridge->output_height();
    const std::uint64_t generation = shared_->newest.fetch_add(1) + 1;
    if (!view_)
        return;
    view_->set_counter_text(q(counter_text(current, count)));
    view_->set_has_next(static_cast<long long>(current) + 1 < count);
    view_->set_notes_text(q(notes.text));

    // Without a PDF (its last source removed) the slides are composed as the
    // canvas shows them, pages left out: the window never keeps the pictures
    // of a document that went.
    const std::string path = state.pdf_path ? state.pdf_path->string() : std::string();
    // Pictures are keyed on the name and drawn from the file the window opened.
    auto source = shell::source_pdf_to_read();
    const std::string read = source ? source->path.string() : std::string();
    std::shared_ptr<const platform::HeldFile> hold = source ? std::move(source->held) : nullptr;
    const std::uint32_t height = render_height(out_w, out_h);
    std::vector<std::size_t> indices;
    for (const std::size_t index : frame_indices(current, count))
        if (index < slides_now.size())
            indices.push_back(index);
    // The pictures already composed of these very slides, and the slide after
    // the next one when a step forward would need it.
    std::vector<QImage> known(indices.size());
    std::optional<std::size_t> ahead;
    if (hooks_.reuse_frames) {
        for (std::size_t i = 0; i < indices.size(); ++i)
            known[i] = shared_->find_frame(path, state.document_generation, height, slides_now[indices[i]]);
        const std::size_t after_next = static_cast<std::size_t>(std::max(current, 0)) + 2;
        if (current >= 0 && after_next < slides_now.size() && static_cast<long long>(after_next) < count &&
            shared_->find_frame(path, state.document_generation, height, slides_now[after_next]).isNull())
            ahead = after_next;
    }
    const bool all_known = std::ranges::none_of(known, [](const QImage& i) { return i.isNull(); });

    Frames base;
    base.generation = generation;
    base.document_generation = state.document_generation;
    base.current = current;
    base.notes_count = notes.count;
    base.window = &view_->window();
    if (hooks_.reuse_frames && all_known) {
        // Nothing to compose for the window: its pictures now, on this thread.
        shared_->reused.fetch_add(known.size());
        shared_->at_once.fetch_add(1);
        Frames now = base;
        now.images = known;
        apply_frames(std::move(now));
        if (!ahead)
            return;
    } else {
        for (const QImage& image : known)
            if (!image.isNull())
                shared_->reused.fetch_add(1);
    }
    shared_->started.fetch_add(1);
    auto body = [shared = shared_, ticket = std::make_shared<JobTicket>(shared_), self = QPointer<Presenter>(this),
                 post = hooks_.post, log = hooks_.log, load_fonts = hooks_.load_fonts, path, read, hold,
                 slides = core::clone_slides(state.project), indices, known = std::move(known), ahead,
                 applied = hooks_.reuse_frames && all_known, height, reuse = hooks_.reuse_frames,
                 frames = std::move(base)]() mutable {
        JobEnd end{*ticket};
        const std::uint64_t generation = frames.generation, document_generation = frames.document_generation;
        // The fonts stay loaded from job to job; a failure is tried again by the next one.
        std::unique_lock fonts_held(shared->fonts_mutex);
        if (!shared->fonts) {
            auto fonts = load_fonts();
            if (!fonts) {
                log(fmt::format("[M7] load_fonts: {}", fonts.error()));
                return;
            }
            shared->fonts.emplace(std::move(*fonts));
        }
        {
            std::lock_guard engine(pdf::pdf_engine_lock());
            // A newer request came while this one waited for the engine: its
            // pictures would be dropped on arrival, so compose nothing.
            if (shared->newest.load() != generation) {
                shared->stale.fetch_add(1);
                return;
            }
            shared->compositions.fetch_add(1);
            // As compose_slides does, with the check inside its lock.
            auto doc = read.empty() ? std::expected<exporter::SourceDocument, std::string>(exporter::SourceDocument{})
                                    : exporter::open_source_document(read);
            if (!doc) {
                frames.error = hold ? hold->named_for_user(doc.error()) : doc.error();
            } else {
                exporter::ComposeContext ctx{read, &*shared->fonts, frame_width, height, {}, true};
                const auto compose = [&](std::size_t index) -> std::expected<QImage, std::string> {
                    auto bmp = exporter::compose_slide_bitmap(*doc, slides, index, ctx);
                    if (!bmp)
                        return std::unexpected(bmp.error());
                    QImage image = to_image(std::move(*bmp));
                    if (reuse)
                        shared->keep_frame({path, document_generation, height, slides[index], image});
                    return image;
                };
                for (std::size_t i = 0; i < indices.size() && !applied; ++i) {
                    if (!known[i].isNull()) {
                        frames.images.push_back(known[i]);
                        continue;
                    }
                    auto image = compose(indices[i]);
                    if (!image) {
                        frames.error = hold ? hold->named_for_user(image.error()) : image.error();
                        frames.images.clear();
                        break;
                    }
                    frames.images.push_back(std::move(*image));
                }
                if (!applied)
                    post([self, frames = std::move(frames)]() mutable {
                        if (self)
                            self->apply_frames(std::move(frames));
                    });
                // The slide a step forward will need, unless a newer request waits.
                if (ahead && shared->newest.load() == generation && compose(*ahead))
                    shared->ahead.fetch_add(1);
                doc->close();
                return;
            }
        }
        fonts_held.unlock();
        if (!applied)
            post([self, frames = std::move(frames)]() mutable {
                if (self)
                    self->apply_frames(std::move(frames));
            });
    };
    hooks_.run_render(std::move(body));
}

void Presenter::apply_frames(Frames f)
{
    // Only the newest request's pictures, for the document they were made of,
    // into the window they were made for.
    if (f.generation != shared_->newest.load())
        return;
    if (f.document_generation != shell::editor_state().document_generation)
        return;
    if (!view_ || !f.window || f.window.data() != &view_->window())
        return;
    if (f.error) {
        hooks_.log(fmt::format("[M7] compose_slides: {}", *f.error));
    } else {
        const auto start = std::chrono::steady_clock::now();
        if (!f.images.empty())
            view_->set_current_image(f.images.front());
        const auto to_current = std::chrono::steady_clock::now();
        view_->set_next_image(f.images.size() > 1 ? f.images[1] : QImage());
        const auto end = std::chrono::steady_clock::now();
        using ms = std::chrono::duration<double, std::milli>;
        if (std::chrono::duration_cast<std::chrono::milliseconds>(end - start).count() >= slow_apply_ms)
            hooks_.log(slow_apply_line(ms(to_current - start).count(), ms(end - start).count()));
    }
    hooks_.log(fmt::format("[M7] presenter refresh cur={} notes_len={}", f.current, f.notes_count));
}

void Presenter::retranslate()
{
    if (view_)
        view_->engine().retranslate();
}

bool Presenter::wait_for_render_jobs(std::chrono::milliseconds bound) const
{
    std::unique_lock lock(shared_->mutex);
    return shared_->done.wait_for(lock, bound,
                                  [s = shared_.get()] { return s->finished.load() == s->started.load(); });
}

void Presenter::on_request_close() { schedule_close(); }
void Presenter::on_restart_clock() { restart_clock(); }
void Presenter::on_go_next() { navigate(KeyAction::next); }
void Presenter::on_go_previous() { navigate(KeyAction::previous); }
void Presenter::on_go_first() { navigate(KeyAction::first); }
void Presenter::on_go_last() { navigate(KeyAction::last); }

Presenter* install_presenter_hooks(const ui::AppWindow& main, PresenterHooks hooks)
{
    delete presenter_of(main);
    auto* p = new Presenter(main, std::move(hooks));
    installed = p;
    QPointer<Presenter> weak(p);
    auto& state = shell::editor_state();
    state.open_presenter = [weak](bool presenting) {
        if (weak)
            weak->open(presenting);
    };
    state.close_presenter = [weak] {
        if (weak)
            weak->close();
    };
    main.on_open_presenter([weak] {
        if (weak)
            weak->toggle();
    });
    diag::set_presenter_probe([weak]() -> QQuickWindow* { return weak ? weak->window() : nullptr; });
    if (shell::read_shell_switches(platform::config()).test_presenter) {
        p->hooks().single_shot(std::chrono::milliseconds(1500), [weak] {
            if (weak)
                weak->open(false);
        });
    }
    return p;
}

Presenter* presenter_of(const ui::AppWindow& main)
{
    return main.window().findChild<Presenter*>(object_name, Qt::FindDirectChildrenOnly);
}

void retranslate_presenter()
{
    if (installed)
        installed->retranslate();
}

} // namespace qm::presenter
