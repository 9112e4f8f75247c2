#pragma once
// PageSheet: the placed pages of one transition layer, one small item each
// (a PageView: the frame with its white placeholder and the page image
// clipped to it, made in C++ without bindings), in row order so a higher z
// lies on top. The selected page alone gets its whole view (PlacedPageView:
// outline, chip, handles, its own pointer router) inside its PageView, where
// the pages above it still cover it. A press on another page is taken by its
// item over its body and handle zones and handed to that page's view once the
// press has selected it; the cursor over them follows the zone under it.
// A slide of thousands of copies of a page holds a few items per page and
// one texture.

#include "qm/renderer/program_image.hpp"

#include <QPointer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

class QAbstractItemModel;
class QQmlPropertyMap;

namespace qm::ui {

class PageSheet;

// The frame is the item; the page's picture, the whole page at the frame's
// scale, is drawn through it (cut to the frame when cropped).
class PageView : public renderer::ProgramImage {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by PageSheet for its rows")
    // The row as an object of its fields, as a repeater hands its delegates.
    Q_PROPERTY(QObject* row READ row NOTIFY row_changed)
    Q_PROPERTY(int row_index READ row_index NOTIFY row_index_changed)
    Q_PROPERTY(int row_id READ row_id NOTIFY row_changed)
    Q_PROPERTY(QString layer_name READ layer_name NOTIFY layer_changed)
    Q_PROPERTY(bool in_front READ in_front NOTIFY layer_changed)
    Q_PROPERTY(qreal canvas_w READ canvas_w NOTIFY canvas_changed)
    Q_PROPERTY(qreal canvas_h READ canvas_h NOTIFY canvas_changed)

public:
    PageView(PageSheet* sheet, int index);
    ~PageView() override;

    QObject* row();
    int row_index() const { return index_; }
    int row_id() const { return id_; }
    QString layer_name() const;
    bool in_front() const;
    qreal canvas_w() const;
    qreal canvas_h() const;

    void set_row_index(int index);
    // The row's values changed: the frame, the picture and `row` follow.
    void refresh();
    QQuickItem* live() const { return live_; }
    void set_live(QQuickItem* item);
    // Whether the pointer may press here: the body and the handle zones round it.
    bool contains(const QPointF& point) const override;
    // The pointer is taken (front layer) or not; a running press is cancelled.
    void take_pointer(bool on);
    // A held press ends: its release is told once.
    void end_press();

signals:
    void row_changed();
    void row_index_changed();
    void layer_changed();
    void canvas_changed();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseUngrabEvent() override;

private:
    void show_own_picture(bool on);
    QPointF zone_local(QPointF at) const;

    PageSheet* sheet_;
    int index_;
    int id_ = -1;  // the row's id, as last refreshed
    QQmlPropertyMap* row_object_ = nullptr;
    QPointer<QQuickItem> live_;
    bool own_picture_ = true;   // false while its whole view draws the page
    bool placeholder_ = false;  // white until the page's picture has pixels
    bool drew_placeholder_ = false;
    int held_area_ = -1;        // the zone a press holds
    int held_id_ = -1;
};

class PageSheet : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* model READ model WRITE set_model NOTIFY model_changed)
    Q_PROPERTY(qreal canvas_w READ canvas_w WRITE set_canvas_w NOTIFY canvas_changed)
    Q_PROPERTY(qreal canvas_h READ canvas_h WRITE set_canvas_h NOTIFY canvas_changed)
    Q_PROPERTY(bool in_front READ in_front WRITE set_in_front NOTIFY layer_changed)
    Q_PROPERTY(QString layer_name READ layer_name WRITE set_layer_name NOTIFY layer_changed)
    // The page shown by its own whole view (the selected page), -1 none.
    Q_PROPERTY(int live_page READ live_page WRITE set_live_page NOTIFY live_page_changed)
    Q_PROPERTY(QQmlComponent* live_delegate READ live_delegate WRITE set_live_delegate NOTIFY live_delegate_changed)
    // The row a gesture is changing (AppBridge live_page_id, live_page_row):
    // the front view of that page follows it.
    Q_PROPERTY(int gesture_page READ gesture_page WRITE set_gesture_page NOTIFY gesture_changed)
    Q_PROPERTY(QVariantMap gesture_row READ gesture_row WRITE set_gesture_row NOTIFY gesture_changed)
    // The page edit mode ("scale", "crop"): the body's cursor.
    Q_PROPERTY(QString edit_mode READ edit_mode WRITE set_edit_mode NOTIFY edit_mode_changed)
    // While presenting, a picture of the size drawn is drawn pixel for pixel.
    Q_PROPERTY(bool presenting READ presenting WRITE set_presenting NOTIFY presenting_changed)
    // Physical pixels per unit of the layer (the screen's ratio times the
    // layer's zoom); 0: the window's ratio.
    Q_PROPERTY(qreal pixel_scale READ pixel_scale WRITE set_pixel_scale NOTIFY pixel_scale_changed)
    Q_PROPERTY(int count READ count NOTIFY count_changed)

public:
    explicit PageSheet(QQuickItem* parent = nullptr);
    ~PageSheet() override;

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
    int live_page() const { return live_page_; }
    void set_live_page(int id);
    QQmlComponent* live_delegate() const { return live_delegate_; }
    void set_live_delegate(QQmlComponent* c);
    int gesture_page() const { return gesture_page_; }
    void set_gesture_page(int id);
    QVariantMap gesture_row() const { return gesture_row_; }
    void set_gesture_row(const QVariantMap& row);
    QString edit_mode() const { return edit_mode_; }
    void set_edit_mode(const QString& mode);
    bool presenting() const { return presenting_; }
    void set_presenting(bool v);
    qreal pixel_scale() const { return pixel_scale_; }
    void set_pixel_scale(qreal v);
    int count() const { return static_cast<int>(views_.size()); }

    Q_INVOKABLE QQuickItem* itemAt(int index) const;
    // The topmost page area under (x, y) of this item: {index, area, id}
    // (index -1 off every page); the areas are the router's nine.
    Q_INVOKABLE QVariantMap hit(qreal x, qreal y) const;
    // The whole view of row `index` while it has one, else null.
    Q_INVOKABLE QQuickItem* live_view(int index) const;
    // The same for the first row of page `id`.
    Q_INVOKABLE QQuickItem* live_view_of(int id) const;

    // The cursor shape of the page zone under (x, y) of this item, -1 off every page.
    Q_INVOKABLE int cursor_at(qreal x, qreal y) const;
    // A row's value by field name (empty outside the list).
    QVariant value(int index, const char* field) const;
    QVariantMap row_map(int index) const;
    // Row `index`, whose id is `id`, as drawn now: the gesture's row for the page it changes.
    QVariant shown_value(int index, int id, const char* field) const;
    bool follows_gesture(int id) const;

signals:
    void model_changed();
    void canvas_changed();
    void layer_changed();
    void live_page_changed();
    void live_delegate_changed();
    void gesture_changed();
    void edit_mode_changed();
    void presenting_changed();
    void pixel_scale_changed();
    void count_changed();
    // A press on a page other than the selected one (that one's own view takes
    // its presses): its router zone and the pointer in the zone's own
    // coordinates; its moves while held; its release, cancel or the view gone.
    void page_pressed(int id, int area, double x, double y);
    void page_dragged(int id, int area, double x, double y);
    void page_released(int id);

private:
    struct Hit {
        int index = -1, area = -1, id = -1;
    };
    Hit hit_at(qreal x, qreal y) const;
    // Every cursor item asks about the same point at each pointer move: the
    // pages are searched once for all of them, until a page or the mode changes.
    struct CursorAt {
        qreal x, y;
        int shape;
    };
    void forget_cursor() { cursor_memo_.reset(); }
    // Every row gets a new view (another model, a reset, a change out of step).
    void rebuild();
    // Every page placed again on the canvas's new size.
    void canvas_resized();
    void on_data(int first, int last);
    void on_inserted(int first, int last);
    void on_removed(int first, int last);
    void refresh_live();
    void refresh_all();

    QPointer<QAbstractItemModel> model_;
    QHash<QByteArray, int> roles_;
    std::vector<QMetaObject::Connection> links_;
    std::vector<PageView*> views_;
    qreal canvas_w_ = 0, canvas_h_ = 0;
    bool in_front_ = false;
    QString layer_name_;
    int live_page_ = -1;
    QPointer<QQmlComponent> live_delegate_;
    int gesture_page_ = -1;
    QVariantMap gesture_row_;
    QString edit_mode_;
    bool presenting_ = false;
    qreal pixel_scale_ = 0;
    mutable std::optional<CursorAt> cursor_memo_;
    friend class PageView;
};

} // namespace qm::ui
