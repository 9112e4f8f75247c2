/*
 * Keeps a row per mark read from an item model, paints the rows in order into a tiled picture, and
 * turns presses on their boxes into drag signals. The live mark is left out of that picture and
 * shown by a view instead; rows stacked after it are split, painted beneath outside its rectangle
 * and in a second picture above it inside. Model changes update rows and views together, then the
 * live state, and then mark the touched areas for repainting. Rows and views must stay the same
 * length and in the same order, because they are matched by index.
 */
#include "mark_sheet.hpp"

#include "box_text.hpp"
#include "sheet_rows.hpp"
#include "qm/core/mark_path.hpp"
#include "qm/renderer/mark_shape.hpp"
#include "qm/workspace/mark_press.hpp"
#include "qm/workspace/rules.hpp"

#include <QAbstractItemModel>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QQuickWindow>
#include <QSGNode>

#include <algorithm>
#include <cmath>

namespace qm::ui {

namespace {

// The device rectangle that holds `r` (item pixels) whole.
QRect device_rect(const QRectF& r, qreal dpr)
{
    if (r.isEmpty())
        return {};
    const int left = static_cast<int>(std::floor(r.left() * dpr)), top = static_cast<int>(std::floor(r.top() * dpr));
    const int right = static_cast<int>(std::ceil(r.right() * dpr)), bottom = static_cast<int>(std::ceil(r.bottom() * dpr));
    // QRect's corner constructor takes an inclusive bottom right, hence the minus one. At a ratio
    // of 1.5, x from 10.2 to 15.2 scales to 15.3 to 22.8, which gives pixels 15 to 22.
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

// The outline frame of a selected mark lies 5 px outside its box.
constexpr qreal outline_reach = 6;

} // namespace

// ---- MarkView --------------------------------------------------------------

MarkView::MarkView(MarkSheet* sheet, int index) : QQuickItem(sheet), sheet_(sheet), index_(index)
{
    setObjectName(QStringLiteral("mark_layer"));
    // Nothing of its own is drawn: only a view it holds shows.
    setVisible(false);
}

// Looked up through the sheet at each call, so the view holds no copy that could go stale. An
// index outside the rows gives -1.
int MarkView::mark_id() const
{
    const auto* r = sheet_->row_data(index_);
    return r ? r->id : -1;
}
QString MarkView::kind() const
{
    const auto* r = sheet_->row_data(index_);
    return r ? r->kind_text : QString();
}
QVariantMap MarkView::row() const { return sheet_->row_map(index_); }
QString MarkView::layer_name() const { return sheet_->layer_name(); }
bool MarkView::in_front() const { return sheet_->in_front(); }
qreal MarkView::canvas_w() const { return sheet_->canvas_w(); }
qreal MarkView::canvas_h() const { return sheet_->canvas_h(); }

void MarkView::set_row_index(int index)
{
    if (index == index_)
        return;
    // Both signals are needed: the row's values are read through the index, so bindings on them
    // must be evaluated again too.
    index_ = index;
    emit row_index_changed();
    emit row_changed();
}

// ---- MarkSheet -------------------------------------------------------------

MarkSheet::MarkSheet(QQuickItem* parent) : QQuickItem(parent)
{
    // Without this flag the scene graph never calls updatePaintNode.
    setFlag(ItemHasContents, true);
    above_ = new MarkSheetAbove(this);
    setCursor(Qt::ArrowCursor);
}

bool MarkSheet::contains(const QPointF& point) const
{
    // Only a mark's box is the sheet's: a press beside them goes to what lies
    // beneath, and over a box the cursor is the default one, as a mark's own
    // area always made it, whatever lies beneath.
    return hit(point.x(), point.y()) >= 0;
}

MarkSheet::~MarkSheet()
{
    // The links go first, so that no model signal reaches a sheet that is half destroyed.
    cut_links(links_);
    // A press left running when the layer goes still ends its drag, once.
    if (held_ >= 0) {
        held_ = -1;
        emit mark_released();
    }
}

void MarkSheet::set_takes_pointer(bool v)
{
    if (v == takes_pointer_)
        return;
    takes_pointer_ = v;
    setAcceptedMouseButtons(v ? Qt::AllButtons : Qt::NoButton);
    // Another tool, a stroke begun or the layer gone behind: a running press is cancelled.
    if (!v && held_ >= 0) {
        // Losing the grab can already end the drag through mouseUngrabEvent. The call after it
        // then finds nothing held and does nothing, and it covers the case where no grab was lost.
        ungrabMouse();
        release_held();
    }
    emit takes_pointer_changed();
}

// The common end of a drag, reached from a release, a lost grab, a tool change or the mark's
// removal. The held id is cleared before the signal, so when several of these arrive for one drag,
// or a handler comes back here, mark_released is not sent again.
void MarkSheet::release_held()
{
    if (held_ < 0)
        return;
    held_ = -1;
    emit mark_released();
}

void MarkSheet::mousePressEvent(QMouseEvent* e)
{
    const int index = takes_pointer_ ? hit(e->position().x(), e->position().y()) : -1;
    if (index < 0) {
        // Beside every mark the press is for what lies beneath.
        e->ignore();
        return;
    }
    const int id = mark_id_at(index);
    // The id is held rather than the row index, so rows inserted or removed during the drag do not
    // pass it to another mark. It is set before the signal, so handlers already find the drag
    // running.
    held_ = id;
    e->accept();
    const QPointF p = pointer_percent(id, e->position().x(), e->position().y());
    emit mark_pressed(id, p.x(), p.y());
}

void MarkSheet::mouseMoveEvent(QMouseEvent* e)
{
    if (held_ < 0)
        return;
    const QPointF p = pointer_percent(held_, e->position().x(), e->position().y());
    emit mark_moved(held_, p.x(), p.y());
}

void MarkSheet::mouseReleaseEvent(QMouseEvent*) { release_held(); }

void MarkSheet::mouseUngrabEvent() { release_held(); }

QObject* MarkSheet::model() const { return model_.data(); }

void MarkSheet::set_model(QObject* m)
{
    // An object that is not an item model casts to null and is treated as no model.
    auto* model = qobject_cast<QAbstractItemModel*>(m);
    if (model == model_)
        return;
    model_ = model;
    // The first three handlers take an inclusive range of rows; the last rereads everything and
    // replaces the views.
    follow_model(links_, model_, this,
                 {[this](int a, int b) { on_data(a, b); }, [this](int a, int b) { on_inserted(a, b); },
                  [this](int a, int b) { on_removed(a, b); }, [this] { rebuild(true); }});
    // Another model is another slide: its marks get views of their own.
    rebuild(true);
    emit model_changed();
}

void MarkSheet::set_canvas_w(qreal v)
{
    if (v == canvas_w_)
        return;
    canvas_w_ = v;
    canvas_resized();
}

void MarkSheet::set_canvas_h(qreal v)
{
    if (v == canvas_h_)
        return;
    canvas_h_ = v;
    canvas_resized();
}

// Boxes and ink are derived from the canvas size, so they are computed again from the stored rows
// without reading the model. The rows must be placed before the views and the live rectangle,
// which both take their geometry from them.
void MarkSheet::canvas_resized()
{
    for (Row& r : rows_)
        place(r);
    for (MarkView* view : views_) {
        const Row& r = rows_[static_cast<std::size_t>(view->row_index())];
        view->setPosition(r.box.topLeft());
        view->setSize(r.box.size());
        emit view->canvas_changed();
    }
    refresh_live_rect();
    invalidate_all();
    emit canvas_changed();
}

void MarkSheet::set_in_front(bool v)
{
    if (v == in_front_)
        return;
    in_front_ = v;
    // The views read this value from the sheet, so the sheet has to announce the change on their
    // behalf.
    for (MarkView* view : views_)
        emit view->layer_changed();
    emit layer_changed();
}

void MarkSheet::set_layer_name(const QString& v)
{
    if (v == layer_name_)
        return;
    layer_name_ = v;
    for (MarkView* view : views_)
        emit view->layer_changed();
    emit layer_changed();
}

void MarkSheet::set_live_mark(int id)
{
    if (id == live_mark_)
        return;
    // What the old and the new live marks covered is painted again.
    const QRectF before = live_rect_;
    // The old rectangle is copied first, because refresh_live overwrites it. Both pictures need
    // both areas: the old mark returns to the lower one, and the split of later rows moves to the
    // new mark.
    invalidate(before);
    live_mark_ = id;
    refresh_live();
    invalidate(live_rect_);
    above_->invalidate(before);
    above_->invalidate(live_rect_);
    emit live_mark_changed();
}

void MarkSheet::set_live_delegate(QQmlComponent* c)
{
    if (c == live_delegate_)
        return;
    live_delegate_ = c;
    // The views made from the former component are dropped first, so refresh_live starts without
    // them.
    for (MarkView* view : views_)
        drop_live(view);
    refresh_live();
    emit live_delegate_changed();
}

MarkSheet::Row MarkSheet::read_row(int index) const
{
    Row r;
    if (!model_)
        return r;
    const QModelIndex at = model_->index(index, 0);
    // Gives an invalid QVariant when the model has no such role, which lets the defaults below
    // tell a missing value from a given one. The raw byte array borrows the name instead of
    // copying it, so the name must live through the lookup.
    const auto field = [&](const char* name) {
        const auto it = roles_.constFind(QByteArray::fromRawData(name, static_cast<qsizetype>(qstrlen(name))));
        return it == roles_.constEnd() ? QVariant() : model_->data(at, it.value());
    };
    // The box goes by two names; rows made by hand may give only the plain one.
    const auto box_field = [&](const char* name, const char* plain) {
        const QVariant v = field(name);
        return number_or(v.isValid() ? v : field(plain));
    };
    const QVariant id = field("id");
    r.id = id.isValid() ? id.toInt() : -1;
    r.kind_text = field("kind").toString();
    // Any kind other than text or note, an empty one included, is handled as a shape.
    r.kind = r.kind_text == QLatin1String("text") ? Kind::text
             : r.kind_text == QLatin1String("note") ? Kind::note
                                                    : Kind::shape;
    r.path = field("path").toString();
    r.text = field("text").toString();
    const QVariant color = field("color");
    r.color = color.isValid() ? color.value<QColor>() : QColor(Qt::black);
    const QVariant fill_color = field("fill_color");
    r.fill_color = fill_color.isValid() ? fill_color.value<QColor>() : QColor(Qt::transparent);
    r.fill = field("fill").toBool();
    r.bold = field("bold").toBool();
    const QVariant opacity = field("opacity");
    // A missing opacity means fully opaque; converting the invalid value would give 0 and hide the
    // mark.
    r.opacity = opacity.isValid() ? opacity.toFloat() : 1.0f;
    r.stroke_width = number_or(field("stroke_width"));
    r.font_size = number_or(field("font_size"));
    r.x = box_field("box_x", "x");
    r.y = box_field("box_y", "y");
    r.w = box_field("box_w", "w");
    r.h = box_field("box_h", "h");
    r.view_w = number_or(field("box_w_px"));
    r.view_h = number_or(field("box_h_px"));
    // The path is parsed and measured here, once per read, so painting and resizing work from the
    // stored commands and bounds.
    if (r.kind == Kind::shape && !r.path.isEmpty()) {
        const QByteArray text = r.path.toLatin1();
        r.commands = core::parse_path(std::string_view(text.constData(), text.size()));
        r.commands.commands.shrink_to_fit();
        (void)renderer::painter_path(r.commands, &r.path_bounds);
    }
    // Must come last, since it uses the kind, path bounds, stroke width, font size and box fields
    // set above.
    place(r);
    return r;
}

// Computes the box, which places the view and answers the pointer, and the ink, the area the mark
// may paint. Repainting and tile selection rely on the ink, so ink that is too small would leave
// traces behind or cut the mark off at tile borders.
void MarkSheet::place(Row& r) const
{
    const workspace::Rect b = workspace::mark_box(static_cast<float>(canvas_w_), static_cast<float>(canvas_h_), r.x,
                                                  r.y, r.w, r.h);
    r.box = QRectF(b.x, b.y, b.width, b.height);
    if (r.kind == Kind::shape) {
        // A shape without a path gets empty ink, which the invalidation and painting steps skip.
        // Its box is still set and still answers hits.
        if (r.path_bounds.isNull() && r.path.isEmpty()) {
            r.ink = QRectF();
            return;
        }
        const QTransform fit = renderer::fit_path(QRectF(0, 0, r.view_w, r.view_h), r.path_bounds, r.box.size());
        // Round joins reach no further than half the stroke; one pixel more for anti-aliasing.
        const qreal pad = workspace::stroke_px(r.stroke_width, canvas_w_) / 2 + 1;
        // A stroke of 6 px pads by 6 / 2 + 1 = 4 px on each side. The padding also gives a
        // perfectly flat line an area; without it, the intersection tests would never find the
        // line.
        r.ink = fit.mapRect(r.path_bounds).translated(r.box.topLeft()).adjusted(-pad, -pad, pad, pad);
        return;
    }
    if (r.kind == Kind::note) {
        r.ink = r.box.adjusted(-1, -1, 1, 1);
        return;
    }
    // A text's first line shows even where it is taller than the box.
    const qreal line = workspace::text_px(r.font_size, canvas_w_) * 2;
    // The line height is allowed for as twice the font size. A 20 px font in a box 25 high extends
    // the bottom by 40 - 25 + 1 = 16; in a box 60 high just the 1 px margin remains.
    r.ink = r.box.adjusted(-1, -1, 1, std::max<qreal>(0, line - r.box.height()) + 1);
}

// The pointer leads into the row vector, so it holds only until the rows next change. Outside the
// range it is null.
const MarkSheet::Row* MarkSheet::row_data(int index) const
{
    return index >= 0 && static_cast<std::size_t>(index) < rows_.size() ? &rows_[static_cast<std::size_t>(index)]
                                                                          : nullptr;
}

QVariantMap MarkSheet::row_map(int index) const { return row_values(model_, roles_, index); }

void MarkSheet::rebuild(bool fresh_views)
{
    // The roles come first, because read_row finds its fields through them.
    roles_ = role_ids(model_);
    const int n = model_ ? model_->rowCount() : 0;
    const int before = count();
    rows_.clear();
    rows_.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        rows_.push_back(read_row(i));
    // Otherwise the existing views are reused by index, and just the difference in number is
    // trimmed from the end or added below.
    if (fresh_views) {
        for (MarkView* view : views_)
            drop_view(view);
        views_.clear();
    }
    while (static_cast<int>(views_.size()) > n) {
        MarkView* view = views_.back();
        views_.pop_back();
        drop_view(view);
    }
    for (int i = 0; i < n; ++i) {
        if (static_cast<std::size_t>(i) >= views_.size())
            views_.push_back(new MarkView(this, i));
        MarkView* view = views_[static_cast<std::size_t>(i)];
        view->setPosition(rows_[static_cast<std::size_t>(i)].box.topLeft());
        view->setSize(rows_[static_cast<std::size_t>(i)].box.size());
        emit view->row_changed();
    }
    // Runs once rows and views match again, as it walks both with one index.
    refresh_live();
    invalidate_all();
    if (before != n)
        emit count_changed();
    emit rows_changed();
}

void MarkSheet::on_data(int first, int last)
{
    // A range that does not fit the stored rows means they are out of step with the model, so
    // everything is read again.
    if (!model_ || static_cast<std::size_t>(last) >= rows_.size() || first < 0) {
        rebuild(false);
        return;
    }
    const QRectF live_before = live_rect_;
    for (int i = first; i <= last; ++i) {
        Row& r = rows_[static_cast<std::size_t>(i)];
        // Both places need repainting: a mark moved from x 10 to x 200 must vanish from the first
        // and appear at the second.
        const QRectF old_ink = r.ink;
        r = read_row(i);
        invalidate(old_ink);
        invalidate(r.ink);
        MarkView* view = views_[static_cast<std::size_t>(i)];
        view->setPosition(r.box.topLeft());
        view->setSize(r.box.size());
        emit view->row_changed();
    }
    // The change may have moved the live mark or altered its id, so its view and rectangle are
    // worked out again before they are compared.
    refresh_live();
    if (live_rect_ != live_before) {
        invalidate(live_before);
        invalidate(live_rect_);
        above_->invalidate(live_before);
    }
    // Done even when the rectangle is unchanged, since a changed row may be one that is painted
    // over the live mark.
    above_->invalidate(live_rect_);
    emit rows_changed();
}

void MarkSheet::on_inserted(int first, int last)
{
    if (!model_ || first < 0 || static_cast<std::size_t>(first) > rows_.size()) {
        rebuild(false);
        return;
    }
    // Taken before the inserts, which change the size it compares with.
    const bool at_end = static_cast<std::size_t>(first) == rows_.size();
    // Ascending order makes each new row land at its model index. Inserting 1 to 2 among three
    // rows moves the old rows 1 and 2 to 3 and 4.
    for (int i = first; i <= last; ++i) {
        rows_.insert(rows_.begin() + i, read_row(i));
        auto* view = new MarkView(this, i);
        views_.insert(views_.begin() + i, view);
        view->setPosition(rows_[static_cast<std::size_t>(i)].box.topLeft());
        view->setSize(rows_[static_cast<std::size_t>(i)].box.size());
    }
    // Renumbering waits until the inserts are done, so that a view announcing its new index
    // already finds its own row there.
    for (std::size_t i = static_cast<std::size_t>(last) + 1; i < views_.size(); ++i)
        views_[i]->set_row_index(static_cast<int>(i));
    refresh_live();
    // Rows added at the end lie on top and leave the order of the others alone, so their own ink
    // and the part over the live mark are enough.
    if (at_end) {
        for (int i = first; i <= last; ++i)
            invalidate(rows_[static_cast<std::size_t>(i)].ink);
        above_->invalidate(live_rect_);
    } else {
        // The rows after them now stack differently.
        invalidate_all();
    }
    emit count_changed();
    emit rows_changed();
}

void MarkSheet::on_removed(int first, int last)
{
    if (first < 0 || static_cast<std::size_t>(last) >= rows_.size()) {
        rebuild(false);
        return;
    }
    const bool at_end = static_cast<std::size_t>(last) + 1 == rows_.size();
    // Going backwards keeps the lower indices valid while rows are erased. The ink is invalidated
    // before its row goes, as it is lost afterwards.
    for (int i = last; i >= first; --i) {
        invalidate(rows_[static_cast<std::size_t>(i)].ink);
        rows_.erase(rows_.begin() + i);
        MarkView* view = views_[static_cast<std::size_t>(i)];
        views_.erase(views_.begin() + i);
        drop_view(view);
    }
    for (std::size_t i = static_cast<std::size_t>(first); i < views_.size(); ++i)
        views_[i]->set_row_index(static_cast<int>(i));
    // Still the rectangle from before the removal. If the live mark was among the removed rows,
    // this is the last record of where it lay.
    const QRectF live_before = live_rect_;
    refresh_live();
    if (at_end) {
        invalidate(live_before);
        above_->invalidate(live_before);
        above_->invalidate(live_rect_);
    } else {
        invalidate_all();
    }
    emit count_changed();
    emit rows_changed();
}

void MarkSheet::refresh_live()
{
    // The held mark gone from the rows (removed, the slide changed by a key)
    // still ends its drag, once: a drag left running would keep the pending
    // step open and hold back canvas resizes.
    if (held_ >= 0 && !has_mark(held_)) {
        ungrabMouse();
        release_held();
    }
    // The test for a non-negative id matters because rows without an id carry -1, the same value
    // that means no live mark. Rows that share the live id all count as live.
    for (std::size_t i = 0; i < rows_.size(); ++i)
        keep_live(views_[i], live_mark_ >= 0 && rows_[i].id == live_mark_ && live_delegate_, live_delegate_, this);
    refresh_live_rect();
}

void MarkSheet::refresh_live_rect()
{
    live_first_ = -1;
    // Cleared before the early return, so that without a live mark no old rectangle keeps
    // splitting the rows.
    live_rect_ = QRectF();
    if (live_mark_ < 0)
        return;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const Row& r = rows_[i];
        if (r.id != live_mark_)
            continue;
        if (live_first_ < 0)
            live_first_ = static_cast<int>(i);
        // What its view may paint: the ink, the outline frame round the box.
        const QRectF reach = r.ink.united(r.box.adjusted(-outline_reach, -outline_reach, outline_reach, outline_reach));
        // A box at (100, 50) of 40 by 20 reaches from (94, 44) to (146, 76), or further where its
        // ink does. Several rows with the live id are joined into one rectangle.
        live_rect_ = live_rect_.united(reach);
    }
}

// Marks the lower picture alone; callers whose change also shows over the live mark must tell the
// upper one themselves. The update call schedules the repaint.
void MarkSheet::invalidate(const QRectF& r)
{
    if (r.isEmpty())
        return;
    picture_.invalidate(r);
    update();
}

void MarkSheet::invalidate_all()
{
    picture_.invalidate_all();
    above_->invalidate_all();
    update();
}

void MarkSheet::geometryChange(const QRectF& now, const QRectF& before)
{
    QQuickItem::geometryChange(now, before);
    // The upper item paints in the sheet's coordinates, so it has to keep the sheet's size. A mere
    // move repaints nothing.
    above_->setSize(now.size());
    if (now.size() != before.size())
        invalidate_all();
}

QQuickItem* MarkSheet::itemAt(int index) const
{
    return index >= 0 && static_cast<std::size_t>(index) < views_.size() ? views_[static_cast<std::size_t>(index)]
                                                                           : nullptr;
}

int MarkSheet::hit(qreal x, qreal y) const
{
    // Searched from the last row, which is painted on top, so the uppermost of overlapping boxes
    // wins. The decrement inside the test gives 2, 1, 0 for three rows without wrapping the
    // unsigned index.
    for (std::size_t i = rows_.size(); i-- > 0;) {
        if (on_box(rows_[i].box, QPointF(x, y)))
            return static_cast<int>(i);
    }
    return -1;
}

int MarkSheet::mark_id_at(int index) const
{
    const Row* r = row_data(index);
    return r ? r->id : -1;
}

bool MarkSheet::has_mark(int id) const
{
    return std::any_of(rows_.begin(), rows_.end(), [id](const Row& r) { return r.id == id; });
}

// Takes the first row with this id and passes on its stored position, the pointer's offset within
// its box and the canvas side. An unknown id gives (0, 0).
QPointF MarkSheet::pointer_percent(int id, qreal x, qreal y) const
{
    for (const Row& r : rows_) {
        if (r.id != id)
            continue;
        const auto cw = static_cast<float>(canvas_w_), ch = static_cast<float>(canvas_h_);
        return {workspace::mark_pointer_percent(r.x, static_cast<float>(x - r.box.x()), cw),
                workspace::mark_pointer_percent(r.y, static_cast<float>(y - r.box.y()), ch)};
    }
    return {};
}

bool MarkSheet::covers_at(QQuickItem* item, qreal x, qreal y) const
{
    // Without an item the point is taken to be in the sheet's own coordinates already.
    const QPointF p = item ? mapFromItem(item, QPointF(x, y)) : QPointF(x, y);
    for (std::size_t i = rows_.size(); i-- > 0;) {
        const Row& r = rows_[i];
        if (!r.box.contains(p))
            continue;
        const QByteArray kind = r.kind_text.toUtf8(), path = r.path.toLatin1();
        // The views borrow from the two byte arrays, which therefore need names of their own that
        // last through the call below.
        const workspace::MarkInk ink{std::string_view(kind.constData(), static_cast<std::size_t>(kind.size())),
                                     std::string_view(path.constData(), static_cast<std::size_t>(path.size())),
                                     r.fill,
                                     r.view_w,
                                     r.view_h,
                                     static_cast<float>(r.box.width()),
                                     static_cast<float>(r.box.height())};
        // Finer than the box test used for presses: where the mark leaves its box open, the search
        // goes on to the rows beneath.
        if (workspace::mark_covers(ink, static_cast<float>(p.x() - r.box.x()), static_cast<float>(p.y() - r.box.y())))
            return true;
    }
    return false;
}

// ---- painting --------------------------------------------------------------

bool MarkSheet::occupies(const QRect& device, qreal dpr, bool above) const
{
    const QRectF area = renderer::TiledPicture::item_rect(device, dpr);
    // The upper picture has content just where the live rectangle lies, so tiles away from it are
    // skipped without looking at rows.
    if (above && (live_first_ < 0 || !live_rect_.intersects(area)))
        return false;
    // The upper picture starts after the first live row, as the rows before it lie beneath the
    // live view.
    const std::size_t from = above ? static_cast<std::size_t>(live_first_) + 1 : 0;
    const QRectF reach = above ? area & live_rect_ : area;
    for (std::size_t i = from; i < rows_.size(); ++i) {
        const Row& r = rows_[i];
        if (live_mark_ >= 0 && r.id == live_mark_)
            continue;
        if (r.ink.intersects(reach) && r.opacity > 0)
            return true;
    }
    return false;
}

void MarkSheet::paint_tile(QImage& tile, const QRect& device, qreal dpr, bool above) const
{
    const QRectF area = renderer::TiledPicture::item_rect(device, dpr);
    const QRect live = live_first_ >= 0 ? device_rect(live_rect_, dpr) & device : QRect();
    // The left factor applies first: at a ratio of 2, the point (100, 50) becomes (200, 100), and
    // in a tile that starts at (180, 90) it lands on (20, 10).
    const QTransform to_tile = QTransform::fromScale(dpr, dpr) * QTransform::fromTranslate(-device.x(), -device.y());
    const std::size_t from = above ? static_cast<std::size_t>(std::max(live_first_, 0)) + 1 : 0;
    if (above && (live_first_ < 0 || live.isEmpty()))
        return;
    for (std::size_t i = from; i < rows_.size(); ++i) {
        const Row& r = rows_[i];
        if (live_mark_ >= 0 && r.id == live_mark_)
            continue;
        if (!r.ink.intersects(area) || !(r.opacity > 0))
            continue;
        // Rows after the live mark go over its view where they overlap it:
        // there the picture beneath leaves them out and the one above has them.
        QRegion clip;
        // With row 1 of four live, rows 2 and 3 are split between the pictures, while row 0 is
        // painted whole beneath.
        const bool stacked_over = live_first_ >= 0 && static_cast<int>(i) > live_first_ && !live.isEmpty();
        if (above) {
            clip = QRegion(live.translated(-device.topLeft()));
        } else if (stacked_over) {
            // Both pictures cut along the same whole-pixel rectangle, so the two parts of a row
            // meet without a gap and a translucent mark is not laid on twice.
            clip = QRegion(QRect(QPoint(), device.size())).subtracted(QRegion(live.translated(-device.topLeft())));
            // An empty region means no clipping to paint_row, so a row wholly inside the live
            // rectangle has to be skipped here or it would be painted in full.
            if (clip.isEmpty())
                continue;
        }
        if (above && !r.ink.intersects(live_rect_))
            continue;
        paint_row(tile, QTransform::fromTranslate(r.box.x(), r.box.y()) * to_tile, r, clip);
    }
}

void MarkSheet::paint_row(QImage& target, const QTransform& to_device, const Row& r, const QRegion& clip) const
{
    // Takes its target, transform and clip as arguments, so the same code can paint straight into
    // the tile or into a separate layer.
    const auto draw = [&](QImage& into, const QTransform& t, const QRegion& c) {
        switch (r.kind) {
        case Kind::shape: {
            const QPainterPath path = renderer::painter_path(r.commands);
            if (path.isEmpty())
                return;
            // The same fit as in place, so the painted shape stays within the ink computed there.
            const QTransform fit = renderer::fit_path(QRectF(0, 0, r.view_w, r.view_h), r.path_bounds, r.box.size());
            renderer::ShapeInk ink;
            ink.stroke = workspace::stroke_px(r.stroke_width, canvas_w_);
            ink.color = r.color;
            ink.fill = r.fill;
            ink.fill_color = r.fill_color;
            renderer::paint_shape(into, t, fit.map(path), ink, c);
            return;
        }
        case Kind::text:
        case Kind::note: {
            QPainter p(&into);
            // Set before the transform, because the region is in the target's pixels and the
            // painter would otherwise map it along with the text.
            if (!c.isEmpty())
                p.setClipRegion(c);
            p.setRenderHint(QPainter::Antialiasing);
            p.setRenderHint(QPainter::TextAntialiasing);
            p.setTransform(t);
            BoxText box;
            box.text = r.text;
            // As the text items take a fractional pixel size: rounded to the nearest whole.
            box.pixel_size = qRound(workspace::text_px(r.font_size, canvas_w_));
            box.bold = r.bold;
            if (r.kind == Kind::text) {
                box.rect = QRectF(QPointF(0, 0), r.box.size());
                box.color = r.color;
                box.design_metrics = false;
            } else {
                p.setPen(Qt::NoPen);
                p.setBrush(r.color);
                p.drawRoundedRect(QRectF(QPointF(0, 0), r.box.size()), 3, 3);
                const qreal w = canvas_w_;
                // The margins scale with the canvas width. At 1920 they are 6 px at the sides and
                // 4 px above and below, so a note of 200 by 100 leaves 188 by 92 for text. A note
                // smaller than its margins gets no text, as paint_box_text draws nothing in such a
                // box.
                box.rect = QRectF(w * 0.003125, w * 0.0020833333333333333, r.box.width() - w * 0.00625,
                                  r.box.height() - w * 0.004166666666666667);
                box.color = QColor(0x15, 0x17, 0x19);
                box.design_metrics = true;
            }
            paint_box_text(p, box);
            return;
        }
        }
    };
    if (r.opacity >= 1) {
        draw(target, to_device, clip);
        return;
    }
    // One opacity for the whole mark: it is painted opaque, then laid on at its opacity.
    const QTransform sheet_to_device = QTransform::fromTranslate(-r.box.x(), -r.box.y()) * to_device;
    // The ink is in sheet coordinates while to_device starts from the box, so the box offset is
    // undone first. Cutting to the target keeps the layer no larger than the tile.
    const QRect group = sheet_to_device.mapRect(r.ink).toAlignedRect().adjusted(-1, -1, 1, 1) & target.rect();
    if (group.isEmpty())
        return;
    QImage layer(group.size(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    // Shifted so that the group's corner falls on the layer's origin. No clip is given here; it
    // applies once, when the layer is laid on.
    draw(layer, to_device * QTransform::fromTranslate(-group.x(), -group.y()), QRegion());
    QPainter p(&target);
    if (!clip.isEmpty())
        p.setClipRegion(clip);
    p.setOpacity(std::clamp<qreal>(r.opacity, 0, 1));
    p.drawImage(group.topLeft(), layer);
}

QSGNode* MarkSheet::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    // Without a window there is no pixel ratio to paint at, so the existing node is kept.
    if (!window())
        return old;
    const qreal dpr = window()->effectiveDevicePixelRatio();
    // Qt blocks the GUI thread during this call, so the callbacks can read the rows directly while
    // tiles are chosen and painted.
    return picture_.update(
        old, *window(), size(), dpr, [&](const QRect& d) { return occupies(d, dpr, false); },
        [&](QImage& tile, const QRect& d) { paint_tile(tile, d, dpr, false); });
}

// ---- MarkSheetAbove ----------------------------------------------------------

MarkSheetAbove::MarkSheetAbove(MarkSheet* sheet) : QQuickItem(sheet), sheet_(sheet)
{
    setFlag(ItemHasContents, true);
    setObjectName(QStringLiteral("mark_sheet_above"));
    // Over every mark view of the sheet.
    setZ(1);
}

// Called by the sheet with rectangles in its own coordinates; they fit here because this item lies
// at the sheet's origin and shares its size.
void MarkSheetAbove::invalidate(const QRectF& r)
{
    if (r.isEmpty())
        return;
    picture_.invalidate(r);
    update();
}

void MarkSheetAbove::invalidate_all()
{
    picture_.invalidate_all();
    update();
}

QSGNode* MarkSheetAbove::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    if (!window())
        return old;
    const qreal dpr = window()->effectiveDevicePixelRatio();
    // The rows stay with the sheet; this item owns just its picture and asks for the part stacked
    // over the live mark.
    return picture_.update(
        old, *window(), size(), dpr, [&](const QRect& d) { return sheet_->occupies(d, dpr, true); },
        [&](QImage& tile, const QRect& d) { sheet_->paint_tile(tile, d, dpr, true); });
}

} // namespace qm::ui
