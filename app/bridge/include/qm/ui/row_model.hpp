#pragma once
// A list model whose rows are records with a fixed list of fields (one role
// per field, named as the field). Program code replaces rows or the whole list;
// rows that stay are updated in place (dataChanged for the fields that
// changed), so views keep their delegates. Plain-value models use the single
// field "value".

#include <QAbstractListModel>
#include <QByteArray>
#include <QList>
#include <QVariant>
#include <QVariantMap>
#include <cstdint>
#include <memory>
#include <vector>

namespace qm::ui {

class RowModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY count_changed)

public:
    explicit RowModel(QList<QByteArray> fields, QObject* parent = nullptr);
    ~RowModel() override;

    // Counts in *epoch, which several models may share, every change of
    // `field`'s values and of the number of rows, this model's end included:
    // an index of that field over many models stays true while the count
    // stands still, and other fields (pictures, versions) change freely.
    void count_changes_of(QByteArrayView field, std::shared_ptr<std::uint64_t> epoch);
    // A value no epoch of this process held before: an index learnt under
    // one epoch can never be taken as current under another.
    static std::uint64_t fresh_epoch();

    const QList<QByteArray>& fields() const { return m_fields; }
    int count() const { return m_count; }

    // The row as a map of its fields; for a plain-value model, the value.
    Q_INVOKABLE QVariant get(int row) const;
    Q_INVOKABLE QVariant value(int row, const QString& field) const;

    QVariantMap row(int row) const;
    // Replaces the list: rows that exist on both sides are updated in place,
    // the tail is inserted or removed. Unknown fields are ignored with a warning.
    void set_rows(const QList<QVariantMap>& rows);
    // The same with rows given as records: one value per field, in the order
    // of fields() (missing values are empty). No per-row map is built, so a
    // list of many thousand rows is replaced in a few milliseconds.
    void set_records(std::vector<QVariantList> records);
    // The same with every row's values one after the other (fields().size()
    // values per row); no allocation per row at all.
    void set_cells(std::vector<QVariant> cells);
    // Adds rows after the last one, given as cells like set_cells (a partial
    // last row is dropped): one insertion, the rows before are not compared.
    void append_cells(std::vector<QVariant> cells);
    // Room for `rows` rows in all: a list that will grow to that size in many
    // appends is then never moved (nor its new memory faulted in) while it grows.
    void reserve_rows(std::size_t rows);
    // Rows made in place after the last one: stage_cell() adds one cell (row
    // by row, in the order of fields()) that no view sees yet;
    // add_staged_rows() makes every whole staged row part of the list with one
    // insertion (a partial row is dropped). Nothing else may change the model
    // between the two.
    void stage_cell(QVariant value) { m_cells.push_back(std::move(value)); }
    void add_staged_rows();
    // Position of `field` in fields(), or -1.
    int field_index(QByteArrayView field) const;
    // The value of field number `field` (field_index) of `row`, or an empty one
    // outside the list: for loops over many rows, which value() would make
    // look the name up for every row.
    const QVariant& at(int row, int field) const;
    // A copy of every row's values, laid out as set_cells takes them: the way
    // to change some fields of many rows with one notification.
    std::vector<QVariant> cells() const { return m_cells; }
    // Replaces the whole list with one reset (views rebuild their delegates).
    void reset_rows(const QList<QVariantMap>& rows);
    // Replaces one row in place; an index outside the list is ignored.
    void set_row(int row, const QVariantMap& values);
    void append_row(const QVariantMap& values);
    // Plain-value models: one row per value.
    void set_values(const QVariantList& values);
    // The same from values made for it: a one-field model takes them as its cells.
    void take_values(std::vector<QVariant> values);
    QVariantList values() const;
    void clear() { set_rows({}); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void count_changed();

private:
    QVariantList to_record(const QVariantMap& values) const;
    // Replaces the values of `row` with `values` (one per field); its changed
    // fields are added to `roles`.
    bool store(int row, const QVariant* values, QList<int>& roles);
    const QVariant& cell(int row, int field) const;
    int width() const { return static_cast<int>(m_fields.size()); }
    void changed_shape()
    {
        if (m_epoch)
            *m_epoch = fresh_epoch();
    }

    QList<QByteArray> m_fields;
    int m_counted_field = -1;
    std::shared_ptr<std::uint64_t> m_epoch;
    // Row after row, one value per field: rows cost no allocation of their own.
    std::vector<QVariant> m_cells;
    int m_count = 0;
};

} // namespace qm::ui
