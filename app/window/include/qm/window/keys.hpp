#pragma once
// The main window's keyboard shortcuts: one ordered list of rules, the first
// whose key, modifier and condition hold takes the press. A rule whose key
// matches but whose condition fails lets the search go on. The decision is
// pure; the caller performs the effects in order.

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qm::window {

// Keys the window distinguishes. Letters go by their key code, so Caps Lock
// and Shift do not change which letter a press is.
enum class Key {
    other,
    escape,
    enter,         // the main Return key
    keypad_enter,  // the keypad's Enter
    del,
    space,
    up,
    down,
    left,
    right,
    home,
    end,
    page_up,
    page_down,
    f5,
    f6,
    f10,
    menu,  // the context-menu key
    bracket_left,   // "[" (or "{" with Shift)
    bracket_right,  // "]" (or "}" with Shift)
    letter,
};

struct KeyPress {
    Key key = Key::other;
    char letter = 0;  // 'a'..'z' when key is Key::letter
    bool ctrl = false;
    bool shift = false;  // Alt and Meta are never read
};

// Everything the rules read.
struct KeyState {
    std::string dialog_kind;
    int open_settings_popup = 0;
    bool file_menu_open = false;
    bool help_menu_open = false;
    bool theme_picker_open = false;
    bool style_panel_open = false;
    bool page_preview_open = false;
    bool custom_resolution_open = false;
    bool about_open = false;
    bool source_list_open = false;  // the modal "Remove PDF" list
    int selected_mark = -1;
    int selected_page = -1;
    std::string page_edit_mode = "scale";
    bool presenting = false;
    int slide_menu_index = -1;
    int slide_menu_row = -1;  // the row the keys have chosen, -1 none
    // The current slide's card in window coordinates, -1 while it is not in the strip.
    double current_card_x = -1;
    bool slide_strip_focused = false;
    std::string tool = "select";
    int slide_count = 1;
    int current_slide = 0;
    double slide_view_width = 0;
    double slide_view_height = 0;
    // A text field holds the keys. The toolkit's fields let through the
    // keys they do not use at that moment (Up, Down, Left at the start,
    // Right at the end, Page Up, Page Down, Return after accepting), which
    // would otherwise change slides or move the selection while typing.
    bool text_field_focused = false;
    // The style panel's text content field holds the keys: while it does, no
    // window shortcut acts (F5 would start the show under the typing); the
    // field serves Escape, Ctrl+S and Ctrl+O itself.
    bool text_content_focused = false;
};

// Effects, performed in the order given.
using Value = std::variant<bool, int, double, std::string>;
struct Write {  // a bridge property := value
    std::string property;
    Value value;
    bool operator==(const Write&) const = default;
};
struct Call {  // a bridge callback with its arguments
    std::string callback;
    std::vector<Value> args;
    bool operator==(const Call&) const = default;
};
struct GoTo {  // slide_nav_go_to(index, direction)
    int index = 0;
    int direction = 1;
    bool operator==(const GoTo&) const = default;
};
struct SetPresenting {
    bool on = false;
    bool operator==(const SetPresenting&) const = default;
};
using Effect = std::variant<Write, Call, GoTo, SetPresenting>;

struct KeyOutcome {
    // 1..43; 37 is "no shortcut", 38 and 39 restack, 40 a typing key, 41 the source list, 42 the slide
    // menu's rows, 43 opens that menu
    int rule = 37;
    std::vector<Effect> effects;  // empty: swallowed, or no effect
};

// Nudge steps in screen pixels, without and with Shift.
inline constexpr double nudge_step = 1.0;
inline constexpr double nudge_step_shift = 10.0;

KeyOutcome decide_key(const KeyState& state, const KeyPress& press);
// A confirmation dialog is open: any dialog but the recovery offer, which
// leaves the window's keys alone.
bool confirm_dialog_open(std::string_view dialog_kind);

// Double to int, saturated at the int range; NaN gives 0.
int saturate_to_int(double value);

}  // namespace qm::window
