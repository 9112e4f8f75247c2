// UiTools: component lookup for the window's slots and half-away rounding.
#include "../../bridge/tests/globals_fixture.hpp"
#include "page_strip_window.hpp"
#include "qm/ui/row_model.hpp"
#include "qm/ui_testing/offscreen_app.hpp"
#include "ui_tools.hpp"

#include <QDir>
#include <QSignalSpy>

namespace {

using Globals = qm::ui::test::GlobalsFixture;

// Each name is looked up twice, through UiTools in QML and directly through find_component, so
// both routes must agree on misses as well as hits.
TEST_F(Globals, ComponentUrlNamesOnlyExistingComponents)
{
    // Parameters and results of these untyped QML functions are QVariants to the meta-object
    // system, so the calls below pass and receive QVariant.
    QObject* probe = make("import Quillmere.Controls\nItem { function url(name) { return UiTools.component_url(name) }\n"
                          "function has(name) { return UiTools.has_component(name) } }");
    ASSERT_TRUE(probe);
    struct Case {
        const char* name;
        const char* url; // empty: no component
    };
    const Case cases[] = {
        {"AppWindow", "qrc:/qt/qml/Quillmere/Window/AppWindow.qml"},
        {"ToolColumn", "qrc:/qt/qml/Quillmere/Toolbar/ToolColumn.qml"},
        {"LayerSlot", "qrc:/qt/qml/Quillmere/Controls/LayerSlot.qml"},
        {"CustomResolutionDialog", "qrc:/qt/qml/Quillmere/Preview/CustomResolutionDialog.qml"},
        {"NoSuchLayer", ""},
        {"", ""},
        {"appwindow", ""},            // names are matched exactly
        {"AppWindow.qml", ""},        // a name, not a file
        {"Window/AppWindow", ""},     // no paths
        {"../Window/AppWindow", ""},
        {"AppWindowX", ""},
        {"AppWindo", ""},
    };
    for (const Case& c : cases) {
        QVariant result;
        // A failed call must stop the test: it would leave an invalid QVariant, whose empty URL
        // would satisfy the cases that expect no component.
        ASSERT_TRUE(QMetaObject::invokeMethod(probe, "url", Q_RETURN_ARG(QVariant, result),
                                              Q_ARG(QVariant, QString::fromLatin1(c.name))));
        EXPECT_EQ(result.toUrl(), QUrl(QString::fromLatin1(c.url))) << c.name;
        EXPECT_EQ(qm::ui::find_component(QString::fromLatin1(c.name)), QUrl(QString::fromLatin1(c.url))) << c.name;
        QVariant has;
        ASSERT_TRUE(QMetaObject::invokeMethod(probe, "has", Q_RETURN_ARG(QVariant, has),
                                              Q_ARG(QVariant, QString::fromLatin1(c.name))));
        // The expected answer comes from the url column: "AppWindow" has one, so true;
        // "NoSuchLayer" has "", so false.
        EXPECT_EQ(has.toBool(), *c.url != '\0') << c.name;
    }
}

// The build's table against the resources themselves: every component file of
// every module is found under its own name, at its own place.
TEST(UiTools, EveryComponentInTheResourcesIsFoundByName)
{
    const QString root = QStringLiteral(":/qt/qml/Quillmere/");
    int files = 0;
    for (const QString& module : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // The empty entry stands for the module's own directory. A module without an internal/
        // directory just lists no files there.
        for (const QString& folder : {QString(), QStringLiteral("internal/")}) {
            const QString dir = root + module + QLatin1Char('/') + folder;
            for (const QString& file : QDir(dir).entryList({QStringLiteral("*.qml")}, QDir::Files)) {
                ++files;
                // Dropping four characters turns "AppWindow.qml" into "AppWindow", and "qrc"
                // before a directory starting with ":/" gives
                // "qrc:/qt/qml/Quillmere/Window/AppWindow.qml".
                EXPECT_EQ(qm::ui::find_component(file.chopped(4)), QUrl(QStringLiteral("qrc") + dir + file)) << file.toStdString();
            }
        }
    }
    // Without this floor, a wrong root or absent resources would leave the loops empty and the
    // test would pass having checked nothing.
    EXPECT_GT(files, 100);
}

TEST_F(Globals, RoundHalfAwayFromZero)
{
    QObject* probe = make("import Quillmere.Controls\nItem { function r(v) { return UiTools.round_half_away(v) } }");
    // The negative ties matter most: -2.5 must give -3, where JavaScript's Math.round gives -2. No
    // case expects 0, so a call that fails and leaves an empty result fails too.
    const std::pair<double, double> cases[] = {{2.5, 3}, {-2.5, -3}, {-2.4, -2}, {0.5, 1}, {-0.5, -1}, {7, 7}};
    for (auto [in, out] : cases) {
        QVariant result;
        QMetaObject::invokeMethod(probe, "r", Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, in));
        EXPECT_DOUBLE_EQ(result.toDouble(), out) << in;
    }
}

TEST_F(Globals, EmptySlotStaysEmpty)
{
    // The slot is asked to show, so it can't be inactive merely because shown is false.
    QObject* probe = make("import Quillmere.Controls\nItem { LayerSlot { objectName: 'slot'; component_name: 'NoSuchLayer'; shown: true } }");
    QObject* slot = probe->findChild<QObject*>(QStringLiteral("slot"));
    ASSERT_NE(slot, nullptr);
    EXPECT_FALSE(slot->property("active").toBool());
    EXPECT_EQ(slot->property("item").value<QObject*>(), nullptr);
}

TEST_F(Globals, StripCardsHearOfRowsChangedUnderThemNotBehindThem)
{
    qm::ui::RowModel rows({"image", "code"});
    // Cells are one flat list, fields times rows: with two fields, cells(20) holds 40 empty
    // values.
    const auto cells = [&](std::size_t n) { return std::vector<QVariant>(n * rows.fields().size()); };
    rows.set_cells(cells(20));
    qm::ui::PageStripWindow strip;
    strip.set_view_width(800);
    strip.set_source(&rows);
    // The strip must finish filling before the spy is attached, or signals from the first layout
    // could be counted.
    ASSERT_TRUE(qm::ui_testing::pump_until([&] { return strip.count() > 0 && strip.complete(); }));
    QSignalSpy changed(&strip, &QAbstractItemModel::dataChanged);
    // A document's rows arriving in turns, all behind the cards shown.
    rows.append_cells(cells(100));
    EXPECT_EQ(changed.count(), 0);
    // Rows removed from among the shown pages: the cards that stay are told.
    rows.set_cells(cells(2));
    // The spy is not cleared, but its count was 0 after the append, so a signal counted here comes
    // from the cut to two rows.
    EXPECT_GE(changed.count(), 1);
    EXPECT_LE(strip.count(), 2);
}

} // namespace
