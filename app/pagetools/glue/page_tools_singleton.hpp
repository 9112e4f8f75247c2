#pragma once
// The placed-page tools' rules as seen from the markup. A scene is a map of
// the window's geometry and the selection (window_width, window_height,
// canvas_left, canvas_top, canvas_width, canvas_height, frame_x, frame_y,
// frame_width, frame_height, presenting, is_cropped, page_rows, and either
// toolbar_width or ui_language to measure it in); the main window builds it
// once and every panel reads it.
// run() performs an action: it reads the selection at that moment and writes
// the edit mode or fires the bridge callback.

#include <QObject>
#include <array>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include "qm/pagetools/rules.hpp"

class QQmlEngine;
class QJSEngine;

namespace qm::pagetools {

class PageToolsSingleton : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(PageTools)
    QML_SINGLETON

public:
    explicit PageToolsSingleton(QQmlEngine* engine);
    static PageToolsSingleton* create(QQmlEngine* qml, QJSEngine* js);

    static Scene scene_of(const QVariantMap& scene);

    // {above, below, right_of_frame, right_of_canvas, left_of_frame,
    //  available_height, inspector_rows, inspector_height, inspector_fits,
    //  toolbar_fits, toolbar_width, panel (0 none, 1 bar, 2 toolbar, 3 inspector)}.
    // Without toolbar_width in the scene the toolbar is measured in the
    // scene's ui_language while `wanted` holds, else taken as 124.
    Q_INVOKABLE QVariantMap layout(const QVariantMap& scene, bool wanted) const;
    Q_INVOKABLE bool wanted(int selected_page, bool presenting, const QString& tool, bool popup_layer_open,
                            int open_settings_popup, int live_page_id) const;

    // Actions: key is scale, crop, reset_crop, duplicate, bring_forward,
    // send_backward or remove.
    Q_INVOKABLE QStringList action_keys() const;
    Q_INVOKABLE QString label(const QString& key) const;  // Vietnamese; the markup translates it
    Q_INVOKABLE QString icon(const QString& key) const;
    Q_INVOKABLE bool applies(const QString& key, bool is_cropped, int page_rows) const;
    // Runs the action on the selection as it is now; returns what it did:
    // "mode", "callback" or "" (nothing).
    Q_INVOKABLE QString run(const QString& key);

    // Action bar.
    Q_INVOKABLE double bar_width(const QVariantList& label_widths) const;
    Q_INVOKABLE double bar_x(const QVariantMap& scene, double width) const;
    Q_INVOKABLE double bar_y(const QVariantMap& scene) const;

    // Toolbar. The panel's width in a language (0 Vietnamese, 1 English),
    // measured on the labels at their heaviest weight, once a language.
    Q_INVOKABLE double toolbar_width(int ui_language) const;
    Q_INVOKABLE double toolbar_row_width(double label_width) const;
    Q_INVOKABLE double toolbar_x(const QVariantMap& scene, bool shown) const;
    Q_INVOKABLE double toolbar_y(const QVariantMap& scene) const;

    // Inspector.
    Q_INVOKABLE double inspector_x(const QVariantMap& scene, bool shown) const;
    Q_INVOKABLE double inspector_y(const QVariantMap& scene) const;
    Q_INVOKABLE double inspector_row_width(double content_width) const;
    Q_INVOKABLE double inspector_height(bool is_cropped, int page_rows) const;
    Q_INVOKABLE QVariantList mode_segment_widths(double scale_content, double crop_content) const;
    // "TRANG PDF 07" / "PDF PAGE 07"; empty without a page.
    Q_INVOKABLE QString page_number_text(int page_index, int ui_language) const;
    // The page's label from the rows' "label" field, else "T7", else empty.
    // `rows` is the PDF page row model; `count` its row count (read by the
    // binding so that it follows the model).
    Q_INVOKABLE QString page_label(int page_index, QObject* rows, int count) const;

    // Slide menu and source list cards: {x, y, width, height}; the source
    // list also gives viewport (the rows' scrolling height).
    Q_INVOKABLE QVariantMap slide_menu_card(double anchor_x, double window_width, double window_height) const;
    Q_INVOKABLE QString slide_menu_kind(int entry) const;
    Q_INVOKABLE QVariantMap source_list_card(double window_width, double window_height, int rows) const;

    // The pop-ups' choices, run here because the row that asks goes away
    // with its pop-up: the menu (list) closes first, then the callback runs
    // with the slide (source) it was open for.
    Q_INVOKABLE void choose_slide_menu_entry(int entry);
    Q_INVOKABLE void close_slide_menu();
    Q_INVOKABLE void choose_source(int index);
    Q_INVOKABLE void close_source_list();

private:
    QQmlEngine* m_engine;
    mutable std::array<double, 2> m_toolbar_widths{};
};

} // namespace qm::pagetools
