// The main window's eighteen layers against the real window: where each slot
// sits in the drawing order, which component it holds, and its condition, with
// a state that shows the layer and a change that hides it again.
#include "qm/ui_testing/offscreen_app.hpp"

#include "qm/ui/app_bridge.hpp"
#include "qm/ui/app_window.hpp"
#include "qm/ui/frame_drag_state.hpp"
#include "qm/ui/page_drag_state.hpp"
#include "qm/ui/row_model.hpp"
#include "ui_tools.hpp"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using qm::ui::AppWindow;

QStringList names_of(QQuickItem* parent)
{
    QStringList names;
    for (QQuickItem* child : parent->childItems())
        names << child->objectName();
    return names;
}

TEST(Layers, DrawingOrder)
{
    auto win = qm::ui_testing::own_window(1456, 859);
    ASSERT_TRUE(win);
    auto* key_scope = qobject_cast<QQuickItem*>(win->find_item(QStringLiteral("key_scope")));
    auto* main_scope = qobject_cast<QQuickItem*>(win->find_item(QStringLiteral("main_scope")));
    ASSERT_TRUE(key_scope && main_scope);
    EXPECT_EQ(main_scope->parentItem(), key_scope);

    // The page-drag ghost over the bands, below every other layer.
    EXPECT_EQ(names_of(main_scope),
              (QStringList{"top_clip", "middle_row", "bottom_clip", "layer_0"}));
    QStringList over;
    over << "main_scope";
    for (int layer = 1; layer <= 11; ++layer)
        over << QStringLiteral("layer_%1").arg(layer);
    over << "frame_marker";
    for (int layer = 12; layer <= 17; ++layer)
        over << QStringLiteral("layer_%1").arg(layer);
    EXPECT_EQ(names_of(key_scope), over);
}

// One property of the window's state: of the bridge, the page drag, the
// selected frame, or the window's own width; `presenting`, which the bridge
// only reads out, through its setter.
struct Set {
    enum Owner { bridge, page_drag, frame, window, presenting } owner;
    const char* name;
    QVariant value;
};

void apply_sets(AppWindow& win, const std::vector<Set>& sets)
{
    for (const Set& s : sets) {
        switch (s.owner) {
        case Set::bridge:
            ASSERT_TRUE(win.bridge().setProperty(s.name, s.value)) << s.name;
            break;
        case Set::page_drag:
            ASSERT_TRUE(win.page_drag().setProperty(s.name, s.value)) << s.name;
            break;
        case Set::frame:
            ASSERT_TRUE(win.frame_drag().setProperty(s.name, s.value)) << s.name;
            break;
        case Set::window:
            win.window().setProperty(s.name, s.value);
            break;
        case Set::presenting:
            win.bridge().set_presenting(s.value.toBool());
            break;
        }
    }
    QCoreApplication::processEvents();
}

struct LayerRow {
    int layer;
    const char* component;
    std::vector<Set> shows; // from a new window, makes the condition hold
    std::vector<Set> hides; // on top of that, makes it fail again
};

// The placed-page bar needs a selected page with the select tool.
const std::vector<Set> selected{{Set::bridge, "tool", "select"}, {Set::bridge, "selected_page", 1}};
std::vector<Set> with(std::vector<Set> a, const std::vector<Set>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

void PrintTo(const LayerRow& row, std::ostream* os) { *os << "layer " << row.layer << " " << row.component; }

class LayerConditions : public ::testing::TestWithParam<LayerRow> {};

TEST_P(LayerConditions, ShowAndHide)
{
    const LayerRow& row = GetParam();
    auto win = qm::ui_testing::own_window(1456, 859);
    ASSERT_TRUE(win);
    ASSERT_TRUE(win->show().has_value());
    win->bridge().page_rows_a()->set_rows({QVariantMap{{"id", 1}}});
    QObject* slot = win->find_item(QStringLiteral("layer_%1").arg(row.layer));
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->property("component_name").toString(), QString::fromLatin1(row.component));
    EXPECT_FALSE(qm::ui::find_component(QString::fromLatin1(row.component)).isEmpty()) << row.component;
    EXPECT_FALSE(slot->property("shown").toBool());

    apply_sets(*win, row.shows);
    EXPECT_TRUE(slot->property("shown").toBool());
    // The style panel is made between frames.
    EXPECT_TRUE(QTest::qWaitFor([&] { return slot->property("item").value<QObject*>() != nullptr; }, 5000));

    apply_sets(*win, row.hides);
    EXPECT_FALSE(slot->property("shown").toBool());
    EXPECT_EQ(slot->property("item").value<QObject*>(), nullptr);
}

// A small frame in the middle of the slide leaves room above it: the floating
// bar. A frame filling the slide leaves room only beside the canvas: the
// toolbar in a window a little wider than the slide, the inspector in a wide one.
const std::vector<Set> small_frame{{Set::frame, "frame_x", 300}, {Set::frame, "frame_y", 200},
                                   {Set::frame, "frame_width", 100}, {Set::frame, "frame_height", 80}};
std::vector<Set> filling_frame(int window_width)
{
    return {{Set::window, "width", window_width}, {Set::frame, "frame_x", 0}, {Set::frame, "frame_y", 0},
            {Set::frame, "frame_width", 5000}, {Set::frame, "frame_height", 5000}};
}

INSTANTIATE_TEST_SUITE_P(
    Window, LayerConditions,
    ::testing::Values(
        LayerRow{0, "PageDragGhost", {{Set::page_drag, "dragging", true}}, {{Set::page_drag, "dragging", false}}},
        LayerRow{1, "PagePreview", {{Set::bridge, "page_preview_open", true}},
                 {{Set::bridge, "page_preview_open", false}}},
        LayerRow{2, "CustomResolutionDialog", {{Set::bridge, "custom_resolution_open", true}},
                 {{Set::bridge, "custom_resolution_open", false}}},
        // The card of the first page; a page near the right edge has none.
        LayerRow{3, "PageHoverCard", {{Set::bridge, "hover_page", 0}}, {{Set::bridge, "hover_page", 8}}},
        LayerRow{3, "PageHoverCard", {{Set::bridge, "hover_page", 1}}, {{Set::bridge, "about_open", true}}},
        LayerRow{4, "HelpMenu", {{Set::bridge, "help_menu_open", true}}, {{Set::presenting, "presenting", true}}},
        LayerRow{5, "AboutDialog", {{Set::bridge, "about_open", true}}, {{Set::bridge, "about_open", false}}},
        LayerRow{6, "FileMenu", {{Set::bridge, "file_menu_open", true}}, {{Set::bridge, "file_menu_open", false}}},
        LayerRow{7, "StylePanel", {{Set::bridge, "style_panel_open", true}},
                 {{Set::bridge, "custom_resolution_open", true}}},
        LayerRow{7, "StylePanel", {{Set::bridge, "style_panel_open", true}}, {{Set::presenting, "presenting", true}}},
        LayerRow{8, "TooltipBubble", {{Set::bridge, "tooltip_text", "Add slide"}},
                 {{Set::bridge, "theme_picker_open", true}}},
        LayerRow{9, "PlacedPageActionBar", with(selected, small_frame), {{Set::bridge, "live_page_id", 1}}},
        LayerRow{9, "PlacedPageActionBar", with(selected, small_frame), {{Set::bridge, "tool", "pen"}}},
        LayerRow{10, "PlacedPageToolbar", with(selected, filling_frame(1600)),
                 {{Set::bridge, "open_settings_popup", 2}}},
        LayerRow{11, "SelectionInspector", with(selected, filling_frame(1900)),
                 {{Set::bridge, "selected_page", -1}}},
        LayerRow{12, "SlideMenuHost", {{Set::bridge, "slide_menu_index", 0}}, {{Set::bridge, "slide_menu_index", -1}}},
        LayerRow{13, "SourceListHost", {{Set::bridge, "source_list_open", true}},
                 {{Set::bridge, "source_list_open", false}}},
        LayerRow{14, "Toast", {{Set::bridge, "status_text", "Saved"}}, {{Set::bridge, "status_text", ""}}},
        LayerRow{15, "ThemePicker", {{Set::bridge, "theme_picker_open", true}},
                 {{Set::bridge, "theme_picker_open", false}}},
        LayerRow{16, "DimOverlay", {{Set::bridge, "repaint_pulse", true}}, {{Set::bridge, "repaint_pulse", false}}},
        // The recovery bar gives way to the menus; any other kind shows over everything.
        LayerRow{17, "ModalDialog", {{Set::bridge, "dialog_kind", "recover"}}, {{Set::bridge, "file_menu_open", true}}},
        LayerRow{17, "ModalDialog", {{Set::bridge, "dialog_kind", "close"}, {Set::presenting, "presenting", true}},
                 {{Set::bridge, "dialog_kind", ""}}}),
    [](const ::testing::TestParamInfo<LayerRow>& info) {
        return "layer_" + std::to_string(info.param.layer) + "_" + std::to_string(info.index);
    });

} // namespace
