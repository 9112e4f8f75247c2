// The tool rail: sizes by height and mark count, the tool buttons' select
// rules and looks, the stroke pill, the quick colours and the marks header.
#include "qm/ui_testing/component_host.hpp"

#include "qm/i18n/qt_translator.hpp"
#include "qm/ui/row_model.hpp"

#include <QFile>
#include <QFont>
#include <QQuickItem>
#include <cmath>
#include <limits>

using qm::ui::test::ComponentHost;
using qm::ui::test::find;
using qm::ui::test::polish;
using qm::ui::test::hex;

namespace {

// Listed in the rail's own order, two to a row. LabelsInEnglish pairs its texts with these ids by
// index, so both lists must change together.
const char* const tool_ids[] = {"select", "pen", "hi",   "line", "arrow", "rect",
                                "ellipse", "cloud", "text", "note", "laser", "eraser"};

// Holds one tool column in a host window, without the rest of the main window, and turns names and
// dotted paths into the items and values the tests compare.
class Rail {
public:
  // The default height of 651 is what the rail gets in a window 859 high: 859 - 144 - 64. The host
  // is 1000 high, enough for the tallest rail tested.
  explicit Rail(double height = 651) : host_("ToolColumn", {{"width", 152}, {"height", height}}, {300, 1000}) {
    polish(host_.item());
  }

  ComponentHost& host() { return host_; }
  qm::ui::AppBridge& bridge() { return host_.bridge(); }
  // A missing item is reported but the null is still returned, so the dereference that follows in
  // a test would fail hard.
  QQuickItem* item(const QString& name) {
    QQuickItem* hit = find(host_.item(), name);
    EXPECT_NE(hit, nullptr) << name.toStdString();
    return hit;
  }
  QQuickItem* button(const char* id) { return item(QStringLiteral("tool_") + QLatin1String(id)); }
  // Follows a dotted path from the given object, so "icon.y" reads y of the object in its icon
  // property.
  QVariant get(QObject* object, const char* path) { return ComponentHost::get_from(object, QLatin1String(path)); }
  QVariant rail(const char* name) { return host_.item()->property(name); }
  // Polishing comes last, after the new height has settled, so that the positions read afterwards
  // belong to the new layout.
  void set_height(double h) {
    host_.item()->setHeight(h);
    host_.settle();
    polish(host_.item());
  }
  // Replaces the whole list with n marks numbered from 0; n = 0 empties it.
  void set_marks(int n, const QString& kind = QStringLiteral("rect")) {
    QList<QVariantMap> rows;
    for (int i = 0; i < n; ++i) rows.append({{"kind", kind}, {"id", i}});
    bridge().mark_rows_a()->set_rows(rows);
    polish(host_.item());
  }
  void click(QQuickItem* target, QPointF at = {-1, -1}) {
    // Only a negative x asks for the centre. A negative y is taken as given, which lets a test
    // click just above an item.
    if (at.x() < 0) at = {target->width() / 2, target->height() / 2};
    QTest::mouseClick(host_.window(), Qt::LeftButton, {}, ComponentHost::at(target, at));
  }
  void hover(QQuickItem* target) { host_.hover(target); }
  // The window is activated first because focus and keys need it. The focus stays on the button,
  // so a test may send further keys to it.
  void key_activate(QQuickItem* control) {
    host_.activate();
    qobject_cast<QQuickItem*>(get(control, "button").value<QObject*>())->forceActiveFocus();
    QTest::keyClick(host_.window(), Qt::Key_Space);
  }
  void open_popups() { host_.open_popups(); }
  bool popups_closed() { return host_.popups_closed(); }

private:
  ComponentHost host_;
};

TEST(ToolColumn, ButtonsAndColumnByHeight) {
  struct Case {
    double h;
    double button, icon_top, label_top, row_gap, spacing, pad_top;
    bool compact;
  };
  // The heights sit in pairs on either side of the two limits: 519 and 520 for compact, 689 and
  // 690 for the large buttons.
  const Case cases[] = {
      {519, 40, 2, 22, 4, 3, 4, true},
      {520, 44, 4, 25, 4, 6, 6, false},
      {689, 44, 4, 25, 4, 6, 6, false},
      {690, 52, 7, 30, 6, 10, 6, false},
  };
  // One rail is resized through all cases, so the values must follow a live change of height and
  // not just the first layout.
  Rail rail;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.h);
    rail.set_height(c.h);
    for (const char* id : tool_ids) {
      QQuickItem* b = rail.button(id);
      EXPECT_EQ(b->width(), 64);
      EXPECT_EQ(b->height(), c.button);
    }
    QQuickItem* pen = rail.button("pen");
    EXPECT_EQ(rail.get(pen, "icon.y").toDouble(), c.icon_top);
    // The icon is centred in the button: 22 + 20 + 22 = 64.
    EXPECT_EQ(rail.get(pen, "icon.x").toDouble(), 22);
    EXPECT_EQ(rail.get(pen, "icon.width").toDouble(), 20);
    EXPECT_EQ(rail.get(pen, "label_text.y").toDouble(), c.label_top);
    // Two buttons a row at x 8 and 80 of the rail, rows c.row_gap apart.
    const QPointF select_at = rail.button("select")->mapToItem(rail.host().item(), {0, 0});
    EXPECT_EQ(select_at, QPointF(8, c.pad_top));
    EXPECT_EQ(pen->mapToItem(rail.host().item(), {0, 0}), QPointF(80, c.pad_top));
    // "hi" is the third tool and so opens the second row. At height 519 that is 4 + 40 + 4 = 48.
    EXPECT_EQ(rail.button("hi")->mapToItem(rail.host().item(), {0, 0}).y(), c.pad_top + c.button + c.row_gap);
    // The stroke caption follows the grid after one column gap.
    const double grid_bottom = c.pad_top + 6 * c.button + 5 * c.row_gap;
    // At height 519 the six rows end at 4 + 240 + 20 = 264, which puts the caption at 267.
    EXPECT_EQ(rail.item("stroke_caption")->mapToItem(rail.host().item(), {0, 0}),
              QPointF(8, grid_bottom + c.spacing));
    // 17 is the caption's height, with a gap before and after it: 264 + 17 + 6 = 287 at height
    // 519.
    EXPECT_EQ(rail.item("properties_toggle")->mapToItem(rail.host().item(), {0, 0}).y(),
              grid_bottom + 17 + 2 * c.spacing);
    EXPECT_EQ(rail.rail("compact").toBool(), c.compact);
    // In the compact layout one actions cell stands in for the separate undo and clear buttons;
    // the two forms never show together.
    EXPECT_EQ(rail.get(rail.item("side_panel_actions"), "shown").toBool(), c.compact);
    EXPECT_EQ(rail.get(rail.item("undo_button"), "shown").toBool(), !c.compact);
    EXPECT_EQ(rail.get(rail.item("clear_marks_button"), "shown").toBool(), !c.compact);
  }
  // Quick colours at x 20, 56 and 92 of the content width.
  for (int i = 0; i < 6; ++i) {
    QQuickItem* chip = rail.item(QStringLiteral("quick_color_%1").arg(i));
    // The modulus wraps after three chips, so chip 4 shares its x with chip 1: 8 + 20 + 36 = 64.
    EXPECT_EQ(chip->mapToItem(rail.host().item(), {0, 0}).x(), 8 + 20 + 36 * (i % 3)) << i;
    EXPECT_EQ(chip->width(), 24);
  }
}

TEST(ToolColumn, SizesForSidePanelCells) {
  Rail rail(800);
  // Of the two hint lists one belongs to an empty rail and the other to a rail with marks; adding
  // the first mark swaps them.
  EXPECT_TRUE(rail.get(rail.item("key_hint_list_2"), "shown").toBool());
  EXPECT_FALSE(rail.get(rail.item("key_hint_list"), "shown").toBool());
  EXPECT_TRUE(rail.get(rail.item("marks_empty_hint_host"), "shown").toBool());
  EXPECT_EQ(rail.rail("marks_need").toDouble(), 112);
  rail.set_marks(1);
  EXPECT_TRUE(rail.get(rail.item("key_hint_list"), "shown").toBool());
  EXPECT_FALSE(rail.get(rail.item("key_hint_list_2"), "shown").toBool());
  EXPECT_FALSE(rail.get(rail.item("marks_empty_hint_host"), "shown").toBool());
  // Just under the 690 limit, so the tight sizes apply.
  rail.set_height(688);
  rail.set_marks(9);
  EXPECT_EQ(rail.rail("marks_shown").toInt(), 4);
  EXPECT_TRUE(rail.rail("more_line").toBool());
  // Four rows of 28 make 112; the other 24 of the 136 are needed besides the rows.
  EXPECT_EQ(rail.rail("marks_need").toDouble(), 136);
  EXPECT_EQ(rail.rail("mark_row_height").toDouble(), 28);
  EXPECT_FALSE(rail.get(rail.item("key_hint_list"), "shown").toBool());
  // The filled cell takes its component's height (dense: 34).
  EXPECT_TRUE(rail.get(rail.item("undo_button"), "active").toBool());
  EXPECT_EQ(rail.item("undo_button")->height(), 34);
}

TEST(ToolColumn, SelectRules) {
  Rail rail;
  std::vector<int> deselects;
  // Only records the id, so each test step sets the selected mark itself where it matters.
  rail.bridge().on_select_mark([&](int id) { deselects.push_back(id); });

  // Line always clears the heads; Arrow raises 0 to 1 and keeps 1 or 2.
  for (int heads : {0, 1, 2}) {
    rail.bridge().set_arrow_heads(heads);
    rail.click(rail.button("line"));
    EXPECT_EQ(rail.bridge().arrow_heads(), 0) << heads;
    EXPECT_EQ(rail.bridge().tool(), "line");
    // Set again because the click on Line has just cleared the heads; Arrow must start from the
    // value under test.
    rail.bridge().set_arrow_heads(heads);
    rail.click(rail.button("arrow"));
    EXPECT_EQ(rail.bridge().arrow_heads(), heads == 0 ? 1 : heads) << heads;
    EXPECT_EQ(rail.bridge().tool(), "arrow");
  }
  rail.bridge().set_arrow_heads(2);
  rail.click(rail.button("line"));
  rail.click(rail.button("line"));  // again on the active Line: still 0
  EXPECT_EQ(rail.bridge().arrow_heads(), 0);
  EXPECT_TRUE(deselects.empty());

  // A rectangle mark stays selected whatever the tool.
  rail.bridge().set_selected_mark(4);
  rail.bridge().set_selected_mark_kind("rect");
  rail.click(rail.button("pen"));
  EXPECT_TRUE(deselects.empty());
  EXPECT_EQ(rail.bridge().tool(), "pen");

  // A text or note mark ends its edit when the tool changes, not on the same tool.
  for (const char* kind : {"text", "note"}) {
    // Cleared for each kind, so the exact comparison below also shows that only one deselect was
    // sent.
    deselects.clear();
    rail.bridge().set_tool("text");
    rail.bridge().set_selected_mark(7);
    rail.bridge().set_selected_mark_kind(kind);
    rail.click(rail.button("text"));
    EXPECT_TRUE(deselects.empty()) << kind;
    rail.click(rail.button("pen"));
    EXPECT_EQ(deselects, std::vector<int>{-1}) << kind;
    EXPECT_EQ(rail.bridge().tool(), "pen");
  }
  // From the select tool to the text tool with a text mark selected: deselected too.
  deselects.clear();
  // What counts is that the tool changes, not whether the new tool suits the mark: a text mark is
  // let go even on the way to the text tool.
  rail.bridge().set_tool("select");
  rail.bridge().set_selected_mark_kind("text");
  rail.click(rail.button("text"));
  EXPECT_EQ(deselects, std::vector<int>{-1});
  // No mark selected: nothing to end.
  deselects.clear();
  // The kind still reads "text" here, so it is the id of -1 alone that prevents a deselect.
  rail.bridge().set_selected_mark(-1);
  rail.click(rail.button("note"));
  EXPECT_TRUE(deselects.empty());

  // Every button selects its own tool.
  for (const char* id : tool_ids) {
    rail.click(rail.button(id));
    EXPECT_EQ(rail.bridge().tool(), id);
  }
}

TEST(ToolColumn, PointerClosesPopupsKeyboardDoesNot) {
  Rail rail;
  rail.bridge().set_file_menu_open(true);
  // By keyboard the tool changes but the open menu stays.
  rail.key_activate(rail.button("pen"));
  EXPECT_EQ(rail.bridge().tool(), "pen");
  EXPECT_TRUE(rail.bridge().file_menu_open());
  rail.open_popups();
  rail.click(rail.button("hi"));
  EXPECT_EQ(rail.bridge().tool(), "hi");
  EXPECT_TRUE(rail.popups_closed());

  // The background closes them too, also between the cells of the column,
  // and changes no tool.
  rail.open_popups();
  // x 4 lies left of the first button column, which starts at 8, so the click meets only the
  // background.
  rail.click(rail.host().item(), {4, 300});
  EXPECT_TRUE(rail.popups_closed());
  rail.open_popups();
  QQuickItem* toggle = rail.item("properties_toggle");
  // x 68 is the middle of the 136 wide pill and y -2 lies just above it, so the click must not
  // toggle the panel.
  rail.click(toggle, {68, -2});  // in the gap above the pill
  EXPECT_TRUE(rail.popups_closed());
  EXPECT_FALSE(rail.bridge().style_panel_open());
  EXPECT_EQ(rail.bridge().tool(), "hi");
}

TEST(ToolColumn, ButtonLooksByStateAndTheme) {
  struct Look {
    int mode;
    const char* active_bg;
    const char* active_fg;
    const char* hover_bg;
    const char* icon;
    const char* label_hover;
    const char* label_plain;
    int active_border;
  };
  // One row per theme mode; 0 and 3 share their looks. Colours that are not opaque are written
  // with the alpha first, so "#00000000" is fully transparent.
  const Look looks[] = {
      {0, "#e2eaf5", "#1f5faf", "#eef1f6", "#1b2433", "#1b2433", "#475467", 0},
      {1, "#3d1f5faf", "#ffffff", "#252b38", "#e6eaf2", "#e6eaf2", "#c3cad4", 0},
      {2, "#00000000", "#1aebff", "#000000", "#ffffff", "#ffffff", "#ffffff", 2},
      {3, "#e2eaf5", "#1f5faf", "#eef1f6", "#1b2433", "#1b2433", "#475467", 0},
  };
  Rail rail;
  QQuickItem* active = rail.button("select");
  QQuickItem* hovered = rail.button("pen");
  QQuickItem* plain = rail.button("hi");
  // The pointer stays on this button through all modes, so its hover look is checked in each
  // without moving again.
  rail.hover(hovered);
  // Polls for up to three seconds, since the background need not reach its new colour at once.
  auto settled = [&](QQuickItem* b, const char* want) {
    return QTest::qWaitFor([&] { return hex(rail.get(b, "color")) == want; }, 3000);
  };
  for (const auto& l : looks) {
    SCOPED_TRACE(l.mode);
    rail.host().theme().set_mode(l.mode);
    EXPECT_TRUE(settled(active, l.active_bg)) << hex(rail.get(active, "color"));
    EXPECT_TRUE(settled(hovered, l.hover_bg)) << hex(rail.get(hovered, "color"));
    EXPECT_TRUE(settled(plain, "#00000000")) << hex(rail.get(plain, "color"));
    EXPECT_EQ(rail.get(active, "border.width").toInt(), l.active_border);
    // The border has its colour even in modes where its width is 0 and nothing of it is seen.
    EXPECT_EQ(hex(rail.get(active, "border.color")), l.mode == 1 ? "#84b0f0" : l.mode == 2 ? "#1aebff" : "#1f5faf");
    EXPECT_EQ(rail.get(hovered, "border.width").toInt(), 0);
    EXPECT_EQ(hex(rail.get(active, "icon.color")), l.active_fg);
    EXPECT_EQ(hex(rail.get(active, "label_text.color")), l.active_fg);
    EXPECT_EQ(hex(rail.get(hovered, "icon.color")), l.icon);
    EXPECT_EQ(hex(rail.get(plain, "icon.color")), l.icon);
    EXPECT_EQ(hex(rail.get(hovered, "label_text.color")), l.label_hover);
    EXPECT_EQ(hex(rail.get(plain, "label_text.color")), l.label_plain);
    EXPECT_EQ(rail.get(active, "label_text.font").value<QFont>().weight(), 600);
    EXPECT_EQ(rail.get(plain, "label_text.font").value<QFont>().weight(), 500);
    EXPECT_EQ(rail.get(plain, "label_text.font").value<QFont>().pixelSize(), 13);
  }
  // Hovering the active button keeps its active background.
  rail.host().theme().set_mode(0);
  rail.hover(active);
  // Waits until the button the pointer has left is transparent again, so the active one is read
  // after the hover has moved on.
  EXPECT_TRUE(settled(hovered, "#00000000"));
  EXPECT_EQ(hex(rail.get(active, "color")), "#e2eaf5");

  // Whoever writes the tool moves the active look; no match leaves none active.
  rail.bridge().set_tool("laser");
  EXPECT_TRUE(rail.get(rail.button("laser"), "active").toBool());
  EXPECT_FALSE(rail.get(active, "active").toBool());
  // The tool name has to match exactly: a capital letter or a trailing blank selects no button.
  for (const char* odd : {"", "Pen", "pen "}) {
    rail.bridge().set_tool(odd);
    for (const char* id : tool_ids) EXPECT_FALSE(rail.get(rail.button(id), "active").toBool()) << odd << id;
  }
}

TEST(ToolColumn, LabelsInEnglish) {
  Rail rail;
  const char* english[] = {"Select", "Pen",  "Highlight", "Line",  "Arrow",   "Frame",
                           "Ellipse", "Cloud", "Text",      "Notes", "Pointer", "Eraser"};
  // The rail already exists, so its texts have to change in place.
  qm::i18n::switch_language(true, qmlEngine(rail.host().item()));
  for (int i = 0; i < 12; ++i) {
    QQuickItem* b = rail.button(tool_ids[i]);
    EXPECT_EQ(rail.get(b, "label_text.text").toString(), english[i]);
    EXPECT_EQ(rail.get(b, "button.accessible_label").toString(), english[i]);
    const double w = rail.get(b, "label_text.width").toDouble();
    // The label is centred in the 64 wide button by its own width: a text 40 wide starts at 12.
    EXPECT_DOUBLE_EQ(rail.get(b, "label_text.x").toDouble(), (64 - w) / 2);
  }
  EXPECT_EQ(rail.get(rail.item("properties_toggle"), "button.accessible_label").toString(), "Properties");
  EXPECT_EQ(rail.get(rail.item("stroke_caption"), "caption.text").toString(), QStringLiteral("STROKE \u00b7 COLOR"));
  EXPECT_EQ(rail.get(rail.item("marks_header"), "caption.text").toString(), "MARKS");
  EXPECT_EQ(rail.get(rail.item("quick_color_0"), "button.accessible_label").toString(), "Pick color");
  // The caption's chip follows the text's width.
  const double caption_w = rail.get(rail.item("stroke_caption"), "caption.width").toDouble();
  EXPECT_EQ(rail.item("caption_chip")->width(), caption_w + 12);
  // Put back before the end because other tests expect Vietnamese, and used to check the way back
  // as well.
  qm::i18n::switch_language(false, qmlEngine(rail.host().item()));
  EXPECT_EQ(rail.get(rail.button("pen"), "label_text.text").toString(), QStringLiteral("B\u00fat"));
  EXPECT_EQ(rail.get(rail.item("stroke_caption"), "caption.text").toString(),
            QStringLiteral("N\u00c9T \u00b7 M\u00c0U"));
}

TEST(ToolColumn, PropertiesToggleBothPaths) {
  Rail rail;
  QQuickItem* toggle = rail.item("properties_toggle");
  rail.open_popups();
  // One click does both, closing the popups and opening the style panel.
  rail.click(toggle);
  EXPECT_TRUE(rail.popups_closed());
  EXPECT_TRUE(rail.bridge().style_panel_open());
  rail.click(toggle);
  EXPECT_FALSE(rail.bridge().style_panel_open());

  rail.bridge().set_help_menu_open(true);
  rail.key_activate(toggle);
  EXPECT_TRUE(rail.bridge().style_panel_open());
  // The keyboard path leaves popups alone; the help menu is still open after the toggle.
  EXPECT_TRUE(rail.bridge().help_menu_open());
  // The button still has the focus from the Space before, so Return goes to it and toggles once
  // more.
  QTest::keyClick(rail.host().window(), Qt::Key_Return);
  EXPECT_FALSE(rail.bridge().style_panel_open());
  EXPECT_EQ(rail.get(toggle, "button.radius").toDouble(), 999);
}

TEST(ToolColumn, StrokeSampleAndReadout) {
  struct Case {
    double width;
    double sample;
    const char* readout;
  };
  // The sample is held between 1 and 6 while the read-out shows the rounded width: 0.4 draws 1 and
  // reads "0 px", 20 draws 6 and reads "20 px". NaN behaves like a width of 0.
  const Case cases[] = {{3, 3, "3 px"},     {0.4, 1, "0 px"},   {2.5, 2.5, "3 px"},
                        {12, 6, "12 px"},   {20, 6, "20 px"},   {std::numeric_limits<double>::quiet_NaN(), 1, "0 px"}};
  Rail rail;
  QQuickItem* toggle = rail.item("properties_toggle");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    rail.bridge().set_stroke_width(c.width);
    EXPECT_EQ(rail.get(toggle, "sample.height").toDouble(), c.sample);
    EXPECT_EQ(rail.get(toggle, "sample.radius").toDouble(), c.sample / 2);
    // Centred in the pill's height of 40: a sample 6 high starts at 17.
    EXPECT_EQ(rail.get(toggle, "sample.y").toDouble(), (40 - c.sample) / 2);
    EXPECT_EQ(rail.get(toggle, "readout.text").toString(), c.readout);
    // The three cells centred as a group: 14 + 8 + read-out + 8 + 14.
    const double w = rail.get(toggle, "readout.width").toDouble();
    QQuickItem* sample = qobject_cast<QQuickItem*>(rail.get(toggle, "sample").value<QObject*>());
    // With a read-out 32 wide the group is 76, so it starts at 30 and ends at 106 within the 136
    // of the pill.
    EXPECT_DOUBLE_EQ(sample->mapToItem(toggle, {0, 0}).x(), (136 - (w + 44)) / 2);
    QQuickItem* chevron = qobject_cast<QQuickItem*>(rail.get(toggle, "chevron").value<QObject*>());
    // Maps the chevron's right edge, x 14 of its own width, to check where the group ends.
    EXPECT_DOUBLE_EQ(chevron->mapToItem(toggle, {14, 0}).x(), (136 + (w + 44)) / 2);
    EXPECT_EQ(chevron->y(), 13);
  }
  // The colour keeps its own alpha.
  rail.bridge().set_stroke_color(QColor(0x2d, 0x7f, 0xf9, 0));
  // An alpha of 0 reaches the sample unchanged instead of being made opaque.
  EXPECT_EQ(hex(rail.get(toggle, "sample.color")), "#002d7ff9");
  // The stroke width is still the NaN of the last case above.
  EXPECT_EQ(rail.get(toggle, "readout.text").toString(), "0 px");
  rail.host().theme().set_mode(2);
  EXPECT_EQ(hex(rail.get(toggle, "readout.color")), "#ffffff");
}

TEST(ToolColumn, QuickColoursAndRing) {
  Rail rail;
  const char* colours[] = {"#e5484d", "#ff8a3d", "#ffb224", "#1fa67a", "#2d7ff9", "#344054"};
  auto chip = [&](int i) { return rail.item(QStringLiteral("quick_color_%1").arg(i)); };
  // Null while the chip's colour is not the stroke colour; the ring exists only on a matching
  // chip.
  auto ring = [&](int i) { return qobject_cast<QQuickItem*>(rail.get(chip(i), "ring").value<QObject*>()); };
  for (int i = 0; i < 6; ++i) EXPECT_EQ(hex(rail.get(chip(i), "swatch_color")), colours[i]) << i;
  rail.host().theme().set_mode(1);
  // The last chip is lighter in mode 1 and goes back to its usual colour in mode 2.
  EXPECT_EQ(hex(rail.get(chip(5), "swatch_color")), "#e2e8f0");
  rail.host().theme().set_mode(2);
  EXPECT_EQ(hex(rail.get(chip(5), "swatch_color")), "#344054");

  // The default stroke colour is the first chip's: only it wears the ring.
  ASSERT_NE(ring(0), nullptr);
  for (int i = 1; i < 6; ++i) EXPECT_EQ(ring(i), nullptr) << i;
  EXPECT_EQ(ring(0)->width(), 30);
  // A ring of 30 around a chip of 24 stands out by 3 on each side.
  EXPECT_EQ(ring(0)->mapToItem(chip(0), {0, 0}), QPointF(-3, -3));
  EXPECT_EQ(ring(0)->property("radius").toDouble(), 15);
  EXPECT_EQ(ComponentHost::get_from(ring(0), "border.width").toDouble(), 2);
  // The theme is still mode 2 at this point, so this is the ring's colour for that mode.
  EXPECT_EQ(hex(ComponentHost::get_from(ring(0), "border.color")), "#f38518");

  rail.open_popups();
  // Unlike a swatch in the style panel, a quick colour also opens that panel and closes the
  // popups.
  rail.click(chip(4));
  EXPECT_TRUE(rail.popups_closed());
  EXPECT_EQ(rail.bridge().stroke_color(), QColor("#2d7ff9"));
  EXPECT_TRUE(rail.bridge().style_panel_open());
  EXPECT_EQ(ring(0), nullptr);
  EXPECT_NE(ring(4), nullptr);

  // A colour chosen elsewhere that matches no chip leaves every chip bare.
  rail.bridge().set_stroke_color(QColor("#3e63dd"));
  for (int i = 0; i < 6; ++i) EXPECT_EQ(ring(i), nullptr) << i;
}

TEST(ToolColumn, MarksHeaderCount) {
  Rail rail;
  QQuickItem* header = rail.item("marks_header");
  EXPECT_EQ(header->height(), 28);
  struct Case {
    int n;
    const char* text;
  };
  // The count is padded to at least two digits, and a longer number is not cut.
  for (const Case& c : {Case{0, "00"}, Case{7, "07"}, Case{10, "10"}, Case{123, "123"}}) {
    rail.set_marks(c.n);
    EXPECT_EQ(rail.get(header, "count.text").toString(), c.text);
    const double w = rail.get(header, "count.width").toDouble();
    // The number is aligned by its right edge at 132: a text 20 wide starts at 112.
    EXPECT_DOUBLE_EQ(rail.get(header, "count.x").toDouble(), 132 - w);
    EXPECT_EQ(rail.get(header, "count.y").toDouble(), 12);
    EXPECT_EQ(hex(rail.get(header, "count.color")), c.n == 0 ? "#5b6573" : "#1b2433");
    EXPECT_EQ(rail.get(header, "count.font").value<QFont>().weight(), 700);
  }
  rail.host().theme().set_mode(1);
  // The 123 marks of the last case are still there, so this is the colour for a count above zero.
  EXPECT_EQ(hex(rail.get(header, "count.color")), "#e6eaf2");
  rail.set_marks(0);
  EXPECT_EQ(hex(rail.get(header, "count.color")), "#a8b4c6");
}

TEST(ToolColumn, MoreBelowUntilScrolledToTheEnd) {
  Rail rail(300);
  QQuickItem* scroll = rail.item("tool_scroll");
  QQuickItem* hint = rail.item("more_below_hint");
  const double content = scroll->property("contentHeight").toDouble();
  // More than one pixel must overflow, as a smaller excess would not bring up the hint at all.
  ASSERT_GT(content, 300 + 1);
  EXPECT_TRUE(hint->isVisible());
  EXPECT_EQ(hint->y(), 300 - 36);
  // Two pixels short of the end still shows the hint; one pixel short, below, counts as the end.
  scroll->setProperty("contentY", content - 300 - 2);
  EXPECT_TRUE(hint->isVisible());
  scroll->setProperty("contentY", content - 300 - 1);
  EXPECT_FALSE(hint->isVisible());
  // A wheel turn scrolls the column back up.
  QWheelEvent wheel(QPointF(60, 200), ComponentHost::at(scroll, {60, 200}), QPoint(), QPoint(0, 240), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  // The event goes straight to the window. Its 240 eighths of a degree are two wheel notches, and
  // a positive value scrolls towards the top.
  QCoreApplication::sendEvent(rail.host().window(), &wheel);
  // Polled, because the scrolling may take some time to arrive.
  EXPECT_TRUE(QTest::qWaitFor([&] { return hint->isVisible(); }, 3000));
  // Tall enough for everything: no hint, no scrolling.
  rail.set_height(1000);
  // The content is stretched to the viewport's height, which leaves nothing to scroll.
  EXPECT_EQ(scroll->property("contentHeight").toDouble(), 1000);
  EXPECT_FALSE(hint->isVisible());
}

TEST(ToolColumn, FrameByTheme) {
  Rail rail;
  const char* bg[] = {"#f4f6fa", "#1d222d", "#000000", "#f4f6fa"};
  const char* line[] = {"#e3e7ef", "#2b3341", "#6fc3df", "#e3e7ef"};
  QQuickItem* border = rail.item("border_line");
  // The line is the last pixel column of the 152 wide rail.
  EXPECT_EQ(border->x(), 151);
  EXPECT_EQ(border->height(), 651);
  for (int mode = 0; mode < 4; ++mode) {
    rail.host().theme().set_mode(mode);
    EXPECT_EQ(hex(rail.host().get("color")), bg[mode]) << mode;
    EXPECT_EQ(hex(rail.get(border, "color")), line[mode]) << mode;
  }
}

TEST(ToolColumn, OwnIcons) {
  for (const char* name : {"mouse-pointer-2", "pencil", "highlighter", "slash", "move-up-right", "square", "circle",
                           "revision-cloud", "type", "sticky-note", "pointer", "eraser"}) {
    QFile file(QStringLiteral(":/qm/icons/%1.svg").arg(QLatin1String(name)));
    // The icons are read from the compiled-in resources, so one that was not added to them fails
    // here by name.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    const QByteArray svg = file.readAll();
    EXPECT_TRUE(svg.contains("stroke-width=\"1.9\"")) << name;
    EXPECT_TRUE(svg.contains("stroke-linecap=\"round\"")) << name;
    EXPECT_TRUE(svg.contains("stroke-linejoin=\"round\"")) << name;
  }
  // The cloud: bumps on the outline, nothing in the middle.
  Rail rail;
  QQuickItem* cloud = rail.button("cloud");
  EXPECT_EQ(rail.get(cloud, "icon.name").toString(), "revision-cloud");
  const QImage image = rail.host().window()->grabWindow();
  const QPointF icon_at = cloud->mapToScene({22, rail.get(cloud, "icon.y").toDouble()});
  const qreal dpr = image.devicePixelRatio();
  // Takes a point on a 24 unit grid, scales it to the 20 pixel icon and then to device pixels. The
  // middle, 12, lies 10 pixels into the icon, or 20 at a ratio of 2.
  auto pixel = [&](double x, double y) {
    return image.pixelColor(int((icon_at.x() + x * 20.0 / 24.0) * dpr), int((icon_at.y() + y * 20.0 / 24.0) * dpr));
  };
  // The cloud button is neither active nor hovered, so it is transparent and the rail's own colour
  // shows wherever the icon draws nothing.
  const QColor rail_bg("#f4f6fa");
  EXPECT_NE(pixel(8.5, 5.6), rail_bg);   // top of the first bump
  EXPECT_NE(pixel(15.5, 18.4), rail_bg);  // bottom of the second lower bump
  EXPECT_EQ(pixel(12, 12), rail_bg);      // inside
}

}  // namespace

namespace {

TEST(ToolColumnInWindow, SideBandSizesTheRail) {
  // Comes first because Qt needs its application object before any window can be created.
  qm::ui_testing::app();
  auto created = qm::ui::AppWindow::create();
  ASSERT_TRUE(created.has_value()) << created.error();
  qm::ui::AppWindow win(*created);
  win.window().resize(1456, 859);
  QCoreApplication::processEvents();
  auto* rail = qobject_cast<QQuickItem*>(win.find_item(QStringLiteral("tool_bar")));
  ASSERT_NE(rail, nullptr);
  EXPECT_EQ(rail->width(), 152);
  // Window height less 144 above and 64 below, which makes 651, the default height of Rail.
  EXPECT_EQ(rail->height(), 859 - 144 - 64);
  EXPECT_EQ(rail->mapToScene({0, 0}), QPointF(0, 144));
  win.bridge().set_presenting(true);
  // Read without processing events: the width follows the presenting flag at once. The rail is
  // only collapsed and not destroyed, so the same pointer serves again afterwards.
  EXPECT_EQ(rail->width(), 0);
  EXPECT_FALSE(rail->isVisible());
  win.bridge().set_presenting(false);
  EXPECT_EQ(rail->width(), 152);
}

}  // namespace
