/*
 * Turns one map property of a source object, found by name at run time, into a look and a path
 * with separate change signals. Setting either the source or the name runs rewire, which looks the
 * property up, links its notify signal to pull and pulls once. Each pull reads the map anew and
 * splits it.
 */
#include "preview_row.hpp"

namespace qm::ui {

void PreviewRow::set_source(QObject* s)
{
    if (s == source_)
        return;
    source_ = s;
    rewire();
    emit source_changed();
}

void PreviewRow::set_source_property(const QString& name)
{
    if (name == source_property_)
        return;
    source_property_ = name;
    rewire();
    emit source_changed();
}

void PreviewRow::rewire()
{
    QObject::disconnect(link_);
    meta_ = QMetaProperty();
    if (!source_ || source_property_.isEmpty())
        return;
    const int index = source_->metaObject()->indexOfProperty(source_property_.toUtf8().constData());
    if (index < 0)
        return;
    meta_ = source_->metaObject()->property(index);
    // A property without a notify signal is read just once, by the pull below.
    if (meta_.hasNotifySignal())
        link_ = QObject::connect(source_, meta_.notifySignal(), this,
                                 metaObject()->method(metaObject()->indexOfSlot("pull()")));
    pull();
}

QVariantMap PreviewRow::look_of(const QVariantMap& row)
{
    QVariantMap look = row;
    // Both texts must go, or pull would find a different look at each move of the stroke.
    look.remove(QStringLiteral("path"));
    look.remove(QStringLiteral("canvas_path"));
    if (row.contains(QStringLiteral("canvas_path"))) {
        const QVariant w = row.value(QStringLiteral("canvas_px_w")), h = row.value(QStringLiteral("canvas_px_h"));
        // With canvas_px_w 1920 and canvas_px_h 1080, x and box_x become 0, w and box_w 100,
        // box_w_px and view_w 1920, box_h_px and view_h 1080.
        for (const char* key : {"box_x", "box_y", "x", "y"})
            look.insert(QLatin1String(key), 0.0);
        for (const char* key : {"box_w", "box_h", "w", "h"})
            look.insert(QLatin1String(key), 100.0);
        look.insert(QStringLiteral("box_w_px"), w);
        look.insert(QStringLiteral("view_w"), w);
        look.insert(QStringLiteral("box_h_px"), h);
        look.insert(QStringLiteral("view_h"), h);
    }
    return look;
}

QString PreviewRow::path_of(const QVariantMap& row)
{
    // The key's presence decides, so an empty canvas_path still wins over path.
    const auto canvas = row.constFind(QStringLiteral("canvas_path"));
    return (canvas != row.cend() ? canvas.value() : row.value(QStringLiteral("path"))).toString();
}

void PreviewRow::pull()
{
    source_row_ = source_ && meta_.isValid() ? meta_.read(source_).toMap() : QVariantMap();
    QVariantMap look = look_of(source_row_);
    if (look != row_) {
        row_ = std::move(look);
        emit row_changed();
    }
    path_ = path_of(source_row_);
    // Sent without a comparison because source_row shares this signal and may have changed while
    // the path did not.
    emit path_changed();
}

} // namespace qm::ui
