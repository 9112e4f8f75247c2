// The editor workspace in the real main window, offscreen: which of its 27
// slots exist per mode, theme and tool; layers keeping their page views on a
// row edit and rebuilding on a slide change; the desk's and the canvas's
// pointer areas; the transition clock and the presenting controls; the frame
// publication; the rulers and their marker; dropping a page from the strip.
#include "qm/ui_testing/offscreen_app.hpp"

#include "qm/ui/app_bridge.hpp"
#include "qm/ui/app_window.hpp"
#include "qm/ui/frame_drag_state.hpp"
#include "qm/ui/page_drag_state.hpp"
#include "qm/ui/row_model.hpp"
#include "qm/ui/slide_nav.hpp"
#include "qm/ui/theme.hpp"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// Position and width are percentages of the slide, and the height follows from width and aspect,
// so a 16:9 page 30 wide is also 30 percent high. The page number is the id plus 10, so a test can
// tell which of the two a piece of code passed on.
QVariantMap page_row(int id, double x, double y, double w, double aspect = 16.0 / 9.0) {
  return {{"id", id}, {"page", id + 10}, {"x", x}, {"y", y}, {"w", w}, {"aspect", aspect},
          {"crop_left", 0.0}, {"crop_right", 0.0}, {"crop_top", 0.0}, {"crop_bottom", 0.0},
          {"image", QVariant::fromValue(QImage())}};
}

// All four box values are slide percentages here, unlike a page row, where the height is derived.
// A mark at 20 with size 20 therefore has its centre at 30 percent, where the drag test presses.
QVariantMap mark_row(int id, double x, double y, double w, double h) {
  return {{"id", id}, {"kind", "rect"}, {"x", x}, {"y", y}, {"w", w}, {"h", h}, {"opacity", 1.0}};
}

// Each test gets a fresh main window of 1440 x 820, and the pixel positions written into the tests
// depend on that size. Items are looked up by object name, so renaming one in the interface breaks
// the lookup here, not the build. The window owns the items; the raw pointers are only borrowed.
class Workspace : public ::testing::Test {
protected:
  void SetUp() override {
    win = qm::ui_testing::own_window(1440, 820);
    ASSERT_TRUE(win);
    // Pending events are delivered before the lookup. If an assertion fails in this function,
    // GoogleTest skips the test body, so the tests can use the workspace pointer without checking
    // it.
    QCoreApplication::processEvents();
    ws = qobject_cast<QQuickItem*>(win->find_item("editor_workspace"));
    ASSERT_NE(ws, nullptr);
  }

  // Needed by tests that send pointer input or compare pixels; the others read properties of a
  // window that is not shown. A failed assertion here returns from this helper only, and the
  // calling test goes on.
  void show() {
    ASSERT_TRUE(win->show().has_value());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&win->window()));
    // Hover moves reach the items of the active window.
    win->window().requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&win->window()));
  }
  QQuickItem* item(const char* name) const { return qobject_cast<QQuickItem*>(win->find_item(name)); }
  // A Loader's "item" is null while it is inactive, so null means either an empty slot or an
  // unknown name. Tests that expect null rely on the name being right.
  QQuickItem* slot_instance(const QString& slot) const {
    QObject* loader = win->find_item(slot);
    return loader ? loader->property("item").value<QQuickItem*>() : nullptr;
  }
  int repeater_count(const QString& name) const {
    QObject* repeater = win->find_item(name);
    // A missing repeater gives −1, so it cannot be mistaken for one that exists and holds no rows.
    return repeater ? repeater->property("count").toInt() : -1;
  }
  QQuickItem* repeater_item(const QString& name, int index) const {
    QObject* repeater = win->find_item(name);
    QQuickItem* out = nullptr;
    // The result stays null when the repeater is missing, and itemAt also returns null for an
    // index out of range, so callers assert before they use it.
    if (repeater)
      QMetaObject::invokeMethod(repeater, "itemAt", Q_RETURN_ARG(QQuickItem*, out), Q_ARG(int, index));
    return out;
  }
  // The slots that hold an instance; 25 and 26 by their condition, since their
  // components are another part's.
  std::set<int> present_slots() const {
    // The position in this array is the slot number that the expected sets use, so an entry may
    // not be moved or dropped without renumbering those sets.
    static const char* names[] = {
        "slot_0_desk_dot_band",        "slot_1_slide_shadow",        "slot_2_ruler_corner",
        "slot_3_frame_size_badge",     "slot_4_zoom_readout",        "slot_5_horizontal_ruler",
        "slot_6_vertical_ruler",       "slot_7_desk_advance_area",   "slot_8_desk_wake_area",
        "slot_9_desk_deselect_area",   "slot_10_workspace_box",      "slot_11_canvas_backdrop",
        "slot_12_canvas_deselect_area", "slot_13_layer_a_pages",     "slot_14_layer_a_marks",
        "slot_15_layer_b_pages",       "slot_16_layer_b_marks",      "slot_17_stroke_preview",
        "slot_18_mark_badges",         "slot_19_canvas_picture",     "slot_20_canvas_draw_surface",
        "slot_21_canvas_box",          "slot_22_canvas_touch_b",     "slot_23_canvas_touch_c",
        "slot_24_line_pair_host",      "slot_25_canvas_states_host", "slot_26_presenting_overlay"};
    std::set<int> out;
    for (int slot = 0; slot < 27; ++slot) {
      QObject* o = win->find_item(names[slot]);
      EXPECT_NE(o, nullptr) << names[slot];
      if (!o) continue;
      bool present = false;
      // Presence is read in three ways: slots 0 and 13 to 16 are repeaters and count as present
      // with at least one row, 25 and 26 report a "shown" property, and the others are loaders
      // that hold an item or not.
      if (slot == 0 || (slot >= 13 && slot <= 16)) {
        present = o->property("count").toInt() > 0;
      } else if (slot >= 25) {
        present = o->property("shown").toBool();
      } else {
        present = o->property("item").value<QObject*>() != nullptr;
      }
      if (present) out.insert(slot);
    }
    return out;
  }
  QVariant ws_value(const char* name) const { return ws->property(name); }

  std::unique_ptr<qm::ui::AppWindow> win;
  QQuickItem* ws = nullptr;
};

// One row sets every input that the slot conditions are tested with, followed by the exact set of
// slots wanted. Comparing whole sets also catches a slot that appears where it should not.
struct SlotCase {
  const char* what;
  bool presenting;
  int theme;
  const char* tool;
  bool content;
  bool drawing;
  bool cube;
  std::set<int> want;
};

// Rows differ in few inputs, so the sets show what each input does. Dark adds 1 and 10, a drawing
// tool adds 20, a running stroke adds 17, and the cube snapshot swaps 18 for 19. An empty slide
// has 25 in place of 13, 14 and 24. While presenting, select has 7 and 22, other tools have 8 and
// 20, and the laser adds 21 and 23.
TEST_F(Workspace, SlotSetsPerModeThemeAndTool) {
  const std::vector<SlotCase> cases = {
      {"empty slide, light", false, 0, "select", false, false, false, {0, 2, 4, 5, 6, 9, 12, 18, 25}},
      {"with content", false, 0, "select", true, false, false, {0, 2, 4, 5, 6, 9, 12, 13, 14, 18, 24}},
      {"dark", false, 1, "select", true, false, false, {0, 1, 2, 4, 5, 6, 9, 10, 12, 13, 14, 18, 24}},
      {"high contrast", false, 2, "select", true, false, false, {0, 2, 4, 5, 6, 9, 12, 13, 14, 18, 24}},
      {"pen while editing", false, 0, "pen", true, false, false, {0, 2, 4, 5, 6, 9, 12, 13, 14, 18, 20, 24}},
      {"laser while editing", false, 0, "laser", false, false, false, {0, 2, 4, 5, 6, 9, 12, 18, 20, 25}},
      {"drawing a stroke", false, 0, "pen", true, true, false, {0, 2, 4, 5, 6, 9, 12, 13, 14, 17, 18, 20, 24}},
      {"cube snapshot", false, 0, "select", true, false, true, {0, 2, 4, 5, 6, 9, 12, 13, 14, 19, 24}},
      {"presenting, select", true, 0, "select", true, false, false, {7, 11, 13, 14, 22, 26}},
      {"presenting, select, dark, empty", true, 1, "select", false, false, false, {7, 11, 22, 26}},
      {"presenting, pen", true, 0, "pen", true, false, false, {8, 11, 13, 14, 20, 26}},
      {"presenting, laser", true, 0, "laser", true, false, false, {8, 11, 13, 14, 20, 21, 23, 26}},
  };
  qm::ui::AppBridge& b = win->bridge();
  // The cases run one after another in the same window, so each one sets all the inputs again, off
  // values included. An input left out here would carry over from the row before.
  for (const SlotCase& c : cases) {
    SCOPED_TRACE(c.what);
    b.set_presenting(c.presenting);
    win->theme().set_mode(c.theme);
    b.set_tool(QString::fromLatin1(c.tool));
    // Only the "a" rows are filled. Layer A is in front at the start and reads them, so slots 15
    // and 16 stay out of every expected set.
    b.page_rows_a()->set_rows(c.content ? QList<QVariantMap>{page_row(1, 10, 10, 30)} : QList<QVariantMap>{});
    b.mark_rows_a()->set_rows(c.content ? QList<QVariantMap>{mark_row(2, 50, 50, 10, 10)} : QList<QVariantMap>{});
    b.set_drawing_active(c.drawing);
    b.set_cube_snapshot_taken(c.cube);
    QCoreApplication::processEvents();
    EXPECT_EQ(present_slots(), c.want);
    // Every slot's child is given the workspace it belongs to.
    for (QQuickItem* loader : ws->findChildren<QQuickItem*>()) {
      if (!loader->objectName().startsWith(QLatin1String("slot_"))) continue;
      auto* item = loader->property("item").value<QObject*>();
      // Items that declare no "workspace" property are passed over; indexOfProperty gives −1 for
      // them. For the rest, the property must be this very workspace and not merely be set.
      if (item && item->metaObject()->indexOfProperty("workspace") >= 0) {
        EXPECT_EQ(item->property("workspace").value<QObject*>(), ws) << loader->objectName().toStdString();
      }
    }
    if (!c.presenting) {
      EXPECT_EQ(repeater_count("slot_0_desk_dot_band"), 4);
    }
  }
}

// The expected numbers follow from the window. The desk is 1440 − 152 = 1288 wide, and a 524 high
// 16:9 slide is 931.5556 wide. Centred together with a 24 px ruler strip it starts at (1288 − 24 −
// 931.5556) / 2 + 24 = 190.2222. The ruler corner lies 24 px further left and up.
TEST_F(Workspace, SlideGeometryFollowsTheBand) {
  EXPECT_NEAR(ws_value("slide_view_x").toDouble(), 190.2222, 1e-3);
  EXPECT_DOUBLE_EQ(ws_value("slide_view_y").toDouble(), 56);
  EXPECT_NEAR(ws_value("slide_view_width").toDouble(), 931.5556, 1e-3);
  EXPECT_DOUBLE_EQ(ws_value("slide_view_height").toDouble(), 524);
  QQuickItem* sheet = item("slide_sheet");
  ASSERT_NE(sheet, nullptr);
  // Mapping to the scene adds the desk's place in the window, 152 and 144: 190.2222 becomes
  // 342.2222 and 56 becomes 200. The pointer tests below use those two numbers as the slide's
  // origin.
  const QRectF in_window = sheet->mapRectToScene(QRectF(0, 0, sheet->width(), sheet->height()));
  EXPECT_NEAR(in_window.x(), 342.2222, 1e-3);
  EXPECT_DOUBLE_EQ(in_window.y(), 200);
  // The ruler corner and the four bands around the dot-free rectangle.
  QQuickItem* corner = slot_instance("slot_2_ruler_corner");
  ASSERT_NE(corner, nullptr);
  EXPECT_NEAR(corner->x(), 166.2222, 1e-3);
  EXPECT_DOUBLE_EQ(corner->y(), 32);
  QQuickItem* top = repeater_item("slot_0_desk_dot_band", 0);
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(QRectF(top->x(), top->y(), top->width(), top->height()), QRectF(0, 0, 1288, 38));

  // Presenting fills the window's width: 1440 × 9 / 16 = 810 high, which leaves 10 px of the 820,
  // 5 above and 5 below.
  win->bridge().set_presenting(true);
  const QRectF presenting = sheet->mapRectToScene(QRectF(0, 0, sheet->width(), sheet->height()));
  EXPECT_EQ(presenting, QRectF(0, 5, 1440, 810));
}

// What a person sees: the slide is white paper in every theme, also where no
// page lies on it, and the sheet's drop shadow darkens only the desk around it.
TEST_F(Workspace, TheSlideIsWhitePaperWithItsShadowOutside) {
  show();
  qm::ui::AppBridge& b = win->bridge();
  b.page_rows_a()->set_rows({page_row(1, 10, 10, 30)});
  QQuickItem* sheet = item("slide_sheet");
  ASSERT_NE(sheet, nullptr);
  // All three themes are checked in one window; the slide's rectangle is mapped again for each,
  // after the events have run.
  for (int mode : {0, 1, 2}) {
    SCOPED_TRACE(mode);
    win->theme().set_mode(mode);
    QCoreApplication::processEvents();
    const QRectF slide = sheet->mapRectToScene(QRectF(0, 0, sheet->width(), sheet->height()));
    const QImage image = win->window().grabWindow();
    ASSERT_FALSE(image.isNull());
    // The grabbed image is in device pixels while item positions are logical, so each probe is
    // multiplied by the ratio. Without that the probes would miss their points on a scaled
    // display.
    const qreal dpr = image.devicePixelRatio();
    auto pixel = [&](double x, double y) { return image.pixelColor(int(x * dpr), int(y * dpr)); };
    auto hex = [&](double x, double y) { return pixel(x, y).name().toStdString(); };
    const std::string white = "#ffffff";
    // Bare slide away from the page, and just inside the bottom and right edges
    // where the shadow is strongest.
    EXPECT_EQ(hex(slide.left() + slide.width() * 0.75, slide.top() + slide.height() * 0.7), white);
    EXPECT_EQ(hex(slide.left() + slide.width() * 0.5, slide.bottom() - 4), white);
    EXPECT_EQ(hex(slide.right() - 4, slide.top() + slide.height() * 0.5), white);
    // The desk is probed 6 px below the slide in mode 0 only. Lightness runs from 0 to 255, and a
    // value under 245 shows that the shadow is drawn there, outside the paper.
    if (mode == 0) {
      const QColor below = pixel(slide.left() + slide.width() * 0.5, slide.bottom() + 6);
      EXPECT_LT(below.lightness(), 245) << below.name(QColor::HexArgb).toStdString();
    }
  }
}

// Views are compared by identity, not by looks: the same pointers must survive a row edit. A
// rebuild on every edit would give the same picture but lose what a view holds, such as a running
// drag.
TEST_F(Workspace, RowEditKeepsTheViewAndASlideChangeRebuildsTheLayer) {
  qm::ui::AppBridge& b = win->bridge();
  b.set_slide_count(3);
  b.page_rows_a()->set_rows({page_row(1, 10, 10, 30), page_row(2, 50, 40, 20)});
  QCoreApplication::processEvents();
  ASSERT_EQ(repeater_count("slot_13_layer_a_pages"), 2);
  // A QPointer becomes null when its object is destroyed. That is how the checks after the slide
  // change prove that the old views are gone and not just detached from the repeater.
  QPointer<QQuickItem> first = repeater_item("slot_13_layer_a_pages", 0);
  QPointer<QQuickItem> second = repeater_item("slot_13_layer_a_pages", 1);
  ASSERT_TRUE(first && second);
  const double content_width = ws_value("content_width").toDouble();
  EXPECT_NEAR(first->x(), content_width * 0.1, 1e-3);

  // One row's data changes: the same view follows it, the other is untouched.
  b.page_rows_a()->set_row(0, page_row(1, 20, 10, 30));
  QCoreApplication::processEvents();
  EXPECT_EQ(repeater_item("slot_13_layer_a_pages", 0), first.data());
  EXPECT_EQ(repeater_item("slot_13_layer_a_pages", 1), second.data());
  EXPECT_NEAR(first->x(), content_width * 0.2, 1e-3);

  // A slide change flips the front layer: layer A now shows the old slide
  // from the "b" rows and layer B builds the new slide's views.
  b.page_rows_b()->set_rows({page_row(7, 0, 0, 10)});
  win->nav().slide_nav_go_to(1, 1);
  QCoreApplication::processEvents();
  // Objects released with deleteLater are not destroyed by a plain processEvents in a test with no
  // running event loop, so the deferred deletes are sent explicitly before the pointers are
  // checked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(first);
  EXPECT_FALSE(second);
  // The front layer reads the "a" rows, whichever layer that is. After the flip layer B holds the
  // two "a" rows and layer A the single "b" row, so the counts show which rows each one reads.
  EXPECT_EQ(repeater_count("slot_13_layer_a_pages"), 1);
  EXPECT_EQ(repeater_count("slot_15_layer_b_pages"), 2);
  EXPECT_TRUE(ws_value("layer_b_in_front").toBool());
  QQuickItem* front = repeater_item("slot_15_layer_b_pages", 0);
  ASSERT_NE(front, nullptr);
  EXPECT_TRUE(front->property("in_front").toBool());
  EXPECT_FALSE(repeater_item("slot_13_layer_a_pages", 0)->property("in_front").toBool());
}

// The test moves the clock by hand, so nothing waits for real time. Progress is the time since the
// change over 600: at 150 it is 0.25, and each expected shift, opacity and scale below comes from
// that value.
TEST_F(Workspace, TransitionRunsOnTheClockAndTheEndGuardCompletesIt) {
  qm::ui::AppBridge& b = win->bridge();
  b.set_slide_count(3);
  b.set_transition("slide");
  QObject* end_timer = win->find_item("transition_end_timer");
  ASSERT_NE(end_timer, nullptr);
  // Start-up: no transition, layer A alone, transparent backdrop.
  EXPECT_DOUBLE_EQ(ws_value("transition_progress").toDouble(), 1);
  EXPECT_FALSE(end_timer->property("running").toBool());
  EXPECT_FALSE(item("layer_b")->isVisible());

  win->nav().slide_nav_go_to(1, 1);
  // The change time is set after the navigation, so that progress counts from 0 whatever time the
  // navigation itself took as its start.
  b.set_slide_change_time(0);
  b.set_slide_anim_clock(150);
  const double w = ws_value("content_width").toDouble();
  EXPECT_DOUBLE_EQ(ws_value("transition_progress").toDouble(), 0.25);
  // The incoming layer still has 0.75 of its 9 percent shift to go, and the outgoing one has made
  // 0.25 of the same shift. On a slide about 931.56 wide that is 63 and 21 px; rounding keeps the
  // layers on whole pixels.
  EXPECT_DOUBLE_EQ(item("layer_b")->x(), std::round(0.75 * 0.09 * w));
  EXPECT_DOUBLE_EQ(item("layer_a")->x(), std::round(0.25 * 0.09 * w));
  EXPECT_NEAR(item("layer_b")->opacity(), 0.25, 1e-6);
  EXPECT_TRUE(item("layer_a")->isVisible());
  EXPECT_TRUE(item("layer_b")->property("layer").value<QObject*>()->property("enabled").toBool());
  EXPECT_TRUE(end_timer->property("running").toBool());

  b.set_transition("zoom");
  // Laid out at full size and scaled about its centre.
  for (const auto& [name, scale] : {std::pair{"layer_b", 0.8875}, std::pair{"layer_a", 0.9625}}) {
    QQuickItem* layer = item(name);
    EXPECT_DOUBLE_EQ(layer->width(), w) << name;
    EXPECT_NEAR(layer->scale(), scale, 1e-6) << name;
    const QRectF shown = layer->mapRectToItem(layer->parentItem(), QRectF(0, 0, layer->width(), layer->height()));
    EXPECT_NEAR(shown.width(), w * scale, 1e-3) << name;
    EXPECT_NEAR(shown.left(), std::round((w - w * scale) * 0.5), 1e-3) << name;
  }

  // The clock stops at 320: the guard's tick completes the change.
  b.set_slide_anim_clock(320);
  // Calling the tick directly stands for the timer firing. It must carry the clock from 320 to the
  // full 600, or progress would stay near 0.53 with both layers visible and the timer still
  // running.
  QMetaObject::invokeMethod(ws, "transition_end_tick");
  EXPECT_EQ(b.slide_anim_clock(), 600);
  EXPECT_DOUBLE_EQ(ws_value("transition_progress").toDouble(), 1);
  EXPECT_FALSE(end_timer->property("running").toBool());
  EXPECT_FALSE(item("layer_a")->isVisible());
  EXPECT_FALSE(item("layer_b")->property("layer").value<QObject*>()->property("enabled").toBool());
}

// The hide tick is called by hand. Four ticks leave the controls visible, the fifth hides them and
// stops the timer. A hover brings them back and holds the idle count at 0, so ten more ticks
// change nothing.
TEST_F(Workspace, PresentingControlsHideAfterFiveIdleTicksUnlessHovered) {
  qm::ui::AppBridge& b = win->bridge();
  QObject* hide_timer = win->find_item("controls_hide_timer");
  ASSERT_NE(hide_timer, nullptr);
  EXPECT_FALSE(hide_timer->property("running").toBool());
  b.set_presenting(true);
  b.set_cursor_visible(false);
  EXPECT_TRUE(hide_timer->property("running").toBool());
  EXPECT_TRUE(ws_value("controls_shown").toBool());
  for (int i = 0; i < 4; ++i) QMetaObject::invokeMethod(ws, "controls_hide_tick");
  EXPECT_TRUE(ws_value("controls_visible").toBool());
  QMetaObject::invokeMethod(ws, "controls_hide_tick");
  EXPECT_FALSE(ws_value("controls_visible").toBool());
  EXPECT_FALSE(ws_value("controls_shown").toBool());
  EXPECT_FALSE(hide_timer->property("running").toBool());

  // An untyped parameter of a QML function is a QVariant in the meta-object, so the argument is
  // passed as one; the call would not be matched with a plain bool.
  QMetaObject::invokeMethod(ws, "controls_hover_changed", Q_ARG(QVariant, true));
  EXPECT_TRUE(ws_value("controls_visible").toBool());
  for (int i = 0; i < 10; ++i) QMetaObject::invokeMethod(ws, "controls_hide_tick");
  EXPECT_TRUE(ws_value("controls_visible").toBool());
  EXPECT_EQ(ws_value("controls_idle_ticks").toInt(), 0);
  // controls_visible is still true at this point, so controls_shown must depend on presenting as
  // well: the first is the idle state, the second what is on screen.
  b.set_presenting(false);
  EXPECT_FALSE(ws_value("controls_shown").toBool());
}

// Two areas clear the selection, and the debug line tells which of them took the click. Each click
// must reach one area only, so the second half also checks that the desk's line is absent.
TEST_F(Workspace, DeskAndCanvasClicksDeselect) {
  show();
  qm::ui::AppBridge& b = win->bridge();
  int mark_cleared = 0;
  // This handler only counts and does not clear the selected mark, so the test resets the mark
  // itself before the second click. With no mark selected, that click must not call the handler
  // again.
  win->on_select_mark([&](int id) {
    if (id == -1) ++mark_cleared;
  });
  qm::qml_guard::MessageTap debug;
  b.set_selected_page(4);
  b.set_selected_mark(9);
  // The desk left of the vertical ruler.
  QTest::mouseClick(&win->window(), Qt::LeftButton, {}, QPoint(152 + 10, 144 + 300));
  EXPECT_EQ(b.selected_page(), -1);
  EXPECT_EQ(mark_cleared, 1);
  EXPECT_TRUE(debug.lines_of(QtDebugMsg).contains("DESK-DESELECT"));

  // Inside the empty slide: the canvas's own area.
  b.set_selected_page(4);
  b.set_selected_mark(-1);
  // The first click's line is dropped, or the check that the desk stayed silent would find it.
  debug.clear();
  QTest::mouseClick(&win->window(), Qt::LeftButton, {}, QPoint(800, 450));
  EXPECT_EQ(b.selected_page(), -1);
  EXPECT_EQ(mark_cleared, 1);
  EXPECT_TRUE(debug.lines_of(QtDebugMsg).contains("CANVAS-DESELECT"));
  EXPECT_FALSE(debug.lines_of(QtDebugMsg).contains("DESK-DESELECT"));
}

// Covers both pointer areas of the presenting view, the desk at y = 2 above the slide and the
// slide itself. A left click goes on by one slide, a right click does nothing, and with three
// slides a click on index 2 stays there.
TEST_F(Workspace, PresentingClicksAdvanceAndMovesWake) {
  show();
  qm::ui::AppBridge& b = win->bridge();
  b.set_slide_count(3);
  b.set_presenting(true);
  QCoreApplication::processEvents();
  // Beside the slide (the slide is 810 px tall, 5 px below the top).
  QTest::mouseClick(&win->window(), Qt::LeftButton, {}, QPoint(700, 2));
  EXPECT_EQ(win->nav().current_slide(), 1);
  EXPECT_EQ(win->nav().slide_direction(), 1);
  QTest::mouseClick(&win->window(), Qt::RightButton, {}, QPoint(700, 2));
  EXPECT_EQ(win->nav().current_slide(), 1);
  // On the slide.
  QTest::mouseClick(&win->window(), Qt::LeftButton, {}, QPoint(700, 400));
  EXPECT_EQ(win->nav().current_slide(), 2);
  QTest::mouseClick(&win->window(), Qt::LeftButton, {}, QPoint(700, 400));
  EXPECT_EQ(win->nav().current_slide(), 2);

  // Moves wake hidden controls, on the desk and on the slide.
  ws->setProperty("controls_visible", false);
  // A count above 0 is planted so that the later check proves the move reset it, and did not just
  // find the starting value.
  ws->setProperty("controls_idle_ticks", 3);
  QTest::mouseMove(&win->window(), QPoint(710, 2));
  EXPECT_TRUE(ws_value("controls_visible").toBool());
  EXPECT_EQ(ws_value("controls_idle_ticks").toInt(), 0);

  // The laser: moves place the dot, presses begin no gesture.
  int gestures = 0;
  win->on_begin_tool_gesture([&](int, double, double) { ++gestures; });
  b.set_tool("laser");
  QCoreApplication::processEvents();
  ws->setProperty("controls_visible", false);
  // x is 360 / 1440 = 25 percent. For y the 5 px above the slide come off first: 405 / 810 = 50
  // percent.
  QTest::mouseMove(&win->window(), QPoint(360, 5 + 405));
  EXPECT_NEAR(b.pointer_x_percent(), 25, 1e-3);
  EXPECT_NEAR(b.pointer_y_percent(), 50, 1e-3);
  EXPECT_TRUE(ws_value("controls_visible").toBool());
  QQuickItem* dot = slot_instance("slot_21_canvas_box");
  ASSERT_NE(dot, nullptr);
  // The dot's position is its top left corner, 20 px before the pointer on both axes. It is
  // relative to the canvas, so y starts from 405 and not from the window's 410.
  EXPECT_NEAR(dot->x(), 360 - 20, 1e-3);
  EXPECT_NEAR(dot->y(), 405 - 20, 1e-3);
  QTest::mouseClick(&win->window(), Qt::LeftButton, {}, QPoint(360, 410));
  EXPECT_EQ(gestures, 0);
}

// Presses at the slide's centre, half of 931.5556 and of 524, so the handler must receive 50 and
// 50. It uses the right button throughout to show that drawing does not depend on the left one.
TEST_F(Workspace, DrawSurfaceSendsTheToolAndSlidePercent) {
  show();
  qm::ui::AppBridge& b = win->bridge();
  std::vector<std::tuple<int, double, double>> begun;
  std::vector<std::pair<double, double>> moved;
  int committed = 0;
  // The handlers switch drawing_active themselves, because the preview slot exists only while that
  // flag is set. Without this the checks for slot 17 before and after the release would have
  // nothing to follow.
  win->on_begin_tool_gesture([&](int tool, double x, double y) {
    begun.emplace_back(tool, x, y);
    b.set_drawing_active(true);
  });
  win->on_tool_gesture_move([&](double x, double y) { moved.emplace_back(x, y); });
  win->on_commit_drawn_mark([&] {
    ++committed;
    b.set_drawing_active(false);
  });
  b.set_tool("rect");
  QCoreApplication::processEvents();
  const QPointF slide(342.2222, 200);
  QTest::mousePress(&win->window(), Qt::RightButton, {}, (slide + QPointF(465.7778, 262)).toPoint());
  ASSERT_EQ(begun.size(), 1u);
  // The tool is passed as a number, not as the name given to set_tool: "rect" arrives as 4.
  EXPECT_EQ(std::get<0>(begun[0]), 4);
  EXPECT_NEAR(std::get<1>(begun[0]), 50, 0.1);
  EXPECT_NEAR(std::get<2>(begun[0]), 50, 0.1);
  EXPECT_NE(slot_instance("slot_17_stroke_preview"), nullptr);
  QTest::mouseMove(&win->window(), (slide + QPointF(500, 300)).toPoint());
  ASSERT_FALSE(moved.empty());
  QTest::mouseRelease(&win->window(), Qt::RightButton, {}, (slide + QPointF(500, 300)).toPoint());
  EXPECT_EQ(committed, 1);
  EXPECT_EQ(slot_instance("slot_17_stroke_preview"), nullptr);
}

// A stroke calls the move handler many times, and each call sets a longer path. The preview must
// take the new path into the same item, and the stroke must be committed once even when the
// drawing surface disappears before the button is released.
TEST_F(Workspace, OnePreviewPerStrokeCommittedOnceWhenTheSurfaceGoes) {
  show();
  qm::ui::AppBridge& b = win->bridge();
  int committed = 0;
  win->on_begin_tool_gesture([&](int, double, double) { b.set_drawing_active(true); });
  QString path = "M 0 0";
  win->on_tool_gesture_move([&](double x, double y) {
    path += QString(" L %1 %2").arg(x, 0, 'f', 2).arg(y, 0, 'f', 2);
    b.set_stroke_preview({{"id", -1}, {"kind", "pen"}, {"box_x", 0.0}, {"box_y", 0.0}, {"box_w", 100.0},
                          {"box_h", 100.0}, {"box_w_px", 100.0}, {"box_h_px", 100.0}, {"path", path},
                          {"stroke_width", 4.0}, {"color", "#ff0000"}, {"opacity", 1.0}});
  });
  win->on_commit_drawn_mark([&] {
    ++committed;
    b.set_drawing_active(false);
  });
  b.set_tool("pen");
  QCoreApplication::processEvents();
  const QPoint start = QPointF(342.2222 + 100, 200 + 100).toPoint();
  QTest::mousePress(&win->window(), Qt::LeftButton, {}, start);
  QPointer<QQuickItem> preview = slot_instance("slot_17_stroke_preview");
  ASSERT_TRUE(preview);
  for (int i = 1; i <= 10; ++i) QTest::mouseMove(&win->window(), start + QPoint(i * 5, i * 2));
  // Ten moves have changed the path by now. The same pointer proves that the slot was not rebuilt
  // for each new preview row.
  EXPECT_EQ(slot_instance("slot_17_stroke_preview"), preview.data());
  // The path goes from the row to the shape in C++; the preview's row keeps the look.
  QObject* preview_shape = preview->findChild<QObject*>("mark_shape");
  ASSERT_NE(preview_shape, nullptr);
  EXPECT_NE(preview_shape->property("path").toString().count('L'), 0);
  EXPECT_EQ(preview_shape->property("path").toString(), path);
  EXPECT_EQ(preview->property("row").toMap().value("kind").toString(), "pen");
  // The tool goes back to "select" while the button is held: the surface goes, the stroke is committed once.
  b.set_tool("select");
  QCoreApplication::processEvents();
  EXPECT_EQ(committed, 1);
  QTest::mouseRelease(&win->window(), Qt::LeftButton, {}, start + QPoint(50, 20));
  EXPECT_EQ(committed, 1);
}

// The selected page's frame is published in pixels to the shared drag state, which the rulers
// follow. Here 33 percent of the width and 20 percent of 524 give the origin, and the height is
// the width over the aspect of 1.5, not a percentage.
TEST_F(Workspace, SelectedFrameIsPublishedAndKept) {
  qm::ui::AppBridge& b = win->bridge();
  qm::ui::FrameDragState& f = win->frame_drag();
  QVariantMap row = page_row(5, 33, 20, 30, 1.5);
  // A crop of only 0.0005 on one side must already count as cropped.
  row["crop_top"] = 0.0005;
  b.page_rows_a()->set_rows({row});
  b.set_selected_page(5);
  QCoreApplication::processEvents();
  const double w = ws_value("content_width").toDouble();
  EXPECT_NEAR(f.frame_x(), w * 0.33, 1e-3);
  EXPECT_NEAR(f.frame_y(), 524 * 0.2, 1e-3);
  EXPECT_NEAR(f.frame_width(), w * 0.3, 1e-3);
  EXPECT_NEAR(f.frame_height(), w * 0.3 / 1.5, 1e-3);
  EXPECT_TRUE(f.is_cropped());
  EXPECT_EQ(f.frame_row_page(), 15);

  // The rulers mark the frame with its start in output pixels.
  QStringList starts;
  for (QObject* o : win->window().findChildren<QObject*>("ruler_marker_start_text")) starts << o->property("text").toString();
  // The two markers are found in no fixed order, so the texts are sorted. They are output pixels:
  // 20 percent of 1080 is 216, and 33 percent of 1920 is 633.6, shown as 634.
  starts.sort();
  EXPECT_EQ(starts, (QStringList{"216", "634"}));

  // Deselected: the values stay.
  b.set_selected_page(-1);
  QCoreApplication::processEvents();
  // The marker is destroyed through a deferred delete, so it could still be found by name without
  // this line. The published frame values, by contrast, must outlive the selection.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_NEAR(f.frame_x(), w * 0.33, 1e-3);
  EXPECT_EQ(f.frame_row_page(), 15);
  EXPECT_EQ(item("ruler_position_marker"), nullptr);
}

TEST_F(Workspace, SizeBadgeAndRulerLabels) {
  qm::ui::AppBridge& b = win->bridge();
  // Ruler scale at 1920 x 1080: 79 and 44 ticks; the end label only horizontally.
  QQuickItem* h_ticks = item("ruler_h_ticks");
  QQuickItem* v_ticks = item("ruler_v_ticks");
  ASSERT_TRUE(h_ticks && v_ticks);
  // The counts fit one tick every 24 output pixels with both ends left out: 1920 / 24 − 1 = 79 and
  // 1080 / 24 − 1 = 44.
  EXPECT_EQ(h_ticks->property("drawn_count").toInt(), 79);
  EXPECT_EQ(v_ticks->property("drawn_count").toInt(), 44);
  QObject* h_end = win->find_item("ruler_h_end_slot");
  QObject* v_end = win->find_item("ruler_v_end_slot");
  ASSERT_TRUE(h_end && v_end);
  QQuickItem* end_label = h_end->property("item").value<QQuickItem*>();
  ASSERT_NE(end_label, nullptr);
  EXPECT_EQ(end_label->property("text").toString(), "1920");
  // The end label is aligned by its right edge, 4 px inside the slide, so the check adds the text
  // width to x and holds for any font.
  EXPECT_NEAR(end_label->x() + end_label->width(), ws_value("slide_view_width").toDouble() - 4, 1e-3);
  EXPECT_EQ(v_end->property("item").value<QObject*>(), nullptr);
  int shown = 0;
  for (int i = 0; i < repeater_count("ruler_h_labels"); ++i)
    shown += repeater_item("ruler_h_labels", i)->isVisible() ? 1 : 0;
  EXPECT_EQ(shown, 7);  // 240 ... 1680

  // A hostile output size: the ticks stop at the cap.
  b.set_output_height(2000000000);
  b.set_output_width(1000);
  EXPECT_EQ(v_ticks->property("drawn_count").toInt(), 4096);
  // The normal output size has to be back before the badge is read, since its text is in output
  // pixels: half of 1920 is 960, and 960 × 9 / 16 is 540.
  b.set_output_width(1920);
  b.set_output_height(1080);

  // A page near the slide's bottom: its size shows below the slide.
  b.page_rows_a()->set_rows({page_row(3, 25, 60, 50, 16.0 / 9.0)});
  b.set_selected_page(3);
  QCoreApplication::processEvents();
  QQuickItem* badge = slot_instance("slot_3_frame_size_badge");
  ASSERT_NE(badge, nullptr);
  EXPECT_EQ(badge->property("text").toString(), QString::fromUtf8("960 \u00d7 540 px"));
  EXPECT_DOUBLE_EQ(badge->y(), 56 + 524 + 6);
  b.set_tool("pen");
  EXPECT_EQ(slot_instance("slot_3_frame_size_badge"), nullptr);
}

// The middle drop lands at 40, 40, ten percent up and left of the pointer. By the same step the
// second drop, 1 px inside the bottom right corner, would land near 89.9, 89.8, but it is held at
// 80, 85.
TEST_F(Workspace, APageDroppedFromTheStripLandsWhereReleased) {
  std::vector<std::tuple<int, double, double>> placed;
  win->on_place_pdf_page([&](int page, double x, double y) { placed.emplace_back(page, x, y); });
  qm::ui::PageDragState& drag = win->page_drag();
  const QPointF slide(342.2222, 200), size(931.5556, 524);
  const QPointF drops[] = {slide + size / 2, slide + size - QPointF(1, 1)};
  for (const QPointF& at : drops) {
    // The order matters: page and start point are set while no drag runs, then dragging is
    // switched on, then the pointer moves. Both drops go through the same state object, so every
    // field is set anew each time.
    drag.set_page(2);
    drag.set_start_x(20);
    drag.set_start_y(20);
    drag.set_x(20);
    drag.set_y(20);
    drag.set_dragging(true);
    QCoreApplication::processEvents();
    drag.set_x(at.x());
    drag.set_y(at.y());
    drag.finish_page_drag();
    QCoreApplication::processEvents();
  }
  ASSERT_EQ(placed.size(), 2u);
  EXPECT_NEAR(std::get<1>(placed[0]), 40, 1e-3);
  EXPECT_NEAR(std::get<2>(placed[0]), 40, 1e-3);
  EXPECT_NEAR(std::get<1>(placed[1]), 80, 1e-3);
  EXPECT_NEAR(std::get<2>(placed[1]), 85, 1e-3);
}

// Follows one mark drag through three ends: a normal release, a release after the selection has
// moved to another mark, and the removal of the pressed mark's view. Each drag must commit exactly
// once, or a change would be lost or recorded twice.
TEST_F(Workspace, AMarkDragFollowsOnlyItsSelectionAndEndsOnceEvenWhenItsViewGoes) {
  show();
  qm::ui::AppBridge& b = win->bridge();
  std::vector<int> selected;
  int dragged = 0, committed = 0;
  win->on_select_mark([&](int id) {
    selected.push_back(id);
    b.set_selected_mark(id);
  });
  win->on_drag_mark([&](int, double, double) { ++dragged; });
  win->on_commit_snapshot([&] { ++committed; });
  b.mark_rows_a()->set_rows({mark_row(4, 20, 20, 20, 20), mark_row(5, 60, 60, 10, 10)});
  QCoreApplication::processEvents();
  const double w = ws_value("content_width").toDouble();
  // The point is 30 percent across and down, the centre of the first mark, far enough from its
  // edges that cutting to whole pixels does no harm.
  const QPoint on_first(static_cast<int>(342.2222 + w * 0.3), static_cast<int>(200 + 524 * 0.3));

  // The right button presses and drags like the left one.
  QTest::mousePress(&win->window(), Qt::RightButton, {}, on_first);
  EXPECT_EQ(selected, std::vector<int>{4});
  EXPECT_TRUE(b.mark_dragging());
  QTest::mouseMove(&win->window(), on_first + QPoint(10, 0));
  EXPECT_EQ(dragged, 1);
  // Another mark selected meanwhile: further moves do nothing, the release still commits.
  b.set_selected_mark(5);
  QTest::mouseMove(&win->window(), on_first + QPoint(20, 0));
  EXPECT_EQ(dragged, 1);
  QTest::mouseRelease(&win->window(), Qt::RightButton, {}, on_first + QPoint(20, 0));
  EXPECT_FALSE(b.mark_dragging());
  EXPECT_EQ(committed, 1);
  // A release with no drag running does nothing.
  QTest::mouseRelease(&win->window(), Qt::LeftButton, {}, on_first);
  EXPECT_EQ(committed, 1);

  // The pressed mark's view goes (its row removed, say by an undo key) while it holds the drag:
  // the drag ends there, once.
  QTest::mousePress(&win->window(), Qt::LeftButton, {}, on_first);
  EXPECT_TRUE(b.mark_dragging());
  b.mark_rows_a()->set_rows({});
  // The view of the removed row is destroyed here. The drag ends with it, so mark_dragging is off
  // and the commit is counted before the button comes up; the later release finds no drag.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
  EXPECT_FALSE(b.mark_dragging());
  EXPECT_EQ(committed, 2);
  QTest::mouseRelease(&win->window(), Qt::LeftButton, {}, on_first);
  EXPECT_EQ(committed, 2);
}

// Uses a line without width to show that positions are measured on the slide. The press must
// select the mark, begin the drag and record the start, in slide percent.
TEST_F(Workspace, MarkPressSelectsAndDragsInSlidePercent) {
  show();
  qm::ui::AppBridge& b = win->bridge();
  std::vector<int> selected, begun;
  std::vector<std::tuple<int, double, double>> dragged;
  int committed = 0;
  win->on_select_mark([&](int id) {
    selected.push_back(id);
    b.set_selected_mark(id);
  });
  win->on_begin_mark_drag([&](int id) { begun.push_back(id); });
  win->on_drag_mark([&](int id, double dx, double dy) { dragged.emplace_back(id, dx, dy); });
  win->on_commit_snapshot([&] { ++committed; });
  // A vertical line: its box is clamped to 4 px wide.
  QVariantMap line = mark_row(8, 50, 20, 0, 40);
  line["kind"] = "line";
  b.mark_rows_a()->set_rows({line});
  QCoreApplication::processEvents();
  const double w = ws_value("content_width").toDouble();
  // One pixel right of the line's x is still inside the 4 px box that a line without width gets.
  const QPointF start(342.2222 + w * 0.5 + 1, 200 + 524 * 0.3);
  QTest::mousePress(&win->window(), Qt::LeftButton, {}, start.toPoint());
  EXPECT_EQ(selected, std::vector<int>{8});
  EXPECT_EQ(begun, std::vector<int>{8});
  EXPECT_TRUE(b.mark_dragging());
  EXPECT_EQ(b.selected_mark_kind(), "line");
  // Slide percent through the canvas, not through the 4 px box.
  const double press_x = b.mark_drag_x();
  // Measured through the 4 px box, a press 1 px in would read about 25 percent. Measured on the
  // slide it is about 50.
  EXPECT_NEAR(press_x, (start.toPoint().x() - 342.2222) / w * 100, 0.05);
  QTest::mouseMove(&win->window(), (start + QPointF(30, 0)).toPoint());
  ASSERT_FALSE(dragged.empty());
  EXPECT_NEAR(std::get<1>(dragged.back()), 30 / w * 100, 0.05);
  QTest::mouseRelease(&win->window(), Qt::LeftButton, {}, (start + QPointF(30, 0)).toPoint());
  EXPECT_FALSE(b.mark_dragging());
  EXPECT_EQ(committed, 1);
}

// Pages laid close together, as at a small zoom: the second, above the first,
// covers the first's right-hand handles. The selected page's handles answer
// there; the page under the pointer keeps every other press.
TEST_F(Workspace, TheSelectedPagesHandlesAnswerAboveANeighbour) {
  show();
  qm::ui::AppBridge& b = win->bridge();
  std::vector<int> starts;
  std::vector<std::tuple<int, int>> crops;
  std::vector<int> sized, moved;
  int ends = 0;
  win->on_drag_start([&](int id) { starts.push_back(id); });
  win->on_drag_end([&] { ++ends; });
  win->on_set_page_size([&](int id, double) { sized.push_back(id); });
  win->on_crop_drag([&](int id, int code, double, double) { crops.emplace_back(id, code); });
  win->on_move_placed_page([&](int id, double, double) { moved.push_back(id); });
  b.page_rows_a()->set_rows({page_row(5, 20, 20, 20), page_row(6, 40.3, 20, 20)});
  QCoreApplication::processEvents();
  QQuickItem* first = repeater_item("slot_13_layer_a_pages", 0);
  QQuickItem* second = repeater_item("slot_13_layer_a_pages", 1);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  const double fw = first->width(), fh = first->height();
  // 5 px right of the first's top-right corner: its corner square, and the second's body.
  const QPoint corner = first->mapToScene(QPointF(fw + 5, 3)).toPoint();
  // Guards the set-up: if the pages no longer overlapped at this point, the cases would pass
  // without testing which page wins.
  ASSERT_TRUE(second->contains(second->mapFromScene(corner)));
  // 5 px right of the first's right edge, half-way down: its edge bar, the second's body too.
  const QPoint edge = first->mapToScene(QPointF(fw + 5, fh / 2)).toPoint();
  ASSERT_TRUE(second->contains(second->mapFromScene(edge)));
  const QPoint middle = second->mapToScene(QPointF(second->width() / 2, second->height() / 2)).toPoint();

  struct Case {
    const char* mode;
    QPoint at;
    int page;  // the page whose gesture starts
  };
  const Case cases[] = {
      {"scale", corner, 5},  // the corner dot scales the selected page
      {"crop", corner, 5},   // the crop square crops it
      {"scale", edge, 6},    // no handle there outside crop mode: the page on top
      {"crop", edge, 5},     // the crop grip
      {"scale", middle, 6},  // elsewhere the page under the pointer
  };
  // Each gesture changes the selection and fills the lists, so mode, selection and lists are set
  // again for every case. Page 5 has to be selected before the press, since its handles answer
  // only for the selected page.
  for (const Case& c : cases) {
    b.set_page_edit_mode(c.mode);
    b.set_selected_page(5);
    QCoreApplication::processEvents();
    starts.clear();
    crops.clear();
    sized.clear();
    moved.clear();
    ends = 0;
    QTest::mousePress(&win->window(), Qt::LeftButton, {}, c.at);
    QTest::mouseMove(&win->window(), c.at + QPoint(8, 0));
    QTest::mouseRelease(&win->window(), Qt::LeftButton, {}, c.at + QPoint(8, 0));
    SCOPED_TRACE(std::string(c.mode) + " at " + std::to_string(c.at.x()) + "," + std::to_string(c.at.y()));
    EXPECT_EQ(starts, std::vector<int>{c.page});
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(b.selected_page(), c.page);
    const bool on_first = c.page == 5 && c.at == corner;
    if (on_first && std::string(c.mode) == "scale") {
      EXPECT_EQ(sized, std::vector<int>{5});
    } else if (c.page == 5) {
      ASSERT_EQ(crops.size(), 1u);
      // The second number is the handle's code, not a page: 5 for the corner and 1 for the right
      // edge. The first number is the page's id, which happens to be 5 too.
      EXPECT_EQ(crops[0], std::make_tuple(5, c.at == corner ? 5 : 1));
    } else {
      EXPECT_EQ(moved, std::vector<int>{6});
      EXPECT_TRUE(crops.empty());
      EXPECT_TRUE(sized.empty());
    }
  }
  // After the last release no gesture may be left running; −1 stands for none.
  EXPECT_EQ(win->frame_drag().gesture(), -1);

  // A finger on the corner dot reaches it too.
  static QPointingDevice* finger = QTest::createTouchDevice();
  b.set_page_edit_mode("scale");
  b.set_selected_page(5);
  QCoreApplication::processEvents();
  starts.clear();
  sized.clear();
  // A touch sequence is sent when the temporary it returns is destroyed, so each statement
  // delivers one event: press, move and release in turn.
  QTest::touchEvent(&win->window(), finger).press(0, corner, &win->window());
  QTest::touchEvent(&win->window(), finger).move(0, corner + QPoint(8, 0), &win->window());
  QTest::touchEvent(&win->window(), finger).release(0, corner + QPoint(8, 0), &win->window());
  EXPECT_EQ(starts, std::vector<int>{5});
  EXPECT_EQ(sized, std::vector<int>{5});
  EXPECT_EQ(b.selected_page(), 5);
}

// A rectangle drawn round a placed page, without fill: the selected page's
// corner stays within reach through it, while the rest of its box (its empty
// middle too) is the mark's; a filled rectangle, which hides the corner,
// keeps that as well.
TEST_F(Workspace, AnUnfilledFrameMarkLeavesTheSelectedPagesHandlesWithinReach) {
  show();
  qm::ui::AppBridge& b = win->bridge();
  std::vector<int> starts, selects, sized;
  win->on_drag_start([&](int id) { starts.push_back(id); });
  win->on_select_mark([&](int id) {
    selects.push_back(id);
    b.set_selected_mark(id);
  });
  win->on_set_page_size([&](int id, double) { sized.push_back(id); });
  const double cw = ws_value("content_width").toDouble(), ch = ws_value("content_height").toDouble();
  const auto frame_mark = [&](bool fill) {
    QVariantMap m = mark_row(7, 17, 15, 26, 30);
    // The path is in pixels of the mark's own box, so the box size is worked out from the same 26
    // and 30 percent that the row has. Otherwise the outline would not run along the box's edges.
    const double bw = cw * 0.26, bh = ch * 0.30;
    m["box_w_px"] = bw;
    m["box_h_px"] = bh;
    m["path"] = QStringLiteral("M 0 0 L %1 0 L %1 %2 L 0 %2 Z").arg(bw, 0, 'f', 2).arg(bh, 0, 'f', 2);
    m["stroke_width"] = 4.0;
    m["fill"] = fill;
    m["color"] = QColor("#e11d48");
    m["fill_color"] = QColor("#fde68a");
    return m;
  };
  b.page_rows_a()->set_rows({page_row(5, 20, 20, 20)});
  b.mark_rows_a()->set_rows({frame_mark(false)});
  QCoreApplication::processEvents();
  QQuickItem* page = repeater_item("slot_13_layer_a_pages", 0);
  QQuickItem* mark = repeater_item("slot_14_layer_a_marks", 0);
  ASSERT_NE(page, nullptr);
  ASSERT_NE(mark, nullptr);
  // Three pixels outside the page's top left corner: on its handle, but well away from the frame's
  // own line. The point "outline" is 1 px inside the mark's left edge, within the 4 px stroke.
  const QPoint corner = page->mapToScene(QPointF(-3, -3)).toPoint();
  const QPoint body = page->mapToScene(QPointF(page->width() / 2, page->height() / 2)).toPoint();
  const QPoint outline = mark->mapToScene(QPointF(1, mark->height() / 2)).toPoint();
  ASSERT_TRUE(mark->contains(mark->mapFromScene(corner)));
  ASSERT_TRUE(mark->contains(mark->mapFromScene(body)));

  struct Case {
    bool fill;
    QPoint at;
    int page;  // the page whose gesture starts, or -1
    int mark;  // the mark selected, or -1
  };
  const Case cases[] = {
      {false, corner, 5, -1},  // the corner dot through the frame's box
      {false, body, -1, 7},    // the frame's empty middle is still the frame's
      {false, outline, -1, 7}, // the frame's own line
      {true, corner, -1, 7},   // a fill hides the corner: the mark
      {true, body, -1, 7},
  };
  for (const Case& c : cases) {
    // The row is set again with the case's fill. Position and size stay the same, so the window
    // points worked out before the loop still hold.
    b.mark_rows_a()->set_rows({frame_mark(c.fill)});
    b.set_selected_mark(-1);
    b.set_selected_page(5);
    QCoreApplication::processEvents();
    starts.clear();
    selects.clear();
    sized.clear();
    QTest::mousePress(&win->window(), Qt::LeftButton, {}, c.at);
    QTest::mouseMove(&win->window(), c.at + QPoint(-8, -8));
    QTest::mouseRelease(&win->window(), Qt::LeftButton, {}, c.at + QPoint(-8, -8));
    SCOPED_TRACE(std::string(c.fill ? "filled" : "unfilled") + " at " + std::to_string(c.at.x()) + "," +
                 std::to_string(c.at.y()));
    EXPECT_EQ(starts, c.page < 0 ? std::vector<int>{} : std::vector<int>{c.page});
    EXPECT_EQ(selects, c.mark < 0 ? std::vector<int>{} : std::vector<int>{c.mark});
    if (c.page >= 0 && c.at == corner) {
      EXPECT_EQ(sized, std::vector<int>{5});
    }
    // Ends a mark drag that is still on, so that the next case starts with none.
    if (b.mark_dragging()) b.set_mark_dragging(false);
  }
}

}  // namespace

#include "qm/ui_testing/component_host.hpp"

namespace {

using qm::ui::test::ComponentHost;

// The arrow runs alone in a small host window with step 1. It is enabled only if that step leads
// to an existing slide, so it is off with one slide, on at the first of three and off again at the
// last.
TEST(SlideNavArrow, EnabledAtEachEndAndStepsTheSlide) {
  ComponentHost host("SlideNavArrow", {{"step", 1}}, {200, 100});
  QQuickItem* next = host.item();
  qm::ui::AppBridge& b = host.bridge();
  qm::ui::SlideNav& nav = host.nav();
  QObject* icon = host.item()->findChild<QObject*>("slide_nav_arrow_icon");
  QObject* circle = host.item()->findChild<QObject*>("slide_nav_arrow_circle");
  ASSERT_TRUE(icon && circle);

  // One slide: the arrow is inert, dimmed, and hovering shows nothing.
  b.set_slide_count(1);
  EXPECT_FALSE(next->property("enabled_arrow").toBool());
  // The leading pair is the alpha: 66 in hex is 102 of 255, or 0.4, over the same colour that the
  // enabled arrow has in full. The hover circle's 19 is 25 of 255, about 0.1.
  EXPECT_EQ(qm::ui::test::hex(icon->property("color")), "#66f4f6fa");
  EXPECT_EQ(icon->property("name").toString(), "chevron-right");
  QTest::mouseMove(host.window(), QPoint(18, 24));
  EXPECT_EQ(qm::ui::test::hex(circle->property("color")), "#00000000");
  QTest::mouseClick(host.window(), Qt::LeftButton, {}, QPoint(18, 24));
  EXPECT_EQ(nav.current_slide(), 0);

  // Three slides: forward from the first one, hover circle at alpha 0.1.
  b.set_slide_count(3);
  EXPECT_TRUE(next->property("enabled_arrow").toBool());
  EXPECT_EQ(qm::ui::test::hex(icon->property("color")), "#f4f6fa");
  // One pixel away from the earlier position, so that this is a real move and the hover state is
  // worked out again.
  QTest::mouseMove(host.window(), QPoint(19, 25));
  EXPECT_EQ(qm::ui::test::hex(circle->property("color")), "#19ffffff");
  QTest::mouseClick(host.window(), Qt::LeftButton, {}, QPoint(18, 24));
  EXPECT_EQ(nav.current_slide(), 1);
  EXPECT_EQ(nav.slide_direction(), 1);
  nav.slide_nav_go_to(2, 1);
  EXPECT_FALSE(next->property("enabled_arrow").toBool());
}

// With step −1 the rule is mirrored: off at the first slide, on at index 2, where a click goes
// back to 1 and records direction −1.
TEST(SlideNavArrow, PreviousArrowStepsBack) {
  ComponentHost host("SlideNavArrow", {{"step", -1}}, {200, 100});
  qm::ui::SlideNav& nav = host.nav();
  host.bridge().set_slide_count(3);
  EXPECT_FALSE(host.item()->property("enabled_arrow").toBool());
  EXPECT_EQ(host.item()->findChild<QObject*>("slide_nav_arrow_icon")->property("name").toString(), "chevron-left");
  nav.slide_nav_go_to(2, 1);
  EXPECT_TRUE(host.item()->property("enabled_arrow").toBool());
  QTest::mouseClick(host.window(), Qt::LeftButton, {}, QPoint(18, 24));
  EXPECT_EQ(nav.current_slide(), 1);
  EXPECT_EQ(nav.slide_direction(), -1);
}

namespace {

// The box is given in slide percent and again in pixels, with 9.3 and 5.24 px for one percent of a
// slide of about 931 x 524. Paths use those pixels: a box 20 wide is 186 px, which leaves 3 px for
// the line in a path from 3 to 183. Even ids get bold text.
QVariantMap shape_row(int id, const char* kind, double x, double y, double w, double h, const char* path,
                      double opacity = 1.0, double stroke = 3.0) {
  return {{"id", id},       {"kind", kind},     {"box_x", x},     {"box_y", y},         {"box_w", w},
          {"box_h", h},     {"box_w_px", w * 9.3}, {"box_h_px", h * 5.24}, {"path", path}, {"opacity", opacity},
          {"stroke_width", stroke}, {"color", QColor("#c0392b")}, {"fill", false}, {"text", "Ghi chú dài"},
          {"font_size", 40.0}, {"bold", id % 2 == 0}};
}


}  // namespace

// The dot keeps its last position while another tool is in use, so the move to 710, 300 must not
// reach it. Choosing the laser again creates its pointer area under a resting pointer, and only a
// real move may change the stored percentages.
TEST_F(Workspace, TheLaserChosenUnderARestingPointerStaysWhereItWasUntilTheNextMove) {
  show();
  qm::ui::AppBridge& b = win->bridge();
  b.set_slide_count(3);
  b.set_presenting(true);
  b.set_tool("laser");
  QCoreApplication::processEvents();
  QTest::mouseMove(&win->window(), QPoint(360, 5 + 405));
  ASSERT_NEAR(b.pointer_x_percent(), 25, 1e-3);
  // Another tool, the pointer moves on over the slide and rests there.
  b.set_tool("select");
  QCoreApplication::processEvents();
  QTest::mouseMove(&win->window(), QPoint(710, 300));
  (void)win->window().grabWindow();
  // The laser again: its area appears under the resting pointer, which Qt
  // reports as an entry at the same place; that is no move.
  int frames = 0;
  // Counts frames that have been shown, because the entry under a resting pointer can arrive with
  // a frame. The loop below asks for three, each with update(), as a window with nothing to redraw
  // would draw none.
  QObject::connect(&win->window(), &QQuickWindow::frameSwapped, ws, [&] { ++frames; });
  b.set_tool("laser");
  for (int i = 0; i < 3; ++i) {
    const int seen = frames;
    win->window().update();
    ASSERT_TRUE(QTest::qWaitFor([&] { return frames > seen; }));
  }
  EXPECT_NEAR(b.pointer_x_percent(), 25, 1e-3);
  EXPECT_NEAR(b.pointer_y_percent(), 50, 1e-3);
  QQuickItem* dot = slot_instance("slot_21_canvas_box");
  ASSERT_NE(dot, nullptr);
  EXPECT_NEAR(dot->x(), 360 - 20, 1e-3);
  // The next move places it.
  QTest::mouseMove(&win->window(), QPoint(720, 300));
  // 720 / 1440 is 50 percent, and y is (300 − 5) / 810, about 36.4 percent.
  EXPECT_NEAR(b.pointer_x_percent(), 50, 1e-3);
  EXPECT_NEAR(b.pointer_y_percent(), 295.0 / 810 * 100, 1e-3);
}

// During a stroke the other marks are replaced by pictures of themselves. The test grabs the slide
// before and during, and compares pixels. The rows mix shapes, text and a half-transparent stroke
// at fractional positions, where a picture placed slightly off would show.
TEST_F(Workspace, WhileAStrokeIsDrawnTheMarksAndBadgesAreAStillWithTheSamePixels) {
  show();
  qm::ui::AppBridge& b = win->bridge();
  b.mark_rows_a()->set_rows({shape_row(1, "rect", 10.3, 12.7, 20, 15, "M 3 3 L 183 3 L 183 76 L 3 76 Z"),
                             shape_row(2, "hi", 40.1, 30.2, 30, 10, "M 8 26 L 270 20", 0.4, 16),
                             shape_row(3, "pen", 5.5, 60.25, 25, 20, "M 4 4 C 60 90 120 -20 228 100"),
                             shape_row(4, "text", 60.7, 70.1, 25, 8, ""),
                             shape_row(5, "note", 70.2, 15.6, 20, 20, "")});
  b.set_tool("pen");
  QQuickWindow& window = win->window();
  // A still counts only once its "taken" flag is set; the slot can hold the item before the
  // picture exists. Until then a comparison could see a half-finished change.
  const auto stills_shown = [&] {
    int shown = 0;
    for (const char* name : {"layer_a_mark_still", "mark_badges_still"}) {
      QObject* still = slot_instance(name);
      if (still && still->property("taken").toBool()) ++shown;
    }
    return shown;
  };
  QQuickItem* clip = item("slide_clip");
  ASSERT_NE(clip, nullptr);
  // Only the slide's area is compared, widened to whole pixels, so changes elsewhere in the window
  // do not count.
  const QRect area = clip->mapRectToScene(QRectF(0, 0, clip->width(), clip->height())).toAlignedRect();
  ASSERT_TRUE(QTest::qWaitFor([&] { return repeater_count("mark_badge_repeater") == 5; }));
  const QImage before = window.grabWindow().copy(area);

  // The pen goes down: the marks and badges become still pictures, the items hide.
  b.set_stroke_preview({{"id", -1}, {"kind", "pen"}});
  // The preview row set just before has no path, so the stroke adds no drawing of its own to the
  // picture being compared.
  b.set_drawing_active(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return stills_shown() == 2; }));
  EXPECT_FALSE(item("layer_a_mark_group")->isVisible());
  EXPECT_FALSE(item("mark_badge_group")->isVisible());
  const QImage during = window.grabWindow().copy(area);
  ASSERT_EQ(before.size(), during.size());
  // The slide lies at a fractional position; the pictures on whole pixels match
  // the items but for rounding in the blending (one level at most).
  EXPECT_NE(clip->mapToScene({0, 0}).x(), std::floor(clip->mapToScene({0, 0}).x()));
  // Keeps the largest difference of any colour channel over all pixels, so a single wrong pixel
  // fails the test instead of vanishing in an average.
  int largest = 0;
  for (int y = 0; y < before.height(); ++y)
    for (int x = 0; x < before.width(); ++x) {
      const QRgb p = before.pixel(x, y), q = during.pixel(x, y);
      largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                          std::abs(qBlue(p) - qBlue(q))});
    }
  EXPECT_LE(largest, 1);

  // The stroke ends: the items are back, the pictures gone.
  b.set_drawing_active(false);
  QCoreApplication::processEvents();
  EXPECT_TRUE(item("layer_a_mark_group")->isVisible());
  EXPECT_TRUE(item("mark_badge_group")->isVisible());
  EXPECT_EQ(slot_instance("layer_a_mark_still"), nullptr);
  EXPECT_EQ(slot_instance("mark_badges_still"), nullptr);
}

// Each stroke's still pictures go with the stroke: once it has ended and a
// frame has been drawn, nothing but the test holds a picture the stills
// showed (no result object, image cache entry or texture kept for later).
TEST_F(Workspace, AStrokesStillPicturesAreLetGoWhenItEnds) {
  // QImage shares its data between copies, and isDetached is true only for a sole holder. The test
  // keeps a copy of each picture: not detached means something else still uses it, detached means
  // the test's copy is the last one. Three strokes show that nothing is kept from one to the next.
  show();
  qm::ui::AppBridge& b = win->bridge();
  b.mark_rows_a()->set_rows({shape_row(1, "rect", 10.3, 12.7, 20, 15, "M 3 3 L 183 3 L 183 76 L 3 76 Z"),
                             shape_row(2, "pen", 5.5, 60.25, 25, 20, "M 4 4 C 60 90 120 -20 228 100")});
  b.set_tool("pen");
  ASSERT_TRUE(QTest::qWaitFor([&] { return repeater_count("mark_badge_repeater") == 2; }));
  for (int stroke = 0; stroke < 3; ++stroke) {
    SCOPED_TRACE(stroke);
    b.set_stroke_preview({{"id", -1}, {"kind", "pen"}});
    b.set_drawing_active(true);
    std::vector<QImage> held;
    ASSERT_TRUE(QTest::qWaitFor([&] {
      // The condition is polled, possibly several times, so the list is emptied on each try;
      // otherwise a picture found twice would count as two.
      held.clear();
      for (const char* name : {"layer_a_mark_still", "mark_badges_still"}) {
        QObject* still = slot_instance(name);
        if (still && still->property("taken").toBool()) held.push_back(still->property("image").value<QImage>());
      }
      return held.size() == 2;
    }));
    (void)win->window().grabWindow();  // the pictures are on screen
    for (const QImage& picture : held) {
      EXPECT_FALSE(picture.isNull());
      EXPECT_FALSE(picture.isDetached());  // the still shows it
    }
    b.set_drawing_active(false);
    b.set_stroke_preview({});
    // Letting go takes several steps: the deferred deletes destroy the still items, and a drawn
    // frame lets the renderer drop its textures. Both are repeated on every try until each held
    // copy is alone.
    ASSERT_TRUE(QTest::qWaitFor([&] {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      (void)win->window().grabWindow();
      return std::all_of(held.begin(), held.end(), [](const QImage& p) { return p.isDetached(); });
    }));
  }
}

}  // namespace
