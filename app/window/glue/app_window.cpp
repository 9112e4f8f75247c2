#include "qm/ui/app_window.hpp"

#include "qm/ui/app_bridge.hpp"
#include "qm/ui/frame_drag_state.hpp"
#include "qm/ui/page_drag_state.hpp"
#include "qm/ui/slide_nav.hpp"
#include "qm/ui/start_size.hpp"
#include "qm/ui/start_theme.hpp"
#include "qm/ui/theme.hpp"
#include "qm/ui/ui_globals.hpp"
#include "start_up.hpp"
#include "ui_tools.hpp"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlIncubationController>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <string_view>
#include <vector>

namespace qm::ui {

namespace {
const char* const root_url = "qrc:/qt/qml/Quillmere/Window/AppWindow.qml";
// The components the root's slots load by name when a window starts, in the
// order they are made; a name missing here is only compiled later.
const char* const start_components[] = {"PresentationSettingsPanel", "EditorWorkspace", "ToolColumn",
                                        "UndoButton", "ClearMarksButton", "MarksEmptyHintHost",
                                        "MarksList", "TopRegion"};
// The workspace's slots that a dark start shows at once, read right after
// the workspace's own markup.
const char* const dark_start_components[] = {"SlideShadow", "WorkspaceBox"};
// The workspace's parts loaded by name when first wanted (a page placed, a
// tool picked, presenting): read on the type loader's thread once the first
// frame is out, so that their first showing does not read them on this one.
const char* const later_components[] = {"LinePairHost",  "CanvasDrawSurface", "CanvasPicture", "FrameSizeBadge",
                                        "SlideShadow",   "WorkspaceBox",      "CanvasBackdrop", "DeskAdvanceArea",
                                        "DeskWakeArea", "CanvasBox",         "CanvasTouchB",  "CanvasTouchC"};
constexpr int later_components_delay = 1000;  // ms after the first frame
}

struct AppWindow::Impl {
    std::unique_ptr<QQmlEngine> engine;
    UiGlobals* globals = nullptr;
    QQuickWindow* window = nullptr;
    QElapsedTimer clock;

    ~Impl()
    {
        delete window; // before the engine whose context it uses
        engine.reset();
    }
};

namespace {
int start_mode = 0;
QSize start_size = preferred_window_size;
} // namespace

void set_start_theme_mode(int mode) { start_mode = mode; }
int start_theme_mode() { return start_mode; }
void set_start_window_size(QSize size) { start_size = size; }
QSize start_window_size() { return start_size; }

std::expected<AppWindow, std::string> AppWindow::create()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return std::unexpected(std::string("no UI back end: the application object does not exist"));

    begin_font_registration();
    auto impl = std::make_shared<Impl>();
    impl->engine = std::make_unique<QQmlEngine>();
    register_engine_types(*impl->engine);
    impl->globals = &UiGlobals::of(*impl->engine);
    impl->globals->theme().set_mode(start_mode);

    // The root's markup, then the markup its slots load by name at start (the
    // bands, the tool rail's cells) in the order the root makes them, are read
    // on the type loader's thread from here on. Meanwhile this thread makes
    // the first frame's font engines; the root's component then waits only for
    // what is left of its load, and each slot finds its types ready or under
    // way instead of waiting for all of them in turn.
    const QUrl root_location(QString::fromLatin1(root_url));
    std::vector<std::unique_ptr<QQmlComponent>> made_ahead;
    made_ahead.push_back(
        std::make_unique<QQmlComponent>(impl->engine.get(), root_location, QQmlComponent::Asynchronous));
    const auto ask = [&](const char* name) {
        if (const QUrl url = find_component(QString::fromLatin1(name)); !url.isEmpty())
            made_ahead.push_back(
                std::make_unique<QQmlComponent>(impl->engine.get(), url, QQmlComponent::Asynchronous));
    };
    for (const char* name : start_components) {
        ask(name);
        if (start_mode == 1 && std::string_view(name) == "EditorWorkspace")
            for (const char* dark : dark_start_components)
                ask(dark);
    }
    finish_font_registration();
    // The type loader's first import of each of Qt's modules runs a step on
    // this thread and waits for it: answered between two faces.
    make_start_faces([] { QCoreApplication::sendPostedEvents(nullptr, QEvent::User); });
    QQmlComponent component(impl->engine.get(), root_location);
    if (component.isError())
        return std::unexpected(component.errorString().toStdString());
    QObject* root = component.create();
    if (!root)
        return std::unexpected(component.errorString().toStdString());
    impl->window = qobject_cast<QQuickWindow*>(root);
    if (!impl->window) {
        delete root;
        return std::unexpected(std::string("the main window markup has no window at its root"));
    }

    // What the first frame does not show is made once that frame is out (the
    // root's first_frame_out), the window's icon too (drawn from the vector at
    // every size): queued, as the swap may come from the render thread, and a
    // turn later still, so that work the program queued on the same swap (the
    // start-up document's open, which then runs on its own threads) goes first.
    QQuickWindow* window = impl->window;
    QQmlEngine* made_by = impl->engine.get();
    QObject::connect(window, &QQuickWindow::frameSwapped, window,
                     [window, made_by] {
                         QTimer::singleShot(0, window, [window, made_by] {
                             window->setProperty("first_frame_out", true);
                             window->setIcon(icon());
                             // A second on, once the start-up document's first
                             // pictures are out of the way; kept with the window,
                             // as the loader's cache holds a type only while
                             // something refers to it.
                             QTimer::singleShot(later_components_delay, window, [window, made_by] {
                                 for (const char* name : later_components)
                                     if (const QUrl url = find_component(QString::fromLatin1(name)); !url.isEmpty())
                                         new QQmlComponent(made_by, url, QQmlComponent::Asynchronous, window);
                             });
                         });
                     },
                     static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
    // Background creation (asynchronous loaders) runs in the window's spare
    // time between frames; without a controller it would never run.
    impl->engine->setIncubationController(impl->window->incubationController());

    // The script heap is collected once the callbacks have paused, so that a
    // collection rarely falls inside a press or an undo.
    auto* idle_collection = new QTimer(impl->window);
    idle_collection->setSingleShot(true);
    idle_collection->setInterval(idle_collection_delay);
    QQmlEngine* engine = impl->engine.get();
    QObject::connect(idle_collection, &QTimer::timeout, engine, [engine] { engine->collectGarbage(); });
    impl->globals->bridge().after_each_callback([idle_collection = QPointer<QTimer>(idle_collection)] {
        if (idle_collection)
            idle_collection->start();
    });

    // frame_tick: the animation clock in ms, advanced on every animated frame
    // while keep_animating holds (a binding on it keeps frames coming).
    impl->clock.start();
    AppBridge* bridge = &impl->globals->bridge();
    QElapsedTimer* clock = &impl->clock;
    QObject::connect(impl->window, &QQuickWindow::afterAnimating, bridge, [bridge, clock] {
        if (bridge->keep_animating())
            bridge->set_frame_tick(static_cast<double>(clock->nsecsElapsed()) / 1e6);
    });
    return AppWindow(std::move(impl));
}

std::expected<void, std::string> AppWindow::show() const
{
    d->window->show();
    if (!d->window->handle())
        return std::unexpected(std::string("the window could not be created"));
    return {};
}

std::expected<void, std::string> AppWindow::hide() const
{
    d->window->hide();
    return {};
}

QQuickWindow& AppWindow::window() const { return *d->window; }
QQmlEngine& AppWindow::engine() const { return *d->engine; }
UiGlobals& AppWindow::globals() const { return *d->globals; }
AppBridge& AppWindow::bridge() const { return d->globals->bridge(); }
SlideNav& AppWindow::nav() const { return d->globals->nav(); }
Theme& AppWindow::theme() const { return d->globals->theme(); }
PageDragState& AppWindow::page_drag() const { return d->globals->page_drag(); }
FrameDragState& AppWindow::frame_drag() const { return d->globals->frame_drag(); }

QString AppWindow::get_transition() const { return bridge().transition(); }
double AppWindow::get_canvas_left() const { return d->window->property("canvas_left").toDouble(); }
double AppWindow::get_canvas_top() const { return d->window->property("canvas_top").toDouble(); }
double AppWindow::get_canvas_width() const { return d->window->property("canvas_width").toDouble(); }
double AppWindow::get_canvas_height() const { return d->window->property("canvas_height").toDouble(); }

QIcon AppWindow::icon()
{
    // Each size drawn from the vector, so small sizes stay sharp; no icon
    // engine plugin is needed. Qt's SVG image plugin draws it, so the SVG
    // library loads when the icon is made, not before main.
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        QImageReader logo(QStringLiteral(":/qm/icons/logo.svg"), "svg");
        logo.setScaledSize(QSize(size, size));
        const QImage image = logo.read();
        if (image.isNull())
            return QIcon();
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

QObject* AppWindow::find_item(const QString& object_name) const
{
    return d->window->findChild<QObject*>(object_name);
}

void finish_background_creation(QQuickWindow& window)
{
    QQmlEngine* engine = qmlEngine(&window);
    QQmlIncubationController* controller = engine ? engine->incubationController() : nullptr;
    if (!controller)
        return;
    // A slot first loads its markup (on the type loader's thread the first
    // time), then builds the instance; nested creations can follow.
    const auto slot_loading = [&window] {
        static const QRegularExpression slot_name(QStringLiteral("^layer_[0-9]+$"));
        for (QObject* slot : window.findChildren<QObject*>(slot_name))
            if (slot->property("asynchronous").toBool() && slot->property("status").toInt() == 2 /* Loading */)
                return true;
        return false;
    };
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 10'000) {
        if (controller->incubatingObjectCount() > 0)
            controller->incubateFor(16);
        else if (slot_loading())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        else
            break;
    }
}

} // namespace qm::ui
