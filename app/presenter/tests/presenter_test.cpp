// The presenter window's life, clock, navigation and render jobs on the real
// main window and editor, offscreen on one screen, with the real compositor.
#include "presenter_support.hpp"

#include "qm/core/model.hpp"
#include "qm/platform/config.hpp"
#include "qm/renderer/resize_settle_controller.hpp"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>

#include <fmt/format.h>

#include <filesystem>
#include <map>
#include <optional>

namespace {

using namespace qm::presenter;
using namespace qm::presenter::test;
using namespace std::chrono_literals;

// Plain strings, so a failed comparison prints readable text.
std::string s(const QString& q) { return q.toStdString(); }

// Draws a rectangle through the bridge in the order a hand would: choose the tool, press, move,
// commit. Going back to the select tool leaves the editor as it was for the next call.
void add_rect_mark(qm::ui::AppBridge& bridge)
{
    bridge.set_tool(QStringLiteral("rect"));
    Q_EMIT bridge.begin_tool_gesture(4, 15, 15);
    Q_EMIT bridge.tool_gesture_move(35, 35);
    Q_EMIT bridge.commit_drawn_mark();
    bridge.set_tool(QStringLiteral("select"));
}

// The basic opening: the log line, an ordinary visible window of 1280 x 720, the texts, and both
// pictures equal to what the compositor gives for slides 0 and 1.
TEST_F(PresenterCase, OpensWindowedOnOneScreenWithTheFirstTwoSlidesComposed)
{
    colour_document(3);
    presenter->open(false);
    ASSERT_TRUE(presenter->is_open());
    const QRect host = QGuiApplication::screens().front()->geometry();
    // The screen's size is read from the platform, so the case does not depend on a particular
    // offscreen default.
    EXPECT_EQ(count_lines(fmt::format("[M7] presenter open monitors=1 second=false host={},{},{}x{}", host.x(),
                                      host.y(), host.width(), host.height())),
              1u);
    QQuickWindow* w = presenter->window();
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->windowStates() & Qt::WindowFullScreen);
    EXPECT_EQ(w->width(), 1280);
    EXPECT_EQ(w->height(), 720);
    EXPECT_EQ(s(view().counter_text()), "1 / 3");
    EXPECT_TRUE(view().has_next());
    // The pictures come from another thread, and this line marks their arrival. Reading them
    // earlier would find them empty.
    ASSERT_TRUE(wait_line("[M7] presenter refresh cur=0 notes_len=0"));
    EXPECT_EQ(rgba_bytes(view().current_image()), rgba_bytes(composed(0)));
    EXPECT_EQ(rgba_bytes(view().next_image()), rgba_bytes(composed(1)));
    // Two null images would also compare equal above, so the size shows that there is a picture at
    // all.
    EXPECT_EQ(view().current_image().size(), QSize(960, 540));
    // Composed on white: handed over as opaque, so the window neither converts nor scans them.
    EXPECT_FALSE(view().current_image().hasAlphaChannel());
    EXPECT_FALSE(view().next_image().hasAlphaChannel());
}

// Time moves only by clock->advance and the texts only by clock_tick, so every value here is
// exact.
TEST_F(PresenterCase, TheClockCountsFromOpeningAndReopeningStartsAgain)
{
    colour_document(2);
    presenter->open(false);
    presenter->clock_tick();
    EXPECT_EQ(s(view().elapsed_text()), "00:00");
    EXPECT_EQ(s(view().clock_text()), "09:05");
    // 754 seconds are 12 minutes and 34 seconds.
    clock->advance(754s);
    presenter->clock_tick();
    EXPECT_EQ(s(view().elapsed_text()), "12:34");
    // Opening while open changes nothing: the same window, the clock goes on.
    QQuickWindow* first = presenter->window();
    // Asks for a presenting window this time, yet the open one is neither replaced nor logged
    // again.
    presenter->open(true);
    EXPECT_EQ(presenter->window(), first);
    EXPECT_EQ(count_lines("[M7] presenter open"), 1u);
    presenter->clock_tick();
    EXPECT_EQ(s(view().elapsed_text()), "12:34");
    presenter->restart_clock();
    presenter->clock_tick();
    EXPECT_EQ(s(view().elapsed_text()), "00:00");
    // One hour after the restart, the first value that is written with hours.
    clock->advance(3600s);
    time_of_day = {0, 0};
    presenter->clock_tick();
    EXPECT_EQ(s(view().elapsed_text()), "1:00:00");
    EXPECT_EQ(s(view().clock_text()), "00:00");
    // F6 three times: closes, opens again from "00:00".
    presenter->toggle();
    EXPECT_FALSE(presenter->is_open());
    // The earlier pointer may be dangling by now, so it is only compared and not followed.
    EXPECT_FALSE(first == presenter->window());
    presenter->toggle();
    ASSERT_TRUE(presenter->is_open());
    presenter->clock_tick();
    EXPECT_EQ(s(view().elapsed_text()), "00:00");
}

// The window asks for a step through its signals, the main window moves at once, and the presenter
// catches up when its clock ticks. Steps past either end do nothing.
TEST_F(PresenterCase, NavigationMovesTheMainWindowWithoutWrappingAndTheWindowFollowsInOneTick)
{
    colour_document(3);
    presenter->open(false);
    ASSERT_TRUE(jobs_settle());
    QQuickWindow* w = presenter->window();
    // Calls the window's signals by name, as its markup would, so the path from signal to main
    // window is the real one.
    const auto emit_signal = [w](const char* name) { QMetaObject::invokeMethod(w, name); };
    // Already at slide 0, where a step back yields nothing.
    emit_signal("go_previous");
    EXPECT_EQ(nav().current_slide(), 0);
    emit_signal("go_next");
    EXPECT_EQ(nav().current_slide(), 1);
    EXPECT_EQ(s(view().counter_text()), "1 / 3") << "the window follows at the next tick";
    presenter->clock_tick();
    EXPECT_EQ(s(view().counter_text()), "2 / 3");
    emit_signal("go_last");
    EXPECT_EQ(nav().current_slide(), 2);
    // Slide 2 is the last of three, so this must not wrap round to slide 0.
    emit_signal("go_next");
    EXPECT_EQ(nav().current_slide(), 2);
    presenter->clock_tick();
    EXPECT_EQ(s(view().counter_text()), "3 / 3");
    EXPECT_FALSE(view().has_next());
    ASSERT_TRUE(wait_line("[M7] presenter refresh cur=2"));
    ASSERT_TRUE(jobs_settle());
    // The picture left from the slide before has to be removed, not just covered by has_next being
    // false.
    EXPECT_TRUE(view().next_image().isNull()) << "after the last slide the next frame is empty";
    EXPECT_EQ(rgba_bytes(view().current_image()), rgba_bytes(composed(2)));
    emit_signal("go_first");
    EXPECT_EQ(nav().current_slide(), 0);
    // A tick with nothing moved starts no job.
    presenter->clock_tick();
    ASSERT_TRUE(jobs_settle());
    // Counted after the tick that follows go_first has done its work, so the next tick truly has
    // nothing new to show.
    const auto started = presenter->render_counts().started.load();
    presenter->clock_tick();
    EXPECT_EQ(presenter->render_counts().started.load(), started);
}

// An edit on the same slide has to be noticed as well as a move. Frame reuse is off in this
// fixture, so the undo also costs exactly one job.
TEST_F(PresenterCase, AMarkAddedOrUndoneRefreshesWithinOneTick)
{
    colour_document(2);
    presenter->open(false);
    ASSERT_TRUE(jobs_settle());
    const auto started = presenter->render_counts().started.load();
    add_rect_mark(bridge());
    presenter->clock_tick();
    EXPECT_EQ(presenter->render_counts().started.load(), started + 1);
    Q_EMIT bridge().undo();
    presenter->clock_tick();
    EXPECT_EQ(presenter->render_counts().started.load(), started + 2);
    ASSERT_TRUE(jobs_settle());
    EXPECT_EQ(rgba_bytes(view().current_image()), rgba_bytes(composed(0)));
}

// Covers the two ways a superseded job can lose: its finished result is dropped when it arrives,
// or the job finds itself out of date and does not compose at all.
TEST_F(PresenterCase, OfTwoQuickChangesOnlyTheSecondShows)
{
    colour_document(3);
    presenter->open(false);
    ASSERT_TRUE(jobs_settle());
    // Set after the opening's own job has settled, so the list holds just the jobs requested
    // below.
    hold_jobs = true;
    // The first job finishes and posts before the second request: its result is dropped on arrival.
    nav().slide_nav_go_to(1, 1);
    presenter->clock_tick();
    // Runs on this thread. The result is posted to the event loop but not delivered yet, because
    // no events are processed before the next request.
    run_held_jobs();
    nav().slide_nav_go_to(2, 1);
    presenter->clock_tick();
    // Delivers the result for slide 1, which is now out of date.
    QCoreApplication::processEvents();
    run_held_jobs();
    ASSERT_TRUE(jobs_settle());
    EXPECT_EQ(count_lines("[M7] presenter refresh cur=1"), 0u);
    EXPECT_EQ(count_lines("[M7] presenter refresh cur=2"), 1u);
    // Two requests before either job holds the engine: the older one composes nothing.
    nav().slide_nav_go_to(1, -1);
    presenter->clock_tick();
    nav().slide_nav_go_to(0, -1);
    presenter->clock_tick();
    // Both jobs are waiting at this point and neither has run, so the difference afterwards
    // belongs to these two alone.
    const auto composed_before = presenter->render_counts().compositions.load();
    run_held_jobs();
    ASSERT_TRUE(jobs_settle());
    EXPECT_EQ(presenter->render_counts().compositions.load(), composed_before + 1) << "only the job at 0";
    // Only the job that skipped composing is counted as stale. The earlier one, composed and then
    // dropped on arrival, is not.
    EXPECT_EQ(presenter->render_counts().stale.load(), 1u);
    EXPECT_EQ(count_lines("[M7] presenter refresh cur=2"), 1u);
    EXPECT_EQ(count_lines("[M7] presenter refresh cur=1"), 0u);
    // One from the opening and one from coming back to slide 0.
    EXPECT_EQ(count_lines("[M7] presenter refresh cur=0"), 2u);
    EXPECT_EQ(s(view().counter_text()), "1 / 3");
    EXPECT_EQ(rgba_bytes(view().current_image()), rgba_bytes(composed(0)));
}

// A result must fit both the window that asked for it and the document it was made from. Three
// cases follow: the window closed, the window closed and opened again, and the document replaced.
TEST_F(PresenterCase, ClosingMidCompositionOrAnotherDocumentDropsTheResult)
{
    colour_document(2);
    hold_jobs = true;
    presenter->open(false);
    presenter->close();
    // The job outlives its window here and must cope with having nothing to deliver to.
    run_held_jobs();
    ASSERT_TRUE(jobs_settle());
    EXPECT_EQ(count_lines("[M7] presenter refresh"), 0u);
    // Reopened meanwhile: the new window does not take the old one's pictures.
    presenter->open(false);
    // Sets the first window's job aside, so that it can run after the second window is open and
    // waiting for a job of its own.
    auto first = std::move(held);
    held.clear();
    presenter->close();
    presenter->open(false);
    // The second opening asked for exactly one job, which stays held while the old one runs.
    ASSERT_EQ(held.size(), 1u);
    for (auto& job : first)
        job();
    // It ran here, on this thread: what it posted runs on the next turns of the loop.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(count_lines("[M7] presenter refresh"), 0u);
    // Another document took the window's place while composing.
    ++state().document_generation;
    // This job was requested before the generation changed, so its pictures belong to the former
    // document.
    run_held_jobs();
    ASSERT_TRUE(jobs_settle());
    EXPECT_EQ(count_lines("[M7] presenter refresh"), 0u);
    EXPECT_TRUE(view().current_image().isNull());
    hold_jobs = false;
    // A fresh request under the new generation gets through, which shows that the drops above did
    // not block the window for good.
    presenter->render_setup();
    ASSERT_TRUE(wait_line("[M7] presenter refresh cur=0"));
}

// With frame reuse on, a step forward is served from pictures already made, and the job that
// follows prepares the slide after next.
TEST_F(PresenterCase, AStepForwardShowsPicturesComposedBeforeAndTheSlideAfterNextIsComposedAhead)
{
    // SetUp installed the presenter with reuse off. Hooks are handed over on installing, so
    // changing this one needs a second install.
    hooks.reuse_frames = true;
    install();
    colour_document(4);
    presenter->open(false);
    ASSERT_TRUE(wait_line("[M7] presenter refresh cur=0"));
    ASSERT_TRUE(jobs_settle());
    EXPECT_EQ(presenter->render_counts().ahead.load(), 1u) << "slide 3 composed after slides 1 and 2";
    // Slides 2 and 3 are known: the window has them within the tick, no job composes them.
    const auto composed_before = presenter->render_counts().compositions.load();
    nav().slide_nav_go_to(1, 1);
    presenter->clock_tick();
    // Checked without waiting: the line must already be there when the tick returns.
    EXPECT_EQ(count_lines("[M7] presenter refresh cur=1"), 1u);
    EXPECT_EQ(rgba_bytes(view().current_image()), rgba_bytes(composed(1)));
    EXPECT_EQ(rgba_bytes(view().next_image()), rgba_bytes(composed(2)));
    ASSERT_TRUE(jobs_settle());
    // Slides 2 and 3 were composed earlier, so composing either again would raise the count by
    // more than one.
    EXPECT_EQ(presenter->render_counts().compositions.load(), composed_before + 1) << "only slide 4, ahead";
    EXPECT_EQ(presenter->render_counts().ahead.load(), 2u);
    // A changed slide is composed again; undone, its earlier picture is its picture again.
    add_rect_mark(bridge());
    presenter->clock_tick();
    ASSERT_TRUE(wait_line("[M7] presenter refresh cur=1", 2));
    ASSERT_TRUE(jobs_settle());
    // Kept to show later that the undo really brings back a different picture.
    const QByteArray marked = rgba_bytes(composed(1));
    EXPECT_EQ(rgba_bytes(view().current_image()), marked);
    Q_EMIT bridge().undo();
    presenter->clock_tick();
    // Again without a wait: the picture from before the mark is found and shown within the tick.
    // This is the third line, after the step and the mark.
    EXPECT_EQ(count_lines("[M7] presenter refresh cur=1"), 3u);
    EXPECT_EQ(rgba_bytes(view().current_image()), rgba_bytes(composed(1)));
    EXPECT_NE(rgba_bytes(view().current_image()), marked);
    // Another document: nothing of the old one is shown again.
    ++state().document_generation;
    presenter->render_setup();
    // If an old picture had been reused, a fourth line would be here already.
    EXPECT_EQ(count_lines("[M7] presenter refresh cur=1"), 3u) << "composed anew, not at once";
    ASSERT_TRUE(wait_line("[M7] presenter refresh cur=1", 4));
}

// Compares every pixel with opaque white. A null image skips the loops and is reported as not
// white, so an absent picture cannot pass.
bool all_white(const QImage& image)
{
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    for (int y = 0; y < rgba.height(); ++y)
        for (int x = 0; x < rgba.width(); ++x)
            if (rgba.pixel(x, y) != qRgb(255, 255, 255))
                return false;
    return !rgba.isNull();
}

// Slides stay presentable when the PDF behind them is gone. Clearing the state directly stands for
// removing the last source.
TEST_F(PresenterCase, WithoutAPdfItShowsTheSlidesAsTheyAreNotThePicturesOfTheOneThatWent)
{
    colour_document(2);
    presenter->open(false);
    ASSERT_TRUE(wait_line("[M7] presenter refresh cur=0"));
    ASSERT_TRUE(jobs_settle());
    // The page colour shows first. Without this check the white pictures further down would prove
    // nothing.
    ASSERT_FALSE(all_white(view().current_image()));
    // The last source removed: its pages leave the slides, and the history starts again.
    const auto old_pdf = *state().pdf_path;
    for (auto& slide : state().project.slides)
        slide.items.clear();
    state().pdf_path.reset();
    state().history = qm::core::UndoHistory{};
    state().history.revision = 1;
    presenter->clock_tick();
    // The second such line: the first came from the opening, before the PDF went.
    ASSERT_TRUE(wait_line("[M7] presenter refresh cur=0", 2));
    ASSERT_TRUE(jobs_settle());
    // A white frame of full size, not an empty one: the slide was composed without its pages.
    EXPECT_EQ(view().current_image().size(), QSize(960, 540));
    EXPECT_TRUE(all_white(view().current_image())) << "not the page that went";
    EXPECT_TRUE(all_white(view().next_image()));
    nav().slide_nav_go_to(1, 1);
    presenter->clock_tick();
    EXPECT_EQ(s(view().counter_text()), "2 / 2") << "the counter follows the slide";
    EXPECT_FALSE(view().has_next());
    // A mark drawn now is in the picture.
    add_rect_mark(bridge());
    presenter->clock_tick();
    ASSERT_TRUE(wait_line("[M7] presenter refresh cur=1"));
    ASSERT_TRUE(jobs_settle());
    EXPECT_FALSE(all_white(view().current_image()));
    // Another PDF in its place at an equal revision and document: composed anew.
    state().history.revision = 1;
    // This tick takes up the change of revision, so that the PDF path is the only thing that
    // differs at the next one.
    presenter->clock_tick();
    ASSERT_TRUE(jobs_settle());
    const auto started = presenter->render_counts().started.load();
    state().pdf_path = old_pdf;
    presenter->clock_tick();
    // Neither slide, revision nor generation has moved, so the new job comes from the path alone.
    EXPECT_EQ(presenter->render_counts().started.load(), started + 1);
    ASSERT_TRUE(jobs_settle());
}

// The middle mark has no text. It adds neither a blank line nor to the count, so notes_len is 2:
// it counts the notes, not their characters.
TEST_F(PresenterCase, NotesOfTheCurrentSlideJoinedAndCounted)
{
    colour_document(2);
    auto& marks = state().project.slides[0].marks;
    for (auto [kind, text] : std::vector<std::pair<qm::core::ToolKind, const char*>>{
             {qm::core::ToolKind::Text, "Mở đầu"}, {qm::core::ToolKind::Note, ""}, {qm::core::ToolKind::Note, "Hỏi đáp"}}) {
        qm::core::Mark m;
        m.kind = kind;
        m.text = text;
        marks.push_back(m);
    }
    presenter->open(false);
    // The notes are in place as soon as the window opens, before the render job's line is awaited.
    EXPECT_EQ(s(view().notes_text()), "Mở đầu\nHỏi đáp");
    ASSERT_TRUE(wait_line("[M7] presenter refresh cur=0 notes_len=2"));
}

// Closing is put off to the event loop in both ways, since destroying the window inside its own
// handler would pull it away from running code.
TEST_F(PresenterCase, RequestCloseAndItsOwnCloseGoFromTheEventLoop)
{
    colour_document(1);
    bridge().set_presenting(true);
    presenter->open(false);
    QQuickWindow* w = presenter->window();
    QMetaObject::invokeMethod(w, "request_close");
    EXPECT_TRUE(presenter->is_open()) << "not inside the window's own handler";
    ASSERT_TRUE(pump_until([&] { return !presenter->is_open(); }));
    EXPECT_TRUE(bridge().presenting()) << "the presentation goes on";
    presenter->open(false);
    // The window's own close, as its title bar would do it. The window object is still there on
    // the next line, hidden, and goes when the loop turns.
    presenter->window()->close();
    EXPECT_FALSE(presenter->window()->isVisible()) << "it hides at once";
    ASSERT_TRUE(pump_until([&] { return !presenter->is_open(); }));
    bridge().set_presenting(false);
}

// The state callbacks open and close the window explicitly, while invoke_open_presenter toggles
// it: the first call opens and the second closes.
TEST_F(PresenterCase, TheCellsAndTheOpenPresenterCallbackOpenAndClose)
{
    colour_document(1);
    ASSERT_TRUE(state().open_presenter);
    state().open_presenter(false);
    EXPECT_TRUE(presenter->is_open());
    state().close_presenter();
    EXPECT_FALSE(presenter->is_open());
    qm::presenter::test::window().invoke_open_presenter();
    EXPECT_TRUE(presenter->is_open());
    qm::presenter::test::window().invoke_open_presenter();
    EXPECT_FALSE(presenter->is_open());
}

// Three failures in turn, each with a fresh install because the hooks are handed over at that
// point: markup that does not exist, fonts that do not load, and a PDF that is gone.
TEST_F(PresenterCase, FailuresSayWhatFailed)
{
    colour_document(1);
    // The window cannot be built.
    hooks.markup = QUrl(QStringLiteral("qrc:/nowhere/PresenterWindow.qml"));
    install();
    presenter->open(false);
    EXPECT_FALSE(presenter->is_open());
    // The failure is logged in place of the opening line, not in addition to it.
    EXPECT_EQ(count_lines("[M7] tao PresenterWindow that bai: "), 1u);
    EXPECT_EQ(count_lines("[M7] presenter open"), 0u);
    // The fonts cannot be loaded: nothing posted.
    hooks.markup = QUrl();
    hooks.load_fonts = []() -> std::expected<qm::exporter::TextFonts, std::string> {
        return std::unexpected(std::string("no faces"));
    };
    install();
    presenter->open(false);
    ASSERT_TRUE(wait_line("[M7] load_fonts: no faces"));
    // Settled before counting, so a late result could not slip in after the check.
    ASSERT_TRUE(jobs_settle());
    EXPECT_EQ(count_lines("[M7] presenter refresh"), 0u);
    // The PDF has gone: the composition fails, the images stay as they were.
    hooks.load_fonts = nullptr;
    install();
    // Removed after the document was loaded but before the window opens, so it is the render job
    // that fails to read it.
    std::filesystem::remove(*state().pdf_path);
    presenter->open(false);
    ASSERT_TRUE(wait_line("[M7] compose_slides: "));
    // The refresh is still logged with the slide and the notes, although no picture was delivered.
    ASSERT_TRUE(wait_line("[M7] presenter refresh cur=0 notes_len=0"));
    EXPECT_TRUE(view().current_image().isNull());
}

} // namespace

namespace {

// The environment record as a case changes it, put back when the case ends.
struct ConfigScope {
    // Taken when the object is built, so a case must declare it before installing its own values.
    std::map<std::string, std::string> saved = qm::platform::config().snapshot();
    // Runs on every way out of the case, including a failed ASSERT, so later cases see the
    // original environment.
    ~ConfigScope() { qm::platform::install_test_config(qm::platform::Config::from_map(saved)); }
};

} // namespace

// Opened by the program, the window's resize settle runs with the period the
// environment gives (QM_RESIZE_MS, else 150), as the main window's does.
TEST_F(PresenterCase, TheOpenedWindowSettlesWithThePeriodOfTheEnvironment)
{
    ConfigScope scope;
    struct Row {
        std::optional<std::string> value;
        uint64_t period;
    };
    // Unset gives 150. "0" is a valid value and stays 0, while "20ms" is not a plain number and
    // falls back to 150.
    for (const Row& row : {Row{std::nullopt, 150}, Row{"400", 400}, Row{"0", 0}, Row{"20ms", 150}}) {
        SCOPED_TRACE(row.value.value_or("(unset)"));
        // Every row starts from the saved values, so nothing carries over from the row before.
        auto values = scope.saved;
        values.erase("QM_RESIZE_MS");
        if (row.value)
            values["QM_RESIZE_MS"] = *row.value;
        // Installed before the opening, because each row checks the period that a newly opened
        // window picks up.
        qm::platform::install_test_config(qm::platform::Config::from_map(values));
        presenter->open(false);
        ASSERT_TRUE(presenter->is_open());
        auto* settle = presenter->window()->findChild<qm::renderer::ResizeSettleController*>(
            QStringLiteral("resize_settle"));
        ASSERT_NE(settle, nullptr);
        EXPECT_EQ(settle->configured_period_ms(), row.period);
        presenter->close();
        // Lets this row's render jobs end before the next row changes the environment and opens
        // another window.
        ASSERT_TRUE(jobs_settle());
    }
}
