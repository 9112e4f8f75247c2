/*
 * Gives each editor test a fresh editor on a window that all cases share. The editor's hooks are
 * replaced so that timers never fire and render requests collect in `sent`. SetUp resets the
 * shared state before it installs the handlers, and TearDown swaps the hooks that point back into
 * the case. colour_document then builds a document of flat pages through the window's own actions.
 */
#include "qm/fixtures/editor_case.hpp"

#include "qm/fixtures/pdf_fixtures.hpp"
#include "qm/ui/row_model.hpp"

#include <QImage>

#include <fstream>

namespace qm::fixtures {

void EditorCase::SetUp()
{
    ui_testing::window();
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
    auto& n = nav();
    n.set_current_slide(0);
    n.set_previous_slide(0);
    state().pdf_path.reset();
    editor::install_editor_handlers(ui_testing::window(), ed);
    editor::reset_document(ui(), *ed);
    // Drops whatever the installation and reset sent, so a test counts only its own requests.
    sent.clear();
}

void EditorCase::TearDown()
{
    if (ed) {
        // The window outlives the case; its handlers still hold this editor.
        ed->single_shot = [](std::chrono::milliseconds, std::function<void()>) {};
        // Copies the size instead of capturing `this`, which is about to be destroyed.
        ed->canvas_size = [size = canvas](const results::UiTarget&) { return size; };
        ed->send = [](render::RenderRequest) {};
    }
}

void EditorCase::colour_document(int slides)
{
    std::vector<Rgb> colours;
    // Page 0 is (20, 200, 90) and page 1 is (60, 170, 90). Red wraps from the seventh page on: 260
    // becomes 4.
    for (int i = 0; i < slides; ++i)
        colours.push_back({static_cast<std::uint8_t>(40 * i + 20), static_cast<std::uint8_t>(200 - 30 * i), 90});
    const auto path = dir / "colours.pdf";
    {
        // The inner scope closes the file, so it is fully written before its path is handed on.
        std::ofstream out(path, std::ios::binary);
        out << flat_colour_pages(colours, PageSize{1600, 900});
    }
    QVariantList aspects;
    QList<QVariantMap> rows;
    for (int p = 0; p < slides; ++p) {
        aspects.append(16.0 / 9.0);
        QImage thumb(160, 90, QImage::Format_RGBA8888);
        thumb.fill(QColor(colours[p].r, colours[p].g, colours[p].b));
        // The code counts from one and is padded to two digits, so page 0 is "P01".
        const QString code = QStringLiteral("P%1").arg(p + 1, 2, 10, QLatin1Char('0'));
        rows.append({{"image", thumb}, {"code", code}, {"title", QStringLiteral("Colour %1").arg(p + 1)},
                     {"page", p}, {"version", 1}, {"thumbnail", thumb}, {"label", code}});
    }
    bridge().page_aspects()->set_values(aspects);
    bridge().pdf_page_rows()->set_rows(rows);
    bridge().set_page_count(slides);
    state().pdf_path = path;
    for (int i = 0; i < slides; ++i) {
        // The reset document is taken to have its first slide already, so three pages need two
        // added slides.
        if (i > 0)
            ui_testing::window().invoke_add_slide();
        ui_testing::window().invoke_place_pdf_page(i, 0, 0);
    }
    nav().slide_nav_go_to(0, -1);
    sent.clear();
}

} // namespace qm::fixtures
