#include "qm/renderer/dot_band.hpp"

#include <QSGImageNode>
#include <QSGTexture>

#include <QPainter>
#include <QQuickWindow>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace qm::renderer {

DotBand::DotBand(QQuickItem* parent) : QQuickItem(parent) { setFlag(ItemHasContents, true); }

void DotBand::set_color(const QColor& c) {
  if (c.rgba() == color_.rgba() && c.isValid() == color_.isValid()) return;
  color_ = c;
  dirty_ = true;
  emit look_changed();
  update();
}

// A new origin or size only shows another part of the kept sheet.
void DotBand::set_origin_x(qreal v) {
  if (v == origin_x_) return;
  origin_x_ = v;
  emit look_changed();
  update();
}

void DotBand::set_origin_y(qreal v) {
  if (v == origin_y_) return;
  origin_y_ = v;
  emit look_changed();
  update();
}

void DotBand::geometryChange(const QRectF& now, const QRectF& before) {
  QQuickItem::geometryChange(now, before);
  if (now.size() != before.size()) update();
}

QPoint DotBand::sheet_offset(double scale, QPointF origin) {
  // band_image moves the tiles by the rounded phase: the band's pixel (x, y)
  // is the sheet's (x - phase, y - phase) taken modulo the tile.
  const int tile_px = static_cast<int>(std::lround(tile * scale));
  if (tile_px <= 0) return {};
  const auto offset = [&](double o) {
    const int phase = static_cast<int>(std::round(std::fmod(o * scale, tile_px)));
    return ((-phase) % tile_px + tile_px) % tile_px;
  };
  return {offset(origin.x()), offset(origin.y())};
}

int DotBand::sheet_side(double scale) {
  const int tile_px = std::max(1, static_cast<int>(std::lround(tile * scale)));
  constexpr int cell = 256;  // at least, in device pixels
  return ((cell + tile_px - 1) / tile_px + 1) * tile_px;
}

QList<DotBand::Cell> DotBand::cells(QSize pixels, double scale, QPointF origin) {
  QList<Cell> out;
  if (pixels.isEmpty()) return out;
  const int tile_px = std::max(1, static_cast<int>(std::lround(tile * scale)));
  // A cell is a whole number of tiles, so every cell starts at the same phase
  // and shows the same part of the sheet; the offset is below one tile.
  const int cell = sheet_side(scale) - tile_px;
  const QPoint at = sheet_offset(scale, origin);
  for (int y = 0; y < pixels.height(); y += cell)
    for (int x = 0; x < pixels.width(); x += cell) {
      const QSize size(std::min(cell, pixels.width() - x), std::min(cell, pixels.height() - y));
      out.push_back({QRect(QPoint(x, y), size), QRect(at, size)});
    }
  return out;
}

QImage DotBand::band_image(QSize pixels, double scale, QPointF origin, const QColor& color) {
  QImage out(pixels, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  if (pixels.isEmpty() || color.alpha() == 0) return out;
  // One tile at device pixels, then the band filled with it from the sheet's origin.
  const int tile_px = static_cast<int>(std::lround(tile * scale));
  QImage cell(tile_px, tile_px, QImage::Format_ARGB32_Premultiplied);
  cell.fill(Qt::transparent);
  {
    QPainter p(&cell);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.scale(static_cast<double>(tile_px) / tile, static_cast<double>(tile_px) / tile);
    p.drawEllipse(QPointF(12, 12), 1.0, 1.0);
  }
  QPainter p(&out);
  QBrush brush(cell);
  const double phase_x = std::fmod(origin.x() * scale, tile_px);
  const double phase_y = std::fmod(origin.y() * scale, tile_px);
  brush.setTransform(QTransform::fromTranslate(std::round(phase_x), std::round(phase_y)));
  p.fillRect(QRect(QPoint(0, 0), pixels), brush);
  return out;
}

namespace {

// The sheets of the last few looks, by scale and colour; a sheet is drawn by
// the first thread that asks for it, outside the lock.
class SheetCache {
public:
  QImage get(double scale, const QColor& color) {
    const Key key{scale, color.rgba()};
    std::unique_lock lock(mutex_);
    const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == key; });
    if (it != entries_.end()) {
      // Most recent last: the first entry is the one to drop.
      std::rotate(it, it + 1, entries_.end());
      const std::shared_future<QImage> made = entries_.back().second;
      lock.unlock();
      return made.get();
    }
    std::promise<QImage> mine;
    if (entries_.size() == capacity) entries_.erase(entries_.begin());
    entries_.emplace_back(key, mine.get_future().share());
    lock.unlock();
    const int side = DotBand::sheet_side(scale);
    QImage image = DotBand::band_image(QSize(side, side), scale, QPointF(0, 0), color);
    mine.set_value(image);
    return image;
  }

  bool kept(double scale, const QColor& color) {
    const Key key{scale, color.rgba()};
    std::lock_guard lock(mutex_);
    return std::any_of(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == key; });
  }

private:
  using Key = std::pair<double, QRgb>;
  static constexpr std::size_t capacity = 4;
  std::mutex mutex_;
  std::vector<std::pair<Key, std::shared_future<QImage>>> entries_;
};

SheetCache& sheet_cache() {
  static SheetCache cache;
  return cache;
}

double scale_of(const QQuickItem& item) {
  return item.window() ? item.window()->effectiveDevicePixelRatio() : 1.0;
}

}  // namespace

QImage DotBand::sheet(double scale, const QColor& color) { return sheet_cache().get(scale, color); }

bool DotBand::sheet_kept(double scale, const QColor& color) { return sheet_cache().kept(scale, color); }

std::function<void()> DotBand::sheet_job() const {
  if (width() <= 0 || height() <= 0 || color_.alpha() == 0) return {};
  sheet_cache();  // made on this thread first, so it outlives the job's
  return [scale = scale_of(*this), color = color_] { sheet(scale, color); };
}

namespace {

// The band's cells, sharing the one texture this node owns.
class CellsNode : public QSGNode {
public:
  std::unique_ptr<QSGTexture> texture;
  qint64 texture_key = 0;
};

}  // namespace

QSGNode* DotBand::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  auto* node = static_cast<CellsNode*>(old);
  const double scale = scale_of(*this);
  const QSize pixels(static_cast<int>(std::ceil(width() * scale - 1e-6)),
                     static_cast<int>(std::ceil(height() * scale - 1e-6)));
  if (pixels.isEmpty() || color_.alpha() == 0) {
    delete node;
    sheet_ = QImage();
    return nullptr;
  }
  if (dirty_ || sheet_scale_ != scale || sheet_.isNull()) {
    sheet_ = sheet(scale, color_);
    sheet_scale_ = scale;
    dirty_ = false;
  }
  if (!node) node = new CellsNode;
  const bool new_texture = !node->texture || node->texture_key != sheet_.cacheKey();
  std::unique_ptr<QSGTexture> retired;  // goes once no cell shows it
  if (new_texture) {
    retired = std::move(node->texture);
    node->texture.reset(window()->createTextureFromImage(sheet_));
    node->texture_key = sheet_.cacheKey();
  }
  const QList<Cell> cells = DotBand::cells(pixels, scale, QPointF(origin_x_, origin_y_));
  while (node->childCount() > cells.size()) {
    QSGNode* last = node->lastChild();
    node->removeChildNode(last);
    delete last;
  }
  while (node->childCount() < cells.size()) {
    QSGImageNode* image = window()->createImageNode();
    image->setOwnsTexture(false);
    image->setFiltering(QSGTexture::Linear);
    image->setTexture(node->texture.get());
    node->appendChildNode(image);
  }
  QSGNode* child = node->firstChild();
  for (const Cell& cell : cells) {
    auto* image = static_cast<QSGImageNode*>(child);
    if (new_texture) image->setTexture(node->texture.get());
    image->setSourceRect(QRectF(cell.source));
    image->setRect(QRectF(cell.target.x() / scale, cell.target.y() / scale, cell.target.width() / scale,
                          cell.target.height() / scale));
    child = child->nextSibling();
  }
  return node;
}

}  // namespace qm::renderer
