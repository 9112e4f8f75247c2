// The callbacks of the bridge: signatures, handler installation and the slot
// rules, from program code and from the markup.
#include "globals_fixture.hpp"

#include <QMetaMethod>
#include <memory>

namespace {

using Globals = qm::ui::test::GlobalsFixture;

// One expected signal. Name and parameters are joined in the form methodSignature() returns, such
// as crop_drag(int,int,double,double), so the types carry no spaces, const or reference signs.
struct Callback {
    const char* name;
    const char* parameters; // Qt's normalised parameter types
};

// The 56 callbacks in their declared order.
const Callback callbacks[] = {
    {"add_slide", ""},
    {"dialog_action", "QString"},
    {"request_thumbnails", ""},
    {"run_action", "QString"},
    {"request_open", ""},
    {"request_save", ""},
    {"drag_start", "int"},
    {"cancel_pending_edit", ""},
    {"drag_end", ""},
    {"send_page_to_back", "int"},
    {"crop_drag", "int,int,double,double"},
    {"remove_placed_page", "int"},
    {"duplicate_placed_page", "int"},
    {"bring_page_to_front", "int"},
    {"nudge_placed_page", "int,double,double"},
    {"move_placed_page", "int,double,double"},
    {"reset_page_crop", "int"},
    {"set_page_size", "int,double"},
    {"set_page_size_and_scale", "int,double,double"},
    {"move_focus", "int"},
    {"set_language", "int"},
    {"apply_text_style", "int"},
    {"send_mark_to_back", "int"},
    {"begin_tool_gesture", "int,double,double"},
    {"begin_mark_drag", "int"},
    {"clear_marks", ""},
    {"delete_mark", "int"},
    {"duplicate_mark", "int"},
    {"commit_drawn_mark", ""},
    {"commit_snapshot", ""},
    {"erase_at", "double,double"},
    {"bring_mark_to_front", "int"},
    {"hex_color_input", "QString"},
    {"tool_gesture_move", "double,double"},
    {"drag_mark", "int,double,double"},
    {"select_mark", "int"},
    {"set_theme", "int"},
    {"select_slide", "int,int"},
    {"add_pdf", ""},
    {"remove_pdf_source", "QString,int"},
    {"place_pdf_page", "int,double,double"},
    {"toggle_presentation", "bool"},
    {"redo", ""},
    {"rescale_marks", "int,int"},
    {"slide_action", "QString,int"},
    {"move_slide", "int,int"},
    {"canvas_resized", ""},
    {"page_strip_hover", "double"},
    {"page_strip_cards", "int,int"},
    {"open_support_link", "int"},
    {"open_presenter", ""},
    {"tone_hint", "int"},
    {"undo", ""},
    {"load_page_preview", "int"},
    {"request_preview_render", ""},
    {"schedule_settled_render", ""},
};

// Compares the bridge's signals with the table in order, so adding, removing or reordering a
// callback in AppBridge needs the same edit in the table.
TEST_F(Globals, EveryCallbackIsASignalWithItsArguments)
{
    const QMetaObject* meta = globals().bridge().metaObject();
    std::vector<std::string> declared;
    // Starting at methodOffset() leaves out inherited methods, such as QObject's destroyed().
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        const QMetaMethod m = meta->method(i);
        // Property notifications and the bridge's own document_completed() are no callbacks.
        if (m.methodType() == QMetaMethod::Signal && !QByteArray(m.name()).endsWith("_changed") &&
            QByteArray(m.name()) != "document_completed")
            declared.emplace_back(m.methodSignature().constData());
    }
    std::vector<std::string> expected;
    for (const Callback& c : callbacks)
        expected.push_back(std::string(c.name) + "(" + c.parameters + ")");
    EXPECT_EQ(declared.size(), 56u);
    EXPECT_EQ(declared, expected);
}

// Emits with empty slots from both sides: directly in C++ and through a markup function.
TEST_F(Globals, CallbackWithoutHandlerDoesNothing)
{
    qm::ui::AppBridge& bridge = globals().bridge();
    EXPECT_FALSE(bridge.has_add_slide_handler());
    Q_EMIT bridge.add_slide();
    Q_EMIT bridge.dialog_action(QStringLiteral("save"));
    QObject* probe = make("Item { function fire() { AppBridge.crop_drag(1, 2, 0.5, 0.25); AppBridge.undo() } }");
    EXPECT_TRUE(QMetaObject::invokeMethod(probe, "fire"));
}

TEST_F(Globals, MarkupInvocationReachesTheHandlerWithItsArguments)
{
    // The tuple follows the argument order of crop_drag, and the four values sent differ, so
    // swapped arguments would show.
    std::vector<std::tuple<int, int, double, double>> seen;
    globals().bridge().on_crop_drag([&](int page, int edge, double a, double b) { seen.emplace_back(page, edge, a, b); });
    QString kind;
    globals().bridge().on_slide_action([&](const QString& k, int) { kind = k; });
    QObject* probe = make("Item { function fire() { AppBridge.crop_drag(7, 3, 0.5, -2.25); "
                          "AppBridge.slide_action('duplicate', 2) } }");
    QMetaObject::invokeMethod(probe, "fire");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], std::make_tuple(7, 3, 0.5, -2.25));
    EXPECT_EQ(kind, "duplicate");
}

// The first handler owns a share of an int that the test watches through a weak pointer. The
// pointer expires when the last copy of that handler is destroyed, which makes the moment of
// release visible.
TEST_F(Globals, InstallingReplacesAndReleasesTheOldHandlerAtOnce)
{
    qm::ui::AppBridge& bridge = globals().bridge();
    auto captured = std::make_shared<int>(0);
    std::weak_ptr<int> watch = captured;
    int first = 0, second = 0;
    bridge.on_undo([captured, &first] { ++first; });
    // Gives up the test's own share; from here the installed handler alone keeps the int alive.
    captured.reset();
    Q_EMIT bridge.undo();
    EXPECT_FALSE(watch.expired());
    bridge.on_undo([&second] { ++second; });
    EXPECT_TRUE(watch.expired()); // released before the setter returned
    Q_EMIT bridge.undo();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
}

// The handler emits its own signal while it runs. If the nested call reached the handler again,
// the recursion would have no end; instead calls is 1 after the first outer emit and 2 after the
// second.
TEST_F(Globals, NestedCallOfTheSameCallbackDoesNothing)
{
    qm::ui::AppBridge& bridge = globals().bridge();
    int depth = 0, calls = 0, other = 0;
    bridge.on_redo([&] {
        ++calls;
        ++depth;
        Q_EMIT bridge.redo();  // nested: no handler in the slot now
        Q_EMIT bridge.undo();  // another callback works normally
        --depth;
    });
    bridge.on_undo([&] { ++other; });
    Q_EMIT bridge.redo();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(other, 1);
    Q_EMIT bridge.redo(); // the handler is back after the outer call
    EXPECT_EQ(calls, 2);
}

TEST_F(Globals, InstallingAnotherCallbackFromAHandlerWorks)
{
    qm::ui::AppBridge& bridge = globals().bridge();
    int late = 0;
    // A running handler may fill a different slot; filling its own is what the death test below
    // covers. The inner lambda refers to the test's local late, so it stays valid after the outer
    // handler returns.
    bridge.on_add_slide([&] { bridge.on_add_pdf([&] { ++late; }); });
    Q_EMIT bridge.add_slide();
    Q_EMIT bridge.add_pdf();
    EXPECT_EQ(late, 1);
    // Installing a callback's handler after its invocation returned works too.
    bridge.on_add_slide([] {});
    EXPECT_TRUE(bridge.has_add_slide_handler());
}

// Uses TEST rather than TEST_F and builds the fixture inside the death statement, so the engine
// and bridge come to life in the child process. GoogleTest does not manage that object, which is
// why SetUp is called by hand.
TEST(CallbackSlotDeath, InstallingFromItsOwnHandlerEndsTheProcess)
{
    // This style runs the test binary anew for the child instead of continuing from a bare fork,
    // in which other threads of the parent would be missing.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The text at the end is a pattern matched against the child's error output, so a death for
    // another reason fails the test too.
    EXPECT_DEATH(
        {
            qm::ui::test::GlobalsFixture fixture;
            fixture.SetUp();
            qm::ui::AppBridge& bridge = fixture.globals().bridge();
            bridge.on_request_save([&] { bridge.on_request_save([] {}); });
            Q_EMIT bridge.request_save();
        },
        "Callback Handler set while called");
}

TEST(AppWindowInvokers, FireTheCallbacksLikeTheMarkup)
{
    // Qt needs its application object before a window can be created, and no fixture does this
    // here.
    qm::ui_testing::app();
    auto win = qm::ui::AppWindow::create();
    // Stops the test on failure, since the lines below dereference win.
    ASSERT_TRUE(win.has_value()) << win.error();
    std::vector<std::tuple<int, double, double>> placed;
    win->on_place_pdf_page([&](int page, double x, double y) { placed.emplace_back(page, x, y); });
    // Just the page is passed, yet the handler receives 33 and 20 as well. These are the same
    // coordinates that a click on a page yields in the page drag test.
    win->invoke_place_pdf_page(4);
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0], std::make_tuple(4, 33.0, 20.0));

    QString action;
    int index = -1;
    win->on_remove_pdf_source([&](const QString& a, int i) { action = a; index = i; });
    {
        // The string is destroyed at the end of this block, before action is checked, so the
        // handler has to keep its own copy of the QString.
        QString text = QStringLiteral("remove");
        win->invoke_remove_pdf_source(text, 2);
    }
    EXPECT_EQ(action, "remove");
    EXPECT_EQ(index, 2);
    win->invoke_dialog_action(QStringLiteral("close-request")); // no handler: nothing happens

    win->bridge().set_transition(QStringLiteral("cube"));
    // The value is taken between two sets: it must still read "cube" after the property has moved
    // on to "fade", while a fresh call to the getter gives the new value.
    const QString transition = win->get_transition();
    win->bridge().set_transition(QStringLiteral("fade"));
    EXPECT_EQ(transition, "cube");
    EXPECT_EQ(win->get_transition(), "fade");
}

} // namespace
