#pragma once
// Rules of the band under the editor: the slide strip (card size class,
// pitch, drop slot, wheel, keeping the current card in view, fades, drop
// marker) and the settings row (output size and transition choices, the
// choice list's geometry, the pan row's hover card and switch knob, the
// Present button's width and sheen). Pure functions; the markup binds to
// them through the SlideStripRules singleton.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qm::slidestrip {

// ---- strip -----------------------------------------------------------------
// Card size class: 0 wide cards with a summary, 1 caption only, 2 the number.
int strip_mode(double strip_width, int slides);
double card_width(int mode);  // 154, 88, 40
double pitch(int mode);       // card width + 8: 162, 96, 48
// Width of the cards, their gaps and the 40 px Add slide tile.
double row_width(int slides, int mode);
// The strip content's width: never narrower than the strip.
double viewport_width(double strip_width, int slides, int mode);
// The panel's estimate of the strip width: window width less the insets, the
// gaps, the heading and the settings row.
double strip_width_estimate(double window_width, double heading_width, double settings_width);

// A press turns into a drag once the pointer is more than 5 px away sideways.
bool drag_started(double press_x, double x);
// The insertion slot (0..slides) for a pointer at `x` inside card `index`.
int drop_slot(int index, double x, int mode, int slides);
// Where the slide lands after a drop at `slot`: the editor's move rule, or
// nullopt when nothing moves.
std::optional<int> move_target(int from, int slot, int slides);

// Wheel: `dx`, `dy` are the toolkit's pixel deltas (negative when scrolling
// down or right, which shows later cards). Not accepted while all fits.
struct Wheel {
    bool accepted = false;
    double vx = 0;
};
Wheel wheel(double vx, double dx, double dy, double strip_width, double content_width);
// The toolkit's wheel delta in logical pixels: the pixel delta when given,
// else half the angle delta (a 120 notch is 60 px).
double wheel_pixels(double pixel_delta, double angle_delta);

// Keeps the current card `current` in view: the viewport x after a change of
// the current slide, the slide count or the strip width.
double reveal(double vx, double strip_width, double content_width, int current, int mode);

bool start_fade(double vx);
bool end_fade(double vx, double strip_width, double content_width);
double marker_x(int slot, int mode);

// ---- slide card ----------------------------------------------------------------
enum class Summary { pages, marks, empty };
Summary summary_kind(int placed_pages, int marks);
// Caption: the bare number in mode 2, else the "Slide {}" template filled.
std::string caption(std::string_view slide_template, int index, int mode);
// Direction of a go-to from a click on card `index`.
int direction(int index, int current);
// The card's content row (caption, "·", summary) inside its padding: centred
// while it fits; otherwise the caption keeps its width and the summary gets
// what is left, elided at its end, or goes with its separator when not even
// an ellipsis fits. Widths are the texts' own; x is relative to the card.
struct CardRow {
    double x = 0;
    double caption_width = 0;
    bool summary_shown = false;
    double summary_width = 0;
};
CardRow card_row(int mode, double caption_width, double separator_width, double summary_width,
                 double ellipsis_width);

// ---- panel ---------------------------------------------------------------------
bool nothing_to_present(int current_page_count, int slide_rows, int theme_mode);
bool wide(double window_width);  // captions shown at 1100 px and more
double caption_width(double label_width);
double present_width(double text_width);
double sheen_width(double present_width);
double knob_size(bool on, int theme_mode);
double knob_x(bool on, int theme_mode);
double hover_card_width(double title_width, double body_width);
// The settings row, left to right with 12 px gaps: the size caption (while
// wide), the size field (214), the transition caption (while wide), the
// transition field (138), the pan row (134), a 12 px spacer and the Present
// button. Positions are relative to the row.
struct SettingsLayout {
    double size_caption_x = 0;
    double size_caption_width = 0;
    double size_field_x = 0;
    double transition_caption_x = 0;
    double transition_caption_width = 0;
    double transition_field_x = 0;
    double pan_x = 0;
    double present_x = 0;
    double present_width = 0;
    double width = 0;
};
SettingsLayout settings_layout(bool wide, double size_label_width, double transition_label_width,
                               double present_text_width);
double hover_card_x(double card_width);

// ---- choice field --------------------------------------------------------------
struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};
// The option list, relative to the field: centred over it, opening upward.
Rect list_geometry(double field_width, double value_text_width, int options);
// The click catcher's hole (a window rectangle) in the catcher's coordinates;
// the catcher covers 10000 × 10000 from (-5000, -5000) of the field.
Rect catcher_hole(double field_window_x, double field_window_y, Rect free_area);
// The hole's edges clamped to the catcher's 10000 × 10000 (left, top, right,
// bottom in `Rect`'s x, y, width, height).
Rect catcher_edges(Rect hole);
// What a click on the field does to `open_settings_popup`.
int toggled_popup(int open_popup, int popup_id);

// ---- output size -------------------------------------------------------------
struct Size {
    int width = 0;
    int height = 0;
};
struct Preset {
    Size size;
    std::string_view text;
};
constexpr int custom_size_index = 5;
const std::array<Preset, 5>& presets();
int size_index(double width, double height);
// The chosen preset's size; nullopt for the custom entry (and any other index).
std::optional<Size> preset_size(int index);
// The sixth option: `custom_template` ("{} × {} · custom") filled while the
// size in force is custom, else `choose_text` ("Custom…").
std::string custom_option(std::string_view custom_template, std::string_view choose_text, int width, int height);
// The custom entry opens the size dialog only when there is one to open.
bool opens_custom_dialog(int index, bool dialog_available);

// ---- transition -------------------------------------------------------------
const std::array<std::string_view, 4>& transition_ids();
int transition_index(std::string_view id);
std::string_view transition_id(int index);

} // namespace qm::slidestrip
