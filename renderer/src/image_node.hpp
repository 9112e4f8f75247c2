#pragma once
// Shared by the items that draw one program-made image: the scene-graph node is
// kept between frames and the texture is only uploaded again when the image changed.
#include <QImage>
#include <QQuickWindow>
#include <QSGImageNode>

namespace qm::renderer {

// Returns `node` (made when null) showing `image`; `texture_key` remembers the
// uploaded image between calls.
inline QSGImageNode* image_node_showing(QQuickWindow* window, QSGImageNode* node, const QImage& image,
                                        qint64& texture_key) {
  if (!node) {
    node = window->createImageNode();
    node->setOwnsTexture(true);
    node->setFiltering(QSGTexture::Linear);
    texture_key = 0;
  }
  if (texture_key != image.cacheKey() || !node->texture()) {
    node->setTexture(window->createTextureFromImage(image));
    texture_key = image.cacheKey();
  }
  node->setSourceRect(QRectF(0, 0, image.width(), image.height()));
  return node;
}

}  // namespace qm::renderer
