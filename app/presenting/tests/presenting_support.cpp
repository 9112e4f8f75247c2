#include "presenting_support.hpp"

#include "qm/fixtures/pdf_fixtures.hpp"
#include "qm/ui/row_model.hpp"

#include <QCoreApplication>
#include <QImage>
#include <QQuickWindow>

#include <fstream>

namespace qm::presenting::test {

void PresentingCase::SetUp()
{
    window();
    results = std::make_shared<results::ResultsState>();
    results->clock = clock;
    results->t0 = clock->now();
    results->log = [](std::string_view) {};
    ed = std::make_shared<editor::Editor>();
    ed->results = results;
    ed->single_shot = [](std::chrono::milliseconds, std::function<void()>) {};
    ed->canvas_size = [this](const results::UiTarget&) { return canvas; };
    ed->send = [this](render::RenderRequest r) { sent.push_back(std::move(r)); };

    auto& b = bridge();
    b.set_output_width(1920);
    b.set_output_height(1080);
    b.set_page_count(0);
    b.page_aspects()->clear();
    b.pdf_page_rows()->clear();
    b.set_presenting(false);
    b.set_transition(QStringLiteral("slide"));
    b.set_ken_burns(false);
    b.set_cursor_visible(true);
    b.set_cube_snapshot_taken(false);
    auto& n = nav();
    n.set_current_slide(0);
    n.set_previous_slide(0);
    n.set_slide_change_count(0);
    state().pdf_path.reset();
    state().open_presenter = nullptr;
    state().close_presenter = nullptr;
    state().pres_diag_instant.reset();
    editor::install_editor_handlers(window(), ed);
    editor::reset_document(ui(), *ed);

    PresentingHooks hooks;
    hooks.now = [c = clock] { return c->now(); };
    hooks.pointer_pos = [this] { return pointer; };
    hooks.screen_count = [this] { return screens.value_or(static_cast<int>(QGuiApplication::screens().size())); };
    hooks.single_shot = [this](std::chrono::milliseconds d, std::function<void()> fn) {
        timers.emplace_back(d, std::move(fn));
    };
    hooks.arm_trace = [this] { trace.emplace_back("arm"); };
    hooks.trace_note = [this](std::string_view text) { trace.emplace_back(text); };
    hooks.startup = clock->now();
    hooks.start_timers = false;
    presenting = install_presenting(window(), ed, std::move(hooks));
    sent.clear();
}

void PresentingCase::TearDown()
{
    if (presenting)
        cube_jobs_settle();
    if (bridge().presenting())
        bridge().set_presenting(false);
    if (ed) {
        ed->single_shot = [](std::chrono::milliseconds, std::function<void()>) {};
        ed->canvas_size = [size = canvas](const results::UiTarget&) { return size; };
        ed->send = [](render::RenderRequest) {};
    }
    timers.clear();
    // The next case installs its own; nothing may reach this one after it ends.
    delete presenting;
    presenting = nullptr;
    state().open_presenter = nullptr;
    state().close_presenter = nullptr;
    window().window().showNormal();
}

void PresentingCase::colour_document(int slides)
{
    std::vector<fixtures::Rgb> colours;
    for (int i = 0; i < slides; ++i)
        colours.push_back({static_cast<std::uint8_t>(40 * i + 20), static_cast<std::uint8_t>(200 - 30 * i), 90});
    const auto path = dir / "colours.pdf";
    {
        std::ofstream out(path, std::ios::binary);
        out << fixtures::flat_colour_pages(colours, fixtures::PageSize{1600, 900});
    }
    QVariantList aspects;
    QList<QVariantMap> rows;
    for (int p = 0; p < slides; ++p) {
        aspects.append(16.0 / 9.0);
        QImage thumb(160, 90, QImage::Format_RGBA8888);
        thumb.fill(QColor(colours[p].r, colours[p].g, colours[p].b));
        const QString code = QStringLiteral("P%1").arg(p + 1, 2, 10, QLatin1Char('0'));
        rows.append({{"image", thumb}, {"code", code}, {"title", QStringLiteral("Colour %1").arg(p + 1)},
                     {"page", p}, {"version", 1}, {"thumbnail", thumb}, {"label", code}});
    }
    bridge().page_aspects()->set_values(aspects);
    bridge().pdf_page_rows()->set_rows(rows);
    bridge().set_page_count(slides);
    state().pdf_path = path;
    for (int i = 0; i < slides; ++i) {
        if (i > 0)
            window().invoke_add_slide();
        window().invoke_place_pdf_page(i, 0, 0);
    }
    nav().slide_nav_go_to(0, -1);
    sent.clear();
}

void PresentingCase::advance(std::chrono::milliseconds by)
{
    clock->advance(by);
    presenting->transition_tick();
    presenting->drift_tick();
    presenting->cursor_tick();
}

void PresentingCase::run_timers()
{
    auto due = std::move(timers);
    timers.clear();
    for (auto& [delay, fn] : due)
        fn();
}

bool PresentingCase::cube_jobs_settle()
{
    const bool ended =
        pump_until([this] { return presenting->cube_jobs_finished() == presenting->cube_jobs_started(); });
    // The last job posts just before it counts itself finished.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    return ended;
}

} // namespace qm::presenting::test
