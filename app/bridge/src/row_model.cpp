#include "qm/ui/row_model.hpp"

#include <QDebug>

namespace qm::ui {

namespace {
constexpr int first_role = Qt::UserRole + 1;
}

RowModel::RowModel(QList<QByteArray> fields, QObject* parent)
    : QAbstractListModel(parent), m_fields(std::move(fields))
{
}

int RowModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant RowModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= count())
        return {};
    const int field = role - first_role;
    if (field < 0 || field >= m_fields.size())
        return {};
    return m_rows[static_cast<std::size_t>(index.row())][field];
}

QHash<int, QByteArray> RowModel::roleNames() const
{
    QHash<int, QByteArray> names;
    for (int i = 0; i < m_fields.size(); ++i)
        names.insert(first_role + i, m_fields[i]);
    return names;
}

QVariant RowModel::get(int row) const
{
    if (row < 0 || row >= count())
        return {};
    if (m_fields.size() == 1 && m_fields.front() == "value")
        return m_rows[static_cast<std::size_t>(row)].front();
    return this->row(row);
}

QVariant RowModel::value(int row, const QString& field) const
{
    const int f = m_fields.indexOf(field.toUtf8());
    if (row < 0 || row >= count() || f < 0)
        return {};
    return m_rows[static_cast<std::size_t>(row)][f];
}

QVariantMap RowModel::row(int row) const
{
    QVariantMap map;
    if (row < 0 || row >= count())
        return map;
    const auto& record = m_rows[static_cast<std::size_t>(row)];
    for (int i = 0; i < m_fields.size(); ++i)
        map.insert(QString::fromUtf8(m_fields[i]), record[i]);
    return map;
}

QVariantList RowModel::to_record(const QVariantMap& values) const
{
    QVariantList record(m_fields.size());
    for (auto it = values.begin(); it != values.end(); ++it) {
        const int f = m_fields.indexOf(it.key().toUtf8());
        if (f < 0) {
            qWarning("RowModel: unknown field %s", qPrintable(it.key()));
            continue;
        }
        record[f] = it.value();
    }
    return record;
}

void RowModel::store(int row, QVariantList record)
{
    auto& old = m_rows[static_cast<std::size_t>(row)];
    QList<int> roles;
    for (int i = 0; i < m_fields.size(); ++i) {
        if (!(old[i] == record[i]) || old[i].typeId() != record[i].typeId())
            roles.append(first_role + i);
    }
    if (roles.isEmpty())
        return;
    old = std::move(record);
    const QModelIndex at = index(row);
    Q_EMIT dataChanged(at, at, roles);
}

void RowModel::set_rows(const QList<QVariantMap>& rows)
{
    const int old_count = count();
    const int new_count = static_cast<int>(rows.size());
    const int common = std::min(old_count, new_count);
    for (int i = 0; i < common; ++i)
        store(i, to_record(rows[i]));
    if (new_count > old_count) {
        beginInsertRows({}, old_count, new_count - 1);
        for (int i = old_count; i < new_count; ++i)
            m_rows.push_back(to_record(rows[i]));
        endInsertRows();
    } else if (new_count < old_count) {
        beginRemoveRows({}, new_count, old_count - 1);
        m_rows.resize(static_cast<std::size_t>(new_count));
        endRemoveRows();
    }
    if (new_count != old_count)
        Q_EMIT count_changed();
}

void RowModel::set_row(int row, const QVariantMap& values)
{
    if (row < 0 || row >= count())
        return;
    store(row, to_record(values));
}

void RowModel::append_row(const QVariantMap& values)
{
    const int at = count();
    beginInsertRows({}, at, at);
    m_rows.push_back(to_record(values));
    endInsertRows();
    Q_EMIT count_changed();
}

void RowModel::set_values(const QVariantList& values)
{
    QList<QVariantMap> rows;
    rows.reserve(values.size());
    const QString field = m_fields.isEmpty() ? QString() : QString::fromUtf8(m_fields.front());
    for (const auto& v : values)
        rows.append(QVariantMap{{field, v}});
    set_rows(rows);
}

QVariantList RowModel::values() const
{
    QVariantList out;
    out.reserve(count());
    for (const auto& record : m_rows)
        out.append(record.isEmpty() ? QVariant() : record.front());
    return out;
}

} // namespace qm::ui
