#include "qm/window/keys.hpp"

#include "qm/pagetools/rules.hpp"

#include <climits>
#include <cmath>

namespace qm::window {

namespace {

bool is_arrow(Key k) { return k == Key::left || k == Key::right || k == Key::up || k == Key::down; }
bool is_enter(Key k) { return k == Key::enter || k == Key::keypad_enter; }
bool is_letter(const KeyPress& p, char c) { return p.key == Key::letter && p.letter == c; }

Effect write(const char* property, Value value) { return Write{property, std::move(value)}; }
Effect call(const char* callback, std::vector<Value> args = {}) { return Call{callback, std::move(args)}; }
Effect text_call(const char* callback, const char* text) { return call(callback, {std::string(text)}); }
Effect go_to(double index, int direction) { return GoTo{saturate_to_int(index), direction}; }

bool usable_length(double v) { return std::isfinite(v) && v > 0; }

// Rule 14: one (or, with Shift, ten) screen pixels in the slide's percent
// units. A slide view without a usable size moves nothing.
std::vector<Effect> nudge(const KeyState& s, const KeyPress& p) {
    const double step = p.shift ? nudge_step_shift : nudge_step;
    double dx = 0, dy = 0;
    if (p.key == Key::left || p.key == Key::right) {
        if (!usable_length(s.slide_view_width)) return {};
        dx = step / s.slide_view_width * (p.key == Key::left ? -100.0 : 100.0);
    } else {
        if (!usable_length(s.slide_view_height)) return {};
        dy = step / s.slide_view_height * (p.key == Key::up ? -100.0 : 100.0);
    }
    // Passed on as single-precision values.
    const double fdx = static_cast<float>(dx);
    const double fdy = static_cast<float>(dy);
    if (!std::isfinite(fdx) || !std::isfinite(fdy)) return {};
    return {call("nudge_placed_page", {s.selected_page, fdx, fdy})};
}

std::vector<Effect> escape_at_end(const KeyState& s) {
    std::vector<Effect> out;
    if (s.tool == "select") {
        if (s.selected_mark >= 0) {
            out.push_back(call("select_mark", {-1}));
        } else {
            out.push_back(write("selected_page", -1));
            out.push_back(write("slide_strip_focused", false));
        }
    } else {
        if (s.selected_mark >= 0) out.push_back(call("select_mark", {-1}));
        out.push_back(write("tool", std::string("select")));
    }
    return out;
}

}  // namespace

int saturate_to_int(double value) {
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(value);
}

bool confirm_dialog_open(std::string_view dialog_kind) { return !dialog_kind.empty() && dialog_kind != "recover"; }

KeyOutcome decide_key(const KeyState& s, const KeyPress& p) {
    const Key k = p.key;
    const bool esc = k == Key::escape;
    const bool not_presenting = !s.presenting;
    const double current = s.current_slide;
    auto out = [](int rule, std::vector<Effect> effects = {}) { return KeyOutcome{rule, std::move(effects)}; };

    // 1: a confirmation dialog takes every key; only the main Return saves.
    if (confirm_dialog_open(s.dialog_kind)) {
        if (esc) return out(1, {text_call("dialog_action", "cancel")});
        if (k == Key::enter) return out(1, {text_call("dialog_action", "save")});
        return out(1);
    }
    // 41: the source list is modal as well: Escape closes it and nothing
    // acts on the editor behind it.
    if (s.source_list_open) return esc ? out(41, {write("source_list_open", false)}) : out(41);
    // 40: keys that belong to the focused text field end here; in other
    // fields Escape, the function keys and the Ctrl shortcuts still act.
    if (s.text_content_focused) return out(40);
    if (s.text_field_focused && !esc && !p.ctrl && k != Key::f5 && k != Key::f6) return out(40);
    if (esc && s.open_settings_popup != 0) return out(2, {write("open_settings_popup", 0)});
    if (esc && s.file_menu_open) return out(3, {write("file_menu_open", false)});
    if (esc && s.help_menu_open) return out(4, {write("help_menu_open", false)});
    if (s.help_menu_open) {
        if (k == Key::down) return out(5, {call("move_focus", {1})});
        if (k == Key::up) return out(5, {call("move_focus", {-1})});
        return out(5);
    }
    if (esc && s.theme_picker_open) return out(6, {write("theme_picker_open", false)});
    if (esc && s.style_panel_open) {
        std::vector<Effect> effects{write("edit_text", std::string())};
        if (s.selected_mark >= 0) effects.push_back(call("select_mark", {-1}));
        effects.push_back(write("style_panel_open", false));
        return out(7, std::move(effects));
    }
    if (esc && s.page_preview_open) return out(8, {write("page_preview_open", false)});
    if (esc && s.custom_resolution_open) return out(9, {write("custom_resolution_open", false)});
    if (esc && s.about_open) return out(10, {write("about_open", false)});
    if (s.about_open || s.custom_resolution_open || s.page_preview_open) return out(11);
    const bool menu_open = s.file_menu_open || s.theme_picker_open;
    if ((k == Key::down || k == Key::up) && menu_open)
        return out(12, {call("move_focus", {k == Key::down ? 1 : -1})});
    const bool list_key = k == Key::space || k == Key::left || k == Key::right || k == Key::page_up ||
                          k == Key::page_down || k == Key::del || k == Key::home || k == Key::end;
    if (list_key && (menu_open || s.open_settings_popup != 0)) return out(13);
    // 42: the slide menu's rows are chosen with Up and Down and taken with
    // Return, Enter or Space, as a menu opened from the keyboard needs.
    if (s.slide_menu_index >= 0) {
        constexpr int rows = 2;
        if (k == Key::down || k == Key::up) {
            const int step = k == Key::down ? 1 : -1;
            const int next = s.slide_menu_row < 0 ? (step > 0 ? 0 : rows - 1) : (s.slide_menu_row + step + rows) % rows;
            return out(42, {write("slide_menu_row", next)});
        }
        if ((is_enter(k) || k == Key::space) && s.slide_menu_row >= 0 && s.slide_menu_row < rows)
            return out(42, {write("slide_menu_index", -1),
                            call("slide_action", {std::string(pagetools::slide_menu_kind(s.slide_menu_row)),
                                                  s.slide_menu_index})});
        // The other keys of the slide list stop here: Delete, an arrow or Return behind
        // the menu would act on the current slide, which need not be the menu's slide.
        if (list_key || is_enter(k)) return out(13);
    }
    // 43: the context-menu key, or Shift+F10, opens the current slide's menu
    // with its first row chosen, at the slide's card when the strip shows it.
    if ((k == Key::menu || (k == Key::f10 && p.shift)) && not_presenting && !menu_open &&
        s.open_settings_popup == 0 && s.slide_menu_index < 0 && s.slide_count > 0) {
        std::vector<Effect> effects;
        if (s.current_card_x >= 0) effects.push_back(write("slide_menu_x", s.current_card_x));
        effects.push_back(write("slide_menu_row", 0));
        effects.push_back(write("slide_menu_index", s.current_slide));
        return out(43, std::move(effects));
    }
    if (is_arrow(k) && s.selected_page >= 0 && not_presenting && !s.page_preview_open) return out(14, nudge(s, p));
    if (esc && s.slide_menu_index >= 0) return out(15, {write("slide_menu_index", -1)});
    if (k == Key::del) {
        if (s.slide_strip_focused && not_presenting)
            return out(16, {call("slide_action", {std::string("delete"), s.current_slide})});
        if (s.selected_mark >= 0 && not_presenting && !s.page_preview_open)
            return out(17, {call("delete_mark", {s.selected_mark})});
        if (s.selected_page >= 0 && not_presenting && !s.page_preview_open)
            return out(18, {call("remove_placed_page", {s.selected_page})});
    }
    if (p.ctrl && not_presenting) {
        if (is_letter(p, 'o'))
            return out(19, {write("file_menu_open", false), text_call("run_action", "open")});
        if (is_letter(p, 's'))
            return out(20, {write("file_menu_open", false), text_call("run_action", "save")});
        if (is_letter(p, 'd') && s.selected_page >= 0)
            return out(21, {call("duplicate_placed_page", {s.selected_page})});
        // Ctrl+] and Ctrl+[ (Shift or not) bring the selection to the front or send it to the back: the
        // mark before the page, as Delete does; the page tools offer the same for pages.
        if (k == Key::bracket_right || k == Key::bracket_left) {
            const bool front = k == Key::bracket_right;
            if (s.selected_mark >= 0)
                return out(38, {call(front ? "bring_mark_to_front" : "send_mark_to_back", {s.selected_mark})});
            if (s.selected_page >= 0)
                return out(39, {call(front ? "bring_page_to_front" : "send_page_to_back", {s.selected_page})});
        }
        if (is_letter(p, 'y') || (p.shift && is_letter(p, 'z'))) return out(22, {call("redo")});
        if (is_letter(p, 'z')) return out(23, {call("undo")});
    }
    if (s.presenting) {
        if (k == Key::down || is_enter(k)) return out(24, {go_to(current + 1, 1)});
        if (k == Key::up) return out(25, {go_to(current - 1, -1)});
        if (k == Key::home) return out(26, {go_to(0, -1)});
        if (k == Key::end) return out(27, {go_to(static_cast<double>(s.slide_count) - 1, 1)});
    }
    if (k == Key::right || k == Key::space || k == Key::page_down) return out(28, {go_to(current + 1, 1)});
    if (k == Key::left || k == Key::page_up) return out(29, {go_to(current - 1, -1)});
    if (esc && s.presenting) return out(30, {SetPresenting{false}});
    if (k == Key::f6) return out(31, {call("open_presenter")});
    if (is_letter(p, 'p') && !p.ctrl && s.presenting) return out(32, {call("open_presenter")});
    if (k == Key::f5) return out(33, {SetPresenting{!s.presenting}});
    const bool cropping = s.selected_page >= 0 && s.page_edit_mode == "crop";
    if (esc && cropping)
        return out(34, {call("cancel_pending_edit"), write("page_edit_mode", std::string("scale"))});
    if (is_enter(k) && cropping) return out(35, {call("drag_end"), write("page_edit_mode", std::string("scale"))});
    if (esc && not_presenting) return out(36, escape_at_end(s));
    return out(37);
}

}  // namespace qm::window
