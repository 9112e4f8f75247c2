#pragma once
// The page preview's, the custom-size dialog's and the page hover card's
// rules as the markup sees them, plus the actions that must outlive the item
// that asks for them (a layer that closes itself goes with its handler).

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace qm::preview {

class PreviewRulesSingleton : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(PreviewRules)
    QML_SINGLETON

public:
    explicit PreviewRulesSingleton(QQmlEngine* engine);
    static PreviewRulesSingleton* create(QQmlEngine* qml, QJSEngine* js);

    // Texts (ui_language 1 is English).
    Q_INVOKABLE QString page_caption(int page_index, int ui_language) const;
    // `rows` is the PDF page row model, `count` its row count (read by the
    // binding so that it follows the model).
    Q_INVOKABLE QString page_label_source(int page_index, QObject* rows, int count, const QString& title) const;
    Q_INVOKABLE QString zoom_readout(double zoom) const;
    Q_INVOKABLE bool fit_enabled(double zoom, double pan_x, double pan_y) const;

    // Geometry: {x, y, width, height} maps.
    Q_INVOKABLE double card_width(double window_width) const;
    Q_INVOKABLE double viewport_height(double window_height) const;
    Q_INVOKABLE double fit_width(double card_width, double viewport_height, double aspect) const;
    Q_INVOKABLE QVariantMap page_rect(double card_width, double viewport_height, double aspect, double zoom,
                                      double pan_x, double pan_y) const;
    Q_INVOKABLE QVariantMap region_rect(const QVariantMap& page, double rx, double ry, double rw, double rh) const;
    Q_INVOKABLE double header_button_width(bool has_label, double label_width) const;
    // {caption_x, separator_x, label_x, label_width, zoom_x, fit_x, add_x, separator2_x, close_x}.
    Q_INVOKABLE QVariantMap header_row(double card_width, double caption_width, double fit_width,
                                       double add_width) const;
    Q_INVOKABLE double hints_width(double scroll_text, double dot, double drag_text, double key_cap,
                                   double close_text) const;

    // The building indicator: one clock for the whole window, in ms.
    Q_INVOKABLE double clock_ms() const;
    Q_INVOKABLE double shimmer_x(double t_ms, double sheet_width) const;
    Q_INVOKABLE double progress_block_x(double t_ms) const;

    // Viewport input: each step writes the zoom and pan and restarts the
    // settle timer.
    Q_INVOKABLE void wheel(double pixel_dy, double angle_dy, double px, double py, double card_width,
                           double viewport_height);
    Q_INVOKABLE void drag(double dx, double dy);
    // Header actions.
    Q_INVOKABLE void fit();
    Q_INVOKABLE void add_to_slide();
    Q_INVOKABLE void close_preview();

    // Custom output size.
    Q_INVOKABLE int applied_size(const QString& text, int current) const;
    Q_INVOKABLE void apply_output_size(const QString& width_text, const QString& height_text);
    Q_INVOKABLE void close_output_size();

    // Hover card. hover_title gives {text, secondary, letter_spacing}.
    Q_INVOKABLE QString hover_name(int hovered_page, const QString& label, int ui_language) const;
    Q_INVOKABLE QVariantMap hover_title(const QString& label, const QString& title, int ui_language) const;
    Q_INVOKABLE double hover_card_width(double name_width, bool tag_shown, double tag_width,
                                        double title_width) const;
    Q_INVOKABLE double hover_card_x(double window_width, double card_width, double hover_x) const;
    Q_INVOKABLE bool hover_tail_shown(double hover_x, double card_x, double card_width) const;

private:
    QQmlEngine* m_engine;
    QElapsedTimer m_clock;
};

} // namespace qm::preview
