// Icons drawn by TintedIcon from the embedded Lucide set and the logo.
#include "qm/ui_testing/offscreen_app.hpp"

#include "../../../renderer/src/tinted_icon.hpp"

#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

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

}  // namespace
