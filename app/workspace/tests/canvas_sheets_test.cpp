// The layers' marks, badges and pages drawn from their rows in one picture
// or one small item each: the selected mark keeps its place in the stack
// while it has a view of its own, the badges answer the pointer with the
// select tool only, and a page that is not selected takes presses on its
// body and its corners as its own areas did.
#include "qm/ui_testing/offscreen_app.hpp"

#include "qm/ui/app_bridge.hpp"
#include "qm/ui/app_window.hpp"
#include "qm/ui/row_model.hpp"

#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// The slide on the window of this size: where the workspace tests find it.
const QPointF slide_origin(342.2222, 200);
const QSizeF slide_size(931.5556, 524);

QPoint on_slide(double x_percent, double y_percent) {
  return QPointF(slide_origin.x() + slide_size.width() * x_percent / 100,
                 slide_origin.y() + slide_size.height() * y_percent / 100)
      .toPoint();
}

// A filled rectangle mark on the slide, in percent.
QVariantMap filled(int id, double x, double y, double w, double h, const char* colour) {
  const double bw = w * slide_size.width() / 100, bh = h * slide_size.height() / 100;
  return {{"id", id},
          {"kind", "rect"},
          {"box_x", x},
          {"box_y", y},
          {"box_w", w},
          {"box_h", h},
          {"box_w_px", bw},
          {"box_h_px", bh},
          {"path", QStringLiteral("M 0 0 L %1 0 L %1 %2 L 0 %2 Z").arg(bw, 0, 'f', 2).arg(bh, 0, 'f', 2)},
          {"opacity", 1.0},
          {"stroke_width", 2.0},
          {"color", QColor(colour)},
          {"fill", true},
          {"fill_color", QColor(colour)}};
}

QVariantMap page_row(int id, double x, double y, double w) {
  return {{"id", id}, {"page", 1}, {"x", x}, {"y", y}, {"w", w}, {"aspect", 1.5},
          {"crop_left", 0.0}, {"crop_right", 0.0}, {"crop_top", 0.0}, {"crop_bottom", 0.0},
          {"image", QVariant::fromValue(QImage())}};
}

class CanvasSheets : public ::testing::Test {
protected:
  void SetUp() override {
    win = qm::ui_testing::own_window(1440, 820);
    ASSERT_TRUE(win);
    ASSERT_TRUE(win->show().has_value());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&win->window()));
    win->window().requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&win->window()));
  }
  QColor pixel(double x, double y) {
    const QImage shot = win->window().grabWindow();
    return shot.pixelColor(on_slide(x, y));
  }
  static bool reddish(QColor c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; }
  static bool bluish(QColor c) { return c.blue() > 200 && c.red() < 60 && c.green() < 60; }

  std::unique_ptr<qm::ui::AppWindow> win;
};

TEST_F(CanvasSheets, ASelectedMarkKeepsItsPlaceInTheStack) {
  qm::ui::AppBridge& b = win->bridge();
  b.set_tool("select");
  // Blue first, red over it where they meet.
  b.mark_rows_a()->set_rows({filled(1, 10, 10, 30, 30, "#0000ff"), filled(2, 25, 25, 30, 30, "#ff0000")});
  QCoreApplication::processEvents();
  const auto look = [&] {
    EXPECT_TRUE(bluish(pixel(15, 15))) << "blue alone";
    EXPECT_TRUE(reddish(pixel(32, 32))) << "where they meet";
    EXPECT_TRUE(reddish(pixel(50, 50))) << "red alone";
  };
  {
    SCOPED_TRACE("nothing selected");
    look();
  }
  for (int selected : {1, 2}) {
    SCOPED_TRACE(selected);
    b.set_selected_mark(selected);
    QCoreApplication::processEvents();
    look();
  }
  // The selected blue one dragged further under the red one: still beneath it.
  b.set_selected_mark(1);
  b.mark_rows_a()->set_row(0, filled(1, 14, 14, 30, 30, "#0000ff"));
  QCoreApplication::processEvents();
  EXPECT_TRUE(bluish(pixel(18, 18)));
  EXPECT_TRUE(reddish(pixel(35, 35)));
  b.set_selected_mark(-1);
}

TEST_F(CanvasSheets, BadgesAnswerThePointerWithTheSelectToolOnly) {
  qm::ui::AppBridge& b = win->bridge();
  std::vector<int> selected;
  win->on_select_mark([&](int id) { selected.push_back(id); });
  b.mark_rows_a()->set_rows({filled(11, 20, 30, 10, 10, "#ff0000"), filled(12, 60, 30, 10, 10, "#ff0000")});
  b.set_hover_mark(-1);
  // A badge's centre lies 13 px left of and above its mark's box, 24 px across.
  const auto badge = [&](double box_x, double box_y) { return on_slide(box_x, box_y) - QPoint(13, 13); };
  for (const char* tool : {"pen", "select"}) {
    SCOPED_TRACE(tool);
    b.set_tool(tool);
    QCoreApplication::processEvents();
    QTest::mouseMove(&win->window(), badge(60, 30));
    const bool answers = std::string(tool) == "select";
    EXPECT_EQ(b.hover_mark(), answers ? 12 : -1);
    if (answers) {
      EXPECT_EQ(win->window().cursor().shape(), Qt::PointingHandCursor);
    }
    QTest::mouseMove(&win->window(), on_slide(45, 70));
    EXPECT_EQ(b.hover_mark(), -1);
  }
  selected.clear();
  QTest::mouseClick(&win->window(), Qt::LeftButton, {}, badge(20, 30));
  EXPECT_EQ(selected, std::vector<int>{11});
  // A press on a badge is the badge's: the mark beneath is not pressed.
  EXPECT_FALSE(b.mark_dragging());
  b.set_tool("select");
}

// A highlighted badge (its mark selected or pointed at) is a view of its own
// over the picture; no longer highlighted, it shrinks back and only then
// returns to the picture, and one whose mark goes returns at once.
TEST_F(CanvasSheets, AHighlightedBadgeHasAViewOfItsOwnUntilItIsBackAtRest) {
  qm::ui::AppBridge& b = win->bridge();
  b.set_selected_mark(-1);
  b.set_hover_mark(-1);
  b.mark_rows_a()->set_rows({filled(11, 20, 30, 10, 10, "#ff0000"), filled(12, 60, 30, 10, 10, "#ff0000")});
  QCoreApplication::processEvents();
  QObject* sheet = win->find_item(QStringLiteral("mark_badge_repeater"));
  ASSERT_NE(sheet, nullptr);
  const auto live = [&] {
    int n = -1;
    EXPECT_TRUE(QMetaObject::invokeMethod(sheet, "live_count", Q_RETURN_ARG(int, n)));
    return n;
  };
  EXPECT_EQ(live(), 0);
  b.set_selected_mark(12);
  EXPECT_EQ(live(), 1);
  b.set_hover_mark(11);
  EXPECT_EQ(live(), 2);
  // Pointed away from: still its own view while it shrinks, then in the picture.
  b.set_hover_mark(-1);
  EXPECT_EQ(live(), 2);
  EXPECT_TRUE(QTest::qWaitFor([&] { return live() == 1; }, 10000));
  // The selected mark's row goes: its badge's view goes with it.
  b.mark_rows_a()->set_rows({filled(11, 20, 30, 10, 10, "#ff0000")});
  QCoreApplication::processEvents();
  EXPECT_EQ(live(), 0);
  b.set_selected_mark(-1);
}

TEST_F(CanvasSheets, APageNotSelectedTakesPressesOnItsBodyAndCorners) {
  qm::ui::AppBridge& b = win->bridge();
  std::vector<int> starts, sized, moved;
  win->on_drag_start([&](int id) { starts.push_back(id); });
  win->on_set_page_size([&](int id, double) { sized.push_back(id); });
  win->on_move_placed_page([&](int id, double, double) { moved.push_back(id); });
  b.set_tool("select");
  b.set_page_edit_mode("scale");
  b.page_rows_a()->set_rows({page_row(5, 10, 10, 20), page_row(6, 50, 10, 20)});
  b.set_selected_page(-1);
  QCoreApplication::processEvents();
  const double w = slide_size.width() * 0.2, h = w / 1.5;
  const QPoint body = on_slide(60, 10) + QPoint(0, static_cast<int>(h / 2));
  const QPoint corner = (QPointF(on_slide(50, 10)) + QPointF(w - 3, h - 3)).toPoint();
  // The cursor tells what a press would do there.
  QTest::mouseMove(&win->window(), body);
  EXPECT_EQ(win->window().cursor().shape(), Qt::SizeAllCursor);
  QTest::mouseMove(&win->window(), corner);
  EXPECT_EQ(win->window().cursor().shape(), Qt::SizeFDiagCursor);
  struct Case {
    QPoint at;
    std::vector<int>* called;
  };
  for (const Case& c : {Case{corner, &sized}, Case{body, &moved}}) {
    b.set_selected_page(-1);
    QCoreApplication::processEvents();
    starts.clear();
    sized.clear();
    moved.clear();
    QTest::mousePress(&win->window(), Qt::LeftButton, {}, c.at);
    EXPECT_EQ(b.selected_page(), 6);
    QTest::mouseMove(&win->window(), c.at + QPoint(12, 6));
    QTest::mouseRelease(&win->window(), Qt::LeftButton, {}, c.at + QPoint(12, 6));
    EXPECT_EQ(starts, std::vector<int>{6});
    EXPECT_EQ(*c.called, std::vector<int>{6});
  }
}

// The cursor over a page follows the page's zone under a pointer that stays
// put while the edit mode or the page changes.
TEST_F(CanvasSheets, TheCursorOverAPageFollowsItUnderAStillPointer) {
  qm::ui::AppBridge& b = win->bridge();
  b.set_tool("select");
  b.set_page_edit_mode("scale");
  b.page_rows_a()->set_rows({page_row(6, 50, 10, 20)});
  b.set_selected_page(-1);
  QCoreApplication::processEvents();
  auto* sheet = qobject_cast<QQuickItem*>(win->find_item("slot_13_layer_a_pages"));
  ASSERT_NE(sheet, nullptr);
  const double w = slide_size.width() * 0.2, h = w / 1.5;
  const QPoint at = on_slide(60, 10) + QPoint(0, static_cast<int>(h / 2));
  QTest::mouseMove(&win->window(), at);
  EXPECT_EQ(win->window().cursor().shape(), Qt::SizeAllCursor);
  const QPointF on_sheet = sheet->mapFromScene(QPointF(at));
  const auto cursor_at = [&] {
    int shape = -2;
    EXPECT_TRUE(QMetaObject::invokeMethod(sheet, "cursor_at", Q_RETURN_ARG(int, shape), Q_ARG(qreal, on_sheet.x()),
                                          Q_ARG(qreal, on_sheet.y())));
    return shape;
  };
  EXPECT_EQ(cursor_at(), Qt::SizeAllCursor);
  b.set_page_edit_mode("crop");
  EXPECT_EQ(cursor_at(), Qt::ArrowCursor);
  b.set_page_edit_mode("scale");
  EXPECT_EQ(cursor_at(), Qt::SizeAllCursor);
  // The page moved so that its bottom-right corner lies under the pointer.
  const double left = (at.x() - (w - 3) - slide_origin.x()) * 100 / slide_size.width();
  const double top = (at.y() - (h - 3) - slide_origin.y()) * 100 / slide_size.height();
  b.page_rows_a()->set_rows({page_row(6, left, top, 20)});
  EXPECT_EQ(cursor_at(), Qt::SizeFDiagCursor);
  // A page over it, then none at all.
  b.page_rows_a()->set_rows({page_row(6, left, top, 20), page_row(7, 50, 10, 20)});
  EXPECT_EQ(cursor_at(), Qt::SizeAllCursor);
  b.page_rows_a()->set_rows({page_row(6, left, top, 20)});
  EXPECT_EQ(cursor_at(), Qt::SizeFDiagCursor);
  b.page_rows_a()->set_rows({});
  EXPECT_EQ(cursor_at(), -1);
}

}  // namespace

namespace {

// While presenting, a page whose picture has nearly the size it is drawn at
// is drawn at its own size, pixel for pixel; while editing it fills the page.
TEST_F(CanvasSheets, WhilePresentingAPictureOfTheDrawnSizeLandsPixelForPixel) {
  qm::ui::AppBridge& b = win->bridge();
  b.set_presenting(true);
  QVariantMap row = page_row(9, 10, 10, 30);
  b.page_rows_a()->set_rows({row});
  QCoreApplication::processEvents();
  QObject* sheet = win->find_item("slot_13_layer_a_pages");
  ASSERT_NE(sheet, nullptr);
  QQuickItem* view = nullptr;
  QMetaObject::invokeMethod(sheet, "itemAt", Q_RETURN_ARG(QQuickItem*, view), Q_ARG(int, 0));
  ASSERT_NE(view, nullptr);
  const qreal dpr = win->window().effectiveDevicePixelRatio();
  // A picture one physical pixel wider and taller than the page as drawn.
  QImage picture(static_cast<int>(std::round(view->width() * dpr)) + 1,
                 static_cast<int>(std::round(view->height() * dpr)) + 1, QImage::Format_RGB32);
  picture.fill(Qt::darkGreen);
  row["image"] = picture;
  b.page_rows_a()->set_rows({row});
  QCoreApplication::processEvents();
  EXPECT_DOUBLE_EQ(view->property("image_rect").toRectF().width(), picture.width() / dpr);
  EXPECT_DOUBLE_EQ(view->property("image_rect").toRectF().height(), picture.height() / dpr);
  // It ends at the page's frame, as on the page's own view.
  EXPECT_EQ(view->property("clip_rect").toRectF(), QRectF(view->position(), view->size()));
  // Editing: the picture is stretched over the whole page.
  b.set_presenting(false);
  QCoreApplication::processEvents();
  EXPECT_NEAR(view->property("image_rect").toRectF().width(), view->width(), 1e-3);
  EXPECT_NEAR(view->property("image_rect").toRectF().height(), view->height(), 1e-3);
  EXPECT_TRUE(view->property("clip_rect").toRectF().isEmpty());
}

}  // namespace
