// The confirmation dialog as a component: its parts and texts by kind and
// language, its three forms and their geometry, every input and the answer it
// sends through a recording dialog_action handler, its looks and what it
// shows to accessibility tools.
#include "qm/ui_testing/component_host.hpp"

#include "qm/i18n/qt_translator.hpp"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QQmlEngine>
#include <QSignalSpy>

namespace {

using qm::ui::test::ComponentHost;
using qm::ui::test::hex;

// Answers as the program would receive them.
struct Recorder {
  // Kept in the order of arrival, so a test can check the sequence as well as the values.
  QStringList answers;
  // The handler holds a pointer to this recorder, which must therefore stay at its address for as
  // long as answers can arrive.
  void install(qm::ui::AppBridge& bridge) {
    bridge.on_dialog_action([this](const QString& answer) { answers.append(answer); });
  }
};

// Couples one hosted ModalDialog with a recorder. The default window is higher than 560, so
// "recover" starts as the corner card and not as the bar.
struct Dialog {
  explicit Dialog(const QString& kind, QSize size = {1456, 859}) : host("ModalDialog", {}, size) {
    host.bridge().set_dialog_kind(kind);
    recorder.install(host.bridge());
  }
  // The body runs before the members are destroyed, so the item and its engine still exist for the
  // switch back to Vietnamese.
  ~Dialog() { qm::i18n::switch_language(false, qmlEngine(host.item())); }
  // Gives null for a part the present kind or form does not show; several tests rely on that to
  // check absence.
  QQuickItem* part(const char* name) const { return host.quick(QString::fromLatin1(name)); }
  QString text(const char* name) const {
    QQuickItem* p = part(name);
    // The marker keeps a missing part apart from a part whose text is empty.
    return p ? p->property("text").toString() : QStringLiteral("<none>");
  }
  // Maps through all parent items, so the result can be compared with the window coordinates of
  // card_rect.
  QRectF scene_rect(QQuickItem* it) const { return it->mapRectToScene(QRectF(0, 0, it->width(), it->height())); }
  void english(bool on) const { qm::i18n::switch_language(on, qmlEngine(host.item())); }
  // The keyboard focus goes to the item behind the button's base property, not to the button
  // itself. The button must exist, since its pointer is used unchecked.
  QQuickItem* button_base(const char* button) const {
    return qobject_cast<QQuickItem*>(part(button)->property("base").value<QObject*>());
  }
  void focus(const char* button) const {
    // Key events go to the active window, so it is activated before the item asks for the focus.
    host.activate();
    button_base(button)->forceActiveFocus();
  }

  ComponentHost host;
  Recorder recorder;
};

// One row of expectations: what a kind shows in one language, whether it blocks clicks beneath it,
// and how it tints the window.
struct KindCase {
  const char* kind;
  bool english;
  const char* title;
  const char* message;
  const char* cancel;
  const char* discard;  // "<none>" when absent
  const char* primary;
  bool catcher;
  // Alpha comes first in an eight-digit colour; the "recover" rows expect a fully transparent
  // backdrop because that kind does not block the window.
  const char* backdrop;
};

// Checks the texts after translation, where rules.cpp only yields source forms. "Delete slide?" is
// expected in both languages because its text is flagged as not translated.
TEST(ModalDialog, PartsAndTextsByKindAndLanguage) {
  // The rows "Recover" and "something-else" name no kind and must show the texts of "open"; the
  // first also shows that case counts.
  const KindCase cases[] = {
      {"delete-slide", false, "Delete slide?", "Slide có nội dung. Xóa slide này? Có thể Undo.", "Hủy", "<none>",
       "Delete", true, "#9e0f172a"},
      {"delete-slide", true, "Delete slide?", "This slide contains content. Delete it? You can undo this.", "Cancel",
       "<none>", "Delete", true, "#9e0f172a"},
      {"replace-source", false, "Replace PDF?", "Các trang PDF đã đặt sẽ được gỡ khỏi slide. Replace / Cancel.",
       "Hủy", "<none>", "Replace", true, "#9e0f172a"},
      {"remove-source", true, "Remove PDF?", "This file is used on slides. Remove it and its placed pages?",
       "Cancel", "<none>", "Remove", true, "#9e0f172a"},
      {"recover", false, "Khôi phục bản nháp?", "Phiên trước kết thúc đột ngột.\nKhôi phục bản nháp chưa lưu?",
       "Để sau", "Bỏ nháp", "Khôi phục", false, "#00000000"},
      {"recover", true, "Restore draft?", "The previous session ended unexpectedly.\nRestore the unsaved draft?",
       "Later", "Discard draft", "Restore", false, "#00000000"},
      {"close", true, "Save changes?", "This project has unsaved changes.\nSave before closing Quillmere?", "Cancel",
       "Don't save", "Save", true, "#9e0f172a"},
      {"open", false, "Lưu thay đổi?", "Dự án có thay đổi chưa lưu.\nLưu trước khi mở dự án khác?", "Hủy",
       "Không lưu", "Lưu", true, "#9e0f172a"},
      {"Recover", false, "Lưu thay đổi?", "Dự án có thay đổi chưa lưu.\nLưu trước khi mở dự án khác?", "Hủy",
       "Không lưu", "Lưu", true, "#9e0f172a"},
      {"something-else", true, "Save changes?",
       "This project has unsaved changes.\nSave before opening another project?", "Cancel", "Don't save", "Save",
       true, "#9e0f172a"},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << (c.english ? " en" : " vi"));
    // A new dialog for each row, so no part or text of the row before can satisfy a check.
    Dialog d(QString::fromUtf8(c.kind));
    d.english(c.english);
    EXPECT_EQ(d.text("title_part"), QString::fromUtf8(c.title));
    EXPECT_EQ(d.text("message_part"), QString::fromUtf8(c.message));
    // The header belongs to the bar, and this window is 859 high, so even "recover" must not have
    // one.
    EXPECT_EQ(d.part("header_part"), nullptr);
    EXPECT_EQ(d.host.get("cancel_button.label").toString(), QString::fromUtf8(c.cancel));
    // The discard_button property holds a null object when the kind offers no discard, so the
    // label is read only after that check.
    EXPECT_EQ(d.host.get("discard_button") .value<QObject*>() ? d.host.get("discard_button.label").toString()
                                                              : QStringLiteral("<none>"),
              QString::fromUtf8(c.discard));
    EXPECT_EQ(d.host.get("primary_button.label").toString(), QString::fromUtf8(c.primary));
    // Follows in_open_layer: the layer that catches clicks exists for the kinds that block the
    // window.
    EXPECT_EQ(d.part("click_catcher") != nullptr, c.catcher);
    EXPECT_EQ(hex(d.host.item()->property("color")), c.backdrop);
    // The labels shown are the accessible labels.
    EXPECT_EQ(d.host.get("primary_button.base.accessible_label").toString(), QString::fromUtf8(c.primary));
  }
}

// One dialog lives through all the changes, so texts and colours must follow through their
// bindings and not through a rebuilt component.
TEST(ModalDialog, LanguageThemeAndKindChangesShowAtOnce) {
  Dialog d(QStringLiteral("close"));
  EXPECT_EQ(d.text("title_part"), QStringLiteral("Lưu thay đổi?"));
  // The title changes here without the kind being set again, which is what the translated flag and
  // qsTr() in the markup are for.
  d.english(true);
  EXPECT_EQ(d.text("title_part"), QStringLiteral("Save changes?"));
  EXPECT_EQ(d.host.get("discard_button.label").toString(), QStringLiteral("Don't save"));
  d.english(false);
  EXPECT_EQ(d.host.get("discard_button.label").toString(), QStringLiteral("Không lưu"));
  // The confirmation texts stay English under the Vietnamese UI.
  d.host.bridge().set_dialog_kind(QStringLiteral("remove-source"));
  EXPECT_EQ(d.text("title_part"), QStringLiteral("Remove PDF?"));
  EXPECT_EQ(d.host.get("primary_button.label").toString(), QStringLiteral("Remove"));
  // Moving from "close" to "remove-source" must also take the third button away, not just change
  // its label.
  EXPECT_EQ(d.host.get("discard_button").value<QObject*>(), nullptr);

  EXPECT_EQ(hex(d.host.get("card.color")), "#ffffff");
  // Mode 0 was in force for the white card above; the colours below must all move with this one
  // call.
  d.host.theme().set_mode(1);
  EXPECT_EQ(hex(d.host.get("card.color")), "#161a23");
  EXPECT_EQ(hex(d.host.get("card.border.color")), "#2b3341");
  EXPECT_EQ(hex(d.host.item()->property("color")), "#cc05080e");
  EXPECT_EQ(hex(d.part("title_part")->property("color")), "#e6eaf2");
  EXPECT_EQ(hex(d.part("message_part")->property("color")), "#c3cad4");
  // Back to the mode the test began with.
  d.host.theme().set_mode(0);
}

// Repeats the numbers of card_rect, card_paddings, card_column and share_row on real items, so a
// change to a size in the rules has to be made here too.
TEST(ModalDialog, CentredCardGeometry) {
  Dialog d(QStringLiteral("close"));
  QQuickItem* card = d.host.quick("card");
  // x is (1456 - 420) / 2 = 518 and y is (859 - 188) / 2 = 335.5.
  EXPECT_EQ(d.scene_rect(card), QRectF(518, 335.5, 420, 188));
  // The shadow item has the card's own rectangle; blur and offset are separate properties and do
  // not enlarge it.
  EXPECT_EQ(d.scene_rect(d.host.quick("card_shadow")), QRectF(518, 335.5, 420, 188));
  EXPECT_EQ(d.host.quick("card_shadow")->property("blur").toDouble(), 22);
  EXPECT_EQ(d.host.quick("card_shadow")->property("offset_y").toDouble(), 8);
  EXPECT_EQ(d.host.quick("card_shadow")->property("radius").toDouble(), 20);
  EXPECT_EQ(card->property("radius").toDouble(), 20);
  // The dialog's root covers the whole window, since it carries the backdrop colour.
  EXPECT_EQ(d.scene_rect(d.host.item()), QRectF(0, 0, 1456, 859));
  EXPECT_EQ(d.scene_rect(d.part("click_catcher")), QRectF(0, 0, 1456, 859));

  // Title and message in card coordinates.
  QQuickItem* title = d.part("title_part");
  QQuickItem* message = d.part("message_part");
  const QRectF t = title->mapRectToItem(card, QRectF(0, 0, title->width(), title->height()));
  const QRectF m = message->mapRectToItem(card, QRectF(0, 0, message->width(), message->height()));
  EXPECT_EQ(t.topLeft(), QPointF(24, 24));
  // 420 less the paddings of 24 on both sides.
  EXPECT_EQ(t.width(), 372);
  EXPECT_EQ(t.height(), title->implicitHeight());
  // The title's height depends on the font, so the message's top is derived from it instead of
  // being a fixed number.
  EXPECT_EQ(m.topLeft(), QPointF(24, 24 + t.height() + 8));
  EXPECT_EQ(m.width(), 372);
  // The message stretches down to 8 above the row at 126, whatever the title's height.
  EXPECT_EQ(m.bottom(), 118);
  EXPECT_EQ(d.host.quick("button_row")->y(), 126);
  EXPECT_EQ(d.host.quick("button_row")->width(), 372);

  // Three buttons share 372 px: each its label's width plus a third of the rest.
  QQuickItem* cancel = d.host.quick("cancel_button");
  QQuickItem* discard = d.host.quick("discard_button");
  QQuickItem* primary = d.host.quick("primary_button");
  // 16 is the two gaps of 8 between three buttons. The thirds below hold because the buttons have
  // equal stretches and the labels fit.
  const double spare = 372 - 16 - cancel->property("natural_width").toDouble() -
                       discard->property("natural_width").toDouble() - primary->property("natural_width").toDouble();
  QQuickItem* row = d.host.quick("button_row");
  auto in_row = [&](QQuickItem* it) { return it->mapRectToItem(row, QRectF(0, 0, it->width(), it->height())); };
  EXPECT_DOUBLE_EQ(in_row(cancel).x(), 0);
  EXPECT_DOUBLE_EQ(cancel->width(), cancel->property("natural_width").toDouble() + spare / 3);
  EXPECT_DOUBLE_EQ(in_row(discard).x(), cancel->width() + 8);
  EXPECT_DOUBLE_EQ(discard->width(), discard->property("natural_width").toDouble() + spare / 3);
  // The right edge of the last button closes the sum: widths and gaps together must fill the row
  // exactly.
  EXPECT_DOUBLE_EQ(in_row(primary).right(), 372);
  EXPECT_EQ(cancel->height(), 38);

  // Two buttons: Cancel and primary share 364 px.
  d.host.bridge().set_dialog_kind(QStringLiteral("delete-slide"));
  // 372 less a single gap of 8. The pointers taken before the kind changed are still in use, so
  // both buttons must survive the change.
  EXPECT_DOUBLE_EQ(cancel->width() + primary->width(), 364);
  EXPECT_DOUBLE_EQ(primary->x(), cancel->width() + 8);

  // Odd sizes keep the half pixel; a narrow window lets the card overhang.
  d.host.window()->resize(1457, 861);
  // The new size reaches the items through events, so these must be handled before the geometry is
  // read.
  QCoreApplication::processEvents();
  // (1457 - 420) / 2 = 518.5 and (861 - 188) / 2 = 336.5.
  EXPECT_EQ(d.scene_rect(card), QRectF(518.5, 336.5, 420, 188));
  d.host.window()->resize(400, 480);
  QCoreApplication::processEvents();
  // (400 - 420) / 2 = -10: the card hangs over by 10 on each side instead of shrinking or being
  // moved inside.
  EXPECT_EQ(d.scene_rect(card), QRectF(-10, 146, 420, 188));
}

// The card pointer is fetched once and used through every form, so the same item must change its
// shape; title, message and header come and go and are looked up anew.
TEST(ModalDialog, RecoverCardBecomesTheBarAndBackOnResize) {
  Dialog d(QStringLiteral("recover"));
  QQuickItem* card = d.host.quick("card");
  // 1456 - 420 - 24 = 1012 and 859 - 188 - 72 = 599.
  EXPECT_EQ(d.scene_rect(card), QRectF(1012, 599, 420, 188));
  EXPECT_NE(d.part("title_part"), nullptr);

  d.host.window()->resize(1456, 540);
  QCoreApplication::processEvents();
  // 1456 - 560 - 24 = 872 and 540 - 56 - 72 = 412.
  EXPECT_EQ(d.scene_rect(card), QRectF(872, 412, 560, 56));
  EXPECT_EQ(d.part("title_part"), nullptr);
  EXPECT_EQ(d.part("message_part"), nullptr);
  QQuickItem* header = d.part("header_part");
  // Stops the test here if the header is missing, because its pointer is used below.
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->property("text").toString(), QStringLiteral("Khôi phục bản nháp?"));
  QQuickItem* row = d.host.quick("button_row");
  EXPECT_EQ(row->x(), 16);
  EXPECT_EQ(row->y(), 9);
  // 560 less 16 at the left and 9 at the right.
  EXPECT_EQ(row->width(), 535);
  // Four cells: the header grows 1.6 times as much as each button.
  QQuickItem* cancel = d.host.quick("cancel_button");
  QQuickItem* discard = d.host.quick("discard_button");
  QQuickItem* primary = d.host.quick("primary_button");
  const double header_grow = header->width() - header->implicitWidth();
  const double cancel_grow = cancel->width() - cancel->property("natural_width").toDouble();
  // The spare width is split into 1.6 + 1 + 1 + 1 = 4.6 parts: with 46 px to spare the header
  // would grow by 16 and each button by 10. Compared with a tolerance, as the shares come from
  // divisions.
  EXPECT_NEAR(header_grow, 1.6 * cancel_grow, 1e-9);
  EXPECT_NEAR(discard->width() - discard->property("natural_width").toDouble(), cancel_grow, 1e-9);
  auto in_row = [&](QQuickItem* it) { return it->mapRectToItem(row, QRectF(0, 0, it->width(), it->height())); };
  EXPECT_DOUBLE_EQ(in_row(header).x(), 0);
  EXPECT_DOUBLE_EQ(in_row(cancel).x(), header->width() + 8);
  EXPECT_DOUBLE_EQ(in_row(discard).x(), in_row(cancel).right() + 8);
  EXPECT_DOUBLE_EQ(in_row(primary).right(), 535);

  // 559 is still the bar, 560 the card again.
  d.host.window()->resize(1456, 559);
  QCoreApplication::processEvents();
  // The strict limit of compact() seen on screen: y is 559 - 56 - 72 = 431 here, and 560 - 188 -
  // 72 = 300 one pixel higher.
  EXPECT_EQ(d.scene_rect(card), QRectF(872, 431, 560, 56));
  d.host.window()->resize(1456, 560);
  QCoreApplication::processEvents();
  EXPECT_EQ(d.scene_rect(card), QRectF(1012, 300, 420, 188));
  EXPECT_EQ(d.part("header_part"), nullptr);
  EXPECT_NE(d.part("title_part"), nullptr);

  // The kind moving to a centred question brings the catcher and the scrim.
  d.host.bridge().set_dialog_kind(QStringLiteral("close"));
  // The window is still 560 high, so y is (560 - 188) / 2 = 186.
  EXPECT_EQ(d.scene_rect(card), QRectF(518, 186, 420, 188));
  EXPECT_NE(d.part("click_catcher"), nullptr);
}

// The dialog only reports an answer; closing it is left to the receiver. That is why three clicks
// on one dialog can give three answers.
TEST(ModalDialog, ClicksAnswerAndNeverWriteTheKind) {
  for (const char* kind : {"close", "recover"}) {
    SCOPED_TRACE(kind);
    Dialog d(QString::fromLatin1(kind));
    for (const char* button : {"cancel_button", "discard_button", "primary_button"}) {
      QQuickItem* b = d.part(button);
      // 19 is half the button height of 38, so the click lands in the middle.
      QTest::mouseClick(d.host.window(), Qt::LeftButton, {}, ComponentHost::at(b, QPointF(b->width() / 2, 19)));
      // A click leaves the keyboard focus alone.
      EXPECT_FALSE(b->property("has_focus").toBool());
    }
    // The primary button sends "save" for "recover" too: the answer names the button's role, not
    // its label.
    EXPECT_EQ(d.recorder.answers, (QStringList{"cancel", "discard", "save"}));
    EXPECT_EQ(d.host.bridge().dialog_kind(), QString::fromLatin1(kind));
  }
}

struct KeyCase {
  const char* kind;
  const char* button;
  Qt::Key key;
  const char* answer;  // "" for none
};

// Return, Enter and Space trigger the focused button. Escape means "cancel" on whichever button
// has the focus, but only for kinds in the blocking layer, so the "recover" rows expect no answer.
TEST(ModalDialog, KeysOnAFocusedButton) {
  const KeyCase cases[] = {
      {"close", "cancel_button", Qt::Key_Return, "cancel"},
      {"close", "cancel_button", Qt::Key_Space, "cancel"},
      {"close", "cancel_button", Qt::Key_Enter, "cancel"},
      {"close", "discard_button", Qt::Key_Return, "discard"},
      {"close", "discard_button", Qt::Key_Space, "discard"},
      {"close", "primary_button", Qt::Key_Return, "save"},
      {"close", "primary_button", Qt::Key_Space, "save"},
      {"close", "cancel_button", Qt::Key_Escape, "cancel"},
      {"close", "discard_button", Qt::Key_Escape, "cancel"},
      {"close", "primary_button", Qt::Key_Escape, "cancel"},
      {"delete-slide", "primary_button", Qt::Key_Return, "save"},
      {"delete-slide", "cancel_button", Qt::Key_Escape, "cancel"},
      {"recover", "cancel_button", Qt::Key_Return, "cancel"},
      {"recover", "discard_button", Qt::Key_Space, "discard"},
      {"recover", "primary_button", Qt::Key_Return, "save"},
      {"recover", "cancel_button", Qt::Key_Escape, ""},
      {"recover", "discard_button", Qt::Key_Escape, ""},
      {"recover", "primary_button", Qt::Key_Escape, ""},
      {"close", "primary_button", Qt::Key_A, ""},
      {"close", "cancel_button", Qt::Key_Delete, ""},
      {"close", "cancel_button", Qt::Key_Down, ""},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << " " << c.button << " key " << c.key);
    // A scope around the dialog stands for the window's key handler.
    auto host = ComponentHost::inline_markup(R"(
      import QtQuick
      import Quillmere.Bridge
      import Quillmere.Dialogs
      FocusScope {
        property int passed: 0
        width: 1456; height: 859
        readonly property Item dialog: dlg
        Keys.onPressed: passed += 1
        ModalDialog { id: dlg }
      })",
                                             {1456, 859});
    // The kind is set after the markup is built, so the buttons have to appear through bindings
    // before they are looked up below.
    host->bridge().set_dialog_kind(QString::fromLatin1(c.kind));
    Recorder recorder;
    recorder.install(host->bridge());
    host->activate();
    // The path starts at the scope's dialog property, because the root item here is the scope and
    // not the dialog.
    auto* button = host->quick(QStringLiteral("dialog.") + QString::fromLatin1(c.button));
    ASSERT_NE(button, nullptr);
    qobject_cast<QQuickItem*>(button->property("base").value<QObject*>())->forceActiveFocus();
    // Without this the rows that expect no answer would pass even if the key had reached nothing.
    ASSERT_TRUE(button->property("has_focus").toBool());
    QTest::keyClick(host->window(), c.key);
    // An empty answer string stands for an empty list. Comparing the whole list also catches an
    // answer sent twice.
    EXPECT_EQ(recorder.answers, *c.answer ? QStringList{QString::fromLatin1(c.answer)} : QStringList{});
    // Keys a button leaves stay in the dialog.
    EXPECT_EQ(host->get("passed").toInt(), 0);
    EXPECT_EQ(host->bridge().dialog_kind(), QString::fromLatin1(c.kind));
  }
}

// The focus order must match the visible order: cancel, discard, primary, and back with Backtab.
TEST(ModalDialog, TabMovesAlongTheButtons) {
  Dialog d(QStringLiteral("close"));
  d.focus("cancel_button");
  QTest::keyClick(d.host.window(), Qt::Key_Tab);
  EXPECT_TRUE(d.host.get("discard_button.has_focus").toBool());
  QTest::keyClick(d.host.window(), Qt::Key_Tab);
  EXPECT_TRUE(d.host.get("primary_button.has_focus").toBool());
  QTest::keyClick(d.host.window(), Qt::Key_Backtab);
  EXPECT_TRUE(d.host.get("discard_button.has_focus").toBool());
  // Moving the focus must not count as an answer.
  EXPECT_TRUE(d.recorder.answers.isEmpty());
}

// The kinds that block must keep a click from what lies beneath, while "recover" leaves the rest
// of the window usable.
TEST(ModalDialog, OutsideClicksAreSwallowedExceptForRecover) {
  for (const char* kind : {"close", "delete-slide", "recover"}) {
    SCOPED_TRACE(kind);
    // The MouseArea is declared before the dialog and so lies under it; its counter rises only for
    // clicks the dialog lets through.
    auto host = ComponentHost::inline_markup(R"(
      import QtQuick
      import Quillmere.Bridge
      import Quillmere.Dialogs
      Item {
        property int beneath: 0
        width: 1456; height: 859
        readonly property Item dialog: dlg
        MouseArea { anchors.fill: parent; onClicked: parent.beneath += 1 }
        ModalDialog { id: dlg }
      })",
                                             {1456, 859});
    host->bridge().set_dialog_kind(QString::fromLatin1(kind));
    Recorder recorder;
    recorder.install(host->bridge());
    // Left of the card in each of these cases: it starts at x 518 when centred and at 1012 for
    // "recover".
    QTest::mouseClick(host->window(), Qt::LeftButton, {}, QPoint(40, 300));
    // On the card, away from the buttons.
    QQuickItem* card = host->quick(QStringLiteral("dialog.card"));
    // y 10 lies within the top padding of 24, above the title and far from the buttons.
    QTest::mouseClick(host->window(), Qt::LeftButton, {}, ComponentHost::at(card, QPointF(200, 10)));
    const bool recover = QString::fromLatin1(kind) == QLatin1String("recover");
    // With "recover" both clicks pass through, even the one on the card itself; with the others
    // neither does.
    EXPECT_EQ(host->get("beneath").toInt(), recover ? 2 : 0);
    // A click outside is not a cancel: it sends nothing.
    EXPECT_TRUE(recorder.answers.isEmpty());
  }
}

TEST(ModalDialog, HoverAndHighContrastLooks) {
  Dialog d(QStringLiteral("close"));
  QQuickItem* cancel = d.part("cancel_button");
  QQuickItem* primary = d.part("primary_button");
  // Searches the direct children only and gives null if none is named "face". The cast makes both
  // returns the same type, which the lambda needs to deduce its result.
  auto face = [](QQuickItem* button) {
    for (QQuickItem* child : button->childItems())
      if (child->objectName() == QLatin1String("face")) return child;
    return static_cast<QQuickItem*>(nullptr);
  };
  EXPECT_EQ(hex(face(cancel)->property("color")), "#00000000");
  EXPECT_EQ(hex(face(primary)->property("color")), "#1f5faf");
  // Cancel has no fill of its own until the pointer is over it, while the primary button looks the
  // same with and without hover.
  QTest::mouseMove(d.host.window(), ComponentHost::at(cancel, QPointF(10, 10)));
  EXPECT_EQ(hex(face(cancel)->property("color")), "#eef1f6");
  QTest::mouseMove(d.host.window(), ComponentHost::at(primary, QPointF(10, 10)));
  // The pointer has moved on to the primary button, so Cancel must have lost its hover fill.
  EXPECT_EQ(hex(face(cancel)->property("color")), "#00000000");
  EXPECT_EQ(hex(face(primary)->property("color")), "#1f5faf");
  EXPECT_EQ(ComponentHost::get_from(face(primary), "border.width").toDouble(), 0);

  // Mode 2 marks things by borders instead of fills and drops the shadow. The pointer still rests
  // on the primary button, so its checks below are for the hovered state.
  d.host.theme().set_mode(2);
  EXPECT_EQ(hex(d.host.get("card.color")), "#000000");
  EXPECT_EQ(hex(d.host.get("card.border.color")), "#6fc3df");
  EXPECT_EQ(hex(d.host.get("card_shadow.color")), "#00000000");
  EXPECT_EQ(hex(d.host.item()->property("color")), "#cc000000");
  EXPECT_EQ(hex(face(primary)->property("color")), "#000000");
  EXPECT_EQ(ComponentHost::get_from(face(primary), "border.width").toDouble(), 2);
  EXPECT_EQ(hex(ComponentHost::get_from(face(primary), "border.color")), "#1aebff");
  EXPECT_EQ(hex(d.host.get("primary_button.label_color")), "#1aebff");
  // Hovering Cancel in this mode fills it with the card's own black, so the border is what sets it
  // off.
  QTest::mouseMove(d.host.window(), ComponentHost::at(cancel, QPointF(10, 10)));
  EXPECT_EQ(hex(face(cancel)->property("color")), "#000000");
  EXPECT_EQ(hex(ComponentHost::get_from(face(cancel), "border.color")), "#6fc3df");
  d.host.theme().set_mode(0);
  // The shadow was transparent in mode 2, so this shows that its colour returns with the mode.
  EXPECT_EQ(hex(d.host.get("card_shadow.color")), "#591f5faf");
}

// The accessible elements under an interface, depth first, in tree order.
void collect(QAccessibleInterface* iface, std::vector<QAccessibleInterface*>& out) {
  for (int i = 0; i < iface->childCount(); ++i) {
    QAccessibleInterface* child = iface->child(i);
    // An interface may report a child it cannot deliver; such an entry is skipped.
    if (!child) continue;
    // Added before its own children, which gives the reading order. The pointers are only
    // borrowed: Qt owns the interfaces.
    out.push_back(child);
    collect(child, out);
  }
}

TEST(ModalDialog, AccessibilityOrderRolesLabelsAndActions) {
  // Normally an assistive tool switches accessibility on; the test does so itself, before the
  // dialog is built.
  QAccessible::setActive(true);
  Dialog d(QStringLiteral("close"));
  d.english(true);
  QAccessibleInterface* root = QAccessible::queryAccessibleInterface(d.host.window());
  ASSERT_NE(root, nullptr);
  std::vector<QAccessibleInterface*> all;
  collect(root, all);
  QStringList seen;
  // Each element becomes one string of role, name and, for buttons, whether it is enabled, as in
  // "button:Cancel:true". Any unexpected role shows up as "other" and fails the comparison.
  for (QAccessibleInterface* a : all) {
    const QString role = a->role() == QAccessible::Button ? QStringLiteral("button")
                         : a->role() == QAccessible::StaticText ? QStringLiteral("text")
                                                                : QStringLiteral("other");
    seen << role + QLatin1Char(':') + a->text(QAccessible::Name) +
                (a->role() == QAccessible::Button ? (a->state().disabled ? QStringLiteral(":false")
                                                                         : QStringLiteral(":true"))
                                                  : QString());
  }
  // Title and message come first, then the buttons from left to right, each followed by the text
  // element of its own label.
  EXPECT_EQ(seen, (QStringList{"text:Save changes?",
                               "text:This project has unsaved changes.\nSave before closing Quillmere?",
                               "button:Cancel:true", "text:Cancel", "button:Don't save:true", "text:Don't save",
                               "button:Save:true", "text:Save"}));

  // The default action of each button gives its answer.
  for (QAccessibleInterface* a : all) {
    if (a->role() != QAccessible::Button) continue;
    QAccessibleActionInterface* actions = a->actionInterface();
    ASSERT_NE(actions, nullptr);
    EXPECT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    // Takes the route of an assistive tool, without mouse or keyboard, and must end in the same
    // answers as a click.
    actions->doAction(QAccessibleActionInterface::pressAction());
  }
  EXPECT_EQ(d.recorder.answers, (QStringList{"cancel", "discard", "save"}));

  // A blocking layer open while "recover" shows: its buttons are not in that
  // layer, so they are disabled and cannot take the focus. (Qt 6.4 reports no
  // disabled state for Quick items; the button element's own flag carries it.)
  d.host.bridge().set_dialog_kind(QStringLiteral("recover"));
  // Stands for another blocking layer being open while the dialog shows a kind that is not part of
  // it.
  d.host.bridge().set_focus_request(true);
  // The enabled flag is read from the first child of the base, so this depends on the order of the
  // children there.
  QQuickItem* keys = d.button_base("cancel_button")->childItems().at(0);
  QAccessibleInterface* cancel = QAccessible::queryAccessibleInterface(keys);
  ASSERT_NE(cancel, nullptr);
  // The language is still English, so Cancel carries the label "Later" that "recover" gives it.
  EXPECT_EQ(cancel->text(QAccessible::Name), QStringLiteral("Later"));
  EXPECT_FALSE(keys->isEnabled());
  // Asks for the focus explicitly; a disabled item must refuse it even then.
  d.focus("cancel_button");
  EXPECT_FALSE(d.host.get("cancel_button.has_focus").toBool());
  d.host.bridge().set_focus_request(false);
  // Releasing the layer enables the same item again, with no need to set the kind anew.
  EXPECT_TRUE(keys->isEnabled());
}

}  // namespace
