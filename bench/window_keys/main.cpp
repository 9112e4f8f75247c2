// qm_bench_window_keys [--software] [--presses N] [--toggles N]: the main
// window at 1440 x 820 with one placed page selected, measured from an event
// to the frame swapped after it:
//   nudge    Right-arrow presses at 30 Hz (auto-repeat) nudging the page, whose
//            handler moves the page row (default 300 presses);
//   tooltip  the tooltip text set and cleared (default 500 toggles);
// each against the same window idle at the same size, repainted each frame
// (the reference run of the same invocation). Prints p50 and p95 of both and
// their ratios, and the item count and resident memory before and after.
// Run offscreen (QT_QPA_PLATFORM=offscreen) or under Xvfb.
#include "qm/bench/ui_frames.hpp"
#include "qm/ui/app_bridge.hpp"
#include "qm/ui/app_window.hpp"
#include "qm/ui/row_model.hpp"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace qm::bench;

int main(int argc, char** argv) {
  const bool software = take_software_flag(argc, argv);
  int presses = 300, toggles = 500;
  for (int i = 1; i < argc; ++i) {
    const QByteArray a(argv[i]);
    if (a == "--presses" && i + 1 < argc)
      presses = std::max(2, std::atoi(argv[++i]));
    else if (a == "--toggles" && i + 1 < argc)
      toggles = std::max(2, std::atoi(argv[++i]));
  }
  QGuiApplication app(argc, argv);

  auto made = make_window();
  if (!made) return 1;
  qm::ui::AppWindow& win = *made;
  qm::ui::AppBridge& bridge = win.bridge();
  QImage image(900, 636, QImage::Format_RGBA8888);
  image.fill(QColor(200, 220, 240));
  QVariantMap row{{"id", 1}, {"page", 0}, {"x", 10.0}, {"y", 20.0}, {"w", 30.0}, {"aspect", 900.0 / 636.0},
                  {"crop_left", 0.0}, {"crop_right", 0.0}, {"crop_top", 0.0}, {"crop_bottom", 0.0},
                  {"image", QVariant::fromValue(image)}};
  bridge.page_rows_a()->set_rows({row});
  bridge.set_selected_page(1);
  // The document's answer to a nudge, as the editor gives it: the row moves,
  // wrapping so that the page stays on the slide.
  bridge.on_nudge_placed_page([&](int, double dx, double dy) {
    double x = row["x"].toDouble() + dx;
    if (x > 60) x = 0;
    row["x"] = x;
    row["y"] = row["y"].toDouble() + dy;
    bridge.page_rows_a()->set_row(0, row);
  });

  QQuickWindow& window = win.window();
  if (!show_settled(win, 1440, 820)) return 1;
  print_back_end(window, software);
  const int items_before = count_items(window.contentItem());
  const long rss_before = resident_kib();

  Series nudge;
  QElapsedTimer pace;
  pace.start();
  for (int i = 0; i < presses; ++i) {
    // Presses 33 ms apart, as a 30 Hz auto-repeat sends them.
    const qint64 due = qint64(i) * 33;
    if (pace.elapsed() < due) wait_ms(int(due - pace.elapsed()));
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), /*autorep*/ i > 0);
    nudge.change.push_back(frame_after(window, [&] { QCoreApplication::sendEvent(&window, &press); }));
    nudge.idle.push_back(frame_after(window, [&] { repaint_all(window); }));
  }
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier);
  QCoreApplication::sendEvent(&window, &release);
  report("nudge", "event", nudge, 1.5);

  Series tooltip;
  bridge.set_tooltip_x(-1);
  bridge.set_tooltip_y(300);
  for (int i = 0; i < toggles; ++i) {
    const bool on = i % 2 == 0;
    tooltip.change.push_back(frame_after(window, [&] {
      bridge.set_tooltip_text(on ? QStringLiteral("Thêm trang trình chiếu") : QString());
    }));
    tooltip.idle.push_back(frame_after(window, [&] { repaint_all(window); }));
  }
  bridge.set_tooltip_text(QString());
  report("tooltip", "event", tooltip, 1.5);

  for (int i = 0; i < 5; ++i) frame_after(window, [] {});
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  const int items_after = count_items(window.contentItem());
  const long rss_after = resident_kib();
  std::printf("items   %d before, %d after (%s)\n", items_before, items_after,
              items_after <= items_before ? "no growth" : "GROWTH");
  std::printf("rss     %ld KiB before, %ld KiB after (%+ld KiB)\n", rss_before, rss_after, rss_after - rss_before);
  return 0;
}
