#pragma once
// The benchmarks that drive the editor on the main window: the window with the
// editor's handlers as the program installs them (render requests dropped),
// a large project of placed pages, timing, and their command-line numbers.
#include "qm/editor/editor.hpp"
#include "qm/results/state.hpp"
#include "qm/ui/app_window.hpp"

#include <functional>
#include <memory>
#include <string_view>

namespace qm::bench {

struct EditorBench {
    ui::AppWindow window;
    results::UiTarget ui;
    std::shared_ptr<editor::Editor> ed;
    int slow_lines = 0;  // "[ui-slow]" lines logged so far
};

// The main window with the editor's handlers installed, after the application
// is made; each "[ui-slow]" line is counted and handed to `on_slow`. Nothing
// after a message on standard error.
std::unique_ptr<EditorBench> editor_bench(std::function<void(std::string_view line)> on_slow = {});

// Resets the document to `slides` slides of `per_slide` placed pages each,
// taken in turn from `doc_pages` pages and stepped down the slide.
void fill_slides(EditorBench& bench, int slides, int per_slide, int doc_pages);

// Median of `runs` timings of fn, in microseconds.
double median_us(int runs, const std::function<void()>& fn);

// The whole number after `name` among the arguments, else `fallback`.
int int_arg(int argc, char** argv, const char* name, int fallback);

} // namespace qm::bench
