#pragma once
// PreviewRow: the stroke being drawn, split for its one view. The row's look
// (kind, colours, box) changes only now and then and is handed to the markup
// only when it does; the path changes on every move and goes from C++ straight
// to the shape, so a long stroke's text never becomes a script value (each
// would count towards the script heap and bring on a collection every few moves).
// When the row also carries the outline in pixels of the whole canvas
// (`canvas_path`), the view is the whole canvas and that text is shown: it only
// grows at its end, whichever way the stroke goes.

#include <QMetaProperty>
#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace qm::ui {

class PreviewRow : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* source READ source WRITE set_source NOTIFY source_changed)
    Q_PROPERTY(QString source_property READ source_property WRITE set_source_property NOTIFY source_changed)
    Q_PROPERTY(QVariantMap row READ row NOTIFY row_changed)
    Q_PROPERTY(QString path READ path NOTIFY path_changed)
    Q_PROPERTY(QVariantMap source_row READ source_row NOTIFY path_changed)

public:
    explicit PreviewRow(QObject* parent = nullptr) : QObject(parent) {}

    QObject* source() const { return source_; }
    void set_source(QObject* s);
    QString source_property() const { return source_property_; }
    void set_source_property(const QString& name);
    QVariantMap row() const { return row_; }
    QString path() const { return path_; }
    QVariantMap source_row() const { return source_row_; }

    // The look part of `row` and the path shown, as this object splits them.
    static QVariantMap look_of(const QVariantMap& row);
    static QString path_of(const QVariantMap& row);

signals:
    void source_changed();
    void row_changed();
    void path_changed();

private slots:
    void pull();

private:
    void rewire();

    QPointer<QObject> source_;
    QString source_property_;
    QMetaProperty meta_;
    QMetaObject::Connection link_;
    QVariantMap source_row_, row_;
    QString path_;
};

} // namespace qm::ui
