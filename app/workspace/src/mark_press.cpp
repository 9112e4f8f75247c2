#include "qm/workspace/mark_press.hpp"

#include "qm/core/mark_path.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qm::workspace {

namespace {

struct Pt {
  double x = 0, y = 0;
};

bool text_box(std::string_view kind) { return kind == "text" || kind == "note"; }

bool in_box(const MarkInk& m, float x, float y) {
  return x >= 0 && y >= 0 && x < m.box_width && y < m.box_height;
}

// The drawn path as polylines in box pixels, mapped as the shape item fits its
// view box into the box (one scale, centred); empty when it cannot be drawn.
std::vector<std::vector<Pt>> drawn_lines(const MarkInk& m) {
  std::vector<std::vector<Pt>> lines;
  if (!(m.view_width > 0 && m.view_height > 0 && m.box_width > 0 && m.box_height > 0)) return lines;
  const core::PathParse parsed = core::parse_path(m.path);
  if (!parsed.ok) return lines;
  const double k = std::min(double{m.box_width} / m.view_width, double{m.box_height} / m.view_height);
  const double ox = (m.box_width - m.view_width * k) / 2, oy = (m.box_height - m.view_height * k) / 2;
  const auto map = [&](core::Point p) { return Pt{ox + p.x * k, oy + p.y * k}; };
  Pt start;
  for (const core::PathCommand& c : parsed.commands) {
    switch (c.op) {
      case core::PathOp::Move:
        start = map(c.p[0]);
        lines.push_back({start});
        break;
      case core::PathOp::Line:
        if (lines.empty()) lines.push_back({start});
        lines.back().push_back(map(c.p[0]));
        break;
      case core::PathOp::Cubic: {
        if (lines.empty()) lines.push_back({start});
        const Pt a = lines.back().back(), b = map(c.p[0]), d = map(c.p[1]), e = map(c.p[2]);
        // Sixteen chords keep a bump of a cloud within a fraction of a pixel.
        for (int i = 1; i <= 16; ++i) {
          const double t = i / 16.0, u = 1 - t;
          lines.back().push_back({u * u * u * a.x + 3 * u * u * t * b.x + 3 * u * t * t * d.x + t * t * t * e.x,
                                  u * u * u * a.y + 3 * u * u * t * b.y + 3 * u * t * t * d.y + t * t * t * e.y});
        }
        break;
      }
      case core::PathOp::Close:
        if (!lines.empty() && !lines.back().empty()) {
          const Pt first = lines.back().front();
          lines.back().push_back(first);
          lines.push_back({first});
        }
        break;
    }
  }
  return lines;
}

// Inside the fill by the even-odd rule, every subpath closed as a fill closes it.
bool inside_fill(const std::vector<std::vector<Pt>>& lines, Pt p) {
  bool inside = false;
  for (const auto& line : lines) {
    const std::size_t n = line.size();
    if (n < 3) continue;
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
      const Pt a = line[i], b = line[j];
      if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
    }
  }
  return inside;
}

}  // namespace

bool mark_covers(const MarkInk& m, float x, float y) {
  if (!std::isfinite(x) || !std::isfinite(y)) return false;
  if (text_box(m.kind)) return in_box(m, x, y);
  if (!m.fill) return false;
  return inside_fill(drawn_lines(m), {x, y});
}

}  // namespace qm::workspace
