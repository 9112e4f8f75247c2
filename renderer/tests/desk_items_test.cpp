// The desk's own drawing items: dot bands cut from one sheet line up dot for
// dot, and the ruler ticks stand where the output pixels map onto the slide.
#include "qm/renderer/dot_band.hpp"
#include "qm/renderer/ruler_ticks.hpp"

#include <gtest/gtest.h>

using namespace qm::renderer;

namespace {

TEST(DotBand, BandsShowTheirPartOfOneSheet) {
  const QColor tint = QColor::fromRgba(qRgba(0x1b, 0x24, 0x33, 26));
  const QImage sheet = DotBand::band_image(QSize(1200, 700), 1.0, QPointF(0, 0), tint);
  // The band right of the slide on a 1200 x 700 desk.
  const QImage right = DotBand::band_image(QSize(50, 624), 1.0, QPointF(-1150, -38), tint);
  EXPECT_EQ(right, sheet.copy(1150, 38, 50, 624));
  // One dot per 24 px tile, centred at (12, 12).
  EXPECT_GT(qAlpha(sheet.pixel(12, 12)), 0);
  EXPECT_EQ(qAlpha(sheet.pixel(0, 0)), 0);
  EXPECT_GT(qAlpha(sheet.pixel(24 * 7 + 12, 24 * 3 + 12)), 0);
  // A transparent tint draws nothing.
  const QImage none = DotBand::band_image(QSize(48, 48), 1.0, QPointF(0, 0), Qt::transparent);
  EXPECT_EQ(qAlpha(none.pixel(12, 12)), 0);
}

TEST(DotBand, ABandIsItsPartOfTheKeptSheet) {
  const QColor tint = QColor::fromRgba(qRgba(0xff, 0xff, 0xff, 18));
  struct Case {
    QSize pixels;
    double scale;
    QPointF origin;
  };
  const Case cases[] = {
      {{50, 624}, 1.0, {-1150, -38}},      // right of the slide
      {{1200, 38}, 1.0, {0, 0}},           // above it
      {{333, 91}, 1.0, {-342.22, -607.5}},  // fractional places
      {{100, 80}, 2.0, {-13.25, -7.75}},   // a doubled device pixel ratio
      {{71, 5}, 1.5, {5, 31}},
  };
  for (const auto& c : cases) {
    const QSize sheet_size = DotBand::sheet_size(c.pixels, c.scale);
    const int tile_px = static_cast<int>(std::lround(DotBand::tile * c.scale));
    EXPECT_GE(sheet_size.width(), c.pixels.width() + tile_px);
    EXPECT_GE(sheet_size.height(), c.pixels.height() + tile_px);
    const QImage sheet = DotBand::band_image(sheet_size, c.scale, QPointF(0, 0), tint);
    const QPoint at = DotBand::sheet_offset(c.scale, c.origin);
    EXPECT_EQ(DotBand::band_image(c.pixels, c.scale, c.origin, tint), sheet.copy(QRect(at, c.pixels)))
        << c.origin.x() << ", " << c.origin.y() << " at " << c.scale;
  }
  // Growing by less than the kept room draws no new sheet.
  EXPECT_EQ(DotBand::sheet_size({900, 600}, 1.0), DotBand::sheet_size({950, 610}, 1.0));
}

TEST(RulerTicks, PlacesMinorAndMajorTicks) {
  RulerTicks ticks;
  ticks.set_count(79);
  ticks.set_minor_step(24);
  ticks.set_major_step(240);
  ticks.set_output_size(1920);
  ticks.set_length(960);
  EXPECT_EQ(ticks.drawn_count(), 79);
  EXPECT_EQ(ticks.tick_rect(0), QRectF(12, 20, 1, 4));   // 24 -> 12 px, minor
  EXPECT_TRUE(ticks.tick_major(9));                       // 240
  EXPECT_EQ(ticks.tick_rect(9), QRectF(120, 17, 1, 7));
  EXPECT_FALSE(ticks.tick_major(78));                     // 1896
  ticks.set_vertical(true);
  EXPECT_EQ(ticks.tick_rect(9), QRectF(17, 120, 7, 1));
  ticks.set_count(-3);
  EXPECT_EQ(ticks.drawn_count(), 0);
  ticks.set_count(1 << 30);
  EXPECT_EQ(ticks.drawn_count(), RulerTicks::max_ticks);
}

}  // namespace
