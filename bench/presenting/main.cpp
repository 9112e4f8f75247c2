// qm_bench_presenting [--software] [--changes N] [--no-ahead]: the main window
// at 1920 x 1080 with a 20-slide deck whose slides hold rendered pages,
// presenting. Each slide has its own rows, made once, and a change shows them
// as the program does: the layers take the slides' own rows, and the backdrop
// the next slide's (--no-ahead: the backdrop stays empty, as before it drew
// the next slide ahead).
//   slide, zoom, fade, cube: every frame of N slide changes of that transition,
//     the change clock stepped by 16 ms as the program's tick steps it (the
//     cube frame drawn from two 560-px pictures, as the tick draws it); beside
//     it the changes' first frames alone, with the page textures they made;
//   drift: the pan-and-zoom pose of each 60 ms step;
// each against the same window presenting idle, repainted (the reference run
// of the same invocation): p50 and p95 and their ratios (goals 1.5 and 2).
//   F5: from the switch to the first frame of the presenting layout, against
//     one idle frame (goal 3);
//   cube tick: CPU time of one tick's drawing against its 16 ms period;
//   floor: the same window with nothing in it, repainted, beside the idle
//     frame: what a whole-window frame costs the toolkit and back end alone.
// Offscreen, software:
//   QT_QPA_PLATFORM=offscreen build/bin/qm_bench_presenting --software
// Under Xvfb with OpenGL (Mesa's llvmpipe without a GPU):
//   xvfb-run -a -s '-screen 0 1920x1080x24' env QT_QPA_PLATFORM=xcb build/bin/qm_bench_presenting
// --only PART runs one part alone (for a profiler).
#include "qm/bench/ui_frames.hpp"
#include "qm/export/transitions.hpp"
#include "qm/presenting/presenting.hpp"
#include "qm/presenting/rules.hpp"
#include "qm/ui/app_bridge.hpp"
#include "qm/renderer/program_image.hpp"
#include "qm/ui/app_window.hpp"
#include "qm/ui/row_model.hpp"
#include "qm/ui/slide_nav.hpp"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQuickItem>
#include <QQuickWindow>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

using namespace qm::bench;

namespace {

QImage page_image(int i) {
  QImage image(960, 540, QImage::Format_RGBA8888);
  image.fill(QColor::fromHsv((i * 37) % 360, 60, 240));
  QPainter p(&image);
  p.setPen(QPen(Qt::black, 3));
  for (int y = 40; y < 500; y += 30) p.drawLine(40, y, 920, y);
  return image;
}

// The page strip's picture of a page, made once.
const QImage& strip_picture(int page) {
  static std::vector<QImage> made;
  while (static_cast<int>(made.size()) <= page) {
    QImage image(200, 113, QImage::Format_RGBA8888);
    image.fill(QColor::fromHsv((static_cast<int>(made.size()) * 37) % 360, 60, 240));
    made.push_back(image);
  }
  return made[page];
}

// Rows of slide `s`: four placed pages, with a fresh render of each page (as
// its result arrives) or with the strip's picture of it (as rows are made
// before their renders come, and again once let go off screen).
QList<QVariantMap> slide_rows(int s, bool rendered) {
  QList<QVariantMap> rows;
  for (int i = 0; i < 4; ++i) {
    const int page = s * 4 + i;
    rows.append({{"id", s * 10 + i + 1}, {"page", page}, {"x", 2.0 + (i % 2) * 49.0},
                 {"y", 2.0 + (i / 2) * 49.0}, {"w", 47.0}, {"aspect", 16.0 / 9.0}, {"crop_left", 0.0},
                 {"crop_right", 0.0}, {"crop_top", 0.0}, {"crop_bottom", 0.0}, {"ready", rendered ? 1 : 0},
                 {"image", QVariant::fromValue(rendered ? page_image(page) : strip_picture(page))}});
  }
  return rows;
}

qm::exporter::SlideBitmap flat_bitmap(std::uint32_t w, std::uint32_t h, std::uint8_t shade) {
  qm::exporter::SlideBitmap b;
  b.width = w;
  b.height = h;
  b.pixels.assign(std::size_t(w) * h * 4, shade);
  for (std::size_t i = 3; i < b.pixels.size(); i += 4) b.pixels[i] = 255;
  return b;
}

double thread_cpu_ms() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  const bool software = take_software_flag(argc, argv);
  bool ahead = true;
  int changes = 6;
  const char* only = nullptr;  // one of F5, slide, zoom, fade, cube, drift, floor (for a profiler)
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--changes") == 0 && i + 1 < argc) changes = std::max(1, std::atoi(argv[++i]));
    if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) only = argv[++i];
    if (std::strcmp(argv[i], "--no-ahead") == 0) ahead = false;
  }
  const auto wanted = [only](const char* part) { return !only || std::strcmp(only, part) == 0; };
  QGuiApplication app(argc, argv);
  auto made = make_window();
  if (!made) return 1;
  qm::ui::AppWindow& win = *made;
  qm::ui::AppBridge& bridge = win.bridge();
  qm::ui::SlideNav& nav = win.nav();
  QQuickWindow& window = win.window();
  // The slides' own rows, as the program keeps them: a render stays the same
  // image from its arrival until the slide is off screen and lets it go.
  constexpr int slide_count = 20;
  std::vector<std::unique_ptr<qm::ui::RowModel>> slides;
  std::vector<bool> rendered(slide_count, false);
  for (int s = 0; s < slide_count; ++s) {
    slides.push_back(std::make_unique<qm::ui::RowModel>(QList<QByteArray>{QM_CANVAS_PAGE_ROW_FIELDS}));
    slides.back()->set_rows(slide_rows(s, false));
  }
  const auto render = [&](int s) {
    if (s < 0 || s >= slide_count || rendered[s]) return;
    slides[s]->set_rows(slide_rows(s, true));
    rendered[s] = true;
  };
  // What the program lets go once a change has settled: every slide but the
  // one shown, the next and the one left.
  const auto let_go_but = [&](int shown, int left) {
    for (int s = 0; s < slide_count; ++s)
      if (rendered[s] && s != shown && s != shown + 1 && s != left) {
        slides[s]->set_rows(slide_rows(s, false));
        rendered[s] = false;
      }
  };
  // The slide being edited, and the next one asked for when presenting starts.
  render(0);
  render(1);
  // The slide shown, the one left and, presenting, the next one in the backdrop.
  const auto show_slides = [&](int shown, int left) {
    const qm::ui::CanvasLayersHold hold(&bridge);
    bridge.set_page_rows_a(slides[shown].get());
    bridge.set_page_rows_b(slides[left].get());
    bridge.set_next_slide_page_rows(ahead && bridge.presenting() && shown + 1 < slide_count ? slides[shown + 1].get()
                                                                                              : nullptr);
  };
  bridge.set_slide_count(slide_count);
  show_slides(0, 1);
  if (!show_settled(win, 1920, 1080)) return 1;
  print_back_end(window, software);
  std::printf("next slide drawn ahead in the backdrop: %s\n", ahead ? "yes" : "no (--no-ahead)");

  auto veil = std::make_unique<RepaintVeil>(window.contentItem());
  const auto repaint = [&] {
    if (software)
      veil->flip();
    else
      repaint_all(window);
  };

  // F5: the presenting layout's first frame against an idle frame.
  // The switch's own share (bindings, items made and dropped) is timed apart
  // from the frame that follows it, and on the software back end, which draws
  // on the UI thread, the UI thread's CPU time up to the swap beside the wall
  // time (an idle frame's wall time holds the wait for the update request).
  // The run's first start also makes the presenting bar; it is shown apart.
  Series f5, f5_cpu;
  std::vector<double> f5_switch, f5_switch_cpu;
  double cpu_start = 0, cpu_swapped = 0;
  QMetaObject::Connection swapped;
  if (software)
    swapped = QObject::connect(&window, &QQuickWindow::frameSwapped, &window,
                               [&] { cpu_swapped = thread_cpu_ms(); }, Qt::DirectConnection);
  for (int i = 0; wanted("F5") && i < changes; ++i) {
    f5.change.push_back(frame_after(window, [&] {
      QElapsedTimer t;
      t.start();
      cpu_start = thread_cpu_ms();
      bridge.set_presenting(true);
      show_slides(0, 1);
      f5_switch_cpu.push_back(thread_cpu_ms() - cpu_start);
      f5_switch.push_back(t.nsecsElapsed() / 1e6);
    }));
    f5_cpu.change.push_back(cpu_swapped - cpu_start);
    f5.idle.push_back(frame_after(window, [&] {
      cpu_start = thread_cpu_ms();
      repaint();
    }));
    f5_cpu.idle.push_back(cpu_swapped - cpu_start);
    frame_after(window, [&] {
      bridge.set_presenting(false);
      show_slides(0, 1);
    });
  }
  QObject::disconnect(swapped);
  bridge.set_presenting(true);
  show_slides(0, 1);
  for (int i = 0; i < 5; ++i) frame_after(window, [] {});
  if (wanted("F5")) {
    report("F5", "first frame", f5, 3.0);
    std::printf("F5       the switch itself p50 %.2f ms p95 %.2f ms (cpu p50 %.2f ms); the run's first start %.2f ms\n",
                percentile(f5_switch, 0.5), percentile(f5_switch, 0.95), percentile(f5_switch_cpu, 0.5),
                f5.change.empty() ? 0.0 : f5.change.front());
    if (software)
      std::printf("F5       cpu to the swap p50 %.2f ms | idle p50 %.2f ms | ratio %.2f\n", percentile(f5_cpu.change, 0.5),
                  percentile(f5_cpu.idle, 0.5),
                  percentile(f5_cpu.idle, 0.5) > 0 ? percentile(f5_cpu.change, 0.5) / percentile(f5_cpu.idle, 0.5) : 0.0);
  }

  // Slide changes, frame by frame through the 700 ms clock.
  const std::uint32_t cube_h = qm::presenting::cube_frame_height(1920, 1080);
  const auto from = flat_bitmap(qm::presenting::cube_width, cube_h, 60);
  const auto to = flat_bitmap(qm::presenting::cube_width, cube_h, 200);
  qm::exporter::SlideBitmap frame = flat_bitmap(qm::presenting::cube_width, cube_h, 255);
  std::vector<double> tick_cpu;
  int current = 0;
  for (const char* kind : {"slide", "zoom", "fade", "cube"}) {
    if (!wanted(kind)) continue;
    bridge.set_transition(QString::fromLatin1(kind));
    const bool cube = std::strcmp(kind, "cube") == 0;
    Series s, first;
    std::vector<double> first_textures, first_pixels;
    for (int c = 0; c < changes; ++c) {
      const int next = (current + 1) % slide_count;
      const int left = current;
      int made = 0;
      long long pixels = 0;
      for (int clock = 0; clock <= qm::presenting::clock_cap_ms; clock += 16) {
        const double ms = frame_after(window, [&] {
          if (clock == 0) {
            // The change and its first frame, as the selection hands it over:
            // the slide's own rows shown, the next one's asked for.
            made = qm::renderer::ProgramImage::textures_made();
            pixels = qm::renderer::ProgramImage::texture_pixels_made();
            show_slides(next, left);
            nav.slide_nav_go_to(next, 1);
            current = next;
            bridge.set_slide_change_time(0);
          } else if (clock == 16) {
            render(next + 1);  // the next slide's renders arrive
          }
          bridge.set_slide_anim_clock(std::min(clock, qm::presenting::clock_cap_ms));
          if (cube && clock < qm::presenting::clock_cap_ms) {
            const double start = thread_cpu_ms();
            qm::exporter::cube_transition_frame(from, to, qm::presenting::cube_width, cube_h, clock / 600.0f, 1,
                                                frame);
            const QImage picture = qm::presenting::cube_picture(frame);
            tick_cpu.push_back(thread_cpu_ms() - start);
            bridge.set_cube_snapshot(picture);
            bridge.set_cube_snapshot_taken(true);
          } else if (cube) {
            bridge.set_cube_snapshot_taken(false);
          }
        });
        s.change.push_back(ms);
        if (clock == 0) {
          first.change.push_back(ms);
          first_textures.push_back(qm::renderer::ProgramImage::textures_made() - made);
          first_pixels.push_back((qm::renderer::ProgramImage::texture_pixels_made() - pixels) / 1e6);
        }
        const double idle = frame_after(window, [&] { repaint(); });
        s.idle.push_back(idle);
        if (clock == 0) first.idle.push_back(idle);
      }
      // The second after the change.
      let_go_but(current, left);
      frame_after(window, [] {});
    }
    report(kind, "change", s, 1.5, 2.0);
    const double f50 = percentile(first.change, 0.5), i50 = percentile(first.idle, 0.5);
    std::printf("%-8s first frame p50 %7.2f ms p95 %7.2f ms | idle p50 %7.2f ms | ratio p50 %.2f | textures made "
                "p50 %.0f (%.2f Mpx) max %.0f\n",
                kind, f50, percentile(first.change, 0.95), i50, i50 > 0 ? f50 / i50 : 0.0,
                percentile(first_textures, 0.5), percentile(first_pixels, 0.5), percentile(first_textures, 1.0));
  }

  // The drift: one 60 ms step of the pose per frame.
  bridge.set_ken_burns(true);
  Series drift;
  for (int i = 0; wanted("drift") && i < 200; ++i) {
    const auto pose = qm::presenting::drift_pose(i * 0.06);
    drift.change.push_back(frame_after(window, [&] {
      bridge.set_ken_burns_zoom(pose.zoom);
      bridge.set_ken_burns_pan(pose.pan);
    }));
    drift.idle.push_back(frame_after(window, [&] { repaint(); }));
  }
  if (wanted("drift")) report("drift", "change", drift, 1.5, 2.0);

  if (wanted("cube"))
    std::printf("cube tick: cpu p50 %.2f ms, p95 %.2f ms of its 16 ms period (%.0f %% / %.0f %%)\n",
              percentile(tick_cpu, 0.5), percentile(tick_cpu, 0.95), percentile(tick_cpu, 0.5) / 16 * 100,
              percentile(tick_cpu, 0.95) / 16 * 100);

  // The floor, interleaved with the idle window presenting: the window's
  // content hidden, only the repaint left.
  if (wanted("floor")) {
    Series floor;
    const QList<QQuickItem*> content = window.contentItem()->childItems();
    for (int i = 0; i < 100; ++i) {
      floor.idle.push_back(frame_after(window, [&] { repaint(); }));
      for (QQuickItem* item : content)
        if (item != veil.get()) item->setVisible(false);
      frame_after(window, [] {});
      floor.change.push_back(frame_after(window, [&] { repaint(); }));
      for (QQuickItem* item : content)
        if (item != veil.get()) item->setVisible(true);
      frame_after(window, [] {});
    }
    std::printf("floor    empty window p50 %7.2f ms p95 %7.2f ms | idle presenting p50 %7.2f ms p95 %7.2f ms | "
                "idle / floor p50 %.2f\n",
                percentile(floor.change, 0.5), percentile(floor.change, 0.95), percentile(floor.idle, 0.5),
                percentile(floor.idle, 0.95),
                percentile(floor.change, 0.5) > 0 ? percentile(floor.idle, 0.5) / percentile(floor.change, 0.5) : 0.0);
  }
  return 0;
}
