#pragma once
// PageDragState: the drag of a PDF page from the page strip onto the slide.
// The page card fills it; finish_page_drag turns the release into a click or
// a drop (AppBridge place_pdf_page).

#include "qm/ui/bridge_tables.hpp"
#include "qm/ui/property_macros.hpp"

#include <QObject>
#include <QPointer>
#include "qm/ui/ui_globals.hpp"
#include <QtQml/qqmlregistration.h>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace qm::ui {

class UiGlobals;

class PageDragState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    QM_PAGE_DRAG_STATE_PROPERTIES(QM_PROP_Q)

public:
    // Not default-constructible, so that QML asks create() for the engine's set.
    explicit PageDragState(QObject* parent);
    static PageDragState* create(QQmlEngine* qml, QJSEngine* js);

    QM_PAGE_DRAG_STATE_PROPERTIES(QM_PROP_ACCESS)

    Q_INVOKABLE void finish_page_drag();

    UiGlobals* globals() const { return m_globals; }
    void link_globals(UiGlobals* globals);

Q_SIGNALS:
    QM_PAGE_DRAG_STATE_PROPERTIES(QM_PROP_SIGNAL)

private:
    struct Values {
        QM_PAGE_DRAG_STATE_PROPERTIES(QM_PROP_FIELD)
    } m_values;
    QPointer<UiGlobals> m_globals;
};

// Where a release at (x, y) places the page, in slide percent; nothing when the
// release is outside the drop rectangle. A release within 6 px of the press is
// a click (33, 20). Pure, for the tests and the automation driver.
struct PageDrop {
    double x = 0;
    double y = 0;
};
struct PageDragGeometry {
    double start_x, start_y, x, y, drop_x, drop_y, drop_width, drop_height;
};
std::optional<PageDrop> page_drop_position(const PageDragGeometry& g);

} // namespace qm::ui
