#pragma once
// A picture painted by program code into square tiles of device pixels and
// shown through one texture node per tile that holds anything: an item that
// draws many small things (a slide's marks, their badges) paints them all
// into a few tiles, and a change repaints and uploads only the tiles it
// touched. The item calls update() from its updatePaintNode.

#include <QImage>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>

#include <functional>
#include <map>
#include <set>
#include <utility>

class QQuickWindow;
class QSGImageNode;
class QSGNode;

namespace qm::renderer {

class TiledPicture {
public:
  static constexpr int tile_px = 256;

  // Whether anything is drawn into a device rectangle (may say yes too often).
  using Occupied = std::function<bool(const QRect& device)>;
  // Paints the device rectangle `device` into `tile` (its size, transparent).
  using Painter = std::function<void(QImage& tile, const QRect& device)>;

  // The device rectangle `device` in item coordinates.
  static QRectF item_rect(const QRect& device, qreal dpr) {
    return {device.x() / dpr, device.y() / dpr, device.width() / dpr, device.height() / dpr};
  }

  // The part of the item (item coordinates) to paint again at the next update.
  void invalidate(const QRectF& item_rect);
  void invalidate_all() { all_dirty_ = true; }
  bool pending() const { return all_dirty_ || !dirty_.empty(); }

  // Paints the tiles asked for and returns the node tree to show (null when
  // nothing is drawn). `old` is what the item returned last time.
  QSGNode* update(QSGNode* old, QQuickWindow& window, const QSizeF& item_size, qreal dpr, const Occupied& occupied,
                  const Painter& paint);
  // The tree went with the scene graph (the item left its window).
  void forget_nodes();

  // Tile pictures handed to the renderer so far.
  int uploads() const { return uploads_; }
  int tiles_shown() const { return static_cast<int>(nodes_.size()); }

private:
  using Cell = std::pair<int, int>;
  std::map<Cell, QSGImageNode*> nodes_;
  std::set<Cell> dirty_;
  bool all_dirty_ = true;
  QSize grid_px_;
  qreal dpr_ = 0;
  int uploads_ = 0;
};

}  // namespace qm::renderer
