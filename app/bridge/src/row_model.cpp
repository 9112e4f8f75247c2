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

bool RowModel::store(int row, QVariantList record, QList<int>& roles)
{
    record.resize(m_fields.size());
    auto& old = m_rows[static_cast<std::size_t>(row)];
    bool changed = false;
    for (int i = 0; i < m_fields.size(); ++i) {
        if (!(old[i] == record[i]) || old[i].typeId() != record[i].typeId()) {
            changed = true;
            if (!roles.contains(first_role + i))
                roles.append(first_role + i);
        }
    }
    if (changed)
        old = std::move(record);
    return changed;
}

int RowModel::field_index(QByteArrayView field) const
{
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i] == field)
            return i;
    return -1;
}

void RowModel::set_rows(const QList<QVariantMap>& rows)
{
    std::vector<QVariantList> records;
    records.reserve(static_cast<std::size_t>(rows.size()));
    for (const auto& r : rows)
        records.push_back(to_record(r));
    set_records(std::move(records));
}

void RowModel::set_records(std::vector<QVariantList> records)
{
    const int old_count = count();
    const int new_count = static_cast<int>(records.size());
    const int common = std::min(old_count, new_count);
    // Rows that stay: one notification over the span of changed rows.
    QList<int> roles;
    int first_changed = -1;
    int last_changed = -1;
    for (int i = 0; i < common; ++i) {
        if (store(i, std::move(records[static_cast<std::size_t>(i)]), roles)) {
            if (first_changed < 0)
                first_changed = i;
            last_changed = i;
        }
    }
    if (first_changed >= 0)
        Q_EMIT dataChanged(index(first_changed), index(last_changed), roles);
    if (new_count > old_count) {
        beginInsertRows({}, old_count, new_count - 1);
        m_rows.reserve(static_cast<std::size_t>(new_count));
        for (int i = old_count; i < new_count; ++i) {
            auto& record = records[static_cast<std::size_t>(i)];
            record.resize(m_fields.size());
            m_rows.push_back(std::move(record));
        }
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
    QList<int> roles;
    if (store(row, to_record(values), roles))
        Q_EMIT dataChanged(index(row), index(row), roles);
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
    std::vector<QVariantList> records;
    records.reserve(static_cast<std::size_t>(values.size()));
    for (const auto& v : values)
        records.push_back(QVariantList{v});
    set_records(std::move(records));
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
