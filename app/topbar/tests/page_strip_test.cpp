// The PDF source panel: page cards, strip scrolling and fade, the add-page
// tile and the current-slide card.
#include "qm/ui_testing/component_host.hpp"
#include "qm/ui/slow_turns.hpp"

#include <QFont>
#include <QImage>
#include <QSignalSpy>
#include <QWheelEvent>

using qm::ui::test::ComponentHost;
using qm::ui::test::hex;

namespace {

// Tests build a QML component in a ComponentHost, feed its bridge, theme or navigation with data,
// send mouse, wheel or key events to its window, and read back properties and signals. PdfPageCard
// and AddPageTile run alone; the strip and the current-slide card run inside TopRegion. Strip
// cards come from a windowed set over the page rows, made over several turns, so strip tests go
// through settle or card_at before they touch a card. Scroll position changes at once while the
// content item follows by animation, so scroll tests wait for the two to meet. Page and slide
// indices count from zero; the numbers shown count from one.
QList<QVariantMap> page_rows(int n, const QString& label = {}, const QString& title = {}) {
  QList<QVariantMap> rows;
  for (int i = 0; i < n; ++i)
    rows.append({{QStringLiteral("label"), label}, {QStringLiteral("title"), title}, {QStringLiteral("page"), i}});
  return rows;
}

// A size the strip tests do not depend on: they need only an image that is not null, which is
// enough to turn a card's thumbnail_missing off.
QImage thumbnail() {
  QImage image(160, 96, QImage::Format_RGBA8888);
  image.fill(QColor("#3366cc"));
  return image;
}

// New cards are made over a few turns of the event loop.
void settle(const ComponentHost& host) {
  // Waiting runs the event loop, which is what lets the cards be made at all. A timeout is
  // recorded as a failure but does not stop the test, so a later null card may be its consequence.
  EXPECT_TRUE(QTest::qWaitFor([&] { return host.get("strip_window.complete").toBool(); }, 5000));
}

// The card showing page `index`, null while the page is out of view.
QQuickItem* card_at(const ComponentHost& host, int index) {
  // A lookup made before the window is complete could miss a card that is about to exist, so each
  // one waits first. This also means that the call runs the event loop, and pending changes may
  // land during it.
  settle(host);
  QVariant card;
  // The function is called by name with QVariant for both argument and result, the form in which
  // Qt exposes an untyped QML function. If the call fails, `card` stays invalid and the returned
  // pointer is null.
  QMetaObject::invokeMethod(host.item(), "card_of_page", Q_RETURN_ARG(QVariant, card), Q_ARG(QVariant, index));
  return card.value<QQuickItem*>();
}

// Angle is in Qt's eighths of a degree, so 120 is one notch and a negative value scrolls towards
// the end of the strip. The pixel delta is left null, as with a plain mouse wheel.
void wheel(QQuickWindow* window, QPoint at, int angle_y) {
  QWheelEvent event(at, window->mapToGlobal(at), QPoint(), QPoint(0, angle_y), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  // sendEvent delivers before it returns, so a caller can read strip_scroll_x on the next line
  // without waiting.
  QCoreApplication::sendEvent(window, &event);
}

// The caption joins title and label in capitals, falls back to the label alone, and with neither
// shows T and the page number: index 11 gives T12. In the last case the label xii wins over index
// 3, which would have given T4.
TEST(PdfPageCard, Captions) {
  struct Case {
    QString title;
    QString label;
    int index;
    QString shown;
  };
  const std::vector<Case> cases = {
      {"Intro", "iv", 0, QStringLiteral("INTRO \u00b7 IV")},
      {"", "", 11, "T12"},
      {"", "", 0, "T1"},
      {"", "xii", 3, "XII"},
  };
  for (const auto& c : cases) {
    ComponentHost host("PdfPageCard", {{"page_index", c.index}, {"row_label", c.label}, {"row_title", c.title}});
    EXPECT_EQ(host.get("caption_label.shown_text").toString(), c.shown);
    const double w = host.get("caption_label.width").toDouble();
    // The caption is as wide as its text and centred on x = 50, so x must be worked out from the
    // measured width, which depends on the font.
    EXPECT_DOUBLE_EQ(host.get("caption_label.x").toDouble(), (100 - w) / 2);
    EXPECT_EQ(host.get("caption_label.y").toDouble(), 63);
    EXPECT_EQ(host.get("caption_label.height").toDouble(), 16);
    EXPECT_EQ(host.get("caption_label.label.font").value<QFont>().pixelSize(), 11);
    EXPECT_EQ(host.get("caption_label.label.textFormat").toInt(), Qt::PlainText);
  }
  ComponentHost wide("PdfPageCard", {{"row_title", "A very long title of a page in the source"}, {"row_label", "ix"}});
  // The title gives way to the page's label, which stays whole.
  const QString shown = wide.get("caption_label.shown_text").toString();
  // Both ends are checked: the start shows that some title survives, the end that the ellipsis
  // falls before the separator and the label.
  EXPECT_TRUE(shown.startsWith(QStringLiteral("A VERY"))) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith(QStringLiteral("\u2026 \u00b7 IX"))) << shown.toStdString();
  EXPECT_LE(wide.get("caption_label.width").toDouble(), 142);
  // The shortening happens in the text itself, before it reaches the label. Were the label eliding
  // too, the page's label at the end would be the first thing lost.
  EXPECT_FALSE(wide.get("caption_label.label.truncated").toBool());
  EXPECT_DOUBLE_EQ(wide.get("caption_label.x").toDouble(), (100 - wide.get("caption_label.width").toDouble()) / 2);
  // A label too wide even alone is cut by the label's own elision, as before.
  ComponentHost long_label("PdfPageCard", {{"row_title", "Plans"}, {"row_label", "A label much too long for any card"}});
  // The width is capped at 142, so centring gives (100 - 142) / 2 = -21: the caption hangs 21 px
  // out to the left of its origin.
  EXPECT_EQ(long_label.get("caption_label.width").toDouble(), 142);
  EXPECT_EQ(long_label.get("caption_label.x").toDouble(), -21);
  EXPECT_TRUE(long_label.get("caption_label.label.truncated").toBool());
  ComponentHost narrow("PdfPageCard", {{"row_label", "iv"}});
  EXPECT_FALSE(narrow.get("caption_label.label.truncated").toBool());
}

// The placeholder exists only while the row's thumbnail is a null image. Its colour is read again
// after the theme changes, so it must be bound to the theme and not set once.
TEST(PdfPageCard, PlaceholderUntilTheThumbnailArrives) {
  ComponentHost host("PdfPageCard", {{"row_thumbnail", QVariant::fromValue(QImage())}});
  EXPECT_TRUE(host.get("thumbnail_missing").toBool());
  auto* placeholder = host.get("placeholder_loader.item").value<QQuickItem*>();
  ASSERT_NE(placeholder, nullptr);
  EXPECT_EQ(placeholder->width(), 94);
  EXPECT_EQ(hex(placeholder->property("color")), "#f4f6fa");
  host.theme().set_mode(1);
  EXPECT_EQ(hex(placeholder->property("color")), "#1d222d");
  // The pulse runs: it leaves 0 as soon as the animation advances.
  EXPECT_TRUE(QTest::qWaitFor([&] { return placeholder->property("pulse").toDouble() > 0; }, 5000));

  // The loader drops its item here, so the `placeholder` pointer must not be used from this line
  // on.
  host.item()->setProperty("row_thumbnail", QVariant::fromValue(thumbnail()));
  EXPECT_FALSE(host.get("thumbnail_missing").toBool());
  EXPECT_EQ(host.get("placeholder_loader.item").value<QObject*>(), nullptr);
}

// The page is scaled by the tighter of the two limits. For 141 x 100 a width of 94 would need a
// height of 66.7, over 56, so the height decides and the width is about 79. The 160 x 96 page is
// nearly the shape of the box: height 56 and width about 93.3.
TEST(PdfPageCard, ThumbnailKeepsThePageAspectCentredInTheBox) {
  struct Case {
    int w, h;
  };
  for (const Case c : {Case{100, 141}, Case{141, 100}, Case{160, 96}}) {
    QImage page(c.w, c.h, QImage::Format_RGBA8888);
    page.fill(QColor("#3366cc"));
    ComponentHost host("PdfPageCard", {{"row_thumbnail", QVariant::fromValue(page)}});
    auto* image = host.item()->findChild<QQuickItem*>(QStringLiteral("card_thumbnail"));
    ASSERT_NE(image, nullptr);
    // The cast keeps this from being an integer division, which would make 100 / 141 zero.
    const double aspect = double(c.w) / c.h;
    // Inside the 94 x 56 box, touching it on two sides, the page's aspect within a pixel.
    EXPECT_LE(image->width(), 94.0 + 1e-9);
    EXPECT_LE(image->height(), 56.0 + 1e-9);
    EXPECT_TRUE(std::abs(image->width() - 94) < 1e-9 || std::abs(image->height() - 56) < 1e-9);
    EXPECT_NEAR(image->width(), image->height() * aspect, 1.0) << c.w << "x" << c.h;
    // 47 and 28 are half of 94 and 56. Centring is held to a tight tolerance, unlike the aspect,
    // which may be off by up to a pixel.
    EXPECT_NEAR(image->x() + image->width() / 2, 47, 1e-9);
    EXPECT_NEAR(image->y() + image->height() / 2, 28, 1e-9);
  }
}

// The same card answers a press in two ways by where it lands: x = 70 opens the preview, x = 50 at
// the same height starts a drag. The preview opens on the press itself, before any release.
TEST(PdfPageCard, PressInThePreviewZoneOpensThePreview) {
  ComponentHost host("PdfPageCard", {{"page_index", 3}});
  QSignalSpy previews(&host.bridge(), &qm::ui::AppBridge::load_page_preview);
  // Zoom and horizontal pan are moved off their resting values first, so that finding 1.0 and 0
  // after the press shows that opening resets them.
  host.bridge().set_preview_zoom(3.0);
  host.bridge().set_preview_pan_x(12);
  // The tap has to be in place before the press, since it is the press that writes the
  // begin-viewer line.
  qm::qml_guard::MessageTap debug;
  QTest::mousePress(host.window(), Qt::LeftButton, {}, QPoint(70, 20));
  EXPECT_TRUE(debug.lines().contains("begin-viewer 3"));
  EXPECT_EQ(host.bridge().preview_page(), 3);
  EXPECT_EQ(host.bridge().preview_zoom(), 1.0);
  EXPECT_EQ(host.bridge().preview_pan_x(), 0);
  EXPECT_EQ(host.bridge().preview_pan_y(), 0);
  EXPECT_TRUE(host.bridge().page_preview_open());
  ASSERT_EQ(previews.count(), 1);
  EXPECT_EQ(previews.at(0).at(0).toInt(), 3);
  EXPECT_FALSE(host.page_drag().dragging());
  // This spy starts after the press, so it counts only what the release does: letting go over the
  // preview zone must not place the page as well.
  QSignalSpy places(&host.bridge(), &qm::ui::AppBridge::place_pdf_page);
  QTest::mouseRelease(host.window(), Qt::LeftButton, {}, QPoint(70, 20));
  EXPECT_EQ(places.count(), 0);
}

// A drag starts on press and is followed in the coordinates of the whole region, although the card
// stands alone here. The card works them out from its page index and the strip_scroll it is given.
TEST(PdfPageCard, PressElsewhereStartsADrag) {
  ComponentHost host("PdfPageCard", {{"page_index", 3}, {"strip_scroll", -100.0}});
  QSignalSpy places(&host.bridge(), &qm::ui::AppBridge::place_pdf_page);
  QTest::mousePress(host.window(), Qt::LeftButton, {}, QPoint(50, 20));
  EXPECT_TRUE(host.page_drag().dragging());
  EXPECT_EQ(host.page_drag().page(), 3);
  // Pointer x in the card, plus three card steps of 144 (432), plus the scroll of -100, plus the
  // 24 px before the first card: 406.
  EXPECT_EQ(host.page_drag().start_x(), 50 + 432 - 100 + 24);
  // 20 in the card plus 56, the card's top in the region: the strip starts at 48 and cards sit 8
  // px below that.
  EXPECT_EQ(host.page_drag().start_y(), 76);
  QTest::mouseMove(host.window(), QPoint(53, 22));
  EXPECT_EQ(host.page_drag().x(), 53 + 432 - 100 + 24);
  EXPECT_EQ(host.page_drag().y(), 78);
  QTest::mouseRelease(host.window(), Qt::LeftButton, {}, QPoint(53, 22));
  EXPECT_FALSE(host.page_drag().dragging());
  ASSERT_EQ(places.count(), 1);  // a short move is a click
  EXPECT_EQ(places.at(0).at(0).toInt(), 3);
  // A click has no drop point, so the page goes to the fixed position (33, 20), the same one that
  // keyboard activation uses.
  EXPECT_EQ(places.at(0).at(1).toDouble(), 33);
  EXPECT_EQ(places.at(0).at(2).toDouble(), 20);
}

// A drag has two ways to end. A release may place the page; a lost mouse grab only clears the drag
// state, and a release that arrives afterwards must find nothing left to place.
TEST(PdfPageCard, ACancelledPressEndsTheDragWithoutPlacing) {
  ComponentHost host("PdfPageCard", {{"page_index", 3}});
  QSignalSpy places(&host.bridge(), &qm::ui::AppBridge::place_pdf_page);
  QTest::mousePress(host.window(), Qt::LeftButton, {}, QPoint(50, 20));
  ASSERT_TRUE(host.page_drag().dragging());
  // The press is taken away (another grab, a closing pop-up): no release comes.
  host.quick("area")->ungrabMouse();
  EXPECT_FALSE(host.page_drag().dragging());
  QTest::mouseRelease(host.window(), Qt::LeftButton, {}, QPoint(50, 20));
  EXPECT_EQ(places.count(), 0);
  EXPECT_FALSE(host.page_drag().dragging());
}

TEST(TopRegion, ACardDroppedDuringItsDragEndsTheDrag) {
  ComponentHost host("TopRegion", {{"width", 1456}}, {1456, 200});
  host.bridge().pdf_page_rows()->set_rows(page_rows(5));
  QSignalSpy places(&host.bridge(), &qm::ui::AppBridge::place_pdf_page);
  // The press point is given in the card and mapped to the window, because the card lies inside
  // the scrolled strip.
  QTest::mousePress(host.window(), Qt::LeftButton, {}, ComponentHost::at(card_at(host, 1), {50, 20}));
  ASSERT_TRUE(host.page_drag().dragging());
  // The source is replaced while the page is carried: its card goes away.
  host.bridge().pdf_page_rows()->set_rows(page_rows(0));
  // The card is not removed within set_rows, so the end of the drag is waited for. Until then the
  // drag state would still name a page that has no row.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !host.page_drag().dragging(); }, 5000));
  QTest::mouseRelease(host.window(), Qt::LeftButton, {}, QPoint(300, 150));
  EXPECT_EQ(places.count(), 0);
}

TEST(TopRegion, AHoveredCardThatGoesAwayTakesItsHoverHintWithIt) {
  ComponentHost host("TopRegion", {{"width", 1456}}, {1456, 200});
  host.bridge().pdf_page_rows()->set_rows(page_rows(5, QStringLiteral("iv"), QStringLiteral("Intro")));
  // The pointer starts away from the cards so that the next move is a real entry into card 1,
  // which is what sets the hint.
  QTest::mouseMove(host.window(), QPoint(1300, 190));
  QTest::mouseMove(host.window(), ComponentHost::at(card_at(host, 1), {40, 40}));
  ASSERT_EQ(host.bridge().hover_page(), 1);
  // The source is removed under the pointer: no card is left to leave.
  host.bridge().pdf_page_rows()->set_rows(page_rows(0));
  // A card removed under a still pointer gets no leave event, so it must clear the hint as it
  // goes. Page, label and title have to be reset together, or a stale label would stay beside page
  // -1.
  EXPECT_TRUE(QTest::qWaitFor([&] { return host.bridge().hover_page() == -1; }, 5000));
  EXPECT_EQ(host.bridge().hover_page_label(), "");
  EXPECT_EQ(host.bridge().hover_page_title(), "");
}

TEST(PdfPageCard, KeyboardActivationPlacesThePage) {
  ComponentHost host("PdfPageCard", {{"page_index", 5}});
  QSignalSpy places(&host.bridge(), &qm::ui::AppBridge::place_pdf_page);
  qobject_cast<QQuickItem*>(host.object("button"))->forceActiveFocus();
  QTest::keyClick(host.window(), Qt::Key_Return);
  ASSERT_EQ(places.count(), 1);
  EXPECT_EQ(places.at(0).at(0).toInt(), 5);
  EXPECT_EQ(places.at(0).at(1).toDouble(), 33.0);
  EXPECT_EQ(places.at(0).at(2).toDouble(), 20.0);
  EXPECT_EQ(host.get("button.accessible_label").toString(),
            QStringLiteral("\u0110\u1eb7t trang PDF v\u00e0o slide"));
}

// Entering and leaving must mirror each other: the hint, the tone signal, the badge, the lift and
// the shadow all return to rest. The hint and the badge change at once, while the lift is animated
// and has to be waited for.
TEST(PdfPageCard, HoverHintLiftAndBadge) {
  ComponentHost host("PdfPageCard", {{"page_index", 5}, {"row_label", "v"}, {"row_title", "Intro"}});
  QTest::mouseMove(host.window(), QPoint(300, 150));  // start outside the card
  QSignalSpy tones(&host.bridge(), &qm::ui::AppBridge::tone_hint);
  QTest::mouseMove(host.window(), QPoint(40, 40));
  EXPECT_TRUE(host.get("hovered").toBool());
  EXPECT_EQ(host.bridge().hover_page(), 5);
  EXPECT_EQ(host.bridge().hover_page_label(), "v");
  EXPECT_EQ(host.bridge().hover_page_title(), "Intro");
  ASSERT_EQ(tones.count(), 1);
  EXPECT_EQ(tones.at(0).at(0).toInt(), 5);
  EXPECT_NE(host.get("badge_loader.item").value<QObject*>(), nullptr);
  // The lift runs opposite to what the name suggests: 0 is the raised state under the pointer and
  // 2 is the rest position.
  EXPECT_TRUE(QTest::qWaitFor([&] { return host.get("lift").toDouble() == 0; }, 5000));
  EXPECT_EQ(hex(host.get("shadow.color")), "#2e0f1e3c");
  EXPECT_EQ(host.get("frame.border.width").toDouble(), 1.5);

  QTest::mouseMove(host.window(), QPoint(300, 150));
  EXPECT_FALSE(host.get("hovered").toBool());
  EXPECT_EQ(host.bridge().hover_page(), -1);
  EXPECT_EQ(host.bridge().hover_page_label(), "");
  EXPECT_EQ(host.bridge().hover_page_title(), "");
  ASSERT_EQ(tones.count(), 2);
  // Page -1 in the signal means that no page is hinted, matching hover_page.
  EXPECT_EQ(tones.at(1).at(0).toInt(), -1);
  EXPECT_EQ(host.get("badge_loader.item").value<QObject*>(), nullptr);
  EXPECT_TRUE(QTest::qWaitFor([&] { return host.get("lift").toDouble() == 2; }, 5000));
  EXPECT_EQ(hex(host.get("shadow.color")), "#00000000");
}

TEST(PdfPageCard, OnSlideLookInHighContrast) {
  ComponentHost host("PdfPageCard", {{"on_slide", true}});
  host.theme().set_mode(2);
  EXPECT_EQ(hex(host.get("frame.color")), "#00000000");
  EXPECT_EQ(host.get("frame.border.width").toDouble(), 2);
  // The border colour is reached through an animation, so it is polled, while the fill and the
  // width are already final.
  EXPECT_TRUE(QTest::qWaitFor([&] { return hex(host.get("frame.border.color")) == "#1aebff"; }, 5000));
  EXPECT_EQ(hex(host.get("caption_label.color")), "#1aebff");
  EXPECT_EQ(host.get("caption_label.label.font").value<QFont>().weight(), 600);
}

// The card sits in an inactive loader so that the hint can be set before any card exists. Creating
// the card directly would clear nothing, as the hint would come later.
TEST(PdfPageCard, CreatedWhileAHintShowsClearsIt) {
  // A card made while another page is hinted withdraws the stale hint.
  auto host = ComponentHost::inline_markup(R"(
import QtQuick
import Quillmere.Bridge
import Quillmere.TopBar
Item {
    property alias cards: loader
    Component.onCompleted: { AppBridge.hover_page = 4; AppBridge.hover_page_label = "iv" }
    Loader { id: loader; active: false; sourceComponent: PdfPageCard { page_index: 1 } }
}
)");
  EXPECT_EQ(host->bridge().hover_page(), 4);
  // Activating the loader creates the card within this call, so the hint can be checked on the
  // next line without a wait.
  host->object("cards")->setProperty("active", true);
  EXPECT_EQ(host->bridge().hover_page(), -1);
  EXPECT_EQ(host->bridge().hover_page_label(), "");
}

// Follows the strip through its scroll range. With 37 pages the content is 144 * 37 + 168 = 5496
// px wide in a viewport of 1120, so scrolling is held between 0 and -4376. The fade shows while
// content remains to the right and goes at the far end.
TEST(TopRegion, StripLayoutWheelAndFade) {
  ComponentHost host("TopRegion", {{"width", 1456}}, {1456, 200});
  host.bridge().pdf_page_rows()->set_rows(page_rows(37));
  settle(host);
  ASSERT_EQ(host.get("strip_window.count").toInt(), 16);  // the cards in view and a margin
  EXPECT_EQ(card_at(host, 0)->x(), 24);
  EXPECT_EQ(card_at(host, 0)->y(), 8);
  // Card 10 starts at 1464, beyond the 1120 px viewport, and exists because the window keeps a
  // margin of cards past the edge.
  EXPECT_EQ(card_at(host, 10)->x(), 24 + 1440);
  EXPECT_EQ(host.quick("add_page_tile")->x(), 24 + 144 * 37);
  EXPECT_EQ(host.quick("strip_content")->width(), 144 * 37 + 168);
  EXPECT_NE(host.get("strip_fade.item").value<QObject*>(), nullptr);

  const QPoint in_strip(300, 48 + 45);
  wheel(host.window(), in_strip, -120);  // one notch down: 60 px, scrolled 150 px
  EXPECT_EQ(host.get("strip_scroll_x").toDouble(), -150);
  // Two notches up would give -150 + 300 = 150, so this checks the clamp at the start of the
  // strip.
  wheel(host.window(), in_strip, 240);
  EXPECT_EQ(host.get("strip_scroll_x").toDouble(), 0);
  // The end is 4376 px away at 150 px a notch, so 30 notches would reach it; the other ten check
  // that the strip stops there.
  for (int i = 0; i < 40; ++i) wheel(host.window(), in_strip, -120);
  EXPECT_EQ(host.get("strip_scroll_x").toDouble(), -4376);  // 1120 - 5496
  EXPECT_EQ(host.get("strip_fade.item").value<QObject*>(), nullptr);
  wheel(host.window(), in_strip, 120);
  EXPECT_EQ(host.get("strip_scroll_x").toDouble(), -4226);
  EXPECT_NE(host.get("strip_fade.item").value<QObject*>(), nullptr);
  // The content follows over 90 ms.
  EXPECT_TRUE(QTest::qWaitFor([&] { return host.quick("strip_content")->x() == -4226; }, 5000));
  ASSERT_NE(card_at(host, 36), nullptr);
  EXPECT_EQ(card_at(host, 36)->x(), 24 + 144 * 36);

  host.bridge().pdf_page_rows()->set_rows(page_rows(3));
  // The scroll position is put back by hand before the short list is tested, so that the result
  // below comes from the wheel alone. Three pages need 144 * 3 + 168 = 600 px, so there is no
  // range to scroll.
  host.item()->setProperty("strip_scroll_x", 0);
  wheel(host.window(), in_strip, -360);
  EXPECT_EQ(host.get("strip_scroll_x").toDouble(), 0);  // everything fits
  EXPECT_EQ(host.get("strip_fade.item").value<QObject*>(), nullptr);
}

// The live page cards under the strip content.
int live_cards(const ComponentHost& host) {
  int n = 0;
  // Cards are told from the add-page tile and other children by having a thumbnail_missing
  // property. Visibility is not looked at, so a hidden card still parented here would count as
  // well.
  for (QQuickItem* child : host.quick("strip_content")->childItems())
    if (child->property("thumbnail_missing").isValid()) ++n;
  return n;
}

// Scrolls by wheel notches and waits for the content to follow.
void scroll_notches(ComponentHost& host, int notches) {
  wheel(host.window(), QPoint(300, 48 + 45), 120 * notches);
  // The target is read back after the wheel event and not computed from the notches, because the
  // strip may have clamped it.
  const double target = host.get("strip_scroll_x").toDouble();
  EXPECT_TRUE(QTest::qWaitFor([&] { return host.quick("strip_content")->x() == target; }, 5000));
}

// A card can be given another page while the pointer rests on it. The hint must then follow the
// new row, with page, label and title all taken from the same one.
TEST(TopRegion, TheHoverHintNamesThePageThatScrollsUnderThePointer) {
  ComponentHost host("TopRegion", {{"width", 1456}}, {1456, 200});
  QList<QVariantMap> rows;
  for (int i = 0; i < 300; ++i)
    rows.append({{"label", QStringLiteral("p%1").arg(i + 1)}, {"title", QStringLiteral("Sheet %1").arg(i + 1)},
                 {"page", i}});
  host.bridge().pdf_page_rows()->set_rows(rows);
  settle(host);
  QTest::mouseMove(host.window(), QPoint(1300, 190));
  const QPoint pointer = ComponentHost::at(card_at(host, 1), {40, 40});
  QTest::mouseMove(host.window(), pointer);
  ASSERT_EQ(host.bridge().hover_page(), 1);
  ASSERT_EQ(host.bridge().hover_page_label(), "p2");
  // The pointer stays; the cards move under it and a pooled card takes another page.
  // Each notch moves the cards 150 px; every stop leaves the pointer on a card.
  int nudge = 0;
  // The running scroll is -150, -600, -1350, -4500 and -3900, so the pointer lands on pages 2, 5,
  // 10, 32 and 28. The long step leaves every earlier card behind, and the last one goes back.
  for (const int notches : {-1, -3, -5, -21, 4}) {
    wheel(host.window(), pointer, 120 * notches);
    const double target = host.get("strip_scroll_x").toDouble();
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.quick("strip_content")->x() == target; }, 5000));
    settle(host);
    // The pointer moves one pixel and back on alternate rounds, so each mouse move goes to a new
    // point while staying on the same card.
    nudge = 1 - nudge;
    QTest::mouseMove(host.window(), pointer + QPoint(nudge, 0));
    const int page = host.bridge().hover_page();
    // Pointer position in the content, less the 24 px before the first card. After the first step,
    // with a start point 184 px past that margin, this is 184 + 1 + 150 = 335, and 335 / 144 gives
    // page 2.
    const double content_x = pointer.x() + nudge - host.quick("strip_content")->x() - 24;
    ASSERT_EQ(page, static_cast<int>(content_x / 144)) << notches;
    EXPECT_EQ(host.bridge().hover_page_label(), QStringLiteral("p%1").arg(page + 1)) << notches;
    EXPECT_EQ(host.bridge().hover_page_title(), QStringLiteral("Sheet %1").arg(page + 1)) << notches;
  }
}

// Checks at every stop that the window shows what a full strip of 3000 cards would show, while at
// most 16 cards are alive. It goes to the far end, changes marks there and returns, so reused
// cards are checked in both directions.
TEST(TopRegion, AStripOfThousandsOfPagesShowsTheRightCardsWithFewItems) {
  ComponentHost host("TopRegion", {{"width", 1456}}, {1456, 200});
  constexpr int pages = 3000;
  QList<QVariantMap> rows;
  QVariantList uses;
  // Titles repeat every 3 pages and marks every 7, so neighbouring cards differ. A reused card
  // that kept its old caption or mark would be noticed.
  for (int i = 0; i < pages; ++i) {
    rows.append({{"label", QStringLiteral("p%1").arg(i + 1)},
                 {"title", i % 3 == 0 ? QStringLiteral("Sheet") : QString()},
                 {"page", i}});
    uses.append(i % 7 == 0 ? 1 : 0);
  }
  host.bridge().pdf_page_rows()->set_rows(rows);
  host.bridge().page_use_counts()->set_values(uses);

  // Every page with a pixel in the 1120 px viewport has its card, at its place, with its caption and mark.
  auto check_view = [&] {
    // Taken from the content's real position and not from strip_scroll_x, so the check holds for
    // what is drawn. An ASSERT in here leaves only this lambda; the test itself goes on.
    const double left = -host.quick("strip_content")->x();
    int seen = 0;
    for (int p = 0; p < pages; ++p) {
      const double x = 24 + 144.0 * p;
      // A card is 120 px wide, and 21 px on each side are added for a caption that hangs over, the
      // overhang of the widest caption. A page whose caption alone reaches into view must
      // therefore have its card too.
      if (x + 141 <= left || x - 21 >= left + 1120) continue;
      ++seen;
      QQuickItem* card = card_at(host, p);
      ASSERT_NE(card, nullptr) << "page " << p << " at " << left;
      EXPECT_EQ(card->x(), x);
      EXPECT_EQ(card->property("page_index").toInt(), p);
      const QString label = QStringLiteral("P%1").arg(p + 1);
      EXPECT_EQ(card->property("caption_label").value<QObject*>()->property("shown_text").toString(),
                p % 3 == 0 ? QStringLiteral("SHEET \u00b7 ") + label : label);
      EXPECT_EQ(card->property("on_slide").toBool(), p % 7 == 0) << p;
    }
    // 1120 / 144 is about 7.8, so at least seven pages are in view at any stop. This keeps the
    // loop from passing without having checked a card.
    EXPECT_GE(seen, 7);
    EXPECT_LE(live_cards(host), 16);
  };

  check_view();
  // The end lies 431,048 px away, which takes 38 steps of 11,550 px; the limit of 40 only stops
  // the loop if scrolling fails.
  for (int step = 0; step < 40 && host.get("strip_scroll_x").toDouble() > -(144.0 * pages + 168 - 1120); ++step) {
    scroll_notches(host, -77);  // 11,550 px a step, not a whole number of cards
    check_view();
  }
  EXPECT_EQ(host.get("strip_scroll_x").toDouble(), 1120 - (144.0 * pages + 168));
  ASSERT_NE(card_at(host, pages - 1), nullptr);
  EXPECT_EQ(card_at(host, 0), nullptr);
  // A mark that changes far down the strip reaches the card on screen.
  uses[pages - 1] = 1;
  uses[pages - 2] = 1;
  host.bridge().page_use_counts()->set_values(uses);
  EXPECT_TRUE(card_at(host, pages - 2)->property("on_slide").toBool());
  uses[pages - 2] = 0;
  host.bridge().page_use_counts()->set_values(uses);
  EXPECT_FALSE(card_at(host, pages - 2)->property("on_slide").toBool());
  for (int step = 0; step < 40 && host.get("strip_scroll_x").toDouble() < 0; ++step) {
    scroll_notches(host, 77);
    check_view();
  }
  EXPECT_EQ(host.get("strip_scroll_x").toDouble(), 0);
  EXPECT_EQ(host.get("page_cards.count").toInt(), 16);
}

// The window model passes on a changed row only if that page has a card. While thumbnails come in
// for thousands of pages, the cards in view are not disturbed by the others.
TEST(TopRegion, AThumbnailReachesOnlyTheCardOfItsPage) {
  ComponentHost host("TopRegion", {{"width", 1456}}, {1456, 200});
  host.bridge().pdf_page_rows()->set_rows(page_rows(3000));
  QQuickItem* card = card_at(host, 3);
  ASSERT_NE(card, nullptr);
  EXPECT_TRUE(card->property("thumbnail_missing").toBool());
  // Counts changes in the window's own model and not in the page rows, where both updates below
  // are made.
  QSignalSpy window_rows(qobject_cast<QAbstractItemModel*>(host.object("strip_window")), &QAbstractItemModel::dataChanged);
  auto row = host.bridge().pdf_page_rows()->row(3);
  row[QStringLiteral("thumbnail")] = thumbnail();
  host.bridge().pdf_page_rows()->set_row(3, row);
  // The same card object is read before and after, so the thumbnail must reach the living card
  // without a new one being made.
  EXPECT_FALSE(card->property("thumbnail_missing").toBool());
  ASSERT_EQ(window_rows.count(), 1);
  // A page out of view has no card to tell.
  row = host.bridge().pdf_page_rows()->row(2000);
  row[QStringLiteral("thumbnail")] = thumbnail();
  host.bridge().pdf_page_rows()->set_row(2000, row);
  EXPECT_EQ(window_rows.count(), 1);
  // Scrolled there, its card shows it.
  host.item()->setProperty("strip_scroll_x", -(144.0 * 2000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return card_at(host, 2000) != nullptr; }, 5000));
  EXPECT_FALSE(card_at(host, 2000)->property("thumbnail_missing").toBool());
}

// The carried card holds the mouse grab, so giving it to another page or destroying it would end
// the drag. It is kept out of the normal reuse until release, and still counts towards the 16.
TEST(TopRegion, ADraggedPageKeepsItsCardWhileTheStripScrollsAway) {
  ComponentHost host("TopRegion", {{"width", 1456}}, {1456, 200});
  host.bridge().pdf_page_rows()->set_rows(page_rows(3000));
  QSignalSpy places(&host.bridge(), &qm::ui::AppBridge::place_pdf_page);
  QQuickItem* carried = card_at(host, 2);
  QTest::mousePress(host.window(), Qt::LeftButton, {}, ComponentHost::at(carried, {50, 20}));
  ASSERT_TRUE(host.page_drag().dragging());
  scroll_notches(host, -40);  // 6,000 px: page 2 is far out of view
  // Compares the pointer and not just the page: a new card for page 2 would not hold the grab.
  EXPECT_EQ(card_at(host, 2), carried);
  EXPECT_LE(live_cards(host), 16);
  // Page 45 starts at 24 + 144 * 45 = 6504, which is 504 px into the view after scrolling 6000.
  // The window went on to the new place although one card was held back.
  EXPECT_NE(card_at(host, 45), nullptr);  // in view now
  QTest::mouseMove(host.window(), QPoint(400, 180));
  EXPECT_TRUE(host.page_drag().dragging());
  // The pointer's height in the card plus the card's top in the region, which comes back to the
  // window's 180. Scrolling sideways does not change it.
  EXPECT_EQ(host.page_drag().y(), 56 + (180 - 56));
  QTest::mouseRelease(host.window(), Qt::LeftButton, {}, QPoint(400, 180));
  EXPECT_FALSE(host.page_drag().dragging());
  EXPECT_EQ(places.count(), 0);  // dropped off the slide
  // Let go, the page gives its card back.
  EXPECT_TRUE(QTest::qWaitFor([&] { return card_at(host, 2) == nullptr; }, 5000));
}

// Tab must pass from card to card in page order although cards are reused and only a few exist.
// Each move scrolls the strip, which in turn makes the cards that the next Tab needs.
TEST(TopRegion, KeyboardFocusBringsItsCardIntoView) {
  ComponentHost host("TopRegion", {{"width", 1456}}, {1456, 200});
  host.bridge().pdf_page_rows()->set_rows(page_rows(3000));
  qobject_cast<QQuickItem*>(card_at(host, 7)->property("button").value<QObject*>())->forceActiveFocus();
  // A key from the window system queues behind the cards' restacking into
  // page order; a synthetic one does not, so let that run before each key.
  QCoreApplication::processEvents();
  // Twelve steps from card 7 lead to card 19, beyond the 16 cards the strip starts with, so focus
  // has to cross cards made on the way.
  for (int i = 0; i < 12; ++i) {
    QTest::keyClick(host.window(), Qt::Key_Tab);
    // The strip follows at once; the next key comes after it has moved.
    const double target = host.get("strip_scroll_x").toDouble();
    EXPECT_TRUE(QTest::qWaitFor([&] { return host.quick("strip_content")->x() == target; }, 5000));
    settle(host);
    QCoreApplication::processEvents();
  }
  QQuickItem* focused = host.window()->activeFocusItem();
  ASSERT_NE(focused, nullptr);
  QQuickItem* card = card_at(host, 19);
  ASSERT_NE(card, nullptr);
  EXPECT_TRUE(card->property("button").value<QObject*>()->property("has_focus").toBool());
  // Card 19 ends at 24 + 144 * 19 + 120 = 2880: the strip shows it at its right edge.
  EXPECT_EQ(host.get("strip_scroll_x").toDouble(), 1120 - 2880 - 24);
}

// The viewport is 336 px narrower than the region (1456 against 1120). At 502 it is 166 px wide,
// two less than the tile's 168, and the fade shows; at 503 only one pixel is missing, and that is
// let pass.
TEST(TopRegion, EmptyStripHasOnlyTheAddTile) {
  ComponentHost host("TopRegion", {{"width", 1456}}, {1456, 200});
  EXPECT_EQ(host.quick("strip_content")->width(), 168);
  EXPECT_EQ(host.quick("add_page_tile")->x(), 24);
  EXPECT_EQ(host.get("strip_fade.item").value<QObject*>(), nullptr);
  host.item()->setWidth(502);
  EXPECT_NE(host.get("strip_fade.item").value<QObject*>(), nullptr);
  host.item()->setWidth(503);
  EXPECT_EQ(host.get("strip_fade.item").value<QObject*>(), nullptr);
}

TEST(TopRegion, CardsFollowThePageUseCounts) {
  ComponentHost host("TopRegion", {{"width", 1456}}, {1456, 200});
  host.bridge().pdf_page_rows()->set_rows(page_rows(5));
  host.bridge().page_use_counts()->set_values({0, 0, 1, 0, 0});
  EXPECT_FALSE(card_at(host, 1)->property("on_slide").toBool());
  EXPECT_TRUE(card_at(host, 2)->property("on_slide").toBool());
  // The lowest page with a count above zero; the current-slide card takes the page it names from
  // here.
  EXPECT_EQ(host.get("first_page_on_slide").toInt(), 2);
  host.bridge().page_use_counts()->set_values({0, 1, 0, 0, 0});
  EXPECT_TRUE(card_at(host, 1)->property("on_slide").toBool());
  EXPECT_FALSE(card_at(host, 2)->property("on_slide").toBool());
  // An index beyond the counts is not on the slide.
  host.bridge().page_use_counts()->set_values({0});
  EXPECT_FALSE(card_at(host, 4)->property("on_slide").toBool());
}

TEST(AddPageTile, ClickAsksForAPdf) {
  ComponentHost host("AddPageTile");
  QSignalSpy adds(&host.bridge(), &qm::ui::AppBridge::add_pdf);
  QTest::mouseClick(host.window(), Qt::LeftButton, {}, QPoint(50, 30));
  QTest::mouseClick(host.window(), Qt::LeftButton, {}, QPoint(50, 30));
  // Each click gives its own signal, so a second request made right after the first is not
  // swallowed.
  EXPECT_EQ(adds.count(), 2);
  EXPECT_EQ(host.get("caption.text").toString(), QStringLiteral("Th\u00eam trang PDF"));
  EXPECT_TRUE(host.get("hovered").toBool());
  EXPECT_TRUE(QTest::qWaitFor([&] { return hex(host.get("disc.color")) == "#1f5faf"; }, 5000));
  // The pointer has to leave first, or the dark theme would be checked in its hover colours.
  QTest::mouseMove(host.window(), QPoint(300, 150));
  host.theme().set_mode(1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return hex(host.get("disc.color")) == "#14ffffff"; }, 5000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return hex(host.get("frame.border.color")) == "#b264748b"; }, 5000));
}

// The header pads its numbers to two digits and turns the page count from grey to dark once it is
// above zero. The count comes from the current slide's row in slide_page_counts.
TEST(CurrentSlideCard, HeaderCounts) {
  ComponentHost host("TopRegion", {{"width", 1456}}, {1456, 200});
  host.bridge().set_slide_count(12);
  EXPECT_EQ(host.get("slide_card.slide_number.text").toString(), "01");
  EXPECT_EQ(host.get("slide_card.slide_count_text.text").toString(), "/ 12");
  EXPECT_EQ(host.get("slide_card.pages_text.text").toString(), "00");
  EXPECT_EQ(hex(host.get("slide_card.pages_text.color")), "#5b6573");
  host.bridge().slide_page_counts()->set_values({3, 0});
  EXPECT_EQ(host.get("slide_card.pages_text.text").toString(), "03");
  EXPECT_EQ(hex(host.get("slide_card.pages_text.color")), "#1b2433");
  // One row changed in place is read again; another slide's row is not its count.
  host.bridge().slide_page_counts()->set_row(0, {{"value", 5}});
  EXPECT_EQ(host.get("slide_card.pages_text.text").toString(), "05");
  host.bridge().slide_page_counts()->set_row(1, {{"value", 8}});
  EXPECT_EQ(host.get("slide_card.pages_text.text").toString(), "05");
  host.bridge().set_slide_count(3);
  EXPECT_EQ(host.get("slide_card.slide_count_text.text").toString(), "/ 03");
  // Beyond the list the fallback counts.
  host.bridge().set_slide_page_count_fallback(7);
  // The list has rows for slides 0 and 1 only, so slide 2 has no count of its own and the fallback
  // of 7 is shown.
  host.nav().set_current_slide(2);
  EXPECT_EQ(host.get("slide_card.slide_number.text").toString(), "03");
  EXPECT_EQ(host.get("slide_card.pages_text.text").toString(), "07");
}

TEST(CurrentSlideCard, ProgressSegments) {
  ComponentHost host("TopRegion", {{"width", 1456}}, {1456, 200});
  // The item is looked up anew at each call, because changing the slide count can replace the
  // segments and a pointer kept from before could be dead.
  auto segment = [&](int i) {
    QQuickItem* item = nullptr;
    QMetaObject::invokeMethod(host.object("slide_card.segments"), "itemAt", Q_RETURN_ARG(QQuickItem*, item),
                              Q_ARG(int, i));
    return item;
  };
  host.bridge().set_slide_count(0);
  // With no slides the bar still draws one segment over its full width of 268, so it does not
  // vanish.
  EXPECT_EQ(host.get("slide_card.segments.count").toInt(), 1);
  EXPECT_EQ(segment(0)->width(), 268);
  host.bridge().set_slide_count(5);
  host.bridge().slide_page_counts()->set_values({1, 1, 0, 1, 1});
  ASSERT_EQ(host.get("slide_card.segments.count").toInt(), 5);
  // Five segments share 268 px less four gaps of 3: 256 / 5 = 51.2. Each one then starts 54.2
  // after the one before.
  EXPECT_DOUBLE_EQ(segment(1)->width(), 51.2);
  EXPECT_DOUBLE_EQ(segment(2)->x(), 2 * 54.2);
  host.nav().set_current_slide(1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return hex(segment(1)->property("color")) == "#1f5faf"; }, 5000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return hex(segment(0)->property("color")) == "#98a2b3"; }, 5000));
  // Slide 3 has a page as slide 0 does, yet it is lighter because it lies after the current slide:
  // position decides here, not the count.
  EXPECT_EQ(hex(segment(3)->property("color")), "#e3e7ef");
  host.nav().set_current_slide(2);  // no PDF page on it: the "done" grey
  EXPECT_TRUE(QTest::qWaitFor([&] { return hex(segment(2)->property("color")) == "#98a2b3"; }, 5000));
  // The gaps take 89 * 3 = 267 px, which leaves one pixel for all 90 segments. With 91 the gaps
  // alone need 270, more than the bar has.
  host.bridge().set_slide_count(90);
  ASSERT_EQ(host.get("slide_card.segments.count").toInt(), 90);
  EXPECT_TRUE(segment(89)->isVisible());
  // From 91 slides a segment would have no width: none is made.
  host.bridge().set_slide_count(91);
  EXPECT_EQ(host.get("slide_card.segments.count").toInt(), 0);
}

// The row draws on three sources: first_page_on_slide picks the page, its row gives chip and
// title, and the slide's page count gives the badge. Each stage changes them together, as the
// parts shown depend on how they combine.
TEST(CurrentSlideCard, CurrentPageRow) {
  ComponentHost host("TopRegion", {{"width", 1456}}, {1456, 200});
  auto rows = page_rows(6);
  rows[4][QStringLiteral("title")] = QStringLiteral("Results");
  host.bridge().pdf_page_rows()->set_rows(rows);
  host.bridge().page_use_counts()->set_values({0, 0, 0, 0, 1, 1});
  host.bridge().slide_page_counts()->set_values({3});
  ASSERT_NE(host.get("slide_card.chip_loader.item").value<QObject*>(), nullptr);
  EXPECT_EQ(host.get("slide_card.chip_loader.item.shown_text").toString(), "T5");
  EXPECT_EQ(host.get("slide_card.title_loader.item.text").toString(), "Results");
  // The badge is the slide's count less the one page named: 3 - 1 = 2. It does not come from the
  // use counts, where only two pages are marked.
  EXPECT_EQ(host.get("slide_card.badge_loader.item.text").toString(), "+2");

  // The page row changes in place: the chip follows.
  rows[4][QStringLiteral("label")] = QStringLiteral("iv");
  rows[4][QStringLiteral("title")] = QString();
  host.bridge().pdf_page_rows()->set_rows(rows);
  EXPECT_EQ(host.get("slide_card.chip_loader.item.shown_text").toString(), "IV");
  // An empty title removes the text item altogether. The note for an empty slide uses the same
  // loader, so it must not appear here, where a page is present.
  EXPECT_EQ(host.get("slide_card.title_loader.item").value<QObject*>(), nullptr);

  // Only page 30 is on the slide: it is named, and no note says the slide has none.
  std::vector<QVariant> late(40, 0);
  late[29] = 1;
  auto many = page_rows(40);
  many[29][QStringLiteral("title")] = QStringLiteral("Appendix");
  host.bridge().pdf_page_rows()->set_rows(many);
  host.bridge().page_use_counts()->set_values(QVariantList(late.begin(), late.end()));
  host.bridge().slide_page_counts()->set_values({1});
  EXPECT_EQ(host.get("first_page_on_slide").toInt(), 29);
  EXPECT_EQ(host.get("slide_card.pages_text.text").toString(), "01");
  EXPECT_EQ(host.get("slide_card.chip_loader.item.shown_text").toString(), "T30");
  EXPECT_EQ(host.get("slide_card.title_loader.item.text").toString(), "Appendix");
  EXPECT_EQ(host.get("slide_card.badge_loader.item").value<QObject*>(), nullptr);

  // The slide empty again: the note, and nothing else.
  host.bridge().page_use_counts()->set_values(QVariantList(40, 0));
  host.bridge().slide_page_counts()->set_values({0});
  EXPECT_EQ(host.get("slide_card.pages_text.text").toString(), "00");
  EXPECT_EQ(host.get("slide_card.chip_loader.item").value<QObject*>(), nullptr);
  EXPECT_EQ(host.get("slide_card.title_loader.item.text").toString(),
            QStringLiteral("Slide n\u00e0y ch\u01b0a c\u00f3 trang PDF"));
  EXPECT_EQ(host.get("slide_card.badge_loader.item").value<QObject*>(), nullptr);

  // A project whose PDF cannot be read: two pages on the slide and no page
  // rows. No note beside "02"; the badge counts the second page.
  host.bridge().pdf_page_rows()->set_rows({});
  host.bridge().page_use_counts()->set_values({});
  host.bridge().slide_page_counts()->set_values({2});
  EXPECT_EQ(host.get("slide_card.pages_text.text").toString(), "02");
  EXPECT_EQ(host.get("first_page_on_slide").toInt(), -1);
  EXPECT_EQ(host.get("slide_card.chip_loader.item").value<QObject*>(), nullptr);
  EXPECT_EQ(host.get("slide_card.title_loader.item").value<QObject*>(), nullptr);
  EXPECT_EQ(host.get("slide_card.badge_loader.item.text").toString(), "+1");
}

}  // namespace

TEST(TopRegion, TheTurnsThatMakeCardsAreMeasuredForTheSlowTurnReport) {
  std::vector<std::pair<std::string, std::chrono::nanoseconds>> turns;
  // Set before the host is made, so that no turn that creates cards is missed. The sink writes to
  // the local vector by reference, and the label is copied into a string because a string_view
  // does not own its text.
  qm::ui::set_slow_turn_sink(
      [&turns](std::string_view label, std::chrono::nanoseconds took) { turns.emplace_back(label, took); });
  ComponentHost host("TopRegion", {{"width", 1456}}, {1456, 200});
  QList<QVariantMap> rows;
  for (int i = 0; i < 100; ++i) rows.append({{"label", QStringLiteral("p%1").arg(i + 1)}, {"page", i}});
  host.bridge().pdf_page_rows()->set_rows(rows);
  // The cards come in turns of their own, each one measured.
  ASSERT_NE(card_at(host, 0), nullptr);
  ASSERT_FALSE(turns.empty());
  for (const auto& [label, took] : turns) {
    // Any other label would mean that a different kind of turn had been reported while the strip
    // was filling.
    EXPECT_EQ(label, "strip cards");
    EXPECT_GT(took.count(), 0);
  }
  qm::ui::set_slow_turn_sink({});
}
