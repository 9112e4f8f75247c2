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

namespace qm::workspace {

// The selected frame's size chip: its output size (height from the row's
// aspect, at least 0.1), whether it shows and where it sits.
struct ChipSize {
  int width = 0, height = 0;
};
ChipSize frame_chip_size(int output_width, float w, float aspect);
bool frame_chip_shown(bool selected, bool select_tool, int live_page_id, float slide_height, float frame_y,
                      float frame_height, float room_below_slide);
// 12 px below the frame with 42 px of room; its lower edge 8 px above the
// slide's with 34; else inside the frame, 12 px above its lower edge.
float frame_chip_y(float slide_height, float frame_y, float frame_height);
// A 12 px corner dot or square centred on corner (fx, fy) of a frame.
float corner_inset(float fraction, float length);

}  // namespace qm::workspace
