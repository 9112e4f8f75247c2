// Pages with rotations, moved and reversed boxes, a user unit and extreme
// sizes: the size the engine reports and where it draws each quadrant.
#include "engine_harness.hpp"

#include <qm/fixtures/pdf_fixtures.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <utility>

namespace fx = qm::fixtures;
using namespace qm::engine_test;

namespace {

// Near enough for a quadrant's centre: the fixture's colours are far apart.
bool near(const std::uint8_t* bgra, fx::Rgb c) {
  return std::abs(bgra[2] - c.r) <= 8 && std::abs(bgra[1] - c.g) <= 8 && std::abs(bgra[0] - c.b) <= 8;
}

}  // namespace

TEST(OddGeometry, EachPageHasItsVisibleBoxUprightAndDrawsItsQuadrantsTurnedAsAViewerWould) {
  const auto list = fx::odd_geometry_list();
  Doc d = open_bytes(fx::odd_geometry(list));
  ASSERT_TRUE(d);
  ASSERT_EQ(api().FPDF_GetPageCount(d.doc), static_cast<int>(list.size()));
  for (size_t i = 0; i < list.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& spec = list[i];
    const auto v = fx::visible_box(spec);
    const int turn = fx::shown_turn(spec.rotate);
    double w = v[2] - v[0], h = v[3] - v[1];
    if (turn == 90 || turn == 270) std::swap(w, h);
    Page p = load_page(d, static_cast<int>(i));
    ASSERT_TRUE(p);
    const double pw = api().FPDF_GetPageWidthF(p.page), ph = api().FPDF_GetPageHeightF(p.page);
    // A user unit may scale the size the engine reports, never its shape.
    EXPECT_NEAR(pw / ph, w / h, 1e-4);
    if (!spec.user_unit) {
      EXPECT_NEAR(pw, w, 0.01);
      EXPECT_NEAR(ph, h, 0.01);
    }

    // Drawn 64 pixels on its longer side; each quadrant's centre shows its colour.
    const double s = 64 / std::max(w, h);
    const int bw = std::max(1, static_cast<int>(std::lround(w * s))), bh = std::max(1, static_cast<int>(std::lround(h * s)));
    Pixels px = render(p, bw, bh, 0, 0, bw, bh, 0, 0);
    const auto shown = fx::shown_quadrants(turn);
    const int xs[2] = {bw / 4, bw * 3 / 4}, ys[2] = {bh / 4, bh * 3 / 4};
    for (int q = 0; q < 4; ++q) {
      const std::uint8_t* b = px.at(xs[q % 2], ys[q / 2]);
      EXPECT_TRUE(near(b, shown[static_cast<size_t>(q)]))
          << "quadrant " << q << " of " << bw << "x" << bh << ": " << int(b[2]) << " " << int(b[1]) << " " << int(b[0]);
    }
    // Zoomed four times onto the quarter of the page inside the top-left
    // quadrant, and onto the one inside the bottom-right, as the preview asks
    // for a sharper part: each shows only its quadrant's colour.
    for (const auto& [shift, q] : {std::pair{1, 0}, std::pair{2, 3}}) {
      Pixels part = render(p, bw, bh, -shift * bw, -shift * bh, 4 * bw, 4 * bh, 0, 0);
      for (const auto& [x, y] : {std::pair{1, 1}, std::pair{bw - 2, bh - 2}, std::pair{bw / 2, bh / 2}})
        EXPECT_TRUE(near(part.at(x, y), shown[static_cast<size_t>(q)])) << "zoomed on quadrant " << q << " at " << x << "," << y;
    }
  }
}

// A user unit that is no positive number would draw the page as nothing (0)
// or turned over (-1): it is left out, as the unit it can only mean.
TEST(OddGeometry, AUserUnitThatIsNoPositiveNumberCountsAsOne) {
  std::vector<fx::OddPage> pages(3);
  for (auto& p : pages) p.media = {0, 0, 300, 200};
  pages[0].user_unit = 0;
  pages[1].user_unit = -1;
  pages[2].user_unit = -0.5;
  Doc d = open_bytes(fx::odd_geometry(pages));
  ASSERT_TRUE(d);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    FS_SIZEF size{};
    ASSERT_TRUE(api().FPDF_GetPageSizeByIndexF(d.doc, i, &size));
    EXPECT_FLOAT_EQ(size.width, 300);
    EXPECT_FLOAT_EQ(size.height, 200);
    Page p = load_page(d, i);
    ASSERT_TRUE(p);
    EXPECT_FLOAT_EQ(api().FPDF_GetPageWidthF(p.page), 300);
    EXPECT_FLOAT_EQ(api().FPDF_GetPageHeightF(p.page), 200);
    Pixels px = render(p, 60, 40, 0, 0, 60, 40, 0, 0);
    const auto shown = fx::shown_quadrants(0);
    const int xs[2] = {15, 45}, ys[2] = {10, 30};
    for (int q = 0; q < 4; ++q)
      EXPECT_TRUE(near(px.at(xs[q % 2], ys[q / 2]), shown[static_cast<size_t>(q)])) << "quadrant " << q;
  }
}
