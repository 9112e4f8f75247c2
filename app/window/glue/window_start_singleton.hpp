#pragma once
// The main window's size when its markup is made (qm/ui/start_size.hpp),
// read once per engine.
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace qm::window {

class WindowStartSingleton : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(WindowStart)
    QML_SINGLETON
    Q_PROPERTY(int width READ width CONSTANT)
    Q_PROPERTY(int height READ height CONSTANT)

public:
    explicit WindowStartSingleton(QObject* parent = nullptr);
    static WindowStartSingleton* create(QQmlEngine* qml, QJSEngine* js);

    int width() const { return m_width; }
    int height() const { return m_height; }

private:
    int m_width;
    int m_height;
};

}  // namespace qm::window
