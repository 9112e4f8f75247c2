// Marks and their badges on the canvas: the shape child reads the row's path,
// text and notes show plain text, badges number the rows.
#include "qm/ui_testing/component_host.hpp"

#include "qm/renderer/mark_shape.hpp"

namespace {

using qm::ui::test::ComponentHost;

QVariantMap mark(int id, const char* kind) {
  return {{"id", id}, {"kind", kind}, {"box_x", 10.0}, {"box_y", 20.0}, {"box_w", 10.0}, {"box_h", 5.0},
          {"box_w_px", 100.0}, {"box_h_px", 28.125}, {"path", "M 0 0 L 100.00 0 L 100.00 28.13 L 0 28.13 Z"},
          {"color", "#ff0000"}, {"fill", false}, {"stroke_width", 3.0}, {"opacity", 1.0}, {"font_size", 24.0},
          {"bold", false}, {"text", ""}};
}

TEST(CanvasMarks, ShapeTextAndNoteChildren) {
  ComponentHost host("MarkLayer", {{"row", mark(3, "rect")}, {"canvas_w", 1000.0}, {"canvas_h", 562.5},
                                   {"in_front", true}}, {1200, 700});
  auto* shape = host.item()->findChild<qm::renderer::MarkShape*>("mark_shape");
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(shape->command_count(), 5);
  EXPECT_DOUBLE_EQ(shape->view_width(), 100);
  EXPECT_DOUBLE_EQ(host.item()->width(), 100);
  EXPECT_DOUBLE_EQ(host.item()->x(), 100);
  // Selected with the select tool: the outline is painted with the shape, orange in high contrast.
  host.bridge().set_tool("select");
  host.bridge().set_selected_mark(3);
  host.theme().set_mode(2);
  EXPECT_TRUE(shape->outline_shown());
  EXPECT_EQ(shape->outline_color(), QColor("#f38518"));
  host.bridge().set_presenting(true);
  EXPECT_FALSE(shape->outline_shown());
  host.bridge().set_presenting(false);
  host.theme().set_mode(0);

  // Markup in a text mark shows as text.
  QVariantMap text = mark(3, "text");
  text["text"] = "<img src=\"file:///etc/hostname\">";
  host.item()->setProperty("row", text);
  QObject* shown = host.item()->findChild<QObject*>("mark_text");
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->property("textFormat").toInt(), 0);  // plain text
  EXPECT_EQ(shown->property("text").toString(), "<img src=\"file:///etc/hostname\">");
  EXPECT_NE(host.item()->findChild<QObject*>("mark_selection_frame"), nullptr);

  QVariantMap note = mark(3, "note");
  note["text"] = "Ghi chú dài";
  note["color"] = "#202020";
  host.item()->setProperty("row", note);
  QObject* note_text = host.item()->findChild<QObject*>("mark_note_text");
  ASSERT_NE(note_text, nullptr);
  EXPECT_EQ(qm::ui::test::hex(note_text->property("color")), "#151719");
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(host.item()->findChild<QObject*>("mark_shape"), nullptr);
}

}  // namespace

namespace {

TEST(CanvasMarks, BadgesNumberTheRows) {
  QVariantMap row = mark(5, "rect");
  ComponentHost host("MarkBadge", {{"row", row}, {"row_index", 9}}, {400, 300});
  EXPECT_EQ(host.item()->findChild<QObject*>("mark_badge_text")->property("text").toString(), "10");
  // Without a workspace the slide has no size: the badge sits at 2, 2.
  EXPECT_DOUBLE_EQ(host.item()->x(), 2);
  host.bridge().set_tool("select");
  QTest::mouseMove(host.window(), QPoint(12, 12));
  EXPECT_EQ(host.bridge().hover_mark(), 5);
  QTest::mouseMove(host.window(), QPoint(200, 200));
  EXPECT_EQ(host.bridge().hover_mark(), -1);
  std::vector<int> selected;
  host.bridge().on_select_mark([&](int id) { selected.push_back(id); });
  QTest::mouseClick(host.window(), Qt::LeftButton, {}, QPoint(12, 12));
  EXPECT_EQ(selected, std::vector<int>{5});
}

}  // namespace
