// The placed page view on a 1000 × 562.5 px slide: the crop shown as a cut,
// and the pointer router turning presses and drags on its nine areas into
// bridge callbacks, with handlers that answer through the live row.
#include "qm/ui_testing/component_host.hpp"

#include "qm/ui/frame_drag_state.hpp"
#include "qm/workspace/router.hpp"

#include <QImage>
#include <QQmlPropertyMap>
#include <memory>
#include <vector>

namespace {

using qm::ui::test::ComponentHost;

// Positions and width are percentages of the slide and crops are fractions of the whole picture.
// On a 1000 × 562.5 px slide, x 10 is 100 px but y 20 is 112.5 px, since y counts against the
// slide's height. The frame's height has no entry of its own: it is the width divided by aspect,
// so 200 px at aspect 2 gives 100 px.
QVariantMap page_row(int id, double x, double y, double w, double aspect) {
  return {{"id", id}, {"page", 3}, {"x", x}, {"y", y}, {"w", w}, {"aspect", aspect},
          {"crop_left", 0.0}, {"crop_right", 0.0}, {"crop_top", 0.0}, {"crop_bottom", 0.0},
          {"image", QVariant::fromValue(QImage())}};
}

// Record of what the bridge called back, in call order. GoogleTest builds a new fixture for each
// test, so the lists start empty and the tests can compare exact sizes.
struct Calls {
  std::vector<int> starts;
  int ends = 0;
  std::vector<std::tuple<int, double, double>> moves;
  std::vector<std::tuple<int, int, double, double>> crops;
  // The plain resize callback has no aspect to pass, so -1 marks which of the two size callbacks
  // ran.
  std::vector<std::tuple<int, double, double>> sizes;  // aspect -1 when not given
  std::vector<int> mark_selects;
};

// Hosts one page view and closes the loop a drag needs: a pointer event reaches a bridge callback,
// the callback records its arguments and edits `live`, and `publish` hands that row back so the
// frame moves or resizes before the next event. `row` keeps the starting values throughout, which
// lets a test put the view back.
class Router : public ::testing::Test {
protected:
  void SetUp() override {
    row = page_row(4, 10, 20, 20, 2);  // a 200 × 100 px frame at (100, 112.5)
    host = std::make_unique<ComponentHost>(
        "PlacedPageView",
        QVariantMap{{"row", row}, {"canvas_w", 1000.0}, {"canvas_h", 562.5}, {"in_front", true}},
        QSize{1200, 700});
    auto& b = host->bridge();
    b.on_drag_start([this](int id) { calls.starts.push_back(id); });
    b.on_drag_end([this] { ++calls.ends; });
    b.on_select_mark([this](int id) { calls.mark_selects.push_back(id); });
    // The handlers answer through the live row, as the program's do.
    b.on_move_placed_page([this](int id, double x, double y) {
      calls.moves.emplace_back(id, x, y);
      live["x"] = x;
      live["y"] = y;
      publish(id);
    });
    // Crop drags are only recorded. The live row is not touched, so the frame keeps its place and
    // size during a crop test.
    b.on_crop_drag([this](int id, int code, double dx, double dy) { calls.crops.emplace_back(id, code, dx, dy); });
    b.on_set_page_size([this](int id, double w) {
      calls.sizes.emplace_back(id, w, -1);
      live["w"] = w;
      publish(id);
    });
    b.on_set_page_size_and_scale([this](int id, double w, double aspect) {
      calls.sizes.emplace_back(id, w, aspect);
      live["w"] = w;
      live["aspect"] = aspect;
      publish(id);
    });
    // The handlers change single keys, so `live` has to begin as a full row. Nothing is published
    // yet; until a handler answers, the view draws from `row`.
    live = row;
  }
  // The bridge carries one live row and the id of the page it belongs to. The view under test has
  // id 4, so publishing under that id is what makes it follow.
  void publish(int id) {
    host->bridge().set_live_page_row(live);
    host->bridge().set_live_page_id(id);
  }
  // Takes pixels inside the frame and gives window pixels for QTest. The frame's position is read
  // at the time of the call, so a point taken before a drag does not travel with the frame.
  QPoint frame_point(double x, double y) const { return ComponentHost::at(host->item(), {x, y}); }
  qm::ui::FrameDragState& drag() const { return host->singleton<qm::ui::FrameDragState>("FrameDragState"); }

  QVariantMap row, live;
  Calls calls;
  // Declared last so that it is destroyed first: the callbacks registered on its bridge capture
  // `this` and use `live` and `calls`, which must still exist then.
  std::unique_ptr<ComponentHost> host;
};

TEST_F(Router, CropShowsAsACutOfTheWholePage) {
  // Aspect 1 describes the cut frame, 200 × 200 px. With a quarter gone on each side, half the
  // picture's width fills those 200 px, so the whole picture is 200 / 0.5 = 400 px wide and starts
  // 0.25 × 400 = 100 px left of the frame.
  QVariantMap cropped = page_row(4, 10, 20, 20, 1);
  cropped["crop_left"] = 0.25;
  cropped["crop_right"] = 0.25;
  host->item()->setProperty("row", cropped);
  QQuickItem* image = host->item()->findChild<QQuickItem*>("page_image");
  ASSERT_NE(image, nullptr);
  EXPECT_DOUBLE_EQ(host->item()->width(), 200);
  EXPECT_DOUBLE_EQ(image->width(), 400);
  EXPECT_DOUBLE_EQ(image->x(), -100);
  // White until the picture arrives.
  EXPECT_EQ(qm::ui::test::hex(host->item()->property("color")), "#ffffff");
}

TEST_F(Router, PresentingDrawsAnImageOfThePagesSizeAtItsOwnPixels) {
  // The 200 x 100 px frame, uncropped.
  const struct {
    bool presenting;
    QSize image;
    // Device pixels per layout pixel. At 2 the frame covers 400 × 200 device pixels: a 401 × 199
    // image is one off each way and is drawn at 200.5 × 99.5, while 402 × 200 is two off and is
    // fitted to the frame. Outside presenting, even a one-pixel difference is fitted.
    double pixel_scale;
    QSizeF drawn;
    bool clipped;
  } cases[] = {
      {true, {201, 99}, 1, {201, 99}, true},
      {true, {200, 100}, 1, {200, 100}, false},
      {false, {201, 99}, 1, {200, 100}, false},
      {true, {203, 100}, 1, {200, 100}, false},
      {true, {401, 199}, 2, {200.5, 99.5}, true},
      {true, {402, 200}, 2, {200, 100}, false},
      {true, {160, 80}, 1, {200, 100}, false},
  };
  QQuickItem* view = host->item();
  QQuickItem* image = view->findChild<QQuickItem*>("page_image");
  QQuickItem* clip = view->findChild<QQuickItem*>("page_image_clip");
  ASSERT_TRUE(image && clip);
  // The view is handed a bare pointer to each map, so the maps must live as long as the view may
  // read them. Holding them by unique_ptr also keeps their addresses fixed when the vector grows.
  std::vector<std::unique_ptr<QQmlPropertyMap>> rows;
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.presenting << " " << c.image.width() << "x" << c.image.height() << " at "
                                      << c.pixel_scale);
    host->bridge().set_presenting(c.presenting);
    view->setProperty("pixel_scale", c.pixel_scale);
    QImage picture(c.image, QImage::Format_RGBX8888);
    picture.fill(Qt::gray);
    // An object like the delegate's row: its image stays a picture on the way.
    auto& shown = *rows.emplace_back(std::make_unique<QQmlPropertyMap>());
    for (auto it = row.cbegin(); it != row.cend(); ++it)
      shown.insert(it.key(), it.value());
    // Has to come after the copy loop, which brings along the empty image from `row`.
    shown.insert("image", picture);
    view->setProperty("row", QVariant::fromValue(static_cast<QObject*>(&shown)));
    EXPECT_DOUBLE_EQ(view->width(), 200);
    EXPECT_DOUBLE_EQ(image->width(), c.drawn.width());
    EXPECT_DOUBLE_EQ(image->height(), c.drawn.height());
    EXPECT_DOUBLE_EQ(image->x(), 0);
    // An image that reaches past the frame is cut at it.
    EXPECT_EQ(clip->clip(), c.clipped);
  }
  host->bridge().set_presenting(false);
  // Puts the plain row back before `rows` goes out of scope, so the view does not keep a pointer
  // to a destroyed map.
  view->setProperty("row", row);
}

TEST_F(Router, BodyPressMovesThePageAndLogsOnce) {
  // Must exist before the press, since it is the press that writes the line checked below.
  qm::qml_guard::MessageTap debug;
  // Gives the press a selected mark to clear; the clearing shows up as a selection of -1.
  host->bridge().set_selected_mark(6);
  const QPoint press = frame_point(50, 40);
  QTest::mousePress(host->window(), Qt::LeftButton, {}, press);
  EXPECT_EQ(host->bridge().selected_page(), 4);
  EXPECT_EQ(calls.mark_selects, std::vector<int>{-1});
  EXPECT_EQ(calls.starts, std::vector<int>{4});
  // Gesture 9 is the move of the whole frame.
  EXPECT_EQ(drag().gesture(), 9);
  EXPECT_EQ(drag().gesture_page(), 4);
  const QStringList debug_lines = debug.lines_of(QtDebugMsg);
  ASSERT_EQ(debug_lines.size(), 1);
  // The press asked for y 40, yet 40.5 is logged: the frame's top lies at 112.5, and 152.5 becomes
  // the whole window pixel 153.
  EXPECT_EQ(debug_lines[0].toStdString(),
            "[ROUTER-PRESS] id=4 mode=scale gesture=9 mx=50 my=40.5 pw=200 ph=100 cl=0 cr=0 ct=0 cb=0");

  // +100 px = +10 % of the slide width, in two steps; the frame follows the live row.
  QTest::mouseMove(host->window(), press + QPoint(50, 0));
  // The frame has already moved 50 px under the pointer by now. The result must still be 10 + 10 =
  // 20, so the distance has to count from the press and not from the frame's new position.
  QTest::mouseMove(host->window(), press + QPoint(100, 0));
  ASSERT_EQ(calls.moves.size(), 2u);
  EXPECT_NEAR(std::get<1>(calls.moves.back()), 20, 1e-4);
  EXPECT_NEAR(std::get<2>(calls.moves.back()), 20, 1e-4);
  EXPECT_NEAR(host->item()->x(), 200, 1e-3);
  QTest::mouseRelease(host->window(), Qt::LeftButton, {}, press + QPoint(100, 0));
  EXPECT_EQ(calls.ends, 1);
  EXPECT_EQ(drag().gesture(), -1);
  // Release resets the gesture but leaves the page id of the last one in place.
  EXPECT_EQ(drag().gesture_page(), 4);
  EXPECT_EQ(debug.lines_of(QtDebugMsg).size(), 1);
}

TEST_F(Router, EdgesCropInCropModeAndMoveOtherwise) {
  host->bridge().set_page_edit_mode("crop");
  // Left edge area: x −6..6, y 25..75.
  const QPoint press = frame_point(0, 50);
  QTest::mousePress(host->window(), Qt::LeftButton, {}, press);
  EXPECT_EQ(drag().gesture(), 0);
  EXPECT_EQ(calls.mark_selects.size(), 0u);
  // A left edge crops sideways only. 30 px of 1000 arrive as 3 percent, and the 7 px downwards are
  // dropped, which is why dy is compared with exactly 0.
  QTest::mouseMove(host->window(), press + QPoint(30, 7));
  ASSERT_EQ(calls.crops.size(), 1u);
  EXPECT_EQ(std::get<1>(calls.crops[0]), 0);
  EXPECT_NEAR(std::get<2>(calls.crops[0]), 3, 1e-4);
  EXPECT_EQ(std::get<3>(calls.crops[0]), 0);
  QTest::mouseRelease(host->window(), Qt::LeftButton, {}, press + QPoint(30, 7));
  EXPECT_TRUE(calls.moves.empty());

  // The crop grips show in crop mode on the selected page.
  host->bridge().set_tool("select");
  // No test step selects the page here; the press above did that.
  EXPECT_TRUE(host->item()->findChild<QQuickItem*>("crop_group")->isVisible());

  host->bridge().set_page_edit_mode("scale");
  // The same window point still lies on the left edge because the crop drag never changed the live
  // row. Only the mode differs, and the press now starts a move.
  QTest::mousePress(host->window(), Qt::LeftButton, {}, press);
  EXPECT_EQ(drag().gesture(), 9);
  QTest::mouseMove(host->window(), press + QPoint(10, 0));
  EXPECT_EQ(calls.moves.size(), 1u);
  QTest::mouseRelease(host->window(), Qt::LeftButton, {}, press + QPoint(10, 0));
  EXPECT_EQ(calls.ends, 2);
}

TEST_F(Router, CornersScaleWithAndWithoutShift) {
  // Bottom-right without Shift: width only.
  const QPoint br = frame_point(200, 100);
  QTest::mousePress(host->window(), Qt::LeftButton, {}, br);
  EXPECT_EQ(drag().gesture(), 8);
  QTest::mouseMove(host->window(), br + QPoint(100, 0));
  ASSERT_EQ(calls.sizes.size(), 1u);
  // 200 px plus 100 px is 300 px, or 30 percent of the slide's width.
  EXPECT_NEAR(std::get<1>(calls.sizes[0]), 30, 1e-4);
  EXPECT_EQ(std::get<2>(calls.sizes[0]), -1);
  QTest::mouseRelease(host->window(), Qt::LeftButton, {}, br + QPoint(100, 0));
  EXPECT_TRUE(calls.moves.empty());

  // Top-left with Shift: the bottom-right corner stays, the aspect follows.
  host->bridge().set_shift_held(true);
  // Only the sizes need clearing, as the first drag is checked to have made no moves.
  calls.sizes.clear();
  const QPoint tl = frame_point(0, 0);  // the frame is 300 × 150 now
  QTest::mousePress(host->window(), Qt::LeftButton, {}, tl);
  QTest::mouseMove(host->window(), tl + QPoint(100, 30));
  ASSERT_EQ(calls.sizes.size(), 1u);
  EXPECT_NEAR(std::get<1>(calls.sizes[0]), 20, 1e-4);
  // The width shrinks from 300 to 200 px and the height from 150 to 120 px.
  EXPECT_NEAR(std::get<2>(calls.sizes[0]), 200.0 / 120.0, 1e-4);
  ASSERT_EQ(calls.moves.size(), 1u);
  EXPECT_NEAR(std::get<1>(calls.moves[0]), 20, 1e-4);
  // One percent of the slide's height is 5.625 px, so 30 px down adds about 5.33. The bottom edge
  // stays put: 112.5 + 150 before and 142.5 + 120 after are both 262.5 px.
  EXPECT_NEAR(std::get<2>(calls.moves[0]), 20 + 30 / 5.625, 1e-4);
  QTest::mouseRelease(host->window(), Qt::LeftButton, {}, tl + QPoint(100, 30));
}

TEST_F(Router, BackLayerViewsIgnoreThePointer) {
  host->item()->setProperty("in_front", false);
  // Qt holds back deleteLater until the event loop runs, which it need not do inside a test.
  // Sending these events by hand removes the items now, so the lookup below can find them gone.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // Behind, a frame makes no pointer areas at all.
  EXPECT_EQ(host->item()->findChild<QQuickItem*>("page_body_area"), nullptr);
  QTest::mousePress(host->window(), Qt::LeftButton, {}, frame_point(50, 40));
  QTest::mouseRelease(host->window(), Qt::LeftButton, {}, frame_point(50, 40));
  EXPECT_TRUE(calls.starts.empty());
  EXPECT_EQ(calls.ends, 0);
}

TEST_F(Router, AFrameLeavingTheFrontDuringAPressStillEndsItsDrag) {
  const QPoint press = frame_point(50, 40);
  QTest::mousePress(host->window(), Qt::LeftButton, {}, press);
  ASSERT_EQ(calls.starts.size(), 1u);
  host->item()->setProperty("in_front", false);
  // If the pressed area were destroyed here, the release would reach nobody and the drag would
  // never end. The area therefore has to outlive this flush and go only with the one after the
  // release.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QTest::mouseRelease(host->window(), Qt::LeftButton, {}, press);
  EXPECT_EQ(calls.ends, 1);
  EXPECT_EQ(drag().gesture(), -1);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(host->item()->findChild<QQuickItem*>("page_body_area"), nullptr);
}

}  // namespace

namespace {

TEST_F(Router, SelectedFrameShowsItsOverlaysByMode) {
  auto& b = host->bridge();
  b.set_tool("select");
  b.set_selected_page(4);
  QQuickItem* chip = host->item()->findChild<QQuickItem*>("frame_info_chip");
  ASSERT_NE(chip, nullptr);
  EXPECT_NE(host->item()->findChild<QQuickItem*>("frame_outline"), nullptr);
  // The chip does not show canvas pixels: 384 is 20 percent of 1920, and 192 follows from aspect
  // 2.
  EXPECT_EQ(host->item()->findChild<QObject*>("frame_info_chip_text")->property("text").toString(),
            QString::fromUtf8("384 × 192 px"));
  // 12 px below the frame's bottom edge, which is at 100.
  EXPECT_DOUBLE_EQ(chip->y(), 112);
  EXPECT_DOUBLE_EQ(chip->x(), (200 - chip->width()) / 2);
  EXPECT_TRUE(host->item()->findChild<QQuickItem*>("scale_group")->isVisible());
  EXPECT_FALSE(host->item()->findChild<QQuickItem*>("crop_group")->isVisible());
  EXPECT_EQ(host->item()->findChild<QObject*>("frame_scale_handles")->property("count").toInt(), 4);
  b.set_page_edit_mode("crop");
  EXPECT_FALSE(host->item()->findChild<QQuickItem*>("scale_group")->isVisible());
  EXPECT_TRUE(host->item()->findChild<QQuickItem*>("crop_group")->isVisible());
  EXPECT_EQ(host->item()->findChild<QObject*>("frame_handles")->property("count").toInt(), 4);
  EXPECT_EQ(host->item()->findChild<QObject*>("frame_guide_lines_a")->property("count").toInt(), 2);
  // A gesture removes the chip; another tool removes everything.
  b.set_live_page_id(4);
  b.set_live_page_row(row);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(host->item()->findChild<QQuickItem*>("frame_info_chip"), nullptr);
  b.set_tool("pen");
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(host->item()->findChild<QQuickItem*>("frame_outline"), nullptr);
  // Neither handle group is left, shown or hidden.
  EXPECT_EQ(host->item()->findChild<QQuickItem*>("crop_group"), nullptr);
  EXPECT_EQ(host->item()->findChild<QQuickItem*>("scale_group"), nullptr);
}

}  // namespace

TEST_F(Router, AreasFollowTheirFrameWhereTheRulesPlaceThem) {
  // One name for each router area, in the order of `router_area(i)`. This order differs from the
  // gesture codes: the body comes first here, but its gesture is 9.
  const char* names[] = {"page_body_area", "handle_bottom_right", "handle_top_left", "handle_top_right",
                         "handle_bottom_left", "handle_right", "handle_left", "handle_top", "handle_bottom"};
  // The image clipped only when a crop lets it reach past the frame.
  const auto* clip = host->item()->findChild<QQuickItem*>("page_image_clip");
  EXPECT_FALSE(clip->clip());
  QVariantMap cropped = row;
  // A tiny crop is enough, as the picture then already reaches past the frame's edge.
  cropped["crop_left"] = 0.0001;
  host->item()->setProperty("row", cropped);
  EXPECT_TRUE(clip->clip());
  host->item()->setProperty("row", row);
  EXPECT_FALSE(clip->clip());
  // Not selected: no handle group is made, nor a handle to move along.
  for (const char* name : {"scale_group", "crop_group", "frame_scale_handles", "frame_handles", "crop_grips",
                           "frame_guide_lines_a"})
    EXPECT_EQ(host->item()->findChild<QObject*>(name), nullptr) << name;
  // The slide at two sizes: the frame is 200 × 100 px, then 120 × 60 px.
  for (const double canvas_w : {1000.0, 600.0}) {
    host->item()->setProperty("canvas_w", canvas_w);
    host->item()->setProperty("canvas_h", canvas_w * 0.5625);
    const double w = host->item()->width(), h = host->item()->height();
    // The expected rectangles are computed from the frame's current size, so a frame that failed
    // to resize would agree with itself. This check rules that out first.
    ASSERT_NEAR(w, canvas_w * 0.2, 1e-3);
    for (int i = 0; i < qm::workspace::router_area_count; ++i) {
      const auto* area = host->item()->findChild<QQuickItem*>(names[i]);
      ASSERT_NE(area, nullptr) << names[i];
      // Mapped into the frame's coordinates, so the comparison holds whichever item an area is a
      // child of.
      const QRectF got = area->mapRectToItem(host->item(), QRectF(0, 0, area->width(), area->height()));
      const auto want = qm::workspace::router_area_rect(qm::workspace::router_area(i), static_cast<float>(w),
                                                        static_cast<float>(h));
      EXPECT_NEAR(got.x(), want.x, 1e-3) << names[i] << " at " << canvas_w;
      EXPECT_NEAR(got.y(), want.y, 1e-3) << names[i] << " at " << canvas_w;
      EXPECT_NEAR(got.width(), want.width, 1e-3) << names[i] << " at " << canvas_w;
      EXPECT_NEAR(got.height(), want.height, 1e-3) << names[i] << " at " << canvas_w;
    }
  }
}
