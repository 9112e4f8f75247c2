// The rail's lower sections: undo and clear in both forms, the marks list
// with its rows and overflow line, the empty state and the shortcut help,
// inside the real rail with recording handlers.
#include "qm/ui_testing/component_host.hpp"

#include "qm/i18n/qt_translator.hpp"
#include "qm/ui/row_model.hpp"

#include <QFont>
#include <QQuickItem>

using qm::ui::test::ComponentHost;
using qm::ui::test::find;
using qm::ui::test::polish;
using qm::ui::test::hex;

namespace {

class Panel {
public:
  explicit Panel(double height = 800) : host_("ToolColumn", {{"width", 152}, {"height", height}}, {300, 1200}) {
    bridge().on_undo([this] { ++undos; });
    bridge().on_clear_marks([this] { ++clears; });
    bridge().on_select_mark([this](int id) { selected.push_back(id); });
    polish(host_.item());
  }

  qm::ui::AppBridge& bridge() { return host_.bridge(); }
  QQuickItem* find_item(const QString& name) { return find(host_.item(), name); }
  QQuickItem* item(const QString& name) {
    QQuickItem* hit = find_item(name);
    EXPECT_NE(hit, nullptr) << name.toStdString();
    return hit;
  }
  // The component a rail cell has loaded (null while the cell is empty).
  QQuickItem* cell(const char* slot) {
    return qobject_cast<QQuickItem*>(get(item(QLatin1String(slot)), "item").value<QObject*>());
  }
  static QVariant get(QObject* object, const char* path) {
    return ComponentHost::get_from(object, QLatin1String(path));
  }
  static QQuickItem* quick(QObject* object, const char* path) {
    return qobject_cast<QQuickItem*>(get(object, path).value<QObject*>());
  }
  void set_height(double h) {
    host_.item()->setHeight(h);
    host_.settle();
    polish(host_.item());
  }
  void set_rows(const QList<QVariantMap>& rows) {
    bridge().mark_rows_a()->set_rows(rows);
    host_.settle();
    polish(host_.item());
  }
  void set_marks(int n) {
    QList<QVariantMap> rows;
    for (int i = 0; i < n; ++i) rows.append({{"kind", "rect"}, {"id", 100 + i}, {"x", 10.0}, {"y", 10.0}});
    set_rows(rows);
  }
  void click(QQuickItem* target) {
    QTest::mouseClick(host_.window(), Qt::LeftButton, {},
                      ComponentHost::at(target, {target->width() / 2, target->height() / 2}));
  }
  void hover(QQuickItem* target) { host_.hover(target); }
  void hover_away() { QTest::mouseMove(host_.window(), QPoint(250, 5)); }
  void key(QQuickItem* button_owner, Qt::Key k) {
    host_.activate();
    quick(button_owner, "button")->forceActiveFocus();
    QTest::keyClick(host_.window(), k);
  }
  void open_popups() { host_.open_popups(); }
  bool popups_closed() { return host_.popups_closed(); }
  void theme(int mode) { host_.theme().set_mode(mode); }
  void english(bool on) { qm::i18n::switch_language(on, qmlEngine(host_.item())); }

  int undos = 0;
  int clears = 0;
  std::vector<int> selected;

private:
  ComponentHost host_;
};

TEST(SidePanel, FormsAndHeightsByRailHeight) {
  struct Case {
    double h;
    bool compact;
    double button, icon_y;
  };
  const Case cases[] = {{519, true, 0, 0}, {520, false, 34, 9}, {689, false, 34, 9}, {690, false, 38, 11}};
  Panel panel;
  panel.bridge().set_can_undo(true);
  panel.set_marks(1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.h);
    panel.set_height(c.h);
    EXPECT_EQ(panel.cell("side_panel_actions") != nullptr, c.compact);
    EXPECT_EQ(panel.cell("undo_button") != nullptr, !c.compact);
    EXPECT_EQ(panel.cell("clear_marks_button") != nullptr, !c.compact);
    if (c.compact) {
      QQuickItem* actions = panel.cell("side_panel_actions");
      EXPECT_EQ(actions->height(), 34);
      QQuickItem* undo = panel.item("compact_undo");
      QQuickItem* clear = panel.item("compact_clear");
      EXPECT_EQ(undo->mapToItem(actions, {0, 0}), QPointF(0, 0));
      EXPECT_EQ(clear->mapToItem(actions, {0, 0}), QPointF(72, 0));
      EXPECT_EQ(Panel::get(undo, "icon.y").toDouble(), 9);
      continue;
    }
    for (const char* slot : {"undo_button", "clear_marks_button"}) {
      QQuickItem* b = panel.cell(slot);
      EXPECT_EQ(b->height(), c.button) << slot;
      EXPECT_EQ(b->width(), 136) << slot;
      EXPECT_EQ(b->mapToItem(panel.item("tool_bar"), {0, 0}).x(), 8) << slot;
      EXPECT_EQ(Panel::get(b, "icon.y").toDouble(), c.icon_y) << slot;
    }
    // The halo rings the hovered, available button 3 px outside.
    QQuickItem* undo = panel.cell("undo_button");
    panel.hover(Panel::quick(undo, "body"));
    QQuickItem* halo = Panel::quick(undo, "halo");
    ASSERT_NE(halo, nullptr);
    EXPECT_EQ(halo->height(), c.button + 6);
    EXPECT_EQ(halo->width(), 142);
    EXPECT_EQ(hex(Panel::get(undo, "body.border.color").value<QColor>()), "#1f5faf");
    panel.hover_away();
    EXPECT_EQ(Panel::quick(undo, "halo"), nullptr);
  }
}

TEST(SidePanel, UnavailableClickOnlyClosesPopupsKeyboardActsDirectly) {
  Panel panel(800);
  QQuickItem* undo = panel.cell("undo_button");
  QQuickItem* clear = panel.cell("clear_marks_button");
  ASSERT_TRUE(undo && clear);
  // Nothing to undo, no marks: a click closes the pop-ups and does nothing else.
  for (QQuickItem* b : {undo, clear}) {
    panel.open_popups();
    panel.click(Panel::quick(b, "body"));
    EXPECT_TRUE(panel.popups_closed());
    EXPECT_FALSE(Panel::get(b, "button.enabled").toBool());
    EXPECT_EQ(Panel::quick(b, "touch")->cursor().shape(), Qt::ForbiddenCursor);
    EXPECT_EQ(hex(Panel::get(b, "body.color").value<QColor>()), "#eef1f6");
    EXPECT_EQ(Panel::get(b, "body.border.width").toDouble(), 0);
  }
  EXPECT_EQ(panel.undos, 0);
  EXPECT_EQ(panel.clears, 0);
  EXPECT_EQ(Panel::quick(undo, "halo"), nullptr);

  // Available: Return acts and leaves the pop-ups open; a click closes them, then acts.
  panel.bridge().set_can_undo(true);
  panel.set_marks(2);
  panel.open_popups();
  panel.key(undo, Qt::Key_Return);
  EXPECT_EQ(panel.undos, 1);
  EXPECT_EQ(panel.bridge().open_settings_popup(), 2);
  panel.key(clear, Qt::Key_Space);
  EXPECT_EQ(panel.clears, 1);
  EXPECT_TRUE(panel.bridge().help_menu_open());
  panel.click(Panel::quick(clear, "body"));
  EXPECT_EQ(panel.clears, 2);
  EXPECT_TRUE(panel.popups_closed());
  EXPECT_EQ(Panel::quick(undo, "touch")->cursor().shape(), Qt::PointingHandCursor);
  // Accessible press on the undo button.
  QMetaObject::invokeMethod(Panel::quick(undo, "button"), "clicked");
  EXPECT_EQ(panel.undos, 2);
}

TEST(SidePanel, CompactButtonsAndTheirTooltips) {
  Panel panel(500);
  QQuickItem* undo = panel.item("compact_undo");
  QQuickItem* clear = panel.item("compact_clear");
  ASSERT_TRUE(undo && clear);
  // Unavailable undo still shows its tooltip.
  panel.hover(undo);
  EXPECT_EQ(panel.bridge().tooltip_text(), QStringLiteral("Hoàn tác · Ctrl+Z"));
  EXPECT_EQ(panel.bridge().tooltip_x(), -1);
  EXPECT_EQ(panel.bridge().tooltip_y(), undo->mapToScene({0, 0}).y() + 17);
  panel.hover_away();
  EXPECT_EQ(panel.bridge().tooltip_text(), QString());
  // Another control took the tooltip meanwhile: leaving keeps it.
  panel.hover(clear);
  EXPECT_EQ(panel.bridge().tooltip_text(), QStringLiteral("Xoá hết đánh dấu · trang này"));
  panel.bridge().set_tooltip_text("Other");
  panel.hover_away();
  EXPECT_EQ(panel.bridge().tooltip_text(), "Other");

  panel.open_popups();
  panel.click(clear);
  panel.click(undo);
  EXPECT_TRUE(panel.popups_closed());
  EXPECT_EQ(panel.clears + panel.undos, 0);
  EXPECT_EQ(Panel::get(undo, "body.border.width").toDouble(), 0);

  panel.set_marks(1);
  panel.bridge().set_can_undo(true);
  panel.click(clear);
  panel.click(undo);
  EXPECT_EQ(panel.clears, 1);
  EXPECT_EQ(panel.undos, 1);
  panel.hover(clear);
  EXPECT_EQ(hex(Panel::get(clear, "icon.color").value<QColor>()), "#b42318");
  // High contrast: white icons while available, a 1 px border either way.
  panel.hover_away();
  panel.theme(2);
  EXPECT_EQ(hex(Panel::get(undo, "icon.color").value<QColor>()), "#ffffff");
  EXPECT_EQ(hex(Panel::get(clear, "icon.color").value<QColor>()), "#ffffff");
  panel.bridge().set_can_undo(false);
  EXPECT_EQ(Panel::get(undo, "body.border.width").toDouble(), 1);
  EXPECT_EQ(hex(Panel::get(undo, "icon.color").value<QColor>()), "#a0a0ac");
}

TEST(SidePanel, MarksListRowsAndOverflow) {
  Panel panel(900);
  panel.set_marks(5);
  ASSERT_EQ(panel.item("tool_bar")->property("marks_shown").toInt(), 4);
  for (int i = 0; i < 5; ++i) {
    QQuickItem* row = panel.item(QStringLiteral("mark_row_%1").arg(i));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->isVisible(), i < 4) << i;
    EXPECT_EQ(row->height(), i < 4 ? 38 : 0) << i;
    if (i < 4)
      EXPECT_EQ(Panel::get(row, "ordinal.text").toString(), QStringLiteral("0%1").arg(i + 1));
    else  // the hidden row is kept light: no drawing until it shows
      EXPECT_EQ(Panel::get(row, "background").value<QObject*>(), nullptr);
  }
  QQuickItem* list = panel.cell("marks_list");
  ASSERT_NE(list, nullptr);
  QQuickItem* more = Panel::quick(list, "more_label");
  ASSERT_NE(more, nullptr);
  EXPECT_EQ(Panel::get(more, "text_item.text").toString(), QStringLiteral("+1 đánh dấu nữa"));
  EXPECT_EQ(more->mapToItem(list, {0, 0}).y(), 4 * 38);

  // A click on a shown row closes the pop-ups and selects it by id.
  panel.open_popups();
  panel.click(panel.item("mark_row_2"));
  EXPECT_TRUE(panel.popups_closed());
  EXPECT_EQ(panel.selected, std::vector<int>{102});
  // The hidden fifth row takes no room and no click: where it would be, the
  // overflow line is.
  QQuickItem* hidden = panel.item("mark_row_4");
  panel.click(more);
  EXPECT_EQ(panel.selected, std::vector<int>{102});
  EXPECT_FALSE(hidden->isEnabled());

  // A resize neither creates nor destroys rows.
  QQuickItem* before = panel.item("mark_row_4");
  panel.set_height(700);
  panel.set_height(900);
  EXPECT_EQ(panel.item("mark_row_4"), before);
  // Four marks fit on this rail: no overflow line.
  panel.set_marks(4);
  EXPECT_EQ(Panel::quick(list, "more_label"), nullptr);
  // A row hidden by a short rail gets its drawing back when it shows again.
  QQuickItem* fourth = panel.item("mark_row_3");
  panel.set_height(560);
  EXPECT_FALSE(fourth->isVisible());
  EXPECT_EQ(Panel::get(fourth, "background").value<QObject*>(), nullptr);
  panel.set_height(900);
  EXPECT_EQ(panel.item("mark_row_3"), fourth);
  EXPECT_TRUE(fourth->isVisible());
  EXPECT_EQ(Panel::get(fourth, "ordinal.text").toString(), "04");
}

// A slide of thousands of marks: the list makes items for its leading rows
// only (no rail shows more than four), follows the rows in place as marks
// come and go, and its overflow line counts every mark.
TEST(SidePanel, ALongMarksListKeepsItemsForItsLeadingRowsOnly) {
  Panel panel(900);
  const auto items = [&] {
    int n = 0;
    while (panel.find_item(QStringLiteral("mark_row_%1").arg(n))) ++n;
    return n;
  };
  panel.set_marks(3000);
  EXPECT_EQ(items(), 8);
  EXPECT_EQ(panel.find_item(QStringLiteral("mark_row_8")), nullptr);
  QQuickItem* list = panel.cell("marks_list");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(Panel::get(Panel::quick(list, "more_label"), "text_item.text").toString(),
            QStringLiteral("+2996 đánh dấu nữa"));
  // The first mark gone: the rows that stay show the marks after it.
  QQuickItem* first = panel.item("mark_row_0");
  QList<QVariantMap> rows;
  for (int i = 1; i < 3000; ++i) rows.append({{"kind", "rect"}, {"id", 100 + i}, {"x", 10.0}, {"y", 10.0}});
  panel.set_rows(rows);
  EXPECT_EQ(panel.item("mark_row_0"), first);
  panel.click(first);
  EXPECT_EQ(panel.selected, std::vector<int>{101});
  panel.set_marks(5);
  EXPECT_EQ(items(), 5);
  panel.hover_away();
}

TEST(SidePanel, RowHoverPublishesAndLateLeaveKeepsNewer) {
  Panel panel(900);
  panel.set_marks(3);
  QQuickItem* a = panel.item("mark_row_0");
  QQuickItem* b = panel.item("mark_row_1");
  panel.hover(a);
  EXPECT_EQ(panel.bridge().hover_mark(), 100);
  panel.hover(b);
  EXPECT_EQ(panel.bridge().hover_mark(), 101);
  panel.hover_away();
  EXPECT_EQ(panel.bridge().hover_mark(), -1);
  // A's leave arriving after B took the hover leaves B's id.
  panel.hover(a);
  panel.bridge().set_hover_mark(101);
  panel.hover_away();
  EXPECT_EQ(panel.bridge().hover_mark(), 101);
}

TEST(SidePanel, RowLabelsCoordinatesAndLooks) {
  Panel panel(900);
  panel.set_rows({
      {{"kind", "text"}, {"id", 7}, {"text", "abc"}, {"x", 12.5}, {"y", 25.0}, {"color", QColor("#e5484d")}},
      {{"kind", "note"}, {"id", 8}, {"text", ""}, {"x", 0.0}, {"y", 0.0}, {"color", QColor("#2d7ff9")}},
      {{"kind", "eraser"}, {"id", 9}, {"text", "x"}, {"x", 50.0}, {"y", 50.0}, {"color", QColor("#1fa67a")}},
  });
  QQuickItem* r0 = panel.item("mark_row_0");
  QQuickItem* r1 = panel.item("mark_row_1");
  QQuickItem* r2 = panel.item("mark_row_2");
  EXPECT_EQ(Panel::get(r0, "label_text.text").toString(), QStringLiteral("Chữ · abc"));
  EXPECT_EQ(Panel::get(r1, "label_text.text").toString(), QStringLiteral("Ghi chú"));
  EXPECT_EQ(Panel::get(r2, "label_text.text").toString(), QStringLiteral("Nét"));
  EXPECT_EQ(Panel::get(r2, "icon.name").toString(), "pencil");
  EXPECT_EQ(Panel::get(r0, "coordinates.x_value.text").toString(), "240");
  EXPECT_EQ(Panel::get(r0, "coordinates.y_value.text").toString(), "270");
  EXPECT_EQ(Panel::get(r1, "coordinates.x_value.text").toString(), "0");
  EXPECT_EQ(Panel::get(r0, "ordinal.y").toDouble(), 4);
  EXPECT_EQ(Panel::get(r0, "icon.y").toDouble(), 6);
  EXPECT_EQ(hex(Panel::get(r0, "icon.color").value<QColor>()), "#e5484d");
  EXPECT_EQ(Panel::get(r0, "label_text.elide").toInt(), int(Qt::ElideRight));
  panel.english(true);
  EXPECT_EQ(Panel::get(r0, "label_text.text").toString(), QStringLiteral("Text · abc"));
  EXPECT_EQ(Panel::get(r2, "label_text.text").toString(), QStringLiteral("Stroke"));
  panel.english(false);
  // Selected: tinted background, accent label at weight 600.
  panel.bridge().set_selected_mark(7);
  EXPECT_EQ(hex(Panel::get(r0, "label_text.color").value<QColor>()), "#1f5faf");
  EXPECT_EQ(Panel::get(r0, "label_text.font").value<QFont>().weight(), 600);
  // Dense rail: 28 px rows without the coordinate line; white icons in high contrast.
  panel.set_height(689);
  EXPECT_EQ(r0->height(), 28);
  EXPECT_EQ(Panel::quick(r0, "coordinates"), nullptr);
  EXPECT_EQ(Panel::get(r0, "ordinal.y").toDouble(), 5);
  EXPECT_EQ(Panel::get(r0, "icon.y").toDouble(), 7);
  panel.theme(2);
  EXPECT_EQ(hex(Panel::get(r0, "icon.color").value<QColor>()), "#ffffff");
}

TEST(SidePanel, RowLabelAndCoordinatesReachSixteenPixelsBeforeTheRailEdge) {
  Panel panel(900);
  const QString long_text(60, QLatin1Char('m'));
  panel.set_rows({{{"kind", "note"}, {"id", 1}, {"text", long_text}, {"x", 10.0}, {"y", 10.0}}});
  QQuickItem* row = panel.item("mark_row_0");
  QQuickItem* rail = panel.item("tool_bar");
  for (double h : {900.0, 689.0}) {
    SCOPED_TRACE(h);
    panel.set_height(h);
    QQuickItem* label = Panel::quick(row, "label_text");
    ASSERT_NE(label, nullptr);
    // 44 + 92 on the 152 px rail: the label is cut at the row's right end, not 16 px before it.
    EXPECT_EQ(label->width(), 92);
    EXPECT_EQ(label->mapToItem(rail, {label->width(), 0}).x(), 152 - 8);
    EXPECT_TRUE(label->property("truncated").toBool());
    QQuickItem* line = Panel::quick(row, "coordinates");
    if (h >= 690) {
      ASSERT_NE(line, nullptr);
      EXPECT_EQ(line->width(), 92);
      EXPECT_EQ(line->mapToItem(row, {0, 0}), QPointF(44, 20));
    } else {
      EXPECT_EQ(line, nullptr);
    }
  }
}

TEST(SidePanel, EmptyStateAndShortcutHelp) {
  Panel panel(900);
  QQuickItem* empty = panel.cell("marks_empty_hint_host");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(Panel::get(empty, "first_line.text").toString(), QStringLiteral("Chưa có đánh dấu."));
  EXPECT_NE(Panel::quick(empty, "hint"), nullptr);  // 800: tall with room
  QQuickItem* box = panel.cell("key_hint_list");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(panel.cell("key_hint_list_2"), nullptr);
  EXPECT_EQ(box->mapToItem(panel.item("tool_bar"), {0, 0}), QPointF(8, 900 - 92));
  EXPECT_EQ(Panel::get(box, "title.text").toString(), QStringLiteral("PHÍM TẮT"));
  panel.english(true);
  EXPECT_EQ(Panel::get(box, "title.text").toString(), "SHORTCUTS");
  EXPECT_EQ(Panel::get(empty, "first_line.text").toString(), "No marks yet.");
  const QVariantList hints = Panel::get(box, "hints").toList();
  ASSERT_EQ(hints.size(), 2);
  EXPECT_EQ(hints[0].toMap().value("label").toString(), "Present");
  EXPECT_EQ(hints[1].toMap().value("key").toString(), "PgDn");
  panel.english(false);
  // 800: too little room for the full box; the compact one takes over.
  panel.set_height(800);
  EXPECT_EQ(panel.cell("key_hint_list"), nullptr);
  QQuickItem* box2 = panel.cell("key_hint_list_2");
  ASSERT_NE(box2, nullptr);
  EXPECT_EQ(box2->mapToItem(panel.item("tool_bar"), {0, 0}), QPointF(8, 800 - 77));
  QQuickItem* cap = Panel::quick(box2, "title");
  EXPECT_EQ(cap->y(), 2);
  // 689: the second line and the help are gone.
  panel.set_height(689);
  empty = panel.cell("marks_empty_hint_host");
  EXPECT_EQ(Panel::quick(empty, "hint"), nullptr);
  EXPECT_EQ(panel.cell("key_hint_list"), nullptr);
  EXPECT_EQ(panel.cell("key_hint_list_2"), nullptr);
  // Marks replace the empty state.
  panel.set_marks(1);
  EXPECT_EQ(panel.cell("marks_empty_hint_host"), nullptr);
}

}  // namespace
TEST(SidePanel, FirstRowFollowsTheHeaderWhenMarksArrive) {
  // The slide starts empty, so the empty hint was there before the marks came.
  Panel panel(900);
  QQuickItem* column = panel.item("tool_column");
  QQuickItem* header = panel.item("marks_header");
  const double below_header = header->mapToItem(column, {0, header->height()}).y() + 10;
  QQuickItem* hint = panel.item("marks_empty_hint_host");
  ASSERT_GT(hint->height(), 0);
  EXPECT_EQ(hint->mapToItem(column, {0, 0}).y(), below_header);
  panel.set_marks(5);
  // The gone hint leaves neither its height nor a second spacing behind.
  EXPECT_EQ(panel.item("marks_list")->mapToItem(column, {0, 0}).y(), below_header);
  EXPECT_EQ(panel.item("mark_row_0")->mapToItem(column, {0, 0}).y(), below_header);
  panel.set_marks(0);
  EXPECT_EQ(hint->mapToItem(column, {0, 0}).y(), below_header);
}
