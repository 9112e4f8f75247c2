#pragma once
// AppWindow: program code's handle on the main window. Copies share one
// window; it lives while a handle exists. Everything here runs on the UI
// thread; other threads post closures to the event loop.
//
//   auto win = qm::ui::AppWindow::create();          // after QApplication exists
//   win->on_add_slide([] { ... });                   // one handler per callback
//   win->bridge().set_file_status("deck.pdf");       // properties via the singletons
//   win->show();
//
// Handler setters follow the callback names (on_<callback>); installing
// replaces the previous handler. Invokers fire callbacks from program code.

#include "qm/ui/app_bridge.hpp"
#include "qm/ui/bridge_tables.hpp"

#include <QString>
#include <chrono>
#include <expected>
#include <memory>
#include <string>

class QQmlEngine;
class QQuickWindow;
class QIcon;

namespace qm::ui {

class SlideNav;
class PageDragState;
class FrameDragState;
class Theme;
class UiGlobals;

// How long the callbacks must pause before the window collects its script heap.
inline constexpr std::chrono::milliseconds idle_collection_delay{700};

class AppWindow {
public:
    // Builds the window tree (singletons, root component, window). Fails with
    // a message when no QGuiApplication exists or the markup cannot be built.
    static std::expected<AppWindow, std::string> create();

    std::expected<void, std::string> show() const;
    std::expected<void, std::string> hide() const;

    QQuickWindow& window() const;
    QQmlEngine& engine() const;
    UiGlobals& globals() const;
    AppBridge& bridge() const;
    SlideNav& nav() const;
    Theme& theme() const;
    PageDragState& page_drag() const;
    FrameDragState& frame_drag() const;

    // on_add_slide(handler) ... on_schedule_settled_render(handler)
#define QM_WINDOW_SETTER(N, PARAMS, ARGS)                                                          \
    void on_##N(AppBridge::N##_handler handler) const { bridge().on_##N(std::move(handler)); }
    QM_APP_BRIDGE_CALLBACKS(QM_WINDOW_SETTER)
#undef QM_WINDOW_SETTER

    // invoke_add_slide() ... : fires the callback as the markup would.
#define QM_WINDOW_INVOKER(N, PARAMS, ARGS)                                                         \
    void invoke_##N PARAMS const { Q_EMIT bridge().N ARGS; }
    QM_APP_BRIDGE_CALLBACKS(QM_WINDOW_INVOKER)
#undef QM_WINDOW_INVOKER
    // Places a page where the handler finds room (33, 20).
    void invoke_place_pdf_page(int page) const { invoke_place_pdf_page(page, 33, 20); }

    // The transition kind ("slide", "zoom", "fade", "cube"), a copy.
    QString get_transition() const;
    // The slide canvas rectangle in window coordinates (logical px).
    double get_canvas_left() const;
    double get_canvas_top() const;
    double get_canvas_width() const;
    double get_canvas_height() const;

    // The window icon: the embedded logo drawn at 16 to 256 px.
    static QIcon icon();

    // The root item's named child (objectName), for tests and probes.
    QObject* find_item(const QString& object_name) const;

private:
    struct Impl;
    explicit AppWindow(std::shared_ptr<Impl> impl) : d(std::move(impl)) {}
    std::shared_ptr<Impl> d;
};

// Prepares an engine for the markup of the UI's modules: registers their
// types once per process, adds the resource import path and registers
// the embedded fonts. AppWindow::create calls it; so do tests, tools and other
// window trees (the presenter window) that load markup on their own engine;
// UiGlobals::of(engine) then gives that tree its own singletons.
void prepare_engine(QQmlEngine& engine);
// Starts the embedded fonts' thread ahead of the engine: it sets up fontconfig
// and adds the fonts while the engine is made. Call it once the application
// object is made (its platform plugin may still unset a variable) and the
// environment and the C locale are final: no setenv or setlocale after.
// Before that object exists it does nothing. Optional: without it the thread
// starts with the engine.
void begin_font_setup();

// Completes the objects the engine is still building in the background (the
// style panel is made in the window's spare time between frames). The driver
// and tests call it to see what the window shows once those frames have passed.
void finish_background_creation(QQuickWindow& window);

} // namespace qm::ui
