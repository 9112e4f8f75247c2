// Icons drawn by TintedIcon from the embedded Lucide set and the logo.
#include "qm/ui_testing/offscreen_app.hpp"

#include "../../../renderer/src/tinted_icon.hpp"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

using qm::renderer::TintedIcon;

namespace {

TEST(TintedIcon, EmbeddedIconsWithTheUiStroke) {
  for (const char* name : {"chevron-down", "contrast", "file-stack", "file-text", "folder-open", "image",
                           "maximize-2", "moon", "plus", "sun", "logo"}) {
    QFile file(QStringLiteral(":/qm/icons/%1.svg").arg(QLatin1String(name)));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    const QByteArray svg = file.readAll();
    if (QByteArray(name) != "logo") {
      EXPECT_TRUE(svg.contains("stroke-width=\"1.9\"")) << name;
      EXPECT_FALSE(svg.contains("currentColor")) << name;
    }
  }
}

TEST(TintedIcon, TintKeepsTheShapeAndTakesTheColour) {
  qm::ui_testing::app();
  const QImage plus = TintedIcon::icon_image(":/qm/icons/plus.svg", QSize(16, 16), QColor("#1f5faf"), true);
  ASSERT_EQ(plus.size(), QSize(16, 16));
  int covered = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const QColor c = plus.pixelColor(x, y);
      if (c.alpha() > 100) {
        ++covered;
        EXPECT_NEAR(c.red(), 0x1f, 3);
        EXPECT_NEAR(c.green(), 0x5f, 3);
        EXPECT_NEAR(c.blue(), 0xaf, 3);
      }
    }
  EXPECT_GT(covered, 10);
  EXPECT_EQ(plus.pixelColor(0, 0).alpha(), 0);
  // Cached: the same request gives the same image.
  EXPECT_EQ(TintedIcon::icon_image(":/qm/icons/plus.svg", QSize(16, 16), QColor("#1f5faf"), true).cacheKey(),
            plus.cacheKey());
  EXPECT_TRUE(TintedIcon::icon_image(":/qm/icons/no-such-icon.svg", QSize(16, 16), Qt::black, true).isNull());

  const QImage logo = TintedIcon::icon_image(":/qm/icons/logo.svg", QSize(32, 32), Qt::black, false);
  EXPECT_GT(logo.pixelColor(3, 16).blue(), logo.pixelColor(3, 16).red());  // blue card edge
  EXPECT_EQ(logo.pixelColor(0, 0).alpha(), 0);  // rounded corner
}

// What QSvgRenderer itself draws over the whole image, as the icons were
// once made: the SVG image plugin that makes them now must match it exactly.
QImage drawn_by_the_renderer(const QString& path, QSize pixels, QImage::Format format, const QColor& tint,
                             bool tinted) {
  QSvgRenderer svg(path);
  QImage image(pixels, format);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  svg.render(&p, QRectF(QPointF(0, 0), QSizeF(pixels)));
  if (tinted) {
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(image.rect(), tint);
  }
  return image;
}

// Every icon at the item sizes the markup uses (12 to 40) times the usual
// device pixel ratios, tinted and not; the logo at the window icon's sizes.
TEST(TintedIcon, ThePluginDrawsTheRenderersPixels) {
  qm::ui_testing::app();
  const QStringList names = QDir(QStringLiteral(":/qm/icons")).entryList({QStringLiteral("*.svg")});
  ASSERT_GT(names.size(), 40);
  std::vector<QSize> sizes;
  for (int item : {12, 14, 16, 18, 20, 28, 32, 40})
    for (double ratio : {1.0, 1.25, 1.5, 2.0})
      sizes.emplace_back(static_cast<int>(std::ceil(item * ratio - 1e-6)), static_cast<int>(std::ceil(item * ratio - 1e-6)));
  sizes.emplace_back(17, 9);
  const QColor tint("#1f5faf");
  for (const QString& name : names) {
    const QString path = QStringLiteral(":/qm/icons/") + name;
    for (QSize size : sizes)
      for (bool tinted : {false, true})
        ASSERT_EQ(TintedIcon::icon_image(path, size, tint, tinted),
                  drawn_by_the_renderer(path, size, QImage::Format_RGBA8888_Premultiplied, tint, tinted))
            << name.toStdString() << " " << size.width() << "x" << size.height() << " tinted " << tinted;
  }
  for (int size : {16, 24, 32, 48, 64, 128, 256}) {
    QImageReader logo(QStringLiteral(":/qm/icons/logo.svg"), "svg");
    logo.setScaledSize(QSize(size, size));
    EXPECT_EQ(logo.read(), drawn_by_the_renderer(QStringLiteral(":/qm/icons/logo.svg"), QSize(size, size),
                                                 QImage::Format_ARGB32_Premultiplied, {}, false))
        << size;
  }
}

// Threads asking for the same icons at once (render_ahead beside the first
// sync) each get the one image, whoever draws it, and none waits for ever.
TEST(TintedIcon, ThreadsAskingAtOnceGetTheSameImages) {
  qm::ui_testing::app();
  const QStringList names = QDir(QStringLiteral(":/qm/icons")).entryList({QStringLiteral("*.svg")});
  ASSERT_GT(names.size(), 10);
  const QColor tint("#8a3ffc");
  constexpr int threads = 4;
  std::vector<std::vector<QImage>> got(threads);
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&, t] {
      // Half the threads in the list's order, half backwards, so they meet.
      for (qsizetype i = 0; i < names.size(); ++i) {
        const QString& name = names[t % 2 ? names.size() - 1 - i : i];
        got[t].push_back(TintedIcon::icon_image(QStringLiteral(":/qm/icons/") + name, QSize(23, 23), tint, true));
      }
      if (t % 2) std::reverse(got[t].begin(), got[t].end());
    });
  for (auto& th : pool) th.join();
  for (qsizetype i = 0; i < names.size(); ++i) {
    const QImage alone = drawn_by_the_renderer(QStringLiteral(":/qm/icons/") + names[i], QSize(23, 23),
                                               QImage::Format_RGBA8888_Premultiplied, tint, true);
    for (int t = 0; t < threads; ++t) ASSERT_EQ(got[t][i], alone) << names[i].toStdString() << " thread " << t;
  }
}

}  // namespace
