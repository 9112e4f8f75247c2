/*
 * Checks decide_key, which turns a KeyState and a KeyPress into a rule number and an ordered list
 * of effects, without opening a window. The main table starts each case from one base state, lets
 * a setup change it, and compares both the rule and the effects. The sequence tests press Escape
 * repeatedly and change the state by hand between presses, because the effects are returned as
 * data and nothing here carries them out. The remaining tests pin two helpers, the conversion of
 * doubles to int and the question of which dialog kinds count as confirmations.
 */
#include "qm/window/keys.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace qm::window;

namespace {

using S = std::string;
using Setup = std::function<void(KeyState&)>;

// For keys that carry no character; the character field is 0. The order of the braces follows
// KeyPress: key, character, Ctrl, Shift.
KeyPress key(Key k, bool ctrl = false, bool shift = false) { return {k, 0, ctrl, shift}; }
// For character keys. The table passes the lower-case letter even with Shift, so Ctrl+Shift+Z is
// letter('z', true, true) and Shift is told by its own flag.
KeyPress letter(char c, bool ctrl = false, bool shift = false) { return {Key::letter, c, ctrl, shift}; }

// A state with a slide view of 800 x 450, slide 2 of 5 current.
KeyState base() {
    // Indices count from 0, so from slide 2 the next is 3, the previous 1, the first 0 and the
    // last 4. The four targets differ, and a row that expects one cannot pass with another. The
    // unequal view sides likewise tell a horizontal nudge from a vertical one.
    KeyState s;
    s.slide_count = 5;
    s.current_slide = 2;
    s.slide_view_width = 800;
    s.slide_view_height = 450;
    return s;
}

// One case of the table: `setup` changes a fresh base(), `press` is the key, and the rest is what
// decide_key must answer. Effects are compared in order, not as a set.
struct Row {
    const char* name;
    Setup setup;
    KeyPress press;
    // Needed beside the effects because many cases expect none. An arrow behind the About box
    // gives 11, one in a text field gives 40 and a key that nothing takes gives 37, all with an
    // empty list.
    int rule;
    std::vector<Effect> effects;
};

const Setup none = [](KeyState&) {};
const Setup dialog_close = [](KeyState& s) { s.dialog_kind = "close"; };
// Page 7 is unlike the current slide 2 and the mark 3 used in the table, so a call made with the
// wrong one of these numbers shows up as a mismatch.
const Setup page_selected = [](KeyState& s) { s.selected_page = 7; };
const Setup presenting = [](KeyState& s) { s.presenting = true; };
// Some field other than the text content field. Such a field keeps its editing keys, but Ctrl+S
// still saves (20) and F5 still presents (33).
const Setup typing = [](KeyState& s) { s.text_field_focused = true; };
// Sets both flags. With the second one Ctrl+S, F5 and Escape also end in rule 40 with no effects,
// where `typing` alone lets them through.
const Setup text_content = [](KeyState& s) {
    s.text_field_focused = true;
    s.text_content_focused = true;
};
// Crop mode goes with a selected page, so Escape must end the crop (34) before it may clear the
// selection (36).
const Setup cropping = [](KeyState& s) {
    s.selected_page = 7;
    s.page_edit_mode = "crop";
};

// Wraps a property write as an Effect, so that table rows compare directly with what decide_key
// returns.
Effect w(const char* p, Value v) { return Write{p, std::move(v)}; }
// Callbacks without arguments, such as "undo", leave the list out and compare equal to a Call with
// an empty one.
Effect c(const char* cb, std::vector<Value> a = {}) { return Call{cb, std::move(a)}; }
// The amounts are percentages of the slide view: 1 px of 800 is 0.125, and 10 px with Shift is
// 1.25. They pass through float and back because effects are compared exactly: 1 / 450 * 100 has
// no exact binary form, and its double and float roundings differ. The page is fixed at 7, so this
// fits states that select page 7.
Effect nudge(double dx, double dy) {
    return Call{"nudge_placed_page", {7, double(static_cast<float>(dx)), double(static_cast<float>(dy))}};
}

// Names the effect in a failure message. Writes and calls show their name without value or
// arguments, so two that differ just there read the same.
std::string describe(const Effect& e) {
    // std::visit needs an overload for each alternative of Effect, so a newly added kind of effect
    // does not compile until it is described here.
    struct {
        std::string operator()(const Write& x) const { return "write " + x.property; }
        std::string operator()(const Call& x) const { return "call " + x.callback; }
        std::string operator()(const GoTo& x) const {
            return "go_to " + std::to_string(x.index) + "," + std::to_string(x.direction);
        }
        std::string operator()(const SetPresenting& x) const { return std::string("present ") + (x.on ? "on" : "off"); }
    } v;
    return std::visit(v, e);
}

// Rows often set two conditions at once to fix which one wins. "file menu escape" also has the
// help menu open and expects 3, not 4; "delete: strip first" has a mark and a page selected as
// well and expects the slide to be deleted. Dropping the seemingly idle second condition would
// lose that check.
const std::vector<Row>& rows() {
    // Rule numbers are labels, not the order of precedence. F5 in the text content field gives 40
    // rather than 33, and Escape with the source list open gives 41 rather than 36, though a
    // dialog's rule 1 still comes before both. The order of effects matters too: opening the slide
    // menu writes its position and row before the index that opens it, and taking a row closes the
    // menu before the action runs with the index the menu had.
    static const std::vector<Row> table = {
        // 1: confirmation dialog
        {"dialog escape", dialog_close, key(Key::escape), 1, {c("dialog_action", {S("cancel")})}},
        {"dialog return", dialog_close, key(Key::enter), 1, {c("dialog_action", {S("save")})}},
        {"dialog keypad enter", dialog_close, key(Key::keypad_enter), 1, {}},
        {"dialog delete", [](KeyState& s) { s.dialog_kind = "close"; s.selected_page = 7; }, key(Key::del), 1, {}},
        {"dialog arrow", [](KeyState& s) { s.dialog_kind = "delete"; s.selected_page = 7; }, key(Key::left), 1, {}},
        {"dialog ctrl+s", dialog_close, letter('s', true), 1, {}},
        {"dialog f5", dialog_close, key(Key::f5), 1, {}},
        {"recover bar swallows nothing", [](KeyState& s) { s.dialog_kind = "recover"; }, letter('s', true), 20,
         {w("file_menu_open", false), c("run_action", {S("save")})}},
        {"recover bar f5", [](KeyState& s) { s.dialog_kind = "recover"; }, key(Key::f5), 33, {SetPresenting{true}}},
        // 2..13: pop-ups
        {"settings pop-up escape", [](KeyState& s) { s.open_settings_popup = 2; s.file_menu_open = true; },
         key(Key::escape), 2, {w("open_settings_popup", 0)}},
        {"file menu escape", [](KeyState& s) { s.file_menu_open = true; s.help_menu_open = true; }, key(Key::escape),
         3, {w("file_menu_open", false)}},
        {"help menu escape", [](KeyState& s) { s.help_menu_open = true; }, key(Key::escape), 4,
         {w("help_menu_open", false)}},
        {"help menu down", [](KeyState& s) { s.help_menu_open = true; }, key(Key::down), 5, {c("move_focus", {1})}},
        {"help menu up", [](KeyState& s) { s.help_menu_open = true; }, key(Key::up), 5, {c("move_focus", {-1})}},
        {"help menu swallows ctrl+o", [](KeyState& s) { s.help_menu_open = true; }, letter('o', true), 5, {}},
        {"theme picker escape", [](KeyState& s) { s.theme_picker_open = true; }, key(Key::escape), 6,
         {w("theme_picker_open", false)}},
        {"style panel escape with mark",
         [](KeyState& s) { s.style_panel_open = true; s.selected_mark = 3; }, key(Key::escape), 7,
         {w("edit_text", S()), c("select_mark", {-1}), w("style_panel_open", false)}},
        {"style panel escape", [](KeyState& s) { s.style_panel_open = true; }, key(Key::escape), 7,
         {w("edit_text", S()), w("style_panel_open", false)}},
        {"preview escape", [](KeyState& s) { s.page_preview_open = true; s.about_open = true; }, key(Key::escape), 8,
         {w("page_preview_open", false)}},
        {"resolution escape", [](KeyState& s) { s.custom_resolution_open = true; }, key(Key::escape), 9,
         {w("custom_resolution_open", false)}},
        {"about escape", [](KeyState& s) { s.about_open = true; }, key(Key::escape), 10, {w("about_open", false)}},
        {"about swallows right", [](KeyState& s) { s.about_open = true; }, key(Key::right), 11, {}},
        {"preview swallows delete", [](KeyState& s) { s.page_preview_open = true; s.selected_page = 7; },
         key(Key::del), 11, {}},
        {"file menu down", [](KeyState& s) { s.file_menu_open = true; }, key(Key::down), 12, {c("move_focus", {1})}},
        {"theme picker up", [](KeyState& s) { s.theme_picker_open = true; }, key(Key::up), 12,
         {c("move_focus", {-1})}},
        {"file menu swallows space", [](KeyState& s) { s.file_menu_open = true; }, key(Key::space), 13, {}},
        {"theme picker swallows end", [](KeyState& s) { s.theme_picker_open = true; }, key(Key::end), 13, {}},
        {"file menu still opens", [](KeyState& s) { s.file_menu_open = true; }, letter('o', true), 19,
         {w("file_menu_open", false), c("run_action", {S("open")})}},
        {"settings pop-up: left does nothing", [](KeyState& s) { s.open_settings_popup = 1; s.selected_page = 7; },
         key(Key::left), 13, {}},
        {"settings pop-up: up nudges", [](KeyState& s) { s.open_settings_popup = 1; s.selected_page = 7; },
         key(Key::up), 14, {nudge(0, 1.0 / 450 * -100)}},
        {"settings pop-up: down nudges", [](KeyState& s) { s.open_settings_popup = 1; s.selected_page = 7; },
         key(Key::down), 14, {nudge(0, 1.0 / 450 * 100)}},
        // 14: nudge
        {"nudge left", page_selected, key(Key::left), 14, {nudge(1.0 / 800 * -100, 0)}},
        {"nudge right shift", page_selected, key(Key::right, false, true), 14, {nudge(10.0 / 800 * 100, 0)}},
        {"nudge down shift", page_selected, key(Key::down, false, true), 14, {nudge(0, 10.0 / 450 * 100)}},
        {"zero slide view nudges nothing", [](KeyState& s) { s.selected_page = 7; s.slide_view_width = 0; },
         key(Key::left), 14, {}},
        {"NaN slide view nudges nothing",
         [](KeyState& s) { s.selected_page = 7; s.slide_view_height = std::numeric_limits<double>::quiet_NaN(); },
         key(Key::up), 14, {}},
        {"infinite slide view nudges nothing",
         [](KeyState& s) { s.selected_page = 7; s.slide_view_width = std::numeric_limits<double>::infinity(); },
         key(Key::right), 14, {}},
        {"nudge not while presenting", [](KeyState& s) { s.selected_page = 7; s.presenting = true; },
         key(Key::right), 28, {GoTo{3, 1}}},
        // 15..18
        {"slide menu escape", [](KeyState& s) { s.slide_menu_index = 0; }, key(Key::escape), 15,
         {w("slide_menu_index", -1)}},
        // The slide menu keeps the strip's keys from the slide behind it (the current slide need not be its slide).
        {"slide menu delete", [](KeyState& s) { s.slide_menu_index = 0; s.slide_strip_focused = true; }, key(Key::del),
         13, {}},
        {"slide menu page down", [](KeyState& s) { s.slide_menu_index = 1; }, key(Key::page_down), 13, {}},
        {"slide menu right", [](KeyState& s) { s.slide_menu_index = 1; s.selected_page = 7; }, key(Key::right), 13,
         {}},
        // Up and Down choose the menu's rows (never nudging the page behind it); Return, Enter or Space
        // takes the chosen row for the menu's slide.
        {"slide menu up chooses its last row", [](KeyState& s) { s.slide_menu_index = 1; s.selected_page = 7; },
         key(Key::up), 42, {w("slide_menu_row", 1)}},
        {"slide menu down chooses its first row", [](KeyState& s) { s.slide_menu_index = 1; }, key(Key::down), 42,
         {w("slide_menu_row", 0)}},
        {"slide menu down wraps", [](KeyState& s) { s.slide_menu_index = 1; s.slide_menu_row = 1; }, key(Key::down),
         42, {w("slide_menu_row", 0)}},
        {"slide menu up wraps", [](KeyState& s) { s.slide_menu_index = 1; s.slide_menu_row = 0; }, key(Key::up), 42,
         {w("slide_menu_row", 1)}},
        {"slide menu return deletes the menu's slide",
         [](KeyState& s) { s.slide_menu_index = 4; s.slide_menu_row = 1; s.slide_strip_focused = true; },
         key(Key::enter), 42, {w("slide_menu_index", -1), c("slide_action", {S("delete"), 4})}},
        {"slide menu space duplicates", [](KeyState& s) { s.slide_menu_index = 0; s.slide_menu_row = 0; },
         key(Key::space), 42, {w("slide_menu_index", -1), c("slide_action", {S("duplicate"), 0})}},
        {"slide menu keypad enter", [](KeyState& s) { s.slide_menu_index = 3; s.slide_menu_row = 0; },
         key(Key::keypad_enter), 42, {w("slide_menu_index", -1), c("slide_action", {S("duplicate"), 3})}},
        {"slide menu return with no row chosen ends no crop behind it",
         [](KeyState& s) { s.slide_menu_index = 1; s.selected_page = 7; s.page_edit_mode = "crop"; },
         key(Key::enter), 13, {}},
        {"slide menu return while presenting moves no slide",
         [](KeyState& s) { s.slide_menu_index = 1; s.presenting = true; }, key(Key::enter), 13, {}},
        // The context-menu key or Shift+F10 opens the current slide's menu with its first row chosen.
        {"menu key opens the current slide's menu at its card", [](KeyState& s) { s.current_card_x = 310.5; },
         key(Key::menu), 43, {w("slide_menu_x", 310.5), w("slide_menu_row", 0), w("slide_menu_index", 2)}},
        {"shift+f10 opens it where it last was when the card is not shown", none, key(Key::f10, false, true), 43,
         {w("slide_menu_row", 0), w("slide_menu_index", 2)}},
        {"f10 alone opens nothing", none, key(Key::f10), 37, {}},
        {"menu key while presenting opens nothing", presenting, key(Key::menu), 37, {}},
        {"menu key behind the file menu opens nothing", [](KeyState& s) { s.file_menu_open = true; }, key(Key::menu),
         37, {}},
        {"menu key behind a settings pop-up opens nothing", [](KeyState& s) { s.open_settings_popup = 2; },
         key(Key::menu), 37, {}},
        {"menu key with the menu open keeps it", [](KeyState& s) { s.slide_menu_index = 1; s.slide_menu_row = 1; },
         key(Key::menu), 37, {}},
        {"menu key while typing is the field's", typing, key(Key::menu), 40, {}},
        {"menu key behind a dialog", dialog_close, key(Key::menu), 1, {}},
        {"slide menu ctrl+z still undoes", [](KeyState& s) { s.slide_menu_index = 1; }, letter('z', true), 23,
         {c("undo")}},
        {"delete: strip first",
         [](KeyState& s) { s.slide_strip_focused = true; s.selected_mark = 3; s.selected_page = 7; }, key(Key::del),
         16, {c("slide_action", {S("delete"), 2})}},
        {"delete: mark before page", [](KeyState& s) { s.selected_mark = 3; s.selected_page = 7; }, key(Key::del), 17,
         {c("delete_mark", {3})}},
        {"delete: page", page_selected, key(Key::del), 18, {c("remove_placed_page", {7})}},
        {"delete: nothing while presenting", [](KeyState& s) { s.selected_page = 7; s.presenting = true; },
         key(Key::del), 37, {}},
        // 19..23
        {"ctrl+O", none, letter('o', true, true), 19, {w("file_menu_open", false), c("run_action", {S("open")})}},
        {"ctrl+s", none, letter('s', true), 20, {w("file_menu_open", false), c("run_action", {S("save")})}},
        {"ctrl+d", page_selected, letter('d', true), 21, {c("duplicate_placed_page", {7})}},
        {"ctrl+d without page", none, letter('d', true), 37, {}},
        // 38, 39: restacking the selection
        {"ctrl+] mark", [](KeyState& s) { s.selected_mark = 3; }, key(Key::bracket_right, true), 38,
         {c("bring_mark_to_front", {3})}},
        {"ctrl+[ mark before page", [](KeyState& s) { s.selected_mark = 3; s.selected_page = 7; },
         key(Key::bracket_left, true), 38, {c("send_mark_to_back", {3})}},
        {"ctrl+shift+] page", page_selected, key(Key::bracket_right, true, true), 39,
         {c("bring_page_to_front", {7})}},
        {"ctrl+[ page", page_selected, key(Key::bracket_left, true), 39, {c("send_page_to_back", {7})}},
        {"ctrl+] without selection", none, key(Key::bracket_right, true), 37, {}},
        {"] alone", page_selected, key(Key::bracket_right), 37, {}},
        {"ctrl+] presenting", [](KeyState& s) { s.presenting = true; s.selected_mark = 3; },
         key(Key::bracket_right, true), 37, {}},
        {"ctrl+[ under the about box", [](KeyState& s) { s.about_open = true; s.selected_page = 7; },
         key(Key::bracket_left, true), 11, {}},
        {"ctrl+y", none, letter('y', true), 22, {c("redo")}},
        {"ctrl+shift+z redoes", none, letter('z', true, true), 22, {c("redo")}},
        {"ctrl+z", none, letter('z', true), 23, {c("undo")}},
        {"ctrl+y presenting", presenting, letter('y', true), 37, {}},
        {"ctrl+z presenting", presenting, letter('z', true), 37, {}},
        {"ctrl+shift+z presenting", presenting, letter('z', true, true), 37, {}},
        {"z alone", none, letter('z'), 37, {}},
        {"ctrl+s presenting", presenting, letter('s', true), 37, {}},
        // 24..29 navigation
        {"presenting down", presenting, key(Key::down), 24, {GoTo{3, 1}}},
        {"presenting return", presenting, key(Key::enter), 24, {GoTo{3, 1}}},
        {"presenting keypad enter", presenting, key(Key::keypad_enter), 24, {GoTo{3, 1}}},
        {"presenting up", presenting, key(Key::up), 25, {GoTo{1, -1}}},
        {"presenting home", presenting, key(Key::home), 26, {GoTo{0, -1}}},
        {"presenting end", presenting, key(Key::end), 27, {GoTo{4, 1}}},
        {"down outside presenting", none, key(Key::down), 37, {}},
        {"home outside presenting", none, key(Key::home), 37, {}},
        {"right", none, key(Key::right), 28, {GoTo{3, 1}}},
        {"space", none, key(Key::space), 28, {GoTo{3, 1}}},
        {"page down", none, key(Key::page_down), 28, {GoTo{3, 1}}},
        {"left", none, key(Key::left), 29, {GoTo{1, -1}}},
        {"page up", none, key(Key::page_up), 29, {GoTo{1, -1}}},
        {"right saturates", [](KeyState& s) { s.current_slide = INT_MAX; }, key(Key::right), 28, {GoTo{INT_MAX, 1}}},
        {"left saturates", [](KeyState& s) { s.current_slide = INT_MIN; }, key(Key::left), 29, {GoTo{INT_MIN, -1}}},
        {"end of no slides", [](KeyState& s) { s.presenting = true; s.slide_count = INT_MIN; }, key(Key::end), 27,
         {GoTo{INT_MIN, 1}}},
        // 30..33
        {"escape ends presenting", presenting, key(Key::escape), 30, {SetPresenting{false}}},
        {"f6", none, key(Key::f6), 31, {c("open_presenter")}},
        {"f6 presenting", presenting, key(Key::f6), 31, {c("open_presenter")}},
        {"P presenting", presenting, letter('p', false, true), 32, {c("open_presenter")}},
        {"p outside presenting", none, letter('p'), 37, {}},
        {"ctrl+p presenting", presenting, letter('p', true), 37, {}},
        {"f5 starts", none, key(Key::f5), 33, {SetPresenting{true}}},
        {"f5 stops", presenting, key(Key::f5), 33, {SetPresenting{false}}},
        // 34..36
        {"crop escape", cropping, key(Key::escape), 34, {c("cancel_pending_edit"), w("page_edit_mode", S("scale"))}},
        {"crop return", cropping, key(Key::enter), 35, {c("drag_end"), w("page_edit_mode", S("scale"))}},
        {"crop keypad enter", cropping, key(Key::keypad_enter), 35, {c("drag_end"), w("page_edit_mode", S("scale"))}},
        {"enter without crop", page_selected, key(Key::enter), 37, {}},
        {"escape clears page", [](KeyState& s) { s.selected_page = 7; s.slide_strip_focused = true; },
         key(Key::escape), 36, {w("selected_page", -1), w("slide_strip_focused", false)}},
        {"escape clears mark first", [](KeyState& s) { s.selected_page = 7; s.selected_mark = 3; }, key(Key::escape),
         36, {c("select_mark", {-1})}},
        {"escape with pen and mark", [](KeyState& s) { s.tool = "pen"; s.selected_mark = 3; }, key(Key::escape), 36,
         {c("select_mark", {-1}), w("tool", S("select"))}},
        {"escape with pen", [](KeyState& s) { s.tool = "pen"; }, key(Key::escape), 36, {w("tool", S("select"))}},
        {"other key", none, key(Key::other), 37, {}},
        {"plain letter", none, letter('q'), 37, {}},
        // 40: a focused text field keeps its editing keys
        {"typing right", typing, key(Key::right), 40, {}},
        {"typing left with a page", [](KeyState& s) { s.text_field_focused = true; s.selected_page = 7; },
         key(Key::left), 40, {}},
        {"typing down presenting", [](KeyState& s) { s.text_field_focused = true; s.presenting = true; },
         key(Key::down), 40, {}},
        {"typing page down", typing, key(Key::page_down), 40, {}},
        {"typing space", typing, key(Key::space), 40, {}},
        {"typing delete with a mark", [](KeyState& s) { s.text_field_focused = true; s.selected_mark = 3; },
         key(Key::del), 40, {}},
        {"typing return in crop", [](KeyState& s) { cropping(s); s.text_field_focused = true; }, key(Key::enter), 40,
         {}},
        {"typing P presenting", [](KeyState& s) { s.text_field_focused = true; s.presenting = true; },
         letter('p', false, true), 40, {}},
        {"typing escape still closes", [](KeyState& s) { s.text_field_focused = true; s.style_panel_open = true; },
         key(Key::escape), 7, {w("edit_text", S()), w("style_panel_open", false)}},
        {"typing ctrl+s still saves", typing, letter('s', true), 20,
         {w("file_menu_open", false), c("run_action", {S("save")})}},
        {"typing f5 in another field still presents", typing, key(Key::f5), 33, {SetPresenting{true}}},
        // 40: the style panel's text content field keeps every window shortcut
        // from acting; Escape, Ctrl+S and Ctrl+O are its own
        {"text content f5", text_content, key(Key::f5), 40, {}},
        {"text content f6", text_content, key(Key::f6), 40, {}},
        {"text content ctrl+z", text_content, letter('z', true), 40, {}},
        {"text content ctrl+d with a page", [](KeyState& s) { text_content(s); s.selected_page = 7; },
         letter('d', true), 40, {}},
        {"text content ctrl+s", text_content, letter('s', true), 40, {}},
        {"text content escape", [](KeyState& s) { text_content(s); s.style_panel_open = true; }, key(Key::escape),
         40, {}},
        {"text content delete with a mark", [](KeyState& s) { text_content(s); s.selected_mark = 3; }, key(Key::del),
         40, {}},
        {"text content shift+f10", text_content, key(Key::f10, false, true), 40, {}},
        {"text content under a dialog", [](KeyState& s) { text_content(s); s.dialog_kind = "close"; },
         key(Key::enter), 1, {c("dialog_action", {S("save")})}},
        // 41: the source list
        {"source list escape", [](KeyState& s) { s.source_list_open = true; s.selected_page = 7; }, key(Key::escape),
         41, {w("source_list_open", false)}},
        {"source list delete", [](KeyState& s) { s.source_list_open = true; s.selected_page = 7; }, key(Key::del), 41,
         {}},
        {"source list right", [](KeyState& s) { s.source_list_open = true; }, key(Key::right), 41, {}},
        {"source list ctrl+z", [](KeyState& s) { s.source_list_open = true; }, letter('z', true), 41, {}},
        {"source list f5", [](KeyState& s) { s.source_list_open = true; }, key(Key::f5), 41, {}},
        {"source list under a dialog", [](KeyState& s) { s.source_list_open = true; s.dialog_kind = "remove"; },
         key(Key::escape), 1, {c("dialog_action", {S("cancel")})}},
        {"typing under a dialog", [](KeyState& s) { s.text_field_focused = true; s.dialog_kind = "close"; },
         key(Key::enter), 1, {c("dialog_action", {S("save")})}},
    };
    // The table is built on the first call and lives until the program ends, so the reference
    // stays valid for the caller.
    return table;
}

// Runs the whole table in one test and then checks that the listed rules were really reached, so
// deleting the last row for one of them fails even though the remaining rows still pass.
TEST(WindowKeys, RuleTable) {
    // Indexed directly by rule number, with slot 0 unused, so the size must stay above the highest
    // number decide_key can return: 43 needs 44. A new rule 44 would need 45 here and its own
    // check below.
    std::vector<bool> seen(44, false);
    for (const Row& row : rows()) {
        // Adds the row's name to each failure in this pass of the loop, since the rows share the
        // same source lines.
        SCOPED_TRACE(row.name);
        // A new state for each row, so one setup cannot leak into the next.
        KeyState s = base();
        row.setup(s);
        const KeyOutcome got = decide_key(s, row.press);
        EXPECT_EQ(got.rule, row.rule);
        // Stops the test when the counts differ, because the loop below uses one index for both
        // lists and would run past the end of the shorter one.
        ASSERT_EQ(got.effects.size(), row.effects.size());
        for (size_t i = 0; i < got.effects.size(); ++i)
            EXPECT_EQ(got.effects[i], row.effects[i]) << i << ": " << describe(got.effects[i]);
        // Records the rule that decide_key gave, not the one the row expected, so the check below
        // speaks of what the code reached.
        seen[got.rule] = true;
    }
    // The numbers from 40 up are checked one by one after this loop, which ends at 37, the outcome
    // of a key that nothing takes.
    for (int rule = 1; rule <= 37; ++rule) EXPECT_TRUE(seen[rule]) << "rule " << rule;
    EXPECT_TRUE(seen[40]);
    EXPECT_TRUE(seen[41]);
    EXPECT_TRUE(seen[42]);
    EXPECT_TRUE(seen[43]);
}

// Crop mode: Escape cancels and returns to "scale"; a second Escape, in the
// state the first left, clears the selection.
TEST(WindowKeys, CropThenSecondEscape) {
    KeyState s = base();
    s.selected_page = 7;
    s.page_edit_mode = "crop";
    EXPECT_EQ(decide_key(s, key(Key::escape)).rule, 34);
    // Does by hand what the first Escape's write of "page_edit_mode" asks for. The page stays
    // selected, which is what the second Escape then clears.
    s.page_edit_mode = "scale";
    const KeyOutcome second = decide_key(s, key(Key::escape));
    EXPECT_EQ(second.rule, 36);
    // front() on an empty vector is undefined, so an empty answer has to stop the test first.
    ASSERT_FALSE(second.effects.empty());
    // Just the first effect is pinned here; the table row "escape clears page" also expects the
    // strip's focus to be dropped after it.
    EXPECT_EQ(second.effects.front(), Effect(Write{"selected_page", -1}));
}

// Escape goes to the first open thing in priority order, one at a time.
TEST(WindowKeys, EscapePriority) {
    // Everything starts open together, and each step closes just the thing that took the last
    // Escape. All later ones are still open at that point, so each step shows that its rule comes
    // before those that follow.
    KeyState s = base();
    s.dialog_kind = "close";
    s.open_settings_popup = 1;
    s.file_menu_open = s.help_menu_open = s.theme_picker_open = s.style_panel_open = true;
    s.page_preview_open = s.custom_resolution_open = s.about_open = true;
    // Index 0 is an open menu, that of the first slide; -1 means closed.
    s.slide_menu_index = 0;
    s.presenting = true;
    // Entry i closes what expected[i] answers for, so the two lists must keep the same order. A
    // new layer needs an entry in both at the same place.
    const std::vector<std::function<void(KeyState&)>> close_in_turn = {
        [](KeyState& x) { x.dialog_kind.clear(); },
        [](KeyState& x) { x.open_settings_popup = 0; },
        [](KeyState& x) { x.file_menu_open = false; },
        [](KeyState& x) { x.help_menu_open = false; },
        [](KeyState& x) { x.theme_picker_open = false; },
        [](KeyState& x) { x.style_panel_open = false; },
        [](KeyState& x) { x.page_preview_open = false; },
        [](KeyState& x) { x.custom_resolution_open = false; },
        [](KeyState& x) { x.about_open = false; },
        [](KeyState& x) { x.slide_menu_index = -1; },
        [](KeyState& x) { x.presenting = false; },
    };
    // There is no 5 because that rule takes the help menu's other keys, such as Down. The final 36
    // is what Escape comes to when nothing is open and presenting has ended.
    const int expected[] = {1, 2, 3, 4, 6, 7, 8, 9, 10, 15, 30, 36};
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(decide_key(s, key(Key::escape)).rule, expected[i]) << i;
        // There are twelve expected rules but eleven things to close, so the last step has no
        // entry and must not index the list.
        if (i < close_in_turn.size()) close_in_turn[i](s);
    }
}

TEST(WindowKeys, Saturation) {
    // Converting a double outside the range of int is undefined in C++, so such values must end at
    // the nearest limit instead.
    EXPECT_EQ(saturate_to_int(1e300), INT_MAX);
    EXPECT_EQ(saturate_to_int(-1e300), INT_MIN);
    // NaN is neither above nor below a limit, so comparing with the limits cannot settle it; it
    // has to give 0.
    EXPECT_EQ(saturate_to_int(std::numeric_limits<double>::quiet_NaN()), 0);
    // Values in range lose their fraction instead of being rounded: 41.9 becomes 41, not 42.
    EXPECT_EQ(saturate_to_int(41.9), 41);
}

TEST(WindowKeys, ConfirmDialogOpen) {
    // Just the empty kind and "recover" are expected to be closed. The made-up "x" shows that an
    // unlisted kind counts as a confirmation, so a new dialog blocks the window's keys unless it
    // is excepted.
    const std::pair<const char*, bool> cases[] = {
        {"", false}, {"recover", false}, {"unsaved", true}, {"replace_pdf", true}, {"remove_pdf", true}, {"x", true}};
    for (const auto& [kind, open] : cases) EXPECT_EQ(confirm_dialog_open(kind), open) << kind;
    // The key rule follows it: Escape cancels a confirmation, not the recovery offer.
    KeyState state;
    state.dialog_kind = "unsaved";
    // Uses a default KeyState rather than base(), so the dialog kind is the one thing set and the
    // result rests on it.
    EXPECT_EQ(decide_key(state, KeyPress{Key::escape}).rule, 1);
    state.dialog_kind = "recover";
    // Says just that the dialog rule does not take the key. Which rule does take it is left open,
    // so this check stands if the other rules change.
    EXPECT_NE(decide_key(state, KeyPress{Key::escape}).rule, 1);
}

}  // namespace
