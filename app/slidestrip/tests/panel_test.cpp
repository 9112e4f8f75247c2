// The band under the editor on its own, offscreen, with recording handlers:
// what the cards, the tile, the fields, the pan row and the Present button
// show and do under the pointer, the keyboard and an accessibility client.
#include "qm/ui_testing/component_host.hpp"
#include "ui_tools.hpp"

#include "qm/i18n/qt_translator.hpp"
#include "qm/ui/row_model.hpp"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QFile>
#include <QWheelEvent>

#include <algorithm>
#include <set>
#include <vector>

namespace {

using qm::ui::test::ComponentHost;
using qm::ui::test::find;
using qm::ui::test::hex;
using qm::ui::test::polish;

// One handler call as the bridge made it. Handlers with fewer arguments leave a and b at 0, so
// whole records can be compared.
struct Call {
    QString name;
    int a = 0;
    int b = 0;
    bool operator==(const Call&) const = default;
};

// The panel at the bottom of a 1456 × 859 window, as the main window places it.
class Band {
public:
    explicit Band(int window_width = 1456, int slides = 5)
        : host("PresentationSettingsPanel", {}, {window_width, 859})
    {
        // The band's 64 px are taken off the window height of 859, which puts its top at 795.
        host.item()->setY(859 - 64);
        host.item()->setWidth(window_width);
        host.item()->setProperty("window_width", window_width);
        // The side band of the main window: 152 wide under the 144 px top part.
        host.item()->setProperty("popup_x", 0);
        host.item()->setProperty("popup_y", 144);
        host.item()->setProperty("popup_width", 152);
        // What remains between the 144 px top part and the band: 651 px, so the free area spans y
        // from 144 to 795.
        host.item()->setProperty("popup_height", 859 - 144 - 64);
        auto& b = host.bridge();
        b.on_add_slide([this] { calls.push_back({"add_slide"}); });
        b.on_move_slide([this](int from, int to) { calls.push_back({"move_slide", from, to}); });
        // Clearing the focus inside the handler makes the click test strict: the strip can end up
        // focused only if the click sets the focus after the slide was selected.
        b.on_select_slide([this](int i, int prev) {
            calls.push_back({"select_slide", i, prev});
            host.bridge().set_slide_strip_focused(false);  // as the program's handler does
        });
        // Keeps the size the bridge holds at the moment of the call, which shows whether width and
        // height were both written before the marks were asked to follow.
        b.on_rescale_marks([this](int w, int h) {
            calls.push_back({"rescale_marks", w, h});
            sizes_then.push_back({host.bridge().output_width(), host.bridge().output_height()});
        });
        b.on_toggle_presentation([this](bool on) { calls.push_back({"toggle_presentation", on ? 1 : 0}); });
        set_slides(slides);
        settle();
    }
    // Puts back the values the tests take for granted at their start, such as slide 0, theme mode
    // 0 and 1920 × 1080. The language is not among them: a test that switches to English switches
    // back itself.
    ~Band()
    {
        auto& b = host.bridge();
        b.set_presenting(false);
        b.set_open_settings_popup(0);
        b.set_slide_drag_index(-1);
        b.set_slide_drop_slot(-1);
        b.set_slide_menu_index(-1);
        b.set_slide_strip_focused(false);
        b.set_tooltip_text({});
        b.set_ken_burns(false);
        b.set_output_width(1920);
        b.set_output_height(1080);
        b.set_transition("slide");
        b.set_custom_resolution_open(false);
        b.mark_rows_a()->clear();
        host.nav().set_current_slide(0);
        host.theme().set_mode(0);
    }

    // Lists shorter than n are filled up with zeros, so a test names only the counts it cares
    // about; without lists the slides have neither pages nor marks.
    void set_slides(int n, QVariantList pages = {}, QVariantList marks = {})
    {
        QVariantList p = pages, m = marks;
        while (p.size() < n)
            p.append(0);
        while (m.size() < n)
            m.append(0);
        host.bridge().set_slide_count(n);
        host.bridge().slide_page_counts()->set_values(p);
        host.bridge().slide_mark_counts()->set_values(m);
        settle();
    }
    // Runs pending deleteLater deletions first, then turns the event loop, then polishes the
    // panel. A check made right after a change could otherwise still find an item that is on its
    // way out, or read a stale layout.
    void settle() const
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qWait(0);
        polish(host.item());
    }
    // Presses card `index` and drags it `dx` px sideways, far enough to start
    // a drag; gives where the pointer is then.
    QPoint drag_card(int index, int dx)
    {
        // The button is still down when this returns, so the caller decides how the press ends: by
        // a release, a lost grab or a reset of the drag state.
        const QPoint at = centre(card(index));
        QTest::mousePress(host.window(), Qt::LeftButton, {}, at);
        QTest::mouseMove(host.window(), at + QPoint(dx, 0));
        settle();
        return at + QPoint(dx, 0);
    }
    // Lets the button go at `at`: whether that moved a slide.
    bool release_moves_a_slide(QPoint at)
    {
        QTest::mouseRelease(host.window(), Qt::LeftButton, {}, at);
        settle();
        // Searches the whole record since the band was made, so it answers for this release only
        // while no earlier step of the test moved a slide.
        return std::any_of(calls.begin(), calls.end(), [](const Call& c) { return c.name == "move_slide"; });
    }
    QVariant get(const char* path) const { return host.get(QString::fromLatin1(path)); }
    QQuickItem* quick(const char* path) const { return host.quick(QString::fromLatin1(path)); }
    // Cards are made in later turns of the event loop (more of them on a busy
    // machine): wait for the card, not for a time.
    QQuickItem* card(int index) const
    {
        // Written anew at each poll, so the caller gets the last answer: null when the wait ends
        // without the card. Tests that go on to use a doubtful card assert it first.
        QQuickItem* found = nullptr;
        qm::ui_testing::pump_until([&] {
            QVariant r;
            // The markup function is called with a QVariant and answers with one; the item inside
            // comes out as a QObject pointer and is then cast.
            QMetaObject::invokeMethod(host.item(), "card_of", Q_RETURN_ARG(QVariant, r), Q_ARG(QVariant, index));
            found = qobject_cast<QQuickItem*>(r.value<QObject*>());
            return found != nullptr;
        });
        return found;
    }
    QString text_in(QQuickItem* root, const char* name) const
    {
        QQuickItem* t = find(root, QString::fromLatin1(name));
        return t && t->isVisible() ? t->property("text").toString() : QString("<none>");
    }
    QPoint centre(QQuickItem* item) const { return ComponentHost::at(item, {item->width() / 2, item->height() / 2}); }
    void click(QQuickItem* item, Qt::MouseButton button = Qt::LeftButton) const
    {
        QTest::mouseClick(host.window(), button, {}, centre(item));
        settle();
    }
    // Key events go to the window and from there to its focus item, so the window is activated and
    // the button focused before the key is sent.
    void key(QQuickItem* button, Qt::Key k) const
    {
        host.activate();
        button->forceActiveFocus();
        QTest::keyClick(host.window(), k);
        settle();
    }
    // Presses the way a screen reader would, through the action interface of the button's first
    // child. The fatal checks return from this helper only; the test itself carries on after them.
    void accessible_press(QQuickItem* button) const
    {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(button->childItems().at(0));
        ASSERT_TRUE(iface);
        QAccessibleActionInterface* act = iface->actionInterface();
        ASSERT_TRUE(act);
        act->doAction(QAccessibleActionInterface::pressAction());
        settle();
    }
    // New cards are made in later turns, a few at a time: waits (bounded) until all are there.
    bool cards_complete() const
    {
        QObject* window = host.item()->property("card_window").value<QObject*>();
        return qm::ui_testing::pump_until([&] { return window->property("complete").toBool(); });
    }
    // The number of cards that exist now, not the number of slides; the 500 slide test compares
    // the two ideas.
    int live_cards() const { return host.item()->property("cards").value<QObject*>()->property("count").toInt(); }

    ComponentHost host;
    // In the order the handlers ran. Tests check its size as well as its entries, so an extra call
    // fails them too.
    std::vector<Call> calls;
    std::vector<std::pair<int, int>> sizes_then;
};

// Passing false brings back Vietnamese, the language the other expectations are written in. The
// settle lets the bindings take up the new texts before they are read.
void english(const Band& b, bool on)
{
    qm::i18n::switch_language(on, qmlEngine(b.host.item()));
    b.host.bridge().set_ui_language(on ? 1 : 0);
    b.settle();
}

// The control hands out its inner button as a property; keyboard and accessibility tests need that
// button, since it is the one that takes the focus.
QQuickItem* button_of(QQuickItem* control) { return qobject_cast<QQuickItem*>(control->property("button").value<QObject*>()); }

} // namespace

// Walks one window width through the three size classes by adding slides, so only the count
// changes the mode.
TEST(SlideStripPanel, ModesAndSummariesInBothLanguages)
{
    Band band(1456, 3);
    // Card 0 has both 2 pages and 5 marks and must show the pages; card 1 has neither; card 2 has
    // a mark alone.
    band.set_slides(3, {2, 0, 0}, {5, 0, 1});
    // Wide enough for three wide cards? The strip is what the row leaves.
    const double ws = band.get("strip_width_estimate").toDouble();
    ASSERT_GT(ws, 154 * 3 + 40) << "a 1456 px window leaves " << ws;
    EXPECT_EQ(band.get("strip_mode").toInt(), 0);
    EXPECT_EQ(band.text_in(band.card(0), "caption"), "Trang 1");
    EXPECT_EQ(band.text_in(band.card(0), "summary"), "2 trang PDF");
    EXPECT_EQ(band.text_in(band.card(1), "summary"), "trống");
    EXPECT_EQ(band.text_in(band.card(2), "summary"), "1 đánh dấu");
    english(band, true);
    EXPECT_EQ(band.text_in(band.card(0), "caption"), "Slide 1");
    EXPECT_EQ(band.text_in(band.card(0), "summary"), "PDF pages: 2");
    EXPECT_EQ(band.text_in(band.card(1), "summary"), "empty");
    EXPECT_EQ(band.text_in(band.card(2), "summary"), "Marks: 1");
    EXPECT_EQ(band.get("heading.text").toString(), "SLIDES");
    english(band, false);

    // More slides: captions only, then the numbers alone.
    band.set_slides(5);
    // Five wide cards would need 5 * 154 + 40 = 810 px and five narrow ones 480, so the strip lies
    // between the two.
    EXPECT_EQ(band.get("strip_mode").toInt(), 1);
    EXPECT_EQ(band.text_in(band.card(2), "caption"), "Trang 3");
    EXPECT_EQ(band.text_in(band.card(2), "summary"), "<none>");
    // Twelve caption cards would need 12 * 88 + 40 = 1096 px, more than the strip has, which
    // leaves the bare numbers.
    band.set_slides(12);
    EXPECT_EQ(band.get("strip_mode").toInt(), 2);
    EXPECT_EQ(band.text_in(band.card(2), "caption"), "3");
    // The number is centred in the 40 px card.
    QQuickItem* caption = find(band.card(2), "caption");
    // The midpoint is mapped into the card because the caption may sit inside other items with
    // offsets of their own.
    const double mid = caption->mapToItem(band.card(2), {caption->width() / 2, 0}).x();
    EXPECT_NEAR(mid, 20, 0.5);
}

// Slide 0 is current, and its summary comes from the rows of mark_rows_a rather than from its
// entry in slide_mark_counts, which stays 0 until the last step.
TEST(SlideStripPanel, TheCurrentCardCountsTheLiveMarks)
{
    Band band(1456, 2);
    band.set_slides(2, {0, 0}, {0, 3});
    EXPECT_EQ(band.text_in(band.card(0), "summary"), "trống");
    auto* marks = band.host.bridge().mark_rows_a();
    marks->set_rows({QVariantMap{{"id", 1}}});
    band.settle();
    EXPECT_EQ(band.text_in(band.card(0), "summary"), "1 đánh dấu");
    marks->set_rows({QVariantMap{{"id", 1}}, QVariantMap{{"id", 2}}});
    band.settle();
    EXPECT_EQ(band.text_in(band.card(0), "summary"), "2 đánh dấu");
    // Other cards read the per-slide counts, and follow them.
    EXPECT_EQ(band.text_in(band.card(1), "summary"), "3 đánh dấu");
    // Replaces the values in the same model, so the card has to react to the model's change and
    // not only to being created.
    band.host.bridge().slide_mark_counts()->set_values({0, 4});
    band.settle();
    EXPECT_EQ(band.text_in(band.card(1), "summary"), "4 đánh dấu");
}

TEST(SlideStripPanel, AClickSelectsAndKeepsTheStripFocused)
{
    Band band;
    band.click(band.card(3));
    ASSERT_EQ(band.calls.size(), 1u);
    // The handler gets the new index and the slide that was current before.
    EXPECT_EQ(band.calls[0], (Call{"select_slide", 3, 0}));
    EXPECT_EQ(band.host.nav().current_slide(), 3);
    EXPECT_EQ(band.host.nav().slide_direction(), 1);
    EXPECT_TRUE(band.host.bridge().slide_strip_focused());
    // The current card: nothing to select, the strip still takes the keys.
    band.host.bridge().set_slide_strip_focused(false);
    // No second call is recorded, because the slide is current already; the focus must return all
    // the same.
    band.click(band.card(3));
    EXPECT_EQ(band.calls.size(), 1u);
    EXPECT_TRUE(band.host.bridge().slide_strip_focused());
    // Backwards.
    band.click(band.card(1));
    EXPECT_EQ(band.host.nav().slide_direction(), -1);
    // Keyboard activation only navigates.
    band.host.bridge().set_slide_strip_focused(false);
    // The handler clears the strip's focus and keyboard activation must not set it again, unlike
    // the mouse click above.
    band.key(button_of(band.card(4)), Qt::Key_Return);
    EXPECT_EQ(band.host.nav().current_slide(), 4);
    EXPECT_FALSE(band.host.bridge().slide_strip_focused());
    band.accessible_press(button_of(band.card(0)));
    EXPECT_EQ(band.host.nav().current_slide(), 0);
    EXPECT_FALSE(band.host.bridge().slide_strip_focused());
}

// The last position is exactly 5 px sideways, which is not more than 5, and 12 px down, which does
// not count at all. The release is therefore an ordinary click.
TEST(SlideStripPanel, ThreePixelsIsAClickAndVerticalMovesNeverDrag)
{
    Band band;
    QQuickWindow* w = band.host.window();
    const QPoint at = band.centre(band.card(2));
    QTest::mousePress(w, Qt::LeftButton, {}, at);
    QTest::mouseMove(w, at + QPoint(3, 0));
    QTest::mouseMove(w, at + QPoint(5, 12));
    QTest::mouseRelease(w, Qt::LeftButton, {}, at + QPoint(5, 12));
    band.settle();
    EXPECT_EQ(band.host.bridge().slide_drag_index(), -1);
    EXPECT_EQ(band.host.nav().current_slide(), 2);
    // The click has recorded a select_slide, so the list is not empty; only a move would be wrong.
    for (const Call& c : band.calls)
        EXPECT_NE(c.name, "move_slide");
}

TEST(SlideStripPanel, ARightPressOpensTheMenuStateOnly)
{
    Band band;
    // A current slide other than the pressed card shows that the right press does not select.
    band.host.nav().set_current_slide(1);
    QQuickItem* card = band.card(4);
    band.click(card, Qt::RightButton);
    auto& b = band.host.bridge();
    EXPECT_EQ(b.slide_menu_index(), 4);
    // The menu is placed by the card's left edge in window coordinates, not by the pointer.
    EXPECT_DOUBLE_EQ(b.slide_menu_x(), card->mapToScene({0, 0}).x());
    EXPECT_TRUE(b.slide_strip_focused());
    EXPECT_EQ(band.host.nav().current_slide(), 1);
    // No handler ran, so nothing cleared the focus that the press set.
    EXPECT_TRUE(band.calls.empty());
    EXPECT_EQ(b.slide_drag_index(), -1);
}

// Follows one drag from press to drop and checks the bridge state between the two, while the
// button is still held.
TEST(SlideStripPanel, ADragShowsTheMarkerAndEndsInAMove)
{
    Band band;
    const int mode = band.get("strip_mode").toInt();
    const double pitch = band.get("pitch").toDouble();
    QQuickWindow* w = band.host.window();
    QQuickItem* card = band.card(1);
    const QPoint at = band.centre(card);
    QTest::mousePress(w, Qt::LeftButton, {}, at);
    // The first move only passes the 5 px threshold; the second brings the pointer to where it
    // will be dropped.
    QTest::mouseMove(w, at + QPoint(10, 0));
    QTest::mouseMove(w, at + QPoint(int(2 * pitch), 0));
    band.settle();
    auto& b = band.host.bridge();
    EXPECT_EQ(b.slide_drag_index(), 1);
    const int slot = b.slide_drop_slot();
    // The same rounding as drop_slot. With caption cards, 88 wide at a pitch of 96, it is floor(1
    // + (44 + 192) / 96 + 0.5) = floor(3.96) = 3.
    EXPECT_EQ(slot, int(std::floor(1 + (card->width() / 2 + 2 * pitch) / pitch + 0.5)));
    QQuickItem* marker = find(band.host.item(), "drop_marker");
    ASSERT_TRUE(marker);
    // The marker stands at slot 3 * 96 = 288 in the row.
    EXPECT_DOUBLE_EQ(marker->x(), slot * pitch);
    EXPECT_EQ(hex(marker->property("color")), "#1f5faf");
    QTest::mouseRelease(w, Qt::LeftButton, {}, at + QPoint(int(2 * pitch), 0));
    band.settle();
    ASSERT_EQ(band.calls.size(), 1u) << "the drop does not also select";
    // The handler receives the insertion slot itself. The landing index that move_target gives for
    // this drop is one less, 2.
    EXPECT_EQ(band.calls[0], (Call{"move_slide", 1, slot}));
    EXPECT_EQ(b.slide_drag_index(), -1);
    EXPECT_EQ(b.slide_drop_slot(), -1);
    EXPECT_FALSE(find(band.host.item(), "drop_marker"));
    (void)mode;
}

TEST(SlideStripPanel, ACancelledDragLeavesNothingBehind)
{
    Band band;
    // 120 px is far beyond the threshold, so a marker must be there before the grab is lost;
    // otherwise its absence later would prove nothing.
    const QPoint at = band.drag_card(0, 120);
    ASSERT_EQ(band.host.bridge().slide_drag_index(), 0);
    ASSERT_TRUE(find(band.host.item(), "drop_marker"));
    // The grab taken away (a window losing the pointer).
    auto* touch = qobject_cast<QQuickItem*>(band.card(0)->property("touch").value<QObject*>());
    // Taking the grab from the card's pointer item makes it see a cancel instead of a release.
    touch->ungrabMouse();
    band.settle();
    EXPECT_EQ(band.host.bridge().slide_drag_index(), -1);
    EXPECT_EQ(band.host.bridge().slide_drop_slot(), -1);
    EXPECT_FALSE(find(band.host.item(), "drop_marker"));
    EXPECT_EQ(band.get("pressed_slide").toInt(), -1);
    // The button goes up after the cancel, and this late release must not be taken for a drop.
    EXPECT_FALSE(band.release_moves_a_slide(at));
}

// The editor lets a held card go when the slides change under it (an undo,
// a slide removed): its release then moves no slide.
TEST(SlideStripPanel, ACardLetGoWhileHeldMovesNothingOnRelease)
{
    Band band;
    const QPoint at = band.drag_card(0, 120);
    ASSERT_EQ(band.host.bridge().slide_drag_index(), 0);
    // Resets the bridge alone and leaves the press in place, so the release finds no drag in the
    // shared state. A card relying on its own memory of the drag would still move the slide here.
    band.host.bridge().set_slide_drag_index(-1);
    band.host.bridge().set_slide_drop_slot(-1);
    band.settle();
    EXPECT_FALSE(find(band.host.item(), "drop_marker"));
    EXPECT_FALSE(band.release_moves_a_slide(at));
}

// Mouse, keyboard and accessibility press must each add exactly one slide, hence three calls.
TEST(SlideStripPanel, TheTileAddsASlideAndShowsItsTooltip)
{
    Band band;
    QQuickItem* tile = band.quick("add_tile");
    band.click(tile);
    band.key(button_of(tile), Qt::Key_Return);
    band.accessible_press(button_of(tile));
    ASSERT_EQ(band.calls.size(), 3u);
    for (const Call& c : band.calls)
        EXPECT_EQ(c.name, "add_slide");
    // The tooltip at the tile's own window x, 22 px above it.
    band.host.hover(tile);
    band.settle();
    auto& b = band.host.bridge();
    EXPECT_EQ(b.tooltip_text(), "Thêm trang trình chiếu");
    const QPointF at = tile->mapToScene({0, 0});
    EXPECT_DOUBLE_EQ(b.tooltip_x(), at.x());
    EXPECT_DOUBLE_EQ(b.tooltip_y(), at.y() - 22);
    // A point in the window's top left corner, well away from the band, so that the tile sees the
    // pointer leave.
    QTest::mouseMove(band.host.window(), {5, 5});
    band.settle();
    EXPECT_EQ(b.tooltip_text(), "");
    // Another control's tooltip is left alone.
    band.host.hover(tile);
    // Another text takes the tooltip's place while the tile is still hovered. Leaving the tile
    // must then not clear it, because a control hides only its own text.
    b.set_tooltip_text("other");
    QTest::mouseMove(band.host.window(), {5, 5});
    band.settle();
    EXPECT_EQ(b.tooltip_text(), "other");
}

// Popup ids in this test: 2 is the size list, 1 the transition list, and 0 means that none is
// open.
TEST(SlideStripPanel, ListsOpenUpwardAndCloseOnAClickOutsideTheSidePanel)
{
    Band band;
    auto& b = band.host.bridge();
    QQuickItem* size = band.quick("size_field");
    QQuickItem* transition = band.quick("transition_field");
    band.click(size);
    EXPECT_EQ(b.open_settings_popup(), 2);
    QQuickItem* list = find(size, "list");
    ASSERT_TRUE(list);
    // Six options: 36 * 6 + 8 = 224 high, starting 36 * 6 + 6 = 222 above the field.
    EXPECT_DOUBLE_EQ(list->height(), 224);
    EXPECT_DOUBLE_EQ(list->mapToItem(size, {0, 0}).y(), -222);
    EXPECT_TRUE(find(size, "choice_row_0"));
    // One field closes the other.
    band.click(transition);
    EXPECT_EQ(b.open_settings_popup(), 1);
    band.settle();
    EXPECT_FALSE(find(size, "list"));
    QQuickItem* tlist = find(transition, "list");
    ASSERT_TRUE(tlist);
    // Four options: 36 * 4 + 8 = 152.
    EXPECT_DOUBLE_EQ(tlist->height(), 152);
    // The side panel is left free: the click goes through, the list stays.
    QTest::mouseClick(band.host.window(), Qt::LeftButton, {}, {76, 400});
    band.settle();
    EXPECT_EQ(b.open_settings_popup(), 1);
    // A click elsewhere (the canvas) closes it.
    QTest::mouseClick(band.host.window(), Qt::LeftButton, {}, {800, 400});
    band.settle();
    EXPECT_EQ(b.open_settings_popup(), 0);
    // A click on the open field's own face closes it too; and the keyboard opens it.
    band.key(button_of(size), Qt::Key_Space);
    EXPECT_EQ(b.open_settings_popup(), 2);
    band.click(size);
    EXPECT_EQ(b.open_settings_popup(), 0);
    // The controls after the field in the row lie above its catcher: the pan
    // row takes its click and the list stays; the strip does not.
    band.click(size);
    band.click(band.quick("pan_row"));
    EXPECT_EQ(b.open_settings_popup(), 2);
    EXPECT_TRUE(b.ken_burns());
    band.click(band.card(1));
    EXPECT_EQ(b.open_settings_popup(), 0);
    // The catcher used up the click that closed the list, so the card under it was not selected.
    EXPECT_EQ(band.host.nav().current_slide(), 0);
}

// Checks the order of a preset's writes through sizes_then: a rescale asked for between the two
// writes would record the new width with the old height.
TEST(SlideStripPanel, APresetWritesWidthHeightThenRescalesOnce)
{
    Band band;
    auto& b = band.host.bridge();
    QQuickItem* size = band.quick("size_field");
    EXPECT_EQ(size->property("value_text").toString(), "1920 × 1080 · 16:9");
    band.click(size);
    // Row 4 is the last preset in the table, 4961 × 3508; row 5 is the custom entry.
    QQuickItem* row = find(size, "choice_row_4");
    ASSERT_TRUE(row);
    band.click(row);
    EXPECT_EQ(b.open_settings_popup(), 0);
    EXPECT_EQ(b.output_width(), 4961);
    EXPECT_EQ(b.output_height(), 3508);
    ASSERT_EQ(band.calls.size(), 1u);
    EXPECT_EQ(band.calls[0], (Call{"rescale_marks", 4961, 3508}));
    ASSERT_EQ(band.sizes_then.size(), 1u);
    EXPECT_EQ(band.sizes_then[0], (std::pair{4961, 3508}));
    EXPECT_EQ(size->property("value_text").toString(), "4961 × 3508 · A3");
    // The current option again, by keyboard: closes and applies once more.
    band.click(size);
    // Looked up again because a closed list is gone from the item tree, and its rows with it.
    row = find(size, "choice_row_4");
    ASSERT_TRUE(row);
    EXPECT_TRUE(find(row, "check"));
    band.key(button_of(row), Qt::Key_Return);
    EXPECT_EQ(b.open_settings_popup(), 0);
    // Choosing the size already in force is not skipped; it asks the marks to follow a second
    // time.
    EXPECT_EQ(band.calls.size(), 2u);
    // A size from elsewhere shows as the custom entry.
    b.set_output_width(1600);
    b.set_output_height(900);
    band.settle();
    EXPECT_EQ(size->property("value_text").toString(), "1600 × 900 · tuỳ");
    english(band, true);
    EXPECT_EQ(size->property("value_text").toString(), "1600 × 900 · custom");
    english(band, false);
}

TEST(SlideStripPanel, CustomOpensNothingWithoutTheSizeDialog)
{
    Band band;
    auto& b = band.host.bridge();
    QQuickItem* size = band.quick("size_field");
    // The expectation follows what is installed: where the dialog component is found, the custom
    // entry must open it; where it is not, the entry only closes the list.
    const bool dialog = !qm::ui::find_component(QStringLiteral("CustomResolutionDialog")).isEmpty();
    band.click(size);
    QQuickItem* row = find(size, "choice_row_5");
    ASSERT_TRUE(row);
    // The size in force is a preset, so the entry invites a choice instead of showing a size.
    EXPECT_EQ(row->property("label").toString(), "Tự chọn…");
    band.click(row);
    EXPECT_EQ(b.open_settings_popup(), 0);
    EXPECT_EQ(b.custom_resolution_open(), dialog);
    // Choosing the custom entry writes no size and asks for no rescale; the list simply closes.
    EXPECT_EQ(b.output_width(), 1920);
    EXPECT_EQ(b.output_height(), 1080);
    EXPECT_TRUE(band.calls.empty());
}

TEST(SlideStripPanel, TransitionChoiceIsStoredAndUnknownIdsShowTheFirst)
{
    Band band;
    auto& b = band.host.bridge();
    QQuickItem* field = band.quick("transition_field");
    band.click(field);
    // Row 3 is the last transition id, "cube".
    band.click(find(field, "choice_row_3"));
    EXPECT_EQ(b.transition(), "cube");
    EXPECT_EQ(field->property("value_text").toString(), "Khối 3D");
    // Ids are compared with their case, so "CUBE" is unknown and the field shows entry 0. Only the
    // display is checked here.
    b.set_transition("CUBE");
    band.settle();
    EXPECT_EQ(field->property("current_index").toInt(), 0);
    EXPECT_EQ(field->property("value_text").toString(), "Trượt");
    english(band, true);
    EXPECT_EQ(field->property("value_text").toString(), "Slide");
    english(band, false);
}

TEST(SlideStripPanel, PanFlipsByClickAndKeyAndShowsItsHoverCard)
{
    Band band;
    auto& b = band.host.bridge();
    QQuickItem* pan = band.quick("pan_row");
    // Three activations in turn, by mouse, key and accessibility, each of which must flip the
    // switch once: on, off, on.
    band.click(pan);
    EXPECT_TRUE(b.ken_burns());
    band.key(button_of(pan), Qt::Key_Space);
    EXPECT_FALSE(b.ken_burns());
    band.accessible_press(button_of(pan));
    EXPECT_TRUE(b.ken_burns());
    QQuickItem* card = qobject_cast<QQuickItem*>(pan->property("hover_card").value<QObject*>());
    band.host.hover(pan);
    // The card fades in, so the test waits for full opacity; colours sampled earlier would still
    // be mixed with what lies behind.
    QTRY_COMPARE(card->opacity(), 1.0);
    EXPECT_TRUE(card->isVisible());
    EXPECT_GE(card->width(), 268);
    // Centred over the 134 px pan row. At the least width of 268 this is x = -67.
    EXPECT_DOUBLE_EQ(card->x(), (134 - card->width()) / 2);
    EXPECT_DOUBLE_EQ(card->y(), -68);
    // The translucent card is one even colour down to its bottom edge, also
    // above the caret (whose half under the card once darkened it there).
    const QImage shot = band.host.window()->grabWindow();
    // The grabbed image is in device pixels while items use logical ones, so positions are
    // multiplied by this ratio before a pixel is read.
    const qreal dpr = shot.devicePixelRatio();
    const auto at = [&](double x, double y) {
        return shot.pixelColor((card->mapToScene(QPointF(x, y)) * dpr).toPoint());
    };
    // Both samples lie at the same height near the card's bottom edge, one in the middle over the
    // caret and one 40 px to its left. A difference of up to 2 per channel is allowed for
    // rounding.
    const QColor above_caret = at(card->width() / 2, 53), beside = at(card->width() / 2 - 40, 53);
    EXPECT_LE(qAbs(above_caret.red() - beside.red()), 2) << above_caret.name().toStdString() << " vs "
                                                          << beside.name().toStdString();
    EXPECT_LE(qAbs(above_caret.blue() - beside.blue()), 2);
    // The caret still shows below the card.
    const QColor caret = at(card->width() / 2, 59), beside_caret = at(card->width() / 2 - 40, 59);
    // Below the card the caret must be clearly darker than the background beside it, so an even
    // card cannot be had by dropping the caret.
    EXPECT_GT(beside_caret.red() - caret.red(), 30) << caret.name().toStdString() << " vs "
                                                     << beside_caret.name().toStdString();
    QTest::mouseMove(band.host.window(), {5, 5});
    QTRY_VERIFY(!card->isVisible());
}

TEST(SlideStripPanel, PresentStartsTheSlideshowInBothLooks)
{
    // One slide without pages gives the plain button, a second slide gives the accented one; both
    // must start the slideshow.
    for (int slides : {1, 2}) {
        Band band(1456, slides);
        const bool plain = slides == 1;
        EXPECT_EQ(band.get("nothing_to_present").toBool(), plain);
        QQuickItem* present = band.quick("present_button");
        // The accent (gradient fill and sheen) exists only while it shows.
        EXPECT_EQ(find(present, "sheen") != nullptr, !plain);
        EXPECT_EQ(find(present, "fill") != nullptr, !plain);
        if (!plain) {
            // The sheen is 28 px narrower than the button, while the fill covers it completely.
            EXPECT_DOUBLE_EQ(find(present, "sheen")->width(), present->width() - 28);
            EXPECT_EQ(find(present, "fill")->size(), present->size());
        }
        band.click(present);
        ASSERT_EQ(band.calls.size(), 1u);
        EXPECT_EQ(band.calls[0], (Call{"toggle_presentation", 1}));
        EXPECT_TRUE(band.host.bridge().presenting());
        // While presenting the band is 0 px high and hidden.
        EXPECT_EQ(band.host.item()->height(), 0);
        EXPECT_FALSE(band.host.item()->isVisible());
        // Brings the band back, since a hidden button could not take the key that follows.
        band.host.bridge().set_presenting(false);
        band.key(button_of(present), Qt::Key_Return);
        EXPECT_TRUE(band.host.bridge().presenting());
    }
    // High contrast: never plain, never a sheen.
    Band hc(1456, 1);
    hc.host.theme().set_mode(2);
    hc.settle();
    EXPECT_FALSE(hc.get("nothing_to_present").toBool());
    EXPECT_FALSE(find(hc.quick("present_button"), "sheen"));
    EXPECT_FALSE(find(hc.quick("present_button"), "fill"));
}

// Tries the two widths on either side of the threshold, 1099 and 1100.
TEST(SlideStripPanel, CaptionsShowFrom1100Pixels)
{
    Band narrow(1099);
    EXPECT_FALSE(find(narrow.host.item(), "size_caption"));
    EXPECT_FALSE(find(narrow.host.item(), "transition_caption"));
    const double narrow_strip = narrow.get("strip_width_estimate").toDouble();
    Band wide(1100);
    QQuickItem* size_caption = find(wide.host.item(), "size_caption");
    QQuickItem* transition_caption = find(wide.host.item(), "transition_caption");
    ASSERT_TRUE(size_caption && transition_caption);
    // Each directly before its field.
    EXPECT_DOUBLE_EQ(size_caption->mapToScene({size_caption->width() + 12, 0}).x(),
                     wide.quick("size_field")->mapToScene({0, 0}).x());
    EXPECT_DOUBLE_EQ(transition_caption->mapToScene({transition_caption->width() + 12, 0}).x(),
                     wide.quick("transition_field")->mapToScene({0, 0}).x());
    // The wider window adds 1 px to the strip; the two captions take their own widths and a 12 px
    // gap each, 24 in all.
    EXPECT_NEAR(wide.get("strip_width_estimate").toDouble(),
                narrow_strip + 1 - size_caption->width() - transition_caption->width() - 24, 1e-6);
}

// Cards exist only around the visible part, so the test scrolls through the whole row and collects
// the numbers it has seen, while watching how many cards are alive at once.
TEST(SlideStripPanel, FiveHundredSlidesShowTheRightNumbersWithFewCards)
{
    Band band(1456, 500);
    EXPECT_EQ(band.get("strip_mode").toInt(), 2);
    const double W = band.get("strip_width").toDouble();
    const double vw = band.get("content_width").toDouble();
    QQuickItem* strip = band.quick("strip");
    std::set<int> shown;
    int most_cards = 0;
    const auto check_view = [&] {
        // Inside a lambda a fatal check leaves only the lambda, so the scrolling loop goes on to
        // its next turn.
        ASSERT_TRUE(band.cards_complete());
        const double vx = band.get("strip_vx").toDouble();
        // Only cards wholly in view are checked. With an offset of -60, card 1 starts 12 px left
        // of the edge and ceil(60 / 48) = 2 is first; with a strip of 700, floor(720 / 48) = 15 is
        // last.
        const int first = int(std::ceil(-vx / 48));
        const int last = std::min(499, int(std::floor((-vx + W - 40) / 48)));
        for (int i = first; i <= last; ++i) {
            QQuickItem* c = band.card(i);
            ASSERT_TRUE(c) << "slide " << i << " at vx " << vx;
            EXPECT_EQ(c->property("caption_text").toString(), QString::number(i + 1));
            const double x = c->mapToItem(strip, {0, 0}).x();
            EXPECT_GE(x, -0.5);
            // Number cards are 40 px wide, so this is the card's right edge.
            EXPECT_LE(x + 40, W + 0.5);
            shown.insert(i);
        }
        most_cards = std::max(most_cards, band.live_cards());
    };
    // To the end by wheel notches, then back.
    const QPoint at = band.centre(strip);
    // The row is 500 * 48 + 40 = 24040 px wide and a notch scrolls 60, so 401 turns are enough.
    // The limit of 1000 ends the test if the strip stops moving.
    for (int turn = 0; turn < 1000 && band.get("strip_vx").toDouble() > W - vw; ++turn) {
        // The pixel delta is left empty and only the angle delta is given, as a plain mouse wheel
        // does; it is then halved to pixels.
        QWheelEvent e(at, band.host.window()->mapToGlobal(at), {}, {0, -120}, Qt::NoButton, {}, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(band.host.window(), &e);
        band.settle();
        check_view();
    }
    // The last notch is cut off at the end of the row, so the offset must match exactly.
    EXPECT_DOUBLE_EQ(band.get("strip_vx").toDouble(), W - vw);
    EXPECT_TRUE(shown.count(499));
    for (int turn = 0; turn < 1000 && band.get("strip_vx").toDouble() < 0; ++turn) {
        QWheelEvent e(at, band.host.window()->mapToGlobal(at), {}, {0, 120}, Qt::NoButton, {}, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(band.host.window(), &e);
        band.settle();
        check_view();
    }
    EXPECT_EQ(band.get("strip_vx").toDouble(), 0);
    EXPECT_EQ(shown.size(), 500u);
    // The cards that fit into the strip, rounded up, and 8 to spare: far below the 500 slides.
    EXPECT_LE(most_cards, int(std::ceil(W / 48)) + 2 + 6);
    // Selecting the last slide brings its card into view.
    band.host.nav().slide_nav_go_to(499, 1);
    band.settle();
    QQuickItem* last = band.card(499);
    ASSERT_TRUE(last);
    EXPECT_LE(last->mapToItem(strip, {40, 0}).x(), W + 0.5);
}

TEST(SlideStripPanel, FadesAndThemes)
{
    // Thirty number cards take 30 * 48 + 40 = 1480 px, more than the whole window, so the row is
    // sure to overflow.
    Band band(1456, 30);
    EXPECT_FALSE(band.quick("start_fade_host")->property("active").toBool());
    EXPECT_TRUE(band.quick("end_fade_host")->property("active").toBool());
    // Sets the offset directly to its lowest value, the right end of the row, where the two fades
    // must change places.
    band.host.item()->setProperty("strip_vx", band.get("strip_width").toDouble() - band.get("content_width").toDouble());
    band.settle();
    EXPECT_TRUE(band.quick("start_fade_host")->property("active").toBool());
    EXPECT_FALSE(band.quick("end_fade_host")->property("active").toBool());
    for (int mode : {0, 1, 2}) {
        band.host.theme().set_mode(mode);
        band.settle();
        EXPECT_EQ(hex(band.host.item()->property("color")), mode == 0 ? "#f4f6fa" : mode == 1 ? "#1d222d" : "#000000");
    }
}

// The cards measure their texts through the rules' singleton, not one
// TextMetrics each: the widths must be the ones a TextMetrics with the card's
// font would give, or the row's rule would cut or place them differently.
TEST(SlideStripPanel, CardsMeasureTheirTextsAsATextMetricsDoes)
{
    // The probe holds both measurements of the same text side by side. Its bindings run again
    // whenever the test sets family or text, so one item serves all the pairs.
    auto host = ComponentHost::inline_markup(R"(
import QtQuick
import Quillmere.Bridge
import Quillmere.SlideStrip
Item {
    id: probe
    property string family: Theme.font_body
    property string text: ""
    readonly property real bold_metrics: bold.advanceWidth
    readonly property real plain_metrics: plain.advanceWidth
    readonly property real bold_rules: SlideStripRules.text_width(family, 13, 600, text)
    readonly property real plain_rules: SlideStripRules.text_width(family, 13, 0, text)
    TextMetrics { id: bold; font.family: probe.family; font.pixelSize: 13; font.weight: 600; text: probe.text }
    TextMetrics { id: plain; font.family: probe.family; font.pixelSize: 13; text: probe.text }
}
)");
    QObject* root = host->item();
    ASSERT_TRUE(root);
    // The second family is not installed, so font substitution has to come out the same on both
    // sides too.
    const QString families[] = {root->property("family").toString(), QStringLiteral("No Such Face Here")};
    const QString texts[] = {QStringLiteral("Trang 12"), QStringLiteral("·"), QStringLiteral("…"),
                             QStringLiteral("3 đánh dấu"), QStringLiteral("PDF pages: 1234"), QString()};
    for (const QString& family : families) {
        root->setProperty("family", family);
        for (const QString& text : texts) {
            root->setProperty("text", text);
            // Names the family and the text in a failure message, since the checks below are
            // shared by twelve pairs.
            SCOPED_TRACE((family + QStringLiteral(" / ") + text).toStdString());
            if (!text.isEmpty()) {
                // Makes sure that something was measured at all; two zero widths would otherwise
                // pass as equal. The empty text is left out because its width may be 0.
                EXPECT_GT(root->property("bold_metrics").toDouble(), 0);
            }
            // Compared exactly, without a tolerance: both sides must arrive at the very same
            // number.
            EXPECT_EQ(root->property("bold_rules").toDouble(), root->property("bold_metrics").toDouble());
            EXPECT_EQ(root->property("plain_rules").toDouble(), root->property("plain_metrics").toDouble());
        }
    }
}
