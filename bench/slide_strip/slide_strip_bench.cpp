// qm_bench_slide_strip [--software]: the main window at 1456 × 859 with the
// editor's handlers, on projects of 10 and 500 slides (one placed page each):
//   - the wheel from the first card to the last (back and forth where that
//     takes fewer than 40 notches), each notch to its frame, against the
//     same window idle (p50 <= 1.5x, p95 <= 2x);
//   - a card dragged across 100 slots, each move to its frame, likewise;
//   - add, move and select, each to its frame, at 500 slides against 10
//     (p50 <= 1.5x): in rounds that take the two sizes in turn (the first
//     size alternating), each after a fresh project and one unmeasured edit
//     of each kind, so that both sizes meet the same machine and neither
//     pays the first-use costs (--rounds N, 8 by default, 8 samples of each
//     edit per round and size);
//   - the cards alive and VmRSS at both sizes.
// Offscreen unless a platform is named (QT_QPA_PLATFORM=xcb for Xvfb + GL).
#include "qm/bench/editor_setup.hpp"
#include "qm/bench/ui_frames.hpp"
#include "qm/shell/editor_state.hpp"
#include "qm/ui/app_bridge.hpp"
#include "qm/ui/row_model.hpp"
#include "qm/ui/slide_nav.hpp"

#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QWheelEvent>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace qm;

namespace {

QQuickItem* panel_of(ui::AppWindow& win)
{
    return qobject_cast<QQuickItem*>(win.window().property("bottom_bar").value<QObject*>());
}

double number(QQuickItem* item, const char* name) { return item->property(name).toDouble(); }

void send_wheel(QQuickWindow& window, QPointF at, int angle)
{
    QWheelEvent e(at, window.mapToGlobal(at), {}, {0, angle}, Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&window, &e);
}

void send_mouse(QQuickWindow& window, QEvent::Type type, QPointF at, Qt::MouseButtons held)
{
    QMouseEvent e(type, at, at, window.mapToGlobal(at),
                  type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, {});
    QCoreApplication::sendEvent(&window, &e);
}

bench::Series idle_series(QQuickWindow& window, int runs)
{
    bench::Series s;
    for (int i = 0; i < runs; ++i)
        s.idle.push_back(bench::frame_after(window, [&] { bench::repaint_all(window); }));
    return s;
}

struct Sizes {
    int live_cards = 0;
    long rss_kib = 0;
    std::vector<double> add, move, select;
};

// A project of `slides` slides shown from its first slide, settled.
QQuickItem* fresh_project(bench::EditorBench& b, int slides)
{
    bench::fill_slides(b, slides, 1, 4);
    editor::go_to_slide(b.ui, *b.ed, 0);
    bench::wait_ms(100);
    return panel_of(b.window);
}

// The wheel and a drag against the same window idle, at one size.
void strip_motion(bench::EditorBench& b, int slides, const char* name, Sizes& out)
{
    auto& win = b.window;
    QQuickWindow& window = win.window();
    QQuickItem* panel = fresh_project(b, slides);
    bench::wait_ms(100);
    if (!panel) {
        std::fprintf(stderr, "no settings panel in the window\n");
        return;
    }
    auto* strip = qobject_cast<QQuickItem*>(panel->property("strip").value<QObject*>());
    const QPointF strip_mid = strip->mapToScene({strip->width() / 2, 20});
    std::printf("%s: %d slides, strip mode %d, strip %.0f px, content %.0f px\n", name, slides,
                panel->property("strip_mode").toInt(), number(panel, "strip_width"), number(panel, "content_width"));

    // Wheel from the first card toward the last; where the end comes within
    // a few notches (or all fits) it turns back at each end, so that every
    // size has as many notches timed as its idle reference has frames.
    bench::Series wheel = idle_series(window, 40);
    int notch = -120;
    for (int turn = 0; turn < 400 && wheel.change.size() < 200; ++turn) {
        const double vx = number(panel, "strip_vx");
        const bool at_end = vx <= number(panel, "strip_width") - number(panel, "content_width") + 0.5;
        const bool at_start = vx >= -0.5;
        if (at_end && turn > 0) {
            if (wheel.change.size() >= 40)
                break;
            notch = 120;
        } else if (at_start) {
            notch = -120;
        }
        wheel.change.push_back(bench::frame_after(window, [&] { send_wheel(window, strip_mid, notch); }));
    }
    bench::report(name, "wheel to the last card", wheel, 1.5, 2.0);
    panel->setProperty("strip_vx", 0);
    bench::wait_ms(50);

    // A drag across 100 slots: back and forth over the strip's cards.
    bench::Series drag = idle_series(window, 40);
    const double pitch = number(panel, "pitch");
    const QPointF start = strip->mapToScene({10, 20});
    send_mouse(window, QEvent::MouseMove, start, Qt::NoButton);
    send_mouse(window, QEvent::MouseButtonPress, start, Qt::LeftButton);
    const int span = std::max(1, std::min(slides, static_cast<int>(number(panel, "strip_width") / pitch)));
    for (int i = 1; i <= 100; ++i) {
        const int slot = (i / span) % 2 == 0 ? i % span : span - i % span;
        const QPointF at(start.x() + 6 + slot * pitch, start.y());
        drag.change.push_back(bench::frame_after(window, [&] { send_mouse(window, QEvent::MouseMove, at, Qt::LeftButton); }));
    }
    // Let go where it started: no move.
    send_mouse(window, QEvent::MouseMove, start, Qt::LeftButton);
    send_mouse(window, QEvent::MouseButtonRelease, start, Qt::NoButton);
    bench::report(name, "drag across 100 slots", drag, 1.5, 2.0);

    auto* cards = panel->property("cards").value<QObject*>();
    out.live_cards = cards ? cards->property("count").toInt() : -1;
    out.rss_kib = bench::resident_kib();
    std::printf("%s: live cards %d, VmRSS %ld KiB\n", name, out.live_cards, out.rss_kib);
}

// One round of add, move and select at one size, each to its frame, after a
// fresh project and one unmeasured edit of each kind.
void edit_round(bench::EditorBench& b, int slides, int samples, Sizes& out)
{
    QQuickWindow& window = b.window.window();
    fresh_project(b, slides);
    auto& bridge = b.window.bridge();
    auto& nav = b.window.nav();
    const auto add = [&] { Q_EMIT bridge.add_slide(); };
    const auto move = [&](int i) {
        const int from = i % 2 == 0 ? 0 : 2;
        const int to = i % 2 == 0 ? 3 : 0;
        Q_EMIT bridge.move_slide(from, to);
    };
    const auto select = [&](int i) { nav.slide_nav_go_to(i % 2 == 0 ? 1 : 2, 1); };
    bench::frame_after(window, add);
    bench::frame_after(window, [&] { move(1); });
    bench::frame_after(window, [&] { select(1); });
    for (int i = 0; i < samples; ++i)
        out.add.push_back(bench::frame_after(window, add));
    for (int i = 0; i < samples; ++i)
        out.move.push_back(bench::frame_after(window, [&] { move(i); }));
    for (int i = 0; i < samples; ++i)
        out.select.push_back(bench::frame_after(window, [&] { select(i); }));
}

void compare(const char* what, const std::vector<double>& small, const std::vector<double>& large)
{
    const double s = bench::percentile(small, 0.5), l = bench::percentile(large, 0.5);
    const double r = s > 0 ? l / s : 0;
    std::printf("%-7s p50 %7.2f ms at 500 vs %7.2f ms at 10 (p95 %7.2f vs %7.2f, %zu samples each): ratio %.2f "
                "(goal <= 1.5) %s\n",
                what, l, s, bench::percentile(large, 0.95), bench::percentile(small, 0.95), large.size(), r,
                r <= 1.5 ? "ok" : "MISSED");
}

} // namespace

int main(int argc, char** argv)
{
    const bool software = bench::take_software_flag(argc, argv);
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);  // before any thread starts
    QGuiApplication app(argc, argv);
    auto b = bench::editor_bench();
    if (!b)
        return 1;
    auto& bridge = b->window.bridge();
    QVariantList aspects;
    QList<QVariantMap> page_rows;
    for (int p = 0; p < 4; ++p) {
        aspects.append(1.414);
        QImage thumb(200, 141, QImage::Format_RGBX8888);  // opaque, as the results give them
        thumb.fill(QColor(p * 40, 100, 100));
        page_rows.append({{"image", thumb}, {"page", p}, {"version", 1}, {"thumbnail", thumb}});
    }
    bridge.page_aspects()->set_values(aspects);
    bridge.pdf_page_rows()->set_rows(page_rows);
    bridge.set_page_count(4);
    if (!bench::show_settled(b->window, 1456, 859))
        return 1;
    bench::print_back_end(b->window.window(), software);

    Sizes small, large;
    strip_motion(*b, 10, "10", small);
    strip_motion(*b, 500, "500", large);
    const int rounds = std::max(1, bench::int_arg(argc, argv, "--rounds", 8));
    for (int r = 0; r < rounds; ++r) {
        const bool small_first = r % 2 == 0;
        edit_round(*b, small_first ? 10 : 500, 8, small_first ? small : large);
        edit_round(*b, small_first ? 500 : 10, 8, small_first ? large : small);
    }
    compare("add", small.add, large.add);
    compare("move", small.move, large.move);
    compare("select", small.select, large.select);
    std::printf("live cards: %d at 10, %d at 500; VmRSS %ld KiB at 10, %ld KiB at 500\n", small.live_cards,
                large.live_cards, small.rss_kib, large.rss_kib);
    return 0;
}
