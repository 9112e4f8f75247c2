/*
 * Opens a main window wired to the editor, fills the shared project with slides and times work on
 * them. editor_bench comes first, since fill_slides resets through the bench's editor and then
 * writes into the project behind shell::editor_state(). Log lines flow through a hook that counts
 * the slow ones on the bench.
 */
#include "qm/bench/editor_setup.hpp"

#include "qm/render/messages.hpp"
#include "qm/shell/editor_state.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace qm::bench {

std::unique_ptr<EditorBench> editor_bench(std::function<void(std::string_view)> on_slow)
{
    auto window = ui::AppWindow::create();
    if (!window) {
        std::fprintf(stderr, "no window: %s\n", window.error().c_str());
        return nullptr;
    }
    auto bench = std::make_unique<EditorBench>(EditorBench{*window, results::ui_target(*window), editor::editor()});
    // The hook holds the bench's raw address, which returning the unique_ptr leaves unchanged.
    bench->ed->results->log = [b = bench.get(), on_slow = std::move(on_slow)](std::string_view line) {
        if (line.find("[ui-slow]") == std::string_view::npos)
            return;
        ++b->slow_lines;
        if (on_slow)
            on_slow(line);
    };
    bench->ed->send = [](render::RenderRequest) {};
    editor::install_editor_handlers(bench->window, bench->ed);
    return bench;
}

void fill_slides(EditorBench& bench, int slides, int per_slide, int doc_pages)
{
    auto& project = shell::editor_state().project;
    editor::reset_document(bench.ui, *bench.ed);
    project.slides.resize(static_cast<std::size_t>(slides));
    // With 40 document pages, slide 39's item 2 shows page 41 % 40 = 1 at (16, 10).
    for (int s = 0; s < slides; ++s)
        for (int i = 0; i < per_slide; ++i)
            core::add_placed_page(project, static_cast<std::size_t>(s), static_cast<std::uint32_t>((s + i) % doc_pages),
                                  static_cast<float>(i * 8), static_cast<float>(i * 5), 20, 1.414f);
}

double median_us(int runs, const std::function<void()>& fn)
{
    using Clock = std::chrono::steady_clock;
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        fn();
        t.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    std::sort(t.begin(), t.end());
    // An even count yields the upper middle value; runs must be at least 1.
    return t[t.size() / 2];
}

int int_arg(int argc, char** argv, const char* name, int fallback)
{
    // A name given last has no value, so the fallback applies.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0)
            return std::atoi(argv[i + 1]);
    return fallback;
}

} // namespace qm::bench
