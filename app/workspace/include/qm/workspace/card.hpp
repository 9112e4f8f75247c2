#pragma once
// Arithmetic of the state card laid over an empty slide: which state the
// document status names, which of the card's children exist, the card's and
// its content column's geometry, the title size, the dashed outline, the
// safe-area label and the page fan. Pure functions, no Qt; the markup reaches
// them through the WorkspaceRules singleton.
//
// Status tests compare bytes and are case-sensitive, on purpose: the program
// writes these status texts itself, always in the same form.

#include <string>
#include <string_view>

namespace qm::workspace {

// ---- state classes ----------------------------------------------------------------
enum class StateClass { opening = 0, password = 1, open_failed = 2, no_document = 3, empty_slide = 4 };

// The first test that holds: begins with "loading", ends with "password",
// begins with "open failed", equals "no file"; anything else is an empty slide.
StateClass state_class(std::string_view status);
// Begins with "open failed" (both failed opens, the password one included).
bool failed_open(std::string_view status);
// Equals "no file" exactly.
bool no_document(std::string_view status);
// The card's hint line: the state class, or 5 for a failed open of a path
// where no file exists ("open failed — missing"), which is not a damaged file.
int hint_index(std::string_view status);

// ---- children of the card ---------------------------------------------------------------
// Slide heights below which parts of the card go away.
inline constexpr float card_short_height = 280.0f;
inline constexpr float card_tall_height = 400.0f;

struct CardChildren {
  bool safe_label = false;
  bool icon = false;          // picture and the 20 px gap under it
  bool hint = false;          // the 6 px gap and the hint
  bool mode_switch = false;   // the 28 px gap and the three steps
  bool open_button = false;   // with its gap above
  bool first_page = false;    // with its gap above
  bool operator==(const CardChildren&) const = default;
};
CardChildren card_children(std::string_view status, float view_height, int page_rows, float card_y);

// ---- geometry ----------------------------------------------------------------------------
// The slide's safe insets: max(5 % of the drawn size, 24 px across / 16 px down).
float safe_inset_x(float view_width);
float safe_inset_y(float view_height);

struct CardGeometry {
  float content_width = 0, content_x = 0, content_y = 0;
  float card_x = 0, card_y = 0, card_width = 0, card_height = 0;
  int dash_count_x = 2, dash_count_y = 2;
  float dash_step_x = 0, dash_step_y = 0;
  float title_size = 24;
  bool operator==(const CardGeometry&) const = default;
};
// `content_height` is the content column's height, which the markup measures.
CardGeometry card_geometry(float view_width, float view_height, float content_height);

// 16 px on a short slide, else 20 px for a column under 500 px, else 24 px.
float title_size(float view_height, float content_width);
// Gaps above the open button and above the first-page button.
float open_gap(float view_height);
float first_page_gap(float view_height);
// Left edge of a `width` wide thing centred in `container`, never left of 0.
float centred_x(float container, float width);

// ---- dashed outline -----------------------------------------------------------------------
// Dashes along an edge `length` long: at least 2, one per 14 px between the corners.
int dash_count(float length);
float dash_step(float length);
// Start of dash `index` along its edge.
float dash_offset(int index, float step);

// ---- safe-area label ------------------------------------------------------------------------
struct SafeLabel {
  int output_width = 0, output_height = 0;  // the safe area in output pixels
  float x = 0, y = 0;
  bool operator==(const SafeLabel&) const = default;
};
SafeLabel safe_label(float view_width, float view_height, int output_width, int output_height);
bool safe_label_shown(float view_height, float card_y);
// "{} × {}" placeholders of `pattern` filled with the two numbers.
std::string safe_label_text(std::string_view pattern, const SafeLabel& label);

// ---- page fan ----------------------------------------------------------------------------
struct FanCard {
  float offset = 0;  // across, from the fan's middle card
  int page = 0;
  float rotation = 0;  // degrees, clockwise
  bool operator==(const FanCard&) const = default;
};
// The three cards in drawing order: left, right, then the upright middle one on top.
FanCard fan_card(int position);
bool fan_card_shown(int page_rows, int page);
// The row whose thumbnail a card shows: its page while there is one, else the first.
int fan_card_row(int page_rows, int page);

}  // namespace qm::workspace
