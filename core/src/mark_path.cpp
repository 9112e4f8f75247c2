/*
 * Turns a mark into path text in pixels relative to its box, and parses such text back into
 * commands. Strokes become polylines, with dashes cut into real segments and arrow heads appended;
 * rectangles, ellipses and clouds become closed outlines sized to the box. The writer uses only M,
 * L, C and Z, each followed by absolute coordinates, which is also what the parser accepts. The
 * parser can stop at an unfinished command and be called again from the recorded end.
 */
#include "qm/core/mark_path.hpp"

#include "qm/core/geometry.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

namespace qm::core {

namespace {

// Computed numbers carry two decimals; a value that rounds to zero is written
// without its sign so a path never reads "-0.00".
void put_number(std::string& out, float v) {
    // NaN and infinity become 0.00, so the text holds only plain decimals.
    if (!std::isfinite(v)) v = 0;
    if (std::fabs(v) < 0.005f) v = 0;
    fmt::format_to(std::back_inserter(out), "{:.2f}", v);
}

void put_point(std::string& out, char op, Point p) {
    if (!out.empty()) out += ' ';
    out += op;
    out += ' ';
    put_number(out, p.x);
    out += ' ';
    put_number(out, p.y);
}

void put_close(std::string& out) { out += out.empty() ? "Z" : " Z"; }

bool is_stroke_kind(ToolKind k) {
    return k == ToolKind::Pen || k == ToolKind::Highlighter || k == ToolKind::Line || k == ToolKind::Arrow;
}

// Carries the unused part of a dash or gap across corners, so the pattern does not restart at each
// point. With 7 drawn and 5 gap, a segment of 20 gives L at 7, M at 12, L at 19 and M at 20, with
// 4 of the gap left for the next segment. pts must not be empty, and both lengths must be above
// zero or the inner loop would not advance.
void dashed(std::string& out, const std::vector<Point>& pts, DashPattern pat) {
    put_point(out, 'M', pts.front());
    bool drawing = true;
    float left = pat.drawn;
    Point cur = pts.front();
    for (std::size_t i = 1; i < pts.size(); ++i) {
        const Point end = pts[i];
        const float dx = end.x - cur.x, dy = end.y - cur.y;
        float remaining = std::sqrt(dx * dx + dy * dy);
        // Repeated points would cause a division by zero below. The negated test also catches a
        // NaN length.
        if (!(remaining > 0)) {
            cur = end;
            continue;
        }
        const float ux = dx / remaining, uy = dy / remaining;
        while (remaining > 0) {
            const float step = std::min(remaining, left);
            cur = {cur.x + ux * step, cur.y + uy * step};
            remaining -= step;
            left -= step;
            put_point(out, drawing ? 'L' : 'M', cur);
            if (left <= 0) {
                drawing = !drawing;
                left = drawing ? pat.drawn : pat.gap;
            }
        }
        // Snaps to the exact corner, so rounding from the many small steps does not build up along
        // the path.
        cur = end;
    }
}

void head(std::string& out, Point from, Point tip, float stroke_width, float unit) {
    // The size is 2.5 stroke widths but at least 8 before scaling: width 2 gives 5, raised to 8,
    // while width 4 gives 10.
    const ArrowHead h = arrow_head(from, tip, std::max(stroke_width * 2.5f, 8.0f) * unit);
    put_point(out, 'M', h.tip);
    put_point(out, 'L', h.right);
    put_point(out, 'L', h.left);
    put_close(out);
}

} // namespace

// Lengths are for a unit of 1; mark_path scales them. Each value above 1 selects the same short
// pattern.
DashPattern dash_pattern(uint8_t dash) {
    if (dash == 0) return {};
    return dash == 1 ? DashPattern{7.0f, 5.0f} : DashPattern{1.2f, 4.5f};
}

// Kinds without an outline here, such as Text, and strokes with fewer than two points return empty
// text but still carry the mark's fill settings.
MarkPath mark_path(const Mark& m, const MarkPathFrame& f) {
    MarkPath r;
    r.fill = m.fill;
    r.fill_color = m.fill_color;
    const float bw = f.box_w_px, bh = f.box_h_px;
    if (is_stroke_kind(m.kind)) {
        if (m.pts.size() < 2) return r;
        std::vector<Point> px;
        px.reserve(m.pts.size());
        for (const Point& p : m.pts) {
            // Points are percentages of the canvas: with p.x 30, box_x 20 and canvas_w 800, x is
            // 80 pixels.
            const float x = (p.x - f.box_x) * f.canvas_w / 100.0f;
            const float y = (p.y - f.box_y) * f.canvas_h / 100.0f;
            // Points may overshoot the box by half its size on either side, so a box 100 wide
            // allows -50 to 150. std::clamp needs bounds in order, hence a box size that is not
            // negative.
            px.push_back({std::clamp(x, -0.5f * bw, 1.5f * bw), std::clamp(y, -0.5f * bh, 1.5f * bh)});
        }
        // A highlighter is drawn solid even when its dash value is set.
        if (m.dash == 0 || m.kind == ToolKind::Highlighter) {
            put_point(r.text, 'M', px.front());
            for (std::size_t i = 1; i < px.size(); ++i) put_point(r.text, 'L', px[i]);
        } else {
            DashPattern pat = dash_pattern(m.dash);
            pat.drawn *= f.unit;
            pat.gap *= f.unit;
            dashed(r.text, px, pat);
        }
        // The value 1 puts a head at the last point, and other non-zero values add one at the
        // first point too. Each head takes its direction from the neighbouring point. Filling with
        // the stroke color replaces the mark's own fill, so that the heads come out solid.
        if ((m.kind == ToolKind::Line || m.kind == ToolKind::Arrow) && m.arrows != 0) {
            head(r.text, px[px.size() - 2], px.back(), m.width, f.unit);
            if (m.arrows != 1) head(r.text, px[1], px.front(), m.width, f.unit);
            r.fill = true;
            r.fill_color = m.color;
        }
        return r;
    }
    switch (m.kind) {
    case ToolKind::Rect:
        r.text = "M 0 0 L ";
        put_number(r.text, bw);
        r.text += " 0 L ";
        put_number(r.text, bw);
        r.text += ' ';
        put_number(r.text, bh);
        r.text += " L 0 ";
        put_number(r.text, bh);
        r.text += " Z";
        break;
    case ToolKind::Ellipse: {
        const float rx = bw / 2.0f, ry = bh / 2.0f;
        // Starts at angle 0 on the right edge and approximates the curve with 40 chords; step 10
        // reaches (bw / 2, bh).
        put_point(r.text, 'M', {bw, ry});
        for (int i = 1; i <= 40; ++i) {
            const float a = static_cast<float>(i) / 40.0f * 2.0f * std::numbers::pi_v<float>;
            put_point(r.text, 'L', {rx * std::cos(a) + rx, ry * std::sin(a) + ry});
        }
        put_close(r.text);
        break;
    }
    case ToolKind::Cloud: {
        const auto segs = cloud_outline(bw, bh, m.radius, 1.0f);
        if (segs.empty()) break;
        put_point(r.text, 'M', segs.front().start);
        // Only the first start point is written, as a cubic begins wherever the previous one
        // ended. The segments must therefore join end to start.
        for (const CloudSegment& s : segs) {
            put_point(r.text, 'C', s.control1);
            r.text += ' ';
            put_number(r.text, s.control2.x);
            r.text += ' ';
            put_number(r.text, s.control2.y);
            r.text += ' ';
            put_number(r.text, s.end.x);
            r.text += ' ';
            put_number(r.text, s.end.y);
        }
        put_close(r.text);
        break;
    }
    default: break;
    }
    return r;
}

namespace {

bool is_space(char c) { return c == ' ' || c == ',' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t skip(std::string_view t, std::size_t i) {
    while (i < t.size() && is_space(t[i])) ++i;
    return i;
}

enum class Read { Number, End, Bad };

// Keeps "text ran out" apart from "not a number", because the caller treats the first as
// unfinished and the second as an error. i moves past the number only on success.
Read read_number(std::string_view t, std::size_t& i, float& v) {
    i = skip(t, i);
    if (i >= t.size()) return Read::End;
    const char* first = t.data() + i;
    const char* last = t.data() + t.size();
    if (*first == '+') ++first;  // from_chars takes no plus sign
    const auto [p, ec] = std::from_chars(first, last, v);
    if (ec == std::errc::result_out_of_range) {
        // Far outside any canvas; keep the path drawable.
        v = 0;
    } else if (ec != std::errc{}) {
        return Read::Bad;
    }
    if (!std::isfinite(v)) v = 0;
    i = static_cast<std::size_t>(p - t.data());
    return Read::Number;
}

} // namespace

// Appends to the commands already held. end advances only after a complete command: "M 1 2 L 3"
// stores the move, leaves end at 5 and keeps ok unchanged, so a later call from 5 reads the whole
// L again once the text has grown.
void parse_path_tail(std::string_view t, std::size_t from, PathParse& into) {
    std::size_t i = skip(t, from);
    into.end = std::max(into.end, from);
    while (i < t.size()) {
        const char c = t[i];
        PathCommand cmd;
        int count = 0;
        switch (c) {
        case 'M': cmd.op = PathOp::Move; count = 2; break;
        case 'L': cmd.op = PathOp::Line; count = 2; break;
        case 'C': cmd.op = PathOp::Cubic; count = 6; break;
        case 'Z':
        case 'z': cmd.op = PathOp::Close; break;
        // Each command needs its own letter, so "M 1 2 3 4" fails at the 3.
        default: into.ok = false; return;
        }
        ++i;
        float v[6]{};
        for (int k = 0; k < count; ++k) {
            const Read r = read_number(t, i, v[k]);
            if (r == Read::End) return;  // unfinished: left for a later call
            if (r == Read::Bad) {
                into.ok = false;
                return;
            }
        }
        for (int k = 0; k < count / 2; ++k) cmd.p[k] = {v[2 * k], v[2 * k + 1]};
        into.commands.push_back(cmd);
        into.end = i;
        i = skip(t, i);
    }
}

PathParse parse_path(std::string_view text) {
    PathParse p;
    parse_path_tail(text, 0, p);
    return p;
}

} // namespace qm::core
