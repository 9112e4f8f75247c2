// Presenting on the real window and editor, offscreen, on a manual clock.
#include "presenting_support.hpp"

#include "qm/pdf/engine.hpp"
#include "qm/ui/row_model.hpp"
#include "qm/ui/theme.hpp"
#include "qm/renderer/program_image.hpp"

#include <QQuickItem>
#include <QMouseEvent>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <mutex>

namespace {

using namespace qm::presenting;
using namespace qm::presenting::test;
using namespace std::chrono_literals;

QQuickItem* find_item(const QString& name)
{
    // Gives null both when the name is not found and when the object is not a visual item.
    return qobject_cast<QQuickItem*>(window().find_item(name));
}

// Pointer events through the window's own dispatch, as the command driver sends them.
void send_pointer(QEvent::Type type, QPoint pos, Qt::MouseButton button)
{
    QQuickWindow& w = window().window();
    // The held buttons are those down after the event: a press includes its own button, a release
    // no longer does.
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton;
    QMouseEvent event(type, QPointF(pos), QPointF(pos), QPointF(w.mapToGlobal(pos)),
                      type == QEvent::MouseMove ? Qt::NoButton : button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &event);
}
void move_to(QPoint pos) { send_pointer(QEvent::MouseMove, pos, Qt::NoButton); }
void click_at(QPoint pos)
{
    // Moves first, so hover has reached the item under the point before the press does.
    move_to(pos);
    send_pointer(QEvent::MouseButtonPress, pos, Qt::LeftButton);
    send_pointer(QEvent::MouseButtonRelease, pos, Qt::LeftButton);
}

bool full_screen() { return (window().window().windowStates() & Qt::WindowFullScreen) != 0; }

// Covers what a single switch of the presenting flag does, on entering and on leaving.
class Toggle : public PresentingCase {};

TEST_F(Toggle, EnteringRunsTheStepsInOrder)
{
    colour_document(3);
    // Gives all three selections values that entering must clear; a property already at its
    // cleared value might send no change signal and would be absent from the order.
    bridge().set_selected_page(7);
    bridge().set_selected_mark(3);
    bridge().set_style_panel_open(true);
    std::vector<std::string> order;
    // Appends a name to the list at each signal. The lambda holds a reference to the local list,
    // so the connections are cut before the test ends.
    const auto watch = [&](auto signal, const char* name) {
        return QObject::connect(&bridge(), signal, &bridge(), [&order, name] { order.emplace_back(name); });
    };
    const auto c1 = watch(&qm::ui::AppBridge::selected_mark_changed, "selected_mark");
    const auto c2 = watch(&qm::ui::AppBridge::style_panel_open_changed, "style_panel_open");
    const auto c3 = watch(&qm::ui::AppBridge::selected_page_changed, "selected_page");
    // Overrides the real screen count, so the result does not depend on the platform
    // configuration.
    screens = 1;
    int opened = 0;
    state().open_presenter = [&](bool) { ++opened; };

    bridge().set_presenting(true);
    QObject::disconnect(c1);
    QObject::disconnect(c2);
    QObject::disconnect(c3);

    EXPECT_TRUE(full_screen());
    EXPECT_EQ(order, (std::vector<std::string>{"selected_mark", "style_panel_open", "selected_page"}));
    EXPECT_EQ(bridge().selected_mark(), -1);
    EXPECT_EQ(bridge().selected_page(), -1);
    EXPECT_FALSE(bridge().style_panel_open());
    EXPECT_EQ(opened, 0) << "one screen: the slideshow runs in this window alone";
    // The trace is armed first, and its note says what the switch did.
    ASSERT_EQ(trace.size(), 2u);
    EXPECT_EQ(trace[0], "arm");
    // The manual clock stands still during the switch, which is why t and all three step timings
    // are exactly zero.
    EXPECT_EQ(trace[1], "present t=0ms on=true fs 0.0 sel 0.0 pres 0.0");
    // The current slide's pages at presentation width, and the next slide's.
    bool current = false, next = false;
    // The high part of a page image's key is compared with the slide index: 0 is the current slide
    // and 1 the next. Other kinds of request are skipped.
    for (const auto& r : sent)
        if (const auto* p = std::get_if<qm::render::request::PageImage>(&r)) {
            current |= qm::render::key_high(p->key) == 0;
            next |= qm::render::key_high(p->key) == 1;
        }
    EXPECT_TRUE(current);
    EXPECT_TRUE(next);
    EXPECT_FALSE(state().pres_diag_instant) << "only under QM_PRES_DIAG";
    EXPECT_TRUE(timers.empty()) << "no delayed refresh on entering";
}

TEST_F(Toggle, LeavingClosesThePresenterAndRefreshesTwice)
{
    // Advanced before entering, so the note's t shows time counted from the startup hook and not
    // from the switch.
    clock->advance(1234ms);
    int closed = 0;
    state().close_presenter = [&] { ++closed; };
    bridge().set_presenting(true);
    // Drops the two notes of entering; the two counted below belong to leaving.
    trace.clear();
    // A marker value: as long as it reads 1, no measurement has replaced it.
    bridge().set_zoom_percent(1);
    bridge().set_presenting(false);
    EXPECT_FALSE(full_screen());
    EXPECT_EQ(closed, 1);
    ASSERT_EQ(trace.size(), 2u);
    EXPECT_EQ(trace[1], "present t=1234ms on=false fs 0.0 sel 0.0 pres 0.0");
    ASSERT_EQ(timers.size(), 2u);
    EXPECT_EQ(timers[0].first, 350ms);
    EXPECT_EQ(timers[1].first, 800ms);
    EXPECT_EQ(bridge().zoom_percent(), 1) << "measured only when the timers run";
    // The new canvas size is set after leaving but before the timers run, so the 25 below can only
    // come from the delayed refresh.
    canvas = {480, 270};
    run_timers();
    EXPECT_EQ(bridge().zoom_percent(), 25);
}

// Goes through the switch twice, from a maximized and from a normal window, since a return to one
// fixed state would pass only one of the two.
TEST_F(Toggle, LeavingGoesBackToAMaximizedWindow)
{
    window().window().showMaximized();
    bridge().set_presenting(true);
    EXPECT_TRUE(full_screen());
    bridge().set_presenting(false);
    EXPECT_TRUE(window().window().windowStates() & Qt::WindowMaximized);
    window().window().showNormal();
    bridge().set_presenting(true);
    bridge().set_presenting(false);
    EXPECT_EQ(window().window().windowStates(), Qt::WindowNoState);
}

TEST_F(Toggle, DiagnosisInstantUnderTheSwitch)
{
    // The fixture's own installation has to go first, otherwise two would answer the same switch.
    // The new pointer is stored in the same member, so TearDown deletes it as usual.
    delete presenting;
    PresentingHooks hooks;
    hooks.now = [c = clock] { return c->now(); };
    hooks.arm_trace = [] {};
    hooks.trace_note = [](std::string_view) {};
    hooks.single_shot = [](std::chrono::milliseconds, std::function<void()>) {};
    hooks.pres_diag = true;
    hooks.start_timers = false;
    presenting = install_presenting(window(), ed, std::move(hooks));
    // Moves the clock off its starting point, so the recorded instant is shown to be that of the
    // switch and not of the installation.
    clock->advance(5s);
    bridge().set_presenting(true);
    ASSERT_TRUE(state().pres_diag_instant);
    EXPECT_EQ(*state().pres_diag_instant, clock->now());
}

TEST_F(Toggle, TheControlsWakeWheneverPresentingChanges)
{
    // The window is shown because controls_shown is checked as well as the two properties set by
    // hand.
    window().show();
    QQuickItem* ws = find_item(QStringLiteral("editor_workspace"));
    ASSERT_NE(ws, nullptr);
    // Puts the controls to rest by hand. The same is done again before leaving, so each direction
    // has to wake them by itself.
    ws->setProperty("controls_visible", false);
    ws->setProperty("controls_idle_ticks", 5);
    bridge().set_presenting(true);
    EXPECT_TRUE(ws->property("controls_visible").toBool());
    EXPECT_EQ(ws->property("controls_idle_ticks").toInt(), 0);
    EXPECT_TRUE(ws->property("controls_shown").toBool());
    ws->setProperty("controls_visible", false);
    ws->setProperty("controls_idle_ticks", 5);
    bridge().set_presenting(false);
    EXPECT_TRUE(ws->property("controls_visible").toBool());
    EXPECT_EQ(ws->property("controls_idle_ticks").toInt(), 0);
}

// Covers the transition clock, which counts from 0 to 700 ms after a slide change and then rests.
class Clock : public PresentingCase {};

TEST_F(Clock, AChangeRunsFromItsFirstPoseToItsLastOver700Milliseconds)
{
    window().show();
    colour_document(2);
    QQuickItem* ws = find_item(QStringLiteral("editor_workspace"));
    ASSERT_NE(ws, nullptr);
    // Lets any change started by loading the document run out, so the clock rests at its cap
    // before the change under test.
    advance(1000ms);
    EXPECT_EQ(bridge().slide_anim_clock(), 700);
    nav().slide_nav_go_to(1, 1);
    // Runs a tick with no time passed: 0 ms since the selection puts the clock at 0, the first
    // pose.
    advance(0ms);
    EXPECT_EQ(bridge().slide_anim_clock(), 0);
    EXPECT_DOUBLE_EQ(ws->property("transition_progress").toDouble(), 0.0);
    // Progress is at its middle after 300 ms, not 350: the movement is laid over 600 ms although
    // the clock runs on to 700.
    advance(300ms);
    EXPECT_EQ(bridge().slide_anim_clock(), 300);
    EXPECT_DOUBLE_EQ(ws->property("transition_progress").toDouble(), 0.5);
    advance(400ms);
    EXPECT_EQ(bridge().slide_anim_clock(), 700);
    EXPECT_DOUBLE_EQ(ws->property("transition_progress").toDouble(), 1.0);
    // Another tick past the end must leave the clock at its cap.
    advance(100ms);
    EXPECT_EQ(bridge().slide_anim_clock(), 700);
    EXPECT_FALSE(bridge().cube_snapshot_taken());
}

// The program shows its first slide with go_to_slide: there is nothing to
// change from, so no clock runs (each of its writes would cost a frame), and
// the next real change still runs its whole clock.
TEST_F(Clock, TheSlideShownAtOnceRunsNoClockAndTheNextChangeStillDoes)
{
    window().show();
    colour_document(2);
    QQuickItem* ws = find_item(QStringLiteral("editor_workspace"));
    ASSERT_NE(ws, nullptr);
    advance(1000ms);
    std::vector<int> clocks;
    const auto watch = QObject::connect(&bridge(), &qm::ui::AppBridge::slide_anim_clock_changed, &bridge(),
                                        [this, &clocks] { clocks.push_back(bridge().slide_anim_clock()); });
    // Without this the clock would already be at its cap and the tick would have nothing to write.
    // The list is cleared next, so this write is not counted.
    bridge().set_slide_anim_clock(0);  // as at start
    clocks.clear();
    qm::editor::go_to_slide(ui(), *ed, 0);
    // Fifty ticks of 16 ms cover 800 ms, more than a whole change. Just the first tick writes: it
    // lifts the clock from 0 to 700, and the others find it there.
    for (int i = 0; i < 50; ++i)
        advance(16ms);
    EXPECT_EQ(clocks, std::vector<int>{700});
    // A change time this far below -700 is what makes transition_step treat the selection as not
    // animated.
    EXPECT_EQ(bridge().slide_change_time(), -10000);
    EXPECT_DOUBLE_EQ(ws->property("transition_progress").toDouble(), 1.0);

    clocks.clear();
    nav().slide_nav_go_to(1, 1);
    advance(0ms);
    EXPECT_DOUBLE_EQ(ws->property("transition_progress").toDouble(), 0.0);
    // Together with the tick at 0 ms these give 0, 16, 32 and so on to 688, then 700: 45 values.
    // At 704 ms the change is no longer recent, so the tick writes the cap itself. The test asks
    // for at least 40.
    for (int i = 0; i < 50; ++i)
        advance(16ms);
    ASSERT_GE(clocks.size(), 40u);
    EXPECT_EQ(clocks.front(), 0);
    EXPECT_EQ(clocks[1], 16);
    EXPECT_EQ(clocks.back(), 700);
    EXPECT_TRUE(std::is_sorted(clocks.begin(), clocks.end()));
    EXPECT_DOUBLE_EQ(ws->property("transition_progress").toDouble(), 1.0);
    QObject::disconnect(watch);
}

// Covers the slow zoom and pan of the slide, whose phase counts from the startup instant and not
// from the moment of entering.
class Drift : public PresentingCase {};

TEST_F(Drift, FollowsTheOriginWhilePresentingAndResetsOnce)
{
    bridge().set_ken_burns(true);
    advance(7000ms);
    EXPECT_DOUBLE_EQ(bridge().ken_burns_zoom(), 1.0) << "only while presenting";
    bridge().set_presenting(true);
    advance(7000ms);  // 14 s after the origin
    // The peak of the zoom: 14 s is half a cycle, where the zoom has gained its full 0.07 and the
    // pan crosses zero.
    EXPECT_NEAR(bridge().ken_burns_zoom(), 1.07, 1e-6);
    EXPECT_NEAR(bridge().ken_burns_pan(), 0.0, 1e-5);
    advance(7000ms);
    // At 21 s the sine is at 1.5 pi, so the pan is 2 x -1 while the zoom is on its way back.
    EXPECT_NEAR(bridge().ken_burns_pan(), -2.0, 1e-5);
    int writes = 0;
    // Counts writes rather than comparing values, as a reset repeated on every tick would leave
    // the same values.
    const auto c = QObject::connect(&bridge(), &qm::ui::AppBridge::ken_burns_zoom_changed, [&] { ++writes; });
    bridge().set_ken_burns(false);
    // The first tick puts the zoom back to 1.0; the second finds it there and writes nothing.
    advance(60ms);
    advance(60ms);
    QObject::disconnect(c);
    EXPECT_EQ(writes, 1);
    EXPECT_DOUBLE_EQ(bridge().ken_burns_zoom(), 1.0);
    EXPECT_DOUBLE_EQ(bridge().ken_burns_pan(), 0.0);
}

// Covers the hiding of a still pointer; the position comes from the fixture's pointer member.
class Pointer : public PresentingCase {};

TEST_F(Pointer, HidesWhileStillAndShowsOnMoveAndOnLeaving)
{
    bridge().set_presenting(true);
    // The first tick starts the delay, so the times below count from here.
    advance(150ms);
    EXPECT_TRUE(bridge().cursor_visible());
    // 13 ticks of 150 ms are 1950 ms and one more makes 2100; the delay must end between the two.
    for (int i = 0; i < 13; ++i)
        advance(150ms);
    EXPECT_TRUE(bridge().cursor_visible()) << "1950 ms after the first tick";
    advance(150ms);
    EXPECT_FALSE(bridge().cursor_visible());
    // One pixel is enough: any difference from the last position shows the pointer and starts the
    // delay afresh.
    pointer = PointerPos{401, 300};
    advance(150ms);
    EXPECT_TRUE(bridge().cursor_visible());
    // 2100 ms of rest again, counted from the tick that saw the move.
    for (int i = 0; i < 14; ++i)
        advance(150ms);
    EXPECT_FALSE(bridge().cursor_visible());
    // Leaving while the pointer is hidden must bring it back at the next tick, with no movement
    // needed.
    bridge().set_presenting(false);
    advance(150ms);
    EXPECT_TRUE(bridge().cursor_visible());
}

// Covers the pictures kept for the cube transition. They are composed by background jobs, so a
// test compares job counts to tell a hit (no new job) from a miss.
class Cube : public PresentingCase {
protected:
    // A member and not a constant, so a derived fixture can change it before SetUp loads the
    // document.
    int slides = 3;
    void SetUp() override
    {
        PresentingCase::SetUp();
        colour_document(slides);
        bridge().set_transition(QStringLiteral("cube"));
        // Jobs begun by the setup must end here, or they would blur the counts the tests take.
        ASSERT_TRUE(cube_jobs_settle());
    }
    std::uint64_t jobs() const { return presenting->cube_jobs_started(); }
    // Changes slide and waits for the jobs this starts. A failed wait ends only this helper, and
    // the test goes on.
    void go(int slide, int direction)
    {
        nav().slide_nav_go_to(slide, direction);
        ASSERT_TRUE(cube_jobs_settle());
    }
};

TEST_F(Cube, AChangeBetweenUncachedSlidesStoresOnlyTheNewOne)
{
    bridge().set_presenting(true);
    go(1, 1);
    // Neither slide has a picture, so the change starts a job for each; the second makes the first
    // out of date, and only slide 1 is stored.
    EXPECT_EQ(jobs(), 2u);
    EXPECT_EQ(presenting->cube_entry(0), nullptr);
    ASSERT_NE(presenting->cube_entry(1), nullptr);
    // The kept width is 560; at the 16:9 output size 560 / (16 / 9) gives a height of 315.
    EXPECT_EQ(presenting->cube_entry(1)->image.width, 560u);
    EXPECT_EQ(presenting->cube_entry(1)->image.height, 315u);
    advance(100ms);
    EXPECT_FALSE(bridge().cube_snapshot_taken()) << "slide 0 has no picture: no cube";

    // Going back needs one job, for slide 0. With both pictures now kept the cube can be drawn.
    go(0, -1);
    EXPECT_EQ(jobs(), 3u) << "slide 1 is a hit";
    ASSERT_NE(presenting->cube_entry(0), nullptr);
    advance(100ms);
    EXPECT_TRUE(bridge().cube_snapshot_taken());
    const QImage frame = bridge().cube_snapshot();
    EXPECT_EQ(frame.size(), QSize(560, 315));
    // 750 ms after the change the clock is at its cap, so the tick lets the snapshot go.
    advance(650ms);
    EXPECT_FALSE(bridge().cube_snapshot_taken()) << "the change is over";
}

TEST_F(Cube, TheSameSlidesAgainStartNoJobAndAnEditRecomposes)
{
    // Two changes are needed to fill both places: the first stores slide 1 and the second slide 0.
    go(1, 1);
    go(0, -1);
    const auto before = jobs();
    go(1, 1);
    go(0, -1);
    EXPECT_EQ(jobs(), before);
    // Any edit moves the history on: both slides of the next change are composed again.
    qm::core::push_undo_snapshot(state().project, state().history);
    go(1, 1);
    EXPECT_EQ(jobs(), before + 2);
}

// Checks in turn two things a kept picture depends on: the height that follows from the output
// size, and the document it was made from.
TEST_F(Cube, ANewOutputSizeOrDocumentIsAMiss)
{
    go(1, 1);
    go(0, -1);
    const auto before = jobs();
    // Turns the output to portrait: 560 / (1080 / 1920) is 995.6, rounded to 996, so the kept
    // pictures of height 315 no longer fit.
    bridge().set_output_width(1080);
    bridge().set_output_height(1920);
    bridge().set_presenting(true);
    go(1, 1);
    EXPECT_EQ(jobs(), before + 2) << "pictures of another height are misses";
    advance(100ms);
    // Just slide 1 has a picture of the new height so far, and a cube needs both sides.
    EXPECT_FALSE(bridge().cube_snapshot_taken());
    go(0, -1);
    advance(100ms);
    EXPECT_TRUE(bridge().cube_snapshot_taken());
    EXPECT_EQ(bridge().cube_snapshot().size(), QSize(560, 996));

    // Another document at an equal revision: its pictures are not this one's.
    const auto revision = state().history.revision;
    // Only the generation moves. The revision is checked to be equal, so the misses below cannot
    // come from the history.
    ++state().document_generation;
    ASSERT_EQ(state().history.revision, revision);
    const auto jobs_before = jobs();
    go(1, 1);
    EXPECT_EQ(jobs(), jobs_before + 2);
    // Lets this change run out before the next begins.
    advance(800ms);
    // Plain navigation instead of go: the check must come before the job for slide 0 has been
    // waited for, while no fitting picture of it is stored.
    nav().slide_nav_go_to(0, -1);
    advance(100ms);
    EXPECT_FALSE(bridge().cube_snapshot_taken()) << "slide 0 was composed for the other document";
    ASSERT_TRUE(cube_jobs_settle());
}

TEST_F(Cube, AnotherPdfAtAnEqualRevisionAndDocumentIsAMiss)
{
    go(1, 1);
    go(0, -1);
    // Shows first that both slides are hits, so the two new jobs further down can only be due to
    // the changed path.
    const auto before = jobs();
    go(1, 1);
    go(0, -1);
    ASSERT_EQ(jobs(), before) << "both are hits";
    // What removing one of two sources leaves: the same document, the history
    // started again, the pages moved into another file.
    const auto other = state().pdf_path->parent_path() / "cut.pdf";
    // A copy with the same bytes: the path alone differs, and that must be enough for a miss.
    std::filesystem::copy_file(*state().pdf_path, other);
    state().pdf_path = other;
    advance(800ms);
    go(1, 1);
    EXPECT_EQ(jobs(), before + 2);
    advance(100ms);
    EXPECT_FALSE(bridge().cube_snapshot_taken()) << "slide 0's picture was of the other file";
}

TEST_F(Cube, OfTwoJobsWaitingForTheEngineOnlyTheNewerComposes)
{
    const auto composed = presenting->cube_compositions();
    {
        // Holding the engine's lock keeps both jobs waiting, so the second is sure to be started
        // before the first can compose. The lock is released at the end of this block; waiting for
        // the jobs inside it would never succeed.
        std::lock_guard engine(qm::pdf::pdf_engine_lock());
        presenting->start_cube_cache(2);
        presenting->start_cube_cache(1);
        EXPECT_EQ(presenting->cube_compositions(), composed);
    }
    ASSERT_TRUE(cube_jobs_settle());
    // Both jobs end, but the older one finds itself overtaken and gives up without composing or
    // storing.
    EXPECT_EQ(presenting->cube_compositions(), composed + 1);
    EXPECT_EQ(presenting->cube_entry(2), nullptr);
    EXPECT_NE(presenting->cube_entry(1), nullptr);
}

// Loads more slides than there are places for pictures, so the limit is reached.
class LongCube : public Cube {
protected:
    // The constructor runs before SetUp, which reads this number when it makes the document.
    LongCube() { slides = static_cast<int>(cube_kept) + 4; }
};

TEST_F(LongCube, ALongRunKeepsTheLatestPicturesOnlyAndAnEditLetsTheStaleOnesGo)
{
    const int last = bridge().slide_count() - 1;
    bridge().set_presenting(true);
    // Visits cube_kept + 3 slides after the first, three more than can be kept.
    for (int k = 1; k <= last; ++k)
        go(k, 1);
    EXPECT_EQ(presenting->cube_entry_count(), cube_kept) << "not one picture for every slide shown";
    EXPECT_NE(presenting->cube_entry(static_cast<std::size_t>(last)), nullptr);
    EXPECT_NE(presenting->cube_entry(static_cast<std::size_t>(last - 1)), nullptr);
    // Slide 1 is among the least recently used, so it is dropped while the last two stay.
    EXPECT_EQ(presenting->cube_entry(1), nullptr);

    // Back to the slide before: both pictures are still there, the change draws at once.
    const auto before = jobs();
    advance(800ms);
    go(last - 1, -1);
    EXPECT_EQ(jobs(), before);
    advance(100ms);
    EXPECT_TRUE(bridge().cube_snapshot_taken());

    // After an edit no picture kept is of use: they go with the first new one
    // (of the change's two jobs only the newer stores).
    qm::core::push_undo_snapshot(state().project, state().history);
    advance(800ms);
    // The edit makes every kept picture stale, so storing the new one clears them all, even though
    // the number kept is within the limit.
    go(last, 1);
    EXPECT_EQ(presenting->cube_entry_count(), 1u);
    EXPECT_NE(presenting->cube_entry(static_cast<std::size_t>(last)), nullptr);
}

TEST_F(Cube, NoDocumentNoJob)
{
    // Without a path there is nothing to compose from; the change of slide itself must still go
    // through.
    state().pdf_path.reset();
    const auto before = jobs();
    go(1, 1);
    EXPECT_EQ(jobs(), before);
}

} // namespace

namespace {

// Covers the control bar on a shown window, with real pointer events and the workspace's hide
// ticks called by hand.
class Bar : public PresentingCase {
protected:
    void SetUp() override
    {
        PresentingCase::SetUp();
        window().show();
        // Waits until the window is exposed, as items are laid out and drawn only once it is on
        // screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window().window()));
    }
    void settle()
    {
        // Several short turns, since one event may post another. Deferred deletions are sent
        // explicitly because processEvents does not reliably run them.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // In the overlay that shows now (an earlier one may wait for its deletion).
    QQuickItem* item(const char* name)
    {
        const QString wanted = QString::fromLatin1(name);
        // The workspace lies outside the overlay, so it is looked up in the whole window.
        if (wanted == QLatin1String("editor_workspace"))
            return find_item(wanted);
        // Starts from the item the slot holds now, so an overlay with the same names that is
        // waiting for deletion cannot be found by mistake.
        auto* slot = find_item(QStringLiteral("slot_26_presenting_overlay"));
        QQuickItem* root = slot ? slot->property("item").value<QQuickItem*>() : nullptr;
        return root ? find_below(root, wanted) : nullptr;
    }
    static QQuickItem* find_below(QQuickItem* it, const QString& name)
    {
        // Searches depth first and takes the first match; the item itself counts too.
        if (it->objectName() == name)
            return it;
        for (QQuickItem* c : it->childItems())
            if (QQuickItem* found = find_below(c, name))
                return found;
        return nullptr;
    }
    QPoint centre(QQuickItem* it)
    {
        // In scene coordinates, which are what the pointer events sent to the window use.
        return it->mapToScene(QPointF(it->width() / 2, it->height() / 2)).toPoint();
    }
    QQuickItem* workspace() { return item("editor_workspace"); }
    void hide_ticks(int n)
    {
        // Stands in for the workspace's own timer, so the number of ticks is exact and no real
        // time passes.
        for (int i = 0; i < n; ++i)
            QMetaObject::invokeMethod(workspace(), "controls_hide_tick");
    }
    bool bar_shown() { return workspace()->property("controls_shown").toBool(); }
};

TEST_F(Bar, CounterArrowsAndExit)
{
    colour_document(3);
    bridge().set_presenting(true);
    settle();
    QQuickItem* counter = item("presenting_counter");
    ASSERT_NE(counter, nullptr);
    EXPECT_EQ(counter->property("text").toString(), "01 / 03");
    QQuickItem* previous = item("presenting_previous");
    QQuickItem* next = item("presenting_next");
    ASSERT_TRUE(previous && next);
    EXPECT_FALSE(previous->property("enabled_arrow").toBool());
    EXPECT_TRUE(next->property("enabled_arrow").toBool());
    click_at(centre(next));
    EXPECT_EQ(nav().current_slide(), 1);
    EXPECT_EQ(counter->property("text").toString(), "02 / 03");
    EXPECT_TRUE(previous->property("enabled_arrow").toBool());
    click_at(centre(next));
    EXPECT_EQ(nav().current_slide(), 2);
    EXPECT_FALSE(next->property("enabled_arrow").toBool());
    // Clicks the disabled arrow on purpose: the slide must stay at 2 and not wrap round or run
    // past the end.
    click_at(centre(next));
    EXPECT_EQ(nav().current_slide(), 2) << "the last slide's next arrow is inert";
    EXPECT_DOUBLE_EQ(item("presenting_overlay")->property("progress_width").toDouble(), 112.0);

    click_at(centre(item("presenting_exit_box")));
    EXPECT_FALSE(bridge().presenting());
    EXPECT_FALSE(full_screen());
    settle();
    QQuickItem* overlay = item("presenting_overlay");
    ASSERT_NE(overlay, nullptr) << "the bar is kept for the next presentation";
    EXPECT_FALSE(overlay->isVisible()) << "the bar hides with the presentation";
}

TEST_F(Bar, TheNextPresentationShowsTheKeptBarAtOnceAndUnhovered)
{
    colour_document(3);
    bridge().set_presenting(true);
    settle();
    QQuickItem* overlay = item("presenting_overlay");
    ASSERT_NE(overlay, nullptr);
    // Left by the bar's exit: the pointer was on the bar and never left it.
    QQuickItem* exit_box = item("presenting_exit_box");
    ASSERT_NE(exit_box, nullptr);
    // Starts off the bar, so the move onto the exit box is a real entry and sets the hover.
    move_to(QPoint(20, 20));
    move_to(centre(exit_box));
    settle();
    ASSERT_TRUE(workspace()->property("controls_hovered").toBool());
    click_at(centre(exit_box));
    ASSERT_FALSE(bridge().presenting());
    settle();
    EXPECT_FALSE(overlay->property("bar_hovered").toBool()) << "a hidden bar holds no hover";
    // Changes the slide while the bar is hidden; the counter must already read 03 / 03 when it
    // shows again.
    nav().slide_nav_go_to(2, 1);
    settle();

    bridge().set_presenting(true);
    // No turn of the event loop: the bar is there, whole, in the first frame.
    EXPECT_EQ(item("presenting_overlay"), overlay) << "the same bar, not a new one";
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_DOUBLE_EQ(item("presenting_bar")->opacity(), 1.0);
    EXPECT_EQ(item("presenting_counter")->property("text").toString(), "03 / 03");
    EXPECT_FALSE(workspace()->property("controls_hovered").toBool());
    settle();
    EXPECT_DOUBLE_EQ(item("presenting_bar")->opacity(), 1.0);
    EXPECT_TRUE(bar_shown());
    // It takes the pointer's hover again.
    QQuickItem* body = item("presenting_bar_body");
    // A point 4 px inside the right edge, on the bar but clear of its controls.
    move_to(body->mapToScene(QPointF(body->width() - 4, 24)).toPoint());
    settle();
    EXPECT_TRUE(overlay->property("bar_hovered").toBool());
    EXPECT_TRUE(workspace()->property("controls_hovered").toBool());
    move_to(QPoint(20, 20));
    settle();
    EXPECT_FALSE(overlay->property("bar_hovered").toBool());
}

TEST_F(Bar, HoverKeepsItFiveTicksHideIt)
{
    colour_document(2);
    bridge().set_presenting(true);
    settle();
    ASSERT_TRUE(bar_shown());
    QQuickItem* overlay = item("presenting_overlay");
    QQuickItem* body = item("presenting_bar_body");
    ASSERT_TRUE(overlay && body);
    // On the bar's empty part, then still: it stays.
    move_to(body->mapToScene(QPointF(body->width() - 4, 24)).toPoint());
    settle();
    EXPECT_TRUE(overlay->property("bar_hovered").toBool());
    EXPECT_TRUE(workspace()->property("controls_hovered").toBool());
    // More than twice the five ticks that would hide an unhovered bar.
    hide_ticks(12);
    EXPECT_TRUE(bar_shown());
    // Over an arrow it is still on the bar.
    move_to(centre(item("presenting_next")));
    settle();
    EXPECT_TRUE(overlay->property("bar_hovered").toBool());
    // Off the bar and still: five ticks hide it.
    move_to(QPoint(20, 20));
    settle();
    EXPECT_FALSE(overlay->property("bar_hovered").toBool());
    // Four ticks must leave the bar and the fifth hide it, which pins the count from both sides.
    hide_ticks(4);
    EXPECT_TRUE(bar_shown());
    hide_ticks(1);
    EXPECT_FALSE(bar_shown());
}

TEST_F(Bar, LabelOnlyWithAPageAndItsRow)
{
    colour_document(2);
    bridge().set_presenting(true);
    settle();
    QQuickItem* group = item("presenting_label_group");
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(group->isVisible());
    EXPECT_EQ(item("presenting_page_chip")->property("text").toString(), "P01");
    EXPECT_EQ(item("presenting_page_title")->property("text").toString(), "Colour 1");
    // 351 is the bar's width without a label. The label may add at most 320 + 25, so a long title
    // cannot widen the bar without limit.
    EXPECT_GT(item("presenting_bar")->width(), 351.0);
    EXPECT_LE(item("presenting_bar")->width(), 351.0 + 320 + 25);

    // A slide without placed pages.
    window().invoke_add_slide();
    settle();
    EXPECT_FALSE(group->isVisible());
    EXPECT_DOUBLE_EQ(item("presenting_bar")->width(), 351.0);

    // Rows not loaded yet.
    nav().slide_nav_go_to(0, -1);
    settle();
    EXPECT_TRUE(group->isVisible());
    // The slide still has its page, but the row that names it is gone; the label must hide and not
    // show an empty title.
    bridge().pdf_page_rows()->clear();
    settle();
    EXPECT_FALSE(group->isVisible());
    EXPECT_DOUBLE_EQ(item("presenting_bar")->width(), 351.0);
}

TEST_F(Bar, HighContrastIsBlackWithAWhiteBorder)
{
    // The theme belongs to the shared window, so the mode is kept here and put back at the end for
    // the cases that follow.
    const int mode = window().theme().mode();
    window().theme().set_mode(2);
    bridge().set_presenting(true);
    settle();
    QQuickItem* body = item("presenting_bar_body");
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->property("color").value<QColor>(), QColor("#000000"));
    EXPECT_EQ(body->property("edge_color").value<QColor>(), QColor("#ffffff"));
    window().theme().set_mode(0);
    settle();
    // An ordinary theme lets the slide show through the bar, unlike the solid black of high
    // contrast.
    EXPECT_EQ(body->property("color").value<QColor>().alphaF() < 1.0, true);
    window().theme().set_mode(mode);
}

TEST_F(Bar, PointerHiddenOverTheWindowAndTheBarStillClickable)
{
    colour_document(2);
    bridge().set_presenting(true);
    settle();
    QQuickItem* next = item("presenting_next");
    ASSERT_NE(next, nullptr);
    // This sends an event to the window but leaves the fixture's pointer member alone, so the
    // ticks below still see a still pointer and hide it.
    move_to(centre(next));
    settle();
    EXPECT_EQ(window().window().cursor().shape(), Qt::PointingHandCursor);
    // At rest: the pointer goes, over a control too.
    for (int i = 0; i < 16; ++i)
        advance(150ms);
    ASSERT_FALSE(bridge().cursor_visible());
    // The event makes the window work out its cursor again; the blank shape must win over the
    // arrow's pointing hand.
    move_to(centre(next));
    settle();
    EXPECT_EQ(window().window().cursor().shape(), Qt::BlankCursor);
    click_at(centre(next));
    EXPECT_EQ(nav().current_slide(), 1) << "the hidden pointer still clicks";
    // A move brings it back.
    pointer = PointerPos{10, 10};
    advance(150ms);
    EXPECT_TRUE(bridge().cursor_visible());
    move_to(centre(item("presenting_previous")));
    settle();
    EXPECT_EQ(window().window().cursor().shape(), Qt::PointingHandCursor);
}

} // namespace

namespace {

// A render of slide `slide`'s first page arrives: its row takes `picture` as
// its version `version`.
void picture_arrives(int slide, const QImage& picture, int version)
{
    auto* model = qm::editor::page_model(static_cast<std::size_t>(slide));
    // Takes the whole row and changes three values in it, so the others are written back as they
    // were.
    QVariantMap row = model->row(0);
    row["image"] = picture;
    row["ready"] = 1;
    row["version"] = version;
    model->set_row(0, row);
}

// The backdrop under the slide: while presenting it draws the next slide's
// page rows (1 x 1 px, nearly invisible) so that their pictures are on the
// renderer before that slide shows.
class Backdrop : public Bar {
protected:
    // The backdrop's images, in row order.
    std::vector<QQuickItem*> images()
    {
        // A repeater puts the items it makes beside itself, under its own parent, so they are
        // gathered from there and the repeater is left out.
        std::vector<QQuickItem*> out;
        QQuickItem* repeater = find_item(QStringLiteral("canvas_backdrop_images"));
        if (!repeater || !repeater->parentItem())
            return out;
        for (QQuickItem* kid : repeater->parentItem()->childItems())
            if (kid != repeater)
                out.push_back(kid);
        return out;
    }
    // Copies of a QImage that share their pixels have the same cache key, so equal keys prove one
    // picture without comparing pixels.
    static qint64 key_of(QQuickItem* image) { return image->property("image").value<QImage>().cacheKey(); }
    static qint64 row_picture(int slide, int row)
    {
        return qm::editor::page_model(static_cast<std::size_t>(slide))->value(row, "image").value<QImage>().cacheKey();
    }
};

TEST_F(Backdrop, ShowsTheNextSlidesPagesWhilePresentingAndNothingOnTheLastSlideOrAfter)
{
    colour_document(3);
    settle();
    EXPECT_EQ(bridge().next_slide_page_rows()->count(), 0) << "not presenting";
    EXPECT_TRUE(images().empty());

    bridge().set_presenting(true);
    settle();
    // Compares addresses: the backdrop must use the very model of slide 1, so that later changes
    // to its rows reach it with no copying.
    EXPECT_EQ(bridge().next_slide_page_rows(), qm::editor::page_model(1)) << "slide 1's own rows";
    auto shown = images();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(key_of(shown[0]), row_picture(1, 0));
    EXPECT_EQ(shown[0]->width(), 1.0);
    EXPECT_EQ(shown[0]->height(), 1.0);
    (void)window().window().grabWindow();
    // The grab before this forces a frame even offscreen; without one the renderer would have had
    // no reason to take the picture.
    int uploads = 0;
    ASSERT_TRUE(QMetaObject::invokeMethod(shown[0], "texture_uploads", Q_RETURN_ARG(int, uploads)));
    EXPECT_GT(uploads, 0) << "the renderer took the next slide's picture";

    // A picture that reaches the next slide's row reaches the backdrop: the
    // two show one model.
    QImage rendered(320, 180, QImage::Format_RGBX8888);
    rendered.fill(Qt::darkGreen);
    picture_arrives(1, rendered, 1);
    settle();
    shown = images();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(key_of(shown[0]), rendered.cacheKey());

    nav().slide_nav_go_to(1, 1);
    settle();
    EXPECT_EQ(bridge().next_slide_page_rows(), qm::editor::page_model(2));
    shown = images();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(key_of(shown[0]), row_picture(2, 0));

    nav().slide_nav_go_to(2, 1);
    settle();
    // Checked on the count and not the address, since the bridge may give any empty model when
    // there is no next slide.
    EXPECT_EQ(bridge().next_slide_page_rows()->count(), 0) << "the last slide has no next";
    EXPECT_TRUE(images().empty());

    nav().slide_nav_go_to(0, -1);
    settle();
    ASSERT_EQ(images().size(), 1u);
    // Leaves from slide 0, which does have a next slide, so the emptiness below is due to leaving
    // alone.
    bridge().set_presenting(false);
    settle();
    EXPECT_EQ(bridge().next_slide_page_rows()->count(), 0) << "left the presentation";
    EXPECT_TRUE(images().empty());
    // Slide 1's rows are untouched by the backdrop letting them go.
    EXPECT_EQ(qm::editor::page_model(1)->count(), 1);
}

TEST_F(Backdrop, TheNextSlideRemovedLeavesTheBackdropEmpty)
{
    colour_document(3);
    // Stands on slide 1 of three, so that deleting slide 2 removes exactly the one the backdrop
    // shows and makes the current slide the last.
    nav().slide_nav_go_to(1, 1);
    bridge().set_presenting(true);
    settle();
    ASSERT_EQ(bridge().next_slide_page_rows(), qm::editor::page_model(2));
    ASSERT_EQ(images().size(), 1u);

    qm::editor::slide_action(ui(), *ed, "delete", 2, true);
    settle();
    ASSERT_EQ(bridge().slide_count(), 2);
    EXPECT_EQ(nav().current_slide(), 1);
    EXPECT_EQ(bridge().next_slide_page_rows()->count(), 0);
    EXPECT_TRUE(images().empty());
}

} // namespace
namespace {

TEST_F(Backdrop, TheNextSlidesPicturesAreOnTheRendererBeforeItsFirstFrame)
{
    colour_document(4);
    // A render of the slide's page arrives (a picture of its own, shared with nothing).
    const auto arrive = [](int slide) {
        // The width differs for each slide, so no two of these pictures can be taken for one
        // another.
        QImage rendered(320 + slide, 180, QImage::Format_RGBX8888);
        rendered.fill(QColor(60 * slide, 90, 30));
        // One above the row's present version, so the picture counts as newer than what the row
        // holds.
        const int version = qm::editor::page_model(static_cast<std::size_t>(slide))->row(0)["version"].toInt();
        picture_arrives(slide, rendered, version + 1);
    };
    bridge().set_presenting(true);
    // Both the slide shown and the one after it need their renders in place before the first
    // frame, as the loop counts only textures made later.
    arrive(0);
    arrive(1);
    settle();
    (void)window().window().grabWindow();
    // A change's first frame makes a texture for the new next slide's page at
    // most (the strip's picture of it, until its render arrives); the slide
    // shown takes the one its backdrop drew, so the last slide needs none.
    for (int slide = 1; slide < 4; ++slide) {
        // The counter is shared by the whole program, so each step compares it with its value just
        // before the change.
        const int made = qm::renderer::ProgramImage::textures_made();
        nav().slide_nav_go_to(slide, 1);
        settle();
        (void)window().window().grabWindow();
        if (slide < 3)
            EXPECT_LE(qm::renderer::ProgramImage::textures_made() - made, 1) << "slide " << slide;
        else
            EXPECT_EQ(qm::renderer::ProgramImage::textures_made() - made, 0) << "the last slide";
        // The next slide's render arrives while the present one is still shown, and the frame
        // drawn after it uploads the picture. The following step relies on this to need no texture
        // for the slide it shows.
        if (slide < 3)
            arrive(slide + 1);
        settle();
        (void)window().window().grabWindow();
    }
}

} // namespace

namespace {

// Covers the size at which a page's picture is drawn, which depends on whether a presentation is
// running.
class PixelExact : public Bar {
protected:
    // The front layer's view of the current slide's first page.
    QQuickItem* front_view()
    {
        // Several views can exist at once, so the front one is picked by its properties; null
        // means there is none.
        std::vector<QQuickItem*> views;
        collect(window().window().contentItem(), views);
        for (QQuickItem* v : views)
            if (v->property("in_front").toBool() && v->property("row_index").toInt() == 0)
                return v;
        return nullptr;
    }
    static void collect(QQuickItem* item, std::vector<QQuickItem*>& out)
    {
        for (QQuickItem* kid : item->childItems()) {
            // Goes on below a match as well, so nested views are found too.
            if (kid->objectName() == QLatin1String("placed_page_view"))
                out.push_back(kid);
            collect(kid, out);
        }
    }
};

TEST_F(PixelExact, PresentingDrawsAPictureOfThePagesSizeAtItsOwnPixels)
{
    colour_document(1);
    bridge().set_presenting(true);
    settle();
    QQuickItem* view = front_view();
    ASSERT_NE(view, nullptr);
    QObject* sheet = window().find_item(QStringLiteral("slot_13_layer_a_pages"));
    ASSERT_NE(sheet, nullptr);
    // Picture pixels per layout unit; dividing a picture's size by it gives the size at which each
    // pixel falls on one screen pixel.
    const double scale = sheet->property("pixel_scale").toDouble();
    EXPECT_DOUBLE_EQ(scale, window().window().effectiveDevicePixelRatio()) << "the layer at rest is not zoomed";
    // The uncropped page is drawn over its whole frame while its picture is not of that size.
    const double full_w = view->width(), full_h = view->height();
    // Guards the comparisons below, which would mean little on a view that has not been laid out.
    ASSERT_GT(full_w, 100);
    EXPECT_DOUBLE_EQ(view->property("image_rect").toRectF().width(), full_w);

    // A rendered picture a pixel wider and a pixel lower than the page on screen.
    const QSize pixels(static_cast<int>(std::lround(full_w * scale)) + 1,
                       static_cast<int>(std::lround(full_h * scale)) - 1);
    QImage rendered(pixels, QImage::Format_RGBX8888);
    rendered.fill(Qt::darkBlue);
    picture_arrives(0, rendered, 1);
    settle();
    // The rectangle follows the picture and not the page. At scale 1, a page 1000 wide with a
    // picture of 1001 pixels is drawn 1001 wide; stretching it to 1000 would blur every pixel.
    EXPECT_DOUBLE_EQ(view->property("image_rect").toRectF().width(), pixels.width() / scale);
    EXPECT_DOUBLE_EQ(view->property("image_rect").toRectF().height(), pixels.height() / scale);

    // Outside a presentation it fills the whole page.
    bridge().set_presenting(false);
    settle();
    // Looked up again, as leaving may have laid the page out anew or replaced its view.
    view = front_view();
    ASSERT_NE(view, nullptr);
    EXPECT_DOUBLE_EQ(view->property("image_rect").toRectF().width(), view->width());
    EXPECT_DOUBLE_EQ(view->property("image_rect").toRectF().height(), view->height());
}

} // namespace
