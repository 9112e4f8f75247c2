#pragma once
// BadgeSheet: the numbered badges of the current slide's marks, painted into
// one tiled picture in row order. A highlighted badge (its mark selected or
// pointed at) is a MarkBadge of its own over the picture, which grows and
// darkens it and shrinks it back; once back at rest it returns to the
// picture. With the select tool the sheet answers the pointer for every
// badge: hovering one reports it (entered, left), a left click on it reports
// it, and a press beside every badge goes on to what lies beneath.

#include "qm/renderer/tiled_picture.hpp"

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <map>
#include <vector>

class QAbstractItemModel;

namespace qm::ui {

class BadgeSheet : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* model READ model WRITE set_model NOTIFY model_changed)
    Q_PROPERTY(qreal slide_w READ slide_w WRITE set_slide_w NOTIFY slide_changed)
    Q_PROPERTY(qreal slide_h READ slide_h WRITE set_slide_h NOTIFY slide_changed)
    Q_PROPERTY(int selected_mark READ selected_mark WRITE set_selected_mark NOTIFY highlight_changed)
    Q_PROPERTY(int hover_mark READ hover_mark WRITE set_hover_mark NOTIFY highlight_changed)
    Q_PROPERTY(bool takes_pointer READ takes_pointer WRITE set_takes_pointer NOTIFY takes_pointer_changed)
    // A MarkBadge for a highlighted badge; its `row` and `row_index` are set here.
    Q_PROPERTY(QQmlComponent* live_delegate READ live_delegate WRITE set_live_delegate NOTIFY live_delegate_changed)
    Q_PROPERTY(int count READ count NOTIFY count_changed)

public:
    explicit BadgeSheet(QQuickItem* parent = nullptr);
    ~BadgeSheet() override;

    QObject* model() const;
    void set_model(QObject* m);
    qreal slide_w() const { return slide_w_; }
    void set_slide_w(qreal v);
    qreal slide_h() const { return slide_h_; }
    void set_slide_h(qreal v);
    int selected_mark() const { return selected_; }
    void set_selected_mark(int id);
    int hover_mark() const { return hover_; }
    void set_hover_mark(int id);
    bool takes_pointer() const { return takes_pointer_; }
    void set_takes_pointer(bool v);
    QQmlComponent* live_delegate() const { return live_delegate_; }
    void set_live_delegate(QQmlComponent* c);
    int count() const { return static_cast<int>(rows_.size()); }

    // The badge under (x, y) of this item (its mark's id), or -1.
    Q_INVOKABLE int badge_at(qreal x, qreal y) const;
    bool contains(const QPointF& point) const override;
    // The highlighted badges shown by views of their own.
    Q_INVOKABLE int live_count() const { return static_cast<int>(live_.size()); }
    Q_INVOKABLE int tiles_shown() const { return picture_.tiles_shown(); }

    // Where badge `index` lies at rest, this item's pixels.
    QRectF rest_rect(int index) const;

signals:
    void model_changed();
    void slide_changed();
    void highlight_changed();
    void takes_pointer_changed();
    void live_delegate_changed();
    void count_changed();
    void badge_entered(int id);
    void badge_left(int id);
    void badge_clicked(int id);

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void hoverEnterEvent(QHoverEvent* e) override;
    void hoverMoveEvent(QHoverEvent* e) override;
    void hoverLeaveEvent(QHoverEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseUngrabEvent() override;

private slots:
    void settle_live();

private:
    struct Row {
        int id = -1;
        float box_x = 0, box_y = 0;
    };
    struct Live {
        QPointer<QQuickItem> item;
        bool settling = false;  // no longer highlighted, shrinking back
    };
    Row read_row(int index) const;
    void rebuild();
    void on_data(int first, int last);
    void on_inserted(int first, int last);
    void on_removed(int first, int last);
    void refresh_live();
    void push_rows_to_live();
    bool highlighted(int id) const { return id >= 0 && (id == selected_ || id == hover_); }
    bool is_live(int id) const { return live_.count(id) != 0; }
    // The first row of mark `id`, or -1.
    int row_of(int id) const;
    // What a live badge's `row` holds of row `index`.
    QVariantMap live_row(int index) const;
    QRectF badge_rect(int id, int index) const;
    void invalidate_badge(int index);
    void track_pointer(QPointF at);
    void paint_tile(QImage& tile, const QRect& device, qreal dpr);
    bool occupies(const QRect& device, qreal dpr) const;

    QPointer<QAbstractItemModel> model_;
    std::vector<QMetaObject::Connection> links_;
    int role_id_ = -1, role_box_x_ = -1, role_box_y_ = -1, role_x_ = -1, role_y_ = -1;
    std::vector<Row> rows_;
    qreal slide_w_ = 0, slide_h_ = 0;
    int selected_ = -1, hover_ = -1;
    bool takes_pointer_ = false;
    QPointer<QQmlComponent> live_delegate_;
    std::map<int, Live> live_;  // by mark id
    int pointer_on_ = -1;       // the badge the pointer is over
    int pressed_on_ = -1;       // the badge a left press took
    renderer::TiledPicture picture_;
    // The resting badge's shadow at the last device pixel ratio.
    QImage shadow_;
    QPointF shadow_origin_;
    qreal shadow_dpr_ = 0;
};

} // namespace qm::ui
