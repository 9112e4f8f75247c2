/*
 * Decides which tool panel goes with a selected page, where it stands and what its buttons yield,
 * and sizes the slide menu and source list cards. Placement starts from a Scene: room measures the
 * free space round the frame, panel_choice turns that into one panel, and the position functions
 * place it. The bar and the inspector measure the room again while being placed, so choice and
 * position agree only if both get the same Scene. Apart from the constant action table, no state
 * is kept between calls.
 */
#include "qm/pagetools/rules.hpp"

#include <algorithm>
#include <string>

namespace qm::pagetools {

// The frame's x and y count from the canvas corner, so adding the canvas origin gives window
// coordinates.
Box frame_in_window(const Scene& s)
{
    return {s.canvas.x + s.frame.x, s.canvas.y + s.frame.y, s.frame.width, s.frame.height};
}

Room room(const Scene& s)
{
    const Box f = frame_in_window(s);
    const Box& c = s.canvas;
    Room r;
    r.above = f.y - 12 - bar_height >= c.y + 8;
    // The gap of 12 + 22 + 8 is the 42 by which bar_y drops the bar below the frame; change them
    // together.
    r.below = c.bottom() - 8 >= f.bottom() + 12 + 22 + 8 + bar_height;
    r.right_of_frame = (c.right() - 16) - (f.right() + 16) >= inspector_width;
    r.right_of_canvas = (s.window_width - 24) - (c.right() + 12) >= inspector_width;
    r.left_of_frame = (f.x - 12) - inspector_width >= c.x + 8;
    return r;
}

double top_area(bool presenting) { return presenting ? 0 : 144; }

// A window 859 high leaves 859 - 72 - 144 - 4 = 639 when not presenting.
double available_height(const Scene& s) { return s.window_height - 72 - top_area(s.presenting) - 4; }

// Runs from 2 rows (uncropped, one page) to 5 (cropped, two or more pages), which inspector_height
// turns into 242 and 356.
int inspector_rows(bool is_cropped, int page_rows) { return 1 + (is_cropped ? 2 : 1) + (page_rows >= 2 ? 2 : 0); }

double inspector_height(int rows) { return 2.0 * (rows + 6) + 36.0 * rows + 154; }

bool inspector_fits(const Scene& s)
{
    const Room r = room(s);
    return !r.above && !r.below && r.beside()
           && available_height(s) >= inspector_height(inspector_rows(s.is_cropped, s.page_rows));
}

bool toolbar_fits(const Scene& s)
{
    const Room r = room(s);
    return !r.above && !r.below && !r.beside()
           && (s.window_width - 12) - (s.canvas.right() + 12) >= s.toolbar_width
           && available_height(s) >= toolbar_height;
}

bool panel_wanted(const Wants& w)
{
    return w.selected_page >= 0 && !w.presenting && w.tool == "select" && !w.popup_layer_open
           && w.open_settings_popup == 0 && w.live_page_id < 0;
}

// The inspector needs room beside the frame and the toolbar needs its absence, so at most one of
// them fits. The action bar takes every remaining case, even when it has no room above or below.
Panel panel_choice(bool wanted, const Scene& s)
{
    if (!wanted)
        return Panel::none;
    if (inspector_fits(s))
        return Panel::inspector;
    if (toolbar_fits(s))
        return Panel::toolbar;
    return Panel::action_bar;
}

const std::array<ActionInfo, action_count>& actions()
{
    // Row order matters: run indexes this table by the enum's value, and action_index returns a
    // position in it.
    static const std::array<ActionInfo, action_count> table{{
        {Action::scale, "scale", "Co giãn", "maximize-2", "", "scale"},
        {Action::crop, "crop", "Cắt ảnh", "crop", "", "crop"},
        {Action::reset_crop, "reset_crop", "Đặt lại cắt", "rotate-ccw", "reset_page_crop", ""},
        {Action::duplicate, "duplicate", "Nhân bản", "copy", "duplicate_placed_page", ""},
        {Action::bring_forward, "bring_forward", "Lên trên", "arrow-up-to-line", "bring_page_to_front", ""},
        {Action::send_backward, "send_backward", "Xuống dưới", "arrow-down-to-line", "send_page_to_back", ""},
        {Action::remove, "remove", "Xoá", "trash-2", "remove_placed_page", ""},
    }};
    return table;
}

int action_index(std::string_view key)
{
    const auto& t = actions();
    for (int i = 0; i < action_count; ++i)
        if (t[static_cast<std::size_t>(i)].key == key)
            return i;
    return -1;
}

bool applies(Action a, bool is_cropped, int page_rows)
{
    switch (a) {
    case Action::reset_crop:
        return is_cropped;
    case Action::bring_forward:
    case Action::send_backward:
        return page_rows >= 2;
    default:
        return true;
    }
}

// An action that doesn't apply gives an empty Effect. Otherwise either the mode or the callback is
// filled, as in the table.
Effect run(Action a, bool is_cropped, int page_rows)
{
    if (!applies(a, is_cropped, page_rows))
        return {};
    const ActionInfo& info = actions()[static_cast<std::size_t>(a)];
    return {info.mode, info.callback};
}

double bar_button_width(double label_width) { return label_width + 48; }

double bar_width(std::span<const double> label_widths)
{
    double sum = 0;
    for (double w : label_widths)
        sum += bar_button_width(w);
    // Mode group insets (2 + 2 + 2), both ends (4 + 4), two 9 px separators
    // and the seven 2 px gaps between the eight cells.
    return sum + 6 + 8 + 18 + 14;
}

double bar_x(const Scene& s, double width)
{
    const Box f = frame_in_window(s);
    const double right_limit = s.window_width - width - 12;
    // In a narrow window the right margin wins over the left limit of 164: width 600 in a window
    // of 700 gives x = 88, and 12 is the floor.
    if (right_limit < 164)
        return std::max(12.0, right_limit);
    return std::max(164.0, std::min(right_limit, f.x + f.width / 2 - width / 2));
}

double bar_y(const Scene& s)
{
    const Box f = frame_in_window(s);
    const Room r = room(s);
    if (r.above)
        return f.y - 56;
    if (r.below)
        return f.bottom() + 42;
    // With no room inside the canvas, the bar may still stand over its edge, but no higher than
    // 148. If that would touch the frame, it goes inside the frame's top instead.
    const double over = std::max(f.y - 56, 148.0);
    if (f.y >= over + bar_height + 4)
        return over;
    return std::max(s.canvas.y + 8, f.y + 12);
}

double toolbar_row_width(double label_width) { return std::max(label_width + 48, 112.0); }

double toolbar_width(std::span<const double> label_widths)
{
    double widest = 0;
    for (double w : label_widths)
        widest = std::max(widest, toolbar_row_width(w));
    return std::max(toolbar_min_width, 12 + widest);
}

double toolbar_x(const Scene& s, bool shown) { return s.canvas.right() + 12 + (shown ? 0 : 8); }

double toolbar_y(const Scene& s)
{
    const double t = top_area(s.presenting);
    return std::max(4 + t, std::min(s.window_height - 64 - 8 - toolbar_height, s.canvas.y - 24));
}

double inspector_x(const Scene& s, bool shown)
{
    const Room r = room(s);
    const Box f = frame_in_window(s);
    double x;
    if (r.right_of_frame)
        x = f.right() + 16;
    else if (r.right_of_canvas)
        x = std::max(s.canvas.right() + 12, s.window_width - 24 - inspector_width);
    else
        x = f.x - 16 - inspector_width;
    return x + (shown ? 0 : 8);
}

double inspector_y(const Scene& s)
{
    const Room r = room(s);
    const Box f = frame_in_window(s);
    const double h = inspector_height(inspector_rows(s.is_cropped, s.page_rows));
    if (r.right_of_canvas && !r.right_of_frame)
        return s.canvas.y - 24;
    // The outermost limit wins: the panel follows the frame's top, is held within the canvas, and
    // lastly is kept clear of the window's bottom even if that lifts it above the canvas.
    return std::min(s.window_height - 72 - h, std::max(s.canvas.y + 8, std::min(s.canvas.bottom() - 8 - h, f.y)));
}

double inspector_row_width(double content_width) { return std::max(content_width + 24, 196.0); }

// Splits 190 between two segments, evenly unless one needs more than 95. Contents of 100 and 50
// need 108 and 58, giving 108 and 82. If both can't fit, each keeps its own need and the total may
// pass 190.
std::array<double, 2> mode_segment_widths(double scale_content, double crop_content)
{
    constexpr double room_for_both = 196 - 2 - 2 - 2;
    const double a = scale_content + 8;
    const double b = crop_content + 8;
    if (a + b >= room_for_both)
        return {a, b};
    const double half = room_for_both / 2;
    if (a > half)
        return {a, room_for_both - a};
    if (b > half)
        return {room_for_both - b, b};
    return {half, half};
}

std::string page_number(int page_index)
{
    if (page_index < 0)
        return {};
    // Widened before adding 1 so the largest int can't overflow. Index 0 gives "01" and index 9
    // gives "10".
    std::string n = std::to_string(static_cast<long long>(page_index) + 1);
    if (n.size() < 2)
        n.insert(0, 1, '0');
    return n;
}

std::string page_label(int page_index, int label_rows, std::string_view label)
{
    if (page_index < 0 || page_index >= label_rows)
        return {};
    if (!label.empty())
        return std::string(label);
    return "T" + std::to_string(static_cast<long long>(page_index) + 1);
}

Box slide_menu_card(double anchor_x, double window_width, double window_height)
{
    return {std::min(anchor_x, window_width - 220), window_height - 160, slide_menu_width, slide_menu_height};
}

std::string_view slide_menu_kind(int entry) { return entry == 0 ? "duplicate" : "delete"; }

Box source_list_card(double window_width, double window_height, int rows)
{
    const double full = source_row_height * std::max(rows, 0) + 50;
    // The floor of 50 matches the part of the card that isn't rows, so source_rows_viewport
    // doesn't go negative in a very low window.
    const double room_left = std::max(50.0, window_height - 24 - 180);
    return {(window_width - source_list_width) / 2, 180, source_list_width, std::min(full, room_left)};
}

double source_rows_viewport(double window_width, double window_height, int rows)
{
    return source_list_card(window_width, window_height, rows).height - 50;
}

} // namespace qm::pagetools
