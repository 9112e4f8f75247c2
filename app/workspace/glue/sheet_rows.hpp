#pragma once
// What the sheets (marks, badges, placed pages) share of their row models:
// following a model's changes, reading its rows by role name, and the whole
// views they make for a few of their rows.

#include <QByteArray>
#include <QHash>
#include <QMetaObject>
#include <QPointF>
#include <QRectF>
#include <QVariantMap>

#include <functional>
#include <vector>

class QAbstractItemModel;
class QObject;
class QQmlComponent;
class QQuickItem;

namespace qm::ui {

// The changes of a model a sheet follows. Its end is a reset too: a QPointer
// to it is already null by then.
struct ModelChanges {
    std::function<void(int first, int last)> changed, inserted, removed;
    std::function<void()> reset;
};

// Cuts `links`, then follows `model` (may be null) for `owner` into them.
void follow_model(std::vector<QMetaObject::Connection>& links, QAbstractItemModel* model, QObject* owner,
                  ModelChanges changes);
void cut_links(std::vector<QMetaObject::Connection>& links);

// A row field as a number; `fallback` when the row has no such field.
inline float number_or(const QVariant& v, float fallback = 0) { return v.isValid() ? v.toFloat() : fallback; }

// Whether `p` lies on the box `r`, its edges included, as the pointer finds a
// mark or a badge.
inline bool on_box(const QRectF& r, QPointF p)
{
    return p.x() >= r.left() && p.x() <= r.right() && p.y() >= r.top() && p.y() <= r.bottom();
}

// The model's roles by name; empty for no model.
QHash<QByteArray, int> role_ids(const QAbstractItemModel* model);
// Row `index` as a map of its valid fields (empty outside the list).
QVariantMap row_values(const QAbstractItemModel* model, const QHash<QByteArray, int>& roles, int index);

// `delegate` made with `initial` for the sheet `owner`, shown inside `parent`;
// null when it makes no item.
QQuickItem* make_view(QQmlComponent* delegate, QQuickItem* owner, QQuickItem* parent, const QVariantMap& initial);
// An item let go: out of the scene at once, deleted once the handlers running now end.
void drop_item(QQuickItem* item);

// A row's view takes its whole view (its live item) with it, that one first:
// its bindings read the row's view to the end.
template <class View>
void drop_live(View* view)
{
    if (QQuickItem* live = view->live()) {
        view->set_live(nullptr);
        drop_item(live);
    }
}
template <class View>
void drop_view(View* view)
{
    drop_live(view);
    drop_item(view);
}

// Gives a row's view its whole view, made by `delegate` for the sheet `owner`
// with the row's view as its required property `view`, or takes it away.
template <class View>
void keep_live(View* view, bool live, QQmlComponent* delegate, QQuickItem* owner)
{
    if (live && !view->live()) {
        if (QQuickItem* item =
                make_view(delegate, owner, view, {{QStringLiteral("view"), QVariant::fromValue<QObject*>(view)}}))
            view->set_live(item);
    } else if (!live && view->live()) {
        drop_live(view);
    }
}

} // namespace qm::ui
