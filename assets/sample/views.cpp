/*
 * Draws the front and rear elevations and the long section A-A from building dimensions in
 * millimetres. Elev pairs a Canvas with a View and converts building coordinates to page points,
 * so the same drawing code serves any scale; marker sizes, text and line widths stay in points.
 * Heights are measured from the ±0.000 datum and shared through the storey constants, while the
 * printed level texts are typed separately. Later strokes and fills lie over earlier ones, and
 * colour, width and dash settings carry over between calls, so the order of statements matters.
 */
#include "sample.hpp"

#include <fmt/format.h>

namespace qm::sample {
namespace {

// Storey levels (mm above the ±0.000 datum).
constexpr double street = -450, l2 = 3600, l3 = 7000, roof = 10400, parapet = 11500, hood = 13000;

// Holds the canvas by reference and the view by value, so the canvas must outlive it. Methods
// change canvas state and mostly leave the last width set.
struct Elev {
    Canvas& c;
    View v;
    // Takes two corners, not a size; give the lower left one first. The mode is a PDF paint
    // operator: S strokes, f fills, B does both.
    void box(double x0, double z0, double x1, double z1, std::string_view mode = "S") {
        c.rect(v.x(x0), v.y(z0), v.len(x1 - x0), v.len(z1 - z0), mode);
    }
    void hline(double x0, double x1, double z) { c.line(v.x(x0), v.y(z), v.x(x1), v.y(z)); }
    void vline(double x, double z0, double z1) { c.line(v.x(x), v.y(z0), v.x(x), v.y(z1)); }
    void ground(double x0, double x1) {
        c.width(1.6);
        hline(x0, x1, street);
        c.width(0.3);
        for (double x = x0; x < x1; x += 400)
            c.line(v.x(x), v.y(street), v.x(x) - 4, v.y(street) - 4);
    }
    void level(double x, double z, std::string_view text, bool left = false) {
        double px = v.x(x), py = v.y(z);
        c.width(0.3);
        c.dash(3, 2);
        // The dashed line runs 4 pt past the marker on one side and 38 pt under the text on the
        // other; left mirrors both.
        c.line(px + (left ? 4 : -4), py, px + (left ? -38 : 38), py);
        c.solid();
        c.gray_fill(0);
        c.polyline({{px - 4, py + 6}, {px + 4, py + 6}, {px, py}}, true);
        c.text(px + (left ? -8 : 8), py + 2, 7, text, false, left ? Align::right : Align::left);
    }
    // A glazed frame split into `panes` columns with an optional transom.
    void glazing(double x0, double z0, double x1, double z1, int panes, double transom = 0) {
        c.width(0.6);
        box(x0, z0, x1, z1);
        c.width(0.3);
        box(x0 + 50, z0 + 50, x1 - 50, z1 - 50);
        // Only inner divisions are drawn, so one pane gives none. From 700 to 3900 with four panes
        // they fall at 1500, 2300 and 3100.
        for (int i = 1; i < panes; ++i) vline(x0 + (x1 - x0) * i / panes, z0 + 50, z1 - 50);
        // transom is a height above the datum, not above z0; zero leaves it out.
        if (transom > 0) hline(x0 + 50, x1 - 50, transom);
    }
    void railing(double x0, double x1, double z0, double z1) {
        c.width(0.6);
        hline(x0, x1, z1);
        hline(x0, x1, z1 - 60);
        hline(x0, x1, z0 + 100);
        c.width(0.25);
        // Starts one step in and stops short of x1, so no baluster falls on the ends: from -1200
        // to 0 it draws nine, at -1080 up to -120.
        for (double x = x0 + 120; x < x1; x += 120) vline(x, z0 + 100, z1 - 60);
    }
    void axis_bubble(double x, std::string_view name) {
        c.width(0.3);
        c.rgb_stroke(0.7, 0.1, 0.1);
        c.dash_dot(8, 2);
        vline(x, street - 300, street - 1300);
        // Dash pattern and red stroke must be undone here, or the bubble and later lines would
        // inherit them.
        c.solid();
        c.gray_stroke(0);
        c.width(0.5);
        // The centre lies one radius below the end of the axis line, so the circle just touches
        // it.
        c.circle(v.x(x), v.y(street - 1300) - 8, 8);
        c.text(v.x(x), v.y(street - 1300) - 11.2, 9, name, true, Align::centre);
    }
};

void storey_bands(Elev& e, double x0, double x1) {
    e.c.width(0.8);
    e.c.gray_fill(0.8);
    // Each band hangs 150 mm below its floor level, so its top edge is the level itself.
    for (double z : {l2, l3, roof}) e.box(x0, z - 150, x1, z, "B");
    e.c.gray_fill(0);
}

} // namespace

void front_elevation(Canvas& c, const View& v, bool annotate) {
    Elev e{c, v};
    e.ground(-1500, 6500);
    c.width(1.0);
    e.box(0, street, 5000, parapet);
    // Steps up to the garage.
    c.width(0.4);
    // Two lines, at -300 and -150, split the 450 mm rise into three equal steps.
    for (int i = 1; i < 3; ++i) e.hline(300, 4700, street + i * 150);
    // Ground floor: rolling shutter under a lintel.
    c.width(0.6);
    e.box(600, 0, 4400, 3000);
    c.width(0.2);
    for (double z = 200; z < 3000; z += 200) e.hline(600, 4400, z);
    storey_bands(e, 0, 5000);
    // Second floor: balcony railing, glazed doors, timber louvres.
    e.glazing(700, l2, 3900, 6400, 4, 5800);
    c.width(0.25);
    // Seven slats, from 4150 to 4810, ending at the underside of the storey band.
    for (double x = 4150; x < 4900; x += 110) e.vline(x, l2, l3 - 150);
    e.railing(0, 5000, l2, l2 + 1100);
    // Third floor, set back behind the terrace parapet.
    e.glazing(900, 8000, 4100, 9800, 3, 0);
    c.width(0.6);
    e.box(0, l3, 5000, l3 + 1000);
    c.width(0.25);
    for (double x = 300; x < 5000; x += 600) e.box(x, l3 + 250, x + 400, l3 + 650); // breeze blocks
    // Roof parapet and the stair hood behind it.
    c.width(0.6);
    e.hline(0, 5000, parapet - 100);
    e.box(100, parapet, 2500, hood - 150);
    c.gray_fill(0.8);
    e.box(-200, hood - 150, 2800, hood, "B");
    c.gray_fill(0);
    e.glazing(700, parapet + 200, 1900, parapet + 1100, 2);
    e.level(5000 + 300, 0, "±0.000");
    e.level(5000 + 300, street, "-0.450");
    e.level(5000 + 300, l2, "+3.600");
    e.level(5000 + 300, l3, "+7.000");
    e.level(5000 + 300, roof, "+10.400");
    e.level(5000 + 300, hood, "+13.000");
    if (annotate) {
        e.axis_bubble(100, "A");
        e.axis_bubble(4900, "B");
        struct Callout { double x, z; const char* text; };
        c.width(0.3);
        // The text edge is fixed once, so all callouts align; each leader runs level from its
        // point and stops 4 pt short.
        double tx = v.x(-1800);
        for (auto k : {Callout{2000, 1500, "Cửa cuốn nhôm"}, Callout{4500, 5000, "Lam gỗ nhựa"},
                       Callout{1500, 4200, "Lan can thép sơn"}, Callout{2500, 7500, "Gạch thông gió"},
                       Callout{1200, 12200, "Tum thang"}}) {
            c.line(v.x(k.x), v.y(k.z), tx + 4, v.y(k.z));
            c.circle(v.x(k.x), v.y(k.z), 1.2, "f");
            c.text(tx, v.y(k.z) - 2.5, 7, k.text, false, Align::right);
        }
    }
}

void rear_elevation(Canvas& c, const View& v) {
    Elev e{c, v};
    e.ground(-800, 5800);
    c.width(1.0);
    e.box(0, street, 5000, parapet);
    storey_bands(e, 0, 5000);
    e.glazing(2600, 900, 4200, 2400, 2);
    e.glazing(600, 4400, 1700, 5900, 1);
    e.glazing(1400, 7400, 3600, 8800, 2);
    c.width(0.4);
    e.box(200, 0, 2200, 2400); // back door
    e.vline(1200, 0, 2400);
    // Rain-water pipes at both party walls.
    c.width(0.8);
    for (double x : {350.0, 4650.0}) {
        e.vline(x - 45, 0, parapet - 100);
        e.vline(x + 45, 0, parapet - 100);
    }
    e.hline(0, 5000, parapet - 100);
    e.level(5000 + 300, 0, "±0.000");
    e.level(5000 + 300, l2, "+3.600");
    e.level(5000 + 300, l3, "+7.000");
    e.level(5000 + 300, roof, "+10.400");
    // Seen from behind, the axes swap sides: B is on the left here and on the right in the front
    // view.
    e.axis_bubble(4900, "B");
    e.axis_bubble(100, "A");
}

void section_aa(Canvas& c, const View& v) {
    Elev e{c, v};
    e.ground(-2500, 21500);
    // In this view x runs along the depth of the house, with 0 at the street face and 20000 at the
    // back.
    const double ax[] = {100, 4500, 8500, 12500, 16500, 19900};
    // Slabs (cut, solid) with the openings of the stair and the light well.
    c.gray_fill(0.1);
    c.width(0.5);
    e.box(0, -150, 20000, 0, "f");
    // The gap from 8500 to 12500 is the stair opening, and the slab stops at 18600 to leave the
    // light well open.
    for (double z : {l2, l3}) {
        e.box(-1200, z - 120, 8500, z, "f");
        e.box(12500, z - 120, 16500, z, "f");
        e.box(16500, z - 120, 18600, z, "f");
    }
    e.box(3000, roof - 120, 8500, roof, "f");
    e.box(12500, roof - 120, 19900, roof, "f");
    e.box(8300, hood - 120, 12700, hood, "f");
    // Beams under the slabs at the axes.
    for (double z : {l2, l3, roof})
        for (double x : ax) {
            // The roof slab starts at 3000 because the top floor is set back, so the beam at axis
            // 100 has nothing to carry there.
            if (z == roof && x < 3000) continue;
            e.box(x - 110, z - 400, x + 110, z - 120, "f");
        }
    // Walls cut at the front and the back, parapets.
    e.box(0, 0, 200, 600, "f");
    e.box(0, 3000, 200, l2 - 120, "f");
    e.box(0, 6400, 200, l3, "f");
    e.box(0, l3, 150, l3 + 1000, "f");
    e.box(2900, 9800, 3100, roof, "f");
    e.box(19800, 0, 20000, 900, "f");
    e.box(19800, 2400, 20000, parapet, "f");
    e.box(3000, roof, 3150, parapet, "f");
    e.box(8300, roof, 8500, hood - 120, "f");
    e.box(12500, roof, 12700, hood - 120, "f");
    c.gray_fill(0);
    // Balcony railing.
    e.railing(-1200, 0, l2, l2 + 1100);
    // Stair flights: 20 risers a storey.
    c.width(0.6);
    for (double base : {0.0, l2, l3}) {
        // The first storey gives 3600 / 20 = 180 mm a riser, the upper two 3400 / 20 = 170. Exact
        // comparison works because base takes its value from the same constants.
        double rise = ((base == 0.0 ? l2 : base == l2 ? l3 : roof) - base) / 20;
        std::vector<std::pair<double, double>> pts{{v.x(8600), v.y(base)}};
        for (int i = 0; i < 20; ++i) {
            // Twenty treads of 190 mm run from 8600 to 12400, inside the slab opening.
            double x = 8600 + 190.0 * i;
            pts.push_back({v.x(x), v.y(base + rise * (i + 1))});
            pts.push_back({v.x(x + 190), v.y(base + rise * (i + 1))});
        }
        c.polyline(pts);
        c.line(v.x(8600), v.y(base - 150), v.x(12400), v.y(base + rise * 20 - 150));
    }
    // Doors seen beyond (thin).
    c.width(0.3);
    c.gray_stroke(0.45);
    for (double z : {l2, l3}) e.box(6000 - 450, z, 6000 + 450, z + 2200);
    e.box(16500 - 400, 0, 16500 + 400, 2200);
    // Back to black before the level marks, which do not set a stroke colour themselves.
    c.gray_stroke(0);

    struct Room { double x, z; const char* name; };
    for (auto r : {Room{2300, 1600, "GARA"}, Room{6300, 1600, "PHÒNG KHÁCH"}, Room{14500, 1600, "BẾP + ĂN"},
                   Room{3000, l2 + 1500, "PHÒNG NGỦ 1"}, Room{14500, l2 + 1500, "PHÒNG NGỦ 2"},
                   Room{5700, l3 + 1500, "PHÒNG THỜ"}, Room{14500, l3 + 1500, "PHÒNG NGỦ 3"},
                   Room{18200, l3 + 1500, "SÂN PHƠI"}, Room{1500, l3 + 1300, "SÂN THƯỢNG"},
                   Room{18200, 1600, "SÂN SAU"}}) {
        c.text(v.x(r.x), v.y(r.z), 8, r.name, true, Align::centre);
    }
    // The first pair fixes the element type; the plain braces after it convert to that type.
    for (auto [z, t] : {std::pair{0.0, "±0.000"}, {l2, "+3.600"}, {l3, "+7.000"}, {roof, "+10.400"},
                        {parapet, "+11.500"}, {hood, "+13.000"}, {street, "-0.450"}})
        e.level(-2300, z, t, true);
    for (int i = 0; i < 6; ++i) e.axis_bubble(ax[i], std::to_string(i + 1));
}

} // namespace qm::sample
