#pragma once
// UiTools: small helpers the markup needs in many places.

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace qm::ui {

class UiTools : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit UiTools(QObject* parent = nullptr) : QObject(parent) {}

    // The resource URL of a component of this module, or an empty URL when the
    // component does not exist (yet): slots of the main window stay empty
    // until their component is added.
    Q_INVOKABLE QUrl component_url(const QString& name) const;
    // Rounds half away from zero (-2.5 -> -3), unlike JavaScript's Math.round.
    Q_INVOKABLE double round_half_away(double value) const;
};

} // namespace qm::ui
