// The page preview in a 1920 x 1080 window, two halves:
//   wheel   with the page and region pictures present, 50 wheel steps (25 in,
//           25 out) over the page, each from the event to the next swapped
//           frame, against the same window idle, repainted (the reference
//           run of the same invocation): p50 goal <= 1.5 x; and the render
//           requests the burst makes while it lasts (goal: none, one after);
//   region  the preview's sharper region of a text-and-paths page at zoom 8,
//           as the render service draws it, against `mutool draw -s t` of a
//           copy of the page cut to that region (its page box is the region,
//           the drawing shifted to match), at the same pixel size. Medians
//           of `runs` (default 10); goal service / mutool <= 1.2.
//
//   qm_bench_page_preview [--software] [--wheel-only | --region-only] [runs=10]
// Run offscreen (QT_QPA_PLATFORM=offscreen with --software) or under Xvfb
// with OpenGL.
#include "qm/app/handlers.hpp"
#include "qm/bench/tools.hpp"
#include "qm/bench/ui_frames.hpp"
#include "qm/fixtures/pdf_fixtures.hpp"
#include "qm/platform/process.hpp"
#include "qm/render/policy.hpp"
#include "qm/render/protocol.hpp"
#include "qm/render/service.hpp"
#include "qm/ui/app_bridge.hpp"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQuickItem>
#include <QQuickWindow>
#include <QWheelEvent>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <unistd.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using qm::bench::find_in_path;
using qm::bench::median;
using qm::bench::ms_since;
using qm::bench::run_program;
using namespace qm;

namespace {

// Text lines and a field of short strokes over an A4 page.
std::string page_content() {
    std::string c = "0.2 0.3 0.6 RG 0.4 w\n";
    for (int i = 0; i < 2400; ++i) {
        const double x = 40 + (i % 60) * 8.5, y = 60 + (i / 60) * 18.0;
        c += fmt::format("{:.1f} {:.1f} m {:.1f} {:.1f} l S\n", x, y, x + 6, y + 4 + (i % 7));
    }
    c += "BT /F1 11 Tf 0 g\n";
    for (int line = 0; line < 60; ++line)
        c += fmt::format("1 0 0 1 40 {} Tm (Line {} of the page, with words that fill the measure well) Tj\n",
                         800 - line * 12.5, line + 1);
    c += "ET\n";
    return c;
}

// The milliseconds mutool reports for drawing its one page.
double mutool_ms(const fs::path& mutool, const fs::path& pdf, std::uint32_t w, std::uint32_t h, const fs::path& out) {
    platform::SpawnOptions o;
    o.program = mutool;
    o.args = {"draw", "-s", "t", "-F", "pam", "-w", std::to_string(w), "-h", std::to_string(h), "-o", out.string(),
              pdf.string(), "1"};
    // The timings go to standard error once the picture goes to a file.
    o.stdout_mode = platform::Stdio::null;
    o.stderr_mode = platform::Stdio::pipe;
    o.die_with_parent = false;
    auto child = platform::spawn_process(o);
    if (!child) {
        fmt::print(stderr, "mutool: {}\n", child.error());
        std::exit(1);
    }
    std::string text;
    {
        platform::UniqueFd fd = child->take_stderr();
        char chunk[4096];
        for (ssize_t n; (n = ::read(fd.get(), chunk, sizeof chunk)) > 0;)
            text.append(chunk, static_cast<std::size_t>(n));
    }
    child->wait();
    std::smatch m;
    if (!std::regex_search(text, m, std::regex("total (\\d+)ms"))) {
        fmt::print(stderr, "no timing from mutool: {}\n", text);
        std::exit(1);
    }
    return std::stod(m[1]);
}

// A page-like picture: lines of dark strokes on white.
QImage page_picture(int w, int h) {
    QImage image(w, h, QImage::Format_RGBA8888);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(QPen(QColor(30, 40, 60), 2));
    for (int y = h / 20; y < h * 19 / 20; y += h / 60) p.drawLine(w / 12, y, w * 11 / 12, y);
    return image;
}

// The wheel half; false when the window cannot be shown.
bool wheel_half(bool software) {
    using namespace qm::bench;
    auto made = make_window();
    if (!made) return false;
    ui::AppWindow& win = *made;
    ui::AppBridge& bridge = win.bridge();
    // The program's own settled-render timer; the requests it makes are counted.
    app::wire_settled_render(win);
    int requests = 0;
    win.on_request_preview_render([&requests] { ++requests; });
    QQuickWindow& window = win.window();
    if (!show_settled(win, 1920, 1080)) return false;
    print_back_end(window, software);

    // What the preview holds once the page is ready and a sharper region arrived.
    const float aspect = 595.f / 842.f;
    bridge.set_page_aspect(aspect);
    bridge.set_preview_image(page_picture(1200, int(1200 / aspect)));
    bridge.set_preview_region_x(0.3);
    bridge.set_preview_region_y(0.3);
    bridge.set_preview_region_w(0.4);
    bridge.set_preview_region_h(0.4);
    bridge.set_preview_region_image(page_picture(1200, 940));
    bridge.set_preview_page(0);
    bridge.set_preview_zoom(1);
    bridge.set_page_preview_open(true);
    for (int i = 0; i < 5; ++i) frame_after(window, [] {});
    auto* viewport = qobject_cast<QQuickItem*>(win.find_item(QStringLiteral("preview_viewport")));
    if (!viewport) {
        std::fprintf(stderr, "no preview viewport\n");
        return false;
    }
    const QPointF at = viewport->mapToScene(QPointF(viewport->width() * 0.6, viewport->height() * 0.45));
    RepaintVeil veil(window.contentItem());

    const auto wheel = [&](int dy) {
        QWheelEvent e(at, window.mapToGlobal(at), QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&window, &e);
    };
    // The burst first, each step right after the last one's frame (as a
    // wheel turned steadily), then the idle reference at the same zoom.
    requests = 0;
    Series steps;
    for (int i = 0; i < 50; ++i)
        steps.change.push_back(frame_after(window, [&] { wheel(i < 25 ? 120 : -120); }));
    const int during = requests;
    const double zoom_after = bridge.preview_zoom();
    // The settled render follows once the wheel has been still for its delay.
    wait_ms(600);
    for (int i = 0; i < 50; ++i)
        steps.idle.push_back(frame_after(window, [&] { repaint_idle(window, &veil, software); }));
    report("wheel", "step", steps, 1.5);
    std::printf("wheel    render requests during the burst %d (goal 0), after it %d (goal 1); zoom %.3f after\n",
                during, requests - during, zoom_after);
    bridge.set_page_preview_open(false);
    frame_after(window, [] {});
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const bool software = qm::bench::take_software_flag(argc, argv);
    bool wheel_only = false, region_only = false;
    int runs = 10;
    for (int i = 1; i < argc; ++i) {
        const std::string a(argv[i]);
        if (a == "--wheel-only")
            wheel_only = true;
        else if (a == "--region-only")
            region_only = true;
        else if (a != "--software")
            runs = std::max(1, std::atoi(argv[i]));
    }
    QGuiApplication app(argc, argv);
    if (!region_only && !wheel_half(software)) return 1;
    if (wheel_only) return 0;

    const fs::path mutool = find_in_path("mutool");
    if (mutool.empty()) {
        fmt::print(stderr, "mutool (package mupdf-tools) is needed\n");
        return 1;
    }
    const fs::path dir = fs::temp_directory_path() / fmt::format("qm-bench-preview-{}", ::getpid());
    fs::create_directories(dir);
    const fs::path pdf = dir / "page.pdf";
    const std::string content = page_content();
    fixtures::PageSpec spec{fixtures::a4, 0, content};
    if (!fixtures::write_pdf(pdf, fixtures::build_pdf(std::span(&spec, 1)))) return 1;

    // The region the preview asks for at zoom 8 in a 1920 x 1080 window, page centred.
    const double card = std::min(1920.0 - 80, 1200.0), view_h = 1080.0 - 136;
    const float aspect = 595.f / 842.f;
    const double fit = std::min(0.86 * card, 0.86 * view_h * aspect);
    render::PreviewView view;
    view.page_width = fit * 8;
    view.view_width = card;
    view.view_height = view_h;
    view.aspect = aspect;
    view.picture_width = render::preview_page_size(8, 1, aspect).width;
    const auto decision = render::preview_region(view);
    const auto* region = std::get_if<render::PreviewRegion>(&decision);
    if (!region) {
        fmt::print(stderr, "no region at zoom 8\n");
        return 1;
    }
    fmt::print("region {:.4f},{:.4f} - {:.4f},{:.4f} at {} x {} px\n", region->x0, region->y0, region->x1,
               region->y1, region->width, region->height);

    // The copy: a page the size of the region, the drawing moved so that the region fills it.
    const double left = region->x0 * 595, top = region->y0 * 842;
    const double w_pt = (region->x1 - region->x0) * 595, h_pt = (region->y1 - region->y0) * 842;
    fixtures::PageSpec cut{fixtures::PageSize{w_pt, h_pt}, 0,
                           fmt::format("1 0 0 1 {:.4f} {:.4f} cm\n", -left, -(842 - top - h_pt)) + content};
    const fs::path cut_pdf = dir / "cut.pdf";
    if (!fixtures::write_pdf(cut_pdf, fixtures::build_pdf(std::span(&cut, 1)))) return 1;

    std::mutex mutex;
    std::condition_variable cv;
    std::uint64_t arrived = 0;
    bool opened = false;
    render::RenderServiceOptions quiet;
    quiet.log = [](std::string_view) {};
    auto service = render::start_render_service(
        [&](render::RenderEvent e) {
            std::lock_guard lock(mutex);
            if (std::holds_alternative<render::event::DocumentOpened>(e)) opened = true;
            if (auto* r = std::get_if<render::event::RegionImage>(&e)) arrived = render::key_low(r->key);
            cv.notify_all();
        },
        std::move(quiet));
    render::send_open_document_request(service, pdf.string());
    {
        std::unique_lock lock(mutex);
        cv.wait(lock, [&] { return opened; });
    }

    std::vector<double> ours, theirs;
    for (int i = 0; i <= runs; ++i) {
        const auto seq = static_cast<std::uint32_t>(i + 1);
        render::newest_viewer_region_seq().store(seq);
        const auto t0 = Clock::now();
        render::send_render_request(service, render::request::Region{
                                                 .page = 0, .x0 = region->x0, .y0 = region->y0, .x1 = region->x1,
                                                 .y1 = region->y1, .width = region->width,
                                                 .height = region->height, .key = render::viewer_region_key(seq),
                                                 .generation = render::current_generation(service)});
        {
            std::unique_lock lock(mutex);
            cv.wait(lock, [&] { return arrived == seq; });
        }
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        const double ref = mutool_ms(mutool, cut_pdf, region->width, region->height, dir / "out.pam");
        if (i == 0) continue;  // warm-up
        ours.push_back(ms);
        theirs.push_back(ref);
    }
    render::stop_render_service(service);
    fs::remove_all(dir);

    const double a = median(ours), b = median(theirs);
    fmt::print("service region  median {:.1f} ms\nmutool draw     median {:.1f} ms\nratio {:.2f} (goal <= 1.2)\n", a,
               b, b > 0 ? a / b : 0.0);
    return 0;
}
