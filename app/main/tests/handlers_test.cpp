// The shell's handlers on the real window, offscreen.
#include <gtest/gtest.h>

#include <QImage>
#include <QQuickItem>
#include <QSignalSpy>
#include <QQuickWindow>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "qm/app/handlers.hpp"
#include "qm/fixtures/read_file.hpp"
#include "qm/editor/editor.hpp"
#include "qm/results/state.hpp"
#include "startup_hooks.hpp"
#include "qm/i18n/tr.hpp"
#include "qm/platform/config.hpp"
#include "qm/shell/editor_state.hpp"
#include "qm/ui/app_window.hpp"
#include "qm/ui_testing/offscreen_app.hpp"
#include "qm/ui/theme.hpp"

namespace fs = std::filesystem;
using qm::fixtures::slurp;

namespace {

// Calls the shell's handlers through the window's invoke functions, or calls the tick functions
// directly, and checks the bridge, the theme and the bytes of the settings file. Each test gets a
// new temporary folder, a test config whose QM_SETTINGS points into it, and its own offscreen
// window, wired before the test body runs. The UI language and the editor state live outside the
// window, so teardown or the test itself puts them back. No status test waits on a timer: one call
// of the tick function is one tick.
class Handlers : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* base = std::getenv("TMPDIR");
        std::string tmpl = std::string(base && *base ? base : "/tmp") + "/qm-handlers-XXXXXX";
        // mkdtemp writes the final name over the X's in place, so it needs the mutable buffer of a
        // std::string.
        dir_ = ::mkdtemp(tmpl.data());
        // The folder "nested" is not created here, so the first store in a test has to make it.
        settings_ = dir_ / "nested" / "settings.json";
        // Installed before the window is made and wired, so that the handlers store into the
        // test's folder.
        qm::platform::install_test_config(qm::platform::Config::from_map({{"QM_SETTINGS", settings_.string()}}));
        window_ = qm::ui_testing::own_window();
        ASSERT_TRUE(window_);
        qm::shell::remember_main_window(&window_->window());
        qm::app::wire_language_focus_theme(*window_);
    }
    void TearDown() override
    {
        window_.reset();
        // The language is process-wide; without this a test that ended in English would change the
        // labels the next one sees.
        qm::i18n::set_english_ui(false);
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the teardown.
        fs::remove_all(dir_, ec);
    }
    fs::path dir_, settings_;
    std::unique_ptr<qm::ui::AppWindow> window_;
};

} // namespace

TEST_F(Handlers, SetLanguageSwitchesAndStores)
{
    struct Case { int arg; bool english; const char* file; };
    // Only 1 means English. The 2 stands for an argument out of range: it ends as Vietnamese, and
    // the bridge then reports 0, not the 2 passed in.
    for (const Case c : {Case{1, true, "{\"lang\":\"en\"}\n"}, Case{0, false, "{\"lang\":\"vi\"}\n"},
                         Case{2, false, "{\"lang\":\"vi\"}\n"}}) {
        window_->invoke_set_language(c.arg);
        EXPECT_EQ(qm::i18n::english_ui(), c.english) << c.arg;
        EXPECT_EQ(window_->bridge().ui_language(), c.english ? 1 : 0) << c.arg;
        // The Vietnamese text is itself the key, so in Vietnamese tr gives back what it was given.
        EXPECT_EQ(qm::i18n::tr("Mở PDF"), c.english ? "Open PDF" : "Mở PDF");
        EXPECT_EQ(slurp(settings_), c.file) << c.arg;
    }
}

TEST_F(Handlers, PageSizeLabelOnShowFollowsTheLanguage)
{
    // A reference into state that outlives the window. An upright and a lying A4 page count as two
    // sizes, which is what the "multiple sizes" label needs.
    auto& kept = qm::shell::editor_state().page_sizes;
    kept = {{595, 842}, {842, 595}};
    auto& bridge = window_->bridge();
    bridge.set_page_size_label(QStringLiteral("A4 · nhiều khổ"));
    window_->invoke_set_language(1);
    EXPECT_EQ(bridge.page_size_label(), QStringLiteral("A4 · multiple sizes"));
    window_->invoke_set_language(0);
    EXPECT_EQ(bridge.page_size_label(), QStringLiteral("A4 · nhiều khổ"));
    // No label on show (no PDF yet): none is made up from left-over sizes.
    bridge.set_page_size_label(QString());
    // The two sizes are still kept here, so a label built from them alone would show up as a
    // non-empty string.
    window_->invoke_set_language(1);
    EXPECT_EQ(bridge.page_size_label(), QString());
    // Emptied by hand, since the fixture's teardown does not touch the editor state.
    kept.clear();
}

TEST_F(Handlers, SetThemeStoresAndPassesTheModeOn)
{
    struct Case { int mode; const char* file; };
    // An unknown mode such as 7 is stored as "light", yet the theme receives the 7 unchanged. The
    // last case leaves the file as it was and only moves the theme from 7 to 0.
    for (const Case c : {Case{2, "{\"mode\":\"hc\"}\n"}, Case{1, "{\"mode\":\"dark\"}\n"},
                         Case{7, "{\"mode\":\"light\"}\n"}, Case{0, "{\"mode\":\"light\"}\n"}}) {
        window_->invoke_set_theme(c.mode);
        EXPECT_EQ(window_->theme().mode(), c.mode);
        EXPECT_EQ(slurp(settings_), c.file) << c.mode;
    }
}

TEST_F(Handlers, DarkKeepsTheLanguageAndAReadOnlyFolderIsReported)
{
    {
        fs::create_directories(settings_.parent_path());
        // The stream is a temporary, closed at the end of the statement, so the text is on disk
        // before the handler reads it.
        std::ofstream(settings_) << R"({"lang":"en"})";
    }
    window_->invoke_set_theme(1);
    // The file began with "lang" alone; the mode is put in front of it, so the order comes from
    // the writer and not from the file.
    EXPECT_EQ(slurp(settings_), "{\"mode\":\"dark\",\"lang\":\"en\"}\n");

    // A read-only folder (permissions do not bind the superuser, so there a
    // folder that is a file stands in for it).
    const bool superuser = ::geteuid() == 0;
    if (superuser) {
        fs::remove_all(settings_.parent_path());
        std::ofstream(settings_.parent_path()) << "not a folder";
    } else {
        // Reading and entering the folder still work, but no entry can be made in it. The expected
        // error therefore depends on the store creating a file there; rewriting the existing one
        // in place would be allowed.
        fs::permissions(settings_.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
    }
    testing::internal::CaptureStderr();
    window_->invoke_set_theme(2);
    const std::string err = testing::internal::GetCapturedStderr();
    // Given back before the checks, because the teardown could not delete the file from a
    // read-only folder.
    if (!superuser)
        fs::permissions(settings_.parent_path(), fs::perms::owner_all);
    EXPECT_EQ(err, "[settings] cannot write " + settings_.string() + ": " +
                       (superuser ? "Not a directory" : "Permission denied") + "\n");
    // A failed store does not hold the theme back: the mode changes for this run all the same.
    EXPECT_EQ(window_->theme().mode(), 2);
    // The old file must survive the failed write whole. The superuser's branch has deleted it, so
    // there is nothing to compare there.
    if (!superuser) {
        EXPECT_EQ(slurp(settings_), "{\"mode\":\"dark\",\"lang\":\"en\"}\n");
    }
}

TEST_F(Handlers, ApplyLanguageKeepsOtherSettingsMembers)
{
    {
        fs::create_directories(settings_.parent_path());
        std::ofstream(settings_) << R"({"recent":["a.pdf"],"mode":"dark"})";
    }
    window_->invoke_set_language(1);
    // "recent" came first in the file and comes last now: mode and lang lead, and the member the
    // handler does not deal with is carried over behind them.
    EXPECT_EQ(slurp(settings_), "{\"mode\":\"dark\",\"lang\":\"en\",\"recent\":[\"a.pdf\"]}\n");
}

TEST_F(Handlers, StatusClearsOnTheNinthTickAndANewTextRestarts)
{
    auto& bridge = window_->bridge();
    // Carries what the tick remembers between calls, so one clock has to serve all ticks of a
    // test.
    qm::app::StatusClock clock;
    bridge.set_status_text(QStringLiteral("Đã mở a.pdf"));
    bridge.set_status_age_ticks(0);
    // Each tick adds one to the age: after eight it is 8 and the text still stands; the ninth
    // clears the text and sets the age back to 0.
    for (int i = 0; i < 8; ++i)
        qm::app::status_autoclear_tick(bridge, clock);
    EXPECT_EQ(bridge.status_text(), QStringLiteral("Đã mở a.pdf"));
    EXPECT_EQ(bridge.status_age_ticks(), 8);
    // A new text resets the age, as the status function does.
    bridge.set_status_text(QStringLiteral("Đã lưu → b.pdfqm"));
    bridge.set_status_age_ticks(0);
    for (int i = 0; i < 8; ++i)
        qm::app::status_autoclear_tick(bridge, clock);
    EXPECT_FALSE(bridge.status_text().isEmpty());
    qm::app::status_autoclear_tick(bridge, clock);
    EXPECT_TRUE(bridge.status_text().isEmpty());
    EXPECT_EQ(bridge.status_age_ticks(), 0);
    // An empty text does not age.
    qm::app::status_autoclear_tick(bridge, clock);
    EXPECT_EQ(bridge.status_age_ticks(), 0);
}

TEST_F(Handlers, AnExportsStatusStaysWhileItRunsAndRunsOutOnceItHasEnded)
{
    auto& bridge = window_->bridge();
    qm::app::StatusClock clock;
    bridge.set_export_running(true);
    bridge.set_status_text(QStringLiteral("Đang xuất MP4… dựng slide 2/9"));
    bridge.set_status_age_ticks(0);
    // Thirty ticks are well past the nine that would clear an ordinary text.
    for (int i = 0; i < 30; ++i)
        qm::app::status_autoclear_tick(bridge, clock);
    EXPECT_EQ(bridge.status_text(), QStringLiteral("Đang xuất MP4… dựng slide 2/9"));
    bridge.set_export_running(false);
    // One tick is enough: the time shown during the export counts, and no new period starts when
    // it ends.
    qm::app::status_autoclear_tick(bridge, clock);
    EXPECT_TRUE(bridge.status_text().isEmpty());
}

TEST_F(Handlers, AReplacingTextGetsAFullPeriodEvenWhenItsWriterLeftTheAge)
{
    auto& bridge = window_->bridge();
    qm::app::StatusClock clock;
    bridge.set_status_text(QStringLiteral("Đã mở a.pdf"));
    bridge.set_status_age_ticks(0);
    for (int i = 0; i < 8; ++i)
        qm::app::status_autoclear_tick(bridge, clock);
    // Replaced one tick before it would clear, the age left at 8.
    bridge.set_status_text(QStringLiteral("Đã lưu → b.pdfqm"));
    int ticks_shown = 0;
    // The bound of 20 ends the loop should the text never clear; the count then fails the check
    // below.
    while (!bridge.status_text().isEmpty() && ticks_shown < 20) {
        qm::app::status_autoclear_tick(bridge, clock);
        ++ticks_shown;
    }
    // The first tick sees a text other than the one it remembers and restarts the age, giving 1
    // instead of 9. Ticks two to eight bring it to 8 and the ninth clears, as for a fresh text.
    EXPECT_EQ(ticks_shown, 9);

    // A → B → A between two ticks is a replacement too, seen through the flag
    // the change signal sets.
    bridge.set_status_text(QStringLiteral("A"));
    for (int i = 0; i < 8; ++i)
        qm::app::status_autoclear_tick(bridge, clock);
    bridge.set_status_text(QStringLiteral("B"));
    bridge.set_status_text(QStringLiteral("A"));
    // Set by hand, as this test connects no change signal. The text equals the one last seen, so
    // comparing texts would miss the change and this tick, the ninth, would clear it.
    clock.replaced = true;
    qm::app::status_autoclear_tick(bridge, clock);
    EXPECT_EQ(bridge.status_text(), QStringLiteral("A"));
    EXPECT_EQ(bridge.status_age_ticks(), 1);
    // The same text written again is no replacement.
    bridge.set_status_text(QStringLiteral("A"));
    qm::app::status_autoclear_tick(bridge, clock);
    // An age of 2 also shows that the tick before used the flag up; left set, it would have
    // brought the age back to 1.
    EXPECT_EQ(bridge.status_age_ticks(), 2);
}

TEST_F(Handlers, CanUndoMirrorNotifiesOnlyOnChange)
{
    auto& bridge = window_->bridge();
    int changes = 0;
    QObject::connect(&bridge, &qm::ui::AppBridge::can_undo_changed, [&] { ++changes; });
    // The flag starts as false, so only the second value and the fourth change it: two signals for
    // five ticks.
    for (bool v : {false, true, true, false, false})
        qm::app::mirror_state_flag_tick(bridge, v);
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(bridge.can_undo());
}

TEST_F(Handlers, CanUndoFollowsDrawingUndoAndRedo)
{
    // The mirror fed by the history, as the start sequence feeds it, with the
    // editor's handlers wired as the program wires them.
    auto& bridge = window_->bridge();
    const auto& ed = qm::editor::editor();
    qm::editor::install_editor_handlers(*window_, ed);
    const auto ui = qm::results::ui_target(*window_);
    // The editor is shared by the process, so its history is emptied before the first check.
    qm::editor::reset_document(ui, *ed);
    // Copies the history's state into the bridge and reads it back from there, so each check
    // covers both steps.
    const auto tick = [&] {
        qm::app::mirror_state_flag_tick(bridge, qm::app::hooks::undo_available());
        return bridge.can_undo();
    };
    EXPECT_FALSE(tick());
    bridge.set_tool("rect");
    window_->invoke_begin_tool_gesture(4, 10, 10);
    EXPECT_FALSE(tick());  // a gesture under way is no step yet
    window_->invoke_tool_gesture_move(30, 30);
    window_->invoke_commit_drawn_mark();
    EXPECT_TRUE(tick());
    window_->invoke_undo();
    EXPECT_FALSE(tick());
    window_->invoke_redo();
    EXPECT_TRUE(tick());
    // Takes the history back to empty; with the rectangle still in it, the check after the click
    // would be true whatever the click did.
    window_->invoke_undo();
    // A click that draws nothing files nothing.
    window_->invoke_begin_tool_gesture(4, 50, 50);
    window_->invoke_commit_drawn_mark();
    EXPECT_FALSE(tick());
    qm::editor::reset_document(ui, *ed);
    EXPECT_FALSE(tick());
}

TEST_F(Handlers, MoveFocusActsLikeTabAndShiftTab)
{
    auto& win = window_->window();
    ASSERT_TRUE(window_->show());
    // Focus moves only in an active window, and the activation arrives as an event, hence the
    // event loop turn before the first step.
    win.requestActivate();
    QCoreApplication::processEvents();
    // Walk forward three times, then back twice: the focus chain is the real one.
    std::vector<QQuickItem*> seen;
    for (int i = 0; i < 3; ++i) {
        window_->invoke_move_focus(0);
        QCoreApplication::processEvents();
        seen.push_back(win.activeFocusItem());
    }
    // The window has many items that take the focus on Tab: each step moves it.
    ASSERT_NE(seen[0], nullptr);
    ASSERT_NE(seen[0], seen[1]);
    ASSERT_NE(seen[1], seen[2]);
    window_->invoke_move_focus(-1);
    QCoreApplication::processEvents();
    EXPECT_EQ(win.activeFocusItem(), seen[1]);
    // Only the sign counts: -5 goes back one item, from the second to the first, just as -1 does.
    window_->invoke_move_focus(-5);
    QCoreApplication::processEvents();
    EXPECT_EQ(win.activeFocusItem(), seen[0]);
}

TEST_F(Handlers, AfterFirstFrameRunsOnceWhenTheFrameIsOutOrTheGuardEnds)
{
    auto& win = window_->window();
    int drawn = 0, guarded = 0, shown = 0;
    // With a guard of an hour only a frame can run this callback. The second window is never
    // shown, so there only the guard of one millisecond can.
    qm::app::after_first_frame(win, [&] { ++drawn; }, std::chrono::hours(1));
    auto never = qm::ui_testing::own_window();
    ASSERT_TRUE(never);
    qm::app::after_first_frame(never->window(), [&] { ++guarded; }, std::chrono::milliseconds(1));
    QCoreApplication::processEvents();
    // Only this counter is checked here, since the other window's short guard may already have run
    // out.
    EXPECT_EQ(drawn, 0);
    ASSERT_TRUE(window_->show());
    ASSERT_TRUE(qm::ui_testing::pump_until([&] { return drawn == 1 && guarded == 1; }));
    // Later frames run nothing again; a shown window runs at once.
    win.contentItem()->setOpacity(0.5);
    QSignalSpy swapped(&win, &QQuickWindow::frameSwapped);
    ASSERT_TRUE(qm::ui_testing::pump_until([&] { return swapped.count() > 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(drawn, 1);
    qm::app::after_first_frame(win, [&] { ++shown; });
    // No events are processed in between, so the callback must have run inside the call itself.
    EXPECT_EQ(shown, 1);
}

TEST_F(Handlers, TheStartBackdropIsDrawnOnceTheFirstFrameIsOut)
{
    auto& bridge = window_->bridge();
    bridge.set_backdrop_image(QImage());
    // The cache is shared by the process; a picture left in it would spoil the check that nothing
    // is drawn before the frame.
    qm::shell::editor_state().backdrop_cache.clear();
    auto ed = std::make_shared<qm::editor::Editor>();
    // A guard no run reaches: only the frame may release the backdrop.
    qm::app::hooks::hold_backdrop_until_first_frame(*window_, ed, std::chrono::hours(1));
    // Asked for while the hold is on, so the request has to wait; the hold must be set up first.
    qm::editor::preset_background_image(qm::results::ui_target(*window_), *ed, 13);
    QCoreApplication::processEvents();
    EXPECT_TRUE(bridge.backdrop_image().isNull());
    EXPECT_TRUE(qm::shell::editor_state().backdrop_cache.empty());
    ASSERT_TRUE(window_->show());
    ASSERT_TRUE(qm::ui_testing::pump_until([&] { return !bridge.backdrop_image().isNull(); }));
    EXPECT_FALSE(ed->hold_backdrop);
    ASSERT_TRUE(qm::shell::editor_state().backdrop_cache.contains(5));
    // Equal cache keys mean both QImages share the same pixels: the bridge shows the cached
    // picture, not a second drawing of it.
    EXPECT_EQ(bridge.backdrop_image().cacheKey(), qm::shell::editor_state().backdrop_cache.at(5).cacheKey());
}
