/*
 * Turns a stored mark into the row the canvas draws: a frame in percent of the slide, a view box
 * in pixels, the style fields and a path. The frame is settled first, from the points, then the
 * text, then the stroke margin, because the path is built relative to the finished frame. The code
 * here keeps no state between calls, so a drag can recompute a single row from its mark and the
 * canvas size.
 */
#include "qm/editor/mark_rows.hpp"

#include "qm/core/geometry.hpp"
#include "qm/core/mark_path.hpp"
#include "qm/editor/text_metrics.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace qm::editor {

namespace {

std::uint8_t channel(float c)
{
    const float v = c * 255.0f;
    if (!(v > 0))
        return 0;
    return static_cast<std::uint8_t>(std::min(v, 255.0f));
}

// A non-finite coordinate is written as 0, so the path text never contains "nan" or "inf".
void put(std::string& out, std::string_view op, float x, float y)
{
    if (!std::isfinite(x))
        x = 0;
    if (!std::isfinite(y))
        y = 0;
    fmt::format_to(std::back_inserter(out), " {} {:.2f} {:.2f}", op, x, y);
}

} // namespace

Rgba8 to_rgba8(core::Rgb c) { return {channel(c.r), channel(c.g), channel(c.b), 255}; }

std::string_view kind_id(core::ToolKind kind)
{
    // Indexed by the enum's value, so the order must follow core::ToolKind; a value past the end
    // falls back to "select".
    static constexpr std::array<std::string_view, 11> ids{"select", "pen",   "hi",   "line", "arrow", "rect",
                                                          "ellipse", "cloud", "text", "note", "eraser"};
    const auto i = static_cast<std::size_t>(kind);
    return i < ids.size() ? ids[i] : ids[0];
}

std::string arrow_head_path(float size, float tip_x, float tip_y, float dx, float dy)
{
    // The floor avoids dividing by zero: with no direction, all three corners fall on the tip.
    const float len = std::max(std::sqrt(dx * dx + dy * dy), 0.001f);
    const float ux = dx / len * size, uy = dy / len * size;
    // With size 10, tip (100, 50) and direction (1, 0), the base centre is (84, 50) and the
    // corners are (84, 57) and (84, 43).
    const float bx = tip_x - 1.6f * ux, by = tip_y - 1.6f * uy;
    std::string out;
    put(out, "M", tip_x, tip_y);
    put(out, "L", bx - 0.7f * uy, by + 0.7f * ux);
    put(out, "L", bx + 0.7f * uy, by - 0.7f * ux);
    out += " Z";
    return out;
}

CanvasMarkRow slide_item_geometry(const core::Mark& m, std::int32_t selected_id, float cw, float ch)
{
    CanvasMarkRow row;
    const float u = cw / 1920.0f;

    // 1. Box of the points (NaN coordinates skipped).
    const core::MarkBox box = core::mark_box(m.pts);
    float ox = box.left, oy = box.top;
    // A perfectly flat or upright line still gets a box with some extent on both axes.
    float sx = std::max(box.width, 0.05f), sy = std::max(box.height, 0.05f);

    // 2–3. Text and note boxes follow their text.
    if (m.kind == core::ToolKind::Text && !m.text.empty()) {
        const auto fpx = static_cast<float>(core::text_mark_px(m.font_size, cw));
        const float wpx = std::max(measure_text_width(m.text, fpx, m.bold) + 8.0f * u, 1.2f * fpx);
        const float hpx = std::max(1.35f * fpx + 8.0f * u, fpx);
        sx = wpx / cw * 100.0f;
        sy = hpx / ch * 100.0f;
    } else if (m.kind == core::ToolKind::Note && !m.text.empty()) {
        const auto fpx = static_cast<float>(core::text_mark_px(m.font_size, cw));
        // The note keeps its width and only grows in height; the text wraps inside that width less
        // the padding.
        const float wrap = std::max(sx / 100.0f * cw - 12.0f * u, 20.0f * u);
        const auto lines = static_cast<float>(wrap_text_lines(m.text, fpx, m.bold, wrap));
        const float needed = (12.0f * u + fpx * lines * 1.35f) / ch * 100.0f;
        const float grown = std::min(std::max(sy, needed), 100.0f);
        if (!std::isnan(grown))
            sy = grown;
        // A note grown past the bottom edge moves up: top 80 with height 30 becomes top 70.
        oy = std::min(oy, std::max(100.0f - sy, 0.0f));
    }

    // 4. Stroke margin (the stored width counts as canvas pixels).
    const float pad = 0.5f * m.width + 2.0f;
    const float px = pad / cw * 100.0f, py = pad / ch * 100.0f;
    const float x = ox - px, y = oy - py;
    row.x = std::isnan(x) ? x : std::max(x, 0.0f);
    row.y = std::isnan(y) ? y : std::max(y, 0.0f);
    row.w = sx + 2.0f * px;
    row.h = sy + 2.0f * py;

    // 5. View box.
    const float vw = row.w / 100.0f * cw, vh = row.h / 100.0f * ch;
    row.view_w = std::isnan(vw) ? vw : std::max(vw, 2.0f);
    row.view_h = std::isnan(vh) ? vh : std::max(vh, 2.0f);

    // 6. Copied fields.
    row.kind = std::string(kind_id(m.kind));
    row.text = m.text;
    row.arrows = m.arrows;
    row.color = to_rgba8(m.color);
    row.dash = m.dash;
    row.fill_color = to_rgba8(m.fill_color);
    row.fill = m.fill;
    row.font_size = m.font_size;
    row.id = core::ui_id(m.id);
    row.opacity = m.opacity;
    row.radius = m.radius;
    row.stroke_width = m.width;
    row.bold = m.bold;
    row.selected = m.id == core::widen_ui_id(selected_id);

    // 7. Path. A canvas side below 1 has no finite pixel geometry: no path.
    if (!(cw >= 1.0f) || !(ch >= 1.0f) || !std::isfinite(cw) || !std::isfinite(ch))
        return row;
    const core::MarkPathFrame frame{row.x, row.y, cw, ch, row.view_w, row.view_h, core::output_unit(cw)};
    core::MarkPath path = core::mark_path(m, frame);
    row.path = std::move(path.text);
    // The path has the last word on the fill, replacing the values copied from the mark above.
    row.fill = path.fill;
    row.fill_color = to_rgba8(path.fill_color);
    return row;
}

CanvasMarkRow mark_item_row(const core::Mark& mark, float cw, float ch)
{
    CanvasMarkRow row = slide_item_geometry(mark, -1, cw, ch);
    // The drag and delete handlers ignore negative ids, so this row can't be used to edit the
    // mark.
    row.id = -1;
    return row;
}

} // namespace qm::editor
