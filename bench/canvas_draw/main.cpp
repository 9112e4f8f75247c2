// qm_bench_canvas_draw [--software] [--moves N] [--marks M]: the main window
// with a pen stroke of N moves (default 10000) drawn through the bridge as
// the mark handlers do (drawing_active, then the stroke-preview row growing
// by one appended segment per move), first over M marks of every kind
// (default 500), then on an empty slide, in the same run. Prints the frame
// time p95 and the mean cost per move of both and their ratios, the last
// 1000 moves against the first 1000 of the loaded run, and the resident
// memory the marks added. Run offscreen (QT_QPA_PLATFORM=offscreen, with
// --software) or under Xvfb with OpenGL.
#include "qm/core/geometry.hpp"
#include "qm/core/mark_path.hpp"
#include "qm/bench/ui_frames.hpp"
#include "qm/ui/app_bridge.hpp"
#include "qm/ui/app_window.hpp"
#include "qm/ui/row_model.hpp"

#include <QGuiApplication>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numeric>
#include <vector>

using namespace qm::bench;

namespace {

double mean(const std::vector<double>& v, size_t from, size_t to) {
  to = std::min(to, v.size());
  if (from >= to) return 0;
  return std::accumulate(v.begin() + from, v.begin() + to, 0.0) / static_cast<double>(to - from);
}

constexpr float canvas_w = 930, canvas_h = 523;

QVariantMap row_of(const qm::core::Mark& m, int id, const char* kind) {
  const qm::core::MarkBox b = qm::core::mark_box(m.pts);
  const float pad_x = (m.width + 6) * 100 / canvas_w, pad_y = (m.width + 6) * 100 / canvas_h;
  const qm::core::MarkPathFrame f{b.left - pad_x, b.top - pad_y, canvas_w, canvas_h,
                                  (b.width + 2 * pad_x) * canvas_w / 100, (b.height + 2 * pad_y) * canvas_h / 100};
  const qm::core::MarkPath path = qm::core::mark_path(m, f);
  const QColor c(int(m.color.r * 255), int(m.color.g * 255), int(m.color.b * 255));
  return {{"kind", kind}, {"id", id}, {"text", QString::fromStdString(m.text)}, {"color", c}, {"fill", path.fill}, {"fill_color", c},
          {"opacity", m.opacity}, {"stroke_width", m.width}, {"font_size", 24.0},
          {"path", QString::fromStdString(path.text)}, {"box_x", f.box_x}, {"box_y", f.box_y},
          {"box_w", b.width + 2 * pad_x}, {"box_h", b.height + 2 * pad_y}, {"box_w_px", f.box_w_px},
          {"box_h_px", f.box_h_px}, {"x", f.box_x}, {"y", f.box_y}};
}

QList<QVariantMap> marks(int count) {
  using qm::core::ToolKind;
  const char* kinds[] = {"pen", "rect", "text", "arrow", "note", "ellipse", "cloud", "hi", "line"};
  const ToolKind kind_of[] = {ToolKind::Pen,     ToolKind::Rect,  ToolKind::Text,        ToolKind::Arrow, ToolKind::Note,
                              ToolKind::Ellipse, ToolKind::Cloud, ToolKind::Highlighter, ToolKind::Line};
  QList<QVariantMap> rows;
  for (int i = 0; i < count; ++i) {
    const int k = i % 9;
    const float left = float((i * 7) % 85), top = float((i * 13) % 85);
    qm::core::Mark m;
    m.kind = kind_of[k];
    m.width = k == 7 ? 16 : 3;
    m.opacity = k == 7 ? 0.4f : 1;
    m.arrows = k == 3 ? 2 : 0;
    m.dash = k == 8 ? 1 : 0;
    m.color = {float((i * 37) % 255) / 255, 0.3f, 0.6f};
    m.text = k == 2 || k == 4 ? "Ghi chú" : "";
    for (int p = 0; p < 12; ++p) m.pts.push_back({left + p, top + float(p % 3) * 2});
    rows.append(row_of(m, i + 1, kinds[k]));
  }
  return rows;
}

// One stroke: drawing_active, then the preview row as the drawing handlers
// publish it: its box following the stroke's bounds, and the outline in
// pixels of the whole canvas growing by one appended segment per move (the
// box-relative path is not rebuilt here: the canvas reads the other).
std::vector<double> stroke(QQuickWindow& window, qm::ui::AppBridge& bridge, int moves) {
  std::vector<double> out;
  out.reserve(moves);
  QString path = QStringLiteral("M 100.00 100.00");
  QVariantMap row{{"kind", "pen"}, {"id", -1}, {"color", QColor(Qt::red)}, {"fill", false}, {"opacity", 1.0},
                  {"stroke_width", 4.0}, {"canvas_px_w", double(canvas_w)}, {"canvas_px_h", double(canvas_h)}};
  double left = 100, top = 100, right = 100, bottom = 100;
  bridge.set_drawing_active(true);
  for (int i = 1; i <= moves; ++i) {
    const double a = i * 0.01;
    const double x = 465 + 300 * std::cos(a) * (0.5 + 0.5 * std::sin(a * 0.37));
    const double y = 261 + 200 * std::sin(a) * (0.5 + 0.5 * std::cos(a * 0.23));
    path += QStringLiteral(" L %1 %2").arg(x, 0, 'f', 2).arg(y, 0, 'f', 2);
    left = std::min(left, x), top = std::min(top, y), right = std::max(right, x), bottom = std::max(bottom, y);
    row["box_x"] = left / canvas_w * 100, row["box_y"] = top / canvas_h * 100;
    row["box_w"] = (right - left) / canvas_w * 100, row["box_h"] = (bottom - top) / canvas_h * 100;
    row["box_w_px"] = right - left, row["box_h_px"] = bottom - top;
    row["path"] = path;
    row["canvas_path"] = path;
    out.push_back(frame_after(window, [&] { bridge.set_stroke_preview(row); }));
  }
  bridge.set_drawing_active(false);
  bridge.set_stroke_preview({});
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const bool software = take_software_flag(argc, argv);
  int moves = 10000, mark_count = 500;
  for (int i = 1; i < argc; ++i) {
    const QByteArray a(argv[i]);
    if (a == "--moves" && i + 1 < argc) moves = std::max(2000, std::atoi(argv[++i]));
    else if (a == "--marks" && i + 1 < argc) mark_count = std::max(0, std::atoi(argv[++i]));
  }
  QGuiApplication app(argc, argv);
  auto made = make_window();
  if (!made) return 1;
  qm::ui::AppWindow& win = *made;
  qm::ui::AppBridge& bridge = win.bridge();
  QQuickWindow& window = win.window();
  bridge.set_tool("pen");
  if (!show_settled(win, 1440, 820)) return 1;
  std::printf("back end: %s, platform %s, %d moves\n", software ? "software" : "default",
              qPrintable(QGuiApplication::platformName()), moves);

  const long before = resident_kib();
  bridge.mark_rows_a()->set_rows(marks(mark_count));
  for (int i = 0; i < 5; ++i) frame_after(window, [] {});
  const long with_marks = resident_kib();
  const std::vector<double> loaded = stroke(window, bridge, moves);
  bridge.mark_rows_a()->set_rows({});
  for (int i = 0; i < 5; ++i) frame_after(window, [] {});
  const std::vector<double> empty = stroke(window, bridge, moves);

  const double p95_l = percentile(loaded, 0.95), p95_e = percentile(empty, 0.95);
  const double mean_l = mean(loaded, 0, loaded.size()), mean_e = mean(empty, 0, empty.size());
  const double first = mean(loaded, 0, 1000), last = mean(loaded, loaded.size() - 1000, loaded.size());
  std::printf("over %d marks: p95 %.2f ms, mean %.3f ms/move\n", mark_count, p95_l, mean_l);
  std::printf("empty slide:   p95 %.2f ms, mean %.3f ms/move\n", p95_e, mean_e);
  std::printf("ratio p95 %.2f, per move %.2f (goal <= 1.5); last/first 1000 %.2f (goal <= 2)\n",
              p95_e > 0 ? p95_l / p95_e : 0, mean_e > 0 ? mean_l / mean_e : 0, first > 0 ? last / first : 0);
  std::printf("resident memory of the marks: %ld KiB\n", with_marks - before);
  return 0;
}
