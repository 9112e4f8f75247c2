/*
 * Keeps one PageView for each row of a model, stacked in row order, and turns presses on the
 * views' router zones into page_pressed, page_dragged and page_released. Model signals and
 * property setters change the sheet's own state first and then call PageView::refresh, which reads
 * the row back through the sheet and sets the view's place, picture and white placeholder. While
 * the sheet is in front, the gesture page takes its place from the gesture row instead of the
 * model, and the live page hands its drawing and its presses to an item made from the live
 * delegate. Cursors come from hit tests over the views, with the last answer remembered until
 * something calls forget_cursor.
 */
#include "page_sheet.hpp"

#include "sheet_rows.hpp"
#include "qm/workspace/canvas.hpp"
#include "qm/workspace/router.hpp"
#include "qm/workspace/rules.hpp"

#include <QAbstractItemModel>
#include <QCursor>
#include <QImage>
#include <QMouseEvent>
#include <QQmlPropertyMap>
#include <QQuickWindow>
#include <QSGFlatColorMaterial>
#include <QSGGeometryNode>

#include <cmath>
#include <numbers>

namespace qm::ui {

namespace {

// The type is compared first, so a value of another type is never converted to an image; a null
// image counts as no pixels, its width being 0.
bool has_pixels(const QVariant& image)
{
    return image.metaType() == QMetaType::fromType<QImage>() && image.value<QImage>().width() > 0;
}

// The frame's white placeholder: a rectangle with corners of radius 2.
void rounded_rect(QSGGeometry& g, const QRectF& r, qreal radius)
{
    constexpr int steps = 4;  // per corner
    // Keeps the corners from overlapping on a small page: a box 3 px wide gets radius 1.5 instead
    // of 2.
    radius = std::min({radius, r.width() / 2, r.height() / 2});
    const QPointF centre = r.center();
    const QPointF corners[4] = {{r.right() - radius, r.top() + radius},
                                {r.right() - radius, r.bottom() - radius},
                                {r.left() + radius, r.bottom() - radius},
                                {r.left() + radius, r.top() + radius}};
    // One centre, five rim points for each corner and one closing point: 4 * (4 + 1) + 2 = 22
    // vertices.
    g.allocate(4 * (steps + 1) + 2);
    auto* v = g.vertexDataAsPoint2D();
    v[0].set(static_cast<float>(centre.x()), static_cast<float>(centre.y()));
    int n = 1;
    for (int c = 0; c < 4; ++c)
        for (int s = 0; s <= steps; ++s) {
            // The corners go round from the top right, a quarter turn each, with y pointing down.
            // Corner 0 runs from -90 degrees, the point (right - radius, top), to 0 degrees, the
            // point (right, top + radius), where the straight edge to corner 1 starts.
            const double a = (c - 1 + static_cast<double>(s) / steps) * std::numbers::pi / 2;
            v[n++].set(static_cast<float>(corners[c].x() + radius * std::cos(a)),
                       static_cast<float>(corners[c].y() + radius * std::sin(a)));
        }
    // Here n is 21: the fan comes back to its first rim point, without which the wedge between the
    // last corner and the first would stay open.
    v[n] = v[1];
    g.setDrawingMode(QSGGeometry::DrawTriangleFan);
}

} // namespace

// ---- PageView --------------------------------------------------------------

PageView::PageView(PageSheet* sheet, int index) : renderer::ProgramImage(sheet), sheet_(sheet), index_(index)
{
    setObjectName(QStringLiteral("placed_page_view"));
    setFlag(ItemHasContents, true);
    take_pointer(sheet->in_front());
    // This runs refresh, so the view has its id, place and picture before the constructor returns;
    // the sheet's model and roles must already be set.
    show_own_picture(true);
}

PageView::~PageView()
{
    // A press left running when its view goes still ends its drag, once.
    end_press();
}

// Pointer events reach the view where the router finds a zone at its present size, not by the
// item's plain box; elsewhere they pass to what lies beneath.
bool PageView::contains(const QPointF& point) const
{
    return workspace::router_area_at(static_cast<float>(width()), static_cast<float>(height()),
                                     static_cast<float>(point.x()), static_cast<float>(point.y()))
        .has_value();
}

// Sets whether the view accepts presses; a live item keeps them off even when `on` is true.
// Turning the pointer off also ends a running press.
void PageView::take_pointer(bool on)
{
    setAcceptedMouseButtons(on && !live_ ? Qt::AllButtons : Qt::NoButton);
    if (!on && held_area_ >= 0) {
        // Giving up the grab can come back through mouseUngrabEvent, which calls end_press and
        // this method again. By then held_area_ is -1, so neither that inner call nor the
        // end_press below releases twice.
        ungrabMouse();
        end_press();
    }
}

// Turns a point of the view into one measured from the corner of the held zone, so held_area_ must
// be 0 or more. The zone is worked out at the view's size of the moment, and a drag that leaves it
// gives negative or larger values.
QPointF PageView::zone_local(QPointF at) const
{
    const workspace::Rect zone = workspace::router_area_rect(workspace::router_area(held_area_),
                                                             static_cast<float>(width()), static_cast<float>(height()));
    return {at.x() - zone.x, at.y() - zone.y};
}

void PageView::end_press()
{
    if (held_area_ < 0)
        return;
    // Cleared before the signal, so a handler that leads back here finds nothing held and the
    // release goes out once for each press.
    held_area_ = -1;
    emit sheet_->page_released(held_id_);
}

void PageView::mousePressEvent(QMouseEvent* e)
{
    const auto area = workspace::router_area_at(static_cast<float>(width()), static_cast<float>(height()),
                                                static_cast<float>(e->position().x()),
                                                static_cast<float>(e->position().y()));
    // Ignoring the event lets Qt offer the press to items below; with a live item shown, the press
    // is not this view's to take.
    if (!area || live_) {
        e->ignore();
        return;
    }
    e->accept();
    held_area_ = static_cast<int>(*area);
    // The id is kept from the press on, so drag and release name the same page even if the row's
    // id changes meanwhile. Both held fields are set before zone_local and the signal, which use
    // them.
    held_id_ = row_id();
    const QPointF p = zone_local(e->position());
    emit sheet_->page_pressed(held_id_, held_area_, p.x(), p.y());
}

void PageView::mouseMoveEvent(QMouseEvent* e)
{
    if (held_area_ < 0)
        return;
    const QPointF p = zone_local(e->position());
    emit sheet_->page_dragged(held_id_, held_area_, p.x(), p.y());
}

void PageView::mouseReleaseEvent(QMouseEvent*)
{
    end_press();
    // A live item may have arrived during the press, when set_live left the buttons alone; the
    // accepted buttons are settled now that the press is over.
    take_pointer(sheet_->in_front());
}

void PageView::mouseUngrabEvent()
{
    end_press();
    take_pointer(sheet_->in_front());
}

QString PageView::layer_name() const { return sheet_->layer_name(); }
bool PageView::in_front() const { return sheet_->in_front(); }
qreal PageView::canvas_w() const { return sheet_->canvas_w(); }
qreal PageView::canvas_h() const { return sheet_->canvas_h(); }

// The map is a child of the view and goes with it. Once made, refresh keeps it up to date; it
// holds the model's values, not those of a running gesture.
QObject* PageView::row()
{
    // Made when first asked for (the selected page's view, a test): a slide
    // of thousands of pages keeps none of them.
    if (!row_object_) {
        row_object_ = new QQmlPropertyMap(this);
        const QVariantMap values = sheet_->row_map(index_);
        for (auto it = values.begin(); it != values.end(); ++it)
            row_object_->insert(it.key(), it.value());
    }
    return row_object_;
}

void PageView::set_row_index(int index)
{
    if (index == index_)
        return;
    // The fields are read by index, so the new index must be in place before refresh reads the row
    // again.
    index_ = index;
    emit row_index_changed();
    refresh();
}

// Puts the live item in place of the view's own drawing, or with null brings that drawing back.
void PageView::set_live(QQuickItem* item)
{
    live_ = item;
    // The whole view takes its presses with its own areas; a press held here goes on.
    if (held_area_ < 0)
        take_pointer(sheet_->in_front());
    show_own_picture(!item);
}

void PageView::show_own_picture(bool on)
{
    own_picture_ = on;
    refresh();
}

// Reads everything the view shows from the sheet again. Each change of row, canvas, gesture or
// scale ends up here, so nothing else has to keep the place and the picture in step.
void PageView::refresh()
{
    // The view may be about to move or change size, and the remembered cursor belongs to the old
    // layout.
    sheet_->forget_cursor();
    // The sheet finds a page by its id on every gesture step and row change:
    // it is read here, where any change of the row arrives.
    const QVariant id = sheet_->value(index_, "id");
    id_ = id.isValid() ? id.toInt() : -1;
    // Fields of the place go through shown_value with the id read just above; with an outdated id
    // the view could follow, or miss, the gesture row.
    const auto f = [&](const char* name, float fallback = 0) {
        return number_or(sheet_->shown_value(index_, id_, name), fallback);
    };
    const workspace::PageRowBox box{f("x"), f("y"), f("w"), f("aspect", 1),
                                    {f("crop_left"), f("crop_right"), f("crop_top"), f("crop_bottom")}};
    const workspace::FrameBox frame = workspace::frame_box(static_cast<float>(sheet_->canvas_w()),
                                                           static_cast<float>(sheet_->canvas_h()), box);
    setPosition(QPointF(frame.x, frame.y));
    setSize(QSizeF(frame.width, frame.height));
    // The picture follows the model row, the place the shown one.
    const QVariant picture = sheet_->value(index_, "image");
    // While presenting, a picture already of the drawn size lands pixel for pixel.
    const QImage shown = picture.metaType() == QMetaType::fromType<QImage>() ? picture.value<QImage>() : QImage();
    // The sheet's own scale wins when positive, then the window's; 1 serves while the view is in
    // no window, and itemChange refreshes once it enters one.
    const float scale = sheet_->pixel_scale() > 0 ? static_cast<float>(sheet_->pixel_scale())
                        : window()                ? static_cast<float>(window()->effectiveDevicePixelRatio())
                                                  : 1.0f;
    const workspace::ImageSize drawn = workspace::page_image_size(
        sheet_->presenting(), frame.page_full_width, frame.page_full_height, shown.width(), shown.height(), scale);
    set_image_rect(QRectF(frame.image_x, frame.image_y, drawn.width, drawn.height));
    // Only a cropped page's image, or one drawn at its own pixels, reaches
    // past its frame: it ends at the frame.
    const bool overhangs = frame.image_x != 0 || frame.image_y != 0 || drawn.width != frame.width ||
                           drawn.height != frame.height;
    set_clip_rect(overhangs ? QRectF(frame.x, frame.y, frame.width, frame.height) : QRectF());
    // With a live item the picture is emptied, so the page is not drawn twice.
    set_image(own_picture_ ? shown : QImage());
    const bool white = !live_ && !has_pixels(picture);
    if (white != placeholder_) {
        placeholder_ = white;
        update();
    } else if (white) {
        // The flag has not changed, but the size may have, and the placeholder's corners are
        // computed from it.
        update();
    }
    if (row_object_) {
        const QVariantMap values = sheet_->row_map(index_);
        for (auto it = values.begin(); it != values.end(); ++it)
            if (row_object_->value(it.key()) != it.value())
                row_object_->insert(it.key(), it.value());
    }
    // Sent last, so a handler finds the id, place, picture and row map already renewed.
    emit row_changed();
}

void PageView::itemChange(ItemChange change, const ItemChangeData& value)
{
    renderer::ProgramImage::itemChange(change, value);
    // Another window, another scale: the pixel-for-pixel size follows it.
    if (change == ItemSceneChange || change == ItemDevicePixelRatioHasChanged)
        refresh();
}

QSGNode* PageView::updatePaintNode(QSGNode* old, UpdatePaintNodeData* data)
{
    // The white placeholder and the picture are nodes of two kinds: a change
    // from one to the other starts from no node.
    const bool white = placeholder_ && width() > 0 && height() > 0;
    // drew_placeholder_ tells which kind of node `old` is. Without this swap the cast below would
    // treat the picture's node as a geometry node, or the base class would be handed the
    // placeholder's.
    if (old && white != drew_placeholder_) {
        delete old;
        old = nullptr;
    }
    drew_placeholder_ = white;
    if (!white)
        return renderer::ProgramImage::updatePaintNode(old, data);
    auto* node = static_cast<QSGGeometryNode*>(old);
    if (!node) {
        node = new QSGGeometryNode;
        // Starts with no vertices; rounded_rect allocates them on each paint. The two ownership
        // flags make the node free its geometry and material when it is deleted.
        auto* geometry = new QSGGeometry(QSGGeometry::defaultAttributes_Point2D(), 0);
        node->setGeometry(geometry);
        node->setFlag(QSGNode::OwnsGeometry);
        auto* material = new QSGFlatColorMaterial;
        material->setColor(Qt::white);
        node->setMaterial(material);
        node->setFlag(QSGNode::OwnsMaterial);
    }
    rounded_rect(*node->geometry(), QRectF(0, 0, width(), height()), 2);
    // The scene graph does not notice rewritten vertices by itself; without the mark a resized
    // page would keep its old placeholder.
    node->markDirty(QSGNode::DirtyGeometry);
    return node;
}

// ---- PageSheet -------------------------------------------------------------

namespace {

// The cursor over a page's router zone (-1: none).
int zone_cursor(int area, const QString& edit_mode)
{
    // -1 is no Qt cursor shape (the arrow is 0), so no PageCursor ever matches it and the pointer
    // keeps whatever cursor lies below.
    if (area < 0)
        return -1;
    switch (workspace::router_area(area)) {
    case workspace::RouterArea::body:
        return edit_mode == QLatin1String("crop") ? Qt::ArrowCursor : Qt::SizeAllCursor;
    case workspace::RouterArea::bottom_right:
    case workspace::RouterArea::top_left:
        return Qt::SizeFDiagCursor;
    case workspace::RouterArea::top_right:
    case workspace::RouterArea::bottom_left:
        return Qt::SizeBDiagCursor;
    case workspace::RouterArea::right:
    case workspace::RouterArea::left:
        return Qt::SizeHorCursor;
    case workspace::RouterArea::top:
    case workspace::RouterArea::bottom:
        return Qt::SizeVerCursor;
    }
    return -1;
}

// The cursor over the pages of the front layer, one item per shape, each
// answering for the points whose zone shows its shape: the cursor follows
// the zone under the pointer without following the pointer itself.
class PageCursor : public QQuickItem {
public:
    PageCursor(PageSheet* sheet, Qt::CursorShape shape) : QQuickItem(sheet), sheet_(sheet), shape_(shape)
    {
        setCursor(shape);
        // Over the pages, under nothing else of the layer.
        setZ(1);
    }
    bool contains(const QPointF& point) const override
    {
        // The item is given no size, so this answer alone decides where its cursor applies. The
        // point is mapped to the sheet because cursor_at works in sheet coordinates.
        const QPointF p = mapToItem(sheet_, point);
        return sheet_->cursor_at(p.x(), p.y()) == shape_;
    }

private:
    PageSheet* sheet_;
    Qt::CursorShape shape_;
};

} // namespace

PageSheet::PageSheet(QQuickItem* parent) : QQuickItem(parent)
{
    // Each shape zone_cursor can return needs its item here; a shape left out would never be
    // shown. The items are children of the sheet and go with it.
    for (const Qt::CursorShape shape : {Qt::SizeAllCursor, Qt::ArrowCursor, Qt::SizeFDiagCursor, Qt::SizeBDiagCursor,
                                        Qt::SizeHorCursor, Qt::SizeVerCursor})
        new PageCursor(this, shape);
}

int PageSheet::cursor_at(qreal x, qreal y) const
{
    // Only the front layer's pages take the pointer, and show so.
    if (!in_front_)
        return -1;
    // The six cursor items ask about the same point in turn, so one walk over the pages answers
    // them all. The memo holds just while layout, layer and edit mode stay the same, hence the
    // forget_cursor calls.
    if (cursor_memo_ && cursor_memo_->x == x && cursor_memo_->y == y)
        return cursor_memo_->shape;
    const int shape = zone_cursor(hit_at(x, y).area, edit_mode_);
    cursor_memo_ = CursorAt{x, y, shape};
    return shape;
}

PageSheet::~PageSheet()
{
    // Cut first, so no model signal reaches a sheet that is being taken down.
    cut_links(links_);
    // Presses still held end here, while the sheet can still say so.
    for (PageView* view : views_)
        view->end_press();
}

QObject* PageSheet::model() const { return model_.data(); }

void PageSheet::set_model(QObject* m)
{
    // Null, or an object that is no item model, becomes a null model, and the sheet then has no
    // rows.
    auto* model = qobject_cast<QAbstractItemModel*>(m);
    if (model == model_)
        return;
    model_ = model;
    follow_model(links_, model_, this,
                 {[this](int a, int b) { on_data(a, b); }, [this](int a, int b) { on_inserted(a, b); },
                  [this](int a, int b) { on_removed(a, b); }, [this] { rebuild(); }});
    // Another model is another slide: its pages get views of their own.
    rebuild();
    emit model_changed();
}

void PageSheet::set_canvas_w(qreal v)
{
    if (v == canvas_w_)
        return;
    canvas_w_ = v;
    canvas_resized();
}

void PageSheet::set_canvas_h(qreal v)
{
    if (v == canvas_h_)
        return;
    canvas_h_ = v;
    canvas_resized();
}

void PageSheet::canvas_resized()
{
    // The views are placed anew before any signal, so handlers of canvas_changed read the new
    // boxes.
    refresh_all();
    for (PageView* view : views_)
        emit view->canvas_changed();
    emit canvas_changed();
}

void PageSheet::set_in_front(bool v)
{
    if (v == in_front_)
        return;
    // Set before the views are told: a press cut short by take_pointer reads in_front() again on
    // its way out and must find the new value.
    in_front_ = v;
    forget_cursor();
    // Only the front layer's pages take the pointer.
    for (PageView* view : views_) {
        view->take_pointer(v);
        emit view->layer_changed();
    }
    // Only the front views follow a gesture's row.
    if (gesture_page_ >= 0)
        refresh_all();
    emit layer_changed();
}

void PageSheet::set_layer_name(const QString& v)
{
    if (v == layer_name_)
        return;
    layer_name_ = v;
    for (PageView* view : views_)
        emit view->layer_changed();
    emit layer_changed();
}

void PageSheet::set_live_page(int id)
{
    if (id == live_page_)
        return;
    live_page_ = id;
    refresh_live();
    emit live_page_changed();
}

void PageSheet::set_live_delegate(QQmlComponent* c)
{
    if (c == live_delegate_)
        return;
    live_delegate_ = c;
    // Items made by the former delegate go first, so no view keeps one when refresh_live fills the
    // live page again.
    for (PageView* view : views_)
        drop_live(view);
    refresh_live();
    emit live_delegate_changed();
}

void PageSheet::set_gesture_page(int id)
{
    if (id == gesture_page_)
        return;
    const int before = gesture_page_;
    gesture_page_ = id;
    for (std::size_t i = 0; i < views_.size(); ++i) {
        const int row = views_[i]->row_id();
        // Both ends of the change are refreshed: going from page 3 to page 8, views of 3 return to
        // their model row and views of 8 take up the gesture row.
        if (row == before || row == id)
            views_[i]->refresh();
    }
    emit gesture_changed();
}

void PageSheet::set_gesture_row(const QVariantMap& row)
{
    if (row == gesture_row_)
        return;
    gesture_row_ = row;
    // Runs for each step of a gesture, so just the views of that page are refreshed. A sheet that
    // is not in front stores the row and shows it when set_in_front refreshes.
    if (gesture_page_ >= 0 && in_front_)
        for (PageView* view : views_)
            if (view->row_id() == gesture_page_)
                view->refresh();
    emit gesture_changed();
}

void PageSheet::set_presenting(bool v)
{
    if (v == presenting_)
        return;
    presenting_ = v;
    // The drawn size of every picture depends on this, and refresh is where it is worked out.
    refresh_all();
    emit presenting_changed();
}

void PageSheet::set_pixel_scale(qreal v)
{
    if (v == pixel_scale_)
        return;
    pixel_scale_ = v;
    refresh_all();
    emit pixel_scale_changed();
}

void PageSheet::set_edit_mode(const QString& mode)
{
    if (mode == edit_mode_)
        return;
    edit_mode_ = mode;
    forget_cursor();
    emit edit_mode_changed();
}

QVariant PageSheet::value(int index, const char* field) const
{
    // A model that has gone, an index out of range and an unknown field all give an invalid value,
    // for which callers have their own fallback.
    if (!model_ || index < 0 || index >= model_->rowCount())
        return {};
    // Looked up without a copy of the name: views read their fields often.
    const auto it = roles_.constFind(QByteArray::fromRawData(field, static_cast<qsizetype>(qstrlen(field))));
    return it == roles_.constEnd() ? QVariant() : model_->data(model_->index(index, 0), it.value());
}

QVariantMap PageSheet::row_map(int index) const { return row_values(model_, roles_, index); }

bool PageSheet::follows_gesture(int id) const { return in_front_ && gesture_page_ >= 0 && id == gesture_page_; }

QVariant PageSheet::shown_value(int index, int id, const char* field) const
{
    // The gesture row replaces the model row as a whole: a field it lacks comes back invalid, not
    // as the model's value, so it should carry all the fields of the place.
    if (follows_gesture(id))
        return gesture_row_.value(QString::fromLatin1(field));
    return value(index, field);
}

void PageSheet::rebuild()
{
    // Comes before the views are made, since each one reads its row through these roles while it
    // is constructed.
    roles_ = role_ids(model_);
    const int n = model_ ? model_->rowCount() : 0;
    const int before = count();
    forget_cursor();
    for (PageView* view : views_)
        drop_view(view);
    views_.clear();
    views_.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        views_.push_back(new PageView(this, i));
    refresh_live();
    // A reset that leaves the same number of rows replaces all the views but sends no
    // count_changed.
    if (before != n)
        emit count_changed();
}

void PageSheet::refresh_all()
{
    for (PageView* view : views_)
        view->refresh();
}

void PageSheet::on_data(int first, int last)
{
    // A range that does not fit the views means they are out of step with the model; starting over
    // is the way back to one view for each row.
    if (first < 0 || static_cast<std::size_t>(last) >= views_.size()) {
        rebuild();
        return;
    }
    for (int i = first; i <= last; ++i)
        views_[static_cast<std::size_t>(i)]->refresh();
    // The changed data may include an id, which can make a row the live page or stop it from being
    // so.
    refresh_live();
}

void PageSheet::on_inserted(int first, int last)
{
    // `first` may equal the number of views, which is an append; beyond that the views no longer
    // match the model.
    if (first < 0 || static_cast<std::size_t>(first) > views_.size()) {
        rebuild();
        return;
    }
    for (int i = first; i <= last; ++i) {
        // Inserting rows 2 and 3 into five: new view 2 goes under the old view 2, which moves to
        // slot 3; new view 3 then goes under that same view, above new view 2. The old rows 2 to 4
        // end as 4 to 6 and are renumbered below.
        auto* view = new PageView(this, i);
        // In row order among its siblings: a later row is drawn on top.
        if (static_cast<std::size_t>(i) < views_.size())
            view->stackBefore(views_[static_cast<std::size_t>(i)]);
        views_.insert(views_.begin() + i, view);
    }
    for (std::size_t i = static_cast<std::size_t>(last) + 1; i < views_.size(); ++i)
        views_[i]->set_row_index(static_cast<int>(i));
    refresh_live();
    emit count_changed();
}

void PageSheet::on_removed(int first, int last)
{
    if (first < 0 || static_cast<std::size_t>(last) >= views_.size()) {
        rebuild();
        return;
    }
    // Removing the last rows renumbers no view, so no refresh would drop the remembered cursor.
    forget_cursor();
    // From the back, so each erase leaves the indexes still to come unchanged. A view leaves the
    // list before it is dropped, and nothing that runs meanwhile can find it there.
    for (int i = last; i >= first; --i) {
        PageView* view = views_[static_cast<std::size_t>(i)];
        views_.erase(views_.begin() + i);
        drop_view(view);
    }
    for (std::size_t i = static_cast<std::size_t>(first); i < views_.size(); ++i)
        views_[i]->set_row_index(static_cast<int>(i));
    refresh_live();
    emit count_changed();
}

void PageSheet::refresh_live()
{
    // Every view is visited, since those that are no longer live must give up their item. The test
    // for 0 or more matters: a row without an id has -1, the same as no live page, and would
    // otherwise match.
    for (PageView* view : views_)
        keep_live(view, live_page_ >= 0 && view->row_id() == live_page_ && live_delegate_, live_delegate_, this);
}

QQuickItem* PageSheet::itemAt(int index) const
{
    return index >= 0 && static_cast<std::size_t>(index) < views_.size() ? views_[static_cast<std::size_t>(index)]
                                                                           : nullptr;
}

QQuickItem* PageSheet::live_view(int index) const
{
    const QQuickItem* view = itemAt(index);
    // The cast holds because itemAt returns nothing but entries of views_.
    return view ? static_cast<const PageView*>(view)->live() : nullptr;
}

QQuickItem* PageSheet::live_view_of(int id) const
{
    // Should several rows share the id, the first decides, even when it has no live item.
    for (const PageView* view : views_)
        if (view->row_id() == id)
            return view->live();
    return nullptr;
}

QVariantMap PageSheet::hit(qreal x, qreal y) const
{
    const Hit h = hit_at(x, y);
    return {{QStringLiteral("index"), h.index}, {QStringLiteral("area"), h.area}, {QStringLiteral("id"), h.id}};
}

PageSheet::Hit PageSheet::hit_at(qreal x, qreal y) const
{
    // From the last row to the first, because the last is drawn on top and must win where pages
    // overlap. The decrement inside the test keeps the unsigned index from wrapping and skips an
    // empty list.
    for (std::size_t i = views_.size(); i-- > 0;) {
        const PageView* view = views_[i];
        // The zones are measured from the view's corner: with a view at x 100, a pointer at 130 is
        // tested at 30.
        const auto area = workspace::router_area_at(static_cast<float>(view->width()), static_cast<float>(view->height()),
                                                    static_cast<float>(x - view->x()), static_cast<float>(y - view->y()));
        if (area)
            return {static_cast<int>(i), static_cast<int>(*area), view->row_id()};
    }
    return {};
}

} // namespace qm::ui
