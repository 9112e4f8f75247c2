/*
 * Turns widths, counts and theme modes into the geometry of the strip and the settings row, and
 * maps indices to sizes and transition names. No call remembers an earlier one: the caller passes
 * in the offset, mode or popup in force and stores what comes back. The strip part rests on
 * pitch(): row width, drop slot, reveal and marker position go through it and so agree with each
 * other. The scroll offset runs from strip width minus content width up to 0, and both wheel and
 * reveal hold it there.
 */
#include "qm/slidestrip/rules.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qm::slidestrip {

namespace {

constexpr double tile_width = 40;
constexpr double gap = 8;

// Any value but 0 and 1, negative ones included, counts as mode 2, the narrowest card.
int clamp_mode(int mode) { return mode == 0 || mode == 1 ? mode : 2; }

double finite_or(double v, double fallback) { return std::isfinite(v) ? v : fallback; }

// Two numbers are the same size when they differ by less than a millionth.
bool same(double a, double b) { return std::abs(a - b) < 1e-6; }

// Replaces each "{}" with the next argument in order. A placeholder beyond the last argument
// vanishes, a surplus argument is ignored, and a "{" without its "}" is copied as it stands.
std::string fill(std::string_view text, std::span<const std::string> args)
{
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '{' && i + 1 < text.size() && text[i + 1] == '}') {
            if (next < args.size())
                out += args[next];
            ++next;
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

int strip_mode(double strip_width, int slides)
{
    // The product is taken in double, so a huge slide count cannot overflow an int.
    const double n = std::max(slides, 0);
    // 154 and 88 repeat card_width's values and must change with them. The gaps are not counted:
    // five slides get wide cards from 5 * 154 + 40 = 810 px, though their row is 850 px wide and
    // still scrolls a little.
    if (strip_width >= 154 * n + tile_width)
        return 0;
    if (strip_width >= 88 * n + tile_width)
        return 1;
    return 2;
}

double card_width(int mode)
{
    switch (clamp_mode(mode)) {
    case 0: return 154;
    case 1: return 88;
    default: return 40;
    }
}

double pitch(int mode) { return card_width(mode) + gap; }

// The last card's gap separates it from the tile, so n slides take n full pitches: three wide
// cards give 3 * 162 + 40 = 526.
double row_width(int slides, int mode) { return std::max(slides, 0) * pitch(mode) + tile_width; }

double viewport_width(double strip_width, int slides, int mode)
{
    return std::max(finite_or(strip_width, 0), row_width(slides, mode));
}

double strip_width_estimate(double window_width, double heading_width, double settings_width)
{
    return window_width - 48 - 24 - heading_width - settings_width;
}

bool drag_started(double press_x, double x) { return std::abs(x - press_x) > 5; }

// A slot changes at half a pitch: in mode 0, x = 80 in card 1 gives floor(1 + 0.49 + 0.5) = 1, and
// x = 82 gives 2.
int drop_slot(int index, double x, int mode, int slides)
{
    const int n = std::max(slides, 0);
    // A position that is no number leaves the card where it is.
    const double at = std::isfinite(x) ? std::floor(index + x / pitch(mode) + 0.5) : index;
    // Clamped while still a double, because converting an out-of-range double to int is undefined.
    return static_cast<int>(std::clamp(at, 0.0, static_cast<double>(n)));
}

// The slot counts positions with the slide still in the row, so taking it out shifts later slots
// down by one. From card 1, slot 3 lands at 2, while slots 1 and 2 both mean no move.
std::optional<int> move_target(int from, int slot, int slides)
{
    if (from < 0 || from >= slides)
        return std::nullopt;
    int t = std::min(std::max(slot, 0), slides);
    if (slot > from)
        t -= 1;
    if (t == from)
        return std::nullopt;
    return t;
}

Wheel wheel(double vx, double dx, double dy, double strip_width, double content_width)
{
    if (content_width <= strip_width)
        return {false, vx};
    // Only the larger axis scrolls; on a tie the sideways delta is taken.
    const double d = std::abs(dy) > std::abs(dx) ? dy : dx;
    // A delta that is no number would poison the offset for good.
    if (!std::isfinite(vx + d))
        return {true, vx};
    // With a strip of 800 and content of 1000, an offset of -150 moved by -60 stops at -200. The
    // event counts as accepted at either end too.
    return {true, std::max(strip_width - content_width, std::min(vx + d, 0.0))};
}

double wheel_pixels(double pixel_delta, double angle_delta) { return pixel_delta != 0 ? pixel_delta : angle_delta / 2; }

double reveal(double vx, double strip_width, double content_width, int current, int mode)
{
    if (content_width <= strip_width)
        return 0;
    const double low = strip_width - content_width;
    double v = std::max(low, std::min(finite_or(vx, 0), 0.0));
    // Example in mode 1 with 20 slides and a strip of 800: card 10 starts at 960 and its right
    // limit is 1152, so an offset of 0 becomes 800 - 1152 = -352.
    const double p = pitch(mode);
    const double left = std::max(current, 0) * p;
    // The current card, the gap after it and the next card (or the tile)
    // stay in view: two pitches from the card's left edge.
    const double right = left + 2 * p;
    if (v + left < 0)
        v = 0.0 - left;
    else if (v + right > strip_width)
        v = std::max(low, strip_width - right);
    return v;
}

// Half a pixel of slack here and in end_fade keeps a rounding remainder at either end from showing
// a fade.
bool start_fade(double vx) { return vx < -0.5; }

bool end_fade(double vx, double strip_width, double content_width) { return vx > strip_width - content_width + 0.5; }

double marker_x(int slot, int mode) { return static_cast<double>(slot) * pitch(mode); }

// Placed pages win over marks: a slide with 2 pages and 5 marks is summed up by its pages.
Summary summary_kind(int placed_pages, int marks)
{
    if (placed_pages != 0)
        return Summary::pages;
    if (marks >= 1)
        return Summary::marks;
    return Summary::empty;
}

std::string caption(std::string_view slide_template, int index, int mode)
{
    // Widened before adding 1, so the largest int index does not overflow.
    const std::string number = std::to_string(static_cast<long long>(index) + 1);
    if (clamp_mode(mode) == 2)
        return number;
    return fill(slide_template, std::array{number});
}

int direction(int index, int current) { return index >= current ? 1 : -1; }

CardRow card_row(int mode, double caption_w, double separator_w, double summary_w, double ellipsis_w)
{
    mode = clamp_mode(mode);
    const double width = card_width(mode);
    const double padding = mode == 2 ? 0 : 14;
    constexpr double spacing = 6;
    const double room = width - 2 * padding;
    // A negative or non-finite width counts as 0, so one bad measurement cannot spread into the
    // positions.
    const auto clean = [](double w) { return std::isfinite(w) ? std::max(w, 0.0) : 0.0; };
    CardRow row;
    row.caption_width = std::min(clean(caption_w), room);
    double used = row.caption_width;
    if (mode == 0) {
        const double with_separator = spacing + clean(separator_w) + spacing;
        const double left = room - row.caption_width - with_separator;
        const double wanted = clean(summary_w);
        // Both wanted and the ellipsis width are at least 0, so a shown summary never gets a
        // negative width. In the 126 px room, a caption of 50 and a separator of 4 leave 60: a
        // summary of 80 is cut to 60. A caption of 120 leaves -10 and the summary goes.
        if (wanted <= left || left >= clean(ellipsis_w)) {
            row.summary_shown = true;
            row.summary_width = std::min(wanted, left);
            used += with_separator + row.summary_width;
        }
    }
    row.x = padding + std::max(0.0, (room - used) / 2);
    return row;
}

bool nothing_to_present(int current_page_count, int slide_rows, int theme_mode)
{
    return current_page_count == 0 && slide_rows <= 1 && theme_mode != 2;
}

bool wide(double window_width) { return window_width >= 1100; }

double caption_width(double label_width) { return label_width + 4; }

double present_width(double text_width) { return std::max(140.0, 20 + 18 + 8 + text_width + 20); }

double sheen_width(double present_width) { return present_width - 28; }

// Goes together with knob_x: the off knob's centre is at 8 either way, 2 + 12 / 2 or 4 + 8 / 2.
double knob_size(bool on, int theme_mode) { return theme_mode == 2 && !on ? 8 : 12; }

double knob_x(bool on, int theme_mode)
{
    if (on)
        return 14;
    return theme_mode == 2 ? 4 : 2;
}

double hover_card_width(double title_width, double body_width)
{
    return std::max(std::max(title_width, body_width) + 28, 268.0);
}

// Lays the cells out with one running cursor, so the order of the cell calls is the order on
// screen. Without captions the fields start at 0, 226 and 376 and the button at 546; the captions'
// positions and widths then stay 0.
SettingsLayout settings_layout(bool wide, double size_label_width, double transition_label_width,
                               double present_text_width)
{
    SettingsLayout l;
    double x = 0;
    const auto cell = [&x](double width) {
        const double at = x;
        x += width + gap + 4;  // the row's 12 px spacing
        return at;
    };
    if (wide) {
        l.size_caption_width = caption_width(size_label_width);
        l.size_caption_x = cell(l.size_caption_width);
    }
    l.size_field_x = cell(214);
    if (wide) {
        l.transition_caption_width = caption_width(transition_label_width);
        l.transition_caption_x = cell(l.transition_caption_width);
    }
    l.transition_field_x = cell(138);
    l.pan_x = cell(134);
    cell(12);
    l.present_width = present_width(present_text_width);
    l.present_x = cell(l.present_width);
    // Taken from the button's right edge, because the cursor already includes a gap after it.
    l.width = l.present_x + l.present_width;
    return l;
}

double hover_card_x(double card_width) { return (134 - card_width) / 2; }

// Six options give a height of 224 at y = -222, so the list's bottom edge reaches 2 px into the
// field.
Rect list_geometry(double field_width, double value_text_width, int options)
{
    const double n = std::max(options, 0);
    const double w = std::max(field_width, value_text_width + 64);
    return {(field_width - w) / 2, -(36 * n + 6), w, 36 * n + 8};
}

Rect catcher_hole(double field_window_x, double field_window_y, Rect free_area)
{
    return {free_area.x - (field_window_x - 5000), free_area.y - (field_window_y - 5000), free_area.width,
            free_area.height};
}

Rect catcher_edges(Rect hole)
{
    constexpr double size = 10000;
    const double top = std::clamp(finite_or(hole.y, 0), 0.0, size);
    // Bottom is kept at or below top, and right at or beyond left, so a hole outside the catcher
    // shrinks to nothing instead of turning inside out.
    const double bottom = std::max(top, std::min(size, finite_or(hole.y + hole.height, 0)));
    const double left = std::clamp(finite_or(hole.x, 0), 0.0, size);
    const double right = std::max(left, std::min(size, finite_or(hole.x + hole.width, 0)));
    return {left, top, right, bottom};
}

int toggled_popup(int open_popup, int popup_id) { return open_popup == popup_id ? 0 : popup_id; }

const std::array<Preset, 5>& presets()
{
    // The position in this table is the option index that size_index returns and preset_size
    // takes; custom_size_index must stay one past the end.
    static const std::array<Preset, 5> table{{
        {{1920, 1080}, "1920 \u00d7 1080 \u00b7 16:9"},
        {{3840, 2160}, "3840 \u00d7 2160 \u00b7 4K"},
        {{1280, 720}, "1280 \u00d7 720 \u00b7 16:9"},
        {{1024, 768}, "1024 \u00d7 768 \u00b7 4:3"},
        {{4961, 3508}, "4961 \u00d7 3508 \u00b7 A3"},
    }};
    return table;
}

int size_index(double width, double height)
{
    // The order of the tests: the 4K, 720p, 4:3 and A3 pairs before the default.
    for (int i : {1, 2, 3, 4, 0}) {
        const Size s = presets()[static_cast<std::size_t>(i)].size;
        if (same(width, s.width) && same(height, s.height))
            return i;
    }
    return custom_size_index;
}

std::optional<Size> preset_size(int index)
{
    if (index < 0 || index >= static_cast<int>(presets().size()))
        return std::nullopt;
    return presets()[static_cast<std::size_t>(index)].size;
}

std::string custom_option(std::string_view custom_template, std::string_view choose_text, int width, int height)
{
    if (size_index(width, height) != custom_size_index)
        return std::string(choose_text);
    return fill(custom_template, std::array{std::to_string(width), std::to_string(height)});
}

bool opens_custom_dialog(int index, bool dialog_available)
{
    return !preset_size(index) && dialog_available;
}

const std::array<std::string_view, 4>& transition_ids()
{
    static const std::array<std::string_view, 4> ids{"slide", "zoom", "fade", "cube"};
    return ids;
}

// The match is exact, case included. The loop skips "slide" because index 0 is also the answer for
// an unknown id.
int transition_index(std::string_view id)
{
    for (int i = 1; i < 4; ++i)
        if (id == transition_ids()[static_cast<std::size_t>(i)])
            return i;
    return 0;
}

// Index 3 and any index outside the table give the last id, whereas transition_index falls back to
// the first.
std::string_view transition_id(int index)
{
    if (index >= 0 && index < 3)
        return transition_ids()[static_cast<std::size_t>(index)];
    return transition_ids()[3];
}

} // namespace qm::slidestrip
