/*
 * Paints the numbered badges of a mark model into one tiled picture and puts a real QML item in
 * place of a badge while it is selected or hovered. Model changes go into rows_, from which the
 * resting rectangles and the tiles are worked out. live_ decides who draws a badge: the painting
 * skips ids found there, so a badge's area has to be invalidated whenever its id enters or leaves
 * that map. Pointer events are matched against the same rectangles and leave as signals; the
 * highlight itself changes through set_selected_mark and set_hover_mark.
 */
#include "badge_sheet.hpp"

#include "sheet_rows.hpp"
#include "qm/renderer/box_shadow_image.hpp"
#include "qm/workspace/canvas.hpp"

#include <QAbstractItemModel>
#include <QFont>
#include <QMouseEvent>
#include <QPainter>
#include <QQmlProperty>
#include <QQuickWindow>
#include <QSGNode>

#include <cmath>

namespace qm::ui {

namespace {

// A badge at rest is this many pixels across; a highlighted one 26.
constexpr float rest_size = 24;
constexpr float live_size = 26;

// Half the side as the radius of all four corners makes the shadow a disc: a size of 24 gives
// radii of 12.
renderer::BoxShadowStyle badge_shadow(float size)
{
    renderer::BoxShadowStyle style;
    style.width = size;
    style.height = size;
    style.rgba = 0x0f172a24;  // #0f172a at 0.14
    style.blur = 3;
    style.radii = {size / 2, size / 2, size / 2, size / 2};
    style.offset_y = 1;
    return style;
}

} // namespace

BadgeSheet::BadgeSheet(QQuickItem* parent) : QQuickItem(parent)
{
    // Without this flag Qt Quick does not call updatePaintNode and nothing would be drawn. Mouse
    // buttons stay off until set_takes_pointer turns them on.
    setFlag(ItemHasContents, true);
    setAcceptedMouseButtons(Qt::NoButton);
}

void BadgeSheet::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickItem::itemChange(change, value);
    // Hover asked for again once in the window: the items above learn only then that it is wanted.
    if (change == ItemSceneChange && value.window) {
        // Off before on, so that the second call is a real change when takes_pointer_ is true.
        // When it is false both calls leave hover off.
        setAcceptHoverEvents(false);
        setAcceptHoverEvents(takes_pointer_);
    }
}

bool BadgeSheet::contains(const QPointF& point) const
{
    // Only the badges are the sheet's, and only with the select tool: the
    // pointer beside them is for what lies beneath (hover, presses, cursor).
    return takes_pointer_ && badge_at(point.x(), point.y()) >= 0;
}

// The callbacks handed to follow_model hold this, so the links are cut before the members go.
BadgeSheet::~BadgeSheet() { cut_links(links_); }

QObject* BadgeSheet::model() const { return model_.data(); }

void BadgeSheet::set_model(QObject* m)
{
    // An object that is no item model becomes null here and counts as no model: rebuild then
    // leaves the sheet empty.
    auto* model = qobject_cast<QAbstractItemModel*>(m);
    if (model == model_)
        return;
    model_ = model;
    follow_model(links_, model_, this,
                 {[this](int a, int b) { on_data(a, b); }, [this](int a, int b) { on_inserted(a, b); },
                  [this](int a, int b) { on_removed(a, b); }, [this] { rebuild(); }});
    rebuild();
    emit model_changed();
}

void BadgeSheet::on_data(int first, int last)
{
    for (int i = first; i <= last; ++i) {
        // A row outside rows_ means the copy is out of step with the model, so everything is read
        // again.
        if (i < 0 || static_cast<std::size_t>(i) >= rows_.size()) {
            rebuild();
            return;
        }
        // Invalidated before and after the row is read: the first call covers the place the badge
        // leaves, the second the place it moves to. With the second alone the old badge would stay
        // in the picture.
        invalidate_badge(i);
        rows_[static_cast<std::size_t>(i)] = read_row(i);
        invalidate_badge(i);
    }
    refresh_live();
}

void BadgeSheet::on_inserted(int first, int last)
{
    // Only rows added at the end are taken one by one. A row put in the middle moves the index of
    // all later rows, and the index is what a badge shows, so that case is rebuilt. With five
    // rows, first = 5 appends and first = 2 rebuilds.
    if (static_cast<std::size_t>(first) != rows_.size()) {
        rebuild();
        return;
    }
    for (int i = first; i <= last; ++i) {
        rows_.push_back(read_row(i));
        invalidate_badge(i);
    }
    refresh_live();
    emit count_changed();
}

void BadgeSheet::on_removed(int first, int last)
{
    // Cheap only for rows at the end, for the same reason: of five rows, removing 3 to 4 passes
    // since 4 + 1 = 5, while removing 1 to 2 rebuilds.
    if (static_cast<std::size_t>(last) + 1 != rows_.size()) {
        rebuild();
        return;
    }
    // Must come before the resize, because invalidate_badge needs the row to find its rectangle
    // and ignores an index beyond the end.
    for (int i = first; i <= last; ++i)
        invalidate_badge(i);
    rows_.resize(static_cast<std::size_t>(first));
    refresh_live();
    emit count_changed();
}

void BadgeSheet::set_slide_w(qreal v)
{
    if (v == slide_w_)
        return;
    slide_w_ = v;
    // Badge places are worked out from the slide's size, so a new width can move all of them and
    // the whole picture is out of date.
    picture_.invalidate_all();
    update();
    emit slide_changed();
}

void BadgeSheet::set_slide_h(qreal v)
{
    if (v == slide_h_)
        return;
    slide_h_ = v;
    picture_.invalidate_all();
    update();
    emit slide_changed();
}

void BadgeSheet::set_selected_mark(int id)
{
    // A negative id means no mark. An id without a row is kept too: refresh_live runs after model
    // changes and makes its view once the row is there.
    if (id == selected_)
        return;
    selected_ = id;
    refresh_live();
    emit highlight_changed();
}

void BadgeSheet::set_hover_mark(int id)
{
    if (id == hover_)
        return;
    hover_ = id;
    refresh_live();
    emit highlight_changed();
}

void BadgeSheet::set_takes_pointer(bool v)
{
    if (v == takes_pointer_)
        return;
    takes_pointer_ = v;
    // Without the select tool the badges take no pointer: leaving them so
    // changes nothing of the hovered mark.
    setAcceptHoverEvents(v);
    setAcceptedMouseButtons(v ? Qt::LeftButton : Qt::NoButton);
    if (v) {
        setCursor(Qt::PointingHandCursor);
    } else {
        // Forgetting the press means that a release arriving later is no click, and forgetting the
        // hovered badge lets badge_entered go out afresh once the tool is back.
        pointer_on_ = -1;
        pressed_on_ = -1;
        unsetCursor();
    }
    emit takes_pointer_changed();
}

void BadgeSheet::set_live_delegate(QQmlComponent* c)
{
    if (c == live_delegate_)
        return;
    live_delegate_ = c;
    // The old views were made from the old component, so they go. live_ must be empty before
    // refresh_live, which would otherwise keep the entries it finds, and the whole picture is
    // painted again because those badges had been left out of it. With a null component all badges
    // stay in the picture.
    for (auto& [id, live] : live_)
        if (live.item)
            drop_item(live.item);
    live_.clear();
    picture_.invalidate_all();
    update();
    refresh_live();
    emit live_delegate_changed();
}

BadgeSheet::Row BadgeSheet::read_row(int index) const
{
    Row r;
    if (!model_)
        return r;
    const QModelIndex at = model_->index(index, 0);
    const auto value = [&](int role) { return role >= 0 ? model_->data(at, role) : QVariant(); };
    const QVariant id = value(role_id_);
    // A row without an id gets -1. It is still painted, but badge_at then returns the same value
    // as for no badge.
    r.id = id.isValid() ? id.toInt() : -1;
    const QVariant bx = value(role_box_x_), by = value(role_box_y_);
    // The box corner is preferred and x and y stand in for it when the model has no such role.
    // When both are missing the invalid value turns into 0.
    r.box_x = (bx.isValid() ? bx : value(role_x_)).toFloat();
    r.box_y = (by.isValid() ? by : value(role_y_)).toFloat();
    return r;
}

void BadgeSheet::rebuild()
{
    // Role numbers belong to one model, so they are looked up again by name. A role that is not
    // found stays -1, which read_row treats as no value.
    role_id_ = role_box_x_ = role_box_y_ = role_x_ = role_y_ = -1;
    if (model_) {
        const auto names = model_->roleNames();
        for (auto it = names.begin(); it != names.end(); ++it) {
            if (it.value() == "id")
                role_id_ = it.key();
            else if (it.value() == "box_x")
                role_box_x_ = it.key();
            else if (it.value() == "box_y")
                role_box_y_ = it.key();
            else if (it.value() == "x")
                role_x_ = it.key();
            else if (it.value() == "y")
                role_y_ = it.key();
        }
    }
    // Taken before rows_ is refilled; a reset that ends with the same number of rows emits no
    // count_changed.
    const int before = count();
    const int n = model_ ? model_->rowCount() : 0;
    rows_.clear();
    rows_.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        rows_.push_back(read_row(i));
    picture_.invalidate_all();
    update();
    refresh_live();
    if (before != n)
        emit count_changed();
}

QRectF BadgeSheet::rest_rect(int index) const
{
    // The index is not checked here, so callers pass one that lies within rows_.
    const Row& r = rows_[static_cast<std::size_t>(index)];
    const auto w = static_cast<float>(slide_w_), h = static_cast<float>(slide_h_);
    return {workspace::badge_place(r.box_x, w, rest_size), workspace::badge_place(r.box_y, h, rest_size), rest_size,
            rest_size};
}

QRectF BadgeSheet::badge_rect(int id, int index) const
{
    // A view changes size while it animates, so hits are tested against its present geometry
    // rather than the resting place.
    if (auto it = live_.find(id); it != live_.end() && it->second.item) {
        const QQuickItem* item = it->second.item;
        return {item->x(), item->y(), item->width(), item->height()};
    }
    return rest_rect(index);
}

void BadgeSheet::invalidate_badge(int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= rows_.size())
        return;
    // The shadow reaches its blur beyond the disc, one pixel lower.
    picture_.invalidate(rest_rect(index).adjusted(-4, -4, 4, 5));
    update();
}

int BadgeSheet::row_of(int id) const
{
    // When two rows share an id the first one wins.
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].id == id)
            return static_cast<int>(i);
    return -1;
}

QVariantMap BadgeSheet::live_row(int index) const
{
    const Row& r = rows_[static_cast<std::size_t>(index)];
    return {{QStringLiteral("id"), r.id},
            {QStringLiteral("box_x"), static_cast<double>(r.box_x)},
            {QStringLiteral("box_y"), static_cast<double>(r.box_y)}};
}

void BadgeSheet::push_rows_to_live()
{
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        auto it = live_.find(rows_[i].id);
        if (it == live_.end() || !it->second.item)
            continue;
        QQuickItem* item = it->second.item;
        // The properties are written only when they differ, so bindings in the view do not run
        // again for unchanged rows. The index can change while the id stays, for instance after a
        // row before it was removed.
        if (item->property("row_index").toInt() != static_cast<int>(i))
            item->setProperty("row_index", static_cast<int>(i));
        const QVariantMap row = live_row(static_cast<int>(i));
        if (item->property("row").toMap() != row)
            item->setProperty("row", row);
    }
}

void BadgeSheet::refresh_live()
{
    // Highlighted badges of rows present get a view; views of badges no
    // longer highlighted shrink back first and then go (settle_live).
    for (int id : {selected_, hover_}) {
        const int at = id < 0 ? -1 : row_of(id);
        if (at < 0 || !live_delegate_)
            continue;
        // A view still shrinking is taken back instead of made anew. This also covers a mark both
        // selected and hovered: the second pass finds the entry of the first, so it gets one view.
        auto it = live_.find(id);
        if (it != live_.end()) {
            it->second.settling = false;
            continue;
        }
        QQuickItem* item =
            make_view(live_delegate_, this, this, {{QStringLiteral("row"), live_row(at)}, {QStringLiteral("row_index"), at}});
        // Without a view the id stays out of live_, and the badge goes on being painted in the
        // picture.
        if (!item)
            continue;
        // The view animates its own size, and this connection lets settle_live see the steps and
        // notice when the view is back at rest.
        QQmlProperty(item, QStringLiteral("size")).connectNotifySignal(this, SLOT(settle_live()));
        live_[id] = Live{item, false};
        // The id is in live_ now, so repainting this area takes the badge out of the picture
        // beneath its view.
        invalidate_badge(at);
    }
    for (auto& [id, live] : live_)
        if (!highlighted(id) || row_of(id) < 0)
            live.settling = true;
    push_rows_to_live();
    // Called directly as well, since a view already at its resting size may send no further size
    // change.
    settle_live();
}

void BadgeSheet::settle_live()
{
    // Runs at every step of a live badge's animation: the few live badges
    // look up their rows, no table of every row is made.
    for (auto it = live_.begin(); it != live_.end();) {
        QQuickItem* item = it->second.item;
        const int at = row_of(it->first);
        // A badge back at its resting size (or whose row went) returns to the picture.
        const bool rested =
            !item || at < 0 || (it->second.settling && item->property("size").toDouble() <= rest_size);
        // A settling view at 24.6 stays for another step and one at 24 goes. A highlighted view is
        // kept whatever its size.
        if (!rested) {
            ++it;
            continue;
        }
        if (item)
            drop_item(item);
        // This only marks the area; the painting comes later, when the entry is erased and the
        // badge counts as resting again.
        if (at >= 0)
            invalidate_badge(at);
        it = live_.erase(it);
    }
}

int BadgeSheet::badge_at(qreal x, qreal y) const
{
    const QPointF p(x, y);
    // The views over the picture first, then the picture's badges, the last on top.
    for (std::size_t i = rows_.size(); i-- > 0;)
        if (is_live(rows_[i].id) && on_box(badge_rect(rows_[i].id, static_cast<int>(i)), p))
            return rows_[i].id;
    for (std::size_t i = rows_.size(); i-- > 0;)
        if (!is_live(rows_[i].id) && on_box(rest_rect(static_cast<int>(i)), p))
            return rows_[i].id;
    return -1;
}

void BadgeSheet::track_pointer(QPointF at)
{
    const int now = badge_at(at.x(), at.y());
    if (now == pointer_on_)
        return;
    const int before = pointer_on_;
    // Stored before the signals go out, so a handler that leads back here finds the new state.
    // Moving straight from badge 3 to badge 7 emits badge_left(3), then badge_entered(7).
    pointer_on_ = now;
    if (before >= 0)
        emit badge_left(before);
    if (now >= 0)
        emit badge_entered(now);
}

void BadgeSheet::hoverEnterEvent(QHoverEvent* e)
{
    if (takes_pointer_)
        track_pointer(e->position());
    // Ignored even when it was used, so that the items beneath can still get the hover.
    e->ignore();
}

void BadgeSheet::hoverMoveEvent(QHoverEvent* e)
{
    if (takes_pointer_)
        track_pointer(e->position());
    e->ignore();
}

void BadgeSheet::hoverLeaveEvent(QHoverEvent* e)
{
    // contains is false beside the badges, so moving off a badge can end here rather than in
    // hoverMoveEvent.
    if (takes_pointer_ && pointer_on_ >= 0) {
        const int before = pointer_on_;
        pointer_on_ = -1;
        emit badge_left(before);
    }
    e->ignore();
}

void BadgeSheet::mousePressEvent(QMouseEvent* e)
{
    const int id = takes_pointer_ && e->button() == Qt::LeftButton ? badge_at(e->position().x(), e->position().y()) : -1;
    if (id < 0) {
        // Beside every badge the press is for what lies beneath.
        e->ignore();
        return;
    }
    pressed_on_ = id;
    // Accepting makes the sheet the grabber, which brings the release to mouseReleaseEvent.
    e->accept();
}

void BadgeSheet::mouseReleaseEvent(QMouseEvent* e)
{
    const int pressed = pressed_on_;
    pressed_on_ = -1;
    if (pressed < 0 || e->button() != Qt::LeftButton)
        return;
    // A click: the release inside the badge the press took.
    const int at = row_of(pressed);
    // The row is looked up again because the model may have changed since the press; a badge that
    // is gone gives no click.
    if (at >= 0 && on_box(badge_rect(pressed, at), e->position()))
        emit badge_clicked(pressed);
}

// The grab was taken by another item, so this press can no longer become a click.
void BadgeSheet::mouseUngrabEvent() { pressed_on_ = -1; }

bool BadgeSheet::occupies(const QRect& device, qreal dpr) const
{
    // The tile comes in device pixels and is turned into item coordinates, in which the badge
    // rectangles are kept. The test has to match the one in paint_tile, or a tile with a badge
    // could be taken for an empty one.
    const QRectF area = renderer::TiledPicture::item_rect(device, dpr);
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (!is_live(rows_[i].id) && rest_rect(static_cast<int>(i)).adjusted(-4, -4, 4, 5).intersects(area))
            return true;
    return false;
}

void BadgeSheet::paint_tile(QImage& tile, const QRect& device, qreal dpr)
{
    const QRectF area = renderer::TiledPicture::item_rect(device, dpr);
    // The shadow image depends on the fixed resting size and the pixel ratio alone, so it is
    // rendered once per ratio and reused. Without a key it stays null and the badges are drawn
    // without it.
    if (shadow_dpr_ != dpr) {
        shadow_dpr_ = dpr;
        const renderer::BoxShadowStyle style = badge_shadow(rest_size);
        const auto key = renderer::box_shadow_key(style, dpr);
        shadow_ = key ? renderer::render_box_shadow_unstretched(*key) : QImage();
        shadow_origin_ = renderer::box_shadow_origin(style, dpr);
    }
    QFont font(QStringLiteral("Noto Sans Mono"));
    font.setPixelSize(12);
    font.setWeight(QFont::Bold);
    QPainter p(&tile);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font);
    // Scales first, then moves by the tile's corner. At a ratio of 2, in a tile starting at device
    // x 256, item x 150 becomes 300 and then 44.
    const QTransform to_tile = QTransform::fromScale(dpr, dpr) * QTransform::fromTranslate(-device.x(), -device.y());
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (is_live(rows_[i].id))
            continue;
        const QRectF r = rest_rect(static_cast<int>(i));
        if (!r.adjusted(-4, -4, 4, 5).intersects(area))
            continue;
        // Its shadow, in device pixels from the badge's corner.
        if (!shadow_.isNull()) {
            // The shadow is already rendered in device pixels; under the scaling transform it
            // would be enlarged a second time.
            p.setTransform(QTransform());
            const QPointF at = to_tile.map(r.topLeft()) + shadow_origin_;
            p.drawImage(at, shadow_);
        }
        p.setTransform(QTransform::fromTranslate(r.x(), r.y()) * to_tile);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xff, 0xff, 0xff));
        p.drawRoundedRect(QRectF(0, 0, rest_size, rest_size), rest_size / 2, rest_size / 2);
        p.setBrush(QColor(0x1f, 0x5f, 0xaf));
        // Inset by 2 on all sides, which leaves a white ring around a blue disc 20 across.
        p.drawRoundedRect(QRectF(2, 2, rest_size - 4, rest_size - 4), (rest_size - 4) / 2, (rest_size - 4) / 2);
        p.setPen(QColor(0xff, 0xff, 0xff));
        // The text comes from the row's index, not from the mark's id, so it follows the order of
        // the model.
        p.drawText(QRectF(0, 0, rest_size, rest_size), Qt::AlignCenter,
                   QString::fromStdString(workspace::badge_text(static_cast<int>(i))));
    }
}

QSGNode* BadgeSheet::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    // Qt calls this while the GUI thread is held, so rows_ and live_ can be read without a lock.
    // Without a window there is no pixel ratio to work with, and the old node is kept.
    if (!window())
        return old;
    const qreal dpr = window()->effectiveDevicePixelRatio();
    return picture_.update(
        old, *window(), size(), dpr, [&](const QRect& d) { return occupies(d, dpr); },
        [&](QImage& tile, const QRect& d) { paint_tile(tile, d, dpr); });
}

} // namespace qm::ui
