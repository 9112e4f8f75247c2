// The top bar's pop-ups as components: the file menu's rows and closing
// rules, the help menu's entries, the About dialog's closing and rows, the
// theme picker's check marks and states, and the click-away frame's hole.
#include "qm/ui_testing/component_host.hpp"

#include "qm/i18n/qt_translator.hpp"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QEasingCurve>
#include <QSignalSpy>

namespace {

using qm::ui::test::ComponentHost;
using qm::ui::test::hex;

// The absolute positions below depend on this size: the file menu card, for example, is 408 px
// wide and ends 24 px from the right edge, so it starts at 1456 - 24 - 408 = 1024.
constexpr QSize window_size{1456, 859};

QRectF scene_rect(QQuickItem* it) { return it->mapRectToScene(QRectF(0, 0, it->width(), it->height())); }

// Searches depth first through the visual children, not the QObject children. The root's own name
// is not compared, and null means that no descendant has the name.
QQuickItem* child_named(QQuickItem* root, const QString& name) {
  for (QQuickItem* c : root->childItems()) {
    if (c->objectName() == name) return c;
    if (QQuickItem* deeper = child_named(c, name)) return deeper;
  }
  return nullptr;
}

// The item of a ButtonBase that holds focus and the accessibility actions.
QQuickItem* focus_item(QQuickItem* row) {
  auto* button = qobject_cast<QQuickItem*>(ComponentHost::get_from(row, "button").value<QObject*>());
  return button ? button->childItems().at(0) : nullptr;
}

// A failed ASSERT returns from this helper only, so the calling test goes on and fails later on
// its own expectations.
void press_action(QQuickItem* item) {
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(item);
  ASSERT_TRUE(iface && iface->actionInterface());
  iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

QPoint centre(QQuickItem* it) { return ComponentHost::at(it, QPointF(it->width() / 2, it->height() / 2)); }

const char* const file_ids[] = {"open", "save", "open-pdf", "add-pdf", "remove-pdf", "pdf", "img", "usb", "mp4"};

TEST(FileMenu, EveryRowClosesThenRunsItsActionOnce) {
  enum Way { click, enter, space, accessible };
  for (Way way : {click, enter, space, accessible}) {
    for (const char* id : file_ids) {
      SCOPED_TRACE(testing::Message() << id << " way " << way);
      // A new host for each of the 4 x 9 combinations, so no open menu, focus or connection
      // carries over from one row to the next.
      ComponentHost host("FileMenu", {{"appeared", true}}, window_size);
      host.activate();
      QQuickItem* row = child_named(host.item(), QStringLiteral("file_menu_row_") + id);
      ASSERT_TRUE(row);
      host.bridge().set_file_menu_open(true);
      // Starts as true so that a row which never runs its action fails the check below. The
      // handler then records whether the menu was still open at the moment of the call, which
      // proves the order: close first, then run.
      bool open_when_called = true;
      QStringList calls;
      QObject::connect(&host.bridge(), &qm::ui::AppBridge::run_action, [&](const QString& action) {
        open_when_called = host.bridge().file_menu_open();
        calls << action;
      });
      if (way == click) {
        QTest::mouseClick(host.window(), Qt::LeftButton, {}, centre(row));
      } else if (way == accessible) {
        press_action(focus_item(row));
      } else {
        // Key events go to the item with active focus, so the row's inner item must take it before
        // the key is sent.
        focus_item(row)->forceActiveFocus();
        QTest::keyClick(host.window(), way == enter ? Qt::Key_Return : Qt::Key_Space);
      }
      // Comparing the whole list checks the id and the count together: a second call or a
      // different action makes the lists differ.
      EXPECT_EQ(calls, QStringList{QString::fromLatin1(id)});
      EXPECT_FALSE(open_when_called);
      EXPECT_FALSE(host.bridge().file_menu_open());
    }
  }
}

// While an export can be stopped, a last row under the exports stops it; the
// card grows by one row to hold it and shrinks back once the export is over.
TEST(FileMenu, AStopRowWhileAnExportCanBeStopped) {
  ComponentHost host("FileMenu", {{"appeared", true}}, window_size);
  host.activate();
  QQuickItem* layer = host.quick("card_layer");
  QQuickItem* card = host.quick("card");
  struct Case {
    bool offered;
    double height;
  };
  // The extra row adds 48 px. It starts at 498 in the card and is 46 px high, so it ends at 544
  // and leaves 6 px of padding in a card of 550. The third case proves that the card shrinks back.
  for (const Case c : {Case{false, 502}, Case{true, 550}, Case{false, 502}}) {
    SCOPED_TRACE(c.offered);
    host.bridge().set_export_stop_offered(c.offered);
    // Lets queued work run first, so that the height and the rows are read after the change has
    // settled.
    QCoreApplication::processEvents();
    EXPECT_EQ(layer->height(), c.height);
    EXPECT_EQ(card->height(), c.height);
    // Looked up again in each pass because the row exists only while stopping is offered; a
    // pointer kept from an earlier pass could dangle.
    QQuickItem* row = child_named(host.item(), "file_menu_row_stop-export");
    EXPECT_EQ(row != nullptr, c.offered);
    EXPECT_TRUE(child_named(host.item(), "file_menu_row_mp4"));
    if (!row) continue;
    EXPECT_EQ(scene_rect(row), QRectF(1024 + 6, 56 + 498, 396, 46));
    EXPECT_EQ(ComponentHost::get_from(row, "icon_name").toString(), QStringLiteral("circle-stop"));
    EXPECT_EQ(ComponentHost::get_from(row, "title").toString(), QString::fromUtf8("Dừng xuất"));
    // The same row is read again after the switch, so its texts must update in place. The language
    // is switched back below, before the next pass.
    qm::i18n::switch_language(true, qmlEngine(host.item()));
    EXPECT_EQ(ComponentHost::get_from(row, "title").toString(), QStringLiteral("Stop export"));
    EXPECT_EQ(ComponentHost::get_from(row, "description").toString(),
              QStringLiteral("Writes nothing — earlier files stay as they were"));
    qm::i18n::switch_language(false, qmlEngine(host.item()));
    host.bridge().set_file_menu_open(true);
    QSignalSpy actions(&host.bridge(), &qm::ui::AppBridge::run_action);
    QTest::mouseClick(host.window(), Qt::LeftButton, {}, centre(row));
    ASSERT_EQ(actions.count(), 1);
    EXPECT_EQ(actions.at(0).at(0).toString(), QStringLiteral("stop-export"));
    EXPECT_FALSE(host.bridge().file_menu_open());
  }
}

TEST(FileMenu, EscapeClosesWithoutActionArrowsMoveFocus) {
  ComponentHost host("FileMenu", {{"appeared", true}}, window_size);
  host.activate();
  host.bridge().set_file_menu_open(true);
  QSignalSpy actions(&host.bridge(), &qm::ui::AppBridge::run_action);
  QSignalSpy moves(&host.bridge(), &qm::ui::AppBridge::move_focus);
  QQuickItem* row = child_named(host.item(), "file_menu_row_usb");
  focus_item(row)->forceActiveFocus();
  // The menu does not choose the next item here: it reports each arrow as a step through
  // move_focus, 1 for Down and -1 for Up.
  QTest::keyClick(host.window(), Qt::Key_Down);
  QTest::keyClick(host.window(), Qt::Key_Up);
  ASSERT_EQ(moves.count(), 2);
  EXPECT_EQ(moves.at(0).at(0).toInt(), 1);
  EXPECT_EQ(moves.at(1).at(0).toInt(), -1);
  QTest::keyClick(host.window(), Qt::Key_Escape);
  EXPECT_FALSE(host.bridge().file_menu_open());
  EXPECT_EQ(actions.count(), 0);
}

TEST(FileMenu, CardKeepsItOpenOutsideClosesAndCardSettles) {
  // Starts hidden and is then shown, so that the entrance animation really runs. The other file
  // menu tests start with the card already shown.
  ComponentHost host("FileMenu", {{"appeared", false}}, window_size);
  host.item()->setProperty("appeared", true);
  QQuickItem* layer = host.quick("card_layer");
  // Position and opacity are animated, so they are polled until they arrive instead of being read
  // once.
  EXPECT_TRUE(QTest::qWaitFor([&] { return layer->y() == 56 && layer->opacity() == 1; }));
  EXPECT_EQ(scene_rect(layer), QRectF(1024, 56, 408, 502));
  // The mp4 row comes in last: its 230 ms pause and 200 ms fade end after about 430 ms, later than
  // the 220 ms slide of the card.
  EXPECT_TRUE(QTest::qWaitFor([&] { return child_named(host.item(), "file_menu_row_mp4")->opacity() == 1; }));

  host.bridge().set_file_menu_open(true);
  QSignalSpy actions(&host.bridge(), &qm::ui::AppBridge::run_action);
  // Between the PROJECT header and row 1, and in the padding under row 9.
  QTest::mouseClick(host.window(), Qt::LeftButton, {}, QPoint(1024 + 200, 56 + 31));
  // 499 lies in the bottom padding of the 502 px card. Such a click must be swallowed by the card
  // and not reach the area behind it, which closes the menu.
  QTest::mouseClick(host.window(), Qt::LeftButton, {}, QPoint(1024 + 200, 56 + 499));
  EXPECT_TRUE(host.bridge().file_menu_open());
  // Left of the card, which starts at x 1024, so this click counts as outside.
  QTest::mouseClick(host.window(), Qt::LeftButton, {}, QPoint(600, 400));
  EXPECT_FALSE(host.bridge().file_menu_open());
  EXPECT_EQ(actions.count(), 0);
}

TEST(FileMenu, FixedEnglishRowsAndLiveLanguage) {
  ComponentHost host("FileMenu", {{"appeared", true}}, window_size);
  QQmlEngine* engine = qmlEngine(host.item());
  // Sets the starting language explicitly, so the Vietnamese titles below do not depend on what
  // ran before.
  qm::i18n::switch_language(false, engine);
  auto title = [&](const char* id) {
    return ComponentHost::get_from(child_named(host.item(), QStringLiteral("file_menu_row_") + id), "title").toString();
  };
  EXPECT_EQ(title("open"), QString::fromUtf8("Mở dự án…"));
  // Read while Vietnamese is on: this title stays English although the rows and headers around it
  // are translated.
  EXPECT_EQ(title("add-pdf"), QStringLiteral("Add PDF…"));
  EXPECT_EQ(host.get("project_label.text").toString(), QString::fromUtf8("DỰ ÁN"));
  // The component is not rebuilt, so the new titles can only come from bindings that react to the
  // switch.
  qm::i18n::switch_language(true, engine);
  EXPECT_EQ(title("open"), QStringLiteral("Open project…"));
  EXPECT_EQ(title("mp4"), QStringLiteral("MP4 video for TV (H.264)…"));
  EXPECT_EQ(title("open-pdf"), QStringLiteral("Open PDF…"));
  EXPECT_EQ(title("remove-pdf"), QStringLiteral("Remove PDF"));
  EXPECT_EQ(host.get("export_label.text").toString(), QStringLiteral("EXPORT"));
  qm::i18n::switch_language(false, engine);
}

TEST(FileMenu, HighContrastLook) {
  ComponentHost host("FileMenu", {{"appeared", true}}, window_size);
  host.theme().set_mode(2);
  EXPECT_EQ(hex(host.get("card.color")), "#000000");
  EXPECT_EQ(host.get("card.border.width").toDouble(), 2);
  EXPECT_EQ(hex(host.get("card.border.color")), "#ffffff");
  // Eight digits put the alpha first: 00 makes the shadow invisible in this mode, and 99 in the
  // next one is 153 of 255, or 60 % black.
  EXPECT_EQ(hex(host.get("card_shadow.color")), "#00000000");
  // Leaving the mode must undo its look as well, so the shadow and the thin border are checked
  // again.
  host.theme().set_mode(1);
  EXPECT_EQ(hex(host.get("card_shadow.color")), "#99000000");
  EXPECT_EQ(host.get("card.border.width").toDouble(), 1);
}

TEST(FileMenu, EntranceTimings) {
  ComponentHost host("FileMenu", {{"appeared", true}}, window_size);
  auto check_ease_out = [](QObject* animation) {
    const QEasingCurve curve = animation->property("easing").value<QEasingCurve>();
    EXPECT_EQ(curve.type(), QEasingCurve::BezierSpline);
    // A cubic spline lists three points for each segment: two control points and the end. Three
    // points therefore mean a single segment, and the first control point lying on the start makes
    // it begin fast and slow down only at the end.
    const auto points = curve.toCubicSpline();
    ASSERT_EQ(points.size(), 3);
    EXPECT_EQ(points[0], QPointF(0, 0));
    EXPECT_EQ(points[1], QPointF(0.58, 1));
    EXPECT_EQ(points[2], QPointF(1, 1));
  };
  EXPECT_EQ(host.object("card_slide")->property("duration").toInt(), 220);
  check_ease_out(host.object("card_slide"));
  struct Delay {
    const char* id;
    int ms;
  };
  // Rows follow each other by 36 ms. The project rows run from 50 to 194, and the export rows
  // begin again at 122, level with the third project row, and end at 122 + 3 x 36 = 230.
  for (const Delay d : {Delay{"open", 50}, Delay{"save", 86}, Delay{"open-pdf", 122}, Delay{"add-pdf", 158},
                        Delay{"remove-pdf", 194}, Delay{"pdf", 122}, Delay{"img", 158}, Delay{"usb", 194},
                        Delay{"mp4", 230}}) {
    QQuickItem* row = child_named(host.item(), QStringLiteral("file_menu_row_") + d.id);
    auto* pause = ComponentHost::get_from(row, "entrance_pause").value<QObject*>();
    auto* fade = ComponentHost::get_from(row, "entrance_fade").value<QObject*>();
    EXPECT_EQ(pause->property("duration").toInt(), d.ms) << d.id;
    EXPECT_EQ(fade->property("duration").toInt(), 200) << d.id;
    check_ease_out(fade);
  }
}

TEST(AboutDialog, CardYFollowsEveryChangeThroughTheEaseOut) {
  ComponentHost host("AboutDialog", {{"appeared", true}}, window_size);
  QObject* slide = host.object("card_slide");
  EXPECT_EQ(slide->property("duration").toInt(), 220);
  QQuickItem* layer = host.quick("card_layer");
  // Waits for any first slide to finish; otherwise the running state seen after the resize could
  // belong to the entrance.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !slide->property("running").toBool(); }));
  host.window()->resize(1456, 600);
  EXPECT_TRUE(QTest::qWaitFor([&] { return slide->property("running").toBool(); }));
  // Read after the resize, so the target uses the height the card has now. A card of 440 px, for
  // example, would come to rest at (600 - 440) / 2 = 80.
  const double h = host.get("card_height").toDouble();
  EXPECT_TRUE(QTest::qWaitFor([&] { return layer->y() == (600 - h) / 2; }));
}

TEST(PopupPanel, HoleLetsClicksThroughStripsClose) {
  // Two counters tell the outcomes apart: below counts clicks that fall through to the mouse area
  // under the panel, closes counts the panel's own requests. The hole spans x 0 to 152 and y 100
  // to 250.
  auto host = ComponentHost::inline_markup(R"(
import QtQuick
import Quillmere.Bridge
import Quillmere.Menus
Item {
  width: 400; height: 300
  property int below: 0
  property int closes: 0
  property alias panel: panel
  MouseArea { anchors.fill: parent; onClicked: parent.below += 1 }
  PopupPanel {
    id: panel
    width: 400; height: 300
    window_width: 400; window_height: 300
    anchor_x: 0; anchor_y: 100; anchor_width: 152; anchor_height: 150
    onClose_request: parent.closes += 1
  }
})", {400, 300});
  QTest::mouseClick(host->window(), Qt::LeftButton, {}, QPoint(50, 150));
  EXPECT_EQ(host->get("below").toInt(), 1);
  EXPECT_EQ(host->get("closes").toInt(), 0);
  // One point each above, below and to the right of the hole. There is no strip on the left,
  // because the anchor starts at x 0.
  for (QPoint p : {QPoint(50, 50), QPoint(50, 280), QPoint(300, 150)})
    QTest::mouseClick(host->window(), Qt::LeftButton, {}, p);
  EXPECT_EQ(host->get("closes").toInt(), 3);
  EXPECT_EQ(host->get("below").toInt(), 1);
  // No hole once the width is 0.
  host->object("panel")->setProperty("anchor_width", 0);
  // The same point that fell through at first. With a width of 0 the left and right edges of the
  // hole meet, so the panel now covers the point and asks to close.
  QTest::mouseClick(host->window(), Qt::LeftButton, {}, QPoint(50, 150));
  EXPECT_EQ(host->get("closes").toInt(), 4);
  EXPECT_EQ(host->get("below").toInt(), 1);
}

TEST(HelpMenu, EntriesAndClosing) {
  ComponentHost host("HelpMenu", {{"appeared", true}}, window_size);
  host.bridge().set_ui_language(0);
  QSignalSpy links(&host.bridge(), &qm::ui::AppBridge::open_support_link);
  QQuickItem* rows[3];
  for (int i = 0; i < 3; ++i) rows[i] = child_named(host.item(), QStringLiteral("help_menu_row_%1").arg(i));
  EXPECT_EQ(ComponentHost::get_from(rows[2], "label.text").toString(), "About Quillmere");
  // The panel starts at 1192 and is 240 wide, so it ends at 1432, 24 px inside the window. Its
  // rows are 224 wide, which leaves 8 px on either side.
  EXPECT_EQ(scene_rect(host.quick("panel")), QRectF(1456 - 264, 56, 240, 160));
  EXPECT_EQ(scene_rect(rows[1]), QRectF(1456 - 264 + 8, 56 + 56, 224, 44));

  // The first two entries open links. The spy keeps counting across both passes, so pass i expects
  // i + 1 signals, the newest carrying the row's index as its argument.
  for (int i = 0; i < 2; ++i) {
    host.bridge().set_help_menu_open(true);
    QTest::mouseClick(host.window(), Qt::LeftButton, {}, centre(rows[i]));
    EXPECT_FALSE(host.bridge().help_menu_open());
    EXPECT_FALSE(host.bridge().about_open());
    ASSERT_EQ(links.count(), i + 1);
    EXPECT_EQ(links.at(i).at(0).toInt(), i);
  }
  host.bridge().set_help_menu_open(true);
  // The last entry opens the About dialog instead of a link, so the link count has to stay at 2.
  QTest::mouseClick(host.window(), Qt::LeftButton, {}, centre(rows[2]));
  EXPECT_FALSE(host.bridge().help_menu_open());
  EXPECT_TRUE(host.bridge().about_open());
  EXPECT_EQ(links.count(), 2);

  // The card's margins keep it open; the backdrop closes it.
  host.bridge().set_help_menu_open(true);
  // 4 px into the 8 px side margin and 4 px above the panel's lower edge, so on the card but on no
  // entry.
  QTest::mouseClick(host.window(), Qt::LeftButton, {}, QPoint(1456 - 264 + 4, 56 + 156));
  EXPECT_TRUE(host.bridge().help_menu_open());
  QTest::mouseClick(host.window(), Qt::LeftButton, {}, QPoint(300, 300));
  EXPECT_FALSE(host.bridge().help_menu_open());

  // Escape on a focused entry closes it and does nothing else.
  host.activate();
  host.bridge().set_help_menu_open(true);
  // The window was activated above because Escape is a key event and needs a focused item; the
  // mouse clicks before it did not.
  focus_item(rows[0])->forceActiveFocus();
  QTest::keyClick(host.window(), Qt::Key_Escape);
  EXPECT_FALSE(host.bridge().help_menu_open());
  EXPECT_EQ(links.count(), 2);
}

TEST(AboutDialog, ClosesByScrimAndCloseNotByCard) {
  ComponentHost host("AboutDialog", {{"appeared", true}}, window_size);
  host.bridge().set_ui_language(1);
  QQuickItem* layer = host.quick("card_layer");
  EXPECT_TRUE(QTest::qWaitFor([&] { return layer->opacity() == 1; }));
  // The height is read from the card and the expected y is derived from it. The x is fixed: a 480
  // px card centred in 1456 px starts at (1456 - 480) / 2 = 488.
  const double h = host.get("card_height").toDouble();
  EXPECT_GE(h, 433);
  EXPECT_TRUE(QTest::qWaitFor([&] { return scene_rect(layer) == QRectF(488, (859 - h) / 2, 480, h); }));

  host.bridge().set_about_open(true);
  // Halfway across the window and 100 px below the card's top edge, which is inside the card
  // because its height was checked to be at least 433.
  QTest::mouseClick(host.window(), Qt::LeftButton, {}, QPoint(728, int((859 - h) / 2 + 100)));
  EXPECT_TRUE(host.bridge().about_open());
  QTest::mouseClick(host.window(), Qt::LeftButton, {}, QPoint(40, 40));
  EXPECT_FALSE(host.bridge().about_open());

  host.bridge().set_about_open(true);
  QTest::mouseClick(host.window(), Qt::LeftButton, {}, centre(host.quick("close_face")));
  EXPECT_FALSE(host.bridge().about_open());

  host.activate();
  host.bridge().set_about_open(true);
  // The close button is reached directly and not through a row, so focus_item does not fit; its
  // first child is the item that takes the focus.
  qobject_cast<QQuickItem*>(host.object("close_button"))->childItems().at(0)->forceActiveFocus();
  QTest::keyClick(host.window(), Qt::Key_Escape);
  EXPECT_FALSE(host.bridge().about_open());
}

TEST(AboutDialog, RowsFollowLanguageAndVersionWebsiteMuted) {
  ComponentHost host("AboutDialog", {{"appeared", true}}, window_size);
  host.bridge().set_ui_language(1);
  host.bridge().set_app_version(QStringLiteral("9.9.9"));
  QQuickItem* version = child_named(host.item(), "about_row_0");
  QQuickItem* website = child_named(host.item(), "about_row_2");
  QQuickItem* licences = child_named(host.item(), "about_row_5");
  // The search returns null for a missing row, so this has to stop the test before the rows are
  // read.
  ASSERT_TRUE(version && website && licences);
  EXPECT_EQ(ComponentHost::get_from(version, "value_text.text").toString(), "9.9.9");
  EXPECT_EQ(ComponentHost::get_from(version, "value_text.font").value<QFont>().family(), "Noto Sans Mono");
  // The row shows only the host, as host_of returns it, not the whole address.
  EXPECT_EQ(ComponentHost::get_from(website, "value_text.text").toString(), "quillmere.app");
  EXPECT_EQ(hex(ComponentHost::get_from(website, "value_text.color")), "#475467");
  EXPECT_EQ(hex(ComponentHost::get_from(version, "value_text.color")), "#1b2433");
  // The licence list takes two lines and its cell keeps 40 px.
  EXPECT_EQ(ComponentHost::get_from(licences, "value_text.lineCount").toInt(), 2);
  EXPECT_EQ(licences->height(), 40);
  host.bridge().set_ui_language(0);
  EXPECT_EQ(ComponentHost::get_from(website, "label").toString(), QString::fromUtf8("TRANG CHỦ"));
  // The label that marks the muted row changes with the language, so the colour is checked again
  // after the switch.
  EXPECT_EQ(hex(ComponentHost::get_from(website, "value_text.color")), "#475467");
  // An empty version leaves the value empty; no placeholder takes its place.
  host.bridge().set_app_version(QString());
  EXPECT_EQ(ComponentHost::get_from(version, "value_text.text").toString(), QString());
}

TEST(AboutDialog, HighContrastLook) {
  ComponentHost host("AboutDialog", {{"appeared", true}}, window_size);
  host.theme().set_mode(2);
  // Alpha cc is 204 of 255, so the backdrop is 80 % black. The shadow and the logo tile below have
  // alpha 00 and vanish.
  EXPECT_EQ(hex(host.item()->property("color")), "#cc000000");
  EXPECT_EQ(hex(host.get("card_shadow.color")), "#00000000");
  EXPECT_EQ(hex(host.get("logo_tile.color")), "#00000000");
  EXPECT_EQ(hex(host.get("close_face.color")), "#000000");
  EXPECT_EQ(host.get("close_face.border.width").toDouble(), 2);
  EXPECT_EQ(hex(host.get("close_label.color")), "#1aebff");
  // Going back to another mode must remove the border and restore the filled button.
  host.theme().set_mode(0);
  EXPECT_EQ(hex(host.get("close_face.color")), "#1f5faf");
  EXPECT_EQ(host.get("close_face.border.width").toDouble(), 0);
}

TEST(ThemePicker, CheckMarksStatesAndChoosing) {
  ComponentHost host("ThemePicker", {{"appeared", true}}, window_size);
  QQuickItem* rows[3];
  for (int i = 0; i < 3; ++i) rows[i] = child_named(host.item(), QStringLiteral("theme_picker_row_%1").arg(i));
  // Counts the rows whose check mark object exists. A row that is not chosen gives null, so the
  // mark is absent there and not merely hidden.
  auto marks = [&] {
    int n = 0;
    for (QQuickItem* r : rows) n += ComponentHost::get_from(r, "check_mark").value<QObject*>() ? 1 : 0;
    return n;
  };
  for (int mode : {0, 1, 2}) {
    host.theme().set_mode(mode);
    EXPECT_EQ(marks(), 1);
    EXPECT_TRUE(ComponentHost::get_from(rows[mode], "check_mark").value<QObject*>());
  }
  // No row stands for mode 3, so none may be marked; falling back to some row would show a choice
  // that was not made.
  host.theme().set_mode(3);
  EXPECT_EQ(marks(), 0);

  // No top bar here: the card sits at its limit, 296 wide, 24 px from the right.
  EXPECT_EQ(host.get("card_x").toDouble(), 1456 - 320);
  EXPECT_EQ(host.get("card_width").toDouble(), 296);

  host.theme().set_mode(1);
  EXPECT_EQ(hex(ComponentHost::get_from(rows[1], "tile.color")), "#161a23");
  EXPECT_EQ(hex(ComponentHost::get_from(rows[0], "tile.color")), "#14ffffff");
  host.theme().set_mode(2);
  // In this mode the chosen row is also outlined, and the others keep a border of 0.
  EXPECT_EQ(ComponentHost::get_from(rows[2], "face.border.width").toDouble(), 2);
  EXPECT_EQ(hex(ComponentHost::get_from(rows[2], "face.border.color")), "#1aebff");
  EXPECT_EQ(ComponentHost::get_from(rows[0], "face.border.width").toDouble(), 0);

  QList<int> stored;
  QObject::connect(&host.bridge(), &qm::ui::AppBridge::set_theme, [&](int m) { stored << m; });
  host.bridge().set_theme_picker_open(true);
  QTest::mouseClick(host.window(), Qt::LeftButton, {}, centre(rows[1]));
  // The mode was 2 before the click, so 1 shows that the click itself changed the theme. The
  // signal carries the same value for storing.
  EXPECT_EQ(host.theme().mode(), 1);
  EXPECT_EQ(stored, QList<int>{1});
  EXPECT_FALSE(host.bridge().theme_picker_open());
  // The mode in use still stores and closes.
  host.bridge().set_theme_picker_open(true);
  QTest::mouseClick(host.window(), Qt::LeftButton, {}, centre(rows[1]));
  EXPECT_EQ(stored, (QList<int>{1, 1}));
  EXPECT_FALSE(host.bridge().theme_picker_open());
  // Escape closes without choosing.
  host.activate();
  host.bridge().set_theme_picker_open(true);
  focus_item(rows[0])->forceActiveFocus();
  QTest::keyClick(host.window(), Qt::Key_Escape);
  EXPECT_FALSE(host.bridge().theme_picker_open());
  EXPECT_EQ(host.theme().mode(), 1);
  // Still the two entries from the clicks: Escape neither changed the mode nor stored one.
  EXPECT_EQ(stored.size(), 2);
  host.theme().set_mode(0);
}

} // namespace
