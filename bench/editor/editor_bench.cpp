// Slide editing on a project of 200 slides with 10 placed pages each: placing
// a page, selecting a slide, starting a drag and rebuilding every slide's rows,
// each as a ratio to copying the project's slides (clone_slides) in the same
// run; then the resident memory after visiting 100 slides against 2, and the
// "[ui-slow]" lines of the whole run.
//
//   QT_QPA_PLATFORM=offscreen bench_editor [--slides N] [--pages N] [--doc-pages N]
// (the document has 40 pages unless told otherwise).
#include "qm/bench/editor_setup.hpp"
#include "qm/bench/ui_frames.hpp"
#include "qm/core/history.hpp"
#include "qm/editor/editor.hpp"
#include "qm/render/messages.hpp"
#include "qm/results/page_rows.hpp"
#include "qm/shell/editor_state.hpp"
#include "qm/ui/app_bridge.hpp"
#include "qm/ui/app_window.hpp"
#include "qm/ui/row_model.hpp"
#include "qm/ui/slide_nav.hpp"

#include <QGuiApplication>
#include <QImage>

#include <chrono>
#include <fmt/format.h>
#include <functional>
#include <vector>

using namespace qm;
using bench::median_us;

int main(int argc, char** argv)
{
    const int slides = bench::int_arg(argc, argv, "--slides", 200);
    const int per_slide = bench::int_arg(argc, argv, "--pages", 10);
    QGuiApplication app(argc, argv);
    auto b = bench::editor_bench();
    if (!b)
        return 1;
    auto& window = b->window;
    auto& ui = b->ui;
    auto& ed = b->ed;
    std::vector<std::function<void()>> timers;
    ed->single_shot = [&](std::chrono::milliseconds, std::function<void()> fn) { timers.push_back(std::move(fn)); };

    // A 40-page document with 200-px thumbnails.
    auto& bridge = window.bridge();
    const int doc_pages = bench::int_arg(argc, argv, "--doc-pages", 40);
    QVariantList aspects;
    QList<QVariantMap> page_rows;
    for (int p = 0; p < doc_pages; ++p) {
        aspects.append(1.414);
        QImage thumb(200, 141, QImage::Format_RGBX8888);  // opaque, as the results give them
        thumb.fill(QColor(p, 100, 100));
        page_rows.append({{"image", thumb}, {"page", p}, {"version", 1}, {"thumbnail", thumb}});
    }
    bridge.page_aspects()->set_values(aspects);
    bridge.pdf_page_rows()->set_rows(page_rows);
    bridge.set_page_count(doc_pages);

    auto& state = shell::editor_state();
    bench::fill_slides(*b, slides, per_slide, doc_pages);
    editor::go_to_slide(ui, *ed, 0);

    const double clone = median_us(21, [&] { auto copy = core::clone_slides(state.project); });
    const double rebuild_all = median_us(5, [&] { editor::rebuild_every_slide_view(ui, *ed); });
    const double select = median_us(21, [&, i = 0]() mutable {
        window.nav().slide_nav_go_to(1 + (i++ % (slides - 1)), 1);
    });
    const int id = core::ui_id(state.project.slides[static_cast<std::size_t>(window.nav().current_slide())].items[0].id);
    const double drag = median_us(21, [&] {
        window.invoke_drag_start(id);
        window.invoke_drag_end();
    });
    const double place = median_us(21, [&, i = 0]() mutable {
        window.invoke_place_pdf_page(i++ % doc_pages, 1, 1);
    });
    fmt::print("project: {} slides x {} pages; clone_slides {:.1f} us\n", slides, per_slide, clone);
    fmt::print("placement         {:8.1f} us  {:6.2f} x clone\n", place, place / clone);
    fmt::print("slide selection   {:8.1f} us  {:6.2f} x clone\n", select, select / clone);
    fmt::print("drag start+end    {:8.1f} us  {:6.2f} x clone\n", drag, drag / clone);
    fmt::print("rebuild all       {:8.1f} us  {:6.2f} x clone\n", rebuild_all, rebuild_all / clone);

    // Memory: each visited slide gets rendered pictures, as the rendering service would give them.
    auto visit = [&](int s) {
        window.nav().slide_nav_go_to(s, 1);
        auto* model = editor::page_model(static_cast<std::size_t>(s));
        for (int r = 0; r < model->count(); ++r) {
            QImage image(640, 457, QImage::Format_RGBX8888);
            image.fill(QColor(s % 255, r * 20, 50));
            results::apply_slide_item_image(*ed->results,
                                            render::placed_page_key(static_cast<std::uint32_t>(s),
                                                                    static_cast<std::uint32_t>(model->value(r, "id").toInt())),
                                            static_cast<std::uint32_t>(model->value(r, "page").toInt()), image);
        }
        auto due = std::move(timers);
        timers.clear();
        for (auto& fn : due)
            fn();
        // What the event loop does between two clicks: delegates left behind are deleted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    editor::go_to_slide(ui, *ed, 0);
    visit(1);
    visit(2);
    const long after_two = bench::resident_kib();
    for (int s = 3; s <= 100 && s < slides; ++s)
        visit(s);
    const long after_hundred = bench::resident_kib();
    const long one_slide_kib = static_cast<long>(per_slide) * 640 * 457 * 4 / 1024;
    fmt::print("resident after 2 slides {} KiB, after 100 {} KiB (one slide's pictures {} KiB): {}\n", after_two,
               after_hundred, one_slide_kib, after_hundred <= after_two + one_slide_kib ? "within" : "ABOVE");
    fmt::print("[ui-slow] lines: {}\n", b->slow_lines);
    return 0;
}
