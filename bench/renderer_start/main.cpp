// qm_bench_renderer_start [--runs N]: the built program started on a private
// Xvfb, from the spawn to its "[renderer] first frame on …" line, for the
// software back end, OpenGL and Vulkan named by the environment, and the
// program's own choice. One warm-up start each, then N starts each (default
// 5), taken in turn so that a slow moment of the machine spreads over all.
// Prints the median of each and the goals: OpenGL and Vulkan within 1.5 ×
// software, the choice within 1.1 × the back end it chose, forced. The floor
// beside them: a bare Qt Quick window (the first-frame bench's reference) on
// the same three back ends, taken in the same turns; what a back end costs
// over software there is the toolkit's and the driver's, not the program's.
#include "qm/fixtures/driver_harness.hpp"
#include "qm/fixtures/xvfb.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;

struct Config {
    const char* name;
    std::map<std::string, std::string> env;
};

struct Start {
    double ms = -1;
    std::string kind;  // what the first-frame line names
};

// The program, or with `bare` the reference window, whose line is
// "[perf] first frame" and which quits after it.
Start start_once(const qm::fixtures::Xvfb& x, const Config& c, bool bare = false)
{
    auto env = c.env;
    env["DISPLAY"] = x.display();
    env["QT_QPA_PLATFORM"] = "xcb";
    const std::string marker = bare ? "[perf] first frame" : "[renderer] first frame on ";
    const auto t0 = clock_type::now();
    qm::fixtures::DriverHarness h(bare ? QM_BARE_WINDOW_EXE : QM_QUILLMERE_EXE, {}, env, false);
    Start s;
    while (clock_type::now() - t0 < std::chrono::seconds(60)) {
        const bool alive = h.running();  // read before the text: a bare window quits at once
        const std::string err = h.stderr_text();
        if (const auto at = err.find(marker); at != std::string::npos) {
            const auto end = err.find_first_of(" \n", at + marker.size());
            if (bare || end != std::string::npos) {
                s.ms = std::chrono::duration<double, std::milli>(clock_type::now() - t0).count();
                s.kind = bare ? c.name : err.substr(at + marker.size(), end - at - marker.size());
                break;
            }
        }
        if (!alive)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return s;  // the harness ends the program
}

double median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 5;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
    qm::fixtures::Xvfb x;
    if (!x.ready()) {
        std::fprintf(stderr, "no X server: %s\n", x.why().c_str());
        return 1;
    }
    const std::vector<Config> configs = {
        {"software", {{"QT_QUICK_BACKEND", "software"}}},
        {"opengl", {{"QSG_RHI_BACKEND", "opengl"}}},
        {"vulkan", {{"QSG_RHI_BACKEND", "vulkan"}}},
        {"choice", {}},
    };
    std::map<std::string, std::vector<double>> times, bare;
    std::string chosen;
    for (int round = 0; round <= runs; ++round) {
        for (const Config& c : configs) {
            const Start s = start_once(x, c);
            if (s.ms < 0) {
                std::fprintf(stderr, "%s: no first frame\n", c.name);
                continue;
            }
            if (std::string(c.name) == "choice")
                chosen = s.kind;
            if (round > 0)  // round 0 warms the caches
                times[c.name].push_back(s.ms);
            if (std::string(c.name) == "choice")
                continue;
            const Start b = start_once(x, c, true);
            if (b.ms < 0)
                std::fprintf(stderr, "bare %s: no first frame\n", c.name);
            else if (round > 0)
                bare[c.name].push_back(b.ms);
        }
    }
    const double sw = median(times["software"]);
    std::printf("renderer start, spawn to first frame, median of %d (ms), display %s\n", runs, x.display().c_str());
    for (const Config& c : configs)
        std::printf("  %-9s %8.1f\n", c.name, median(times[c.name]));
    const auto ratio = [](double a, double b) { return b > 0 && a > 0 ? a / b : -1; };
    std::printf("  opengl / software %.2f (goal <= 1.5)\n", ratio(median(times["opengl"]), sw));
    std::printf("  vulkan / software %.2f (goal <= 1.5)\n", ratio(median(times["vulkan"]), sw));
    const double bare_sw = median(bare["software"]);
    std::printf("floor, a bare Qt Quick window on the same back ends (ms):\n");
    for (const char* name : {"software", "opengl", "vulkan"})
        std::printf("  %-9s %8.1f  (program %+.1f over it)\n", name, median(bare[name]),
                    median(times[name]) - median(bare[name]));
    std::printf("  bare opengl / software %.2f, vulkan / software %.2f\n", ratio(median(bare["opengl"]), bare_sw),
                ratio(median(bare["vulkan"]), bare_sw));
    // The program's own start-up beyond the bare window, per back end: what
    // the goal's ratio would be if the toolkit's extra for a back end were zero.
    const auto own = [&](const char* name) { return median(times[name]) - median(bare[name]) + bare_sw; };
    std::printf("  program with the bare window's back-end extra taken out: opengl / software %.2f, vulkan / "
                "software %.2f\n",
                ratio(own("opengl"), sw), ratio(own("vulkan"), sw));
    if (!chosen.empty() && times.count(chosen))
        std::printf("  choice (%s) / %s forced %.2f (goal <= 1.1)\n", chosen.c_str(), chosen.c_str(),
                    ratio(median(times["choice"]), median(times[chosen])));
    return 0;
}
