#pragma once
// Drawing helpers that write PDF content-stream operators for the sample document.
#include "qm/fixtures/truetype_font.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace qm::sample {

enum class Align { left, centre, right };

struct Fonts {
    fixtures::TrueTypeFont regular; // resource /FR
    fixtures::TrueTypeFont bold;    // resource /FB
};

class Canvas {
public:
    explicit Canvas(Fonts& fonts) : fonts_(fonts) {}
    const std::string& ops() const { return ops_; }

    void raw(std::string_view s);
    void save() { raw("q\n"); }
    void restore() { raw("Q\n"); }
    void width(double w);
    void gray_stroke(double g);
    void gray_fill(double g);
    void rgb_stroke(double r, double g, double b);
    void rgb_fill(double r, double g, double b);
    void dash(double on, double off);
    void dash_dot(double on, double gap);
    void solid();

    void line(double x0, double y0, double x1, double y1);
    void polyline(const std::vector<std::pair<double, double>>& pts, bool close = false);
    // mode: "S" stroke, "f" fill, "B" fill and stroke.
    void rect(double x, double y, double w, double h, std::string_view mode = "S");
    void circle(double cx, double cy, double r, std::string_view mode = "S");
    // An arc of radius r around (cx, cy) from angle a0 to a1 (degrees, at most 90 apart), stroked.
    void arc(double cx, double cy, double r, double a0, double a1);

    void text(double x, double y, double size, std::string_view utf8, bool bold = false, Align align = Align::left);
    double text_width(std::string_view utf8, double size, bool bold = false) const;
    // Wraps words into lines at most `max_width` wide; returns the baseline y below the last line.
    double paragraph(double x, double y, double max_width, double size, double leading, std::string_view utf8,
                     bool bold = false);

private:
    Fonts& fonts_;
    std::string ops_;
};

// Model millimetres on paper at 1:scale, origin at (ox, oy) points.
struct View {
    double ox = 0, oy = 0, scale = 100;
    double k() const { return 72.0 / 25.4 / scale; }
    double x(double mm) const { return ox + mm * k(); }
    double y(double mm) const { return oy + mm * k(); }
    double len(double mm) const { return mm * k(); }
};

} // namespace qm::sample
