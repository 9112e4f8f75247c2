/*
 * Serves the leading rows of source_ as a flat list, copying no data: data reads straight through
 * to the source. Changes in the source arrive over the connections made in set_source, and follow
 * turns them, like a new limit, into row and data notices for the views. rows_ is the count last
 * announced, so it changes only between a begin and an end call.
 */
#include "leading_rows.hpp"

#include <algorithm>

namespace qm::toolbar {

void LeadingRows::set_source(QObject* s) {
  // An object that is not an item model casts to null and so clears the source.
  auto* model = qobject_cast<QAbstractItemModel*>(s);
  if (model == source_) return;
  // Otherwise the previous source's signals would still drive follow.
  for (auto& c : links_) QObject::disconnect(c);
  links_.clear();
  beginResetModel();
  source_ = model;
  rows_ = wanted();
  endResetModel();
  if (source_) {
    links_.push_back(connect(source_, &QAbstractItemModel::dataChanged, this,
                             [this](const QModelIndex& a, const QModelIndex& b, const QList<int>& roles) {
                               // With no rows, last is -1 and nothing is emitted; a change wholly
                               // past the limit is dropped the same way.
                               const int last = std::min(b.row(), rows_ - 1);
                               if (a.row() <= last) emit dataChanged(index(a.row()), index(last), roles);
                             }));
    links_.push_back(connect(source_, &QAbstractItemModel::rowsInserted, this,
                             [this](const QModelIndex&, int first, int) { follow(first); }));
    links_.push_back(connect(source_, &QAbstractItemModel::rowsRemoved, this,
                             [this](const QModelIndex&, int first, int) { follow(first); }));
    links_.push_back(connect(source_, &QAbstractItemModel::rowsMoved, this, [this] { follow(0); }));
    links_.push_back(connect(source_, &QAbstractItemModel::layoutChanged, this, [this] { follow(0); }));
    links_.push_back(connect(source_, &QAbstractItemModel::modelReset, this, [this] {
      beginResetModel();
      rows_ = wanted();
      endResetModel();
      emit count_changed();
    }));
  }
  emit source_changed();
  emit count_changed();
}

void LeadingRows::set_limit(int n) {
  n = std::max(n, 0);
  if (n == limit_) return;
  limit_ = n;
  // rows_ lies past every row that stays, so a new limit only adds or removes rows at the end,
  // with no dataChanged.
  follow(rows_);
  emit limit_changed();
}

int LeadingRows::wanted() const { return source_ ? std::min(source_->rowCount(), limit_) : 0; }

// With limit 4, inserting at row 0 of a 2-row source gives want 3: row 2 is announced as inserted,
// then rows 0 to 1 as changed. Removing row 1 of 6 leaves want at 4, so rows 1 to 3 are announced
// as changed and the count stays.
void LeadingRows::follow(int changed_from) {
  const int want = wanted();
  const int before = rows_;
  if (want > rows_) {
    beginInsertRows(QModelIndex(), rows_, want - 1);
    rows_ = want;
    endInsertRows();
  } else if (want < rows_) {
    beginRemoveRows(QModelIndex(), want, rows_ - 1);
    rows_ = want;
    endRemoveRows();
  }
  // Rows that stay show what now lies at their position.
  const int last = std::min(before, rows_) - 1;
  if (changed_from <= last) emit dataChanged(index(std::max(changed_from, 0)), index(last));
  if (before != rows_) emit count_changed();
}

int LeadingRows::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

QVariant LeadingRows::data(const QModelIndex& index, int role) const {
  if (!source_ || !index.isValid() || index.row() >= rows_) return {};
  return source_->data(source_->index(index.row(), 0), role);
}

QHash<int, QByteArray> LeadingRows::roleNames() const {
  return source_ ? source_->roleNames() : QHash<int, QByteArray>();
}

}  // namespace qm::toolbar
