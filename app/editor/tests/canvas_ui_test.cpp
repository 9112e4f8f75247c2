// The slide canvas on the real window with the editor's handlers: pointer
// gestures on a placed page, the presenting areas, and the views staying the
// same objects while their rows change.
#include "editor_support.hpp"
#include "qm/results/page_rows.hpp"

#include <QPointer>
#include <QQuickItem>
#include <QTest>

#include <vector>

namespace {

using namespace qm::editor::test;
namespace core = qm::core;

class Canvas : public ShownEditorCase {
protected:
    void TearDown() override
    {
        bridge().set_presenting(false);
        bridge().set_tool(QStringLiteral("select"));
        bridge().set_page_edit_mode(QStringLiteral("scale"));
        bridge().set_shift_held(false);
        settle();
        ShownEditorCase::TearDown();
    }
    QQuickWindow* win() const { return &window().window(); }
    // The views of one name on layer "a", "b" or "preview".
    std::vector<QQuickItem*> views(const char* name, const char* layer) const
    {
        std::vector<QQuickItem*> all, out;
        collect(win()->contentItem(), QString::fromLatin1(name), all);
        for (QQuickItem* i : all)
            if (i->property("layer_name").toString() == QLatin1String(layer))
                out.push_back(i);
        return out;
    }
    QQuickItem* item(const char* name) const
    {
        std::vector<QQuickItem*> all;
        collect(win()->contentItem(), QString::fromLatin1(name), all);
        return all.empty() ? nullptr : all.front();
    }
    static QPoint at(QQuickItem* item, double x, double y) { return item->mapToScene({x, y}).toPoint(); }
    int place(int page)
    {
        window().invoke_place_pdf_page(page, 33, 20);
        settle();
        return core::ui_id(project().slides[0].items.back().id);
    }
    const core::PlacedPage& page0() const { return project().slides[0].items.at(0); }
};

TEST_F(Canvas, ALeftEdgeDragInCropModeCutsThePageAndKeepsItsRightEdge)
{
    fake_document(1);
    place(0);
    const core::PlacedPage start = page0();
    const auto views_a = views("placed_page_view", "a");
    ASSERT_EQ(views_a.size(), 1u);
    QQuickItem* view = views_a[0];

    bridge().set_page_edit_mode(QStringLiteral("crop"));
    settle();
    // A quarter of the frame's width, in two steps of the total offset.
    const int quarter = static_cast<int>(view->width() / 4);
    const QPoint press = at(view, 0, view->height() / 2);
    QTest::mousePress(win(), Qt::LeftButton, {}, press);
    settle();
    QTest::mouseMove(win(), press + QPoint(quarter / 2, 0));
    settle();
    QTest::mouseMove(win(), press + QPoint(quarter, 0));
    settle();
    QTest::mouseRelease(win(), Qt::LeftButton, {}, press + QPoint(quarter, 0));
    settle();

    EXPECT_NEAR(page0().crop.left, quarter / (view->width() / (1 - page0().crop.left)), 0.005);
    EXPECT_NEAR(page0().crop.left, 0.25, 0.02);
    EXPECT_FLOAT_EQ(page0().crop.right, 0.0f);
    EXPECT_NEAR(page0().x + page0().w, start.x + start.w, 0.01);
    EXPECT_GT(page0().x, start.x);
    // The frame on screen is the cut page, the same view as before.
    EXPECT_EQ(views("placed_page_view", "a"), views_a);
    QQuickItem* image = nullptr;
    std::vector<QQuickItem*> images;
    collect(view, QStringLiteral("page_image"), images);
    ASSERT_EQ(images.size(), 1u);
    image = images[0];
    EXPECT_NEAR(image->x(), -image->width() * page0().crop.left, 0.5);

    window().invoke_undo();
    settle();
    EXPECT_EQ(page0().crop.left, 0.0f);
    EXPECT_EQ(page0().x, start.x);
}

TEST_F(Canvas, ShiftScalingACornerChangesTheAspectAndOneUndoRestoresIt)
{
    fake_document(1);
    const int id = place(0);
    // Small enough for its corners to lie on the slide.
    window().invoke_drag_start(id);
    window().invoke_set_page_size(id, 30);
    window().invoke_drag_end();
    settle();
    const core::PlacedPage start = page0();
    QQuickItem* view = views("placed_page_view", "a").at(0);
    const double w0 = view->width(), h0 = view->height();

    // Without Shift the bottom-right corner keeps the aspect.
    QPoint corner = at(view, w0, h0);
    QTest::mousePress(win(), Qt::LeftButton, {}, corner);
    settle();
    QTest::mouseMove(win(), corner + QPoint(40, 0));
    settle();
    QTest::mouseRelease(win(), Qt::LeftButton, {}, corner + QPoint(40, 0));
    settle();
    EXPECT_GT(page0().w, start.w);
    EXPECT_FLOAT_EQ(page0().aspect, start.aspect);
    const core::PlacedPage scaled = page0();

    // With Shift it follows the pointer on both axes.
    bridge().set_shift_held(true);
    corner = at(view, view->width(), view->height());
    QTest::mousePress(win(), Qt::LeftButton, {}, corner);
    settle();
    QTest::mouseMove(win(), corner + QPoint(-30, 40));
    settle();
    QTest::mouseRelease(win(), Qt::LeftButton, {}, corner + QPoint(-30, 40));
    settle();
    EXPECT_LT(page0().w, scaled.w);
    EXPECT_LT(page0().aspect, scaled.aspect);
    EXPECT_EQ(page0().x, scaled.x);
    EXPECT_EQ(page0().y, scaled.y);
    EXPECT_NEAR(view->width() / view->height(), page0().aspect, 0.02);

    window().invoke_undo();
    settle();
    EXPECT_EQ(page0().w, scaled.w);
    EXPECT_EQ(page0().aspect, scaled.aspect);
}

TEST_F(Canvas, PresentingTheLaserFollowsThePointerAndAClickShowsTheNextSlide)
{
    fake_document(1);
    place(0);
    window().invoke_slide_action(QStringLiteral("duplicate"), 0);
    settle();
    ASSERT_EQ(bridge().slide_count(), 2);
    ASSERT_EQ(nav().current_slide(), 1);

    bridge().set_presenting(true);
    nav().slide_nav_go_to(0, -1);
    bridge().set_tool(QStringLiteral("laser"));
    settle();
    ASSERT_EQ(nav().current_slide(), 0);

    // The next slide's page is drawn 1 x 1 px at 0.4 % opacity under the
    // slide: the renderer takes its picture all the same, so the page is
    // ready when its slide shows.
    const QImage next = rows(1).value(0, "image").value<QImage>();
    ASSERT_FALSE(next.isNull());
    (void)win()->grabWindow();
    QQuickItem* warmup = item("canvas_backdrop");
    ASSERT_NE(warmup, nullptr);
    EXPECT_FLOAT_EQ(static_cast<float>(warmup->opacity()), 0.004f);
    QQuickItem* images = item("canvas_backdrop_images");
    ASSERT_NE(images, nullptr);
    int prepared = 0;
    for (QQuickItem* kid : images->parentItem()->childItems()) {
        int uploads = 0;
        if (QMetaObject::invokeMethod(kid, "texture_uploads", Q_RETURN_ARG(int, uploads)) && uploads > 0 &&
            kid->width() == 1 && kid->height() == 1 &&
            kid->property("image").value<QImage>().cacheKey() == next.cacheKey())
            ++prepared;
    }
    EXPECT_EQ(prepared, 1);

    QQuickItem* track = item("canvas_touch_c");
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(item("canvas_touch_b"), nullptr);
    QTest::mouseMove(win(), at(track, track->width() / 2, track->height() / 2));
    settle();
    EXPECT_NEAR(bridge().pointer_x_percent(), 50, 0.2);
    EXPECT_NEAR(bridge().pointer_y_percent(), 50, 0.2);
    QQuickItem* dot = item("canvas_box");
    ASSERT_NE(dot, nullptr);
    EXPECT_NEAR(dot->x() + 20, track->width() * bridge().pointer_x_percent() / 100, 1e-3);
    EXPECT_NEAR(dot->y() + 20, track->height() * bridge().pointer_y_percent() / 100, 1e-3);
    // A press with the laser draws nothing.
    QTest::mouseClick(win(), Qt::LeftButton, {}, at(track, track->width() / 2, track->height() / 2));
    settle();
    EXPECT_FALSE(bridge().drawing_active());
    EXPECT_TRUE(project().slides[0].marks.empty());
    EXPECT_EQ(nav().current_slide(), 0);

    bridge().set_tool(QStringLiteral("select"));
    settle();
    QQuickItem* advance = item("canvas_touch_b");
    ASSERT_NE(advance, nullptr);
    // On the placed page too: the click goes to the next slide, the page stays unselected.
    const QPoint on_page = at(advance, advance->width() * 0.4, advance->height() * 0.3);
    QTest::mouseClick(win(), Qt::LeftButton, {}, on_page);
    settle();
    EXPECT_EQ(nav().current_slide(), 1);
    EXPECT_EQ(bridge().selected_page(), -1);
    // The last slide has no next one to draw ahead.
    EXPECT_EQ(bridge().next_slide_page_rows()->count(), 0);
    EXPECT_EQ(images->property("count").toInt(), 0);
    // On the last slide nothing changes.
    QTest::mouseClick(win(), Qt::LeftButton, {}, on_page);
    settle();
    EXPECT_EQ(nav().current_slide(), 1);
}

TEST_F(Canvas, CornerBracketArmsNeverOverlap)
{
    fake_document(1);
    place(0);
    std::vector<QQuickItem*> brackets;
    collect(win()->contentItem(), QStringLiteral("line_pair"), brackets);
    ASSERT_EQ(brackets.size(), 4u);
    for (QQuickItem* b : brackets) {
        std::vector<QQuickItem*> v, h;
        collect(b, QStringLiteral("line_pair_vertical"), v);
        collect(b, QStringLiteral("line_pair_horizontal"), h);
        ASSERT_EQ(v.size(), 1u);
        ASSERT_EQ(h.size(), 1u);
        const QRectF vr(v[0]->position(), v[0]->size()), hr(h[0]->position(), h[0]->size());
        // Apart, and together the whole L: 20 + 19 pixels along two sides of the box.
        EXPECT_FALSE(vr.intersects(hr));
        EXPECT_EQ(vr.width() * vr.height() + hr.width() * hr.height(), 39);
        EXPECT_EQ(vr.united(hr), QRectF(0, 0, 20, 20));
        const bool right = vr.x() == 19, bottom = hr.y() == 19;
        // The corner pixel pointing away from the slide's centre is drawn.
        EXPECT_TRUE(hr.contains(QPointF(right ? 19.5 : 0.5, bottom ? 19.5 : 0.5)));
    }
}

TEST_F(Canvas, RowChangesKeepTheViewsAndSlideChangesSwapTheLayers)
{
    fake_document(2);
    const int id = place(0);
    bridge().set_tool(QStringLiteral("rect"));
    window().invoke_begin_tool_gesture(4, 60, 60);
    window().invoke_tool_gesture_move(80, 80);
    window().invoke_commit_drawn_mark();
    bridge().set_tool(QStringLiteral("select"));
    settle();
    const int mark = core::ui_id(project().slides[0].marks.at(0).id);

    const QPointer<QQuickItem> page_view = views("placed_page_view", "a").at(0);
    const QPointer<QQuickItem> mark_view = views("mark_layer", "a").at(0);

    // A page drag step, its end, a render result, a mark drag step and a same-count rebuild.
    window().invoke_drag_start(id);
    window().invoke_move_placed_page(id, 40, 30);
    settle();
    // The front view shows the live row at once.
    EXPECT_NEAR(page_view->x(),
                page_view->property("canvas_w").toDouble() * bridge().live_page_row().value("x").toDouble() / 100, 0.01);
    window().invoke_drag_end();
    QImage picture(40, 30, QImage::Format_RGBA8888);
    picture.fill(Qt::green);
    const int before = bridge().page_rows_a()->value(0, "version").toInt();
    qm::results::apply_slide_item_image(*results, static_cast<std::uint32_t>(id), 0, picture);
    settle();
    EXPECT_EQ(bridge().page_rows_a()->value(0, "version").toInt(), before + 1);
    window().invoke_select_mark(mark);  // rebuilds the slide's mark rows
    window().invoke_begin_mark_drag(mark);
    window().invoke_drag_mark(mark, 5, 5);
    settle();
    EXPECT_NEAR(mark_view->x() / mark_view->property("canvas_w").toDouble() * 100, 65, 1);
    window().invoke_commit_snapshot();
    settle();
    ASSERT_FALSE(page_view.isNull());
    ASSERT_FALSE(mark_view.isNull());
    EXPECT_EQ(views("placed_page_view", "a"), std::vector<QQuickItem*>{page_view.data()});
    EXPECT_EQ(views("mark_layer", "a"), std::vector<QQuickItem*>{mark_view.data()});

    // One slide change: layer b shows the new (empty) slide in front, layer a the old one behind.
    window().invoke_slide_action(QStringLiteral("duplicate"), 0);
    settle();
    const int count0 = nav().slide_change_count();
    bridge().set_tool(QStringLiteral("pen"));
    window().invoke_begin_tool_gesture(0, 10, 10);
    window().invoke_tool_gesture_move(20, 20);
    window().invoke_commit_drawn_mark();
    bridge().set_tool(QStringLiteral("select"));
    nav().slide_nav_go_to(0, -1);
    settle();
    ASSERT_EQ(nav().slide_change_count(), count0 + 1);
    const auto front_b = views("mark_layer", "b");
    const auto back_a = views("mark_layer", "a");
    ASSERT_EQ(front_b.size(), 1u);
    ASSERT_EQ(back_a.size(), 2u);  // the outgoing copy: the rectangle and the stroke
    EXPECT_TRUE(front_b[0]->property("in_front").toBool());
    EXPECT_FALSE(back_a[0]->property("in_front").toBool());
    EXPECT_EQ(front_b[0]->property("kind").toString(), "rect");

    // A second one: layer a in front again, with the slide shown.
    nav().slide_nav_go_to(1, 1);
    settle();
    ASSERT_EQ(nav().slide_change_count(), count0 + 2);
    const auto front_a = views("mark_layer", "a");
    ASSERT_EQ(front_a.size(), 2u);
    EXPECT_TRUE(front_a[0]->property("in_front").toBool());
    EXPECT_FALSE(views("mark_layer", "b").at(0)->property("in_front").toBool());
    EXPECT_EQ(views("placed_page_view", "a").size(), 1u);
    EXPECT_TRUE(views("placed_page_view", "a")[0]->property("in_front").toBool());
}

} // namespace

namespace {

TEST_F(Canvas, APenStrokeGrowingLeftAndUpIsPaintedByItsTail)
{
    bridge().set_tool(QStringLiteral("pen"));
    bridge().set_stroke_opacity(1.0);
    bridge().set_stroke_width(4.0);
    settle();
    window().invoke_begin_tool_gesture(0, 60, 60);
    settle();
    const std::vector<QQuickItem*> previews = views("mark_layer", "preview");
    ASSERT_EQ(previews.size(), 1u);
    QObject* shape = previews[0]->findChild<QObject*>(QStringLiteral("mark_shape"));
    ASSERT_NE(shape, nullptr);
    QString canvas_path = bridge().stroke_preview().value(QStringLiteral("canvas_path")).toString();
    QString box_path = bridge().stroke_preview().value(QStringLiteral("path")).toString();
    int tails = 0;
    QMetaObject::invokeMethod(shape, "tail_paint_count", Q_RETURN_ARG(int, tails));
    const int tails_before = tails;
    for (int i = 1; i <= 20; ++i) {
        window().invoke_tool_gesture_move(60 - i * 2, 60 - i * 3);
        (void)win()->grabWindow();
        const QVariantMap row = bridge().stroke_preview();
        // The row's own box follows the stroke, so its path text changes throughout;
        // the canvas outline only grows at its end, and that is what the shape shows.
        const QString now = row.value(QStringLiteral("canvas_path")).toString();
        EXPECT_TRUE(now.startsWith(canvas_path) && now.size() > canvas_path.size()) << i;
        if (!box_path.isEmpty()) {
            EXPECT_FALSE(row.value(QStringLiteral("path")).toString().startsWith(box_path)) << i;
        }
        EXPECT_EQ(shape->property("path").toString(), now);
        canvas_path = now;
        box_path = row.value(QStringLiteral("path")).toString();
    }
    QMetaObject::invokeMethod(shape, "tail_paint_count", Q_RETURN_ARG(int, tails));
    EXPECT_GE(tails - tails_before, 18);
    // The view covers the whole canvas; the red stroke lies where the pointer
    // went, under the empty slide's card where the two meet.
    QQuickItem* clip = item("slide_clip");
    ASSERT_NE(clip, nullptr);
    EXPECT_DOUBLE_EQ(previews[0]->width(), clip->width());
    // The empty slide's state card fades in over the canvas: the pixels are
    // read once that fade has ended, never during it.
    ASSERT_TRUE(pump_until([&] {
        QQuickItem* card = item("canvas_states_host");
        return !card || card->opacity() == 1.0;
    }));
    const QImage shot = win()->grabWindow();
    // A point of the stroke above the card (the card covers its middle).
    const QPoint middle = at(clip, clip->width() * 0.26, clip->height() * 0.09);
    bool red = false;
    for (int dy = -3; dy <= 3 && !red; ++dy)
        for (int dx = -3; dx <= 3 && !red; ++dx) {
            const QColor c = shot.pixelColor(middle + QPoint(dx, dy));
            red = c.red() > 150 && c.red() - c.green() > 80 && c.red() - c.blue() > 80;
        }
    EXPECT_TRUE(red);
    window().invoke_commit_drawn_mark();
    settle();
}

} // namespace
