/*
 * Works out texts, sizes and positions for what is drawn over the slide: mark badges, the selected
 * frame's size chip and its corner dots. No state is shared, but the chip's visibility and
 * placement both test the room below the frame, so their 34 px limits belong together.
 */
#include "qm/workspace/canvas.hpp"

#include <algorithm>
#include <cmath>

namespace qm::workspace {

std::string badge_text(int index) {
  const long long n = static_cast<long long>(index) + 1;
  if (index >= 0 && index < 9) return "0" + std::to_string(n);
  return std::to_string(n);
}

// The minimum is applied last, so on a slide too short for both margins the 2 px start margin
// wins. At 50 % of 1000 px, size 20 gives 500 - 10 - 13 = 477.
float badge_place(float box_percent, float slide_length, float size) {
  const double s = size;
  const double want = static_cast<double>(box_percent) * slide_length / 100.0 - s / 2 - 13;
  return static_cast<float>(std::max(2.0, std::min(static_cast<double>(slide_length) - s - 2, want)));
}

}  // namespace qm::workspace

#include "qm/workspace/rules.hpp"

namespace qm::workspace {

ChipSize frame_chip_size(int output_width, float w, float aspect) {
  const double wide = static_cast<double>(output_width) * w / 100.0;
  // The height divides the unrounded width, so rounding happens once per number.
  return {to_int(round_half_away(wide)), to_int(round_half_away(wide / max_of(aspect, 0.1f)))};
}

bool frame_chip_shown(bool selected, bool select_tool, int live_page_id, float slide_height, float frame_y,
                      float frame_height, float room_below_slide) {
  if (!selected || !select_tool || live_page_id >= 0) return false;
  return static_cast<double>(slide_height) - frame_y - frame_height >= 34 || room_below_slide < 30;
}

float frame_chip_y(float slide_height, float frame_y, float frame_height) {
  const double below = static_cast<double>(slide_height) - frame_y - frame_height;
  if (below >= 42) return frame_height + 12;
  // Relative to the frame's top, hence the subtraction of frame_y.
  if (below >= 34) return static_cast<float>(static_cast<double>(slide_height) - 30 - frame_y);
  return frame_height - 34;
}

float corner_inset(float fraction, float length) { return fraction * length - 6; }

}  // namespace qm::workspace
