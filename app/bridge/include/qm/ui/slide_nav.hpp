#pragma once
// SlideNav: the current and previous slide, the direction and count of slide
// changes, the front transition layer derived from the count, and go-to.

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

class SlideNav : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    QM_SLIDE_NAV_PROPERTIES(QM_PROP_Q)
    // Which of the two slide-transition layers is in front: change count mod 2.
    Q_PROPERTY(int front_layer READ front_layer NOTIFY front_layer_changed)

public:
    // Not default-constructible, so that QML asks create() for the engine's set.
    explicit SlideNav(QObject* parent);
    static SlideNav* create(QQmlEngine* qml, QJSEngine* js);

    QM_SLIDE_NAV_PROPERTIES(QM_PROP_ACCESS)
    int front_layer() const;

    // Makes index the current slide and invokes select_slide; negative,
    // unchanged and out-of-range indices are ignored.
    Q_INVOKABLE void slide_nav_go_to(int index, int direction);

    UiGlobals* globals() const { return m_globals; }
    void link_globals(UiGlobals* globals);

Q_SIGNALS:
    QM_SLIDE_NAV_PROPERTIES(QM_PROP_SIGNAL)
    void front_layer_changed();

private:
    struct Values {
        QM_SLIDE_NAV_PROPERTIES(QM_PROP_FIELD)
    } m_values;
    QPointer<UiGlobals> m_globals;
};

} // namespace qm::ui
