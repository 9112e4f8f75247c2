// The page buffer manager with real workers, in one run:
//  (region) a 1920 x 1080 region of a drawing page at the zoom of level 1,
//      served by the manager from existing level-1 tiles (a repeat view),
//      against `mutool draw` rendering the page at that zoom; goal <= 0.5x.
//      The first view (tiles built on demand) is printed too.
//  (memory) N pages each requested once with QM_BUF_CAP_MB=256: the memory
//      the buffer adds to this process (goal <= 256 MiB + 64 MiB, and within
//      16 MB of a 300-page run), the tile-folder bytes against the cap plus
//      the spared page, and the workers' peak RSS.
//
//   qm_bench_page_buffer_manager [runs=5] [pages=3000]
#include "drawing.hpp"

#include "qm/buf/format.hpp"
#include "qm/buf/manager.hpp"
#include "qm/bench/tools.hpp"
#include "qm/fixtures/pdf_fixtures.hpp"
#include "qm/platform/config.hpp"
#include "qm/platform/exe_path.hpp"
#include "qm/platform/process.hpp"
#include "qm/render/signature.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using qm::bench::find_in_path;
using qm::bench::median;
using qm::bench::ms_since;
using qm::bench::run_program;
using namespace qm;

namespace {

// A field of /proc/<pid>/status in KiB.
std::uint64_t status_kib(const std::string& pid, const std::string& field) {
    // The colon is part of the match, so a field whose name merely begins the same way is not
    // taken. strtoull skips the blanks after it and stops at the unit: "VmRSS:   20480 kB" gives
    // 20480.
    std::ifstream in("/proc/" + pid + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.starts_with(field + ":")) return std::strtoull(line.c_str() + field.size() + 1, nullptr, 10);
    // Zero stands for a process that has gone or a field that is absent; callers that keep a
    // maximum are not disturbed by it.
    return 0;
}

// Adds up the regular files at any depth. A folder that cannot be opened counts as 0, and an error
// while stepping ends the walk with the sum so far.
std::uint64_t folder_bytes(const fs::path& dir) {
    std::uint64_t n = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec)) n += it->file_size(ec);
    return n;
}

// One manager with its events counted.
struct Session {
    // Guards the containers below, which the manager's callbacks fill while the bench thread waits
    // on them.
    std::mutex m;
    std::condition_variable cv;
    // A set, so a page answered more than once counts once and the size is the number of distinct
    // keys.
    std::set<render::RenderKey> answered;
    std::vector<render::event::RegionImage> regions;
    std::set<int> worker_pids;
    // Kept per process id, so the peak of a worker that has since exited is still there at the
    // end.
    std::map<int, std::uint64_t> worker_peak_kib;
    // Optional so that the destructor can drop the sender before it stops the manager.
    std::optional<render::Sender<render::BufferRequest>> tx;
    // Holds the receiving end of the channel given to the manager, so that it lives as long as the
    // session.
    render::Receiver<render::RenderRequest> direct_rx;
    std::uint64_t direct = 0;

    // The environment map is taken by value and gets its own tile root, so sessions with different
    // roots do not share tiles. Settings reach the manager through this map.
    Session(const fs::path& root, std::map<std::string, std::string> env) {
        env["QM_BUF_ROOT"] = root.string();
        buf::PageBufferOptions o;
        o.config = std::make_shared<platform::Config>(platform::Config::from_map(env));
        o.executable = platform::executable_dir() / "quillmere";
        o.log = [](std::string_view) {};
        // Samples each listed worker after a manager turn. VmHWM is the kernel's own high-water
        // mark, so a peak between two samples still shows in the later one. The maximum keeps the
        // old value when a worker has just exited: 90000 followed by 0 stays 90000.
        o.after_turn = [this](const buf::ManagerSnapshot& s) {
            std::lock_guard g(m);
            for (int pid : s.worker_pids) {
                worker_pids.insert(pid);
                auto& peak = worker_peak_kib[pid];
                peak = std::max(peak, status_kib(std::to_string(pid), "VmHWM"));
            }
        };
        auto [rtx, rrx] = render::make_channel<render::RenderRequest>();
        direct_rx = std::move(rrx);
        tx = buf::start_page_buffer_with(
            o,
            [this](render::RenderEvent e) {
                std::lock_guard g(m);
                // Page images with a requested width of 0 are not counted as answers; memory_run
                // asks for 640.
                if (auto* p = std::get_if<render::event::PageImage>(&e); p && p->requested_width != 0)
                    answered.insert(p->key);
                if (auto* r = std::get_if<render::event::RegionImage>(&e)) regions.push_back(std::move(*r));
                // Each event wakes the waiter, which then tests its own condition again, so events
                // of no interest do no harm.
                cv.notify_all();
            },
            rtx);
    }
    ~Session() {
        // The sender goes first, then the manager is stopped. Both happen in the destructor body,
        // before the members are destroyed, because the callbacks hold this and use the mutex and
        // containers.
        tx.reset();
        buf::stop_page_buffer();
    }
    // The predicate runs with m held, so it may read the containers directly but must not lock m
    // itself. There is no timeout, and only events notify, so it must be a condition that an
    // arriving event makes true.
    template <class P>
    void wait(P pred) {
        std::unique_lock g(m);
        cv.wait(g, pred);
    }
};

// Units differ: the fields ending in _kib are KiB, while folder and largest_level are bytes.
struct MemoryRun {
    std::uint64_t added_kib = 0;
    std::uint64_t folder = 0;
    std::uint64_t largest_level = 0;
    std::uint64_t worker_peak_kib = 0;
    double seconds = 0;
};

MemoryRun memory_run(const fs::path& dir, const fs::path& pdf, std::uint32_t pages) {
    const std::string self = std::to_string(::getpid());
    // Taken before the session exists, so the difference includes what starting the manager costs.
    const std::uint64_t before = status_kib(self, "VmRSS");
    MemoryRun out;
    const auto t0 = Clock::now();
    {
        // The root is named after the page count, so the 3000-page run does not find tiles left by
        // the 300-page one. The inner block keeps the manager alive while memory and folder are
        // measured.
        Session s(dir / fmt::format("root{}", pages), {{"QM_BUF_CAP_MB", "256"}});
        s.tx->send(render::buffer::SetDocument{render::document_signature(pdf.string()), pdf.string()});
        for (std::uint32_t p = 0; p < pages; ++p)
            s.tx->send(render::buffer::PageImage{p, 640, 2000, render::viewer_page_key(p), 1});
        // Requests are all queued first and then awaited together; the run is over when as many
        // distinct keys as pages have been answered.
        s.wait([&] { return s.answered.size() >= pages; });
        out.seconds = ms_since(t0) / 1000;
        // Covers this process alone; the workers are reported separately. From 40000 KiB before to
        // 90000 KiB now, the result is 50000.
        out.added_kib = status_kib(self, "VmRSS") - std::min(before, status_kib(self, "VmRSS"));
        if (auto doc = buf::buffered_document()) {
            out.folder = folder_bytes(doc->tile_folder);
            std::error_code ec;
            // Finds the largest single entry directly in the tile folder, which main uses as the
            // allowance above the cap.
            for (const auto& e : fs::directory_iterator(doc->tile_folder, ec))
                out.largest_level = std::max<std::uint64_t>(out.largest_level, e.file_size(ec));
        }
        // The manager is still running and may be updating the peaks from after_turn.
        std::lock_guard g(s.m);
        for (const auto& [pid, kib] : s.worker_peak_kib) out.worker_peak_kib = std::max(out.worker_peak_kib, kib);
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    (void)platform::config();
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    // Never below 300, so the large run asks for at least as many pages as the small one; an
    // argument of 100 becomes 300.
    const std::uint32_t many = argc > 2 ? static_cast<std::uint32_t>(std::max(300, std::atoi(argv[2]))) : 3000;
    const fs::path mutool = find_in_path("mutool");
    if (mutool.empty()) {
        fmt::print(stderr, "mutool (package mupdf-tools) is needed\n");
        return 1;
    }
    const fs::path dir = fs::temp_directory_path() / fmt::format("qm-bench-buffer-manager-{}", ::getpid());
    fs::create_directories(dir);

    // (region)
    const fs::path drawing = dir / "drawing.pdf";
    (void)fixtures::write_pdf(drawing, drawing_set(1));
    double first_ms = 0;
    std::vector<double> ours, ref;
    std::uint32_t level_w = 0, level_h = 0;
    {
        Session s(dir / "root-region", {});
        s.tx->send(render::buffer::SetDocument{render::document_signature(drawing.string()), drawing.string()});
        // A3 landscape: level 1 is 7680 wide; the region is 1920 x 1080 level pixels from the middle.
        const auto size = buf::level_size(static_cast<float>(fixtures::a3_landscape.width), static_cast<float>(fixtures::a3_landscape.height), 1);
        level_w = size.width;
        level_h = size.height;
        // Fractions of the page that match the output pixel for pixel: at a width of 7680, dx is
        // 0.25 and the region spans 0.375 to 0.625.
        const double dx = 1920.0 / level_w, dy = 1080.0 / level_h;
        // Sends one region request and times it until its answer arrives. seq must equal the
        // number of answers already received: view(3) returns when the fourth region is in.
        // Skipping a number would leave it waiting for an answer nobody requested.
        auto view = [&](std::uint32_t seq) {
            const auto t0 = Clock::now();
            s.tx->send(render::buffer::Region{0.5 - dx / 2, 0.5 - dy / 2, 0.5 + dx / 2, 0.5 + dy / 2,
                                              render::viewer_region_key(seq), 1, 0, 1920, 1080});
            s.wait([&] { return s.regions.size() > seq; });
            return ms_since(t0);
        };
        // Has to come before the repeat views, as it causes the tiles they are served from to be
        // built.
        first_ms = view(0);
        // Numbering goes on from 1 because the first view used 0.
        for (int i = 0; i < runs; ++i) ours.push_back(view(static_cast<std::uint32_t>(i + 1)));
        for (int i = 0; i < runs; ++i)
            ref.push_back(run_program(mutool, {"draw", "-q", "-F", "pam", "-w", std::to_string(level_w), "-o",
                                       (dir / "ref.pam").string(), drawing.string(), "1"}));
    }
    const double ratio = median(ours) / median(ref);
    fmt::print("region 1920x1080 of a drawing page at level 1 ({}x{}), median of {}\n", level_w, level_h, runs);
    fmt::print("  first view (tiles built on demand): {:.0f} ms\n", first_ms);
    fmt::print("  repeat view from tiles: {:.1f} ms; mutool draw of the page at that zoom: {:.1f} ms; {:.2f}x: goal <= 0.5x: {}\n",
               median(ours), median(ref), ratio, ratio <= 0.5 ? "met" : "missed");

    // (memory)
    const fs::path big = dir / "many.pdf";
    (void)fixtures::write_pdf(big, fixtures::pages(static_cast<int>(many)));
    // Both runs open the same large PDF, so a difference between them comes from the number of
    // pages requested and not from the document.
    const MemoryRun small = memory_run(dir, big, 300);
    const MemoryRun large = memory_run(dir, big, many);
    // 256 MiB in bytes; it has to agree with the QM_BUF_CAP_MB value set in memory_run.
    const std::uint64_t cap = 256ull << 20;
    const double added_mib = large.added_kib / 1024.0;
    // Converted to double before subtracting, since the small run may have added more and unsigned
    // values would wrap. The result is in decimal MB: 120000 against 110000 KiB is 10000 * 1024 /
    // 1e6 = 10.24.
    const double diff_mb = (static_cast<double>(large.added_kib) - static_cast<double>(small.added_kib)) * 1024 / 1e6;
    fmt::print("\nmemory, QM_BUF_CAP_MB=256, each page requested once at 640 px\n");
    fmt::print("  300 pages: +{:.1f} MiB in {:.1f} s; {} pages: +{:.1f} MiB in {:.1f} s\n", small.added_kib / 1024.0,
               small.seconds, many, added_mib, large.seconds);
    fmt::print("  added memory goal <= 320 MiB: {}; within 16 MB of the 300-page run ({:+.1f} MB): {}\n",
               added_mib <= 320 ? "met" : "missed", diff_mb, std::abs(diff_mb) <= 16 ? "met" : "missed");
    // The allowance is twice the largest tile file: with a largest file of 5 MiB the folder may
    // reach 256 + 10 = 266 MiB.
    fmt::print("  tile folder {:.1f} MiB, cap + spared page {:.1f} MiB: {}\n", large.folder / 1048576.0,
               (cap + 2 * large.largest_level) / 1048576.0,
               large.folder <= cap + 2 * large.largest_level ? "met" : "missed");
    fmt::print("  workers' peak RSS: {:.1f} MiB\n", large.worker_peak_kib / 1024.0);
    // By now each session has ended, so no manager is still working in the folder being removed.
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
