#include "page_strip_window.hpp"

#include "qm/controls/rules.hpp"
#include "qm/ui/slow_turns.hpp"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace qm::ui {

namespace {
// Time spent making new cards in one turn of the event loop.
constexpr std::chrono::nanoseconds growth_budget = std::chrono::milliseconds(2);
}  // namespace

PageStripWindow::PageStripWindow(QObject* parent) : QAbstractListModel(parent) {}

void PageStripWindow::set_source(QAbstractItemModel* source) {
  if (source_ == source) return;
  for (const auto& c : connections_) disconnect(c);
  connections_.clear();
  // The old slots go with their source: the cards are made again for the new one.
  if (!pages_.empty()) {
    beginRemoveRows({}, 0, count() - 1);
    pages_.clear();
    endRemoveRows();
    Q_EMIT count_changed();
  }
  source_ = source;
  if (source_) {
    connections_ << connect(source_, &QAbstractItemModel::dataChanged, this,
                            [this](const QModelIndex& top, const QModelIndex& bottom, const QList<int>& roles) {
                              pages_changed(top.row(), bottom.row(), roles);
                            });
    // Rows that move shift the data of every page behind them; rows added or
    // removed behind every page shown (a document's rows arriving in turns)
    // leave the cards as they are.
    auto moved = [this] { refit(true); };
    auto moved_from = [this](const QModelIndex&, int first, int) {
      refit(std::any_of(pages_.begin(), pages_.end(), [first](int page) { return page >= first; }));
    };
    connections_ << connect(source_, &QAbstractItemModel::rowsInserted, this, moved_from);
    connections_ << connect(source_, &QAbstractItemModel::rowsRemoved, this, moved_from);
    connections_ << connect(source_, &QAbstractItemModel::rowsMoved, this, moved);
    connections_ << connect(source_, &QAbstractItemModel::modelReset, this, moved);
    connections_ << connect(source_, &QAbstractItemModel::layoutChanged, this, moved);
    connections_ << connect(source_, &QObject::destroyed, this, [this] { set_source(nullptr); });
  }
  refit(false);
  Q_EMIT source_changed();
}

void PageStripWindow::set_view_left(double left) {
  if (view_left_ == left) return;
  view_left_ = left;
  refit(false);
  Q_EMIT view_changed();
}

void PageStripWindow::set_view_width(double width) {
  if (view_width_ == width) return;
  view_width_ = width;
  refit(false);
  Q_EMIT view_changed();
}

void PageStripWindow::set_target_left(double left) {
  if (target_left_ == left) return;
  target_left_ = left;
  refit(false);
  Q_EMIT view_changed();
}

void PageStripWindow::set_held_page(int page) {
  if (held_page_ == page) return;
  held_page_ = page;
  refit(false);  // a page let go out of view gives its slot back
  Q_EMIT held_page_changed();
}

void PageStripWindow::set_geometry(double controls::StripGeometry::*field, double value) {
  if (geometry_.*field == value) return;
  geometry_.*field = value;
  refit(false);
  Q_EMIT geometry_changed();
}

int PageStripWindow::slot_of(int page) const {
  const auto it = std::find(pages_.begin(), pages_.end(), page);
  return it == pages_.end() ? -1 : static_cast<int>(it - pages_.begin());
}

int PageStripWindow::page_at(int slot) const {
  return slot >= 0 && slot < count() ? pages_[static_cast<std::size_t>(slot)] : -1;
}

int PageStripWindow::source_rows() const { return source_ ? source_->rowCount() : 0; }

int PageStripWindow::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant PageStripWindow::data(const QModelIndex& index, int role) const {
  const int page = index.isValid() ? page_at(index.row()) : -1;
  if (page < 0) return {};
  if (role == page_role) return page;
  if (!source_ || page >= source_->rowCount()) return {};
  return source_->data(source_->index(page, 0), role);
}

QHash<int, QByteArray> PageStripWindow::roleNames() const {
  QHash<int, QByteArray> names = source_ ? source_->roleNames() : QHash<int, QByteArray>{};
  names.insert(page_role, QByteArrayLiteral("strip_page"));
  return names;
}

void PageStripWindow::pages_changed(int from, int to, const QList<int>& roles) {
  for (int s = 0; s < count(); ++s) {
    const int page = pages_[static_cast<std::size_t>(s)];
    if (page >= from && page <= to) Q_EMIT dataChanged(index(s), index(s), roles);
  }
}

void PageStripWindow::refit(bool all_changed) {
  const int rows = source_rows();
  const controls::StripWindow run = controls::strip_window(view_left_, target_left_, view_width_, rows, geometry_);
  const int old_count = count();
  const int first_before = first_;
  first_ = run.first;

  // Too many slots: the last ones go (their cards with them).
  if (run.count < old_count) {
    beginRemoveRows({}, run.count, old_count - 1);
    pages_.resize(static_cast<std::size_t>(run.count));
    endRemoveRows();
  }
  const int kept_count = count();
  const auto in_run = [&](int page) { return page >= run.first && page < run.first + run.count; };
  const bool held_alive = held_page_ >= 0 && held_page_ < rows;

  // Slots that keep their page, and the pages of the run that have none.
  std::vector<int> free_slots;
  std::vector<bool> shown(static_cast<std::size_t>(run.count), false);
  for (int s = 0; s < kept_count; ++s) {
    const int page = pages_[static_cast<std::size_t>(s)];
    if (in_run(page)) shown[static_cast<std::size_t>(page - run.first)] = true;
    else if (!(held_alive && page == held_page_)) free_slots.push_back(s);
  }
  for (int s = kept_count; s < run.count; ++s) free_slots.push_back(s);
  std::vector<int> wanted;
  for (int i = 0; i < run.count; ++i)
    if (!shown[static_cast<std::size_t>(i)]) wanted.push_back(run.first + i);
  // Nearest the middle of the view first. A held page out of the run takes
  // one slot: the page left without one is the farthest from the middle (in
  // the margin, unseen).
  const double middle = (view_left_ + view_width_ / 2 - geometry_.lead) / std::max(geometry_.pitch, 1.0);
  std::stable_sort(wanted.begin(), wanted.end(), [middle](int a, int b) {
    return std::abs(a - middle) < std::abs(b - middle);
  });
  wanted.resize(std::min(wanted.size(), free_slots.size()));

  // Slots that exist take the nearest pages; new slots follow.
  std::size_t next = 0;
  for (int s : free_slots) {
    if (s >= kept_count || next == wanted.size()) break;
    pages_[static_cast<std::size_t>(s)] = wanted[next++];
    Q_EMIT dataChanged(index(s), index(s));
  }
  if (all_changed) {
    for (int s = 0; s < kept_count; ++s)
      if (std::find(free_slots.begin(), free_slots.end(), s) == free_slots.end())
        Q_EMIT dataChanged(index(s), index(s));
  }
  const bool reassigned = next > 0;
  QElapsedTimer spent;
  spent.start();
  // New cards are made in turns of their own, never inside the change that
  // asked for them (a document being opened has enough to do).
  for (int made = 0; growing_ && next < wanted.size() &&
                     (made == 0 || spent.nsecsElapsed() < growth_budget.count());
       ++made) {
    const int s = count();
    beginInsertRows({}, s, s);
    pages_.push_back(wanted[next++]);
    endInsertRows();
  }
  growth_pending_ = next < wanted.size();
  if (growth_pending_ && !growth_scheduled_) {
    growth_scheduled_ = true;
    QTimer::singleShot(0, this, [this] {
      const TurnStopwatch turn;
      growth_scheduled_ = false;
      growing_ = true;
      refit(false);
      growing_ = false;
      report_turn("strip cards", turn.elapsed());
    });
  }

  if (count() != old_count) Q_EMIT count_changed();
  if (first_ != first_before || count() != old_count || reassigned) Q_EMIT window_changed();
}

}  // namespace qm::ui
