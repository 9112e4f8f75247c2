// The status toast and the repaint overlay as components: placement, the
// message cell and its elision, looks per theme mode, clicks passing through,
// in-place replacement and what accessibility tools see.
#include "qm/ui_testing/component_host.hpp"

#include <QAccessible>
#include <QSignalSpy>

#include <functional>
#include <vector>

namespace {

using qm::ui::test::ComponentHost;
using qm::ui::test::hex;

// The toast over a mouse area that counts the clicks reaching it.
constexpr const char* k_toast_over_a_click_counter = R"(
    import QtQuick
    import Quillmere.Bridge
    import Quillmere.Controls
    import Quillmere.Dialogs
    Item {
      property int beneath: 0
      width: 1456; height: 859
      readonly property Item toast: t
      MouseArea { anchors.fill: parent; onClicked: parent.beneath += 1 }
      Toast { id: t }
    })";

// Every node under the window's accessible root, depth first, as tools walk it.
std::vector<QAccessibleInterface*> accessible_nodes(QWindow* window) {
  std::vector<QAccessibleInterface*> nodes;
  // Qt's accessibility framework owns the interfaces, so the returned pointers must not be deleted
  // or used after the host is gone.
  QAccessibleInterface* root = QAccessible::queryAccessibleInterface(window);
  // ASSERT_NE can't be used in a function that returns a value, so the failure is only recorded
  // here and the check before the walk prevents a null dereference.
  EXPECT_NE(root, nullptr);
  // A named std::function captured by reference lets the lambda call itself.
  std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* iface) {
    for (int i = 0; i < iface->childCount(); ++i) {
      if (QAccessibleInterface* child = iface->child(i)) {
        // A node is added before its own children, which gives the depth-first order. The root
        // itself is never added.
        nodes.push_back(child);
        walk(child);
      }
    }
  };
  if (root) walk(root);
  return nodes;
}

// Maps the item's own rectangle to window coordinates, so items nested at different depths can be
// compared with the same numbers.
QRectF scene_rect(QQuickItem* it) { return it->mapRectToScene(QRectF(0, 0, it->width(), it->height())); }

TEST(Toast, PlacementFollowsTheWindow) {
  ComponentHost host("Toast", {}, {1456, 859});
  host.bridge().set_status_text(QStringLiteral("Đã lưu"));
  EXPECT_EQ(scene_rect(host.item()), QRectF(568, 737, 320, 36));
  // The strip has to cover the whole toast item, so both report the same rectangle.
  EXPECT_EQ(scene_rect(host.quick("strip")), QRectF(568, 737, 320, 36));
  host.window()->resize(301, 100);
  // The new window size reaches the items through the event loop; the position is read only after
  // those events have run.
  QCoreApplication::processEvents();
  EXPECT_EQ(scene_rect(host.item()), QRectF(-9.5, -22, 320, 36));
}

TEST(Toast, ShortTextCentredLongTextElidedAt288) {
  ComponentHost host("Toast", {}, {1456, 859});
  QQuickItem* message = host.quick("message");
  host.bridge().set_status_text(QStringLiteral("Đã lưu"));
  // The expected position is computed from the measured width, so this part holds for whatever
  // width the font gives, as long as it stays below 288.
  const double w = message->implicitWidth();
  EXPECT_LT(w, 288);
  EXPECT_DOUBLE_EQ(message->x(), 16 + (288 - w) / 2);
  EXPECT_DOUBLE_EQ(message->width(), w);
  EXPECT_FALSE(message->property("truncated").toBool());

  // Texts of exactly 288 and 289 px natural width in the registered face.
  QString at_288, at_289;
  // Tries mixes of wide, medium and narrow letters until one text measures exactly 288 and another
  // exactly 289. The outer loops end once both are found, and the first match of each is kept.
  for (int wide = 0; wide < 30 && (at_288.isEmpty() || at_289.isEmpty()); ++wide) {
    for (int mid = 0; mid < 12 && (at_288.isEmpty() || at_289.isEmpty()); ++mid) {
      for (int narrow = 0; narrow < 80; ++narrow) {
        const QString t = QString(wide, QLatin1Char('W')) + QString(mid, QLatin1Char('n')) +
                          QString(narrow, QLatin1Char('i'));
        host.bridge().set_status_text(t);
        const double natural = message->implicitWidth();
        if (natural == 288 && at_288.isEmpty()) at_288 = t;
        if (natural == 289 && at_289.isEmpty()) at_289 = t;
        // Adding another narrow letter can only widen the text, so the rest of this row is
        // skipped.
        if (natural > 289) break;
      }
    }
  }
  // Without both texts the boundary below could not be tested, so a failed search ends the test
  // here.
  ASSERT_FALSE(at_288.isEmpty());
  ASSERT_FALSE(at_289.isEmpty());
  host.bridge().set_status_text(at_288);
  EXPECT_EQ(message->x(), 16);
  EXPECT_EQ(message->width(), 288);
  // Position and width are the same for both texts, so the truncated flag is what tells 288 from
  // 289.
  EXPECT_FALSE(message->property("truncated").toBool());
  host.bridge().set_status_text(at_289);
  EXPECT_EQ(message->x(), 16);
  EXPECT_EQ(message->width(), 288);
  EXPECT_TRUE(message->property("truncated").toBool());
}

TEST(Toast, LooksByThemeMode) {
  ComponentHost host("Toast", {}, {1456, 859});
  host.bridge().set_status_text(QStringLiteral("Đã lưu"));
  QQuickItem* toast = host.item();
  EXPECT_EQ(toast->property("radius").toDouble(), 18);
  EXPECT_EQ(toast->property("blur").toDouble(), 18);
  EXPECT_EQ(toast->property("offset_y").toDouble(), 6);
  EXPECT_EQ(host.get("strip.radius").toDouble(), 18);
  EXPECT_EQ(host.get("message.font").value<QFont>().pixelSize(), 13);
  EXPECT_EQ(host.get("message.font").value<QFont>().weight(), QFont::Medium);
  EXPECT_EQ(host.get("message.font").value<QFont>().family(), QStringLiteral("Be Vietnam Pro"));
  EXPECT_EQ(host.get("message.textFormat").toInt(), Qt::PlainText);
  // One theme mode's expected colours. Eight digits put alpha first, as Qt writes #AARRGGBB, so
  // "#1fffffff" is white at 31/255.
  struct Look {
    int mode;
    const char *shadow, *fill, *border;
    double border_width;
  };
  // Modes 0 and 1 differ only in the shadow colour. Mode 2 has a fully transparent shadow, an
  // opaque fill and an edge of 2 instead of 1.
  for (const Look& l : {Look{0, "#2e1b2433", "#d110141c", "#1fffffff", 1}, Look{1, "#2e000000", "#d110141c", "#1fffffff", 1},
                        Look{2, "#00000000", "#000000", "#f38518", 2}}) {
    SCOPED_TRACE(l.mode);
    // The mode changes under the live toast, so the colours read next also show that its bindings
    // follow the theme.
    host.theme().set_mode(l.mode);
    EXPECT_EQ(hex(toast->property("color")), l.shadow);
    EXPECT_EQ(hex(host.get("strip.color")), l.fill);
    EXPECT_EQ(hex(host.get("strip.edge_color")), l.border);
    EXPECT_EQ(host.get("strip.edge_width").toDouble(), l.border_width);
    EXPECT_EQ(hex(host.get("message.color")), "#f4f6fa");
  }
  host.theme().set_mode(0);
}

TEST(Toast, ClicksPassThroughAndANewTextReplacesInPlace) {
  auto host = ComponentHost::inline_markup(k_toast_over_a_click_counter, {1456, 859});
  host->bridge().set_status_text(QStringLiteral("Đang xuất PDF…"));
  QQuickItem* toast = host->quick(QStringLiteral("toast"));
  QQuickItem* message = host->quick(QStringLiteral("toast.message"));
  // The centre of the pill: 568 + 160 = 728 and 737 + 18 = 755. The count rises only if the toast
  // lets the press through to the mouse area beneath.
  QTest::mouseClick(host->window(), Qt::LeftButton, {}, QPoint(728, 755));
  EXPECT_EQ(host->get("beneath").toInt(), 1);

  // Markup in a status text shows as written.
  host->bridge().set_status_text(QStringLiteral("Đã lưu → <b>/tmp/a.pdfqm</b>"));
  // The same pointers as before the change mean that the items were updated, not created again.
  EXPECT_EQ(host->quick(QStringLiteral("toast")), toast);
  EXPECT_EQ(host->quick(QStringLiteral("toast.message")), message);
  EXPECT_EQ(message->property("text").toString(), QStringLiteral("Đã lưu → <b>/tmp/a.pdfqm</b>"));
}

// While an export can be stopped, a round button right of the pill sends the
// stop action, by click or by keyboard; the pill itself still lets clicks through.
TEST(Toast, AStopButtonBesideThePillWhileAnExportCanBeStopped) {
  auto host = ComponentHost::inline_markup(k_toast_over_a_click_counter, {1456, 859});
  host->bridge().set_status_text(QStringLiteral("Đang xuất MP4… dựng slide 1/4"));
  // The spy must be connected before the clicks, because it records only signals sent after its
  // creation.
  QSignalSpy actions(&host->bridge(), &qm::ui::AppBridge::run_action);
  struct Case {
    bool offered;
    int actions_after_click;
    int beneath_after_click;
  };
  // The row without a button runs first, so the loop ends with the button offered, and the checks
  // after it rely on that state and on its one recorded action.
  for (const Case c : {Case{false, 0, 1}, Case{true, 1, 0}}) {
    SCOPED_TRACE(c.offered);
    host->bridge().set_export_stop_offered(c.offered);
    // Both counters start from zero in each round, so the expected numbers belong to that round's
    // click alone.
    host->item()->setProperty("beneath", 0);
    actions.clear();
    // Looked up again in each round because the button exists only while a stop is offered.
    QQuickItem* button = host->quick(QStringLiteral("toast.stop_button"));
    EXPECT_EQ(button != nullptr, c.offered);
    if (button) {
      // The button starts 8 right of the pill: 568 + 320 + 8 = 896, as wide as it is high.
      EXPECT_EQ(scene_rect(button), QRectF(568 + 328, 737, 36, 36));
    }
    // The button's centre, 896 + 18 = 914. With no button the same point belongs to the area
    // beneath, so exactly one of the two counters moves.
    QTest::mouseClick(host->window(), Qt::LeftButton, {}, QPoint(568 + 346, 755));
    EXPECT_EQ(actions.count(), c.actions_after_click);
    EXPECT_EQ(host->get("beneath").toInt(), c.beneath_after_click);
  }
  // Needed before reading the first record, which would not exist if the click had sent nothing.
  ASSERT_EQ(actions.count(), 1);
  EXPECT_EQ(actions.at(0).at(0).toString(), QStringLiteral("stop-export"));
  // The pill keeps no input of its own.
  QTest::mouseClick(host->window(), Qt::LeftButton, {}, QPoint(728, 755));
  // The count was 0 after the last round, so 1 shows that the pill lets clicks through even with
  // the button beside it.
  EXPECT_EQ(host->get("beneath").toInt(), 1);
  EXPECT_EQ(actions.count(), 1);
  // From the keyboard: focused, Space takes it.
  host->activate();
  QQuickItem* keys = host->quick(QStringLiteral("toast.stop_button.keys"));
  ASSERT_NE(keys, nullptr);
  // The window hands key presses to the item with active focus, so without this Space would not
  // reach the button.
  keys->forceActiveFocus();
  QTest::keyClick(host->window(), Qt::Key_Space);
  // One action from the click in the loop and one from the key.
  EXPECT_EQ(actions.count(), 2);
  host->bridge().set_export_stop_offered(false);
}

TEST(Toast, TheStopButtonIsNamedForAccessibilityTools) {
  // Qt normally turns accessibility on when an assistive tool asks for it; here it is switched on
  // before the component is built.
  QAccessible::setActive(true);
  ComponentHost host("Toast", {}, {1456, 859});
  host.bridge().set_status_text(QStringLiteral("Đang xuất PDF…"));
  host.bridge().set_export_stop_offered(true);
  QStringList seen;
  for (QAccessibleInterface* node : accessible_nodes(host.window()))
    if (node->role() == QAccessible::Button) seen << node->text(QAccessible::Name);
  // Comparing the whole list also requires that there is exactly one button in the tree.
  EXPECT_EQ(seen, QStringList{QString::fromUtf8("Dừng xuất")});
  host.bridge().set_export_stop_offered(false);
}

TEST(Toast, AccessibleTextIsTheStatus) {
  QAccessible::setActive(true);
  ComponentHost host("Toast", {}, {1456, 859});
  host.bridge().set_status_text(QStringLiteral("Đã lưu"));
  QStringList seen;
  for (QAccessibleInterface* node : accessible_nodes(host.window()))
    seen << QString::number(node->role()) + QLatin1Char(':') + node->text(QAccessible::Name);
  // Role and name are joined in one string, and the list may hold one entry only: a wrong role, a
  // second text or a node for the pill itself would fail.
  EXPECT_EQ(seen, QStringList{QString::number(QAccessible::StaticText) + QStringLiteral(":Đã lưu")});
}

TEST(DimOverlay, SameColourEverywhereNoInputNoAccessibilityFollowsResize) {
  QAccessible::setActive(true);
  auto host = ComponentHost::inline_markup(R"(
    import QtQuick
    import Quillmere.Bridge
    import Quillmere.Controls
    import Quillmere.Dialogs
    Item {
      property int beneath: 0
      width: 1456; height: 859
      readonly property Item overlay: o
      MouseArea { anchors.fill: parent; onClicked: parent.beneath += 1 }
      DimOverlay { id: o }
    })",
                                           {1456, 859});
  QQuickItem* overlay = host->quick(QStringLiteral("overlay"));
  ASSERT_NE(overlay, nullptr);
  // 7 lies outside the modes 0 to 2 used for the toast's looks; the overlay must keep its colour
  // there too, black at an alpha of 3/255.
  for (int mode : {0, 1, 2, 7}) {
    host->theme().set_mode(mode);
    EXPECT_EQ(hex(overlay->property("color")), "#03000000");
  }
  host->theme().set_mode(0);
  EXPECT_EQ(scene_rect(overlay), QRectF(0, 0, 1456, 859));
  host->window()->resize(1000, 600);
  QCoreApplication::processEvents();
  EXPECT_EQ(scene_rect(overlay), QRectF(0, 0, 1000, 600));
  // Clicks the middle of the resized window, where the overlay covers the mouse area.
  QTest::mouseClick(host->window(), Qt::LeftButton, {}, QPoint(500, 300));
  EXPECT_EQ(host->get("beneath").toInt(), 1);
  // Nothing of it reaches accessibility tools.
  QAccessibleInterface* root = QAccessible::queryAccessibleInterface(host->window());
  ASSERT_NE(root, nullptr);
  // Searches the tree below the given node for one that stands for the overlay item, and stops at
  // the first match.
  std::function<bool(QAccessibleInterface*)> holds = [&](QAccessibleInterface* iface) {
    for (int i = 0; i < iface->childCount(); ++i) {
      QAccessibleInterface* child = iface->child(i);
      if (!child) continue;
      if (child->object() == overlay || holds(child)) return true;
    }
    return false;
  };
  EXPECT_FALSE(holds(root));
}

}  // namespace

// The strip is filled under its white-at-12 % edge: the edge's pixels are the
// fill lightened by the edge colour, not the window behind lightened by it.
TEST(Toast, TheFillReachesUnderTheTranslucentEdge) {
  ComponentHost host("Toast", {}, {1456, 859});
  host.theme().set_mode(0);
  host.bridge().set_status_text(QStringLiteral("Đã lưu"));
  // White behind the strip makes the two outcomes easy to tell apart: a white edge drawn straight
  // on it would stay at 255, while one over the dark fill comes out far darker.
  host.window()->setColor(Qt::white);
  QQuickItem* strip = host.quick("strip");
  ASSERT_NE(strip, nullptr);
  const QPointF top_left = strip->mapToScene(QPointF(0, 0));
  const QImage shot = host.window()->grabWindow().convertToFormat(QImage::Format_ARGB32);
  ASSERT_FALSE(shot.isNull());
  // The middle of the 320 wide strip, well away from the rounded corners, so the top edge is
  // straight here. Scene positions are used as pixel positions, which holds at a device pixel
  // ratio of 1.
  const int x = qRound(top_left.x() + 160);
  const int y = qRound(top_left.y());
  // Three rows down lies past the edge of width 1 and shows the fill alone.
  const QColor inside = shot.pixelColor(x, y + 3);
  const QColor edge = shot.pixelColor(x, y);
  // The alpha of the edge colour in mode 0. Leaving the shadow aside, the fill's red over white is
  // about 59, so the edge should be near 59 * 0.88 + 31 = 83.
  const double a = 0x1f / 255.0;
  EXPECT_NEAR(edge.red(), inside.red() * (1 - a) + 255 * a, 10);
  EXPECT_NEAR(edge.green(), inside.green() * (1 - a) + 255 * a, 10);
  EXPECT_NEAR(edge.blue(), inside.blue() * (1 - a) + 255 * a, 10);
  EXPECT_LT(inside.red(), 120);  // the dark fill, not the white window
  host.bridge().set_status_text(QString());
}
