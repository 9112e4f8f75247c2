// qm_bench_workspace_frames [--software] [--steps N]: the main window with a
// 20-slide deck whose current slide holds 20 placed pages with rendered
// images, measured from a change to the frame that shows it:
//   resize  960 x 480 -> 1920 x 1080 and back in N steps (default 50);
//   zoom    output 1920 x 1080 <-> 1080 x 1920 <-> 3840 x 2160, then the
//           pan-and-zoom factor 1 -> 1.07 while presenting;
// each against the same window idle at the same size and deck, repainted
// each frame (the reference run of the same invocation). Prints p50 and p95
// of both and their ratios, and the item count at few and many ruler ticks.
// Run offscreen (QT_QPA_PLATFORM=offscreen, software back end with
// --software) or under Xvfb with OpenGL.
#include "qm/ui/app_bridge.hpp"
#include "qm/ui/app_window.hpp"
#include "qm/ui/row_model.hpp"
#include "qm/ui/slide_nav.hpp"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Waits for the next frame after `change` and returns the milliseconds between.
// The idle reference repaints the whole window: the software back end redraws
// only what changed, so the window's colour flips by one step each time.
double frame_after(QQuickWindow& window, const std::function<void()>& change) {
  QEventLoop loop;
  QElapsedTimer clock;
  double ms = -1;
  auto done = QObject::connect(&window, &QQuickWindow::frameSwapped, &loop, [&] {
    ms = clock.nsecsElapsed() / 1e6;
    loop.quit();
  });
  QTimer::singleShot(5000, &loop, &QEventLoop::quit);
  clock.start();
  change();
  window.update();
  loop.exec();
  QObject::disconnect(done);
  return ms;
}

void repaint_all(QQuickWindow& window) {
  QColor c = window.color();
  c.setBlue(c.blue() ^ 1);
  window.setColor(c);
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5));
  return v[i];
}

struct Series {
  std::vector<double> change, idle;
};

void report(const char* name, const Series& s, double goal50, double goal95) {
  const double c50 = percentile(s.change, 0.5), c95 = percentile(s.change, 0.95);
  const double i50 = percentile(s.idle, 0.5), i95 = percentile(s.idle, 0.95);
  const double r50 = i50 > 0 ? c50 / i50 : 0, r95 = i95 > 0 ? c95 / i95 : 0;
  std::printf("%-7s change p50 %7.2f ms p95 %7.2f ms | idle p50 %7.2f ms p95 %7.2f ms | ratio p50 %.2f (goal <= %.1f) "
              "p95 %.2f (goal <= %.1f) %s\n",
              name, c50, c95, i50, i95, r50, goal50, r95, goal95,
              r50 <= goal50 && r95 <= goal95 ? "ok" : "MISSED");
}

int count_items(QQuickItem* item) {
  int n = 1;
  for (QQuickItem* child : item->childItems()) n += count_items(child);
  return n;
}

QImage page_image(int i) {
  QImage image(900, 636, QImage::Format_RGBA8888);
  image.fill(QColor::fromHsv((i * 37) % 360, 40, 250));
  QPainter p(&image);
  p.setPen(QPen(Qt::black, 3));
  for (int y = 40; y < 600; y += 30) p.drawLine(40, y, 860, y);
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  bool software = false, without_workspace = false, without_shadow = false;
  int steps = 50;
  for (int i = 1; i < argc; ++i) {
    const QByteArray a(argv[i]);
    if (a == "--software")
      software = true;
    else if (a == "--without-sheet-shadow")
      without_shadow = true;
    else if (a == "--without-workspace")
      without_workspace = true;
    else if (a == "--steps" && i + 1 < argc)
      steps = std::max(2, std::atoi(argv[++i]));
  }
  if (software) QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  QGuiApplication app(argc, argv);

  auto created = qm::ui::AppWindow::create();
  if (!created) {
    std::fprintf(stderr, "create AppWindow: %s\n", created.error().c_str());
    return 1;
  }
  qm::ui::AppWindow win = *created;
  qm::ui::AppBridge& bridge = win.bridge();
  bridge.set_slide_count(20);
  QList<QVariantMap> rows;
  for (int i = 0; i < 20; ++i)
    rows.append({{"id", i + 1}, {"page", i}, {"x", 2.0 + (i % 5) * 19.5}, {"y", 4.0 + (i / 5) * 24.0}, {"w", 18.0},
                 {"aspect", 900.0 / 636.0}, {"crop_left", 0.0}, {"crop_right", 0.0}, {"crop_top", 0.0},
                 {"crop_bottom", 0.0}, {"image", QVariant::fromValue(page_image(i))}});
  bridge.page_rows_a()->set_rows(rows);
  QQuickWindow& window = win.window();
  // The rest of the window alone, for comparison.
  if (without_workspace) win.find_item("workspace_host")->setProperty("active", false);
  // The slide's drop shadow alone, for comparison.
  if (without_shadow) win.find_item("sheet_shadow")->setProperty("visible", false);
  window.resize(960, 480);
  if (!win.show()) return 1;
  for (int i = 0; i < 5; ++i) frame_after(window, [] {});
  std::printf("back end: %s, platform %s\n",
              software ? "software" : qPrintable(QString::number(int(window.rendererInterface()->graphicsApi()))),
              qPrintable(QGuiApplication::platformName()));

  // Resize: each step's change against a repaint at that same size.
  Series resize;
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i <= steps; ++i) {
      const double f = pass == 0 ? double(i) / steps : 1.0 - double(i) / steps;
      const int w = int(960 + f * 960), h = int(480 + f * 600);
      resize.change.push_back(frame_after(window, [&] { window.resize(w, h); }));
      resize.idle.push_back(frame_after(window, [&] { repaint_all(window); }));
    }
  }
  report("resize", resize, 2.0, 3.0);

  // Zoom: output sizes, then the drift while presenting.
  window.resize(1440, 820);
  frame_after(window, [] {});
  Series zoom;
  const int outputs[][2] = {{1920, 1080}, {1080, 1920}, {3840, 2160}};
  for (int i = 0; i < steps; ++i) {
    const auto& o = outputs[i % 3];
    zoom.change.push_back(frame_after(window, [&] {
      bridge.set_output_width(o[0]);
      bridge.set_output_height(o[1]);
    }));
    zoom.idle.push_back(frame_after(window, [&] { repaint_all(window); }));
  }
  bridge.set_output_width(1920);
  bridge.set_output_height(1080);
  bridge.set_presenting(true);
  frame_after(window, [] {});
  for (int i = 0; i <= steps; ++i) {
    const double z = 1.0 + 0.07 * i / steps;
    zoom.change.push_back(frame_after(window, [&] { bridge.set_ken_burns_zoom(z); }));
    zoom.idle.push_back(frame_after(window, [&] { repaint_all(window); }));
  }
  bridge.set_presenting(false);
  report("zoom", zoom, 1.5, 2.0);

  // Items at few and many ruler ticks.
  bridge.set_output_width(1000);
  bridge.set_output_height(1000);
  frame_after(window, [] {});
  const int few = count_items(window.contentItem());
  bridge.set_output_height(4000);
  frame_after(window, [] {});
  const int many = count_items(window.contentItem());
  std::printf("items   %d at 62 + 62 ticks, %d at 62 + 249 ticks (labels: majors only)\n", few, many);
  return 0;
}
