/*
 * Keeps a table of QVariant cells in one flat vector, row after row, and presents it as a list
 * model with one role per field. set_rows(), set_values() and take_values() bring their input into
 * that layout and end in set_cells(), which compares it with the present rows and notifies the
 * differences; appending and resetting send their own notifications. m_count, not the vector's
 * size, says how many rows the views know of, so staged cells can lie beyond it until
 * add_staged_rows() announces them. count_changed follows only after the views have been told.
 */
#include "qm/ui/row_model.hpp"

#include <QDebug>

#include <algorithm>
#include <atomic>
#include <iterator>

namespace qm::ui {

namespace {
// Field i has role first_role + i; data(), roleNames() and store() all rely on this mapping.
constexpr int first_role = Qt::UserRole + 1;
}

RowModel::RowModel(QList<QByteArray> fields, QObject* parent)
    : QAbstractListModel(parent), m_fields(std::move(fields))
{
}

RowModel::~RowModel() { changed_shape(); }

// One atomic counter serves every model, so no two calls get the same number, whichever model or
// thread asks; the first is 1.
std::uint64_t RowModel::fresh_epoch()
{
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

void RowModel::count_changes_of(QByteArrayView field, std::shared_ptr<std::uint64_t> epoch)
{
    // An unknown field gives -1, which matches no column in store(), so no cell change is counted
    // then.
    m_counted_field = field_index(field);
    m_epoch = std::move(epoch);
    changed_shape();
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
    return cell(index.row(), field);
}

// Does no bounds check: callers test row and field first. With three fields, row 2, field 1 is
// cell 7. The reference points into m_cells and does not survive a reallocation.
const QVariant& RowModel::cell(int row, int field) const
{
    return m_cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(width()) + static_cast<std::size_t>(field)];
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
    // A model whose only field is "value" yields the bare value; others yield a map keyed by field
    // name.
    if (m_fields.size() == 1 && m_fields.front() == "value")
        return cell(row, 0);
    return this->row(row);
}

QVariant RowModel::value(int row, const QString& field) const
{
    const int f = m_fields.indexOf(field.toUtf8());
    if (row < 0 || row >= count() || f < 0)
        return {};
    return cell(row, f);
}

QVariantMap RowModel::row(int row) const
{
    QVariantMap map;
    if (row < 0 || row >= count())
        return map;
    for (int i = 0; i < width(); ++i)
        map.insert(QString::fromUtf8(m_fields[i]), cell(row, i));
    return map;
}

// Puts named values into field order. Unknown names are skipped with a warning, and fields not
// named stay as invalid QVariants, so the result always has one entry per field.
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

// Compares a row with new values and overwrites it if a cell differs. It sends no dataChanged
// itself: it adds the changed roles to the caller's list, without duplicates, so that several rows
// can share one notification. The row must exist and values must hold width() entries.
bool RowModel::store(int row, const QVariant* values, QList<int>& roles)
{
    QVariant* old = m_cells.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(width());
    bool changed = false;
    for (int i = 0; i < width(); ++i) {
        // QVariant compares numbers across types, so int 1 equals double 1.0; the type check makes
        // such a switch count as a change.
        if (!(old[i] == values[i]) || old[i].typeId() != values[i].typeId()) {
            changed = true;
            if (i == m_counted_field)
                changed_shape();
            if (!roles.contains(first_role + i))
                roles.append(first_role + i);
        }
    }
    if (changed)
        std::copy(values, values + width(), old);
    return changed;
}

const QVariant& RowModel::at(int row, int field) const
{
    // Static, so that the reference returned for a bad index stays valid.
    static const QVariant none;
    if (row < 0 || row >= count() || field < 0 || field >= width())
        return none;
    return cell(row, field);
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
    std::vector<QVariant> cells;
    cells.reserve(records.size() * static_cast<std::size_t>(width()));
    for (auto& record : records) {
        // Short records are padded with invalid values and long ones cut, or every later row would
        // shift out of its columns.
        record.resize(width());
        for (auto& v : record)
            cells.push_back(std::move(v));
    }
    set_cells(std::move(cells));
}

void RowModel::set_cells(std::vector<QVariant> cells)
{
    // At least 1, so that a model without fields does not divide by zero. The next line drops an
    // incomplete last row: 8 cells at width 3 become 6.
    const int w = std::max(width(), 1);
    cells.resize(cells.size() / static_cast<std::size_t>(w) * static_cast<std::size_t>(w));
    const int old_count = count();
    const int new_count = width() > 0 ? static_cast<int>(cells.size() / static_cast<std::size_t>(w)) : 0;
    const int common = std::min(old_count, new_count);
    // Rows that stay: one notification over the span of changed rows.
    QList<int> roles;
    // If rows 1 and 4 changed, dataChanged covers 1 to 4, including the unchanged rows between.
    int first_changed = -1;
    int last_changed = -1;
    for (int i = 0; i < common; ++i) {
        if (store(i, cells.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(w), roles)) {
            if (first_changed < 0)
                first_changed = i;
            last_changed = i;
        }
    }
    if (first_changed >= 0)
        Q_EMIT dataChanged(index(first_changed), index(last_changed), roles);
    if (new_count > old_count) {
        beginInsertRows({}, old_count, new_count - 1);
        if (old_count == 0) {
            // With no rows to keep, the whole vector is taken over instead of moving cell by cell.
            m_cells = std::move(cells);
        } else {
            m_cells.reserve(cells.size());
            std::move(cells.begin() + static_cast<std::ptrdiff_t>(m_cells.size()), cells.end(),
                      std::back_inserter(m_cells));
        }
        m_count = new_count;
        endInsertRows();
    } else if (new_count < old_count) {
        // Going from 5 rows to 3 removes rows 3 and 4; the first three were already compared
        // above. Cells and m_count must change between the begin and end calls, as views rely on
        // that bracket.
        beginRemoveRows({}, new_count, old_count - 1);
        m_cells.resize(static_cast<std::size_t>(new_count) * static_cast<std::size_t>(width()));
        m_count = new_count;
        endRemoveRows();
    }
    if (new_count != old_count) {
        changed_shape();
        Q_EMIT count_changed();
    }
}

void RowModel::append_cells(std::vector<QVariant> cells)
{
    if (width() == 0)
        return;
    const auto w = static_cast<std::size_t>(width());
    // Whole rows only: 7 cells at width 3 add two rows, and the seventh cell is left out.
    const int added = static_cast<int>(cells.size() / w);
    if (added == 0)
        return;
    const int at = count();
    beginInsertRows({}, at, at + added - 1);
    // Grown by doubling, not to the exact size: rows added in many small
    // steps must not move every earlier cell each time.
    const std::size_t needed = m_cells.size() + static_cast<std::size_t>(added) * w;
    if (needed > m_cells.capacity())
        m_cells.reserve(std::max(needed, 2 * m_cells.capacity()));
    std::move(cells.begin(), cells.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(added) * w),
              std::back_inserter(m_cells));
    m_count += added;
    endInsertRows();
    changed_shape();
    Q_EMIT count_changed();
}

// Only allocates; the row count and the views are untouched.
void RowModel::reserve_rows(std::size_t rows)
{
    m_cells.reserve(rows * static_cast<std::size_t>(std::max(width(), 1)));
}

void RowModel::add_staged_rows()
{
    const auto w = static_cast<std::size_t>(std::max(width(), 1));
    const std::size_t shown = static_cast<std::size_t>(m_count) * w;
    // With width 3, 2 rows shown and 11 cells stored, 5 cells are staged: one full row is added
    // and the resize drops the other two cells.
    const int added = width() > 0 ? static_cast<int>((m_cells.size() - shown) / w) : 0;
    m_cells.resize(shown + static_cast<std::size_t>(added) * w);
    if (added == 0)
        return;
    // The cells are in place already: the views hear of them now.
    const int at = m_count;
    beginInsertRows({}, at, at + added - 1);
    m_count += added;
    endInsertRows();
    changed_shape();
    Q_EMIT count_changed();
}

// Replaces everything under a model reset, so views rebuild even for equal rows, whereas
// set_rows() keeps the rows in common.
void RowModel::reset_rows(const QList<QVariantMap>& rows)
{
    const int old_count = count();
    beginResetModel();
    m_cells.clear();
    m_cells.reserve(static_cast<std::size_t>(rows.size()) * static_cast<std::size_t>(width()));
    for (const auto& r : rows)
        for (auto& v : to_record(r))
            m_cells.push_back(std::move(v));
    m_count = width() > 0 ? static_cast<int>(rows.size()) : 0;
    endResetModel();
    changed_shape();
    if (count() != old_count)
        Q_EMIT count_changed();
}

// Replaces the whole row: a field missing from values becomes an invalid QVariant rather than
// keeping its old value.
void RowModel::set_row(int row, const QVariantMap& values)
{
    if (row < 0 || row >= count())
        return;
    QList<int> roles;
    const QVariantList record = to_record(values);
    if (store(row, record.constData(), roles))
        Q_EMIT dataChanged(index(row), index(row), roles);
}

void RowModel::append_row(const QVariantMap& values)
{
    const int at = count();
    beginInsertRows({}, at, at);
    for (auto& v : to_record(values))
        m_cells.push_back(std::move(v));
    ++m_count;
    endInsertRows();
    changed_shape();
    Q_EMIT count_changed();
}

// Each value fills the first field of its own row and the other fields stay empty: at width 3, two
// values make six cells.
void RowModel::set_values(const QVariantList& values)
{
    // Copied into place: no empty cell made first and assigned over.
    const std::size_t w = static_cast<std::size_t>(std::max(width(), 1));
    std::vector<QVariant> cells;
    cells.reserve(static_cast<std::size_t>(values.size()) * w);
    for (const QVariant& value : values) {
        cells.push_back(value);
        for (std::size_t rest = 1; rest < w; ++rest)
            cells.emplace_back();
    }
    set_cells(std::move(cells));
}

void RowModel::take_values(std::vector<QVariant> values)
{
    // With a single field the list already has the cell layout and is passed on whole.
    if (width() <= 1) {
        set_cells(std::move(values));
        return;
    }
    const std::size_t w = static_cast<std::size_t>(width());
    std::vector<QVariant> cells;
    cells.reserve(values.size() * w);
    for (QVariant& value : values) {
        cells.push_back(std::move(value));
        for (std::size_t rest = 1; rest < w; ++rest)
            cells.emplace_back();
    }
    set_cells(std::move(cells));
}

// The counterpart of set_values(): reads back the first field of each row.
QVariantList RowModel::values() const
{
    QVariantList out;
    out.reserve(count());
    for (int r = 0; r < count(); ++r)
        out.append(width() > 0 ? cell(r, 0) : QVariant());
    return out;
}

} // namespace qm::ui
