#pragma once
// Unattended runs the batch-export list asks for once a document has opened:
// the probe runner (place a page, swing it on the canvas, then zoom the page
// preview in and out, while performance mode logs every frame) and the
// auto-export runner (one export through the action dispatcher); and the
// layout probe ("--layout-probe"), which logs where the window's regions are.
#include "qm/platform/clock.hpp"

#include <QPointer>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QQuickWindow;
class QTimer;

namespace qm::ui {
class AppWindow;
class RowModel;
}
namespace qm::results {
struct ResultsState;
}

namespace qm::diag {

using LineOut = std::function<void(const std::string&)>;

// The "probe=" count (6 to 300), process-wide.
void set_probe_count(std::optional<uint32_t> n);
std::optional<uint32_t> probe_count();

// Seconds of swinging and of zooming: max(4, N div 3).
uint32_t probe_phase_seconds(uint32_t n);
// The page's x while it swings: base + 6 × sin(2π t / 1.5).
float probe_swing_x(float base, float t);
// The preview zoom, s seconds into the zoom phase: 1.125 − 0.125 × cos(2π s / 3).
double probe_zoom(double s);
// "{message} pid={pid}" to the line sink and the frame-rate log file.
void probe_log(std::string_view message, const LineOut& out = {});

struct ProbeContext {
    QPointer<QQuickWindow> window;
    // One canvas page-row model per slide (empty when the canvas has none yet).
    std::function<std::vector<ui::RowModel*>()> models;
    const platform::Clock* clock = nullptr;  // default: the steady clock
    LineOut out;                              // default: standard error
};

struct ProbeRun {
    ProbeContext ctx;
    std::chrono::steady_clock::time_point start;
    int phase = 0;  // 0 swinging, 1 zooming, 2 finished
    uint32_t drag_secs = 4, zoom_secs = 4;
    int slide = 0;
    float base_x = 0;
    int page_id = 0;
    QPointer<QTimer> timer;
};

// The probe's start: places page 0, takes the first placed page of the
// current slide (or logs the skip line and gives nothing) and logs the start.
std::shared_ptr<ProbeRun> begin_probe(ProbeContext ctx, uint32_t n);
// One 16 ms step.
void probe_zoom_step(ProbeRun& run);
// begin_probe, then the 16 ms step timer.
void probe_runner_tick(ProbeContext ctx, uint32_t n);

// "[autoexport] chạy: {id}", then run-action with the id.
void run_autoexport_entry(const std::string& action, QQuickWindow* window, const LineOut& out = {});

// Gives the render results' batch hooks their runners.
void install_runners(const ui::AppWindow& window, results::ResultsState& state);

// ---- layout probe ----

inline constexpr const char* layout_probe_file = "proof/GIONG_MAU/layout_probe.log";
// "hdr=x,y,w,h strip=… rack=… stage=… ftr=… win=WxH props=…" from the 26 numbers in that order.
std::string layout_probe_line(const std::vector<double>& numbers);
// Reads the root's region properties and appends one line; a missing folder loses the line.
void layout_probe_tick(QQuickWindow& window, const std::filesystem::path& file = layout_probe_file);
void start_layout_probe(const ui::AppWindow& window);

} // namespace qm::diag
