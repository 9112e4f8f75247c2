#pragma once
// LeadingRows: the first `limit` rows of another list model, updated in place
// as it changes (a row added or removed before the limit shows as the rows
// after it changing). The marks list shows at most a few rows, so it makes
// items for these alone, however many marks the slide holds.

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace qm::toolbar {

class LeadingRows : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QObject* source READ source WRITE set_source NOTIFY source_changed)
  Q_PROPERTY(int limit READ limit WRITE set_limit NOTIFY limit_changed)
  Q_PROPERTY(int count READ rowCount NOTIFY count_changed)

public:
  using QAbstractListModel::QAbstractListModel;

  QObject* source() const { return source_.data(); }
  void set_source(QObject* s);
  int limit() const { return limit_; }
  void set_limit(int n);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

signals:
  void source_changed();
  void limit_changed();
  void count_changed();

private:
  int wanted() const;
  // Brings the row count to what the source gives and announces rows from
  // `changed_from` on as changed.
  void follow(int changed_from);

  QPointer<QAbstractItemModel> source_;
  std::vector<QMetaObject::Connection> links_;
  int limit_ = 0;
  int rows_ = 0;
};

}  // namespace qm::toolbar
