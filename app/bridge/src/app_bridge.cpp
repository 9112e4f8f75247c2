/*
 * Creates the row models, passes callback signals on to their handler slots, and decides which
 * rows each of the two canvas layers shows. New page or mark rows, a change of front layer,
 * linking the globals and releasing the last hold all lead to apply_canvas_layers(), which stores
 * the assignment and notifies only the layers that differ. The rest switches presentation mode and
 * zooms the page preview. Until link_globals() has run, layer a counts as the front one.
 */
#include "qm/ui/app_bridge.hpp"

#include "qm/ui/slide_nav.hpp"
#include "qm/ui/ui_globals.hpp"

#include <QQmlEngine>
#include <algorithm>
#include <cmath>

namespace qm::ui {

AppBridge::AppBridge(QObject* parent) : QObject(parent)
{
#define QM_MODEL_MAKE(N, F) m_##N = new RowModel({F}, this);
#define QM_SWAP_MODEL_MAKE(N, F) m_own_##N = new RowModel({F}, this);
    QM_APP_BRIDGE_PROPERTIES(QM_NO_PROP, QM_MODEL_MAKE, QM_NO_PROP, QM_SWAP_MODEL_MAKE)
#undef QM_MODEL_MAKE
#undef QM_SWAP_MODEL_MAKE

    // Each callback signal feeds its handler slot; the markup and program code
    // both fire callbacks by emitting the signal.
#define QM_CB_CONNECT(N, PARAMS, ARGS)                                                             \
    connect(this, &AppBridge::N, this, [this] PARAMS {                                             \
        m_slot_##N.invoke ARGS;                                                                    \
        if (m_after_callback)                                                                      \
            m_after_callback();                                                                    \
    });
    QM_APP_BRIDGE_CALLBACKS(QM_CB_CONNECT)
#undef QM_CB_CONNECT

    for (auto changed : {&AppBridge::page_rows_a_changed, &AppBridge::page_rows_b_changed,
                         &AppBridge::mark_rows_a_changed, &AppBridge::mark_rows_b_changed})
        connect(this, changed, this, [this] {
            // While a hold is active the change is left alone; release_canvas_layers() catches up
            // when the last hold goes.
            if (m_layer_holds == 0)
                apply_canvas_layers();
        });
    apply_canvas_layers();

    // frame_tick follows the animation clock only while keep_animating holds.
    connect(this, &AppBridge::keep_animating_changed, this, [this] {
        if (!keep_animating())
            set_frame_tick(-1.0);
    });
}

AppBridge::~AppBridge() = default;

AppBridge* AppBridge::create(QQmlEngine* qml, QJSEngine*)
{
    AppBridge* bridge = &UiGlobals::of(*qml).bridge();
    // The object belongs to the engine's UiGlobals set, so the QML engine must not delete it as
    // its own.
    QJSEngine::setObjectOwnership(bridge, QJSEngine::CppOwnership);
    return bridge;
}

void AppBridge::link_globals(UiGlobals* globals)
{
    // The first link wins; a second pass would connect front_layer_changed twice.
    if (m_globals || !globals)
        return;
    m_globals = globals;
    connect(&globals->nav(), &SlideNav::front_layer_changed, this, [this] {
        if (m_layer_holds == 0)
            apply_canvas_layers();
    });
    apply_canvas_layers();
}

void AppBridge::release_canvas_layers()
{
    // Two holds need two releases: 2 to 1 does nothing, 1 to 0 applies. A surplus release is
    // ignored.
    if (m_layer_holds > 0 && --m_layer_holds == 0)
        apply_canvas_layers();
}

void AppBridge::apply_canvas_layers()
{
    // front_layer 0 gives layer a the _a rows; otherwise the pairs cross and layer b gets them.
    const bool a_front = !m_globals || m_globals->nav().front_layer() == 0;
    RowModel* const wanted[4] = {a_front ? page_rows_a() : page_rows_b(), a_front ? page_rows_b() : page_rows_a(),
                                 a_front ? mark_rows_a() : mark_rows_b(), a_front ? mark_rows_b() : mark_rows_a()};
    RowModel* const shown[4] = {layer_a_page_rows(), layer_b_page_rows(), layer_a_mark_rows(), layer_b_mark_rows()};
    // All four are stored before the first signal, so a handler that reads another layer never
    // meets a half-switched set.
    for (int i = 0; i < 4; ++i)
        m_layers[i] = wanted[i];
    // A switch rather than an array of member pointers, which the undefined-
    // behaviour sanitizer misreads as an out-of-bounds index.
    for (int i = 0; i < 4; ++i) {
        if (wanted[i] == shown[i])
            continue;
        switch (i) {
        case 0: Q_EMIT layer_a_page_rows_changed(); break;
        case 1: Q_EMIT layer_b_page_rows_changed(); break;
        case 2: Q_EMIT layer_a_mark_rows_changed(); break;
        default: Q_EMIT layer_b_mark_rows_changed(); break;
        }
    }
}

void AppBridge::set_presenting(bool on)
{
    if (on == presenting())
        return;
    // Menus and popups close before the mode is announced; leaving the mode does not reopen them.
    if (on) {
        set_open_settings_popup(0);
        set_file_menu_open(false);
        set_theme_picker_open(false);
        set_help_menu_open(false);
    }
    m_values.presenting = on;
    Q_EMIT presenting_changed();
    Q_EMIT toggle_presentation(on);
}

void AppBridge::zoom_page_preview_by(double factor)
{
    // A non-finite factor would poison the zoom for good; ignore it.
    if (!std::isfinite(factor))
        return;
    // Two finite numbers can still overflow when multiplied; the present zoom is kept then.
    double zoom = preview_zoom() * factor;
    if (!std::isfinite(zoom))
        zoom = preview_zoom();
    // Held within 0.5 to 64: a zoom of 40 doubled gives 64, not 80.
    zoom = std::max(std::min(zoom, 64.0), 0.5);
    set_preview_zoom(zoom);
    Q_EMIT schedule_settled_render();
}

} // namespace qm::ui
