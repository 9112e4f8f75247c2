#pragma once
// Rules of the placed-page tools: which of the three panels offers the page's
// actions (floating bar, vertical toolbar, inspector card), where each stands,
// when an action can apply, the inspector's page texts, and the places of the
// slide menu and the source list. Pure functions over the window's geometry;
// the markup binds to them through the PageTools singleton.

#include <array>
#include <span>
#include <string>
#include <string_view>

namespace qm::pagetools {

// A rectangle in logical pixels.
struct Box {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    double right() const { return x + width; }
    double bottom() const { return y + height; }
};

// What the panel choice reads of the main window.
struct Scene {
    double window_width = 0;
    double window_height = 0;
    Box canvas;                    // window coordinates
    Box frame;                     // selected frame, canvas coordinates
    bool presenting = false;
    bool is_cropped = false;
    int page_rows = 0;             // placed pages on the current slide
    double toolbar_width = 124;    // the toolbar panel's width (see toolbar_width)
};

// The selected frame in window coordinates.
Box frame_in_window(const Scene& s);

// The room tests, each inclusive.
struct Room {
    bool above = false;            // the bar fits above the frame
    bool below = false;            // the bar fits below it
    bool right_of_frame = false;   // the inspector fits right of the frame, inside the canvas
    bool right_of_canvas = false;  // the inspector fits right of the canvas
    bool left_of_frame = false;    // the inspector fits left of the frame
    bool beside() const { return right_of_frame || right_of_canvas || left_of_frame; }
};
Room room(const Scene& s);

constexpr double inspector_width = 208;
constexpr double bar_height = 44;
constexpr double toolbar_height = 298;
constexpr double toolbar_min_width = 124;

// Height of the top area above the canvas: 144 while editing, 0 while presenting.
double top_area(bool presenting);
// Height the inspector and the toolbar may take: H − 72 − t − 4.
double available_height(const Scene& s);
// Action rows of the inspector: Duplicate and Delete, Reset crop while
// cropped, Bring forward and Send backward with two pages or more.
int inspector_rows(bool is_cropped, int page_rows);
// 38 n + 166.
double inspector_height(int rows);
bool inspector_fits(const Scene& s);
bool toolbar_fits(const Scene& s);

// The common condition of the three panels.
struct Wants {
    int selected_page = -1;
    bool presenting = false;
    std::string_view tool = "select";
    bool popup_layer_open = false;
    int open_settings_popup = 0;
    int live_page_id = -1;
};
bool panel_wanted(const Wants& w);

enum class Panel { none = 0, action_bar = 1, toolbar = 2, inspector = 3 };
// At most one panel: the inspector when it fits, else the toolbar when it
// fits, else the action bar.
Panel panel_choice(bool wanted, const Scene& s);

// The seven actions, in the order every panel shows them.
enum class Action { scale = 0, crop, reset_crop, duplicate, bring_forward, send_backward, remove };
constexpr int action_count = 7;
struct ActionInfo {
    Action action;
    std::string_view key;       // the name the markup uses
    std::string_view label;     // Vietnamese source text
    std::string_view icon;      // Lucide icon name
    std::string_view callback;  // bridge callback, empty for the mode switches
    std::string_view mode;      // page_edit_mode written, empty for the others
};
const std::array<ActionInfo, action_count>& actions();
// The action named `key`, or -1.
int action_index(std::string_view key);
// Whether the action can apply to the selection now.
bool applies(Action a, bool is_cropped, int page_rows);

// What running an action does: write `page_edit_mode`, invoke `callback`
// with the selected page, or nothing.
struct Effect {
    std::string_view mode;
    std::string_view callback;
    bool nothing() const { return mode.empty() && callback.empty(); }
};
Effect run(Action a, bool is_cropped, int page_rows);

// Floating action bar. Button i is its label's width + 48; the bar adds the
// mode group's insets, two separators, gaps and its ends.
double bar_button_width(double label_width);
double bar_width(std::span<const double> label_widths);
// Centred on the frame and kept 12 px inside the window's right edge and
// 164 px from its left; a bar wider than the room between them starts 12 px
// from the left edge so that Delete stays in the window.
double bar_x(const Scene& s, double width);
double bar_y(const Scene& s);

// Vertical toolbar. A row is its label's width + 48, at least 112; the panel
// grows to hold its widest row with its 6 px margins.
double toolbar_row_width(double label_width);
double toolbar_width(std::span<const double> label_widths);
double toolbar_x(const Scene& s, bool shown);
double toolbar_y(const Scene& s);

// Inspector card.
double inspector_x(const Scene& s, bool shown);
double inspector_y(const Scene& s);
// An action row: its content's width + 24, at least 196.
double inspector_row_width(double content_width);
// Widths of the two mode segments sharing 196 px (2 px ends and gap), each
// at least its content + 8.
std::array<double, 2> mode_segment_widths(double scale_content, double crop_content);

// "07" for page index 6, "100" for 99; empty below 0.
std::string page_number(int page_index);
// The label line: the page's own label, else "T" and its number, else empty
// (no page, or fewer label rows than the index).
std::string page_label(int page_index, int label_rows, std::string_view label);

// Slide context menu card.
constexpr double slide_menu_width = 212;
constexpr double slide_menu_height = 92;
Box slide_menu_card(double anchor_x, double window_width, double window_height);
// Entry 0 duplicates, any other deletes.
std::string_view slide_menu_kind(int entry);

// Source list card: centred, 180 from the top, 40 per row + 50, but ending
// 24 px above the window's bottom; the rows scroll inside it.
constexpr double source_list_width = 460;
constexpr double source_row_height = 40;
Box source_list_card(double window_width, double window_height, int rows);
// Height of the scrolling rows area inside the card.
double source_rows_viewport(double window_width, double window_height, int rows);

} // namespace qm::pagetools
