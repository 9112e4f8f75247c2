#pragma once
// Numbered mark badges on the slide canvas. Pure functions, no Qt.
#include <string>

namespace qm::workspace {

// "01" … "09", then "10", "100", …: the position in the slide's mark rows, from 1.
std::string badge_text(int index);
// One axis of a badge `size` px across: its centre 13 px before the mark box's
// start, the whole badge kept 2 px inside the slide (minimum first, maximum last).
float badge_place(float box_percent, float slide_length, float size);

}  // namespace qm::workspace
