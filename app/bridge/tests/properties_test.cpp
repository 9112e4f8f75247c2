// The singletons as the markup sees them: every property with its type and
// initial value, in declared order; one set per engine.
#include "globals_fixture.hpp"
#include "qm/ui/bridge_start.hpp"

#include <QColor>
#include <QImage>
#include <QMetaProperty>
#include <QVariantMap>
#include <cmath>

namespace {

// One line of a property table. The word in type picks a branch in expect_property, and that
// branch decides how the text in initial is read, so the two have to fit each other.
struct Row {
    const char* name;
    // Must be one of the words expect_property handles; a different word ends in its FAIL branch.
    // "length" is treated exactly like "float".
    const char* type;
    // Empty text stands for zero in the number branches. The image, row and model branches do not
    // compare it; they demand a null image, an empty map or a model without rows. The word "bound"
    // in a float row leaves the value unchecked.
    const char* initial;
};

// The bridge's property table as the design states it.
const Row bridge_rows[] = {
    {"about_open", "bool", "false"},
    {"app_version", "string", "0.1.1"},
    {"backdrop_image", "image", ""},
    {"can_undo", "bool", "false"},
    {"cursor_visible", "bool", "true"},
    {"dialog_kind", "string", ""},
    {"cube_snapshot", "image", ""},
    {"cube_snapshot_taken", "bool", "false"},
    {"slide_page_count_fallback", "int", "0"},
    {"page_rows_a", "swappable model", ""},
    {"custom_resolution_open", "bool", "false"},
    {"stroke_preview", "row", ""},
    {"drawing_active", "bool", "false"},
    {"file_menu_open", "bool", "false"},
    {"file_status", "string", "no file"},
    {"slide_change_time", "int", "-10000"},
    {"fps_text", "string", ""},
    {"zoom_percent", "int", "100"},
    {"help_menu_open", "bool", "false"},
    {"hex_color_text", "string", ""},
    {"hover_page_label", "string", ""},
    {"hover_page", "int", "-1"},
    {"hover_page_title", "string", ""},
    {"ken_burns_pan", "float", "0"},
    {"ken_burns_zoom", "float", "1"},
    {"ken_burns", "bool", "false"},
    {"menu_focus_target", "int", "0"},
    {"focus_request", "bool", "false"},
    {"ui_language", "int", "1"},
    {"pointer_x_percent", "float", "50"},
    {"pointer_y_percent", "float", "50"},
    {"live_page_id", "int", "-1"},
    {"live_page_row", "row", ""},
    {"arrow_heads", "int", "1"},
    {"bold_text", "bool", "true"},
    {"stroke_color", "color", "#e5484d"},
    {"dash_style", "int", "0"},
    {"fill_enabled", "bool", "false"},
    {"fill_color", "color", "#ffb224"},
    {"font_size", "float", "18"},
    {"mark_rows_a", "swappable model", ""},
    {"stroke_opacity", "float", "1"},
    {"cloud_radius", "float", "0.12"},
    {"stroke_width", "float", "3"},
    {"mark_dragging", "bool", "false"},
    {"mark_drag_x", "float", "0"},
    {"mark_drag_y", "float", "0"},
    {"hover_mark", "int", "-1"},
    {"selected_mark", "int", "-1"},
    {"selected_mark_kind", "string", ""},
    {"page_aspects", "model", ""},
    {"page_count", "int", "0"},
    {"page_use_counts", "model", ""},
    {"source_rows", "model", ""},
    {"presenting", "bool", "false"},
    {"page_rows_b", "swappable model", ""},
    {"mark_rows_b", "swappable model", ""},
    {"keep_animating", "bool", "true"},
    {"frame_tick", "float", "bound"},
    {"style_panel_open", "bool", "false"},
    {"edit_text", "string", ""},
    {"tooltip_text", "string", ""},
    {"tooltip_x", "length", "-1"},
    {"tooltip_y", "length", "0"},
    {"source_list_open", "bool", "false"},
    {"repaint_pulse", "bool", "false"},
    {"output_height", "int", "1080"},
    {"output_width", "int", "1920"},
    {"selected_page", "int", "-1"},
    {"page_edit_mode", "string", "scale"},
    {"open_settings_popup", "int", "0"},
    {"page_size_label", "string", ""},
    {"shift_held", "bool", "false"},
    {"performance_mode", "bool", "false"},
    {"slide_count", "int", "1"},
    {"status_text", "string", ""},
    {"status_age_ticks", "int", "0"},
    {"export_running", "bool", "false"},
    {"export_stopping", "bool", "false"},
    {"export_stop_offered", "bool", "false"},
    {"slide_page_counts", "model", ""},
    {"slide_mark_counts", "model", ""},
    {"slide_drag_index", "int", "-1"},
    {"slide_drop_slot", "int", "-1"},
    {"current_slide_pages", "model", ""},
    {"slide_menu_index", "int", "-1"},
    {"slide_menu_x", "length", "24"},
    {"slide_menu_row", "int", "-1"},
    {"slide_strip_focused", "bool", "false"},
    {"pdf_page_rows", "model", ""},
    {"slide_anim_clock", "int", "0"},
    {"tool", "string", "select"},
    {"transition", "string", "slide"},
    {"theme_picker_open", "bool", "false"},
    {"preview_view_height", "length", "0"},
    {"preview_view_width", "length", "0"},
    {"page_aspect", "float", "1.414"},
    {"preview_page_width", "length", "0"},
    {"preview_image", "image", ""},
    {"page_preview_open", "bool", "false"},
    {"preview_page", "int", "0"},
    {"preview_pan_x", "length", "0"},
    {"preview_pan_y", "length", "0"},
    {"preview_region_image", "image", ""},
    {"preview_region_h", "float", "1"},
    {"preview_region_w", "float", "1"},
    {"preview_region_x", "float", "0"},
    {"preview_region_y", "float", "0"},
    {"preview_title", "string", ""},
    {"preview_zoom", "float", "1"},
    {"next_slide_page_rows", "swappable model", ""},
};

// Rows are picked from this table by index in the SlideNav test, where front_layer at index 3 is
// left out of the order check. Moving a row here means changing those indices too.
const Row slide_nav_rows[] = {
    {"current_slide", "int", "0"},
    {"slide_direction", "int", "1"},
    {"slide_change_count", "int", "0"},
    {"front_layer", "int", "0"},
    {"previous_slide", "int", "0"},
};

// Read left to right and then down, this is the declared order that expect_order compares, so new
// properties belong at their declared place and not simply at the end.
const Row page_drag_rows[] = {
    {"dragging", "bool", "false"},   {"drop_height", "length", "0"}, {"drop_width", "length", "0"},
    {"drop_x", "length", "0"},       {"drop_y", "length", "0"},      {"image", "image", ""},
    {"page", "int", "-1"},           {"start_x", "length", "0"},     {"start_y", "length", "0"},
    {"x", "length", "0"},            {"y", "length", "0"},
};

// The order matters here as well. The three rows with -1 are int properties, while every float and
// length in this table starts at zero.
const Row frame_drag_rows[] = {
    {"page_start_aspect", "float", "0"}, {"frame_height", "length", "0"}, {"frame_width", "length", "0"},
    {"frame_x", "length", "0"},          {"frame_y", "length", "0"},      {"is_cropped", "bool", "false"},
    {"gesture", "int", "-1"},            {"gesture_page", "int", "-1"},   {"press_x", "length", "0"},
    {"press_y", "length", "0"},          {"frame_row_page", "int", "-1"}, {"page_start_width", "float", "0"},
    {"page_start_x", "float", "0"},      {"page_start_y", "float", "0"},
};

// Checks one property for presence, type and initial value. An ASSERT that fails returns from this
// helper alone, so expect_table still goes on to the rows that follow.
void expect_property(const QObject& object, const Row& row)
{
    // Adds the property's name to each failure below; without it a failed row could not be told
    // from the others, since they share the same lines.
    SCOPED_TRACE(row.name);
    const QMetaObject* meta = object.metaObject();
    const int index = meta->indexOfProperty(row.name);
    // indexOfProperty gives -1 for an unknown name, and nothing below would mean anything for such
    // an index, so the check stops here.
    ASSERT_GE(index, 0) << "missing property";
    const QMetaProperty prop = meta->property(index);
    // A markup binding can only follow a property that announces its changes; one without a notify
    // signal has to be constant.
    EXPECT_TRUE(prop.hasNotifySignal() || prop.isConstant());
    const QVariant value = object.property(row.name);
    const std::string type = row.type;
    const QString initial = QString::fromLatin1(row.initial);
    if (type == "bool") {
        // The stored type is checked apart from the value because QVariant converts freely: a
        // string "false" would also give false from toBool(). The other branches do the same for
        // their types.
        EXPECT_EQ(prop.metaType().id(), QMetaType::Bool);
        EXPECT_EQ(value.toBool(), initial == QLatin1String("true"));
    } else if (type == "int") {
        EXPECT_EQ(prop.metaType().id(), QMetaType::Int);
        // For example "-10000" is parsed to the number -10000, while empty text is taken as 0
        // without parsing.
        EXPECT_EQ(value.toInt(), initial.isEmpty() ? 0 : initial.toInt());
    } else if (type == "float" || type == "length") {
        EXPECT_EQ(prop.metaType().id(), QMetaType::Double);
        // A "bound" row, such as frame_tick, has no fixed start value to compare, so only its type
        // is tested.
        if (initial != QLatin1String("bound")) {
            // The comparison allows for the last bits of rounding, so decimal texts such as "0.12"
            // and "1.414" can be compared with doubles.
            EXPECT_DOUBLE_EQ(value.toDouble(), initial.isEmpty() ? 0.0 : initial.toDouble());
        }
    } else if (type == "string") {
        EXPECT_EQ(prop.metaType().id(), QMetaType::QString);
        EXPECT_EQ(value.toString(), initial);
    } else if (type == "color") {
        EXPECT_EQ(prop.metaType().id(), QMetaType::QColor);
        EXPECT_EQ(value.value<QColor>(), QColor(initial));
        // A six-digit colour text gives alpha 255, so this spells out that the initial colours are
        // fully opaque.
        EXPECT_EQ(value.value<QColor>().alpha(), 255);
    } else if (type == "image") {
        EXPECT_EQ(prop.metaType().id(), QMetaType::QImage);
        EXPECT_TRUE(value.value<QImage>().isNull());
    } else if (type == "row") {
        EXPECT_EQ(prop.metaType().id(), QMetaType::QVariantMap);
        EXPECT_TRUE(value.toMap().isEmpty());
    } else if (type == "model") {
        // The cast gives null when the property holds something other than a RowModel, so the
        // pointer is asserted before it is used.
        auto* model = value.value<qm::ui::RowModel*>();
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->count(), 0);
        // A plain model stays the same object for good. Only its rows change, and the model's own
        // signals report that.
        EXPECT_TRUE(prop.isConstant());
    } else if (type == "swappable model") {
        auto* model = value.value<qm::ui::RowModel*>();
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->count(), 0);
        // A swappable model can be replaced by another object, so the property has to accept a
        // write and tell its bindings about it.
        EXPECT_TRUE(prop.isWritable());
        EXPECT_TRUE(prop.hasNotifySignal());
    } else {
        FAIL() << "unknown type " << type;
    }
}

// Taking the array by reference lets the compiler deduce N, so a table passes with its length and
// cannot decay to a bare pointer.
template <std::size_t N>
void expect_table(const QObject& object, const Row (&rows)[N])
{
    for (const Row& row : rows)
        expect_property(object, row);
}

// Declared order: the object's own properties, in order, are exactly the table.
template <std::size_t N>
void expect_order(const QObject& object, const Row (&rows)[N], std::initializer_list<const char*> extra = {})
{
    const QMetaObject* meta = object.metaObject();
    std::vector<std::string> names;
    // Starting at propertyOffset() skips what the class inherits, such as QObject's objectName,
    // which has no row in the tables.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i)
        names.emplace_back(meta->property(i).name());
    std::vector<std::string> expected;
    for (const Row& row : rows)
        expected.emplace_back(row.name);
    // Names given as extra are taken out before the comparison, so neither their place nor their
    // type is tested here.
    for (const char* e : extra)
        std::erase(names, std::string(e));
    // Comparing whole vectors catches a missing, a surplus and a misplaced property alike, and the
    // failure message prints both lists.
    EXPECT_EQ(names, expected);
}

using Globals = qm::ui::test::GlobalsFixture;

TEST_F(Globals, BridgePropertiesHaveTheirTypesAndInitialValues)
{
    // If a property and its row were removed together, the two checks below would still agree with
    // each other. This fixed count is what notices, so it has to be changed along with the table.
    EXPECT_EQ(std::size(bridge_rows), 111u);
    expect_table(*bridge_from_markup(), bridge_rows);
    // These four are declared on the bridge itself but have no row in the table, so the order
    // check has to be told to pass over them.
    expect_order(*bridge_from_markup(), bridge_rows,
                 {"layer_a_page_rows", "layer_b_page_rows", "layer_a_mark_rows", "layer_b_mark_rows"});
}

TEST_F(Globals, SlideNavPropertiesHaveTheirTypesAndInitialValues)
{
    // All five rows are checked for type and value, front_layer included; only the order check
    // below treats it apart.
    expect_table(*from_markup("SlideNav"), slide_nav_rows);
    // Indices 0, 1, 2 and 4 are current_slide, slide_direction, slide_change_count and
    // previous_slide. Index 3 is front_layer, which is passed as an extra instead.
    const Row declared[] = {slide_nav_rows[0], slide_nav_rows[1], slide_nav_rows[2], slide_nav_rows[4]};
    expect_order(*from_markup("SlideNav"), declared, {"front_layer"});
}

TEST_F(Globals, PageDragStatePropertiesHaveTheirTypesAndInitialValues)
{
    // from_markup is asked for the singleton by its markup name, so this also shows that markup
    // can reach it under that name.
    expect_table(*from_markup("PageDragState"), page_drag_rows);
    expect_order(*from_markup("PageDragState"), page_drag_rows);
}

TEST_F(Globals, FrameDragStatePropertiesHaveTheirTypesAndInitialValues)
{
    expect_table(*from_markup("FrameDragState"), frame_drag_rows);
    expect_order(*from_markup("FrameDragState"), frame_drag_rows);
}

// Repeats the start values by hand rather than from the tables, so editing a table row together
// with the code does not silently change what the program starts with.
TEST_F(Globals, StartUpStateReadsAsDesigned)
{
    QObject* bridge = bridge_from_markup();
    EXPECT_EQ(bridge->property("slide_count").toInt(), 1);
    EXPECT_EQ(from_markup("SlideNav")->property("current_slide").toInt(), 0);
    EXPECT_EQ(bridge->property("selected_page").toInt(), -1);
    EXPECT_EQ(bridge->property("selected_mark").toInt(), -1);
    EXPECT_EQ(bridge->property("tool").toString(), "select");
    EXPECT_EQ(bridge->property("transition").toString(), "slide");
    EXPECT_EQ(bridge->property("page_edit_mode").toString(), "scale");
    EXPECT_EQ(bridge->property("output_width").toInt(), 1920);
    EXPECT_EQ(bridge->property("output_height").toInt(), 1080);
    EXPECT_EQ(bridge->property("file_status").toString(), "no file");
    EXPECT_EQ(bridge->property("zoom_percent").toInt(), 100);
    EXPECT_EQ(bridge->property("ui_language").toInt(), 1);
    EXPECT_TRUE(bridge->property("cursor_visible").toBool());
    EXPECT_TRUE(bridge->property("keep_animating").toBool());
}

// The program's start values are the bridge's before the markup reads it,
// in the next window tree only.
TEST_F(Globals, StartValuesReachTheNextTreesBridgeAloneBeforeItsMarkup)
{
    // Counts the runs of the callback. The lambda holds a reference to this local, so it must not
    // run after the test has returned; the last check shows the second tree did not run it.
    int filled = 0;
    // Has to come before this test first asks for the bridge. By the time bridge_from_markup()
    // returns, the callback has run once and its values are in place.
    qm::ui::set_bridge_start([&filled](qm::ui::AppBridge& bridge) {
        ++filled;
        bridge.set_file_status(QStringLiteral("loading…"));
        bridge.set_ui_language(0);
    });
    QObject* bridge = bridge_from_markup();
    EXPECT_EQ(filled, 1);
    EXPECT_EQ(bridge->property("file_status").toString(), QStringLiteral("loading…"));
    EXPECT_EQ(bridge->property("ui_language").toInt(), 0);
    // The fixture's name is visible without its namespace because the test class derives from it.
    // The test framework calls SetUp only for the test's own object, so a second one is set up by
    // hand.
    GlobalsFixture other;
    other.SetUp();
    // The start values were used up by the first tree. This bridge reads the table's defaults
    // again, "no file" and language 1, and filled stays at 1.
    EXPECT_EQ(other.bridge_from_markup()->property("file_status").toString(), "no file");
    EXPECT_EQ(other.globals().bridge().ui_language(), 1);
    EXPECT_EQ(filled, 1);
}

TEST_F(Globals, MarkupAndProgramShareOneSetPerEngine)
{
    // Addresses are compared, not values: markup and program must hold the very same object, or a
    // change made on one side would not show on the other.
    EXPECT_EQ(bridge_from_markup(), &globals().bridge());
    EXPECT_EQ(from_markup("SlideNav"), &globals().nav());
    EXPECT_EQ(from_markup("Theme"), &globals().theme());
    EXPECT_EQ(from_markup("PageDragState"), &globals().page_drag());
    EXPECT_EQ(from_markup("FrameDragState"), &globals().frame_drag());

    // A second window tree has its own set: writing one leaves the other alone.
    GlobalsFixture other;
    other.SetUp();
    // If both trees shared one bridge the checks below would say nothing, so the test ends here in
    // that case.
    ASSERT_NE(other.bridge_from_markup(), bridge_from_markup());
    // Both writes move away from the initial values, false and "select", so finding those values
    // still in the other tree proves that nothing leaked across.
    globals().bridge().set_presenting(true);
    globals().bridge().set_tool(QStringLiteral("pen"));
    EXPECT_FALSE(other.globals().bridge().presenting());
    EXPECT_EQ(other.globals().bridge().tool(), "select");
}

TEST_F(Globals, BackReferenceIsLinkedOnceAndKept)
{
    qm::ui::AppBridge& bridge = globals().bridge();
    EXPECT_EQ(bridge.globals(), &globals());
    GlobalsFixture other;
    other.SetUp();
    // The bridge is already linked to its own set, so this second link must have no effect. A
    // bridge that accepted it would point into another window's objects.
    bridge.link_globals(&other.globals());
    EXPECT_EQ(bridge.globals(), &globals());
}

} // namespace
