// The main window through its handle: construction, band geometry at the
// design, default and minimum sizes with and without presenting, window
// settings, the root's flags, focus reactions and the frame marker.
#include "qm/ui_testing/offscreen_app.hpp"

#include "qm/ui/app_bridge.hpp"
#include "qm/ui/app_window.hpp"
#include "qm/ui/frame_drag_state.hpp"
#include "qm/ui/page_drag_state.hpp"
#include "qm/ui/start_size.hpp"
#include "qm/ui/start_theme.hpp"
#include "qm/ui/theme.hpp"
#include "start_up.hpp"

#include <QFontDatabase>
#include <QIcon>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

#include <functional>
#include <set>
#include <tuple>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class MainWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        win = qm::ui_testing::own_window();
        ASSERT_TRUE(win);
    }

    QQuickItem* item(const char* name) const
    {
        auto* found = qobject_cast<QQuickItem*>(win->find_item(QString::fromLatin1(name)));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // Rectangle of an item in window coordinates.
    QRectF rect(const char* name) const
    {
        QQuickItem* it = item(name);
        return it ? it->mapRectToScene(QRectF(0, 0, it->width(), it->height())) : QRectF();
    }
    void resize(int w, int h) const
    {
        win->window().resize(w, h);
        QCoreApplication::processEvents();
    }
    QVariant root(const char* name) const { return win->window().property(name); }

    std::unique_ptr<qm::ui::AppWindow> win;
};

struct BandCase {
    int w, h;
    bool presenting;
    QRectF top, side, workspace, bottom;
};

TEST_F(MainWindow, BandGeometry)
{
    const BandCase cases[] = {
        {1456, 859, false, {0, 0, 1456, 144}, {0, 144, 152, 651}, {152, 144, 1304, 651}, {0, 795, 1456, 64}},
        {1440, 820, false, {0, 0, 1440, 144}, {0, 144, 152, 612}, {152, 144, 1288, 612}, {0, 756, 1440, 64}},
        {960, 480, false, {0, 0, 960, 144}, {0, 144, 152, 272}, {152, 144, 808, 272}, {0, 416, 960, 64}},
        {1456, 859, true, {0, 0, 1456, 0}, {0, 0, 0, 859}, {0, 0, 1456, 859}, {0, 859, 1456, 0}},
        {960, 480, true, {0, 0, 960, 0}, {0, 0, 0, 480}, {0, 0, 960, 480}, {0, 480, 960, 0}},
        {960, 480, false, {0, 0, 960, 144}, {0, 144, 152, 272}, {152, 144, 808, 272}, {0, 416, 960, 64}},
    };
    for (const BandCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << (c.presenting ? " presenting" : ""));
        win->bridge().set_presenting(c.presenting);
        resize(c.w, c.h);
        EXPECT_EQ(rect("main_scope"), QRectF(0, 0, c.w, c.h));
        EXPECT_EQ(rect("top_band"), c.top);
        EXPECT_EQ(rect("side_band"), c.side);
        EXPECT_EQ(rect("workspace_band"), c.workspace);
        EXPECT_EQ(rect("bottom_band"), c.bottom);
        EXPECT_EQ(rect("middle_row"), QRectF(0, c.top.height(), c.w, c.h - c.top.height() - c.bottom.height()));
        // The three bars are hidden while presenting, kept otherwise.
        for (const char* band : {"top_band", "side_band", "bottom_band"})
            EXPECT_EQ(item(band)->isVisible(), !c.presenting) << band;
        for (const char* clip : {"top_clip", "side_clip", "bottom_clip"}) {
            EXPECT_EQ(item(clip)->clip(), c.presenting) << clip;
            EXPECT_EQ(item(clip)->width(), 0) << clip;
        }
        EXPECT_DOUBLE_EQ(root("hdr_height").toDouble(), c.top.height());
        EXPECT_DOUBLE_EQ(root("rack_width").toDouble(), c.side.width());
        EXPECT_DOUBLE_EQ(root("ftr_height").toDouble(), c.bottom.height());
        EXPECT_DOUBLE_EQ(root("ftr_y").toDouble(), c.bottom.y());
    }
}

TEST_F(MainWindow, WindowSettings)
{
    QQuickWindow& w = win->window();
    EXPECT_EQ(w.title(), "Quillmere");
    EXPECT_EQ(w.minimumSize(), QSize(960, 480));
    EXPECT_EQ(w.size(), QSize(1440, 820));
    EXPECT_EQ(QGuiApplication::font().family(), "Be Vietnam Pro");
    EXPECT_EQ(QGuiApplication::font().pixelSize(), 14);
    const std::pair<int, QColor> backgrounds[] = {
        {0, QColor("#eef1f6")}, {1, QColor("#0b1220")}, {2, QColor("#000000")}, {5, QColor("#eef1f6")}};
    for (const auto& [mode, colour] : backgrounds) {
        win->theme().set_mode(mode);
        EXPECT_EQ(w.color(), colour) << mode;
    }
    win->bridge().set_presenting(true);
    for (int mode : {0, 1, 2}) {
        win->theme().set_mode(mode);
        EXPECT_EQ(w.color(), QColor("#0b0f17")) << mode;
    }
}

TEST_F(MainWindow, EmbeddedFontsAreRegistered)
{
    const QStringList families = QFontDatabase::families();
    for (const char* family : {"Baloo 2", "Be Vietnam Pro", "Noto Sans Mono"})
        EXPECT_TRUE(families.contains(QString::fromLatin1(family))) << family;
}

TEST_F(MainWindow, PropertiesPanelPlacement)
{
    const struct {
        int w, h;
        double x, top, width, height;
    } cases[] = {{960, 480, 712, 184, 224, 222}, {960, 1200, 712, 184, 224, 600}, {1456, 859, 1208, 184, 224, 600}, {960, 700, 712, 184, 224, 442}};
    for (const auto& c : cases) {
        resize(c.w, c.h);
        EXPECT_DOUBLE_EQ(root("props_x").toDouble(), c.x);
        EXPECT_DOUBLE_EQ(root("props_top").toDouble(), c.top);
        EXPECT_DOUBLE_EQ(root("props_width").toDouble(), c.width);
        EXPECT_DOUBLE_EQ(root("props_height").toDouble(), c.height);
    }
}

TEST_F(MainWindow, OpenFlags)
{
    qm::ui::AppBridge& b = win->bridge();
    b.set_dialog_kind(QStringLiteral("recover"));
    EXPECT_FALSE(root("confirm_dialog_open").toBool());
    EXPECT_FALSE(root("any_popup_open").toBool());
    EXPECT_TRUE(root("popup_or_dialog_open").toBool());
    b.set_dialog_kind(QStringLiteral("close"));
    EXPECT_TRUE(root("confirm_dialog_open").toBool());
    EXPECT_TRUE(root("any_popup_open").toBool());
    b.set_dialog_kind(QString());
    b.set_open_settings_popup(2);
    EXPECT_FALSE(root("modal_or_menu_open").toBool());
    EXPECT_TRUE(root("popup_or_dialog_open").toBool());
}

TEST_F(MainWindow, LayerConditions)
{
    qm::ui::AppBridge& b = win->bridge();
    auto shown = [&](int layer) {
        return win->find_item(QStringLiteral("layer_%1").arg(layer))->property("shown").toBool();
    };
    for (int layer = 0; layer < 18; ++layer)
        EXPECT_FALSE(shown(layer)) << layer;

    // The recovery bar hides while presenting and while the file menu is open.
    b.set_dialog_kind(QStringLiteral("recover"));
    EXPECT_TRUE(shown(17));
    b.set_presenting(true);
    EXPECT_FALSE(shown(17));
    b.set_presenting(false);
    EXPECT_TRUE(shown(17));
    b.set_file_menu_open(true);
    EXPECT_FALSE(shown(17));
    EXPECT_TRUE(shown(6));
    b.set_file_menu_open(false);
    b.set_dialog_kind(QStringLiteral("close"));
    b.set_presenting(true);
    EXPECT_TRUE(shown(17)); // any other kind shows whatever else is open

    // The tooltip and the style panel step aside for pop-ups.
    b.set_presenting(false);
    b.set_tooltip_text(QStringLiteral("Add slide"));
    b.set_style_panel_open(true);
    EXPECT_FALSE(shown(8));
    EXPECT_FALSE(shown(7));
    b.set_dialog_kind(QString());
    EXPECT_TRUE(shown(8));
    EXPECT_TRUE(shown(7));
    b.set_open_settings_popup(1);
    EXPECT_TRUE(shown(7));

    // Slide menu: 0 is a valid slide.
    b.set_slide_menu_index(0);
    EXPECT_TRUE(shown(12));
    b.set_status_text(QStringLiteral("Saved"));
    b.set_presenting(true);
    EXPECT_TRUE(shown(14));
    win->page_drag().set_dragging(true);
    EXPECT_TRUE(shown(0));

    // Exactly one placement of the placed-page bar, only with the select tool.
    b.set_presenting(false);
    b.set_open_settings_popup(0);
    b.set_selected_page(3);
    b.set_tool(QStringLiteral("pen"));
    EXPECT_FALSE(shown(9) || shown(10) || shown(11));
    b.set_tool(QStringLiteral("select"));
    EXPECT_EQ(int(shown(9)) + int(shown(10)) + int(shown(11)), 1);
    b.set_live_page_id(4);
    EXPECT_FALSE(shown(9) || shown(10) || shown(11));
}

TEST_F(MainWindow, FocusGoesToTheMainScopeWhenAPopUpOpens)
{
    win->show();
    QQuickWindow& w = win->window();
    w.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    qm::ui::AppBridge& b = win->bridge();
    QQuickItem* scope = item("main_scope");

    // Something else holds the focus; opening the file menu takes it back.
    auto* other = new QQuickItem(w.contentItem());
    other->setFocus(true);
    other->forceActiveFocus();
    ASSERT_FALSE(scope->hasActiveFocus());
    b.set_file_menu_open(true);
    EXPECT_TRUE(scope->hasActiveFocus());
    EXPECT_TRUE(b.focus_request());
    b.set_menu_focus_target(1); // no File button in an empty top band: the scope
    b.set_file_menu_open(false);
    EXPECT_FALSE(b.focus_request());
    EXPECT_EQ(b.menu_focus_target(), 0);
    EXPECT_TRUE(scope->hasActiveFocus());

    // The custom resolution dialog keeps its own field focused.
    other->forceActiveFocus();
    b.set_custom_resolution_open(true);
    EXPECT_FALSE(scope->hasActiveFocus());
    EXPECT_TRUE(b.focus_request());
    b.set_custom_resolution_open(false);

    // The recovery bar moves no focus and raises no focus request.
    other->forceActiveFocus();
    b.set_dialog_kind(QStringLiteral("recover"));
    EXPECT_FALSE(scope->hasActiveFocus());
    EXPECT_FALSE(b.focus_request());
    b.set_dialog_kind(QString());
    EXPECT_TRUE(scope->hasActiveFocus()); // given back like any closing pop-up

    other->forceActiveFocus();
    b.set_dialog_kind(QStringLiteral("delete-slide"));
    EXPECT_TRUE(scope->hasActiveFocus());
    EXPECT_TRUE(b.focus_request());
    b.set_dialog_kind(QString());

    other->forceActiveFocus();
    b.set_presenting(true);
    EXPECT_TRUE(scope->hasActiveFocus());
}

TEST_F(MainWindow, CanvasResizeAndStripScrollReachTheProgram)
{
    int resized = 0;
    win->on_canvas_resized([&] { ++resized; });
    // The canvas is the workspace's slide view: at 1440 x 820 the slide is
    // 931.56 x 524, 190.22 px and 56 px into the workspace band.
    EXPECT_NEAR(win->get_canvas_width(), 931.5556, 1e-3);
    EXPECT_NEAR(win->get_canvas_left(), 190.2222 + 152, 1e-3);
    EXPECT_DOUBLE_EQ(win->get_canvas_top(), 56 + 144);
    EXPECT_EQ(resized, 0);
    // Presenting: the slide fills the window's width, centred in its height.
    win->bridge().set_presenting(true);
    EXPECT_DOUBLE_EQ(win->get_canvas_left(), 0);
    EXPECT_DOUBLE_EQ(win->get_canvas_top(), 5);
    EXPECT_DOUBLE_EQ(win->get_canvas_width(), 1440);
    EXPECT_GT(resized, 0);
}

TEST_F(MainWindow, FrameMarker)
{
    qm::ui::AppBridge& b = win->bridge();
    qm::ui::FrameDragState& f = win->frame_drag();
    QQuickItem* marker = item("frame_marker");
    f.set_frame_x(-30);
    f.set_frame_y(40);
    EXPECT_EQ(marker->position(), QPointF(0, 0)); // no live page
    b.set_live_page_id(7);
    // The slide lies at (190.22, 56) in the workspace band.
    EXPECT_NEAR(marker->x(), 0 + 190.2222 + 152 + 8, 1e-3);
    EXPECT_DOUBLE_EQ(marker->y(), 40 + 56 + 144 + 8);
    EXPECT_EQ(marker->size(), QSizeF(2, 2));

    QQuickItem* rect_item = item("frame_marker_rect");
    EXPECT_FALSE(rect_item->isVisible());
    EXPECT_DOUBLE_EQ(marker->opacity(), 0.02);
    b.set_performance_mode(true);
    EXPECT_TRUE(rect_item->isVisible());
    b.set_frame_tick(1234.25);
    EXPECT_NEAR(marker->opacity(), 0.02 + 0.002 * 0.25, 1e-9);
    b.set_keep_animating(false);
    EXPECT_FALSE(rect_item->isVisible());
    EXPECT_DOUBLE_EQ(b.frame_tick(), -1);
    EXPECT_DOUBLE_EQ(marker->opacity(), 0.02);
}

TEST_F(MainWindow, FrameTickFollowsRenderedFrames)
{
    win->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&win->window()));
    win->bridge().set_performance_mode(true);
    const double first = win->bridge().frame_tick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return win->bridge().frame_tick() > first; }, 5000));
}

// Garbage of the script heap is collected once the callbacks pause, not left
// for a later press or undo to collect.
TEST_F(MainWindow, TheScriptHeapIsCollectedWhenTheCallbacksPause)
{
    QQmlEngine& engine = win->engine();
    QPointer<QObject> garbage = new QObject;
    QQmlEngine::setObjectOwnership(garbage, QQmlEngine::JavaScriptOwnership);
    (void)engine.newQObject(garbage);  // its only reference is dropped here
    win->invoke_undo();                // no handler: a callback all the same
    EXPECT_TRUE(QTest::qWaitFor([&] { return garbage.isNull(); }, 5000));
}

TEST_F(MainWindow, HandlesShareOneWindow)
{
    qm::ui::AppWindow copy = *win;
    EXPECT_EQ(&copy.window(), &win->window());
    EXPECT_EQ(&copy.bridge(), &win->bridge());
    win.reset();
    EXPECT_EQ(copy.window().title(), "Quillmere"); // still alive through the copy
}

// The pill of the control whose label is one of `labels`: the nearest ancestor 40 px tall.
QQuickItem* pill_of(QQuickItem* item, const QStringList& labels)
{
    if (!item || !item->isVisible())
        return nullptr;
    if (item->inherits("QQuickText") && labels.contains(item->property("text").toString())) {
        for (QQuickItem* up = item->parentItem(); up; up = up->parentItem())
            if (up->height() == 40)
                return up;
    }
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = pill_of(child, labels))
            return found;
    return nullptr;
}

// A window made at a start size is laid out at it from the start: placed
// there, nothing changes size and nothing is laid out again.
TEST(MainWindowStart, AWindowMadeAtTheStartSizeIsLaidOutThereAndPlacingItChangesNothing)
{
    qm::ui_testing::app();
    qm::ui::set_start_window_size({1456, 859});
    auto win = qm::ui::AppWindow::create();
    qm::ui::set_start_window_size(qm::ui::preferred_window_size);
    ASSERT_TRUE(win) << win.error();
    QQuickWindow& w = win->window();
    EXPECT_EQ(w.size(), QSize(1456, 859));
    auto* workspace = qobject_cast<QQuickItem*>(win->find_item(QStringLiteral("workspace_band")));
    ASSERT_NE(workspace, nullptr);
    EXPECT_EQ(workspace->mapRectToScene(QRectF(0, 0, workspace->width(), workspace->height())),
              QRectF(152, 144, 1304, 651));
    QSignalSpy widths(&w, &QWindow::widthChanged), heights(&w, &QWindow::heightChanged);
    w.resize(1456, 859);
    EXPECT_EQ(widths.count(), 0);
    EXPECT_EQ(heights.count(), 0);
    // The next window, given none, is made at the preferred size again.
    auto next = qm::ui::AppWindow::create();
    ASSERT_TRUE(next) << next.error();
    EXPECT_EQ(next->window().size(), QSize(1440, 820));
}

// A window built in the dark theme shows it from its first frame: no colour
// fades in from the light theme's (the theme pill and the Undo button were
// white with white text in a dark window's first frames).
TEST(MainWindowTheme, AWindowBuiltInTheDarkThemeShowsItFromTheFirstFrame)
{
    qm::ui_testing::app();
    qm::ui::set_start_theme_mode(1);
    auto win = qm::ui::AppWindow::create();
    qm::ui::set_start_theme_mode(0);
    ASSERT_TRUE(win) << win.error();
    win->window().resize(1456, 859);
    ASSERT_TRUE(win->show().has_value());
    QQuickItem* pill = pill_of(win->window().contentItem(), {QStringLiteral("Giao diện: Tối"), QStringLiteral("Theme: Dark")});
    ASSERT_NE(pill, nullptr);
    const QImage first = win->window().grabWindow();
    ASSERT_FALSE(first.isNull());
    const qreal dpr = first.devicePixelRatio();
    const QPointF at = pill->mapToScene(QPointF(10, 20)) * dpr;
    const QColor face = first.pixelColor(at.toPoint());
    // Its face in the dark theme is #161a23; the light one's is white.
    EXPECT_LE(qAbs(face.red() - 0x16), 2) << face.name().toStdString();
    EXPECT_LE(qAbs(face.green() - 0x1a), 2) << face.name().toStdString();
    EXPECT_LE(qAbs(face.blue() - 0x23), 2) << face.name().toStdString();
    EXPECT_EQ(win->theme().mode(), 1);
}

// The empty slide's state card fades in from nothing, so the first frame
// would not show it: it is made once that frame is out, and then shown whole.
TEST_F(MainWindow, TheEmptySlidesCardIsMadeOnceTheFirstFrameIsOut)
{
    QObject* slot = win->find_item(QStringLiteral("slot_25_canvas_states_host"));
    ASSERT_NE(slot, nullptr);
    EXPECT_TRUE(slot->property("shown").toBool());
    EXPECT_FALSE(root("first_frame_out").toBool());
    EXPECT_EQ(slot->property("item").value<QObject*>(), nullptr);
    EXPECT_TRUE(win->window().icon().isNull()) << "the window's icon waits for the first frame too";
    win->window().resize(1456, 859);
    ASSERT_TRUE(win->show().has_value());
    ASSERT_TRUE(qm::ui_testing::pump_until([&] { return root("first_frame_out").toBool(); }));
    EXPECT_FALSE(win->window().icon().isNull());
    QQuickItem* card = nullptr;
    ASSERT_TRUE(qm::ui_testing::pump_until([&] {
        card = qobject_cast<QQuickItem*>(win->find_item(QStringLiteral("canvas_states_host")));
        return card && card->opacity() == 1.0;
    }));
    EXPECT_TRUE(card->isVisible());
    QQuickItem* body = qobject_cast<QQuickItem*>(win->find_item(QStringLiteral("state_card")));
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(body->isVisible());
    EXPECT_GT(body->width(), 0);
    EXPECT_GT(body->height(), 0);
}

// The font engines made while the markup loads are those of the texts the
// first frame shows: one missing is made in the middle of the window's
// creation, one too many is made for nothing.
TEST_F(MainWindow, TheFacesMadeAheadAreThoseOfTheFirstFramesTexts)
{
    win->window().resize(1456, 859);
    std::set<std::tuple<QString, int, int>> shown;
    QObject::connect(&win->window(), &QQuickWindow::frameSwapped, &win->window(), [&] {
        if (!shown.empty())
            return;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* it) {
            if (!it->isVisible() || it->opacity() == 0)
                return;
            if (it->inherits("QQuickText")) {
                const QFont font = it->property("font").value<QFont>();
                shown.emplace(font.family(), font.pixelSize(), font.weight());
            }
            for (QQuickItem* child : it->childItems())
                walk(child);
        };
        walk(win->window().contentItem());
    });
    ASSERT_TRUE(win->show().has_value());
    ASSERT_TRUE(qm::ui_testing::pump_until([&] { return root("first_frame_out").toBool(); }));
    std::set<std::tuple<QString, int, int>> ahead;
    for (const qm::ui::StartFace& face : qm::ui::start_faces())
        ahead.emplace(QString::fromLatin1(face.family), face.pixel_size, face.weight);
    ASSERT_FALSE(shown.empty());
    const auto print = [](const std::set<std::tuple<QString, int, int>>& faces) {
        std::string out;
        for (const auto& [family, size, weight] : faces)
            out += family.toStdString() + " " + std::to_string(size) + "px " + std::to_string(weight) + "; ";
        return out;
    };
    EXPECT_EQ(print(ahead), print(shown));
}

TEST_F(MainWindow, ShowAndHide)
{
    ASSERT_TRUE(win->show().has_value());
    EXPECT_TRUE(win->window().isVisible());
    ASSERT_TRUE(win->hide().has_value());
    EXPECT_FALSE(win->window().isVisible());
}

} // namespace

namespace {

TEST_F(MainWindow, PageDragGhostFollowsThePointerAndRecordsTheDropTarget)
{
    qm::ui::PageDragState& drag = win->page_drag();
    drag.set_x(100);
    drag.set_y(80);
    drag.set_dragging(true);
    QCoreApplication::processEvents();
    QQuickItem* card = item("page_drag_card");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->mapRectToScene(QRectF(0, 0, card->width(), card->height())), QRectF(70, 59, 60, 42.4));
    // The drop target is the slide view in window coordinates.
    EXPECT_NEAR(drag.drop_x(), 190.2222 + 152, 1e-3);
    EXPECT_DOUBLE_EQ(drag.drop_y(), 56 + 144);
    EXPECT_NEAR(drag.drop_width(), 931.5556, 1e-3);
    EXPECT_DOUBLE_EQ(drag.drop_height(), 524);

    auto* face = qobject_cast<QQuickItem*>(win->find_item(QStringLiteral("page_drag_card_face")));
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->property("color").value<QColor>(), QColor("#ffffff"));
    win->theme().set_mode(1);
    EXPECT_EQ(face->property("color").value<QColor>(), QColor("#161a23"));
    EXPECT_EQ(face->property("border").value<QObject*>()->property("color").value<QColor>(), QColor("#1f5faf"));

    drag.set_x(400);
    EXPECT_EQ(card->mapToScene(QPointF(0, 0)), QPointF(370, 59));

    // Ending the drag drops the ghost.
    drag.set_dragging(false);
    EXPECT_EQ(win->find_item(QStringLiteral("layer_0"))->property("item").value<QObject*>(), nullptr);
}

TEST_F(MainWindow, PageDragGhostWhilePresentingTargetsTheWholeWindow)
{
    win->bridge().set_presenting(true);
    win->page_drag().set_dragging(true);
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(win->page_drag().drop_x(), 0);
    EXPECT_DOUBLE_EQ(win->page_drag().drop_y(), 5);
    EXPECT_DOUBLE_EQ(win->page_drag().drop_width(), 1440);
    EXPECT_DOUBLE_EQ(win->page_drag().drop_height(), 810);
}

TEST_F(MainWindow, ReleaseOverTheGhostEndsTheDrag)
{
    win->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&win->window()));
    std::vector<std::tuple<int, double, double>> placed;
    win->on_place_pdf_page([&](int page, double x, double y) { placed.emplace_back(page, x, y); });
    qm::ui::PageDragState& drag = win->page_drag();
    drag.set_page(2);
    drag.set_start_x(300);
    drag.set_start_y(300);
    drag.set_x(300);
    drag.set_y(300);
    drag.set_dragging(true);
    QCoreApplication::processEvents();
    QTest::mousePress(&win->window(), Qt::LeftButton, {}, QPoint(301, 302));
    EXPECT_TRUE(drag.dragging()); // a press does not end it
    QTest::mouseRelease(&win->window(), Qt::LeftButton, {}, QPoint(301, 302));
    EXPECT_FALSE(drag.dragging());
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0], std::make_tuple(2, 33.0, 20.0));
}

} // namespace

namespace {

// Puts a stand-in workspace into the workspace band that publishes a slide
// view, the way the editor workspace does.
QObject* load_workspace(qm::ui::AppWindow& win, const QByteArray& markup)
{
    auto* host = win.find_item(QStringLiteral("workspace_host"));
    auto* component = new QQmlComponent(&win.engine(), host);
    component->setData("import QtQuick\n" + markup, QUrl(QStringLiteral("qrc:/qm_test/Workspace.qml")));
    EXPECT_FALSE(component->isError()) << component->errorString().toStdString();
    host->setProperty("sourceComponent", QVariant::fromValue(component));
    return host->property("item").value<QObject*>();
}

TEST_F(MainWindow, CanvasFollowsTheSlideViewAndTellsTheProgram)
{
    int resized = 0;
    win->on_canvas_resized([&] { ++resized; });
    QObject* workspace = load_workspace(*win, "Item { property real slide_view_x: 40; property real slide_view_y: 30\n"
                                              "       property real slide_view_width: 800; property real slide_view_height: 450 }");
    ASSERT_NE(workspace, nullptr);
    EXPECT_EQ(resized, 2); // width and height each changed once
    EXPECT_DOUBLE_EQ(win->get_canvas_left(), 192);
    EXPECT_DOUBLE_EQ(win->get_canvas_top(), 174);
    EXPECT_DOUBLE_EQ(win->get_canvas_width(), 800);
    EXPECT_DOUBLE_EQ(win->get_canvas_height(), 450);

    workspace->setProperty("slide_view_width", 640);
    workspace->setProperty("slide_view_height", 360);
    EXPECT_EQ(resized, 4);
    workspace->setProperty("slide_view_x", 10); // moves only: no resize
    EXPECT_EQ(resized, 4);

    win->bridge().set_presenting(true);
    EXPECT_DOUBLE_EQ(win->get_canvas_left(), 10);
    EXPECT_DOUBLE_EQ(win->get_canvas_top(), 30);

    // The frame marker sits 8 px inside the edited page's corner.
    win->bridge().set_presenting(false);
    workspace->setProperty("slide_view_x", 100);
    workspace->setProperty("slide_view_y", 20);
    win->bridge().set_live_page_id(7);
    win->frame_drag().set_frame_x(-30);
    win->frame_drag().set_frame_y(40);
    EXPECT_EQ(item("frame_marker")->position(), QPointF(260, 212));
}

TEST_F(MainWindow, StripScrollIsReportedToTheProgram)
{
    std::vector<double> offsets;
    win->on_page_strip_hover([&](double x) { offsets.push_back(x); });
    auto* host = win->find_item(QStringLiteral("top_host"));
    auto* component = new QQmlComponent(&win->engine(), host);
    component->setData("import QtQuick\nItem { property real strip_scroll_x: 0 }", QUrl(QStringLiteral("qrc:/qm_test/Top.qml")));
    host->setProperty("sourceComponent", QVariant::fromValue(component));
    QObject* top = host->property("item").value<QObject*>();
    ASSERT_NE(top, nullptr);
    offsets.clear();
    top->setProperty("strip_scroll_x", -288.0);
    ASSERT_EQ(offsets.size(), 1u);
    EXPECT_DOUBLE_EQ(offsets[0], -288);
    win->bridge().set_hover_page(1);
    EXPECT_DOUBLE_EQ(win->window().property("page_hover_x").toDouble(), -288 + 144 + 74);
}

} // namespace
