#pragma once
// Shared by the items that draw program-made images: the scene-graph node is
// kept between frames and the texture is only uploaded again when the image
// changed; pictures of many tiles add their nodes under a fresh root.
#include <QImage>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGNode>

namespace qm::renderer {

// An image node that owns its texture and scales it smoothly.
inline QSGImageNode* new_image_node(QQuickWindow& window) {
  QSGImageNode* node = window.createImageNode();
  node->setOwnsTexture(true);
  node->setFiltering(QSGTexture::Linear);
  return node;
}

// Before a node is added under `root`, which is already in the tree: the
// software renderer takes a node added under a plain node already in the tree
// without the item's transform, while a subtree added as a whole is placed
// right. So the children move to a new root, which replaces the old; `root`
// is then that new one.
inline void move_to_fresh_root(QSGNode*& root) {
  auto* moved = new QSGNode;
  while (QSGNode* child = root->firstChild()) {
    root->removeChildNode(child);
    moved->appendChildNode(child);
  }
  delete root;
  root = moved;
}

// Returns `node` (made when null) showing `image`; `texture_key` remembers the
// uploaded image between calls.
inline QSGImageNode* image_node_showing(QQuickWindow* window, QSGImageNode* node, const QImage& image,
                                        qint64& texture_key) {
  if (!node) {
    node = new_image_node(*window);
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
