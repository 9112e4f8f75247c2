/*
 * Hands QML the frame drag state of the asking engine's UiGlobals set, leaving ownership in C++,
 * and keeps the first globals link it is given.
 */
#include "qm/ui/frame_drag_state.hpp"

#include "qm/ui/ui_globals.hpp"

#include <QQmlEngine>

namespace qm::ui {

FrameDragState::FrameDragState(QObject* parent) : QObject(parent) {}

FrameDragState* FrameDragState::create(QQmlEngine* qml, QJSEngine*)
{
    FrameDragState* state = &UiGlobals::of(*qml).frame_drag();
    QJSEngine::setObjectOwnership(state, QJSEngine::CppOwnership);
    return state;
}

void FrameDragState::link_globals(UiGlobals* globals)
{
    if (!m_globals)
        m_globals = globals;
}

} // namespace qm::ui
