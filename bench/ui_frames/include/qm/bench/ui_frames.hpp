#pragma once
// Helpers of the benchmarks that time the main window's frames: each change is
// measured from the event to the next swapped frame and set against the same
// window idle at the same size, repainted (the reference run of the same
// invocation).
#include "qm/ui/app_window.hpp"

#include <QQuickItem>

#include <functional>
#include <optional>
#include <vector>

class QQuickWindow;

namespace qm::bench {

// "--software" among the arguments: the software back end is chosen, which
// must happen before the application is made.
bool take_software_flag(int argc, char** argv);

// The main window, or nothing after a message on standard error.
std::optional<ui::AppWindow> make_window();

// Shows the window at w × h and lets five frames pass; false when it cannot be shown.
bool show_settled(ui::AppWindow& win, int w, int h);

// "back end: …, platform …" for the start of a report.
void print_back_end(QQuickWindow& window, bool software);

// Milliseconds from `change` to the next swapped frame (-1 when none comes within 5 s).
double frame_after(QQuickWindow& window, const std::function<void()>& change);

// Runs the event loop for `ms` milliseconds.
void wait_ms(int ms);

// Makes the whole window repaint: the software back end redraws only what
// changed, so the window's colour flips by one step each time.
void repaint_all(QQuickWindow& window);

// A veil over the whole window whose colour alternates between nothing and
// black at 1/255, for the idle reference: the software back end repaints only
// the dirty region, and a window colour flip leaves everything under opaque
// items (the whole slide while presenting) unpainted. The veil makes every
// idle frame a repaint of the whole window, as under OpenGL.
class RepaintVeil : public QQuickItem {
public:
    explicit RepaintVeil(QQuickItem* parent);
    void flip();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;

private:
    bool shown_ = false;
};

// The idle reference's repaint: the veil on the software back end, else the
// window's colour flip (OpenGL and Vulkan redraw everything each frame).
void repaint_idle(QQuickWindow& window, RepaintVeil* veil, bool software);

double percentile(std::vector<double> v, double p);

// Frame times of the changes and of the idle reference.
struct Series {
    std::vector<double> change, idle;
};

// One line: p50 and p95 of both series and their ratios against the goals
// (no p95 goal when `goal95` is empty).
void report(const char* name, const char* what, const Series& s, double goal50, std::optional<double> goal95 = {});

int count_items(QQuickItem* item);

// The process's resident memory in KiB (VmRSS), -1 when unknown.
long resident_kib();

} // namespace qm::bench
