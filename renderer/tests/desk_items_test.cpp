// The desk's own drawing items: dot bands cut from one sheet line up dot for
// dot, and the ruler ticks stand where the output pixels map onto the slide.
#include "qm/renderer/dot_band.hpp"
#include "qm/renderer/ruler_ticks.hpp"

#include <QRegion>
#include <gtest/gtest.h>

#include <thread>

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

TEST(DotBand, ABandIsItsCellsCutFromTheSmallSheet) {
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
      {{1777, 999}, 1.25, {-3, 14}},       // the whole slide, several cells each way
  };
  for (const auto& c : cases) {
    const int side = DotBand::sheet_side(c.scale);
    const int tile_px = static_cast<int>(std::lround(DotBand::tile * c.scale));
    EXPECT_EQ(side % tile_px, 0);
    EXPECT_LE(side, 256 + 2 * tile_px);  // small, whatever the band
    const QImage sheet = DotBand::band_image(QSize(side, side), c.scale, QPointF(0, 0), tint);
    // The cells put side by side, as the scene graph draws them.
    QImage drawn(c.pixels, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::red);
    QRegion covered;
    for (const auto& cell : DotBand::cells(c.pixels, c.scale, c.origin)) {
      ASSERT_TRUE(QRect(0, 0, side, side).contains(cell.source));
      ASSERT_EQ(cell.source.size(), cell.target.size());
      EXPECT_FALSE(covered.intersects(cell.target));
      covered += cell.target;
      const QImage part = sheet.copy(cell.source);
      for (int y = 0; y < part.height(); ++y)
        for (int x = 0; x < part.width(); ++x) drawn.setPixel(cell.target.topLeft() + QPoint(x, y), part.pixel(x, y));
    }
    EXPECT_EQ(covered, QRegion(QRect(QPoint(0, 0), c.pixels)));
    EXPECT_EQ(DotBand::band_image(c.pixels, c.scale, c.origin, tint), drawn)
        << c.origin.x() << ", " << c.origin.y() << " at " << c.scale;
  }
  EXPECT_TRUE(DotBand::cells({0, 40}, 1.0, {0, 0}).isEmpty());
}

// The sheet of a look is drawn once, by whichever thread asks first (the
// thread that draws ahead of the first frame, or the UI thread), and bands of
// that look share it; only the last few looks are kept.
TEST(DotBand, TheSheetOfALookIsDrawnOnceAndShared) {
  struct Case {
    double scale;
    QRgb tint;
  };
  const Case cases[] = {{1.0, qRgba(0x1b, 0x24, 0x33, 26)}, {1.5, qRgba(0xff, 0xff, 0xff, 18)},
                        {2.0, qRgba(0x1b, 0x24, 0x33, 26)}, {1.25, qRgba(0, 0, 0, 255)}};
  for (const auto& c : cases) {
    const QColor tint = QColor::fromRgba(c.tint);
    QImage other_thread;
    std::thread t([&] { other_thread = DotBand::sheet(c.scale, tint); });
    const QImage here = DotBand::sheet(c.scale, tint);
    t.join();
    EXPECT_EQ(here.cacheKey(), other_thread.cacheKey()) << c.scale;
    EXPECT_EQ(DotBand::sheet(c.scale, tint).cacheKey(), here.cacheKey()) << c.scale;
    const int side = DotBand::sheet_side(c.scale);
    EXPECT_EQ(here, DotBand::band_image(QSize(side, side), c.scale, QPointF(0, 0), tint)) << c.scale;
  }
  EXPECT_NE(DotBand::sheet(1.0, QColor::fromRgba(cases[0].tint)).cacheKey(),
            DotBand::sheet(2.0, QColor::fromRgba(cases[0].tint)).cacheKey());
  const QImage first = DotBand::sheet(3.0, Qt::red);
  EXPECT_TRUE(DotBand::sheet_kept(3.0, Qt::red));
  EXPECT_FALSE(DotBand::sheet_kept(3.0, Qt::blue));
  for (int i = 0; i < 8; ++i) DotBand::sheet(3.0, QColor::fromRgba(qRgba(i, 0, 0, 255)));
  EXPECT_FALSE(DotBand::sheet_kept(3.0, Qt::red));
  EXPECT_NE(DotBand::sheet(3.0, Qt::red).cacheKey(), first.cacheKey()) << "a look long unused is drawn again";
  EXPECT_EQ(DotBand::sheet(3.0, Qt::red), first);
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
