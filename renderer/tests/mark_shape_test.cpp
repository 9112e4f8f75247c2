// MarkShape in an offscreen window: the path fitted into the item, the stroke
// keeping its width when the item grows, one opacity for the whole mark, and
// a growing path painted by its tail.
#include "qm/renderer/mark_shape.hpp"
#include "qm/renderer/register.hpp"
#include "offscreen_app.hpp"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlPropertyMap>
#include <QQuickItem>
#include <QQuickWindow>
#include <QPainter>
#include <QPainterPath>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

namespace {

using qm::renderer::MarkShape;

void ensure_app() { qm::renderer::testing::offscreen_app(); }

class Shape : public ::testing::Test {
protected:
  void SetUp() override {
    ensure_app();
    qm::renderer::register_qml_types();
    engine = std::make_unique<QQmlEngine>();
    QQmlComponent component(engine.get());
    component.setData("import QtQuick\nimport Quillmere.Renderer\n"
                      "Item { width: 200; height: 200\n"
                      "  Item { objectName: 'group'; x: 20; y: 20; width: 100; height: 50\n"
                      "    MarkShape { objectName: 'shape'; width: parent.width; height: parent.height } } }",
                      QUrl(QStringLiteral("qrc:/qm_test/Shape.qml")));
    root.reset(component.create());
    ASSERT_NE(root, nullptr) << component.errorString().toStdString();
    shape = root->findChild<MarkShape*>(QStringLiteral("shape"));
    group = root->findChild<QQuickItem*>(QStringLiteral("group"));
    window = std::make_unique<QQuickWindow>();
    window->resize(200, 200);
    window->setColor(Qt::white);
    qobject_cast<QQuickItem*>(root.get())->setParentItem(window->contentItem());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  void TearDown() override {
    root.reset();
    window.reset();
    engine.reset();
  }
  QColor at(const QImage& shot, int x, int y) const { return shot.pixelColor(x, y); }

  std::unique_ptr<QQmlEngine> engine;
  std::unique_ptr<QObject> root;
  std::unique_ptr<QQuickWindow> window;
  MarkShape* shape = nullptr;
  QQuickItem* group = nullptr;
};

bool is_red(const QColor& c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; }

TEST_F(Shape, FitsTheViewBoxAndKeepsTheStrokeWidth) {
  shape->set_view_width(100);
  shape->set_view_height(50);
  shape->set_stroke_width(6);
  shape->set_color(Qt::red);
  shape->set_path(QStringLiteral("M 0 25.00 L 100.00 25.00"));
  QImage shot = window->grabWindow();
  // The line through the middle of the box at (20, 20): y = 45, 6 px thick, round caps past the ends.
  EXPECT_TRUE(is_red(at(shot, 70, 45)));
  EXPECT_TRUE(is_red(at(shot, 70, 43)));
  EXPECT_FALSE(is_red(at(shot, 70, 49)));
  EXPECT_TRUE(is_red(at(shot, 18, 45)));  // unclipped: the cap reaches outside the box
  EXPECT_FALSE(is_red(at(shot, 70, 30)));

  // The box doubles: the path scales, the stroke stays 6 px.
  group->setWidth(160);
  group->setHeight(80);
  shot = window->grabWindow();
  EXPECT_TRUE(is_red(at(shot, 170, 60)));
  EXPECT_TRUE(is_red(at(shot, 100, 58)));
  EXPECT_FALSE(is_red(at(shot, 100, 64)));
  EXPECT_FALSE(is_red(at(shot, 100, 55)));
}

TEST_F(Shape, OneOpacityForTheWholeMark) {
  // A thick stroke crossing itself, at half opacity: the crossing is no darker.
  shape->set_view_width(100);
  shape->set_view_height(50);
  shape->set_stroke_width(10);
  shape->set_color(QColor(0, 0, 255));
  shape->set_outline_shown(true);
  shape->set_outline_color(QColor(0, 0, 255));
  shape->set_path(QStringLiteral("M 10.00 10.00 L 90.00 40.00 M 10.00 40.00 L 90.00 10.00"));
  group->setOpacity(0.5);
  const QImage shot = window->grabWindow();
  const QColor crossing = at(shot, 70, 45), single = at(shot, 40, 33);
  EXPECT_NEAR(crossing.red(), single.red(), 2);
  EXPECT_NEAR(crossing.red(), 127, 3);
  // The selection outline 5 px outside the box, at the same opacity.
  EXPECT_NEAR(at(shot, 15, 45).red(), 127, 40);
  EXPECT_EQ(at(shot, 10, 45), QColor(Qt::white));
}

TEST_F(Shape, FillsAndReadsCurves) {
  shape->set_view_width(100);
  shape->set_view_height(50);
  shape->set_stroke_width(2);
  shape->set_color(Qt::black);
  shape->set_fill(true);
  shape->set_fill_color(Qt::red);
  shape->set_path(QStringLiteral("M 0 0 L 100.00 0 L 100.00 50.00 L 0 50.00 Z"));
  QImage shot = window->grabWindow();
  EXPECT_TRUE(is_red(at(shot, 70, 45)));
  shape->set_path(QStringLiteral("M 0 0 C 0 50.00 100.00 50.00 100.00 0 Z"));
  EXPECT_EQ(shape->command_count(), 3);
  shot = window->grabWindow();
  EXPECT_TRUE(is_red(at(shot, 70, 40)));
  EXPECT_FALSE(is_red(at(shot, 22, 66)));
  // Text that is no path draws nothing.
  shape->set_path(QStringLiteral("<img src=\"file:///etc/hostname\">"));
  EXPECT_FALSE(shape->path_ok());
  shot = window->grabWindow();
  EXPECT_FALSE(is_red(at(shot, 70, 40)));
}

TEST_F(Shape, AGrowingPathIsPaintedByItsTail) {
  shape->set_view_width(100);
  shape->set_view_height(50);
  shape->set_stroke_width(4);
  shape->set_color(Qt::red);
  QString text = QStringLiteral("M 0 10.00");
  shape->set_path(text);
  (void)window->grabWindow();
  for (int i = 1; i <= 20; ++i) {
    text += QStringLiteral(" L %1.00 10.00").arg(i * 5);
    shape->set_path(text);
    (void)window->grabWindow();
  }
  EXPECT_EQ(shape->command_count(), 21);
  EXPECT_GE(shape->tail_paint_count(), 18);  // all but the first paints of the line
  const QImage shot = window->grabWindow();
  for (int x = 22; x < 118; x += 7) EXPECT_TRUE(is_red(at(shot, x, 30))) << x;
  EXPECT_FALSE(is_red(at(shot, 60, 40)));
}

TEST_F(Shape, AGrowingPathUploadsOnlyTheTilesItsTailTouches) {
  // A picture of several tiles: the whole 180 x 180 px item plus the room to grow.
  group->setX(10);
  group->setY(10);
  group->setWidth(180);
  group->setHeight(180);
  shape->set_view_width(180);
  shape->set_view_height(180);
  shape->set_stroke_width(5);
  shape->set_color(QColor(40, 90, 200));
  group->setOpacity(0.6);
  QString text = QStringLiteral("M 5.00 5.00 L 175.00 5.00 L 175.00 175.00 L 5.00 175.00");
  shape->set_path(text);
  (void)window->grabWindow();
  const int after_first = shape->tile_upload_count();
  EXPECT_GE(after_first, 4);
  for (int i = 1; i <= 30; ++i) {
    const int before = shape->tile_upload_count();
    text += QStringLiteral(" L %1.00 %2.00").arg(5 + i * 2).arg(175 - i * 3);
    shape->set_path(text);
    (void)window->grabWindow();
    // A short segment lies in one tile, or two or four where it crosses a seam.
    EXPECT_GE(shape->tile_upload_count() - before, 1) << i;
    EXPECT_LE(shape->tile_upload_count() - before, 4) << i;
  }
  EXPECT_GE(shape->tail_paint_count(), 30);
  const QImage tiled = window->grabWindow();

  // On screen the tiles are exactly the one picture, at the group's opacity over white.
  const QImage picture = shape->picture().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const QPoint origin = (QPointF(10, 10) + shape->picture_origin()).toPoint();
  int differing = 0, painted = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      const QPoint at_screen = origin + QPoint(x, y);
      if (!tiled.rect().contains(at_screen)) continue;
      const QRgb p = picture.pixel(x, y);
      if (qAlpha(p) != 0) ++painted;
      auto over_white = [&](int c) { return c * 0.6 + 255 * (1 - qAlpha(p) / 255.0 * 0.6); };
      const QColor got = tiled.pixelColor(at_screen);
      if (std::abs(got.red() - over_white(qRed(p))) > 2 || std::abs(got.green() - over_white(qGreen(p))) > 2 ||
          std::abs(got.blue() - over_white(qBlue(p))) > 2)
        ++differing;
    }
  EXPECT_GT(painted, 2000);
  EXPECT_EQ(differing, 0);
  // The diagonal's end is drawn, at the group's opacity.
  EXPECT_FALSE(tiled.pixelColor(10 + 65, 10 + 85) == QColor(Qt::white));
}

}  // namespace

namespace {

TEST_F(Shape, AFeedGivesThePathAndWinsOverWrites) {
  shape->set_view_width(100);
  shape->set_view_height(50);
  shape->set_stroke_width(4);
  shape->set_color(Qt::red);
  QQmlPropertyMap feed;
  feed.insert(QStringLiteral("outline"), QStringLiteral("M 0 10.00"));
  shape->set_feed(&feed);
  shape->set_feed_property(QStringLiteral("outline"));
  EXPECT_EQ(shape->path(), QStringLiteral("M 0 10.00"));
  // A write while the feed gives the path changes nothing.
  shape->set_path(QStringLiteral("M 0 40.00 L 100.00 40.00"));
  EXPECT_EQ(shape->path(), QStringLiteral("M 0 10.00"));
  (void)window->grabWindow();
  QString text = QStringLiteral("M 0 10.00");
  for (int i = 1; i <= 20; ++i) {
    text += QStringLiteral(" L %1.00 10.00").arg(i * 5);
    feed.insert(QStringLiteral("outline"), text);
    (void)window->grabWindow();
  }
  // The feed's change signal brings each text; it grows by its tail.
  EXPECT_EQ(shape->path(), text);
  EXPECT_EQ(shape->command_count(), 21);
  EXPECT_GE(shape->tail_paint_count(), 18);
  const QImage shot = window->grabWindow();
  for (int x = 22; x < 118; x += 7) EXPECT_TRUE(is_red(at(shot, x, 30))) << x;
  EXPECT_FALSE(is_red(at(shot, 60, 60)));
  // Without a feed, writes count again.
  shape->set_feed(nullptr);
  shape->set_path(QStringLiteral("M 0 40.00 L 100.00 40.00"));
  EXPECT_EQ(shape->command_count(), 2);
}

}  // namespace

namespace {

// Path text of generated strokes in a 180 x 180 view box, seeded, so every run draws the same.
QString scribble(int points, bool closed) {
  std::srand(7);
  double x = 90, y = 90;
  QString text = QStringLiteral("M 90.00 90.00");
  for (int i = 1; i < points; ++i) {
    x = std::clamp(x + (std::rand() % 600 - 300) / 100.0, 10.0, 170.0);
    y = std::clamp(y + (std::rand() % 400 - 200) / 100.0, 10.0, 170.0);
    text += QStringLiteral(" L %1 %2").arg(x, 0, 'f', 2).arg(y, 0, 'f', 2);
  }
  if (closed) text += QStringLiteral(" L 90.00 90.00");
  return text;
}

QString spiral(int points) {
  QString text;
  for (int i = 0; i < points; ++i) {
    const double t = static_cast<double>(i) / points, a = t * 2 * 3.14159265 * 12, r = 5 + 80 * t;
    text += QStringLiteral("%1 %2 %3 ").arg(i == 0 ? "M" : "L").arg(90 + r * std::cos(a), 0, 'f', 2).arg(90 + r * std::sin(a), 0, 'f', 2);
  }
  return text.trimmed();
}

// Far jumps across the whole box, as no hand draws: long pieces cross every row many times.
QString jumps(int points) {
  std::srand(11);
  QString text;
  for (int i = 0; i < points; ++i)
    text += QStringLiteral("%1 %2 %3 ").arg(i == 0 ? "M" : "L").arg(10 + std::rand() % 16000 / 100.0, 0, 'f', 2).arg(10 + std::rand() % 16000 / 100.0, 0, 'f', 2);
  return text.trimmed();
}

QString dashes(int count) {
  QString text;
  for (int i = 0; i < count; ++i) {
    const double x = 10 + (i % 40) * 4, y = 10 + (i / 40) * 3.2;
    text += QStringLiteral("M %1 %2 L %3 %4 ").arg(x, 0, 'f', 2).arg(y, 0, 'f', 2).arg(x + 2.5, 0, 'f', 2).arg(y + 1, 0, 'f', 2);
  }
  return text.trimmed();
}

QString straight(int points) {
  QString text;
  for (int i = 0; i < points; ++i)
    text += QStringLiteral("%1 %2 90.00 ").arg(i == 0 ? "M" : "L").arg(10 + 160.0 * i / (points - 1), 0, 'f', 2);
  return text.trimmed();
}

TEST_F(Shape, ALongStrokeIsPaintedInPiecesWithTheWholeStrokesPixels) {
  group->setX(10);
  group->setY(10);
  group->setWidth(180);
  group->setHeight(180);
  shape->set_view_width(180);
  shape->set_view_height(180);
  shape->set_color(QColor(200, 30, 60));
  struct Case {
    const char* name;
    QString path;
    double width;
  };
  const Case cases[] = {
      {"scribble", scribble(4000, false), 3},
      {"scribble, wide", scribble(4000, false), 14},
      {"closed scribble", scribble(4000, true), 5},
      {"spiral", spiral(6000), 2},
      {"dashes", dashes(1600), 3},
      {"straight", straight(3000), 6},
      {"jumps", jumps(300), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shape->set_stroke_width(c.width);
    shape->set_path(c.path);
    (void)window->grabWindow();
    // The rasteriser's work on one path grows faster than the path: it is given bounded pieces.
    EXPECT_GT(shape->command_count(), 299);
    EXPECT_LE(shape->largest_stroke_piece(), static_cast<int>(2 * (qm::renderer::stroke_piece_commands +
                                                                     qm::renderer::stroke_piece_window)));
    // A closed stroke's last piece runs on through its start into the first.
    EXPECT_LE(shape->longest_stroke_piece(), 3 * qm::renderer::stroke_piece_length);
    // The same pixels as the whole path stroked at once, but for rounding at the cuts.
    const QImage picture = shape->picture().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_FALSE(picture.isNull());
    QImage whole(picture.size(), QImage::Format_ARGB32_Premultiplied);
    whole.fill(Qt::transparent);
    {
      const qm::core::PathParse parsed = qm::core::parse_path(c.path.toStdString());
      QPainterPath path;
      for (const auto& cmd : parsed.commands)
        cmd.op == qm::core::PathOp::Move ? path.moveTo(cmd.p[0].x, cmd.p[0].y) : path.lineTo(cmd.p[0].x, cmd.p[0].y);
      QPainter p(&whole);
      p.setRenderHint(QPainter::Antialiasing);
      p.translate(-shape->picture_origin());
      QPen pen(QColor(200, 30, 60), c.width);
      pen.setCapStyle(Qt::RoundCap);
      pen.setJoinStyle(Qt::RoundJoin);
      p.strokePath(shape->fit().map(path), pen);
    }
    int inked = 0, off = 0, worst = 0;
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x) {
        const QRgb a = picture.pixel(x, y), b = whole.pixel(x, y);
        if (qAlpha(b) != 0) ++inked;
        const int d = std::max({std::abs(qAlpha(a) - qAlpha(b)), std::abs(qRed(a) - qRed(b)),
                                std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
        worst = std::max(worst, d);
        if (d > 3) ++off;
      }
    EXPECT_GT(inked, 900);
    EXPECT_LE(off * 1000, inked) << off << " of " << inked;  // at most one in a thousand
    EXPECT_LE(worst, 40);
  }
}

}  // namespace

namespace {

TEST_F(Shape, AHiddenShapeIsPaintedOnlyOnceItShows) {
  shape->set_view_width(100);
  shape->set_view_height(50);
  shape->set_stroke_width(6);
  shape->set_color(Qt::red);
  group->setVisible(false);
  shape->set_path(QStringLiteral("M 0 25.00 L 100.00 25.00"));
  QImage shot = window->grabWindow();
  EXPECT_TRUE(shape->picture().isNull());
  EXPECT_FALSE(is_red(at(shot, 70, 45)));
  group->setVisible(true);
  shot = window->grabWindow();
  EXPECT_FALSE(shape->picture().isNull());
  EXPECT_TRUE(is_red(at(shot, 70, 45)));
  // Hidden again, a change waits; shown, it is there.
  group->setVisible(false);
  shape->set_color(Qt::blue);
  (void)window->grabWindow();
  group->setVisible(true);
  shot = window->grabWindow();
  EXPECT_EQ(at(shot, 70, 45), QColor(Qt::blue));
}

}  // namespace

namespace {

TEST_F(Shape, TwoItemsOfOneLongStrokeShareOnePicture) {
  // The two transition layers each hold an item for every mark of the slide.
  MarkShape twin(group);
  for (MarkShape* s : {shape, &twin}) {
    s->setWidth(100);
    s->setHeight(50);
    s->set_view_width(180);
    s->set_view_height(180);
    s->set_stroke_width(3);
    s->set_color(Qt::red);
    s->set_path(scribble(2000, false));
  }
  (void)window->grabWindow();
  ASSERT_FALSE(shape->picture().isNull());
  EXPECT_EQ(shape->picture().cacheKey(), twin.picture().cacheKey());
  // Another look is a picture of its own.
  twin.set_color(Qt::blue);
  (void)window->grabWindow();
  EXPECT_NE(shape->picture().cacheKey(), twin.picture().cacheKey());
  const QImage blue = twin.picture().convertToFormat(QImage::Format_ARGB32);
  int blue_pixels = 0, red_pixels = 0;
  for (int y = 0; y < blue.height(); ++y)
    for (int x = 0; x < blue.width(); ++x) {
      const QRgb p = blue.pixel(x, y);
      if (qAlpha(p) == 255 && qBlue(p) == 255) ++blue_pixels;
      if (qRed(p) > 0) ++red_pixels;
    }
  EXPECT_GT(blue_pixels, 200);
  EXPECT_EQ(red_pixels, 0);
}

}  // namespace

namespace {

TEST_F(Shape, APathThatDiffersByRoundingOnlyKeepsItsPicture) {
  shape->set_view_width(100);
  shape->set_view_height(50);
  shape->set_stroke_width(4);
  shape->set_color(Qt::red);
  auto path = [](double dx, double dy) {
    QString text;
    for (int i = 0; i <= 40; ++i)
      text += QStringLiteral("%1 %2 %3 ").arg(i == 0 ? "M" : "L").arg(5 + i * 2.25 + dx, 0, 'f', 2).arg(25 + (i % 3) * 4.13 + dy, 0, 'f', 2);
    return text.trimmed();
  };
  shape->set_path(path(0, 0));
  (void)window->grabWindow();
  const qint64 painted = shape->picture().cacheKey();
  // A dragged mark's path comes again with numbers a digit off: nothing to paint again.
  shape->set_path(path(0.01, -0.01));
  (void)window->grabWindow();
  EXPECT_EQ(shape->path(), path(0.01, -0.01));
  EXPECT_EQ(shape->picture().cacheKey(), painted);
  // Nor with its box and view box measured anew from the moved points, off by float noise.
  shape->set_view_width(100.0000005);
  shape->set_view_height(49.9999995);
  shape->setWidth(100.0000004);
  (void)window->grabWindow();
  EXPECT_EQ(shape->picture().cacheKey(), painted);
  // A path that really moves is painted anew.
  shape->set_path(path(0.5, 0));
  const QImage shot = window->grabWindow();
  EXPECT_NE(shape->picture().cacheKey(), painted);
  EXPECT_TRUE(is_red(at(shot, 20 + 5 + 2, 45)));
  // So is one that differs by a command.
  shape->set_path(path(0.5, 0) + QStringLiteral(" L 99.00 49.00"));
  const qint64 moved = shape->picture().cacheKey();
  (void)window->grabWindow();
  EXPECT_NE(shape->picture().cacheKey(), moved);
}

}  // namespace
