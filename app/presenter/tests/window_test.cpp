// The presenter window's markup, built as the program builds it (an engine of
// its own), offscreen, with recording handlers on its signals.
#include "qm/i18n/qt_translator.hpp"
#include "qm/platform/clock.hpp"
#include "qm/presenter/view.hpp"
#include "qm/renderer/resize_settle_controller.hpp"
#include "qm/ui/theme.hpp"
#include "qm/ui/ui_globals.hpp"
#include "qm/ui_testing/offscreen_app.hpp"

#include <QColor>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using qm::presenter::PresenterView;

// These are both the signals' names in the markup and the keys of the spies, so they must match
// the markup letter for letter.
const char* const signal_names[] = {"request_close", "go_first", "go_last", "go_next", "go_previous",
                                    "restart_clock"};

// A shown presenter window with one spy per signal.
class PresenterWindowCase : public ::testing::Test {
protected:
    void SetUp() override { build(0); }
    // The spies watch the window and go before it. The language is shared by the whole process, so
    // it is put back for the next test, whatever this one switched to.
    void TearDown() override
    {
        spies.clear();
        view.reset();
        qm::i18n::switch_language(false, nullptr);
    }

    // Can be called again within a test to get a window in another theme. The old spies and the
    // old view are dropped first, in that order, and every signal then gets a fresh spy.
    void build(int mode)
    {
        qm::ui_testing::app();
        spies.clear();
        view.reset();
        auto made = PresenterView::create(mode);
        ASSERT_TRUE(made) << made.error();
        view = std::move(*made);
        for (const char* name : signal_names) {
            // The leading "2" is what Qt's SIGNAL macro puts before a signature; QSignalSpy needs
            // it to accept the text as a signal.
            const QByteArray sig = QByteArray("2") + name + "()";
            spies[name] = std::make_unique<QSignalSpy>(&view->window(), sig.constData());
        }
        view->window().show();
        view->window().requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view->window()));
    }

    QQuickWindow& win() const { return view->window(); }
    // Follows a dotted path from the window through object properties:
    // "close_button.label_text.text" reads two objects and then a text. A step that yields no
    // object ends in an invalid QVariant, which the helpers below turn into a null item or an
    // empty string.
    QVariant get(const char* path) const
    {
        QObject* o = &view->window();
        QVariant v;
        const QList<QByteArray> parts = QByteArray(path).split('.');
        for (int i = 0; i < parts.size(); ++i) {
            if (!o)
                return {};
            v = o->property(parts[i].constData());
            if (i + 1 < parts.size())
                o = v.value<QObject*>();
        }
        return v;
    }
    QQuickItem* item(const char* path) const { return qobject_cast<QQuickItem*>(get(path).value<QObject*>()); }
    std::string text(const char* path) const { return get(path).toString().toStdString(); }
    std::string colour(const char* path) const { return get(path).value<QColor>().name().toStdString(); }
    QQuickItem* named(const QString& name) const { return find(win().contentItem(), name); }
    // Depth-first search by object name through the visual children, root included. An item that
    // is not in the visual tree gives null, and tests use that to see that a part is absent and
    // not just hidden.
    static QQuickItem* find(QQuickItem* root, const QString& name)
    {
        if (!root)
            return nullptr;
        if (root->objectName() == name)
            return root;
        for (QQuickItem* c : root->childItems())
            if (QQuickItem* hit = find(c, name))
                return hit;
        return nullptr;
    }
    // The calls each signal has had so far, by name; only non-zero counts.
    std::map<std::string, int> calls() const
    {
        std::map<std::string, int> out;
        for (const auto& [name, spy] : spies)
            if (spy->count() > 0)
                out[name] = static_cast<int>(spy->count());
        return out;
    }
    void clear_calls()
    {
        for (auto& [name, spy] : spies)
            spy->clear();
    }
    // The point is given in the item's own coordinates and carried to the window's, so a test need
    // not know where the layout has put the item.
    void click_at(QQuickItem* inside, QPointF local)
    {
        QTest::mouseClick(&win(), Qt::LeftButton, Qt::NoModifier, inside->mapToScene(local).toPoint());
    }
    // Presses a key as the keyboard would; whether the window took it.
    bool press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {})
    {
        QKeyEvent event(QEvent::KeyPress, key, mods, text);
        // Qt events start out accepted. Clearing the flag first makes the return value mean that
        // something in the window really took the key.
        event.setAccepted(false);
        QCoreApplication::sendEvent(&win(), &event);
        QKeyEvent release(QEvent::KeyRelease, key, mods, text);
        QCoreApplication::sendEvent(&win(), &release);
        return event.isAccepted();
    }

    std::unique_ptr<PresenterView> view;
    // Declared after the view, so the spies are also destroyed before it when the fixture goes.
    std::map<std::string, std::unique_ptr<QSignalSpy>> spies;
};

TEST_F(PresenterWindowCase, BeforeAnythingIsWrittenItShowsItsDefaults)
{
    EXPECT_EQ(win().title().toStdString(), "Quillmere — Trình chiếu");
    EXPECT_EQ(text("counter.text"), "1 / 1");
    EXPECT_EQ(text("clock.text"), "00:00");
    EXPECT_EQ(text("elapsed.text"), "00:00");
    EXPECT_FALSE(get("current_picture.has_image").toBool());
    EXPECT_FALSE(get("next_picture.has_image").toBool());
    EXPECT_FALSE(get("has_next").toBool());
    EXPECT_EQ(text("notes.text"), "Không có ghi chú cho trang này");
    EXPECT_EQ(colour("notes.color"), "#667085") << "the placeholder is muted";
    // The notice has no property path on the window and is looked up by its object name.
    QQuickItem* notice = named(QStringLiteral("presenter_end_notice"));
    ASSERT_NE(notice, nullptr) << "no slide follows yet: the end notice shows";
    EXPECT_EQ(notice->property("text").toString().toStdString(), "Hết trang trình chiếu");
    EXPECT_EQ(text("title_text.text"), "TRÌNH CHIẾU");
    EXPECT_EQ(text("close_button.label_text.text"), "Đóng");
    EXPECT_EQ(text("reset_button.label_text.text"), "Đặt lại");
    EXPECT_EQ(win().width(), 1280);
    EXPECT_EQ(win().height(), 720);
    EXPECT_EQ(win().minimumWidth(), 640);
    EXPECT_EQ(win().minimumHeight(), 360);
    // Focus comes with activation, which may arrive through the event loop after show(), so it is
    // waited for and not read at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return item("key_scope")->hasActiveFocus(); }, 5000))
        << "the keys' scope has the focus from the start";
    EXPECT_TRUE(calls().empty());
}

TEST_F(PresenterWindowCase, EnglishAndALiveSwitch)
{
    // Passing the engine makes the texts change in the window that is already open; nothing is
    // rebuilt before they are read.
    qm::i18n::switch_language(true, &view->engine());
    struct Row {
        const char* path;
        const char* en;
    };
    const std::vector<Row> rows = {
        {"title_text.text", "PRESENT"},      {"close_button.label_text.text", "Close"},
        {"reset_button.label_text.text", "Reset"}, {"notes.text", "No notes for this slide"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.path);
        EXPECT_EQ(text(r.path), r.en);
    }
    EXPECT_EQ(win().title().toStdString(), "Quillmere — Presenter");
    for (const auto& [name, en] : std::vector<std::pair<const char*, const char*>>{
             {"presenter_time_caption", "TIME"},
             {"presenter_current_caption", "CURRENT SLIDE"},
             {"presenter_next_caption", "NEXT SLIDE"},
             {"presenter_notes_caption", "NOTES"},
             {"presenter_end_notice", "End of slideshow"}}) {
        QQuickItem* it = named(QString::fromLatin1(name));
        ASSERT_NE(it, nullptr) << name;
        EXPECT_EQ(it->property("text").toString().toStdString(), en) << name;
    }
    // Switching back in the same window shows that the texts follow the language both ways and not
    // just on the first change.
    qm::i18n::switch_language(false, &view->engine());
    EXPECT_EQ(text("title_text.text"), "TRÌNH CHIẾU");
    EXPECT_EQ(named(QStringLiteral("presenter_end_notice"))->property("text").toString().toStdString(),
              "Hết trang trình chiếu");
}

TEST_F(PresenterWindowCase, AClickAnywhereInCloseIsOneRequestAndResetRestartsTheClock)
{
    QQuickItem* close = item("close_button");
    ASSERT_NE(close, nullptr);
    EXPECT_DOUBLE_EQ(close->width(), 82);
    EXPECT_DOUBLE_EQ(close->height(), 32);
    // The same sum as the close_x of header_places at this width: 1182.
    EXPECT_DOUBLE_EQ(close->mapToScene({0, 0}).x(), 1280 - 16 - 82);
    EXPECT_DOUBLE_EQ(close->mapToScene({0, 0}).y(), 12);
    QQuickItem* icon = item("close_button.icon");
    QQuickItem* label = item("close_button.label_text");
    // The first two spots are the first and last pixel of the 82 by 32 button. The other two lie
    // on its icon and label, which must let the click through to the button and not cause a second
    // request.
    const std::vector<std::pair<QQuickItem*, QPointF>> spots = {
        {close, {0, 0}},
        {close, {81, 31}},
        {icon, {8, 8}},
        {label, {label->width() / 2, label->height() / 2}},
    };
    for (const auto& [inside, at] : spots) {
        clear_calls();
        click_at(inside, at);
        EXPECT_EQ(calls(), (std::map<std::string, int>{{"request_close", 1}}));
    }
    clear_calls();
    // The header between the counter and the time block takes no click.
    QTest::mouseClick(&win(), Qt::LeftButton, Qt::NoModifier, QPoint(400, 28));
    EXPECT_TRUE(calls().empty());
    QQuickItem* reset = item("reset_button");
    // The middle of the button, which is 82 by 32 like Close.
    click_at(reset, {41, 16});
    EXPECT_EQ(calls(), (std::map<std::string, int>{{"restart_clock", 1}}));
}

TEST_F(PresenterWindowCase, KeysByCodeWhateverIsHeld)
{
    struct Row {
        int key;
        Qt::KeyboardModifiers mods;
        const char* signal;  // null: not taken
    };
    // Modifiers vary on purpose: Ctrl, Shift and the keypad flag must not change the action. The
    // rows with null also check that the key is left unaccepted.
    const std::vector<Row> rows = {
        {Qt::Key_Right, Qt::NoModifier, "go_next"},
        {Qt::Key_Right, Qt::ControlModifier, "go_next"},
        {Qt::Key_PageDown, Qt::NoModifier, "go_next"},
        {Qt::Key_Space, Qt::NoModifier, "go_next"},
        {Qt::Key_Space, Qt::ShiftModifier, "go_next"},
        {Qt::Key_Down, Qt::NoModifier, "go_next"},
        {Qt::Key_Return, Qt::NoModifier, "go_next"},
        {Qt::Key_Enter, Qt::KeypadModifier, "go_next"},
        {Qt::Key_Left, Qt::NoModifier, "go_previous"},
        {Qt::Key_PageUp, Qt::NoModifier, "go_previous"},
        {Qt::Key_Up, Qt::NoModifier, "go_previous"},
        {Qt::Key_Home, Qt::NoModifier, "go_first"},
        {Qt::Key_End, Qt::ControlModifier, "go_last"},
        {Qt::Key_Escape, Qt::NoModifier, "request_close"},
        {Qt::Key_Tab, Qt::NoModifier, nullptr},
        {Qt::Key_A, Qt::NoModifier, nullptr},
        {Qt::Key_R, Qt::NoModifier, nullptr},
        {Qt::Key_5, Qt::NoModifier, nullptr},
        {Qt::Key_F5, Qt::NoModifier, nullptr},
    };
    // The keys are handled where the focus is. Sent before the scope has it, they would reach no
    // handler and every row would fail.
    ASSERT_TRUE(QTest::qWaitFor([&] { return item("key_scope")->hasActiveFocus(); }, 5000));
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << std::hex << r.key << " mods " << r.mods.toInt());
        clear_calls();
        const bool taken = press(r.key, r.mods);
        // Taking a key and emitting its signal are checked apart: a key that is swallowed without
        // a signal would fail here.
        EXPECT_EQ(taken, r.signal != nullptr);
        if (r.signal) {
            EXPECT_EQ(calls(), (std::map<std::string, int>{{r.signal, 1}}));
        } else {
            EXPECT_TRUE(calls().empty());
        }
    }
}

TEST_F(PresenterWindowCase, NotesOfOneSpaceAreNotThePlaceholderAndTheNoticeFollowsHasNext)
{
    // Only an empty text brings up the placeholder. A single space counts as notes, as it does in
    // slide_notes, and gets the normal text colour instead of the muted one.
    view->set_notes_text(QStringLiteral(" "));
    EXPECT_EQ(text("notes.text"), " ");
    EXPECT_EQ(colour("notes.color"), "#1b2433");
    view->set_notes_text(QStringLiteral("Nói về mặt bằng"));
    EXPECT_EQ(text("notes.text"), "Nói về mặt bằng");
    view->set_has_next(true);
    // With a next slide the notice is absent from the item tree, so it has to be looked up afresh
    // once has_next is false again; an earlier pointer must not be reused.
    EXPECT_EQ(named(QStringLiteral("presenter_end_notice")), nullptr);
    view->set_has_next(false);
    QQuickItem* notice = named(QStringLiteral("presenter_end_notice"));
    ASSERT_NE(notice, nullptr);
    QQuickItem* frame = item("next_frame");
    // The notice is as large as the frame it stands in, so its text can be centred over the whole
    // of it.
    EXPECT_DOUBLE_EQ(notice->width(), frame->width());
    EXPECT_DOUBLE_EQ(notice->height(), frame->height());
    EXPECT_EQ(notice->property("color").value<QColor>().name().toStdString(), "#667085");
}

TEST_F(PresenterWindowCase, NotesOfAnotherSlideStartAtTheirTopWhereverTheLastWereScrolledTo)
{
    const auto long_notes = [](const QString& name) {
        // Sixty lines are far more than the notes area can show, which gives the test something to
        // scroll.
        QString out;
        for (int i = 0; i < 60; ++i)
            out += QStringLiteral("%1, dòng %2 của ghi chú dài\n").arg(name).arg(i + 1);
        return out;
    };
    QQuickItem* area = item("notes_area");
    ASSERT_NE(area, nullptr);
    struct Row {
        const char* what;
        QString from, to;
    };
    for (const Row& r : {Row{"long notes, then other long notes", long_notes("A"), long_notes("B")},
                         Row{"long notes, then short ones", long_notes("A"), QStringLiteral("Một dòng")},
                         Row{"long notes, then none", long_notes("B"), QString()}}) {
        view->set_notes_text(r.from);
        // The furthest the area can scroll: the height of its content less its own height.
        const double end = area->property("contentHeight").toDouble() - area->height();
        // Without a real scroll range the position would be 0 anyway, and the check after the
        // change would prove nothing.
        ASSERT_GT(end, 100) << r.what << ": the long notes scroll";
        area->setProperty("contentY", end);
        ASSERT_DOUBLE_EQ(area->property("contentY").toDouble(), end) << r.what;
        view->set_notes_text(r.to);
        EXPECT_DOUBLE_EQ(area->property("contentY").toDouble(), 0) << r.what;
    }
    // The same notes written again (a refresh of the same slide) keep the place the speaker scrolled to.
    view->set_notes_text(long_notes("C"));
    // Any place other than the top will do, and 40 lies within the range of more than 100 that the
    // rows above required.
    area->setProperty("contentY", 40.0);
    view->set_notes_text(long_notes("C"));
    EXPECT_DOUBLE_EQ(area->property("contentY").toDouble(), 40.0);
}

TEST_F(PresenterWindowCase, FramesShowTheirImagesFittedAndTheCounterStaysCentred)
{
    // 960 by 540 is the size render_height leads to for a 16:9 page.
    QImage a(960, 540, QImage::Format_RGBA8888);
    a.fill(Qt::red);
    view->set_current_image(a);
    view->set_next_image(a);
    EXPECT_TRUE(get("current_picture.has_image").toBool());
    EXPECT_EQ(get("current_picture.source_width").toInt(), 960);
    EXPECT_EQ(get("current_picture.fill_mode").toInt(), 1);
    // A null image empties the frame again, so the picture of an earlier slide does not stay
    // behind.
    view->set_next_image(QImage());
    EXPECT_FALSE(get("next_picture.has_image").toBool());
    QQuickItem* counter = item("counter");
    view->set_counter_text(QStringLiteral("9 / 12"));
    // The two texts differ in width, so x alone would change. The centre must not: it stays at
    // 1280 / 2 = 640.
    const double narrow = counter->x() + counter->width() / 2;
    view->set_counter_text(QStringLiteral("10 / 12"));
    EXPECT_NEAR(counter->x() + counter->width() / 2, 640, 0.01);
    EXPECT_NEAR(narrow, 640, 0.01);
    EXPECT_DOUBLE_EQ(item("title_text")->x(), 16);
}

TEST_F(PresenterWindowCase, AtItsLeastWidthTheHeaderPartsDoNotOverlap)
{
    view->set_counter_text(QStringLiteral("12 / 34"));
    view->set_elapsed_text(QStringLiteral("1:02:03"));
    for (const int width : {640, 800, 1280}) {
        SCOPED_TRACE(width);
        win().resize(width, 400);
        // The resize reaches the layout only after a while. Close sits 82 + 16 = 98 from the right
        // edge, so its arrival there shows that the header has been laid out at the new width.
        ASSERT_TRUE(QTest::qWaitFor([&] { return item("close_button")->x() == width - 98; }, 5000));
        std::vector<std::pair<double, double>> spans;
        for (const char* name : {"title_text", "counter", "clock", "reset_button", "time_block", "close_button"}) {
            QQuickItem* it = item(name);
            // At small widths some parts are left out. Their old places say nothing about overlap,
            // so they are skipped.
            if (!it->isVisible())
                continue;
            // A text can be wider than the box it was given. Taking the larger of the two widths
            // catches letters that run over into a neighbour.
            const double w = std::max(it->width(), it->implicitWidth());
            spans.emplace_back(it->x(), it->x() + w);
        }
        // Guards against an empty result: with most parts hidden, the loop below would have little
        // or nothing to compare.
        EXPECT_GE(spans.size(), 4u);
        std::sort(spans.begin(), spans.end());
        for (std::size_t i = 1; i < spans.size(); ++i)
            EXPECT_LE(spans[i - 1].second, spans[i].first) << i;
    }
}

TEST_F(PresenterWindowCase, ColumnsShareTheBodyThreeToTwoAndTheRightColumnTwoToOne)
{
    QQuickItem* current = item("current_frame");
    QQuickItem* next = item("next_frame");
    QQuickItem* notes = item("notes_frame");
    // Captions set the least width of each column, measured with the fonts in use. The right
    // column has two captions and takes the wider one.
    const double a = named(QStringLiteral("presenter_current_caption"))->implicitWidth();
    const double b = std::max(named(QStringLiteral("presenter_next_caption"))->implicitWidth(),
                              named(QStringLiteral("presenter_notes_caption"))->implicitWidth());
    // 1232 is the width of 1280 less three margins of 16, as in the columns table.
    const double rest = 1232 - a - b;
    EXPECT_NEAR(current->width(), a + rest * 0.6, 1e-6);
    EXPECT_NEAR(next->width(), b + rest * 0.4, 1e-6);
    EXPECT_NEAR(current->mapToScene({0, 0}).x(), 16, 1e-6);
    EXPECT_NEAR(next->mapToScene({0, 0}).x(), 16 + current->width() + 16, 1e-6);
    // Above the minimums 80 and 60 the rest goes 2 : 1.
    EXPECT_NEAR((next->height() - 80) / (notes->height() - 60), 2.0, 1e-6);
    EXPECT_NEAR(notes->mapToScene({0, notes->height()}).y(), 720 - 16, 1e-6);
    EXPECT_NEAR(current->mapToScene({0, current->height()}).y(), 720 - 16, 1e-6);
    // The notes are clipped inside the border.
    QQuickItem* area = item("notes_area");
    EXPECT_TRUE(area->clip());
    // One pixel of border on each side: the area starts at 1 and is 2 narrower than its frame, so
    // scrolled text cannot paint over the border.
    EXPECT_DOUBLE_EQ(area->x(), 1);
    EXPECT_DOUBLE_EQ(area->width(), notes->width() - 2);
}

TEST_F(PresenterWindowCase, ThreeThemes)
{
    struct Row {
        int mode;
        const char* canvas;
        const char* title;
        const char* button;
        const char* border;
        const char* fg;
        const char* caption;
    };
    const std::vector<Row> rows = {
        {0, "#eef1f6", "#1f5faf", "#ffffff", "#e3e7ef", "#1b2433", "#5b6573"},
        {1, "#0b1220", "#84b0f0", "#161a23", "#2b3341", "#e6eaf2", "#a8b4c6"},
        {2, "#000000", "#1aebff", "#000000", "#6fc3df", "#ffffff", "#d6d6dd"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.mode);
        // The mode is given when the view is created, so every row builds a new window in place of
        // the one from SetUp.
        build(r.mode);
        EXPECT_EQ(win().color().name().toStdString(), r.canvas);
        EXPECT_EQ(colour("title_text.color"), r.title);
        EXPECT_EQ(colour("close_button.color"), r.button);
        EXPECT_EQ(colour("close_button.border.color"), r.border);
        EXPECT_EQ(colour("counter.color"), r.fg);
        // The frame of the next slide has no shade of its own; it takes the canvas colour in all
        // three themes.
        EXPECT_EQ(colour("next_frame.color"), r.canvas);
        EXPECT_EQ(named(QStringLiteral("presenter_notes_caption"))->property("color").value<QColor>().name().toStdString(),
                  r.caption);
    }
}

TEST(PresenterWindowMarkup, ABrokenMarkupIsAnErrorText)
{
    // This test does not use the fixture, so it has to bring up the application itself before an
    // engine can be made.
    qm::ui_testing::app();
    const auto made = PresenterView::create(0, QUrl(QStringLiteral("qrc:/nowhere/PresenterWindow.qml")));
    // A failed load comes back as an error value and not as a half-built view. The text has to
    // name the address that was tried, which is what makes it useful in a log.
    ASSERT_FALSE(made);
    EXPECT_NE(made.error().find("nowhere"), std::string::npos) << made.error();
}

} // namespace

// The presenter window settles a drag of its border on its own: the layout
// stays at the old size under the frozen picture until the period has passed
// since the last size change, then lays out once at the new size, and the
// next frame writes the window's own line. (The machine runs on any back end
// here; the program runs it on OpenGL windows only.)
TEST_F(PresenterWindowCase, AResizeSettlesUnderItsOwnPictureAndLine)
{
    auto* settle = win().findChild<qm::renderer::ResizeSettleController*>(QStringLiteral("resize_settle"));
    ASSERT_NE(settle, nullptr);
    QQuickItem* picture = named(QStringLiteral("settle_picture"));
    ASSERT_NE(picture, nullptr);
    EXPECT_FALSE(picture->isVisible());
    // Time moves only when the test says so. However long the waits for frames take, the period
    // cannot pass by itself.
    qm::platform::ManualClock clock;
    std::vector<std::string> lines;
    settle->set_line_out([&](const std::string& l) { lines.push_back(l); });
    settle->configure(150, &clock, true);
    auto next_frame = [&] {
        // The spy is in place before the update is asked for, so the swap cannot be missed.
        QSignalSpy swapped(&win(), &QQuickWindow::frameSwapped);
        win().update();
        return QTest::qWaitFor([&] { return swapped.count() > 0; }, 10000);
    };
    // One frame at the starting size is drawn before the period is read, so the drag begins from a
    // settled window.
    ASSERT_TRUE(next_frame());
    ASSERT_EQ(settle->active_period_ms(), 150u);

    QSignalSpy laid_out(settle, &qm::renderer::ResizeSettleController::settled_changed);
    // Two changes stand for a drag. They must lead to a single layout, at the last size, so 900 by
    // 500 is never laid out.
    win().resize(900, 500);
    win().resize(800, 450);
    // From here the window has its new size, but the layout must still be the old one, which the
    // checks below tell apart.
    ASSERT_TRUE(QTest::qWaitFor([&] { return win().contentItem()->width() == 800; }, 10000));
    EXPECT_TRUE(settle->snapshot_shown());
    EXPECT_TRUE(picture->isVisible());
    EXPECT_EQ(picture->width(), 800);
    EXPECT_EQ(picture->height(), 450);
    // Under the picture the header still spans 1280 and the notes end 16 above 720.
    EXPECT_EQ(item("close_button")->x(), 1280 - 98);
    QQuickItem* notes = item("notes_frame");
    EXPECT_NEAR(notes->mapToScene({0, notes->height()}).y(), 720 - 16, 1e-6);
    EXPECT_EQ(laid_out.count(), 0);
    ASSERT_TRUE(next_frame());
    EXPECT_TRUE(lines.empty());

    // 180 is past the period of 150. The timer is then fired by hand, since a real one does not
    // follow the manual clock.
    clock.advance(std::chrono::milliseconds(180));
    settle->fire_timer();
    EXPECT_EQ(laid_out.count(), 1);
    EXPECT_FALSE(picture->isVisible());
    // Everything moves in the one layout: Close to 702 and the bottom of the notes to 434.
    EXPECT_EQ(item("close_button")->x(), 800 - 98);
    EXPECT_NEAR(notes->mapToScene({0, notes->height()}).y(), 450 - 16, 1e-6);
    // The line is not written by the timer but with the frame that follows it, so a frame is drawn
    // before the line is looked for.
    ASSERT_TRUE(next_frame());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !lines.empty(); }, 5000));
    // The figure is the time since the last size change by the given clock, 180, and not the
    // configured 150.
    EXPECT_EQ(lines, std::vector<std::string>{"[resize-settle] ms=180"});
    // A further frame adds nothing: one settle writes one line.
    ASSERT_TRUE(next_frame());
    EXPECT_EQ(lines.size(), 1u);
}
