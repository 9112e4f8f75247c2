#pragma once
// The top bar pop-ups' rules as seen from the markup: one stateless singleton
// forwarding to qm/menus/rules.hpp.

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace qm::menus {

class MenusSingleton : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Menus)
    QML_SINGLETON

public:
    using QObject::QObject;

    // {left, right, top, bottom}: the anchor hole clamped into the area.
    Q_INVOKABLE QVariantMap anchor_hole(double area_width, double area_height, double anchor_x, double anchor_y,
                                        double anchor_width, double anchor_height) const;
    // {x, width} of the theme card.
    Q_INVOKABLE QVariantMap theme_card(double window_width, double popup_x) const;
    // A list of {label, mono, value}.
    Q_INVOKABLE QVariantList about_records(int ui_language, const QString& app_version) const;
    Q_INVOKABLE QString website_label(int ui_language) const;
};

} // namespace qm::menus
