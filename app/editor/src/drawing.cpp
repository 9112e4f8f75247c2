/*
 * Holds the arithmetic behind the drawing tools and works only on its arguments: tool ids and
 * indices, marks built from a style with its numbers held in range, tests of whether a point or
 * stroke is big enough to keep, and the sampling of an eraser's path. poll_step is a small state
 * machine over cells its caller keeps between polls: it turns the button level into Begin, Drag,
 * End or nothing, and the caller acts on that. poll_slide_point supplies the position, in percent
 * of the slide, for a polled Begin or Drag.
 */
#include "qm/editor/drawing.hpp"

#include "qm/core/geometry.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace qm::editor {

namespace {

// The order matters: poll_tool_index skips 7 and 8 and poll_step takes 9 for the eraser, all as
// plain numbers.
constexpr std::array<std::string_view, 10> tool_ids{"pen",  "hi",    "line", "arrow", "rect",
                                                    "ellipse", "cloud", "text", "note",  "eraser"};

core::Rgb rgb(const std::uint8_t (&c)[3])
{
    return {static_cast<float>(c[0]) / 255.0f, static_cast<float>(c[1]) / 255.0f, static_cast<float>(c[2]) / 255.0f};
}

// Raised to `lo`, then lowered to `hi`; NaN becomes `lo`.
float clampf(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

float ref_distance2(core::Point a, core::Point b)
{
    // One percent across and one percent down differ in length, so each axis is scaled before they
    // are combined. The result is squared, and so are the limits it is compared with.
    const float dx = (b.x - a.x) * core::ref_px_per_x, dy = (b.y - a.y) * core::ref_px_per_y;
    return dx * dx + dy * dy;
}

} // namespace

std::string_view tool_id_of_index(int index)
{
    return index >= 0 && index < static_cast<int>(tool_ids.size()) ? tool_ids[static_cast<std::size_t>(index)]
                                                                    : std::string_view("select");
}

std::optional<int> poll_tool_index(std::string_view tool)
{
    // Text and note are left out because their marks are complete at the press, with no stroke to
    // drive.
    for (int i = 0; i < 10; ++i)
        if (i != 7 && i != 8 && tool_ids[static_cast<std::size_t>(i)] == tool)
            return i;
    return std::nullopt;
}

bool tool_press_acts(std::string_view tool, bool presenting)
{
    return !(presenting && (tool == "text" || tool == "note"));
}

core::Mark new_mark(core::ToolKind kind, const ToolStyle& s, float x, float y)
{
    core::Mark m;
    m.id = 0;
    m.kind = kind;
    m.color = rgb(s.color);
    m.width = clampf(s.width, 1, 20);
    m.opacity = clampf(s.opacity, 0.1f, 1);
    m.fill = s.fill;
    m.fill_color = rgb(s.fill_color);
    m.dash = static_cast<std::uint8_t>(std::clamp(s.dash, 0, 2));
    m.arrows = static_cast<std::uint8_t>(std::clamp(s.arrows, 0, 2));
    m.radius = clampf(s.radius, 0.05f, 0.5f);
    m.font_size = clampf(s.font_size, 8, 96);
    m.bold = s.bold;
    if (kind == core::ToolKind::Highlighter) {
        // Four times the set width, held to 10 to 20: a width of 1 gives 10, 3 gives 12, and 5 or
        // more gives 20.
        m.width = std::min(20.0f, std::max(10.0f, 4.0f * m.width));
        m.opacity = std::min(m.opacity, 0.4f);
    }
    switch (kind) {
    case core::ToolKind::Pen:
    case core::ToolKind::Highlighter:
        m.pts = {{x, y}};
        break;
    case core::ToolKind::Text:
    case core::ToolKind::Note:
        m.pts = {{x, y}, {x, y}, {x + 24, y + 8}};
        break;
    default:
        m.pts = {{x, y}, {x, y}};
        break;
    }
    return m;
}

bool freehand_point_counts(core::Point last, float x, float y) { return ref_distance2(last, {x, y}) > 4.0f; }

bool stroke_counts(const core::Mark& d)
{
    if (d.pts.size() < 2)
        return false;
    if (d.kind == core::ToolKind::Pen || d.kind == core::ToolKind::Highlighter)
        return true;
    // At least 8 reference pixels between the ends, so a mere click leaves no shape. Freehand
    // points were already spaced as they were added.
    return ref_distance2(d.pts[0], d.pts[1]) >= 64.0f;
}

int eraser_samples(core::Point from, float x, float y)
{
    const float span = std::max(std::fabs(x - from.x), std::fabs(y - from.y));
    const float n = std::ceil(span / 0.4f);
    // Written as a negation so that NaN, like no movement, gives one sample; the caller divides by
    // this count.
    if (!(n >= 1))
        return 1;
    return n >= 400 ? 400 : static_cast<int>(n);
}

PollStep poll_step(PollCells& c, const PollInputs& in)
{
    PollStep out;
    if (in.page_drag_active) {
        c.button_down = false;
        return out;
    }
    const bool prev = c.button_down;
    c.button_down = in.down;
    const auto index = in.tool == "select" || in.presenting ? std::nullopt : poll_tool_index(in.tool);
    if (!index)
        return out;
    out.tool_index = *index;
    const bool eraser = *index == 9;
    auto grow = [&] {
        if (c.down_ticks < std::numeric_limits<std::uint32_t>::max())
            ++c.down_ticks;
    };
    auto end = [&] {
        const bool running = in.stroke_active || (eraser && in.erasing);
        out.action = PollAction::End;
        // Commits only a stroke the poll itself began, and only at the change from down to up. It
        // must read the gesture cell before the lines below clear it.
        out.commit = running && prev && c.gesture;
        c.down_ticks = 0;
        c.gesture = false;
        return out;
    };
    auto begin_if_second = [&] {
        // Begins on the second poll with the button down, which leaves the canvas time to start
        // the stroke itself. The test is for exactly 2, so a Begin that came to nothing is not
        // repeated until the button is released.
        if (c.down_ticks == 2 && !c.gesture)
            out.action = PollAction::Begin;
        return out;
    };
    if (in.stroke_active) {
        if (!in.down)
            return end();
        grow();
        if (c.gesture)
            out.action = PollAction::Drag;
        return out;
    }
    if (eraser) {
        if (!in.down)
            return end();
        grow();
        if (in.erasing) {
            if (c.gesture)
                out.action = PollAction::Drag;
            return out;
        }
        return begin_if_second();
    }
    if (!in.down) {
        c.down_ticks = 0;
        c.gesture = false;
        return out;
    }
    grow();
    return begin_if_second();
}

std::optional<core::Point> poll_slide_point(double lx, double ly, double left, double top, double width,
                                            double height)
{
    const double x = (lx - left) / std::max(width, 1.0) * 100.0;
    const double y = (ly - top) / std::max(height, 1.0) * 100.0;
    // Allows 2 percent beyond each edge; NaN fails the test too.
    if (!(x >= -2 && x <= 102 && y >= -2 && y <= 102))
        return std::nullopt;
    return core::Point{static_cast<float>(x), static_cast<float>(y)};
}

} // namespace qm::editor
