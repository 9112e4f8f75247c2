// Adding and removing PDF sources on the real window, offscreen, with the real
// rendering service, the real engine jobs and the handlers wired as the
// program wires them.
#include "qm/sources/sources.hpp"

#include "qm/core/page_runs.hpp"
#include "qm/editor/editor.hpp"
#include "qm/files/drafts.hpp"
#include "qm/files/project_files.hpp"
#include "qm/fixtures/pdf_fixtures.hpp"
#include "qm/fixtures/temp_dir.hpp"
#include "qm/i18n/tr.hpp"
#include "qm/pdf/merge.hpp"
#include "qm/pdf/sources.hpp"
#include "qm/platform/config.hpp"
#include "qm/render/service.hpp"
#include "qm/render/thumb_cache.hpp"
#include "qm/results/apply.hpp"
#include "qm/results/handlers.hpp"
#include "qm/shell/editor_state.hpp"
#include "qm/ui/app_bridge.hpp"
#include "qm/ui/app_window.hpp"
#include "qm/ui/row_model.hpp"
#include "qm/ui_testing/offscreen_app.hpp"

#include <QQuickWindow>
#include <QThread>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace qm;

namespace {

// The shared main window with the handlers and a render service as the
// program wires them; the service stops before the window goes.
const ui::AppWindow& main_window()
{
    // The window is shared by all cases, so the wiring is done on the first call alone; connecting
    // again would run each handler twice per signal.
    static bool wired = false;
    auto& window = ui_testing::window();
    if (!wired) {
        wired = true;
        editor::install_editor_handlers(window, editor::editor());
        sources::install_source_handlers(window);
        auto& state = shell::editor_state();
        render::RenderServiceOptions options;
        options.log = [](std::string_view) {};
        // Static, so the folder outlives this call and stays there for the service that keeps its
        // thumbnails in it.
        static fixtures::TempDir cache{"sources-cache"};
        options.thumb_cache = render::make_thumb_cache(cache.path() / "Quillmere_thumbs");
        results::CallbackContext context{QThread::currentThread(), QPointer<QQuickWindow>(&window.window()),
                                         results::results_state()};
        state.render = render::start_render_service(results::render_callback(context), options);
        results::install_result_handlers(window, results::results_state());
        ui_testing::before_teardown([] { shell::editor_state().render.reset(); });
    }
    return window;
}

// Runs the event loop until `done` holds; bounded as a hang guard only.
template <typename F>
bool pump_until(F done)
{
    // Job results are posted to this thread and are applied only while events are processed, so a
    // plain sleep would never see them. Each round handles events for up to 10 ms, tests the
    // condition and then rests 2 ms. After the deadline the condition gets one last look, and the
    // caller sees false if it still fails.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < give_up) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

// Pages of one width each, so a page's aspect tells which file it came from.
std::string pages_of_width(int count, double width)
{
    // The height is 400 throughout, so the aspect is the width over 400: 300 gives 0.75, 600 gives
    // 1.5 and 700 gives 1.75.
    return fixtures::pages(std::vector<fixtures::PageSize>(static_cast<size_t>(count), fixtures::PageSize{width, 400}));
}

core::PlacedPage placed(std::uint64_t id, std::uint32_t page)
{
    core::PlacedPage p;
    p.id = id;
    p.page = page;
    p.w = 40;
    return p;
}

// One inner list per slide, in item order; a slide without placed pages gives an empty list, so
// the number of slides is compared too.
std::vector<std::vector<std::uint32_t>> placed_pages()
{
    std::vector<std::vector<std::uint32_t>> out;
    for (const auto& s : shell::editor_state().project.slides) {
        out.emplace_back();
        for (const auto& p : s.items)
            out.back().push_back(p.page);
    }
    return out;
}

// An absent list and an empty one both come out empty here; a case that needs to tell them apart
// has to ask pdf::sources_get itself.
std::vector<std::pair<std::string, std::uint32_t>> source_list()
{
    std::vector<std::pair<std::string, std::uint32_t>> out;
    if (auto list = pdf::sources_get())
        for (const auto& s : *list)
            out.emplace_back(s.text, s.page_count);
    return out;
}

// The window, the editor state, the source list and the seams are shared by the whole process, so
// SetUp puts them back to a new, saved project without a PDF. Cases then work through the same
// handlers and functions as the program, and TearDown waits for a running job before it undoes the
// overrides.
class Sources : public ::testing::Test {
protected:
    void SetUp() override
    {
        main_window();
        // Some cases switch to English and leave it on, while others compare Vietnamese texts.
        i18n::set_english_ui(false);
        saved_seams = sources::source_seams();
        auto& state = shell::editor_state();
        state.project = core::new_project();
        state.history = core::UndoHistory{};
        state.current_slide = 0;
        state.source_job_running = false;
        state.pending_confirm = nullptr;
        state.pdf_path.reset();
        state.current_document_path.clear();
        // Marks revision 0 of the fresh history as saved, so has_unsaved_changes turns true only
        // through what the case itself does.
        files::mark_saved(0, core::clone_slides(state.project));
        pdf::sources_set(std::nullopt);
        bridge().set_status_text({});
        bridge().set_dialog_kind({});
        editor::go_to_slide(results::ui_target(main_window()), *editor::editor(), 0);
    }
    void TearDown() override
    {
        // Nothing of a job may still be on its way into the next case.
        EXPECT_TRUE(pump_until([] { return !shell::editor_state().source_job_running; }));
        sources::source_seams() = saved_seams;
        platform::config().remove("QM_TEST_OPEN_PDF");
        pdf::sources_set(std::nullopt);
    }

    ui::AppBridge& bridge() const { return main_window().bridge(); }
    shell::EditorState& state() const { return shell::editor_state(); }
    exports::WeakMainWindow weak() const { return exports::WeakMainWindow::of(main_window()); }

    // Opens `path` in the service and waits until the window shows `pages` pages of it.
    void open(const fs::path& path, int pages)
    {
        // The path, the page count and the aspects need not change together, so all three are
        // waited for. A path that is already open with the same number of pages satisfies the wait
        // at once.
        results::open_pdf(path);
        ASSERT_TRUE(pump_until([&] {
            return state().pdf_path == path && bridge().page_count() == pages &&
                   bridge().page_aspects()->values().size() == pages;
        })) << path;
    }
    std::vector<double> aspects() const
    {
        std::vector<double> out;
        for (const QVariant& v : bridge().page_aspects()->values())
            out.push_back(v.toDouble());
        return out;
    }
    fs::path write(const std::string& name, const std::string& bytes)
    {
        // A non-fatal check, because the ASSERT macros return without a value and cannot be used
        // in a function that returns one.
        const fs::path p = dir.path() / name;
        EXPECT_TRUE(fixtures::write_pdf(p, bytes).has_value()) << p;
        return p;
    }
    // A working PDF of sources A (4), B (3) and C (2), open, with the list set.
    void open_three_sources()
    {
        // Counted from 0, the merged pages 0 to 3 are A's, 4 to 6 are B's and 7 and 8 are C's; the
        // cases below choose their placed pages by these ranges.
        const std::vector<fs::path> inputs{write("a.pdf", pages_of_width(4, 300)), write("b.pdf", pages_of_width(3, 500)),
                                           write("c.pdf", pages_of_width(2, 700))};
        const fs::path working = dir.path() / "working.pdf";
        ASSERT_TRUE(pdf::merge_pdfs(inputs, working).has_value());
        pdf::sources_set(std::vector<pdf::PdfSource>{{"a.pdf", 4}, {"b.pdf", 3}, {"c.pdf", 2}});
        open(working, 9);
    }
    // Every placed page of slide `slide` in one go, as one undo step each.
    void place(std::size_t slide, std::vector<std::uint32_t> pages)
    {
        auto& project = state().project;
        while (project.slides.size() <= slide)
            project.slides.emplace_back();
        for (auto page : pages) {
            // The snapshot is taken before the page is added, so undoing the step takes that page
            // away again. Placing three pages therefore leaves three steps and raises the revision
            // by three.
            core::push_undo_snapshot(project, state().history);
            project.slides[slide].items.push_back(placed(project.next_id++, page));
        }
    }

    fixtures::TempDir dir{"sources"};
    sources::SourceSeams saved_seams;
};

} // namespace

// Starts from a saved document with placed pages, so that the case can tell what an add changes
// (page count, list, path, revision) from what it must leave alone (placed pages, undo steps, the
// document's own path).
TEST_F(Sources, AddingThreeToFiveEndsTheListWithTheNewFileAndKeepsPlacedPages)
{
    const fs::path a = write("a.pdf", pages_of_width(5, 300));
    const fs::path b = write("b.pdf", pages_of_width(3, 600));
    open(a, 5);
    place(0, {0, 4});
    // Saved at the present revision, so the unsaved state seen after the add can only come from
    // the add.
    files::mark_saved(state().history.revision, core::clone_slides(state().project));
    const auto revision = state().history.revision;
    ASSERT_FALSE(files::has_unsaved_changes());

    // Answers the choice of file, so no dialog opens and the signal leads straight to the job.
    platform::config().set_override("QM_TEST_OPEN_PDF", b.string());
    testing::internal::CaptureStderr();
    Q_EMIT bridge().add_pdf();
    EXPECT_TRUE(state().source_job_running);
    Q_EMIT bridge().add_pdf();  // ignored while the first runs
    // Waits for the result on the window and not for the job flag, since the merged PDF still has
    // to be opened after the job ends.
    ASSERT_TRUE(pump_until([&] { return bridge().page_count() == 8 && aspects().size() == 8; }));
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(source_list(), (std::vector<std::pair<std::string, std::uint32_t>>{{"a.pdf", 5}, {"b.pdf", 3}}));
    EXPECT_EQ(placed_pages(), (std::vector<std::vector<std::uint32_t>>{{0, 4}}));
    EXPECT_TRUE(files::has_unsaved_changes());
    // The add counts as an edit, so the revision moves on by one, while the undo list keeps just
    // the two steps from placing pages.
    EXPECT_EQ(state().history.revision, revision + 1);
    EXPECT_EQ(state().history.undo.size(), 2u);  // no step of its own
    ASSERT_TRUE(state().pdf_path);
    // rfind with position 0 can match only at the start, so this tests for a prefix; the rest of
    // the name varies.
    EXPECT_EQ(state().pdf_path->filename().string().rfind("quillmere_merged_add-", 0), 0u) << *state().pdf_path;
    EXPECT_NE(err.find("[app] thêm bản vẽ: " + state().pdf_path->string()), std::string::npos) << err;
    EXPECT_EQ(state().current_document_path, a);  // the document keeps its identity
    EXPECT_EQ(bridge().file_status().toStdString(), "b.pdf");
    // The first five pages are A's (300 wide), the rest B's (600 wide), in order.
    const std::vector<double> widths{0.75, 0.75, 0.75, 0.75, 0.75, 1.5, 1.5, 1.5};
    EXPECT_TRUE(pump_until([&] { return aspects() == widths; })) << ::testing::PrintToString(aspects());
    // The second add made no file of its own.
    int merged = 0;
    // The process id is part of the prefix, so files left by another run in the same folder are
    // not counted.
    for (const auto& e : fs::directory_iterator(state().pdf_path->parent_path()))
        merged += e.path().filename().string().rfind("quillmere_merged_add-" + std::to_string(::getpid()) + "-", 0) == 0;
    EXPECT_EQ(merged, 1);
    // The merged file lies outside the case's own folder and would stay behind. Left there, it
    // would also be counted by a later case of this process that looks for the prefix.
    fs::remove(*state().pdf_path);
}

// The window holds the PDF it opened: deleted under its name, its pages are
// still merged, and the placed pages keep showing them.
TEST_F(Sources, AddingWhenTheWorkingPdfIsGoneKeepsItsPages)
{
    const fs::path a = write("a.pdf", pages_of_width(5, 300));
    const fs::path b = write("b.pdf", pages_of_width(3, 600));
    open(a, 5);
    place(0, {0, 4});
    // Deleted only after the open has finished, when the window already holds the file; before
    // that there would be nothing to read the pages from.
    fs::remove(a);
    sources::add_pdf_source(weak(), b);
    ASSERT_TRUE(pump_until([&] { return bridge().page_count() == 8 && aspects().size() == 8; }));
    EXPECT_EQ(source_list(), (std::vector<std::pair<std::string, std::uint32_t>>{{"a.pdf", 5}, {"b.pdf", 3}}));
    EXPECT_EQ(placed_pages(), (std::vector<std::vector<std::uint32_t>>{{0, 4}}));
    const std::vector<double> widths{0.75, 0.75, 0.75, 0.75, 0.75, 1.5, 1.5, 1.5};
    EXPECT_TRUE(pump_until([&] { return aspects() == widths; })) << ::testing::PrintToString(aspects());
    ASSERT_TRUE(state().pdf_path);
    EXPECT_EQ(state().pdf_path->filename().string().rfind("quillmere_merged_add-", 0), 0u) << *state().pdf_path;
    fs::remove(*state().pdf_path);
}

// The second file needs a password that the add does not have, so the merge fails inside the job.
// The status must carry the engine's reason with the file's path, and the path, the list and the
// saved state must be as before.
TEST_F(Sources, AFailedAddShowsTheEnginesTextAndChangesNothing)
{
    const fs::path a = write("a.pdf", pages_of_width(5, 300));
    const fs::path locked = dir.path() / "locked.pdf";
    ASSERT_TRUE(fixtures::write_pdf(locked, fixtures::user_password_encrypted(2)).has_value());
    open(a, 5);
    sources::add_pdf_source(weak(), locked);
    // A failed job changes no page count, so the flag is the thing to wait for.
    ASSERT_TRUE(pump_until([&] { return !state().source_job_running; }));
    EXPECT_EQ(bridge().status_text().toStdString(),
              "Add PDF failed: mở " + locked.string() + ": password required or incorrect password");
    EXPECT_EQ(state().pdf_path, a);
    EXPECT_EQ(source_list(), (std::vector<std::pair<std::string, std::uint32_t>>{{"a.pdf", 5}}));
    EXPECT_FALSE(files::has_unsaved_changes());
}

// Replaces the file dialog with one that records the request and returns no path, which is how a
// cancel looks to the caller. A cancel must start no job and leave the open PDF in place.
TEST_F(Sources, TheAddDialogAndItsCancel)
{
    const fs::path a = write("a.pdf", pages_of_width(2, 300));
    open(a, 2);
    std::vector<files::OpenFileDialog> asked;
    sources::source_seams().choose_file = [&](const files::OpenFileDialog& d) {
        asked.push_back(d);
        return std::optional<fs::path>();
    };
    platform::config().set_override("QM_TEST_OPEN_PDF", "");  // empty: the dialog still asks
    Q_EMIT bridge().add_pdf();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Thêm trang PDF");
    ASSERT_EQ(asked[0].filters.size(), 1u);
    EXPECT_EQ(asked[0].filters[0].first, "PDF");
    EXPECT_EQ(asked[0].filters[0].second, std::vector<std::string>{"pdf"});
    EXPECT_FALSE(state().source_job_running);
    EXPECT_EQ(state().pdf_path, a);
    i18n::set_english_ui(true);
    // The title is looked up each time the dialog is asked for, so a change of language shows in
    // the next one without wiring the handlers again.
    Q_EMIT bridge().add_pdf();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].title, "Add PDF page");
}

// B's pages 4 to 6 are cut, so placed pages in that range vanish, lower ones stay and higher ones
// move down by three: {0, 4, 7} becomes {0, 4}, {5, 8, 3} becomes {5, 3} and {6} becomes empty.
// The case goes through the question first, because B has placed pages.
TEST_F(Sources, RemovingTheMiddleSourceShiftsLaterPagesAndEmptiesTheHistory)
{
    open_three_sources();
    place(0, {0, 4, 7});
    place(1, {5, 8, 3});
    place(2, {6});
    state().current_slide = 1;
    testing::internal::CaptureStderr();
    Q_EMIT bridge().remove_pdf_source(QStringLiteral("remove"), 1);
    (void)testing::internal::GetCapturedStderr();
    // B's pages are placed: the question first, nothing started.
    EXPECT_EQ(bridge().dialog_kind().toStdString(), "remove-source");
    EXPECT_FALSE(state().source_job_running);
    ASSERT_TRUE(state().pending_confirm);
    // Taken out of the state before it runs, so the question is no longer pending while the
    // removal goes on. The call comes back to remove_source_at_row with `confirmed` set, which
    // skips the question but repeats the other checks.
    auto confirm = std::exchange(state().pending_confirm, {});
    confirm();
    EXPECT_TRUE(state().source_job_running);
    ASSERT_TRUE(pump_until([&] { return bridge().page_count() == 6 && aspects().size() == 6; }));

    EXPECT_EQ(placed_pages(), (std::vector<std::vector<std::uint32_t>>{{0, 4}, {5, 3}, {}}));
    EXPECT_EQ(source_list(), (std::vector<std::pair<std::string, std::uint32_t>>{{"a.pdf", 4}, {"c.pdf", 2}}));
    // The old steps hold pages in the old numbering; undoing one would bring back numbers that now
    // show other pages or none.
    EXPECT_TRUE(state().history.undo.empty());
    EXPECT_TRUE(state().history.redo.empty());
    EXPECT_EQ(state().history.revision, 1u);
    EXPECT_TRUE(files::has_unsaved_changes());
    ASSERT_TRUE(state().pdf_path);
    EXPECT_EQ(state().pdf_path->filename().string().rfind("quillmere-remove-", 0), 0u) << *state().pdf_path;
    // Two sources are left: the document keeps its title, not the temporary file's name.
    EXPECT_EQ(bridge().file_status().toStdString(), "working.pdf");
    EXPECT_EQ(state().document_title, "working.pdf");
    // Pages 7 and 8 (C's, 700 wide) are now 4 and 5 (each page's own size arrives after the open).
    const std::vector<double> widths{0.75, 0.75, 0.75, 0.75, 1.75, 1.75};
    EXPECT_TRUE(pump_until([&] { return aspects() == widths; })) << ::testing::PrintToString(aspects());
    EXPECT_EQ(bridge().source_rows()->count(), 2);
    // The slide being shown stays the current one; its rows come from the new numbering.
    EXPECT_EQ(state().current_slide, 1u);
    // Slide 1 keeps pages 5 and 3, so its rows must be two; three would mean they were left from
    // before the cut.
    EXPECT_EQ(editor::page_model(1)->count(), 2);
    fs::remove(*state().pdf_path);
}

// Removing A's two pages from five leaves B's three. The output is a temporary file, but with a
// single source left the document takes that source's name instead.
TEST_F(Sources, RemovingDownToOneSourceNamesTheDocumentAfterIt)
{
    const std::vector<fs::path> inputs{write("a.pdf", pages_of_width(2, 300)), write("b.pdf", pages_of_width(3, 500))};
    const fs::path working = dir.path() / "working.pdf";
    ASSERT_TRUE(pdf::merge_pdfs(inputs, working).has_value());
    pdf::sources_set(std::vector<pdf::PdfSource>{{"a.pdf", 2}, {"b.pdf", 3}});
    open(working, 5);
    sources::handle_remove_source(weak(), "remove", 0);  // nothing placed: no question
    ASSERT_TRUE(pump_until([&] { return bridge().page_count() == 3 && aspects().size() == 3; }));
    EXPECT_EQ(bridge().file_status().toStdString(), "b.pdf");
    EXPECT_EQ(state().document_title, "b.pdf");
    ASSERT_TRUE(state().pdf_path);
    fs::remove(*state().pdf_path);
}

// The question depends on whether a page of the chosen source is placed, not on the number of
// sources. Page 5 belongs to B, so removing B asks, while C goes without asking.
TEST_F(Sources, CancellingTheQuestionLeavesEverythingAndAnUnplacedSourceGoesAtOnce)
{
    open_three_sources();
    place(0, {5});
    sources::handle_remove_source(weak(), "remove", 1);
    ASSERT_EQ(bridge().dialog_kind().toStdString(), "remove-source");
    state().pending_confirm = nullptr;  // what the dialog's cancel does
    bridge().set_dialog_kind({});
    EXPECT_EQ(source_list().size(), 3u);
    EXPECT_EQ(placed_pages(), (std::vector<std::vector<std::uint32_t>>{{5}}));
    EXPECT_FALSE(state().source_job_running);

    // Other actions are ignored; C (pages 7, 8) is not placed: no question.
    sources::handle_remove_source(weak(), "keep", 2);
    EXPECT_FALSE(state().source_job_running);
    sources::handle_remove_source(weak(), "remove", 2);
    EXPECT_TRUE(bridge().dialog_kind().isEmpty());
    EXPECT_TRUE(state().source_job_running);
    // The flag is set before the first call returns, so this one is turned away even though no
    // event has been processed in between.
    sources::handle_remove_source(weak(), "remove", 0);  // ignored while the first runs
    ASSERT_TRUE(pump_until([&] { return bridge().page_count() == 7 && aspects().size() == 7; }));
    EXPECT_EQ(source_list(), (std::vector<std::pair<std::string, std::uint32_t>>{{"a.pdf", 4}, {"b.pdf", 3}}));
    // Page 5 lies before the cut at 7, so its number does not move.
    EXPECT_EQ(placed_pages(), (std::vector<std::vector<std::uint32_t>>{{5}}));
    fs::remove(*state().pdf_path);
}

// With no source left there is nothing to cut: the job succeeds without writing a PDF, and the
// window goes back to having no file. The row -1 is raised to 0 by handle_remove_source before it
// is used.
TEST_F(Sources, RemovingTheOnlySourceLeavesNoFileAndIndexMinusOneIsRowZero)
{
    const fs::path a = write("a.pdf", pages_of_width(3, 300));
    open(a, 3);
    place(0, {1});
    // A mark is not a page of the PDF, so it has to survive when the placed page on the same slide
    // is dropped.
    state().project.slides[0].marks.push_back(core::Mark{});
    Q_EMIT bridge().remove_pdf_source(QStringLiteral("remove"), -1);
    ASSERT_EQ(bridge().dialog_kind().toStdString(), "remove-source");
    std::exchange(state().pending_confirm, {})();
    // No new PDF is opened on this path, so the result is complete as soon as the flag clears.
    ASSERT_TRUE(pump_until([&] { return !state().source_job_running; }));
    EXPECT_EQ(bridge().file_status().toStdString(), "no file");
    EXPECT_EQ(bridge().page_count(), 0);
    EXPECT_EQ(bridge().pdf_page_rows()->count(), 0);
    EXPECT_FALSE(state().pdf_path);
    EXPECT_EQ(source_list().size(), 0u);
    ASSERT_TRUE(pdf::sources_get().has_value());  // an empty list, not an absent one
    EXPECT_EQ(placed_pages(), (std::vector<std::vector<std::uint32_t>>{{}}));
    EXPECT_EQ(state().project.slides[0].marks.size(), 1u);
    EXPECT_TRUE(state().history.undo.empty());
    EXPECT_EQ(state().history.revision, 1u);
    EXPECT_TRUE(fs::exists(a));  // the source file itself is only read
}

TEST_F(Sources, AListThatDoesNotMatchTheDocumentIsRefused)
{
    const fs::path a = write("a.pdf", pages_of_width(5, 300));
    open(a, 5);
    // The list adds up to 2 + 2 = 4 pages while the document has 5, so the page range worked out
    // for a row could belong to another source.
    pdf::sources_set(std::vector<pdf::PdfSource>{{"a.pdf", 2}, {"b.pdf", 2}});
    testing::internal::CaptureStderr();
    // Passed as confirmed to show that a yes to the question does not get round the check of the
    // list.
    sources::remove_source_at_row(weak(), 1, true);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(bridge().status_text().toStdString(), "Danh sách nguồn PDF không khớp tài liệu — không gỡ được");
    EXPECT_NE(err.find("[M5] Danh sách nguồn PDF không khớp tài liệu — không gỡ được"), std::string::npos) << err;
    EXPECT_FALSE(state().source_job_running);
    EXPECT_EQ(source_list().size(), 2u);
    i18n::set_english_ui(true);
    sources::remove_source_at_row(weak(), 0, true);
    // The refusal leaves the list as it was, so a second try meets the same check and now gives
    // the English text.
    EXPECT_EQ(bridge().status_text().toStdString(), "The PDF source list doesn't match the document — can't remove");
}

// Holds the job's body back, moves the document generation on and only then lets the body run. The
// result carries the old number, so it may clear the job flag but must touch neither the document
// nor the status, for an add and a removal alike.
TEST_F(Sources, AResultForAnEarlierDocumentIsDropped)
{
    const fs::path a = write("a.pdf", pages_of_width(5, 300));
    const fs::path b = write("b.pdf", pages_of_width(3, 600));
    open(a, 5);
    std::function<void()> held;
    sources::source_seams().start_thread = [&](const char*, std::function<void()> body) {
        held = std::move(body);
        return true;
    };
    sources::add_pdf_source(weak(), b);
    ASSERT_TRUE(held);
    ++state().document_generation;  // a project opened meanwhile
    // Run on a thread of its own, as in the program. After the join the work is done, but its
    // result is still waiting in the event queue until pump_until handles it.
    std::thread(held).join();
    ASSERT_TRUE(pump_until([&] { return !state().source_job_running; }));
    EXPECT_EQ(state().pdf_path, a);
    EXPECT_EQ(source_list(), (std::vector<std::pair<std::string, std::uint32_t>>{{"a.pdf", 5}}));
    EXPECT_FALSE(files::has_unsaved_changes());
    EXPECT_TRUE(bridge().status_text().isEmpty());
    // The same for a removal.
    held = nullptr;
    // Nothing is placed, so the removal reaches the thread without a question even though
    // `confirmed` is false.
    sources::remove_source_at_row(weak(), 0, false);
    ASSERT_TRUE(held);
    ++state().document_generation;
    std::thread(held).join();
    ASSERT_TRUE(pump_until([&] { return !state().source_job_running; }));
    // Had the result been applied, the only source would be gone, with no path and a page count of
    // 0.
    EXPECT_EQ(state().pdf_path, a);
    EXPECT_EQ(bridge().page_count(), 5);
    EXPECT_EQ(source_list().size(), 1u);
}

// The starter returns false without running the body. Both flows must then report the failure
// before they return, which is why the flag and the status are checked without pumping events.
TEST_F(Sources, AJobThreadThatCannotStartIsAFailedJob)
{
    const fs::path a = write("a.pdf", pages_of_width(5, 300));
    const fs::path b = write("b.pdf", pages_of_width(3, 600));
    open(a, 5);
    sources::source_seams().start_thread = [](const char*, std::function<void()>) { return false; };
    sources::add_pdf_source(weak(), b);
    EXPECT_FALSE(state().source_job_running);
    EXPECT_EQ(bridge().status_text().toStdString(), "Add PDF failed: could not start the merge-add thread");
    sources::remove_source_at_row(weak(), 0, false);
    EXPECT_FALSE(state().source_job_running);
    EXPECT_EQ(bridge().status_text().toStdString(), "could not start the removal thread");
    EXPECT_EQ(state().pdf_path, a);
    EXPECT_EQ(source_list(), (std::vector<std::pair<std::string, std::uint32_t>>{{"a.pdf", 5}}));
}

// Two ways for the working PDF to be bad lead to two refusals: in one the job runs and the engine
// fails on the bytes, in the other the changed file is noticed before any job starts. The list and
// the path must outlast both.
TEST_F(Sources, ADamagedWorkingPdfShowsTheEnginesTextAndKeepsTheRow)
{
    struct Case {
        const char* what;
        bool held_as_damaged;  // the window's own hold is on the damaged bytes
        std::string status;
    };
    const Case cases[] = {
        // The engine's own words, nothing in front.
        {"damaged as the window holds it", true, "file not in PDF format or corrupted"},
        // Cut short in place since it opened: nothing is cut from what it holds now.
        {"cut short in place since it opened", false, "PDF nguồn đã thay đổi trên đĩa kể từ khi mở"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a file name of its own; with the same name, the path and page count left
        // by the previous case would end the wait in `open` too early.
        const fs::path a = write(fmt::format("a{}.pdf", n++), pages_of_width(3, 300));
        open(a, 3);
        // The counts add up to the three pages, so the list check passes, and with two sources a
        // removal has pages to cut. With one source the file would not be read at all.
        pdf::sources_set(std::vector<pdf::PdfSource>{{"a.pdf", 1}, {"b.pdf", 2}});
        // Truncation rewrites the same file instead of putting a new one under the name, so the
        // window's hold sees the damage too.
        std::ofstream(a, std::ios::trunc) << "%PDF-1.7\ncut off";
        // A new hold taken after the damage makes the present bytes the ones the window opened.
        // They no longer count as changed, and the removal goes on to the cut, which fails.
        if (c.held_as_damaged)
            state().source_held = platform::HeldFile::open(a);
        bridge().set_status_text({});
        sources::remove_source_at_row(weak(), 0, false);
        ASSERT_TRUE(pump_until([&] { return !state().source_job_running; }));
        EXPECT_EQ(bridge().status_text().toStdString(), c.status);
        EXPECT_EQ(source_list().size(), 2u);
        EXPECT_EQ(state().pdf_path, a);
    }
}

// An added PDF is merged onto the pages the window opened: a working PDF
// written in place since is not merged from, and the document stays.
TEST_F(Sources, AnAddOntoAWorkingPdfWrittenInPlaceIsRefused)
{
    const fs::path a = write("a.pdf", pages_of_width(3, 300));
    const fs::path b = write("b.pdf", pages_of_width(2, 400));
    open(a, 3);
    std::ofstream(a, std::ios::trunc) << "%PDF-1.7\ncut off";
    bridge().set_status_text({});
    sources::add_pdf_source(weak(), b);
    // The refusal comes before a thread is started, so it can be checked at once.
    EXPECT_FALSE(state().source_job_running);
    EXPECT_EQ(bridge().status_text().toStdString(), "Add PDF failed: PDF nguồn đã thay đổi trên đĩa kể từ khi mở");
    EXPECT_EQ(state().pdf_path, a);
    EXPECT_EQ(bridge().page_count(), 3);
}

// Replaces a document of three sources with a file that is no PDF. The old document is taken down
// first and comes back when the open fails, so the case checks both the state in between and
// everything that make_restore kept.
TEST_F(Sources, AReplacementThatCannotBeOpenedBringsBackTheDocumentAndItsPlacedPages)
{
    open_three_sources();
    place(0, {1, 5});
    place(1, {8});
    const auto undo_steps = state().history.undo.size();
    const std::string title = bridge().file_status().toStdString();
    const fs::path working = *state().pdf_path;
    const fs::path broken = dir.path() / "broken.pdf";
    std::ofstream(broken) << "not a PDF at all";

    sources::replace_pdf_source({broken, weak()});
    // Checked before any event is handled: the pages are dropped within the call itself, while the
    // slides stay.
    EXPECT_EQ(placed_pages(), (std::vector<std::vector<std::uint32_t>>{{}, {}}));  // dropped while it opens
    // The replacement clears the path, so this cannot hold too early; it becomes true once the old
    // PDF has been opened again.
    ASSERT_TRUE(pump_until([&] { return state().pdf_path == working && bridge().page_count() == 9; }));

    EXPECT_EQ(bridge().status_text().toStdString(), "Không mở được PDF mới; giữ bản cũ");
    EXPECT_EQ(placed_pages(), (std::vector<std::vector<std::uint32_t>>{{1, 5}, {8}}));
    EXPECT_EQ(state().history.undo.size(), undo_steps);
    EXPECT_EQ(source_list(),
              (std::vector<std::pair<std::string, std::uint32_t>>{{"a.pdf", 4}, {"b.pdf", 3}, {"c.pdf", 2}}));
    EXPECT_TRUE(pump_until([&] { return bridge().file_status().toStdString() == title; }));
    // The way back is used up with the failed open; kept any longer, it could act again with
    // values that were already moved out.
    EXPECT_FALSE(state().restore_after_failed_open);
}

// The way back belongs to the replacement's own open. Once B has opened it must be gone, or the
// failure of some later file would bring A's pages 0 and 4 back onto a document that shows B.
TEST_F(Sources, OnceTheReplacementHasOpenedALaterFailedOpenRestoresNothing)
{
    const fs::path a = write("a.pdf", pages_of_width(5, 300));
    const fs::path b = write("b.pdf", pages_of_width(3, 600));
    open(a, 5);
    place(0, {0, 4});
    sources::replace_pdf_source({b, weak()});
    open(b, 3);  // already asked for: this waits for it
    EXPECT_FALSE(state().restore_after_failed_open);

    const fs::path broken = dir.path() / "broken.pdf";
    std::ofstream(broken) << "not a PDF at all";
    results::open_pdf(broken);
    // The path stays at B when the open fails, so the change of the file status is what shows that
    // the failure has arrived.
    ASSERT_TRUE(pump_until([&] { return bridge().file_status().toStdString() != "b.pdf"; }));
    EXPECT_EQ(placed_pages(), (std::vector<std::vector<std::uint32_t>>{{}}));
    EXPECT_EQ(state().pdf_path, b);
}

// The history a removal starts again counts from 1, where a draft written
// after the first edit also stood: the removal is drafted all the same.
TEST_F(Sources, ARemovalIsDraftedThoughTheLastDraftStoodAtTheSameCount)
{
    open_three_sources();
    place(0, {0, 5});  // B's page: the removal asks first
    ASSERT_EQ(state().history.revision, 2u);
    // Stands for a draft written after the first of the two edits. The removal starts the history
    // again at revision 1, so a draft count left at 1 would make the new state look drafted
    // already.
    state().draft_revision = 1;
    Q_EMIT bridge().remove_pdf_source(QStringLiteral("remove"), 1);
    std::exchange(state().pending_confirm, {})();
    ASSERT_TRUE(pump_until([&] { return !state().source_job_running && bridge().page_count() == 6; }));
    ASSERT_EQ(state().history.revision, 1u);
    testing::internal::CaptureStderr();
    files::draft_tick(files::DraftContext{weak()});
    // The draft is written in the background, so the busy count has to fall to 0 before the log
    // can be read; the events handled next deliver what was posted last.
    ASSERT_TRUE(pump_until([] { return files::save_busy_flag().load() == 0; }));
    QCoreApplication::processEvents();
    const std::string err = testing::internal::GetCapturedStderr();
    const auto at = err.find("[M5] autosave -> ");
    ASSERT_NE(at, std::string::npos) << err;
    // The marker is 17 characters long, so the path starts 17 past its position and runs up to the
    // end of that line.
    const fs::path draft = err.substr(at + 17, err.find('\n', at) - at - 17);
    EXPECT_TRUE(fs::exists(draft)) << draft;
    std::error_code ec;
    fs::remove(draft, ec);
    fs::remove(*state().pdf_path, ec);
    // SetUp does not clear the lock kept in the shared state, so it is let go here and the next
    // case starts without it.
    state().document_lock.reset();
}
