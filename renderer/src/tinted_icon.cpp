#include "tinted_icon.hpp"

#include "image_node.hpp"

#include <QBuffer>
#include <QCache>
#include <QFile>
#include <QImageReader>
#include <QMutex>
#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSet>
#include <QWaitCondition>

#include <cmath>

namespace qm::renderer {

namespace {

struct IconCache {
  QMutex mutex;
  QCache<QString, QImage> images{512};
  QHash<QString, QByteArray> files;
  // Keys being drawn, outside the lock: the first frame's sync then waits
  // only for an icon it needs that render_ahead is drawing, never for others.
  QSet<QString> drawing;
  QWaitCondition drawn;
};

IconCache& icon_cache() {
  static IconCache cache;
  return cache;
}

}  // namespace

QImage TintedIcon::icon_image(const QString& path, QSize pixels, const QColor& tint, bool tinted) {
  if (path.isEmpty() || pixels.isEmpty()) return {};
  const QString key = QStringLiteral("%1|%2x%3|%4|%5")
                          .arg(path)
                          .arg(pixels.width())
                          .arg(pixels.height())
                          .arg(tinted ? tint.rgba() : 0u)
                          .arg(tinted);
  IconCache& cache = icon_cache();
  QMutexLocker lock(&cache.mutex);
  for (;;) {
    if (QImage* hit = cache.images.object(key)) return *hit;
    if (!cache.drawing.contains(key)) break;
    cache.drawn.wait(&cache.mutex);
  }
  auto file = cache.files.find(path);
  if (file == cache.files.end()) {
    QFile f(path);
    file = cache.files.insert(path, f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray());
  }
  QByteArray bytes = file.value();
  cache.drawing.insert(key);
  lock.unlock();
  // Through Qt's SVG image plugin rather than QSvgRenderer, so that the SVG
  // library loads with the first icon (made ahead, on a thread) instead of
  // before main; its pixels are the renderer's own, drawn over the same rect.
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "svg");
  reader.setScaledSize(pixels);
  // Converted into a copy: painting on an image converted in place from
  // ARGB32 (what convertToFormat does to a temporary) swaps red and blue here.
  const QImage drawn = reader.read();
  QImage image = drawn.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  if (!image.isNull() && tinted) {
    // The icons are drawn in black; keep their coverage, take the tint's colour.
    QPainter p(&image);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(image.rect(), tint);
  }
  lock.relock();
  cache.images.insert(key, new QImage(image), 1);
  cache.drawing.remove(key);
  cache.drawn.wakeAll();
  return image;
}

TintedIcon::TintedIcon(QQuickItem* parent) : QQuickItem(parent) {
  setFlag(ItemHasContents, true);
  connect(this, &TintedIcon::iconChanged, this, &QQuickItem::update);
  // A hidden icon leaves its image for when it is shown (updatePaintNode).
  connect(this, &QQuickItem::visibleChanged, this, [this] {
    if (isVisible()) update();
  });
}

void TintedIcon::setName(const QString& v) {
  if (v == name_) return;
  name_ = v;
  emit iconChanged();
}

void TintedIcon::setSource(const QString& v) {
  if (v == source_) return;
  source_ = v;
  emit iconChanged();
}

void TintedIcon::setColor(const QColor& v) {
  if (v == color_) return;
  color_ = v;
  emit iconChanged();
}

void TintedIcon::setTinted(bool v) {
  if (v == tinted_) return;
  tinted_ = v;
  emit iconChanged();
}

void TintedIcon::setAccessibleName(const QString& v) {
  if (v == accessible_name_) return;
  accessible_name_ = v;
  emit iconChanged();
}

QString TintedIcon::path() const {
  if (!source_.isEmpty()) {
    if (source_.startsWith(QStringLiteral("qrc:"))) return source_.mid(3);
    return source_;
  }
  if (name_.isEmpty()) return {};
  return QStringLiteral(":/qm/icons/") + name_ + QStringLiteral(".svg");
}

void TintedIcon::geometryChange(const QRectF& now, const QRectF& before) {
  QQuickItem::geometryChange(now, before);
  if (now.size() != before.size()) update();
}

void TintedIcon::itemChange(ItemChange change, const ItemChangeData& data) {
  QQuickItem::itemChange(change, data);
  if (change == ItemSceneChange) snap_.follow(this, data.window);
}

namespace {
QSize icon_pixels(const QQuickItem& item) {
  const double scale = item.window() ? item.window()->effectiveDevicePixelRatio() : 1.0;
  return {static_cast<int>(std::ceil(item.width() * scale - 1e-6)),
          static_cast<int>(std::ceil(item.height() * scale - 1e-6))};
}
}  // namespace

std::function<void()> TintedIcon::image_job() const {
  return [path = path(), pixels = icon_pixels(*this), color = color_, tinted = tinted_] {
    icon_image(path, pixels, color, tinted);
  };
}

QSGNode* TintedIcon::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  // The scene graph updates hidden items too (the first frame's hidden
  // panels): one that shows nothing keeps what it has until it is shown.
  if (!isVisible()) return old;
  auto* node = static_cast<QSGImageNode*>(old);
  const double scale = window() ? window()->effectiveDevicePixelRatio() : 1.0;
  const QImage image = icon_image(path(), icon_pixels(*this), color_, tinted_);
  if (image.isNull() || (tinted_ && color_.alpha() == 0)) {
    delete node;
    texture_key_ = 0;
    return nullptr;
  }
  node = image_node_showing(window(), node, image, texture_key_);
  node->setRect(QRectF(snap_.take(*this), QSizeF(image.width() / scale, image.height() / scale)));
  return node;
}

}  // namespace qm::renderer
