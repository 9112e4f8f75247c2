/*
 * Changes marks that already exist and reads colours typed as hex. Style edits go through
 * new_mark, so an edited mark keeps the same limits as a new one. Box fitting measures the text in
 * canvas pixels and writes the result back in percent. Nothing here takes an undo snapshot or
 * redraws; that is left to the caller.
 */
#include "qm/editor/editing.hpp"

#include "qm/core/geometry.hpp"
#include "qm/editor/text_metrics.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace qm::editor {

void apply_tool_style(core::Mark& m, const ToolStyle& s)
{
    // Built as a Pen because the Highlighter kind would widen the line and lower its opacity. The
    // mark's own kind, id, points and text are left alone.
    const core::Mark styled = new_mark(core::ToolKind::Pen, s, 0, 0);
    m.color = styled.color;
    m.width = styled.width;
    m.opacity = styled.opacity;
    m.fill = styled.fill;
    m.fill_color = styled.fill_color;
    m.dash = styled.dash;
    m.arrows = styled.arrows;
    m.radius = styled.radius;
    m.font_size = styled.font_size;
    m.bold = styled.bold;
}

void fit_text_box(core::Mark& m, float cw, float ch)
{
    if (m.text.empty() || (m.kind != core::ToolKind::Text && m.kind != core::ToolKind::Note))
        return;
    const float W = std::max(cw, 1.0f), H = std::max(ch, 1.0f);
    // Sizes are meant for a canvas 1920 wide: at 960 the scale is 0.5, so a font size of 24
    // measures as 12, and never less than 6.
    const float s = W / 1920.0f;
    const float f = std::max(m.font_size * s, 6.0f);
    if (m.kind == core::ToolKind::Text) {
        const float t = measure_text_width(m.text, f, m.bold);
        const float w = std::clamp((t + 8.0f * s) / W * 100.0f, 2.0f, 95.0f);
        const float h = std::clamp((1.35f * f + 8.0f * s) / H * 100.0f, 1.0f, 95.0f);
        const core::Point p0 = m.pts.empty() ? core::Point{0, 0} : m.pts.front();
        m.pts = {p0, {p0.x + w, p0.y + h}};
        return;
    }
    core::MarkBox box = core::mark_box(m.pts);
    if (m.pts.empty())
        box = {};
    const float wrap = std::max(box.width / 100.0f * W - 12.0f * s, 20.0f * s);
    const auto n = static_cast<float>(wrap_text_lines(m.text, f, m.bold, wrap));
    const float needed = (12.0f * s + n * f * 1.35f) / H * 100.0f;
    // A note only grows: the taller of its present and needed height wins, and a NaN on one side
    // yields to the other. The room down to the slide's bottom then limits it.
    float h = std::isnan(needed) ? box.height : std::isnan(box.height) ? needed : std::max(box.height, needed);
    const float room = 100.0f - box.top;
    if (!std::isnan(room))
        h = std::isnan(h) ? room : std::min(h, room);
    m.pts = {{box.left, box.top}, {box.left + box.width, box.top + h}};
}

std::optional<Rgb8> parse_hex_color(std::string_view text)
{
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    while (!text.empty() && text.front() == '#')
        text.remove_prefix(1);
    if (text.size() != 6)
        return std::nullopt;
    std::string_view digits = text;
    if (digits.front() == '+')
        digits.remove_prefix(1);
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    // Six characters that are not a hex number give red, while a wrong length gives no colour at
    // all. For example, ff8000 becomes 255, 128, 0.
    if (ec != std::errc{} || end != digits.data() + digits.size() || digits.empty() || digits.front() == '-')
        return Rgb8{255, 0, 0};
    return Rgb8{static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
                static_cast<std::uint8_t>(value)};
}

} // namespace qm::editor
