/*
 * Gives the slide strip's markup its layout rules and its actions. The const methods mostly
 * convert between Qt types and the plain functions in the slidestrip namespace and leave the
 * application's state alone. The actions find the AppBridge or the SlideNav through the engine,
 * then set properties, emit signals or navigate; without an engine they do nothing. Popup, drag,
 * menu and tooltip state lives in the bridge, not here, so calls such as drag_to, drop and
 * cancel_drag work together through it.
 */
#include "slide_strip_rules_singleton.hpp"

#include "qm/slidestrip/rules.hpp"
#include "qm/controls/rules.hpp"
#include "qm/ui/app_bridge.hpp"
#include "qm/ui/row_model.hpp"
#include "qm/ui/slide_nav.hpp"
#include "qm/ui/ui_globals.hpp"

#include <QFont>
#include <QFontMetricsF>
#include <QQmlEngine>

#include <cmath>
#include <vector>

namespace qm::slidestrip {

namespace {

// The keys are the names the markup reads, so renaming one breaks it without a compile error.
QVariantMap rect_map(const Rect& r)
{
    return {{QStringLiteral("x"), r.x},
            {QStringLiteral("y"), r.y},
            {QStringLiteral("width"), r.width},
            {QStringLiteral("height"), r.height}};
}

// The length is passed along because a string_view need not end in a zero byte.
QString text_of(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// A missing model counts as one without rows, which spares the callers their own null check.
int rows_of(const QAbstractItemModel* model) { return model ? model->rowCount() : 0; }

} // namespace

SlideStripRulesSingleton::SlideStripRulesSingleton(QQmlEngine* engine) : m_engine(engine) {}

// The QML engine passes itself in, and the object keeps that pointer for its actions to reach the
// bridge.
SlideStripRulesSingleton* SlideStripRulesSingleton::create(QQmlEngine* qml, QJSEngine*)
{
    return new SlideStripRulesSingleton(qml);
}

// The `slidestrip::` is needed here and in the methods like it: inside the class the bare name
// finds the member, which would call itself.
int SlideStripRulesSingleton::strip_mode(double strip_width, int slides) const
{
    return slidestrip::strip_mode(strip_width, slides);
}
double SlideStripRulesSingleton::card_width(int mode) const { return slidestrip::card_width(mode); }
double SlideStripRulesSingleton::pitch(int mode) const { return slidestrip::pitch(mode); }
double SlideStripRulesSingleton::row_width(int slides, int mode) const { return slidestrip::row_width(slides, mode); }
double SlideStripRulesSingleton::viewport_width(double strip_width, int slides, int mode) const
{
    return slidestrip::viewport_width(strip_width, slides, mode);
}
double SlideStripRulesSingleton::strip_width_estimate(double window_width, double heading_width,
                                                      double settings_width) const
{
    return slidestrip::strip_width_estimate(window_width, heading_width, settings_width);
}

// Each axis may arrive as a pixel or an angle delta; wheel_pixels makes one pixel distance of the
// two before the rule sees it. The map carries both results, so the markup gets them from a single
// call.
QVariantMap SlideStripRulesSingleton::wheel(double vx, double pixel_dx, double pixel_dy, double angle_dx,
                                            double angle_dy, double strip_width, double content_width) const
{
    const Wheel w = slidestrip::wheel(vx, wheel_pixels(pixel_dx, angle_dx), wheel_pixels(pixel_dy, angle_dy),
                                      strip_width, content_width);
    return {{QStringLiteral("accepted"), w.accepted}, {QStringLiteral("vx"), w.vx}};
}

double SlideStripRulesSingleton::reveal(double vx, double strip_width, double content_width, int current,
                                        int mode) const
{
    return slidestrip::reveal(vx, strip_width, content_width, current, mode);
}
bool SlideStripRulesSingleton::start_fade(double vx) const { return slidestrip::start_fade(vx); }
bool SlideStripRulesSingleton::end_fade(double vx, double strip_width, double content_width) const
{
    return slidestrip::end_fade(vx, strip_width, content_width);
}
double SlideStripRulesSingleton::marker_x(int slot, int mode) const { return slidestrip::marker_x(slot, mode); }

bool SlideStripRulesSingleton::drag_started(double press_x, double x) const
{
    return slidestrip::drag_started(press_x, x);
}

// Reads one number from a single-column model; a missing model or a row outside it gives 0. The
// role is looked up by its name "value", and Qt::UserRole + 1 is used when no role has that name.
int SlideStripRulesSingleton::value_at(QAbstractItemModel* model, int row) const
{
    if (!model || row < 0 || row >= model->rowCount())
        return 0;
    // A plain-value model has one role, its "value".
    const int role = model->roleNames().key(QByteArrayLiteral("value"), Qt::UserRole + 1);
    return model->data(model->index(row, 0), role).toInt();
}

QString SlideStripRulesSingleton::caption(const QString& slide_template, int index, int mode) const
{
    return QString::fromStdString(slidestrip::caption(slide_template.toStdString(), index, mode));
}

// summary_kind decides what the card reports, and the matching count goes into its template: with
// 3 placed pages, "{} pages" becomes "3 pages". The empty text is returned as it stands.
QString SlideStripRulesSingleton::summary(int placed_pages, int marks, const QString& pages_template,
                                          const QString& marks_template, const QString& empty_text) const
{
    switch (summary_kind(placed_pages, marks)) {
    case Summary::pages: return fill(pages_template, QString::number(placed_pages));
    case Summary::marks: return fill(marks_template, QString::number(marks));
    case Summary::empty: break;
    }
    return empty_text;
}

// This and the next three methods each return one field of the same card_row result. A card must
// pass the same five arguments to all four, or its caption and summary will not fit together.
double SlideStripRulesSingleton::card_row_x(int mode, double caption_width, double separator_width,
                                            double summary_width, double ellipsis_width) const
{
    return slidestrip::card_row(mode, caption_width, separator_width, summary_width, ellipsis_width).x;
}

double SlideStripRulesSingleton::card_caption_width(int mode, double caption_width, double separator_width,
                                                    double summary_width, double ellipsis_width) const
{
    return slidestrip::card_row(mode, caption_width, separator_width, summary_width, ellipsis_width).caption_width;
}

bool SlideStripRulesSingleton::card_summary_shown(int mode, double caption_width, double separator_width,
                                                  double summary_width, double ellipsis_width) const
{
    return slidestrip::card_row(mode, caption_width, separator_width, summary_width, ellipsis_width).summary_shown;
}

double SlideStripRulesSingleton::card_summary_width(int mode, double caption_width, double separator_width,
                                                    double summary_width, double ellipsis_width) const
{
    return slidestrip::card_row(mode, caption_width, separator_width, summary_width, ellipsis_width).summary_width;
}

// Measures the advance width of the text in a font built on the spot. A size or weight of 0 or
// less is left at the default font's, since Qt does not accept a pixel size of 0 or below.
double SlideStripRulesSingleton::text_width(const QString& family, int pixel_size, int weight,
                                            const QString& text) const
{
    // Built as the markup's font group builds it: the default font, then family, size, weight.
    QFont font;
    font.setFamily(family);
    if (pixel_size > 0)
        font.setPixelSize(pixel_size);
    if (weight > 0)
        font.setWeight(static_cast<QFont::Weight>(weight));
    return QFontMetricsF(font).horizontalAdvance(text);
}

// Replaces the first "{}" only: "{} of {}" with "3" gives "3 of {}". Text without the mark comes
// back unchanged, and the inserted text is not searched again.
QString SlideStripRulesSingleton::fill(const QString& text, const QString& a) const
{
    QString out = text;
    const qsizetype at = out.indexOf(QStringLiteral("{}"));
    if (at >= 0)
        out.replace(at, 2, a);
    return out;
}

int SlideStripRulesSingleton::current_slide_page_count(QAbstractItemModel* slide_page_counts, int current,
                                                       int fallback) const
{
    const int n = rows_of(slide_page_counts);
    // With no model or with `current` out of range the rule gets an empty list, so it alone
    // decides what the fallback means.
    if (current < 0 || current >= n)
        return controls::current_slide_page_count({}, current, fallback);
    // The rule reads row `current` alone.
    std::vector<int> values(static_cast<std::size_t>(current) + 1, 0);
    // Only the last element is filled: for current = 2 the list is 0, 0, value. That saves reading
    // the rows before it from the model.
    values.back() = value_at(slide_page_counts, current);
    return controls::current_slide_page_count(values, current, fallback);
}

bool SlideStripRulesSingleton::nothing_to_present(int current_page_count, int slide_rows, int theme_mode) const
{
    return slidestrip::nothing_to_present(current_page_count, slide_rows, theme_mode);
}
bool SlideStripRulesSingleton::wide(double window_width) const { return slidestrip::wide(window_width); }
double SlideStripRulesSingleton::caption_width(double label_width) const
{
    return slidestrip::caption_width(label_width);
}
double SlideStripRulesSingleton::present_width(double text_width) const
{
    return slidestrip::present_width(text_width);
}
double SlideStripRulesSingleton::sheen_width(double present_width) const
{
    return slidestrip::sheen_width(present_width);
}
double SlideStripRulesSingleton::knob_size(bool on, int theme_mode) const { return slidestrip::knob_size(on, theme_mode); }
double SlideStripRulesSingleton::knob_x(bool on, int theme_mode) const { return slidestrip::knob_x(on, theme_mode); }
double SlideStripRulesSingleton::hover_card_width(double title_width, double body_width) const
{
    return slidestrip::hover_card_width(title_width, body_width);
}
double SlideStripRulesSingleton::hover_card_x(double card_width) const { return slidestrip::hover_card_x(card_width); }

// Mode 1 is dark and 2 is high contrast; any other number falls back to light.
QColor SlideStripRulesSingleton::pick(int mode, const QColor& light, const QColor& dark,
                                      const QColor& high_contrast) const
{
    return mode == 1 ? dark : mode == 2 ? high_contrast : light;
}

QVariantMap SlideStripRulesSingleton::list_geometry(double field_width, double value_text_width, int options) const
{
    return rect_map(slidestrip::list_geometry(field_width, value_text_width, options));
}

QVariantMap SlideStripRulesSingleton::catcher_hole(double field_window_x, double field_window_y, double area_x,
                                                   double area_y, double area_width, double area_height) const
{
    // catcher_edges returns its four edges in a Rect, so here `width` holds the right edge and
    // `height` the bottom one. That is why rect_map is not used for this result.
    const Rect e =
        catcher_edges(slidestrip::catcher_hole(field_window_x, field_window_y, {area_x, area_y, area_width, area_height}));
    return {{QStringLiteral("left"), e.x},
            {QStringLiteral("top"), e.y},
            {QStringLiteral("right"), e.width},
            {QStringLiteral("bottom"), e.height}};
}

// The presets come first, in the order of presets(), and the custom entry is last: with N presets
// its row is N. A row chosen in the list comes back to choose_size as an index, so the order
// matters beyond display.
QStringList SlideStripRulesSingleton::size_options(const QString& custom_template, const QString& choose_text,
                                                   int width, int height) const
{
    QStringList out;
    for (const Preset& p : presets())
        out.append(text_of(p.text));
    out.append(QString::fromStdString(
        custom_option(custom_template.toStdString(), choose_text.toStdString(), width, height)));
    return out;
}

int SlideStripRulesSingleton::size_index(double width, double height) const
{
    return slidestrip::size_index(width, height);
}

int SlideStripRulesSingleton::transition_index(const QString& id) const
{
    return slidestrip::transition_index(id.toStdString());
}

// The bridge holds a single number for the open popup, so two can't be open at once. toggled_popup
// works out the new number from the open one and the one clicked.
void SlideStripRulesSingleton::toggle_popup(int popup_id)
{
    if (!m_engine)
        return;
    ui::AppBridge& bridge = ui::UiGlobals::of(*m_engine).bridge();
    bridge.set_open_settings_popup(toggled_popup(bridge.open_settings_popup(), popup_id));
}

// 0 is the number for no open popup.
void SlideStripRulesSingleton::close_popup()
{
    if (m_engine)
        ui::UiGlobals::of(*m_engine).bridge().set_open_settings_popup(0);
}

// A preset index sets the output size and has the marks rescaled at once. Any other index changes
// no size here; at most it opens the custom dialog.
void SlideStripRulesSingleton::choose_size(int index, bool dialog_available)
{
    if (!m_engine)
        return;
    ui::AppBridge& bridge = ui::UiGlobals::of(*m_engine).bridge();
    if (const auto size = preset_size(index)) {
        // Both values are in place before the marks are told; also when unchanged.
        bridge.set_output_width(size->width);
        bridge.set_output_height(size->height);
        Q_EMIT bridge.rescale_marks(size->width, size->height);
        return;
    }
    // Without the size dialog in this build the flag would open an invisible
    // modal that swallows the keys: nothing happens then.
    if (opens_custom_dialog(index, dialog_available))
        bridge.set_custom_resolution_open(true);
}

// The bridge stores the transition as its text id, not as the row number; transition_index is the
// way back from id to row.
void SlideStripRulesSingleton::choose_transition(int index)
{
    if (m_engine)
        ui::UiGlobals::of(*m_engine).bridge().set_transition(text_of(transition_id(index)));
}

void SlideStripRulesSingleton::toggle_ken_burns()
{
    if (!m_engine)
        return;
    ui::AppBridge& bridge = ui::UiGlobals::of(*m_engine).bridge();
    bridge.set_ken_burns(!bridge.ken_burns());
}

// Only raises the flag; starting the show is left to whatever watches it.
void SlideStripRulesSingleton::present()
{
    if (m_engine)
        ui::UiGlobals::of(*m_engine).bridge().set_presenting(true);
}

// Emits the bridge's signal as a request. Nothing is added here, so the slide count may still be
// the old one when this returns.
void SlideStripRulesSingleton::add_slide()
{
    if (m_engine)
        Q_EMIT ui::UiGlobals::of(*m_engine).bridge().add_slide();
}

// The text also marks whose tooltip is showing: hide_tooltip compares against it, so a caller has
// to pass the same text to both.
void SlideStripRulesSingleton::show_tooltip(const QString& text, double x, double y)
{
    if (!m_engine)
        return;
    ui::AppBridge& bridge = ui::UiGlobals::of(*m_engine).bridge();
    bridge.set_tooltip_text(text);
    bridge.set_tooltip_x(x);
    bridge.set_tooltip_y(y);
}

// Clears the tooltip only while it still shows the caller's text. If the pointer moves from A to B
// and B shows its text before A hides, A's late call finds "B" and leaves it alone. An empty text
// is ignored.
void SlideStripRulesSingleton::hide_tooltip(const QString& text)
{
    if (!m_engine || text.isEmpty())
        return;
    ui::AppBridge& bridge = ui::UiGlobals::of(*m_engine).bridge();
    if (bridge.tooltip_text() == text)
        bridge.set_tooltip_text(QString());
}

void SlideStripRulesSingleton::press_right(int index, double window_x)
{
    if (!m_engine)
        return;
    ui::AppBridge& bridge = ui::UiGlobals::of(*m_engine).bridge();
    bridge.set_slide_menu_x(window_x);
    // Opened by the pointer: no row is chosen until a key chooses one.
    bridge.set_slide_menu_row(-1);
    // Set after the position and the row, so whatever reacts to the index already finds both up to
    // date.
    bridge.set_slide_menu_index(index);
    bridge.set_slide_strip_focused(true);
}

// Called with the pointer's current x, it stores the dragged card and the slot it would land in.
// The slides are counted anew on each call, so the slot follows a count that changed during the
// drag.
void SlideStripRulesSingleton::drag_to(int index, double x, int mode)
{
    if (!m_engine)
        return;
    ui::AppBridge& bridge = ui::UiGlobals::of(*m_engine).bridge();
    const int n = rows_of(bridge.slide_page_counts());
    bridge.set_slide_drag_index(index);
    bridge.set_slide_drop_slot(drop_slot(index, x, mode, n));
}

void SlideStripRulesSingleton::drop(int index)
{
    if (!m_engine)
        return;
    ui::AppBridge& bridge = ui::UiGlobals::of(*m_engine).bridge();
    // Let go while held (the slides changed under it): the release moves nothing.
    if (bridge.slide_drag_index() < 0)
        return;
    // The slot is read before it is cleared, and both fields are back at -1 before the signal goes
    // out. Handlers of move_slide therefore find no drag in progress, even if they rebuild the
    // strip.
    const int slot = bridge.slide_drop_slot();
    bridge.set_slide_drag_index(-1);
    bridge.set_slide_drop_slot(-1);
    Q_EMIT bridge.move_slide(index, slot);
}

// Ends the drag without a move. A drop that arrives afterwards sees the index -1 and returns
// early.
void SlideStripRulesSingleton::cancel_drag()
{
    if (!m_engine)
        return;
    ui::AppBridge& bridge = ui::UiGlobals::of(*m_engine).bridge();
    bridge.set_slide_drag_index(-1);
    bridge.set_slide_drop_slot(-1);
}

// Goes to the clicked slide and leaves the keyboard focus with the strip. The direction is worked
// out from the slide that is current before the go-to, because arguments are evaluated before the
// call.
void SlideStripRulesSingleton::click_card(int index)
{
    if (!m_engine)
        return;
    ui::UiGlobals& globals = ui::UiGlobals::of(*m_engine);
    globals.nav().slide_nav_go_to(index, direction(index, globals.nav().current_slide()));
    // After the go-to, whose select handler clears it.
    globals.bridge().set_slide_strip_focused(true);
}

// The same go-to as click_card, but it does not set the strip's focus flag again, so the flag
// stays as the select handler leaves it.
void SlideStripRulesSingleton::activate_card(int index)
{
    if (!m_engine)
        return;
    ui::SlideNav& nav = ui::UiGlobals::of(*m_engine).nav();
    nav.slide_nav_go_to(index, direction(index, nav.current_slide()));
}

} // namespace qm::slidestrip
