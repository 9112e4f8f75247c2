#pragma once
// Decisions of the controls every feature shares (buttons, labels, chips),
// kept as pure functions so they can be tested without a window.

#include <QString>

#include <span>

namespace qm::controls {

// ---- theme mode --------------------------------------------------------
enum class Look { light, dark, high_contrast };
// Mode 1 is dark, 2 high contrast; every other value reads as light.
Look look_of(int mode);

// ---- keyboard activation of a control ----------------------------------
enum class KeyAction { reject, click, escape, focus_next, focus_previous };
// `key` is the toolkit key code, `text` the key text; modifiers never matter.
KeyAction button_key_action(int key, const QString& text, bool escape_enabled, bool arrow_navigation);

// ---- shared labels ------------------------------------------------------
int grapheme_count(const QString& text);
// Letter spacing of the caps label: 0.3 px for texts of at most 6 characters.
double caps_letter_spacing(const QString& text);
QString caps_text(const QString& text);
double shortcut_chip_width(double min_width, double text_width);

// ---- strips of cards -------------------------------------------------------
// The run of cards a strip keeps alive (the page strip's pages, the slide
// strip's slides): every card that can be
// seen through a viewport of `view_width` showing the strip content from
// `view_left` on (captions included), plus 3 cards on each side. The run holds
// at most strip_window_capacity(view_width) pages, and never more than `rows`.
struct StripWindow {
  int first = 0;
  int count = 0;
};
// Where the cards of a strip lie: the content left of the first card, each
// card's width, the distance from one card to the next, and how far a
// caption may stick out on each side of its card. The page strip's by default.
struct StripGeometry {
  double lead = 24.0;
  double card_width = 120.0;
  double pitch = 144.0;
  double caption_overhang = 21.0;
};
int strip_window_capacity(double view_width, const StripGeometry& geometry = {});
StripWindow strip_window(double view_left, double view_width, int rows);
// While the strip moves towards `target_left`: the run also holds the cards
// seen at the target when both views fit in it together (a wheel notch, a card
// brought into view), so cards ahead exist before the movement ends.
StripWindow strip_window(double view_left, double target_left, double view_width, int rows,
                         const StripGeometry& geometry = {});

// ---- the current slide ----------------------------------------------------
// Placed pages on the current slide: its row of the per-slide counts, else
// `fallback` (the count the select handler stored); 0 without a slide.
int current_slide_page_count(std::span<const int> slide_page_counts, int current_slide, int fallback);

}  // namespace qm::controls
