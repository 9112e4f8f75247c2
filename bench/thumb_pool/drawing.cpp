/*
 * Writes each sheet as PDF drawing operators in one string, from grid to title block, then hands
 * all the sheets to build_pdf together.
 */
#include "drawing.hpp"

#include "qm/fixtures/pdf_fixtures.hpp"

#include <fmt/format.h>

#include <random>
#include <vector>

std::string drawing_set(int pages, unsigned seed) {
    // One generator runs through all the sheets, so an extra or reordered draw changes everything
    // random after it, later sheets included.
    std::mt19937 rng(seed);
    // y starts at 120 and strokes only grow upward or sideways, which keeps them clear of the
    // title block, whose top is at 110.
    std::uniform_real_distribution<double> x(40, 1150), y(120, 800), len(20, 300), tiny(0.3, 1.5);
    std::vector<qm::fixtures::PageSpec> specs;
    for (int p = 0; p < pages; ++p) {
        std::string c;
        c += "0.2 w 0.6 G\n";
        for (int gx = 40; gx <= 1150; gx += 50) c += fmt::format("{} 120 m {} 800 l S\n", gx, gx);
        for (int gy = 120; gy <= 800; gy += 50) c += fmt::format("40 {} m 1150 {} l S\n", gy, gy);
        c += "1.5 w 0 G\n";
        for (int i = 0; i < 120; ++i) {
            double x0 = x(rng), y0 = y(rng);
            c += (i % 2) ? fmt::format("{:.1f} {:.1f} m {:.1f} {:.1f} l S\n", x0, y0, x0 + len(rng), y0)
                         : fmt::format("{:.1f} {:.1f} m {:.1f} {:.1f} l S\n", x0, y0, x0, y0 + len(rng));
        }
        c += "0.7 w\n";
        for (int i = 0; i < 40; ++i) {
            // 0.5523 is the usual Bézier factor for a quarter circle; the two curves run from cx +
            // r over the top to cx - r, a half circle.
            double cx = x(rng), cy = y(rng), r = len(rng) / 6, k = r * 0.5523;
            c += fmt::format("{:.1f} {:.1f} m {:.1f} {:.1f} {:.1f} {:.1f} {:.1f} {:.1f} c "
                             "{:.1f} {:.1f} {:.1f} {:.1f} {:.1f} {:.1f} c S\n",
                             cx + r, cy, cx + r, cy + k, cx + k, cy + r, cx, cy + r, cx - k, cy + r, cx - r, cy + k,
                             cx - r, cy);
        }
        // Hatching and dimension ticks: many tiny thin strokes, each its own object.
        const int ticks = (p % 5 == 0) ? 3200 : 600;
        c += "0.1 w\n";
        // Sheets 1, 6, 11 and so on get 3200 ticks, enough alone to pass 3000 objects.
        for (int i = 0; i < ticks; ++i) {
            double x0 = x(rng), y0 = y(rng), d = tiny(rng);
            c += fmt::format("{:.1f} {:.1f} m {:.1f} {:.1f} l S\n", x0, y0, x0 + d, y0 + d);
        }
        // Title block.
        c += "1 w 800 30 m 1150 30 l 1150 110 l 800 110 l h S 800 70 m 1150 70 l S\n";
        c += fmt::format("BT /F2 14 Tf 810 85 Td (Sheet A-{:03d}) Tj ET\n", p + 1);
        c += "BT /F1 9 Tf 810 45 Td (Quillmere benchmark drawing set - scale 1:100) Tj ET\n";
        specs.push_back({qm::fixtures::a3_landscape, 0, std::move(c)});
    }
    return qm::fixtures::build_pdf(specs);
}
