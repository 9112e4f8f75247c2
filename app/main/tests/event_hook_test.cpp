// The main window's event hook: its rules as tables, and the hook on the real
// window, offscreen, with synthetic events and a manual clock.
#include <gtest/gtest.h>

#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QQuickWindow>
#include <QResizeEvent>

#include <chrono>
#include <thread>

#include "qm/app/event_hook.hpp"
#include "qm/i18n/tr.hpp"
#include "qm/shell/editor_state.hpp"
#include "qm/ui/app_window.hpp"
#include "qm/ui_testing/offscreen_app.hpp"

using namespace std::chrono_literals;
using steady = std::chrono::steady_clock;

namespace {

// What gets past the hook: installed before it, so it runs after it.
class Observer : public QObject {
public:
    // The mouse events that came through, in order, as "press left 15,30" or "move 15,30".
    // Positions are cut to whole numbers. Tests clear it after a preparing move so that only the
    // events under test are compared.
    std::vector<std::string> seen;
    // Returns false for every event, so watching never keeps one from the window.
    bool eventFilter(QObject*, QEvent* e) override
    {
        const auto t = e->type();
        if (t != QEvent::MouseMove && t != QEvent::MouseButtonPress && t != QEvent::MouseButtonRelease)
            return false;
        auto* m = static_cast<QMouseEvent*>(e);
        const char* kind = t == QEvent::MouseMove ? "move" : t == QEvent::MouseButtonPress ? "press" : "release";
        std::string button = m->button() == Qt::LeftButton    ? " left"
                             : m->button() == Qt::RightButton ? " right"
                             : m->button() == Qt::NoButton    ? ""
                                                              : " other";
        seen.push_back(std::string(kind) + button + " " + std::to_string(int(m->position().x())) + "," +
                       std::to_string(int(m->position().y())));
        return false;
    }
};

// Gives each test a real window with the hook on it, a clock that moves only when told to, and
// records of what the hook did: lines_ for its log, opens_ for open requests and observer_ for
// mouse events it let through.
class EventHook : public ::testing::Test {
protected:
    void SetUp() override
    {
        window_ = qm::ui_testing::own_window(1456, 859);
        ASSERT_TRUE(window_);
        qm::shell::remember_main_window(&window_->window());
        window_->on_request_open([this] { ++opens_; });
        install(false);
    }
    void TearDown() override
    {
        // The editor state is shared by all tests in the process, so a path left here would be
        // seen by the next one.
        qm::shell::editor_state().path_to_open.reset();
        // The window goes first because its hook was given the address of clock_ and a callback
        // that writes to lines_. lines_ and observer_ are declared after window_, so without this
        // they would be destroyed before it.
        window_.reset();
    }
    // Can be called again to switch options. Qt runs the filter installed last first, so the
    // observer is taken off and put back before the hook goes on; in the other order it would also
    // record events the hook swallows.
    void install(bool fix_test)
    {
        window_->window().removeEventFilter(&observer_);
        window_->window().installEventFilter(&observer_);
        qm::app::WindowHookOptions options;
        options.clock = &clock_;
        options.input_fix_test = fix_test;
        options.line = [this](const std::string& l) { lines_.push_back(l); };
        qm::app::install_window_event_hook(*window_, std::move(options));
    }
    // Sends one event straight to the window. sendEvent returns after delivery, so a test can
    // check the result on the next line. A move names no button, and only a press reports its
    // button as held.
    void mouse(QEvent::Type type, double x, double y, Qt::MouseButton button = Qt::LeftButton)
    {
        const QPointF pos(x, y);
        QMouseEvent e(type, pos, pos, pos, type == QEvent::MouseMove ? Qt::NoButton : button,
                      type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window_->window(), &e);
    }
    // The mime data lives on the stack, which is enough because the event is delivered before this
    // returns.
    void drop(const QList<QUrl>& urls)
    {
        QMimeData data;
        data.setUrls(urls);
        QDropEvent e(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window_->window(), &e);
    }
    qm::ui::AppBridge& bridge() { return window_->bridge(); }

    // Starts at 100 s and stands still between calls to advance, so the drop tests can check exact
    // times without sleeping.
    qm::platform::ManualClock clock_{steady::time_point(100s)};
    std::unique_ptr<qm::ui::AppWindow> window_;
    Observer observer_;
    std::vector<std::string> lines_;
    int opens_ = 0;
};

} // namespace

TEST(EventHookRules, DroppableFiles)
{
    // Case does not matter, but a real extension does: "pdf" has no dot, "x.pdf.bak" ends in
    // another one, and ".pdfqm" is a bare name that starts with a dot.
    const std::pair<const char*, bool> cases[] = {
        {"/a/deck.pdf", true}, {"/a/DECK.PDF", true}, {"/a/x.PdfQm", true}, {"/a/notes.txt", false},
        {"/a/pdf", false},     {"/a/x.pdf.bak", false}, {"/a/.pdfqm", false},
    };
    for (const auto& [path, ok] : cases)
        EXPECT_EQ(qm::app::droppable_file(path), ok) << path;
}

TEST(EventHookRules, DropDebounceIsAWholeSecond)
{
    const steady::time_point t0(50s);
    // With no earlier drop there is nothing to wait for.
    EXPECT_FALSE(qm::app::drop_debounced(std::nullopt, t0));
    EXPECT_TRUE(qm::app::drop_debounced(t0, t0));
    // The time passed counts in whole milliseconds: 1000.999 ms is taken as 1000 and still held
    // back, while 1001 ms is let through.
    EXPECT_TRUE(qm::app::drop_debounced(t0, t0 + 1000ms + 999us));
    EXPECT_FALSE(qm::app::drop_debounced(t0, t0 + 1001ms));
}

TEST(EventHookRules, TextsAndCuts)
{
    EXPECT_EQ(qm::app::compensation_line(true, 12, 30, 15, 30), "[input] press bù vị trí: qt(12,30) → thật(15,30)");
    // The reported position is rounded, not cut: 12.4 gives 12 and 30.6 gives 31.
    EXPECT_EQ(qm::app::compensation_line(false, 12.4, 30.6, 15, 30),
              "[input] release bù vị trí: qt(12,31) → thật(15,30)");
    EXPECT_EQ(qm::app::cut_at_char_boundary("abc", 22), "abc");
    EXPECT_EQ(qm::app::cut_at_char_boundary("abcdef", 4), "abcd");
    // Four bytes would end inside the letter, which fills bytes 2 to 4, so the cut falls back to
    // 2. A limit of 5 takes the letter whole.
    EXPECT_EQ(qm::app::cut_at_char_boundary("ab\xE1\xBB\x87x", 4), "ab");  // "ệ" is three bytes
    EXPECT_EQ(qm::app::cut_at_char_boundary("ab\xE1\xBB\x87x", 5), "ab\xE1\xBB\x87");
}

TEST_F(EventHook, DropsOpenTheFirstFileOnceASecond)
{
    drop({QUrl::fromLocalFile("/d/one.pdf"), QUrl::fromLocalFile("/d/two.pdf")});
    EXPECT_EQ(opens_, 1);
    EXPECT_EQ(qm::shell::editor_state().path_to_open, std::filesystem::path("/d/one.pdf"));
    clock_.advance(600ms);
    // Held back, and it must not restart the second: the next drop comes only 600 ms after this
    // one but 1.2 s after the first, and it opens.
    drop({QUrl::fromLocalFile("/d/three.pdf")});
    EXPECT_EQ(opens_, 1);
    clock_.advance(600ms);  // 1.2 s after the first
    drop({QUrl::fromLocalFile("/d/FOUR.PDF")});
    EXPECT_EQ(opens_, 2);
    EXPECT_EQ(qm::shell::editor_state().path_to_open, std::filesystem::path("/d/FOUR.PDF"));
}

TEST_F(EventHook, RefusedDropsShowTheMessageAndStartANewWindow)
{
    // A non-zero age makes the reset to 0 visible, which shows that the message was set afresh.
    bridge().set_status_age_ticks(5);
    drop({QUrl::fromLocalFile("/d/notes.txt")});
    EXPECT_EQ(bridge().status_text().toStdString(), qm::i18n::tr("Chỉ mở được tệp .pdf hoặc .pdfqm"));
    EXPECT_EQ(bridge().status_age_ticks(), 0);
    clock_.advance(500ms);
    drop({QUrl::fromLocalFile("/d/deck.pdf")});
    EXPECT_EQ(opens_, 0);  // still inside the refused drop's second
    // Now 1.6 s after the refused drop, so the next one is judged on its own and not held back.
    clock_.advance(1100ms);
    // Cleared so that the text checked below can only come from the second refusal.
    bridge().set_status_text(QString());
    drop({QUrl(QStringLiteral("https://example.com/deck.pdf"))});
    EXPECT_FALSE(bridge().status_text().isEmpty());  // not a local file
    EXPECT_EQ(opens_, 0);
}

TEST_F(EventHook, DropsWaitForOpenDialogsAndPresenting)
{
    bridge().set_about_open(true);
    drop({QUrl::fromLocalFile("/d/deck.pdf")});
    bridge().set_about_open(false);
    // Past any debounce, so only the open dialog can hold back the second drop.
    clock_.advance(2s);
    bridge().set_dialog_kind(QStringLiteral("unsaved"));
    drop({QUrl::fromLocalFile("/d/deck.pdf")});
    bridge().set_dialog_kind(QString());
    EXPECT_EQ(opens_, 0);
    // Drops during a dialog are ignored in silence, unlike files of the wrong kind, which get a
    // message.
    EXPECT_TRUE(bridge().status_text().isEmpty());
    EXPECT_FALSE(qm::shell::editor_state().path_to_open);
}

TEST_F(EventHook, StaleLeftPressIsResentAtItsOwnPosition)
{
    // Gives the hook a last known position of (12, 30), which the press at (15, 30) then
    // contradicts.
    mouse(QEvent::MouseMove, 12, 30);
    observer_.seen.clear();
    mouse(QEvent::MouseButtonPress, 15, 30);
    ASSERT_EQ(lines_.size(), 1u);
    EXPECT_EQ(lines_[0], "[input] press bù vị trí: qt(12,30) → thật(15,30)");
    // The press arrives once, with a move to its real position before it, so the window's idea of
    // the pointer is right when the button goes down.
    EXPECT_EQ(observer_.seen, (std::vector<std::string>{"move 15,30", "press left 15,30"}));
    observer_.seen.clear();
    mouse(QEvent::MouseButtonRelease, 15, 30);  // the tracked position is now the real one
    EXPECT_EQ(observer_.seen, (std::vector<std::string>{"release left 15,30"}));
    EXPECT_EQ(lines_.size(), 1u);
    // Within a pixel counts as the same place.
    mouse(QEvent::MouseMove, 40, 40);
    observer_.seen.clear();
    mouse(QEvent::MouseButtonPress, 41, 40);
    EXPECT_EQ(observer_.seen, (std::vector<std::string>{"press left 41,40"}));
    EXPECT_EQ(lines_.size(), 1u);
}

TEST_F(EventHook, TestSwitchResendsEveryLeftButtonWithoutALine)
{
    // The positions agree in this test, so the extra moves come from the switch alone, and no line
    // is logged because nothing was corrected.
    install(true);
    mouse(QEvent::MouseMove, 20, 20);
    observer_.seen.clear();
    mouse(QEvent::MouseButtonPress, 20, 20);
    mouse(QEvent::MouseButtonRelease, 20, 20);
    EXPECT_EQ(observer_.seen,
              (std::vector<std::string>{"move 20,20", "press left 20,20", "move 20,20", "release left 20,20"}));
    EXPECT_TRUE(lines_.empty());
}

TEST_F(EventHook, RightClicksOnlyInTheBottomStripAndNoOtherButtons)
{
    // y is 829, 30 above the bottom edge and inside the strip; the later y of 759 is 100 above it
    // and outside.
    mouse(QEvent::MouseMove, 100, 859 - 30);
    observer_.seen.clear();
    mouse(QEvent::MouseButtonPress, 100, 859 - 30, Qt::RightButton);
    EXPECT_EQ(observer_.seen, (std::vector<std::string>{"move 100,829", "press right 100,829"}));
    mouse(QEvent::MouseMove, 100, 859 - 100);
    observer_.seen.clear();
    mouse(QEvent::MouseButtonPress, 100, 859 - 100, Qt::RightButton);
    mouse(QEvent::MouseButtonPress, 100, 859 - 100, Qt::MiddleButton);
    mouse(QEvent::MouseButtonRelease, 100, 859 - 100, Qt::MiddleButton);
    // The right press outside the strip and both middle-button events are swallowed, not merely
    // left without a resend.
    EXPECT_TRUE(observer_.seen.empty());
}

TEST_F(EventHook, InputCellsFollowTheEvents)
{
    auto& cells = qm::shell::editor_state();
    // Emptied first, so the time checked below must have been written by the move.
    cells.last_input_instant.reset();
    mouse(QEvent::MouseMove, 5, 5);
    EXPECT_EQ(cells.last_input_instant, clock_.now());
    mouse(QEvent::MouseButtonPress, 5, 5);
    EXPECT_TRUE(cells.mouse_button_held);
    // Losing focus has to clear the held button without a release, since the release may go to
    // another window.
    QFocusEvent out(QEvent::FocusOut);
    QCoreApplication::sendEvent(&window_->window(), &out);
    EXPECT_FALSE(cells.mouse_button_held);
}

TEST_F(EventHook, RestoreAfterMinimisePulsesARepaint)
{
    // The first size is the new one and the second the old, so this is a shrink to nothing, as
    // when minimised. It must not pulse by itself; the pulse belongs to the way back.
    QResizeEvent hidden(QSize(0, 0), QSize(1456, 859));
    QCoreApplication::sendEvent(&window_->window(), &hidden);
    QCoreApplication::processEvents();
    EXPECT_FALSE(bridge().repaint_pulse());
    QResizeEvent back(QSize(1456, 859), QSize(0, 0));
    QCoreApplication::sendEvent(&window_->window(), &back);
    bool went_on = false, went_off = false;
    // The pulse goes on and off while events are processed, so the loop samples it after every
    // short turn, for at least 3 s if it never ends.
    for (int i = 0; i < 3000 && !went_off; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        went_on = went_on || bridge().repaint_pulse();
        // Off counts only after on has been seen; otherwise the state before the pulse would pass
        // for its end.
        went_off = went_on && !bridge().repaint_pulse();
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(went_on);
    EXPECT_TRUE(went_off);
}
