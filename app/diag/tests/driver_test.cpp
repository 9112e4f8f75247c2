// The driver against the real main window, offscreen, with recording handlers.
#include "qm/diag/driver.hpp"

#include "ui_support.hpp"

#include "qm/platform/atomic_file.hpp"
#include "qm/ui/app_bridge.hpp"
#include "qm/ui/row_model.hpp"
#include "qm/ui/slide_nav.hpp"

#include <qm/fixtures/temp_dir.hpp>

#include <QMouseEvent>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>

namespace fs = std::filesystem;
using qm::diag::test::slurp;
using qm::diag::test::window;

namespace {

// Every callback the driver can reach, recorded as "name(args)".
std::vector<std::string>& calls()
{
    // One list for the whole process: the handlers are installed once and go on writing here
    // across cases, so SetUp empties it.
    static std::vector<std::string> list;
    return list;
}

// Runs from each SetUp, but the flag lets only the first call connect the handlers. This relies on
// window() giving the same window throughout, and on that window outliving the handlers, since one
// of them keeps a reference to it.
void install_recorders()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    const auto& w = window();
    auto rec = [](std::string s) { calls().push_back(std::move(s)); };
    w.on_undo([rec] { rec("undo"); });
    w.on_redo([rec] { rec("redo"); });
    w.on_request_save([rec] { rec("request_save"); });
    // Also records the tool that is set at the moment of the call. That shows whether the driver
    // switched tools before it began the gesture, which the order of calls alone would not reveal.
    w.on_begin_tool_gesture([rec, &w](int tool, double x, double y) {
        rec("begin_tool_gesture(" + std::to_string(tool) + "," + std::to_string(int(x)) + "," + std::to_string(int(y)) +
            ") tool=" + w.bridge().tool().toStdString());
    });
    w.on_tool_gesture_move([rec](double x, double y) {
        rec("tool_gesture_move(" + std::to_string(int(x)) + "," + std::to_string(int(y)) + ")");
    });
    w.on_commit_drawn_mark([rec] { rec("commit_drawn_mark"); });
    w.on_slide_action([rec](const QString& kind, int index) {
        rec("slide_action(" + kind.toStdString() + "," + std::to_string(index) + ")");
    });
    w.on_place_pdf_page([rec](int page, double x, double y) {
        rec("place_pdf_page(" + std::to_string(page) + "," + std::to_string(int(x)) + "," + std::to_string(int(y)) + ")");
    });
    w.on_remove_pdf_source([rec](const QString& action, int index) {
        rec("remove_pdf_source(" + action.toStdString() + "," + std::to_string(index) + ")");
    });
    w.on_dialog_action([rec](const QString& kind) { rec("dialog_action(" + kind.toStdString() + ")"); });
    w.on_run_action([rec](const QString& id) { rec("run_action(" + id.toStdString() + ")"); });
    w.on_select_slide([rec](int index, int previous) {
        rec("select_slide(" + std::to_string(index) + "," + std::to_string(previous) + ")");
    });
}

// Mouse and key events that reach the window, as "kind button x,y".
class EventLog : public QObject {
public:
    std::vector<std::string> events;
    // Returns false for each event, so the log only watches and the window still receives its
    // input.
    bool eventFilter(QObject*, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease: {
            auto* m = static_cast<QMouseEvent*>(e);
            const char* kind = e->type() == QEvent::MouseMove ? "move" : e->type() == QEvent::MouseButtonPress ? "press" : "release";
            // Qt reports no button for a move, even while one is held down, so moves are logged
            // with "none".
            const char* button = m->button() == Qt::LeftButton ? "left" : m->button() == Qt::RightButton ? "right" : "none";
            events.push_back(std::string(kind) + " " + button + " " + std::to_string(int(m->position().x())) + "," +
                             std::to_string(int(m->position().y())));
            break;
        }
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            auto* k = static_cast<QKeyEvent*>(e);
            // A key outside this table is logged as "other", so an unexpected key still shows up
            // in a comparison.
            const std::map<int, const char*> names = {
                {Qt::Key_Delete, "delete"}, {Qt::Key_Escape, "escape"}, {Qt::Key_Right, "right"},
                {Qt::Key_Left, "left"},     {Qt::Key_Up, "up"},         {Qt::Key_Down, "down"},
                {Qt::Key_PageUp, "pgup"},   {Qt::Key_PageDown, "pgdn"}, {Qt::Key_Home, "home"},
                {Qt::Key_End, "end"},       {Qt::Key_Space, "space"},   {Qt::Key_P, "p"}};
            const auto name = names.find(k->key());
            // The last number is the code of the first character of the key's text, or -1 without
            // text: Delete gives 127, Space 32, an arrow key -1.
            events.push_back(std::string(e->type() == QEvent::KeyPress ? "key-press " : "key-release ") +
                             (name == names.end() ? "other" : name->second) + " " +
                             std::to_string(k->text().isEmpty() ? -1 : k->text().at(0).unicode()));
            break;
        }
        default:
            break;
        }
        return false;
    }
};

// Each case gets its own folder, event log, output lines and quit counter. The window and calls()
// are shared by all cases, so a case that changes the window's properties should put them back
// before it ends.
class Driver : public ::testing::Test {
protected:
    void SetUp() override
    {
        install_recorders();
        // Drops what an earlier case recorded through the shared handlers.
        calls().clear();
        // Checked before the mode is set to 0700 below, a mode the folder check accepts.
        ASSERT_FALSE(dir_.path().empty());
        ::chmod(dir_.path().c_str(), 0700);
        window().window().installEventFilter(&log_);
        // Both callbacks point into this fixture, so io_ must not be used after the case ends. The
        // grab member stays unset, which leaves the driver to take the picture itself.
        io_.line = [this](const std::string& l) { lines_.push_back(l); };
        io_.quit = [this] { ++quits_; };
    }
    // The window lives on after the case while log_ does not, so the filter is taken off here.
    void TearDown() override { window().window().removeEventFilter(&log_); }

    void write_command(const std::string& json)
    {
        // The atomic write means that a poll finds either the whole command or the previous state,
        // not half a file. A failed assertion leaves this helper only; the calling case goes on.
        ASSERT_TRUE(qm::platform::write_file_atomic(dir_.path() / "command.json", json));
    }
    // Runs one poll directly, without the timer. It returns true when a command was taken, even
    // one that matches no operation, and false when there is none or it cannot be read.
    bool step() { return qm::diag::driver_step(dir_.path(), {&window().window()}, io_); }
    // Writes the command and runs one poll.
    bool run(const std::string& json)
    {
        write_command(json);
        return step();
    }
    std::string result() const { return slurp(dir_.path() / "result.json"); }

    qm::fixtures::TempDir dir_{"driver"};
    EventLog log_;
    qm::diag::DriverIo io_;
    std::vector<std::string> lines_;
    int quits_ = 0;
};

} // namespace

// Sends each act through a full poll and compares the handler calls, with their arguments and
// order. An act that matches nothing must call no handler, yet its command file is still removed.
TEST_F(Driver, CallbackActsReachTheirHandlers)
{
    struct Case {
        const char* json;
        std::vector<std::string> calls;
    };
    // These rows also fix the defaults: "slide" without op deletes slide 0, "answer" cancels,
    // "pdf" runs add-pdf, and "place" without a position uses (33, 20). The idx 4294967298 is 2^32
    // + 2 and arrives as 2. "mark" is a whole gesture, from (15, 15) to (35, 35) with the rect
    // tool, followed by a commit.
    const Case cases[] = {
        {R"({"act":"undo"})", {"undo"}},
        {R"({"act":"redo"})", {"redo"}},
        {R"({"act":"save"})", {"request_save"}},
        {R"({"act":"mark"})",
         {"begin_tool_gesture(4,15,15) tool=rect", "tool_gesture_move(35,35)", "commit_drawn_mark"}},
        {R"({"act":"slide"})", {"slide_action(delete,0)"}},
        {R"({"act":"slide","op":"duplicate","idx":4294967298})", {"slide_action(duplicate,2)"}},
        {R"({"act":"place","idx":2})", {"place_pdf_page(2,33,20)"}},
        {R"({"act":"remove","idx":1})", {"remove_pdf_source(remove,1)"}},
        {R"({"act":"answer"})", {"dialog_action(cancel)"}},
        {R"({"act":"answer","op":"save"})", {"dialog_action(save)"}},
        {R"({"act":"pdf"})", {"run_action(add-pdf)"}},
        {R"({"act":"pdf","op":"usb"})", {"run_action(usb)"}},
        {R"({"act":"State"})", {}},
        {R"({"act":"statement"})", {}},
        {R"([{"act":"undo"}])", {}},
    };
    for (const auto& c : cases) {
        // Emptied for each row, so that the comparison covers this command alone.
        calls().clear();
        EXPECT_TRUE(run(c.json)) << c.json;
        EXPECT_EQ(calls(), c.calls) << c.json;
        // The command file goes once it is taken; otherwise the next poll would run the same
        // command again.
        EXPECT_FALSE(fs::exists(dir_.path() / "command.json")) << c.json;
        EXPECT_FALSE(result().empty()) << c.json;
    }
    EXPECT_EQ(window().bridge().tool(), QStringLiteral("select"));  // "mark" puts the tool back
}

// These acts show their effect in the window's own properties. "nav" also reports through a
// handler.
TEST_F(Driver, PropertyActsAndNavigation)
{
    auto& bridge = window().bridge();
    run(R"({"act":"tool","op":"laser"})");
    EXPECT_EQ(bridge.tool(), QStringLiteral("laser"));
    EXPECT_NE(result().find("\"tool\": \"laser\""), std::string::npos);
    // An op that is not a string counts as missing, and the tool falls back to select, replacing
    // the laser set above.
    run(R"({"act":"tool","op":5})");
    EXPECT_EQ(bridge.tool(), QStringLiteral("select"));

    // Starts from a closed menu, so that an open one afterwards must come from the act.
    bridge.set_file_menu_open(false);
    run(R"({"act":"menu"})");
    EXPECT_TRUE(bridge.file_menu_open());
    bridge.set_file_menu_open(false);

    // Three slides make index 2 a valid target. The handler gets the new index first and then the
    // one before it, hence select_slide(2,0).
    bridge.set_slide_count(3);
    window().nav().set_current_slide(0);
    run(R"({"act":"nav","idx":2})");
    EXPECT_EQ(window().nav().current_slide(), 2);
    EXPECT_EQ(calls(), (std::vector<std::string>{"select_slide(2,0)"}));
    EXPECT_NE(result().find("\"cur\": 2,"), std::string::npos);
    // Goes back to slide 0 before the count drops to 1, so the current index is not left past the
    // last slide. Later cases use the same window.
    window().nav().set_current_slide(0);
    bridge.set_slide_count(1);
}

// Checks the input events that arrive at the window, in order, including the commands that must
// produce none.
TEST_F(Driver, PointerAndKeyEventsGoToTheWindow)
{
    struct Case {
        const char* json;
        std::vector<std::string> events;
    };
    // A click needs both coordinates as numbers, or nothing is sent; it is a move, a press and a
    // release, with the right button only for a JSON true. "pointer" sends a single event, and an
    // op other than "down" or "up" is a move. Names are case-sensitive: "Delete" is unknown and,
    // like a missing op, gives escape. For keys idx is a repeat count: 3 sends three press and
    // release pairs, while a missing or negative idx sends one.
    const Case cases[] = {
        {R"({"act":"click","x":104,"y":76})", {"move none 104,76", "press left 104,76", "release left 104,76"}},
        {R"({"act":"click","x":10,"y":800,"right":true})",
         {"move none 10,800", "press right 10,800", "release right 10,800"}},
        {R"({"act":"click","x":10,"y":800,"right":"true"})",
         {"move none 10,800", "press left 10,800", "release left 10,800"}},
        {R"({"act":"click","x":10})", {}},
        {R"({"act":"click","x":10,"y":"5"})", {}},
        {R"({"act":"pointer","x":20,"y":30,"op":"down"})", {"press left 20,30"}},
        {R"({"act":"pointer","x":25,"y":35})", {"move none 25,35"}},
        {R"({"act":"pointer","x":25,"y":35,"op":"up"})", {"release left 25,35"}},
        {R"({"act":"pointer","x":25,"y":35,"op":"Down"})", {"move none 25,35"}},
        {R"({"act":"pointer","op":"down"})", {}},
        {R"({"act":"key","op":"delete"})", {"key-press delete 127", "key-release delete 127"}},
        {R"({"act":"key","op":"Delete"})", {"key-press escape 27", "key-release escape 27"}},
        {R"({"act":"key","op":"right"})", {"key-press right -1", "key-release right -1"}},
        {R"({"act":"key","op":"left"})", {"key-press left -1", "key-release left -1"}},
        {R"({"act":"key","op":"up"})", {"key-press up -1", "key-release up -1"}},
        {R"({"act":"key","op":"down"})", {"key-press down -1", "key-release down -1"}},
        {R"({"act":"key","op":"pgup"})", {"key-press pgup -1", "key-release pgup -1"}},
        {R"({"act":"key","op":"pgdn"})", {"key-press pgdn -1", "key-release pgdn -1"}},
        {R"({"act":"key","op":"home"})", {"key-press home -1", "key-release home -1"}},
        {R"({"act":"key","op":"end"})", {"key-press end -1", "key-release end -1"}},
        {R"({"act":"key","op":"space"})", {"key-press space 32", "key-release space 32"}},
        {R"({"act":"key","op":"p"})", {"key-press p 112", "key-release p 112"}},
        {R"({"act":"key","op":"right","idx":3})",
         {"key-press right -1", "key-release right -1", "key-press right -1", "key-release right -1",
          "key-press right -1", "key-release right -1"}},
        {R"({"act":"key","op":"end","idx":-4})", {"key-press end -1", "key-release end -1"}},
        {R"({"act":"key"})", {"key-press escape 27", "key-release escape 27"}},
    };
    for (const auto& c : cases) {
        log_.events.clear();
        // A command with too little to act on still counts as taken, so the poll returns true even
        // where no event follows.
        EXPECT_TRUE(run(c.json)) << c.json;
        EXPECT_EQ(log_.events, c.events) << c.json;
    }
}

TEST_F(Driver, WritesFrameAndRecordAfterEveryCommand)
{
    auto& bridge = window().bridge();
    // The accented letter must reach the record as plain UTF-8, not as an escape.
    bridge.set_status_text(QStringLiteral("xin chào"));
    bridge.set_page_count(3);
    EXPECT_TRUE(run(R"({"act":"state"})"));
    const auto& w = window().window();
    const qreal dpr = w.devicePixelRatio();
    const auto frame = slurp(dir_.path() / "frame.rgba");
    // Four bytes per pixel, with each side scaled and rounded separately. At a ratio of 1 the 1456
    // x 859 window gives 5,002,816 bytes.
    EXPECT_EQ(frame.size(), size_t(std::lround(w.width() * dpr)) * size_t(std::lround(w.height() * dpr)) * 4);
    const std::string text = result();
    // "busy" is the first key in sorted order, and the text up to its value is exactly 17
    // characters. The check after it shows that the record ends at the brace, without a newline.
    EXPECT_EQ(text.substr(0, 17), "{\n  \"busy\": false");
    EXPECT_EQ(text.back(), '}');
    for (const char* part : {"\"status\": \"xin chào\"", "\"pages\": 3,", "\"version\": \"0.1.1\"", "\"width\": 1456.0",
                             "\"height\": 859.0", "\"next_id\": 1", "\"items\": []", "\"marks\": []"})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    // Resets the shared window for the next cases.
    bridge.set_status_text(QString());
    bridge.set_page_count(0);
    EXPECT_TRUE(lines_.empty());
}

// A window that gives no picture: the frame is not written, the error is
// printed, and the record still follows.
TEST_F(Driver, AWindowWithoutAPictureGivesTheSnapshotErrorLine)
{
    // A good picture first: its bytes are the reference that shows later that frame.rgba was left
    // alone.
    EXPECT_TRUE(run(R"({"act":"state"})"));
    const auto before = slurp(dir_.path() / "frame.rgba");
    ASSERT_FALSE(before.empty());
    for (const QImage& given : {QImage(), QImage(0, 0, QImage::Format_RGBA8888)}) {
        // Without this, the record of the previous round would satisfy the check below.
        std::filesystem::remove(dir_.path() / "result.json");
        // The lambda refers to the loop's image, so it is valid for this round only. It is
        // replaced in the next round and cleared after the loop.
        io_.grab = [&given](QQuickWindow&) { return given; };
        lines_.clear();
        EXPECT_TRUE(run(R"({"act":"state"})"));
        EXPECT_EQ(lines_, std::vector<std::string>{
                              "[fix-print] snapshot error: Error wrapping target buffer for rendering into with Skia"});
        EXPECT_EQ(slurp(dir_.path() / "frame.rgba"), before);
        EXPECT_FALSE(result().empty());
    }
    io_.grab = nullptr;
}

TEST_F(Driver, TextActSetsTheEditTextAndRowsFileFollowsTheMarkRows)
{
    auto& bridge = window().bridge();
    EXPECT_TRUE(run(R"({"act":"text","op":"Xin chào"})"));
    EXPECT_EQ(bridge.edit_text(), QStringLiteral("Xin chào"));
    // With no mark rows the file still holds an empty array, with its brackets on separate lines.
    EXPECT_EQ(slurp(dir_.path() / "rows.json"), "[\n]\n");
    bridge.mark_rows_a()->set_rows({{{"kind", "rect"}, {"id", 7}, {"x", 12.5}, {"selected", true},
                                     {"color", QColor(229, 72, 77)}, {"path", "M 1.00 2.00"}}});
    // Without an op the edit text is cleared. The same poll writes the new row to rows.json.
    EXPECT_TRUE(run(R"({"act":"text"})"));
    EXPECT_TRUE(bridge.edit_text().isEmpty());
    const std::string rows = slurp(dir_.path() / "rows.json");
    // The rows are taken out of the shared window before the checks; the text to check has already
    // been read.
    bridge.mark_rows_a()->set_rows({});
    // Colours are written with alpha first, so the opaque (229, 72, 77) becomes #ffe5484d. "bold"
    // was not set in the row and appears as null, not left out.
    for (const char* part : {"\"kind\": \"rect\"", "\"id\": 7", "\"x\": 12.5", "\"selected\": true",
                             "\"color\": \"#ffe5484d\"", "\"path\": \"M 1.00 2.00\"", "\"bold\": null"})
        EXPECT_NE(rows.find(part), std::string::npos) << part << "\n" << rows;
    // Fields in byte order of their names.
    EXPECT_LT(rows.find("\"bold\""), rows.find("\"box_h\""));
    // The search text includes both quotes, so "w" cannot match inside "view_w".
    EXPECT_LT(rows.find("\"view_w\""), rows.find("\"w\""));
}

// A command that cannot be read stays in the folder, calls no handler and produces no record, so
// it can still be replaced by a good one.
TEST_F(Driver, UnreadableCommandsStayAndNothingIsWritten)
{
    EXPECT_FALSE(step());  // no command
    write_command(R"({"act":"undo")");
    EXPECT_FALSE(step());
    EXPECT_TRUE(fs::exists(dir_.path() / "command.json"));
    // 200 levels is past the limit of 128, so this is refused for its depth although the brackets
    // balance.
    write_command(std::string(200, '[') + std::string(200, ']'));
    EXPECT_FALSE(step());
    EXPECT_TRUE(fs::exists(dir_.path() / "command.json"));
    EXPECT_FALSE(fs::exists(dir_.path() / "result.json"));
    EXPECT_TRUE(calls().empty());
    // A later write replaces the unread one.
    write_command(R"({"act":"undo"})");
    EXPECT_TRUE(step());
    EXPECT_EQ(calls(), std::vector<std::string>{"undo"});
}

// The act hides the window and asks the loop to end exactly once, without going through the dialog
// handler. The record is still written.
TEST_F(Driver, CloseHidesTheWindowAndEndsTheLoop)
{
    calls().clear();
    EXPECT_TRUE(run(R"({"act":"close"})"));
    EXPECT_EQ(quits_, 1);
    EXPECT_FALSE(window().window().isVisible());
    EXPECT_TRUE(calls().empty());  // no unsaved-changes question
    EXPECT_TRUE(fs::exists(dir_.path() / "result.json"));
    (void)window().show();
    // The window was hidden and is shared, so the case shows it again and waits until it is
    // exposed before others use it.
    qm::diag::test::pump_until([] { return window().window().isExposed(); });
}

TEST_F(Driver, RefusesAFolderThatIsNotPrivate)
{
    std::vector<std::string> lines;
    // Only the line output is supplied, because both starts below are refused before any command
    // is read.
    qm::diag::DriverIo io{[&lines](const std::string& l) { lines.push_back(l); }, {}, {}};
    ::chmod(dir_.path().c_str(), 0777);
    EXPECT_FALSE(qm::diag::start_driver(window(), dir_.path().string(), io));
    // Stops here if the count is wrong, since the next check reads the first line.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "[fix-print] command folder refused: " + dir_.path().string() + ": writable by others");
    // Without a folder the driver does not start and says nothing: the count stays at 1.
    EXPECT_FALSE(qm::diag::start_driver(window(), std::nullopt, io));
    EXPECT_EQ(lines.size(), 1u);
}

// The one case that goes through the real timer. The command is written after the start, and
// pump_until runs the event loop until the record appears.
TEST_F(Driver, PollsEveryFewTicksOnceStarted)
{
    // Default io: the timer outlives this case (its folder is gone by then, so it reads nothing).
    EXPECT_TRUE(qm::diag::start_driver(window(), dir_.path().string()));
    write_command(R"({"act":"redo"})");
    EXPECT_TRUE(qm::diag::test::pump_until([this] { return fs::exists(dir_.path() / "result.json"); }));
    EXPECT_EQ(calls(), std::vector<std::string>{"redo"});
}

// The listing gives visible texts with their name and their rectangle in the window, between a
// begin and an end line.
TEST_F(Driver, TextsListWhatShowsWithPlaceAndName)
{
    auto& bridge = window().bridge();
    bridge.set_file_status(QStringLiteral("no file"));
    // With no PDF pages the empty-state card is what the slide area shows, and its title is the
    // text looked for below.
    bridge.pdf_page_rows()->set_rows({});
    // The card fades in when it is made: ask until its title shows (a bounded wait).
    std::string title;
    // A listing describes one moment, so each attempt sends a new command. Clearing lines_ first
    // means the checks below see the last listing alone.
    ASSERT_TRUE(qm::diag::test::pump_until([&] {
        lines_.clear();
        if (!run(R"({"act":"texts"})"))
            return false;
        for (const std::string& l : lines_)
            if (l.find(" state_title: Mở một tệp PDF để bắt đầu") != std::string::npos)
                title = l;
        return !title.empty();
    }));
    // The begin line, at least one text and the end line.
    ASSERT_GE(lines_.size(), 3u);
    EXPECT_EQ(lines_.front(), "[fix-print] texts begin");
    EXPECT_EQ(lines_.back(), "[fix-print] texts end");
    // The state card's title over the empty slide, with its window rectangle.
    int x = -1, y = -1, w = -1, h = -1;
    // The result 4 means that x, y, width and height were all read. They start at -1, so the
    // checks below cannot pass on values left unset.
    EXPECT_EQ(std::sscanf(title.c_str(), "[fix-print] text %d,%d,%d,%d", &x, &y, &w, &h), 4) << title;
    EXPECT_GT(w, 0) << title;
    EXPECT_GT(h, 0) << title;
    EXPECT_GE(x, 0) << title;
    EXPECT_LT(y, 859) << title;
    // A text that exists but is hidden is not listed: the open-failed title.
    for (const std::string& l : lines_)
        EXPECT_EQ(l.find("Không mở được tệp này"), std::string::npos) << l;
    // Listing the texts must not set off any action in the program.
    EXPECT_TRUE(calls().empty());
}
