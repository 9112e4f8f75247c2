// Marks at scale, each figure against a baseline measured in the same run:
//  - the rows of one slide holding 1,000 pen strokes of 500 points each
//    (rebuild_canvas_items), against formatting as many coordinates with
//    "{:.2f}" alone;
//  - one undo on a project of 200 slides × 10 placed pages × 50 marks,
//    against clone_slides of it;
//  - the resident memory that 100 undo steps of that project hold, as a
//    multiple of one copy of its slides;
//  - the "[ui-slow]" lines of a scripted run of drawing, editing, undo and
//    redo on that project (a short pause before each slide's work);
//  - the processor time of making the style panel, built between frames
//    after a text press.
//
//   QT_QPA_PLATFORM=offscreen bench_marks [--steps N]
#include "qm/bench/editor_setup.hpp"
#include "qm/bench/ui_frames.hpp"
#include "qm/core/history.hpp"
#include "qm/editor/editor.hpp"
#include "qm/editor/mark_rows.hpp"
#include "qm/render/messages.hpp"
#include "qm/shell/editor_state.hpp"
#include "qm/ui/app_bridge.hpp"
#include "qm/ui/app_window.hpp"
#include "qm/ui/row_model.hpp"
#include "qm/ui/slide_nav.hpp"

#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fmt/format.h>
#include <functional>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;
using namespace qm;
using bench::int_arg;
using bench::median_us;
using bench::resident_kib;

namespace {

// Processor time of this thread: other processes' load does not count.
double cpu_us()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

core::Mark stroke(int n, int points)
{
    core::Mark m;
    m.kind = core::ToolKind::Pen;
    m.width = 3;
    for (int p = 0; p < points; ++p) {
        const float t = static_cast<float>(p) / static_cast<float>(points);
        m.pts.push_back({5 + 90 * t, 50 + 40 * std::sin(t * 12 + static_cast<float>(n))});
    }
    return m;
}

core::Mark small_mark(int n)
{
    core::Mark m;
    m.kind = n % 3 == 0 ? core::ToolKind::Rect : n % 3 == 1 ? core::ToolKind::Arrow : core::ToolKind::Text;
    m.pts = {{static_cast<float>(n % 90), static_cast<float>(n % 80)},
             {static_cast<float>(n % 90) + 8, static_cast<float>(n % 80) + 6}};
    if (m.kind == core::ToolKind::Text)
        m.text = "Ghi chú";
    return m;
}

} // namespace

int main(int argc, char** argv)
{
    const int steps = int_arg(argc, argv, "--steps", 100);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QGuiApplication app(argc, argv);
    std::string doing;  // the scripted step under way, named on its slow lines
    auto b = bench::editor_bench([&](std::string_view line) {
        while (!line.empty() && line.back() == '\n')
            line.remove_suffix(1);
        fmt::print("  {} ({})\n", line, doing);
    });
    if (!b)
        return 1;
    auto* window = &b->window;
    auto& ui = b->ui;
    auto& ed = b->ed;
    ed->single_shot = [](std::chrono::milliseconds, std::function<void()>) {};
    ed->canvas_size = [](const results::UiTarget&) { return std::pair<double, double>{1280, 720}; };
    auto& state = shell::editor_state();
    editor::reset_document(ui, *ed);

    // 1. Rows of 1,000 strokes of 500 points.
    const int stroke_count = int_arg(argc, argv, "--marks", 1000);
    const int stroke_points = int_arg(argc, argv, "--points", 500);
    for (int n = 0; n < stroke_count; ++n)
        core::add_mark(state.project, 0, stroke(n, stroke_points));
    editor::go_to_slide(ui, *ed, 0);
    // The rows alone, then published to the window's models (where the QML
    // engine makes one delegate per row).
    const double rows_only = median_us(5, [&] {
        for (const core::Mark& m : state.project.slides[0].marks)
            (void)editor::mark_item_row(m, 1280, 720);
    });
    const double rows = median_us(3, [&] { editor::rebuild_canvas_items(ui, *ed, 0); });
    fmt::memory_buffer buf;
    const double format_only = median_us(9, [&] {
        buf.clear();
        for (const core::Mark& m : state.project.slides[0].marks)
            for (const core::Point& p : m.pts) {
                fmt::format_to(std::back_inserter(buf), "{:.2f}", p.x * 12.8f);
                fmt::format_to(std::back_inserter(buf), "{:.2f}", p.y * 7.2f);
            }
    });
    fmt::print("{} marks x {} points; \"{{:.2f}}\" of their {} numbers alone {:.1f} ms\n", stroke_count, stroke_points,
               2 * stroke_count * stroke_points, format_only / 1000);
    fmt::print("rows built: {:.1f} ms = {:.2f} x\n", rows_only / 1000, rows_only / format_only);
    fmt::print("rebuild_canvas_items with the window's delegates: {:.1f} ms = {:.2f} x\n", rows / 1000,
               rows / format_only);
    fmt::print("  (row path bytes of the first mark: {})\n",
               editor::mark_model(0)->value(0, "path").toString().size());

    // 2. Undo on 200 slides x 10 pages x 50 marks.
    bench::fill_slides(*b, 200, 10, 10);
    for (std::size_t s = 0; s < 200; ++s)
        for (int n = 0; n < 50; ++n)
            core::add_mark(state.project, s, small_mark(n));
    editor::go_to_slide(ui, *ed, 0);
    const double clone = median_us(21, [&] { auto copy = core::clone_slides(state.project); });
    // Each timed undo takes back one step filed just before it.
    std::vector<double> undo_t;
    // Between steps the event loop runs, as it does between a user's commands
    // (deferred deletions and posted events would otherwise pile up).
    // processEvents alone never runs the deletions deleteLater queued outside
    // a running loop (closed panels, dropped delegates): the JS heap would keep
    // them, and each collection would mark more.
    // The style panel is built between frames: a settled window has it.
    const auto settle = [window] {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ui::finish_background_creation(window->window());
    };
    for (int i = 0; i < 21; ++i) {
        core::push_undo_snapshot(state.project, state.history);
        state.project.slides[0].marks[0].pts[0].x += 1;
        settle();
        const auto start = Clock::now();
        window->invoke_undo();
        undo_t.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    std::sort(undo_t.begin(), undo_t.end());
    const double undo = undo_t[undo_t.size() / 2];
    settle();
    const double redo = median_us(1, [&] { window->invoke_redo(); });
    // What an undo rebuilds besides the current slide's marks: the page rows of every slide.
    settle();
    const double page_rows = median_us(5, [&] {
        for (std::size_t s = 0; s < 200; ++s)
            editor::rebuild_slide_view(ui, *ed, s);
    });
    fmt::print("project 200 slides x 10 pages x 50 marks: clone_slides {:.2f} ms; undo {:.2f} ms = {:.2f} x clone; "
               "redo {:.2f} ms; the page rows of every slide alone {:.2f} ms\n",
               clone / 1000, undo / 1000, undo / clone, redo / 1000, page_rows / 1000);

    // 3. Memory of the undo steps.
    // Heap bytes in use on this thread's arena: freed blocks that the process
    // keeps would hide a copy from the resident size.
    state.history = {};
    const auto heap = [] { return static_cast<double>(mallinfo2().uordblks) / 1024; };
    const double base = heap();
    const long rss_base = resident_kib();
    {
        const auto one = core::clone_slides(state.project);
        const double one_copy = heap() - base;
        for (int i = 0; i < steps; ++i) {
            core::push_undo_snapshot(state.project, state.history);
            state.project.slides[static_cast<std::size_t>(i) % 200].marks[0].pts[0].x += 1;
        }
        const double held = heap() - base - one_copy;
        fmt::print("one copy of the slides {:.0f} KiB of heap; {} undo steps hold {:.0f} KiB = {:.1f} copies "
                   "(resident +{} KiB; limit {} steps)\n",
                   one_copy, state.history.undo.size(), held, one_copy > 0 ? held / one_copy : 0.0,
                   resident_kib() - rss_base, core::undo_limit);
    }

    // 4. A scripted run: every tool, a drag, restyling, undo and redo, on five
    // slides of a document of ordinary size (8 slides of 3 pages and 5 marks),
    // then on the large project.
    auto& bridge = window->bridge();
    // A user looks at the slide before working on it: the window is idle for
    // a moment (long enough for its idle work) and the event loop runs.
    const auto pause = [] {
        QEventLoop loop;
        QTimer::singleShot(ui::idle_collection_delay + std::chrono::milliseconds(200), &loop, &QEventLoop::quit);
        loop.exec();
    };
    const auto scripted = [&] {
        b->slow_lines = 0;
        state.history = {};
        const char* tools[] = {"pen", "hi", "line", "arrow", "rect", "ellipse", "cloud", "text", "note", "eraser"};
        for (int round = 0; round < 5; ++round) {
            window->nav().slide_nav_go_to(1 + round, 1);
            settle();
            pause();
            for (int t = 0; t < 10; ++t) {
                doing = tools[t];
                bridge.set_tool(tools[t]);
                window->invoke_begin_tool_gesture(t, 10 + t * 5, 10 + t * 3);
                for (int k = 1; k <= 30; ++k)
                    window->invoke_tool_gesture_move(10 + t * 5 + k * 0.5, 10 + t * 3 + k * 0.4);
                window->invoke_commit_drawn_mark();
                settle();
            }
            doing = "editing";
            bridge.set_tool("select");
            const int id = core::ui_id(state.project.slides[static_cast<std::size_t>(1 + round)].marks.back().id);
            window->invoke_select_mark(id);
            window->invoke_begin_mark_drag(id);
            for (int k = 1; k <= 30; ++k)
                window->invoke_drag_mark(id, k * 0.5, k * 0.2);
            window->invoke_commit_snapshot();
            window->invoke_apply_text_style(id);
            window->invoke_duplicate_mark(id);
            window->invoke_select_mark(-1);
            settle();
            for (int u = 0; u < 12; ++u) {
                window->invoke_undo();
                settle();
            }
            for (int r = 0; r < 12; ++r) {
                window->invoke_redo();
                settle();
            }
        }
        return b->slow_lines;
    };
    const int large = scripted();
    editor::reset_document(ui, *ed);
    state.project.slides.resize(8);
    for (std::size_t s = 0; s < 8; ++s) {
        for (int i = 0; i < 3; ++i)
            core::add_placed_page(state.project, s, static_cast<std::uint32_t>(i), static_cast<float>(i * 30), 10, 30,
                                  1.414f);
        for (int n = 0; n < 5; ++n)
            core::add_mark(state.project, s, small_mark(n));
    }
    editor::go_to_slide(ui, *ed, 0);
    settle();
    const int ordinary = scripted();
    fmt::print("scripted run (5 slides x 10 tools, a drag, restyle, duplicate, 12 undo, 12 redo): [ui-slow] lines on "
               "8 slides x 3 pages x 5 marks: {}; on 200 x 10 x 50: {}\n",
               ordinary, large);

    // 5. The style panel alone: opened for the text tool and closed again.
    // Opening counts the building between frames (no handler waits for it).
    bridge.set_tool("text");
    std::vector<double> open_t, close_t;
    for (int i = 0; i < 101; ++i) {
        settle();
        double start = cpu_us();
        bridge.set_style_panel_open(true);
        ui::finish_background_creation(window->window());
        open_t.push_back(cpu_us() - start);
        settle();
        start = cpu_us();
        bridge.set_style_panel_open(false);
        close_t.push_back(cpu_us() - start);
    }
    std::sort(open_t.begin(), open_t.end());
    std::sort(close_t.begin(), close_t.end());
    fmt::print("style panel for the text tool, processor time: opening {:.2f} ms (fastest {:.2f}), closing {:.2f} ms "
               "(medians of {})\n",
               open_t[open_t.size() / 2] / 1000, open_t.front() / 1000, close_t[close_t.size() / 2] / 1000,
               open_t.size());
    return 0;
}
