#include "qm/ui/ui_globals.hpp"

#include "qm/ui/app_bridge.hpp"
#include "qm/ui/frame_drag_state.hpp"
#include "qm/ui/page_drag_state.hpp"
#include "qm/ui/slide_nav.hpp"
#include "qm/ui/theme.hpp"

#include <QQmlEngine>

namespace qm::ui {

namespace {
constexpr const char* globals_name = "qm_ui_globals";
}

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
    // is left, in the tree's order.
    m_bridge->link_globals(this);
    m_page_drag->link_globals(this);
    m_nav->link_globals(this);
    m_theme->link_globals(this);
    m_frame_drag->link_globals(this);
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
