/*
 * Works out the texts, sizes and positions of the page preview, the size dialog and the hover card
 * from the arguments alone, keeping no state between calls. The geometry is a chain: the window
 * gives the card width and viewport height, these and the page's aspect give the fitted width,
 * page_rect applies zoom and pan to it, and region_rect places a part of the page over the result.
 * wheel_step and drag_step take a View and return the next one, which the caller must store and
 * pass back. hover_name and hover_title split a label between two lines by the same length limit.
 */
#include "qm/preview/rules.hpp"

#include "qm/i18n/tr.hpp"
#include "qm/controls/rules.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace qm::preview {

namespace {

// Products that feed a place or a size are worked in doubles and kept as floats.
double as_float(double v) { return static_cast<double>(static_cast<float>(v)); }

QString translated(bool english, const char* id)
{
    // The ids hold Vietnamese letters and std::string carries them as bytes; fromStdString reads
    // those as UTF-8.
    return QString::fromStdString(i18n::translation_lookup(english, id));
}

QString page_number_caption(bool english, long long n)
{
    return QString::fromStdString(i18n::fill_placeholders(i18n::translation_lookup(english, "TRANG PDF {}"),
                                                          {two_digit_number(n).toStdString()}));
}

// Stays in 0 to 1 for negative input too: -0.25 gives 0.75.
double fract(double v) { return v - std::floor(v); }

// ASCII digits only. QChar::isDigit would also accept other scripts, whose characters do not
// survive the cast to char in parse_ui_number.
bool is_digit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

} // namespace

QString two_digit_number(long long n)
{
    QString digits = QString::number(n);
    if (n >= 0 && n < 10)
        digits.prepend(QLatin1Char('0'));
    return digits;
}

QString page_caption(int page_index, bool english)
{
    // Widened before the addition, so the largest int index does not overflow.
    return page_number_caption(english, static_cast<long long>(page_index) + 1);
}

QString page_label_source(int page_index, int row_count, const QString& row_label, const QString& title)
{
    if (page_index < 0 || page_index >= row_count)
        return title;
    if (!row_label.isEmpty())
        return row_label;
    return QStringLiteral("T") + QString::number(static_cast<long long>(page_index) + 1);
}

QString zoom_readout(double zoom)
{
    // Written as a negated >= so that NaN also reads as "1×".
    if (!(std::abs(zoom - 1) >= 0.005))
        return QStringLiteral("1×");
    // Hundredths, rounded half away from zero, written without trailing zeros.
    const long long cents = std::llround(zoom * 100);
    // 1.5 gives 150 hundredths, so whole 1 and rest 50, shown as "1.5×". 1.05 leaves rest 5, which
    // needs its leading zero to become "1.05×".
    const long long whole = cents / 100;
    const long long rest = std::llabs(cents % 100);
    QString text = QString::number(whole);
    // An integer 0 has no sign, so -0.25 would otherwise lose its minus.
    if (cents < 0 && whole == 0)
        text = QStringLiteral("-0");
    if (rest != 0) {
        text += QLatin1Char('.');
        if (rest % 10 == 0)
            text += QString::number(rest / 10);
        else
            text += QString::number(rest).rightJustified(2, QLatin1Char('0'));
    }
    return text + QStringLiteral("×");
}

bool fit_enabled(double zoom, double pan_x, double pan_y)
{
    // The zoom tolerance equals the one in zoom_readout, so a zoom treated as 1 there does not
    // enable fitting here. A page that is only panned still can be fitted.
    return std::abs(zoom - 1) >= 0.005 || std::abs(pan_x) >= 0.000001 || std::abs(pan_y) >= 0.000001;
}

double card_width(double window_width) { return std::min(window_width - 80, 1200.0); }

double viewport_height(double window_height) { return window_height - 80 - 56; }

double fit_width(double card, double viewport, double aspect)
{
    // Aspect is width over height. Card 1200, viewport 700 and aspect 1.5 give 1032 by width and
    // 903 by height, so the page is 903 wide.
    return as_float(std::min(0.86 * card, 0.86 * viewport * aspect));
}

Rect page_rect(double card, double viewport, double aspect, double zoom, double pan_x, double pan_y)
{
    Rect r;
    r.width = as_float(fit_width(card, viewport, aspect) * zoom);
    r.height = as_float(r.width / aspect);
    // Pan is an offset from the centred position, so pan 0 keeps the page centred at every zoom. A
    // width of 1806 in a card of 1200 starts at -303.
    r.x = as_float(pan_x + (card - r.width) / 2);
    r.y = as_float(pan_y + (viewport - r.height) / 2);
    return r;
}

Rect region_rect(const Rect& page, double rx, double ry, double rw, double rh)
{
    return {page.x + page.width * rx, page.y + page.height * ry, page.width * rw, page.height * rh};
}

double header_button_width(bool has_label, double label_width)
{
    return has_label ? 12 + 16 + 6 + label_width + 16 : 36;
}

HeaderRow header_row(double card, double caption_width, double fit, double add)
{
    constexpr double spacing = 8;
    HeaderRow row;
    row.caption_x = 20;
    row.separator_x = row.caption_x + caption_width + spacing;
    row.label_x = row.separator_x + 1 + spacing;
    // Everything right of the label, including the 36-wide close button and a margin of 10. It
    // must match the steps below: card 1200 with caption 100, fit 100 and add 130 gives label_x
    // 137, a label 602 wide and close_x 1154, which ends at 1190.
    const double after_label = spacing + 144 + spacing + fit + spacing + add + spacing + 1 + spacing + 36 + 10;
    row.label_width = std::max(0.0, card - row.label_x - after_label);
    row.zoom_x = row.label_x + row.label_width + spacing;
    row.fit_x = row.zoom_x + 144 + spacing;
    row.add_x = row.fit_x + fit + spacing;
    row.separator2_x = row.add_x + add + spacing;
    row.close_x = row.separator2_x + 1 + spacing;
    return row;
}

double hints_width(double scroll_text, double dot, double drag_text, double key_cap, double close_text)
{
    // Seven cells in a row have six gaps of 6; the dot is counted twice because it stands on both
    // sides of the drag text.
    return 14 + 14 + scroll_text + dot + drag_text + dot + key_cap + close_text + 6 * 6 + 14;
}

double wheel_delta(double pixel_dy, double angle_dy) { return pixel_dy != 0 ? pixel_dy : angle_dy; }

View wheel_step(const View& v, double dy, double px, double py, double card, double viewport)
{
    const double f = dy > 0 ? static_cast<double>(1.12f) : static_cast<double>(1.0f / 1.12f);
    const double z = v.zoom;
    // Limits the factor, not the zoom, so the pan below uses the step really taken. At zoom 60 a
    // step up gives 64/60 and lands on 64; at 64 the factor is 1.
    const double k = std::max(min_zoom / z, std::min(max_zoom / z, f));
    const double cx = card / 2, cy = viewport / 2;
    View out;
    // Keeps the page point under the pointer in place. From zoom 1 and pan 0, with the pointer 100
    // right of the centre, a step up moves the pan to -12.
    out.pan_x = as_float(k * v.pan_x + (1 - k) * (px - cx));
    out.pan_y = as_float(k * v.pan_y + (1 - k) * (py - cy));
    out.zoom = as_float(k * z);
    if (k == 1)
        return v;  // at a limit nothing moves
    return out;
}

View drag_step(const View& v, double dx, double dy)
{
    return {v.zoom, as_float(dx + v.pan_x), as_float(dy + v.pan_y)};
}

double shimmer_x(double t_ms, double sheet_width)
{
    // Runs from a quarter of the width before the sheet to a quarter past it every 1800 ms; at 900
    // ms it is at half the width.
    return as_float((fract(t_ms / 1800) * 1.5 - 0.25) * sheet_width);
}

// Runs from -80 to 176 every 1400 ms, so the block enters and leaves the track; at 700 ms it is at
// 48.
double progress_block_x(double t_ms) { return as_float((fract(t_ms / 1400) * 1.6 - 0.5) * 160); }

std::optional<double> parse_ui_number(const QString& text, QChar decimal_point)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    std::string c_form;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        c_form += static_cast<char>(text[i++].unicode());
    const QString rest = text.mid(i).toLower();
    if (rest == QLatin1String("inf") || rest == QLatin1String("infinity"))
        return c_form == "-" ? -HUGE_VAL : HUGE_VAL;
    if (rest == QLatin1String("nan"))
        return std::nan("");

    // Counts digits on both sides of the point, so "5." and ".5" pass while a lone point or sign
    // does not.
    int digits = 0;
    while (i < n && is_digit(text[i])) {
        c_form += static_cast<char>(text[i++].unicode());
        ++digits;
    }
    if (i < n && text[i] == decimal_point) {
        c_form += '.';
        ++i;
        while (i < n && is_digit(text[i])) {
            c_form += static_cast<char>(text[i++].unicode());
            ++digits;
        }
    }
    if (digits == 0)
        return std::nullopt;
    if (i < n && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        c_form += 'e';
        ++i;
        if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
            c_form += static_cast<char>(text[i++].unicode());
        int exponent_digits = 0;
        while (i < n && is_digit(text[i])) {
            c_form += static_cast<char>(text[i++].unicode());
            ++exponent_digits;
        }
        // An exponent mark needs digits after it: "1e" is rejected, "1e3" is 1000.
        if (exponent_digits == 0)
            return std::nullopt;
    }
    // Leftover characters reject the whole text, so "12px" or a trailing space is no number.
    if (i != n)
        return std::nullopt;
    // Only the C form is left: digits, '.', 'e' and signs.
    return std::strtod(c_form.c_str(), nullptr);
}

int applied_size(const QString& text, int current, QChar decimal_point)
{
    const auto v = parse_ui_number(text, decimal_point);
    // The negated >= also turns NaN away, so "nan" keeps the current value as "0.5" does.
    if (!v || !(*v >= 1))
        return current;
    // Clamping comes before the cast, so even infinity becomes a valid int, 8192. "3000.9" gives
    // 3000.
    return static_cast<int>(std::trunc(std::clamp(*v, double(min_output_size), double(max_output_size))));
}

QString hover_name(int hovered_page, const QString& label, bool english)
{
    const long long n = static_cast<long long>(hovered_page) + 1;
    if (controls::grapheme_count(label) < 7) {
        if (label.isEmpty())
            return QStringLiteral("T") + QString::number(n);
        return label.toUpper();
    }
    return page_number_caption(english, n);
}

HoverTitle hover_title(const QString& label, const QString& title, bool english)
{
    if (!title.isEmpty())
        return {title, false, 0};
    // A label this short is already on the first line from hover_name, so the placeholder is shown
    // here. A longer one is replaced there by the page caption and appears on this line instead.
    if (controls::grapheme_count(label) < 7)
        return {translated(english, "Chưa đặt tiêu đề trang PDF"), true, 0};
    return {label.toUpper(), false, 0.3};
}

double hover_card_width(double name_width, bool tag_shown, double tag_width, double title_width)
{
    // The tag is added after the name is capped, and the wider of the two lines is then capped at
    // 260, so the card is at most 288 wide.
    const double top = std::min(std::max(name_width, 0.0), hover_name_max) + (tag_shown ? 6 + tag_width : 0);
    return 28 + std::min(std::max(top, title_width), hover_title_max);
}

double hover_card_x(double window_width, double card_width, double hover_x)
{
    // The left bound is applied last and wins in a narrow window. A card 200 wide in a window of
    // 1456, hovered at 1400, is held at 1248.
    return std::max(std::min(window_width - card_width - 8, hover_x - card_width / 2), 160.0);
}

bool hover_tail_shown(double hover_x, double card_x, double card_width)
{
    const double d = hover_x - card_x;
    return d >= 18 && d <= card_width - 18;
}

} // namespace qm::preview
