#pragma once
// Rules of the page preview, the custom output-size dialog and the page hover
// card: their texts, the preview's geometry, the wheel and drag steps, the
// number reading of the size fields and the hover card's place. Pure
// functions; the markup binds to them through the PreviewRules singleton.

#include <QChar>
#include <QString>

#include <optional>

namespace qm::preview {

// ---- texts ------------------------------------------------------------------
// n written with at least two digits (07, 10, 124).
QString two_digit_number(long long n);
// "TRANG PDF 01" / "PDF PAGE 01" for page index 0.
QString page_caption(int page_index, bool english);
// What the header's page label shows before upper-casing: the row's label,
// "T3" for an empty label of index 2, the preview title for an index outside
// the rows.
QString page_label_source(int page_index, int row_count, const QString& row_label, const QString& title);
// "1×" near 1, else the zoom to two decimals without trailing zeros: "1.56×".
QString zoom_readout(double zoom);
// The view is not the fitted one.
bool fit_enabled(double zoom, double pan_x, double pan_y);

// ---- geometry (logical pixels) ---------------------------------------------
double card_width(double window_width);
double viewport_height(double window_height);
// The page width at zoom 1: 86 % of the tighter direction of the viewport.
double fit_width(double card_width, double viewport_height, double aspect);

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};
// The page as shown in the viewport.
Rect page_rect(double card_width, double viewport_height, double aspect, double zoom, double pan_x, double pan_y);
// Where a region image (fractions of the page) lies over the shown page.
Rect region_rect(const Rect& page, double rx, double ry, double rw, double rh);

// A header button: 36 without a label, else the label row's width.
double header_button_width(bool has_label, double label_width);
// The header row over the card width: x of each cell and the page label's
// width (what the other cells leave, never below 0).
struct HeaderRow {
    double caption_x = 0;
    double separator_x = 0;
    double label_x = 0;
    double label_width = 0;
    double zoom_x = 0;
    double fit_x = 0;
    double add_x = 0;
    double separator2_x = 0;
    double close_x = 0;
};
HeaderRow header_row(double card_width, double caption_width, double fit_width, double add_width);
// The hints bar: padding, the 14-pixel icon, the five texts and the key cap.
double hints_width(double scroll_text, double dot, double drag_text, double key_cap, double close_text);

// ---- wheel and drag -----------------------------------------------------------
struct View {
    double zoom = 1;
    double pan_x = 0;
    double pan_y = 0;
};
constexpr double min_zoom = 0.5;
constexpr double max_zoom = 64;
// The vertical delta whose sign counts: the pixel delta when the device gives
// one, else the angle delta.
double wheel_delta(double pixel_dy, double angle_dy);
// One wheel step about the pointer (px, py) in viewport coordinates; a delta
// of 0 zooms out. At a limit nothing moves.
View wheel_step(const View& v, double dy, double px, double py, double card_width, double viewport_height);
// A drag step by (dx, dy).
View drag_step(const View& v, double dx, double dy);

// ---- building indicator -------------------------------------------------------
// The shimmer band's left edge over a sheet W wide, at clock t (ms).
double shimmer_x(double t_ms, double sheet_width);
// The progress block's left edge in its 160-wide track.
double progress_block_x(double t_ms);

// ---- custom output size -------------------------------------------------------
// A whole text in the toolkit's number form: optional sign, digits with an
// optional decimal point and exponent, or inf / infinity / nan in any case;
// nothing else. `decimal_point` is the locale's; where it is not '.', a '.'
// makes the text no number.
std::optional<double> parse_ui_number(const QString& text, QChar decimal_point);
constexpr int min_output_size = 320;
constexpr int max_output_size = 8192;
// One field of the dialog: a number ≥ 1 clamped to 320..8192 and truncated,
// else the current value.
int applied_size(const QString& text, int current, QChar decimal_point);

// ---- hover card ----------------------------------------------------------------
// First line: the label upper-cased when it has fewer than 7 characters
// ("T5" when empty), else "TRANG PDF 05" / "PDF PAGE 05".
QString hover_name(int hovered_page, const QString& label, bool english);
struct HoverTitle {
    QString text;
    bool secondary = false;       // the placeholder's colour
    double letter_spacing = 0;
};
HoverTitle hover_title(const QString& label, const QString& title, bool english);
constexpr double hover_name_max = 320;
constexpr double hover_title_max = 260;
// The card width from the natural widths of its texts (the tag's 0 when it
// is not shown).
double hover_card_width(double name_width, bool tag_shown, double tag_width, double title_width);
double hover_card_x(double window_width, double card_width, double hover_x);
// The tail points at the hovered card while it lies 18 px inside both ends.
bool hover_tail_shown(double hover_x, double card_x, double card_width);

} // namespace qm::preview
