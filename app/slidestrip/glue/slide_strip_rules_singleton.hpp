#pragma once
// The band's rules as seen from the markup, and the actions of its controls:
// each action reads the state at that moment and writes the bridge, so the
// markup only binds and forwards events.

#include <QAbstractItemModel>
#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace qm::slidestrip {

class SlideStripRulesSingleton : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(SlideStripRules)
    QML_SINGLETON

public:
    explicit SlideStripRulesSingleton(QQmlEngine* engine);
    static SlideStripRulesSingleton* create(QQmlEngine* qml, QJSEngine* js);

    // Strip.
    Q_INVOKABLE int strip_mode(double strip_width, int slides) const;
    Q_INVOKABLE double card_width(int mode) const;
    Q_INVOKABLE double pitch(int mode) const;
    Q_INVOKABLE double row_width(int slides, int mode) const;
    Q_INVOKABLE double viewport_width(double strip_width, int slides, int mode) const;
    Q_INVOKABLE double strip_width_estimate(double window_width, double heading_width, double settings_width) const;
    // {accepted, vx}; the deltas are the event's pixel and angle deltas.
    Q_INVOKABLE QVariantMap wheel(double vx, double pixel_dx, double pixel_dy, double angle_dx, double angle_dy,
                                  double strip_width, double content_width) const;
    Q_INVOKABLE double reveal(double vx, double strip_width, double content_width, int current, int mode) const;
    Q_INVOKABLE bool start_fade(double vx) const;
    Q_INVOKABLE bool end_fade(double vx, double strip_width, double content_width) const;
    Q_INVOKABLE double marker_x(int slot, int mode) const;
    Q_INVOKABLE bool drag_started(double press_x, double x) const;

    // Cards. `model` is a plain-value row model (slide_mark_counts).
    Q_INVOKABLE int value_at(QAbstractItemModel* model, int row) const;
    Q_INVOKABLE QString caption(const QString& slide_template, int index, int mode) const;
    // The summary: `pages_template` ("{} trang PDF"), `marks_template` ("{} đánh dấu") or `empty_text`.
    Q_INVOKABLE QString summary(int placed_pages, int marks, const QString& pages_template,
                                const QString& marks_template, const QString& empty_text) const;
    Q_INVOKABLE QString fill(const QString& text, const QString& a) const;
    // The content row's parts one by one, typed, so that a card's bindings are compiled ahead.
    Q_INVOKABLE double card_row_x(int mode, double caption_width, double separator_width, double summary_width,
                                  double ellipsis_width) const;
    Q_INVOKABLE double card_caption_width(int mode, double caption_width, double separator_width,
                                          double summary_width, double ellipsis_width) const;
    Q_INVOKABLE bool card_summary_shown(int mode, double caption_width, double separator_width,
                                        double summary_width, double ellipsis_width) const;
    Q_INVOKABLE double card_summary_width(int mode, double caption_width, double separator_width,
                                          double summary_width, double ellipsis_width) const;
    // A text's advance in the given face, as a TextMetrics with that font gives
    // it (`weight` 0 leaves the weight unset), without an object per measure.
    Q_INVOKABLE double text_width(const QString& family, int pixel_size, int weight, const QString& text) const;

    // Panel.
    Q_INVOKABLE int current_slide_page_count(QAbstractItemModel* slide_page_counts, int current, int fallback) const;
    Q_INVOKABLE bool nothing_to_present(int current_page_count, int slide_rows, int theme_mode) const;
    Q_INVOKABLE bool wide(double window_width) const;
    Q_INVOKABLE double caption_width(double label_width) const;
    Q_INVOKABLE double present_width(double text_width) const;
    Q_INVOKABLE double sheen_width(double present_width) const;
    Q_INVOKABLE double knob_size(bool on, int theme_mode) const;
    Q_INVOKABLE double knob_x(bool on, int theme_mode) const;
    Q_INVOKABLE double hover_card_width(double title_width, double body_width) const;
    Q_INVOKABLE double hover_card_x(double card_width) const;
    // A theme colour: light, dark or high contrast by the theme mode.
    Q_INVOKABLE QColor pick(int mode, const QColor& light, const QColor& dark, const QColor& high_contrast) const;

    // Choice field: {x, y, width, height}; the catcher's hole as {left, top, right, bottom}.
    Q_INVOKABLE QVariantMap list_geometry(double field_width, double value_text_width, int options) const;
    Q_INVOKABLE QVariantMap catcher_hole(double field_window_x, double field_window_y, double area_x, double area_y,
                                         double area_width, double area_height) const;
    Q_INVOKABLE QStringList size_options(const QString& custom_template, const QString& choose_text, int width,
                                         int height) const;
    Q_INVOKABLE int size_index(double width, double height) const;
    Q_INVOKABLE int transition_index(const QString& id) const;

    // Actions.
    // A click on a field (or its keyboard activation): opens it, or closes it when open.
    Q_INVOKABLE void toggle_popup(int popup_id);
    Q_INVOKABLE void close_popup();
    // A size chosen: a preset writes width, height, then asks the marks to
    // follow; the custom entry opens the size dialog when there is one.
    Q_INVOKABLE void choose_size(int index, bool dialog_available);
    Q_INVOKABLE void choose_transition(int index);
    Q_INVOKABLE void toggle_ken_burns();
    Q_INVOKABLE void present();
    Q_INVOKABLE void add_slide();
    // The shared hover tooltip: shown at (x, y) in window coordinates; hidden
    // only while it still shows `text`.
    Q_INVOKABLE void show_tooltip(const QString& text, double x, double y);
    Q_INVOKABLE void hide_tooltip(const QString& text);
    // Card pointer events.
    Q_INVOKABLE void press_right(int index, double window_x);
    // A move of a pressed card to `x` (card coordinates): the drag state.
    Q_INVOKABLE void drag_to(int index, double x, int mode);
    // The release of a drag: the slide moves to the slot shown.
    Q_INVOKABLE void drop(int index);
    // The pointer grab taken away: no drag is left behind.
    Q_INVOKABLE void cancel_drag();
    // A click without a drag: the slide becomes current and the strip keeps the keys.
    Q_INVOKABLE void click_card(int index);
    // Keyboard activation: navigation only.
    Q_INVOKABLE void activate_card(int index);

private:
    QQmlEngine* m_engine;
};

} // namespace qm::slidestrip
