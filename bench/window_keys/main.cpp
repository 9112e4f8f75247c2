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
#include "qm/ui/app_bridge.hpp"
#include "qm/ui/app_window.hpp"
#include "qm/ui/row_model.hpp"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Milliseconds from `change` to the next swapped frame, at least `spacing_ms`
// after the previous event (the auto-repeat rate).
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

void wait_ms(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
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

void report(const char* name, const Series& s, double goal50) {
  const double c50 = percentile(s.change, 0.5), c95 = percentile(s.change, 0.95);
  const double i50 = percentile(s.idle, 0.5), i95 = percentile(s.idle, 0.95);
  const double r50 = i50 > 0 ? c50 / i50 : 0;
  std::printf("%-8s event p50 %7.2f ms p95 %7.2f ms | idle p50 %7.2f ms p95 %7.2f ms | ratio p50 %.2f (goal <= %.1f) %s\n",
              name, c50, c95, i50, i95, r50, goal50, r50 <= goal50 ? "ok" : "MISSED");
}

int count_items(QQuickItem* item) {
  int n = 1;
  for (QQuickItem* child : item->childItems()) n += count_items(child);
  return n;
}

long resident_kib() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  bool software = false;
  int presses = 300, toggles = 500;
  for (int i = 1; i < argc; ++i) {
    const QByteArray a(argv[i]);
    if (a == "--software")
      software = true;
    else if (a == "--presses" && i + 1 < argc)
      presses = std::max(2, std::atoi(argv[++i]));
    else if (a == "--toggles" && i + 1 < argc)
      toggles = std::max(2, std::atoi(argv[++i]));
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
  window.resize(1440, 820);
  if (!win.show()) return 1;
  for (int i = 0; i < 5; ++i) frame_after(window, [] {});
  std::printf("back end: %s, platform %s\n",
              software ? "software" : qPrintable(QString::number(int(window.rendererInterface()->graphicsApi()))),
              qPrintable(QGuiApplication::platformName()));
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
  report("nudge", nudge, 1.5);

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
  report("tooltip", tooltip, 1.5);

  for (int i = 0; i < 5; ++i) frame_after(window, [] {});
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  const int items_after = count_items(window.contentItem());
  const long rss_after = resident_kib();
  std::printf("items   %d before, %d after (%s)\n", items_before, items_after,
              items_after <= items_before ? "no growth" : "GROWTH");
  std::printf("rss     %ld KiB before, %ld KiB after (%+ld KiB)\n", rss_before, rss_after, rss_after - rss_before);
  return 0;
}
