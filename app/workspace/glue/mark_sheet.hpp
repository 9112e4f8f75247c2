#pragma once
// MarkSheet: the marks of one transition layer. Every mark is painted into
// one tiled picture of the layer, in row order; only the selected mark gets a
// whole view of its own (its MarkLayer: shape, text, outline), laid over the
// picture where the mark lies. Marks after it in the row order that overlap
// it are painted again above that view (and left out of the picture there),
// so the marks stack as their rows do. Each row keeps one small item (a
// MarkView, no content) with the mark's box, for the selected mark's view to
// sit in and for anything that asks where a mark is. Hit tests go through the
// rows, not through one pointer area per mark: a slide of thousands of marks
// holds a few tiles and one small item per mark.

#include "qm/core/mark_path.hpp"
#include "qm/renderer/tiled_picture.hpp"

#include <QColor>
#include <QHash>
#include <QPointer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <vector>

class QAbstractItemModel;

namespace qm::ui {

class MarkSheet;

// One mark row's place on the layer: its box (at least 4 px each way), its id
// and kind; while the mark is selected it holds the mark's whole view.
class MarkView : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by MarkSheet for its rows")
    Q_PROPERTY(int mark_id READ mark_id NOTIFY row_changed)
    Q_PROPERTY(QString kind READ kind NOTIFY row_changed)
    Q_PROPERTY(QVariantMap row READ row NOTIFY row_changed)
    Q_PROPERTY(int row_index READ row_index NOTIFY row_index_changed)
    Q_PROPERTY(QString layer_name READ layer_name NOTIFY layer_changed)
    Q_PROPERTY(bool in_front READ in_front NOTIFY layer_changed)
    Q_PROPERTY(qreal canvas_w READ canvas_w NOTIFY canvas_changed)
    Q_PROPERTY(qreal canvas_h READ canvas_h NOTIFY canvas_changed)

public:
    MarkView(MarkSheet* sheet, int index);

    int mark_id() const;
    QString kind() const;
    QVariantMap row() const;
    int row_index() const { return index_; }
    QString layer_name() const;
    bool in_front() const;
    qreal canvas_w() const;
    qreal canvas_h() const;

    void set_row_index(int index);
    QQuickItem* live() const { return live_; }
    // Shown only while it holds the mark's whole view.
    void set_live(QQuickItem* item)
    {
        live_ = item;
        setVisible(item != nullptr);
    }

signals:
    void row_changed();
    void row_index_changed();
    void layer_changed();
    void canvas_changed();

private:
    MarkSheet* sheet_;
    int index_;
    QPointer<QQuickItem> live_;
};

class MarkSheetAbove;

class MarkSheet : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* model READ model WRITE set_model NOTIFY model_changed)
    Q_PROPERTY(qreal canvas_w READ canvas_w WRITE set_canvas_w NOTIFY canvas_changed)
    Q_PROPERTY(qreal canvas_h READ canvas_h WRITE set_canvas_h NOTIFY canvas_changed)
    Q_PROPERTY(bool in_front READ in_front WRITE set_in_front NOTIFY layer_changed)
    Q_PROPERTY(QString layer_name READ layer_name WRITE set_layer_name NOTIFY layer_changed)
    // The id of the mark shown by its own view (the selected mark), -1 none.
    Q_PROPERTY(int live_mark READ live_mark WRITE set_live_mark NOTIFY live_mark_changed)
    // Made for the live mark, with the required property `view` (its MarkView).
    Q_PROPERTY(QQmlComponent* live_delegate READ live_delegate WRITE set_live_delegate NOTIFY live_delegate_changed)
    Q_PROPERTY(int count READ count NOTIFY count_changed)
    // The select tool in the front layer, no stroke drawn: a press on a mark's
    // box selects and drags it (mark_pressed, mark_moved, mark_released).
    Q_PROPERTY(bool takes_pointer READ takes_pointer WRITE set_takes_pointer NOTIFY takes_pointer_changed)

public:
    explicit MarkSheet(QQuickItem* parent = nullptr);
    ~MarkSheet() override;

    QObject* model() const;
    void set_model(QObject* m);
    qreal canvas_w() const { return canvas_w_; }
    void set_canvas_w(qreal v);
    qreal canvas_h() const { return canvas_h_; }
    void set_canvas_h(qreal v);
    bool in_front() const { return in_front_; }
    void set_in_front(bool v);
    QString layer_name() const { return layer_name_; }
    void set_layer_name(const QString& v);
    int live_mark() const { return live_mark_; }
    void set_live_mark(int id);
    QQmlComponent* live_delegate() const { return live_delegate_; }
    void set_live_delegate(QQmlComponent* c);
    int count() const { return static_cast<int>(rows_.size()); }
    bool takes_pointer() const { return takes_pointer_; }
    void set_takes_pointer(bool v);

    // The view of row `index`, or null.
    Q_INVOKABLE QQuickItem* itemAt(int index) const;
    // The topmost row whose box holds (x, y) of this item, or -1.
    Q_INVOKABLE int hit(qreal x, qreal y) const;
    Q_INVOKABLE int mark_id_at(int index) const;
    Q_INVOKABLE bool has_mark(int id) const;
    // The pointer at (x, y) of this item in slide percent, read through the
    // box of the first row of mark `id` as the mark's own area reads it.
    Q_INVOKABLE QPointF pointer_percent(int id, qreal x, qreal y) const;
    // Whether a mark hides the point (x, y) of `item` from view.
    Q_INVOKABLE bool covers_at(QQuickItem* item, qreal x, qreal y) const;
    // Whether (x, y) of this item lies on a mark's box.
    bool contains(const QPointF& point) const override;
    // For tests and the benchmark: tiles shown and pictures handed over.
    Q_INVOKABLE int tiles_shown() const { return picture_.tiles_shown(); }
    Q_INVOKABLE int tile_uploads() const { return picture_.uploads(); }

    // What a row draws, read once from the model.
    enum class Kind : unsigned char { shape, text, note };
    struct Row {
        int id = -1;
        Kind kind = Kind::shape;
        QString kind_text, path, text;
        QColor color, fill_color;
        bool fill = false, bold = false;
        float opacity = 1, stroke_width = 0, font_size = 0;
        float x = 0, y = 0, w = 0, h = 0;  // box in slide percent
        float view_w = 0, view_h = 0;      // the path's view box
        // The path's commands read once: a long stroke spans many tiles, each
        // painted on its own. (Not a QPainterPath: painting one keeps a
        // converted copy of it, kilobytes for every mark.)
        core::PathParse commands;
        QRectF path_bounds;                // of the path's points, view-box pixels
        QRectF box;                        // on this item, at least 4 px each way
        QRectF ink;                        // what its painting may cover, this item's pixels
    };
    const Row* row_data(int index) const;
    QVariantMap row_map(int index) const;

    // Paints the rows into one tile; `above`: the rows stacked over the live view.
    void paint_tile(QImage& tile, const QRect& device, qreal dpr, bool above) const;
    bool occupies(const QRect& device, qreal dpr, bool above) const;

signals:
    void model_changed();
    void canvas_changed();
    void layer_changed();
    void live_mark_changed();
    void live_delegate_changed();
    void count_changed();
    // After any change of the rows (their ids among them).
    void rows_changed();
    void takes_pointer_changed();
    // A press on mark `id`, the pointer at (x, y) in slide percent; its moves
    // while held; its release, its cancel, or the mark gone from the rows (once).
    void mark_pressed(int id, double x, double y);
    void mark_moved(int id, double x, double y);
    void mark_released();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
    void geometryChange(const QRectF& now, const QRectF& before) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseUngrabEvent() override;

private:
    void release_held();
    Row read_row(int index) const;
    void place(Row& row) const;
    // Every row placed again on the canvas's new size.
    void canvas_resized();
    // `fresh_views`: every row gets a new view (another model, a reset).
    void rebuild(bool fresh_views);
    void on_data(int first, int last);
    void on_inserted(int first, int last);
    void on_removed(int first, int last);
    void refresh_live();
    void refresh_live_rect();
    void invalidate(const QRectF& r);
    void invalidate_all();
    void paint_row(QImage& target, const QTransform& to_device, const Row& row, const QRegion& clip) const;

    QPointer<QAbstractItemModel> model_;
    QHash<QByteArray, int> roles_;
    std::vector<QMetaObject::Connection> links_;
    std::vector<Row> rows_;
    std::vector<MarkView*> views_;
    qreal canvas_w_ = 0, canvas_h_ = 0;
    bool in_front_ = false;
    QString layer_name_;
    int live_mark_ = -1;
    QPointer<QQmlComponent> live_delegate_;
    bool takes_pointer_ = false;
    int held_ = -1;  // the mark a press holds
    // The first live row and, around every live row, what its view may paint.
    int live_first_ = -1;
    QRectF live_rect_;
    renderer::TiledPicture picture_;
    MarkSheetAbove* above_ = nullptr;
    friend class MarkSheetAbove;
};

// The rows after the live mark, over its view, where they overlap it.
class MarkSheetAbove : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by MarkSheet")

public:
    explicit MarkSheetAbove(MarkSheet* sheet);
    void invalidate(const QRectF& r);
    void invalidate_all();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;

private:
    MarkSheet* sheet_;
    renderer::TiledPicture picture_;
};

} // namespace qm::ui
