#include "qm/renderer/program_image.hpp"

#include "pixel_snap.hpp"
#include "qm/renderer/rounded_clip.hpp"

#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QSGSimpleTextureNode>
#include <QSGTexture>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

namespace qm::renderer {

namespace {

// Items of one window that show the same picture (the copies of a page
// placed many times, a thumbnail shown as their placeholder) draw from one
// texture: one each would hold a converted copy of the picture per item.
// Textures are made and dropped on the window's render thread; windows may
// render on threads of their own, hence the lock.
//
// A texture whose last item goes while the window synchronises is kept until
// that synchronisation ends: an item made in the same pass for the same
// picture takes it up again. A slide change swaps whole row models (the
// backdrop lets the next slide's pictures go as that slide's own views take
// them), and each picture would otherwise be uploaded again just after it went.
class SharedTextures {
public:
    std::shared_ptr<QSGTexture> get(QQuickWindow& window, const QImage& image, bool opaque)
    {
        const Key key{&window, image.cacheKey(), opaque};
        {
            std::lock_guard lock(m_mutex);
            if (auto it = m_live.find(key); it != m_live.end())
                if (auto held = it->second.lock())
                    return held;
            if (auto it = m_parked.find(key); it != m_parked.end()) {
                QSGTexture* kept = it->second;
                m_parked.erase(it);
                return hold_locked(key, kept);
            }
        }
        watch(window);
        QSGTexture* made = window.createTextureFromImage(
            image, opaque ? QQuickWindow::TextureIsOpaque : QQuickWindow::CreateTextureOptions());
        if (!made)
            return {};
        ++m_made;
        m_pixels_made += static_cast<long long>(image.width()) * image.height();
        std::lock_guard lock(m_mutex);
        return hold_locked(key, made);
    }

    int made() const { return m_made.load(); }
    long long pixels_made() const { return m_pixels_made.load(); }

private:
    using Key = std::tuple<const QQuickWindow*, qint64, bool>;

    std::shared_ptr<QSGTexture> hold_locked(const Key& key, QSGTexture* texture)
    {
        std::shared_ptr<QSGTexture> held(texture, [this, key](QSGTexture* t) { release(key, t); });
        m_live[key] = held;
        return held;
    }

    void release(const Key& key, QSGTexture* texture)
    {
        {
            std::lock_guard lock(m_mutex);
            if (auto it = m_live.find(key); it != m_live.end() && it->second.expired())
                m_live.erase(it);
            if (m_syncing.contains(std::get<0>(key))) {
                m_parked.emplace(key, texture);
                return;
            }
        }
        delete texture;
    }

    // Follows the window's synchronisations (on its render thread) once.
    void watch(QQuickWindow& window)
    {
        {
            std::lock_guard lock(m_mutex);
            if (!m_watched.insert(&window).second)
                return;
        }
        const QQuickWindow* w = &window;
        QObject::connect(&window, &QQuickWindow::beforeSynchronizing, &window, [this, w] {
            std::lock_guard lock(m_mutex);
            m_syncing.insert(w);
        }, Qt::DirectConnection);
        QObject::connect(&window, &QQuickWindow::afterSynchronizing, &window, [this, w] { end_sync(w); },
                         Qt::DirectConnection);
        // Nothing is kept outside a synchronisation: the window is only forgotten,
        // so that another one made at its address is followed again.
        QObject::connect(&window, &QObject::destroyed, [this, w] {
            std::lock_guard lock(m_mutex);
            m_watched.erase(w);
            m_syncing.erase(w);
        });
    }

    // What no item of the pass took up goes now.
    void end_sync(const QQuickWindow* w)
    {
        std::vector<QSGTexture*> gone;
        {
            std::lock_guard lock(m_mutex);
            m_syncing.erase(w);
            for (auto it = m_parked.begin(); it != m_parked.end();) {
                if (std::get<0>(it->first) == w) {
                    gone.push_back(it->second);
                    it = m_parked.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (QSGTexture* t : gone)
            delete t;
    }

    std::mutex m_mutex;
    std::map<Key, std::weak_ptr<QSGTexture>> m_live;
    std::map<Key, QSGTexture*> m_parked;
    std::set<const QQuickWindow*> m_watched;
    std::set<const QQuickWindow*> m_syncing;
    std::atomic<int> m_made{0};
    std::atomic<long long> m_pixels_made{0};
};

SharedTextures& shared_textures()
{
    static auto* textures = new SharedTextures;  // outlives every node, whatever the order of exit
    return *textures;
}

// The item's node: it holds its share of the texture, which goes with the
// last node drawing from it.
class SharedTextureNode : public QSGSimpleTextureNode {
public:
    SharedTextureNode() { setOwnsTexture(false); }
    ~SharedTextureNode() override
    {
        // The pieces draw from the texture: they go before it.
        while (QSGNode* child = firstChild()) {
            removeChildNode(child);
            delete child;
        }
    }
    std::shared_ptr<QSGTexture> held;
};

} // namespace

int ProgramImage::textures_made() { return shared_textures().made(); }
long long ProgramImage::texture_pixels_made() { return shared_textures().pixels_made(); }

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

bool ProgramImage::show_picture_of(QQuickItem* item, QSize size)
{
    if (!item || size.isEmpty())
        return false;
    QSharedPointer<QQuickItemGrabResult> grab = item->grabToImage(size);
    if (!grab)
        return false;
    m_grab = grab;
    QQuickItemGrabResult* pending = grab.data();
    connect(pending, &QQuickItemGrabResult::ready, this, [this, pending] {
        if (m_grab.data() != pending)
            return;  // a later picture was asked for
        set_image(pending->image());
        // Not while it is still sending this signal.
        QMetaObject::invokeMethod(
            this, [this, pending] {
                if (m_grab.data() == pending)
                    m_grab.reset();
            },
            Qt::QueuedConnection);
        Q_EMIT picture_taken();
    });
    return true;
}

void ProgramImage::set_fill_mode(int mode)
{
    if (mode == m_fill_mode)
        return;
    m_fill_mode = mode;
    Q_EMIT fill_mode_changed();
    update();
}

void ProgramImage::set_clip_rect(const QRectF& rect)
{
    if (rect == m_clip_rect)
        return;
    m_clip_rect = rect;
    Q_EMIT clip_changed();
    update();
}

void ProgramImage::set_image_rect(const QRectF& rect)
{
    if (rect == m_image_rect)
        return;
    m_image_rect = rect;
    Q_EMIT image_rect_changed();
    update();
}

void ProgramImage::set_clip_radius(qreal radius)
{
    if (radius == m_clip_radius)
        return;
    m_clip_radius = radius;
    Q_EMIT clip_changed();
    update();
}

void ProgramImage::geometryChange(const QRectF& now, const QRectF& before)
{
    QQuickItem::geometryChange(now, before);
    // A clip lies in the parent's coordinates: a move changes what it cuts.
    if (now.size() != before.size() || (!m_clip_rect.isEmpty() && now.topLeft() != before.topLeft()))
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

namespace {

void delete_clip_parts(QSGNode* node)
{
    while (QSGNode* child = node->firstChild()) {
        node->removeChildNode(child);
        delete child;
    }
}

} // namespace

QSGNode* ProgramImage::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    auto* node = static_cast<SharedTextureNode*>(old);
    const QRectF drawn = m_image_rect.isEmpty() ? QRectF(QPointF(0, 0), size()) : m_image_rect;
    if (!has_image() || drawn.width() <= 0 || drawn.height() <= 0 || !window()) {
        delete node;
        m_image_dirty = true;
        return nullptr;
    }
    if (!node) {
        node = new SharedTextureNode;
        m_image_dirty = true;
    }
    // The clip pieces draw from the node's texture too. Setting a new one
    // makes the scene graph compare the nodes' materials at once, so the old
    // texture may only go once no piece points at it any more.
    std::shared_ptr<QSGTexture> replaced;
    if (m_image_dirty) {
        std::shared_ptr<QSGTexture> texture = shared_textures().get(*window(), m_image, m_opaque);
        if (!texture) {
            delete node;
            return nullptr;
        }
        replaced = std::exchange(node->held, texture);
        node->setTexture(texture.get());
        for (QSGNode* piece = node->firstChild(); piece; piece = piece->nextSibling())
            static_cast<QSGSimpleTextureNode*>(piece)->setTexture(texture.get());
        m_last_upload_opaque = !texture->hasAlphaChannel();
        m_image_dirty = false;
        ++m_uploads;
    }
    const auto filtering = smooth() ? QSGTexture::Linear : QSGTexture::Nearest;
    node->setFiltering(filtering);
    const Placement p = place(drawn.size(), m_image.size(), m_fill_mode);
    // The image's own corner lands on a whole pixel.
    const QRectF target = p.target.translated(drawn.topLeft() + m_snap->take(*this, drawn.topLeft()));
    if (m_clip_rect.isEmpty()) {
        delete_clip_parts(node);
        node->setRect(target);
        node->setSourceRect(p.source);
        return node;
    }
    // Clipped: this node draws the first part, children the others, all from one texture.
    const QRectF clip = m_clip_rect.translated(-position());
    const ClipBox box{target.x(), target.y(), target.width(), target.height()};
    const ClipBox source{p.source.x(), p.source.y(), p.source.width(), p.source.height()};
    const qreal dpr = window()->effectiveDevicePixelRatio();
    const auto parts = rounded_clip_parts(box, {clip.x(), clip.y(), clip.width(), clip.height()}, m_clip_radius,
                                          dpr > 0 ? 1 / dpr : 1.0);
    const auto to_rect = [](const ClipBox& b) { return QRectF(b.x, b.y, b.width, b.height); };
    if (parts.empty()) {
        delete_clip_parts(node);
        node->setRect(QRectF());
        node->setSourceRect(QRectF());
        return node;
    }
    node->setRect(to_rect(parts[0]));
    node->setSourceRect(to_rect(source_of_part(box, source, parts[0])));
    QSGNode* child = node->firstChild();
    for (std::size_t i = 1; i < parts.size(); ++i) {
        auto* piece = static_cast<QSGSimpleTextureNode*>(child);
        const bool made = !piece;
        if (made) {
            piece = new QSGSimpleTextureNode;
            piece->setOwnsTexture(false);
        }
        piece->setTexture(node->texture());
        piece->setFiltering(filtering);
        piece->setRect(to_rect(parts[i]));
        piece->setSourceRect(to_rect(source_of_part(box, source, parts[i])));
        // Joins the scene complete: the software renderer reads it at once.
        if (made)
            node->appendChildNode(piece);
        child = piece->nextSibling();
    }
    while (child) {
        QSGNode* next = child->nextSibling();
        node->removeChildNode(child);
        delete child;
        child = next;
    }
    return node;
}

} // namespace qm::renderer
