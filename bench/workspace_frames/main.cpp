// qm_bench_workspace_frames [--software] [--steps N] [--placed-pages N] [--phases]
// [--colour-flip-reference] [--inactive NAME] [--hidden NAME]: the
// main window with a 20-slide deck whose current slide holds 20 placed pages
// (or N) with rendered images, measured from a change to the frame that shows it:
//   resize  960 x 480 -> 1920 x 1080 and back in N steps (default 50);
//   zoom    output 1920 x 1080 <-> 1080 x 1920 <-> 3840 x 2160, then the
//           pan-and-zoom factor 1 -> 1.07 while presenting;
// the resize again with resize settle on (150 ms), printed as on / off;
// each against the same window idle at the same size and deck, repainted
// each frame (the reference run of the same invocation). Prints p50 and p95
// of both and their ratios, and the item count at few and many ruler ticks.
// --phases adds where the frames' time goes: the change itself, up to the
// scene-graph sync (layout and polish), the sync, the render and the swap,
// and the zoom's two parts apart. --colour-flip-reference repaints the idle
// software window by its colour only (what shows of it); --inactive and
// --hidden switch an item off by object name to see its share; --resize-only
// stops after the resize (for a profiler).
// Run offscreen (QT_QPA_PLATFORM=offscreen, software back end with
// --software) or under Xvfb with OpenGL.
#include "qm/bench/ui_frames.hpp"
#include "qm/renderer/resize_settle_controller.hpp"
#include "qm/ui/app_bridge.hpp"
#include "qm/ui/app_window.hpp"
#include "qm/ui/row_model.hpp"
#include "qm/ui/slide_nav.hpp"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGImageNode>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <memory>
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

// One picture stretched over the item, as the settle snapshot is drawn.
class StretchedPicture : public QQuickItem {
public:
  StretchedPicture(QImage image, QQuickItem* parent) : QQuickItem(parent), image_(std::move(image)) {
    setFlag(ItemHasContents, true);
  }
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override {
    auto* node = static_cast<QSGImageNode*>(old);
    if (!node) {
      node = window()->createImageNode();
      node->setTexture(window()->createTextureFromImage(image_));
      node->setOwnsTexture(true);
      node->setFiltering(QSGTexture::Linear);
    }
    node->setRect(boundingRect());
    return node;
  }

private:
  QImage image_;
};

// Timestamps of one frame's phases, taken from the window's signals (the
// first of each after the frame's start).
class Phases {
public:
  explicit Phases(QQuickWindow& window) {
    clock_.start();
    const auto mark = [this](int i) {
      return [this, i] {
        const qint64 now = clock_.nsecsElapsed();
        qint64 expected = -1;
        stamps_[i].compare_exchange_strong(expected, now);
      };
    };
    QObject::connect(&window, &QQuickWindow::beforeSynchronizing, &window, mark(1), Qt::DirectConnection);
    QObject::connect(&window, &QQuickWindow::afterSynchronizing, &window, mark(2), Qt::DirectConnection);
    QObject::connect(&window, &QQuickWindow::beforeRendering, &window, mark(3), Qt::DirectConnection);
    QObject::connect(&window, &QQuickWindow::afterRendering, &window, mark(4), Qt::DirectConnection);
  }
  // Times `change` through frame_after and files its phases under `into`.
  double time(QQuickWindow& window, std::vector<std::array<double, 5>>& into, const std::function<void()>& change) {
    for (auto& s : stamps_) s = -1;
    const qint64 start = clock_.nsecsElapsed();
    qint64 changed = start;
    const double ms = frame_after(window, [&] {
      change();
      changed = clock_.nsecsElapsed();
    });
    const qint64 end = start + qint64(ms * 1e6);
    qint64 at[5] = {changed, stamps_[1], stamps_[2], stamps_[3], stamps_[4]};
    std::array<double, 5> d{};
    qint64 prev = start;
    for (int i = 0; i < 5; ++i) {
      const qint64 t = at[i] < 0 ? prev : std::min(at[i], end);
      d[i] = (t - prev) / 1e6;
      prev = std::max(prev, t);
    }
    d[4] += (end - prev) / 1e6;  // the swap, after the render
    into.push_back(d);
    return ms;
  }
  static void print(const char* name, const std::vector<std::array<double, 5>>& change,
                    const std::vector<std::array<double, 5>>& idle) {
    static const char* names[5] = {"change", "layout", "sync", "render", "swap"};
    for (const auto* series : {&change, &idle}) {
      std::printf("  %-7s %-6s", name, series == &change ? "change" : "idle");
      for (int i = 0; i < 5; ++i) {
        std::vector<double> v;
        for (const auto& d : *series) v.push_back(d[i]);
        std::printf(" %s %6.2f", names[i], percentile(v, 0.5));
      }
      std::printf(" (p50 ms)\n");
    }
  }

private:
  QElapsedTimer clock_;
  std::array<std::atomic<qint64>, 5> stamps_{};
};

}  // namespace

int main(int argc, char** argv) {
  const bool software = take_software_flag(argc, argv);
  bool without_workspace = false, without_shadow = false, phases = false, colour_flip = false, resize_only = false;
  int steps = 50;
  int placed = 20;
  std::vector<std::pair<QByteArray, QByteArray>> switched_off;  // (object name, property)
  for (int i = 1; i < argc; ++i) {
    const QByteArray a(argv[i]);
    if (a == "--without-sheet-shadow")
      without_shadow = true;
    else if ((a == "--inactive" || a == "--hidden") && i + 1 < argc)
      switched_off.emplace_back(argv[++i], a == "--inactive" ? "active" : "visible");
    else if (a == "--resize-only")
      resize_only = true;
    else if (a == "--colour-flip-reference")
      colour_flip = true;
    else if (a == "--phases")
      phases = true;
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
  for (const auto& [name, property] : switched_off)
    if (QObject* item = win.find_item(QString::fromUtf8(name)))
      item->setProperty(property.constData(), false);
    else
      std::fprintf(stderr, "no item %s\n", name.constData());
  if (!show_settled(win, 960, 480)) return 1;
  print_back_end(window, software);

  // The idle reference: a repaint of the whole window. OpenGL repaints
  // everything each frame; the software back end needs the veil.
  auto veil = std::make_unique<RepaintVeil>(window.contentItem());
  const auto repaint = [&] {
    if (software && !colour_flip)
      veil->flip();
    else
      repaint_all(window);
  };

  Phases split(window);
  std::vector<std::array<double, 5>> change_phases, idle_phases;
  const auto timed = [&](std::vector<std::array<double, 5>>& into, const std::function<void()>& change) {
    return split.time(window, into, change);
  };

  // Resize: each step's change against a repaint at that same size.
  Series resize;
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i <= steps; ++i) {
      const double f = pass == 0 ? double(i) / steps : 1.0 - double(i) / steps;
      const int w = int(960 + f * 960), h = int(480 + f * 600);
      resize.change.push_back(timed(change_phases, [&] { window.resize(w, h); }));
      resize.idle.push_back(timed(idle_phases, [&] { repaint(); }));
    }
  }
  report("resize", "change", resize, 2.0, 3.0);
  if (phases) Phases::print("resize", change_phases, idle_phases);
  change_phases.clear();
  idle_phases.clear();

  // The same steps with resize settle on (150 ms, as the program's default):
  // each step's frame shows the frozen picture of the last layout; one full
  // layout follows once the steps have stopped.
  if (auto* settle = qobject_cast<qm::renderer::ResizeSettleController*>(win.find_item("resize_settle"))) {
    settle->set_line_out([](const std::string&) {});
    settle->configure(150, nullptr, true);
    frame_after(window, [] {});
    frame_after(window, [] {});
    Series settled;
    for (int pass = 0; pass < 2; ++pass) {
      for (int i = 0; i <= steps; ++i) {
        const double f = pass == 0 ? double(i) / steps : 1.0 - double(i) / steps;
        const int w = int(960 + f * 960), h = int(480 + f * 600);
        settled.change.push_back(timed(change_phases, [&] { window.resize(w, h); }));
        settled.idle.push_back(timed(idle_phases, [&] { repaint(); }));
      }
    }
    report("resize settle on", "change", settled, 1.5, 2.0);
    std::printf("resize  settle on / off p50 %.2f\n",
                percentile(settled.change, 0.5) / std::max(1e-9, percentile(resize.change, 0.5)));
    if (phases) Phases::print("settle", change_phases, idle_phases);
    change_phases.clear();
    idle_phases.clear();
    settle->configure(0);
    frame_after(window, [] {});

    // The floor of a settled step: a bare window holding one stretched
    // picture (what a settled frame draws), resized by the same steps, each
    // against this window idle and against the bare window's own repaint.
    QQuickWindow bare;
    bare.setColor(window.color());
    QImage sheet(1920, 1080, QImage::Format_RGBA8888);
    sheet.fill(QColor(240, 242, 246));
    auto* picture = new StretchedPicture(sheet, bare.contentItem());
    const auto follow = [&] {
      picture->setSize(bare.size());
      picture->update();
    };
    QObject::connect(&bare, &QQuickWindow::widthChanged, picture, follow);
    QObject::connect(&bare, &QQuickWindow::heightChanged, picture, follow);
    bare.resize(960, 480);
    picture->setSize(bare.size());
    bare.show();
    for (int i = 0; i < 5; ++i) frame_after(bare, [] {});
    Series floor_vs_idle, floor_own;
    for (int pass = 0; pass < 2; ++pass) {
      for (int i = 0; i <= steps; ++i) {
        const double f = pass == 0 ? double(i) / steps : 1.0 - double(i) / steps;
        const int w = int(960 + f * 960), h = int(480 + f * 600);
        const double step = frame_after(bare, [&] { bare.resize(w, h); });
        floor_vs_idle.change.push_back(step);
        floor_own.change.push_back(step);
        floor_own.idle.push_back(frame_after(bare, [&] { repaint_all(bare); }));
      }
    }
    floor_vs_idle.idle = settled.idle;
    report("floor: bare window resize", "step", floor_vs_idle, 1.5, 2.0);
    report("floor: bare window resize", "own", floor_own, 1.5, 2.0);
    std::printf("resize  settle on / bare window's step p50 %.2f\n",
                percentile(settled.change, 0.5) / std::max(1e-9, percentile(floor_vs_idle.change, 0.5)));
    bare.hide();
  }
  if (resize_only) return 0;

  // Zoom: output sizes, then the drift while presenting.
  window.resize(1440, 820);
  frame_after(window, [] {});
  Series zoom;
  const int outputs[][2] = {{1920, 1080}, {1080, 1920}, {3840, 2160}};
  for (int i = 0; i < steps; ++i) {
    const auto& o = outputs[i % 3];
    zoom.change.push_back(timed(change_phases, [&] {
      bridge.set_output_width(o[0]);
      bridge.set_output_height(o[1]);
    }));
    zoom.idle.push_back(timed(idle_phases, [&] { repaint(); }));
  }
  const std::size_t output_steps = zoom.change.size();
  bridge.set_output_width(1920);
  bridge.set_output_height(1080);
  bridge.set_presenting(true);
  frame_after(window, [] {});
  for (int i = 0; i <= steps; ++i) {
    const double z = 1.0 + 0.07 * i / steps;
    zoom.change.push_back(timed(change_phases, [&] { bridge.set_ken_burns_zoom(z); }));
    zoom.idle.push_back(timed(idle_phases, [&] { repaint(); }));
  }
  bridge.set_presenting(false);
  report("zoom", "change", zoom, 1.5, 2.0);
  if (phases) {
    // The output sizes while editing and the drift while presenting, apart.
    const auto part = [&](std::size_t from, std::size_t to) {
      Series s;
      s.change.assign(zoom.change.begin() + from, zoom.change.begin() + to);
      s.idle.assign(zoom.idle.begin() + from, zoom.idle.begin() + to);
      return s;
    };
    report("  output", "change", part(0, output_steps), 1.5, 2.0);
    report("  drift", "change", part(output_steps, zoom.change.size()), 1.5, 2.0);
    Phases::print("zoom", change_phases, idle_phases);
  }

  // Items at few and many ruler ticks (the window's own, without the veil).
  veil.reset();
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
