/*
 * Gives the markup access to the page tool rules by converting between Qt values and the plain
 * types of the rules. Geometry queries turn a scene map into a Scene, call the namespace function
 * of the same purpose and return numbers or maps. Actions and pop-up choices instead go through
 * the engine to the shared AppBridge, where they set properties or emit signals, and they do
 * nothing without an engine. The only state that changes here is the cached toolbar width for each
 * language.
 */
#include "page_tools_singleton.hpp"

#include "qm/i18n/tr.hpp"
#include "qm/ui/app_bridge.hpp"
#include "qm/ui/frame_drag_state.hpp"
#include "qm/ui/row_model.hpp"
#include "qm/ui/ui_globals.hpp"

#include <QFont>
#include <QFontMetricsF>
#include <QQmlEngine>

#include <array>
#include <cmath>

namespace qm::pagetools {

namespace {

// A missing key or a value that is not a number reads as 0, since an invalid QVariant converts to
// 0.
double number(const QVariantMap& m, const char* key) { return m.value(QLatin1String(key)).toDouble(); }

QVariantMap box_map(const Box& b)
{
    return {{QStringLiteral("x"), b.x},
            {QStringLiteral("y"), b.y},
            {QStringLiteral("width"), b.width},
            {QStringLiteral("height"), b.height}};
}

// Null for an unknown key, so callers test it before use. Otherwise it points into the table that
// actions() returns by reference, and callers do not own it.
const ActionInfo* info_of(const QString& key)
{
    const int i = action_index(key.toStdString());
    return i < 0 ? nullptr : &actions()[static_cast<std::size_t>(i)];
}

// The size is passed along because a string_view need not end in a null character.
QString text_of(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

} // namespace

PageToolsSingleton::PageToolsSingleton(QQmlEngine* engine) : m_engine(engine) {}

// Called by the QML engine to make its singleton; the engine passed in is kept for reaching the
// bridge later.
PageToolsSingleton* PageToolsSingleton::create(QQmlEngine* qml, QJSEngine*) { return new PageToolsSingleton(qml); }

Scene PageToolsSingleton::scene_of(const QVariantMap& m)
{
    Scene s;
    s.window_width = number(m, "window_width");
    s.window_height = number(m, "window_height");
    s.canvas = {number(m, "canvas_left"), number(m, "canvas_top"), number(m, "canvas_width"),
                number(m, "canvas_height")};
    s.frame = {number(m, "frame_x"), number(m, "frame_y"), number(m, "frame_width"), number(m, "frame_height")};
    s.presenting = m.value(QStringLiteral("presenting")).toBool();
    s.is_cropped = m.value(QStringLiteral("is_cropped")).toBool();
    s.page_rows = m.value(QStringLiteral("page_rows")).toInt();
    // Assigned only when present: number() would turn a missing key into 0 and overwrite the
    // default of 124.
    if (m.contains(QStringLiteral("toolbar_width")))
        s.toolbar_width = number(m, "toolbar_width");
    return s;
}

QVariantMap PageToolsSingleton::layout(const QVariantMap& scene, bool wanted) const
{
    Scene s = scene_of(scene);
    // The toolbar's width takes text measuring in fonts the window may not
    // otherwise use: measured only once a panel is wanted.
    if (wanted && !scene.contains(QStringLiteral("toolbar_width")))
        s.toolbar_width = toolbar_width(scene.value(QStringLiteral("ui_language")).toInt());
    // The toolbar width has to be settled by now, as the fit tests and the panel choice below take
    // the whole scene.
    const Room r = room(s);
    // One count feeds both the row number and the height. A cropped page among two or more has 5
    // rows, which makes 38 * 5 + 166 = 356.
    const int rows = inspector_rows(s.is_cropped, s.page_rows);
    return {{QStringLiteral("above"), r.above},
            {QStringLiteral("below"), r.below},
            {QStringLiteral("right_of_frame"), r.right_of_frame},
            {QStringLiteral("right_of_canvas"), r.right_of_canvas},
            {QStringLiteral("left_of_frame"), r.left_of_frame},
            {QStringLiteral("available_height"), available_height(s)},
            {QStringLiteral("inspector_rows"), rows},
            {QStringLiteral("inspector_height"), pagetools::inspector_height(rows)},
            {QStringLiteral("inspector_fits"), inspector_fits(s)},
            {QStringLiteral("toolbar_fits"), toolbar_fits(s)},
            {QStringLiteral("toolbar_width"), s.toolbar_width},
            {QStringLiteral("panel"), static_cast<int>(panel_choice(wanted, s))}};
}

bool PageToolsSingleton::wanted(int selected_page, bool presenting, const QString& tool, bool popup_layer_open,
                                int open_settings_popup, int live_page_id) const
{
    // Wants keeps the tool as a string_view, so this string must outlive the call. The values
    // below follow the field order of Wants; swapping the two page ids would still compile.
    const std::string t = tool.toStdString();
    return panel_wanted({selected_page, presenting, t, popup_layer_open, open_settings_popup, live_page_id});
}

QStringList PageToolsSingleton::action_keys() const
{
    QStringList keys;
    for (const ActionInfo& a : actions())
        keys.append(text_of(a.key));
    return keys;
}

QString PageToolsSingleton::label(const QString& key) const
{
    const ActionInfo* a = info_of(key);
    return a ? text_of(a->label) : QString();
}

QString PageToolsSingleton::icon(const QString& key) const
{
    const ActionInfo* a = info_of(key);
    return a ? text_of(a->icon) : QString();
}

// An unknown key never applies. The namespace has to be spelled out in the call, because this
// member hides the free function of the same name.
bool PageToolsSingleton::applies(const QString& key, bool is_cropped, int page_rows) const
{
    const ActionInfo* a = info_of(key);
    return a && pagetools::applies(a->action, is_cropped, page_rows);
}

QString PageToolsSingleton::run(const QString& key)
{
    const ActionInfo* a = info_of(key);
    if (!a || !m_engine)
        return {};
    ui::UiGlobals& globals = ui::UiGlobals::of(*m_engine);
    ui::AppBridge& bridge = globals.bridge();
    // The model may be null, which counts as no placed pages.
    const ui::RowModel* rows = bridge.page_rows_a();
    // Crop state and page count are read from the live globals rather than from a scene map, so a
    // stale binding cannot decide what the action does.
    const Effect e = pagetools::run(a->action, globals.frame_drag().is_cropped(), rows ? rows->count() : 0);
    // A mode switch only writes the edit mode and returns before any signal is considered.
    if (!e.mode.empty()) {
        bridge.set_page_edit_mode(text_of(e.mode));
        return QStringLiteral("mode");
    }
    // Neither a mode nor a callback means that the action does not apply to the current selection.
    if (e.callback.empty())
        return {};
    const int id = bridge.selected_page();
    // The effect only says that a callback is due; the signal is picked by the action. A new
    // callback action needs its own case here, or it falls to the default and reports that nothing
    // happened.
    switch (a->action) {
    case Action::reset_crop: emit bridge.reset_page_crop(id); break;
    case Action::duplicate: emit bridge.duplicate_placed_page(id); break;
    case Action::bring_forward: emit bridge.bring_page_to_front(id); break;
    case Action::send_backward: emit bridge.send_page_to_back(id); break;
    case Action::remove: emit bridge.remove_placed_page(id); break;
    default: return {};
    }
    return QStringLiteral("callback");
}

double PageToolsSingleton::bar_width(const QVariantList& label_widths) const
{
    std::vector<double> w;
    // An entry that is not a number counts as width 0 but keeps its place in the list.
    for (const QVariant& v : label_widths)
        w.push_back(v.toDouble());
    return pagetools::bar_width(w);
}

double PageToolsSingleton::bar_x(const QVariantMap& scene, double width) const
{
    return pagetools::bar_x(scene_of(scene), width);
}

double PageToolsSingleton::bar_y(const QVariantMap& scene) const { return pagetools::bar_y(scene_of(scene)); }

double PageToolsSingleton::toolbar_width(int ui_language) const
{
    const bool english = ui_language == 1;
    // A reference into the mutable cache, so the assignment at the end stores the result even
    // though the method is const. Slot 1 is English; any other language shares slot 0.
    double& known = m_toolbar_widths[english ? 1 : 0];
    // Zero marks a language not measured yet.
    if (known > 0)
        return known;
    std::array<double, action_count> widths{};
    for (std::size_t i = 0; i < actions().size(); ++i) {
        const ActionInfo& a = actions()[i];
        QFont font(QStringLiteral("Be Vietnam Pro"));
        // Set in pixels, not points, to match a layout reckoned in logical pixels.
        font.setPixelSize(13);
        // The mode rows turn bold while active: measure them bold.
        font.setWeight(a.mode.empty() ? QFont::Medium : QFont::DemiBold);
        const QString text = QString::fromStdString(i18n::translation_lookup(english, a.label));
        // Rounded up so that a fractional advance still fits its label: 57.2 becomes 58.
        widths[i] = std::ceil(QFontMetricsF(font).horizontalAdvance(text));
    }
    known = pagetools::toolbar_width(widths);
    return known;
}

double PageToolsSingleton::toolbar_row_width(double label_width) const
{
    return pagetools::toolbar_row_width(label_width);
}

double PageToolsSingleton::toolbar_x(const QVariantMap& scene, bool shown) const
{
    return pagetools::toolbar_x(scene_of(scene), shown);
}

double PageToolsSingleton::toolbar_y(const QVariantMap& scene) const
{
    return pagetools::toolbar_y(scene_of(scene));
}

double PageToolsSingleton::inspector_x(const QVariantMap& scene, bool shown) const
{
    return pagetools::inspector_x(scene_of(scene), shown);
}

double PageToolsSingleton::inspector_y(const QVariantMap& scene) const
{
    return pagetools::inspector_y(scene_of(scene));
}

double PageToolsSingleton::inspector_row_width(double content_width) const
{
    return pagetools::inspector_row_width(content_width);
}

double PageToolsSingleton::inspector_height(bool is_cropped, int page_rows) const
{
    // The crop state and page count matter only through the number of rows: an uncropped page
    // alone has 2, giving 38 * 2 + 166 = 242.
    return pagetools::inspector_height(inspector_rows(is_cropped, page_rows));
}

QVariantList PageToolsSingleton::mode_segment_widths(double scale_content, double crop_content) const
{
    const auto w = pagetools::mode_segment_widths(scale_content, crop_content);
    // Scale comes first, then crop, as in the parameters.
    return {w[0], w[1]};
}

QString PageToolsSingleton::page_number_text(int page_index, int ui_language) const
{
    if (page_index < 0)
        return {};
    // The Vietnamese text is the lookup key, so it has to match the catalogue exactly, placeholder
    // included.
    const std::string text = i18n::fill_placeholders(i18n::translation_lookup(ui_language == 1, "TRANG PDF {}"),
                                                     {page_number(page_index)});
    return QString::fromStdString(text);
}

QString PageToolsSingleton::page_label(int page_index, QObject* rows, int count) const
{
    // The cast gives null for a null object or one of another type, and the model then counts as
    // having no rows.
    const auto* model = qobject_cast<const ui::RowModel*>(rows);
    // The smaller count wins when the binding's value and the model disagree: a count of 5 over 3
    // rows gives 3, so index 4 is never looked up.
    const int n = model ? std::min(count, model->count()) : 0;
    std::string label;
    if (model && page_index >= 0 && page_index < n)
        label = model->value(page_index, QStringLiteral("label")).toString().toStdString();
    return QString::fromStdString(pagetools::page_label(page_index, n, label));
}

QVariantMap PageToolsSingleton::slide_menu_card(double anchor_x, double window_width, double window_height) const
{
    return box_map(pagetools::slide_menu_card(anchor_x, window_width, window_height));
}

QString PageToolsSingleton::slide_menu_kind(int entry) const { return text_of(pagetools::slide_menu_kind(entry)); }

QVariantMap PageToolsSingleton::source_list_card(double window_width, double window_height, int rows) const
{
    QVariantMap m = box_map(pagetools::source_list_card(window_width, window_height, rows));
    // Takes the same arguments as the card, so the scrolling area always belongs to the box it is
    // returned with.
    m.insert(QStringLiteral("viewport"), pagetools::source_rows_viewport(window_width, window_height, rows));
    return m;
}

void PageToolsSingleton::choose_slide_menu_entry(int entry)
{
    if (!m_engine)
        return;
    ui::AppBridge& bridge = ui::UiGlobals::of(*m_engine).bridge();
    // Saved before the menu closes, because closing overwrites the index with -1 and the signal
    // would then carry no slide.
    const int slide = bridge.slide_menu_index();
    bridge.set_slide_menu_index(-1);
    emit bridge.slide_action(text_of(pagetools::slide_menu_kind(entry)), slide);
}

// Dismisses the menu without a choice: -1 means closed, and no slide action is emitted.
void PageToolsSingleton::close_slide_menu()
{
    if (m_engine)
        ui::UiGlobals::of(*m_engine).bridge().set_slide_menu_index(-1);
}

void PageToolsSingleton::choose_source(int index)
{
    if (!m_engine)
        return;
    ui::AppBridge& bridge = ui::UiGlobals::of(*m_engine).bridge();
    // Nothing needs saving before the list closes, since the index arrives as an argument.
    bridge.set_source_list_open(false);
    emit bridge.remove_pdf_source(QStringLiteral("remove"), index);
}

// Closes the list without asking for a source to be removed.
void PageToolsSingleton::close_source_list()
{
    if (m_engine)
        ui::UiGlobals::of(*m_engine).bridge().set_source_list_open(false);
}

} // namespace qm::pagetools
