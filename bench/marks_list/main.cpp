// qm_bench_marks_list [--software] [--rounds N]: the main window at 1456 x 1108
// (a 900 px tool rail) switching between an empty slide and one of 1,000
// marks, measured from the change of the mark rows to the frame that shows
// it; once with the rail's marks list and once with its cell empty, in the
// same run. Prints p50 and p95 of both, the ratio of the medians, and the item
// count of the list. Run offscreen (QT_QPA_PLATFORM=offscreen, software back
// end with --software) or under Xvfb with OpenGL.
#include "qm/bench/ui_frames.hpp"
#include "qm/ui/app_bridge.hpp"
#include "qm/ui/app_window.hpp"
#include "qm/ui/row_model.hpp"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>

#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace qm::bench;

namespace {


QList<QVariantMap> mark_rows(int n) {
  static const char* kinds[] = {"pen", "rect", "ellipse", "text", "note", "arrow"};
  QList<QVariantMap> rows;
  for (int i = 0; i < n; ++i)
    rows.append({{"id", i + 1},
                 {"kind", kinds[i % 6]},
                 {"text", i % 6 >= 3 ? QStringLiteral("mark %1").arg(i) : QString()},
                 {"color", QColor::fromHsv((i * 37) % 360, 200, 220)},
                 {"x", 5.0 + (i % 30) * 3.0},
                 {"y", 5.0 + (i / 30) * 2.5},
                 {"w", 2.0},
                 {"h", 2.0},
                 {"box_x", 5.0 + (i % 30) * 3.0},
                 {"box_y", 5.0 + (i / 30) * 2.5},
                 {"box_w", 2.0},
                 {"box_h", 2.0}});
  return rows;
}

// Each round: to the 1,000-mark slide, then back to the empty one; the switch
// to the marks is the measured change.
std::vector<double> switches(qm::ui::AppWindow& win, const QList<QVariantMap>& many, int rounds) {
  qm::ui::AppBridge& bridge = win.bridge();
  QQuickWindow& window = win.window();
  std::vector<double> out;
  for (int i = 0; i < rounds; ++i) {
    out.push_back(frame_after(window, [&] { bridge.mark_rows_a()->set_rows(many); }));
    (void)frame_after(window, [&] { bridge.mark_rows_a()->set_rows({}); });
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const bool software = take_software_flag(argc, argv);
  int rounds = 20;
  for (int i = 1; i < argc; ++i)
    if (QByteArray(argv[i]) == "--rounds" && i + 1 < argc) rounds = std::max(2, std::atoi(argv[++i]));
  QGuiApplication app(argc, argv);

  auto made = make_window();
  if (!made) return 1;
  qm::ui::AppWindow& win = *made;
  if (!show_settled(win, 1456, 1108)) return 1;
  print_back_end(win.window(), software);
  const QList<QVariantMap> many = mark_rows(1000);

  QObject* cell = win.find_item("marks_list");
  if (!cell) {
    std::fprintf(stderr, "no marks list cell in the window\n");
    return 1;
  }
  // One warm-up round each way, then the two series in the same run.
  (void)switches(win, many, 1);
  Series s;
  s.change = switches(win, many, rounds);
  win.bridge().mark_rows_a()->set_rows(many);
  wait_ms(100);
  const int list_items = count_items(qobject_cast<QQuickItem*>(cell));
  win.bridge().mark_rows_a()->set_rows({});
  wait_ms(100);
  cell->setProperty("shown", false);
  wait_ms(100);
  (void)switches(win, many, 1);
  s.idle = switches(win, many, rounds);

  const double with_list = percentile(s.change, 0.5), without = percentile(s.idle, 0.5);
  std::printf("switch to 1000 marks, %d rounds\n", rounds);
  std::printf("  with the marks list:  p50 %.1f ms  p95 %.1f ms  (%d items in the list)\n", with_list,
              percentile(s.change, 0.95), list_items);
  std::printf("  list cell empty:      p50 %.1f ms  p95 %.1f ms\n", without, percentile(s.idle, 0.95));
  std::printf("  ratio of medians: %.2f (goal <= 1.5)\n", without > 0 ? with_list / without : 0.0);
  return 0;
}
