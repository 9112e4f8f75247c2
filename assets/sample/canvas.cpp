/*
 * Turns drawing calls into PDF content-stream operators, appended in call order to one string,
 * ops_. Line width, colours and dash pattern are graphics state, so they stay in force for later
 * shapes until another call changes them, while a shape call writes its path and paints it at
 * once. Text also goes through the shared fonts, which measure a string and encode it for showing.
 */
#include "canvas.hpp"

#include "qm/fixtures/pdf_builder.hpp"

#include <cmath>
#include <fmt/format.h>

namespace qm::sample {
namespace {
std::string n(double v) { return fixtures::pdf_number(v); }
}

void Canvas::raw(std::string_view s) { ops_ += s; }
void Canvas::width(double w) { ops_ += n(w) + " w\n"; }
void Canvas::gray_stroke(double g) { ops_ += n(g) + " G\n"; }
void Canvas::gray_fill(double g) { ops_ += n(g) + " g\n"; }
void Canvas::rgb_stroke(double r, double g, double b) { ops_ += fmt::format("{} {} {} RG\n", n(r), n(g), n(b)); }
void Canvas::rgb_fill(double r, double g, double b) { ops_ += fmt::format("{} {} {} rg\n", n(r), n(g), n(b)); }
void Canvas::dash(double on, double off) { ops_ += fmt::format("[{} {}] 0 d\n", n(on), n(off)); }
// Dash, gap, 1-unit dot, gap: on 8 and gap 2 give [8 2 1 2], which repeats every 13 units.
void Canvas::dash_dot(double on, double gap) { ops_ += fmt::format("[{} {} 1 {}] 0 d\n", n(on), n(gap), n(gap)); }
void Canvas::solid() { ops_ += "[] 0 d\n"; }

void Canvas::line(double x0, double y0, double x1, double y1) {
    ops_ += fmt::format("{} {} m {} {} l S\n", n(x0), n(y0), n(x1), n(y1));
}

void Canvas::polyline(const std::vector<std::pair<double, double>>& pts, bool close) {
    for (size_t i = 0; i < pts.size(); ++i)
        ops_ += fmt::format("{} {} {}\n", n(pts[i].first), n(pts[i].second), i == 0 ? "m" : "l");
    ops_ += close ? "s\n" : "S\n";
}

void Canvas::rect(double x, double y, double w, double h, std::string_view mode) {
    ops_ += fmt::format("{} {} {} {} re {}\n", n(x), n(y), n(w), n(h), mode);
}

void Canvas::circle(double cx, double cy, double r, std::string_view mode) {
    // Bézier handle length for a quarter circle, 4/3·tan(22.5°) ≈ 0.5523 of the radius. The four
    // curves run anticlockwise from the rightmost point.
    const double c = 0.5523 * r;
    ops_ += fmt::format("{} {} m\n", n(cx + r), n(cy));
    ops_ += fmt::format("{} {} {} {} {} {} c\n", n(cx + r), n(cy + c), n(cx + c), n(cy + r), n(cx), n(cy + r));
    ops_ += fmt::format("{} {} {} {} {} {} c\n", n(cx - c), n(cy + r), n(cx - r), n(cy + c), n(cx - r), n(cy));
    ops_ += fmt::format("{} {} {} {} {} {} c\n", n(cx - r), n(cy - c), n(cx - c), n(cy - r), n(cx), n(cy - r));
    ops_ += fmt::format("{} {} {} {} {} {} c\n", n(cx + c), n(cy - r), n(cx + r), n(cy - c), n(cx + r), n(cy));
    ops_ += fmt::format("h {}\n", mode);
}

void Canvas::arc(double cx, double cy, double r, double a0, double a1) {
    const double pi = 3.14159265358979;
    double t0 = a0 * pi / 180, t1 = a1 * pi / 180;
    // The handle rule of circle for any sweep: 90 degrees again gives about 0.5523·r. One curve
    // spans the whole arc, so the fit worsens as the angle grows.
    double k = 4.0 / 3.0 * std::tan((t1 - t0) / 4) * r;
    double x0 = cx + r * std::cos(t0), y0 = cy + r * std::sin(t0);
    double x3 = cx + r * std::cos(t1), y3 = cy + r * std::sin(t1);
    double x1 = x0 - k * std::sin(t0), y1 = y0 + k * std::cos(t0);
    double x2 = x3 + k * std::sin(t1), y2 = y3 - k * std::cos(t1);
    ops_ += fmt::format("{} {} m {} {} {} {} {} {} c S\n", n(x0), n(y0), n(x1), n(y1), n(x2), n(y2), n(x3), n(y3));
}

double Canvas::text_width(std::string_view utf8, double size, bool bold) const {
    return (bold ? fonts_.bold : fonts_.regular).width(utf8, size);
}

void Canvas::text(double x, double y, double size, std::string_view utf8, bool bold, Align align) {
    double w = align == Align::left ? 0 : text_width(utf8, size, bold);
    if (align == Align::centre) x -= w / 2;
    if (align == Align::right) x -= w;
    auto& font = bold ? fonts_.bold : fonts_.regular;
    // FB and FR must match the font resource keys set in main. Each string has its own BT/ET, so
    // Td counts from the origin, not from earlier text.
    ops_ += fmt::format("BT /{} {} Tf {} {} Td {} Tj ET\n", bold ? "FB" : "FR", n(size), n(x), n(y), font.show(utf8));
}

double Canvas::paragraph(double x, double y, double max_width, double size, double leading, std::string_view utf8,
                         bool bold) {
    std::string line;
    size_t pos = 0;
    while (pos <= utf8.size()) {
        size_t space = utf8.find(' ', pos);
        if (space == std::string_view::npos) space = utf8.size();
        std::string_view word = utf8.substr(pos, space - pos);
        std::string candidate = line.empty() ? std::string(word) : line + " " + std::string(word);
        // A line is drawn only once the next word would overflow it. A single word wider than
        // max_width still gets a line of its own, unbroken.
        if (!line.empty() && text_width(candidate, size, bold) > max_width) {
            text(x, y, size, line, bold);
            y -= leading;
            line = std::string(word);
        } else {
            line = std::move(candidate);
        }
        pos = space + 1;
    }
    if (!line.empty()) {
        text(x, y, size, line, bold);
        y -= leading;
    }
    // Three lines from y 700 with leading 12 sit at 700, 688 and 676 and return 664; empty text
    // returns y unchanged.
    return y;
}

} // namespace qm::sample
