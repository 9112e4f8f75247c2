// qm_bench_workspace_frames [--software] [--steps N] [--placed-pages N]: the
// main window with a 20-slide deck whose current slide holds 20 placed pages
// (or N) with rendered images, measured from a change to the frame that shows it:
//   resize  960 x 480 -> 1920 x 1080 and back in N steps (default 50);
//   zoom    output 1920 x 1080 <-> 1080 x 1920 <-> 3840 x 2160, then the
//           pan-and-zoom factor 1 -> 1.07 while presenting;
// each against the same window idle at the same size and deck, repainted
// each frame (the reference run of the same invocation). Prints p50 and p95
// of both and their ratios, and the item count at few and many ruler ticks.
// Run offscreen (QT_QPA_PLATFORM=offscreen, software back end with
// --software) or under Xvfb with OpenGL.
#include "qm/bench/ui_frames.hpp"
#include "qm/ui/app_bridge.hpp"
#include "qm/ui/app_window.hpp"
#include "qm/ui/row_model.hpp"
#include "qm/ui/slide_nav.hpp"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQuickItem>
#include <QQuickWindow>

#include <cstdio>
#include <vector>

using namespace qm::bench;

namespace {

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
  const bool software = take_software_flag(argc, argv);
  bool without_workspace = false, without_shadow = false;
  int steps = 50;
  int placed = 20;
  for (int i = 1; i < argc; ++i) {
    const QByteArray a(argv[i]);
    if (a == "--without-sheet-shadow")
      without_shadow = true;
    else if (a == "--without-workspace")
      without_workspace = true;
    else if (a == "--steps" && i + 1 < argc)
      steps = std::max(2, std::atoi(argv[++i]));
    else if (a == "--placed-pages" && i + 1 < argc)
      placed = std::max(0, std::atoi(argv[++i]));
  }
  QGuiApplication app(argc, argv);

  auto made = make_window();
  if (!made) return 1;
  qm::ui::AppWindow& win = *made;
  qm::ui::AppBridge& bridge = win.bridge();
  bridge.set_slide_count(20);
  QList<QVariantMap> rows;
  for (int i = 0; i < placed; ++i)
    rows.append({{"id", i + 1}, {"page", i}, {"x", 2.0 + (i % 5) * 19.5}, {"y", 4.0 + (i / 5) * 24.0}, {"w", 18.0},
                 {"aspect", 900.0 / 636.0}, {"crop_left", 0.0}, {"crop_right", 0.0}, {"crop_top", 0.0},
                 {"crop_bottom", 0.0}, {"image", QVariant::fromValue(page_image(i))}});
  bridge.page_rows_a()->set_rows(rows);
  QQuickWindow& window = win.window();
  // The rest of the window alone, for comparison.
  if (without_workspace) win.find_item("workspace_host")->setProperty("active", false);
  // The slide's drop shadow alone, for comparison.
  if (without_shadow) win.find_item("sheet_shadow")->setProperty("visible", false);
  if (!show_settled(win, 960, 480)) return 1;
  print_back_end(window, software);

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
  report("resize", "change", resize, 2.0, 3.0);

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
  report("zoom", "change", zoom, 1.5, 2.0);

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
