// The floating style panel in the main window: its rows by style target, the
// palette, the colour entry, the mark actions with recording handlers, focus
// hand-back, the text field's keys, the tooltips and the bubble, hiding under
// the file menu and repeated opening.
#include "qm/ui_testing/offscreen_app.hpp"

#include "qm/i18n/qt_translator.hpp"
#include "qm/ui/app_bridge.hpp"
#include "qm/ui/app_window.hpp"
#include "qm/ui/slide_nav.hpp"
#include "qm/ui/theme.hpp"

#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Walks the visual tree (childItems, not QObject children) depth first and returns the first
// match, the root included. A null root gives null, so a lookup inside a row that may not exist
// can be passed straight in.
QQuickItem* find_in(QQuickItem* root, const QString& name) {
  if (!root) return nullptr;
  if (root->objectName() == name) return root;
  for (QQuickItem* child : root->childItems())
    if (QQuickItem* hit = find_in(child, name)) return hit;
  return nullptr;
}

// Children come before their parent, so an item that sizes or places itself by its children is
// polished when theirs is done. The root must not be null.
void polish(QQuickItem* root) {
  for (QQuickItem* child : root->childItems()) polish(child);
  root->ensurePolished();
}

// QColor::name() yields "#rrggbb" and drops the alpha, so a transparent colour has to be checked
// through alpha() instead.
std::string hex_of(const QVariant& v) { return v.value<QColor>().name().toStdString(); }

// Each test gets a window of its own. Tests drive it through the bridge or real input events, call
// settle() so the panel catches up, then read item properties and the recorded handler calls.
class StylePanelWindow : public ::testing::Test {
protected:
  void SetUp() override {
    // The literal positions in the tests depend on this size: the panel's right edge at 1208 + 224
    // = 1432 lies 24 short of 1456.
    win = qm::ui_testing::own_window(1456, 859);
    ASSERT_TRUE(win);
    // Each handler only records its name and argument. The window carries out nothing, and a test
    // can compare both the calls and their order, for example "apply 5".
    win->on_apply_text_style([this](int id) { calls.push_back("apply " + std::to_string(id)); });
    win->on_duplicate_mark([this](int id) { calls.push_back("duplicate " + std::to_string(id)); });
    win->on_delete_mark([this](int id) { calls.push_back("delete " + std::to_string(id)); });
    win->on_select_mark([this](int id) { calls.push_back("select " + std::to_string(id)); });
    win->on_hex_color_input([this](const QString& t) { calls.push_back("hex " + t.toStdString()); });
    win->on_run_action([this](const QString& t) { calls.push_back("run " + t.toStdString()); });
  }
  void TearDown() override {
    // TearDown also runs when SetUp failed, hence the check. Going back to Vietnamese here covers
    // a test that stopped at an ASSERT while English was on.
    if (win) qm::i18n::switch_language(false, qmlEngine(&win->window()));
  }

  qm::ui::AppBridge& bridge() const { return win->bridge(); }
  QQuickWindow& window() const { return win->window(); }
  // Brings the panel to a finished state: pending events first, then deletions, then creation,
  // then layout. Tests that look at the moment before the panel is built must not call it.
  void settle() const {
    QCoreApplication::processEvents();
    // processEvents() alone can leave deleteLater() objects alive when no event loop is running,
    // so their deletion is asked for explicitly. Otherwise a closed panel could still be found.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    qm::ui::finish_background_creation(window());
    // Looked up only after creation has finished; it is null while the panel is closed.
    if (QQuickItem* p = panel()) polish(p);
  }
  // Active focus and key events need an active window, so tests that check either call this first.
  // The wait's result is dropped: a timeout does not end the test here.
  void show() const {
    window().show();
    window().requestActivate();
    (void)QTest::qWaitForWindowActive(&window());
  }
  // Writes the same flag that the tests read back as style_panel_open(), then settles, so the
  // panel can be used on return.
  void open() const {
    bridge().set_style_panel_open(true);
    settle();
  }
  // Searched anew on each call because closing destroys the panel. A pointer kept across a close
  // and reopen would refer to a deleted item.
  QQuickItem* panel() const { return qobject_cast<QQuickItem*>(win->find_item(QStringLiteral("style_panel"))); }
  // A missing item is reported by name but does not stop the test; the null is returned, so a
  // caller that dereferences it must be sure the panel is open.
  QQuickItem* item(const char* name) const {
    QQuickItem* hit = find_in(panel(), QString::fromLatin1(name));
    EXPECT_NE(hit, nullptr) << name;
    return hit;
  }
  // The panel exposes each row as a property that is null when the current style target has no
  // such row. The panel itself must exist.
  QQuickItem* row(const char* name) const { return panel()->property(name).value<QQuickItem*>(); }
  QVariant prop(const char* name) const { return panel()->property(name); }
  // The item expected to hold the keys once the panel has handed them back.
  QQuickItem* main_scope() const { return qobject_cast<QQuickItem*>(win->find_item(QStringLiteral("main_scope"))); }

  // Clicks the centre of the item in scene coordinates, so a button 132 wide is hit at its x 66.
  // The click may destroy the target, as the close button does, so nothing touches it after
  // settle().
  void click(QQuickItem* target) const {
    QTest::mouseClick(&window(), Qt::LeftButton, {},
                      target->mapToScene({target->width() / 2, target->height() / 2}).toPoint());
    settle();
  }
  // Moves the pointer without a press. It stays there for the following steps, which the tooltip
  // tests rely on when they close the panel or switch the language under it.
  void hover(QQuickItem* target) const {
    QTest::mouseMove(&window(), target->mapToScene({target->width() / 2, target->height() / 2}).toPoint());
    settle();
  }
  // Keyboard activation of a control's ButtonBase.
  void activate(QQuickItem* control) const {
    auto* base = control->property("base").value<QQuickItem*>();
    // A fatal check in a helper leaves only the helper; the calling test carries on.
    ASSERT_NE(base, nullptr);
    // Keys go to the item with active focus, so the base must have it before Space is sent.
    // Afterwards main_scope() having focus proves a hand-back, since the focus was certainly
    // elsewhere.
    base->forceActiveFocus();
    QTest::keyClick(&window(), Qt::Key_Space);
    settle();
  }
  // Sends one key click per char to whatever has the focus, so the text must be plain ASCII. It
  // does not settle.
  void type(const char* text) const {
    for (const char* c = text; *c; ++c) QTest::keyClick(&window(), *c);
  }
  // Empties the list while returning it, so each check sees only the calls made since the previous
  // one.
  std::vector<std::string> take_calls() { return std::exchange(calls, {}); }

  std::unique_ptr<qm::ui::AppWindow> win;
  std::vector<std::string> calls;
};

TEST_F(StylePanelWindow, PlaceSizeAndColumnAtTheDesignSize) {
  open();
  ASSERT_NE(panel(), nullptr);
  EXPECT_EQ(panel()->x(), 1208);
  EXPECT_EQ(panel()->y(), 184);
  EXPECT_EQ(panel()->width(), 224);
  // The panel is as tall as its column plus 20, up to 600: a column of 500 gives 520, one of 700
  // gives 600.
  auto* column = item("style_panel_column");
  // Tool "select": all thirteen cells, 12 gaps of 7.
  EXPECT_EQ(panel()->height(), std::min(600.0, column->height() + 20));
  EXPECT_EQ(item("row_text_content")->height(), 54);
  EXPECT_EQ(item("palette_swatch_17")->x(), 175);
  EXPECT_EQ(item("palette_swatch_17")->y(), 74);
  EXPECT_EQ(item("use_color_wrapper")->x(), 128);
  EXPECT_EQ(item("apply_button")->width(), 132);
  EXPECT_EQ(item("opacity_minus")->x(), 100);
  // One pixel of slack above the 600 cap: a column of 581 makes 601 and counts as fitting, 582
  // makes 602 and does not.
  EXPECT_EQ(prop("more_below").toBool(), column->height() + 20 > 601);
}

// Opening returns before the panel's objects exist (the press that opened it
// is drawn first); they follow between frames.
TEST_F(StylePanelWindow, IsBuiltBetweenFramesAfterOpening) {
  show();
  open();
  ASSERT_NE(panel(), nullptr);
  // Starts from a state where the panel has been built once and destroyed, so the next opening is
  // a repeated one.
  bridge().set_style_panel_open(false);
  settle();
  EXPECT_EQ(panel(), nullptr);

  bridge().set_style_panel_open(true);
  // Checked straight after the write, with no settle(), which would finish the creation and hide
  // the delay.
  EXPECT_EQ(panel(), nullptr);
  qm::ui::finish_background_creation(window());
  ASSERT_NE(panel(), nullptr);
  EXPECT_NE(item("palette_swatch_17"), nullptr);

  // Closed again before it was built: nothing is left behind.
  bridge().set_style_panel_open(false);
  settle();
  // The flag goes up and down with nothing run in between. settle() then finishes any pending
  // creation, which must not bring up a panel that is no longer wanted.
  bridge().set_style_panel_open(true);
  bridge().set_style_panel_open(false);
  settle();
  EXPECT_EQ(panel(), nullptr);
}

TEST_F(StylePanelWindow, ScrollsWithTheBandInAShortWindowAndComesBackAtTheTop) {
  // Resized before opening, so the panel is built for the short window.
  window().resize(1456, 520);
  open();
  auto* scroll = item("style_panel_scroll");
  EXPECT_EQ(panel()->height(), 262);  // R 456 - 194
  EXPECT_TRUE(prop("more_below").toBool());
  EXPECT_TRUE(item("more_below_band")->isVisible());
  // Content height minus viewport height is the largest scroll offset, the very end of the column.
  scroll->setProperty("contentY", scroll->property("contentHeight").toDouble() - scroll->height());
  settle();
  EXPECT_FALSE(prop("more_below").toBool());

  // An offset other than 0 is set first; otherwise the check for 0 after reopening would prove
  // nothing.
  scroll->setProperty("contentY", 100);
  bridge().set_file_menu_open(true);
  settle();
  EXPECT_EQ(panel(), nullptr);
  // The file menu takes the panel's objects away but leaves the open flag set, which is why
  // closing the menu alone brings the panel back.
  EXPECT_TRUE(bridge().style_panel_open());
  bridge().set_file_menu_open(false);
  settle();
  ASSERT_NE(panel(), nullptr);
  // Must be looked up again, as the earlier scroll pointer belonged to the destroyed panel.
  EXPECT_EQ(item("style_panel_scroll")->property("contentY").toDouble(), 0);
}

TEST_F(StylePanelWindow, RowsFollowTheStyleTarget) {
  show();
  open();
  // The order of these names fixes the digits in the strings compared below: "1100000" means
  // stroke width and line style only.
  const char* rows[] = {"stroke_width_row", "line_style_row",  "fill_row",          "arrow_heads_row",
                        "cloud_bumps_row",  "font_size_row",   "text_content_field"};
  auto present = [&] {
    std::string s;
    for (const char* r : rows) s += row(r) ? '1' : '0';
    return s;
  };
  EXPECT_EQ(present(), "1111111");
  EXPECT_EQ(prop("panel_title").toString(), QStringLiteral("Nét & màu"));
  // With nothing selected the eraser offers the same full set of rows as the select tool.
  bridge().set_tool("eraser");
  settle();
  EXPECT_EQ(present(), "1111111");

  bridge().set_tool("pen");
  settle();
  EXPECT_EQ(present(), "1100000");
  EXPECT_EQ(prop("panel_title").toString(), QStringLiteral("Bút"));
  // A QPointer turns null when its object is deleted, which lets the test tell a destroyed row
  // from a hidden one.
  QPointer<QQuickItem> first_width_row = row("stroke_width_row");

  bridge().set_tool("text");
  settle();
  EXPECT_EQ(present(), "0000011");
  EXPECT_EQ(prop("caption_text").toString(), QStringLiteral("MÀU CHỮ"));
  EXPECT_TRUE(first_width_row.isNull());
  // The field takes focus from a short timer of its own.
  EXPECT_TRUE(QTest::qWaitFor([&] { return find_in(row("text_content_field"), "text_content_input")->hasActiveFocus(); },
                              5000));

  // A note selected under the pen.
  bridge().set_tool("pen");
  bridge().set_selected_mark_kind("note");
  bridge().set_selected_mark(3);
  settle();
  // The selected mark decides the rows, not the tool: the pen is active, yet the two text rows
  // appear.
  EXPECT_EQ(present(), "0000011");
  EXPECT_EQ(prop("panel_title").toString(), QStringLiteral("Ghi chú"));
  EXPECT_EQ(prop("caption_text").toString(), QStringLiteral("MÀU GIẤY"));
  EXPECT_EQ(find_in(row("text_content_field"), "text_placeholder")->property("text").toString(),
            QStringLiteral("Nội dung ghi chú…"));

  // An id of -1 means no mark is selected, so the pen's own rows return even though the kind still
  // says "note".
  bridge().set_selected_mark(-1);
  settle();
  EXPECT_EQ(present(), "1100000");
  ASSERT_NE(row("stroke_width_row"), nullptr);
  // This row is a new object; it has to take the stroke width from the bridge again to show 3 px.
  EXPECT_EQ(find_in(row("stroke_width_row"), "stepper_value")->property("text").toString(), QStringLiteral("3 px"));
}

TEST_F(StylePanelWindow, PaletteRingAndSwatchWriteOnlyTheStrokeColour) {
  open();
  // The ring is an object of its own, null on a swatch that is not the current colour. The default
  // stroke colour is that of swatch 0.
  EXPECT_NE(item("palette_swatch_0")->property("ring").value<QQuickItem*>(), nullptr);
  // A colour that none of the 18 swatches has, so no ring may remain.
  bridge().set_stroke_color(QColor("#123456"));
  settle();
  for (int i = 0; i < 18; ++i)
    EXPECT_EQ(item(qPrintable(QStringLiteral("palette_swatch_%1").arg(i)))->property("ring").value<QQuickItem*>(),
              nullptr);
  click(item("palette_swatch_4"));
  EXPECT_EQ(hex_of(QVariant(bridge().stroke_color())), "#2d7ff9");
  EXPECT_NE(item("palette_swatch_4")->property("ring").value<QQuickItem*>(), nullptr);
  // Picking a swatch changes the tool style only; it neither applies to a mark nor passes through
  // the colour entry handler.
  EXPECT_TRUE(take_calls().empty());
  EXPECT_TRUE(bridge().style_panel_open());
}

TEST_F(StylePanelWindow, ColourEntryPlaceholderReadinessAndUseColour) {
  show();
  open();
  auto* host = item("hex_placeholder_host");
  // The hint is loaded and unloaded rather than hidden, so a null item means it is gone.
  EXPECT_NE(host->property("item").value<QObject*>(), nullptr);
  auto* input = item("hex_input");
  input->forceActiveFocus();
  settle();
  // Focus alone removes the hint, although the field is still empty.
  EXPECT_EQ(host->property("item").value<QObject*>(), nullptr);

  type("#1f5");
  settle();
  EXPECT_EQ(bridge().hex_color_text(), QStringLiteral("#1f5"));
  // Three digits are not enough; with the three typed later the text becomes "#1f5faf" and is
  // ready.
  EXPECT_FALSE(prop("hex_ready").toBool());
  EXPECT_FALSE(item("use_color_button")->property("base").value<QQuickItem*>()->isEnabled());
  click(item("use_color_button"));
  EXPECT_TRUE(take_calls().empty());

  input->forceActiveFocus();  // the click fell through to the card, which took the keys back
  type("faf");
  QTest::keyClick(&window(), Qt::Key_Return);  // Enter applies nothing
  settle();
  EXPECT_TRUE(take_calls().empty());
  EXPECT_TRUE(prop("hex_ready").toBool());
  click(item("use_color_button"));
  EXPECT_EQ(take_calls(), std::vector<std::string>{"hex #1f5faf"});

  // The accessible set-value writes the field's text directly.
  input->setProperty("text", QStringLiteral("GGGGGG"));
  // The field passes on text that is no colour at all. Whether it can be used is told separately
  // by hex_ready.
  EXPECT_EQ(bridge().hex_color_text(), QStringLiteral("GGGGGG"));
  // The opposite direction, from bridge to field, read back without settling.
  bridge().set_hex_color_text(QStringLiteral("#000000"));
  EXPECT_EQ(input->property("text").toString(), QStringLiteral("#000000"));

  // Focus leaves an emptied field: the hint is back.
  bridge().set_hex_color_text(QString());
  item("opacity_row")->forceActiveFocus();
  settle();
  // The hint needs both conditions, an empty text and no focus in the field.
  EXPECT_NE(host->property("item").value<QObject*>(), nullptr);
}

TEST_F(StylePanelWindow, MarkActionsWithoutAndWithASelection) {
  show();
  open();
  click(item("apply_button"));
  EXPECT_TRUE(take_calls().empty());
  EXPECT_TRUE(main_scope()->hasActiveFocus());
  EXPECT_FALSE(item("apply_button")->property("base").value<QQuickItem*>()->isEnabled());
  click(item("duplicate_button"));
  click(item("delete_button"));
  // Duplicate and delete stay enabled without a selection and pass -1 on, so their handlers have
  // to cope with "no mark". Apply is disabled and calls nothing.
  EXPECT_EQ(take_calls(), (std::vector<std::string>{"duplicate -1", "delete -1"}));

  bridge().set_selected_mark_kind("rect");
  bridge().set_selected_mark(5);
  settle();
  EXPECT_EQ(hex_of(item("apply_button")->property("color")), "#1f5faf");
  click(item("apply_button"));
  EXPECT_TRUE(main_scope()->hasActiveFocus());
  // The same button by keyboard, since the focus hand-back has to work on both paths. Together
  // with the click above this gives the two "apply 5" entries.
  activate(item("apply_button"));
  EXPECT_TRUE(main_scope()->hasActiveFocus());
  activate(item("duplicate_button"));
  activate(item("delete_button"));
  EXPECT_TRUE(main_scope()->hasActiveFocus());
  EXPECT_EQ(take_calls(), (std::vector<std::string>{"apply 5", "apply 5", "duplicate 5", "delete 5"}));
}

TEST_F(StylePanelWindow, CloseByPointerKeepsFocusCloseByKeyHandsItBack) {
  show();
  open();
  // Puts the focus inside the panel first, so that a hand-back by the pointer path would show up
  // as a change.
  item("hex_input")->forceActiveFocus();
  click(item("style_panel_close"));
  EXPECT_FALSE(bridge().style_panel_open());
  EXPECT_EQ(panel(), nullptr);
  EXPECT_FALSE(main_scope()->hasActiveFocus());

  open();
  // Space on the close button destroys the button that has the focus, so the keys must be given to
  // another item explicitly.
  activate(item("style_panel_close"));
  EXPECT_FALSE(bridge().style_panel_open());
  EXPECT_TRUE(main_scope()->hasActiveFocus());
}

TEST_F(StylePanelWindow, ALongTextGrowsItsFieldInsteadOfRunningOverTheRowBelow) {
  show();
  // Set before opening, so the panel is built with the text row already in it.
  bridge().set_tool("text");
  open();
  auto* field = row("text_content_field");
  ASSERT_NE(field, nullptr);
  auto* input = find_in(field, "text_content_input");
  ASSERT_NE(input, nullptr);
  EXPECT_EQ(field->height(), 54);
  bridge().set_edit_text(QStringLiteral("A long text for a note that wraps over many lines of the narrow field in "
                                        "the style panel, far more than the two that fit at first"));
  settle();
  const double text_height = input->property("contentHeight").toDouble();
  // Guards the checks that follow: with a text that had not outgrown the field they would hold
  // without any growth.
  EXPECT_GT(text_height, 38);
  // Every line lies inside the field, and the field ends above the next row.
  EXPECT_GE(input->height(), text_height);
  // Field, input and next row have different parents, so all are compared in scene coordinates.
  // The box uses the text's own height, not that of the input item.
  const QRectF text_box = input->mapRectToScene({0, 0, input->width(), text_height});
  const QRectF field_box = field->mapRectToScene({0, 0, field->width(), field->height()});
  EXPECT_LE(text_box.bottom(), field_box.bottom());
  // Only the top edge is compared, so a rectangle of one by one is enough.
  const QRectF next = item("action_row")->mapRectToScene({0, 0, 1, 1});
  EXPECT_LE(field_box.bottom(), next.top());
  bridge().set_edit_text({});
  settle();
  EXPECT_EQ(field->height(), 54);
}

TEST_F(StylePanelWindow, TextFieldKeys) {
  show();
  bridge().set_tool("text");
  bridge().set_selected_mark_kind("note");
  bridge().set_selected_mark(7);
  bridge().set_edit_text("Hello");
  open();
  auto* input = find_in(row("text_content_field"), "text_content_input");
  ASSERT_NE(input, nullptr);
  // Focus is forced here rather than waiting for the field's own timer.
  input->forceActiveFocus();
  QTest::keyClick(&window(), Qt::Key_Return);
  settle();
  EXPECT_EQ(take_calls(), std::vector<std::string>{"apply 7"});
  EXPECT_TRUE(main_scope()->hasActiveFocus());
  // Enter applies and hands the keys back but adds no line break to the text.
  EXPECT_EQ(bridge().edit_text(), QStringLiteral("Hello"));

  input->forceActiveFocus();
  // Only this plain key reaches the text, turning "Hello" into "Hellos". The three chords after it
  // run actions; Ctrl+S and Ctrl+Shift+S both give "save".
  QTest::keyClick(&window(), Qt::Key_S);  // typed
  QTest::keyClick(&window(), Qt::Key_S, Qt::ControlModifier);
  QTest::keyClick(&window(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
  QTest::keyClick(&window(), Qt::Key_O, Qt::ControlModifier);
  settle();
  EXPECT_EQ(bridge().edit_text(), QStringLiteral("Hellos"));
  EXPECT_EQ(take_calls(), (std::vector<std::string>{"run save", "run save", "run open"}));
  EXPECT_TRUE(bridge().style_panel_open());

  // Escape does four things at once: it empties the text, deselects with -1, closes the panel and
  // hands back the keys. The input pointer is dead after this.
  QTest::keyClick(&window(), Qt::Key_Escape);
  settle();
  EXPECT_EQ(bridge().edit_text(), QString());
  EXPECT_EQ(take_calls(), std::vector<std::string>{"select -1"});
  EXPECT_FALSE(bridge().style_panel_open());
  EXPECT_EQ(panel(), nullptr);
  EXPECT_TRUE(main_scope()->hasActiveFocus());
}

// While the text field has the keys, the window's shortcuts wait: F5 does not
// start the show under the typing, F6 opens no presenter, Ctrl+] and Delete
// leave the selected mark alone; the editing keys edit and Ctrl+S still saves.
// Once Enter has handed the keys back, F5 presents.
TEST_F(StylePanelWindow, WindowShortcutsWaitWhileTheTextFieldHasTheKeys) {
  win->on_open_presenter([this] { calls.push_back("presenter"); });
  win->on_bring_mark_to_front([this](int id) { calls.push_back("front " + std::to_string(id)); });
  win->on_delete_mark([this](int id) { calls.push_back("delete " + std::to_string(id)); });
  show();
  // With three slides Page Down would have somewhere to go, so staying on slide 0 means something.
  bridge().set_slide_count(3);
  bridge().set_tool("text");
  bridge().set_selected_mark_kind("text");
  // Gives Ctrl+] and Delete a mark to act on, were they to reach the window.
  bridge().set_selected_mark(5);
  open();
  auto* input = find_in(row("text_content_field"), "text_content_input");
  ASSERT_NE(input, nullptr);
  // Waits for the field to take focus by itself, so its timer cannot fire in the middle of the
  // typing.
  ASSERT_TRUE(QTest::qWaitFor([&] { return input->hasActiveFocus(); }, 10000));
  type("abc");
  settle();
  ASSERT_EQ(bridge().edit_text(), QStringLiteral("abc"));
  for (Qt::Key k : {Qt::Key_F5, Qt::Key_F6}) QTest::keyClick(&window(), k);
  QTest::keyClick(&window(), Qt::Key_BracketRight, Qt::ControlModifier);
  // The editing keys trace "abc" to "ab" (Backspace), then, from the start of the line, to "b"
  // (Delete).
  QTest::keyClick(&window(), Qt::Key_Backspace);
  QTest::keyClick(&window(), Qt::Key_Home);
  QTest::keyClick(&window(), Qt::Key_Delete);
  QTest::keyClick(&window(), Qt::Key_End);
  QTest::keyClick(&window(), Qt::Key_PageDown);
  settle();
  EXPECT_FALSE(bridge().presenting());
  EXPECT_EQ(bridge().edit_text(), QStringLiteral("b"));
  EXPECT_EQ(win->nav().current_slide(), 0);
  EXPECT_EQ(take_calls(), std::vector<std::string>{});
  EXPECT_TRUE(input->hasActiveFocus());

  QTest::keyClick(&window(), Qt::Key_S, Qt::ControlModifier);
  settle();
  EXPECT_EQ(take_calls(), std::vector<std::string>{"run save"});
  EXPECT_FALSE(bridge().presenting());

  QTest::keyClick(&window(), Qt::Key_Return);
  settle();
  EXPECT_EQ(take_calls(), std::vector<std::string>{"apply 5"});
  // Fatal, because F5 below would otherwise be sent to the text field and the last check would be
  // meaningless.
  ASSERT_TRUE(main_scope()->hasActiveFocus());
  QTest::keyClick(&window(), Qt::Key_F5);
  settle();
  EXPECT_TRUE(bridge().presenting());
  bridge().set_presenting(false);
  settle();
}

TEST_F(StylePanelWindow, TooltipsPublishAndWithdraw) {
  show();
  open();
  auto* minus = item("opacity_minus");
  auto* plus = item("opacity_plus");
  hover(minus);
  EXPECT_EQ(bridge().tooltip_text(), QStringLiteral("Giảm độ mờ"));
  // The tooltip is published 40 left of the button's left edge, but not below 0, and 22 above its
  // top.
  const QPointF at = minus->mapToScene({0, 0});
  EXPECT_EQ(bridge().tooltip_x(), std::max(at.x() - 40, 0.0));
  EXPECT_EQ(bridge().tooltip_y(), at.y() - 22);
  // Straight from one button to the next: the first one's leaving must not wipe the text the
  // second has just published.
  hover(plus);
  EXPECT_EQ(bridge().tooltip_text(), QStringLiteral("Tăng độ mờ"));
  EXPECT_EQ(bridge().tooltip_x(), plus->mapToScene({0, 0}).x() - 40);
  auto* bubble = qobject_cast<QQuickItem*>(win->find_item(QStringLiteral("tooltip_bubble")));
  ASSERT_NE(bubble, nullptr);
  EXPECT_EQ(bubble->x(), bridge().tooltip_x());
  EXPECT_EQ(bubble->height(), 28);
  hover(item("style_panel_caption"));
  EXPECT_EQ(bridge().tooltip_text(), QString());

  // Language switch while hovered: leaving still withdraws the old text.
  hover(plus);
  // The button's own text is now English while the published one may still be Vietnamese, so a
  // withdrawal that compared the two would miss it.
  qm::i18n::switch_language(true, qmlEngine(&window()));
  settle();
  hover(item("style_panel_caption"));
  EXPECT_EQ(bridge().tooltip_text(), QString());
  qm::i18n::switch_language(false, qmlEngine(&window()));
  settle();

  // Closing while hovered withdraws it as well.
  hover(item("opacity_minus"));
  EXPECT_EQ(bridge().tooltip_text(), QStringLiteral("Giảm độ mờ"));
  // The pointer does not move here, so the withdrawal has to come from the button going away, not
  // from a later hover elsewhere.
  bridge().set_style_panel_open(false);
  settle();
  EXPECT_EQ(bridge().tooltip_text(), QString());

  // A stepper row button in the column publishes the same way.
  open();
  hover(find_in(row("stroke_width_row"), "stepper_plus"));
  EXPECT_EQ(bridge().tooltip_text(), QStringLiteral("Tăng độ dày"));
}

TEST_F(StylePanelWindow, BubbleStandsAt160ByDefault) {
  // Text alone brings up the bubble, with no panel open and no place published, so it stands at
  // its default position.
  bridge().set_tooltip_text(QStringLiteral("Ghi chú"));
  settle();
  auto* bubble = qobject_cast<QQuickItem*>(win->find_item(QStringLiteral("tooltip_bubble")));
  ASSERT_NE(bubble, nullptr);
  EXPECT_EQ(bubble->x(), 160);
  EXPECT_EQ(bubble->y(), -14);
  auto* label = find_in(bubble, "tooltip_label");
  EXPECT_EQ(bubble->width(), label->implicitWidth() + 20);
  EXPECT_EQ(bubble->property("appeared").toBool(), true);
  bridge().set_tooltip_text(QString());
  settle();
  // An empty text removes the bubble object itself, not just its visibility.
  EXPECT_EQ(win->find_item(QStringLiteral("tooltip_bubble")), nullptr);
}

// At the window's minimum width, in English, every button of the panel that
// publishes a tooltip gets its bubble inside the window: the long texts of the
// plus buttons near the right edge ("Increase thickness") move left instead of
// being cut; a bubble with room stays where it was published.
TEST_F(StylePanelWindow, EnglishTooltipsNearTheRightEdgeStayInsideTheWindow) {
  // The fixture's window goes before the narrow one is made. The new window has no recording
  // handlers, and TearDown later resets the language through it.
  win.reset();
  win = qm::ui_testing::own_window(960, 859);
  ASSERT_TRUE(win);
  show();
  ASSERT_EQ(window().width(), 960);
  qm::i18n::switch_language(true, qmlEngine(&window()));
  bridge().set_tool("select");  // every stepper row shows
  open();
  struct Case {
    const char* row;  // nullptr: the opacity row's own buttons
    const char* button;
    const char* text;
  };
  // Record which branch ran, so the test cannot pass with every bubble falling into the same case.
  bool moved = false, kept = false;
  for (const Case c : {Case{nullptr, "opacity_minus", "Decrease opacity"},
                       Case{nullptr, "opacity_plus", "Increase opacity"},
                       Case{"stroke_width_row", "stepper_minus", "Decrease thickness"},
                       Case{"stroke_width_row", "stepper_plus", "Increase thickness"},
                       Case{"cloud_bumps_row", "stepper_minus", "Smaller cloud bumps"},
                       Case{"cloud_bumps_row", "stepper_plus", "Larger cloud bumps"},
                       Case{"font_size_row", "stepper_minus", "Decrease font size"},
                       Case{"font_size_row", "stepper_plus", "Increase font size"}}) {
    SCOPED_TRACE(c.text);
    // The stepper buttons carry the same names in each row, so the search has to start at the row
    // and not at the panel.
    QQuickItem* button = c.row ? find_in(row(c.row), QString::fromLatin1(c.button)) : item(c.button);
    ASSERT_NE(button, nullptr);
    // Rests on the caption first, so the previous tooltip is withdrawn and each case starts
    // without a bubble.
    hover(item("style_panel_caption"));
    hover(button);
    ASSERT_EQ(bridge().tooltip_text(), QString::fromUtf8(c.text));
    auto* bubble = qobject_cast<QQuickItem*>(win->find_item(QStringLiteral("tooltip_bubble")));
    ASSERT_NE(bubble, nullptr);
    // settle() polishes the panel only, and the bubble is looked up apart from it.
    polish(bubble);
    auto* label = find_in(bubble, "tooltip_label");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(bubble->width(), label->implicitWidth() + 20);
    const QRectF box = bubble->mapRectToScene({0, 0, bubble->width(), bubble->height()});
    EXPECT_GE(box.left(), 0);
    EXPECT_LE(box.right(), window().width());
    const double published = bridge().tooltip_x();
    // For example, published at 900 with a width of 130 it would end at 1030, past 960, so it must
    // end at 960 and start at 830.
    if (published + bubble->width() > window().width()) {
      moved = true;
      EXPECT_EQ(box.right(), window().width());
    } else {
      kept = true;
      EXPECT_EQ(box.left(), published);
    }
  }
  // The table holds both kinds of place.
  EXPECT_TRUE(moved);
  EXPECT_TRUE(kept);
}

TEST_F(StylePanelWindow, SteppersChipsAndTogglesWriteTheToolStyle) {
  open();
  auto* width_row = row("stroke_width_row");
  click(find_in(width_row, "stepper_plus"));
  EXPECT_EQ(bridge().stroke_width(), 4);
  click(item("opacity_minus"));
  EXPECT_EQ(item("opacity_value")->property("text").toString(), QStringLiteral("90%"));
  // The segment's index is the value written: segment 2 gives dash style 2, segment 0 of the arrow
  // row gives no heads.
  click(find_in(row("line_style_row"), "segment_2"));
  EXPECT_EQ(bridge().dash_style(), 2);
  click(find_in(row("arrow_heads_row"), "segment_0"));
  EXPECT_EQ(bridge().arrow_heads(), 0);
  click(find_in(row("cloud_bumps_row"), "stepper_minus"));
  EXPECT_EQ(find_in(row("cloud_bumps_row"), "stepper_value")->property("text").toString(), QStringLiteral("10"));
  // Starts from a fractional size to show that the read-out is still a whole number after a step.
  bridge().set_font_size(17.5);
  click(find_in(row("font_size_row"), "stepper_plus"));
  EXPECT_EQ(find_in(row("font_size_row"), "stepper_value")->property("text").toString(), QStringLiteral("20 px"));
  EXPECT_TRUE(take_calls().empty());

  // High contrast: the current chip and an "on" toggle are transparent pills
  // with a 2 px accent border.
  bridge().set_fill_enabled(false);
  // Fill was just switched off, so a single click must turn it on whatever the default is.
  click(find_in(row("fill_row"), "fill_toggle"));
  EXPECT_TRUE(bridge().fill_enabled());
  win->theme().set_mode(2);
  settle();
  auto* chip = find_in(row("line_style_row"), "segment_2");
  EXPECT_EQ(chip->property("border").value<QObject*>()->property("width").toDouble(), 2);
  // Alpha is read directly because hex_of() would show a transparent pill as an ordinary colour.
  EXPECT_EQ(chip->property("color").value<QColor>().alpha(), 0);
  auto* toggle = find_in(row("fill_row"), "fill_toggle");
  EXPECT_EQ(toggle->property("border").value<QObject*>()->property("width").toDouble(), 2);
  EXPECT_EQ(hex_of(toggle->property("border").value<QObject*>()->property("color")), "#1aebff");
  auto* bold = find_in(row("font_size_row"), "bold_toggle");
  EXPECT_EQ(bold->property("border").value<QObject*>()->property("width").toDouble(), 2);  // bold is on by default
  auto* other = find_in(row("line_style_row"), "segment_0");
  // The chip that is not current has no border, so in this theme the border is what marks the
  // state.
  EXPECT_EQ(other->property("border").value<QObject*>()->property("width").toDouble(), 0);
  win->theme().set_mode(0);
}

TEST_F(StylePanelWindow, RepeatedOpeningLeavesNoObjectsBehind) {
  auto count = [&] {
    // Objects waiting for deletion would still be counted, so they are deleted first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return window().findChildren<QObject*>().size();
  };
  open();
  bridge().set_style_panel_open(false);
  settle();
  // Taken after one full round, so objects made once on first use and kept belong to the baseline.
  const auto after_first = count();
  // Even one object left per round would add 200 to the count.
  for (int i = 0; i < 200; ++i) {
    open();
    bridge().set_style_panel_open(false);
    settle();
  }
  EXPECT_EQ(count(), after_first);
}

}  // namespace
