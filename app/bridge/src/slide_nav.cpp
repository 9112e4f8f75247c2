/*
 * Moves the current slide and records the previous one, the direction and a change count whose
 * parity names the front canvas layer. slide_nav_go_to writes these under a hold on the bridge's
 * layers, then emits select_slide, so a directly connected handler runs before the hold ends.
 */
#include "qm/ui/slide_nav.hpp"

#include "qm/ui/app_bridge.hpp"
#include "qm/ui/ui_globals.hpp"

#include <QQmlEngine>
#include <climits>

namespace qm::ui {

SlideNav::SlideNav(QObject* parent) : QObject(parent)
{
    // front_layer is derived from the change count; announce it only when its
    // parity really flips.
    connect(this, &SlideNav::slide_change_count_changed, this, [this, last = 0]() mutable {
        const int now = front_layer();
        if (now != last) {
            last = now;
            Q_EMIT front_layer_changed();
        }
    });
}

SlideNav* SlideNav::create(QQmlEngine* qml, QJSEngine*)
{
    SlideNav* nav = &UiGlobals::of(*qml).nav();
    QJSEngine::setObjectOwnership(nav, QJSEngine::CppOwnership);
    return nav;
}

void SlideNav::link_globals(UiGlobals* globals)
{
    if (!m_globals)
        m_globals = globals;
}

int SlideNav::front_layer() const
{
    // The remainder takes the sign of the count, so -3 gives -1, which is lifted to 1.
    const int r = slide_change_count() % 2;
    return r < 0 ? r + 2 : r;
}

void SlideNav::slide_nav_go_to(int index, int direction)
{
    const int current = current_slide();
    if (index < 0 || index == current)
        return;
    AppBridge* bridge = m_globals ? &m_globals->bridge() : nullptr;
    if (bridge && index >= bridge->slide_count())
        return;
    // The change count and the select handler's models reach the layers once.
    const CanvasLayersHold hold(bridge);
    set_slide_direction(direction);
    set_previous_slide(current);
    set_current_slide(index);
    const int count = slide_change_count();
    // Adding one to INT_MAX would overflow, so the count stays there and the front layer stops
    // flipping.
    set_slide_change_count(count == INT_MAX ? count : count + 1);
    if (bridge)
        Q_EMIT bridge->select_slide(current_slide(), previous_slide());
}

} // namespace qm::ui
