// qm_bench_first_frame [runs]: the program's first frame with the bundled
// sample against a bare Qt Quick window's (qm_bench_first_frame_ref), all
// offscreen and timed from the start of the process to the "[perf] ... first
// frame" line on standard error. Each run starts both, in turn, with a fresh
// home (nothing cached or saved) and again with a warm one (the home of an
// earlier run); prints each ratio and their min/median/max (goal <= 2).
// Beside them, in the same turns, the three floors of reference.cpp: the bare
// window with the program's shared libraries (qm_bench_first_frame_ref_libs),
// that with its QML modules imported (qm_bench_first_frame_ref_modules), and
// the program's own first frame written as Qt's plain items with fixed values
// (qm_bench_first_frame_ref_scene, the scene taken from one run of the
// program first), each as a ratio to the bare window.
#include <fmt/format.h>

#include "qm/bench/tools.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

extern char** environ;

namespace {

// Milliseconds from the spawn of `args` to its first-frame line, or nothing.
std::optional<double> first_frame(std::vector<std::string> args, const fs::path& home,
                                  const std::vector<std::string>& extra_env = {}) {
    auto env = qm::bench::private_home_env(home);
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    const auto t0 = Clock::now();
    const auto started = qm::bench::start_reading_stderr(std::move(args), std::move(env));
    if (!started) return std::nullopt;
    const pid_t pid = started->pid;
    const int err = started->err;
    std::optional<double> at;
    std::string buffer;
    while (!at && Clock::now() - t0 < std::chrono::seconds(60)) {
        pollfd p{err, POLLIN, 0};
        if (poll(&p, 1, 200) <= 0) continue;
        char chunk[65536];
        const ssize_t n = read(err, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        buffer.append(chunk, static_cast<std::size_t>(n));
        if (buffer.find("first frame") != std::string::npos)
            at = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    }
    kill(-pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    close(err);
    if (!at && std::getenv("QM_BENCH_LOG")) fmt::print(stderr, "{}\n", buffer);
    return at;
}

void summary(const char* label, std::vector<double> ratios, const char* goal = " (goal <= 2)") {
    if (ratios.empty()) return;
    std::sort(ratios.begin(), ratios.end());
    fmt::print("{}: ratio min {:.2f} / median {:.2f} / max {:.2f} over {} runs{}\n", label, ratios.front(),
               ratios[ratios.size() / 2], ratios.back(), ratios.size(), goal);
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const fs::path here = fs::path(argv[0]).parent_path();
    const std::string program = (here / "quillmere").string(), reference = (here / "qm_bench_first_frame_ref").string();
    const std::string with_libs = (here / "qm_bench_first_frame_ref_libs").string(),
                      with_modules = (here / "qm_bench_first_frame_ref_modules").string(),
                      with_scene = (here / "qm_bench_first_frame_ref_scene").string();
    const fs::path root = fs::temp_directory_path() / fmt::format("qm-first-frame-{}", getpid());
    std::vector<double> fresh, warm, libs_floor, modules_floor, scene_floor, over_modules, over_scene;
    // The scene floor's markup: the program's first frame, once.
    const fs::path scene_file = root / "scene.qml";
    if (!first_frame({program, QM_SAMPLE_PDF}, root / "scene-home", {"QM_SCENE_DUMP=" + scene_file.string()}) ||
        !fs::exists(scene_file)) {
        fmt::print("the program wrote no scene of its first frame\n");
        return 1;
    }
    const std::vector<std::string> scene_env{"QM_REF_SCENE=" + scene_file.string()};
    for (int r = 0; r < runs; ++r) {
        for (const bool is_warm : {false, true}) {
            const fs::path home = root / (is_warm ? "warm" : fmt::format("fresh-{}", r));
            if (is_warm && r == 0) first_frame({program, QM_SAMPLE_PDF}, home);  // warms the home
            const auto ref = first_frame({reference}, root / "ref");
            const auto libs = first_frame({with_libs}, root / "ref");
            const auto modules = first_frame({with_modules}, root / "ref");
            const auto scene = first_frame({with_scene}, root / "ref", scene_env);
            const auto ours = first_frame({program, QM_SAMPLE_PDF}, home);
            if (!ref || !libs || !modules || !scene || !ours) {
                fmt::print("run {} ({}): no first-frame line from {}\n", r, is_warm ? "warm" : "fresh",
                           !ours ? "the program" : "a reference");
                continue;
            }
            (is_warm ? warm : fresh).push_back(*ours / *ref);
            libs_floor.push_back(*libs / *ref);
            modules_floor.push_back(*modules / *ref);
            scene_floor.push_back(*scene / *ref);
            over_modules.push_back(*ours / *modules);
            over_scene.push_back(*ours / *scene);
            fmt::print("run {} {}: ours {:.0f} ms, bare window {:.0f} ms, ratio {:.2f}; floors: libraries {:.0f} ms "
                       "({:.2f}), modules {:.0f} ms ({:.2f}), plain scene {:.0f} ms ({:.2f})\n",
                       r, is_warm ? "warm " : "fresh", *ours, *ref, *ours / *ref, *libs, *libs / *ref, *modules,
                       *modules / *ref, *scene, *scene / *ref);
        }
    }
    summary("fresh home", fresh);
    summary("warm home", warm);
    summary("floor, bare window with the program's libraries", libs_floor, "");
    summary("floor, that with the program's QML modules imported", modules_floor, "");
    summary("floor, our first frame as Qt's plain items with the program's libraries and fonts", scene_floor, "");
    summary("ours over the modules floor", over_modules, "");
    summary("ours over the plain scene floor", over_scene, "");
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
