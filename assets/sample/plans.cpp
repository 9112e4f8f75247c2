/*
 * Draws the floor, roof and foundation plans of one house from coordinates in model millimetres,
 * with x along the depth and y between the party walls. A View turns these into page points, while
 * line widths, text sizes and small offsets are given in points directly and do not follow the
 * scale. Each plan puts the grid axes down first, then the building, so that filled walls cover
 * the axis lines, and adds the dimension chains after that. Pen state carries over from call to
 * call: helpers put back the colours and dashes they change but not the line width, so set the
 * width before drawing a plain box or line.
 */
#include "sample.hpp"

#include "qm/fixtures/pdf_builder.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace qm::sample {
namespace {

using Gaps = std::vector<std::pair<double, double>>;

// Grid axes of the house (mm): six across the depth, two along the party walls.
const double axis_x[] = {100, 4500, 8500, 12500, 16500, 19900};
const double axis_y[] = {100, 4900};

// Pairs the canvas, held by reference, with its own copy of the view, so its methods can take
// model millimetres.
struct Plan {
    Canvas& c;
    View v;

    // Uses the fill and line width already set by wall_h or wall_v. Each piece is outlined as well
    // as filled, which draws the jambs at an opening.
    void wall_rect(double x0, double y0, double x1, double y1) {
        c.rect(v.x(x0), v.y(y0), v.len(x1 - x0), v.len(y1 - y0), "B");
    }
    // A wall along x centred on y, with openings.
    void wall_h(double y, double x0, double x1, double t, const Gaps& gaps = {}) {
        // Gaps are absolute x positions, not offsets from x0, and must be in ascending order
        // without overlap, because x moves to the end of each gap in turn. A wall from 16550 to
        // 18600 with a gap of 17100 to 17800 becomes two pieces, 16550 to 17100 and 17800 to
        // 18600. A gap that starts at the wall's end leaves no empty piece there.
        c.width(0.7);
        c.gray_fill(0.45);
        double x = x0;
        for (auto [a, b] : gaps) {
            if (a > x) wall_rect(x, y - t / 2, a, y + t / 2);
            x = b;
        }
        if (x1 > x) wall_rect(x, y - t / 2, x1, y + t / 2);
        // Text is painted with the fill colour, so without this reset later labels would come out
        // grey.
        c.gray_fill(0);
    }
    // A wall along y centred on x, with openings.
    void wall_v(double x, double y0, double y1, double t, const Gaps& gaps = {}) {
        c.width(0.7);
        c.gray_fill(0.45);
        double y = y0;
        // The same sweep as wall_h, along y: 200 to 4800 with a gap of 600 to 4400 leaves 200 to
        // 600 and 4400 to 4800.
        for (auto [a, b] : gaps) {
            if (a > y) wall_rect(x - t / 2, y, x + t / 2, a);
            y = b;
        }
        if (y1 > y) wall_rect(x - t / 2, y, x + t / 2, y1);
        c.gray_fill(0);
    }
    // A swing door hinged at (hx, hy): the open leaf points at angle `open`, the arc
    // runs to the closed position at `closed` (degrees).
    void door(double hx, double hy, double width, double open, double closed) {
        c.width(0.4);
        // The radius is converted to points once, so leaf and arc meet at the same distance. A
        // door of 800 at (16500, 2700) with open 0 and closed 90 has its leaf tip at (17300, 2700)
        // and its arc ending at (16500, 3500), the far jamb.
        double r = v.len(width);
        double a = open * 3.14159265358979 / 180;
        c.line(v.x(hx), v.y(hy), v.x(hx) + r * std::cos(a), v.y(hy) + r * std::sin(a));
        c.dash(2, 1.5);
        // Sorting lets the caller give the angles in either order, but they must be numerically
        // within 90 of each other, as arc draws a single curve.
        double lo = std::min(open, closed), hi = std::max(open, closed);
        c.arc(v.x(hx), v.y(hy), r, lo, hi);
        // The dash pattern would otherwise carry on into the next walls and lines.
        c.solid();
    }
    // Glazing in an opening of a wall along y (x fixed) or along x (y fixed).
    void window_v(double x, double y0, double y1, double t) {
        // Draws no wall and cuts none, so the caller leaves a matching gap first. The panes sit a
        // sixth of the thickness either side of the centre: with t 200, about 33 mm each way.
        c.width(0.35);
        c.rect(v.x(x - t / 2), v.y(y0), v.len(t), v.len(y1 - y0));
        c.line(v.x(x - t / 6), v.y(y0), v.x(x - t / 6), v.y(y1));
        c.line(v.x(x + t / 6), v.y(y0), v.x(x + t / 6), v.y(y1));
    }
    void window_h(double y, double x0, double x1, double t) {
        c.width(0.35);
        c.rect(v.x(x0), v.y(y - t / 2), v.len(x1 - x0), v.len(t));
        c.line(v.x(x0), v.y(y - t / 6), v.x(x1), v.y(y - t / 6));
        c.line(v.x(x0), v.y(y + t / 6), v.x(x1), v.y(y + t / 6));
    }
    void label(double x, double y, std::string_view name, std::string_view area) {
        c.text(v.x(x), v.y(y), 8.5, name, true, Align::centre);
        // The second line drops 10 points, not millimetres, so it clears the name at any scale.
        if (!area.empty()) c.text(v.x(x), v.y(y) - 10, 7, area, false, Align::centre);
    }
    void box(double x0, double y0, double x1, double y1) {
        c.rect(v.x(x0), v.y(y0), v.len(x1 - x0), v.len(y1 - y0));
    }
    // A straight flight rising towards +x with `steps` treads.
    void stairs(double x0, double y0, double x1, double y1, int steps, std::string_view word) {
        c.width(0.4);
        box(x0, y0, x1, y1);
        for (int i = 1; i < steps; ++i) {
            double x = x0 + (x1 - x0) * i / steps;
            c.line(v.x(x), v.y(y0), v.x(x), v.y(y1));
        }
        double ym = (y0 + y1) / 2;
        c.width(0.6);
        c.line(v.x(x0 + 150), v.y(ym), v.x(x1 - 250), v.y(ym));
        // The arrowhead reaches back 200 mm but spreads 3 points each way, so its shape varies
        // with the scale.
        c.polyline({{v.x(x1 - 450), v.y(ym) + 3}, {v.x(x1 - 250), v.y(ym)}, {v.x(x1 - 450), v.y(ym) - 3}});
        c.text(v.x(x0 + 200), v.y(ym) + 4, 6.5, word, true);
    }
    // An empty shaft through the floor (crossed).
    void void_mark(double x0, double y0, double x1, double y1) {
        c.width(0.3);
        c.gray_stroke(0.4);
        c.line(v.x(x0), v.y(y0), v.x(x1), v.y(y1));
        c.line(v.x(x0), v.y(y1), v.x(x1), v.y(y0));
        c.gray_stroke(0);
    }
    void level(double x, double y, std::string_view text) {
        // The triangle is sized in points and stands on its tip, which marks the given spot.
        double px = v.x(x), py = v.y(y);
        c.width(0.4);
        c.polyline({{px - 4, py + 6}, {px + 4, py + 6}, {px, py}}, true);
        c.text(px + 6, py + 1, 7, text);
    }
};

void axes(Canvas& c, const View& v, bool bubbles_top = true) {
    c.width(0.3);
    c.rgb_stroke(0.7, 0.1, 0.1);
    c.dash_dot(8, 2);
    // The lines overrun the 5000 mm width by 2600 at both ends, beyond the outer dimension chain
    // at 1700.
    for (double x : axis_x) c.line(v.x(x), v.y(-2600), v.x(x), v.y(5000 + 2600));
    for (double y : axis_y) c.line(v.x(-2600), v.y(y), v.x(20000 + 1800), v.y(y));
    c.solid();
    c.gray_stroke(0);
    c.width(0.5);
    const double r = 8;
    for (int i = 0; i < 6; ++i) {
        std::string name = std::to_string(i + 1);
        double x = v.x(axis_x[i]);
        // These y values are already in points. Moving the centre out by r makes the bubble touch
        // the end of its axis line.
        for (double y : {v.y(-2600) - r, v.y(5000 + 2600) + r}) {
            if (!bubbles_top && y > v.y(5000)) continue;
            c.circle(x, y, r);
            // Text is placed by its baseline, so 3.2 points down brings a size 9 figure to about
            // the middle of the bubble.
            c.text(x, y - 3.2, 9, name, true, Align::centre);
        }
    }
    const char* names[] = {"A", "B"};
    for (int i = 0; i < 2; ++i) {
        for (double x : {v.x(-2600) - r, v.x(20000 + 1800) + r}) {
            c.circle(x, v.y(axis_y[i]), r);
            c.text(x, v.y(axis_y[i]) - 3.2, 9, names[i], true, Align::centre);
        }
    }
}

// A dimension chain along x at height y (mm), through the given stations.
void dims_h(Canvas& c, const View& v, double y, const std::vector<double>& xs) {
    // Needs at least one station, in ascending order, since front and back set the ends of the
    // line and neighbours are subtracted.
    c.width(0.3);
    c.line(v.x(xs.front() - 300), v.y(y), v.x(xs.back() + 300), v.y(y));
    for (size_t i = 0; i < xs.size(); ++i) {
        double x = v.x(xs[i]);
        c.line(x, v.y(y) - 3, x, v.y(y) + 3);
        // Only the slanted tick is heavy; the width goes back to 0.3 for the next station's thin
        // mark.
        c.width(0.8);
        c.line(x - 2, v.y(y) - 2, x + 2, v.y(y) + 2);
        c.width(0.3);
        // The last station has no neighbour, so n stations give n - 1 figures. They are model
        // distances, not points: 100 and 4500 read 4400.
        if (i + 1 < xs.size())
            c.text((x + v.x(xs[i + 1])) / 2, v.y(y) + 2.5, 7, fmt::format("{}", xs[i + 1] - xs[i]), false,
                   Align::centre);
    }
}

// A dimension chain along y at x (mm); the figures read from the right.
void dims_v(Canvas& c, const View& v, double x, const std::vector<double>& ys) {
    c.width(0.3);
    c.line(v.x(x), v.y(ys.front() - 300), v.x(x), v.y(ys.back() + 300));
    for (size_t i = 0; i < ys.size(); ++i) {
        double y = v.y(ys[i]);
        c.line(v.x(x) - 3, y, v.x(x) + 3, y);
        c.width(0.8);
        c.line(v.x(x) - 2, y - 2, v.x(x) + 2, y + 2);
        c.width(0.3);
        if (i + 1 < ys.size()) {
            double ym = (y + v.y(ys[i + 1])) / 2;
            // Moves the origin beside the line and turns it 90 degrees anticlockwise, so the text
            // at (0, 0) runs upwards, centred on the span. The q here is closed by restore below;
            // without that pair, everything drawn later would be rotated too.
            c.raw(fmt::format("q 0 1 -1 0 {} {} cm\n", fixtures::pdf_number(v.x(x) - 2.5),
                              fixtures::pdf_number(ym)));
            c.text(0, 0, 7, fmt::format("{}", ys[i + 1] - ys[i]), false, Align::centre);
            c.restore();
        }
    }
}

void plan_dimensions(Canvas& c, const View& v) {
    // The inner chains repeat the values of axis_x and axis_y by hand, so a moved axis has to be
    // changed here as well. The outer chains give the overall 20000 by 5000.
    dims_h(c, v, 5000 + 900, {100, 4500, 8500, 12500, 16500, 19900});
    dims_h(c, v, 5000 + 1700, {0, 20000});
    dims_v(c, v, -900, {100, 4900});
    dims_v(c, v, -1700, {0, 5000});
}

void party_walls(Plan& p) {
    // Centred on 100 and 4900 and 200 thick, these fill 0 to 200 and 4800 to 5000. That is why
    // cross walls run from 200 to 4800.
    p.wall_h(100, 0, 20000, 200);
    p.wall_h(4900, 0, 20000, 200);
}

void floor_one(Plan& p) {
    auto& c = p.c;
    auto& v = p.v;
    party_walls(p);
    p.wall_v(100, 200, 4800, 200, {{600, 4400}});
    c.width(0.5);
    c.dash(4, 2);
    c.line(v.x(100), v.y(600), v.x(100), v.y(4400)); // rolling shutter
    c.solid();
    p.wall_v(19900, 200, 4800, 200, {{2600, 4200}});
    p.window_v(19900, 2600, 4200, 200);
    p.wall_v(16500, 200, 4800, 100, {{2700, 3500}});
    p.door(16500, 2700, 800, 0, 90);
    // Starts at 16550, the face of the 100 mm wall centred on 16500, rather than on its axis, so
    // the two do not overlap.
    p.wall_h(2050, 16550, 18600, 100, {{17100, 17800}});
    p.door(17100, 2050, 700, -90, 0);
    p.wall_v(18600, 200, 2100, 100);
    // The same rectangle is used on all three floors so the flights line up. The roof's stair hood
    // and section line A-A are also placed to suit it.
    p.stairs(8600, 200, 12400, 1400, 20, "LÊN");
    c.width(0.5);
    c.line(v.x(8600), v.y(1450), v.x(12400), v.y(1450)); // handrail

    // Furniture hints.
    c.width(0.35);
    // Furnishings are drawn in grey to stay behind the walls visually; the stroke must return to
    // black before the level mark.
    c.gray_stroke(0.35);
    p.box(500, 1500, 4300, 3300); // car
    p.box(900, 1650, 1900, 3150);
    p.box(5000, 3900, 7800, 4700); // sofa
    p.box(5000, 2600, 5800, 3900);
    p.box(6200, 2800, 7400, 3500); // coffee table
    p.box(12700, 4150, 16300, 4800); // kitchen counter
    c.circle(v.x(13300), v.y(4480), v.len(200));
    c.circle(v.x(13800), v.y(4480), v.len(200));
    p.box(15000, 4300, 15800, 4700); // sink
    p.box(13400, 2000, 15400, 3000); // dining table
    // Circles of radius 220 centred 250 mm off the table's long sides, which leaves 30 mm clear.
    for (double x : {13700.0, 14400.0, 15100.0}) {
        c.circle(v.x(x), v.y(1750), v.len(220));
        c.circle(v.x(x), v.y(3250), v.len(220));
    }
    p.box(17900, 300, 18450, 900); // WC fittings
    c.circle(v.x(17300), v.y(600), v.len(250));
    c.gray_stroke(0);

    // Areas are typed text, not computed, so moving a wall does not update them. The WC, for
    // example, is 2.0 by 1.8 m between wall faces, hence 3,6.
    p.label(2400, 3800, "GARA", "S = 21,0 m²");
    p.label(6400, 2200, "PHÒNG KHÁCH", "S = 18,4 m²");
    p.label(14400, 1300, "BẾP + ĂN", "S = 19,2 m²");
    p.label(17550, 1200, "WC", "S = 3,6 m²");
    p.label(18200, 3500, "SÂN SAU", "S = 8,6 m²");
    p.label(10500, 2600, "SẢNH THANG", "");
    p.level(7200, 1200, "±0.000");
}

void floor_two(Plan& p) {
    auto& c = p.c;
    auto& v = p.v;
    party_walls(p);
    p.wall_v(100, 200, 4800, 200, {{700, 4300}});
    p.window_v(100, 700, 4300, 200);
    c.width(0.5);
    // Negative x lies in front of the house: the balcony projects 1200 mm past the front edge at
    // 0.
    p.box(-1200, 200, 0, 4800); // balcony edge
    p.box(-1150, 250, -50, 4750);
    p.wall_v(6000, 200, 4800, 100, {{700, 1600}});
    p.door(6000, 1600, 900, -90, 0);
    p.wall_h(2650, 6050, 8500, 100, {{6800, 7600}});
    p.door(7600, 2650, 800, 90, 180);
    p.wall_v(8500, 2600, 4800, 100);
    p.stairs(8600, 200, 12400, 1400, 20, "LÊN");
    p.wall_v(12500, 1500, 4800, 100, {{1700, 2600}});
    // 360 rather than 0 keeps the sorted sweep at 90 degrees; with 270 and 0, door would ask arc
    // for 270 degrees.
    p.door(12500, 2600, 900, 270, 360);
    p.wall_v(16500, 200, 4800, 100, {{3000, 4200}});
    p.window_v(16500, 3000, 4200, 100);
    p.wall_h(2050, 16550, 18600, 100);
    p.wall_v(16500, 200, 2000, 100, {{800, 1600}});
    p.door(16500, 800, 800, 0, 90);
    p.wall_v(18600, 200, 2100, 100);
    p.wall_v(19900, 200, 4800, 200, {{600, 1700}});
    p.window_v(19900, 600, 1700, 200);
    // The corners are the inner faces of the walls around the shaft, for example 16500 + 50 and
    // 19900 - 100.
    p.void_mark(16550, 2100, 19800, 4800);

    c.width(0.35);
    c.gray_stroke(0.35);
    p.box(1200, 2500, 3200, 4600); // bed
    p.box(4800, 300, 5900, 2000);  // wardrobe
    p.box(13600, 2800, 15600, 4700); // bed
    p.box(7900, 4100, 8400, 4700);
    c.circle(v.x(7000), v.y(4400), v.len(250));
    c.gray_stroke(0);

    p.label(3000, 1500, "PHÒNG NGỦ 1", "S = 22,8 m²");
    p.label(7250, 3800, "TẮM 1", "S = 4,9 m²");
    p.label(14300, 1800, "PHÒNG NGỦ 2", "S = 13,3 m²");
    p.label(17550, 1300, "TẮM 2", "S = 3,6 m²");
    p.label(18200, 3600, "THÔNG TẦNG", "");
    p.label(-600, 2500, "BAN CÔNG", "");
    p.level(10500, 2600, "+3.600");
}

void floor_three(Plan& p) {
    auto& c = p.c;
    auto& v = p.v;
    party_walls(p);
    // Centred on 50 and 100 thick, so its outer face stays at 0, flush with the 200 mm front walls
    // of the floors below.
    p.wall_v(50, 200, 4800, 100);
    p.wall_v(3000, 200, 4800, 200, {{900, 4100}});
    p.window_v(3000, 900, 4100, 200);
    p.wall_v(8500, 2000, 4800, 100, {{2200, 3000}});
    p.door(8500, 3000, 800, 180, 270);
    p.stairs(8600, 200, 12400, 1400, 20, "LÊN");
    p.wall_v(12500, 1500, 4800, 100, {{1700, 2600}});
    p.door(12500, 2600, 900, 270, 360);
    p.wall_v(16500, 200, 4800, 100, {{1800, 2700}});
    p.door(16500, 1800, 900, 0, 90);
    p.wall_v(19900, 200, 4800, 100);

    c.width(0.35);
    c.gray_stroke(0.35);
    p.box(300, 300, 2700, 700); // planter
    p.box(3400, 4200, 6800, 4750); // altar
    p.box(13600, 2800, 15600, 4700);
    for (double y : {900.0, 1900.0, 2900.0, 3900.0}) c.line(v.x(17000), v.y(y), v.x(19500), v.y(y)); // lines
    c.gray_stroke(0);

    p.label(1500, 2500, "SÂN THƯỢNG", "S = 12,9 m²");
    p.label(5700, 2700, "PHÒNG THỜ", "S = 22,4 m²");
    p.label(14300, 1800, "PHÒNG NGỦ 3", "S = 13,3 m²");
    p.label(18200, 3300, "SÂN PHƠI", "S = 15,4 m²");
    p.level(10500, 2600, "+7.000");
}

} // namespace

void floor_plan(Canvas& c, const View& v, int floor) {
    axes(c, v);
    Plan p{c, v};
    // Any floor other than 1 to 3 gets only the axes, dimensions and section marks.
    if (floor == 1) floor_one(p);
    if (floor == 2) floor_two(p);
    if (floor == 3) floor_three(p);
    plan_dimensions(c, v);
    // Section line A-A through the stairs.
    c.width(1.2);
    for (double y : {-2000.0, 7300.0}) {
        // Both strokes point towards the house: -2000 runs to -1300, and 7300 runs to 6600.
        c.line(v.x(11000), v.y(y), v.x(11000), v.y(y < 0 ? y + 700 : y - 700));
        c.text(v.x(11000) + 4, v.y(y) - 3, 10, "A", true);
    }
}

void roof_plan(Canvas& c, const View& v) {
    axes(c, v);
    Plan p{c, v};
    c.width(0.8);
    p.box(0, 0, 20000, 5000);
    p.box(100, 100, 19900, 4900);
    // Continues the wall at 3000 on the third floor, dividing the open terrace from the roof slab.
    p.wall_v(3000, 100, 4900, 200);
    // Stair hood.
    c.width(0.8);
    c.gray_fill(0.85);
    // Filled, so it hides the axis lines beneath it; the cross and the label have to come
    // afterwards.
    c.rect(v.x(8400), v.y(100), v.len(4200), v.len(2300), "B");
    c.gray_fill(0);
    p.void_mark(8400, 100, 12600, 2400);
    p.label(10500, 1350, "TUM THANG", "+13.000");
    // Solar panels.
    c.width(0.4);
    c.rgb_stroke(0.1, 0.2, 0.5);
    // Panels of 1100 by 1000 mm set 50 mm apart, four by two. They end at x 8150 and y 4750, short
    // of the stair hood at 8400 and the roof's inner edge at 4900.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 2; ++j) p.box(3600 + i * 1150, 2700 + j * 1050, 3600 + i * 1150 + 1100, 2700 + j * 1050 + 1000);
    // Clears the panel blue, which the tank, arrows and drains would otherwise take on.
    c.gray_stroke(0);
    // Water tank.
    c.width(0.6);
    c.circle(v.x(14000), v.y(3600), v.len(650));
    c.text(v.x(14000), v.y(3600) - 3, 6.5, "BỒN 1.500L", false, Align::centre);
    // Falls towards the rear drains.
    for (double y : {1200.0, 3800.0}) {
        c.width(0.5);
        c.line(v.x(13600), v.y(y), v.x(18800), v.y(y));
        c.polyline({{v.x(18800) - 6, v.y(y) + 3}, {v.x(18800), v.y(y)}, {v.x(18800) - 6, v.y(y) - 3}});
        c.text(v.x(16000), v.y(y) + 3, 7, "i = 2%", false, Align::centre);
    }
    for (double y : {450.0, 4550.0}) {
        c.circle(v.x(19500), v.y(y), v.len(200));
        // Right-aligned so that the text ends 10 points left of the drain's centre; at 1:100 the
        // circle reaches about 5.7 points.
        c.text(v.x(19500) - 10, v.y(y) - 3, 6.5, "Ø90", false, Align::right);
    }
    p.label(1500, 2500, "SÂN THƯỢNG", "+7.000");
    p.label(6200, 1300, "MÁI BTCT", "+10.400");
    plan_dimensions(c, v);
}

void foundation_plan(Canvas& c, const View& v) {
    axes(c, v);
    Plan p{c, v};
    // Tie beams between the columns.
    c.width(0.5);
    c.dash(5, 2);
    // Beams are 220 wide and centred on the axes. They are drawn before the footings and columns,
    // with the dashes switched off again before those.
    for (double y : axis_y) {
        p.box(axis_x[0], y - 110, axis_x[5], y + 110);
    }
    for (double x : axis_x) p.box(x - 110, axis_y[0], x + 110, axis_y[1]);
    c.solid();
    // Footings, kept inside the lot, and the columns on them.
    for (double x : axis_x) {
        for (double y : axis_y) {
            // Where centring would cross the lot edge, the footing slides inwards and the column
            // stays on its axis. At x 100 the start of -600 becomes 0, and at 19900 the start of
            // 19200 becomes 18600; at 4500 it stays centred, from 3800 to 5200.
            double fx = std::clamp(x - 700, 0.0, 20000 - 1400.0);
            double fy = std::clamp(y - 700, 0.0, 5000 - 1400.0);
            c.width(0.6);
            p.box(fx, fy, fx + 1400, fy + 1400);
            // Four circles, each 350 mm in from two edges of the 1400 mm square and so 700 mm
            // apart.
            for (double px : {fx + 350, fx + 1050})
                for (double py : {fy + 350, fy + 1050}) c.circle(v.x(px), v.y(py), v.len(150));
            c.gray_fill(0);
            // Placed by the axis crossing, not by the footing, whose centre may have shifted.
            c.rect(v.x(x - 110), v.y(y - 110), v.len(220), v.len(220), "f");
        }
    }
    c.text(v.x(2300), v.y(2600), 7.5, "DM1 220×400", false, Align::centre);
    // The notes are tied to axis crossings with offsets in points, so they follow a moved axis and
    // keep their line spacing at any scale.
    c.text(v.x(axis_x[1]) + 14, v.y(axis_y[0]) + 20, 7.5, "M1", true);
    c.text(v.x(axis_x[1]) + 14, v.y(axis_y[0]) + 10, 7, "C1 220×220");
    c.text(v.x(axis_x[5]) - 14, v.y(axis_y[1]) - 28, 7.5, "M2", true, Align::right);
    plan_dimensions(c, v);
}

} // namespace qm::sample
