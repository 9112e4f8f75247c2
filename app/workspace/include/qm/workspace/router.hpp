#pragma once
// The placed-page pointer router: which gesture a press starts, where the nine
// pointer areas lie on a frame, and what one drag step asks the program to do.
// Pure functions, no Qt; PlacedPageView reaches them through WorkspaceRules.
#include "qm/workspace/rules.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace qm::workspace {

inline constexpr int gesture_none = -1;
inline constexpr int gesture_scale = 8;
inline constexpr int gesture_move = 9;

// The nine areas in stacking order, bottom to top (a later one takes the press
// where they overlap).
enum class RouterArea : int {
  body = 0,
  bottom_right,
  top_left,
  top_right,
  bottom_left,
  right,
  left,
  top,
  bottom,
};
inline constexpr int router_area_count = 9;

// Area `index` (0..8) in the order above; anything else is the body.
RouterArea router_area(int index);
// The area's rectangle relative to the frame's top-left corner.
Rect router_area_rect(RouterArea area, float frame_width, float frame_height);
// The gesture a press on `area` starts; only "crop" means crop mode.
int press_gesture(RouterArea area, std::string_view edit_mode);

// The topmost of a frame's nine areas under (x, y), frame-relative; none off them all.
std::optional<RouterArea> router_area_at(float frame_width, float frame_height, float x, float y);
// Whether the area carries a handle a selected frame shows: the corners in
// either mode, the edges only in crop mode (their grips); never the body.
bool area_shows_handle(RouterArea area, std::string_view edit_mode);
// The handle of the selected frame that a press at (x, y), frame-relative,
// reaches ahead of every other page and every mark drawn over it: a handle
// the user sees must answer wherever a neighbour or a mark's box overlaps it.
// Only a mark that hides the point (`covered`: a text or note box, the inside
// of a fill) keeps the press. Elsewhere, the body and the edges outside crop
// mode included, the press goes to whatever lies under it: -1.
int selected_handle_press(float frame_width, float frame_height, std::string_view edit_mode, float x, float y,
                          bool covered);

// The row as shown now, and what FrameDragState recorded at the press.
struct RouterRow {
  float x = 0, y = 0, w = 0, aspect = 1;
};
struct RouterPress {
  float press_x = 0, press_y = 0;
  float start_x = 0, start_y = 0, start_width = 0, start_aspect = 1;
};

// The calls one drag step makes, in this order: crop, size, move. A call
// whose arguments would not all be finite numbers is left out.
struct RouterStep {
  bool crop = false;
  int crop_code = 0;
  float crop_dx = 0, crop_dy = 0;
  bool size = false;
  bool size_with_aspect = false;  // set_page_size_and_scale rather than set_page_size
  float size_w = 0, size_aspect = 0;
  bool move = false;
  float move_x = 0, move_y = 0;
};

// One drag step of `area` with `gesture` running; (px, py) in the area's own
// coordinates, the layer's slide `slide_width` × `slide_height` px.
RouterStep router_drag_step(RouterArea area, int gesture, bool shift, const RouterRow& row, const RouterPress& press,
                            float slide_width, float slide_height, float px, float py);

// Shortest decimal form of a 32-bit float: 0.1 → "0.1", 200 → "200".
std::string float_text(float value);

struct RouterPressLine {
  int id = 0;
  std::string_view mode;
  int gesture = gesture_move;
  float mx = 0, my = 0, pw = 0, ph = 0;
  Crop crop;
};
// "[ROUTER-PRESS] id=… mode=… gesture=… mx=… my=… pw=… ph=… cl=… cr=… ct=… cb=…"
std::string router_press_line(const RouterPressLine& line);

}  // namespace qm::workspace
