// The state card over an empty slide, loaded under a stand-in workspace that
// gives the slide's drawn size, with the real bridge and recording handlers.
#include "qm/ui_testing/component_host.hpp"

#include "qm/i18n/qt_translator.hpp"
#include "qm/ui/row_model.hpp"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QImage>
#include <QPointer>
#include <QRegularExpression>

#include <cmath>
#include <tuple>
#include <vector>

using qm::ui::test::ComponentHost;
using qm::ui::test::find;
using qm::ui::test::polish;
using qm::ui::test::hex;

namespace {

// The slide's size is set from C++ through slide_view_width and slide_view_height. Clearing make
// unloads the host and setting it builds a new one; host is null in between. The window is larger
// than the 800 x 450 slide, so taller and narrower slides can be tried in it.
const QByteArray stand_in = R"(
import QtQuick
import Quillmere.Bridge
import Quillmere.Workspace
Item {
    id: ws
    property real slide_view_width: 800
    property real slide_view_height: 450
    property bool make: true
    readonly property Item host: slot.item
    width: 900
    height: 800
    Loader {
        id: slot
        active: ws.make
        sourceComponent: Component { CanvasStatesHost { workspace: ws } }
    }
}
)";

// Walks the visual tree depth first, the root included, and returns the items in childItems order.
// Tests index into the result (corners[3], steps[0]), so they depend on that order. A null root
// gives an empty list, which lets the recursion and the callers skip the check.
std::vector<QQuickItem*> find_all(QQuickItem* root, const QString& name) {
  std::vector<QQuickItem*> out;
  if (!root) return out;
  if (root->objectName() == name) out.push_back(root);
  for (QQuickItem* child : root->childItems())
    for (QQuickItem* hit : find_all(child, name)) out.push_back(hit);
  return out;
}

// The path may be dotted, as in "label.text" or "turn.rotation", to reach a property of an object
// held by another.
QVariant get(QObject* o, const char* path) { return ComponentHost::get_from(o, QLatin1String(path)); }

// One colour all over, so a single pixel is enough to tell which page's picture a thumbnail shows.
QImage flat(QColor c) {
  QImage image(60, 40, QImage::Format_ARGB32);
  image.fill(c);
  return image;
}

// One call of the place-page handler, kept so that a test can check the arguments afterwards.
struct Place {
  int page;
  double x, y;
};

class Card {
public:
  Card() : host_(ComponentHost::inline_markup(stand_in, {900, 800})) {}
  // Puts language, file status and page rows back. This must stay in the destructor body, because
  // english() needs the engine of host_, which is destroyed after it. The theme and the output
  // size are not restored here; a test that changes them resets them itself.
  ~Card() {
    english(false);
    bridge().set_file_status(QStringLiteral("no file"));
    bridge().pdf_page_rows()->set_rows({});
  }

  qm::ui::AppBridge& bridge() { return host_->bridge(); }
  QQuickItem* host() { return qobject_cast<QQuickItem*>(get(host_->item(), "host").value<QObject*>()); }
  QQuickItem* item(const char* name) { return find(host(), QLatin1String(name)); }
  // The component a content row holds (null while the row is absent).
  QQuickItem* row(const char* slot) {
    // Null comes back both for an empty loader and for a slot name that is not found, so a
    // misspelt name would let a check for an absent row pass.
    QQuickItem* loader = item(slot);
    return loader ? qobject_cast<QQuickItem*>(get(loader, "item").value<QObject*>()) : nullptr;
  }
  // The host is missing after make(false), hence the check before polishing it.
  void settle() {
    host_->settle();
    if (host()) polish(host());
  }
  // The statuses hold characters outside ASCII ("…", "—"), so they are read as UTF-8. The card
  // picks its state from this text together with the number of page rows.
  void status(const char* s) {
    bridge().set_file_status(QString::fromUtf8(s));
    settle();
  }
  // Page i gets colour i % 5: page 0 red, 1 green, 2 blue. The fan test recognises pages by these
  // colours, so their order matters, and a sixth page would look like the first. With n = 0 the
  // model is emptied.
  void pages(int n) {
    const QColor colours[] = {QColor("#d03030"), QColor("#30a040"), QColor("#3050d0"), QColor("#808080"),
                              QColor("#202020")};
    QList<QVariantMap> rows;
    for (int i = 0; i < n; ++i) rows.append({{"image", flat(colours[i % 5])}, {"page", i}});
    bridge().pdf_page_rows()->set_rows(rows);
    settle();
  }
  // Sets the drawn size of the slide, not that of the window, which stays 900 x 800.
  void view(double w, double h) {
    host_->item()->setProperty("slide_view_width", w);
    host_->item()->setProperty("slide_view_height", h);
    settle();
  }
  void make(bool on) {
    host_->item()->setProperty("make", on);
    settle();
  }
  // Does not settle, unlike the setters above: call settle() before looking at items that are
  // rebuilt for the new language.
  void english(bool on) { qm::i18n::switch_language(on, qmlEngine(host_->item())); }
  // Presses the middle of the item, through the window, so the event takes the same way as a real
  // click.
  void click(QQuickItem* target) {
    QTest::mouseClick(host_->window(), Qt::LeftButton, {},
                      ComponentHost::at(target, {target->width() / 2, target->height() / 2}));
  }
  // Keys go to the focus item of the active window, so the window is activated first. The focus
  // belongs to the first visual child of the button object, not to the object itself; at(0) needs
  // that child to exist.
  void key(QQuickItem* button_owner, Qt::Key k) {
    host_->activate();
    auto* button = qobject_cast<QQuickItem*>(get(button_owner, "button").value<QObject*>());
    button->childItems().at(0)->forceActiveFocus();
    QTest::keyClick(host_->window(), k);
  }
  // Asks the same inner child that key() focuses. The interface belongs to Qt's accessibility
  // cache and must not be deleted by the caller.
  static QAccessibleInterface* accessible(QQuickItem* button_owner) {
    auto* button = qobject_cast<QQuickItem*>(get(button_owner, "button").value<QObject*>());
    return QAccessible::queryAccessibleInterface(button->childItems().at(0));
  }
  // Neither settles nor is undone by the destructor, so a test goes back to mode 0 at its end.
  void theme(int mode) { host_->theme().set_mode(mode); }
  ComponentHost& component_host() { return *host_; }

private:
  std::unique_ptr<ComponentHost> host_;
};

// What the card must show for one file status and number of pages. Titles and button labels are
// given in both languages, the hint in English only.
struct StateCase {
  const char* status;
  int pages;
  const char* title_vi;
  const char* title_en;
  const char* hint_en;
  const char* picture;  // "fan", or the tile's icon
  // Empty for the fan, which has no tile; it is not compared then.
  const char* tile_fill;
  bool mode_switch;
  const char* open_vi;  // "" when the open button is absent
  const char* open_en;
  // Whether the button that places the first PDF page is there; in the table this goes with having
  // at least one page.
  bool first_page;
};

// The rows pair status with page count on purpose: a failed open shows the warning tile with no
// pages but the fan with two, and loading gains the fan and the first-page button once there is a
// page. The numbered steps are hidden after a failure, and the open button is absent while loading
// and when a deck is open.
const StateCase state_cases[] = {
    {"no file", 0, "Mở một tệp PDF để bắt đầu", "Open a PDF to get started",
     "Click “Open PDF…” below, or drop a PDF file onto the window.", "image-plus", "#eaf1fb", true, "Mở PDF…",
     "Open PDF…", false},
    {"loading…", 0, "Đang mở trang PDF…", "Opening PDF page…", "Large files can take a few seconds.", "image-plus",
     "#eaf1fb", true, "", "", false},
    {"open failed — password", 0, "Tệp đặt mật khẩu", "Password-protected file",
     "Quillmere can't open password-protected PDFs yet. Open an unlocked copy.", "triangle-alert", "#fdecea", false,
     "Mở tệp khác", "Open another file", false},
    {"open failed — see console", 0, "Không mở được tệp này", "Can't open this file",
     "The file may be damaged or is not a PDF / .pdfqm. Open another file.", "triangle-alert", "#fdecea", false,
     "Mở tệp khác", "Open another file", false},
    {"open failed — see console", 2, "Không mở được tệp này", "Can't open this file",
     "The file may be damaged or is not a PDF / .pdfqm. Open another file.", "fan", "", false, "Mở tệp khác",
     "Open another file", true},
    {"deck.pdf", 3, "Kéo trang PDF vào đây để dựng trang trình chiếu", "Drag a PDF page here to build a slide",
     "Click a PDF page in the strip above to add it, or drag and drop to place it exactly.", "fan", "", true, "", "",
     true},
    {"loading…", 1, "Đang mở trang PDF…", "Opening PDF page…", "Large files can take a few seconds.", "fan", "", true,
     "", "", true},
};

// One card goes through all the states in turn, so each case also tests the change from the
// previous one, including what has to disappear.
TEST(CanvasStates, EachStateShowsItsTextsPictureAndButtonsInBothLanguages) {
  Card card;
  for (const StateCase& c : state_cases) {
    SCOPED_TRACE(std::string(c.status) + " / " + std::to_string(c.pages));
    card.pages(c.pages);
    card.status(c.status);
    for (const bool en : {false, true}) {
      card.english(en);
      card.settle();
      SCOPED_TRACE(en ? "en" : "vi");
      EXPECT_EQ(get(card.item("state_title"), "text").toString().toStdString(), en ? c.title_en : c.title_vi);
      QQuickItem* hint = card.row("state_hint_slot");
      ASSERT_NE(hint, nullptr);
      // The table has no Vietnamese hint; in that language only the presence of the row is
      // checked.
      if (en) {
        EXPECT_EQ(get(hint, "text").toString().toStdString(), c.hint_en);
      }
      QQuickItem* picture = card.row("state_icon_slot");
      ASSERT_NE(picture, nullptr);
      QQuickItem* shown = qobject_cast<QQuickItem*>(get(picture, "shown_item").value<QObject*>());
      ASSERT_NE(shown, nullptr);
      // The fan is 72 px high and the tile 64, which is why a card grows by 8 px here when pages
      // arrive.
      if (std::string(c.picture) == "fan") {
        EXPECT_EQ(shown->objectName(), "empty_art_fan");
        EXPECT_EQ(picture->implicitHeight(), 72);
      } else {
        EXPECT_EQ(shown->objectName(), "state_icon");
        EXPECT_EQ(get(shown, "icon.name").toString().toStdString(), c.picture);
        EXPECT_EQ(hex(get(shown, "color")), c.tile_fill);
        EXPECT_EQ(picture->implicitHeight(), 64);
      }
      EXPECT_EQ(card.row("mode_switch_slot") != nullptr, c.mode_switch);
      // The gap has to come and go with the steps, or an empty space would be left in the column.
      // The same holds for the gap before the open button below.
      EXPECT_EQ(card.row("state_gap_c") != nullptr, c.mode_switch);
      QQuickItem* open = card.row("start_button_slot");
      EXPECT_EQ(open != nullptr, std::string(c.open_vi) != "");
      EXPECT_EQ(card.row("start_gap_a") != nullptr, open != nullptr);
      if (open) {
        EXPECT_EQ(get(open, "label.text").toString().toStdString(), en ? c.open_en : c.open_vi);
      }
      QQuickItem* first = card.row("start_primary_slot");
      EXPECT_EQ(first != nullptr, c.first_page);
      if (first) {
        EXPECT_EQ(get(first, "label.text").toString(), en ? "Place the first PDF page" : "Đặt trang PDF đầu tiên");
      }
    }
  }
}

TEST(CanvasStates, ColumnAndCardGeometry) {
  Card card;
  card.status("no file");
  QQuickItem* host = card.host();
  // 800 x 450: 560 px column at x 120; margins 44 / 40; title 24 px.
  EXPECT_EQ(get(host, "content_width").toDouble(), 560);
  // (800 - 560) / 2 = 120.
  EXPECT_EQ(card.item("content_column")->x(), 120);
  EXPECT_EQ(card.item("state_title")->property("font").value<QFont>().pixelSize(), 24);
  const double title_h = card.item("state_title")->height();
  const double hint_h = card.row("state_hint_slot")->height();
  EXPECT_GT(title_h, 0);
  // Icon 64, gaps 20, 6, 28, the steps 22, gap 24 and the 40 px button.
  const double want = 64 + 20 + title_h + 6 + hint_h + 28 + 22 + 24 + 40;
  EXPECT_DOUBLE_EQ(get(host, "content_height").toDouble(), want);
  QQuickItem* body = card.item("state_card");
  // The margins lie outside the column: x is 120 - 44 = 76 and the width 560 + 2 * 44 = 648. The
  // height below likewise adds 40 above and 40 under the content.
  EXPECT_EQ(body->x(), 76);
  EXPECT_EQ(body->width(), 648);
  EXPECT_FLOAT_EQ(float(body->height()), float(want + 80));
  // The content is centred on the 450 px slide, and the card starts one 40 px margin above it.
  EXPECT_FLOAT_EQ(float(body->y()), float((450 - want) / 2 - 40));
  // Rows follow one another from the column's top.
  EXPECT_EQ(card.row("state_icon_slot")->mapToItem(card.item("content_column"), {0, 0}).y(), 0);
  // The button is the last row and 40 px high, so it starts 40 px before the end of the content. A
  // wrong gap anywhere above would shift it.
  EXPECT_DOUBLE_EQ(card.row("start_button_slot")->mapToItem(card.item("content_column"), {0, 0}).y(), want - 40);
  // A 148 px wide button in the middle of 560 px: x = 206.
  EXPECT_EQ(get(card.row("start_button_slot"), "face.x").toDouble(), (560 - 148) / 2);

  // Dashes: 648 wide gives 43 a side at 14.1395 px.
  EXPECT_EQ(get(card.item("card_dashes_top"), "count").toInt(), 43);
  const auto tops = find_all(body, "card_dash_top");
  ASSERT_EQ(tops.size(), 43u);
  // The dashes leave 20 px free at each corner: 648 - 40 = 608, over 43 dashes. Each takes the
  // middle 0.6 of its step, so the first starts at 20 + 2.83 = 22.83, is 8.48 long, and 5.66 lies
  // between two of them.
  const double step = 608.0 / 43;
  EXPECT_NEAR(tops[0]->x(), 20 + 0.2 * step, 1e-3);
  EXPECT_NEAR(tops[0]->width(), 0.6 * step, 1e-3);
  EXPECT_EQ(hex(get(tops[0], "color")), "#571f5faf");
  // The right side's dashes start 1.5 px inside the edge of the card.
  EXPECT_NEAR(find_all(body, "card_dash_right")[0]->x(), 648 - 1.5, 1e-4);

  // Taller than 400 px with a 590 px slide: 499 column, 20 px title. Under 280: compact margins.
  card.view(590, 332);
  EXPECT_EQ(card.item("state_title")->property("font").value<QFont>().pixelSize(), 20);
  // At 332 px high the picture is the row that gives way; the next size also loses the hint and
  // the steps.
  EXPECT_EQ(card.row("state_icon_slot"), nullptr);
  // Just under the limit of 280, to catch a comparison that rounds.
  card.view(480, 279.9);
  EXPECT_EQ(card.item("state_title")->property("font").value<QFont>().pixelSize(), 16);
  EXPECT_EQ(card.row("state_hint_slot"), nullptr);
  EXPECT_EQ(card.row("mode_switch_slot"), nullptr);
  const double compact_h = get(card.host(), "content_height").toDouble();
  // Only the title, a 10 px gap and the 40 px button remain.
  EXPECT_DOUBLE_EQ(compact_h, card.item("state_title")->height() + 10 + 40);
  // body was fetched at 800 x 450 and is still used here: a resize changes the card but does not
  // rebuild it.
  EXPECT_EQ(body->x(), 24);
  EXPECT_FLOAT_EQ(float(body->height()), float(compact_h + 28));
}

TEST(CanvasStates, GrowingCardKeepsItsDashes) {
  Card card;
  card.status("no file");
  QQuickItem* body = card.item("state_card");
  // A QPointer turns null when its item is destroyed. A dash that was deleted and rebuilt thus
  // fails the comparison below, even if the new one got the old address.
  std::vector<QPointer<QQuickItem>> before;
  for (QQuickItem* d : find_all(body, "card_dash_left")) before.emplace_back(d);
  const int count = int(before.size());
  // Pages add the fan's 8 extra px and a 68 px button row: more dashes down the sides.
  card.pages(1);
  const auto after = find_all(body, "card_dash_left");
  EXPECT_GT(int(after.size()), count);
  for (int i = 0; i < count; ++i) EXPECT_EQ(after[i], before[i].data()) << i;
}

TEST(CanvasStates, SafeAreaCornersAndLabel) {
  Card card;
  card.status("deck.pdf");
  auto corners = find_all(card.host(), "safe_area_corner");
  ASSERT_EQ(corners.size(), 4u);
  // The safe area is inset by 5 % on each side: 40 of 800 and 22.5 of 450. The last corner is at
  // 740, 407.5 because its own 20 px are taken off too: 800 - 40 - 20 and 450 - 22.5 - 20.
  EXPECT_EQ(corners[0]->position(), QPointF(40, 22.5));
  EXPECT_EQ(corners[3]->position(), QPointF(740, 407.5));
  QQuickItem* label = card.row("safe_area_label_slot");
  ASSERT_NE(label, nullptr);
  // The label counts output pixels, not drawn ones: 90 % of 1920 x 1080 is 1728 x 972. For the
  // portrait output below it is 972 x 1728.
  EXPECT_EQ(get(label, "text").toString(), "VÙNG AN TOÀN · 1728 × 972 px");
  EXPECT_EQ(label->position(), QPointF(68, 22.5));
  card.english(true);
  EXPECT_EQ(get(label, "text").toString(), "SAFE AREA · 1728 × 972 px");
  card.bridge().set_output_width(1080);
  card.bridge().set_output_height(1920);
  card.view(500, 889);
  // The same item as before: language, output size and slide size change its text without creating
  // a new label.
  EXPECT_EQ(card.row("safe_area_label_slot"), label);
  EXPECT_EQ(get(label, "text").toString(), "SAFE AREA · 972 × 1728 px");
  // The card's destructor does not reset the output size, so it is put back here.
  card.bridge().set_output_width(1920);
  card.bridge().set_output_height(1080);
  // On a slide this low the label goes, but the four corners stay.
  card.view(800, 279);
  EXPECT_EQ(card.row("safe_area_label_slot"), nullptr);
  EXPECT_EQ(find_all(card.host(), "safe_area_corner").size(), 4u);
}

TEST(CanvasStates, FanShowsTheFirstPagesTurned) {
  Card card;
  card.status("deck.pdf");
  // The first entry names the tuple type, which lets the others be plain braces. left and right
  // say whether that side card has a page of its own.
  for (const auto& [rows, left, right] : {std::tuple{1, false, false}, {2, false, true}, {3, true, true},
                                          {5, true, true}}) {
    SCOPED_TRACE(rows);
    card.pages(rows);
    QQuickItem* fan = card.item("empty_art_fan");
    ASSERT_NE(fan, nullptr);
    const auto cards = find_all(fan, "empty_art_card");
    ASSERT_EQ(cards.size(), 3u);
    // The cards come as left, right, middle. A side card without its own page has clip set, and
    // shows the first page instead; with one row that is true of both. Five rows give the same as
    // three, since the fan takes no more than three pages.
    EXPECT_EQ(!get(cards[0], "clip").toBool(), left);
    EXPECT_EQ(!get(cards[1], "clip").toBool(), right);
    EXPECT_FALSE(get(cards[2], "clip").toBool());
    // The side cards lie 58 px to either side of the middle one: 52 - 58 = -6 and 52 + 58 = 110.
    EXPECT_EQ(cards[0]->position(), QPointF(-6, 8));
    EXPECT_EQ(cards[1]->position(), QPointF(110, 8));
    EXPECT_EQ(cards[2]->position(), QPointF(52, 3));
    EXPECT_EQ(get(cards[0], "turn.rotation").toDouble(), -9);
    EXPECT_EQ(get(cards[1], "turn.rotation").toDouble(), 9);
    // Each card shows its page's thumbnail (page 3 left, 2 right, 1 middle) or the first page's.
    const QImage middle = get(cards[2], "thumbnail.image").value<QImage>();
    EXPECT_EQ(middle.pixelColor(5, 5), QColor("#d03030"));
    EXPECT_EQ(get(cards[1], "thumbnail.image").value<QImage>().pixelColor(5, 5),
              rows > 1 ? QColor("#30a040") : QColor("#d03030"));
    EXPECT_EQ(get(cards[0], "thumbnail.image").value<QImage>().pixelColor(5, 5),
              rows > 2 ? QColor("#3050d0") : QColor("#d03030"));
    // Centred in the 560 px column.
    EXPECT_EQ(fan->mapToItem(card.item("content_column"), {0, 0}).x(), 180);
  }
  // A thumbnail that arrives later replaces the empty one in place.
  card.bridge().pdf_page_rows()->set_row(0, {{"image", flat(QColor("#102030"))}, {"page", 0}});
  card.settle();
  const auto cards = find_all(card.item("empty_art_fan"), "empty_art_card");
  EXPECT_EQ(get(cards[2], "thumbnail.image").value<QImage>().pixelColor(5, 5), QColor("#102030"));
}

// The card keeps its light colours in all three modes, because it lies on the slide and not on the
// themed window around it.
TEST(CanvasStates, ColoursStayInEveryTheme) {
  Card card;
  card.status("open failed — see console");
  for (const int mode : {0, 1, 2}) {
    SCOPED_TRACE(mode);
    card.theme(mode);
    card.settle();
    EXPECT_EQ(hex(get(card.row("state_icon_slot"), "shown_item.color")), "#fdecea");
    EXPECT_EQ(hex(get(card.row("state_icon_slot"), "shown_item.icon.color")), "#b42318");
    EXPECT_EQ(hex(get(card.item("state_card"), "color")), "#ffffff");
    EXPECT_EQ(hex(get(card.item("state_title"), "color")), "#1b2433");
    EXPECT_EQ(hex(get(card.row("start_button_slot"), "face.color")), "#1f5faf");
  }
  card.theme(0);
}

TEST(CanvasStates, ANewHostFadesInAgain) {
  Card card;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    QQuickItem* host = card.host();
    ASSERT_NE(host, nullptr);
    // appeared is already true while the opacity is still rising, so it marks the start of the
    // fade and not its end.
    EXPECT_TRUE(get(host, "appeared").toBool());
    EXPECT_LT(host->opacity(), 1.0);
    // Runs the event loop until the value is reached; the 20 seconds are only an upper limit for a
    // slow machine.
    QTRY_COMPARE_WITH_TIMEOUT(host->opacity(), 1.0, 20000);
    // Unloading destroys the host, so the second round sees a new one, which has to start below
    // full opacity again.
    card.make(false);
    EXPECT_EQ(card.host(), nullptr);
    card.make(true);
  }
}

// Each way of pressing must ask exactly once; the running count would show a press that is handled
// twice or not at all.
TEST(CanvasStates, OpenButtonByClickReturnSpaceAndAccessiblePress) {
  Card card;
  int asks = 0;
  card.bridge().on_add_pdf([&] { ++asks; });
  card.status("no file");
  QQuickItem* open = card.row("start_button_slot");
  ASSERT_NE(open, nullptr);
  card.click(qobject_cast<QQuickItem*>(get(open, "face").value<QObject*>()));
  EXPECT_EQ(asks, 1);
  card.key(open, Qt::Key_Return);
  EXPECT_EQ(asks, 2);
  card.key(open, Qt::Key_Space);
  EXPECT_EQ(asks, 3);
  card.english(true);
  QAccessibleInterface* a = Card::accessible(open);
  ASSERT_TRUE(a && a->actionInterface());
  // The spoken name leaves out the "…" of the visible label.
  EXPECT_EQ(a->text(QAccessible::Name), "Open PDF");
  a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(asks, 4);
  // The same after a failed open.
  card.status("open failed — password");
  // Fetched again, as the row may have been rebuilt for the new state.
  open = card.row("start_button_slot");
  card.click(qobject_cast<QQuickItem*>(get(open, "face").value<QObject*>()));
  EXPECT_EQ(asks, 5);
}

TEST(CanvasStates, FirstPageButtonActsWhileStillTransparent) {
  Card card;
  std::vector<Place> placed;
  card.bridge().on_place_pdf_page([&](int page, double x, double y) { placed.push_back({page, x, y}); });
  card.status("deck.pdf");
  // Rows arrive: the button is created, its fade waits 400 ms first.
  QList<QVariantMap> rows{{{"image", flat(Qt::red)}, {"page", 0}}};
  // The rows are set directly and then only polished. pages() would settle, and the check needs
  // the button at the start of its fade.
  card.bridge().pdf_page_rows()->set_rows(rows);
  polish(card.host());
  QQuickItem* first = card.row("start_primary_slot");
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(get(first, "shown").toBool());
  QQuickItem* fade = qobject_cast<QQuickItem*>(get(first, "fade").value<QObject*>());
  // Stops the test if the fade has already ended, since the click would then prove nothing about a
  // transparent button.
  ASSERT_LT(fade->opacity(), 1.0);
  card.click(qobject_cast<QQuickItem*>(get(first, "face").value<QObject*>()));
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_EQ(placed[0].page, 0);
  // The button places the page at the fixed position 33, 20, wherever it was clicked.
  EXPECT_EQ(placed[0].x, 33.0);
  EXPECT_EQ(placed[0].y, 20.0);
  card.key(first, Qt::Key_Return);
  card.english(true);
  QAccessibleInterface* a = Card::accessible(first);
  ASSERT_TRUE(a && a->actionInterface());
  EXPECT_EQ(a->text(QAccessible::Name), "Place PDF page on slide");
  a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  // One call each from the click, the Return key and the accessible press.
  ASSERT_EQ(placed.size(), 3u);
  EXPECT_EQ(placed[2].page, 0);
  // Natural width: the label plus 60, centred.
  const double w = get(first, "label.implicitWidth").toDouble() + 60;
  EXPECT_DOUBLE_EQ(fade->width(), w);
  EXPECT_DOUBLE_EQ(fade->x(), (560 - w) / 2);
  QTRY_COMPARE_WITH_TIMEOUT(fade->opacity(), 1.0, 20000);
}

TEST(CanvasStates, StepsAreNumberedAndRebuiltInANewLanguage) {
  Card card;
  card.status("no file");
  QQuickItem* strip = card.row("mode_switch_slot");
  ASSERT_NE(strip, nullptr);
  auto steps = find_all(strip, "mode_switch_step");
  ASSERT_EQ(steps.size(), 3u);
  // Kept as QPointers, since the language switch destroys these steps. A destroyed one reads as
  // null, so a new step that lands on an old address still counts as different.
  std::vector<QPointer<QQuickItem>> old(steps.begin(), steps.end());
  EXPECT_EQ(get(steps[0], "label.text").toString(), "Đặt trang PDF");
  EXPECT_EQ(get(steps[0], "number.text").toString(), "1");
  EXPECT_EQ(hex(get(steps[0], "circle.color")), "#1f5faf");
  EXPECT_EQ(hex(get(steps[1], "circle.color")), "#ffffff");
  EXPECT_EQ(hex(get(steps[2], "number.color")), "#5b6573");
  // A connector leads from a step to the next one, so the last has none. This shows in the widths
  // below: the label plus 30 for the last step, plus 66 for the first.
  EXPECT_NE(get(steps[1], "connector").value<QObject*>(), nullptr);
  EXPECT_EQ(get(steps[2], "connector").value<QObject*>(), nullptr);
  EXPECT_DOUBLE_EQ(steps[2]->width(), get(steps[2], "label.implicitWidth").toDouble() + 30);
  EXPECT_DOUBLE_EQ(steps[0]->width(), get(steps[0], "label.implicitWidth").toDouble() + 66);

  card.english(true);
  card.settle();
  // strip itself outlives the language switch; only the steps in it are replaced.
  steps = find_all(strip, "mode_switch_step");
  ASSERT_EQ(steps.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_NE(steps[i], old[i].data()) << i;
  EXPECT_EQ(get(steps[0], "label.text").toString(), "Place PDF page");
  EXPECT_EQ(get(steps[1], "label.text").toString(), "Adjust frame");
  EXPECT_EQ(get(steps[2], "label.text").toString(), "Present");
  // New steps start their entrance again.
  EXPECT_LT(steps[2]->opacity(), 1.0);
}

TEST(CanvasStates, TinySlidesDoNotFail) {
  // Made before the card and read after the inner block has ended, so messages from building and
  // destroying the card are caught as well.
  qm::qml_guard::MessageTap messages(QtInfoMsg);
  {
    Card card;
    card.pages(2);
    // All are too narrow to leave any room for the column. The last is tall but 10 px wide, so
    // height alone must not bring the content back.
    for (const auto& [w, h] : {std::pair{80.0, 45.0}, {30.0, 20.0}, {0.0, 0.0}, {10.0, 500.0}}) {
      card.view(w, h);
      EXPECT_NE(card.host(), nullptr);
      // Zero and negative widths are both accepted; what counts is that the host stays loaded and
      // logs nothing.
      EXPECT_LE(get(card.host(), "content_width").toDouble(), 0);
    }
  }
  // The runtime-folder notice of a first start is the test machine's, not the card's.
  const QStringList warnings = messages.lines().filter(QRegularExpression(QStringLiteral("^(?!QStandardPaths)")));
  EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

}  // namespace
