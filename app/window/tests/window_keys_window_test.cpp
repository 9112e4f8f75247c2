// The main window's keyboard and root values through the real window: real
// key events with recording handlers, keys from a focused field inside a
// layer, shift_held, unaccepted events; the tooltip bubble; the icon; the
// inspector height, bar placements, hover card edges, hovered page on slide
// and the stacking of the layers.
#include "qm/ui_testing/offscreen_app.hpp"

#include "qm/ui/app_bridge.hpp"
#include "qm/ui/app_window.hpp"
#include "qm/ui/frame_drag_state.hpp"
#include "qm/ui/page_drag_state.hpp"
#include "qm/ui/row_model.hpp"
#include "qm/ui/slide_nav.hpp"
#include "qm/ui/theme.hpp"

#include <QIcon>
#include <cstdlib>
#include <vector>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class KeysWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        win = qm::ui_testing::own_window(1440, 820);
        ASSERT_TRUE(win);
        qm::ui::AppBridge& b = win->bridge();
        b.on_undo([this] { calls.append("undo"); });
        b.on_redo([this] { calls.append("redo"); });
        b.on_dialog_action([this](const QString& a) { calls.append("dialog_action " + a); });
        b.on_remove_placed_page([this](int id) { calls.append(QString("remove_placed_page %1").arg(id)); });
        b.on_nudge_placed_page([this](int id, double dx, double dy) {
            calls.append(QString("nudge %1 %2 %3").arg(id).arg(dx).arg(dy));
        });
        b.on_select_slide([this](int index, int previous) {
            calls.append(QString("select_slide %1 %2").arg(index).arg(previous));
        });
        ASSERT_TRUE(win->show().has_value());
        win->window().requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&win->window()));
    }
    QQuickItem* item(const char* name) const
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return qobject_cast<QQuickItem*>(win->find_item(QString::fromLatin1(name)));
    }
    // Sends a press and a release through the window; true when either was accepted.
    bool key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) const
    {
        QKeyEvent press(QEvent::KeyPress, k, mods);
        QKeyEvent release(QEvent::KeyRelease, k, mods);
        press.setAccepted(false);
        release.setAccepted(false);
        QCoreApplication::sendEvent(&win->window(), &press);
        QCoreApplication::sendEvent(&win->window(), &release);
        return press.isAccepted() || release.isAccepted();
    }
    QVariant root(const char* name) const { return win->window().property(name); }
    // On a display server the new size comes back with the server's answer,
    // not with the call (QWindow::width() tells the size asked for at once;
    // the content item follows the answer).
    bool resize(int w, int h) const
    {
        win->window().resize(w, h);
        QQuickItem* content = win->window().contentItem();
        return QTest::qWaitFor([&] { return content->width() == w && content->height() == h; }, 10000);
    }

    std::unique_ptr<qm::ui::AppWindow> win;
    QStringList calls;
};

TEST_F(KeysWindow, EscapeClosesTheFileMenu)
{
    win->bridge().set_file_menu_open(true);
    EXPECT_FALSE(key(Qt::Key_Escape));
    EXPECT_FALSE(win->bridge().file_menu_open());
}

TEST_F(KeysWindow, DeleteUnderACloseDialogChangesNothing)
{
    qm::ui::AppBridge& b = win->bridge();
    b.set_selected_page(4);
    b.set_dialog_kind(QStringLiteral("close"));
    EXPECT_FALSE(key(Qt::Key_Delete));
    EXPECT_FALSE(key(Qt::Key_Enter));
    EXPECT_TRUE(calls.isEmpty()) << calls.join(", ").toStdString();
    EXPECT_EQ(b.selected_page(), 4);
    EXPECT_EQ(b.dialog_kind(), QStringLiteral("close"));
    EXPECT_FALSE(key(Qt::Key_Return));
    EXPECT_EQ(calls, QStringList{"dialog_action save"});
}

TEST_F(KeysWindow, ControlZUndoesAndShortcutsGoThroughTheHandlers)
{
    qm::ui::AppBridge& b = win->bridge();
    b.set_slide_count(3);
    EXPECT_FALSE(key(Qt::Key_Z, Qt::ControlModifier));
    EXPECT_FALSE(key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_FALSE(key(Qt::Key_Right));
    EXPECT_EQ(calls, (QStringList{"undo", "redo", "select_slide 1 0"}));
    EXPECT_EQ(win->nav().current_slide(), 1);
    EXPECT_FALSE(key(Qt::Key_F5));
    EXPECT_TRUE(b.presenting());
    EXPECT_FALSE(key(Qt::Key_Escape));
    EXPECT_FALSE(b.presenting());
}

// The slide menu from the keyboard alone: the context-menu key opens it at the
// current slide's card, Down chooses the second row (drawn as a hovered one),
// Return deletes that slide; Shift+F10 and Space duplicate.
TEST_F(KeysWindow, TheContextMenuKeyOpensTheSlideMenuAndItsRowsTakeTheKeys)
{
    qm::ui::AppBridge& b = win->bridge();
    b.on_slide_action([this](const QString& kind, int index) { calls.append(QString("%1 %2").arg(kind).arg(index)); });
    b.set_slide_count(3);
    b.slide_page_counts()->set_values({0, 0, 0});
    b.slide_mark_counts()->set_values({0, 0, 0});
    EXPECT_FALSE(key(Qt::Key_Right));
    ASSERT_EQ(win->nav().current_slide(), 1);
    // Views and repeaters make their items children in the picture, not as objects.
    const auto shown = [this](const QString& name, int slide) -> QQuickItem* {
        std::vector<QQuickItem*> todo{win->window().contentItem()};
        while (!todo.empty()) {
            QQuickItem* it = todo.back();
            todo.pop_back();
            if (it->isVisible() && it->objectName() == name && (slide < 0 || it->property("slide_index").toInt() == slide))
                return it;
            for (QQuickItem* child : it->childItems())
                todo.push_back(child);
        }
        return nullptr;
    };
    // The card of slide 1, once the strip has made it.
    QQuickItem* card = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (card = shown("slide_card", 1)) != nullptr; }, 10000));
    calls.clear();

    EXPECT_FALSE(key(Qt::Key_Menu));
    EXPECT_EQ(b.slide_menu_index(), 1);
    EXPECT_EQ(b.slide_menu_row(), 0);
    EXPECT_DOUBLE_EQ(b.slide_menu_x(), card->mapToScene(QPointF(0, 0)).x());
    QQuickItem* first = nullptr;
    QQuickItem* second = nullptr;
    // The layer is made by the window's next pass over its layers.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        first = shown("slide_menu_row_0", -1);
        second = shown("slide_menu_row_1", -1);
        return first && second;
    }, 10000));
    EXPECT_TRUE(first->property("chosen").toBool());
    const QColor idle = second->property("color").value<QColor>();
    EXPECT_FALSE(key(Qt::Key_Down));
    EXPECT_EQ(b.slide_menu_row(), 1);
    EXPECT_FALSE(first->property("chosen").toBool());
    EXPECT_NE(second->property("color").value<QColor>(), idle);
    // Nothing acted behind the menu while it was choosing.
    EXPECT_TRUE(calls.isEmpty()) << calls.join(", ").toStdString();
    EXPECT_EQ(win->nav().current_slide(), 1);
    EXPECT_FALSE(key(Qt::Key_Return));
    EXPECT_EQ(b.slide_menu_index(), -1);
    EXPECT_EQ(calls, QStringList{"delete 1"});

    // A pointer-opened menu has no row chosen, so Return takes nothing.
    calls.clear();
    b.set_slide_menu_row(-1);
    b.set_slide_menu_index(2);
    EXPECT_FALSE(key(Qt::Key_Return));
    EXPECT_EQ(b.slide_menu_index(), 2);
    EXPECT_FALSE(key(Qt::Key_Escape));
    EXPECT_EQ(b.slide_menu_index(), -1);
    EXPECT_FALSE(key(Qt::Key_F10, Qt::ShiftModifier));
    EXPECT_EQ(b.slide_menu_index(), 1);
    EXPECT_FALSE(key(Qt::Key_Space));
    EXPECT_EQ(calls, QStringList{"duplicate 1"});
    EXPECT_EQ(b.slide_menu_index(), -1);
}

// The bracket keys come as braces with Shift held; both restack, the mark
// before the page.
TEST_F(KeysWindow, ControlBracketsRestackTheSelectedMarkOrPage)
{
    qm::ui::AppBridge& b = win->bridge();
    b.on_bring_mark_to_front([this](int id) { calls.append(QString("mark_front %1").arg(id)); });
    b.on_send_mark_to_back([this](int id) { calls.append(QString("mark_back %1").arg(id)); });
    b.on_bring_page_to_front([this](int id) { calls.append(QString("page_front %1").arg(id)); });
    b.on_send_page_to_back([this](int id) { calls.append(QString("page_back %1").arg(id)); });
    b.set_selected_page(4);
    b.set_selected_mark(9);
    EXPECT_FALSE(key(Qt::Key_BracketRight, Qt::ControlModifier));
    EXPECT_FALSE(key(Qt::Key_BraceLeft, Qt::ControlModifier | Qt::ShiftModifier));
    b.set_selected_mark(-1);
    EXPECT_FALSE(key(Qt::Key_BraceRight, Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_FALSE(key(Qt::Key_BracketLeft, Qt::ControlModifier));
    EXPECT_FALSE(key(Qt::Key_BracketLeft));
    EXPECT_EQ(calls, (QStringList{"mark_front 9", "mark_back 9", "page_front 4", "page_back 4"}));
}

TEST_F(KeysWindow, ArrowsNudgeTheSelectedPageByTheSlideView)
{
    qm::ui::AppBridge& b = win->bridge();
    b.set_selected_page(4);
    const double view_width = root("slide_view_width").toDouble();
    ASSERT_GT(view_width, 0);
    EXPECT_FALSE(key(Qt::Key_Left, Qt::ShiftModifier));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0], QString("nudge 4 %1 0").arg(double(float(10.0 / view_width * -100))));
    // The release still carried Shift.
    EXPECT_TRUE(b.shift_held());
}

TEST_F(KeysWindow, ShiftHeldFollowsTheKey)
{
    qm::ui::AppBridge& b = win->bridge();
    // As the platform sends them: the state before the key; the event reports
    // the state after it.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
    QCoreApplication::sendEvent(&win->window(), &down);
    EXPECT_TRUE(b.shift_held());
    EXPECT_FALSE(down.isAccepted());
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier);
    QCoreApplication::sendEvent(&win->window(), &up);
    EXPECT_FALSE(b.shift_held());
    EXPECT_FALSE(up.isAccepted());
}

TEST_F(KeysWindow, EscapeFromAFocusedFieldInsideALayerClosesThatLayer)
{
    qm::ui::AppBridge& b = win->bridge();
    b.set_about_open(true);
    QQuickItem* slot = item("layer_5");
    ASSERT_NE(slot, nullptr);
    QQmlComponent field(&win->engine());
    field.setData("import QtQuick\nTextInput { width: 100; height: 20; text: \"1920\" }", QUrl());
    auto* input = qobject_cast<QQuickItem*>(field.create());
    ASSERT_NE(input, nullptr);
    input->setParentItem(slot);
    input->forceActiveFocus();
    ASSERT_TRUE(input->hasActiveFocus());
    EXPECT_FALSE(key(Qt::Key_Escape));
    EXPECT_FALSE(b.about_open());
    delete input;
}

// A text field lets through the keys it does not use at that moment (Right
// at the end of its text, Left at the start, Up, Down, Page Down, Return);
// they must not change slides or move the selected page behind it. A
// read-only field takes no typing, so the keys act there.
TEST_F(KeysWindow, KeysATextFieldLetThroughDoNotActBehindIt)
{
    qm::ui::AppBridge& b = win->bridge();
    b.set_slide_count(3);
    struct Case {
        const char* field;
        bool acts;
    };
    for (const Case& c : {Case{"TextInput { width: 100; height: 20; text: \"ab\" }", false},
                          Case{"TextInput { width: 100; height: 20; text: \"ab\"; readOnly: true }", true}}) {
        SCOPED_TRACE(c.field);
        calls.clear();
        win->nav().slide_nav_go_to(0, -1);
        b.set_selected_page(-1);
        QQmlComponent field(&win->engine());
        field.setData(QByteArray("import QtQuick\n") + c.field, QUrl());
        auto* input = qobject_cast<QQuickItem*>(field.create());
        ASSERT_NE(input, nullptr);
        input->setParentItem(item("layer_8"));
        input->forceActiveFocus();
        ASSERT_TRUE(input->hasActiveFocus());
        input->setProperty("cursorPosition", 2);
        calls.clear();
        key(Qt::Key_Right);
        key(Qt::Key_PageDown);
        key(Qt::Key_Return);
        EXPECT_EQ(win->nav().current_slide(), c.acts ? 2 : 0) << calls.join(", ").toStdString();
        b.set_selected_page(4);
        input->setProperty("cursorPosition", 0);
        calls.clear();
        key(Qt::Key_Left);
        key(Qt::Key_Down);
        EXPECT_EQ(calls.size(), c.acts ? 2 : 0) << calls.join(", ").toStdString();
        // Escape still reaches the window.
        EXPECT_FALSE(key(Qt::Key_Escape));
        EXPECT_EQ(b.selected_page(), -1);
        delete input;
    }
}

// The "Remove PDF" list is modal: a button behind it gives up the keys,
// nothing acts on the editor behind it, and Escape closes it alone.
TEST_F(KeysWindow, TheSourceListKeepsTheKeysFromTheEditorBehindIt)
{
    QQuickWindow& w = win->window();
    qm::ui::AppBridge& b = win->bridge();
    b.set_slide_count(3);
    b.set_selected_page(4);
    item("main_scope")->forceActiveFocus();
    QTest::keyClick(&w, Qt::Key_Tab);
    QQuickItem* behind = w.activeFocusItem();
    ASSERT_NE(behind, nullptr);
    ASSERT_NE(behind, item("main_scope"));
    b.source_rows()->set_rows({{{"value", QString("/a.pdf")}}, {{"value", QString("/b.pdf")}}});
    b.set_source_list_open(true);
    QCoreApplication::processEvents();
    EXPECT_NE(w.activeFocusItem(), behind);
    // Tab walks the list's rows only.
    QQuickItem* list = item("layer_13");
    ASSERT_NE(list, nullptr);
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(&w, Qt::Key_Tab);
        QQuickItem* now = w.activeFocusItem();
        ASSERT_NE(now, nullptr);
        EXPECT_TRUE(list->isAncestorOf(now)) << i << " " << qPrintable(now->objectName());
    }
    QMetaObject::invokeMethod(&w, "focus_main_scope");
    calls.clear();
    for (Qt::Key k : {Qt::Key_Delete, Qt::Key_Right, Qt::Key_Space, Qt::Key_Return})
        key(k);
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(calls.isEmpty()) << calls.join(", ").toStdString();
    EXPECT_EQ(win->nav().current_slide(), 0);
    EXPECT_TRUE(b.source_list_open());
    EXPECT_FALSE(key(Qt::Key_Escape));
    EXPECT_FALSE(b.source_list_open());
    EXPECT_EQ(b.selected_page(), 4);
}

TEST_F(KeysWindow, APressNoControlTakesGivesTheKeysBackToTheMainScope)
{
    QQuickWindow& w = win->window();
    QQmlComponent field(&win->engine());
    field.setData("import QtQuick\nTextInput { width: 100; height: 20 }", QUrl());
    auto* input = qobject_cast<QQuickItem*>(field.create());
    ASSERT_NE(input, nullptr);
    input->setParentItem(item("layer_8"));
    input->forceActiveFocus();
    ASSERT_FALSE(item("main_scope")->hasActiveFocus());
    // A press on the field itself keeps it.
    QTest::mouseClick(&w, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QCoreApplication::processEvents();
    EXPECT_TRUE(input->hasActiveFocus());
    // A press on the desk: the keys go back, and the desk still sees the press
    // (it clears the page selection).
    win->bridge().set_selected_page(2);
    QTest::mouseClick(&w, Qt::LeftButton, Qt::NoModifier, QPoint(700, 400));
    QCoreApplication::processEvents();
    EXPECT_TRUE(item("main_scope")->hasActiveFocus());
    EXPECT_EQ(win->bridge().selected_page(), -1);
    delete input;
}

TEST_F(KeysWindow, TheTooltipBubble)
{
    qm::ui::AppBridge& b = win->bridge();
    b.set_tooltip_x(-1);
    b.set_tooltip_y(300);
    b.set_tooltip_text(QStringLiteral("Thêm trang trình chiếu"));
    QQuickItem* bubble = item("tooltip_bubble");
    ASSERT_NE(bubble, nullptr);
    QQuickItem* text = item("tooltip_label");
    EXPECT_EQ(bubble->position(), QPointF(160, 286));
    EXPECT_EQ(bubble->height(), 28);
    EXPECT_DOUBLE_EQ(bubble->width(), text->implicitWidth() + 20);
    EXPECT_EQ(text->width(), text->implicitWidth());
    EXPECT_EQ(text->x(), 10);
    // A new bubble waits before it shows.
    EXPECT_LT(bubble->opacity(), 1.0);
    EXPECT_TRUE(bubble->property("appeared").toBool());

    // A later change moves and resizes the same bubble.
    const double short_width = bubble->width();
    b.set_tooltip_text(QStringLiteral("Thêm trang trình chiếu mới hơn nữa"));
    b.set_tooltip_x(40);
    b.set_tooltip_y(5);
    EXPECT_EQ(item("tooltip_bubble"), bubble);
    EXPECT_EQ(bubble->position(), QPointF(40, -9));
    EXPECT_GT(bubble->width(), short_width);
    EXPECT_DOUBLE_EQ(bubble->width(), text->implicitWidth() + 20);

    // Presenting: no bubble; with a negative x the bubble would sit at 8.
    b.set_tooltip_x(-1);
    b.set_presenting(true);
    EXPECT_EQ(item("tooltip_bubble"), nullptr);
    b.set_presenting(false);

    // Wait for the fade, then clear and set again: a fresh bubble fades in anew.
    bubble = item("tooltip_bubble");
    ASSERT_NE(bubble, nullptr);
    QTRY_COMPARE_WITH_TIMEOUT(bubble->opacity(), 1.0, 5000);
    b.set_tooltip_text(QString());
    EXPECT_EQ(item("tooltip_bubble"), nullptr);
    b.set_tooltip_text(QStringLiteral("Thêm trang trình chiếu"));
    QQuickItem* again = item("tooltip_bubble");
    ASSERT_NE(again, nullptr);
    EXPECT_LT(again->opacity(), 1.0);

    // A pop-up hides it.
    b.set_file_menu_open(true);
    EXPECT_EQ(item("tooltip_bubble"), nullptr);
}

TEST_F(KeysWindow, TooltipColoursByTheme)
{
    qm::ui::AppBridge& b = win->bridge();
    b.set_tooltip_text(QStringLiteral("Độ mờ"));
    struct Look {
        int mode;
        QColor fill, border, ink;
        int border_width;
    };
    const Look looks[] = {
        {0, QColor("#ffffff"), QColor("#e3e7ef"), QColor("#1b2433"), 1},
        {1, QColor("#161a23"), QColor("#2b3341"), QColor("#e6eaf2"), 1},
        {2, QColor("#000000"), QColor("#ffffff"), QColor("#ffffff"), 2},
    };
    for (const Look& l : looks) {
        win->theme().set_mode(l.mode);
        QObject* frame = win->find_item("tooltip_card");
        QObject* text = win->find_item("tooltip_label");
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->property("color").value<QColor>(), l.fill) << l.mode;
        EXPECT_EQ(frame->property("radius").toDouble(), 14);
        QObject* border = frame->property("border").value<QObject*>();
        EXPECT_EQ(border->property("color").value<QColor>(), l.border) << l.mode;
        EXPECT_EQ(border->property("width").toInt(), l.border_width) << l.mode;
        EXPECT_EQ(text->property("color").value<QColor>(), l.ink) << l.mode;
    }
    QObject* text = win->find_item("tooltip_label");
    EXPECT_EQ(text->property("textFormat").toInt(), Qt::PlainText);
    EXPECT_EQ(text->property("wrapMode").toInt(), 0);
    EXPECT_EQ(text->property("elide").toInt(), Qt::ElideNone);
}

TEST_F(KeysWindow, WindowIcon)
{
    // Drawn once the first frame is out, which needs nothing of it.
    ASSERT_TRUE(qm::ui_testing::pump_until([&] { return root("first_frame_out").toBool(); }));
    const QIcon icon = win->window().icon();
    ASSERT_FALSE(icon.isNull());
    for (int size : {16, 32, 64, 256}) {
        const QImage image = icon.pixmap(size, size).toImage();
        ASSERT_EQ(image.size(), QSize(size, size)) << size;
        // The centre lies on the logo's opaque tile.
        EXPECT_EQ(qAlpha(image.pixel(size / 2, size / 2)), 255) << size;
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << size;
    }
}

TEST_F(KeysWindow, InspectorHeight)
{
    qm::ui::AppBridge& b = win->bridge();
    EXPECT_EQ(root("inspector_action_count").toInt(), 2);
    EXPECT_EQ(root("inspector_height").toDouble(), 242);
    win->frame_drag().set_is_cropped(true);
    b.page_rows_a()->set_rows({QVariantMap{{"id", 1}}, QVariantMap{{"id", 2}}});
    EXPECT_EQ(root("inspector_action_count").toInt(), 5);
    EXPECT_EQ(root("inspector_height").toDouble(), 356);
}

TEST_F(KeysWindow, ExactlyOneBarPlacement)
{
    qm::ui::AppBridge& b = win->bridge();
    b.set_selected_page(1);
    qm::ui::FrameDragState& f = win->frame_drag();
    // The layers that hold the floating bar (9), the toolbar (10) and the
    // inspector (11), read from the window as it shows them.
    const auto shown_layers = [&] {
        std::vector<int> on;
        for (const char* name : {"layer_9", "layer_10", "layer_11"}) {
            QQuickItem* slot = item(name);
            EXPECT_NE(slot, nullptr) << name;
            if (slot && slot->property("shown").toBool())
                on.push_back(std::atoi(name + 6));
        }
        return on;
    };
    const auto place = [&](double x, double y, double w, double h) {
        f.set_frame_x(x);
        f.set_frame_y(y);
        f.set_frame_width(w);
        f.set_frame_height(h);
    };
    double vw = root("slide_view_width").toDouble();
    double vh = root("slide_view_height").toDouble();
    struct Frame {
        const char* where;
        double x, y, w, h;
        int layer;
    };
    const Frame frames[] = {
        {"near the top", vw * 0.3, 2, vw * 0.3, vh * 0.3, 9},
        {"near the bottom", vw * 0.3, vh * 0.6, vw * 0.3, vh * 0.38, 9},
        {"at a side", 2, 2, vw * 0.3, vh - 4, 11},
        {"no room, and none right of the slide", 2, 2, vw - 4, vh - 4, 9},
    };
    for (const Frame& fr : frames) {
        SCOPED_TRACE(fr.where);
        place(fr.x, fr.y, fr.w, fr.h);
        EXPECT_EQ(shown_layers(), std::vector<int>{fr.layer});
    }
    // A window whose room right of the slide takes the toolbar but not the
    // 208 px inspector: the frame fills the slide, so the toolbar takes layer 10.
    bool found = false;
    for (int w = 1440; w <= 2600 && !found; w += 8) {
        ASSERT_TRUE(resize(w, 820)) << w;
        const double gap = w - (root("canvas_left").toDouble() + root("canvas_width").toDouble());
        found = gap - 24 >= root("page_toolbar_width").toDouble() + 4 && gap - 36 <= 200;
    }
    ASSERT_TRUE(found);
    vw = root("slide_view_width").toDouble();
    vh = root("slide_view_height").toDouble();
    place(2, 2, vw - 4, vh - 4);
    EXPECT_EQ(shown_layers(), std::vector<int>{10});
    // Nothing selected: no layer.
    b.set_selected_page(-1);
    EXPECT_EQ(shown_layers(), std::vector<int>{});
}

TEST_F(KeysWindow, HoverCardEdges)
{
    qm::ui::AppBridge& b = win->bridge();
    const double w = win->window().width();
    QQuickItem* card = item("layer_3");
    ASSERT_NE(card, nullptr);
    // page_hover_x = offset + 144 * page + 74; the strip offset is 0 here.
    struct Case {
        int page;
        bool shown;
    };
    // 1440 - 336 = 1104: page 7 gives 1082 (inside), page 8 gives 1226 (outside).
    for (const Case c : {Case{0, true}, Case{7, true}, Case{8, false}, Case{-1, false}}) {
        b.set_hover_page(c.page);
        if (c.page >= 0) {
            EXPECT_EQ(root("page_hover_x").toDouble(), 74 + 144 * c.page);
        }
        EXPECT_EQ(card->property("shown").toBool(), c.shown) << c.page;
    }
    // The edges themselves (x = 0 and x = W - 336) are the top bar's rule, in
    // its table; here the window width reaches the layer: a narrower window
    // drops page 7's card.
    b.set_hover_page(7);
    ASSERT_TRUE(resize(74 + 144 * 7 + 336, 820));
    EXPECT_FALSE(card->property("shown").toBool());
    ASSERT_TRUE(resize(74 + 144 * 7 + 337, 820));
    EXPECT_TRUE(card->property("shown").toBool());
    (void)w;
}

TEST_F(KeysWindow, HoveredPageOnSlide)
{
    qm::ui::AppBridge& b = win->bridge();
    b.page_use_counts()->set_rows({QVariantMap{{"value", 0}}, QVariantMap{{"value", 2}}});
    struct Case {
        int hover;
        bool on_slide;
    };
    for (const Case c : {Case{-1, false}, Case{0, false}, Case{1, true}, Case{2, false}}) {
        b.set_hover_page(c.hover);
        EXPECT_EQ(root("hovered_page_on_slide").toBool(), c.on_slide) << c.hover;
    }
    b.set_hover_page(0);
    b.page_use_counts()->set_rows({QVariantMap{{"value", 1}}});
    EXPECT_TRUE(root("hovered_page_on_slide").toBool());
}

TEST_F(KeysWindow, LayerStacking)
{
    qm::ui::AppBridge& b = win->bridge();
    win->page_drag().set_dragging(true);
    b.set_status_text(QStringLiteral("y"));
    b.set_dialog_kind(QStringLiteral("close"));
    QQuickItem* scope = item("key_scope");
    ASSERT_NE(scope, nullptr);
    const QList<QQuickItem*> children = scope->childItems();
    const auto at = [&](const char* name) { return children.indexOf(item(name)); };
    // The ghost lies inside the main scope, which is below every other layer.
    QQuickItem* ghost_slot = item("layer_0");
    ASSERT_NE(ghost_slot, nullptr);
    EXPECT_EQ(ghost_slot->parentItem(), item("main_scope"));
    EXPECT_EQ(item("main_scope")->childItems().last(), ghost_slot);
    EXPECT_EQ(at("main_scope"), 0);
    for (int n = 1; n <= 17; ++n) {
        const QByteArray name = "layer_" + QByteArray::number(n);
        EXPECT_EQ(at(name.constData()), n <= 11 ? n : n + 1) << n;
    }
    EXPECT_EQ(at("frame_marker"), 12);
    EXPECT_EQ(children.last(), item("layer_17"));
}

// Tab walks the window's controls and, from the last one, comes back to the
// first; Shift+Tab walks them the other way.
TEST_F(KeysWindow, TabFromTheLastControlWrapsToTheFirst)
{
    QQuickWindow& w = win->window();
    item("main_scope")->forceActiveFocus();
    QCoreApplication::processEvents();
    QTest::keyClick(&w, Qt::Key_Tab);
    QQuickItem* first = w.activeFocusItem();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first, item("main_scope"));
    QList<QQuickItem*> seen{first};
    bool back = false;
    for (int i = 0; i < 400 && !back; ++i) {
        QTest::keyClick(&w, Qt::Key_Tab);
        QQuickItem* now = w.activeFocusItem();
        ASSERT_NE(now, nullptr);
        // Each press moves on: none leaves the keys where they were.
        ASSERT_NE(now, seen.last()) << "stuck after " << seen.size() << " controls at "
                                    << qPrintable(now->objectName());
        back = now == first;
        if (!back)
            seen.append(now);
    }
    EXPECT_TRUE(back) << seen.size();
    EXPECT_GT(seen.size(), 3);
    // Backwards from the first control: the last one.
    QTest::keyClick(&w, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(w.activeFocusItem(), seen.last());
}

} // namespace
