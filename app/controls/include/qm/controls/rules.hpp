#pragma once
// Decisions of the controls every feature shares (buttons, labels, chips),
// kept as pure functions so they can be tested without a window.

#include <QString>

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

}  // namespace qm::controls
