// The preview's sharper region of a text-and-paths page at zoom 8, as the
// render service draws it for a 1920 x 1080 window, against
// `mutool draw -s t` of a copy of the page cut to that region (its page box is
// the region, the drawing shifted to match), at the same pixel size. Medians
// of `runs` (default 10); the ratio service / mutool.
//
//   qm_bench_page_preview [runs=10]
#include "qm/bench/tools.hpp"
#include "qm/fixtures/pdf_fixtures.hpp"
#include "qm/platform/process.hpp"
#include "qm/render/policy.hpp"
#include "qm/render/protocol.hpp"
#include "qm/render/service.hpp"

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

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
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
    auto service = render::start_render_service(
        [&](render::RenderEvent e) {
            std::lock_guard lock(mutex);
            if (std::holds_alternative<render::event::DocumentOpened>(e)) opened = true;
            if (auto* r = std::get_if<render::event::RegionImage>(&e)) arrived = render::key_low(r->key);
            cv.notify_all();
        },
        {.log = [](std::string_view) {}});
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
