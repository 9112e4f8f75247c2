/*
 * Keeps a sheet in step with its row model and makes and drops the items shown for its rows. The
 * model's signals are reduced to four callbacks held by a list of connections, which the sheet
 * keeps so that they can be cut together. Rows are read through a table from role name to role
 * number, built once from the model and passed back in for each row.
 */
#include "sheet_rows.hpp"

#include <QAbstractItemModel>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>

namespace qm::ui {

void cut_links(std::vector<QMetaObject::Connection>& links)
{
    for (auto& c : links)
        QObject::disconnect(c);
    links.clear();
}

void follow_model(std::vector<QMetaObject::Connection>& links, QAbstractItemModel* model, QObject* owner,
                  ModelChanges changes)
{
    // Cut first, even for a null model, so that the former model's signals no longer reach the
    // owner.
    cut_links(links);
    if (!model)
        return;
    links.push_back(QObject::connect(model, &QAbstractItemModel::dataChanged, owner,
                                     [f = changes.changed](const QModelIndex& a, const QModelIndex& b) {
                                         // Only the row range is passed on; the columns and the
                                         // list of changed roles are dropped.
                                         f(a.row(), b.row());
                                     }));
    links.push_back(QObject::connect(model, &QAbstractItemModel::rowsInserted, owner,
                                     [f = changes.inserted](const QModelIndex&, int a, int b) { f(a, b); }));
    links.push_back(QObject::connect(model, &QAbstractItemModel::rowsRemoved, owner,
                                     [f = changes.removed](const QModelIndex&, int a, int b) { f(a, b); }));
    links.push_back(QObject::connect(model, &QAbstractItemModel::modelReset, owner, [f = changes.reset] { f(); }));
    // A new order or a move gives no simple range of changed rows, so both count as a reset.
    links.push_back(QObject::connect(model, &QAbstractItemModel::layoutChanged, owner, [f = changes.reset] { f(); }));
    links.push_back(QObject::connect(model, &QAbstractItemModel::rowsMoved, owner, [f = changes.reset] { f(); }));
    links.push_back(QObject::connect(model, &QObject::destroyed, owner, [f = changes.reset] { f(); }));
}

QHash<QByteArray, int> role_ids(const QAbstractItemModel* model)
{
    QHash<QByteArray, int> out;
    if (!model)
        return out;
    const auto names = model->roleNames();
    // roleNames maps number to name; turned round here, so a row can be read by name.
    for (auto it = names.begin(); it != names.end(); ++it)
        out.insert(it.value(), it.key());
    return out;
}

QVariantMap row_values(const QAbstractItemModel* model, const QHash<QByteArray, int>& roles, int index)
{
    QVariantMap out;
    // The bounds check also covers an empty model, where index 0 is already outside.
    if (!model || index < 0 || index >= model->rowCount())
        return out;
    const QModelIndex at = model->index(index, 0);
    for (auto it = roles.constBegin(); it != roles.constEnd(); ++it) {
        const QVariant v = model->data(at, it.value());
        if (v.isValid())
            out.insert(QString::fromUtf8(it.key()), v);
    }
    return out;
}

QQuickItem* make_view(QQmlComponent* delegate, QQuickItem* owner, QQuickItem* parent, const QVariantMap& initial)
{
    // The delegate's own creation context comes first, so its bindings resolve names where it was
    // declared; the owner's context is the fallback.
    QQmlContext* context = delegate->creationContext();
    if (!context)
        context = qmlContext(owner);
    QObject* made = delegate->createWithInitialProperties(initial, context);
    auto* item = qobject_cast<QQuickItem*>(made);
    if (!item) {
        // The component may have made an object that is no item; it is still ours to delete.
        // Deleting null does nothing.
        delete made;
        return nullptr;
    }
    // Two different parents: the QObject parent owns the item's lifetime, the parent item places
    // it in the scene.
    item->setParent(owner);
    item->setParentItem(parent);
    return item;
}

void drop_item(QQuickItem* item)
{
    // Deletion waits for the event loop, so the item is unhooked first and is not drawn meanwhile.
    item->setParentItem(nullptr);
    item->deleteLater();
}

} // namespace qm::ui
