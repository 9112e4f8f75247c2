#pragma once
// The rows of the page strip that have a card: a list model of "slots" over
// the page rows, one slot per card kept alive (the pages within view plus a
// small margin, see controls::strip_window). Each slot shows one page: it has
// every role of the page rows plus `strip_page`, the page's row index.
// The card geometry (lead, card_width, pitch, caption_overhang) is the page
// strip's unless set; any other strip of cards over a row model can use it.
//
// Cards are pooled by position: when the strip scrolls, a slot whose page
// left the run takes one of the pages that came in (one dataChanged for that
// slot), so scrolling creates no items and a document of any length costs
// the same number of cards. A change of one page row reaches only the slot
// showing that page, if any.
//
// `held_page` (the page being dragged) keeps its slot even out of view, so
// the card that holds the pointer grab survives until the drag ends.
//
// New slots (a document opened, the viewport widened) are added in later
// turns of the event loop, a few at a time, nearest the middle of the view
// first, within a small time budget per turn: making a card costs most of a
// millisecond, and a whole run at once would hold the UI thread for a frame.

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include "qm/controls/rules.hpp"

#include <vector>

namespace qm::ui {

class PageStripWindow : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QAbstractItemModel* source READ source WRITE set_source NOTIFY source_changed)
  // The strip content's left edge seen by the viewport (minus its x), and the viewport's width.
  Q_PROPERTY(double view_left READ view_left WRITE set_view_left NOTIFY view_changed)
  Q_PROPERTY(double view_width READ view_width WRITE set_view_width NOTIFY view_changed)
  // Where the strip is heading while it moves (its offset turned positive, like view_left).
  Q_PROPERTY(double target_left READ target_left WRITE set_target_left NOTIFY view_changed)
  Q_PROPERTY(int held_page READ held_page WRITE set_held_page NOTIFY held_page_changed)
  Q_PROPERTY(double lead READ lead WRITE set_lead NOTIFY geometry_changed)
  Q_PROPERTY(double card_width READ card_width WRITE set_card_width NOTIFY geometry_changed)
  Q_PROPERTY(double pitch READ pitch WRITE set_pitch NOTIFY geometry_changed)
  Q_PROPERTY(double caption_overhang READ caption_overhang WRITE set_caption_overhang NOTIFY geometry_changed)
  Q_PROPERTY(int count READ count NOTIFY count_changed)
  Q_PROPERTY(int first READ first NOTIFY window_changed)
  // False while slots are still to be added in a later turn.
  Q_PROPERTY(bool complete READ complete NOTIFY window_changed)

 public:
  static constexpr int page_role = Qt::UserRole + 4096;

  explicit PageStripWindow(QObject* parent = nullptr);

  QAbstractItemModel* source() const { return source_; }
  void set_source(QAbstractItemModel* source);
  double view_left() const { return view_left_; }
  void set_view_left(double left);
  double view_width() const { return view_width_; }
  void set_view_width(double width);
  double target_left() const { return target_left_; }
  void set_target_left(double left);
  int held_page() const { return held_page_; }
  void set_held_page(int page);
  double lead() const { return geometry_.lead; }
  void set_lead(double v) { set_geometry(&controls::StripGeometry::lead, v); }
  double card_width() const { return geometry_.card_width; }
  void set_card_width(double v) { set_geometry(&controls::StripGeometry::card_width, v); }
  double pitch() const { return geometry_.pitch; }
  void set_pitch(double v) { set_geometry(&controls::StripGeometry::pitch, v); }
  double caption_overhang() const { return geometry_.caption_overhang; }
  void set_caption_overhang(double v) { set_geometry(&controls::StripGeometry::caption_overhang, v); }
  int count() const { return static_cast<int>(pages_.size()); }
  int first() const { return first_; }
  bool complete() const { return !growth_pending_; }

  // The slot showing `page`, or -1 when no card shows it.
  Q_INVOKABLE int slot_of(int page) const;
  Q_INVOKABLE int page_at(int slot) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 Q_SIGNALS:
  void source_changed();
  void view_changed();
  void held_page_changed();
  void geometry_changed();
  void count_changed();
  // The run of pages moved or changed size (the cards' order by page may have changed).
  void window_changed();

 private:
  void set_geometry(double controls::StripGeometry::*field, double value);
  int source_rows() const;
  // Fits the slots to the run of the current view; `all_changed`: every kept
  // slot's page data changed too (rows moved or the source was replaced).
  void refit(bool all_changed);
  void pages_changed(int from, int to, const QList<int>& roles);

  QPointer<QAbstractItemModel> source_;
  QList<QMetaObject::Connection> connections_;
  std::vector<int> pages_;  // the page each slot shows
  double view_left_ = 0;
  double view_width_ = 0;
  double target_left_ = 0;
  int held_page_ = -1;
  controls::StripGeometry geometry_;
  int first_ = 0;
  bool growth_pending_ = false;
  bool growth_scheduled_ = false;
  bool growing_ = false;  // inside a turn that makes new cards
};

}  // namespace qm::ui
