#pragma once
// ProgramImage: shows a QImage handed over by program code (page images,
// thumbnails, previews, presenter frames) without image-provider URLs. The
// texture is uploaded again only when a different image arrives, and items of
// one window that show the same image draw from one texture.

#include <QImage>
#include <QQuickItem>
#include <QSharedPointer>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QQuickItemGrabResult;

namespace qm::renderer {

class PixelSnapWatch;

class ProgramImage : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QImage image READ image WRITE set_image NOTIFY image_changed)
    // 0 stretch to the item, 1 fit inside keeping the aspect, 2 fill and crop.
    Q_PROPERTY(int fill_mode READ fill_mode WRITE set_fill_mode NOTIFY fill_mode_changed)
    Q_PROPERTY(bool has_image READ has_image NOTIFY image_changed)
    Q_PROPERTY(int source_width READ source_width NOTIFY image_changed)
    Q_PROPERTY(int source_height READ source_height NOTIFY image_changed)
    // A rounded rectangle, in the parent's coordinates, the image ends at
    // (drawn in rows there, no offscreen layer); none while empty.
    Q_PROPERTY(QRectF clip_rect READ clip_rect WRITE set_clip_rect NOTIFY clip_changed)
    Q_PROPERTY(qreal clip_radius READ clip_radius WRITE set_clip_radius NOTIFY clip_changed)
    // Where in the item the image is drawn (the fill mode then applies to
    // this rectangle); empty: the item's own rectangle.
    Q_PROPERTY(QRectF image_rect READ image_rect WRITE set_image_rect NOTIFY image_rect_changed)

public:
    enum FillMode { Stretch = 0, Fit = 1, Crop = 2 };

    explicit ProgramImage(QQuickItem* parent = nullptr);
    ~ProgramImage() override;

    QImage image() const { return m_image; }
    void set_image(const QImage& image);
    int fill_mode() const { return m_fill_mode; }
    void set_fill_mode(int mode);
    bool has_image() const { return !m_image.isNull() && m_image.width() > 0; }
    int source_width() const { return m_image.width(); }
    int source_height() const { return m_image.height(); }
    QRectF clip_rect() const { return m_clip_rect; }
    void set_clip_rect(const QRectF& rect);
    qreal clip_radius() const { return m_clip_radius; }
    void set_clip_radius(qreal radius);
    QRectF image_rect() const { return m_image_rect; }
    void set_image_rect(const QRectF& rect);

    // The rectangle the image is drawn into (item coordinates) and the part of
    // the image shown, for a given item size.
    struct Placement {
        QRectF target;
        QRectF source;
    };
    static Placement place(QSizeF item, QSize image, int fill_mode);

    // Pictures handed to the renderer so far (for checks that an image nearly
    // invisible on screen is still prepared by the renderer).
    Q_INVOKABLE int texture_uploads() const { return m_uploads; }
    // Textures made from pictures so far, in every window (one a picture
    // while items show it; for checks that a picture shown anew needed none).
    static int textures_made();
    // The pixels of those textures together.
    static long long texture_pixels_made();
    // Whether the last texture went to the renderer as opaque (an image
    // whose alphas are all 255 needs no blending).
    Q_INVOKABLE bool last_upload_opaque() const { return m_last_upload_opaque; }
    // Takes a picture of `item` at `size` device pixels and shows it once it
    // comes (picture_taken). The picture is held here alone: a picture taken
    // through the markup stays with the script engine's result object, its
    // image cache entry and a texture until a collection that may never come.
    Q_INVOKABLE bool show_picture_of(QQuickItem* item, QSize size);

Q_SIGNALS:
    void image_changed();
    void picture_taken();
    void fill_mode_changed();
    void clip_changed();
    void image_rect_changed();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
    void geometryChange(const QRectF& now, const QRectF& before) override;
    void itemChange(ItemChange change, const ItemChangeData& data) override;

private:
    QImage m_image;
    int m_fill_mode = Stretch;
    QRectF m_clip_rect;
    QRectF m_image_rect;
    qreal m_clip_radius = 0;
    bool m_image_dirty = true;
    int m_uploads = 0;
    bool m_opaque = false;
    bool m_last_upload_opaque = false;
    std::unique_ptr<PixelSnapWatch> m_snap;
    // The picture on its way (dropped once it has come).
    QSharedPointer<QQuickItemGrabResult> m_grab;
};

} // namespace qm::renderer
