/*
 * Turns a press and drag on a placed page's frame into a step of plain values for the caller to
 * apply. router_area_at finds the area under the pointer, press_gesture picks the gesture for that
 * area and mode, and router_drag_step combines both with the current row and the values kept from
 * the press. Nothing is stored here: each step is worked out afresh from its arguments. Crop codes
 * 0 to 7 are shared by press_gesture and edge_code, so the two tables must change together.
 */
#include "qm/workspace/router.hpp"

#include "qm/core/model.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace qm::workspace {

namespace {

// The rows' aspect may be 0 or negative in a damaged document; heights divide
// by it, so it is floored as the frame itself is.
float aspect_floor(float aspect) { return max_of(aspect, 0.1f); }

bool finite(float a) { return std::isfinite(a); }

}  // namespace

RouterArea router_area(int index) {
  if (index < 0 || index >= router_area_count) return RouterArea::body;
  return static_cast<RouterArea>(index);
}

// Rectangles are in pixels from the frame's top left corner. Corner squares are centred on the
// corners and edge strips on the middle half of each edge, so half of each handle lies outside: a
// 200 by 100 frame has its right strip at x 194 to 206, y 25 to 75.
Rect router_area_rect(RouterArea area, float w, float h) {
  switch (area) {
    case RouterArea::body: return {0, 0, w, h};
    case RouterArea::bottom_right: return {w - 10, h - 10, 20, 20};
    case RouterArea::top_left: return {-10, -10, 20, 20};
    case RouterArea::top_right: return {w - 10, -10, 20, 20};
    case RouterArea::bottom_left: return {-10, h - 10, 20, 20};
    case RouterArea::right: return {w - 6, h / 4, 12, h / 2};
    case RouterArea::left: return {-6, h / 4, 12, h / 2};
    case RouterArea::top: return {w / 4, -6, w / 2, 12};
    case RouterArea::bottom: return {w / 4, h - 6, w / 2, 12};
  }
  return {0, 0, w, h};
}

int press_gesture(RouterArea area, std::string_view mode) {
  const bool crop = mode == "crop";
  switch (area) {
    case RouterArea::body: return gesture_move;
    case RouterArea::left: return crop ? 0 : gesture_move;
    case RouterArea::right: return crop ? 1 : gesture_move;
    case RouterArea::top: return crop ? 2 : gesture_move;
    case RouterArea::bottom: return crop ? 3 : gesture_move;
    case RouterArea::top_left: return crop ? 4 : gesture_scale;
    case RouterArea::top_right: return crop ? 5 : gesture_scale;
    case RouterArea::bottom_left: return crop ? 6 : gesture_scale;
    case RouterArea::bottom_right: return crop ? 7 : gesture_scale;
  }
  return gesture_move;
}

std::optional<RouterArea> router_area_at(float w, float h, float x, float y) {
  // Top of the stack first; edges stop at their far side, as the items do.
  for (int i = router_area_count - 1; i >= 0; --i) {
    const RouterArea area = router_area(i);
    const Rect r = router_area_rect(area, w, h);
    if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height) return area;
  }
  return std::nullopt;
}

bool area_shows_handle(RouterArea area, std::string_view mode) {
  switch (area) {
    case RouterArea::body: return false;
    case RouterArea::bottom_right:
    case RouterArea::top_left:
    case RouterArea::top_right:
    case RouterArea::bottom_left: return true;
    case RouterArea::right:
    case RouterArea::left:
    case RouterArea::top:
    case RouterArea::bottom: return mode == "crop";
  }
  return false;
}

// Returns the area's enum value, which is a different numbering from the crop codes. The negated
// size test also turns away NaN sizes.
int selected_handle_press(float w, float h, std::string_view mode, float x, float y, bool covered) {
  if (covered || !(w >= 0 && h >= 0)) return -1;
  const std::optional<RouterArea> area = router_area_at(w, h, x, y);
  if (!area || !area_shows_handle(*area, mode)) return -1;
  return static_cast<int>(*area);
}

namespace {

int edge_code(RouterArea a) {
  switch (a) {
    case RouterArea::left: return 0;
    case RouterArea::right: return 1;
    case RouterArea::top: return 2;
    case RouterArea::bottom: return 3;
    case RouterArea::top_left: return 4;
    case RouterArea::top_right: return 5;
    case RouterArea::bottom_left: return 6;
    case RouterArea::bottom_right: return 7;
    default: return -1;
  }
}

}  // namespace

// The row is the current one while p holds the values at the press; positions and widths are
// percentages of the slide, pointer values are pixels.
RouterStep router_drag_step(RouterArea area, int gesture, bool shift, const RouterRow& row, const RouterPress& p,
                            float sw, float sh, float px, float py) {
  RouterStep s;
  // A slide of no size (not yet laid out) gives no meaningful movement.
  if (!(sw > 0 && sh > 0)) return s;
  const float dmx = (px - p.press_x) / sw * 100.0f;
  const float dmy = (py - p.press_y) / sh * 100.0f;
  const float aspect = aspect_floor(row.aspect);
  // Frame height in pixels, as rows store a width and an aspect: a 1000 px slide, width 40 and
  // aspect 1.6 give 250.
  const float hr = sw * row.w / 100.0f / aspect;
  // Height gained since the press, in percent of the slide's height.
  const float dh = sw / sh * (row.w / aspect - p.start_width / aspect_floor(p.start_aspect));
  const int code = edge_code(area);

  auto move_by = [&] {
    s.move = true;
    s.move_x = row.x + dmx;
    s.move_y = row.y + dmy;
  };
  auto crop = [&] {
    s.crop = true;
    s.crop_code = code;
    // Crop amounts are totals since the press: what the row has already changed plus the pointer's
    // offset. With start_x 10, row.x 12 and dmx 1, the left edge has gone 3.
    const float dx_left = (row.x - p.start_x) + dmx, dx_right = (row.w - p.start_width) + dmx;
    const float dy_top = (row.y - p.start_y) + dmy, dy_bottom = dh + dmy;
    switch (code) {
      case 0: s.crop_dx = dx_left; break;
      case 1: s.crop_dx = dx_right; break;
      case 2: s.crop_dy = dy_top; break;
      case 3: s.crop_dy = dy_bottom; break;
      case 4: s.crop_dx = dx_left, s.crop_dy = dy_top; break;
      case 5: s.crop_dx = dx_right, s.crop_dy = dy_top; break;
      case 6: s.crop_dx = dx_left, s.crop_dy = dy_bottom; break;
      default: s.crop_dx = dx_right, s.crop_dy = dy_bottom; break;
    }
  };

  // The body must be tested first, because its code of -1 would also pass the edge test below.
  if (area == RouterArea::body) {
    if (gesture == gesture_move) move_by();
  } else if (code <= 3) {
    if (gesture == code) crop();
    else if (gesture == gesture_move) move_by();
  } else if (gesture >= 0 && gesture != gesture_scale) {
    crop();
  } else if (gesture == gesture_scale) {
    const float lift = py - p.press_y;
    if (area == RouterArea::bottom_right) {
      s.size = true;
      if (shift) {
        // Here px and py count from the handle's own corner, which lies 10 px inside the frame's
        // corner; a 400 px wide frame with px at 30 becomes 420 px.
        const float wp = sw * row.w / 100.0f + px - 10.0f;
        const float hp = hr + py - 10.0f;
        s.size_with_aspect = true;
        s.size_w = std::max(wp / sw * 100.0f, 6.0f);
        s.size_aspect = wp / std::max(hp, 10.0f);
      } else {
        s.size_w = std::max(row.w + dmx, 6.0f);
      }
    } else {
      const bool grows_left = area == RouterArea::top_left || area == RouterArea::bottom_left;
      const bool grows_up = area != RouterArea::bottom_left;
      // The opposite corner stays only while the moving edges stay where a
      // page may lie (0..85 % of the slide) and the width within 6..120 %:
      // past them the clamped position let the fixed edges run away.
      float lo = core::page_width_min, hi = core::page_width_max;
      if (grows_left) {
        lo = std::max(lo, row.x + row.w - core::page_position_max);
        hi = std::min(hi, row.x + row.w);
      }
      // Heights that put the top edge at the lowest and the highest place allowed while the bottom
      // stays fixed. With hr 250, row.y 20 and a 500 px high slide, h_hi is 350.
      const float h_lo = hr - (core::page_position_max - row.y) * sh / 100.0f, h_hi = hr + row.y * sh / 100.0f;
      // Without shift the height follows the width, so the height limits become width limits: 350
      // px at aspect 1.6 on a 1000 px slide allows 56 percent.
      if (grows_up && !shift) {
        lo = std::max(lo, h_lo * aspect * 100.0f / sw);
        hi = std::min(hi, h_hi * aspect * 100.0f / sw);
      }
      // The upper limit is applied last and wins if a damaged row makes the limits cross, a case
      // std::clamp does not permit.
      const float w2 = std::min(std::max(grows_left ? row.w - dmx : row.w + dmx, lo), hi);
      float h2 = sw * w2 / 100.0f / aspect;
      if (shift) h2 = std::max(area == RouterArea::bottom_left ? hr + lift : hr - lift, 10.0f);
      if (shift && grows_up) {
        // The program keeps the aspect within 0.2..10; a height past that
        // would not be the frame's, and the fixed bottom edge would move.
        const float wide = sw * w2 / 100.0f;
        h2 = std::min(std::max(h2, std::max(h_lo, wide / core::frame_aspect_max)),
                      std::min(h_hi, wide / core::frame_aspect_min));
      }
      s.size = true;
      s.size_with_aspect = shift;
      s.size_w = w2;
      s.size_aspect = sw * w2 / 100.0f / h2;
      s.move = true;
      s.move_x = grows_left ? row.x + row.w - w2 : row.x;
      // The top rises by the height gained, which holds the bottom edge: from 250 to 300 px on a
      // 500 px slide moves y up by 10.
      s.move_y = area == RouterArea::bottom_left ? row.y : row.y + (hr - h2) / sh * 100.0f;
    }
  }
  // Never hand the program a NaN or an infinity (a zero-sized slide, a damaged row).
  if (s.crop && !(finite(s.crop_dx) && finite(s.crop_dy))) s.crop = false;
  const bool size_ok = finite(s.size_w) && (!s.size_with_aspect || finite(s.size_aspect));
  const bool move_ok = finite(s.move_x) && finite(s.move_y);
  if (s.size && !(size_ok && move_ok)) s.size = s.move = false;  // a scale step's move re-anchors its size
  if (s.move && !move_ok) s.move = false;
  return s;
}

// std::to_chars gives the shortest text that reads back as the same float, whatever the locale, so
// 32 characters are enough.
std::string float_text(float value) {
  if (value == 0) return "0";  // also -0
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

std::string router_press_line(const RouterPressLine& l) {
  std::string out = "[ROUTER-PRESS] id=" + std::to_string(l.id);
  out += " mode=";
  out += l.mode;
  out += " gesture=" + std::to_string(l.gesture);
  out += " mx=" + float_text(l.mx);
  out += " my=" + float_text(l.my);
  out += " pw=" + float_text(l.pw);
  out += " ph=" + float_text(l.ph);
  out += " cl=" + float_text(l.crop.left);
  out += " cr=" + float_text(l.crop.right);
  out += " ct=" + float_text(l.crop.top);
  out += " cb=" + float_text(l.crop.bottom);
  return out;
}

}  // namespace qm::workspace
