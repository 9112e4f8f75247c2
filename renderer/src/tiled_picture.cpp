/*
 * Shows a painted picture as a grid of tiles, with an image node only for tiles that have
 * something on them, and repaints just the tiles that changed. invalidate maps a changed rectangle
 * to cells in dirty_, using the pixel ratio and grid size saved by the last update; update then
 * paints those cells and uploads them as textures. nodes_ points into the tree under the root
 * update returned, so the next call needs that root back, or null once the tree is gone.
 */
#include "qm/renderer/tiled_picture.hpp"

#include "image_node.hpp"

#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGNode>

#include <algorithm>
#include <cmath>
#include <vector>

namespace qm::renderer {

void TiledPicture::invalidate(const QRectF& item_rect) {
  if (all_dirty_ || item_rect.isEmpty()) return;
  // Without a grid from an earlier update there are no cells to mark, so the whole picture counts
  // as changed.
  if (!(dpr_ > 0) || grid_px_.isEmpty()) {
    all_dirty_ = true;
    return;
  }
  // One device pixel more each way: painting is anti-aliased at the edges.
  const QRectF device(item_rect.x() * dpr_ - 1, item_rect.y() * dpr_ - 1, item_rect.width() * dpr_ + 2,
                      item_rect.height() * dpr_ + 2);
  const int cols = (grid_px_.width() + tile_px - 1) / tile_px, rows = (grid_px_.height() + tile_px - 1) / tile_px;
  // A rectangle wholly outside the grid leaves x0 > x1 or y0 > y1 and marks nothing.
  const int x0 = std::max(0, static_cast<int>(std::floor(device.left() / tile_px)));
  const int y0 = std::max(0, static_cast<int>(std::floor(device.top() / tile_px)));
  const int x1 = std::min(cols - 1, static_cast<int>(std::floor(device.right() / tile_px)));
  const int y1 = std::min(rows - 1, static_cast<int>(std::floor(device.bottom() / tile_px)));
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) dirty_.insert({x, y});
}

void TiledPicture::forget_nodes() {
  nodes_.clear();
  all_dirty_ = true;
}

QSGNode* TiledPicture::update(QSGNode* old, QQuickWindow& window, const QSizeF& item_size, qreal dpr,
                              const Occupied& occupied, const Painter& paint) {
  // Rounded up to whole device pixels, less 1e-6 for floating-point noise: 100 at a ratio of 1.1
  // comes to 110.00000000000001, which must give 110 and not 111.
  const QSize grid(static_cast<int>(std::ceil(std::max<qreal>(item_size.width(), 0) * dpr - 1e-6)),
                   static_cast<int>(std::ceil(std::max<qreal>(item_size.height(), 0) * dpr - 1e-6)));
  // These pointers belong to a tree no longer in use, so they are dropped without a delete.
  if (!old) nodes_.clear();
  if (!old || dpr != dpr_ || grid != grid_px_) all_dirty_ = true;
  dpr_ = dpr;
  grid_px_ = grid;
  // Pictures of absurd sizes (a damaged window size) are not made.
  if (grid.isEmpty() || grid.width() > 32768 || grid.height() > 32768) {
    delete old;
    nodes_.clear();
    dirty_.clear();
    all_dirty_ = false;
    return nullptr;
  }
  QSGNode* root = old ? old : new QSGNode;
  bool root_is_new = !old;
  const int cols = (grid.width() + tile_px - 1) / tile_px, rows = (grid.height() + tile_px - 1) / tile_px;
  std::vector<Cell> cells;
  if (all_dirty_) {
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < cols; ++x) cells.push_back({x, y});
    // Nodes of cells the grid no longer holds go.
    for (auto it = nodes_.begin(); it != nodes_.end();) {
      if (it->first.first >= cols || it->first.second >= rows) {
        root->removeChildNode(it->second);
        delete it->second;
        it = nodes_.erase(it);
      } else {
        ++it;
      }
    }
  } else {
    for (const Cell& c : dirty_)
      if (c.first < cols && c.second < rows) cells.push_back(c);
  }
  all_dirty_ = false;
  dirty_.clear();

  for (const Cell& cell : cells) {
    // Tiles in the last column and row are cut to the grid: one 10 pixels wider than two tiles has
    // a third column 10 pixels wide.
    const QRect device = QRect(cell.first * tile_px, cell.second * tile_px, tile_px, tile_px) & QRect(QPoint(), grid);
    auto found = nodes_.find(cell);
    if (!occupied(device)) {
      if (found != nodes_.end()) {
        root->removeChildNode(found->second);
        delete found->second;
        nodes_.erase(found);
      }
      continue;
    }
    QImage picture(device.size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    paint(picture, device);
    QSGImageNode* node = found != nodes_.end() ? found->second : nullptr;
    const bool fresh = !node;
    if (fresh) {
      node = new_image_node(window);
      if (!root_is_new) {
        move_to_fresh_root(root);
        root_is_new = true;
      }
    }
    node->setTexture(window.createTextureFromImage(picture));
    node->setSourceRect(QRectF(QPointF(0, 0), QSizeF(device.size())));
    node->setRect(item_rect(device, dpr));
    ++uploads_;
    if (fresh) {
      root->appendChildNode(node);
      nodes_[cell] = node;
    }
  }
  // The next update then gets no old root and looks at every cell again.
  if (nodes_.empty()) {
    delete root;
    return nullptr;
  }
  return root;
}

}  // namespace qm::renderer
