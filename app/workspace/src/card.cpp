/*
 * Decides what the card over an empty slide contains and where it lies, from the status text and
 * the drawn slide size. The status selects the hint, the mode switch and the open button, while
 * the slide height removes parts that no longer fit. card_geometry centres the content column
 * first and derives the card and its dashes from it. The resulting card_y matters to
 * card_children, because the safe-area label needs free room above the card.
 */
#include "qm/workspace/card.hpp"

#include "qm/workspace/rules.hpp"

#include <array>
#include <cmath>

namespace qm::workspace {

StateClass state_class(std::string_view status) {
  if (status.starts_with("loading")) return StateClass::opening;
  // Tested before the failed-open prefix, so "open failed — password" is classed as password.
  // failed_open still holds for it, which keeps the open button and drops the mode switch.
  if (status.ends_with("password")) return StateClass::password;
  if (status.starts_with("open failed")) return StateClass::open_failed;
  if (status == "no file") return StateClass::no_document;
  return StateClass::empty_slide;
}

bool failed_open(std::string_view status) { return status.starts_with("open failed"); }

bool no_document(std::string_view status) { return status == "no file"; }

int hint_index(std::string_view status) {
  const StateClass cls = state_class(status);
  if (cls == StateClass::open_failed && status.ends_with("missing")) return 5;
  return static_cast<int>(cls);
}

CardChildren card_children(std::string_view status, float view_height, int page_rows, float card_y) {
  CardChildren c;
  const bool tall_enough = view_height >= card_short_height;
  c.safe_label = safe_label_shown(view_height, card_y);
  c.icon = view_height >= card_tall_height;
  c.hint = tall_enough;
  c.mode_switch = tall_enough && !failed_open(status);
  c.open_button = failed_open(status) || no_document(status);
  c.first_page = page_rows > 0;
  return c;
}

// The 24 px floor takes over below a width of 480 px, where 5 % would be less.
float safe_inset_x(float view_width) {
  return max_of(static_cast<float>(0.05 * static_cast<double>(view_width)), 24.0f);
}

float safe_inset_y(float view_height) {
  return max_of(static_cast<float>(0.05 * static_cast<double>(view_height)), 16.0f);
}

float title_size(float view_height, float content_width) {
  if (view_height < card_short_height) return 16.0f;
  return content_width < 500.0f ? 20.0f : 24.0f;
}

float open_gap(float view_height) { return view_height < card_short_height ? 10.0f : 24.0f; }

float first_page_gap(float view_height) { return view_height < card_short_height ? 12.0f : 28.0f; }

float centred_x(float container, float width) { return max_of(container - width, 0.0f) / 2.0f; }

int dash_count(float length) {
  const float quotient = static_cast<float>(std::floor((static_cast<double>(length) - 40.0) / 14.0));
  // A NaN quotient fails the comparison and is raised to 2 as well.
  if (!(quotient >= 2.0f)) return 2;
  // A length of 330 gives 290 / 14 = 20.7, so 20 dashes.
  return to_int(quotient);
}

// Spreads the length between the 20 px corners evenly over the dashes: 330 gives 290 / 20 = 14.5.
// The count is at least 2, so the division is never by zero.
float dash_step(float length) {
  return static_cast<float>((static_cast<double>(length) - 40.0) / dash_count(length));
}

float dash_offset(int index, float step) {
  const double s = step;
  // The first dash starts a fifth of a step past the corner: with step 14.5, at 20 + 2.9 = 22.9.
  return static_cast<float>(index * s + 20.0 + 0.2 * s);
}

CardGeometry card_geometry(float view_width, float view_height, float content_height) {
  CardGeometry g;
  const bool compact = view_height < card_short_height;
  // Not clamped at zero: a very narrow slide gives a negative column.
  g.content_width = min_of(view_width - 2.0f * safe_inset_x(view_width) - 32.0f, 560.0f);
  g.content_x = (view_width - g.content_width) * 0.5f;
  g.content_y = (view_height - content_height) * 0.5f;
  // These margins are half of what the width and height add below (44 and 88, 40 and 80); change
  // them together or the column is no longer centred in the card.
  g.card_x = g.content_x - (compact ? 16.0f : 44.0f);
  g.card_y = g.content_y - (compact ? 14.0f : 40.0f);
  g.card_width = g.content_width + (compact ? 32.0f : 88.0f);
  g.card_height = content_height + (compact ? 28.0f : 80.0f);
  g.dash_count_x = dash_count(g.card_width);
  g.dash_count_y = dash_count(g.card_height);
  g.dash_step_x = dash_step(g.card_width);
  g.dash_step_y = dash_step(g.card_height);
  g.title_size = title_size(view_height, g.content_width);
  return g;
}

SafeLabel safe_label(float view_width, float view_height, int output_width, int output_height) {
  // The ratio comes from the drawn inset, floor included, so the numbers depend on the view: for a
  // 1920 px output, a 1000 px wide view gives 1728, a 400 px one 1690.
  const float ratio_x = static_cast<float>(static_cast<double>(safe_inset_x(view_width)) / view_width);
  const float ratio_y = static_cast<float>(static_cast<double>(safe_inset_y(view_height)) / view_height);
  SafeLabel l;
  l.output_width = to_int(round_half_away((1.0 - 2.0 * ratio_x) * output_width));
  l.output_height = to_int(round_half_away((1.0 - 2.0 * ratio_y) * output_height));
  l.x = static_cast<float>(static_cast<double>(safe_inset_x(view_width)) + 28.0);
  l.y = safe_inset_y(view_height);
  return l;
}

bool safe_label_shown(float view_height, float card_y) {
  return view_height >= card_short_height &&
         static_cast<double>(card_y) >= static_cast<double>(safe_inset_y(view_height)) + 22.0;
}

std::string safe_label_text(std::string_view pattern, const SafeLabel& label) {
  std::string out;
  const std::array<int, 2> numbers{label.output_width, label.output_height};
  std::size_t used = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    // Only the first two pairs are replaced; further pairs and lone braces are copied as they are.
    if (pattern[i] == '{' && i + 1 < pattern.size() && pattern[i + 1] == '}' && used < numbers.size()) {
      out += std::to_string(numbers[used++]);
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

FanCard fan_card(int position) {
  switch (position) {
    case 0: return {-58.0f, 2, -9.0f};
    case 1: return {58.0f, 1, 9.0f};
    default: return {0.0f, 0, 0.0f};
  }
}

bool fan_card_shown(int page_rows, int page) { return page_rows > page; }

// Gives row 0 even when there are no rows, so check fan_card_shown before using the row.
int fan_card_row(int page_rows, int page) { return page_rows > page ? page : 0; }

}  // namespace qm::workspace
