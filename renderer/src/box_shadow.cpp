#include "box_shadow.hpp"

#include "qm/renderer/box_shadow_image.hpp"

#include <QQuickWindow>
#include <QSGImageNode>

#include <cmath>

namespace qm::renderer {

BoxShadowCache& box_shadow_cache() {
  static BoxShadowCache cache;
  return cache;
}

BoxShadow::BoxShadow(QQuickItem* parent) : QQuickItem(parent) {
  setFlag(ItemHasContents, true);
  connect(this, &BoxShadow::styleChanged, this, &QQuickItem::update);
  // A hidden shadow leaves its image for when it is shown (below).
  connect(this, &QQuickItem::visibleChanged, this, [this] {
    if (isVisible()) update();
  });
}

void BoxShadow::setColor(const QColor& c) {
  if (c == color_) return;
  color_ = c;
  emit styleChanged();
}

void BoxShadow::changed(qreal& field, qreal v) {
  // A non-finite length from a binding keeps the previous shadow.
  if (!std::isfinite(v) || v == field) return;
  field = v;
  emit styleChanged();
}

void BoxShadow::setBlur(qreal v) { changed(blur_, std::max<qreal>(v, 0)); }
void BoxShadow::setSpread(qreal v) { changed(spread_, v); }
void BoxShadow::setOffsetX(qreal v) { changed(offset_x_, v); }
void BoxShadow::setOffsetY(qreal v) { changed(offset_y_, v); }
void BoxShadow::setRadius(qreal v) { changed(radius_, v); }
void BoxShadow::setInset(bool v) {
  if (v == inset_) return;
  inset_ = v;
  emit styleChanged();
}

void BoxShadow::geometryChange(const QRectF& now, const QRectF& before) {
  QQuickItem::geometryChange(now, before);
  if (now.size() != before.size()) update();
}

namespace {
BoxShadowStyle style_of(const BoxShadow& item, const QColor& color) {
  BoxShadowStyle style;
  style.width = static_cast<float>(item.width());
  style.height = static_cast<float>(item.height());
  const QRgb c = color.rgba();
  style.rgba = (std::uint32_t(qRed(c)) << 24) | (std::uint32_t(qGreen(c)) << 16) |
               (std::uint32_t(qBlue(c)) << 8) | std::uint32_t(qAlpha(c));
  style.blur = static_cast<float>(item.blur());
  const float r = static_cast<float>(item.radius());
  style.radii = {r, r, r, r};
  style.spread = static_cast<float>(item.spread());
  style.offset_x = static_cast<float>(item.offsetX());
  style.offset_y = static_cast<float>(item.offsetY());
  style.inset = item.inset();
  return style;
}
}  // namespace

std::optional<BoxShadowKey> BoxShadow::image_key() const {
  const double scale = window() ? window()->effectiveDevicePixelRatio() : 1.0;
  const BoxShadowStyle style = style_of(*this, color_);
  if (!box_shadow_drawn(style, scale)) return std::nullopt;
  auto key = box_shadow_key(style, scale);
  if (!key) return std::nullopt;
  return box_shadow_whole_key(*key).key;
}

QSGNode* BoxShadow::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  // The scene graph updates hidden items too (a hover card's shadow in the
  // first frame): one that shows nothing keeps what it has, and is updated
  // again once it is shown, in the same sync.
  if (!isVisible()) return old;
  const double scale = window() ? window()->effectiveDevicePixelRatio() : 1.0;
  const BoxShadowStyle style = style_of(*this, color_);

  BoxShadowPieces pieces;
  QPointF fraction;
  if (box_shadow_drawn(style, scale))
    if (auto key = box_shadow_key(style, scale)) {
      // Whole pixels: a resize that moves the size by fractions blurs nothing new.
      const BoxShadowWholeKey whole = box_shadow_whole_key(*key);
      pieces = box_shadow_cache().lookup_pieces(whole.key);
      fraction = whole.fraction;
    }
  const auto rects = box_shadow_piece_rects(pieces);
  const auto targets = box_shadow_piece_targets(pieces, fraction);
  if (rects.empty()) {
    delete old;
    texture_key_ = 0;
    return nullptr;
  }
  // Up to nine image nodes over one small texture: a large shadow's flat
  // middle is stretched when drawn, so a resize neither widens an image nor
  // uploads one the size of the item.
  QSGNode* root = old ? old : new QSGNode;
  while (root->childCount() > static_cast<int>(rects.size())) {
    QSGNode* last = root->lastChild();
    root->removeChildNode(last);
    delete last;
  }
  if (root->childCount() == 0) {
    QSGImageNode* first = window()->createImageNode();
    first->setOwnsTexture(true);  // the others share its texture
    first->setFiltering(QSGTexture::Linear);
    root->appendChildNode(first);
    texture_key_ = 0;
  }
  auto* first = static_cast<QSGImageNode*>(root->firstChild());
  QSGTexture* texture = first->texture();
  if (texture_key_ != pieces.image.cacheKey() || !texture) {
    texture = window()->createTextureFromImage(pieces.image);
    // The first piece deletes the old texture when it takes the new one, and
    // the renderer compares the pieces' materials right then: the others
    // must have let go of it first.
    for (int i = root->childCount() - 1; i > 0; --i)
      static_cast<QSGImageNode*>(root->childAtIndex(i))->setTexture(texture);
    first->setTexture(texture);
    texture_key_ = pieces.image.cacheKey();
  }
  const QPointF origin = box_shadow_origin(style, scale) / scale;
  for (std::size_t i = 0; i < rects.size(); ++i) {
    QSGImageNode* piece = nullptr;
    const bool added = static_cast<int>(i) >= root->childCount();
    if (!added) {
      piece = static_cast<QSGImageNode*>(root->childAtIndex(static_cast<int>(i)));
    } else {
      piece = window()->createImageNode();
      piece->setOwnsTexture(false);
      piece->setFiltering(QSGTexture::Linear);
    }
    if (piece->texture() != texture) piece->setTexture(texture);
    piece->setSourceRect(QRectF(rects[i].source));
    const QRectF& target = targets[i];
    piece->setRect(QRectF(origin + target.topLeft() / scale, target.size() / scale));
    // A piece joins the tree only once it has its texture: the software
    // renderer reads a node as soon as it is added.
    if (added) root->appendChildNode(piece);
  }
  return root;
}

}  // namespace qm::renderer
