/*
 * Gives QML one PreviewRules object that answers layout and text questions and carries out the
 * user's preview actions. The const methods translate between QML types and the free functions of
 * qm::preview, and change nothing. Most actions read the current values from the AppBridge, let a
 * rule work out the next ones, write them back and, where work follows, emit a bridge signal. The
 * view and the output size live in the bridge; this object keeps only the engine pointer and a
 * running clock. Without an engine the actions do nothing, while the rules still answer.
 */
#include "preview_rules_singleton.hpp"

#include "qm/preview/rules.hpp"
#include "qm/ui/app_bridge.hpp"
#include "qm/ui/row_model.hpp"
#include "qm/ui/ui_globals.hpp"

#include <QLocale>
#include <QQmlEngine>

namespace qm::preview {

namespace {

// region_rect reads these same four keys back, so the map from page_rect can be passed straight to
// it. A key has to be renamed in both places.
QVariantMap rect_map(const Rect& r)
{
    return {{QStringLiteral("x"), r.x},
            {QStringLiteral("y"), r.y},
            {QStringLiteral("width"), r.width},
            {QStringLiteral("height"), r.height}};
}

// A missing key yields an invalid QVariant, which converts to 0 rather than failing.
double number(const QVariantMap& m, const char* key) { return m.value(QLatin1String(key)).toDouble(); }

} // namespace

// The clock must be started before clock_ms reads it, since elapsed() is undefined on a timer that
// was never started.
PreviewRulesSingleton::PreviewRulesSingleton(QQmlEngine* engine) : m_engine(engine) { m_clock.start(); }

PreviewRulesSingleton* PreviewRulesSingleton::create(QQmlEngine* qml, QJSEngine*)
{
    return new PreviewRulesSingleton(qml);
}

QString PreviewRulesSingleton::page_caption(int page_index, int ui_language) const
{
    // Only the value 1 selects English; every other value gives the Vietnamese text.
    return preview::page_caption(page_index, ui_language == 1);
}

QString PreviewRulesSingleton::page_label_source(int page_index, QObject* rows, int count, const QString& title) const
{
    const auto* model = qobject_cast<const ui::RowModel*>(rows);
    // The smaller count wins, so a `count` that runs ahead of the model cannot lead to a read past
    // its rows. With count 5, 3 rows and index 3, n is 3, no row is read and the title comes back.
    // An object that is not a RowModel gives n = 0, with the same result.
    const int n = model ? std::min(count, model->count()) : 0;
    QString label;
    if (model && page_index >= 0 && page_index < n)
        label = model->value(page_index, QStringLiteral("label")).toString();
    return preview::page_label_source(page_index, n, label, title);
}

// The preview:: prefix matters in these forwarding methods: the plain name would find the member
// itself, and here the call would recurse without end.
QString PreviewRulesSingleton::zoom_readout(double zoom) const { return preview::zoom_readout(zoom); }

bool PreviewRulesSingleton::fit_enabled(double zoom, double pan_x, double pan_y) const
{
    return preview::fit_enabled(zoom, pan_x, pan_y);
}

double PreviewRulesSingleton::card_width(double window_width) const { return preview::card_width(window_width); }

double PreviewRulesSingleton::viewport_height(double window_height) const
{
    return preview::viewport_height(window_height);
}

double PreviewRulesSingleton::fit_width(double card, double viewport, double aspect) const
{
    return preview::fit_width(card, viewport, aspect);
}

QVariantMap PreviewRulesSingleton::page_rect(double card, double viewport, double aspect, double zoom, double pan_x,
                                             double pan_y) const
{
    return rect_map(preview::page_rect(card, viewport, aspect, zoom, pan_x, pan_y));
}

QVariantMap PreviewRulesSingleton::region_rect(const QVariantMap& page, double rx, double ry, double rw,
                                               double rh) const
{
    const Rect p{number(page, "x"), number(page, "y"), number(page, "width"), number(page, "height")};
    return rect_map(preview::region_rect(p, rx, ry, rw, rh));
}

double PreviewRulesSingleton::header_button_width(bool has_label, double label_width) const
{
    return preview::header_button_width(has_label, label_width);
}

QVariantMap PreviewRulesSingleton::header_row(double card, double caption_width, double fit, double add) const
{
    const HeaderRow r = preview::header_row(card, caption_width, fit, add);
    return {{QStringLiteral("caption_x"), r.caption_x}, {QStringLiteral("separator_x"), r.separator_x},
            {QStringLiteral("label_x"), r.label_x},     {QStringLiteral("label_width"), r.label_width},
            {QStringLiteral("zoom_x"), r.zoom_x},       {QStringLiteral("fit_x"), r.fit_x},
            {QStringLiteral("add_x"), r.add_x},         {QStringLiteral("separator2_x"), r.separator2_x},
            {QStringLiteral("close_x"), r.close_x}};
}

double PreviewRulesSingleton::hints_width(double scroll_text, double dot, double drag_text, double key_cap,
                                          double close_text) const
{
    return preview::hints_width(scroll_text, dot, drag_text, key_cap, close_text);
}

// Milliseconds since construction, as a double so that it can go straight into shimmer_x and
// progress_block_x.
double PreviewRulesSingleton::clock_ms() const { return static_cast<double>(m_clock.elapsed()); }

double PreviewRulesSingleton::shimmer_x(double t_ms, double sheet_width) const
{
    return preview::shimmer_x(t_ms, sheet_width);
}

double PreviewRulesSingleton::progress_block_x(double t_ms) const { return preview::progress_block_x(t_ms); }

void PreviewRulesSingleton::wheel(double pixel_dy, double angle_dy, double px, double py, double card,
                                  double viewport)
{
    if (!m_engine)
        return;
    ui::AppBridge& bridge = ui::UiGlobals::of(*m_engine).bridge();
    // Zoom and pan are read together before anything is written, because the new pan depends on
    // the old zoom.
    const View now{bridge.preview_zoom(), bridge.preview_pan_x(), bridge.preview_pan_y()};
    const View next = wheel_step(now, wheel_delta(pixel_dy, angle_dy), px, py, card, viewport);
    bridge.set_preview_pan_x(next.pan_x);
    bridge.set_preview_pan_y(next.pan_y);
    bridge.set_preview_zoom(next.zoom);
    // Sent even when the step hit a zoom limit and the values stayed the same.
    emit bridge.schedule_settled_render();
}

void PreviewRulesSingleton::drag(double dx, double dy)
{
    if (!m_engine)
        return;
    ui::AppBridge& bridge = ui::UiGlobals::of(*m_engine).bridge();
    const View next = drag_step({bridge.preview_zoom(), bridge.preview_pan_x(), bridge.preview_pan_y()}, dx, dy);
    // drag_step passes the zoom through unchanged, so only the pan is written back.
    bridge.set_preview_pan_x(next.pan_x);
    bridge.set_preview_pan_y(next.pan_y);
    emit bridge.schedule_settled_render();
}

void PreviewRulesSingleton::fit()
{
    if (!m_engine)
        return;
    ui::AppBridge& bridge = ui::UiGlobals::of(*m_engine).bridge();
    // A fitted view has nothing to fit.
    if (!preview::fit_enabled(bridge.preview_zoom(), bridge.preview_pan_x(), bridge.preview_pan_y()))
        return;
    // Restores the state that fit_enabled calls fitted, so a second call stops at the check above.
    // The render is requested directly, not through the settle timer as in wheel and drag, since
    // fitting is a single step.
    bridge.set_preview_zoom(1.0);
    bridge.set_preview_pan_x(0.0);
    bridge.set_preview_pan_y(0.0);
    emit bridge.request_preview_render();
}

void PreviewRulesSingleton::add_to_slide()
{
    if (!m_engine)
        return;
    ui::AppBridge& bridge = ui::UiGlobals::of(*m_engine).bridge();
    // The page number is read from the bridge and sent before the preview is closed, so the
    // request does not depend on what closing does to that state.
    emit bridge.place_pdf_page(bridge.preview_page(), 33.0, 20.0);
    bridge.set_page_preview_open(false);
}

void PreviewRulesSingleton::close_preview()
{
    if (m_engine)
        ui::UiGlobals::of(*m_engine).bridge().set_page_preview_open(false);
}

int PreviewRulesSingleton::applied_size(const QString& text, int current) const
{
    // The default locale decides the decimal point: where it is a comma, "1,5" is a number and
    // "1.5" is not.
    return preview::applied_size(text, current, QLocale().decimalPoint().front());
}

void PreviewRulesSingleton::apply_output_size(const QString& width_text, const QString& height_text)
{
    if (!m_engine)
        return;
    ui::AppBridge& bridge = ui::UiGlobals::of(*m_engine).bridge();
    // Each field falls back to its own current value, so one bad text does not block the other.
    // Typing "100" and "abc" gives width 320 and leaves the height as it was.
    bridge.set_output_width(applied_size(width_text, bridge.output_width()));
    bridge.set_output_height(applied_size(height_text, bridge.output_height()));
    bridge.set_custom_resolution_open(false);
    // The sizes are read back from the bridge after both writes, so the marks are scaled to the
    // stored values and not to the typed ones.
    emit bridge.rescale_marks(bridge.output_width(), bridge.output_height());
}

void PreviewRulesSingleton::close_output_size()
{
    if (m_engine)
        ui::UiGlobals::of(*m_engine).bridge().set_custom_resolution_open(false);
}

QString PreviewRulesSingleton::hover_name(int hovered_page, const QString& label, int ui_language) const
{
    return preview::hover_name(hovered_page, label, ui_language == 1);
}

QVariantMap PreviewRulesSingleton::hover_title(const QString& label, const QString& title, int ui_language) const
{
    const HoverTitle t = preview::hover_title(label, title, ui_language == 1);
    return {{QStringLiteral("text"), t.text},
            {QStringLiteral("secondary"), t.secondary},
            {QStringLiteral("letter_spacing"), t.letter_spacing}};
}

double PreviewRulesSingleton::hover_card_width(double name_width, bool tag_shown, double tag_width,
                                               double title_width) const
{
    return preview::hover_card_width(name_width, tag_shown, tag_width, title_width);
}

double PreviewRulesSingleton::hover_card_x(double window_width, double card_width, double hover_x) const
{
    return preview::hover_card_x(window_width, card_width, hover_x);
}

bool PreviewRulesSingleton::hover_tail_shown(double hover_x, double card_x, double card_width) const
{
    return preview::hover_tail_shown(hover_x, card_x, card_width);
}

} // namespace qm::preview
