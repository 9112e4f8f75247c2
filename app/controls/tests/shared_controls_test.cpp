// The focus and activation base of controls, the shared labels and the
// palette swatch, loaded offscreen.
#include "qm/ui_testing/component_host.hpp"

#include <QFont>
#include <QSignalSpy>

using qm::ui::test::ComponentHost;
using qm::ui::test::hex;

namespace {

// A ButtonBase inside a focus scope that counts the keys that travel on.
const QByteArray button_markup = R"(
import QtQuick
import Quillmere.Bridge
import Quillmere.Controls
FocusScope {
    id: outer
    width: 200; height: 100
    property int passed: 0
    property int clicks: 0
    property int escapes: 0
    property alias base: base
    // Modifier keys pressed on their own (Shift, Ctrl) are not counted.
    Keys.onPressed: (event) => {
        if (event.key !== Qt.Key_Shift && event.key !== Qt.Key_Control)
            outer.passed++
        event.accepted = true
    }
    ButtonBase {
        id: base
        width: 120; height: 40
        radius: 14
        focus: true
        onClicked: outer.clicks++
        onEscape_pressed: outer.escapes++
    }
}
)";

// One key press under the two switches of the control, with the counts expected afterwards.
// `passed` is 1 when the control leaves the key to the scope around it; `move_focus` is the
// argument expected from the bridge's signal.
struct KeyCase {
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
  bool escape_enabled;
  bool arrows;
  int clicks;
  int escapes;
  int passed;
  int move_focus;  // 0: none
};

// In every row the key has exactly one outcome: a click, an escape, a focus move, or being passed
// on to the outer scope.
TEST(ButtonBase, KeyRules) {
  const std::vector<KeyCase> cases = {
      {Qt::Key_Return, Qt::NoModifier, false, false, 1, 0, 0, 0},
      {Qt::Key_Return, Qt::ShiftModifier, false, false, 1, 0, 0, 0},
      {Qt::Key_Enter, Qt::NoModifier, false, false, 1, 0, 0, 0},
      {Qt::Key_Space, Qt::NoModifier, false, false, 1, 0, 0, 0},
      {Qt::Key_Space, Qt::ControlModifier, false, false, 1, 0, 0, 0},
      {Qt::Key_Escape, Qt::NoModifier, false, false, 0, 0, 1, 0},
      {Qt::Key_Escape, Qt::NoModifier, true, false, 0, 1, 0, 0},
      {Qt::Key_Down, Qt::NoModifier, false, false, 0, 0, 1, 0},
      {Qt::Key_Up, Qt::NoModifier, false, false, 0, 0, 1, 0},
      {Qt::Key_Down, Qt::NoModifier, false, true, 0, 0, 0, 1},
      {Qt::Key_Up, Qt::NoModifier, false, true, 0, 0, 0, -1},
      {Qt::Key_A, Qt::NoModifier, true, true, 0, 0, 1, 0},
  };
  for (const auto& c : cases) {
    // A new host for each row starts the counters at zero and keeps the switches of one row out of
    // the next.
    auto host = ComponentHost::inline_markup(button_markup);
    QObject* base = host->object("base");
    base->setProperty("escape_enabled", c.escape_enabled);
    base->setProperty("arrow_navigation", c.arrows);
    QSignalSpy moves(&host->bridge(), &qm::ui::AppBridge::move_focus);
    // Key events go to the item with active focus, so without this step the press would not test
    // the control at all; the assertion below stops the test if focus was not taken.
    qobject_cast<QQuickItem*>(base)->forceActiveFocus();
    ASSERT_TRUE(base->property("has_focus").toBool());
    QTest::keyClick(host->window(), c.key, c.modifiers);
    SCOPED_TRACE(c.key);
    EXPECT_EQ(host->get("clicks").toInt(), c.clicks);
    EXPECT_EQ(host->get("escapes").toInt(), c.escapes);
    EXPECT_EQ(host->get("passed").toInt(), c.passed);
    // Down without arrow navigation is passed on and emits nothing; with it the key is consumed
    // and one signal carries 1, or -1 for Up.
    if (c.move_focus == 0) {
      EXPECT_EQ(moves.count(), 0);
    } else {
      // Fatal, because reading the first emission below needs one to exist.
      ASSERT_EQ(moves.count(), 1);
      EXPECT_EQ(moves.at(0).at(0).toInt(), c.move_focus);
    }
  }
}

// Follows one ring from its creation on focus, through a radius change and the three themes, to
// its removal when focus goes.
TEST(ButtonBase, RingFollowsFocusAndTheme) {
  auto host = ComponentHost::inline_markup(button_markup);
  auto* base = qobject_cast<QQuickItem*>(host->object("base"));
  // The ring colour's border, and the white ring inside it: the control's
  // child after its key item, drawn where the control's own children are.
  auto border = [&]() -> QQuickItem* {
    // Searched again on each call, since the ring exists only while the control has focus and a
    // stored pointer would not outlive it. The match is by class name, which also accepts types
    // derived from Rectangle.
    for (QQuickItem* child : base->childItems())
      if (child->inherits("QQuickRectangle")) return child;
    return nullptr;
  };
  // Null both without a border and with a border that has no child, so callers can test for
  // either.
  auto inner = [&] {
    QQuickItem* outer = border();
    return outer && !outer->childItems().isEmpty() ? outer->childItems().first() : nullptr;
  };
  // Nothing is drawn, nor made, without focus: the key item alone, empty.
  ASSERT_EQ(base->childItems().size(), 1);
  EXPECT_TRUE(base->childItems().first()->childItems().isEmpty());
  EXPECT_FALSE(border());

  base->forceActiveFocus();
  ASSERT_NE(border(), nullptr);
  EXPECT_EQ(base->childItems().size(), 2);
  // Last among the children means drawn above the earlier ones of equal z.
  EXPECT_EQ(base->childItems().last(), border());
  EXPECT_EQ(border()->x(), 0);
  EXPECT_EQ(border()->y(), 0);
  EXPECT_EQ(border()->width(), 120);
  EXPECT_EQ(border()->height(), 40);
  EXPECT_EQ(border()->property("radius").toDouble(), 14);
  EXPECT_EQ(ComponentHost::get_from(border(), "border.width").toDouble(), 2);
  EXPECT_EQ(hex(ComponentHost::get_from(border(), "border.color")), "#1f5faf");
  // Fully transparent, so the border item leaves the face of the control visible.
  EXPECT_EQ(hex(border()->property("color")), "#00000000");
  QQuickItem* ring = inner();
  ASSERT_NE(ring, nullptr);
  EXPECT_TRUE(ring->isVisible());
  // The white ring sits just inside the 2 px border: 120 - 2 x 2 = 116 wide, 40 - 2 x 2 = 36 high,
  // and its radius is 14 - 2 = 12.
  EXPECT_EQ(ring->x(), 2);
  EXPECT_EQ(ring->y(), 2);
  EXPECT_EQ(ring->width(), 116);
  EXPECT_EQ(ring->height(), 36);
  EXPECT_EQ(ring->property("radius").toDouble(), 12);
  EXPECT_EQ(ComponentHost::get_from(ring, "border.width").toDouble(), 2);
  EXPECT_EQ(hex(ComponentHost::get_from(ring, "border.color")), "#ffffff");

  // Subtracting the border from a radius of 1 would give -1; the inner radius must stop at 0.
  base->setProperty("radius", 1);
  EXPECT_EQ(border()->property("radius").toDouble(), 1);
  EXPECT_EQ(inner()->property("radius").toDouble(), 0);

  // The white ring belongs to the light theme alone. The modes are switched while the ring is
  // shown, so its colours and visibility must follow without focus being taken again.
  host->theme().set_mode(1);
  EXPECT_FALSE(inner()->isVisible());
  EXPECT_EQ(hex(ComponentHost::get_from(border(), "border.color")), "#6fa0e6");
  host->theme().set_mode(2);
  EXPECT_FALSE(inner()->isVisible());
  EXPECT_EQ(hex(ComponentHost::get_from(border(), "border.color")), "#f38518");
  host->theme().set_mode(0);
  EXPECT_TRUE(inner()->isVisible());

  // Losing focus removes the border item itself instead of just hiding it, as the search by class
  // would still find a hidden one.
  base->setFocus(false);
  EXPECT_FALSE(base->property("has_focus").toBool());
  EXPECT_FALSE(border());
}

// Two controls side by side; the keys travel between them.
const QByteArray two_buttons_markup = R"(
import QtQuick
import Quillmere.Controls
Item {
    width: 300; height: 100
    property alias first: first
    property alias second: second
    ButtonBase { id: first; width: 120; height: 40 }
    ButtonBase { id: second; x: 150; width: 100; height: 30; radius: 6 }
}
)";

TEST(ButtonBase, OneRingAtATimeOnTheControlWithTheKeys) {
  auto host = ComponentHost::inline_markup(two_buttons_markup);
  auto* first = qobject_cast<QQuickItem*>(host->object("first"));
  auto* second = qobject_cast<QQuickItem*>(host->object("second"));
  // Counts the rectangles directly under a control; the focus ring is the one such child expected
  // here.
  auto rings = [](QQuickItem* base) {
    int n = 0;
    for (QQuickItem* child : base->childItems()) n += child->inherits("QQuickRectangle") ? 1 : 0;
    return n;
  };
  // Where focus goes in one step, and how many rings each control must have afterwards.
  struct Step {
    QQuickItem* focused;  // nullptr: the keys leave both
    int first_rings;
    int second_rings;
  };
  // Focusing the first control twice in a row checks that a repeated request adds no second ring.
  // The empty step checks that focus can leave both and come back.
  const Step steps[] = {{first, 1, 0}, {second, 0, 1}, {first, 1, 0},
                        {first, 1, 0}, {nullptr, 0, 0}, {second, 0, 1}};
  for (const Step& s : steps) {
    if (s.focused) {
      s.focused->forceActiveFocus();
    } else {
      // Either control may hold focus at this point, so both are cleared.
      first->setFocus(false);
      second->setFocus(false);
    }
    EXPECT_EQ(rings(first), s.first_rings);
    EXPECT_EQ(rings(second), s.second_rings);
    // The 1 is the key item each control keeps; any other surplus child would be a ring left
    // behind by an earlier step.
    EXPECT_EQ(first->childItems().size(), 1 + s.first_rings);
    EXPECT_EQ(second->childItems().size(), 1 + s.second_rings);
  }
  // The last step left focus on the second control, so its ring exists and must have that
  // control's size and radius, not those of the first.
  auto* ring = qobject_cast<QQuickItem*>(second->property("focus_ring").value<QObject*>());
  ASSERT_NE(ring, nullptr);
  EXPECT_EQ(ring->width(), 100);
  EXPECT_EQ(ring->height(), 30);
  EXPECT_EQ(ring->property("radius").toDouble(), 6);
  // The ring is already made here, so its width has to follow the control and not just be copied
  // at creation.
  second->setWidth(80);
  EXPECT_EQ(ring->width(), 80);
}

// Walks through the conditions of `focus_rule` in turn: a pending focus request blocks a plain
// control, `escape_enabled` lifts that block, and a disabled control is refused regardless.
TEST(ButtonBase, FocusRuleWhileAPopUpAsksForFocus) {
  auto host = ComponentHost::inline_markup(button_markup);
  auto* base = qobject_cast<QQuickItem*>(host->object("base"));
  host->bridge().set_focus_request(true);
  EXPECT_FALSE(base->property("focus_rule").toBool());
  // Even forced focus must not count while the rule is false, and the Return key below must
  // therefore cause no click.
  base->forceActiveFocus();
  EXPECT_FALSE(base->property("has_focus").toBool());
  QTest::keyClick(host->window(), Qt::Key_Return);
  EXPECT_EQ(host->get("clicks").toInt(), 0);

  // The request is still on, so this property alone turns the rule true.
  base->setProperty("escape_enabled", true);
  EXPECT_TRUE(base->property("focus_rule").toBool());
  base->forceActiveFocus();
  EXPECT_TRUE(base->property("has_focus").toBool());

  // The request is withdrawn first and `escape_enabled` stays true, which leaves `enabled` as the
  // only reason for the rule to fail. The focus gained above must be lost with it.
  host->bridge().set_focus_request(false);
  base->setProperty("enabled", false);
  EXPECT_FALSE(base->property("focus_rule").toBool());
  EXPECT_FALSE(base->property("has_focus").toBool());
}

TEST(ButtonBase, TabReachesAControlAndAClickLeavesFocusAlone) {
  ComponentHost host("TopBarLinkButton");
  QSignalSpy links(&host.bridge(), &qm::ui::AppBridge::open_support_link);
  // The click must activate the control without giving it focus; the Tab below then has to bring
  // focus there by itself.
  QTest::mouseClick(host.window(), Qt::LeftButton, {}, QPoint(20, 20));
  ASSERT_EQ(links.count(), 1);
  EXPECT_EQ(links.at(0).at(0).toInt(), 0);
  EXPECT_FALSE(host.get("button.has_focus").toBool());

  QTest::keyClick(host.window(), Qt::Key_Tab);
  EXPECT_TRUE(host.get("button.has_focus").toBool());
  QTest::keyClick(host.window(), Qt::Key_Space);
  // The spy keeps counting from the start: one emission from the mouse, one from Space.
  EXPECT_EQ(links.count(), 2);
}

TEST(CapsLabel, UpperCaseSpacingWeightAndElide) {
  struct Case {
    QString text;
    QString shown;
    double spacing;
  };
  const std::vector<Case> cases = {
      {"Trang", "TRANG", 0.3},
      {"Trang PDF", "TRANG PDF", 0.0},
      {QStringLiteral("tr\u1ea1ng"), QStringLiteral("TR\u1ea0NG"), 0.3},
  };
  // Each text gets its own host, so spacing is checked as first set, not after a change.
  for (const auto& c : cases) {
    ComponentHost host("CapsLabel", {{"text", c.text}});
    EXPECT_EQ(host.get("shown_text").toString(), c.shown);
    // The font keeps spacing in steps of 1/64 px: 0.3 x 64 = 19.2 is stored as 19, which reads
    // back as about 0.297.
    EXPECT_NEAR(host.get("label.font").value<QFont>().letterSpacing(), c.spacing, 1.0 / 64);  // fixed point
  }
  ComponentHost host("CapsLabel", {{"text", "Intro"}});
  EXPECT_EQ(host.get("label.font").value<QFont>().weight(), 500);
  EXPECT_EQ(host.get("label.font").value<QFont>().pixelSize(), 12);
  // Changed on the live label, so the weight must follow the property.
  host.item()->setProperty("emphasised", true);
  EXPECT_EQ(host.get("label.font").value<QFont>().weight(), 600);
  EXPECT_EQ(host.get("label.font").value<QFont>().family(), "Be Vietnam Pro");
  host.item()->setProperty("text", "A caption much wider than its box");
  // Much narrower than the text, to force the elision checked below.
  host.item()->setWidth(40);
  host.item()->setHeight(16);
  // Text may be laid out later than the property change, so the label is given time before
  // `truncated` is read.
  host.settle();
  EXPECT_TRUE(host.get("label.truncated").toBool());
  // Plain text shows a caption containing markup characters literally instead of interpreting
  // them.
  EXPECT_EQ(host.get("label.textFormat").toInt(), Qt::PlainText);
}

TEST(ShortcutChip, WidthAndColours) {
  // The short text plus its padding fits within 48, so the minimum decides the width.
  ComponentHost del("ShortcutChip", {{"text", "Del"}, {"min_width", 48}});
  EXPECT_EQ(del.item()->width(), 48);
  ComponentHost chip("ShortcutChip", {{"text", "Ctrl+Shift+D"}});
  QObject* label = chip.item()->findChild<QObject*>("shortcut_chip_label");
  const double natural = label->property("implicitWidth").toDouble();
  // Makes sure the label was really measured; with a width of zero the next check would say little
  // about the text.
  EXPECT_GT(natural, 40);
  EXPECT_DOUBLE_EQ(chip.item()->width(), natural + 14);
  EXPECT_EQ(chip.item()->height(), 20);

  // The fill reaches under the edge, which is drawn above it.
  QQuickItem* box = chip.item()->findChild<QQuickItem*>("shortcut_chip_box");
  // One row per theme mode, with the colours of the fill, the edge and the label in that order.
  const char* modes[3][3] = {{"#ffffff", "#c5ccd8", "#475467"},
                             {"#161a23", "#3a4456", "#c3cad4"},
                             {"#000000", "#6fc3df", "#ffffff"}};
  for (int mode = 0; mode < 3; ++mode) {
    chip.theme().set_mode(mode);
    EXPECT_EQ(hex(box->property("color")), modes[mode][0]);
    EXPECT_EQ(hex(box->property("edge_color")), modes[mode][1]);
    EXPECT_EQ(hex(label->property("color")), modes[mode][2]);
  }
  // On a dark ground the fill is a faint white, 0f or 15 of 255 in the leading alpha byte, and
  // stays the same in modes 1 and 2. The edge turns from translucent to opaque white in high
  // contrast.
  chip.item()->setProperty("on_dark", true);
  chip.theme().set_mode(1);
  EXPECT_EQ(hex(box->property("color")), "#0fffffff");
  EXPECT_EQ(hex(box->property("edge_color")), "#1fffffff");
  EXPECT_EQ(hex(label->property("color")), "#a3adbf");
  chip.theme().set_mode(2);
  EXPECT_EQ(hex(box->property("color")), "#0fffffff");
  EXPECT_EQ(hex(box->property("edge_color")), "#ffffff");
  EXPECT_EQ(hex(label->property("color")), "#d5dce8");
}

// Boxes with a translucent edge are filled under it: the edge's pixels are the
// box's inside with the edge colour over it, not the window behind with the
// edge colour over it (Qt's Rectangle ends its fill inside the border).
TEST(TranslucentEdges, TheFillReachesUnderTheEdge) {
  // One box to photograph: which component, in which theme, over which window colour, and how far
  // each channel may be off.
  struct Row {
    const char* component;
    QVariantMap properties;
    const char* box;  // object name of the box, empty for the component itself
    int mode;
    QColor window;
    int tolerance;  // round boxes: their top pixel is partly edge, partly outside
  };
  const std::vector<Row> rows = {
      // Filled only inside the edge, the edge would be 31 here, not 44.
      {"ShortcutChip", {{"text", "Esc"}, {"on_dark", true}}, "shortcut_chip_box", 1, QColor("#000000"), 4},
      // ... 91, not 185; 255, not 90; 102, not 255; 214, not 26.
      {"PdfPageCardPreviewBadge", {}, "preview_badge_disc", 0, QColor("#000000"), 16},
      {"PdfPageCardPreviewBadge", {}, "preview_badge_disc", 1, QColor("#ffffff"), 16},
      {"StylePaletteSwatch", {{"swatch_color", QColor("#ffffff")}}, "", 1, QColor("#000000"), 16},
      {"StylePaletteSwatch", {{"swatch_color", QColor("#1f5faf")}}, "", 0, QColor("#ffffff"), 16},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.component) + " mode " + std::to_string(row.mode));
    ComponentHost host(row.component, row.properties, {200, 100});
    host.theme().set_mode(row.mode);
    // Black or white behind the box makes a fill that stops short of the edge show up as a clear
    // difference in the edge pixel.
    host.window()->setColor(row.window);
    host.item()->setPosition(QPointF(40, 40));
    // Entrance fades end first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.item()->opacity() == 1; }, 5000));
    // An empty object name selects the component itself.
    QQuickItem* box = *row.box ? host.item()->findChild<QQuickItem*>(row.box) : host.item();
    ASSERT_NE(box, nullptr);
    const QColor edge_colour = box->property("edge_color").value<QColor>();
    // An opaque edge would hide whatever lies under it, and the comparison below would prove
    // nothing.
    ASSERT_LT(edge_colour.alphaF(), 1);
    // The middle of the top edge, and just below the edge.
    const QPoint top = box->mapToScene(QPointF(std::floor(box->width() / 2), 0)).toPoint();
    // Scene positions are used directly as pixel positions in this image, which needs a device
    // pixel ratio of 1.
    const QImage shot = host.window()->grabWindow().convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(shot.isNull());
    // Three pixels down is past the edge and shows the fill alone, already blended with the
    // window.
    const QColor inside = shot.pixelColor(top + QPoint(0, 3));
    const QColor edge = shot.pixelColor(top);
    // Expected edge pixel: the inside colour with the edge blended over it. For the chip the
    // inside is 15 and the edge white at 31/255, so 15 x (1 - 31/255) + 31 is about 44; a fill
    // ending at the edge would give 31, outside the tolerance of 4.
    const double a = edge_colour.alphaF();
    EXPECT_NEAR(edge.red(), inside.red() * (1 - a) + edge_colour.red() * a, row.tolerance);
    EXPECT_NEAR(edge.green(), inside.green() * (1 - a) + edge_colour.green() * a, row.tolerance);
    EXPECT_NEAR(edge.blue(), inside.blue() * (1 - a) + edge_colour.blue() * a, row.tolerance);
  }
}

TEST(MonoLabel, Style) {
  ComponentHost host("MonoLabel", {{"text", "TRANG"}});
  const QFont font = host.get("font").value<QFont>();
  EXPECT_EQ(font.family(), "Noto Sans Mono");
  EXPECT_EQ(font.pixelSize(), 12);
  EXPECT_EQ(font.weight(), 600);
  // 0.8 x 64 = 51.2 is stored as 51, about 0.797, hence the tolerance of one step.
  EXPECT_NEAR(font.letterSpacing(), 0.8, 1.0 / 64);
  // The fourth entry repeats the light colour, for a mode that is not known.
  const char* colours[] = {"#5b6573", "#a8b4c6", "#d6d6dd", "#5b6573"};
  for (int mode = 0; mode < 4; ++mode) {
    // The last round sets mode 5 instead of 3 and expects the light look.
    host.theme().set_mode(mode == 3 ? 5 : mode);
    EXPECT_EQ(hex(host.get("color")), colours[mode]);
  }
}

TEST(PaletteSwatch, CurrentColourAndActivation) {
  // The swatch is current from the start, so its colour equals the bridge's initial stroke colour.
  ComponentHost host("PaletteSwatch", {{"swatch_color", QColor("#e5484d")}});
  EXPECT_TRUE(host.get("is_current").toBool());
  host.bridge().set_stroke_color(QColor(0xe5, 0x48, 0x4d, 0xfe));
  EXPECT_FALSE(host.get("is_current").toBool());  // differs only in alpha

  host.item()->setProperty("swatch_color", QColor("#1f5faf"));
  // An open menu and popup give the click something to close.
  host.bridge().set_file_menu_open(true);
  host.bridge().set_open_settings_popup(2);
  // A mouse click closes both, takes the swatch colour as the stroke colour and opens the style
  // panel, all without moving focus to the button.
  QTest::mouseClick(host.window(), Qt::LeftButton, {}, QPoint(12, 12));
  EXPECT_FALSE(host.bridge().file_menu_open());
  EXPECT_EQ(host.bridge().open_settings_popup(), 0);
  EXPECT_EQ(host.bridge().stroke_color(), QColor("#1f5faf"));
  EXPECT_TRUE(host.bridge().style_panel_open());
  EXPECT_TRUE(host.get("is_current").toBool());
  EXPECT_FALSE(host.get("button.has_focus").toBool());

  // A new colour and a closed panel make the effects of the key press visible, as the click above
  // has already set both.
  host.item()->setProperty("swatch_color", QColor("#00ff00"));
  host.bridge().set_file_menu_open(true);
  host.bridge().set_style_panel_open(false);
  qobject_cast<QQuickItem*>(host.object("button"))->forceActiveFocus();
  QTest::keyClick(host.window(), Qt::Key_Return);
  // Unlike the mouse click, activation by key leaves the file menu open, while colour and panel
  // change in the same way.
  EXPECT_TRUE(host.bridge().file_menu_open());
  EXPECT_EQ(host.bridge().stroke_color(), QColor("#00ff00"));
  EXPECT_TRUE(host.bridge().style_panel_open());
}

}  // namespace
