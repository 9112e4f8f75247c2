// The placed-page panels, the slide menu and the source list, each loaded on
// its own offscreen with recording handlers: what a click, Return, Space and
// the accessible press do, what each shows in the four theme modes and the
// two languages, and that nothing leaves its button, row, panel or window.
#include "qm/ui_testing/component_host.hpp"

#include "qm/i18n/qt_translator.hpp"
#include "qm/ui/frame_drag_state.hpp"
#include "qm/ui/row_model.hpp"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QWheelEvent>

#include <functional>
#include <vector>

namespace {

using qm::ui::test::ComponentHost;
using qm::ui::test::find;
using qm::ui::test::hex;
using qm::ui::test::polish;

// The first two keys write the page edit mode, the other five each reach one bridge handler. The
// strings are also the object names that control() looks up, so renaming a button in a component
// must be matched here.
constexpr const char* all_keys[] = {"scale", "crop", "reset_crop", "duplicate", "bring_forward", "send_backward",
                                    "remove"};

// A window of 1456 × 859 whose canvas starts at (252, 194) with 900 × 506.
QVariantMap scene(double window_width, double frame_x, double frame_y, double frame_width, double frame_height)
{
    // The canvas ends at x = 1152, so a 1456 wide window leaves 304 px to its right. The height is
    // written as 859 whatever window the host opens. Because toolbar_width is given, layout takes
    // 124 as it is; a test that wants the toolbar measured has to remove that entry.
    return {{"window_width", window_width}, {"window_height", 859.0},  {"canvas_left", 252.0},
            {"canvas_top", 194.0},           {"canvas_width", 900.0},  {"canvas_height", 506.0},
            {"frame_x", frame_x},            {"frame_y", frame_y},     {"frame_width", frame_width},
            {"frame_height", frame_height},  {"presenting", false},    {"is_cropped", true},
            {"page_rows", 2},                {"toolbar_width", 124.0}};
}

// One handler call as it was recorded. The name is the handler's, and for slide_action and
// remove_pdf_source the kind follows after a space, as in "slide_action delete". The id holds a
// page id for the page handlers and a row or slide index for those two.
struct Call {
    QString name;
    int id;
};

enum class Way { click, enter, space, accessible };
const Way all_ways[] = {Way::click, Way::enter, Way::space, Way::accessible};
const char* way_name(Way w)
{
    switch (w) {
    case Way::click: return "click";
    case Way::enter: return "Return";
    case Way::space: return "Space";
    case Way::accessible: return "accessible press";
    }
    return "?";
}

// Loads one component in a host of its own and records what its bridge handlers receive. The
// handlers capture this, so an object must stay where it was built. Tests set state through
// host.bridge(), selection() or frame(), call settle() so that bindings and delegates catch up,
// then act through run() and read calls.
class Panel {
public:
    // An empty scene_map gets a default scene as wide as the window, with a 300 × 200 frame at
    // (100, 200) on the canvas. A test that needs another canvas or frame passes the whole map,
    // since the two are not merged.
    Panel(const QString& component, QSize size = {1456, 859}, QVariantMap scene_map = {})
        : host(component, {}, size)
    {
        // After completion, so that the values replace the window's bindings.
        host.item()->setProperty("scene", scene_map.isEmpty() ? scene(size.width(), 100, 200, 300, 200) : scene_map);
        host.item()->setProperty("appeared", true);
        // The glide must be over before a test reads positions or clicks, or the point computed
        // for a click would lie where the control no longer is.
        settle_slide();
        auto& b = host.bridge();
        b.on_reset_page_crop([this](int id) { record("reset_page_crop", id); });
        b.on_duplicate_placed_page([this](int id) { record("duplicate_placed_page", id); });
        b.on_bring_page_to_front([this](int id) { record("bring_page_to_front", id); });
        b.on_send_page_to_back([this](int id) { record("send_page_to_back", id); });
        b.on_remove_placed_page([this](int id) { record("remove_placed_page", id); });
        // The menu index is read inside the call, not afterwards. Once the click has returned, the
        // index would be -1 whether the menu closed before the call or after it, so only this
        // reading proves the order.
        b.on_slide_action([this](const QString& kind, int i) {
            record("slide_action " + kind, i);
            menu_index_then.push_back(host.bridge().slide_menu_index());
        });
        // Reads the open flag during the call for the same reason as the slide menu's index: it
        // shows that the list was already closed when the removal was asked for.
        b.on_remove_pdf_source([this](const QString& kind, int i) {
            record("remove_pdf_source " + kind, i);
            list_open_then.push_back(host.bridge().source_list_open());
        });
    }
    // Members are destroyed in reverse order, so the recording vectors go before the host does.
    // Clearing the handlers first means that nothing the host still does while it is torn down can
    // reach a vector that is gone.
    ~Panel()
    {
        auto& b = host.bridge();
        b.on_reset_page_crop(nullptr);
        b.on_duplicate_placed_page(nullptr);
        b.on_bring_page_to_front(nullptr);
        b.on_send_page_to_back(nullptr);
        b.on_remove_placed_page(nullptr);
        b.on_slide_action(nullptr);
        b.on_remove_pdf_source(nullptr);
    }
    qm::ui::FrameDragState& frame() { return host.singleton<qm::ui::FrameDragState>("FrameDragState"); }
    // Sets the two facts that decide which actions apply: whether the page is cropped, and how
    // many pages the slide holds. The row ids count up from 10. The selected page is not touched;
    // tests set it on the bridge.
    void selection(bool cropped, int pages)
    {
        frame().set_is_cropped(cropped);
        QList<QVariantMap> rows;
        for (int i = 0; i < pages; ++i)
            rows.append({{"id", 10 + i}});
        host.bridge().page_rows_a()->set_rows(rows);
        settle();
    }
    // Waits for the x glide of the toolbar and the inspector to end.
    void settle_slide()
    {
        // A component without a sliding property gives an invalid QVariant and is not waited for.
        // For the others the wait ends as soon as the property is false, and 10 seconds without
        // that fail the test.
        if (host.item()->property("sliding").isValid()) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !host.item()->property("sliding").toBool(); }, 10000));
        }
    }
    void settle()
    {
        // Objects passed to deleteLater go only when this event is delivered, so it is sent by
        // hand. Otherwise find() could return a delegate whose row has already left the model.
        // Polishing comes next, so that the layout is computed from what remains.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        polish(host.item());
        QTest::qWait(0);
    }
    QQuickItem* control(const QString& name) { return find(host.item(), name); }
    // Looks up the object that the control's QML calls base and gives null if it is not an item.
    // Keyboard focus goes to it, and its first child carries the accessible interface.
    QQuickItem* base(QQuickItem* control) { return qobject_cast<QQuickItem*>(ComponentHost::get_from(control, "base").value<QObject*>()); }
    // The item that takes the mouse. Clicks are aimed at its centre and the cursor shape is read
    // from it, not from the control.
    QQuickItem* touch(QQuickItem* control) { return qobject_cast<QQuickItem*>(ComponentHost::get_from(control, "touch").value<QObject*>()); }
    // Performs one activation of a control in the given way. A failed ASSERT leaves only this
    // function and not the test that called it, so callers still check calls themselves.
    void run(QQuickItem* control, Way way)
    {
        ASSERT_TRUE(control);
        switch (way) {
        case Way::click: {
            QQuickItem* t = touch(control);
            QTest::mouseClick(host.window(), Qt::LeftButton, {}, ComponentHost::at(t, {t->width() / 2, t->height() / 2}));
            break;
        }
        case Way::enter:
        case Way::space:
            // The window has to be active before an item in it can hold active focus; the key is
            // sent to the window, which passes it on to the focused item.
            host.activate();
            base(control)->forceActiveFocus();
            QTest::keyClick(host.window(), way == Way::enter ? Qt::Key_Return : Qt::Key_Space);
            break;
        case Way::accessible: {
            // The press action is looked up on the first child of base, so base must have a child.
            // Wrapping that child in another item would make this query miss it.
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(base(control)->childItems().at(0));
            ASSERT_TRUE(iface && iface->actionInterface());
            iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            break;
        }
        }
    }
    void record(const QString& name, int id) { calls.push_back({name, id}); }

    // Declared first so that it is built before the handlers are set and outlives the vectors
    // below; the destructor depends on this order.
    ComponentHost host;
    std::vector<Call> calls;
    // One entry for each slide_action call, in call order, holding the menu index as it stood
    // during that call. An entry of -1 means the menu was closed by then.
    std::vector<int> menu_index_then;
    std::vector<bool> list_open_then;
};

// Maps an action's key to the name under which its handler records. An empty result stands for
// scale and crop, which write the page edit mode and call no handler; every_action_runs_once
// branches on that.
QString callback_of(const char* key)
{
    const QString k = QString::fromLatin1(key);
    if (k == "reset_crop") return "reset_page_crop";
    if (k == "duplicate") return "duplicate_placed_page";
    if (k == "bring_forward") return "bring_page_to_front";
    if (k == "send_backward") return "send_page_to_back";
    if (k == "remove") return "remove_placed_page";
    return {};
}

// Every action of a panel, each way: one call with the page selected at that
// moment, or the mode written.
void every_action_runs_once(const QString& component)
{
    Panel p(component);
    // Cropped and with two pages, every one of the seven actions applies, so no control is
    // unavailable and the inspector has a row for each.
    p.selection(true, 2);
    // Raised before each press, so the 28 presses use the ids 41 to 68, one each. A control that
    // kept the id of an earlier press would report the wrong number. None of these ids is among
    // the rows' 10 and 11, so the id can only come from the selection.
    int id = 40;
    for (const char* key : all_keys) {
        for (Way way : all_ways) {
            SCOPED_TRACE(std::string(key) + " by " + way_name(way));
            p.calls.clear();
            p.host.bridge().set_selected_page(++id);
            const QString callback = callback_of(key);
            // Starts from the opposite mode, crop before pressing scale and scale before any other
            // key without a handler. If the wanted mode were already set, a press that did nothing
            // would pass too.
            if (callback.isEmpty())
                p.host.bridge().set_page_edit_mode(QString::fromLatin1(key) == "scale" ? "crop" : "scale");
            p.run(p.control(QString::fromLatin1(key)), way);
            if (callback.isEmpty()) {
                EXPECT_TRUE(p.calls.empty());
                EXPECT_EQ(p.host.bridge().page_edit_mode(), QString::fromLatin1(key));
            } else {
                // Stops here on a wrong count, because the next lines index the first call.
                // Exactly one call also rules out a press that is handled twice, such as by the
                // mouse area and by the button below it.
                ASSERT_EQ(p.calls.size(), 1u);
                EXPECT_EQ(p.calls[0].name, callback);
                EXPECT_EQ(p.calls[0].id, id);
            }
        }
    }
}

// A scene without toolbar_width: the layout measures the toolbar in the
// scene's language once a panel is wanted, and its choice follows that width
// (the room right of the canvas just takes it, or falls 1 px short).
TEST(PlacedPagePanels, LayoutMeasuresTheToolbarOnlyOnceAPanelIsWanted)
{
    // The inline item only forwards to the PageTools functions, because host->call needs a
    // function on the root item. No panel is loaded in this test.
    auto host = ComponentHost::inline_markup(R"(
import QtQuick
import Quillmere.PageTools
Item {
    function lay(scene, wanted) { return PageTools.layout(scene, wanted) }
    function measured(language) { return PageTools.toolbar_width(language) }
}
)");
    for (int language : {0, 1}) {
        SCOPED_TRACE(language);
        // The expected width depends on the fonts of the machine, so it is asked for instead of
        // written down. Only its lower bound of 124 is fixed.
        const double width = host->call("measured", language).toDouble();
        EXPECT_GE(width, 124);
        struct Case {
            bool wanted;
            double room;  // right of the canvas
            double toolbar_width;
            int panel;
        };
        // The toolbar needs its own width plus 24. With a width of 133, a room of 157 gives panel
        // 2, the toolbar, and 156 gives panel 1, the bar. When no panel is wanted, the width stays
        // at 124 and the panel is 0, even though the room would do.
        const Case cases[] = {
            {false, 24 + width, 124, 0},
            {true, 24 + width, width, 2},
            {true, 24 + width - 1, width, 1},
        };
        for (const Case& c : cases) {
            // A slide-filling frame, with room neither above, below nor beside it.
            QVariantMap m = scene(252 + 900 + c.room, 0, 0, 900, 506);
            m.remove("toolbar_width");
            m.insert("ui_language", language);
            const QVariantMap l = host->call("lay", m, c.wanted).toMap();
            SCOPED_TRACE(testing::Message() << c.wanted << " " << c.room);
            EXPECT_EQ(l.value("toolbar_width").toDouble(), c.toolbar_width);
            EXPECT_EQ(l.value("panel").toInt(), c.panel);
        }
    }
    // A width the scene gives is used as it is.
    QVariantMap m = scene(252 + 900 + 24 + 130, 0, 0, 900, 506);
    // The room is 24 + 130, which just holds the given width. Had the layout measured a wider
    // toolbar instead, both the width and the choice below would differ.
    m.insert("toolbar_width", 130.0);
    EXPECT_EQ(host->call("lay", m, true).toMap().value("toolbar_width").toDouble(), 130);
    EXPECT_EQ(host->call("lay", m, true).toMap().value("panel").toInt(), 2);
}

TEST(PlacedPagePanels, EveryActionOfTheBarRunsOnceWithTheSelectionOfThatMoment)
{
    every_action_runs_once("PlacedPageActionBar");
}

TEST(PlacedPagePanels, EveryActionOfTheToolbarRunsOnceWithTheSelectionOfThatMoment)
{
    every_action_runs_once("PlacedPageToolbar");
}

// The inspector leaves out rows whose action does not apply, so this works only because the helper
// selects a cropped page among two; otherwise control() would find nothing for some keys.
TEST(PlacedPagePanels, EveryActionOfTheInspectorRunsOnceWithTheSelectionOfThatMoment)
{
    every_action_runs_once("SelectionInspector");
}

TEST(PlacedPagePanels, ActionsThatCannotApplyCallNothing)
{
    for (const QString component : {"PlacedPageActionBar", "PlacedPageToolbar"}) {
        Panel p(component);
        // Uncropped and alone on its slide, the page has nothing to reset and no other page to be
        // stacked against. Scale, crop, duplicate and remove still apply.
        p.selection(false, 1);
        // A page is selected, so the absence of calls below comes from the unavailable controls
        // and not from a missing selection.
        p.host.bridge().set_selected_page(7);
        for (const char* key : {"reset_crop", "bring_forward", "send_backward"}) {
            for (Way way : all_ways) {
                SCOPED_TRACE(component.toStdString() + " " + key + " by " + way_name(way));
                QQuickItem* c = p.control(QString::fromLatin1(key));
                ASSERT_TRUE(c);  // the control stays, unavailable
                EXPECT_FALSE(c->property("available").toBool());
                p.run(c, way);
            }
        }
        // Checked once after all twelve presses, three keys in four ways, since calls is not
        // cleared between them.
        EXPECT_TRUE(p.calls.empty()) << component.toStdString();
        // A second page makes the stacking ones work again.
        p.selection(false, 2);
        p.run(p.control("send_backward"), Way::click);
        ASSERT_EQ(p.calls.size(), 1u);
        EXPECT_EQ(p.calls[0].name, "send_page_to_back");
    }
    // The inspector has no row for what cannot apply.
    Panel p("SelectionInspector");
    p.selection(false, 1);
    for (const char* key : {"reset_crop", "bring_forward", "send_backward"})
        EXPECT_EQ(p.control(QString::fromLatin1(key)), nullptr) << key;
    // The height for two action rows, duplicate and remove. Each further row adds 38: reset crop
    // alone gives 280, the two stacking rows give 318, and all five give 356.
    EXPECT_EQ(p.host.item()->height(), 242);
    p.selection(true, 1);
    // Reset crop depends on the crop alone, so one page is enough for it, while the stacking rows
    // stay away until a second page exists.
    EXPECT_NE(p.control("reset_crop"), nullptr);
    EXPECT_EQ(p.host.item()->height(), 280);
    p.selection(false, 3);
    EXPECT_EQ(p.control("reset_crop"), nullptr);
    EXPECT_NE(p.control("bring_forward"), nullptr);
    EXPECT_EQ(p.host.item()->height(), 318);
    p.selection(true, 3);
    EXPECT_EQ(p.host.item()->height(), 356);
    // Rows in their order, 38 apart, Reset crop above Duplicate.
    const double y_reset = p.control("reset_crop")->mapToItem(p.host.item(), {0, 0}).y();
    const double y_dup = p.control("duplicate")->mapToItem(p.host.item(), {0, 0}).y();
    const double y_fwd = p.control("bring_forward")->mapToItem(p.host.item(), {0, 0}).y();
    const double y_back = p.control("send_backward")->mapToItem(p.host.item(), {0, 0}).y();
    const double y_del = p.control("remove")->mapToItem(p.host.item(), {0, 0}).y();
    EXPECT_EQ(y_dup - y_reset, 38);
    EXPECT_EQ(y_fwd - y_dup, 38);
    EXPECT_EQ(y_back - y_fwd, 38);
    // A plain step is a 36 px row and a 2 px gap. Before remove there are 9 px more with a gap of
    // their own, which makes 49.
    EXPECT_EQ(y_del - y_back, 36 + 2 + 9 + 2);
    // The last row ends 6 px above the card's bottom edge. This ties the row positions to the
    // height, so the two cannot drift apart unnoticed.
    EXPECT_EQ(y_del + 36 + 6, 356);
}

TEST(PlacedPagePanels, LooksInEachThemeMode)
{
    Panel bar("PlacedPageActionBar");
    bar.selection(false, 1);
    Panel toolbar("PlacedPageToolbar");
    struct Row {
        int mode;
        // Text colour of reset_crop while it does not apply. The bar and the toolbar have separate
        // columns because they differ in the light and dark rows and agree only in mode 2.
        const char* unavailable_bar;
        const char* unavailable_toolbar;
        const char* danger;
        // Border width of the panel itself, 2 px in high contrast (mode 2) and 1 px in the other
        // rows.
        int panel_border;
    };
    const Row rows[] = {
        {0, "#7a8494", "#6b7483", "#b42318", 1},
        {1, "#8c96a9", "#8e98aa", "#f97066", 1},
        {2, "#a0a0ac", "#a0a0ac", "#f38518", 2},
        {3, "#7a8494", "#6b7483", "#b42318", 1},  // any other mode looks light
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.mode);
        bar.host.theme().set_mode(r.mode);
        toolbar.host.theme().set_mode(r.mode);
        bar.settle();
        toolbar.settle();
        EXPECT_EQ(hex(bar.control("reset_crop")->property("fg")), r.unavailable_bar);
        EXPECT_EQ(hex(toolbar.control("reset_crop")->property("fg")), r.unavailable_toolbar);
        EXPECT_EQ(hex(bar.control("remove")->property("fg")), r.danger);
        EXPECT_EQ(hex(toolbar.control("remove")->property("fg")), r.danger);
        // border is a grouped property, so it arrives as an object of its own and the width has to
        // be read from that.
        EXPECT_EQ(find(bar.host.item(), "panel")->property("border").value<QObject*>()->property("width").toInt(),
                  r.panel_border);
        EXPECT_EQ(find(toolbar.host.item(), "panel")->property("border").value<QObject*>()->property("width").toInt(),
                  r.panel_border);
    }
    // High contrast: hovering an unavailable button still draws the orange border.
    bar.host.theme().set_mode(2);
    bar.host.hover(bar.control("reset_crop"));
    bar.settle();
    QQuickItem* body = find(bar.control("reset_crop"), "body");
    EXPECT_EQ(body->property("border").value<QObject*>()->property("width").toInt(), 2);
    EXPECT_EQ(hex(body->property("border").value<QObject*>()->property("color")), "#f38518");
    EXPECT_EQ(bar.touch(bar.control("reset_crop"))->cursor().shape(), Qt::ForbiddenCursor);
    EXPECT_EQ(bar.touch(bar.control("duplicate"))->cursor().shape(), Qt::PointingHandCursor);
    bar.host.theme().set_mode(0);
    // The toolbar's unavailable rows dim their icon.
    toolbar.selection(false, 1);
    // What is compared here is the available flag: false with one page row, true once a second row
    // arrives.
    EXPECT_FALSE(toolbar.control("bring_forward")->property("available").toBool());
    toolbar.selection(false, 2);
    EXPECT_TRUE(toolbar.control("bring_forward")->property("available").toBool());
    // The active mode is marked in every place.
    for (Panel* p : {&bar, &toolbar}) {
        p->host.bridge().set_page_edit_mode("crop");
        EXPECT_TRUE(p->control("crop")->property("active").toBool());
        EXPECT_FALSE(p->control("scale")->property("active").toBool());
        // An unknown mode marks neither segment; there is no fallback to scale.
        p->host.bridge().set_page_edit_mode("other");
        EXPECT_FALSE(p->control("crop")->property("active").toBool());
        EXPECT_FALSE(p->control("scale")->property("active").toBool());
        p->host.bridge().set_page_edit_mode("scale");
    }
}

TEST(PlacedPagePanels, InspectorTexts)
{
    Panel p("SelectionInspector");
    p.host.bridge().set_ui_language(0);
    auto& f = p.frame();
    auto* labels = p.host.bridge().pdf_page_rows();
    QList<QVariantMap> rows;
    // Only row 3 carries a label of its own. The empty ones make the component build a label from
    // the page number.
    for (int i = 0; i < 12; ++i)
        rows.append({{"label", i == 3 ? QString("iv") : QString()}});
    labels->set_rows(rows);
    struct Row {
        int page;
        const char* number;
        const char* label;
    };
    // The number is the row plus one, padded to two digits: 6 gives 07 and 99 gives 100. An own
    // label is shown in capitals, so "iv" becomes IV, and an empty one becomes T and the number.
    // Row 99 lies past the 12 rows of the model, so it has a number but no label. Row -1 shows
    // neither.
    const Row table[] = {{-1, "", ""}, {0, "TRANG PDF 01", "T1"}, {3, "TRANG PDF 04", "IV"},
                         {6, "TRANG PDF 07", "T7"}, {11, "TRANG PDF 12", "T12"}, {99, "TRANG PDF 100", ""}};
    for (const Row& r : table) {
        f.set_frame_row_page(r.page);
        p.settle();
        EXPECT_EQ(find(p.host.item(), "page_number")->property("text").toString(), QString::fromUtf8(r.number));
        EXPECT_EQ(find(p.host.item(), "page_label")->property("shown_text").toString(), QString::fromUtf8(r.label));
        // The caption and the number share one line without touching ("TRANG PDF 100" once ran into it).
        auto* caption = qobject_cast<QQuickItem*>(find(p.host.item(), "selected_caption"));
        auto* number = qobject_cast<QQuickItem*>(find(p.host.item(), "page_number"));
        ASSERT_TRUE(caption && number);
        if (r.page >= 0) {
            // Compares the painted width, not the item's width, because the caption's box may be
            // wider than its letters. At least 2 px must stay free before the number.
            EXPECT_LE(caption->x() + caption->property("paintedWidth").toDouble(), number->x() - 2) << r.number;
        }
        EXPECT_EQ(caption->property("truncated").toBool(), false) << r.number;
    }
    // A label is plain text.
    rows[2]["label"] = "<b>x</b>";
    labels->set_rows(rows);
    f.set_frame_row_page(2);
    p.settle();
    // The capitals reach the tags as well, which shows that they are treated as ordinary
    // characters.
    EXPECT_EQ(find(p.host.item(), "page_label")->property("shown_text").toString(), "<B>X</B>");
    // The translator and the bridge's ui_language are separate and both have to change. Both are
    // set back at the end of the test.
    qm::i18n::switch_language(true, qmlEngine(p.host.item()));
    p.host.bridge().set_ui_language(1);
    p.settle();
    EXPECT_EQ(find(p.host.item(), "page_number")->property("text").toString(), "PDF PAGE 03");
    EXPECT_EQ(p.control("duplicate")->property("label").toString(), "Duplicate");
    qm::i18n::switch_language(false, qmlEngine(p.host.item()));
    p.host.bridge().set_ui_language(0);
}

TEST(PlacedPagePanels, TheSlideMenuClosesBeforeItsCallAndItsCatcherOnlyCloses)
{
    for (int entry : {0, 1}) {
        Panel p("SlideMenuHost", {1000, 700});
        p.host.bridge().set_slide_menu_x(900);
        // The index both opens the menu and names the slide it belongs to; -1 means closed.
        p.host.bridge().set_slide_menu_index(3);
        p.settle();
        QQuickItem* card = qobject_cast<QQuickItem*>(p.host.object("card"));
        // The card is 212 wide and keeps 8 px from the right edge, so the wanted x of 900 becomes
        // 1000 - 212 - 8 = 780. Further down, an x of 100 needs no such shift.
        EXPECT_EQ(card->x(), 780);
        EXPECT_EQ(card->y(), 540);
        QQuickItem* row = find(p.host.item(), QString("slide_menu_row_%1").arg(entry));
        ASSERT_TRUE(row);
        EXPECT_EQ(row->property("text").toString(), entry == 0 ? "Duplicate slide" : "Delete slide");
        QTest::mouseClick(p.host.window(), Qt::LeftButton, {}, ComponentHost::at(row, {100, 20}));
        ASSERT_EQ(p.calls.size(), 1u);
        EXPECT_EQ(p.calls[0].name, entry == 0 ? "slide_action duplicate" : "slide_action delete");
        // The call carries slide 3 although the bridge's index is already -1 by then, so the
        // component has to keep the index before it closes the menu. Reading it from the bridge
        // afterwards would send -1.
        EXPECT_EQ(p.calls[0].id, 3);
        EXPECT_EQ(p.menu_index_then, std::vector<int>{-1});
    }
    Panel p("SlideMenuHost", {1000, 700});
    p.host.bridge().set_slide_menu_x(100);
    p.host.bridge().set_slide_menu_index(2);
    p.settle();
    QQuickItem* card = qobject_cast<QQuickItem*>(p.host.object("card"));
    EXPECT_EQ(card->x(), 100);
    // The card's inner margin belongs to the catcher.
    QTest::mouseClick(p.host.window(), Qt::LeftButton, {}, ComponentHost::at(card, {3, 3}));
    EXPECT_TRUE(p.calls.empty());
    EXPECT_EQ(p.host.bridge().slide_menu_index(), -1);
}

// Replaces the source rows with n paths numbered from 0, such as /home/u/deck-0.pdf. The prefix
// must not contain a marker like %1, because the second arg() call would fill it in.
void set_sources(ComponentHost& host, int n, const QString& prefix = "/home/u/deck-")
{
    QList<QVariantMap> rows;
    for (int i = 0; i < n; ++i)
        rows.append({{"value", QString("%1%2.pdf").arg(prefix).arg(i)}});
    host.bridge().source_rows()->set_rows(rows);
}

TEST(PlacedPagePanels, TheSourceListGrowsWithItsRowsAndARowRemovesItsSource)
{
    for (int n : {0, 1, 3}) {
        Panel p("SourceListHost");
        set_sources(p.host, n);
        p.host.bridge().set_source_list_open(true);
        p.settle();
        QQuickItem* card = qobject_cast<QQuickItem*>(p.host.object("card"));
        // Each row adds 40 to a fixed 50: an empty list gives 50, one row 90 and three rows 170.
        EXPECT_EQ(card->height(), 40 * n + 50) << n;
        EXPECT_EQ(card->x(), (1456 - 460) / 2);
        EXPECT_EQ(card->y(), 180);
        if (n == 3) {
            QQuickItem* row = find(p.host.item(), "source_row_2");
            ASSERT_TRUE(row);
            // The rows begin 38 px below the card's top, and row 2 has two rows of 40 above it, so
            // it starts at 118. Of the fixed 50 px, 12 are left below the rows.
            EXPECT_EQ(row->mapToItem(card, {0, 0}).y(), 38 + 80);
            QTest::mouseClick(p.host.window(), Qt::LeftButton, {}, ComponentHost::at(row, {200, 20}));
            ASSERT_EQ(p.calls.size(), 1u);
            EXPECT_EQ(p.calls[0].name, "remove_pdf_source remove");
            EXPECT_EQ(p.calls[0].id, 2);
            EXPECT_EQ(p.list_open_then, std::vector<bool>{false});
        }
    }
    // The title and the dimmed area only close.
    Panel p("SourceListHost");
    set_sources(p.host, 2);
    p.host.bridge().set_source_list_open(true);
    p.settle();
    QTest::mouseClick(p.host.window(), Qt::LeftButton, {}, ComponentHost::at(find(p.host.item(), "title"), {20, 10}));
    QTest::mouseClick(p.host.window(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(p.calls.empty());
    EXPECT_FALSE(p.host.bridge().source_list_open());
}

// From the keyboard: Return or Space on a focused row removes its source,
// Escape on it only closes the list.
TEST(PlacedPagePanels, TheSourceListAnswersTheKeyboard)
{
    struct Case {
        Qt::Key key;
        bool removes;
    };
    for (const Case& c : {Case{Qt::Key_Return, true}, Case{Qt::Key_Space, true}, Case{Qt::Key_Escape, false}}) {
        SCOPED_TRACE(c.key);
        Panel p("SourceListHost");
        set_sources(p.host, 3);
        p.host.bridge().set_source_list_open(true);
        p.settle();
        QQuickItem* button = find(p.host.item(), "source_button_1");
        ASSERT_TRUE(button);
        ASSERT_FALSE(button->childItems().isEmpty());
        // A screen reader gets the whole path, not the shortened one that the row may show.
        EXPECT_EQ(button->property("accessible_label").toString(), "/home/u/deck-1.pdf");
        p.host.activate();
        button->childItems().first()->forceActiveFocus();
        // Without active focus the key would go to some other item, and the checks below would say
        // nothing about the row.
        ASSERT_TRUE(button->childItems().first()->hasActiveFocus());
        QTest::keyClick(p.host.window(), c.key);
        EXPECT_FALSE(p.host.bridge().source_list_open());
        // The list closes for all three keys, so only the number of calls tells a removal from a
        // plain close.
        ASSERT_EQ(p.calls.size(), c.removes ? 1u : 0u);
        if (c.removes) {
            EXPECT_EQ(p.calls[0].name, "remove_pdf_source remove");
            EXPECT_EQ(p.calls[0].id, 1);
        }
    }
}

TEST(PlacedPagePanels, TheLastOfFortySourcesIsReachableInALowWindow)
{
    Panel p("SourceListHost", {960, 480});
    set_sources(p.host, 40);
    p.host.bridge().set_source_list_open(true);
    p.settle();
    QQuickItem* card = qobject_cast<QQuickItem*>(p.host.object("card"));
    // The card starts at 180 and may reach down to 456, so it is 276 px high. Forty rows would
    // need 1650, so the rows have to scroll.
    EXPECT_EQ(card->y() + card->height(), 480 - 24);
    QQuickItem* rows = qobject_cast<QQuickItem*>(p.host.object("rows"));
    QQuickItem* last = nullptr;
    // Drags upwards over the rows, as a finger or a pen would, until the
    // last row is wholly in view (each drag is bounded; so is their count).
    for (int turn = 0; turn < 40 && !last; ++turn) {
        // Each drag covers the height of the list less 10 px at either end, so both points stay on
        // the rows. In a 226 px viewport that is 206 px of travel against 1374 px to scroll, so a
        // handful of drags will do and 40 is a generous limit.
        const QPoint from = ComponentHost::at(rows, {230, rows->height() - 10});
        const QPoint to = ComponentHost::at(rows, {230, 10});
        // The button goes down, moves in eighths of the way and comes up at the far end. The steps
        // in between let the list recognise a drag; a press and release on the spot would be a
        // click on a row.
        QTest::mousePress(p.host.window(), Qt::LeftButton, {}, from);
        for (int i = 1; i <= 8; ++i)
            QTest::mouseMove(p.host.window(), from + (to - from) * i / 8);
        QTest::mouseRelease(p.host.window(), Qt::LeftButton, {}, to);
        // The list may glide on after the release. Positions are read and the next press is made
        // only once it stands still, since a press on a moving list would merely stop it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !rows->property("moving").toBool(); }, 10000));
        p.settle();
        QQuickItem* candidate = find(p.host.item(), "source_row_39");
        // The row may not exist or may be hidden while it is far from the view, so the lookup is
        // repeated after each drag.
        if (candidate && candidate->isVisible()) {
            const QPointF top = candidate->mapToItem(rows, {0, 0});
            if (top.y() >= 0 && top.y() + 40 <= rows->height())
                last = candidate;
        }
    }
    EXPECT_TRUE(p.calls.empty());  // dragging removes nothing
    ASSERT_TRUE(last) << "the last row never came into view";
    QTest::mouseClick(p.host.window(), Qt::LeftButton, {}, ComponentHost::at(last, {200, 20}));
    ASSERT_EQ(p.calls.size(), 1u);
    EXPECT_EQ(p.calls[0].id, 39);
}

TEST(PlacedPagePanels, SourcePathsArePlainTextShortenedInTheMiddle)
{
    Panel p("SourceListHost");
    QList<QVariantMap> rows{{{"value", "<b>x</b>.pdf"}},
                            {{"value", "/very/long/" + QString(80, 'a') + "/end-of-the-name.pdf"}}};
    p.host.bridge().source_rows()->set_rows(rows);
    p.host.bridge().set_source_list_open(true);
    p.settle();
    QQuickItem* first = qobject_cast<QQuickItem*>(ComponentHost::get_from(find(p.host.item(), "source_row_0"), "label").value<QObject*>());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->property("textFormat").toInt(), Qt::PlainText);
    EXPECT_EQ(first->property("text").toString(), "<b>x</b>.pdf");
    QQuickItem* second_row = find(p.host.item(), "source_row_1");
    QQuickItem* second = qobject_cast<QQuickItem*>(ComponentHost::get_from(second_row, "label").value<QObject*>());
    // The label must end at least 8 px before the row's right edge, however long the path is.
    EXPECT_LE(second->x() + second->width(), second_row->width() - 8);
    // A width below the implicit one proves that this path really is too long for its row; with a
    // shorter path the elide check would show nothing.
    EXPECT_LT(second->width(), second->property("implicitWidth").toDouble());
    EXPECT_EQ(second->property("elide").toInt(), Qt::ElideMiddle);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(second);
    ASSERT_TRUE(iface);
    // Eliding changes only what is drawn. The accessible name keeps the full path.
    EXPECT_EQ(iface->text(QAccessible::Name), rows[1]["value"].toString());
}

// Every text item's box inside its control, every control inside the panel,
// the panel inside the window.
void all_inside(QQuickItem* panel, QQuickWindow* window, const std::vector<QQuickItem*>& controls)
{
    const QRectF win(0, 0, window->width(), window->height());
    const QRectF panel_box = panel->mapRectToScene(QRectF(0, 0, panel->width(), panel->height()));
    EXPECT_TRUE(win.contains(panel_box)) << panel_box.x() << " " << panel_box.right();
    for (QQuickItem* c : controls) {
        ASSERT_TRUE(c);
        const QRectF box = c->mapRectToScene(QRectF(0, 0, c->width(), c->height()));
        EXPECT_TRUE(panel_box.contains(box)) << c->objectName().toStdString();
        // Controls without a text_item are held only to the panel's box; the text check is skipped
        // for them.
        auto* text = qobject_cast<QQuickItem*>(ComponentHost::get_from(c, "text_item").value<QObject*>());
        if (!text)
            continue;
        // Uses the implicit width, the room the whole text wants. An elided or clipped label has a
        // smaller width and would pass although part of it is not visible.
        const QRectF t = text->mapRectToScene(QRectF(0, 0, text->property("implicitWidth").toDouble(), text->height()));
        // Half a pixel of tolerance on each side allows for fractional text widths and centring.
        EXPECT_TRUE(box.adjusted(-0.5, -0.5, 0.5, 0.5).contains(t)) << c->objectName().toStdString();
    }
}

TEST(PlacedPagePanels, InEnglishNothingLeavesItsButtonRowPanelOrWindow)
{
    for (int width : {960, 1456}) {
        SCOPED_TRACE(width);
        for (const QString component : {"PlacedPageActionBar", "PlacedPageToolbar", "SelectionInspector"}) {
            SCOPED_TRACE(component.toStdString());
            // A frame at the canvas's right edge pushes the bar to the right;
            // the toolbar and the inspector stand right of the canvas.
            const double canvas_width = component == "PlacedPageToolbar" ? width - 252 - 24 - 170 : width - 252 - 304;
            // The frame ends 20 px short of the canvas's right edge and is as high as the canvas.
            // For the 960 px window the inspector's canvas is 404 wide and the frame starts at 84;
            // the toolbar's canvas is 514 wide, which leaves 194 px beside it.
            QVariantMap s = scene(width, canvas_width - 320, 0, 300, 506);
            s["canvas_width"] = canvas_width;
            Panel p(component, {width, 859}, s);
            qm::i18n::switch_language(true, qmlEngine(p.host.item()));
            p.host.bridge().set_ui_language(1);
            // Cropped and with two pages, so that the inspector too has a control for each key;
            // all_inside fails on a null one.
            p.selection(true, 2);
            std::vector<QQuickItem*> controls;
            for (const char* key : all_keys)
                controls.push_back(p.control(QString::fromLatin1(key)));
            // Makes sure the English labels have arrived before anything is measured, or the boxes
            // of the other language would be checked.
            EXPECT_EQ(p.control("send_backward")->property("label").toString(), "Send backward");
            all_inside(p.host.item(), p.host.window(), controls);
            qm::i18n::switch_language(false, qmlEngine(p.host.item()));
            p.host.bridge().set_ui_language(0);
        }
    }
}

} // namespace
