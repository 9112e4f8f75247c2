// The page preview, the custom output-size dialog and the page hover card in
// the real main window, offscreen: the sizes the preview publishes, its
// buttons, wheel and drag, the building indicator's frames, the dialog's
// focus, keys and backdrop, and the hover card's entrance.
#include "qm/ui_testing/offscreen_app.hpp"

#include "qm/ui/app_bridge.hpp"
#include "qm/ui/app_window.hpp"
#include "qm/ui/row_model.hpp"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using qm::ui_testing::pump_until;

// Stands in wherever a test needs the preview to have some picture; its size and its not being
// null matter, not its content.
QImage picture(int w, int h)
{
    QImage image(w, h, QImage::Format_RGBA8888);
    image.fill(Qt::white);
    return image;
}

// Each test gets its own fixture object, so the window pointer and the counters start afresh.
// Tests drive the window through its bridge or through input events, call settle(), and then read
// items or the recorded callbacks.
class PreviewWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        win = qm::ui_testing::own_window(1456, 859);
        ASSERT_TRUE(win);
        ASSERT_TRUE(win->show().has_value());
        // Input, focus and frames need an exposed window, so no test body starts before that.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&win->window()));
        auto& b = win->bridge();
        // Three rows make indexes 0 to 2 valid: two have labels and the last has none, which gives
        // the T3 fallback. Tests that want a page outside the rows use a higher index.
        b.pdf_page_rows()->set_rows({QVariantMap{{"label", "Intro"}}, QVariantMap{{"label", "Chapter 12"}},
                                     QVariantMap{{"label", ""}}});
        b.set_page_aspect(1.414);
        // The callbacks only record. Keeping the render that waits for things to settle apart from
        // the one requested at once lets a test tell which of them an action caused.
        win->on_schedule_settled_render([this] { ++scheduled; });
        win->on_request_preview_render([this] { ++requested; });
        win->on_place_pdf_page([this](int page, double x, double y) {
            ++placed;
            placed_page = page;
            placed_x = x;
            placed_y = y;
        });
        win->on_rescale_marks([this](int w, int h) {
            ++rescaled;
            rescaled_w = w;
            rescaled_h = h;
        });
    }
    // The layers are closed and their deferred deletions carried out while the window still
    // exists, before the fixture destroys it. A hover page of -1 means none.
    void TearDown() override
    {
        auto& b = win->bridge();
        b.set_page_preview_open(false);
        b.set_custom_resolution_open(false);
        b.set_hover_page(-1);
        settle();
    }
    // Objects released with deleteLater() are removed by the explicit DeferredDelete pass, without
    // which a closed layer could still be found. The zero wait then lets pending events run, so
    // changes have taken effect before a test reads them.
    static void settle()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qWait(0);
    }
    // Returns what the numbered slot has loaded, or null while that layer is closed, so it doubles
    // as the test for open or closed. Slot 1 holds the preview, 2 the size dialog and 3 the hover
    // card.
    QQuickItem* layer(int n) const
    {
        auto* slot = qobject_cast<QQuickItem*>(win->find_item(QStringLiteral("layer_%1").arg(n)));
        return slot ? qobject_cast<QQuickItem*>(slot->property("item").value<QObject*>()) : nullptr;
    }
    // Reads an item that the owner exposes through a property. A null owner gives null, so calls
    // can be nested and one check at the end is enough.
    QQuickItem* part(QQuickItem* owner, const char* name) const
    {
        return owner ? qobject_cast<QQuickItem*>(owner->property(name).value<QObject*>()) : nullptr;
    }
    // Opens the preview of `page` as the page strip does.
    QQuickItem* open_preview(int page = 0, double zoom = 1)
    {
        // Page, zoom and pan are set before the open flag, so the layer is created with its final
        // state and no later change is mistaken for part of opening.
        auto& b = win->bridge();
        b.set_preview_page(page);
        b.set_preview_zoom(zoom);
        b.set_preview_pan_x(0);
        b.set_preview_pan_y(0);
        b.set_page_preview_open(true);
        settle();
        return layer(1);
    }
    QPointF centre_in_window(QQuickItem* item) const
    {
        // Scene coordinates of an item are window coordinates here, so the result can go straight
        // to click() and wheel().
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    }
    // Hovers a page as a strip card does; a card the strip makes meanwhile
    // clears the hover, so it is set again until it holds.
    void hover(int page, const QString& label, const QString& title)
    {
        // Label and title come before the page, so the card never appears with the texts of an
        // earlier hover. After 20 failed tries the function just returns; its callers then notice
        // that layer 3 is missing.
        for (int i = 0; i < 20; ++i) {
            win->bridge().set_hover_page_label(label);
            win->bridge().set_hover_page_title(title);
            win->bridge().set_hover_page(page);
            settle();
            if (win->bridge().hover_page() == page)
                return;
        }
    }
    void click(QPointF at) { QTest::mouseClick(&win->window(), Qt::LeftButton, Qt::NoModifier, at.toPoint()); }
    void key(int k, const QString& text = {})
    {
        // The events go straight to the window and are handled before the call returns. The text
        // matters as well as the key code, since a text field inserts the text.
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
        QCoreApplication::sendEvent(&win->window(), &press);
        QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, text);
        QCoreApplication::sendEvent(&win->window(), &release);
    }
    void type(const QString& text)
    {
        // For ASCII digits and upper-case letters the Qt key code equals the character code; for
        // other characters the key is 0 and the text alone carries the input.
        for (QChar c : text)
            key(c.isDigit() || c.isLetter() ? c.toUpper().unicode() : 0, QString(c));
    }
    void wheel(QPointF at, int dy)
    {
        // The pixel delta is left null and the amount goes into the angle delta, as from a plain
        // mouse wheel, where 120 is one notch.
        QWheelEvent e(at, win->window().mapToGlobal(at), QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&win->window(), &e);
    }

    std::unique_ptr<qm::ui::AppWindow> win;
    int scheduled = 0, requested = 0, placed = 0, rescaled = 0;
    int placed_page = -1, rescaled_w = 0, rescaled_h = 0;
    double placed_x = 0, placed_y = 0;
};

TEST_F(PreviewWindow, ThePreviewPublishesItsSizesAtCreationAndASizeChangeAsksForNothing)
{
    struct Row {
        int w, h;
        double view_width;
    };
    // The widths follow the rule of the window less 80, at most 1200, so the last two sizes share
    // 1200 although the windows differ.
    for (const Row r : {Row{1000, 700, 920}, Row{1280, 800, 1200}, Row{1400, 800, 1200}}) {
        SCOPED_TRACE(r.w);
        win->window().resize(r.w, r.h);
        settle();
        ASSERT_TRUE(open_preview());
        auto& b = win->bridge();
        EXPECT_EQ(b.preview_view_width(), r.view_width);
        EXPECT_EQ(b.preview_view_height(), r.h - 136);
        // For 1000 × 700 the candidates are 0.86 × 920 = 791.2 and 0.86 × 564 × 1.414, about
        // 685.8; the smaller is expected.
        const double fit = std::min(0.86 * r.view_width, 0.86 * (r.h - 136) * 1.414);
        EXPECT_NEAR(b.preview_page_width(), fit, 0.01);
        // Closing here makes the next size open a newly created preview, so the loop tests the
        // sizes published at creation and not those of a resize.
        b.set_page_preview_open(false);
        settle();
    }
    // A resize while open publishes the new sizes and requests nothing.
    ASSERT_TRUE(open_preview());
    // The baseline is taken after opening, so anything asked for by the opening itself does not
    // count against the resize.
    const int before = requested + scheduled;
    win->window().resize(1200, 760);
    settle();
    EXPECT_EQ(win->bridge().preview_view_width(), 1120);
    EXPECT_EQ(win->bridge().preview_view_height(), 760 - 136);
    EXPECT_EQ(requested + scheduled, before);
}

TEST_F(PreviewWindow, DoublingTheZoomDoublesThePublishedPageWidthOnly)
{
    ASSERT_TRUE(open_preview());
    auto& b = win->bridge();
    // The values are taken at zoom 1. The viewport sizes must come back exactly equal, because the
    // zoom enlarges the page and not the area that shows it.
    const double page = b.preview_page_width(), view_w = b.preview_view_width(), view_h = b.preview_view_height();
    b.set_preview_zoom(2);
    settle();
    EXPECT_NEAR(b.preview_page_width(), 2 * page, 0.01);
    EXPECT_EQ(b.preview_view_width(), view_w);
    EXPECT_EQ(b.preview_view_height(), view_h);
}

TEST_F(PreviewWindow, TheHeaderShowsCaptionLabelAndReadOut)
{
    auto& b = win->bridge();
    // Language 0 is Vietnamese and 1 is English, so the caption checks do not depend on the
    // window's initial language.
    b.set_ui_language(0);
    QQuickItem* p = open_preview(1);
    ASSERT_TRUE(p);
    EXPECT_EQ(part(p, "caption")->property("text").toString(), QStringLiteral("TRANG PDF 02"));
    EXPECT_EQ(part(p, "page_label")->property("shown_text").toString(), QStringLiteral("CHAPTER 12"));
    EXPECT_EQ(part(p, "zoom_readout")->property("text").toString(), QStringLiteral("1×"));
    b.set_preview_zoom(1.5625);
    settle();
    EXPECT_EQ(part(p, "zoom_readout")->property("text").toString(), QStringLiteral("1.56×"));
    // Page and language change while the preview stays open, so the same items must follow the
    // bridge without being created again. Index 2 has an empty label and falls back to T3.
    b.set_preview_page(2);
    settle();
    EXPECT_EQ(part(p, "page_label")->property("shown_text").toString(), QStringLiteral("T3"));
    b.set_ui_language(1);
    settle();
    EXPECT_EQ(part(p, "caption")->property("text").toString(), QStringLiteral("PDF PAGE 03"));
}

TEST_F(PreviewWindow, FitIsInertAtZoomOneAndElseFitsAndRequestsAtOnce)
{
    QQuickItem* p = open_preview();
    ASSERT_TRUE(p);
    QQuickItem* fit = part(p, "fit_button");
    ASSERT_TRUE(fit);
    EXPECT_DOUBLE_EQ(fit->opacity(), 0.45);
    // The inert button must still take the click: no render is requested, and the click does not
    // reach the backdrop and close the preview either.
    click(centre_in_window(fit));
    settle();
    EXPECT_EQ(requested, 0);
    EXPECT_TRUE(win->bridge().page_preview_open());

    auto& b = win->bridge();
    // Both zoom and pan are moved away from the fitted view, so the click has to reset each of
    // them.
    b.set_preview_zoom(2.5);
    b.set_preview_pan_x(40);
    settle();
    click(centre_in_window(fit));
    settle();
    // Fitting is expected through the immediate request, not the scheduled one that the wheel,
    // drag and zoom button tests count.
    EXPECT_EQ(requested, 1);
    EXPECT_EQ(b.preview_zoom(), 1);
    EXPECT_EQ(b.preview_pan_x(), 0);
    EXPECT_EQ(b.preview_pan_y(), 0);
}

TEST_F(PreviewWindow, AddPlacesThePageOnceAndCloses)
{
    QQuickItem* p = open_preview(2);
    ASSERT_TRUE(p);
    click(centre_in_window(part(p, "add_button")));
    settle();
    // One click gives one placement, with the zero-based page index and the fixed position (33,
    // 20); the page chosen is the last row, so a default of 0 would show.
    EXPECT_EQ(placed, 1);
    EXPECT_EQ(placed_page, 2);
    EXPECT_EQ(placed_x, 33.0);
    EXPECT_EQ(placed_y, 20.0);
    EXPECT_FALSE(win->bridge().page_preview_open());
    // The flag being false is not enough: the layer itself must have been unloaded.
    EXPECT_FALSE(layer(1));
}

TEST_F(PreviewWindow, EscapeOnAFocusedHeaderButtonCloses)
{
    QQuickItem* p = open_preview();
    ASSERT_TRUE(p);
    QQuickItem* base = part(part(p, "zoom_in_button"), "base");
    ASSERT_TRUE(base);
    // Return on it zooms in; Escape closes.
    base->childItems().at(0)->forceActiveFocus();
    // Without this check a key sent to the wrong item could make the test fail for a reason that
    // has nothing to do with the button.
    ASSERT_TRUE(base->property("has_focus").toBool());
    key(Qt::Key_Return, QStringLiteral("\r"));
    settle();
    // A button step multiplies the zoom by 1.25, unlike a wheel step, which uses 1.12.
    EXPECT_NEAR(win->bridge().preview_zoom(), 1.25, 1e-9);
    EXPECT_GE(scheduled, 1);
    // Focus is still on the button at this point, so the Escape has to get past it to whatever
    // closes the preview.
    key(Qt::Key_Escape, QString(QChar(0x1b)));
    settle();
    EXPECT_FALSE(win->bridge().page_preview_open());
}

TEST_F(PreviewWindow, TheHintsBarPassesTheWheelAndDragsToTheViewport)
{
    QQuickItem* p = open_preview();
    ASSERT_TRUE(p);
    QQuickItem* hints = part(p, "hints");
    ASSERT_TRUE(hints);
    // The point lies over the hints bar and not over free viewport, so the wheel and the drag
    // below work only if the bar lets them through.
    const QPointF at = centre_in_window(hints);
    wheel(at, 120);
    settle();
    auto& b = win->bridge();
    EXPECT_NEAR(b.preview_zoom(), 1.12, 1e-6);
    EXPECT_EQ(scheduled, 1);
    // The bar is not at the viewport's centre, so the wheel step has already changed the vertical
    // pan. Only the difference from here on belongs to the drag.
    const double pan_y = b.preview_pan_y();
    // A drag that starts on the bar moves the page one to one.
    QTest::mousePress(&win->window(), Qt::LeftButton, Qt::NoModifier, at.toPoint());
    QTest::mouseMove(&win->window(), (at + QPointF(-30, -20)).toPoint());
    QTest::mouseRelease(&win->window(), Qt::LeftButton, Qt::NoModifier, (at + QPointF(-30, -20)).toPoint());
    settle();
    // The full 20 px must arrive, so no part of the movement may be lost to a drag threshold.
    EXPECT_NEAR(b.preview_pan_y() - pan_y, -20, 0.01);
    EXPECT_GE(scheduled, 2);
    // The read-out follows.
    EXPECT_EQ(part(p, "zoom_readout")->property("text").toString(), QStringLiteral("1.12×"));
}

TEST_F(PreviewWindow, TheWheelKeepsThePagePointUnderThePointer)
{
    QQuickItem* p = open_preview();
    ASSERT_TRUE(p);
    QQuickItem* page = part(p, "page_image");
    // A point a quarter into the page from its top-left corner.
    const QPointF at = page->mapToScene(QPointF(page->width() / 4, page->height() / 4));
    // Three steps in and one out leave 1.12 × 1.12 = 1.2544. The pointer stays at the first
    // position and each result is compared with it, so errors would add up over the steps; hence
    // the wider tolerance of 0.05.
    for (int dy : {120, 120, 120, -120}) {
        wheel(at, dy);
        settle();
        const QPointF same = page->mapToScene(QPointF(page->width() / 4, page->height() / 4));
        EXPECT_NEAR(same.x(), at.x(), 0.05);
        EXPECT_NEAR(same.y(), at.y(), 0.05);
    }
    EXPECT_NEAR(win->bridge().preview_zoom(), 1.12 * 1.12, 1e-5);
}

TEST_F(PreviewWindow, TheRegionImageLiesOverItsPartOfThePage)
{
    auto& b = win->bridge();
    // With a page picture set, the preview shows the page; the region loader must nevertheless
    // stay empty until a region picture arrives.
    b.set_preview_image(picture(100, 70));
    QQuickItem* p = open_preview();
    ASSERT_TRUE(p);
    auto* loader = part(p, "region_loader");
    EXPECT_FALSE(loader->property("item").value<QObject*>());
    b.set_preview_region_x(0.25);
    // The fractions are set before the region picture, so the image is placed correctly as soon as
    // it is created.
    b.set_preview_region_y(0.25);
    b.set_preview_region_w(0.5);
    b.set_preview_region_h(0.5);
    b.set_preview_region_image(picture(40, 30));
    settle();
    auto* region = qobject_cast<QQuickItem*>(loader->property("item").value<QObject*>());
    ASSERT_TRUE(region);
    QQuickItem* page = part(p, "page_image");
    // The position is relative to the page image and includes its offset, the same rule that
    // region_rect follows: corner plus fraction times size.
    EXPECT_NEAR(region->x(), page->x() + page->width() * 0.25, 0.01);
    EXPECT_NEAR(region->y(), page->y() + page->height() * 0.25, 0.01);
    EXPECT_NEAR(region->width(), page->width() * 0.5, 0.01);
    // A null picture must unload the region image and not merely blank it.
    b.set_preview_region_image(QImage());
    settle();
    EXPECT_FALSE(loader->property("item").value<QObject*>());
}

QImage filled(int w, int h, QColor colour)
{
    QImage image(w, h, QImage::Format_RGBA8888);
    image.fill(colour);
    return image;
}

// A page zoomed far past the viewport fills it up to the card's rounded bottom
// corners and no further: what lies outside their arcs looks as it does with
// the page small in the middle.
TEST_F(PreviewWindow, AZoomedPageEndsAtTheCardsRoundedCorners)
{
    struct Row {
        const char* name;
        bool region;
    };
    // The second case lays a region picture over the whole page, so both pictures have to respect
    // the rounded corners.
    for (const Row& row : {Row{"page picture", false}, Row{"page and region pictures", true}}) {
        SCOPED_TRACE(row.name);
        auto& b = win->bridge();
        // The colour expected inside the corners is that of the topmost picture. In the region
        // case the page below is green, so green there would mean that the region does not cover
        // it.
        const QColor shown = row.region ? QColor(0, 0, 255) : QColor(255, 0, 0);
        b.set_preview_image(filled(100, 141, row.region ? QColor(0, 255, 0) : shown));
        b.set_preview_region_x(0);
        b.set_preview_region_y(0);
        b.set_preview_region_w(1);
        b.set_preview_region_h(1);
        b.set_preview_region_image(row.region ? filled(100, 141, shown) : QImage());
        QQuickItem* p = open_preview();
        ASSERT_TRUE(p);
        QQuickItem* card = part(p, "card");
        // The corners are taken from the card's place in the scene, so the sample points follow
        // the card if the layout moves it.
        const QRectF c(card->mapToScene(QPointF(0, 0)), card->size());
        // Outside the arcs (radius 20, 18 px in from both edges: 25 px from
        // the arcs' centres) and just inside them, by the bottom edge.
        const QList<QPoint> outside = {(c.bottomLeft() + QPointF(2, -2)).toPoint(),
                                       (c.bottomRight() + QPointF(-3, -2)).toPoint()};
        // The right-hand offsets are one larger because the right edge lies just past the last
        // pixel: column 20 from the left mirrors column -21. The point (8, -8) is 12 px from the
        // arc's centre both ways, about 17 px in all and so within the radius of 20.
        const QList<QPoint> inside = {(c.bottomLeft() + QPointF(20, -4)).toPoint(),
                                      (c.bottomRight() + QPointF(-21, -4)).toPoint(),
                                      (c.bottomLeft() + QPointF(8, -8)).toPoint()};
        // Taken at zoom 1, this is the reference for the pixels outside the arcs, so the test
        // needs no knowledge of the colours behind the card.
        const QImage fitted = win->window().grabWindow();
        const double fitted_width = part(p, "page_image")->width();
        b.set_preview_zoom(8);
        // Waits until the page has really grown before grabbing; 7.9 leaves room for rounding
        // below the factor of 8. Otherwise the two pictures could match simply because nothing had
        // changed.
        ASSERT_TRUE(pump_until([&] { return part(p, "page_image")->width() > 7.9 * fitted_width; }));
        const QImage zoomed = win->window().grabWindow();
        ASSERT_FALSE(zoomed.isNull());
        for (const QPoint& at : outside)
            EXPECT_EQ(zoomed.pixelColor(at), fitted.pixelColor(at)) << at.x() << "," << at.y();
        for (const QPoint& at : inside)
            EXPECT_EQ(zoomed.pixelColor(at).rgb(), shown.rgb()) << at.x() << "," << at.y();
        // Closes the preview and drops the region picture, so the next case starts without either.
        b.set_page_preview_open(false);
        b.set_preview_region_image(QImage());
        settle();
    }
}

// Every frame animation in the preview that keeps the window redrawing.
int running_frame_animations(QObject* root)
{
    int n = 0;
    for (QObject* o : root->findChildren<QObject*>()) {
        // The class is matched by the start of its name because QML may append a suffix to the C++
        // class name for a type extended in a QML file.
        if (QString::fromLatin1(o->metaObject()->className()).startsWith(QLatin1String("QQuickFrameAnimation")) &&
            o->property("running").toBool())
            ++n;
    }
    return n;
}

TEST_F(PreviewWindow, TheBuildingIndicatorAsksForFramesOnlyWhileItExists)
{
    auto& b = win->bridge();
    // A null page picture is what makes the preview show the building indicator.
    b.set_preview_image(QImage());
    QQuickItem* p = open_preview();
    ASSERT_TRUE(p);
    auto* building = part(p, "building_loader");
    auto* indicator = qobject_cast<QQuickItem*>(building->property("item").value<QObject*>());
    ASSERT_TRUE(indicator);
    EXPECT_EQ(running_frame_animations(p), 1);
    // The band moves with the window's clock from frame to frame.
    int frames = 0;
    // Counts frames actually presented. Together with the check on t below this shows that the
    // animation itself keeps the window redrawing, since the test changes nothing meanwhile.
    QObject::connect(&win->window(), &QQuickWindow::frameSwapped, p, [&] { ++frames; });
    QQuickItem* band = part(indicator, "band");
    const double t0 = indicator->property("t").toDouble();
    ASSERT_TRUE(pump_until([&] { return frames >= 3 && indicator->property("t").toDouble() > t0; }));
    // -0.25 of the page width is the band's position at phase 0, so any other value shows that it
    // has left its start.
    EXPECT_NE(band->x(), -0.25 * p->property("page_width").toDouble());

    // The picture's arrival must unload the indicator together with its animation; one left
    // running would keep the window redrawing for nothing.
    b.set_preview_image(picture(200, 141));
    settle();
    EXPECT_FALSE(building->property("item").value<QObject*>());
    EXPECT_EQ(running_frame_animations(p), 0);
}

TEST_F(PreviewWindow, TheDialogFocusesTheWidthAtOnceAndAgainAfter60Ms)
{
    auto& b = win->bridge();
    // The output size is not set here, so the expected 1920 and 1080 are the bridge's initial
    // values.
    b.set_custom_resolution_open(true);
    settle();
    QQuickItem* d = layer(2);
    ASSERT_TRUE(d);
    QQuickItem* w = part(d, "width_input");
    QQuickItem* h = part(d, "height_input");
    EXPECT_TRUE(w->hasActiveFocus());
    // The whole number is selected, so typing replaces it instead of adding to it.
    EXPECT_EQ(w->property("selectedText").toString(), QStringLiteral("1920"));
    EXPECT_EQ(h->property("text").toString(), QStringLiteral("1080"));
    // Something takes the focus before the timer fires: the timer takes it back.
    h->forceActiveFocus();
    // The timer no longer running means that it has fired; the settle() after it lets the focus
    // change take effect before the check.
    ASSERT_TRUE(pump_until([&] { return !d->property("focus_timer").value<QObject*>()->property("running").toBool(); }));
    settle();
    EXPECT_TRUE(w->hasActiveFocus());
    EXPECT_EQ(w->property("selectedText").toString(), QStringLiteral("1920"));
}

TEST_F(PreviewWindow, EnterInEitherFieldAppliesBoth)
{
    auto& b = win->bridge();
    // The loop covers Enter from the width field and from the height field; both sizes must be
    // applied either way.
    for (bool in_height : {false, true}) {
        SCOPED_TRACE(in_height);
        b.set_output_width(1920);
        b.set_output_height(1080);
        // The counter adds up over the whole test, so it is reset for the check of exactly one
        // call per round.
        rescaled = 0;
        b.set_custom_resolution_open(true);
        settle();
        QQuickItem* d = layer(2);
        ASSERT_TRUE(d);
        // Typing has to wait for the focus timer, which would otherwise take the focus back to the
        // width field in the middle of the input.
        ASSERT_TRUE(pump_until([&] { return !d->property("focus_timer").value<QObject*>()->property("running").toBool(); }));
        type(QStringLiteral("3000"));
        // Tab has to select the height as well as focus it, or the digits would be added to 1080
        // and the result would not be 1500.
        key(Qt::Key_Tab, QStringLiteral("\t"));
        type(QStringLiteral("1500"));
        if (!in_height)
            part(d, "width_input")->forceActiveFocus();
        key(Qt::Key_Return, QStringLiteral("\r"));
        settle();
        EXPECT_EQ(b.output_width(), 3000);
        EXPECT_EQ(b.output_height(), 1500);
        EXPECT_FALSE(b.custom_resolution_open());
        // Both sides are handed over in one call, so the marks are not rescaled once per side.
        EXPECT_EQ(rescaled, 1);
        EXPECT_EQ(rescaled_w, 3000);
        EXPECT_EQ(rescaled_h, 1500);
    }
}

TEST_F(PreviewWindow, AnInvalidFieldKeepsItsSideAndTheOtherIsApplied)
{
    auto& b = win->bridge();
    b.set_output_width(1920);
    b.set_output_height(1080);
    b.set_custom_resolution_open(true);
    settle();
    QQuickItem* d = layer(2);
    ASSERT_TRUE(d);
    // The texts are set directly because only their evaluation matters: 100 is a number and rises
    // to the minimum of 320, while abc is none and leaves 1080 as it was.
    part(d, "width_input")->setProperty("text", QStringLiteral("100"));
    part(d, "height_input")->setProperty("text", QStringLiteral("abc"));
    click(centre_in_window(part(d, "apply_area")));
    settle();
    EXPECT_EQ(b.output_width(), 320);
    EXPECT_EQ(b.output_height(), 1080);
    // One valid field is enough for the rescale, and it still happens once.
    EXPECT_EQ(rescaled, 1);
    EXPECT_FALSE(layer(2));
}

TEST_F(PreviewWindow, TheBackdropAndEscapeCloseTheDialogWithoutAChange)
{
    auto& b = win->bridge();
    b.set_output_width(1920);
    // Way 0 clicks the backdrop, way 1 presses Escape in the width field, and way 2 presses it
    // with the focus on the card itself.
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        b.set_custom_resolution_open(true);
        settle();
        QQuickItem* d = layer(2);
        ASSERT_TRUE(d);
        // A valid number is typed each time, so an accidental apply would show as an output width
        // of 4000.
        type(QStringLiteral("4000"));
        if (way == 0) {
            click(QPointF(20, 20));
        } else if (way == 1) {
            key(Qt::Key_Escape, QString(QChar(0x1b)));
        } else {
            // The dialog moves focus to its width field once, 60 ms after it opens:
            // let that happen first, or it would take the focus back from the card.
            EXPECT_TRUE(qm::ui_testing::pump_until([&] {
                // Looks through the dialog's objects for any timer still running, found by class
                // name, so the wait ends when none is left.
                for (QObject* o : d->findChildren<QObject*>())
                    if (QByteArray(o->metaObject()->className()).contains("Timer") && o->property("running").toBool())
                        return false;
                return true;
            }));
            // Focus on the card: Enter and letters do nothing, Escape closes.
            click(centre_in_window(part(d, "card")) + QPointF(0, -65));
            // Active focus follows the window's activation, which may come a few turns later.
            EXPECT_TRUE(qm::ui_testing::pump_until([&] { return part(d, "key_scope")->hasActiveFocus(); }));
            // With the focus on the card, Enter must not apply the typed 4000; the dialog stays
            // open, which the Escape below then ends.
            key(Qt::Key_Return, QStringLiteral("\r"));
            settle();
            EXPECT_TRUE(b.custom_resolution_open());
            key(Qt::Key_Escape, QString(QChar(0x1b)));
        }
        settle();
        EXPECT_FALSE(b.custom_resolution_open());
        EXPECT_EQ(b.output_width(), 1920);
        EXPECT_EQ(rescaled, 0);
    }
}

TEST_F(PreviewWindow, TheHoverCardEntersOnceAndFollowsAPageChangeWithoutANewEntrance)
{
    auto& b = win->bridge();
    b.set_ui_language(1);
    hover(3, QStringLiteral("iv"), QString());
    QQuickItem* c = layer(3);
    ASSERT_TRUE(c);
    QQuickItem* group = part(c, "card_group");
    EXPECT_EQ(part(c, "name_label")->property("text").toString(), QStringLiteral("IV"));
    EXPECT_EQ(part(c, "title_label")->property("text").toString(), QStringLiteral("Untitled PDF page"));
    // These are the resting values of the entrance, full opacity and a top of 151. Waiting for
    // them lets the checks below detect a restart.
    ASSERT_TRUE(pump_until([&] { return group->opacity() == 1.0 && group->y() == 151; }));

    // The label changes before the page, so the two together describe the new page when the card
    // is read. Chapter 3 is longer than six characters and therefore moves to the title line.
    b.set_hover_page_label(QStringLiteral("Chapter 3"));
    b.set_hover_page(4);
    settle();
    // The same item must still be there. A layer created again would start its entrance afresh,
    // which the opacity and position would show at once.
    EXPECT_EQ(layer(3), c);
    EXPECT_EQ(group->opacity(), 1.0);
    EXPECT_EQ(group->y(), 151);
    EXPECT_EQ(part(c, "name_label")->property("text").toString(), QStringLiteral("PDF PAGE 05"));
    EXPECT_EQ(part(c, "title_label")->property("text").toString(), QStringLiteral("CHAPTER 3"));
}

TEST_F(PreviewWindow, TheStripUnderThePreviewOrTheSizeDialogRaisesNoHoverCard)
{
    auto& b = win->bridge();
    // The middle of the second card of the strip, in window coordinates.
    const QPoint second_card(144 + 74, 90);
    // The same checks run against both layers. The assertion inside a lambda leaves only that
    // lambda, not the test.
    const std::function<void()> opens[] = {
        [&] { ASSERT_TRUE(open_preview()); },
        [&] { b.set_custom_resolution_open(true); },
    };
    for (const auto& open : opens) {
        // Entered again until the card takes it: a card the strip makes after the
        // first move clears the hover, and a move within the card enters nothing.
        int nudge = 0;
        ASSERT_TRUE(pump_until([&] {
            // Moves away first and then back, so that the card sees the pointer enter. While the
            // hover already holds, the pointer is left alone.
            if (b.hover_page() != 1) {
                QTest::mouseMove(&win->window(), QPoint(700, 500));
                QTest::mouseMove(&win->window(), second_card);
            }
            return b.hover_page() == 1 && layer(3);
        }));
        open();
        settle();
        // Two different positions over the same card make sure that real movement reaches the
        // window while the layer above is open.
        QTest::mouseMove(&win->window(), second_card + QPoint(-20, 0));
        QTest::mouseMove(&win->window(), second_card);
        // The card layer goes at the window's next pass over its layers.
        EXPECT_TRUE(pump_until([&] { return !layer(3); }));
        // Checked again after a further pass, since the card must stay away and not come back
        // because of the moves just sent.
        settle();
        EXPECT_FALSE(layer(3));
        b.set_page_preview_open(false);
        b.set_custom_resolution_open(false);
        // Moved until the strip lets the hover go: a single move can reach it
        // before the closed layer has left the window.
        ASSERT_TRUE(pump_until([&] {
            // The x position alternates between 700 and 701, so that each attempt is a change of
            // position and not a repeat.
            QTest::mouseMove(&win->window(), QPoint(700 + ++nudge % 2, 500));
            return b.hover_page() == -1;
        }));
    }
}

TEST_F(PreviewWindow, AWheelOverThePreviewOrTheSizeDialogLeavesTheStripBeneath)
{
    auto& b = win->bridge();
    QList<QVariantMap> rows;
    // Sixty pages make the strip wider than the window, so there is something to scroll.
    for (int i = 0; i < 60; ++i)
        rows.push_back(QVariantMap{{"label", QString()}});
    b.pdf_page_rows()->set_rows(rows);
    settle();
    auto* band = qobject_cast<QQuickItem*>(win->find_item(QStringLiteral("top_band")));
    ASSERT_TRUE(band);
    QQuickItem* region = nullptr;
    // The strip's item is not exposed by name, so it is taken from the child of the band that has
    // one loaded.
    for (QQuickItem* child : band->childItems())
        if (auto* item = child->property("item").value<QQuickItem*>())
            region = item;
    ASSERT_TRUE(region);
    auto scroll = [&] { return region->property("strip_scroll_x").toDouble(); };
    // Over the strip itself a wheel scrolls it.
    wheel(QPointF(500, 90), -120);
    settle();
    // Proves that this wheel step does scroll the strip when nothing covers it; without that, the
    // zeros expected below would say nothing.
    ASSERT_LT(scroll(), 0);
    region->setProperty("strip_scroll_x", 0);

    const std::function<void()> opens[] = {
        [&] { ASSERT_TRUE(open_preview()); },
        [&] { b.set_custom_resolution_open(true); },
    };
    for (const auto& open : opens) {
        open();
        settle();
        // The header (or the dialog's scrim) over the strip, and the scrim beside the card.
        for (const QPointF at : {QPointF(500, 80), QPointF(60, 100)}) {
            // The wheel turns the same way as in the check above, a direction in which the strip
            // is known to have room.
            wheel(at, -120);
            settle();
            EXPECT_EQ(scroll(), 0) << at.x() << "," << at.y();
        }
        b.set_page_preview_open(false);
        b.set_custom_resolution_open(false);
        settle();
    }
}

TEST_F(PreviewWindow, TextsFromPdfsShowAsWritten)
{
    auto& b = win->bridge();
    // The title contains markup on purpose: interpreted as rich text it would show a bold x
    // without the tags.
    hover(1, QStringLiteral("x"), QStringLiteral("<b>x</b>"));
    QQuickItem* c = layer(3);
    ASSERT_TRUE(c);
    QQuickItem* title = part(c, "title_label");
    EXPECT_EQ(title->property("text").toString(), QStringLiteral("<b>x</b>"));
    EXPECT_EQ(title->property("textFormat").toInt(), 0);  // plain text
    // A lone x would be narrower than 30 px, so the width confirms that the tags are drawn as
    // characters.
    EXPECT_GT(title->property("implicitWidth").toDouble(), 30);

    b.set_preview_title(QStringLiteral("<i>y</i>"));
    QQuickItem* p = open_preview(7);  // outside the rows: the title
    ASSERT_TRUE(p);
    QQuickItem* label = part(part(p, "page_label"), "label");
    // Upper-casing applies to the tags as well, since they are ordinary text here.
    EXPECT_EQ(label->property("text").toString(), QStringLiteral("<I>Y</I>"));
    EXPECT_EQ(label->property("textFormat").toInt(), 0);
}

} // namespace
