#pragma once
// FrameDragState: the geometry of the selected placed page during a pointer
// gesture, written by the placed-page pointer router.

#include "qm/ui/bridge_tables.hpp"
#include "qm/ui/property_macros.hpp"

#include <QObject>
#include <QPointer>
#include "qm/ui/ui_globals.hpp"
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace qm::ui {

class UiGlobals;

class FrameDragState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    QM_FRAME_DRAG_STATE_PROPERTIES(QM_PROP_Q)

public:
    // Not default-constructible, so that QML asks create() for the engine's set.
    explicit FrameDragState(QObject* parent);
    static FrameDragState* create(QQmlEngine* qml, QJSEngine* js);

    QM_FRAME_DRAG_STATE_PROPERTIES(QM_PROP_ACCESS)

    UiGlobals* globals() const { return m_globals; }
    void link_globals(UiGlobals* globals);

Q_SIGNALS:
    QM_FRAME_DRAG_STATE_PROPERTIES(QM_PROP_SIGNAL)

private:
    struct Values {
        QM_FRAME_DRAG_STATE_PROPERTIES(QM_PROP_FIELD)
    } m_values;
    QPointer<UiGlobals> m_globals;
};

} // namespace qm::ui
