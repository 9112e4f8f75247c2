#include "qm/renderer/program_image.hpp"

#include "pixel_snap.hpp"

#include <QQuickWindow>
#include <QSGSimpleTextureNode>
#include <QSGTexture>

namespace qm::renderer {

ProgramImage::ProgramImage(QQuickItem* parent) : QQuickItem(parent), m_snap(std::make_unique<PixelSnapWatch>())
{
    setFlag(ItemHasContents, true);
}

ProgramImage::~ProgramImage() = default;

void ProgramImage::itemChange(ItemChange change, const ItemChangeData& data)
{
    QQuickItem::itemChange(change, data);
    if (change == ItemSceneChange)
        m_snap->follow(this, data.window);
}

void ProgramImage::set_image(const QImage& image)
{
    if (image.cacheKey() == m_image.cacheKey())
        return;
    m_image = image;
    m_opaque = all_pixels_opaque(m_image);
    m_image_dirty = true;
    Q_EMIT image_changed();
    update();
}

void ProgramImage::set_fill_mode(int mode)
{
    if (mode == m_fill_mode)
        return;
    m_fill_mode = mode;
    Q_EMIT fill_mode_changed();
    update();
}

void ProgramImage::geometryChange(const QRectF& now, const QRectF& before)
{
    QQuickItem::geometryChange(now, before);
    if (now.size() != before.size())
        update();
}

ProgramImage::Placement ProgramImage::place(QSizeF item, QSize image, int fill_mode)
{
    const QRectF whole(QPointF(0, 0), QSizeF(image));
    if (image.isEmpty() || item.isEmpty())
        return {QRectF(QPointF(0, 0), item), whole};
    const double sx = item.width() / image.width();
    const double sy = item.height() / image.height();
    if (fill_mode == Fit) {
        const double s = std::min(sx, sy);
        const QSizeF size(image.width() * s, image.height() * s);
        return {QRectF(QPointF((item.width() - size.width()) / 2, (item.height() - size.height()) / 2), size),
                whole};
    }
    if (fill_mode == Crop) {
        const double s = std::max(sx, sy);
        const QSizeF shown(item.width() / s, item.height() / s);
        return {QRectF(QPointF(0, 0), item),
                QRectF(QPointF((image.width() - shown.width()) / 2, (image.height() - shown.height()) / 2),
                       shown)};
    }
    return {QRectF(QPointF(0, 0), item), whole};
}

QSGNode* ProgramImage::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    auto* node = static_cast<QSGSimpleTextureNode*>(old);
    if (!has_image() || width() <= 0 || height() <= 0 || !window()) {
        delete node;
        m_image_dirty = true;
        return nullptr;
    }
    if (!node) {
        node = new QSGSimpleTextureNode;
        node->setOwnsTexture(true);
        m_image_dirty = true;
    }
    if (m_image_dirty) {
        QSGTexture* texture = window()->createTextureFromImage(
            m_image, m_opaque ? QQuickWindow::TextureIsOpaque : QQuickWindow::CreateTextureOptions());
        node->setTexture(texture);
        m_last_upload_opaque = !texture->hasAlphaChannel();
        m_image_dirty = false;
        ++m_uploads;
    }
    node->setFiltering(smooth() ? QSGTexture::Linear : QSGTexture::Nearest);
    const Placement p = place(size(), m_image.size(), m_fill_mode);
    node->setRect(p.target.translated(m_snap->take(*this)));
    node->setSourceRect(p.source);
    return node;
}

} // namespace qm::renderer
