#pragma once
// The top bar's rules as seen from the markup: one stateless singleton whose
// methods forward to qm/topbar/rules.hpp.

#include <QAbstractItemModel>
#include <QColor>
#include <QImage>
#include <QObject>
#include <QRectF>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace qm::topbar {

class TopBarSingleton : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(TopBar)
  QML_SINGLETON

public:
  using QObject::QObject;

  // 0 opening, 1 can't open, 2 no file, 3 as written.
  Q_INVOKABLE int status_kind(const QString& file_status) const;
  Q_INVOKABLE QString page_count_text(const QString& file_status, const QString& pattern, int page_count,
                                      const QString& page_size_label) const;
  Q_INVOKABLE bool shows_file_stack(const QString& file_status, int page_count) const;
  Q_INVOKABLE double status_text_width(double natural_width, double region_width, int mode) const;

  Q_INVOKABLE double link_button_width(bool is_help, bool is_community) const;
  Q_INVOKABLE QString link_button_label(bool is_help, bool is_community) const;
  Q_INVOKABLE QString theme_icon_name(int mode) const;
  Q_INVOKABLE double language_switch_width() const;
  Q_INVOKABLE double theme_button_minimum() const;
  Q_INVOKABLE double file_button_minimum() const;
  // The top bar row solved across `width`: brand_x, divider_x, status_x,
  // status_width, spacer_x, spacer_width, row_x, row_width, and in the button
  // row feedback_x, community_x, help_x, language_x, theme_x, theme_width,
  // file_x, file_width.
  Q_INVOKABLE QVariantMap top_bar_layout(double width, double brand, double status_minimum, double status_preferred,
                                         double theme_preferred, double file_preferred) const;

  Q_INVOKABLE QString card_caption(const QString& title, const QString& label, int page_index) const;
  // The caption as the card shows it, measured in the caption's own font.
  Q_INVOKABLE QString fitted_card_caption(const QString& title, const QString& label, int page_index,
                                          const QString& family, int pixel_size, int weight) const;
  Q_INVOKABLE double caption_box_width(double caption_width) const;
  Q_INVOKABLE double caption_box_x(double caption_width) const;
  // The thumbnail's place in the card's box: its own aspect, centred.
  Q_INVOKABLE QRectF fit_inside(const QVariant& image, double box_width, double box_height) const;
  Q_INVOKABLE bool in_preview_zone(double mx, double my) const;
  Q_INVOKABLE double card_x(int page_index) const;
  Q_INVOKABLE double hover_card_x(double strip_scroll, int page_index) const;
  Q_INVOKABLE bool hover_card_shown(int hovered_page, double hover_x, double window_width) const;
  Q_INVOKABLE QPointF card_drag_position(double mx, double my, int page_index, double strip_scroll) const;
  Q_INVOKABLE double strip_content_width(int rows) const;
  Q_INVOKABLE double wheel_scroll(double strip_scroll, double dy, double region_width, int rows) const;
  Q_INVOKABLE bool strip_fade_shown(double strip_scroll, int rows, double region_width) const;
  // `use_counts` is the markup's list (or model values) of page use counts.
  Q_INVOKABLE bool page_on_slide(const QVariantList& use_counts, int index) const;
  Q_INVOKABLE int first_page_on_slide(const QVariantList& use_counts) const;
  // The same rules read straight from the page use count model: one row, or
  // the rows up to the first page on the slide, instead of a copy of every row.
  Q_INVOKABLE bool page_on_slide_in(QAbstractItemModel* use_counts, int index) const;
  Q_INVOKABLE int first_page_on_slide_in(QAbstractItemModel* use_counts) const;
  Q_INVOKABLE double strip_scroll_revealing(double strip_scroll, double view_width, int index) const;
  // Puts the children of `parent` in the order of their x, which is the order
  // keyboard focus visits them (pooled cards are not made in page order).
  Q_INVOKABLE void stack_children_by_x(QObject* parent) const;
  // Reads the current slide's row alone: a thousand slides' counts change one
  // by one while a project opens.
  Q_INVOKABLE int current_slide_page_count(QAbstractItemModel* slide_page_counts, int current_slide,
                                           int fallback) const;

  Q_INVOKABLE int segment_count(int slide_count) const;
  Q_INVOKABLE double segment_width(int slide_count) const;
  Q_INVOKABLE int segments_made(int slide_count) const;
  Q_INVOKABLE double segment_x(int index, int slide_count) const;
  // 0 current, 1 done, 2 ahead.
  Q_INVOKABLE int segment_state(int index, int current_slide, int current_page_count) const;
  // 0 nothing, 1 the row's title, 2 the note that the slide has no PDF page.
  Q_INVOKABLE int current_page_title(bool row_exists, const QString& title, int slide_page_count) const;
  Q_INVOKABLE QString chip_text(const QString& label, int page_index) const;
  Q_INVOKABLE QString more_pages_text(int current_page_count) const;
  Q_INVOKABLE QString slide_number_text(int current_slide) const;
  Q_INVOKABLE QString slide_count_text(int slide_count) const;
  Q_INVOKABLE QString slide_pages_text(int page_count) const;
  Q_INVOKABLE bool language_choice_changes(int row, int ui_language) const;
};

}  // namespace qm::topbar
