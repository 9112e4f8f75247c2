/*
 * Gives each QML engine one set of UI singletons, found again by object name among the engine's
 * direct children. The engine is the parent of the set and deletes it. UiGlobals::of builds the
 * set on first use, links its members to it, and then runs the function left by set_bridge_start.
 */
#include "qm/ui/ui_globals.hpp"

#include "qm/ui/app_bridge.hpp"
#include "qm/ui/bridge_start.hpp"
#include "qm/ui/frame_drag_state.hpp"
#include "qm/ui/page_drag_state.hpp"
#include "qm/ui/slide_nav.hpp"
#include "qm/ui/theme.hpp"

#include <QQmlEngine>

#include <utility>

namespace qm::ui {

namespace {
constexpr const char* globals_name = "qm_ui_globals";
std::function<void(AppBridge&)> bridge_start;
}

void set_bridge_start(std::function<void(AppBridge&)> fill) { bridge_start = std::move(fill); }

UiGlobals::UiGlobals(QQmlEngine& engine)
    : QObject(&engine),
      m_bridge(new AppBridge(this)),
      m_page_drag(new PageDragState(this)),
      m_nav(new SlideNav(this)),
      m_theme(new Theme(this)),
      m_frame_drag(new FrameDragState(this))
{
    setObjectName(QString::fromLatin1(globals_name));
    // Initial values are the members' own initialisers; linking is all that
    // is left, in the tree's order, then the program's start values.
    m_bridge->link_globals(this);
    m_page_drag->link_globals(this);
    m_nav->link_globals(this);
    m_theme->link_globals(this);
    m_frame_drag->link_globals(this);
    // The exchange empties the slot before the call, so an engine created later gets no start
    // values unless set_bridge_start is called again.
    if (auto fill = std::exchange(bridge_start, nullptr))
        fill(*m_bridge);
}

UiGlobals* UiGlobals::find(const QQmlEngine& engine)
{
    return engine.findChild<UiGlobals*>(QString::fromLatin1(globals_name), Qt::FindDirectChildrenOnly);
}

UiGlobals& UiGlobals::of(QQmlEngine& engine)
{
    if (UiGlobals* found = find(engine))
        return *found;
    return *new UiGlobals(engine);
}

} // namespace qm::ui
