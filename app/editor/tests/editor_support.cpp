/*
 * Wires a fresh Editor and ResultsState to the shared window for each case, with their log, timer,
 * canvas and send hooks pointing at the fixture's own members. A test drives the window, then
 * reads the recorded lines and requests or runs the armed timers by hand. Because the window
 * outlives the fixture, setup resets the state left on it and teardown replaces the hooks that
 * capture the fixture.
 */
#include "editor_support.hpp"

#include "qm/render/service.hpp"

#include <QImage>
#include <QTest>

namespace qm::editor::test {

// Some tests call this again inside a loop, so it has to start over from whatever the previous
// round left.
void EditorCase::SetUp()
{
    window();
    results = std::make_shared<results::ResultsState>();
    results->clock = clock;
    results->t0 = clock->now();
    results->log = [this](std::string_view line) {
        std::string l(line);
        if (!l.empty() && l.back() == '\n')
            l.pop_back();
        lines.push_back(std::move(l));
    };
    ed = std::make_shared<Editor>();
    ed->results = results;
    ed->single_shot = [this](std::chrono::milliseconds, std::function<void()> fn) { timers.push_back(std::move(fn)); };
    ed->canvas_size = [this](const UiTarget&) { return canvas; };
    ed->send = [this](render::RenderRequest r) {
        // Recorded before the move below empties the request; with no service running, recording
        // is all that happens.
        sent.push_back(r);
        if (const auto& service = shell::editor_state().render)
            render::send_render_request(*service, std::move(r));
    };

    auto& b = bridge();
    b.set_output_width(1920);
    b.set_output_height(1080);
    b.set_page_count(0);
    b.page_aspects()->clear();
    b.pdf_page_rows()->clear();
    b.set_presenting(false);
    b.set_transition(QStringLiteral("slide"));
    b.set_mark_dragging(false);
    b.set_drawing_active(false);
    b.set_dialog_kind(QString());
    auto& n = nav();
    n.set_current_slide(0);
    n.set_previous_slide(0);
    n.set_slide_change_count(0);
    state().backdrop_cache.clear();
    install_editor_handlers(window(), ed);
    reset_document(ui(), *ed);
    // Drops whatever the setup itself sent, armed or logged, so a case counts from zero.
    sent.clear();
    timers.clear();
    lines.clear();
}

void EditorCase::TearDown()
{
    // The window outlives this case and keeps calling the handlers installed
    // for it until the next case installs its own: nothing may reach this case then.
    if (ed) {
        ed->single_shot = [](std::chrono::milliseconds, std::function<void()>) {};
        // Copies the size, where the hook from SetUp reads the member through the fixture and so
        // follows a test's changes.
        ed->canvas_size = [size = canvas](const UiTarget&) { return size; };
        ed->send = [](render::RenderRequest) {};
    }
    if (results)
        results->log = [](std::string_view) {};
    auto& editor = shell::editor_state();
    if (editor.render)
        render::stop_render_service(*editor.render);
    editor.render.reset();
}

std::vector<render::request::PageImage> EditorCase::take_page_requests()
{
    std::vector<render::request::PageImage> out;
    for (auto& r : sent)
        if (auto* p = std::get_if<render::request::PageImage>(&r))
            out.push_back(*p);
    // Clears requests of other kinds too, not just the page images returned.
    sent.clear();
    return out;
}

void EditorCase::run_timers()
{
    // Taken out first: a callback may arm another timer, which then waits for the next call
    // instead of growing the list being walked.
    auto due = std::move(timers);
    timers.clear();
    for (auto& fn : due)
        fn();
}

bool EditorCase::has_line(std::string_view part) const
{
    for (const auto& l : lines)
        if (l.find(part) != std::string::npos)
            return true;
    return false;
}

void EditorCase::fake_document(int pages, float aspect)
{
    QVariantList aspects;
    QList<QVariantMap> rows;
    for (int p = 0; p < pages; ++p) {
        aspects.append(static_cast<double>(aspect));
        // The aspect is width over height: 1.414 gives a thumbnail of 200 by 141.
        QImage thumb(200, static_cast<int>(200 / aspect), QImage::Format_RGBA8888);
        thumb.fill(QColor(p, 0, 0));
        const QString code = QStringLiteral("P%1").arg(p + 1, 2, 10, QLatin1Char('0'));
        rows.append({{"image", thumb}, {"code", code}, {"title", QStringLiteral("set")}, {"page", p},
                     {"version", 1}, {"thumbnail", thumb}, {"label", code}});
    }
    bridge().page_aspects()->set_values(aspects);
    bridge().pdf_page_rows()->set_rows(rows);
    bridge().set_page_count(pages);
}

void ShownEditorCase::SetUp()
{
    EditorCase::SetUp();
    ASSERT_TRUE(window().show());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window().window()));
    settle();
}

void ShownEditorCase::settle()
{
    // Events handled in one pass can post more, hence several passes.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

void collect(QQuickItem* item, const QString& name, std::vector<QQuickItem*>& out)
{
    for (QQuickItem* child : item->childItems()) {
        if (child->objectName() == name)
            out.push_back(child);
        // Descends into matches as well, so a parent comes before its nested namesakes.
        collect(child, name, out);
    }
}

} // namespace qm::editor::test
