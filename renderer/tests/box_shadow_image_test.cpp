#include "qm/renderer/box_shadow_image.hpp"

#include <gtest/gtest.h>

#include <QPainter>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

using namespace qm::renderer;

namespace {

BoxShadowStyle style(float w, float h, float blur, float spread = 0, float ox = 0, float oy = 0, bool inset = false) {
  BoxShadowStyle s;
  s.width = w;
  s.height = h;
  s.rgba = 0x0f1e3c2e;
  s.blur = blur;
  s.radii = {14, 14, 14, 14};
  s.spread = spread;
  s.offset_x = ox;
  s.offset_y = oy;
  s.inset = inset;
  return s;
}

int alpha_at(const QImage& img, int x, int y) { return qAlpha(img.pixel(x, y)); }

TEST(BoxShadowImage, TransparentColourHasNoKey) {
  auto s = style(100, 62, 14);
  s.rgba = 0x0f1e3c00;
  EXPECT_FALSE(box_shadow_key(s, 1.0));
  EXPECT_FALSE(box_shadow_key(style(0.5f, 62, 14), 1.0));
  EXPECT_TRUE(box_shadow_key(style(0.5f, 62, 14), 2.0));
}

TEST(BoxShadowImage, OuterImageSizeAndPlace) {
  const auto s = style(100, 62, 14, 0, 0, 4);
  const auto key = box_shadow_key(s, 1.0);
  ASSERT_TRUE(key);
  EXPECT_EQ(key->offset_y, 0);  // outer offsets stay out of the key
  const QImage img = render_box_shadow(*key);
  EXPECT_EQ(img.size(), QSize(128, 90));
  EXPECT_EQ(box_shadow_origin(s, 1.0), QPointF(-14, -10));
  EXPECT_EQ(alpha_at(img, 64, 45), 0x2e);  // full strength well inside the box
  EXPECT_EQ(alpha_at(img, 0, 0), 0);
  EXPECT_GT(alpha_at(img, 14, 45), 0);  // the blur spills over the edge
  EXPECT_LT(alpha_at(img, 14, 45), 0x2e);
}

TEST(BoxShadowImage, SharpShadowOfPhysicalSize) {
  auto s = style(100.4f, 40, 0, 0, 0, 2);
  s.radii = {0, 0, 0, 0};
  const auto key = box_shadow_key(s, 1.0);
  EXPECT_EQ(render_box_shadow(*key).size(), QSize(101, 40));
  EXPECT_FALSE(box_shadow_drawn(style(100, 40, 0), 1.0));
  EXPECT_TRUE(box_shadow_drawn(style(100, 40, 2), 1.0));
}

TEST(BoxShadowImage, NegativeSpread) {
  auto s = style(100, 40, 0, -4, 0, 0);
  s.radii = {0, 0, 0, 0};
  const QImage img = render_box_shadow(*box_shadow_key(s, 1.0));
  EXPECT_EQ(img.size(), QSize(92, 32));
  EXPECT_EQ(box_shadow_origin(s, 1.0), QPointF(4, 4));
  EXPECT_TRUE(render_box_shadow(*box_shadow_key(style(100, 40, 2, -60), 1.0)).isNull());
}

TEST(BoxShadowImage, InsetOffsetThickensOneSide) {
  auto s = style(100, 60, 6, 0, 4, 0, true);
  s.radii = {0, 0, 0, 0};
  const auto key = box_shadow_key(s, 1.0);
  EXPECT_EQ(key->offset_x, 4);
  const QImage img = render_box_shadow(*key);
  ASSERT_EQ(img.size(), QSize(100, 60));
  EXPECT_GT(alpha_at(img, 3, 30), alpha_at(img, 96, 30));
  EXPECT_EQ(box_shadow_origin(s, 1.0), QPointF(0, 0));
}

TEST(BoxShadowImage, CacheSharesAndEvictsLeastRecent) {
  BoxShadowCache cache;
  const auto a = *box_shadow_key(style(100, 62, 14, 0, 0, 4), 1.0);
  const auto b = *box_shadow_key(style(100, 62, 14, 0, 0, 9), 1.0);
  EXPECT_EQ(cache.lookup(a).cacheKey(), cache.lookup(b).cacheKey());
  EXPECT_EQ(cache.size(), 1u);
  const auto ia = *box_shadow_key(style(100, 62, 4, 0, 1, 0, true), 1.0);
  const auto ib = *box_shadow_key(style(100, 62, 4, 0, 2, 0, true), 1.0);
  EXPECT_NE(ia, ib);

  cache.clear();
  std::vector<BoxShadowKey> keys;
  for (int i = 0; i < 16; ++i) keys.push_back(*box_shadow_key(style(20.0f + i, 10, 2), 1.0));
  std::vector<qint64> first;
  for (const auto& k : keys) first.push_back(cache.lookup(k).cacheKey());
  cache.lookup(keys[0]);  // keys[1] is now the least recently used
  EXPECT_EQ(cache.size(), 16u);
  cache.lookup(*box_shadow_key(style(99, 10, 2), 1.0));
  EXPECT_EQ(cache.size(), 16u);
  EXPECT_EQ(cache.lookup(keys[0]).cacheKey(), first[0]);
  EXPECT_EQ(cache.lookup(keys[2]).cacheKey(), first[2]);
  EXPECT_NE(cache.lookup(keys[1]).cacheKey(), first[1]);  // rendered again
}

// A shadow is blurred outside the cache's lock: while one thread blurs a
// shadow, another gets a different one (the first sync beside render_ahead),
// and a third asking for the one being blurred gets that same image.
TEST(BoxShadowImage, AShadowBeingBlurredHoldsBackOnlyThoseAskingForIt) {
  const auto slow = *box_shadow_key(style(40, 30, 6), 1.0);
  const auto other = *box_shadow_key(style(41, 30, 6), 1.0);
  std::promise<void> started, go;
  std::shared_future<void> released = go.get_future().share();
  std::atomic<int> draws{0};
  BoxShadowCache cache([&](const BoxShadowKey& key) {
    ++draws;
    if (key == slow) {
      started.set_value();
      released.wait();
    }
    return render_box_shadow_unstretched(key);
  });
  QImage first, second;
  std::thread blurring([&] { first = cache.lookup(slow); });
  started.get_future().wait();
  std::thread waiting([&] { second = cache.lookup(slow); });
  // Would wait for ever if the blur held the lock.
  EXPECT_EQ(cache.lookup(other), render_box_shadow(other));
  go.set_value();
  blurring.join();
  waiting.join();
  EXPECT_EQ(first, render_box_shadow(slow));
  EXPECT_EQ(first.cacheKey(), second.cacheKey());
  EXPECT_EQ(draws, 2);
  EXPECT_EQ(cache.size(), 2u);
}

// Threads asking for the same shadows at once blur each one once and all get it.
TEST(BoxShadowImage, ThreadsAskingAtOnceShareEachBlur) {
  std::atomic<int> draws{0};
  BoxShadowCache cache([&](const BoxShadowKey& key) {
    ++draws;
    return render_box_shadow_unstretched(key);
  });
  std::vector<BoxShadowKey> keys;
  for (int i = 0; i < 6; ++i) keys.push_back(*box_shadow_key(style(20.0f + 3 * i, 12, 4, 0, 0, 2), 1.0));
  // Two sizes of one large look share one small image.
  keys.push_back(*box_shadow_key(style(600, 400, 8), 1.0));
  keys.push_back(*box_shadow_key(style(640, 410, 8), 1.0));
  constexpr int threads = 4;
  std::vector<std::vector<qint64>> got(threads);
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&, t] {
      for (std::size_t i = 0; i < keys.size(); ++i)
        got[t].push_back(cache.lookup_pieces(keys[t % 2 ? keys.size() - 1 - i : i]).image.cacheKey());
      if (t % 2) std::reverse(got[t].begin(), got[t].end());
    });
  for (auto& th : pool) th.join();
  EXPECT_EQ(draws, 7);
  for (int t = 1; t < threads; ++t) EXPECT_EQ(got[t], got[0]) << "thread " << t;
  EXPECT_EQ(got[0][6], got[0][7]);
  for (std::size_t i = 0; i < keys.size(); ++i)
    EXPECT_EQ(cache.lookup(keys[i]), render_box_shadow(keys[i])) << i;
}

TEST(BoxShadowImage, ScaleFactorGivesPhysicalKey) {
  const auto k1 = *box_shadow_key(style(100, 62, 14), 1.0);
  const auto k2 = *box_shadow_key(style(100, 62, 14), 2.0);
  EXPECT_EQ(k2.width, 200);
  EXPECT_EQ(k2.blur, 28);
  EXPECT_EQ(k2.radii[0], 28);
  EXPECT_NE(k1, k2);
}

TEST(BoxShadowImage, LargeOuterShadowWidenedFromASmallerOne) {
  // The slide sheet's shadows at fractional sizes, and a smaller pill.
  const BoxShadowStyle styles[] = {style(931.56f, 524, 28, 0, 0, 10), style(1200, 675, 32, 0, 0, 12),
                                   style(300, 40, 14), style(150.5f, 90.25f, 10, 3),
                                   // Cut one way only, narrower than the kept corner the other way.
                                   style(8, 400, 24), style(400, 8, 24)};
  for (const BoxShadowStyle& st : styles) {
    for (double scale : {1.0, 1.5}) {
      const auto key = box_shadow_key(st, scale);
      ASSERT_TRUE(key);
      const QImage fast = render_box_shadow(*key);
      const QImage full = render_box_shadow_unstretched(*key);
      ASSERT_EQ(fast.size(), full.size()) << st.width << " at " << scale;
      int worst = 0;
      for (int y = 0; y < full.height(); ++y)
        for (int x = 0; x < full.width(); ++x) {
          const QRgb a = fast.pixel(x, y), b = full.pixel(x, y);
          worst = std::max({worst, std::abs(qAlpha(a) - qAlpha(b)), std::abs(qRed(a) - qRed(b)),
                            std::abs(qBlue(a) - qBlue(b))});
        }
      EXPECT_LE(worst, 1) << st.width << " at " << scale;
    }
  }
}

TEST(BoxShadowImage, PiecesDrawTheWholeShadow) {
  const BoxShadowStyle styles[] = {style(931.56f, 524, 28, 0, 0, 10), style(300, 40, 14), style(20, 20, 4),
                                   style(150.5f, 90.25f, 10, 3)};
  for (const BoxShadowStyle& st : styles) {
    for (double scale : {1.0, 1.5}) {
      const auto key = box_shadow_key(st, scale);
      ASSERT_TRUE(key);
      const QImage whole = render_box_shadow(*key);
      const BoxShadowPieces pieces = render_box_shadow_pieces(*key);
      const auto rects = box_shadow_piece_rects(pieces);
      // Nine pieces when stretched, else the image itself.
      EXPECT_EQ(rects.size(), pieces.cut_x == 0 && pieces.cut_y == 0 ? 1u : 9u) << st.width;
      // Each piece copied (a flat line repeated) onto its target: the whole image, pixel for pixel.
      QImage drawn(whole.size(), whole.format());
      drawn.fill(Qt::transparent);
      for (const auto& piece : rects)
        for (int y = 0; y < piece.target.height(); ++y)
          for (int x = 0; x < piece.target.width(); ++x) {
            const int sx = piece.source.x() + std::min(x, piece.source.width() - 1);
            const int sy = piece.source.y() + std::min(y, piece.source.height() - 1);
            drawn.setPixel(piece.target.x() + x, piece.target.y() + y, pieces.image.pixel(sx, sy));
          }
      EXPECT_EQ(drawn, whole) << st.width << " at " << scale;
    }
  }
  // The cache hands out the same small image again, and its whole image once made.
  BoxShadowCache cache;
  const auto key = *box_shadow_key(style(931.56f, 524, 28, 0, 0, 10), 1.0);
  EXPECT_EQ(cache.lookup_pieces(key).image.cacheKey(), cache.lookup_pieces(key).image.cacheKey());
  EXPECT_LT(cache.lookup_pieces(key).image.width(), 400);
  EXPECT_EQ(cache.lookup(key), render_box_shadow(key));
}

TEST(BoxShadowImage, FractionalSizesDrawFromWholePixelPieces) {
  // Opaque black: the largest step a fraction could make shows.
  auto opaque = [](BoxShadowStyle s) {
    s.rgba = 0x000000ff;
    return s;
  };
  const BoxShadowStyle styles[] = {opaque(style(931.56f, 524.3f, 28, 0, 0, 10)), opaque(style(1207.9f, 679.45f, 32)),
                                   opaque(style(640.5f, 360, 72))};
  for (const BoxShadowStyle& st : styles) {
    for (double scale : {1.0, 1.5}) {
      const auto key = box_shadow_key(st, scale);
      ASSERT_TRUE(key);
      const BoxShadowWholeKey whole_key = box_shadow_whole_key(*key);
      EXPECT_EQ(whole_key.key.width, std::floor(key->width));
      EXPECT_EQ(whole_key.key.height, std::floor(key->height));
      EXPECT_EQ(whole_key.fraction, QPointF(key->width - whole_key.key.width, key->height - whole_key.key.height));
      // Drawn as the item draws it (smooth, fractional targets) against the exact image.
      const QImage exact = render_box_shadow(*key);
      const BoxShadowPieces pieces = render_box_shadow_pieces(whole_key.key);
      const auto rects = box_shadow_piece_rects(pieces);
      const auto targets = box_shadow_piece_targets(pieces, whole_key.fraction);
      ASSERT_EQ(rects.size(), targets.size());
      QImage drawn(exact.size(), QImage::Format_RGBA8888_Premultiplied);
      drawn.fill(Qt::transparent);
      {
        QPainter p(&drawn);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        for (std::size_t i = 0; i < rects.size(); ++i) p.drawImage(targets[i], pieces.image, rects[i].source);
      }
      // The exact image's last, partly covered column and row are left out:
      // the pieces end at the fractional edge itself. Elsewhere the corners,
      // rasterised at a whole instead of a fractional place, differ by a few
      // levels of the opaque colour (a real shadow's alpha scales that down).
      int worst = 0;
      for (int y = 0; y + 1 < exact.height(); ++y)
        for (int x = 0; x + 1 < exact.width(); ++x)
          worst = std::max(worst, std::abs(qAlpha(drawn.pixel(x, y)) - qAlpha(exact.pixel(x, y))));
      EXPECT_LE(worst, 4) << st.width << " x " << st.height << " at " << scale;
    }
  }
  // Every fraction of one whole size shares its pieces; a whole size is drawn as it was.
  const auto a = *box_shadow_key(style(931.56f, 524.3f, 28), 1.0), b = *box_shadow_key(style(931.2f, 524.9f, 28), 1.0);
  EXPECT_EQ(box_shadow_whole_key(a).key, box_shadow_whole_key(b).key);
  const auto whole = *box_shadow_key(style(931, 524, 28), 1.0);
  EXPECT_EQ(box_shadow_whole_key(whole).key, whole);
  EXPECT_EQ(box_shadow_whole_key(whole).fraction, QPointF(0, 0));
  const auto pieces = render_box_shadow_pieces(whole);
  const auto rects = box_shadow_piece_rects(pieces);
  const auto targets = box_shadow_piece_targets(pieces, {});
  ASSERT_EQ(rects.size(), targets.size());
  for (std::size_t i = 0; i < rects.size(); ++i) EXPECT_EQ(targets[i], QRectF(rects[i].target));
  // Whole sizes of one look share one small image in the cache (a resize blurs nothing new).
  BoxShadowCache cache;
  const auto wider = *box_shadow_key(style(1207, 679, 28), 1.0);
  EXPECT_EQ(cache.lookup_pieces(whole).image.cacheKey(), cache.lookup_pieces(wider).image.cacheKey());
  EXPECT_EQ(cache.lookup(wider), render_box_shadow(wider));
  EXPECT_EQ(cache.lookup(whole), render_box_shadow(whole));
  // Small and inner shadows keep their exact size.
  for (const auto& st : {style(20.5f, 20.25f, 4), style(300.5f, 200.5f, 14, 0, 0, 0, true)}) {
    const auto key = *box_shadow_key(st, 1.0);
    EXPECT_EQ(box_shadow_whole_key(key).key, key);
    EXPECT_EQ(box_shadow_whole_key(key).fraction, QPointF(0, 0));
  }
}

}  // namespace
